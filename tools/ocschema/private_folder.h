// A folder of the system's temporary folder that only this process uses
// (mkdtemp makes it mode 0700, under a name no other process can take),
// removed with everything in it when its holder goes. The tool puts there
// the files that the library's writer and reader, or Graphviz, must have as
// files, so that no file of the user's ever sees a part.
#pragma once

#include <string>

namespace kvoc::ocschema {

class PrivateFolder {
public:
    // prefix names the folder ("ocschema-edit" makes ocschema-edit-XXXXXX).
    explicit PrivateFolder(const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    // Why no folder could be made; empty when Made.
    const std::string& Reason() const { return reason_; }
    // The path of a file name in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string reason_;
};

} // namespace kvoc::ocschema
