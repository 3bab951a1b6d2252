/*
 * Checks the walk over a class's properties and the lookup by id on a three-class inheritance
 * chain built in memory. SetUp creates the classes, keeps pointers to the nodes the tests expect
 * and links the project. The tests compare node pointers rather than names, so returning an
 * overridden node in place of the override that applies is caught.
 */
#include "schema/property_iterator.h"

#include "refhost/reference_host.h"
#include "tests/schema/random_project.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvoc::testing::ProjectBuilder;

// A > B > C. A introduces Width (General) and Depth (Size); B overrides
// Width; C has a category holding only an override of Depth and an empty
// category.
class IteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = build_.Class(L"A");
        b_ = build_.Class(L"B", L"A");
        c_ = build_.Class(L"C", L"B");
        width_ = ProjectBuilder::Property(a_, L"General", L"Width");
        depth_ = ProjectBuilder::Property(a_, L"Size", L"Depth");
        bWidth_ = ProjectBuilder::Override(b_, L"General", L"Width");
        bWidth_->SetVisible(false, false);
        ProjectBuilder::Category(c_, L"Empty");
        cDepth_ = ProjectBuilder::Override(c_, L"Size", L"Depth");
        cDepth_->SetReadOnly(false, true);
        // A fatal failure in SetUp keeps the test body from running, so no test walks an unlinked
        // project.
        ASSERT_TRUE(build_.Link());
    }

    static std::vector<OcPropertyOverride*> Walk(OcPropertyIterator& iterator) {
        std::vector<OcPropertyOverride*> nodes;
        for (OcPropertyOverride* node = nullptr; iterator.Next(&node);)
            nodes.push_back(node);
        return nodes;
    }
    static std::vector<OcPropertyOverride*> Walk(OCClassDef* cls) {
        OcPropertyIterator iterator;
        // The result is dropped: for a class with nothing to walk, the first Next fails and the
        // list stays empty.
        iterator.Init(cls);
        return Walk(iterator);
    }
    static CStringArray Id(const wchar_t* property, const wchar_t* category) {
        CStringArray id;
        id.Add(property);
        id.Add(category);
        return id;
    }

    // Declaration order matters: the builder holds the project, and the host is destroyed last,
    // after both.
    kvoc::refhost::ScopedReferenceHost host_;
    OcClassProject project_;
    ProjectBuilder build_{project_};
    OCClassDef* a_ = nullptr;
    OCClassDef* b_ = nullptr;
    OCClassDef* c_ = nullptr;
    OcBaseProperty* width_ = nullptr;
    OcBaseProperty* depth_ = nullptr;
    OcPropertyOverride* bWidth_ = nullptr;
    OcPropertyOverride* cDepth_ = nullptr;
};

TEST_F(IteratorTest, EachPropertyIsGivenOnceAsTheNodeThatApplies) {
    using Nodes = std::vector<OcPropertyOverride*>;
    EXPECT_EQ(Walk(a_),
              (Nodes{width_->GetRootPropertyOverride(), depth_->GetRootPropertyOverride()}));
    // Width, though introduced first, comes second: B's node replaces A's and is met at B, after
    // what still comes from A.
    EXPECT_EQ(Walk(b_), (Nodes{depth_->GetRootPropertyOverride(), bWidth_}));
    EXPECT_EQ(Walk(c_), (Nodes{bWidth_, cDepth_}));
}

TEST_F(IteratorTest, GetAtFindsTheApplyingNodeByExactId) {
    OcPropertyIterator iterator;
    iterator.Init(c_);
    EXPECT_EQ(iterator.GetAt(Id(L"Width", L"General")), bWidth_);
    EXPECT_EQ(iterator.GetAt(Id(L"Depth", L"Size")), cDepth_);
    EXPECT_EQ(iterator.GetAt(Id(L"Width", L"general")), nullptr);
    EXPECT_EQ(iterator.GetAt(Id(L"width", L"General")), nullptr);
    EXPECT_EQ(iterator.GetAt(CStringArray()), nullptr);
    // Calling Init again moves the same iterator to another class, so the id that gave B's
    // override now gives A's root node.
    iterator.Init(a_);
    EXPECT_EQ(iterator.GetAt(Id(L"Width", L"General")), width_->GetRootPropertyOverride());
}

TEST_F(IteratorTest, AClassWithoutCategoriesHasNothingToWalk) {
    OCClassDef lonely;
    OcPropertyIterator iterator;
    OcPropertyOverride* node = nullptr;
    EXPECT_FALSE(iterator.Next(&node)); // before Init
    EXPECT_FALSE(iterator.Init(&lonely));
    EXPECT_FALSE(iterator.Next(&node));
    EXPECT_EQ(node, nullptr);
    EXPECT_FALSE(iterator.Init(nullptr));
}

TEST_F(IteratorTest, CopiesWalkOnTheirOwn) {
    auto first = std::make_unique<OcPropertyIterator>();
    first->Init(c_);
    OcPropertyOverride* node = nullptr;
    ASSERT_TRUE(first->Next(&node));
    OcPropertyIterator second;
    // The copy takes over the position as well: one node is already consumed, so its next one is
    // the second and last.
    second = *first;
    // Destroying the source first shows that the copy needs nothing the source owned.
    first.reset();
    ASSERT_TRUE(second.Next(&node));
    EXPECT_EQ(node, cDepth_);
    EXPECT_FALSE(second.Next(&node));
    ASSERT_TRUE(second.Init()); // again from the start
    EXPECT_EQ(Walk(second).size(), 2u);
}

} // namespace
