#include "schemafile/schema_location.h"

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_pathname.h"
#include "host/sdk/kv_registry.h"
#include "host/sdk/kv_schema_storage.h"
#include "host/sdk/kv_units.h"
#include "platform/os_services.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kvoc {
namespace {

// A candidate path serves when it parses as an absolute path of a file that
// exists.
bool IsExistingFile(const std::wstring& candidate) {
    CVtUiPathname parsed;
    return parsed.Parse(candidate, false) && parsed.Exists() &&
           parsed.getPathType() == CVtUiPathname::kLocalFile;
}

// The text of a string system variable; none when it is unset, of another
// type or empty.
std::optional<std::wstring> NonEmptyTextVariable(const wchar_t* name) {
    std::wstring value;
    if (!GetTextVariable(name, value) || value.empty())
        return std::nullopt;
    return value;
}

// The search name in the drawing's folder.
std::optional<std::wstring> FindBesideDrawing(const std::wstring& searchName) {
    const std::optional<std::wstring> folder = NonEmptyTextVariable(L"DWGPREFIX");
    if (!folder)
        return std::nullopt;
    KvString candidate(*folder);
    candidate.concat(KvString(searchName));
    if (!IsExistingFile(candidate.str()))
        return std::nullopt;
    return candidate.str();
}

// Closes a registry key on every path out.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey() {
        if (key_ != nullptr)
            kvRegCloseKey(key_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The text of a string value as read into a buffer of size bytes: the units
// before the first terminator within those bytes. None for another type, a
// size that is not whole units, or no terminator inside the value; the
// buffer is never read past size.
std::optional<std::wstring> TerminatedText(DWORD type, const wchar_t* units, DWORD size) {
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    if (size % sizeof(wchar_t) != 0)
        return std::nullopt;
    const std::wstring_view read(units, size / sizeof(wchar_t));
    const std::size_t end = read.find(L'\0');
    if (end == std::wstring_view::npos)
        return std::nullopt;
    return std::wstring(read.substr(0, end));
}

// The current profile's project search path from the registry; none when
// any step gives nothing.
std::optional<std::wstring> ProfileSearchPath() {
    const std::optional<std::wstring> profile = NonEmptyTextVariable(L"CPROFILE");
    if (!profile)
        return std::nullopt;
    const std::wstring root = kvdbHostApplicationServices()->getRegistryProductRootKey();
    if (root.empty())
        return std::nullopt;
    const std::wstring keyPath = root + L"\\Profiles\\" + *profile + L"\\Project Settings\\";
    OpenedKey key;
    if (kvRegOpenKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return std::nullopt;
    std::array<wchar_t, kSearchPathCapacity> buffer{};
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(sizeof buffer);
    if (kvRegGetValue(key.get(), L"RefSearchPath", &type, reinterpret_cast<BYTE*>(buffer.data()),
                      &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The host's size is trusted no further than the buffer.
    return TerminatedText(type, buffer.data(), std::min<DWORD>(size, sizeof buffer));
}

// The search name in the folders of the profile's project search path.
std::optional<std::wstring> FindOnProfilePath(const std::wstring& searchName) {
    const std::optional<std::wstring> folders = ProfileSearchPath();
    if (!folders || folders->empty())
        return std::nullopt;
    return osServices().SearchFile(*folders, searchName, kFoundPathCapacity - 1);
}

// The search name by the host's own file search.
std::optional<std::wstring> FindByHost(const std::wstring& searchName) {
    std::array<wchar_t, kFoundPathCapacity> buffer{};
    if (kvedFindFile(searchName.c_str(), buffer.data(), buffer.size()) != kvrtNorm)
        return std::nullopt;
    // The host promised a terminated text; take no more than the buffer.
    const std::wstring_view found(buffer.data(), buffer.size());
    const std::size_t end = found.find(L'\0');
    if (end == std::wstring_view::npos)
        return std::nullopt;
    return std::wstring(found.substr(0, end));
}

} // namespace

Korv::ErrorStatus ReadStoredSchemaFilename(KvDbDatabase* database, std::wstring& name) {
    if (database == nullptr)
        return Korv::eInvalidInput;
    wchar_t* raw = nullptr;
    const Korv::ErrorStatus status = KvDbOcImpDefaultStorageUtil::getSchemaFilename(database, raw);
    const HostText text(raw);
    if (text == nullptr) {
        // Success without a name is no name: the caller's old text must not
        // pass for the drawing's.
        if (status != Korv::eOk)
            return status;
        name.clear();
        return Korv::eNotApplicable;
    }
    name = text.get();
    return name.empty() ? Korv::eNotApplicable : Korv::eOk;
}

Korv::ErrorStatus GetSchemaFilename(KvDbDatabase* database, std::wstring& name, bool fileNameOnly) {
    std::wstring stored = name;
    const Korv::ErrorStatus status = ReadStoredSchemaFilename(database, stored);
    if (status == Korv::eOk && fileNameOnly) {
        CVtUiPathname parsed;
        if (!parsed.Parse(stored, false))
            return Korv::eFileNotFound;
        stored = parsed.GetFilename();
    }
    name.swap(stored);
    return status;
}

Korv::ErrorStatus FindActualSchemaFile(KvDbDatabase* database, std::wstring& path) {
    std::wstring stored = path;
    const Korv::ErrorStatus status = ReadStoredSchemaFilename(database, stored);
    if (status != Korv::eOk) {
        path.swap(stored);
        return status;
    }
    CVtUiPathname parsed;
    if (!parsed.Parse(stored, false)) {
        path.swap(stored);
        return Korv::eFileNotFound;
    }
    if (parsed.Exists() && parsed.getPathType() == CVtUiPathname::kLocalFile) {
        path.swap(stored);
        return Korv::eOk;
    }
    const std::wstring searchName = parsed.GetBasename();
    using Place = std::optional<std::wstring> (*)(const std::wstring&);
    for (const Place place : {FindBesideDrawing, FindOnProfilePath, FindByHost}) {
        if (std::optional<std::wstring> found = place(searchName)) {
            path.swap(*found);
            return Korv::eOk;
        }
    }
    path.swap(stored);
    return Korv::eFileNotFound;
}

} // namespace kvoc
