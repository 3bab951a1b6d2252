/*
 * Checks how categories tie overrides to inherited properties along a chain of classes, and how
 * the resulting trees are searched, cut, purged, copied and compared. Many tests list free
 * override nodes in lower classes; linking the chain then gives each node its class and parent. A
 * linked node is reachable two ways, through its category's list and through the property's tree,
 * so taking it out of one has to be done with the other in mind. The last test needs no chain, but
 * resource strings loaded under a reference host.
 */
#include "schema/category.h"

#include "host/resource_strings.h"
#include "platform/text.h"
#include "refhost/reference_host.h"
#include "schema/class_def.h"
#include "schema/property_override.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using E = OcPropertyOverride::Error;
using Reason = OcLinkProblem::Reason;

// A chain of classes A > B > C, each with one category "General"; A
// introduces Width (integer). Classes are destroyed lowest first, so that no
// class lists nodes of a tree already destroyed.
class ClassChain : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L"A", L"B", L"C"}) {
            auto cls = std::make_unique<OCClassDef>();
            cls->SetClassname(name);
            if (!classes_.empty())
                cls->SetSuperclass(classes_.back().get());
            cls->GetCategoryCollection().Add(Category(L"General"));
            classes_.push_back(std::move(cls));
        }
        width_ = new OcBaseProperty;
        width_->SetName(L"Width");
        width_->SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
        // Passing the class along makes it the class of Width's root override, which the searches
        // by class depend on.
        General(a())->PropertyCollAdd(width_, true, a());
    }
    // The loop is needed because a vector does not promise in which order its own destructor takes
    // the elements.
    void TearDown() override {
        while (!classes_.empty())
            classes_.pop_back();
    }

    static OcCategory* Category(const wchar_t* name) {
        auto* category = new OcCategory;
        category->SetName(name);
        return category;
    }
    static OcCategory* General(OCClassDef* cls) {
        return cls->GetCategoryCollection().Find(L"General");
    }
    OCClassDef* a() { return classes_[0].get(); }
    OCClassDef* b() { return classes_[1].get(); }
    OCClassDef* c() { return classes_[2].get(); }

    // A free override of Width listed in cls's General category.
    OcPropertyOverride* Override(OCClassDef* cls, const wchar_t* name = L"Width") {
        // In the list but not yet in a tree. LinkChain supplies the class and parent; a test that
        // skips it has to call SetClassDef and AddChild itself.
        auto* node = new OcPropertyOverride;
        node->SetName(name);
        General(cls)->OverrideCollAdd(node);
        return node;
    }

    // Links A, then B, then C as the class linking does: one working
    // category carried down the chain.
    bool LinkChain(std::vector<OcLinkProblem>* problems = nullptr) {
        OcCategory working;
        working.SetName(L"General");
        for (OCClassDef* cls : {a(), b(), c()}) {
            // Connecting comes before appending, so a class's overrides are matched against what
            // the classes above left in working, not against properties the class introduces
            // itself. For Width, A appends its root, B's node goes below that root, and C's goes
            // below B's. The first class that fails ends the run, and those below it stay
            // unlinked.
            if (!General(cls)->ConnectOverrides(&working, cls, problems))
                return false;
            General(cls)->AppendRootPropertyOverrides(&working, cls);
        }
        return true;
    }

    std::vector<std::unique_ptr<OCClassDef>> classes_;
    OcBaseProperty* width_ = nullptr;
};

TEST_F(ClassChain, StoringPropertiesSetsTheirCategoryAndRootClass) {
    OcCategory* general = General(b());
    auto* height = new OcBaseProperty;
    // Index 2 in an empty list grows it to three slots, with nulls in 0 and 1.
    general->PropertyCollSetAtGrow(2, height, true, b());
    EXPECT_EQ(general->PropertyCollGetSize(), 3);
    EXPECT_EQ(general->PropertyCollGetAt(0), nullptr);
    EXPECT_EQ(height->GetCategory(), general);
    ASSERT_NE(height->FindRootPropertyOverride(), nullptr);
    EXPECT_EQ(height->FindRootPropertyOverride()->GetClassDef(), b());
    // With three slots index 5 is out of range, as is 0 in the still empty override list. The
    // growing variant accepts indexes past the end but not negative ones.
    EXPECT_THROW(general->PropertyCollSetAt(5, height, false, nullptr), std::invalid_argument);
    EXPECT_THROW(general->OverrideCollSetAt(0, nullptr), std::invalid_argument);
    EXPECT_THROW(general->OverrideCollSetAtGrow(-1, nullptr), std::invalid_argument);

    height->SetName(L"Height");
    EXPECT_EQ(general->FindBasePropertyByName(L"HEIGHT"), height);
    EXPECT_EQ(general->FindBasePropertyByName(L"Depth"), nullptr);
    general->OverrideCollSetAtGrow(1, height->GetRootPropertyOverride());
    EXPECT_EQ(general->FindPropOverrideByName(L"height"), height->GetRootPropertyOverride());
    general->OverrideCollRemoveAt(1);

    CStringArray id;
    height->GetId(id);
    EXPECT_TRUE(general->MatchId(id));
    // Ids compare exactly, unlike the searches by name above, where HEIGHT finds Height.
    id.SetAt(1, L"general");
    EXPECT_FALSE(general->MatchId(id));
}

TEST_F(ClassChain, LinkingBuildsTheTreeDownTheChain) {
    OcPropertyOverride* atB = Override(b());
    OcPropertyOverride* atC = Override(c(), L"WIDTH");
    ASSERT_TRUE(LinkChain());
    OcPropertyOverride* root = width_->GetRootPropertyOverride();
    EXPECT_EQ(atB->GetParent(), root);
    // The parent is the nearest node above, B's, and not the root; WIDTH matched although its case
    // differs.
    EXPECT_EQ(atC->GetParent(), atB);
    EXPECT_EQ(atB->GetClassDef(), b());
    EXPECT_EQ(atC->GetBaseProperty(), width_);
}

TEST_F(ClassChain, LinkFailuresAreReported) {
    struct Case {
        const char* name;
        const wchar_t* overrideName;
        const wchar_t* settings; // a range text, or null
        Reason reason;
        E error;
    };
    // The first row fails before the tree is asked, hence NoError: nothing above is called Height.
    // In the second the name is found, but the tree turns the node down because the range [4,6]
    // leaves out the default that applies, and its error is passed on.
    const Case cases[] = {
        {"no inherited property", L"Height", nullptr, Reason::NoInheritedProperty, E::NoError},
        {"refused by the tree", L"Width", L"[4,6]", Reason::Refused, E::DefaultNotInRange},
    };
    for (const Case& k : cases) {
        OcPropertyOverride* node = Override(b(), k.overrideName);
        if (k.settings)
            node->SetRange(false, k.settings);
        std::vector<OcLinkProblem> problems;
        EXPECT_FALSE(LinkChain(&problems)) << k.name;
        ASSERT_EQ(problems.size(), 1u) << k.name;
        EXPECT_EQ(problems[0].className, L"B") << k.name;
        EXPECT_EQ(problems[0].categoryName, L"General") << k.name;
        EXPECT_EQ(problems[0].propertyName, k.overrideName) << k.name;
        EXPECT_EQ(problems[0].reason, k.reason) << k.name;
        EXPECT_EQ(problems[0].error, k.error) << k.name;
        EXPECT_TRUE(node->IsFree()) << k.name;
        // Taken out of the list before it is deleted; the next row also expects index 0 to be its
        // own node.
        General(b())->OverrideCollRemoveAt(0);
        delete node;
    }

    // Nothing to link links against anything, even nothing.
    OcCategory empty;
    EXPECT_TRUE(General(a())->ConnectOverrides(nullptr, a()));
    EXPECT_TRUE(General(a())->ConnectOverrides(&empty, a()));
    Override(b());
    std::vector<OcLinkProblem> problems;
    EXPECT_FALSE(General(b())->ConnectOverrides(&empty, b(), &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].reason, Reason::NoInheritedProperty);
}

TEST_F(ClassChain, ARePropertyWithTheSameNameClashesInsteadOfLinkingTwice) {
    // B introduces its own Width; C's override would match A's and B's.
    auto* again = new OcBaseProperty;
    again->SetName(L"Width");
    again->SetOcPrimitiveType(OcPrimitiveType::kOcNumericI4);
    General(b())->PropertyCollAdd(again, true, b());
    OcPropertyOverride* atC = Override(c());
    std::vector<OcLinkProblem> problems;
    // At C's turn the working category holds both roots called Width. C's node goes below the
    // first, A's, and the second match is then reported as a clash.
    EXPECT_FALSE(LinkChain(&problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].reason, Reason::Clash);
    EXPECT_EQ(problems[0].className, L"C");
    // Linked once, below the first entry; the other tree has no child.
    EXPECT_EQ(atC->GetParent(), width_->GetRootPropertyOverride());
    EXPECT_EQ(again->GetRootPropertyOverride()->GetFirstChild(), nullptr);

    // Linking it again below the same node changes nothing; below another
    // node it is a clash, and changes nothing either.
    OcCategory same;
    same.OverrideCollAdd(width_->GetRootPropertyOverride());
    problems.clear();
    EXPECT_TRUE(General(c())->ConnectOverrides(&same, c(), &problems));
    EXPECT_TRUE(problems.empty());
    OcCategory other;
    other.OverrideCollAdd(again->GetRootPropertyOverride());
    EXPECT_FALSE(General(c())->ConnectOverrides(&other, c(), &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].reason, Reason::Clash);
    EXPECT_EQ(atC->GetParent(), width_->GetRootPropertyOverride());
    EXPECT_EQ(again->GetRootPropertyOverride()->GetFirstChild(), nullptr);
}

TEST_F(ClassChain, NewChildForFindsOrMakesTheNodeOfAClass) {
    OcPropertyOverride* atC = Override(c());
    ASSERT_TRUE(LinkChain());
    OcPropertyOverride* root = width_->GetRootPropertyOverride();
    OcPropertyOverride* found = nullptr;
    EXPECT_EQ(root->NewChildFor(a(), &found), E::NoError);
    EXPECT_EQ(found, root);
    EXPECT_EQ(root->NewChildFor(c(), &found), E::NoError);
    EXPECT_EQ(found, atC);

    // B lies between A's root and C's node: its new node takes C's over.
    OcPropertyOverride* atB = nullptr;
    ASSERT_EQ(root->NewChildFor(b(), &atB), E::NoError);
    EXPECT_EQ(atB->GetParent(), root);
    EXPECT_EQ(atB->GetClassDef(), b());
    // No flags means the new node sets nothing itself, so C's node still inherits what the root
    // gives.
    EXPECT_EQ(atB->GetFlags(), 0u);
    EXPECT_EQ(atC->GetParent(), atB);
    EXPECT_EQ(root->GetFirstChild(), atB);
    EXPECT_EQ(atB->GetNextSibling(), nullptr);

    OCClassDef other;
    found = nullptr;
    // The class must be the node's own or one below it: A lies above C, and other is not in the
    // chain. The result pointer was reset to null to show that a failed call hands out nothing.
    EXPECT_EQ(atC->NewChildFor(a(), &found), E::NotInHierarchy);
    EXPECT_EQ(root->NewChildFor(&other, &found), E::NotInHierarchy);
    EXPECT_EQ(root->NewChildFor(nullptr, &found), E::NotInHierarchy);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ClassChain, ChainSearches) {
    OcPropertyOverride* atB = Override(b());
    ASSERT_TRUE(LinkChain());
    OcPropertyOverride* root = width_->GetRootPropertyOverride();
    // The number passed with the chain is how many entries count, from the front. Only A and B
    // have nodes for Width; C has none.
    OCClassDef* chain[] = {a(), b(), c()};
    EXPECT_TRUE(root->IsInDefChain(chain, 1));
    EXPECT_FALSE(atB->IsInDefChain(chain, 1));
    EXPECT_FALSE(root->IsInDefChain(chain, 0));
    // Three entries reach down to B's node, the lowest there is; one entry reaches only the root.
    // With true the starting node itself is left out, so one entry gives null, while the highest
    // of three is B's node.
    EXPECT_EQ(root->LowestInDefChain(chain, 3, false), atB);
    EXPECT_EQ(root->LowestInDefChain(chain, 1, false), root);
    EXPECT_EQ(root->LowestInDefChain(chain, 1, true), nullptr);
    EXPECT_EQ(root->HighestInDefChain(chain, 3, false), root);
    EXPECT_EQ(root->HighestInDefChain(chain, 3, true), atB);
    EXPECT_EQ(root->HighestInDefChain(chain, 1, true), nullptr);
    EXPECT_TRUE(root->AnySubtreeInDefChain(chain, 2, true));
    // From B's place in the chain on, C has no node of its own.
    EXPECT_FALSE(atB->AnySubtreeInDefChain(chain + 1, 2, true));
    EXPECT_EQ(atB->LowestInDefChain(chain + 1, 2, false), atB);
}

TEST_F(ClassChain, DetachingAClassCutsItsNodesOffTheTreeAbove) {
    OcPropertyOverride* atC = Override(c());
    ASSERT_TRUE(LinkChain());
    OcPropertyOverride* root = width_->GetRootPropertyOverride();
    atC->Detach(c()); // C's node hangs below A's: the parent is above C
    EXPECT_EQ(atC->GetParent(), nullptr);
    EXPECT_TRUE(atC->IsFree());
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    ASSERT_EQ(root->AddChild(atC), E::NoError);
    atC->Detach(a()); // no node lies above A: nothing to cut
    EXPECT_EQ(atC->GetParent(), root);
    OCClassDef other;
    atC->Detach(&other);
    atC->Detach(nullptr);
    EXPECT_EQ(atC->GetParent(), root);
}

TEST_F(ClassChain, DetachingAPropertyTakesEveryNodeOutOfTheLists) {
    OcPropertyOverride* atB = Override(b());
    OcPropertyOverride* atC = Override(c());
    // B's override sits in a category whose name is not the property's.
    General(b())->OverrideCollRemoveAt(0);
    b()->GetCategoryCollection().Add(Category(L"Other"));
    b()->GetCategoryCollection().Find(L"Other")->OverrideCollAdd(atB);
    OcPropertyOverride* root = width_->GetRootPropertyOverride();
    // LinkChain visits only the General categories, so the node in Other would be missed; class
    // and parent are set by hand for both nodes.
    atB->SetClassDef(b());
    ASSERT_EQ(root->AddChild(atB), E::NoError);
    atC->SetClassDef(c());
    ASSERT_EQ(atB->AddChild(atC), E::NoError);

    // Detach has to find B's node in Other although the property's category is General; going by
    // the category name alone would leave it listed.
    width_->Detach();
    EXPECT_EQ(General(a())->PropertyCollGetSize(), 0);
    EXPECT_EQ(b()->GetCategoryCollection().Find(L"Other")->OverrideCollGetSize(), 0);
    EXPECT_EQ(General(c())->OverrideCollGetSize(), 0); // below the missing category too
    EXPECT_EQ(atC->GetParent(), atB);                  // the tree itself is kept
    // No list refers to the tree now, so the property can go before the classes without leaving
    // stale nodes for TearDown.
    delete width_;
}

TEST_F(ClassChain, PurgeHandsChildrenUpAndTheWalkMovesOnOverWhatStays) {
    Override(b()); // sets nothing: purged and destroyed
    OcPropertyOverride* atC = Override(c());
    ASSERT_TRUE(LinkChain());
    OcPropertyOverride* root = width_->GetRootPropertyOverride();
    // A's own second child, so that the handed-up children come after it.
    auto* sibling = new OcPropertyOverride;
    sibling->SetReadOnly(false, true);
    OCClassDef d;
    d.SetClassname(L"D");
    d.SetSuperclass(a());
    sibling->SetClassDef(&d);
    ASSERT_EQ(root->AddChild(sibling), E::NoError);
    // A free entry that sets nothing, and an empty slot: both stay.
    auto free = std::make_unique<OcPropertyOverride>();
    General(b())->OverrideCollAdd(free.get());
    General(b())->OverrideCollSetAtGrow(3, nullptr);
    // Before the call the list is B's node, the free one, null, null. Removing the first moves the
    // others down one, so the walk has to look at index 0 again or it would pass over an entry. In
    // the tree, C's node ends up behind the existing sibling.
    General(b())->PurgeOverrides();

    EXPECT_EQ(General(b())->OverrideCollGetSize(), 3);
    EXPECT_EQ(General(b())->OverrideCollGetAt(0), free.get());
    EXPECT_EQ(root->GetFirstChild(), sibling);
    EXPECT_EQ(sibling->GetNextSibling(), atC);
    EXPECT_EQ(atC->GetParent(), root);
    // The unique_ptr owns this node, so the category must not list it any more when both are
    // destroyed.
    General(b())->OverrideCollRemoveAt(0);

    // A node that sets something is not purged.
    atC->SetVisible(false, false);
    EXPECT_FALSE(atC->Purge(General(c())));
    // The class D is a local and dies before TearDown, so the node that points to it leaves the
    // tree first.
    root->RemoveChildLink(sibling);
    delete sibling;
}

TEST_F(ClassChain, CopiesAndEquivalence) {
    OcPropertyOverride* atB = Override(b());
    ASSERT_TRUE(LinkChain());
    ASSERT_EQ(atB->SetDefault(L"3"), E::NoError);

    OcCategoryCollection copies;
    ASSERT_TRUE(copies.DeepCopy(b()->GetCategoryCollection(), b()));
    ASSERT_EQ(copies.GetSize(), 1);
    OcCategory* copy = copies.GetCategory(0);
    ASSERT_EQ(copy->OverrideCollGetSize(), 1);
    OcPropertyOverride* copied = copy->OverrideCollGetAt(0);
    EXPECT_NE(copied, atB);
    EXPECT_TRUE(copied->IsFree());
    EXPECT_EQ(copied->GetClassDef(), nullptr);
    // Unlinked, the copy inherits nothing: equivalent once linked alike.
    EXPECT_FALSE(copy->IsEquivalent(General(b())));
    // Under the same root the copy inherits the same values as B's node, so only their own
    // settings, here the default 3, are left to compare.
    ASSERT_EQ(width_->GetRootPropertyOverride()->AddChild(copied), E::NoError);
    EXPECT_TRUE(copy->IsEquivalent(General(b())));
    width_->GetRootPropertyOverride()->RemoveChildLink(copied);
    delete copied;
    copies.DeleteCategories();

    // A's category with its property.
    ASSERT_TRUE(copies.DeepCopy(a()->GetCategoryCollection(), a()));
    OcCategory* copyA = copies.GetCategory(0);
    ASSERT_EQ(copyA->PropertyCollGetSize(), 1);
    OcBaseProperty* copiedWidth = copyA->PropertyCollGetAt(0);
    EXPECT_EQ(copiedWidth->GetCategory(), copyA);
    EXPECT_EQ(copiedWidth->GetRootPropertyOverride()->GetClassDef(), a());
    EXPECT_TRUE(copyA->IsEquivalent(General(a())));
    // Empty slots are not counted.
    General(a())->PropertyCollSetAtGrow(2, nullptr, false, nullptr);
    // A's list now has three slots, Width and two nulls, against one in the copy.
    EXPECT_TRUE(copyA->IsEquivalent(General(a())));
    copiedWidth->SetCreatable(true);
    EXPECT_FALSE(copyA->IsEquivalent(General(a())));
    copyA->Cleanup();

    // The collection test is one-sided.
    OcCategoryCollection more;
    more.Add(Category(L"general"));
    more.Add(Category(L"Extra"));
    OcCategoryCollection one;
    one.Add(Category(L"GENERAL"));
    // Each category of the receiver needs a partner of the same name in the argument; extra ones
    // there are ignored. GENERAL finds general, but Extra finds nothing the other way round.
    EXPECT_TRUE(one.IsEquivalent(more));
    EXPECT_FALSE(more.IsEquivalent(one));
    one.DeleteCategories();
    more.DeleteCategories();
    copies.DeleteCategories();
}

TEST_F(ClassChain, WorkingCopiesShareTheOverrides) {
    OcPropertyOverride* atB = Override(b());
    OcCategoryCollection working;
    ASSERT_TRUE(working.CopycatsShareOverrides(b()->GetCategoryCollection()));
    ASSERT_EQ(working.GetSize(), 1);
    OcCategory* copy = working.GetCategory(0);
    EXPECT_EQ(copy->GetName(), L"General");
    EXPECT_EQ(copy->PropertyCollGetSize(), 0);
    EXPECT_EQ(copy->OverrideCollGetAt(0), atB);
    EXPECT_EQ(working.Find(L"GENERAL"), copy);
    EXPECT_EQ(working.Find(L"Other"), nullptr);
    working.DeleteCategories(); // the shared override survives
    EXPECT_EQ(General(b())->OverrideCollGetAt(0), atB);
}

TEST(Category, VersionOneColoursAndListsConvert) {
    kvoc::refhost::ScopedReferenceHost host;
    kvoc::LoadResourceStrings();
    // The rows below take their names from these strings, so with none loaded they would test
    // nothing.
    ASSERT_FALSE(kvoc::GeneralCategoryName().empty());
    struct Case {
        const char* name;
        std::wstring category;
        std::wstring property;
        OcPrimitiveType::Types type;
        OcPrimitiveType::Types expected;
    };
    const std::wstring& general = kvoc::GeneralCategoryName();
    const std::wstring& colour = kvoc::ColorPropertyName();
    // Both names have to fit for a colour to convert: the colour property in the general category,
    // or the pattern fill pair. One name alone is not enough, as the rows with Elsewhere and Tint
    // show. The last row has no enumeration to turn into and ends without a type.
    const Case cases[] = {
        {"general colour", general, colour, OcPrimitiveType::kOcColor,
         OcPrimitiveType::kOcTrueColor},
        {"general colour in other case", kvoc::FoldCase(general), kvoc::FoldCase(colour),
         OcPrimitiveType::kOcColor, OcPrimitiveType::kOcTrueColor},
        {"colour elsewhere", L"Elsewhere", colour, OcPrimitiveType::kOcColor,
         OcPrimitiveType::kOcColor},
        {"pattern fill colour", L"Pattern", L"Pattern Fill Color", OcPrimitiveType::kOcColor,
         OcPrimitiveType::kOcTrueColor},
        {"other general colour", general, L"Tint", OcPrimitiveType::kOcColor,
         OcPrimitiveType::kOcColor},
        {"dynamic list without enumeration", L"Any", L"List", OcPrimitiveType::kOcDynamicList,
         OcPrimitiveType::kOcNoType},
    };
    for (const Case& c : cases) {
        OcCategory category;
        category.SetName(c.category);
        auto* property = new OcBaseProperty;
        property->SetName(c.property);
        property->SetOcPrimitiveType(c.type);
        category.PropertyCollAdd(property, true, nullptr);
        // Leaves nulls in slots 1 and 2, which the conversion has to step over.
        category.PropertyCollSetAtGrow(2, nullptr, false, nullptr);
        category.ConvertV1ToV2();
        EXPECT_EQ(property->GetOcPrimitiveType(), c.expected) << c.name;
        category.Cleanup();
    }
    // The loaded strings are not tied to this test's objects, so they are reset here before other
    // tests in the same run can see them.
    kvoc::ResetResourceStrings();
}

} // namespace
