/*
 * Expands a list of names into inputs: a folder gives the .xml files below it, another name gives
 * itself with the answer of unreadableReason.
 */
#include "tools/ocschema/input_files.h"

#include <algorithm>
#include <filesystem>

namespace kvoc::ocschema {

namespace {

namespace fs = std::filesystem;

bool IsSchemaFileName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xml";
}

// No path is added until the walk has ended, so a listing error partway gives one entry with the
// reason and drops the paths already found.
void AddFolder(const std::string& folder, std::vector<InputFile>& inputs) {
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from error, so an entry whose type cannot be read is skipped without ending
        // the walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsSchemaFileName(it->path()))
            found.push_back(it->path().string());
    }
    if (error) {
        inputs.push_back({folder, "cannot be listed (" + error.message() + ")"});
        return;
    }
    if (found.empty()) {
        inputs.push_back({folder, "is a folder with no .xml file below it"});
        return;
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    for (std::string& path : found)
        inputs.push_back({std::move(path), {}});
}

} // namespace

std::vector<InputFile>
ListInputFiles(const std::vector<std::string>& names,
               const std::function<std::string(const std::string&)>& unreadableReason) {
    std::vector<InputFile> inputs;
    for (const std::string& name : names) {
        // "-" names standard input, never a folder of that name.
        std::error_code error;
        // A failed test counts as no folder, which leaves a missing name to unreadableReason.
        if (name != "-" && fs::is_directory(name, error))
            AddFolder(name, inputs);
        else
            inputs.push_back({name, unreadableReason(name)});
    }
    return inputs;
}

} // namespace kvoc::ocschema
