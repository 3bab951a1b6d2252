/*
 * Tests single classes and short superclass chains: name limits, levels, applies-to texts,
 * application data, and override nodes that are inserted, cut off, purged or copied. The simpler
 * tests use classes on the stack, linked by hand or not at all. The chain tests let the builder
 * put three classes into the fixture's project and then link it, which turns superclass names into
 * pointers and hangs C's override below A's property. That link has to come after the classes,
 * property and override exist, since the later checks compare node parents.
 */
#include "schema/class_def.h"

#include "platform/xml_dom.h"
#include "refhost/reference_host.h"
#include "schema/applies_to.h"
#include "schema/class_project.h"
#include "schemafile/app_data.h"
#include "tests/schema/random_project.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using E = OcPropertyOverride::Error;
using kvoc::testing::ProjectBuilder;

class ClassDefTest : public ::testing::Test {
protected:
    kvoc::refhost::Database& Db() { return host_->CurrentDocument()->Db(); }

    // Members are destroyed in reverse order, so the host outlives the project, and build_ comes
    // last because it is constructed from project_.
    kvoc::refhost::ScopedReferenceHost host_;
    OcClassProject project_;
    ProjectBuilder build_{project_};
};

// The property comes first and the category second, the reverse of the argument order the
// builder's Property and Override take.
CStringArray Id(const std::wstring& property, const std::wstring& category) {
    CStringArray id;
    id.Add(property);
    id.Add(category);
    return id;
}

TEST_F(ClassDefTest, NamesAreCutTo256Characters) {
    OCClassDef cls;
    cls.SetClassname(std::wstring(300, L'x'));
    // 257 is the shortest length that must lose a character, so a limit that is off by one shows
    // here.
    cls.SetSuperclassName(std::wstring(257, L'y'));
    EXPECT_EQ(cls.GetClassname(), std::wstring(256, L'x'));
    EXPECT_EQ(cls.GetSuperclassName(), std::wstring(256, L'y'));
}

TEST_F(ClassDefTest, TheHierarchyKeepsLevelsAndOrder) {
    OCClassDef a, b, c, other;
    b.SetSuperclass(&a);
    c.SetSuperclass(&b);
    EXPECT_EQ(c.GetLevel(), 2);
    EXPECT_EQ(c.GetSuperclassName(), b.GetClassname());
    // The operators order by descent: a class is less than its ancestors. Unrelated classes are
    // not less than each other, so this is a partial order, and a false "less" does not imply
    // "greater or equal".
    EXPECT_TRUE(c < a);
    EXPECT_TRUE(a > c);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a <= a);
    EXPECT_FALSE(other < a);
    // The bound may be one of the two classes themselves. Without a common ancestor the answer is
    // null.
    EXPECT_EQ(c.LeastUpperBound(&a), &a);
    EXPECT_EQ(c.LeastUpperBound(&other), nullptr);
    // A superclass below the class would close a cycle: refused.
    a.SetSuperclass(&c);
    EXPECT_EQ(a.GetSuperclass(), nullptr);
    // Leaving puts the subtree's levels right and clears the sibling link.
    a.RemoveSubclass(&b);
    EXPECT_EQ(b.GetSuperclass(), nullptr);
    EXPECT_EQ(b.GetLevel(), 0);
    // Only the link between a and b is cut. c stays below b, so its level drops from 2 to 1.
    EXPECT_EQ(c.GetLevel(), 1);
    EXPECT_EQ(a.GetFirstSubclass(), nullptr);
    // Naming another superclass takes the class out of the old one's list.
    b.SetSuperclass(&a);
    b.SetSuperclassName(L"Other");
    EXPECT_EQ(a.GetFirstSubclass(), nullptr);
    // A name alone makes no link: b has no superclass pointer after this, even though it names
    // one.
    EXPECT_EQ(b.GetSuperclass(), nullptr);
}

TEST_F(ClassDefTest, AppliesToTextsNormalise) {
    // Order matters when entries overlap. A later superclass replaces an earlier subclass, but
    // between a plain block reference entry and one with a block name, whichever comes first
    // stays.
    struct Case {
        const wchar_t* text;
        const wchar_t* normalised;
    } const cases[] = {
        {L"  ,KvDbLine ,, KvDbCircle  ", L"KvDbLine,KvDbCircle"},
        {L"KvDbLine,KvDbCurve", L"KvDbCurve"},             // superclass replaces
        {L"KvDbCurve,KvDbLine", L"KvDbCurve"},             // subclass adds nothing
        {L"KvDbLine,NoSuchClass,kvdbcircle", L"KvDbLine"}, // exact names only
        {L"KvDbBlockReference:Door,KvDbBlockReference", L"KvDbBlockReference:Door"},
        {L"KvDbBlockReference,KvDbBlockReference:Door", L"KvDbBlockReference"},
        {L"KvDbBlockReference:Door,KvDbBlockReference:DOOR", L"KvDbBlockReference:Door"},
        {L"KvDbBlockReference:Bad|Name|Twice,KvDbText", L"KvDbText"},
        {L"KvDbText,KvDbBlockReference:Window", L"KvDbText,KvDbBlockReference:Window"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        OCClassDef cls;
        cls.SetKvRxClassRange(c.text);
        EXPECT_EQ(cls.GetKvRxClassRange(), c.normalised) << c.text;
    }
}

TEST_F(ClassDefTest, AppliesToDecidesObjectsByClassAndBlockName) {
    const KvDbObjectId line = Db().AddEntity(L"KvDbLine");
    const KvDbObjectId text = Db().AddEntity(L"KvDbText");
    const KvDbObjectId door = Db().AddBlockReference(L"Door");
    const KvDbObjectId window = Db().AddBlockReference(L"Window");
    const KvDbObjectId erased = Db().AddEntity(L"KvDbLine");
    Db().EraseObject(erased);

    OcAppliesTo doors;
    // The line is accepted because its class derives from KvDbCurve, and the door because block
    // names compare without regard to case.
    doors.FromString(L"KvDbCurve,KvDbBlockReference:dOOr");
    EXPECT_TRUE(doors.DoesApply(line));
    EXPECT_FALSE(doors.DoesApply(text));
    EXPECT_TRUE(doors.DoesApply(door));
    EXPECT_FALSE(doors.DoesApply(window));
    EXPECT_FALSE(doors.DoesApply(erased)); // cannot be opened
    // A class alone carries no block name, so an entry limited to Door cannot accept it.
    EXPECT_FALSE(doors.DoesApply(kvoc::FindRuntimeClass(L"KvDbBlockReference")));
    EXPECT_TRUE(doors.DoesApply(std::wstring(L"DOOR")));

    OcAppliesTo allBlocks;
    allBlocks.FromString(L"KvDbBlockReference");
    EXPECT_TRUE(allBlocks.DoesApply(window));
    EXPECT_TRUE(allBlocks.DoesApply(std::wstring(L"Anything")));
    // The plain entry accepted blocks of any name. Restricting it without having listed a name
    // leaves no block that it accepts.
    allBlocks.RestrictBlockReferences();
    EXPECT_FALSE(allBlocks.DoesApply(window));

    // A reference whose definition is gone cannot be decided by name.
    const KvDbObjectId gate = Db().AddBlockDefinition(L"Gate");
    const KvDbObjectId gateRef = Db().AddBlockReference(L"Gate");
    Db().RemoveObject(gate);
    OcAppliesTo gates;
    gates.FromString(L"KvDbBlockReference:Gate");
    EXPECT_FALSE(gates.DoesApply(gateRef));
    // Checks that every query above closed what it opened, including those that answered false.
    EXPECT_EQ(Db().OpenObjectCount(), 0);
}

TEST_F(ClassDefTest, AppDataItemsAreCopiedAppendedAndRemovedOneAtATime) {
    auto document = kvoc::XmlDocument::Create();
    ASSERT_EQ(document->LoadXml(L"<AppData><A x='1'/><B/></AppData>"), S_OK);
    OCClassDef cls;
    EXPECT_FALSE(cls.AppDataExistsFor(L"A"));
    // With no collection yet, removal fails with the same code as a name that is not found in an
    // existing one.
    EXPECT_EQ(cls.RemoveAppData(L"A"), E_UNEXPECTED);
    cls.SetAppData(document->DocumentElement().get());
    // The AppData wrapper is not stored, only its children are, and a second call appends instead
    // of replacing: 2 + 2 = 4 items.
    cls.SetAppData(document->DocumentElement().get());
    ASSERT_NE(cls.GetAppDataCollection(), nullptr);
    EXPECT_EQ(cls.GetAppDataCollection()->GetSize(), 4);
    // Lookup ignores case, so "a" finds the item A.
    kvoc::XmlNode* first = cls.GetAppData(L"a");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, document->DocumentElement()->ChildNodes()[0].get()); // a copy
    EXPECT_EQ(cls.RemoveAppData(L"A"), S_OK);
    EXPECT_NE(cls.GetAppData(L"A"), first); // the second copy is found now
    EXPECT_TRUE(cls.AppDataExistsFor(L"A"));
    EXPECT_EQ(cls.RemoveAppData(L"C"), E_UNEXPECTED);
    // Only one A was removed from A, B, A, B, and the failed removal of C changed nothing, so 4 -
    // 1 = 3 remain.
    EXPECT_EQ(cls.GetAppDataCollection()->GetSize(), 3);

    OCClassDef single;
    // An element that is not an AppData wrapper is stored as an item itself.
    single.SetAppData(document->DocumentElement()->ChildNodes()[1].get());
    EXPECT_TRUE(single.AppDataExistsFor(L"B"));
}

// A > B > C; A introduces Width in General; C overrides it.
class ChainTest : public ClassDefTest {
protected:
    void SetUp() override {
        a_ = build_.Class(L"A");
        b_ = build_.Class(L"B", L"A");
        c_ = build_.Class(L"C", L"B");
        width_ = ProjectBuilder::Property(a_, L"General", L"Width");
        cNode_ = ProjectBuilder::Override(c_, L"General", L"Width");
        // Set while the node is still free, so no parent's settings can refuse it. This setting is
        // also what later keeps the node through Purge.
        ASSERT_EQ(cNode_->SetReadOnly(false, true), E::NoError);
        ASSERT_TRUE(build_.Link());
    }

    // These point into project_, so the fixture must not delete them.
    OCClassDef* a_ = nullptr;
    OCClassDef* b_ = nullptr;
    OCClassDef* c_ = nullptr;
    OcBaseProperty* width_ = nullptr;
    OcPropertyOverride* cNode_ = nullptr;
};

TEST_F(ChainTest, InsertOverrideMakesTheMiddleNodeAndMovesTheLowerOneBelowIt) {
    OcPropertyOverride* node = nullptr;
    // B has no node for Width yet, so C's node hangs directly below A's. The call turns A > C into
    // A > B > C.
    ASSERT_EQ(b_->InsertOverride(Id(L"Width", L"General"), &node), E::NoError);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassDef(), b_);
    EXPECT_EQ(node->GetParent(), width_->GetRootPropertyOverride());
    EXPECT_EQ(cNode_->GetParent(), node);
    // Finding by name ignores case, unlike the ids given to InsertOverride.
    EXPECT_EQ(b_->GetCategoryCollection().Find(L"General")->FindPropOverrideByName(L"width"), node);
    // Asking again gives the same node; C's own node is C's answer.
    OcPropertyOverride* again = nullptr;
    EXPECT_EQ(b_->InsertOverride(Id(L"Width", L"General"), &again), E::NoError);
    EXPECT_EQ(again, node);
    EXPECT_EQ(c_->InsertOverride(Id(L"Width", L"General"), &again), E::NoError);
    EXPECT_EQ(again, cNode_);
    // Ids compare exactly; a missing output is refused.
    EXPECT_EQ(b_->InsertOverride(Id(L"Width", L"general"), &again), E::NotInHierarchy);
    EXPECT_EQ(b_->InsertOverride(Id(L"Width", L"General"), nullptr), E::NotInHierarchy);
}

TEST_F(ChainTest, DetachCutsTheSubclassNodesFromTheAncestorsTrees) {
    b_->Detach();
    EXPECT_EQ(b_->GetSuperclass(), nullptr);
    EXPECT_EQ(c_->GetLevel(), 1);
    // C's node hung here directly, as B had none. Once B leaves A, C no longer inherits Width, so
    // its node must leave the tree too.
    EXPECT_EQ(width_->GetRootPropertyOverride()->GetFirstChild(), nullptr);
    EXPECT_TRUE(cNode_->IsFree()); // the project reclaims it
    a_->Detach();                  // no superclass: left alone
    EXPECT_EQ(width_->GetRootPropertyOverride()->GetClassDef(), a_);
}

TEST_F(ChainTest, PurgeDropsOverridesThatSetNothing) {
    OcPropertyOverride* node = nullptr;
    // A freshly inserted node holds no setting of its own, which makes it the kind that Purge
    // removes.
    ASSERT_EQ(b_->InsertOverride(Id(L"Width", L"General"), &node), E::NoError);
    b_->Purge();
    EXPECT_EQ(b_->GetCategoryCollection().Find(L"General")->OverrideCollGetSize(), 0);
    // The purged node's child moves up to its grandparent; without that, C's override would be
    // lost along with B's empty one.
    EXPECT_EQ(cNode_->GetParent(), width_->GetRootPropertyOverride());
    c_->Purge(); // sets read-only: stays
    EXPECT_EQ(c_->GetCategoryCollection().Find(L"General")->OverrideCollGetSize(), 1);
}

TEST_F(ChainTest, ACopyIsEquivalentOnceResolvedAndNotBefore) {
    OCClassDef* copy = nullptr;
    // A has no superclass to resolve, so its copy can be equivalent at once. The caller owns the
    // copy.
    ASSERT_TRUE(a_->DeepCopy(&copy));
    std::unique_ptr<OCClassDef> rootCopy(copy);
    EXPECT_TRUE(a_->IsEquivalent(rootCopy.get()));
    ASSERT_TRUE(c_->DeepCopy(&copy));
    std::unique_ptr<OCClassDef> lowCopy(copy);
    EXPECT_FALSE(c_->IsEquivalent(lowCopy.get())); // unresolved: no superclass
    EXPECT_FALSE(a_->DeepCopy(nullptr));
    // A setting that differs makes the classes differ.
    rootCopy->GetCategoryCollection()
        .Find(L"General")
        ->PropertyCollGetAt(0)
        ->GetRootPropertyOverride()
        ->SetVisible(false, false);
    EXPECT_FALSE(a_->IsEquivalent(rootCopy.get()));
}

} // namespace
