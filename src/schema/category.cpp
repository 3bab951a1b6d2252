#include "schema/category.h"

#include "host/resource_strings.h"
#include "platform/text.h"
#include "records/storage_hint.h"
#include "schema/class_def.h"
#include "schema/property_override.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

// The filled slots of a list, typed, in order.
template <class Item, class List, class Get> std::vector<Item*> Filled(const List& list, Get get) {
    // Builds a snapshot of pointers, so callers may change the list while they walk the result.
    // The getter is passed as a member pointer and returns null for empty slots and objects of
    // another kind, which are both left out.
    std::vector<Item*> items;
    items.reserve(static_cast<std::size_t>(list.GetSize()));
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (Item* item = (list.*get)(i))
            items.push_back(item);
    }
    return items;
}

std::vector<OcBaseProperty*> PropertiesOf(const OcCategory& category) {
    return Filled<OcBaseProperty>(category.GetPropertyCollection(),
                                  &OcBasePropertyCollection::GetProperty);
}

std::vector<OcPropertyOverride*> OverridesOf(const OcCategory& category) {
    return Filled<OcPropertyOverride>(category.GetOverrideCollection(),
                                      &OcOverrideCollection::GetOverride);
}

// Calls fn on each filled slot of a list, typed, in order, without a list
// of them; fn answers whether to go on. Answers the item fn stopped at, or
// null.
template <class Item, class List, class Get, class Fn>
Item* FindFilled(const List& list, Get get, Fn fn) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (Item* item = (list.*get)(i); item && !fn(*item))
            return item;
    }
    return nullptr;
}

template <class Fn> OcBaseProperty* FindProperty(const OcCategory& category, Fn fn) {
    return FindFilled<OcBaseProperty>(category.GetPropertyCollection(),
                                      &OcBasePropertyCollection::GetProperty, fn);
}

// Calls fn on each property of the category in order.
template <class Fn> void ForEachProperty(const OcCategory& category, Fn fn) {
    FindProperty(category, [&fn](OcBaseProperty& property) {
        fn(property);
        return true;
    });
}

// The first item of each name (ignoring case), by folded name.
template <class Item>
std::unordered_map<std::wstring, Item*> FirstByName(const std::vector<Item*>& items) {
    std::unordered_map<std::wstring, Item*> first;
    // emplace leaves an existing key alone, so a later item whose name differs only in case does
    // not displace the first.
    for (Item* item : items)
        first.emplace(kvoc::FoldCase(item->GetName()), item);
    return first;
}

// Whether both lists have as many items and each item of mine is equivalent
// to the first item of its name in theirs.
template <class Item>
bool SameByName(const std::vector<Item*>& mine, const std::vector<Item*>& theirs) {
    // List order plays no part: Color, Width equals Width, Color when both pairs are equivalent.
    // The counts come from the filtered lists, so empty slots do not make two lists differ.
    if (mine.size() != theirs.size())
        return false;
    const auto byName = FirstByName(theirs);
    for (Item* item : mine) {
        const auto found = byName.find(kvoc::FoldCase(item->GetName()));
        if (found == byName.end() || !item->IsEquivalent(found->second))
            return false;
    }
    return true;
}

// Grows list so that index lies inside it; a negative index is a caller
// error.
void GrowTo(CObArray& list, INT_PTR index) {
    if (index < 0)
        throw std::invalid_argument("negative list position");
    // Slots between the old end and index stay empty: a list of 2 grown for index 5 gets size 6.
    // The walks in this code skip such slots.
    if (index >= list.GetSize())
        list.SetSize(index + 1);
}

} // namespace

// ---- OcOverrideCollection -------------------------------------------------------

OcOverrideCollection::~OcOverrideCollection() = default;

OcPropertyOverride* OcOverrideCollection::GetOverride(INT_PTR index) const {
    return kvoc::ListItemAs<OcPropertyOverride>(GetAt(index));
}

// ---- OcCategory ---------------------------------------------------------------------

OcCategory::OcCategory() = default;

OcCategory::~OcCategory() = default;

bool OcCategory::operator==(const OcCategory& other) const {
    return kvoc::EqualsNoCase(name_, other.name_);
}

// Compares with exact case, unlike operator==. The last element is where OcBaseProperty::GetId
// puts the category name.
bool OcCategory::MatchId(const CStringArray& id) const {
    return !id.IsEmpty() && id.GetAt(id.GetUpperBound()) == name_;
}

OcBaseProperty* OcCategory::PropertyCollGetAt(INT_PTR index) const {
    return properties_.GetProperty(index);
}

// Shared last step of the methods that store a property. Passing a class makes the property's root
// override if it has none yet, while without a class the root is left untouched. A null property
// is accepted, which lets callers store an empty slot.
void OcCategory::Adopt(OcBaseProperty* property, bool setCategory, OCClassDef* classDef) {
    if (!property)
        return;
    if (setCategory)
        property->SetCategory(this);
    if (classDef)
        property->GetRootPropertyOverride()->SetClassDef(classDef);
}

void OcCategory::PropertyCollSetAt(INT_PTR index, OcBaseProperty* property, bool setCategory,
                                   OCClassDef* classDef) {
    // The slot is overwritten without destroying the property it held, and that property keeps its
    // category link. SetAt needs an index inside the list; PropertyCollSetAtGrow extends the list
    // first.
    properties_.SetAt(index, property);
    Adopt(property, setCategory, classDef);
}

void OcCategory::PropertyCollSetAtGrow(INT_PTR index, OcBaseProperty* property, bool setCategory,
                                       OCClassDef* classDef) {
    GrowTo(properties_, index);
    PropertyCollSetAt(index, property, setCategory, classDef);
}

INT_PTR OcCategory::PropertyCollAdd(OcBaseProperty* property, bool setCategory,
                                    OCClassDef* classDef) {
    const INT_PTR index = properties_.Add(property);
    Adopt(property, setCategory, classDef);
    return index;
}

void OcCategory::PropertyCollRemoveAt(INT_PTR index) {
    properties_.RemoveAt(index);
}

OcPropertyOverride* OcCategory::OverrideCollGetAt(INT_PTR index) const {
    return overrides_.GetOverride(index);
}

INT_PTR OcCategory::OverrideCollAdd(OcPropertyOverride* node) {
    return overrides_.Add(node);
}

void OcCategory::OverrideCollSetAt(INT_PTR index, OcPropertyOverride* node) {
    overrides_.SetAt(index, node);
}

void OcCategory::OverrideCollSetAtGrow(INT_PTR index, OcPropertyOverride* node) {
    GrowTo(overrides_, index);
    overrides_.SetAt(index, node);
}

void OcCategory::OverrideCollRemoveAt(INT_PTR index) {
    overrides_.RemoveAt(index);
}

// Takes ownership of the collection. The check matters because resetting to the pointer already
// held would delete the object and keep its address.
void OcCategory::SetStorageHintCollection(XMLStorageHintCollection* collection) {
    if (collection != storageHints_.get())
        storageHints_.reset(collection);
}

OcBaseProperty* OcCategory::FindBasePropertyByName(const std::wstring& name) const {
    return FindProperty(*this, [&name](const OcBaseProperty& property) {
        return !kvoc::EqualsNoCase(property.GetName(), name);
    });
}

OcPropertyOverride* OcCategory::FindPropOverrideByName(const std::wstring& name) const {
    return FindFilled<OcPropertyOverride>(overrides_, &OcOverrideCollection::GetOverride,
                                          [&name](const OcPropertyOverride& node) {
                                              return !kvoc::EqualsNoCase(node.GetName(), name);
                                          });
}

void OcCategory::ConnectPropertiesToSelf() {
    ForEachProperty(*this, [this](OcBaseProperty& property) { property.SetCategory(this); });
}

void OcCategory::Cleanup() {
    properties_.Cleanup();
    overrides_.Cleanup();
    storageHints_.reset();
}

// The source must be another category, since the lists here are emptied before the source's are
// read. Emptying them destroys nothing, so former entries need another owner or a Cleanup
// beforehand. The storage hints are not copied.
bool OcCategory::DeepCopy(const OcCategory* source, OCClassDef* classDef) {
    if (!source)
        return false;
    name_ = source->name_;
    properties_.RemoveAll();
    // Each copy gets this category as its link, and with a class its root override is assigned to
    // that class.
    for (const OcBaseProperty* property : PropertiesOf(*source))
        PropertyCollAdd(new OcBaseProperty(*property), true, classDef);
    overrides_.RemoveAll();
    for (const OcPropertyOverride* node : OverridesOf(*source))
        overrides_.Add(new OcPropertyOverride(*node));
    return true;
}

// Makes this a working category: it holds the source's own override nodes, not copies, and no
// properties. The nodes still belong elsewhere, so dropping the working category must not go
// through Cleanup. As in DeepCopy, the source must be another category, because the lists are
// emptied first.
bool OcCategory::CopycatsShareOverrides(const OcCategory* source) {
    if (!source)
        return false;
    name_ = source->name_;
    properties_.RemoveAll();
    overrides_.RemoveAll();
    for (OcPropertyOverride* node : OverridesOf(*source))
        overrides_.Add(node);
    // A working copy carries no hints; any this category owned are its own
    // to destroy.
    storageHints_.reset();
    return true;
}

void OcCategory::AppendRootPropertyOverrides(OcCategory* target, OCClassDef* classDef) {
    ForEachProperty(*this, [target, classDef](OcBaseProperty& property) {
        OcPropertyOverride* root = property.GetRootPropertyOverride();
        root->SetClassDef(classDef);
        if (target)
            target->OverrideCollAdd(root);
    });
}

// Hangs node below the first of entries, the working nodes that carry its name. A node already
// below that entry counts as linked, so repeating the call does no harm, while one that hangs
// elsewhere is a clash. With two or more entries the result is a failure too, although the node
// then remains linked below the first.
bool OcCategory::LinkOverride(OcPropertyOverride& node, OCClassDef* classDef,
                              const std::wstring& categoryName,
                              const std::vector<OcPropertyOverride*>& entries,
                              std::vector<OcLinkProblem>* problems) {
    using Reason = OcLinkProblem::Reason;
    // Records the problem if the caller wants a report and returns false, so each failing path is
    // a single return. Without a class the report carries an empty class name.
    auto fail = [&](Reason reason, OcPropertyOverride::Error error) {
        if (problems)
            problems->push_back({classDef ? classDef->GetClassname() : std::wstring(), categoryName,
                                 node.GetName(), reason, error});
        return false;
    };
    // Done before any check, so the node knows its class even when linking fails.
    node.SetClassDef(classDef);
    if (entries.empty())
        return fail(Reason::NoInheritedProperty, OcPropertyOverride::NoError);
    if (node.GetParent() != entries.front()) {
        if (!node.IsFree())
            return fail(Reason::Clash, OcPropertyOverride::NoError);
        const OcPropertyOverride::Error error = entries.front()->AddChild(&node);
        if (error != OcPropertyOverride::NoError)
            return fail(Reason::Refused, error);
    }
    // Linking below every entry of the name would give the node several
    // owners; it stays below the first.
    if (entries.size() > 1)
        return fail(Reason::Clash, OcPropertyOverride::NoError);
    return true;
}

// Stops at the first override that cannot be linked. Those handled before it stay linked and keep
// their working slots, so a failure leaves both categories partly processed. A category without
// overrides succeeds even without a working category.
bool OcCategory::ConnectOverrides(OcCategory* working, OCClassDef* classDef,
                                  std::vector<OcLinkProblem>* problems) {
    const std::vector<OcPropertyOverride*> mine = OverridesOf(*this);
    if (mine.empty())
        return true;
    // Positions of the working entries by folded name, so that each override
    // finds its entries without a scan of the working list.
    std::unordered_map<std::wstring, std::vector<INT_PTR>> positions;
    if (working) {
        // Stores positions rather than nodes because the loop below replaces slot contents as it
        // goes.
        for (INT_PTR i = 0; i < working->OverrideCollGetSize(); ++i) {
            if (const OcPropertyOverride* entry = working->OverrideCollGetAt(i))
                positions[kvoc::FoldCase(entry->GetName())].push_back(i);
        }
    }
    std::vector<OcPropertyOverride*> entries;
    for (OcPropertyOverride* node : mine) {
        entries.clear();
        const auto found = positions.find(kvoc::FoldCase(node->GetName()));
        if (found != positions.end()) {
            // Reads the slots afresh for each override. If this category holds two overrides named
            // Color, the second finds the first one in the slot and is hung below it, not beside
            // it.
            for (INT_PTR position : found->second)
                entries.push_back(working->OverrideCollGetAt(position));
        }
        if (!LinkOverride(*node, classDef, name_, entries, problems))
            return false;
        // Reached only after a successful link, which needs at least one entry, so working is not
        // null and found is valid. The override takes its parent's slot: a working list of root
        // Color, root Width becomes override Color, root Width, and a later class linking Color
        // lands below this override.
        working->OverrideCollSetAt(found->second.front(), node);
    }
    return true;
}

void OcCategory::PurgeOverrides() {
    // One pass: the nodes taken out of their trees are destroyed and the
    // list is rebuilt without them (every slot naming one of them), so a
    // long list costs no shifting per purged node.
    std::unordered_set<OcPropertyOverride*> purged;
    OcOverrideCollection kept;
    for (INT_PTR i = 0; i < overrides_.GetSize(); ++i) {
        CObject* item = overrides_.GetAt(i);
        auto* node = kvoc::ListItemAs<OcPropertyOverride>(item);
        if (node && purged.count(node))
            continue;
        if (node && node->TakeOutOfTree()) {
            purged.insert(node);
            continue;
        }
        kept.Add(item);
    }
    if (purged.empty())
        return;
    overrides_.RemoveAll();
    overrides_.Append(kept);
    for (OcPropertyOverride* node : purged)
        delete node;
}

// Not const in effect: comparing properties may make missing root overrides on both sides. Storage
// hints kept by the categories themselves are not compared.
bool OcCategory::IsEquivalent(OcCategory* other) {
    if (other == this)
        return true;
    return other && kvoc::EqualsNoCase(name_, other->name_) &&
           SameByName(PropertiesOf(*this), PropertiesOf(*other)) &&
           SameByName(OverridesOf(*this), OverridesOf(*other));
}

void OcCategory::ConvertV1ToV2() {
    const bool general = kvoc::EqualsNoCase(name_, kvoc::GeneralCategoryName());
    const bool pattern = kvoc::EqualsNoCase(name_, kvoc::PatternCategoryName());
    ForEachProperty(*this, [general, pattern](OcBaseProperty& property) {
        switch (property.GetOcPrimitiveType()) {
        case OcPrimitiveType::kOcColor:
            if ((general && kvoc::EqualsNoCase(property.GetName(), kvoc::ColorPropertyName())) ||
                (pattern &&
                 kvoc::EqualsNoCase(property.GetName(), kvoc::PatternFillColorPropertyName())))
                property.ColorToTrueColor();
            break;
        case OcPrimitiveType::kOcDynamicList:
            property.DynamicListToEnum();
            break;
        default:
            break;
        }
    });
}

// ---- OcCategoryCollection ---------------------------------------------------------------

OcCategoryCollection::~OcCategoryCollection() = default;

OcCategory* OcCategoryCollection::GetCategory(INT_PTR index) const {
    return kvoc::ListItemAs<OcCategory>(GetAt(index));
}

OcCategory* OcCategoryCollection::Find(const std::wstring& name) const {
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        OcCategory* category = GetCategory(i);
        if (category && kvoc::EqualsNoCase(category->GetName(), name))
            return category;
    }
    return nullptr;
}

// Appends to what the collection already holds. Each copy is added before it is filled, so the
// collection refers to it even if filling fails.
bool OcCategoryCollection::DeepCopy(const OcCategoryCollection& source, OCClassDef* classDef) {
    for (const OcCategory* category :
         Filled<OcCategory>(source, &OcCategoryCollection::GetCategory)) {
        auto* copy = new OcCategory;
        Add(copy);
        if (!copy->DeepCopy(category, classDef))
            return false;
    }
    return true;
}

// The new category objects belong to this collection, but the override nodes inside them are
// shared with the source.
bool OcCategoryCollection::CopycatsShareOverrides(const OcCategoryCollection& source) {
    for (const OcCategory* category :
         Filled<OcCategory>(source, &OcCategoryCollection::GetCategory)) {
        auto* working = new OcCategory;
        Add(working);
        working->CopycatsShareOverrides(category);
    }
    return true;
}

// Pairs categories by folded name, so their order has no influence. Each category here needs an
// equivalent partner in other.
bool OcCategoryCollection::IsEquivalent(const OcCategoryCollection& other) const {
    const auto byName = FirstByName(Filled<OcCategory>(other, &OcCategoryCollection::GetCategory));
    for (OcCategory* category : Filled<OcCategory>(*this, &OcCategoryCollection::GetCategory)) {
        const auto found = byName.find(kvoc::FoldCase(category->GetName()));
        if (found == byName.end() || !category->IsEquivalent(found->second))
            return false;
    }
    return true;
}

void OcCategoryCollection::DeleteCategories() {
    for (CObject* item : *this)
        delete kvoc::ListItemAs<OcCategory>(item);
    RemoveAll();
}
