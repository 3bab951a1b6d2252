// Property overrides: the per-class settings of one property (read-only,
// visible, default value, allowed range), kept as a tree that follows the
// class hierarchy, and the searches along a class chain that find the node
// applying to a class.
//
// The tree keeps four rules; every editing operation keeps them or refuses
// with an Error and leaves the tree as it was:
//   1. below a node whose effective read-only is true, no node sets
//      read-only to false;
//   2. below a node whose effective visibility is false, no node sets
//      visible to true;
//   3. a node's own range is contained in its parent's effective range;
//   4. a node's effective default is a member of its effective range.
// A node's effective setting is the one of the nearest node at or above it
// that sets it. Rule 4 is checked at every node below an edited one, not only
// at the edited node. Where the property's type has no range class (type 0,
// an enumeration property without its enumeration) range texts are stored
// unchecked and every value counts as a member; where it has no value type,
// default texts are stored unchecked; where no node up the chain sets a
// range, the range is the entire one.
//
// Ownership: a node owns its children (first child and, through it, the
// sibling list); destroying a node destroys its subtree (not its own next
// sibling: a node is unlinked before it is destroyed). Every unlink clears
// the unlinked node's parent and next-sibling links. The root is owned by its
// property; category override lists, property and class links only refer.
// A node with no parent that is not its property's root (IsFree) is owned by
// nobody: whoever lists it (the class that failed to link it, or the caller
// who cut it off with Detach(class)) destroys it.
//
// Class chains are arrays of class links, root class first, each class's
// level one more than the one before it (as a resolved hierarchy gives);
// membership is found through the levels, so a chain whose levels do not
// grow by one finds nothing past the break. Tree walks use explicit stacks:
// depth is bounded by memory, not by the call stack.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"
#include "types/primitive_type.h"

#include <cstdint>
#include <optional>
#include <string>

class OCClassDef;
class OcBaseProperty;
class OcCategory;
class OcEnumType;
class OcPrimitiveRange;

class KVOC_API OcPropertyOverride : public CObject {
public:
    // Which settings a node sets itself.
    enum Flags : std::uint32_t {
        FlagDefault = 1,
        FlagRange = 2,
        FlagReadOnly = 4,
        FlagVisible = 8,
    };
    static constexpr std::uint32_t kAllFlags = FlagDefault | FlagRange | FlagReadOnly | FlagVisible;

    // The answer of every editing operation.
    enum Error : int {
        NoError = 0,
        DefaultNotInRange = -1,
        RangeNotInParentRange = -2,
        RangeDisjointBelow = -3,
        RangeNotContainingBelow = -4,
        VisibleUnderHidden = -5,
        VisibleSetBelow = -6,
        WritableUnderReadOnly = -7,
        WritableSetBelow = -8,
        EmptyRange = -9,
        NotInHierarchy = -10,
        InvalidDefault = -11,
    };

    // No links, property or class; empty texts and name; read-only and
    // visible false; no flags.
    OcPropertyOverride();
    // As the default one, with the property link and the property's name
    // (empty for null).
    explicit OcPropertyOverride(OcBaseProperty* property);
    // Flags, read-only, visible, default and range texts and name; no
    // links, property or class.
    OcPropertyOverride(const OcPropertyOverride& other);
    OcPropertyOverride& operator=(const OcPropertyOverride&) = delete;
    // Destroys every child subtree (iteratively).
    ~OcPropertyOverride() override;

    // Plain links. The setters only store: they keep no invariant.
    OcPropertyOverride* GetParent() const { return parent_; }
    void SetParent(OcPropertyOverride* parent) { parent_ = parent; }
    OcPropertyOverride* GetFirstChild() const { return firstChild_; }
    void SetFirstChild(OcPropertyOverride* child) { firstChild_ = child; }
    OcPropertyOverride* GetNextSibling() const { return nextSibling_; }
    void SetNextSibling(OcPropertyOverride* sibling) { nextSibling_ = sibling; }
    OcBaseProperty* GetBaseProperty() const { return property_; }
    void SetBaseProperty(OcBaseProperty* property) { property_ = property; }
    OCClassDef* GetClassDef() const { return class_; }
    void SetClassDef(OCClassDef* classDef) { class_ = classDef; }
    const std::wstring& GetName() const { return name_; }
    void SetName(const std::wstring& name) { name_ = name; }
    std::uint32_t GetFlags() const { return flags_; }

    // The property's type (0 without a property) and enumeration (null).
    OcPrimitiveType::Types GetOcPrimitiveType() const;
    OcEnumType* GetEnum() const;

    // Whether the node has no parent and is not its property's root: nobody
    // owns it (see the file comment).
    bool IsFree() const;

    // Puts node right after this one in the sibling list; its parent link is
    // not touched. Null does nothing.
    void AddSibling(OcPropertyOverride* node);
    // Destroys all children with their subtrees.
    void CleanChildren();
    // Unlinks child from this node's child list, clearing its parent and
    // next-sibling links; a node that is not a child is left alone.
    void RemoveChildLink(OcPropertyOverride* child);

    // Links a free node below this one, at the front of the child list, with
    // this node's property (its own name is kept): its texts are first normalised for the
    // tree's type (ReduceDefaultAndRange), then the rules are checked at the
    // child and every node of its subtree, in this order at each node:
    // WritableUnderReadOnly, VisibleUnderHidden, EmptyRange (a range set
    // with an empty text), DefaultNotInRange (the effective default, own or
    // inherited), RangeNotInParentRange. On a refusal the child is unlinked
    // and left exactly as it was given, normalisation undone. NotInHierarchy
    // for a null child, this node, a child that has a parent, or one of
    // this node's ancestors.
    Error AddChild(OcPropertyOverride* child);
    // The node of cls in this subtree, made when missing: this node when
    // cls is its class; otherwise the search descends through children
    // whose class is a proper ancestor of cls; a new empty node (property,
    // name, class cls) is put at the front of the deepest such node's
    // children and takes over every other child whose class is a proper
    // descendant of cls. NotInHierarchy, *node unchanged, for a null cls or
    // node, or when this node's class is not cls or a proper ancestor of it.
    // The new node is in no category list; the tree owns it.
    Error NewChildFor(OCClassDef* cls, OcPropertyOverride** node);

    // The validated setters; see the file comment for the rules. Each
    // answers NoError or its refusal and changes nothing on a refusal.
    //
    // Read-only. false: refused (WritableUnderReadOnly) below an effectively
    // read-only parent. true: with force, the settings below are cleared so
    // the subtree inherits; without, refused (WritableSetBelow) when a node
    // below sets read-only to false.
    Error SetReadOnly(bool force, bool value);
    // Visible. true: refused (VisibleUnderHidden) below an effectively
    // hidden parent. false: with force, the settings below are cleared;
    // without, refused (VisibleSetBelow) when a node below sets visible true
    // (not checked below a hidden parent, where none may).
    Error SetVisible(bool force, bool value);
    // Checked only on a node that has a parent, or has a property and
    // either children or a range of its own; any other node (free, or a bare
    // root) stores the text as given. InvalidDefault when the text is not a
    // value of the type; DefaultNotInRange when the given text is not a
    // member of the range that applies (own, else the parent's effective)
    // or when a node below would then inherit a default outside its range.
    // The normalised text is stored.
    Error SetDefault(const std::wstring& text);
    // The value converted to text by the property's value type (its
    // enumeration for kOcEnumType), then SetDefault(text). InvalidDefault
    // for a null value, a value the type cannot write, or a property without
    // value type.
    Error SetDefault(const VARIANT* value);
    // Checked only on a node that has a parent, or has a property and either
    // children or a default of its own. The range's printed form is stored.
    // RangeNotInParentRange when not contained in the parent's effective
    // range; DefaultNotInRange when the effective default (or one inherited
    // below) falls outside; with restrict, RangeDisjointBelow when a range
    // below does not meet the new one, and otherwise the ranges below are
    // cut to it; without, RangeNotContainingBelow when a range below is not
    // contained in it.
    Error SetRange(bool restrict, const std::wstring& text);
    // Both at once, checked as SetRange (same validated nodes); the default
    // must be a member of the new range. The range's printed form and the
    // caller's default text as given are stored.
    Error SetDefaultAndRange(bool restrict, const std::wstring& defaultText,
                             const std::wstring& rangeText);

    // Unchecked clears: the flag only for read-only and visible, the flag and
    // the text for default and range.
    void UnsetReadOnly() { flags_ &= ~std::uint32_t{FlagReadOnly}; }
    void UnsetVisible() { flags_ &= ~std::uint32_t{FlagVisible}; }
    void UnsetDefault();
    void UnsetRange();
    bool IsSetReadOnly() const { return (flags_ & FlagReadOnly) != 0; }
    bool IsSetVisible() const { return (flags_ & FlagVisible) != 0; }
    bool IsSetDefault() const { return (flags_ & FlagDefault) != 0; }
    bool IsSetRange() const { return (flags_ & FlagRange) != 0; }

    // Effective values: true with the value of the nearest node at or above
    // this one that sets it; false, output untouched, when none does.
    bool GetReadOnly(bool& value) const;
    bool GetVisible(bool& value) const;
    bool GetDefault(std::wstring& text) const;
    bool GetRange(std::wstring& text) const;
    // The effective default (empty text without one) read by the property's
    // value type into *value, which must hold nothing to release and which
    // the caller clears; VT_EMPTY when the type refuses it or there is no
    // value type. A null value does nothing.
    void GetDefault(VARIANT* value) const;
    // A new range object for the effective range (the caller deletes it);
    // null when no node up the chain sets a range or the type has no range
    // class.
    OcPrimitiveRange* GetRange() const;
    // Whether value is a member of the effective range; false without one.
    bool IsInRange(const VARIANT* value) const;
    // For a candidate range text: false when the text is empty, the type has
    // no range class or the range read is empty; otherwise the range's
    // ArbitraryMember into member.
    bool ArbitraryMemberForPossibleRange(const std::wstring& rangeText, std::wstring& member) const;

    // The root's full settings: all four flags, read-only false, visible
    // true, range "--", default MakeDefaultDefault for the type.
    void SetRootDefault();
    // Normal form for type (with the property's enumeration): the default
    // through NormalizeValue, a refused one becoming the normal form of the
    // empty text (empty when the type refuses that too), so that reducing
    // again changes nothing; the range printed back by a range of type. Only
    // the settings the node sets; a text the type has no class for (no value
    // type, no range class) is kept unchecked.
    void ReduceDefaultAndRange(OcPrimitiveType::Types type);

    // Consistency checks.
    // True with a parent; without, only when all four flags are set.
    bool RootCheck() const;
    // False when the node sets a range with an empty text.
    bool NodeNonEmptyRangeCheck() const;
    // False when child sets read-only false while this node is effectively
    // read-only (unset counts as false).
    bool ChildReadOnlyCheck(const OcPropertyOverride* child) const;
    // False when child sets visible true while this node is effectively
    // hidden (unset counts as visible).
    bool ChildVisibleCheck(const OcPropertyOverride* child) const;
    // Whether child's effective default (own, else this node's) is a member
    // of child's effective range (own, else this node's); true when either
    // is missing.
    bool ChildDefaultCheck(const OcPropertyOverride* child) const;
    // True when child sets no range; otherwise whether it is contained in
    // this node's effective range.
    bool ChildRangeCheck(const OcPropertyOverride* child) const;

    // Subtree operations; skipSelf leaves this node out.
    // FlagReadOnly or FlagVisible: cleared here and everywhere below; other
    // flags are ignored.
    void UnsetSubtreeFlag(Flags flag);
    // FlagReadOnly: some node sets read-only false; FlagVisible: some node
    // sets visible true. False for other flags.
    bool IsAnyFlagContrary(Flags flag, bool skipSelf) const;
    // Some node sets a range not contained in range.
    bool IsAnyNotContained(OcPrimitiveRange& range, bool skipSelf) const;
    // Some node sets a range whose intersection with range is empty.
    bool IsAnyIntersectionEmpty(OcPrimitiveRange& range, bool skipSelf) const;
    // Every node that sets a range gets the text of its intersection with
    // range.
    void RestrictSubtreeRangeTo(OcPrimitiveRange& range, bool skipSelf);

    // Takes every node below this one (and this one when it has a parent)
    // out of the override lists of its class's categories: the category
    // named like the property's category first, else whichever category of
    // the class lists it. The tree is not changed. Nodes without a class are
    // passed over, their subtrees still walked.
    void Detach();
    // Cuts the tree above this node at the boundary of cls: walking up from
    // this node, the first node whose parent's class is a proper ancestor of
    // cls is unlinked from that parent (parent and next-sibling links
    // cleared). Ignored when cls or this node's class is null, or cls is
    // neither this node's class nor one of its ancestors. The unlinked node
    // is then free; its category lists still name it.
    void Detach(OCClassDef* cls);
    // Removes a node that sets nothing: when it has a parent, property and
    // class and no flag, it is unlinked, its children are appended in order
    // to the parent's children, and it is removed from an override list:
    // category's, or, when category is null or the property's own category,
    // that of its class's category named like the property's category (none
    // when the property has no category). True when the node was unlinked:
    // the caller then owns it and destroys it; false, nothing changed,
    // otherwise.
    bool Purge(OcCategory* category);

    // Equivalence of two nodes, links, property and class not compared:
    // names equal ignoring case and the same flags; every setting both set
    // is equal (default and range texts ignoring case); for read-only,
    // visible and range, which neither sets, the effective values up each
    // node's own parent chain are equal (both missing counts as equal). A
    // missing default is not compared. So a copied tree is equivalent node
    // by node to its source. False for a null other.
    bool IsEquivalent(const OcPropertyOverride* other) const;

    // Chain searches; a count of 0 or less finds nothing.
    // Whether the class is among chain[0..count).
    bool IsInDefChain(OCClassDef* const* chain, int count) const;
    // The deepest node of the subtree whose class is in the chain, the
    // window moving on by one class per tree level: the node itself
    // qualifies unless skipSelf; the first child (in list order) with an
    // answer for chain + 1, count - 1 gives it; else the node if it
    // qualified; else null.
    OcPropertyOverride* LowestInDefChain(OCClassDef* const* chain, int count, bool skipSelf);
    // The node itself when it qualifies (not skipSelf); otherwise, for each
    // child in order, the lowest qualifying node of its children's subtrees
    // (chain + 2), else the child itself when its class is in chain + 1;
    // null when none.
    OcPropertyOverride* HighestInDefChain(OCClassDef* const* chain, int count, bool skipSelf);
    bool AnySubtreeInDefChain(OCClassDef* const* chain, int count, bool skipSelf);

private:
    friend class OcCategory; // its purge walk takes nodes out of trees in one pass

    // The rule checks and the rollback of refused edits.
    struct Rules;

    // The tree part of Purge: when the node sets nothing and has a parent,
    // property and class, unlinks it and hands its children to the parent.
    bool TakeOutOfTree();

    // Whether the texts of a setter are checked: with a parent, or with a
    // property and either children or the other half (otherHalf) set.
    bool IsValidated(std::uint32_t otherHalf) const;
    // text in normal form for the tree's type; text itself without a value
    // type. False when the type refuses it.
    bool Normalize(const std::wstring& text, std::wstring& normal) const;
    // The common end of SetRange and SetDefaultAndRange: the checks below,
    // then the tentative store (with defaultText when given), the cut of the
    // ranges below (restrict) and the rule-4 check of the subtree.
    Error StoreRange(bool restrict, const std::wstring& text, const std::wstring* defaultText);
    // The texts Reduce replaced, kept by move for a caller that may put
    // them back.
    struct Replaced {
        std::optional<std::wstring> defaultText;
        std::optional<std::wstring> rangeText;
    };
    void Reduce(OcPrimitiveType::Types type, OcEnumType* enumeration, Replaced* replaced = nullptr);
    // The first of rules that child breaks as a child of this node.
    Error CheckChild(const OcPropertyOverride* child, unsigned rules) const;
    // Whether some node of the subtree (this one included) sets a range of a
    // range class that pred accepts.
    template <class Pred> bool AnyRange(Pred pred) const;

    OcPropertyOverride* parent_ = nullptr;
    OcPropertyOverride* firstChild_ = nullptr;
    OcPropertyOverride* nextSibling_ = nullptr;
    OcBaseProperty* property_ = nullptr;
    std::wstring default_;
    std::wstring range_;
    bool readOnly_ = false;
    bool visible_ = false;
    std::uint32_t flags_ = 0;
    std::wstring name_;
    OCClassDef* class_ = nullptr;
};
