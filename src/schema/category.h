// Categories: the named groups of one class, each holding the properties
// that the class introduces under that name and the overrides by which the
// class adjusts properties its ancestors introduced under the same name; the
// lists of categories and of overrides; and the category-level steps of
// linking every override tree of a schema, of copying, of comparing and of
// the version 1 to 2 conversion.
//
// Ownership: a category's owner destroys its properties (Cleanup, or the
// class's category clean-up); the override list only refers (nodes belong to
// their trees); the category owns its storage-hint collection. An
// OcCategoryCollection and an OcOverrideCollection only refer. Slots of all
// three lists may be empty (SetAtGrow); every walk skips them, and counts
// compared by IsEquivalent are counts of filled slots.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "schema/base_property.h"
#include "schema/link_problem.h"

#include <memory>
#include <string>
#include <vector>

class OCClassDef;
class OcPropertyOverride;
class XMLStorageHintCollection;

// The overrides of a category, in order; links only.
class KVOC_API OcOverrideCollection : public CObArray {
public:
    OcOverrideCollection() = default;
    ~OcOverrideCollection() override;

    // The override at an index: null for an empty slot or an object of
    // another kind; std::invalid_argument outside the list.
    OcPropertyOverride* GetOverride(INT_PTR index) const;
    // Empties the list, destroying nothing.
    void Cleanup() { RemoveAll(); }
};

class KVOC_API OcCategory : public CObject {
public:
    OcCategory();
    OcCategory(const OcCategory&) = delete;
    OcCategory& operator=(const OcCategory&) = delete;
    // Destroys the storage-hint collection and frees the two lists; the
    // properties and overrides are not destroyed.
    ~OcCategory() override;

    const std::wstring& GetName() const { return name_; }
    void SetName(const std::wstring& name) { name_ = name; }
    // Names equal ignoring case.
    bool operator==(const OcCategory& other) const;
    // Whether id's last element equals the name exactly; false for an empty
    // id.
    bool MatchId(const CStringArray& id) const;

    // The lists themselves, for walks that need them whole.
    OcBasePropertyCollection& GetPropertyCollection() { return properties_; }
    const OcBasePropertyCollection& GetPropertyCollection() const { return properties_; }
    OcOverrideCollection& GetOverrideCollection() { return overrides_; }
    const OcOverrideCollection& GetOverrideCollection() const { return overrides_; }

    // The property list. Positions outside the list (where they must lie
    // inside) throw std::invalid_argument and change nothing. The storing
    // operations then, when setCategory, set the property's category to this
    // one and, with a class, set the class of the property's root override
    // (made with the root defaults when missing). A null property is stored
    // as an empty slot.
    INT_PTR PropertyCollGetSize() const { return properties_.GetSize(); }
    OcBaseProperty* PropertyCollGetAt(INT_PTR index) const;
    void PropertyCollSetAt(INT_PTR index, OcBaseProperty* property, bool setCategory,
                           OCClassDef* classDef);
    // Grows the list with empty slots as needed (a negative index throws).
    void PropertyCollSetAtGrow(INT_PTR index, OcBaseProperty* property, bool setCategory,
                               OCClassDef* classDef);
    // Appends; answers the new position.
    INT_PTR PropertyCollAdd(OcBaseProperty* property, bool setCategory, OCClassDef* classDef);
    // Removes the entry; the property is not destroyed.
    void PropertyCollRemoveAt(INT_PTR index);

    // The override list, with the same rules; nothing is destroyed.
    INT_PTR OverrideCollGetSize() const { return overrides_.GetSize(); }
    OcPropertyOverride* OverrideCollGetAt(INT_PTR index) const;
    INT_PTR OverrideCollAdd(OcPropertyOverride* node);
    void OverrideCollSetAt(INT_PTR index, OcPropertyOverride* node);
    void OverrideCollSetAtGrow(INT_PTR index, OcPropertyOverride* node);
    void OverrideCollRemoveAt(INT_PTR index);

    // The category's storage hints, or null; the category keeps them.
    XMLStorageHintCollection* GetStorageHintCollection() const { return storageHints_.get(); }
    // Destroys the current collection unless it is the given one, then keeps
    // the given one (null allowed); the category owns it from then on.
    void SetStorageHintCollection(XMLStorageHintCollection* collection);

    // The first property / override whose name equals name ignoring case;
    // null when none.
    OcBaseProperty* FindBasePropertyByName(const std::wstring& name) const;
    OcPropertyOverride* FindPropOverrideByName(const std::wstring& name) const;

    // Sets the category link of every property to this category.
    void ConnectPropertiesToSelf();
    // Destroys every property (with its tree) and empties the property
    // list, empties the override list (destroying nothing), destroys the
    // storage-hint collection.
    void Cleanup();

    // Fills this category from source: its name, a copy of each property
    // (category link this one; with a class, the copy's root made with the
    // root defaults and given the class) and a copy of each override
    // (settings and name, no links). The property and override lists are
    // emptied first without destroying anything; storage hints are not
    // copied. True; false for a null source.
    bool DeepCopy(const OcCategory* source, OCClassDef* classDef);
    // Makes this a working copy of source: its name, no properties, the
    // same override links (shared, not copied), no storage hints (a
    // collection this category owned is destroyed). True; false for a null
    // source.
    bool CopycatsShareOverrides(const OcCategory* source);
    // Appends to target's override list the root of each property (made
    // with the root defaults when missing), after giving it the class.
    void AppendRootPropertyOverrides(OcCategory* target, OCClassDef* classDef);
    // Links this category's overrides, in order, into their trees. working
    // holds, per property name, the node that applies just above classDef;
    // each override gets classDef as its class, is linked with AddChild below
    // the first working entry of its name (ignoring case) and replaces that
    // entry, so that subclasses attach below it. False at the first
    // override that LinkOverride cannot link; the overrides linked so far
    // stay linked. A null working list is an empty one; true when there are
    // no overrides.
    bool ConnectOverrides(OcCategory* working, OCClassDef* classDef,
                          std::vector<OcLinkProblem>* problems = nullptr);
    // The step of linking one override of classDef, listed in a category
    // named categoryName: node gets classDef as its class and is linked with
    // AddChild below entries.front(), the nodes that apply just above for
    // its name in working order. True when it is linked there (already
    // being linked below exactly that node counts, so linking twice changes
    // nothing) and no other entry has its name: the caller then makes node
    // apply in place of entries.front(). False, with a record appended to
    // problems when given, for no entries (NoInheritedProperty), a node in
    // another place of a tree (Clash), a refusal of AddChild (Refused), or
    // more than one entry (Clash; the node stays linked below the first).
    static bool LinkOverride(OcPropertyOverride& node, OCClassDef* classDef,
                             const std::wstring& categoryName,
                             const std::vector<OcPropertyOverride*>& entries,
                             std::vector<OcLinkProblem>* problems);
    // Removes the overrides that set nothing and are linked in a tree:
    // each is purged (its children handed to its parent, it is taken out of
    // this list) and destroyed; every other entry, a free one included,
    // stays and the walk moves on.
    void PurgeOverrides();
    // False at the first failing test: names equal ignoring case; the same
    // number of properties, each equivalent to the other's first property of
    // its name (ignoring case); the same number of overrides, each
    // equivalent to the other's first override of its name. Storage hints
    // are not compared. False for a null other.
    bool IsEquivalent(OcCategory* other);
    // kOcColor properties named as the colour property in the general
    // category, or as the pattern fill colour property in the pattern
    // category (all ignoring case; names from the host's resource strings),
    // become kOcTrueColor; kOcDynamicList properties become enumerations
    // (DynamicListToEnum). Other properties are left alone.
    void ConvertV1ToV2();

private:
    // Sets the category link and the root's class as the storing operations
    // describe.
    void Adopt(OcBaseProperty* property, bool setCategory, OCClassDef* classDef);

    std::wstring name_;
    OcBasePropertyCollection properties_;
    OcOverrideCollection overrides_;
    std::unique_ptr<XMLStorageHintCollection> storageHints_;
};

// A class's categories, in order; links only (the class destroys its
// categories itself).
class KVOC_API OcCategoryCollection : public CObArray {
public:
    OcCategoryCollection() = default;
    ~OcCategoryCollection() override;

    // The category at an index: null for an empty slot or an object of
    // another kind; std::invalid_argument outside the list.
    OcCategory* GetCategory(INT_PTR index) const;
    // The first category whose name equals name ignoring case; null when
    // none.
    OcCategory* Find(const std::wstring& name) const;

    // Appends, for each category of source in order, a new category filled
    // by OcCategory::DeepCopy(category, classDef). True; false when a copy
    // fails (the categories appended so far stay; the caller owns them).
    bool DeepCopy(const OcCategoryCollection& source, OCClassDef* classDef);
    // Appends, for each category of source in order, a new working category
    // (OcCategory::CopycatsShareOverrides). True. The caller destroys these
    // (DeleteCategories), never the overrides they share.
    bool CopycatsShareOverrides(const OcCategoryCollection& source);
    // For each category of this list, the other's first category of its
    // name (ignoring case) must be equivalent; categories only the other list
    // has are not looked for, so the answer is not symmetric.
    bool IsEquivalent(const OcCategoryCollection& other) const;

    // Empties the list, destroying nothing.
    void Cleanup() { RemoveAll(); }
    // Destroys each category object (its destructor only: properties and
    // overrides are left alone, as working categories need) and empties the
    // list.
    void DeleteCategories();
};
