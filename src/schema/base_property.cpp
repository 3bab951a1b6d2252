/*
 * Holds a property's name, type, enumeration, storage hint and tree of overrides, and keeps them
 * in step when the property is renamed, retyped, copied or taken out of its category. The type is
 * stored as a number and a name that are set together, from the catalogue or from the property's
 * enumeration. The override tree hangs from a root that is made on first request, so code that
 * uses the root directly must expect it to be null. The collection's Cleanup deletes the
 * properties it lists.
 */
#include "schema/base_property.h"

#include "catalog/type_catalog.h"
#include "platform/text.h"
#include "records/storage_hint.h"
#include "schema/category.h"
#include "schema/property_override.h"
#include "types/enum_type.h"

#include <vector>

OcBaseProperty::OcBaseProperty() = default;

// Enumeration, overrides and hint are copied in depth, so the two properties share none of them.
// The category link is not taken over.
OcBaseProperty::OcBaseProperty(const OcBaseProperty& other)
    : CObject(other), name_(other.name_), typeName_(other.typeName_), type_(other.type_),
      propSource_(other.propSource_), creatable_(other.creatable_) {
    if (other.enumeration_)
        enumeration_ = std::make_unique<OcEnumType>(*other.enumeration_);
    if (other.root_) {
        root_ = std::make_unique<OcPropertyOverride>(*other.root_);
        // Binds the copied root to the new property instead of the one it was copied from.
        root_->SetBaseProperty(this);
    }
    if (other.storageHint_)
        storageHint_ = other.storageHint_->CloneNode(true);
}

OcBaseProperty::~OcBaseProperty() = default;

void OcBaseProperty::SetName(const std::wstring& name) {
    name_ = name;
    if (!root_)
        return;
    // A root alone (as a property being read has) needs no walk.
    if (!root_->GetFirstChild()) {
        root_->SetName(name);
        return;
    }
    // Walks the tree with a list of pending nodes instead of recursion. The visiting order does
    // not matter, since every node gets the same name.
    std::vector<OcPropertyOverride*> pending{root_.get()};
    while (!pending.empty()) {
        OcPropertyOverride* node = pending.back();
        pending.pop_back();
        node->SetName(name);
        for (OcPropertyOverride* child = node->GetFirstChild(); child;
             child = child->GetNextSibling())
            pending.push_back(child);
    }
}

void OcBaseProperty::GetId(CStringArray& id) const {
    id.RemoveAll();
    id.Add(name_);
    if (category_)
        id.Add(category_->GetName());
}

bool OcBaseProperty::IsId(const CStringArray& id) const {
    // The name is compared exactly, including case, unlike in IsEquivalent.
    if (id.IsEmpty() || id.GetAt(0) != name_)
        return false;
    // Only the first and last entries count. For a property in a category, a one-entry id is
    // tested against both names, so {"Width"} matches only if the category is called Width too.
    return !category_ || id.GetAt(id.GetUpperBound()) == category_->GetName();
}

void OcBaseProperty::SetOcPrimitiveType(OcPrimitiveType::Types type) {
    // Cleared first, so that a type that cannot be set leaves no type and an empty name rather
    // than the previous pair.
    type_ = OcPrimitiveType::kOcNoType;
    typeName_.clear();
    if (type == OcPrimitiveType::kOcEnumType) {
        // The enumeration must be in place before this call, as it supplies the type name.
        if (enumeration_) {
            type_ = type;
            typeName_ = enumeration_->Name();
        }
        return;
    }
    // The catalogue's row names the type MakeType would make, without making it.
    if (const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(type)) {
        type_ = type;
        typeName_ = entry->name();
    }
}

void OcBaseProperty::SetOcPrimitiveType(const std::wstring& name) {
    // FindType of the name, read without the copy its signature takes.
    const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(std::wstring_view(name));
    type_ = entry ? entry->number : OcPrimitiveType::kOcNoType;
    // Keeps the caller's spelling of the name, where the overload taking a number stores the
    // catalogue's.
    if (type_ != OcPrimitiveType::kOcNoType)
        typeName_ = name;
    else
        typeName_.clear();
}

void OcBaseProperty::SetPropertyEnumType(const OcEnumType* enumeration) {
    // Type and type name stay as they are; SetOcPrimitiveType(kOcEnumType) has to follow for them
    // to reflect the new enumeration. The copy is made before the old one is released.
    if (enumeration)
        enumeration_ = std::make_unique<OcEnumType>(*enumeration);
    else
        enumeration_.reset();
}

OcPropertyOverride* OcBaseProperty::GetRootPropertyOverride() {
    if (!root_) {
        root_ = std::make_unique<OcPropertyOverride>(this);
        root_->SetRootDefault();
    }
    return root_.get();
}

void OcBaseProperty::SetStorageHint(kvoc::XmlNode* node) {
    // The node itself is held, not a copy, so changes made to it elsewhere show up in this
    // property.
    storageHint_ = kvoc::XmlPtr<kvoc::XmlNode>(node);
}

void OcBaseProperty::GetStorageHint(kvoc::XmlPtr<kvoc::XmlNode>& node) const {
    node = storageHint_;
}

void OcBaseProperty::SetStorageHint(BSTR text) {
    // A null text keeps the present hint, whereas a malformed one removes it, because
    // StorageHintFromText then returns none.
    if (!text)
        return;
    storageHint_ = kvoc::StorageHintFromText(kvoc::BstrText(text));
}

void OcBaseProperty::GetStorageHint(BSTR* text) const {
    // Without a hint *text is not written, so the caller should set it to null beforehand.
    if (!text || !storageHint_)
        return;
    // The string allocated from this text belongs to the caller, who frees it with SysFreeString.
    const std::wstring xml = storageHint_->Xml();
    *text = SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size()));
}

void OcBaseProperty::SetKORV_OPCStorageHintFromClassname(const std::wstring& className) {
    storageHint_ = kvoc::StorageHintFromClassName(className);
}

void OcBaseProperty::Detach() {
    if (!category_)
        return;
    OcBasePropertyCollection& list = category_->GetPropertyCollection();
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (list.GetProperty(i) != this)
            continue;
        // The overrides are detached while the property is still in its category's list, and only
        // if it was found there.
        if (root_)
            root_->Detach();
        list.RemoveAt(i);
        return;
    }
}

bool OcBaseProperty::IsEquivalent(OcBaseProperty* other) {
    if (other == this)
        return true;
    if (!other || !kvoc::EqualsNoCase(name_, other->name_) || typeName_ != other->typeName_ ||
        creatable_ != other->creatable_ || !kvoc::EqualsNoCase(propSource_, other->propSource_))
        return false;
    // Creates the root on either side that has none, which is why a comparison can modify both
    // properties.
    if (!GetRootPropertyOverride()->IsEquivalent(other->GetRootPropertyOverride()))
        return false;
    if (!storageHint_ || !other->storageHint_)
        return !storageHint_ && !other->storageHint_;
    // Compares serialized text, so elements that differ only in attribute order count as
    // different.
    return storageHint_->Xml() == other->storageHint_->Xml();
}

void OcBaseProperty::ColorToTrueColor() {
    if (type_ == OcPrimitiveType::kOcColor)
        SetOcPrimitiveType(OcPrimitiveType::kOcTrueColor);
}

void OcBaseProperty::DynamicListToEnum() {
    // SetOcPrimitiveType gives type 0 when the property has no enumeration.
    if (type_ == OcPrimitiveType::kOcDynamicList)
        SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
}

// ---- OcBasePropertyCollection ---------------------------------------------

OcBasePropertyCollection::~OcBasePropertyCollection() = default;

OcBaseProperty* OcBasePropertyCollection::GetProperty(INT_PTR index) const {
    return kvoc::ListItemAs<OcBaseProperty>(GetAt(index));
}

void OcBasePropertyCollection::Cleanup() {
    // The list holds dangling pointers until RemoveAll, so a property's destructor must not search
    // it.
    for (CObject* item : *this)
        delete kvoc::ListItemAs<OcBaseProperty>(item);
    RemoveAll();
}
