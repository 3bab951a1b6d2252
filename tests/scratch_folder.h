// A folder of the test's own under the system's temporary folder, made
// empty at the start and removed with everything in it at the end.
#pragma once

#include "platform/text.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace kvoc::test {

class ScratchFolder {
public:
    // The folder's name carries the process id and tag, so that tests
    // running at once never share one.
    explicit ScratchFolder(std::string_view tag)
        : root_(std::filesystem::temp_directory_path() /
                ("kvoc_" + std::string(tag) + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // The wide text of the root, or of a path below it.
    std::wstring Wide(std::wstring_view relative = {}) const {
        return relative.empty() ? FromUtf8(root_.native())
                                : FromUtf8((root_ / ToUtf8(relative)).native());
    }
    // Makes a small file (and its folders) below the root.
    void MakeFile(std::wstring_view relative) const {
        const std::filesystem::path path = root_ / ToUtf8(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    void MakeFolder(std::wstring_view relative) const {
        std::filesystem::create_directories(root_ / ToUtf8(relative));
    }

private:
    std::filesystem::path root_;
};

} // namespace kvoc::test
