/*
 * Keeps inspector entries in a list of raw pointers, each paired with a flag saying whether this
 * list must delete it. Add and InsertAt set the flag, AddShared clears it, and RemoveAll, which
 * the destructor also runs, deletes just the flagged entries. Category and property entries
 * contain lists of their own, so deleting one entry also deletes the owned entries below it.
 */
#include "host/sdk/pvx_collections.h"

CCollectionVector::CCollectionVector() = default;
CCollectionVector::~CCollectionVector() {
    RemoveAll();
}

int CCollectionVector::Count() const {
    return static_cast<int>(entries_.size());
}

CCollectableObject* CCollectionVector::Item(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return entries_[static_cast<std::size_t>(index)].entry;
}

// The owned flag goes away with the slot, so a caller that needs it must ask Owns(index) before
// this call. Afterwards the same index names the following entry.
CCollectableObject* CCollectionVector::RemoveAt(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    const auto position = entries_.begin() + index;
    CCollectableObject* entry = position->entry;
    entries_.erase(position);
    return entry;
}

void CCollectionVector::Add(CCollectableObject* entry) {
    if (entry != nullptr)
        entries_.push_back({entry, true});
}

void CCollectionVector::AddShared(CCollectableObject* entry) {
    if (entry != nullptr)
        entries_.push_back({entry, false});
}

bool CCollectionVector::Owns(int index) const {
    return index >= 0 && index < Count() && entries_[static_cast<std::size_t>(index)].owned;
}

void CCollectionVector::InsertAt(int index, CCollectableObject* entry) {
    if (entry == nullptr)
        return;
    // With three entries, an index of -1 or 7 becomes 3 here, which is the end position and
    // therefore an append.
    if (index < 0 || index > Count())
        index = Count();
    entries_.insert(entries_.begin() + index, Slot{entry, true});
}

void CCollectionVector::RemoveAll() {
    // The slots are moved out first, so an entry destructor that looks at this collection finds it
    // empty instead of meeting pointers already deleted.
    std::vector<Slot> entries = std::move(entries_);
    entries_.clear();
    for (const Slot& slot : entries)
        if (slot.owned)
            delete slot.entry;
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
CPropertyCollectable::~CPropertyCollectable() = default;

IDispatch* CPropertyCollectable::Object() const {
    return object_.Get();
}
void CPropertyCollectable::SetObject(IDispatch* object) {
    // The temporary takes its reference before the assignment releases the old one, so setting the
    // same object again cannot drop its last reference.
    object_ = kvoc::ComPtr<IDispatch>(object);
}

CDynamicPropertyCollectable::CDynamicPropertyCollectable() {
    m_dispid = kDispid;
}

CDynamicPropertyCollectable::~CDynamicPropertyCollectable() = default;

KvIDynamicProperty* CDynamicPropertyCollectable::Property() const {
    return property_.Get();
}
KvIDynamicProperty2* CDynamicPropertyCollectable::Property2() const {
    return property2_.Get();
}
void CDynamicPropertyCollectable::SetProperty(KvIDynamicProperty* property) {
    property_ = kvoc::ComPtr<KvIDynamicProperty>(property);
}
void CDynamicPropertyCollectable::SetProperty2(KvIDynamicProperty2* property) {
    property2_ = kvoc::ComPtr<KvIDynamicProperty2>(property);
}
