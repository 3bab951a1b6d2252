/*
 * Checks the reference host's runtime classes and its drawing database: finding classes by name,
 * walking their parents, attaching extensions and opening objects by id. The fixture installs a
 * reference host for each test, and free functions such as FindRuntimeClass answer from the host
 * installed at the time. Objects of the database name their class through the same dictionary, so
 * entity creation and typed opening depend on the class tree. Handles must be closed before an
 * object can be removed.
 */
#include "refhost/ref_classes.h"

#include "host/sdk/host_services.h"
#include "host/sdk/kv_classes.h"
#include "host/sdk/kv_documents.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kvoc::FindRuntimeClass;

class RuntimeClassTest : public ::testing::Test {
protected:
    // Goes through the current document at each call, so no database reference is kept between
    // calls.
    kvoc::refhost::Database& Db() { return host_->CurrentDocument()->Db(); }

    kvoc::refhost::ScopedReferenceHost host_;
};

// A protocol extension object of a test.
class Extension final : public KvRxObject {};

TEST_F(RuntimeClassTest, TheClassDictionaryHoldsTheDrawingObjectTree) {
    // The second name is the direct parent, not just some ancestor: KvDbLine hangs under
    // KvDbCurve, which in turn hangs under KvDbEntity.
    struct Case {
        const wchar_t* name;
        const wchar_t* parent;
    } const cases[] = {
        {L"KvDbEntity", L"KvDbObject"},  {L"KvDbCurve", L"KvDbEntity"},
        {L"KvDbLine", L"KvDbCurve"},     {L"KvDbCircle", L"KvDbCurve"},
        {L"KvDbPolyline", L"KvDbCurve"}, {L"KvDbBlockReference", L"KvDbEntity"},
        {L"KvDbText", L"KvDbEntity"},    {L"KvDbHatch", L"KvDbEntity"},
        {L"KvRxClass", L"KvRxObject"},   {L"KvDbBlockTableRecord", L"KvDbSymbolTableRecord"},
    };
    for (const Case& c : cases) {
        KvRxClass* cls = FindRuntimeClass(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_STREQ(cls->name(), c.name);
        ASSERT_NE(cls->myParent(), nullptr) << c.name;
        EXPECT_STREQ(cls->myParent()->name(), c.parent);
        // A class descriptor is itself an object, and its own class is KvRxClass.
        EXPECT_EQ(cls->isA(), KvRxClass::desc()) << c.name;
    }
    EXPECT_EQ(FindRuntimeClass(L"KvRxObject")->myParent(), nullptr);
    EXPECT_EQ(FindRuntimeClass(L"kvdbline"), nullptr); // exact names only
    EXPECT_EQ(FindRuntimeClass(L"NoSuchClass"), nullptr);
    // Derivation is checked upwards and includes the class itself. The reverse direction, a class
    // on another branch and null all give false.
    EXPECT_TRUE(FindRuntimeClass(L"KvDbLine")->isDerivedFrom(FindRuntimeClass(L"KvDbEntity")));
    EXPECT_TRUE(FindRuntimeClass(L"KvDbLine")->isDerivedFrom(FindRuntimeClass(L"KvDbLine")));
    EXPECT_FALSE(FindRuntimeClass(L"KvDbEntity")->isDerivedFrom(FindRuntimeClass(L"KvDbLine")));
    EXPECT_FALSE(FindRuntimeClass(L"KvDbText")->isDerivedFrom(FindRuntimeClass(L"KvDbCurve")));
    EXPECT_FALSE(FindRuntimeClass(L"KvDbText")->isDerivedFrom(nullptr));
}

TEST_F(RuntimeClassTest, TheRegistryKeepsOnlyItsClassDictionary) {
    KvRxDictionary* registry = kvrxSysRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_NE(registry->at(L"ClassDictionary"), nullptr);
    EXPECT_EQ(registry->at(L"classdictionary"), nullptr);
    EXPECT_EQ(registry->at(nullptr), nullptr);
    // A registry entry that is no class is not found as one.
    EXPECT_EQ(FindRuntimeClass(L"ClassDictionary"), nullptr);
}

TEST_F(RuntimeClassTest, WithoutAHostThereAreNoClasses) {
    // The call returns the host it replaces, which must be put back before the fixture destroys
    // its own. The checks in between are EXPECTs, so a failing one does not skip that step.
    kvoc::HostServices* previous = kvoc::InstallHostServices(nullptr);
    EXPECT_EQ(kvrxSysRegistry(), nullptr);
    EXPECT_EQ(FindRuntimeClass(L"KvDbLine"), nullptr);
    EXPECT_EQ(KvRxClass::desc(), nullptr);
    kvoc::InstallHostServices(previous);
}

TEST_F(RuntimeClassTest, TestsAddClassesAndExtensionsThatSubclassesInherit) {
    auto& classes = host_->Classes();
    // A parent has to be registered before its child, hence the wall before the door.
    ASSERT_NE(classes.AddClass(L"KvDbWall", L"KvDbEntity"), nullptr);
    KvRxClass* door = classes.AddClass(L"KvDbDoor", L"KvDbWall");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(classes.AddClass(L"KvDbDoor", L"KvDbEntity"), nullptr); // taken
    EXPECT_EQ(classes.AddClass(L"KvDbRoof", L"NoSuchParent"), nullptr);
    EXPECT_EQ(classes.AddClass(L"", L"KvDbEntity"), nullptr);
    // The refused second registration left the first door class in place.
    EXPECT_EQ(FindRuntimeClass(L"KvDbDoor"), door);
    EXPECT_TRUE(door->isDerivedFrom(FindRuntimeClass(L"KvDbEntity")));

    KvRxClass* protocol = classes.AddClass(L"TestProtocol", L"KvRxObject");
    auto owned = std::make_unique<Extension>();
    // Keeps the address for the comparison, because ownership moves to the wall class below.
    Extension* extension = owned.get();
    classes.Find(L"KvDbWall")->AddX(*protocol, std::move(owned));
    // queryX climbs the parents, so the door finds the extension attached to the wall; getX looks
    // at the door alone and finds none. KvDbEntity lies above the wall and does not see it.
    EXPECT_EQ(door->queryX(protocol), extension);
    EXPECT_EQ(door->getX(protocol), nullptr);
    EXPECT_EQ(FindRuntimeClass(L"KvDbEntity")->queryX(protocol), nullptr);
    EXPECT_EQ(door->queryX(nullptr), nullptr);
}

TEST_F(RuntimeClassTest, DrawingObjectsOpenWithTheirClassAndBlock) {
    // These two definitions are present from the start, so Door can be referenced without adding
    // it; the lookup ignores case.
    EXPECT_EQ(Db().BlockNames(), (std::vector<std::wstring>{L"Door", L"Window"}));
    const KvDbObjectId line = Db().AddEntity(L"KvDbLine");
    const KvDbObjectId door = Db().AddBlockReference(L"DOOR");
    EXPECT_TRUE(Db().AddEntity(L"KvRxClass").isNull());    // not an entity class
    EXPECT_TRUE(Db().AddBlockReference(L"Gate").isNull()); // no such block
    // The optional class must suit a block reference, and a line class does not.
    EXPECT_TRUE(Db().AddBlockReference(L"Door", L"KvDbLine").isNull());

    kvoc::OpenedObject<KvDbEntity> entity;
    ASSERT_EQ(entity.open(line, Kv::kForRead), Korv::eOk);
    EXPECT_EQ(entity->isA(), FindRuntimeClass(L"KvDbLine"));
    kvoc::OpenedObject<KvDbBlockReference> reference;
    // The typed handle refuses a line and stays free for the next open.
    EXPECT_EQ(reference.open(line, Kv::kForRead), Korv::eNotThatKindOfClass);
    ASSERT_EQ(reference.open(door, Kv::kForRead), Korv::eOk);
    EXPECT_EQ(reference->isA(), FindRuntimeClass(L"KvDbBlockReference"));
    std::wstring name = L"untouched";
    ASSERT_TRUE(kvoc::BlockNameOf(*reference, name));
    EXPECT_EQ(name, L"Door");
    // The two are the line and the door reference; neither the refused open nor the block name
    // lookup left anything open.
    EXPECT_EQ(Db().OpenObjectCount(), 2); // the record was closed again

    // A removed definition opens nothing; an open object cannot be removed.
    const KvDbObjectId gate = Db().AddBlockDefinition(L"Gate");
    // Adding a name that differs only in case returns the existing definition's id.
    EXPECT_EQ(Db().AddBlockDefinition(L"GATE"), gate);
    const KvDbObjectId gateRef = Db().AddBlockReference(L"Gate");
    // The line is still held by entity, so its removal is refused until that handle is reset.
    EXPECT_FALSE(Db().RemoveObject(line));
    entity.reset();
    reference.reset();
    EXPECT_TRUE(Db().RemoveObject(gate));
    EXPECT_FALSE(Db().RemoveObject(gate));
    // The reference outlives its definition and still opens; only the name lookup fails, leaving
    // the output string as it was.
    ASSERT_EQ(reference.open(gateRef, Kv::kForRead), Korv::eOk);
    name = L"untouched";
    EXPECT_FALSE(kvoc::BlockNameOf(*reference, name));
    EXPECT_EQ(name, L"untouched");
    reference.reset();

    EXPECT_TRUE(Db().EraseObject(line));
    // Erasing differs from removing: the id is still known, and opening it reports the erasure.
    EXPECT_EQ(entity.open(line, Kv::kForRead), Korv::eWasErased);
    EXPECT_FALSE(Db().EraseObject(KvDbObjectId(999999)));
    EXPECT_EQ(Db().OpenObjectCount(), 0);
}

} // namespace
