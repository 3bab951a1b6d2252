// The reference host's registry: an in-memory tree of keys and values under
// the two roots, as the registry wrappers of kv_registry.h read it.
//
// Key paths are compared ignoring case, and empty components are dropped, so
// "A\B\" and "a\\b" name the same key. A key exists when it was made or
// holds values, or when a key below it does; the roots always exist. Value
// names ignore case too.
#pragma once

#include "host/sdk/host_services.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kvoc::refhost {

class Registry {
public:
    // Makes a key (and the keys above it) without values.
    void AddKey(RegistryRoot root, std::wstring_view keyPath);
    // Sets (or adds) a value, making its key.
    void SetValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view valueName,
                  RegistryValue value);
    // Sets a string value of type REG_SZ or REG_EXPAND_SZ: the text's units
    // followed by a terminator, as the platform stores strings.
    void SetString(RegistryRoot root, std::wstring_view keyPath, std::wstring_view valueName,
                   std::wstring_view text, std::uint32_t type);
    // Removes a key with its values and every key below it; false when
    // there is no such key.
    bool RemoveKey(RegistryRoot root, std::wstring_view keyPath);

    bool KeyExists(RegistryRoot root, std::wstring_view keyPath) const;
    std::optional<RegistryValue> Value(RegistryRoot root, std::wstring_view keyPath,
                                       std::wstring_view valueName) const;

private:
    using KeyId = std::pair<RegistryRoot, std::wstring>; // folded, normalised path
    static KeyId IdOf(RegistryRoot root, std::wstring_view keyPath);

    std::map<KeyId, std::map<std::wstring, RegistryValue>> keys_; // values by folded name
};

} // namespace kvoc::refhost
