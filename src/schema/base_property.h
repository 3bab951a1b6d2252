// Property definitions: one typed classification property as the class that
// introduces it declares it (name, value type, enumeration, category,
// property-source text, creatable flag, storage hint), and the ordered list
// a category keeps its properties in.
//
// Ownership: a property owns its enumeration copy, the root of its override
// tree (and through it the whole tree) and one reference to its storage-hint
// node. Its category link only refers. An OcBasePropertyCollection only
// refers to its properties until Cleanup destroys them; its destructor frees
// the list alone.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"
#include "platform/xml_dom.h"
#include "types/primitive_type.h"

#include <memory>
#include <string>

class OcCategory;
class OcEnumType;
class OcPropertyOverride;

class KVOC_API OcBaseProperty : public CObject {
public:
    // Empty name, type name and source; type 0; not creatable; no
    // enumeration, root override, category or storage hint.
    OcBaseProperty();
    // Copies name, type, type name, a private copy of the enumeration, the
    // root override alone (no parent, children or class; its property is the
    // copy), property source, creatable flag and a deep clone of the storage
    // hint node. The copy has no category.
    OcBaseProperty(const OcBaseProperty& other);
    OcBaseProperty& operator=(const OcBaseProperty&) = delete;
    // Destroys the enumeration copy and the whole override tree, releases the
    // storage hint.
    ~OcBaseProperty() override;

    const std::wstring& GetName() const { return name_; }
    // Sets the name and the name of every node of the override tree, so that
    // the nodes below the root keep matching the property.
    void SetName(const std::wstring& name);

    // Empties id, appends the name and, with a category, the category's name.
    void GetId(CStringArray& id) const;
    // Whether id's first element equals the name exactly and, with a
    // category, id's last element equals the category's name exactly. False
    // for an empty id.
    bool IsId(const CStringArray& id) const;

    OcPrimitiveType::Types GetOcPrimitiveType() const { return type_; }
    const std::wstring& GetOcPrimitiveTypeName() const { return typeName_; }
    // kOcEnumType: stored with the enumeration's name when the property has
    // an enumeration, otherwise type 0 and an empty name. Any other type:
    // stored with its name when MakeType makes it, otherwise type 0 and an
    // empty name.
    void SetOcPrimitiveType(OcPrimitiveType::Types type);
    // The type FindType(name) gives, with name as the type name; type 0 and an
    // empty type name when FindType does not know the name.
    void SetOcPrimitiveType(const std::wstring& name);

    // The property's own enumeration, or null. The property keeps it.
    OcEnumType* GetPropertyEnumType() const { return enumeration_.get(); }
    // Replaces the enumeration by a private copy of the given one (values,
    // identifiers and id); null leaves the property without one. The type is
    // not changed.
    void SetPropertyEnumType(const OcEnumType* enumeration);

    // The root of the override tree, made with the root defaults
    // (OcPropertyOverride::SetRootDefault) and no class on first demand.
    // Never null; the property keeps it.
    OcPropertyOverride* GetRootPropertyOverride();
    // The root when it exists, null otherwise; never makes one.
    OcPropertyOverride* FindRootPropertyOverride() const { return root_.get(); }

    void SetCategory(OcCategory* category) { category_ = category; }
    OcCategory* GetCategory() const { return category_; }
    void SetCreatable(bool creatable) { creatable_ = creatable; }
    void GetCreatable(bool& creatable) const { creatable = creatable_; }
    void SetPropSource(const std::wstring& source) { propSource_ = source; }
    const std::wstring& GetPropSource() const { return propSource_; }

    // Releases the current hint and keeps a new reference to node (null
    // allowed: no hint).
    void SetStorageHint(kvoc::XmlNode* node);
    // A new reference to the hint in node, or null without one.
    void GetStorageHint(kvoc::XmlPtr<kvoc::XmlNode>& node) const;
    // Replaces the hint by the element StorageHintFromText builds from text
    // (no hint when the text is not well-formed XML). A null text changes
    // nothing.
    void SetStorageHint(BSTR text);
    // With a hint, *text becomes a new BSTR of the hint's XML text that the
    // caller frees (null when memory runs out); without one *text is left as
    // it was. A null text pointer does nothing.
    void GetStorageHint(BSTR* text) const;
    // Replaces the hint by StorageHintFromClassName(className) (no hint when
    // the name makes the text malformed).
    void SetKORV_OPCStorageHintFromClassname(const std::wstring& className);

    // Takes the property out of its category's property list and every node
    // below its root out of the override lists of its class's categories.
    // Nothing happens when the property has no category or the category does
    // not list it. The property is not destroyed and keeps its category link.
    void Detach();

    // True for the same object; otherwise names equal ignoring case, type
    // names equal exactly, creatable flags equal, property sources equal
    // ignoring case, root overrides equivalent (each made with the root
    // defaults when missing), and either neither has a storage hint or both
    // have one with the same XML text exactly. Enumerations and categories
    // are not compared. False for a null other.
    bool IsEquivalent(OcBaseProperty* other);

    // Version conversions: kOcColor becomes kOcTrueColor; kOcDynamicList
    // becomes kOcEnumType with an enumeration, type 0 without. Other types
    // are left alone; override texts are not rewritten.
    void ColorToTrueColor();
    void DynamicListToEnum();

private:
    std::wstring name_;
    std::wstring typeName_;
    OcPrimitiveType::Types type_ = OcPrimitiveType::kOcNoType;
    std::unique_ptr<OcEnumType> enumeration_;
    std::unique_ptr<OcPropertyOverride> root_;
    std::wstring propSource_;
    bool creatable_ = false;
    OcCategory* category_ = nullptr;
    kvoc::XmlPtr<kvoc::XmlNode> storageHint_;
};

// The ordered properties of a category. Slots may be empty; every walk skips
// them.
class KVOC_API OcBasePropertyCollection : public CObArray {
public:
    OcBasePropertyCollection() = default;
    // Frees the list only; the owner calls Cleanup first when it owns the
    // properties.
    ~OcBasePropertyCollection() override;

    // The property at an index: null for an empty slot or an object of
    // another kind; std::invalid_argument outside the list.
    OcBaseProperty* GetProperty(INT_PTR index) const;

    // Destroys each property in order and empties the list.
    void Cleanup();
};
