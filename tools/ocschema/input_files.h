// The files a command that takes several schema files works on: each name
// given, and for a folder the *.xml files below it (sorted, in the folders
// below too; a linked folder is not entered, as it may lead back up or far
// away, while a linked file counts).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kvoc::ocschema {

// One file to work on, or the reason a name given cannot be worked on.
struct InputFile {
    std::string path;
    std::string unreadable; // empty when the file can be read
};

// The files that names stand for, in their order; a name that is no folder
// (and "-", standard input) is judged by unreadableReason (empty: readable).
std::vector<InputFile>
ListInputFiles(const std::vector<std::string>& names,
               const std::function<std::string(const std::string&)>& unreadableReason);

} // namespace kvoc::ocschema
