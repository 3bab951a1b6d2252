#include "host/sdk/kv_pathname.h"

#include "platform/os_services.h"

namespace {

std::wstring_view LastComponent(std::wstring_view path) {
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// Whether a text can be the path of a file: a non-empty last component that
// is not one of the folder links.
bool NamesAFile(std::wstring_view text) {
    const std::wstring_view last = LastComponent(text);
    return !last.empty() && last != L"." && last != L"..";
}

} // namespace

bool CVtUiPathname::Parse(std::wstring_view text, bool folder) {
    path_.clear();
    type_ = kNoPath;
    folder_ = folder;
    if (text.empty() || text.find(L'\0') != std::wstring_view::npos)
        return false;
    if (!folder && !NamesAFile(text))
        return false;
    path_.assign(text);
    if (path_.front() != L'/')
        type_ = kRelativePath;
    else
        type_ = !folder && Exists() ? kLocalFile : kAbsentPath;
    return true;
}

bool CVtUiPathname::Exists() const {
    return !path_.empty() && kvoc::osServices().FileExists(path_);
}

std::wstring CVtUiPathname::GetFilename() const {
    if (folder_)
        return {};
    return std::wstring(LastComponent(path_));
}
