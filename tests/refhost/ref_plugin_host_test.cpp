/*
 * Checks the plugin side of the reference host through the calls a plugin would use: the service
 * dictionary, the dynamic linker, COM creation and the inspector module's export. Tests act
 * through these calls and then read the outcome from return values or from the host's own
 * counters, log and lists. Switches on the host make a class fail, unregister it or take the
 * module away; tests turn them only after checking the normal path.
 */
#include "refhost/ref_plugin_host.h"

#include "host/sdk/host_services.h"
#include "host/sdk/kv_services.h"
#include "host/sdk/pvx_collections.h"
#include "platform/com_object.h"
#include "platform/ole_handles.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvoc::ComPtr;

// GoogleTest builds a new fixture for each test, so the host's log, counters and switches begin
// afresh.
class PluginHostTest : public ::testing::Test {
protected:
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(PluginHostTest, TheSeamFindsTheLinkerAndTheServiceDictionary) {
    EXPECT_EQ(kvrxDynamicLinkerPtr(), &host_->Linker());
    EXPECT_EQ(kvrxServiceDictionaryPtr(), &host_->Services());

    KvRxObject* service = kvrxRegisterService(L"Mine");
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(kvrxServiceIsRegistered(L"Mine"));
    EXPECT_FALSE(kvrxServiceIsRegistered(L"mine")) << "service names compare exactly";
    EXPECT_EQ(kvrxRegisterService(L"Mine"), nullptr) << "a taken name registers nothing";
    EXPECT_EQ(host_->Services().at(L"Mine"), service);

    // Removal hands the object to the caller, who has to delete it.
    KvRxObject* removed = host_->Services().remove(L"Mine");
    EXPECT_EQ(removed, service);
    delete removed;
    EXPECT_FALSE(kvrxServiceIsRegistered(L"Mine"));
    EXPECT_EQ(host_->Services().remove(L"Mine"), nullptr);
}

TEST_F(PluginHostTest, WithoutAHostTheSeamAnswersNone) {
    // The previous host is put back at the end. The checks in between are EXPECT, since a failing
    // ASSERT would return early and leave no host installed for the fixture's teardown.
    kvoc::HostServices* previous = kvoc::InstallHostServices(nullptr);
    EXPECT_EQ(kvrxDynamicLinkerPtr(), nullptr);
    EXPECT_EQ(kvrxRegisterService(L"Mine"), nullptr);
    EXPECT_FALSE(kvrxServiceIsRegistered(L"Mine"));
    int handle = 0;
    EXPECT_FALSE(kvrxRegisterAppMDIAware(&handle));
    kvoc::InstallHostServices(previous);
}

TEST_F(PluginHostTest, TheLinkerCountsLoadsAndTheExtensionModuleRegistersItsService) {
    kvoc::refhost::DynamicLinker& linker = host_->Linker();
    // Loads go through the SDK interface, while the counters and the log belong to the reference
    // class.
    KvRxDynamicLinker& calls = linker;
    int handle = 0;
    EXPECT_TRUE(linker.registerApplication(&handle));
    EXPECT_TRUE(kvrxRegisterAppMDIAware(&handle));
    EXPECT_FALSE(linker.registerAppMDIAware(nullptr));

    EXPECT_TRUE(calls.loadModule(kvPropertyExtensionModule));
    EXPECT_TRUE(kvrxServiceIsRegistered(kvPropertyExtensionService));
    // Module names match whatever their case, so this is a second load of the same module: two
    // loads need two unloads before the service goes, and a third unload fails.
    EXPECT_TRUE(calls.loadModule(L"KVPVXEXT.KRX"));
    EXPECT_EQ(linker.LoadCount(kvPropertyExtensionModule), 2);
    EXPECT_FALSE(calls.loadModule(L"other.krx"));
    EXPECT_TRUE(calls.unloadModule(kvPropertyExtensionModule));
    EXPECT_TRUE(kvrxServiceIsRegistered(kvPropertyExtensionService)) << "one load is left";
    EXPECT_TRUE(calls.unloadModule(kvPropertyExtensionModule));
    EXPECT_FALSE(kvrxServiceIsRegistered(kvPropertyExtensionService));
    EXPECT_FALSE(calls.unloadModule(kvPropertyExtensionModule));

    linker.AddModule(L"other.krx");
    EXPECT_TRUE(calls.loadModule(L"other.krx"));
    EXPECT_FALSE(kvrxServiceIsRegistered(kvPropertyExtensionService));

    // Failed calls are logged as well, and names keep the spelling they were passed with.
    const std::vector<std::wstring> expected = {
        L"application",         L"mdi-aware",           L"mdi-aware failed",
        L"load kvpvxext.krx",   L"load KVPVXEXT.KRX",   L"load other.krx failed",
        L"unload kvpvxext.krx", L"unload kvpvxext.krx", L"unload kvpvxext.krx failed",
        L"load other.krx",
    };
    EXPECT_EQ(linker.Log(), expected);
    EXPECT_EQ(linker.Applications(), std::vector<void*>{&handle});
    EXPECT_EQ(linker.MdiAwareApplications(), std::vector<void*>{&handle});
}

// On success the caller owns one reference and has to release it.
HRESULT CreateSupport(IUnknown** object) {
    return CoCreateInstance(CLSID_KvPropertyExtensionSupport, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IUnknown, reinterpret_cast<void**>(object));
}

TEST_F(PluginHostTest, TheSupportClassCountsItsObjectsAndCanBeMadeToFail) {
    // The alive count is read without a host, so it is compared with its starting value; the
    // created count belongs to this test's host and is checked as an absolute number.
    const int aliveBefore = kvoc::refhost::PluginSupport::ExtensionSupportObjectsAlive();
    IUnknown* object = nullptr;
    ASSERT_EQ(CreateSupport(&object), S_OK);
    EXPECT_EQ(kvoc::refhost::PluginSupport::ExtensionSupportObjectsAlive(), aliveBefore + 1);
    EXPECT_EQ(host_->Plugins().ExtensionSupportObjectsCreated(), 1);
    object->Release();
    EXPECT_EQ(kvoc::refhost::PluginSupport::ExtensionSupportObjectsAlive(), aliveBefore);

    host_->Plugins().SetExtensionSupportFails(true);
    EXPECT_EQ(CreateSupport(&object), E_FAIL);
    // The pointer still held the released object's address, so null shows that the failed call
    // cleared it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(host_->Plugins().ExtensionSupportObjectsCreated(), 1);
}

TEST_F(PluginHostTest, TheNotifierRecordsEveryNameItIsSent) {
    KvISchemaNameNotify* notifier = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_KvSchemaNameNotifier, nullptr, CLSCTX_INPROC_SERVER,
                               IID_KvISchemaNameNotify, reinterpret_cast<void**>(&notifier)),
              S_OK);
    // Takes over the reference CoCreateInstance returned, so no Release call follows.
    const ComPtr<KvISchemaNameNotify> held = ComPtr<KvISchemaNameNotify>::Adopt(notifier);
    kvoc::UniqueBstr last;
    ASSERT_EQ(held->GetLastSchemaName(last.out()), S_OK);
    // Before the first name is sent the call succeeds with an empty result.
    EXPECT_FALSE(last);
    for (const wchar_t* name : {L"a.xml", L"b.xml"}) {
        // Each string lives for one pass of the loop, yet both names are read later, so the
        // notifier has to keep copies.
        kvoc::UniqueBstr text(kvoc::NewBstr(name));
        EXPECT_EQ(held->SchemaNameChanged(text.get()), S_OK);
    }
    ASSERT_EQ(held->GetLastSchemaName(last.out()), S_OK);
    EXPECT_EQ(last.view(), L"b.xml");
    EXPECT_EQ(host_->Plugins().SchemaNameNotifications(),
              (std::vector<std::wstring>{L"a.xml", L"b.xml"}));

    host_->Plugins().SetSchemaNameNotifierRegistered(false);
    KvISchemaNameNotify* none = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_KvSchemaNameNotifier, nullptr, CLSCTX_INPROC_SERVER,
                               IID_KvISchemaNameNotify, reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(PluginHostTest, TheInspectorModuleIsFoundOnlyWhilePresent) {
    std::unique_ptr<kvoc::Module> module = kvoc::FindHostModule(kvPropertyInspectorModule);
    ASSERT_NE(module, nullptr);
    const auto builder =
        module->FindFunction<KvGetCollectionVectorFunction>(kvGetCollectionVectorExport);
    // The builder is the inspector side's, building for the installed host.
    EXPECT_EQ(builder, &kvoc::refhost::ReferenceHost::DllGetCollectionVector);
    EXPECT_EQ(builder(nullptr, nullptr, nullptr, 0), E_FAIL) << "no collection to fill";
    CCollectionVector collection;
    EXPECT_EQ(builder(nullptr, nullptr, &collection, 0), S_OK);
    EXPECT_EQ(collection.Count(), 0) << "no objects, no entries";
    EXPECT_EQ(module->FindExport("DllOther"), nullptr);
    // The module is looked up again and still found; only its export is gone, a different case
    // from the missing module below.
    host_->Plugins().SetInspectorBuilderExported(false);
    EXPECT_EQ(
        kvoc::FindHostModule(kvPropertyInspectorModule)->FindExport(kvGetCollectionVectorExport),
        nullptr);

    host_->Plugins().SetInspectorModulePresent(false);
    EXPECT_EQ(kvoc::FindHostModule(kvPropertyInspectorModule), nullptr);
    EXPECT_EQ(kvoc::FindHostModule(L"libkvoc_no_such_module.so"), nullptr);
}

} // namespace
