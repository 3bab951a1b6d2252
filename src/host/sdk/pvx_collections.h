// The entry classes of the host's property inspector: the collection
// (CCollectionVector) that the inspector module's builder fills, category
// entries holding property entries, property entries and dynamic-property
// entries. The library reads the entries; the inspector module makes them.
//
// A collection owns the entries it is given with Add and InsertAt and
// destroys them through their virtual destructor; an entry listed with
// AddShared belongs to another collection and is never destroyed by this
// one. RemoveAt hands an entry back to the caller without destroying it
// (Owns says whether the caller then has to). A property entry holds one reference to its
// automation object and to its dynamic-property interfaces, released when the entry is destroyed.
// Entries are told apart by their run-time class (dynamic_cast).
#pragma once

#include "host/sdk/kv_automation.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <memory>
#include <string>
#include <vector>

class CCollectableObject;

class KVOC_API CCollectionVector {
public:
    CCollectionVector();
    ~CCollectionVector();
    CCollectionVector(const CCollectionVector&) = delete;
    CCollectionVector& operator=(const CCollectionVector&) = delete;

    int Count() const;
    // The entry at index (from 0); null outside the list.
    CCollectableObject* Item(int index) const;
    // Takes the entry at index out of the list and gives it to the caller,
    // who destroys it; null (nothing changed) outside the list.
    CCollectableObject* RemoveAt(int index);
    // Appends an entry and takes it over; null is ignored.
    void Add(CCollectableObject* entry);
    // Appends an entry that another collection owns and outlives this one's
    // reference to it; null is ignored.
    void AddShared(CCollectableObject* entry);
    // Whether the entry at index is this collection's own; false outside.
    bool Owns(int index) const;
    // Inserts an entry before index (index = Count() appends) and takes it
    // over; an index outside 0..Count() appends.
    void InsertAt(int index, CCollectableObject* entry);
    // Destroys every entry it owns and empties the list.
    void RemoveAll();

private:
    struct Slot {
        CCollectableObject* entry;
        bool owned;
    };
    std::vector<Slot> entries_;
};

// The base of every entry. An enumeration entry of a property is a plain
// CCollectableObject with its name and value.
class KVOC_API CCollectableObject {
public:
    CCollectableObject();
    CCollectableObject(std::wstring name, LONG value);
    virtual ~CCollectableObject();
    CCollectableObject(const CCollectableObject&) = delete;
    CCollectableObject& operator=(const CCollectableObject&) = delete;

    std::wstring m_name;
    LONG m_value = 0;
};

// A category with its property entries.
class KVOC_API CCategoryCollectable : public CCollectableObject {
public:
    CCategoryCollectable();
    explicit CCategoryCollectable(std::wstring name, LONG categoryId = 0);
    ~CCategoryCollectable() override;

    // The inspector's category id (negative for its standard categories).
    LONG m_categoryId = 0;
    CCollectionVector m_children;
};

// One property of the selected objects.
class KVOC_API CPropertyCollectable : public CCollectableObject {
public:
    CPropertyCollectable();
    ~CPropertyCollectable() override;

    // 1 marks an entry that the hyperlink extension added; 0 otherwise.
    LONG m_marker = 0;
    // The inspector's kind code of the property (which editor it uses).
    LONG m_kindCode = 0;
    // The type of the property's value; VT_VARIANT or the VT_ARRAY bit mark
    // a property with elements.
    VARTYPE m_vartype = VT_EMPTY;
    // The units subtype of a VT_USERDEFINED value (2 length, 3 angle, 4 no
    // units, 5 line weight).
    LONG m_unitsSubtype = 0;
    // The property's DISPID in the object's automation interface; -23 for a
    // dynamic property, 1301 for the hyperlink property.
    DISPID m_dispid = 0;
    // Nonzero: the inspector knows the property is read-only.
    LONG m_readOnly = 0;
    // The enumeration entries of a property with a fixed list of values.
    CCollectionVector m_enumEntries;

    // The automation object the entry was listed for, or null; the entry
    // keeps its own reference.
    IDispatch* Object() const;
    void SetObject(IDispatch* object);

private:
    kvoc::ComPtr<IDispatch> object_;
};

// A property that a dynamic-property interface supplies (m_dispid -23).
class KVOC_API CDynamicPropertyCollectable : public CPropertyCollectable {
public:
    static constexpr DISPID kDispid = -23;

    CDynamicPropertyCollectable();
    ~CDynamicPropertyCollectable() override;

    // 2: the version-2 interface is the one in use; otherwise version 1.
    LONG m_version = 1;

    KvIDynamicProperty* Property() const;
    KvIDynamicProperty2* Property2() const;
    // Each keeps its own reference; null clears.
    void SetProperty(KvIDynamicProperty* property);
    void SetProperty2(KvIDynamicProperty2* property);

private:
    kvoc::ComPtr<KvIDynamicProperty> property_;
    kvoc::ComPtr<KvIDynamicProperty2> property2_;
};
