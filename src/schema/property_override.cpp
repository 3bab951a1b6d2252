#include "schema/property_override.h"

#include "catalog/type_catalog.h"
#include "platform/text.h"
#include "ranges/primitive_range.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/range_cache.h"
#include "types/enum_type.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using Types = OcPrimitiveType::Types;
using RangePtr = std::unique_ptr<OcPrimitiveRange>;
using kvoc::SharedRange;

namespace {

// The value type of a tree: its property's type and enumeration.
struct TreeType {
    // A node without a property gives this type, and its texts then belong to no known value type.
    Types type = OcPrimitiveType::kOcNoType;
    OcEnumType* enumeration = nullptr;
};

// Whether the type has a value-type object to read and normalise texts with.
bool HasValueType(const TreeType& tree) {
    if (tree.type == OcPrimitiveType::kOcEnumType)
        return tree.enumeration != nullptr;
    // The catalogue has a row exactly for the types MakeType makes.
    return kvoc::FindTypeEntry(tree.type) != nullptr;
}

// A range of the tree's type read from text, shared and read only (see
// schema/range_cache.h): the rule checks only read ranges, and while a
// schema is loaded every node naming the same text shares one parse. Null
// when the type has no range class, and then the text goes unchecked.
SharedRange ReadRange(const TreeType& tree, const std::wstring& text) {
    return kvoc::ReadSharedRange(tree.type, tree.enumeration, text);
}

// Where Reduce writes a normal form before comparing it with the text it
// stands for: most texts are in normal form already and are then left as
// they are, with no new text made. One per thread, reused.
std::wstring& NormalFormBuffer() {
    thread_local std::wstring buffer;
    return buffer;
}

// Puts normal in place of own when the two differ; the old text then goes
// to old when given.
void ReplaceText(std::wstring& own, const std::wstring& normal, std::optional<std::wstring>* old) {
    if (normal == own)
        return;
    if (old)
        old->emplace(std::move(own));
    own = normal;
}

// Whether range (null: entire, or unchecked) holds the value text.
bool Holds(OcPrimitiveRange* range, const std::wstring& text) {
    return !range || kvoc::RangeHolds(*range, text);
}

// Whether inner is contained in outer; a null range is unchecked or entire.
bool Contains(OcPrimitiveRange* outer, OcPrimitiveRange* inner) {
    // The ranges' <= means containment, not size: 2 to 5 <= 0 to 10 holds, 5 to 20 <= 0 to 10 does
    // not.
    return !outer || !inner || *inner <= *outer;
}

// Walks a subtree in pre-order without recursion; visit(node) answers
// whether to go on. Answers false when a visit stopped the walk.
template <class Node, class Visit> bool WalkSubtree(Node* top, bool skipSelf, Visit visit) {
    std::vector<Node*> pending;
    if (skipSelf) {
        for (Node* child = top->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    } else {
        pending.push_back(top);
    }
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (!visit(node))
            return false;
        // Pushed in reverse so that the first child is visited first.
        const std::size_t mark = pending.size();
        // The child links are read after the visit, so a visitor may change a node's texts and
        // flags but must leave the node itself alive.
        for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
        // Only the part above mark is turned round; the nodes below it are still waiting from
        // earlier levels and must keep their order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return true;
}

// Destroys a sibling list with every subtree below it, without recursion:
// each node's children are spliced in front of the rest before it goes.
void DestroyList(OcPropertyOverride* list) {
    while (list) {
        OcPropertyOverride* node = list;
        list = node->GetNextSibling();
        // With a list A, B where A has children a1 and a2, the list becomes a1, a2, B before A is
        // deleted. Finding the tail walks the children once, and no extra memory is needed.
        if (OcPropertyOverride* child = node->GetFirstChild()) {
            OcPropertyOverride* tail = child;
            while (tail->GetNextSibling())
                tail = tail->GetNextSibling();
            tail->SetNextSibling(list);
            list = child;
        }
        // The destructor destroys whatever firstChild_ still points to. The children are already
        // in list, so without this line they would be destroyed twice.
        node->SetFirstChild(nullptr);
        node->SetNextSibling(nullptr);
        delete node;
    }
}

// Whether a is a proper ancestor of b (the class order walks b's superclass
// chain down to a's level).
bool IsProperAncestor(const OCClassDef* a, const OCClassDef* b) {
    // The class order puts a descendant below its ancestor, so *b < *a reads as b derives from a.
    // Equal classes and null pointers give false.
    return a && b && *b < *a;
}

// The position of cls in chain[0..count), found through its level; -1 when it
// is not there.
int ChainIndex(OCClassDef* const* chain, int count, const OCClassDef* cls) {
    if (!chain || count <= 0 || !cls || !chain[0])
        return -1;
    // Levels grow by one along a chain that runs from ancestor to descendant, so the level
    // difference is the index. With chain[0] at level 2, a class at level 4 can only be chain[2];
    // the pointer comparison then rules out a class of another branch at that level.
    const long index = static_cast<long>(cls->GetLevel()) - chain[0]->GetLevel();
    if (index < 0 || index >= count || chain[index] != cls)
        return -1;
    return static_cast<int>(index);
}

// Takes node out of one override list of its class: the category named like
// the property's category first, else the first category that lists it.
void RemoveFromClassLists(OcPropertyOverride* node) {
    // The node's class must not be null here; Detach checks it before calling.
    OcCategoryCollection& categories = node->GetClassDef()->GetCategoryCollection();
    auto removeFrom = [node](OcCategory* category) {
        if (!category)
            return false;
        OcOverrideCollection& list = category->GetOverrideCollection();
        for (INT_PTR i = 0; i < list.GetSize(); ++i) {
            // Entries are compared by address, and only the first match goes, since the function
            // returns at once and the shifted indexes are not used again.
            if (list.GetAt(i) == node) {
                list.RemoveAt(i);
                return true;
            }
        }
        return false;
    };
    OcBaseProperty* property = node->GetBaseProperty();
    if (property && property->GetCategory() &&
        removeFrom(categories.Find(property->GetCategory()->GetName())))
        return;
    for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
        if (removeFrom(categories.GetCategory(i)))
            return;
    }
}

} // namespace

// The rule checks. Above holds the effective settings just above a node;
// Step gives those just above its children.
struct OcPropertyOverride::Rules {
    struct Above {
        // Points into the text of the node that sets the default, so that text must not change
        // while an Above is in use.
        const std::wstring* defaultText = nullptr; // null: no default up the chain
        // Shared because Step copies Above for each node: the nodes that set no range of their own
        // then use one parsed object instead of reading the text again.
        SharedRange range;                         // null: entire, or unchecked
        bool readOnly = false;                     // unset counts as writable
        bool visible = true;                       // unset counts as visible
    };

    // Which rules a walk checks.
    static constexpr unsigned kReadOnly = 1, kVisible = 2, kEmptyRange = 4, kDefault = 8,
                              kRange = 16, kAll = 31;

    // Read once at the top of a walk and used for the whole subtree, since the nodes of a tree
    // belong to the same property.
    static TreeType TypeOf(const OcPropertyOverride& node) {
        return {node.GetOcPrimitiveType(), node.GetEnum()};
    }

    // The nearest node at or above node that sets flag, or null.
    static const OcPropertyOverride* Setter(const OcPropertyOverride* node, std::uint32_t flag) {
        while (node && !(node->flags_ & flag))
            node = node->parent_;
        return node;
    }

    // The effective settings at node (none above a null node).
    // The effective range at node, shared and read only; null without one.
    static SharedRange EffectiveRange(const OcPropertyOverride* node) {
        const OcPropertyOverride* setter = Setter(node, FlagRange);
        return setter ? ReadRange(TypeOf(*node), setter->range_) : nullptr;
    }

    // The effective settings at node (none above a null node).
    static Above At(const OcPropertyOverride* node, const TreeType& tree) {
        // Each setting is looked up on its own, so the four can come from different nodes, for
        // instance the default from the root and the range from the parent.
        Above above;
        if (const OcPropertyOverride* s = Setter(node, FlagDefault))
            above.defaultText = &s->default_;
        if (const OcPropertyOverride* s = Setter(node, FlagRange))
            above.range = ReadRange(tree, s->range_);
        if (const OcPropertyOverride* s = Setter(node, FlagReadOnly))
            above.readOnly = s->readOnly_;
        if (const OcPropertyOverride* s = Setter(node, FlagVisible))
            above.visible = s->visible_;
        return above;
    }

    // What the node sets replaces the inherited value, and the rest passes through. A range
    // replaces the one above instead of being intersected with it; the kRange rule is what keeps
    // it inside.
    static Above Step(const OcPropertyOverride& node, const Above& above, const TreeType& tree) {
        Above next = above;
        if (node.IsSetDefault())
            next.defaultText = &node.default_;
        if (node.IsSetRange())
            next.range = ReadRange(tree, node.range_);
        if (node.IsSetReadOnly())
            next.readOnly = node.readOnly_;
        if (node.IsSetVisible())
            next.visible = node.visible_;
        return next;
    }

    // The first rule node breaks under the settings above it; own is the
    // result of Step for node.
    static Error Check(const OcPropertyOverride& node, const Above& above, const Above& own,
                       unsigned rules) {
        // Only an explicit writable breaks this rule. A node that leaves read-only unset inherits
        // it and is in order.
        if ((rules & kReadOnly) && node.IsSetReadOnly() && !node.readOnly_ && above.readOnly)
            return WritableUnderReadOnly;
        if ((rules & kVisible) && node.IsSetVisible() && node.visible_ && !above.visible)
            return VisibleUnderHidden;
        if ((rules & kEmptyRange) && !node.NodeNonEmptyRangeCheck())
            return EmptyRange;
        // Both sides are effective values, so a conflict shows even when the node sets just one of
        // them. If the parent's default is 5 and the node sets only a range of 10 to 20, the
        // inherited 5 is outside and the node fails.
        if ((rules & kDefault) && own.defaultText && !Holds(own.range.get(), *own.defaultText))
            return DefaultNotInRange;
        // The node's range is compared with the nearest one above, not with the root's. As each
        // range lies in the next one up, containment in all the higher ones follows.
        if ((rules & kRange) && node.IsSetRange() && !Contains(above.range.get(), own.range.get()))
            return RangeNotInParentRange;
        return NoError;
    }

    // Checks the rules at top and every node below it, top's parent giving
    // the settings above; the first break found, in pre-order. A node
    // without children (most edits) needs no list of pending nodes.
    static Error CheckSubtree(const OcPropertyOverride& top, unsigned rules) {
        const TreeType tree = TypeOf(top);
        std::vector<std::pair<const OcPropertyOverride*, Above>> pending;
        Error error = CheckNode(top, At(top.parent_, tree), tree, rules, pending);
        while (error == NoError && !pending.empty()) {
            auto [node, above] = std::move(pending.back());
            pending.pop_back();
            error = CheckNode(*node, above, tree, rules, pending);
        }
        return error;
    }
    // Checks node under the settings above it and, when it keeps the rules,
    // adds its children to pending with the settings they get from it.
    static Error CheckNode(const OcPropertyOverride& node, const Above& above, const TreeType& tree,
                           unsigned rules,
                           std::vector<std::pair<const OcPropertyOverride*, Above>>& pending) {
        const Above own = Step(node, above, tree);
        if (Error error = Check(node, above, own, rules))
            return error;
        for (const OcPropertyOverride* child = node.firstChild_; child; child = child->nextSibling_)
            pending.emplace_back(child, own);
        return NoError;
    }

    // A tentative edit of top, undone when it breaks rule 4. The texts the
    // edit gives top take the place of the old ones, which are kept by move,
    // not copied; with a cut of the ranges below, those ranges are copied
    // first.
    class Trial {
    public:
        Trial(OcPropertyOverride& top, bool withSubtree) : top_(top), flags_(top.flags_) {
            if (withSubtree)
                WalkSubtree(&top, true, [this](OcPropertyOverride* node) {
                    if (node->IsSetRange())
                        below_.push_back({node, node->range_, node->flags_});
                    return true;
                });
        }
        void SetDefault(std::wstring text) {
            oldDefault_.emplace(std::exchange(top_.default_, std::move(text)));
            top_.flags_ |= FlagDefault;
        }
        void SetRange(std::wstring text) {
            oldRange_.emplace(std::exchange(top_.range_, std::move(text)));
            top_.flags_ |= FlagRange;
        }
        // Keeps the edit when rule 4 still holds everywhere in top's
        // subtree; otherwise puts back what top and the ranges below had.
        Error Confirm() {
            const Error error = CheckSubtree(top_, kDefault);
            if (error != NoError)
                Restore();
            return error;
        }

    private:
        struct SavedRange {
            OcPropertyOverride* node;
            std::wstring text;
            std::uint32_t flags;
        };
        void Restore() {
            for (SavedRange& saved : below_) {
                saved.node->range_ = std::move(saved.text);
                saved.node->flags_ = saved.flags;
            }
            if (oldDefault_)
                top_.default_ = std::move(*oldDefault_);
            if (oldRange_)
                top_.range_ = std::move(*oldRange_);
            top_.flags_ = flags_;
        }

        OcPropertyOverride& top_;
        std::uint32_t flags_;
        std::optional<std::wstring> oldDefault_;
        std::optional<std::wstring> oldRange_;
        std::vector<SavedRange> below_;
    };

    // Whether some node below top (not top) sets a range that pred accepts.
    template <class Pred> static bool AnyRangeBelow(const OcPropertyOverride& top, Pred pred) {
        // AnyRange includes the node it is called on, so calling it on each child covers
        // everything below top and leaves top out.
        for (const OcPropertyOverride* child = top.firstChild_; child; child = child->nextSibling_)
            if (child->AnyRange(pred))
                return true;
        return false;
    }
};

// ---- Construction -----------------------------------------------------------

OcPropertyOverride::OcPropertyOverride() = default;

OcPropertyOverride::OcPropertyOverride(OcBaseProperty* property) : property_(property) {
    if (property)
        name_ = property->GetName();
}

// Copies the settings and the name but not the property, the class or the tree links. The copy
// therefore does not claim the children, which would otherwise be destroyed by both nodes.
OcPropertyOverride::OcPropertyOverride(const OcPropertyOverride& other)
    : CObject(other), default_(other.default_), range_(other.range_), readOnly_(other.readOnly_),
      visible_(other.visible_), flags_(other.flags_), name_(other.name_) {}

// Destroys the whole subtree but does not touch the parent's child list, so a linked node has to
// be unlinked before it is deleted.
OcPropertyOverride::~OcPropertyOverride() {
    DestroyList(std::exchange(firstChild_, nullptr));
}

OcPrimitiveType::Types OcPropertyOverride::GetOcPrimitiveType() const {
    return property_ ? property_->GetOcPrimitiveType() : OcPrimitiveType::kOcNoType;
}

OcEnumType* OcPropertyOverride::GetEnum() const {
    return property_ ? property_->GetPropertyEnumType() : nullptr;
}

bool OcPropertyOverride::IsFree() const {
    // A root has no parent either, so it is told apart by asking the property.
    // FindRootPropertyOverride is used because GetRootPropertyOverride makes a root when there is
    // none.
    return !parent_ && !(property_ && property_->FindRootPropertyOverride() == this);
}

// ---- Tree links ---------------------------------------------------------------

void OcPropertyOverride::AddSibling(OcPropertyOverride* node) {
    if (!node)
        return;
    // The node's own sibling link is overwritten, so it must not be in another list. Its parent is
    // not set here.
    node->nextSibling_ = nextSibling_;
    nextSibling_ = node;
}

void OcPropertyOverride::CleanChildren() {
    DestroyList(std::exchange(firstChild_, nullptr));
}

// Unlinks the child without deleting it; it keeps its property and its own children, and the
// caller takes it over. A node that is not a child of this one is left unchanged.
void OcPropertyOverride::RemoveChildLink(OcPropertyOverride* child) {
    // link is the address of the pointer that leads to the current child, so the first child and
    // the later ones are unlinked in the same way.
    for (OcPropertyOverride** link = &firstChild_; *link; link = &(*link)->nextSibling_) {
        if (*link != child)
            continue;
        *link = child->nextSibling_;
        child->nextSibling_ = nullptr;
        child->parent_ = nullptr;
        return;
    }
}

OcPropertyOverride::Error OcPropertyOverride::AddChild(OcPropertyOverride* child) {
    if (!child || !child->IsFree() || child == this)
        return NotInHierarchy;
    // Only a node with children can be above this one.
    for (const OcPropertyOverride* up = child->firstChild_ ? parent_ : nullptr; up;
         up = up->parent_) {
        if (up == child)
            return NotInHierarchy;
    }
    Replaced replaced;
    OcBaseProperty* savedProperty = child->property_;
    child->Reduce(GetOcPrimitiveType(), GetEnum(), &replaced);
    child->nextSibling_ = firstChild_;
    firstChild_ = child;
    child->parent_ = this;
    child->property_ = property_;

    const Error error = Rules::CheckSubtree(*child, Rules::kAll);
    if (error != NoError) {
        firstChild_ = child->nextSibling_;
        child->nextSibling_ = nullptr;
        child->parent_ = nullptr;
        child->property_ = savedProperty;
        if (replaced.defaultText)
            child->default_ = std::move(*replaced.defaultText);
        if (replaced.rangeText)
            child->range_ = std::move(*replaced.rangeText);
    }
    return error;
}

// Gives the node for cls, making one where the class hierarchy places it if the tree has none.
// With classes A, B, C from the top down and a tree A with child C, asking for B gives A, B, C.
OcPropertyOverride::Error OcPropertyOverride::NewChildFor(OCClassDef* cls,
                                                          OcPropertyOverride** node) {
    if (!cls || !node)
        return NotInHierarchy;
    OcPropertyOverride* at = this;
    for (;;) {
        if (at->class_ == cls) {
            *node = at;
            return NoError;
        }
        if (!IsProperAncestor(at->class_, cls))
            return NotInHierarchy;
        OcPropertyOverride* next = nullptr;
        for (OcPropertyOverride* child = at->firstChild_; child && !next;
             child = child->nextSibling_) {
            // Follows the child that belongs to cls or to one of its ancestors; the next round
            // then either finds cls there or goes on down.
            if (child->class_ == cls || IsProperAncestor(child->class_, cls))
                next = child;
        }
        if (!next)
            break;
        at = next;
    }

    // No setting is written to the new node and no rule is checked. It is not entered in an
    // override list of cls here either.
    auto* made = new OcPropertyOverride;
    made->parent_ = at;
    made->property_ = at->property_;
    made->name_ = at->name_;
    made->class_ = cls;
    // The children of cls's descendants move below the new node, each put at
    // its front in turn.
    OcPropertyOverride** link = &at->firstChild_;
    while (*link) {
        OcPropertyOverride* child = *link;
        // After a child is taken out, link is not advanced, because the pointer it refers to
        // already leads to the next child.
        if (!IsProperAncestor(cls, child->class_)) {
            link = &child->nextSibling_;
            continue;
        }
        *link = child->nextSibling_;
        child->nextSibling_ = made->firstChild_;
        made->firstChild_ = child;
        child->parent_ = made;
    }
    made->nextSibling_ = at->firstChild_;
    at->firstChild_ = made;
    *node = made;
    return NoError;
}

// ---- Settings -------------------------------------------------------------------

OcPropertyOverride::Error OcPropertyOverride::SetReadOnly(bool force, bool value) {
    bool aboveReadOnly = false;
    if (parent_)
        parent_->GetReadOnly(aboveReadOnly);
    // Writable can only conflict with what is above: below a writable node both read-only and
    // writable are allowed, so nothing below is looked at.
    if (!value) {
        if (aboveReadOnly)
            return WritableUnderReadOnly;
        flags_ |= FlagReadOnly;
        readOnly_ = false;
        return NoError;
    }
    // Forcing clears the setting in the whole subtree. Nodes that were read-only stay so by
    // inheritance, and writable ones become read-only. Without force, a single writable node below
    // refuses the change.
    if (force)
        for (OcPropertyOverride* child = firstChild_; child; child = child->nextSibling_)
            child->UnsetSubtreeFlag(FlagReadOnly);
    else if (IsAnyFlagContrary(FlagReadOnly, true))
        return WritableSetBelow;
    flags_ |= FlagReadOnly;
    readOnly_ = true;
    return NoError;
}

OcPropertyOverride::Error OcPropertyOverride::SetVisible(bool force, bool value) {
    bool aboveVisible = true;
    if (parent_)
        parent_->GetVisible(aboveVisible);
    if (value && !aboveVisible)
        return VisibleUnderHidden;
    // Below a hidden parent no node may set visible true, so hiding needs no
    // look below.
    if (!value && aboveVisible) {
        // Hiding with force lets every node below inherit hidden; without it, a node below that
        // sets visible true blocks the change.
        if (force)
            for (OcPropertyOverride* child = firstChild_; child; child = child->nextSibling_)
                child->UnsetSubtreeFlag(FlagVisible);
        else if (IsAnyFlagContrary(FlagVisible, true))
            return VisibleSetBelow;
    }
    flags_ |= FlagVisible;
    visible_ = value;
    return NoError;
}

// Decides whether a new default or range has anything to be checked against. On a root with a
// property, no children and no range, SetDefault stores the text as given; a later SetRange then
// finds FlagDefault set and does check. Without a parent and a property nothing is checked until
// the node is linked.
bool OcPropertyOverride::IsValidated(std::uint32_t otherHalf) const {
    return parent_ || (property_ && (firstChild_ || (flags_ & otherHalf)));
}

bool OcPropertyOverride::Normalize(const std::wstring& text, std::wstring& normal) const {
    const TreeType tree = Rules::TypeOf(*this);
    // Without a value-type object there is nothing to read the text with, so it is accepted
    // unchanged.
    if (!HasValueType(tree)) {
        normal = text;
        return true;
    }
    return OcPrimitiveType::NormalizeValue(tree.type, tree.enumeration, text, normal);
}

OcPropertyOverride::Error OcPropertyOverride::SetDefault(const std::wstring& text) {
    if (!IsValidated(FlagRange)) {
        default_ = text;
        flags_ |= FlagDefault;
        return NoError;
    }
    std::wstring normal;
    if (!Normalize(text, normal))
        return InvalidDefault;
    const SharedRange applies = Rules::EffectiveRange(this);
    if (!Holds(applies.get(), text))
        return DefaultNotInRange;
    Rules::Trial trial(*this, false);
    trial.SetDefault(std::move(normal));
    return trial.Confirm();
}

OcPropertyOverride::Error OcPropertyOverride::SetDefault(const VARIANT* value) {
    const TreeType tree = Rules::TypeOf(*this);
    std::unique_ptr<OcPrimitiveType> made;
    // An enumeration is its own value type and is only borrowed; for other types the object is
    // made here and owned by made. An enumeration type without its enumeration leaves type null
    // and is refused below.
    const OcPrimitiveType* type = tree.enumeration;
    if (tree.type != OcPrimitiveType::kOcEnumType) {
        made.reset(OcPrimitiveType::MakeType(tree.type));
        type = made.get();
    }
    if (!value || !type)
        return InvalidDefault;
    std::wstring text;
    type->ToString(value, text);
    return SetDefault(text);
}

OcPropertyOverride::Error OcPropertyOverride::StoreRange(bool restrict, const std::wstring& text,
                                                         const std::wstring* defaultText) {
    const TreeType tree = Rules::TypeOf(*this);
    const SharedRange range = ReadRange(tree, text);
    std::wstring normal = text;
    if (range)
        kvoc::PrintRange(*range, normal);
    if (range&& restrict && Rules::AnyRangeBelow(*this, [&](OcPrimitiveRange& below) {
            return RangePtr(below * *range)->IsEmpty();
        }))
        return RangeDisjointBelow;
    if (range && !restrict &&
        Rules::AnyRangeBelow(*this, [&](OcPrimitiveRange& below) { return !(below <= *range); }))
        return RangeNotContainingBelow;

    Rules::Trial trial(*this, restrict);
    trial.SetRange(std::move(normal));
    if (defaultText)
        trial.SetDefault(*defaultText);
    if (range&& restrict)
        RestrictSubtreeRangeTo(*range, true);
    return trial.Confirm();
}

OcPropertyOverride::Error OcPropertyOverride::SetRange(bool restrict, const std::wstring& text) {
    if (!IsValidated(FlagDefault)) {
        range_ = text;
        flags_ |= FlagRange;
        return NoError;
    }
    const TreeType tree = Rules::TypeOf(*this);
    const SharedRange range = ReadRange(tree, text);
    if (parent_) {
        const SharedRange above = Rules::EffectiveRange(parent_);
        if (!Contains(above.get(), range.get()))
            return RangeNotInParentRange;
    }
    // The effective default is read where it is, not copied.
    const OcPropertyOverride* setter =
        IsSetDefault() || parent_ ? Rules::Setter(this, FlagDefault) : nullptr;
    if (setter && !Holds(range.get(), setter->default_))
        return DefaultNotInRange;
    return StoreRange(restrict, text, nullptr);
}

OcPropertyOverride::Error OcPropertyOverride::SetDefaultAndRange(bool restrict,
                                                                 const std::wstring& defaultText,
                                                                 const std::wstring& rangeText) {
    if (!IsValidated(FlagDefault)) {
        default_ = defaultText;
        range_ = rangeText;
        flags_ |= FlagDefault | FlagRange;
        return NoError;
    }
    std::wstring normal;
    if (!Normalize(defaultText, normal))
        return InvalidDefault;
    const TreeType tree = Rules::TypeOf(*this);
    const SharedRange range = ReadRange(tree, rangeText);
    if (!Holds(range.get(), normal))
        return DefaultNotInRange;
    if (parent_) {
        const SharedRange above = Rules::EffectiveRange(parent_);
        if (!Contains(above.get(), range.get()))
            return RangeNotInParentRange;
    }
    // The caller's default text is stored as given, not its normal form.
    return StoreRange(restrict, rangeText, &defaultText);
}

void OcPropertyOverride::UnsetDefault() {
    // The cleared flag is what makes the node inherit again; lookups test the flag and never the
    // text.
    flags_ &= ~std::uint32_t{FlagDefault};
    default_.clear();
}

void OcPropertyOverride::UnsetRange() {
    flags_ &= ~std::uint32_t{FlagRange};
    range_.clear();
}

// ---- Effective values ---------------------------------------------------------------

bool OcPropertyOverride::GetReadOnly(bool& value) const {
    // value is left untouched when no node up the chain sets it, so callers preset it with the
    // answer they want for unset, as SetReadOnly does with false.
    const OcPropertyOverride* setter = Rules::Setter(this, FlagReadOnly);
    if (setter)
        value = setter->readOnly_;
    return setter != nullptr;
}

bool OcPropertyOverride::GetVisible(bool& value) const {
    const OcPropertyOverride* setter = Rules::Setter(this, FlagVisible);
    if (setter)
        value = setter->visible_;
    return setter != nullptr;
}

bool OcPropertyOverride::GetDefault(std::wstring& text) const {
    const OcPropertyOverride* setter = Rules::Setter(this, FlagDefault);
    if (setter)
        text = setter->default_;
    return setter != nullptr;
}

bool OcPropertyOverride::GetRange(std::wstring& text) const {
    const OcPropertyOverride* setter = Rules::Setter(this, FlagRange);
    if (setter)
        text = setter->range_;
    return setter != nullptr;
}

void OcPropertyOverride::GetDefault(VARIANT* value) const {
    if (!value)
        return;
    // VariantInit overwrites without freeing, so the caller must pass a variant that holds nothing
    // to release.
    VariantInit(value);
    std::wstring text;
    // When no node sets a default, text stays empty and the type reads the empty text.
    GetDefault(text);
    const TreeType tree = Rules::TypeOf(*this);
    if (tree.type == OcPrimitiveType::kOcEnumType) {
        if (tree.enumeration)
            tree.enumeration->FromString(text, value);
        return;
    }
    if (const std::unique_ptr<OcPrimitiveType> type{OcPrimitiveType::MakeType(tree.type)})
        type->FromString(text, value);
}

OcPrimitiveRange* OcPropertyOverride::GetRange() const {
    const OcPropertyOverride* setter = Rules::Setter(this, FlagRange);
    const TreeType tree = Rules::TypeOf(*this);
    return setter
               ? OcPrimitiveRange::MakeRangeFromString(tree.type, tree.enumeration, setter->range_)
               : nullptr;
}

bool OcPropertyOverride::IsInRange(const VARIANT* value) const {
    const SharedRange range = Rules::EffectiveRange(this);
    return range && range->IsMember(value);
}

bool OcPropertyOverride::ArbitraryMemberForPossibleRange(const std::wstring& rangeText,
                                                         std::wstring& member) const {
    if (rangeText.empty())
        return false;
    // A range of its own: the shared ones are read only, and ArbitraryMember
    // may walk the members.
    const TreeType tree = Rules::TypeOf(*this);
    const RangePtr range(
        OcPrimitiveRange::MakeRangeFromString(tree.type, tree.enumeration, rangeText));
    return range && !range->IsEmpty() && range->ArbitraryMember(member);
}

void OcPropertyOverride::SetRootDefault() {
    // With every flag set at the root, a lookup from a node below ends there at the latest, and
    // RootCheck holds.
    flags_ |= kAllFlags;
    readOnly_ = false;
    visible_ = true;
    range_ = L"--";
    OcPrimitiveType::MakeDefaultDefault(GetOcPrimitiveType(), GetEnum(), default_);
}

void OcPropertyOverride::ReduceDefaultAndRange(OcPrimitiveType::Types type) {
    Reduce(type, GetEnum());
}

void OcPropertyOverride::Reduce(OcPrimitiveType::Types type, OcEnumType* enumeration,
                                Replaced* replaced) {
    const TreeType tree{type, enumeration};
    if (IsSetDefault() && HasValueType(tree)) {
        // A refused text stands for the empty text, which is what a saved
        // file then carries. Several types read the empty text as a value (a
        // number reads it as 0, so does an enumeration holding 0): its
        // normal form is that value's text, the one the file gives when it
        // is read back and linked again.
        std::wstring& normal = NormalFormBuffer();
        if (!OcPrimitiveType::NormalizeValue(type, enumeration, default_, normal))
            OcPrimitiveType::NormalizeValue(type, enumeration, std::wstring(), normal);
        ReplaceText(default_, normal, replaced ? &replaced->defaultText : nullptr);
    }
    if (IsSetRange()) {
        if (const SharedRange range = ReadRange(tree, range_)) {
            std::wstring& printed = NormalFormBuffer();
            kvoc::PrintRange(*range, printed);
            ReplaceText(range_, printed, replaced ? &replaced->rangeText : nullptr);
        }
    }
}

// ---- Consistency checks -----------------------------------------------------------

bool OcPropertyOverride::RootCheck() const {
    // Only a node without a parent has to set everything, because it has nowhere to inherit from.
    return parent_ || (flags_ & kAllFlags) == kAllFlags;
}

bool OcPropertyOverride::NodeNonEmptyRangeCheck() const {
    return !IsSetRange() || !range_.empty();
}

// Judges child as if it hung directly below this node: the type and the settings above come from
// here, and the child's own parent is not read. A null child passes.
OcPropertyOverride::Error OcPropertyOverride::CheckChild(const OcPropertyOverride* child,
                                                         unsigned rules) const {
    if (!child)
        return NoError;
    const TreeType tree = Rules::TypeOf(*this);
    const Rules::Above above = Rules::At(this, tree);
    return Rules::Check(*child, above, Rules::Step(*child, above, tree), rules);
}

bool OcPropertyOverride::ChildReadOnlyCheck(const OcPropertyOverride* child) const {
    return CheckChild(child, Rules::kReadOnly) == NoError;
}

bool OcPropertyOverride::ChildVisibleCheck(const OcPropertyOverride* child) const {
    return CheckChild(child, Rules::kVisible) == NoError;
}

bool OcPropertyOverride::ChildDefaultCheck(const OcPropertyOverride* child) const {
    return CheckChild(child, Rules::kDefault) == NoError;
}

bool OcPropertyOverride::ChildRangeCheck(const OcPropertyOverride* child) const {
    return CheckChild(child, Rules::kRange) == NoError;
}

// ---- Subtree operations -----------------------------------------------------------

void OcPropertyOverride::UnsetSubtreeFlag(Flags flag) {
    // The default and the range carry a text that goes with the flag and have their own unset
    // methods, so other flags are ignored.
    if (flag != FlagReadOnly && flag != FlagVisible)
        return;
    WalkSubtree(this, false, [flag](OcPropertyOverride* node) {
        node->flags_ &= ~std::uint32_t{flag};
        return true;
    });
}

bool OcPropertyOverride::IsAnyFlagContrary(Flags flag, bool skipSelf) const {
    if (flag != FlagReadOnly && flag != FlagVisible)
        return false;
    // WalkSubtree answers false when a visit stopped it, so the negation means that a contrary
    // node was found. Contrary is an explicit writable or an explicit visible, the values that
    // cannot stand below read-only or hidden.
    return !WalkSubtree(this, skipSelf, [flag](const OcPropertyOverride* node) {
        const bool contrary = flag == FlagReadOnly ? node->IsSetReadOnly() && !node->readOnly_
                                                   : node->IsSetVisible() && node->visible_;
        return !contrary;
    });
}

template <class Pred> bool OcPropertyOverride::AnyRange(Pred pred) const {
    const TreeType tree = Rules::TypeOf(*this);
    return !WalkSubtree(this, false, [&](const OcPropertyOverride* node) {
        if (!node->IsSetRange())
            return true;
        const SharedRange range = ReadRange(tree, node->range_);
        return !range || !pred(*range);
    });
}

bool OcPropertyOverride::IsAnyNotContained(OcPrimitiveRange& range, bool skipSelf) const {
    auto notContained = [&](OcPrimitiveRange& own) { return !(own <= range); };
    return skipSelf ? Rules::AnyRangeBelow(*this, notContained) : AnyRange(notContained);
}

bool OcPropertyOverride::IsAnyIntersectionEmpty(OcPrimitiveRange& range, bool skipSelf) const {
    // The product of two ranges is a new range holding their common members; the pointer frees it
    // after the test.
    auto disjoint = [&](OcPrimitiveRange& own) { return RangePtr(own * range)->IsEmpty(); };
    return skipSelf ? Rules::AnyRangeBelow(*this, disjoint) : AnyRange(disjoint);
}

void OcPropertyOverride::RestrictSubtreeRangeTo(OcPrimitiveRange& range, bool skipSelf) {
    const TreeType tree = Rules::TypeOf(*this);
    WalkSubtree(this, skipSelf, [&](OcPropertyOverride* node) {
        if (!node->IsSetRange())
            return true;
        if (const SharedRange own = ReadRange(tree, node->range_))
            RangePtr(*own * range)->ToString(node->range_);
        return true;
    });
}

// ---- Removal -------------------------------------------------------------------------

void OcPropertyOverride::Detach() {
    // Takes the nodes off the override lists of their classes but leaves the tree links alone. The
    // root has no parent and is skipped.
    WalkSubtree(this, false, [](OcPropertyOverride* node) {
        if (node->parent_ && node->class_)
            RemoveFromClassLists(node);
        return true;
    });
}

void OcPropertyOverride::Detach(OCClassDef* cls) {
    if (!cls || !class_ || (class_ != cls && !IsProperAncestor(cls, class_)))
        return;
    // Climbs to the link that crosses cls and cuts there. With classes A, B, C, D from the top
    // down, a tree A, C, D and cls B, a call on D passes C, finds that A is above B and unlinks C
    // together with D.
    for (OcPropertyOverride* at = this; at->parent_ && at->parent_->class_; at = at->parent_) {
        if (IsProperAncestor(at->parent_->class_, cls)) {
            at->parent_->RemoveChildLink(at);
            return;
        }
    }
}

bool OcPropertyOverride::TakeOutOfTree() {
    // A node that sets something is refused, since the nodes below may inherit from it. One that
    // sets nothing can go without changing their effective values.
    if (flags_ || !parent_ || !property_ || !class_)
        return false;
    OcPropertyOverride* parent = parent_;
    parent->RemoveChildLink(this);
    // Finds the end of the parent's list, so the children moved up come after the existing
    // siblings, in their old order. *tail then leads to the first of them, and only these need a
    // new parent.
    OcPropertyOverride** tail = &parent->firstChild_;
    while (*tail)
        tail = &(*tail)->nextSibling_;
    *tail = std::exchange(firstChild_, nullptr);
    for (OcPropertyOverride* child = *tail; child; child = child->nextSibling_)
        child->parent_ = parent;
    return true;
}

bool OcPropertyOverride::Purge(OcCategory* category) {
    if (!TakeOutOfTree())
        return false;
    // TakeOutOfTree clears the parent but not the property or the class, and it has already made
    // sure that both are there.
    OcCategory* own = property_->GetCategory();
    OcCategory* target = category;
    // The property's own category belongs to the class that introduces the property. The override
    // is listed under the category of the same name in its own class, so that one is looked up
    // instead.
    if (!target || target == own)
        target = own ? class_->GetCategoryCollection().Find(own->GetName()) : nullptr;
    if (!target)
        return true;
    OcOverrideCollection& list = target->GetOverrideCollection();
    // Runs from the end so that a removal does not shift entries still to be looked at; each entry
    // for this node goes. The node itself is not deleted.
    for (INT_PTR i = list.GetSize() - 1; i >= 0; --i) {
        if (list.GetAt(i) == this)
            list.RemoveAt(i);
    }
    return true;
}

// ---- Comparison -------------------------------------------------------------------------

bool OcPropertyOverride::IsEquivalent(const OcPropertyOverride* other) const {
    if (other == this)
        return true;
    if (!other || flags_ != other->flags_ || !kvoc::EqualsNoCase(name_, other->name_))
        return false;
    // The default is compared only when both nodes set it; inherited defaults may differ.
    if (IsSetDefault() && !kvoc::EqualsNoCase(default_, other->default_))
        return false;
    // Read-only, visible and range: own values when set (same flags on both),
    // else the effective ones up each parent chain.
    bool mine = false, theirs = false;
    // Both presets are false, so two chains that set nothing compare equal, while one that sets
    // false and one that sets nothing differ by the answer.
    const bool hasMine = GetReadOnly(mine), hasTheirs = other->GetReadOnly(theirs);
    if (hasMine != hasTheirs || mine != theirs)
        return false;
    mine = theirs = false;
    const bool visMine = GetVisible(mine), visTheirs = other->GetVisible(theirs);
    if (visMine != visTheirs || mine != theirs)
        return false;
    std::wstring myRange, theirRange;
    return GetRange(myRange) == other->GetRange(theirRange) &&
           kvoc::EqualsNoCase(myRange, theirRange);
}

// ---- Class-chain searches ---------------------------------------------------------------

bool OcPropertyOverride::IsInDefChain(OCClassDef* const* chain, int count) const {
    return ChainIndex(chain, count, class_) >= 0;
}

OcPropertyOverride* OcPropertyOverride::LowestInDefChain(OCClassDef* const* chain, int count,
                                                         bool skipSelf) {
    if (count <= 0)
        return nullptr;
    // Pre-order with depths: the answer is the first qualifying node, then
    // the first qualifying node below the answer, and so on; the walk ends
    // once it leaves the answer's subtree. A node at depth d qualifies when
    // its class is in chain[d..count). Below a node of the chain only nodes
    // of the chain can lead on (a child's class is below its parent's), so
    // the others are passed over.
    OcPropertyOverride* answer = nullptr;
    int answerDepth = -1;
    std::vector<std::pair<OcPropertyOverride*, int>> pending{{this, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        // The stack gives nodes in pre-order, so the first one at the answer's depth or above lies
        // outside its subtree, and nothing deeper can follow.
        if (answer && depth <= answerDepth)
            break;
        const int index = ChainIndex(chain, count, node->class_);
        // For a chain A, B, C and a tree A, B, C, the depths 0, 1, 2 meet the indexes 0, 1, 2 and
        // the answer moves down to C. If C hangs directly below A, its depth is 1 and its index 2,
        // which also qualifies.
        if (index >= depth && !(depth == 0 && skipSelf)) {
            answer = node;
            answerDepth = depth;
        }
        // A child at depth + 1 needs a chain class at that index or later; with count 3, a node at
        // depth 2 has none left for its children.
        if (count - depth < 2)
            continue;
        const std::size_t mark = pending.size();
        for (OcPropertyOverride* child = node->firstChild_; child; child = child->nextSibling_) {
            if (index < 0 || ChainIndex(chain, count, child->class_) >= 0)
                pending.emplace_back(child, depth + 1);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return answer;
}

OcPropertyOverride* OcPropertyOverride::HighestInDefChain(OCClassDef* const* chain, int count,
                                                          bool skipSelf) {
    if (!skipSelf && IsInDefChain(chain, count))
        return this;
    if (count < 2)
        return nullptr;
    for (OcPropertyOverride* child = firstChild_; child; child = child->nextSibling_) {
        OcPropertyOverride* deeper = nullptr;
        if (count >= 3) {
            // Each level down drops one class from the front of the chain, hence chain + 2 for
            // grandchildren. They are asked before the child itself: with skipSelf, a chain A, B,
            // C and a tree A, B, C, the answer is C and not B.
            for (OcPropertyOverride* grandchild = child->firstChild_; grandchild && !deeper;
                 grandchild = grandchild->nextSibling_)
                deeper = grandchild->LowestInDefChain(chain + 2, count - 2, false);
        }
        if (deeper)
            return deeper;
        if (child->IsInDefChain(chain + 1, count - 1))
            return child;
    }
    return nullptr;
}

bool OcPropertyOverride::AnySubtreeInDefChain(OCClassDef* const* chain, int count, bool skipSelf) {
    return HighestInDefChain(chain, count, skipSelf) != nullptr;
}
