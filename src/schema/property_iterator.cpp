/*
 * Walks a class's ancestry from the root down and hands out, for each property met, the override
 * that applies at the class. Init builds the chain and stands on the first category; Next pulls
 * raw entries through NextOverride, which calls NextCat when a category is used up, and drops
 * those that a chain class further down overrides. The class, category and entry positions are
 * shared by these methods, and moving an outer one resets the inner ones. GetAt is separate: it
 * searches the chain by name and leaves the positions alone.
 */
#include "schema/property_iterator.h"

#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/property_override.h"

#include <algorithm>

bool OcPropertyIterator::Init(OCClassDef* cls) {
    chain_.clear();
    finished_ = false;
    for (OCClassDef* up = cls; up != nullptr; up = up->GetSuperclass())
        chain_.push_back(up);
    // Root first makes an index in chain_ equal to the class's level minus the root's level, which
    // PositionOf relies on.
    std::reverse(chain_.begin(), chain_.end());
    return Init();
}

bool OcPropertyIterator::Init() {
    finished_ = false;
    category_ = nullptr;
    categories_ = nullptr;
    entryPosition_ = -1;
    if (chain_.empty()) {
        classPosition_ = -1;
        categoryPosition_ = -1;
        return false;
    }
    classPosition_ = 0;
    // NextCat increments before it reads, so -1 makes category 0 the first one looked at.
    categoryPosition_ = -1;
    if (NextCat())
        return true;
    finished_ = true;
    return false;
}

bool OcPropertyIterator::NextCat() {
    const auto size = static_cast<std::int32_t>(chain_.size());
    while (classPosition_ >= 0 && classPosition_ < size) {
        OcCategoryCollection& categories = chain_[classPosition_]->GetCategoryCollection();
        while (++categoryPosition_ < categories.GetSize()) {
            if (OcCategory* category = categories.GetCategory(categoryPosition_)) {
                categories_ = &categories;
                category_ = category;
                entryPosition_ = -1;
                return true;
            }
        }
        ++classPosition_;
        categoryPosition_ = -1;
    }
    categoryPosition_ = kPastEnd;
    category_ = nullptr;
    return false;
}

bool OcPropertyIterator::NextOverride(OcPropertyOverride** node) {
    while (category_ != nullptr) {
        // One counter runs over both lists: with 3 properties and 2 overrides, positions 0 to 2
        // are the properties, 3 and 4 are overrides 0 and 1, and 5 moves on to the next category.
        ++entryPosition_;
        const INT_PTR properties = category_->PropertyCollGetSize();
        if (entryPosition_ >= properties + category_->OverrideCollGetSize()) {
            // The result shows in category_: either a new category with entryPosition_ back at -1,
            // or null, which ends the loop.
            NextCat();
            continue;
        }
        if (entryPosition_ < properties) {
            if (OcBaseProperty* property = category_->PropertyCollGetAt(entryPosition_)) {
                *node = property->GetRootPropertyOverride();
                return true;
            }
        } else if (OcPropertyOverride* entry =
                       category_->OverrideCollGetAt(entryPosition_ - properties)) {
            *node = entry;
            return true;
        }
    }
    return false;
}

bool OcPropertyIterator::Next(OcPropertyOverride** node) {
    if (node == nullptr || finished_)
        return false;
    OcPropertyOverride* candidate = nullptr;
    while (NextOverride(&candidate)) {
        // A node of a class further down the chain below the candidate
        // applies instead; it is given where its own class lists it.
        if (!HasChainChildAfter(candidate, classPosition_)) {
            *node = candidate;
            return true;
        }
    }
    return false;
}

std::int32_t OcPropertyIterator::PositionOf(const OCClassDef* cls) const {
    if (cls == nullptr || chain_.empty())
        return -1;
    // A class on another branch can have a level that falls inside the chain, so the pointer
    // comparison decides: with levels 0 to 2 in the chain, a foreign class of level 1 gets
    // position 1 but is not chain_[1].
    const std::int32_t position = cls->GetLevel() - chain_.front()->GetLevel();
    if (position < 0 || position >= static_cast<std::int32_t>(chain_.size()) ||
        chain_[position] != cls)
        return -1;
    return position;
}

// In a tree, a node's class is a proper descendant of its parent's, so a
// chain class below a node is always reached through a child of a chain
// class: looking at the children is enough.
bool OcPropertyIterator::HasChainChildAfter(const OcPropertyOverride* node,
                                            std::int32_t position) const {
    for (const OcPropertyOverride* child = node->GetFirstChild(); child != nullptr;
         child = child->GetNextSibling())
        if (PositionOf(child->GetClassDef()) > position)
            return true;
    return false;
}

OcPropertyOverride* OcPropertyIterator::DeepestInChain(OcPropertyOverride* node,
                                                       std::int32_t position) const {
    OcPropertyOverride* deepest = nullptr;
    while (node != nullptr) {
        if (PositionOf(node->GetClassDef()) >= position)
            deepest = node;
        OcPropertyOverride* next = nullptr;
        // The next node must lie strictly further down the chain than both position and node, so
        // each step descends. A node outside the chain counts as -1 and leaves position as the
        // bound.
        for (OcPropertyOverride* child = node->GetFirstChild(); child != nullptr && next == nullptr;
             child = child->GetNextSibling())
            if (PositionOf(child->GetClassDef()) >
                std::max(position, PositionOf(node->GetClassDef())))
                next = child;
        node = next;
    }
    return deepest;
}

OcPropertyOverride* OcPropertyIterator::GetAt(const CStringArray& id) const {
    if (id.IsEmpty())
        return nullptr;
    const std::wstring& propertyName = id.GetAt(0);
    const std::wstring& categoryName = id.GetAt(id.GetUpperBound());
    for (std::size_t position = 0; position < chain_.size(); ++position) {
        const OcCategoryCollection& categories = chain_[position]->GetCategoryCollection();
        for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
            const OcCategory* category = categories.GetCategory(i);
            if (category == nullptr || category->GetName() != categoryName)
                continue;
            // A category of the right name without the property does not end the search; later
            // categories and classes are still looked at.
            for (INT_PTR j = 0; j < category->PropertyCollGetSize(); ++j) {
                OcBaseProperty* property = category->PropertyCollGetAt(j);
                if (property != nullptr && property->GetName() == propertyName)
                    return DeepestInChain(property->GetRootPropertyOverride(),
                                          static_cast<std::int32_t>(position));
            }
        }
    }
    return nullptr;
}
