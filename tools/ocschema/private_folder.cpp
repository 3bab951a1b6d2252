/*
 * Makes a temporary folder on construction and removes it on destruction; path_ stays empty on
 * failure, so the destructor then deletes nothing.
 */
#include "tools/ocschema/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kvoc::ocschema {

PrivateFolder::PrivateFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        reason_ = "cannot make a temporary folder: " + error.message();
        return;
    }
    std::string name = (temporary / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in name's own buffer, so name holds the final path afterwards.
    if (::mkdtemp(name.data()) == nullptr) {
        reason_ = "cannot make a temporary folder: " + std::generic_category().message(errno);
        return;
    }
    path_ = name;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

} // namespace kvoc::ocschema
