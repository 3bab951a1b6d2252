#include "host/sdk/pvx_collections.h"

namespace {

template <class Interface> void Hold(Interface*& slot, Interface* object) {
    if (object != nullptr)
        object->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = object;
}

} // namespace

CCollectionVector::CCollectionVector() = default;
CCollectionVector::~CCollectionVector() = default;

int CCollectionVector::Count() const {
    return static_cast<int>(entries_.size());
}

CCollectableObject* CCollectionVector::Item(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return entries_[static_cast<std::size_t>(index)].get();
}

CCollectableObject* CCollectionVector::RemoveAt(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    const auto position = entries_.begin() + index;
    CCollectableObject* entry = position->release();
    entries_.erase(position);
    return entry;
}

void CCollectionVector::Add(CCollectableObject* entry) {
    if (entry != nullptr)
        entries_.emplace_back(entry);
}

void CCollectionVector::InsertAt(int index, CCollectableObject* entry) {
    if (entry == nullptr)
        return;
    if (index < 0 || index > Count())
        index = Count();
    entries_.emplace(entries_.begin() + index, entry);
}

void CCollectionVector::RemoveAll() {
    entries_.clear();
}

CCollectableObject::CCollectableObject() = default;
CCollectableObject::CCollectableObject(std::wstring name, LONG value)
    : m_name(std::move(name)), m_value(value) {}
CCollectableObject::~CCollectableObject() = default;

CCategoryCollectable::CCategoryCollectable() = default;
CCategoryCollectable::CCategoryCollectable(std::wstring name, LONG categoryId)
    : CCollectableObject(std::move(name), 0), m_categoryId(categoryId) {}
CCategoryCollectable::~CCategoryCollectable() = default;

CPropertyCollectable::CPropertyCollectable() = default;
CPropertyCollectable::~CPropertyCollectable() {
    Hold(object_, static_cast<IDispatch*>(nullptr));
}

IDispatch* CPropertyCollectable::Object() const {
    return object_;
}
void CPropertyCollectable::SetObject(IDispatch* object) {
    Hold(object_, object);
}

CDynamicPropertyCollectable::CDynamicPropertyCollectable() {
    m_dispid = kDispid;
}

CDynamicPropertyCollectable::~CDynamicPropertyCollectable() {
    Hold(property_, static_cast<KvIDynamicProperty*>(nullptr));
    Hold(property2_, static_cast<KvIDynamicProperty2*>(nullptr));
}

KvIDynamicProperty* CDynamicPropertyCollectable::Property() const {
    return property_;
}
KvIDynamicProperty2* CDynamicPropertyCollectable::Property2() const {
    return property2_;
}
void CDynamicPropertyCollectable::SetProperty(KvIDynamicProperty* property) {
    Hold(property_, property);
}
void CDynamicPropertyCollectable::SetProperty2(KvIDynamicProperty2* property) {
    Hold(property2_, property);
}
