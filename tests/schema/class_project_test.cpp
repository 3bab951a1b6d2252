/*
 * Tests a class project end to end: resolving superclass names into a hierarchy, linking property
 * overrides down it, reporting what fails, keeping enumerations, deleting classes and copying. A
 * typical test adds classes by name through a builder, resolves the hierarchy, connects the
 * overrides, then reads the links or the problem list. Overrides are linked along superclass
 * links, so resolving has to come before connecting. Where a test expects failure, it also checks
 * the state left behind, because a project with unresolved names or refused overrides must still
 * be walkable and destroyable.
 */
#include "schema/class_project.h"

#include "platform/text.h"
#include "refhost/reference_host.h"
#include "schema/property_iterator.h"
#include "tests/schema/random_project.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using E = OcPropertyOverride::Error;
using Reason = OcLinkProblem::Reason;
using kvoc::testing::ProjectBuilder;

// Gives each test a fresh project and a builder that fills it. The members are constructed in
// declaration order and destroyed in reverse, so the host outlives the project, and the project
// exists before the builder is bound to it.
class ProjectTest : public ::testing::Test {
protected:
    // Filters the link problems by reason. The names come back sorted, so callers don't depend on
    // report order, and a class reported twice appears twice.
    std::vector<std::wstring> ProblemClasses(Reason reason) const {
        std::vector<std::wstring> names;
        for (const OcLinkProblem& problem : project_.GetLinkProblems())
            if (problem.reason == reason)
                names.push_back(problem.className);
        std::sort(names.begin(), names.end());
        return names;
    }

    kvoc::refhost::ScopedReferenceHost host_;
    OcClassProject project_;
    ProjectBuilder build_{project_};
};

TEST_F(ProjectTest, ANewProjectIsEmptyVersionTwo) {
    EXPECT_EQ(project_.GetVersion(), L"2.0");
    EXPECT_EQ(project_.GetNumberOfClassDefs(), 0);
    EXPECT_EQ(project_.GetCountOfEnums(), 0);
    EXPECT_EQ(project_.GetLCID(), L"1033");
    EXPECT_TRUE(std::all_of(project_.GetLCID().begin(), project_.GetLCID().end(), iswdigit));
    // An index past the end answers null, while a negative one throws. The loops over a project
    // therefore stay within the count or test for null.
    EXPECT_EQ(project_.GetClassDefAt(0), nullptr);
    EXPECT_THROW(project_.GetClassDefAt(-1), std::invalid_argument);
    // With nothing to resolve or link, both steps succeed; an empty project is not an error.
    EXPECT_TRUE(project_.ResolveClassHierarchy());
    EXPECT_TRUE(project_.ConnectOverrides());
}

TEST_F(ProjectTest, ResolvingGivesLevelsWhateverTheOrder) {
    // Subclasses are added before their superclasses, so a superclass name can't be resolved at
    // the moment its class is added. Resolving has to wait until the classes are present.
    build_.Class(L"Door", L"Opening");
    build_.Class(L"Opening", L"Element");
    build_.Class(L"Element");
    ASSERT_TRUE(project_.ResolveClassHierarchy());
    // The level counts superclass steps: Door to Opening to Element is two. The lower-case name
    // also shows that FindClassDef ignores case.
    EXPECT_EQ(project_.FindClassDef(L"door")->GetLevel(), 2);
    EXPECT_EQ(project_.FindClassDef(L"Opening")->GetLevel(), 1);
    EXPECT_EQ(project_.FindClassDef(L"Door")->GetSuperclass(), project_.FindClassDef(L"Opening"));
    EXPECT_TRUE(project_.ResolveClassHierarchy()); // again: nothing changes
    // Door has no sibling after the second resolve, so resolving again did not attach it below
    // Opening a second time.
    EXPECT_EQ(project_.FindClassDef(L"Opening")->GetFirstSubclass()->GetNextSibling(), nullptr);
}

TEST_F(ProjectTest, AnUnknownOrMiscasedSuperclassNameFailsAndIsNamed) {
    build_.Class(L"Element");
    // The superclass name differs from Element only in case. Superclass names must match exactly,
    // although FindClassDef, used at the end of this test, ignores case.
    build_.Class(L"Wall", L"element");
    EXPECT_FALSE(project_.ResolveClassHierarchy());
    EXPECT_EQ(ProblemClasses(Reason::UnknownSuperclass), std::vector<std::wstring>{L"Wall"});
    EXPECT_NE(project_.FindClassDef(L"element"), nullptr);
}

TEST_F(ProjectTest, SuperclassCyclesFailCleanlyNamingTheirClasses) {
    // In the second case A names C, C names B and B names A, which closes the cycle. D hangs below
    // C without being on the cycle, and E is a plain root, so neither may be named.
    struct Case {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> classes;
        std::vector<std::wstring> onCycle;
    } const cases[] = {
        {{{L"A", L"B"}, {L"B", L"A"}}, {L"A", L"B"}},
        {{{L"A", L"C"}, {L"B", L"A"}, {L"C", L"B"}, {L"D", L"C"}, {L"E", L""}}, {L"A", L"B", L"C"}},
    };
    // Each case needs its own project, since the cases reuse class names and would otherwise mix.
    for (const Case& c : cases) {
        OcClassProject project;
        ProjectBuilder build(project);
        for (const auto& [name, superclass] : c.classes)
            build.Class(name, superclass);
        EXPECT_FALSE(project.ResolveClassHierarchy()) << c.onCycle.size();
        std::vector<std::wstring> named;
        for (const OcLinkProblem& problem : project.GetLinkProblems())
            if (problem.reason == Reason::Cycle)
                named.push_back(problem.className);
        // Compared without sorting, so the order counts too: here it is the order in which the
        // classes were added.
        EXPECT_EQ(named, c.onCycle);
        // The hierarchy is a forest with true levels: every walk ends.
        for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
            const OCClassDef* cls = project.GetClassDefAt(i);
            // Counts the steps up to a root and compares them with the stored level. This loop
            // ends only if resolving left no cycle in the superclass links, even though it
            // reported failure.
            int depth = 0;
            for (const OCClassDef* up = cls->GetSuperclass(); up; up = up->GetSuperclass())
                ++depth;
            EXPECT_EQ(cls->GetLevel(), depth) << cls->GetClassname();
        }
        // These classes hold no overrides, so connecting succeeds even after a failed resolve.
        EXPECT_TRUE(project.ConnectOverrides());
    }
}

TEST_F(ProjectTest, LinkProblemsNameTheClassCategoryAndProperty) {
    OCClassDef* a = build_.Class(L"A");
    OCClassDef* b = build_.Class(L"B", L"A");
    ProjectBuilder::Property(a, L"General", L"Width");
    // B overrides Height in a category that exists above it, but A introduces only Width there.
    // The category matches and the property doesn't, which is the case the reason must tell apart.
    ProjectBuilder::Override(b, L"General", L"Height");
    ASSERT_TRUE(project_.ResolveClassHierarchy());
    EXPECT_FALSE(project_.ConnectOverrides());
    ASSERT_EQ(project_.GetLinkProblems().size(), 1u);
    const OcLinkProblem& problem = project_.GetLinkProblems().front();
    EXPECT_EQ(problem.className, L"B");
    EXPECT_EQ(problem.categoryName, L"General");
    EXPECT_EQ(problem.propertyName, L"Height");
    EXPECT_EQ(problem.reason, Reason::NoInheritedProperty);
}

TEST_F(ProjectTest, CollectingGoesOnPastEveryFailureWithTheSameAnswers) {
    // Expected results for the same project, once stopping at the first failure of each step and
    // once collecting. Stopping reports F but not H, and B.Missing but not E.Height.
    struct Case {
        bool collectAll;
        std::vector<std::wstring> unknown; // classes whose superclass is unknown
        std::vector<std::wstring> failed;  // "class.property" of failed overrides
        bool laterOverrideLinked;          // B's Width, after its failed Missing
    } const cases[] = {
        {false, {L"F"}, {L"B.Missing"}, false},
        {true, {L"F", L"H"}, {L"B.Missing", L"E.Height"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collectAll ? "collecting" : "stopping");
        OcClassProject project;
        ProjectBuilder build(project);
        OCClassDef* a = build.Class(L"A");
        OCClassDef* b = build.Class(L"B", L"A");
        OCClassDef* f = build.Class(L"F", L"Nowhere");
        OCClassDef* cc = build.Class(L"C", L"B");
        OCClassDef* e = build.Class(L"E", L"A");
        OCClassDef* g = build.Class(L"G", L"F");
        build.Class(L"H", L"Gone");
        ProjectBuilder::Property(a, L"General", L"Width");
        // Height is read-only where it is introduced, so that E's attempt to make it writable is
        // refused. The first argument of SetReadOnly is the force flag, the second the value.
        ProjectBuilder::Property(a, L"General", L"Height")
            ->GetRootPropertyOverride()
            ->SetReadOnly(false, true);
        ProjectBuilder::Override(b, L"General", L"Missing");
        // Added after Missing in the same class, so it shows whether linking went on within B
        // after the failure there.
        OcPropertyOverride* bWidth = ProjectBuilder::Override(b, L"General", L"Width");
        OcPropertyOverride* cWidth = ProjectBuilder::Override(cc, L"General", L"Width");
        ProjectBuilder::Override(e, L"General", L"Height")->SetReadOnly(false, false);
        // Below an unknown superclass nothing is inherited: not reported.
        ProjectBuilder::Override(f, L"General", L"Width");
        ProjectBuilder::Override(g, L"General", L"Other");

        // Both steps run although the first one fails: overrides in the part of the hierarchy that
        // did resolve can still be linked, and problems of both steps end up in one list.
        EXPECT_FALSE(project.ResolveClassHierarchy(c.collectAll));
        EXPECT_FALSE(project.ConnectOverrides(c.collectAll));
        std::vector<std::wstring> unknown, failed;
        for (const OcLinkProblem& problem : project.GetLinkProblems()) {
            if (problem.reason == Reason::UnknownSuperclass)
                unknown.push_back(problem.className);
            else
                failed.push_back(problem.className + L"." + problem.propertyName);
        }
        // Overrides are linked down the hierarchy, not in project order.
        std::sort(failed.begin(), failed.end());
        EXPECT_EQ(unknown, c.unknown);
        EXPECT_EQ(failed, c.failed);
        // An override that was not linked stays free. When stopping, B's Width is not reached
        // because Missing failed before it.
        EXPECT_EQ(!bWidth->IsFree(), c.laterOverrideLinked);
        // What links after a failure applies below: C's Width below B's.
        if (c.laterOverrideLinked) {
            // C's override hangs below B's, the nearest one above it, and not directly below the
            // root override in A.
            EXPECT_EQ(cWidth->GetParent(), bWidth);
        }
        // The overrides left free are the classes' to destroy (LeakSanitizer).
    }
}

TEST_F(ProjectTest, ARefusedOverrideIsReportedWithItsError) {
    OCClassDef* a = build_.Class(L"A");
    OCClassDef* b = build_.Class(L"B", L"A");
    ProjectBuilder::Property(a, L"General", L"Width")
        ->GetRootPropertyOverride()
        ->SetReadOnly(false, true);
    // The value is set while the node is still free, with no read-only parent to contradict it.
    // The conflict arises only when linking tries to place it below A's root override.
    ProjectBuilder::Override(b, L"General", L"Width")->SetReadOnly(false, false);
    EXPECT_FALSE(build_.Link());
    ASSERT_EQ(project_.GetLinkProblems().size(), 1u);
    EXPECT_EQ(project_.GetLinkProblems().front().reason, Reason::Refused);
    EXPECT_EQ(project_.GetLinkProblems().front().error, E::WritableUnderReadOnly);
}

TEST_F(ProjectTest, ReintroducedPropertiesClashInsteadOfLinkingTwice) {
    OCClassDef* a = build_.Class(L"A");
    OCClassDef* b = build_.Class(L"B", L"A");
    OCClassDef* c = build_.Class(L"C", L"B");
    OcBaseProperty* width = ProjectBuilder::Property(a, L"General", L"Width");
    // B introduces a property that differs from the inherited one only in case, so C's override
    // matches two entries. The clash is reported for C, whose override is ambiguous, and not for
    // B.
    OcBaseProperty* again = ProjectBuilder::Property(b, L"General", L"WIDTH");
    OcPropertyOverride* node = ProjectBuilder::Override(c, L"General", L"Width");
    EXPECT_FALSE(build_.Link());
    EXPECT_EQ(ProblemClasses(Reason::Clash), std::vector<std::wstring>{L"C"});
    // Linked below the first entry only, so destroyed once.
    EXPECT_EQ(node->GetParent(), width->GetRootPropertyOverride());
    // Had the node been attached here as well, two trees would own it and each would destroy it.
    EXPECT_EQ(again->GetRootPropertyOverride()->GetFirstChild(), nullptr);
}

TEST_F(ProjectTest, OverridesFindTheirCategoryAndPropertyIgnoringCaseBeyondAscii) {
    OCClassDef* a = build_.Class(L"A");
    OCClassDef* b = build_.Class(L"B", L"A");
    OCClassDef* c = build_.Class(L"C", L"B");
    // \u00c9/\u00e9: a folded pair outside ASCII; \u212a (the Kelvin sign)
    // folds to the ASCII k.
    OcBaseProperty* thickness =
        ProjectBuilder::Property(a, L"G\u00e9n\u00e9ral", L"\u00c9paisseur");
    OcBaseProperty* kelvin = ProjectBuilder::Property(a, L"G\u00e9n\u00e9ral", L"kelvin");
    // Both the category and the property are spelled in a different case from A's, so each of the
    // two lookups has to fold characters outside ASCII.
    OcPropertyOverride* thicker =
        ProjectBuilder::Override(b, L"G\u00c9N\u00c9RAL", L"\u00e9PAISSEUR");
    OcPropertyOverride* warmer = ProjectBuilder::Override(b, L"g\u00c9n\u00e9ral", L"\u212aELVIN");
    OcPropertyOverride* below =
        ProjectBuilder::Override(c, L"G\u00e9n\u00e9ral", L"\u00c9PAISSEUR");
    ASSERT_TRUE(build_.Link()) << project_.GetLinkProblems().size();
    EXPECT_EQ(thicker->GetParent(), thickness->GetRootPropertyOverride());
    EXPECT_EQ(warmer->GetParent(), kelvin->GetRootPropertyOverride());
    // The third class links below B's override, so folding also works when the match is an
    // override and not the introducing property.
    EXPECT_EQ(below->GetParent(), thicker);
}

TEST_F(ProjectTest, EveryCategoryGetsItsPropertyLinksAndEmptySlotsAreSkipped) {
    OCClassDef* a = build_.Class(L"A");
    OCClassDef* b = build_.Class(L"B", L"A");
    OcBaseProperty* first = ProjectBuilder::Property(a, L"General", L"Width");
    OcBaseProperty* second = ProjectBuilder::Property(a, L"Size", L"Depth");
    // Clears the back pointers so that the later checks can pass only if linking sets them again.
    // Two categories are used to show that it doesn't stop after the first.
    first->SetCategory(nullptr);
    second->SetCategory(nullptr);
    // Empty slots in every list a walk meets.
    a->GetCategoryCollection().SetSize(4);
    // General holds one property at index 0. Writing null at index 3 leaves slots 1 to 3 empty;
    // the override list of B is treated the same way below, with slots 1 and 2.
    ProjectBuilder::Category(a, L"General")->PropertyCollSetAtGrow(3, nullptr, true, a);
    ProjectBuilder::Override(b, L"General", L"Width");
    ProjectBuilder::Category(b, L"General")->OverrideCollSetAtGrow(2, nullptr);
    ASSERT_TRUE(build_.Link());
    EXPECT_EQ(first->GetCategory(), a->GetCategoryCollection().Find(L"General"));
    EXPECT_EQ(second->GetCategory(), a->GetCategoryCollection().Find(L"Size"));

    OcPropertyIterator iterator;
    ASSERT_TRUE(iterator.Init(b));
    int given = 0;
    for (OcPropertyOverride* node = nullptr; iterator.Next(&node);)
        ++given;
    // B is given Width through its own override and Depth as inherited from A. Empty slots add
    // nothing to the count.
    EXPECT_EQ(given, 2);
    OcClassProject* copy = nullptr;
    ASSERT_TRUE(project_.DeepCopy(&copy));
    // DeepCopy hands over a raw pointer that the caller owns, so it is wrapped at once, before a
    // later check can leave the test.
    std::unique_ptr<OcClassProject> owned(copy);
    EXPECT_TRUE(a->IsEquivalent(owned->FindClassDef(L"A")));
}

TEST_F(ProjectTest, EnumerationsStaySortedWithIdsHandedOutOnce) {
    const auto make = [](std::int32_t value, const wchar_t* identifier) {
        OcEnumType enumeration;
        const std::wstring text = identifier;
        enumeration.Set(&value, &text, 1);
        return enumeration;
    };
    OcEnumType red = make(1, L"Red");
    OcEnumType blue = make(2, L"Blue");
    OcEnumType redAgain = make(1, L"Red");
    // Starts as true, so that reading false after the first call proves FindEnum wrote it.
    bool found = true;
    // The result is the index in the sorted list. The third argument adds the enumeration when it
    // is missing; the fourth, false here, lets the project choose the id, which is written back
    // into the caller's object.
    EXPECT_EQ(project_.FindEnum(&red, found, true, false), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(red.GetId(), 2);
    project_.FindEnum(&blue, found, true, false);
    EXPECT_EQ(blue.GetId(), 3);
    EXPECT_TRUE(*project_.GetEnumAt(0) < *project_.GetEnumAt(1));
    // An enumeration equal to a stored one is found and not added. The caller's object takes over
    // the stored id, 2, and the count stays at two.
    EXPECT_GE(project_.FindEnum(&redAgain, found, true, false), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(redAgain.GetId(), 2);
    EXPECT_EQ(project_.GetCountOfEnums(), 2);
    // The overload taking an id must give the same index as a lookup by content. Ids and indexes
    // differ: the id says nothing about the sorted position.
    EXPECT_EQ(project_.FindEnum(3), project_.FindEnum(&blue, found, false, false));
    EXPECT_EQ(project_.GetEnumAt(5), nullptr);

    // Purging keeps what properties use, equal ones sharing an id.
    OCClassDef* cls = build_.Class(L"A");
    for (const wchar_t* name : {L"First", L"Second"}) {
        OcBaseProperty* property = ProjectBuilder::Property(cls, L"General", name);
        property->SetPropertyEnumType(&blue);
    }
    // Red is used by no property and is dropped. Blue, used by both, stays once and is renumbered
    // from 3 to 2, so the ids the properties hold must be updated along with the list; ids read
    // before a purge can be stale.
    project_.PurgeEnums();
    ASSERT_EQ(project_.GetCountOfEnums(), 1);
    EXPECT_EQ(project_.GetEnumAt(0)->GetId(), 2);
    const OcCategory* general = ProjectBuilder::Category(cls, L"General");
    EXPECT_EQ(general->PropertyCollGetAt(0)->GetPropertyEnumType()->GetId(), 2);
    EXPECT_EQ(general->PropertyCollGetAt(1)->GetPropertyEnumType()->GetId(), 2);
}

TEST_F(ProjectTest, ANewEnumerationIdAfterTheLargestIsTheLowestFree) {
    // The value is what makes these enumerations differ, since the text is the same. Equal ones
    // would be found instead of added and would get no new id.
    const auto make = [](std::int32_t value) {
        OcEnumType enumeration;
        const std::wstring text = L"v";
        enumeration.Set(&value, &text, 1);
        return enumeration;
    };
    bool found = false;
    OcEnumType largest = make(1);
    // With the largest 32-bit id taken, the next id can't be largest plus one without overflowing.
    // The search falls back to the lowest free id: 2 is taken by low, so the new ones get 3 and 4.
    largest.SetId(std::numeric_limits<std::int32_t>::max());
    // The fourth argument is true here, so the enumeration keeps the id it was given beforehand.
    project_.FindEnum(&largest, found, true, true);
    OcEnumType low = make(2);
    low.SetId(2);
    project_.FindEnum(&low, found, true, true);
    OcEnumType first = make(3);
    OcEnumType second = make(4);
    project_.FindEnum(&first, found, true, false);
    project_.FindEnum(&second, found, true, false);
    EXPECT_EQ(first.GetId(), 3);
    EXPECT_EQ(second.GetId(), 4);
    EXPECT_EQ(project_.FindEnum(4), project_.FindEnum(&second, found, false, false));
}

// Root > Mid > {Low, Low2}; Other is unrelated. Root introduces Width, which
// Mid and Low override.
class DeleteTest : public ProjectTest {
protected:
    // Each override sets something different, so every node carries a setting of its own. A failed
    // link here is a fatal failure in SetUp, and the test body then doesn't run.
    void SetUp() override {
        OCClassDef* root = build_.Class(L"Root");
        build_.Class(L"Other");
        OCClassDef* mid = build_.Class(L"Mid", L"Root");
        OCClassDef* low = build_.Class(L"Low", L"Mid");
        build_.Class(L"Low2", L"Mid");
        width_ = ProjectBuilder::Property(root, L"General", L"Width");
        ProjectBuilder::Override(mid, L"General", L"Width")->SetVisible(false, false);
        ProjectBuilder::Override(low, L"General", L"Width")->SetReadOnly(false, true);
        ProjectBuilder::Property(mid, L"General", L"Depth");
        ASSERT_TRUE(build_.Link());
    }
    // Class names in project order, unsorted, so the tests also check that deleting keeps the
    // order of the rest.
    std::vector<std::wstring> Names() const {
        CStringArray list;
        project_.GetUserConventionList(list);
        return {list.begin(), list.end()};
    }

    OcBaseProperty* width_ = nullptr;
};

TEST_F(DeleteTest, DeletingAClassTakesItsSubclassesAndEveryNodeOfThem) {
    // Mid, Low and Low2 go, yet the result is 1: it is not the number of classes removed. A name
    // that is no longer there, a null pointer and a class outside the project each give 0.
    EXPECT_EQ(project_.DeleteConvention(L"mid"), 1);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Root", L"Other"}));
    // Mid's node was the only child of the root override, with Low's below it, so no child may
    // remain once both classes are gone.
    EXPECT_EQ(width_->GetRootPropertyOverride()->GetFirstChild(), nullptr);
    EXPECT_EQ(project_.FindClassDef(L"Root")->GetFirstSubclass(), nullptr);
    EXPECT_EQ(project_.DeleteConvention(L"Mid"), 0);
    EXPECT_EQ(project_.DeleteConvention(static_cast<OCClassDef*>(nullptr)), 0);
    OCClassDef stranger;
    EXPECT_EQ(project_.DeleteConvention(&stranger), 0);
    EXPECT_TRUE(build_.Link());
}

TEST_F(DeleteTest, TheCollectionDeletesOneClassAndCutsItsSubclassesLoose) {
    CClassDefCollection& classes = project_.GetClassDefCollection();
    // Unlike the project's method of the same name, this one returns the index of the deleted
    // class, 2 after Root and Other, or -1 when there is none. It also leaves the subclasses in
    // the list.
    EXPECT_EQ(classes.DeleteConvention(L"MID"), 2);
    EXPECT_EQ(classes.DeleteConvention(L"Mid"), -1);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Root", L"Other", L"Low", L"Low2"}));
    const OCClassDef* low = project_.FindClassDef(L"Low");
    EXPECT_EQ(low->GetSuperclass(), nullptr);
    EXPECT_EQ(low->GetLevel(), 0);
    // Low's override hung below Mid's. It must not stay reachable from Width's tree, nor move up
    // to the root override, once Low has no superclass.
    EXPECT_EQ(width_->GetRootPropertyOverride()->GetFirstChild(), nullptr);
    // Low keeps naming Mid, which is gone.
    EXPECT_FALSE(project_.ResolveClassHierarchy());
}

TEST_F(DeleteTest, ACopyIsResolvedLinkedAndIndependent) {
    OcClassProject* raw = nullptr;
    ASSERT_TRUE(project_.DeepCopy(&raw));
    std::unique_ptr<OcClassProject> copy(raw);
    for (INT_PTR i = 0; i < project_.GetNumberOfClassDefs(); ++i)
        EXPECT_TRUE(project_.GetClassDefAt(i)->IsEquivalent(copy->GetClassDefAt(i))) << i;
    OcPropertyIterator iterator;
    iterator.Init(copy->FindClassDef(L"Low"));
    // The id lists the property name first and its category second.
    CStringArray id;
    id.Add(L"Width");
    id.Add(L"General");
    OcPropertyOverride* node = iterator.GetAt(id);
    ASSERT_NE(node, nullptr);
    // The iterator gives the copy's own node for Low, the nearest override, so changing it must
    // leave the original project untouched.
    EXPECT_EQ(node->GetClassDef(), copy->FindClassDef(L"Low"));
    EXPECT_EQ(node->SetDefault(L"7"), E::NoError);
    EXPECT_FALSE(project_.FindClassDef(L"Low")->IsEquivalent(copy->FindClassDef(L"Low")));
}

TEST_F(DeleteTest, AFailedCopyLeavesNothingBehind) {
    // The copy cannot link: its override finds no property.
    ProjectBuilder::Override(project_.FindClassDef(L"Other"), L"General", L"Nothing");
    // A non-null marker that is only compared and not dereferenced. Finding it unchanged
    // afterwards shows that a failed copy doesn't write to the output pointer.
    OcClassProject* copy = reinterpret_cast<OcClassProject*>(this);
    EXPECT_FALSE(project_.DeepCopy(&copy));
    EXPECT_EQ(copy, reinterpret_cast<OcClassProject*>(this));
    EXPECT_FALSE(project_.DeepCopy(nullptr));
}

// Chains far deeper than any call stack allows recursion for.
TEST_F(ProjectTest, TenThousandLevelChainsResolveLinkWalkAndDelete) {
    constexpr int kDepth = 10000;
    // Listed lowest first, so every link moves a whole chain below.
    for (int i = kDepth - 1; i >= 0; --i) {
        // C9999 is added first and names C9998, which does not exist yet, and so on down to C0,
        // the root.
        OCClassDef* cls = build_.Class(L"C" + std::to_wstring(i),
                                       i > 0 ? L"C" + std::to_wstring(i - 1) : std::wstring());
        if (i == 0)
            ProjectBuilder::Property(cls, L"General", L"Width");
        else if (i % 100 == 0)
            ProjectBuilder::Override(cls, L"General", L"Width")->SetReadOnly(false, true);
    }
    ASSERT_TRUE(build_.Link());
    OCClassDef* lowest = project_.FindClassDef(L"C" + std::to_wstring(kDepth - 1));
    EXPECT_EQ(lowest->GetLevel(), kDepth - 1);
    OcPropertyIterator iterator;
    ASSERT_TRUE(iterator.Init(lowest));
    OcPropertyOverride* node = nullptr;
    ASSERT_TRUE(iterator.Next(&node));
    // Overrides sit at every hundredth class from C100 on, so the nearest one at or above C9999 is
    // that of C9900. Width is the only property, so the next call gives nothing more.
    EXPECT_EQ(node->GetClassDef(), project_.FindClassDef(L"C9900"));
    EXPECT_FALSE(iterator.Next(&node));
    EXPECT_TRUE(lowest->IsEquivalent(lowest));
    OcClassProject* raw = nullptr;
    ASSERT_TRUE(project_.DeepCopy(&raw));
    std::unique_ptr<OcClassProject> copy(raw);
    EXPECT_TRUE(lowest->IsEquivalent(copy->FindClassDef(lowest->GetClassname())));
    // Deleting C1 takes the 9998 classes below it along and leaves only C0.
    EXPECT_EQ(project_.DeleteConvention(L"C1"), 1);
    EXPECT_EQ(project_.GetNumberOfClassDefs(), 1);
}

} // namespace
