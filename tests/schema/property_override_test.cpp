/*
 * Checks that an edit to a tree of property overrides is either accepted with the expected result
 * or refused with the expected error and no change. Most edits come from a table: a tree is built
 * from text, Apply makes one edit, and the tree is written back as text and compared, with a
 * separate rule check on the numeric cases. The remaining tests cover what a table row can't
 * express: linking and unlinking, very deep chains, variants, a type without a value class,
 * reduction to normal form, and equivalence.
 */
#include "schema/property_override.h"

#include "platform/ole_handles.h"
#include "ranges/primitive_range.h"
#include "refhost/reference_host.h"
#include "schema/base_property.h"
#include "tests/schema/override_tree_text.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kvoc::test::BuildTree;
using kvoc::test::RuleBreak;
using kvoc::test::TreeText;
using E = OcPropertyOverride::Error;
using Types = OcPrimitiveType::Types;

// Cuts each wide character down to a char, so that failures print readably. Texts outside ASCII
// would be garbled and different ones could compare equal, so keep the texts in this file ASCII.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

enum class Op { ReadOnly, Visible, Default, Range, DefaultAndRange, AddChild };

// Which fields count depends on op. In {Op::Range, 0, true, false, L"[3,20]"} the true means
// restrict, and the false is a filler needed to reach a. AddChild reads neither flag.
struct Edit {
    Op op;
    // In "<..>(<>(<v=1>))" the top is 0, its child 1 and the grandchild 2. For AddChild this is
    // the node that receives the child.
    int node;               // pre-order index of the edited node
    bool flag = false;      // force (read-only, visible) or restrict (ranges)
    bool value = false;     // read-only or visible value
    const wchar_t* a = L""; // default text, range text, or the new child's settings
    const wchar_t* b = L""; // range text of DefaultAndRange
};

struct RuleCase {
    const char* name;
    const wchar_t* tree;
    Edit edit;
    E expected;
    const wchar_t* after; // null: the tree as it was
    // A case of another type also skips the RuleBreak check in TableOfEdits.
    Types type = OcPrimitiveType::kOcNumericI4;
};

// The root every case starts from, written out: default 5 in 0..10, writable,
// visible.
#define ROOT L"<d=5 r=[0,10] ro=0 v=1>"

// Restricting cuts ranges below to the new one: [3,20] over [0,10] leaves [3,10], while over [0,2]
// nothing is left and the edit is refused. Without restrict, a range below that is not inside the
// new one is refused as it stands, so [0,10] fails under [3,20]. Defaults are never adjusted: a
// d=2 left outside [3,10] refuses the edit. A new default also reaches nodes that set none: 3 at
// the root passes two empty nodes and fails at r=[4,6]. Normal form joins neighbouring integers,
// so "[4,5],6" is stored as [4,6].
const RuleCase kRuleCases[] = {
    // Read-only.
    {"root read-only refused by a writable node below",
     ROOT L"(<ro=0>)",
     {Op::ReadOnly, 0, false, true},
     E::WritableSetBelow,
     nullptr},
    {"forced root read-only clears the settings below",
     ROOT L"(<ro=0>(<ro=0>))",
     {Op::ReadOnly, 0, true, true},
     E::NoError,
     L"<d=5 r=[0,10] ro=1 v=1>(<>(<>))"},
    {"writable under read-only",
     L"<d=5 r=[0,10] ro=1 v=1>(<>)",
     {Op::ReadOnly, 1, false, false},
     E::WritableUnderReadOnly,
     nullptr},
    {"read-only under read-only",
     L"<d=5 r=[0,10] ro=1 v=1>(<>)",
     {Op::ReadOnly, 1, false, true},
     E::NoError,
     L"<d=5 r=[0,10] ro=1 v=1>(<ro=1>)"},
    {"writable below a writable parent",
     ROOT L"(<>)",
     {Op::ReadOnly, 1, false, false},
     E::NoError,
     ROOT L"(<ro=0>)"},
    // Visible.
    {"visible under hidden",
     L"<d=5 r=[0,10] ro=0 v=0>(<>)",
     {Op::Visible, 1, false, true},
     E::VisibleUnderHidden,
     nullptr},
    {"hidden under hidden",
     L"<d=5 r=[0,10] ro=0 v=0>(<>)",
     {Op::Visible, 1, false, false},
     E::NoError,
     L"<d=5 r=[0,10] ro=0 v=0>(<v=0>)"},
    {"hiding refused by a visible node below",
     ROOT L"(<>(<v=1>))",
     {Op::Visible, 0, false, false},
     E::VisibleSetBelow,
     nullptr},
    {"forced hiding clears the settings below",
     ROOT L"(<>(<v=1>))",
     {Op::Visible, 0, true, false},
     E::NoError,
     L"<d=5 r=[0,10] ro=0 v=0>(<>(<>))"},
    {"showing looks at nothing below",
     L"<d=5 r=[0,10] ro=0 v=0>(<v=0>)",
     {Op::Visible, 0, false, true},
     E::NoError,
     ROOT L"(<v=0>)"},
    // Default.
    {"default not of the type",
     ROOT L"(<>)",
     {Op::Default, 1, false, false, L"abc"},
     E::InvalidDefault,
     nullptr},
    {"default outside the inherited range",
     ROOT L"(<>)",
     {Op::Default, 1, false, false, L"20"},
     E::DefaultNotInRange,
     nullptr},
    {"default outside the own range",
     ROOT L"(<r=[0,3]>)",
     {Op::Default, 1, false, false, L"5"},
     E::DefaultNotInRange,
     nullptr},
    {"default stored in normal form",
     ROOT L"(<>)",
     {Op::Default, 1, false, false, L" 07"},
     E::NoError,
     ROOT L"(<d=7>)"},
    {"root default leaving a child's inherited default outside its range",
     ROOT L"(<r=[0,6]>)",
     {Op::Default, 0, false, false, L"8"},
     E::DefaultNotInRange,
     nullptr},
    {"root default deep below",
     ROOT L"(<>(<>(<r=[4,6]>)))",
     {Op::Default, 0, false, false, L"3"},
     E::DefaultNotInRange,
     nullptr},
    {"root default where the child keeps its own",
     ROOT L"(<d=3 r=[0,6]>)",
     {Op::Default, 0, false, false, L"8"},
     E::NoError,
     L"<d=8 r=[0,10] ro=0 v=1>(<d=3 r=[0,6]>)"},
    {"no range anywhere is the entire range",
     L"<d=5 ro=0 v=1>(<>)",
     {Op::Default, 1, false, false, L"1000"},
     E::NoError,
     L"<d=5 ro=0 v=1>(<d=1000>)"},
    // Range.
    {"restricting cuts a partly overlapping range below",
     L"<d=5 r=-- ro=0 v=1>(<r=[0,10]>)",
     {Op::Range, 0, true, false, L"[3,20]"},
     E::NoError,
     L"<d=5 r=[3,20] ro=0 v=1>(<r=[3,10]>)"},
    {"restricting refused by a disjoint range below",
     L"<d=5 r=-- ro=0 v=1>(<r=[0,2]>)",
     {Op::Range, 0, true, false, L"[3,20]"},
     E::RangeDisjointBelow,
     nullptr},
    {"widening refused by a range below not inside",
     L"<d=5 r=-- ro=0 v=1>(<r=[0,10]>)",
     {Op::Range, 0, false, false, L"[3,20]"},
     E::RangeNotContainingBelow,
     nullptr},
    {"restricting that leaves a default below outside",
     L"<d=5 r=-- ro=0 v=1>(<r=[0,10]>(<d=2>))",
     {Op::Range, 0, true, false, L"[3,20]"},
     E::DefaultNotInRange,
     nullptr},
    {"narrowing that leaves a default below outside",
     ROOT L"(<d=2>)",
     {Op::Range, 0, false, false, L"[3,10]"},
     E::DefaultNotInRange,
     nullptr},
    {"narrowing that keeps every default inside",
     ROOT L"(<d=3>)",
     {Op::Range, 0, false, false, L"[3,10]"},
     E::NoError,
     L"<d=5 r=[3,10] ro=0 v=1>(<d=3>)"},
    {"own range must lie in the parent's",
     ROOT L"(<>)",
     {Op::Range, 1, false, false, L"[0,20]"},
     E::RangeNotInParentRange,
     nullptr},
    {"own range must hold the inherited default",
     ROOT L"(<>)",
     {Op::Range, 1, false, false, L"[6,8]"},
     E::DefaultNotInRange,
     nullptr},
    {"range printed in normal form",
     ROOT L"(<>)",
     {Op::Range, 1, false, false, L"[4,5],6"},
     E::NoError,
     ROOT L"(<r=[4,6]>)"},
    // Default and range.
    {"default and range together",
     ROOT L"(<>)",
     {Op::DefaultAndRange, 1, false, false, L"7", L"[6,8]"},
     E::NoError,
     ROOT L"(<d=7 r=[6,8]>)"},
    {"default and range: default outside",
     ROOT L"(<>)",
     {Op::DefaultAndRange, 1, false, false, L"9", L"[6,8]"},
     E::DefaultNotInRange,
     nullptr},
    {"default and range: range outside the parent's",
     ROOT L"(<>)",
     {Op::DefaultAndRange, 1, false, false, L"9", L"[6,18]"},
     E::RangeNotInParentRange,
     nullptr},
    {"default and range: invalid default",
     ROOT L"(<>)",
     {Op::DefaultAndRange, 1, false, false, L"x", L"[6,8]"},
     E::InvalidDefault,
     nullptr},
    {"default and range restricting below",
     ROOT L"(<>(<r=[2,9]>))",
     {Op::DefaultAndRange, 1, true, false, L"7", L"[6,8]"},
     E::NoError,
     ROOT L"(<d=7 r=[6,8]>(<r=[6,8]>))"},
    {"default and range leaving a default below outside",
     ROOT L"(<>(<d=2>))",
     {Op::DefaultAndRange, 1, true, false, L"7", L"[6,8]"},
     E::DefaultNotInRange,
     nullptr},
    // Linking a free node.
    {"child writable under read-only",
     L"<d=5 r=[0,10] ro=1 v=1>",
     {Op::AddChild, 0, false, false, L"ro=0"},
     E::WritableUnderReadOnly,
     nullptr},
    {"child visible under hidden",
     L"<d=5 r=[0,10] ro=0 v=0>",
     {Op::AddChild, 0, false, false, L"v=1"},
     E::VisibleUnderHidden,
     nullptr},
    {"child with an empty range",
     ROOT,
     {Op::AddChild, 0, false, false, L"r="},
     E::EmptyRange,
     nullptr},
    {"child default outside",
     ROOT,
     {Op::AddChild, 0, false, false, L"d=20"},
     E::DefaultNotInRange,
     nullptr},
    {"child range excluding the inherited default",
     ROOT,
     {Op::AddChild, 0, false, false, L"r=[0,3]"},
     E::DefaultNotInRange,
     nullptr},
    {"child range wider than the parent's",
     ROOT,
     {Op::AddChild, 0, false, false, L"d=07 r=[0,20]"},
     E::RangeNotInParentRange,
     nullptr},
    {"child normalised and put first",
     ROOT L"(<v=0>)",
     {Op::AddChild, 0, false, false, L"d=07 r=[6,7],8"},
     E::NoError,
     ROOT L"(<d=7 r=[6,8]><v=0>)"},
    // Trees whose type has no range or value-type class store texts unchecked.
    {"type 0 range",
     L"<d=5 r=-- ro=0 v=1>(<>)",
     {Op::Range, 1, false, false, L"any-text"},
     E::NoError,
     L"<d=5 r=-- ro=0 v=1>(<r=any-text>)",
     OcPrimitiveType::kOcNoType},
    {"enumeration without enumeration default",
     L"<d=5 r=-- ro=0 v=1>(<>)",
     {Op::Default, 1, false, false, L"x"},
     E::NoError,
     L"<d=5 r=-- ro=0 v=1>(<d=x>)",
     OcPrimitiveType::kOcEnumType},
    {"type 0 child linked unchecked",
     L"<d=5 r=-- ro=0 v=1>",
     {Op::AddChild, 0, false, false, L"d=x r=y"},
     E::NoError,
     L"<d=5 r=-- ro=0 v=1>(<d=x r=y>)",
     OcPrimitiveType::kOcNoType},
};

#undef ROOT

// Makes the one edit of a case and returns the library's answer. After a refused AddChild, free
// holds the child so that the caller can inspect it; in the other outcomes it stays or becomes
// null.
E Apply(const Edit& edit, OcPropertyOverride& node, std::unique_ptr<OcPropertyOverride>& free,
        OcBaseProperty& property) {
    switch (edit.op) {
    case Op::ReadOnly:
        return node.SetReadOnly(edit.flag, edit.value);
    case Op::Visible:
        return node.SetVisible(edit.flag, edit.value);
    case Op::Default:
        return node.SetDefault(edit.a);
    case Op::Range:
        return node.SetRange(edit.flag, edit.a);
    case Op::DefaultAndRange:
        return node.SetDefaultAndRange(edit.flag, edit.a, edit.b);
    case Op::AddChild: {
        free = std::make_unique<OcPropertyOverride>();
        // The node has neither parent nor property yet, so texts like "d=20" or "r=" are stored as
        // they are and first judged by AddChild.
        kvoc::test::ApplySettings(*free, edit.a);
        free->SetName(property.GetName());
        const E error = node.AddChild(free.get());
        // Ownership moves only on success. Releasing after a refusal would leak the child and hide
        // it from the caller's checks; keeping it after success would delete it twice.
        if (error == E::NoError)
            static_cast<void>(free.release()); // the tree owns it now
        return error;
    }
    }
    // Not reached for the enumerators above, each of which returns; it gives the function a value
    // on the remaining path.
    return E::NoError;
}

// A property of type; an enumeration property loses its enumeration after
// its type is set, as a schema without the enumeration would leave it.
void MakeProperty(OcBaseProperty& property, Types type) {
    property.SetName(L"Width");
    OcEnumType enumeration;
    property.SetPropertyEnumType(&enumeration);
    property.SetOcPrimitiveType(type);
    // This runs for numeric types too. For kOcEnumType the type survives the removal, which
    // MissingValueTypeNeverCrashes asserts before relying on it.
    property.SetPropertyEnumType(nullptr);
}

TEST(OverrideRules, TableOfEdits) {
    for (const RuleCase& c : kRuleCases) {
        // Names the case in failures of the expectations below that don't print it themselves.
        SCOPED_TRACE(c.name);
        // Declared before the tree because the nodes refer to it: locals are destroyed in reverse
        // order, so the nodes go first.
        OcBaseProperty property;
        MakeProperty(property, c.type);
        kvoc::test::BuiltTree tree = BuildTree(c.tree, &property);
        // Read back from the nodes rather than taken from c.tree, so a refused edit is compared
        // with what the tree really held.
        const std::wstring before = TreeText(tree.top.get());
        std::unique_ptr<OcPropertyOverride> free;

        // An index beyond the tree throws from at() instead of editing some other memory.
        const E error = Apply(c.edit, *tree.nodes.at(c.edit.node), free, property);

        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(Narrow(TreeText(tree.top.get())), Narrow(c.after ? c.after : before)) << c.name;
        if (c.type == OcPrimitiveType::kOcNumericI4) {
            const auto broken = RuleBreak(tree.top.get());
            // A break counts only after an accepted edit, because BuildTree checks nothing and
            // some starting trees already break a rule: a child with r=[0,3] inherits the default
            // 5. Reading *broken in the message is fine, since the message is built only when the
            // expectation fails, and then broken holds a value.
            EXPECT_FALSE(broken && error == E::NoError) << c.name << ": " << Narrow(*broken);
        }
        // Set only after a refused AddChild. The case with "d=07 r=[0,20]" shows why the text is
        // compared: the default is valid and could have been rewritten to 7 before the range was
        // refused. The settings in a must be written in the order d, r, ro, v, as SettingsText
        // prints them.
        if (free) {
            // A refused child is as it was given: unlinked, not normalised.
            EXPECT_EQ(Narrow(kvoc::test::SettingsText(*free)), Narrow(c.edit.a)) << c.name;
            EXPECT_EQ(free->GetParent(), nullptr);
            EXPECT_EQ(free->GetNextSibling(), nullptr);
            EXPECT_EQ(free->GetBaseProperty(), nullptr);
        }
    }
}

TEST(OverrideRules, FreeNodeAndBareRootTakeTextsUnchecked) {
    OcPropertyOverride free;
    EXPECT_EQ(free.SetDefault(L"not a number"), E::NoError);
    // Even a range text with its bracket left open is kept, since a node without a property has no
    // type to read it by.
    EXPECT_EQ(free.SetRange(true, L"[9,1"), E::NoError);
    EXPECT_EQ(Narrow(kvoc::test::SettingsText(free)), "d=not a number r=[9,1");

    OcBaseProperty property;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    OcPropertyOverride bare(&property);
    EXPECT_EQ(bare.SetDefault(L"x"), E::NoError); // no range, no children: unchecked
    // The stored "x" is now tested for membership in [0,3] and fails, which is reported as
    // DefaultNotInRange, not as InvalidDefault.
    EXPECT_EQ(bare.SetRange(false, L"[0,3]"), E::DefaultNotInRange); // now it has a default
}

TEST(OverrideTree, UnlinkingClearsTheNextSiblingLink) {
    OcBaseProperty property;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    kvoc::test::BuiltTree tree = BuildTree(L"<d=5 r=-- ro=0 v=1>(<><v=0><ro=1>)", &property);
    OcPropertyOverride* first = tree.nodes[1];
    // Removing the first child means the parent's first-child link has to move on to <v=0>.
    // Unlinking does not destroy the node; it belongs to the test from here, hence the delete
    // below.
    tree.top->RemoveChildLink(first);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(first->GetNextSibling(), nullptr);
    EXPECT_EQ(Narrow(TreeText(tree.top.get())), "<d=5 r=-- ro=0 v=1>(<v=0><ro=1>)");
    // Destroying the unlinked node leaves its former siblings alone.
    delete first;
    EXPECT_EQ(Narrow(TreeText(tree.top.get())), "<d=5 r=-- ro=0 v=1>(<v=0><ro=1>)");
}

TEST(OverrideTree, OnlyFreeNodesAreLinked) {
    OcBaseProperty property, other;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    other.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    kvoc::test::BuiltTree tree = BuildTree(L"<d=5 r=-- ro=0 v=1>(<>(<>))", &property);
    OcPropertyOverride* grandchild = tree.nodes[2];
    const std::wstring before = TreeText(tree.top.get());
    EXPECT_EQ(grandchild->AddChild(nullptr), E::NotInHierarchy);
    // Linking a node below itself would make a ring that no walk could leave.
    EXPECT_EQ(grandchild->AddChild(grandchild), E::NotInHierarchy);
    EXPECT_EQ(grandchild->AddChild(tree.nodes[1]), E::NotInHierarchy);  // has a parent
    // The top has no parent, so a check for a parent alone would let it through and close a ring
    // over three nodes.
    EXPECT_EQ(grandchild->AddChild(tree.top.get()), E::NotInHierarchy); // above it
    // This node has no parent and is not above grandchild, yet it is the top of another property's
    // tree and must not end up in two trees.
    EXPECT_EQ(grandchild->AddChild(other.GetRootPropertyOverride()), E::NotInHierarchy); // a root
    EXPECT_EQ(Narrow(TreeText(tree.top.get())), Narrow(before));
}

TEST(OverrideTree, DeepChainsAreWalkedWithoutRecursion) {
    OcBaseProperty property;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    auto root = std::make_unique<OcPropertyOverride>(&property);
    root->SetRootDefault();
    root->SetRange(false, L"[0,100]");
    OcPropertyOverride* tail = root.get();
    // Recursion over this depth would take about 10 MB of stack at a mere 50 bytes a call, more
    // than the usual 1 to 8 MB, so a recursive walk is likely to crash here.
    constexpr int kDepth = 200000;
    for (int i = 0; i < kDepth; ++i) {
        auto* node = new OcPropertyOverride(&property);
        // Both ends of the link are set by hand, parent in the child and first child in the
        // parent, as no rule needs checking between empty nodes.
        node->SetParent(tail);
        tail->SetFirstChild(node);
        tail = node;
    }
    // Accepted because [0,10] lies in the root's [0,100] and holds the inherited default 0.
    tail->SetRange(false, L"[0,10]");
    // The deepest node inherits the root's default: rule 4 is checked there.
    EXPECT_EQ(root->SetDefault(L"50"), E::DefaultNotInRange);
    EXPECT_EQ(root->SetDefault(L"7"), E::NoError);
    // The two ranges set in the chain, [0,100] and [0,10], both reach beyond [0,5]. The temporary
    // unique_ptr lives until the end of the full expression, so the range outlasts the call that
    // uses it.
    EXPECT_TRUE(root->IsAnyNotContained(
        *std::unique_ptr<OcPrimitiveRange>(OcPrimitiveRange::MakeRangeFromString(
            OcPrimitiveType::kOcNumericI4, nullptr, L"[0,5]")),
        true));
    // Destruction has to get by without recursion as well, or the test would crash on this line.
    root.reset(); // destroys the whole chain
}

TEST(OverrideValues, EffectiveValuesAndVariants) {
    kvoc::refhost::ScopedReferenceHost host;
    OcBaseProperty property;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    kvoc::test::BuiltTree tree = BuildTree(L"<d=5 r=[0,10] ro=0 v=1>(<r=[4,6]>)", &property);
    OcPropertyOverride& child = *tree.nodes[1];

    kvoc::UniqueVariant value;
    // The child sets no default, so this is the top's 5, converted from text to the property's
    // type.
    child.GetDefault(value.out());
    ASSERT_EQ(value->vt, VT_I4);
    EXPECT_EQ(value->lVal, 5);
    EXPECT_TRUE(child.IsInRange(&value.get()));
    // Writing lVal leaves vt at VT_I4, so the variant can be reused. 9 lies in the top's [0,10]
    // but not in the child's [4,6], so it's the child's own range that decides.
    value->lVal = 9;
    EXPECT_FALSE(child.IsInRange(&value.get()));
    EXPECT_EQ(child.SetDefault(&value.get()), E::DefaultNotInRange);
    // The upper bound belongs to the range, so 6 is accepted.
    value->lVal = 6;
    EXPECT_EQ(child.SetDefault(&value.get()), E::NoError);
    EXPECT_EQ(Narrow(kvoc::test::SettingsText(child)), "d=6 r=[4,6]");

    std::wstring member = L"unchanged";
    EXPECT_FALSE(child.ArbitraryMemberForPossibleRange(L"", member));
    // Either member will do. 3 lies outside the child's own [4,6], so the candidate range is not
    // held against the range the node has now.
    EXPECT_TRUE(child.ArbitraryMemberForPossibleRange(L"[3,4]", member));
    EXPECT_TRUE(member == L"3" || member == L"4") << Narrow(member);

    // An empty node reports nothing and leaves the outputs alone.
    OcPropertyOverride empty;
    // The starting values differ from what a cleared output would hold, so a write by a failing
    // getter would show.
    bool flag = true;
    std::wstring text = L"kept";
    EXPECT_FALSE(empty.GetReadOnly(flag));
    EXPECT_FALSE(empty.GetDefault(text));
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(empty.GetRange(), nullptr);
}

TEST(OverrideValues, MissingValueTypeNeverCrashes) {
    OcBaseProperty property;
    MakeProperty(property, OcPrimitiveType::kOcEnumType);
    ASSERT_EQ(property.GetOcPrimitiveType(), OcPrimitiveType::kOcEnumType);
    OcPropertyOverride* root = property.GetRootPropertyOverride();
    kvoc::UniqueVariant value;
    root->GetDefault(value.out());
    EXPECT_EQ(value->vt, VT_EMPTY);
    // A variant has to be converted through the value type, which is absent here, so it is
    // refused. A default given as text is stored unchecked in the same situation, as the
    // enumeration row of the table shows.
    EXPECT_EQ(root->SetDefault(&value.get()), E::InvalidDefault);
    EXPECT_EQ(root->GetRange(), nullptr);
    EXPECT_FALSE(root->IsInRange(&value.get()));
    // Allocated with new because the tree takes ownership once AddChild succeeds; property's root
    // then destroys it.
    auto* child = new OcPropertyOverride;
    child->SetRange(false, L"3,4");
    EXPECT_EQ(root->AddChild(child), E::NoError);
    EXPECT_EQ(child->SetRange(true, L"9"), E::NoError);
}

TEST(OverrideValues, RootDefaultsAndReduce) {
    kvoc::refhost::ScopedReferenceHost host;
    OcBaseProperty property;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    OcPropertyOverride node(&property);
    // Having a property and no parent is not enough: the check passes once the four settings are
    // present, which SetRootDefault provides.
    EXPECT_FALSE(node.RootCheck());
    node.SetRootDefault();
    EXPECT_TRUE(node.RootCheck());
    EXPECT_EQ(node.GetFlags(), OcPropertyOverride::kAllFlags);
    EXPECT_EQ(Narrow(kvoc::test::SettingsText(node)), "d=0 r=-- ro=0 v=1");

    OcPropertyOverride loose;
    // The texts go in before the property is set, so they are stored raw and the reduction has
    // something to do: " 012" becomes 12, and [1,3],4 joins into [1,4].
    loose.SetDefault(L" 012");
    loose.SetRange(false, L"[1,3],4");
    loose.SetBaseProperty(&property);
    loose.ReduceDefaultAndRange(OcPrimitiveType::kOcNumericI4);
    EXPECT_EQ(Narrow(kvoc::test::SettingsText(loose)), "d=12 r=[1,4]");
    OcPropertyOverride refused;
    refused.SetDefault(L"zz");
    refused.ReduceDefaultAndRange(OcPrimitiveType::kOcNumericI4);
    // An unreadable default is emptied but stays set, so the text shows "d=" rather than nothing.
    // The node has no property; the type comes from the argument.
    EXPECT_EQ(Narrow(kvoc::test::SettingsText(refused)), "d=");
}

TEST(OverrideValues, AReducedDefaultReducesToItself) {
    // A refused default takes the normal form of the empty text, which is
    // what the type reads the empty text as: a second reduction (the one a
    // saved and reloaded node gets) gives the same text.
    kvoc::refhost::ScopedReferenceHost host;
    const std::int32_t withZero[] = {0, 30};
    const std::int32_t zeroTwice[] = {0, 0};
    const std::int32_t noZero[] = {1, 2};
    const std::wstring ids[] = {L"A", L"B"};
    // The same reduced text is expected after the first and the second reduction. 59 is no entry
    // of {0, 30}, so it falls back to the empty text, which reads as 0, and 0 is an entry: "d=0".
    // In {1, 2} there is no 0, so the default stays empty. 30 is an entry and is kept.
    struct Case {
        Types type;
        const std::int32_t* values; // enumeration entries, or null
        const wchar_t* text;
        const char* reduced;
    } const cases[] = {
        {OcPrimitiveType::kOcEnumType, withZero, L"59", "d=0"},
        {OcPrimitiveType::kOcEnumType, zeroTwice, L"59", "d=0"},
        {OcPrimitiveType::kOcEnumType, zeroTwice, L"", "d=0"},
        {OcPrimitiveType::kOcEnumType, noZero, L"59", "d="},
        {OcPrimitiveType::kOcEnumType, withZero, L"30", "d=30"},
        {OcPrimitiveType::kOcColor, nullptr, L"300", "d=0"},
        {OcPrimitiveType::kOcNumericI4, nullptr, L"zz", "d="},
    };
    for (const Case& c : cases) {
        OcBaseProperty property;
        property.SetOcPrimitiveType(c.type);
        OcEnumType enumeration;
        if (c.values) {
            // The count applies to both arrays, so each value array must have two entries to match
            // ids.
            enumeration.Set(c.values, ids, 2);
            property.SetPropertyEnumType(&enumeration);
        }
        OcPropertyOverride node;
        // Stored before the node gets its property, so that a text like "59" reaches the reduction
        // instead of being checked here.
        node.SetDefault(c.text);
        node.SetBaseProperty(&property);
        node.ReduceDefaultAndRange(c.type);
        EXPECT_EQ(Narrow(kvoc::test::SettingsText(node)), c.reduced) << Narrow(c.text);
        node.ReduceDefaultAndRange(c.type);
        EXPECT_EQ(Narrow(kvoc::test::SettingsText(node)), c.reduced) << Narrow(c.text);
    }
}

TEST(OverrideEquivalence, SettingsCompareIgnoringCaseAndMissingOnesByTheirEffectiveValues) {
    OcBaseProperty property;
    property.SetOcPrimitiveType(OcPrimitiveType::kOcText);
    kvoc::test::BuiltTree a = BuildTree(L"<d=abc r=-- ro=0 v=1>(<d=x>)", &property);
    kvoc::test::BuiltTree b = BuildTree(L"<d=ABC r=-- ro=0 v=1>(<d=X>)", &property);
    kvoc::test::BuiltTree c = BuildTree(L"<d=abc r=-- ro=1 v=1>(<d=x>)", &property);
    EXPECT_TRUE(a.top->IsEquivalent(b.top.get()));
    EXPECT_TRUE(a.nodes[1]->IsEquivalent(b.nodes[1]));
    // Same own settings, but the read-only they inherit differs.
    EXPECT_FALSE(a.nodes[1]->IsEquivalent(c.nodes[1]));
    // A copy compares by its own settings alone: equivalent while the node
    // inherits nothing that differs.
    OcPropertyOverride copy(*a.top);
    EXPECT_TRUE(copy.IsEquivalent(a.top.get()));
    OcPropertyOverride childCopy(*a.nodes[1]);
    // The original gets its range, read-only and visible settings from the top, while the copy has
    // only d=x and nothing above it to ask.
    EXPECT_FALSE(childCopy.IsEquivalent(a.nodes[1])); // the copy inherits nothing
    // Here the defaults themselves differ, x against abc, so sharing one tree and one property
    // does not make two nodes equivalent.
    EXPECT_FALSE(a.nodes[1]->IsEquivalent(a.top.get()));
    EXPECT_FALSE(a.top->IsEquivalent(nullptr));
}

} // namespace
