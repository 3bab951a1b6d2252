// The walk over a class's effective properties: those introduced by the
// class and by all its ancestors, each given once with the override that
// applies at the class (the deepest node of the property's tree that belongs
// to the class or to one of its ancestors), and the lookup of that override
// by property id.
//
// Order: classes from the root down; within a class its categories in
// order; within a category the roots of its properties, then its overrides;
// each applicable override is given where it is met. Empty slots and
// categories with neither properties nor overrides are passed over.
//
// The iterator owns its chain (an array of class links, root first); it
// refers to the classes, categories and nodes, which must outlive the walk
// unchanged. Finding whether a candidate applies looks at its direct
// children only, with a constant-time chain membership test by level.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"

#include <cstdint>
#include <vector>

class OCClassDef;
class OcCategory;
class OcCategoryCollection;
class OcPropertyOverride;

class KVOC_API OcPropertyIterator {
public:
    // The category position once the walk has passed the last category of
    // the last class.
    static constexpr std::int32_t kPastEnd = 2147483645;

    // Empty chain, positions -1, not finished.
    OcPropertyIterator() = default;
    // Copies the chain and the whole position; the two are independent.
    OcPropertyIterator(const OcPropertyIterator& other) = default;
    OcPropertyIterator& operator=(const OcPropertyIterator& other) = default;
    ~OcPropertyIterator() = default;

    // Replaces the chain by cls and its ancestors (root first) and starts
    // the walk (Init()). False when there is nothing to walk; a null cls
    // gives an empty chain.
    bool Init(OCClassDef* cls);
    // Starts the walk again on the chain: true at the first class that has
    // categories; false, finished, when none has (or the chain is empty).
    bool Init();
    // The next applicable override into *node; false, *node untouched, at
    // the end, before Init or for a null node pointer. Roots of properties
    // without one are made with the root defaults.
    bool Next(OcPropertyOverride** node);
    // The override that applies for id (property name first, category name
    // last, both exact): the first class of the chain with a category of
    // that name holding a property of that name gives the property; the
    // answer is the deepest node of its tree belonging to that class or a
    // class below it in the chain (the root made when missing). Null when no
    // class has such a property. The walk's position is not used or changed.
    OcPropertyOverride* GetAt(const CStringArray& id) const;

    // The chain, root first.
    const std::vector<OCClassDef*>& Chain() const { return chain_; }

private:
    // Moves to the next category along the chain; false past the end.
    bool NextCat();
    // The next entry (property root or override) along the chain.
    bool NextOverride(OcPropertyOverride** node);
    // Whether node has a child of a chain class after position.
    bool HasChainChildAfter(const OcPropertyOverride* node, std::int32_t position) const;
    // The chain position of cls; -1 when cls is not in the chain.
    std::int32_t PositionOf(const OCClassDef* cls) const;
    // The deepest node below or at node whose class is in the chain at
    // position or after; null when not even node's class is.
    OcPropertyOverride* DeepestInChain(OcPropertyOverride* node, std::int32_t position) const;

    std::vector<OCClassDef*> chain_;
    std::int32_t classPosition_ = -1;
    OcCategoryCollection* categories_ = nullptr;
    std::int32_t categoryPosition_ = -1;
    OcCategory* category_ = nullptr;
    std::int32_t entryPosition_ = -1;
    bool finished_ = false;
};
