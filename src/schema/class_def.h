// Class definitions: one classification class of a schema, with its
// superclass (single inheritance), subclasses and level, its applies-to list,
// its categories of properties and overrides, and its application data; and
// the class-level steps of linking, cutting and purging the override trees,
// copying and comparing.
//
// Ownership: a class owns its categories, through them the properties it
// introduces and their whole override trees (including the nodes of its
// subclasses in them), and its application data. Superclass, subclass and
// sibling links only refer. The project owns its classes; it also reclaims
// the free override nodes (OcPropertyOverride::IsFree) that its classes list,
// which no tree owns (a class destroyed on its own destroys those of its own
// lists that are free).
//
// Levels are 0 for a class without superclass and grow by one per
// generation; every operation here keeps them so. Hierarchy walks use loops
// and explicit stacks: their depth is bounded by memory, not by the call
// stack, so chains of any length are safe.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"
#include "platform/xml_dom.h"
#include "schema/category.h"
#include "schema/link_problem.h"
#include "schema/property_override.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

class OcClassProject;
class XMLAppDataCollection;

class KVOC_API OCClassDef : public CObject {
public:
    // Names longer than this are cut to their first kMaxNameLength
    // characters.
    static constexpr std::size_t kMaxNameLength = 256;

    // Everything empty or none, level 0, not base only.
    OCClassDef();
    OCClassDef(const OCClassDef&) = delete;
    OCClassDef& operator=(const OCClassDef&) = delete;
    // As Cleanup. The hierarchy links of other classes are not touched: the
    // owner detaches a linked class first.
    ~OCClassDef() override;

    const std::wstring& GetClassname() const { return className_; }
    void SetClassname(const std::wstring& name);
    const std::wstring& GetSuperclassName() const { return superclassName_; }
    // Sets the name for the project to resolve (OcClassProject::
    // ResolveClassHierarchy). A class that is linked to a superclass is
    // taken out of that superclass's subclass list first (RemoveSubclass),
    // so that no list keeps a class that no longer names it.
    void SetSuperclassName(const std::wstring& name);

    OCClassDef* GetSuperclass() const { return superclass_; }
    // Leaves the current superclass (RemoveSubclass), links to cls (null: a
    // root class), takes its name as the superclass name and joins its
    // subclass list (AddSubclass). Ignored when cls is this class or one of
    // its descendants (that would make a cycle).
    void SetSuperclass(OCClassDef* cls);
    // The first direct subclass and the next one of the same superclass.
    OCClassDef* GetFirstSubclass() const { return firstSubclass_; }
    OCClassDef* GetNextSibling() const { return nextSibling_; }
    // Puts cls at the front of the subclass list, with level this level + 1
    // and its subclasses' levels following. Nothing when cls is null, this
    // class, or already a direct subclass. cls's superclass link is not set
    // here.
    void AddSubclass(OCClassDef* cls);
    // Takes cls out of the subclass list: its superclass link and next
    // sibling are cleared, its level becomes 0 and its subclasses' levels
    // follow. Nothing when cls is not a direct subclass.
    void RemoveSubclass(OCClassDef* cls);
    int GetLevel() const { return level_; }
    // Sets the level and gives every subclass, at any depth, the matching
    // level.
    void SetLevel(int level);

    void SetBaseOnly(bool baseOnly) { baseOnly_ = baseOnly; }
    void GetBaseOnly(bool& baseOnly) const { baseOnly = baseOnly_; }
    void SetDescription(const std::wstring& text) { description_ = text; }
    void GetDescription(std::wstring& text) const { text = description_; }

    OcCategoryCollection& GetCategoryCollection() { return categories_; }
    const OcCategoryCollection& GetCategoryCollection() const { return categories_; }
    // The application data, or null; the class keeps it.
    XMLAppDataCollection* GetAppDataCollection() const { return appData_.get(); }

    // The node of the first item named so (ignoring case), without a new
    // reference; null for an empty name, no collection or no such item.
    kvoc::XmlNode* GetAppData(const std::wstring& name) const;
    // Adds deep copies as items, each in a document of its own (see
    // XMLAppData; the collection is made on first use, even
    // when nothing is added): each child of a node named exactly "AppData"
    // (or whose name cannot be read) becomes an item named by its node
    // name, children without a name skipped; any other node becomes one
    // item itself. Items are appended, never replaced. Null does nothing.
    void SetAppData(const kvoc::XmlNode* node);
    bool AppDataExistsFor(const std::wstring& name) const;
    // Destroys the first item named so (ignoring case) and answers S_OK;
    // E_UNEXPECTED, nothing changed, for an empty name, no collection or no
    // such item.
    HRESULT RemoveAppData(const std::wstring& name);

    // The normalised applies-to text (OcAppliesTo).
    const std::wstring& GetKvRxClassRange() const { return appliesTo_; }
    // Stores what OcAppliesTo prints back after reading text.
    void SetKvRxClassRange(const std::wstring& text);

    // Class order. a < b: a is a proper descendant of b; a > b: a is a
    // proper ancestor of b; == : the same object.
    bool operator<(const OCClassDef& other) const;
    bool operator>(const OCClassDef& other) const { return other < *this; }
    bool operator==(const OCClassDef& other) const { return this == &other; }
    bool operator<=(const OCClassDef& other) const { return *this == other || *this < other; }
    bool operator>=(const OCClassDef& other) const { return *this == other || *this > other; }
    // The nearest class that is this class or an ancestor of it and also
    // other or an ancestor of it; null for null or when they share none.
    OCClassDef* LeastUpperBound(const OCClassDef* other) const;

    // Destroys every category with its properties and their trees, and the
    // override nodes of its lists that are free; empties the list.
    void CleanupCategoryList();
    // CleanupCategoryList and the application data.
    void Cleanup();

    // Sets the category link of every property of every category.
    void ConnectPropertiesToCategories();
    // Links the overrides of this class and of every class below it into
    // their trees. working stands for what applies just above this class:
    // per category name (the first working category of each name), the
    // override list holds the node applying to each property; it is read,
    // not changed. Within each class, category by category in order: each
    // override gets this class as its class and is linked (AddChild) below
    // the node that applies for its name in the category of its name, and
    // then applies itself below; then the roots of the category's
    // properties get the class and apply below. Subclasses follow in
    // subclass-list order, each seeing what applies above it. False at the
    // first override that finds no node of its name, that is already in a
    // tree, whose name several nodes have (a subclass re-introduced the
    // property; it is linked below the first) or that AddChild refuses:
    // what was linked so far stays, the rest is not linked, and with
    // problems the failure is appended to it. With collectAll the walk goes
    // on past each failure, so problems gets every one: each override that
    // can link is linked, one that failed stays where it is (free, or below
    // the first of several nodes of its name, then applying below), and the
    // answer is still false.
    bool ConnectOverrides(const OcCategoryCollection& working,
                          std::vector<OcLinkProblem>* problems = nullptr, bool collectAll = false);
    // Gives this class's node for the property of id (property name first,
    // category name last; both exact): the node that applies to this class
    // (as OcPropertyIterator::GetAt finds it) when it is this class's own,
    // otherwise a new node below it (NewChildFor) appended to this class's
    // category of that name (ignoring case; made and appended when
    // missing). NotInHierarchy, *node untouched, for a null node pointer,
    // an id naming no property of this class or its ancestors, or when no
    // node can be made.
    OcPropertyOverride::Error InsertOverride(const CStringArray& id, OcPropertyOverride** node);
    // Cuts every override tree between this class's (and its subclasses')
    // nodes and the nodes of classes above this one
    // (OcPropertyOverride::Detach(this)), then leaves the superclass
    // (RemoveSubclass). The cut nodes are free; the project reclaims them.
    // A class without superclass is left alone.
    void Detach();
    // Applies OcPropertyOverride::Detach(cls) to every override of every
    // category of this class and of every class below it.
    void DetachOverrides(OCClassDef* cls);
    // Removes the overrides that set nothing (OcCategory::PurgeOverrides
    // on every category).
    void Purge();
    // A new class for the caller with the applies-to text, names, base-only
    // flag and description, a copy of the application data and of the
    // categories (the copied properties' roots get the new class); no
    // hierarchy links, level 0. False, *copy untouched and nothing leaked,
    // for a null copy pointer or when a copy fails.
    bool DeepCopy(OCClassDef** copy) const;
    // True for the same object; otherwise false at the first failing test:
    // names and superclass names equal ignoring case; superclasses both
    // none, or both present and equivalent by this test; levels; applies-to
    // texts exactly; base-only flags; application data (both none, or the
    // same number of items, each of this class non-empty-named and matched
    // by the other's first item of its name with an equivalent node);
    // categories (OcCategoryCollection::IsEquivalent). Descriptions are not
    // compared. False for null.
    bool IsEquivalent(const OCClassDef* other) const;
    // OcCategory::ConvertV1ToV2 on every category.
    void ConvertV1ToV2();

    // Destroys classes that go together (a project's, or a class with its
    // subclasses): the free override nodes their lists name are collected
    // before anything is destroyed, so that no list is read after the tree
    // holding its nodes is gone, and destroyed after the classes. The
    // classes must be out of every list and cut from every tree of a class
    // that stays. Null entries are skipped.
    static void DestroyTogether(const std::vector<OCClassDef*>& classes);

private:
    friend class OcClassProject;

    // Collects into nodes (without duplicates) the free override nodes of
    // the listed classes' categories and empties their override lists. Null
    // entries are skipped.
    static void TakeFreeOverrides(std::span<OCClassDef* const> classes,
                                  std::vector<OcPropertyOverride*>& nodes);
    // The subclass list operations without level changes (the project sets
    // all levels in one pass after linking).
    void LinkSubclassFront(OCClassDef* cls);
    void UnlinkSubclass(OCClassDef* cls);

    std::wstring appliesTo_;
    OcCategoryCollection categories_;
    std::wstring className_;
    std::wstring superclassName_;
    OCClassDef* superclass_ = nullptr;
    OCClassDef* firstSubclass_ = nullptr;
    OCClassDef* nextSibling_ = nullptr;
    int level_ = 0;
    bool baseOnly_ = false;
    std::wstring description_;
    std::unique_ptr<XMLAppDataCollection> appData_;
};
