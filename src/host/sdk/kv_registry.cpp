/*
 * Answers registry reads from the installed host services while keeping a table of its own for
 * open keys. Opening turns the parent handle into a root and a path, joins the subkey, asks the
 * host whether that key exists and files the result under a new number. Reading resolves the
 * handle again and asks the host for the value by root and path, so value data is not kept here.
 * Closing only erases the table entry. The table is one unlocked static shared by these calls.
 */
#include "host/sdk/kv_registry.h"

#include "host/sdk/host_services.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace {

// An open key: the tree it belongs to and its full path there.
struct OpenKey {
    kvoc::RegistryRoot root;
    std::wstring path;
};

// Handles are counted up from 1 and closing does not lower the counter, so a stale handle finds no
// entry instead of a key opened later.
struct KeyTable {
    std::uintptr_t lastHandle = 0;
    std::map<std::uintptr_t, OpenKey> keys;
};

KeyTable& OpenKeys() {
    static KeyTable table;
    return table;
}

std::uintptr_t HandleValue(HKEY key) {
    return reinterpret_cast<std::uintptr_t>(key);
}

// The key a handle stands for; none for a handle that is neither a
// predefined root nor open.
std::optional<OpenKey> Resolve(HKEY key) {
    if (key == HKEY_CURRENT_USER)
        return OpenKey{kvoc::RegistryRoot::CurrentUser, {}};
    if (key == HKEY_LOCAL_MACHINE)
        return OpenKey{kvoc::RegistryRoot::LocalMachine, {}};
    const auto& keys = OpenKeys().keys;
    const auto found = keys.find(HandleValue(key));
    if (found == keys.end())
        return std::nullopt;
    return found->second;
}

// The empty parent path is a root, so no backslash is put in front: "" with "Software" gives
// "Software", while "Software" with "Demo" gives "Software\Demo".
std::wstring JoinKeyPath(const std::wstring& parent, const wchar_t* subKey) {
    if (subKey == nullptr || *subKey == L'\0')
        return parent;
    if (parent.empty())
        return subKey;
    return parent + L'\\' + subKey;
}

} // namespace

LONG kvRegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD, REGSAM, HKEY* result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::optional<OpenKey> parent = Resolve(key);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    OpenKey opened{parent->root, JoinKeyPath(parent->path, subKey)};
    if (!kvoc::InstalledHostServices().RegistryKeyExists(opened.root, opened.path))
        return ERROR_FILE_NOT_FOUND;
    KeyTable& table = OpenKeys();
    const std::uintptr_t handle = ++table.lastHandle;
    table.keys.emplace(handle, std::move(opened));
    *result = reinterpret_cast<HKEY>(handle); // NOLINT(performance-no-int-to-ptr): never followed
    return ERROR_SUCCESS;
}

LONG kvRegGetValue(HKEY key, const wchar_t* valueName, DWORD* type, BYTE* data, DWORD* size) {
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    const std::optional<OpenKey> opened = Resolve(key);
    if (!opened)
        return ERROR_INVALID_HANDLE;
    const std::optional<kvoc::RegistryValue> value = kvoc::InstalledHostServices().RegistryValueOf(
        opened->root, opened->path, valueName != nullptr ? valueName : L"");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = value->type;
    // A value too large for a DWORD size fits no buffer.
    if (value->data.size() > std::numeric_limits<DWORD>::max()) {
        *size = std::numeric_limits<DWORD>::max();
        return ERROR_MORE_DATA;
    }
    const DWORD needed = static_cast<DWORD>(value->data.size());
    // The capacity must be read before *size is overwritten. With 4 bytes offered for a 10-byte
    // value, *size becomes 10 and the answer is ERROR_MORE_DATA.
    const DWORD capacity = *size;
    *size = needed;
    if (data == nullptr)
        return ERROR_SUCCESS;
    if (capacity < needed)
        return ERROR_MORE_DATA;
    std::copy(value->data.begin(), value->data.end(), data);
    return ERROR_SUCCESS;
}

LONG kvRegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    // erase counts the entries removed, so a second close answers ERROR_INVALID_HANDLE. Keys
    // opened below this one hold their own full path and stay open.
    return OpenKeys().keys.erase(HandleValue(key)) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
