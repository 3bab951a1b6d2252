// Random hierarchies: linking, deep copies and random edits keep every
// override tree within its four rules.
#include "tests/schema/random_project.h"

#include "platform/oleauto.h"
#include "ranges/primitive_range.h"
#include "refhost/reference_host.h"
#include "schema/property_iterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using E = OcPropertyOverride::Error;
using kvoc::testing::MakeRandomProject;
using kvoc::testing::RandomProjectOptions;

// The caller owns the range. CheckRules and IsMember dereference the result at once, so the text
// has to be one that parses as an integer range, such as "[-990,990]".
std::unique_ptr<OcPrimitiveRange> Range(const std::wstring& text) {
    return std::unique_ptr<OcPrimitiveRange>(
        OcPrimitiveRange::MakeRangeFromString(OcPrimitiveType::kOcNumericI4, nullptr, text));
}

// The value goes through std::stoi, which throws on text that does not start with a number, so
// this works only for the integer defaults of these projects.
bool IsMember(const std::wstring& rangeText, const std::wstring& value) {
    VARIANT variant;
    variant.vt = VT_I4;
    variant.lVal = std::stoi(value);
    return Range(rangeText)->IsMember(&variant);
}

// The four rules at node, whose parent's effective values are given (none
// for a root). Appends a description of each broken rule.
void CheckRules(const OcPropertyOverride& node, std::vector<std::wstring>& broken) {
    // A root has no parent, so the first three rules are skipped for it and only the fourth
    // applies.
    const OcPropertyOverride* parent = node.GetParent();
    const std::wstring where = node.GetName() + L"@" + node.GetClassDef()->GetClassname();
    // One variable serves both nodes of a rule: the && chain tests the node's value before the
    // parent's call overwrites it, so the operands must keep their order.
    bool value = false;
    // Rule 1: a node may not set read-only back to false under a parent that is effectively
    // read-only.
    if (parent != nullptr && node.IsSetReadOnly() && node.GetReadOnly(value) && !value &&
        parent->GetReadOnly(value) && value)
        broken.push_back(L"1 " + where);
    // Rule 2 is the mirror image: a node may not set itself visible under a parent that is
    // effectively hidden.
    if (parent != nullptr && node.IsSetVisible() && node.GetVisible(value) && value &&
        parent->GetVisible(value) && !value)
        broken.push_back(L"2 " + where);
    std::wstring range, parentRange, defaultText;
    // Rule 3: a node's own range lies within the parent's effective one. [-980,980] under
    // [-990,990] passes, [-1000,1000] does not.
    if (parent != nullptr && node.IsSetRange() && parent->GetRange(parentRange) &&
        node.GetRange(range) && !(*Range(range) <= *Range(parentRange)))
        broken.push_back(L"3 " + where);
    // Rule 4 asks for effective values, not for what the node sets, so a node that sets only a
    // range is still checked against the default it inherits. The range is read again because rule
    // 3 may have stopped before filling it.
    if (node.GetRange(range) && node.GetDefault(defaultText) && !IsMember(range, defaultText))
        broken.push_back(L"4 " + where);
}

// Every node of every tree of the project.
std::vector<std::wstring> BrokenRules(const OcClassProject& project) {
    std::vector<std::wstring> broken;
    // Nodes high in a tree are reached again from each class below them, so one broken rule can be
    // listed several times. Callers only compare the list with an empty one.
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        OcPropertyIterator iterator;
        iterator.Init(project.GetClassDefAt(i));
        for (OcPropertyOverride* node = nullptr; iterator.Next(&node);) {
            // The applying node and every node up its tree.
            for (const OcPropertyOverride* up = node; up != nullptr; up = up->GetParent())
                CheckRules(*up, broken);
        }
    }
    return broken;
}

// What a refused edit must leave: every node of a tree with its settings.
using Snapshot = std::vector<std::tuple<const OcPropertyOverride*, const OcPropertyOverride*,
                                        std::uint32_t, std::wstring, std::wstring, bool, bool>>;
Snapshot Take(const OcPropertyOverride* root) {
    Snapshot snapshot;
    // The walk uses a stack of its own and visits an unchanged tree in the same order each time,
    // so two snapshots can be compared entry by entry. The node and parent pointers make a
    // replaced or moved node count as a change.
    std::vector<const OcPropertyOverride*> stack{root};
    while (!stack.empty()) {
        const OcPropertyOverride* node = stack.back();
        stack.pop_back();
        std::wstring range, defaultText;
        bool readOnly = false, visible = false;
        node->GetRange(range);
        node->GetDefault(defaultText);
        node->GetReadOnly(readOnly);
        node->GetVisible(visible);
        snapshot.emplace_back(node, node->GetParent(), node->GetFlags(), range, defaultText,
                              readOnly, visible);
        for (const OcPropertyOverride* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            stack.push_back(c);
    }
    return snapshot;
}

const OcPropertyOverride* RootOf(const OcPropertyOverride* node) {
    while (node->GetParent() != nullptr)
        node = node->GetParent();
    return node;
}

// One random validated edit of the node; answers its error.
E RandomEdit(OcPropertyOverride& node, std::mt19937& random) {
    // Answers 0 to count - 1, so count must be positive.
    const auto pick = [&random](int count) { return static_cast<int>(random() % count); };
    const auto bound = [&] { return std::to_wstring(pick(1200)); };
    switch (pick(5)) {
    case 0:
        return node.SetReadOnly(pick(2) == 0, pick(2) == 0);
    case 1:
        return node.SetVisible(pick(2) == 0, pick(2) == 0);
    case 2:
        // Defaults run from -1200 to 1199, beyond the widest range a random project sets,
        // [-1000,1000], so that both accepted and refused edits occur.
        return node.SetDefault(std::to_wstring(pick(2400) - 1200));
    case 3:
        // Both bounds are drawn from 0 to 1199 and the lower is negated, as in "[-37,512]", so the
        // range is never reversed.
        return node.SetRange(pick(2) == 0, L"[-" + bound() + L"," + bound() + L"]");
    default:
        // Default and range are drawn independently: 50 with "[-700,20]" does not fit together,
        // while 50 with "[-700,80]" does.
        return node.SetDefaultAndRange(pick(2) == 0, std::to_wstring(pick(200) - 100),
                                       L"[-" + bound() + L"," + bound() + L"]");
    }
}

class RandomProjectTest : public ::testing::TestWithParam<unsigned> {
protected:
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_P(RandomProjectTest, LinkedCopiedAndEditedProjectsKeepTheRules) {
    std::mt19937 random(GetParam());
    RandomProjectOptions options;
    options.classes = 50 + static_cast<int>(random() % 250);
    std::unique_ptr<OcClassProject> project = MakeRandomProject(random, options);
    ASSERT_TRUE(project->ResolveClassHierarchy());
    ASSERT_TRUE(project->ConnectOverrides()) << project->GetLinkProblems().size();
    EXPECT_EQ(BrokenRules(*project), std::vector<std::wstring>{});

    OcClassProject* raw = nullptr;
    ASSERT_TRUE(project->DeepCopy(&raw));
    // Owned from here on, so that a failing ASSERT below does not leak the copy.
    std::unique_ptr<OcClassProject> copy(raw);
    ASSERT_EQ(copy->GetNumberOfClassDefs(), project->GetNumberOfClassDefs());
    for (INT_PTR i = 0; i < project->GetNumberOfClassDefs(); ++i)
        EXPECT_TRUE(project->GetClassDefAt(i)->IsEquivalent(copy->GetClassDefAt(i))) << i;

    for (int edit = 0; edit < 300; ++edit) {
        OCClassDef* cls = copy->GetClassDefAt(random() % copy->GetNumberOfClassDefs());
        OcPropertyIterator iterator;
        iterator.Init(cls);
        std::vector<OcPropertyOverride*> effective;
        for (OcPropertyOverride* node = nullptr; iterator.Next(&node);)
            effective.push_back(node);
        if (effective.empty())
            continue;
        CStringArray id;
        effective[random() % effective.size()]->GetBaseProperty()->GetId(id);
        OcPropertyOverride* node = nullptr;
        // The iterated node may belong to an ancestor. The edit goes to the node that
        // InsertOverride answers for this class.
        ASSERT_EQ(cls->InsertOverride(id, &node), E::NoError);
        // Taken after the insertion, which may itself change the tree, so that a refused edit
        // alone has to leave no trace.
        const Snapshot before = Take(RootOf(node));
        const E error = RandomEdit(*node, random);
        if (error == E::NoError)
            ASSERT_EQ(BrokenRules(*copy), std::vector<std::wstring>{}) << "edit " << edit;
        else
            ASSERT_EQ(Take(RootOf(node)), before) << "edit " << edit << " error " << error;
        // Purging comes after the checks, as node is not used again once the class has been
        // purged.
        if (random() % 10 == 0)
            cls->Purge();
    }
    // The source is untouched by the edits of its copy.
    EXPECT_EQ(BrokenRules(*project), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomProjectTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

} // namespace
