/*
 * Keeps registry values in a flat map from a root and normalised key path to the values by folded
 * name. Each lookup goes through IdOf, so spellings that differ in case or extra backslashes reach
 * the same key. Parent keys get no entry of their own: KeyExists infers them from keys below, and
 * RemoveKey erases a whole subtree.
 */
#include "refhost/ref_registry.h"

#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace kvoc::refhost {

Registry::KeyId Registry::IdOf(RegistryRoot root, std::wstring_view keyPath) {
    std::wstring normal;
    std::size_t begin = 0;
    while (begin <= keyPath.size()) {
        const std::size_t end = std::min(keyPath.find(L'\\', begin), keyPath.size());
        if (end > begin) {
            if (!normal.empty())
                normal.push_back(L'\\');
            normal.append(keyPath.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return {root, FoldCase(normal)};
}

void Registry::AddKey(RegistryRoot root, std::wstring_view keyPath) {
    // Indexing creates the key if it is absent and leaves the values of an existing one alone.
    keys_[IdOf(root, keyPath)];
}

void Registry::SetValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view valueName,
                        RegistryValue value) {
    keys_[IdOf(root, keyPath)][FoldCase(valueName)] = std::move(value);
}

void Registry::SetString(RegistryRoot root, std::wstring_view keyPath, std::wstring_view valueName,
                         std::wstring_view text, std::uint32_t type) {
    RegistryValue value;
    value.type = type;
    value.data.resize((text.size() + 1) * sizeof(wchar_t)); // the terminator stays zero
    std::memcpy(value.data.data(), text.data(), text.size() * sizeof(wchar_t));
    SetValue(root, keyPath, valueName, std::move(value));
}

namespace {

// Whether path is key or lies below it.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& key) {
    // The backslash test keeps a\bc from counting as below a\b. An empty key matches every path,
    // so RemoveKey on a bare root clears that root.
    return key.empty() || path == key ||
           (path.size() > key.size() && path.starts_with(key) && path[key.size()] == L'\\');
}

} // namespace

bool Registry::RemoveKey(RegistryRoot root, std::wstring_view keyPath) {
    const KeyId id = IdOf(root, keyPath);
    return std::erase_if(keys_, [&id](const auto& entry) {
               return entry.first.first == id.first && IsAtOrBelow(entry.first.second, id.second);
           }) > 0;
}

bool Registry::KeyExists(RegistryRoot root, std::wstring_view keyPath) const {
    const KeyId id = IdOf(root, keyPath);
    if (id.second.empty())
        return true; // the roots always exist
    for (const auto& [key, values] : keys_)
        if (key.first == id.first && IsAtOrBelow(key.second, id.second))
            return true;
    return false;
}

std::optional<RegistryValue> Registry::Value(RegistryRoot root, std::wstring_view keyPath,
                                             std::wstring_view valueName) const {
    const auto key = keys_.find(IdOf(root, keyPath));
    // A key known only through its subkeys has no entry, so it yields no value although KeyExists
    // is true.
    if (key == keys_.end())
        return std::nullopt;
    const auto value = key->second.find(FoldCase(valueName));
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

} // namespace kvoc::refhost
