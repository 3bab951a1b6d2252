/*
 * Builds the class registry the reference host answers lookups from: SystemRegistry owns one
 * ClassDictionary, which owns the RuntimeClass objects by name and starts with a standard tree.
 * Each class points to its parent without owning it and owns the extensions attached to it, keyed
 * by protocol class. Lookups hand out plain pointers that stay the registry's property, and a miss
 * gives null.
 */
#include "refhost/ref_classes.h"

#include <cwchar>

namespace kvoc::refhost {

RuntimeClass::RuntimeClass(std::wstring name, RuntimeClass* parent)
    : name_(std::move(name)), parent_(parent) {}

RuntimeClass::~RuntimeClass() = default;

// Matches the protocol class by address and looks at this class alone; an extension on a parent is
// not found.
KvRxObject* RuntimeClass::getX(const KvRxClass* protocolClass) const {
    const auto found = extensions_.find(protocolClass);
    return found != extensions_.end() ? found->second.get() : nullptr;
}

// Takes ownership. A second extension for the same protocol class destroys the first, so pointers
// from getX to it become invalid.
void RuntimeClass::AddX(const KvRxClass& protocolClass, std::unique_ptr<KvRxObject> extension) {
    extensions_[&protocolClass] = std::move(extension);
}

namespace {

// (class, parent) in an order that names each parent before its children.
constexpr std::pair<const wchar_t*, const wchar_t*> kStandardTree[] = {
    {L"KvRxObject", L""},
    {L"KvRxClass", L"KvRxObject"},
    {L"KvRxDictionary", L"KvRxObject"},
    {L"KvDbDatabase", L"KvRxObject"},
    {L"KvDbObject", L"KvRxObject"},
    {L"KvDbEntity", L"KvDbObject"},
    {L"KvDbCurve", L"KvDbEntity"},
    {L"KvDbLine", L"KvDbCurve"},
    {L"KvDbCircle", L"KvDbCurve"},
    {L"KvDbPolyline", L"KvDbCurve"},
    {L"KvDbBlockReference", L"KvDbEntity"},
    {L"KvDbText", L"KvDbEntity"},
    {L"KvDbHatch", L"KvDbEntity"},
    {L"KvDbSymbolTable", L"KvDbObject"},
    {L"KvDbBlockTable", L"KvDbSymbolTable"},
    {L"KvDbDimStyleTable", L"KvDbSymbolTable"},
    {L"KvDbSymbolTableRecord", L"KvDbObject"},
    {L"KvDbBlockTableRecord", L"KvDbSymbolTableRecord"},
    {L"KvDbDimStyleTableRecord", L"KvDbSymbolTableRecord"},
};

} // namespace

ClassDictionary::ClassDictionary() {
    // AddClass's result is ignored, so an entry placed ahead of its parent in the table would
    // silently be missing.
    for (const auto& [name, parent] : kStandardTree)
        AddClass(name, parent);
}

ClassDictionary::~ClassDictionary() = default;

KvRxObject* ClassDictionary::at(const wchar_t* key) const {
    // The null test must come first, as a string view cannot be built from a null pointer.
    return key != nullptr ? Find(key) : nullptr;
}

KvRxClass* ClassDictionary::isA() const {
    return Find(L"KvRxDictionary");
}

RuntimeClass* ClassDictionary::Find(std::wstring_view name) const {
    const auto found = classes_.find(name);
    return found != classes_.end() ? found->second.get() : nullptr;
}

RuntimeClass* ClassDictionary::AddClass(std::wstring name, std::wstring_view parentName) {
    // A duplicate name answers null and leaves the existing class as it was.
    if (name.empty() || Find(name) != nullptr)
        return nullptr;
    RuntimeClass* parent = nullptr;
    // An empty parent name makes a root with a null parent; a name that is not registered adds
    // nothing.
    if (!parentName.empty() && (parent = Find(parentName)) == nullptr)
        return nullptr;
    // The name is copied here because the map key takes the original below.
    auto added = std::make_unique<RuntimeClass>(name, parent);
    RuntimeClass* cls = added.get();
    classes_.emplace(std::move(name), std::move(added));
    return cls;
}

SystemRegistry::SystemRegistry() : classes_(std::make_unique<ClassDictionary>()) {}

SystemRegistry::~SystemRegistry() = default;

KvRxObject* SystemRegistry::at(const wchar_t* key) const {
    if (key != nullptr && std::wcscmp(key, kvrxClassDictionary) == 0)
        return classes_.get();
    return nullptr;
}

} // namespace kvoc::refhost
