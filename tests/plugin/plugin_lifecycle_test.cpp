/*
 * Sends lifecycle messages to the library's entry point on a reference host and checks what the
 * library holds after each one. The first test is a table: each order runs on a new host, and each
 * step sends a message or changes the host before the held state is compared. The other tests
 * cover a service name that is already taken, the document list, the permission callback and the
 * version handshake. Library state is reached through free functions, not the host object, so a
 * test that starts the library also sends the unload message.
 */
#include "plugin/plugin_lifecycle.h"

#include "exports/host_exports.h"
#include "inspector/inspector_collections.h"
#include "plugin/doc_list.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kvoc::refhost::PluginSupport;
using kvoc::refhost::ReferenceHost;

// Negative codes are steps done to the host itself, so they cannot collide with the message
// numbers 1, 2, 3 and 13 in the table.
constexpr int kNoDocument = -1; // the host has no current or active document
constexpr int kActivate = -2;   // the first document becomes current and active
constexpr int kComWorks = -3;   // the COM class stops failing

// What the library holds after a step.
struct Held {
    bool service;          // "VntlSchemaUtil" registered
    bool documents;        // the document list exists (and its reactor is registered)
    bool com;              // the COM object is held
    int extensionLoads;    // loads of the property-extension module
    bool collectionVector; // the inspector's builder found
};

struct Step {
    int message;
    Held held;
};

// The support object count covers the whole order, so an extra creation shows even when the held
// state after each step is right.
struct Order {
    const char* name;
    std::function<void(ReferenceHost&)> prepare;
    std::vector<Step> steps;
    int supportObjectsMade;
};

void CheckHeld(ReferenceHost& host, const Held& held) {
    EXPECT_EQ(kvrxServiceIsRegistered(kvocServiceName), held.service);
    EXPECT_EQ(kvoc::DocumentList() != nullptr, held.documents);
    EXPECT_EQ(host.Documents().ReactorCount(), held.documents ? 1 : 0);
    EXPECT_EQ(kvoc::HoldsComObject(), held.com);
    EXPECT_EQ(host.Linker().LoadCount(kvPropertyExtensionModule), held.extensionLoads);
    EXPECT_EQ(kvoc::GetCollectionVectorFunction() != nullptr, held.collectionVector);
    // With no active document a null pointer is passed in, and the answer must be null even while
    // the list exists.
    EXPECT_EQ(kvocGetDocData(host.Documents().mdiActiveDocument()) != nullptr,
              held.documents && host.Documents().mdiActiveDocument() != nullptr);
}

TEST(PluginLifecycleTest, MessagesInEveryOrderAHostSendsThem) {
    const Held none{false, false, false, 0, false};
    const Held all{true, true, true, 1, true};
    // Message 13 gives up only the COM object; the list, the module load and the builder stay
    // until message 2.
    const Held released{true, true, false, 1, true};
    // Without a document, message 1 gets no further than the service, and a later message 3 has to
    // do the rest.
    const Held started{true, false, false, 0, false};
    const auto nothing = [](ReferenceHost&) {};
    // Message 3 retries the setup that needs a document but does not register the service. While
    // the COM class fails, the load count stays 0, and letting the class work changes nothing
    // until the next 3. With the inspector module absent, 1 makes a support object, 3 keeps it, 13
    // releases it and the next 3 makes another: 2 in all, with one load. Each order must end with
    // nothing held, or the next would start from leftovers.
    const Order orders[] = {
        {"1 twice registers once and makes one list", nothing, {{1, all}, {1, all}, {2, none}}, 1},
        {"1 without a document, then 3 once one is active",
         nothing,
         {{kNoDocument, none},
          {1, started},
          {3, started},
          {kActivate, started},
          {3, all},
          {2, none}},
         1},
        {"13 then 2 releases the COM object once",
         nothing,
         {{1, all}, {13, released}, {13, released}, {2, none}},
         1},
        {"2 without 1 does nothing", nothing, {{2, none}, {13, none}}, 0},
        {"3 before 1 sets up what needs a drawing",
         nothing,
         {{3, {false, true, true, 1, true}}, {1, all}, {2, none}},
         1},
        {"a restart after 2 sets everything up again",
         nothing,
         {{1, all}, {2, none}, {1, all}, {2, none}},
         2},
        {"a failing COM class leaves the builder unfound until a later 3",
         [](ReferenceHost& host) { host.Plugins().SetExtensionSupportFails(true); },
         {{1, {true, true, false, 0, false}},
          {3, {true, true, false, 0, false}},
          {kComWorks, {true, true, false, 0, false}},
          {3, all},
          {2, none}},
         1},
        {"an absent inspector module: 3 retried makes no second COM object nor load",
         [](ReferenceHost& host) { host.Plugins().SetInspectorModulePresent(false); },
         {{1, {true, true, true, 1, false}},
          {3, {true, true, true, 1, false}},
          {13, {true, true, false, 1, false}},
          {3, {true, true, true, 1, false}},
          {2, none}},
         2},
    };
    int handle = 0;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        kvoc::refhost::ScopedReferenceHost host;
        // Runs before the first message, so that message 1 already meets the failing class or the
        // absent module.
        order.prepare(host.host());
        // Kept because kActivate needs this document after kNoDocument has left the host without a
        // current one.
        KvApDocument* first = host->CurrentDocument();
        for (std::size_t i = 0; i < order.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = order.steps[i];
            if (step.message == kNoDocument)
                host->SetNoCurrentDocument();
            else if (step.message == kActivate)
                host->ActivateDocument(first);
            else if (step.message == kComWorks)
                host->Plugins().SetExtensionSupportFails(false);
            else
                EXPECT_EQ(kvrxEntryPoint(step.message, &handle), 0);
            CheckHeld(host.host(), step.held);
        }
        EXPECT_EQ(host->Plugins().ExtensionSupportObjectsCreated(), order.supportObjectsMade);
        EXPECT_EQ(PluginSupport::ExtensionSupportObjectsAlive(), 0);
    }
}

TEST(PluginLifecycleTest, TearDownRemovesOnlyTheServiceTheLibraryRegistered) {
    kvoc::refhost::ScopedReferenceHost host;
    ASSERT_TRUE(host->Services().AddService(kvocServiceName));
    // Kept to compare identity: a lookup by name alone could not tell this object from a
    // replacement.
    KvRxObject* theirs = host->Services().at(kvocServiceName);
    int handle = 0;
    kvrxEntryPoint(kvocInitAppMsg, &handle);
    kvrxEntryPoint(kvocUnloadAppMsg, &handle);
    EXPECT_EQ(host->Services().at(kvocServiceName), theirs);
    EXPECT_EQ(host->Linker().Applications(), std::vector<void*>{&handle});
    EXPECT_EQ(host->Linker().MdiAwareApplications(), std::vector<void*>{&handle});
}

TEST(PluginLifecycleTest, TheDocumentListFollowsEveryOpenDocument) {
    kvoc::refhost::ScopedReferenceHost host;
    KvApDocument* first = host->CurrentDocument();
    // Opened before the library starts, so the list has to pick up documents that already exist,
    // not only later ones.
    KvApDocument* second = &host->OpenDocument(L"Drawing2.dwg");
    int handle = 0;
    kvrxEntryPoint(kvocInitAppMsg, &handle);
    ASSERT_NE(kvoc::DocumentList(), nullptr);
    EXPECT_EQ(kvoc::DocumentList()->current(), kvocGetDocData(second));
    ASSERT_NE(kvocGetDocData(first), nullptr);
    EXPECT_EQ(kvocGetDocData(first)->document(), first);
    KvApDocument* third = &host->OpenDocument(L"Drawing3.dwg");
    EXPECT_EQ(kvoc::DocumentList()->head()->document(), third);
    EXPECT_TRUE(host->CloseDocument(third));
    EXPECT_EQ(kvocGetDocData(third), nullptr);
    // Closing the current document must move the list's current entry too; here it goes to the
    // first document, not the second.
    EXPECT_EQ(kvoc::DocumentList()->current()->document(), first);
    EXPECT_EQ(kvocSetSchemaFilename(nullptr, L"s.xml"), 3);
    EXPECT_TRUE(host->Plugins().SchemaNameNotifications().empty());
    kvrxEntryPoint(kvocUnloadAppMsg, &handle);
    EXPECT_EQ(kvocGetDocData(first), nullptr);
}

// A permission callback answering what a test sets.
class Permission final : public OcUIPermissionCallback {
public:
    explicit Permission(bool answer) : answer_(answer) {}
    bool IsClassificationCommandAllowed(void* command) override {
        seen = command;
        return answer_;
    }
    // Last command received, which shows that the caller's pointer arrives unchanged.
    void* seen = nullptr;

private:
    bool answer_;
};

TEST(PluginLifecycleTest, ThePermissionCallbackDecidesWhileRegistered) {
    int command = 7;
    EXPECT_TRUE(kvocGetClassificationCommandPermission(&command));
    Permission refuse(false);
    Permission allow(true);
    for (Permission* callback : {&refuse, &allow}) {
        kvocRegisterUIPermissionCallback(callback);
        EXPECT_EQ(kvocGetClassificationCommandPermission(&command), callback == &allow);
        EXPECT_EQ(callback->seen, &command);
    }
    // The callbacks are locals, so the registration has to end before they do; with none
    // registered the command is allowed again.
    kvocRegisterUIPermissionCallback(nullptr);
    EXPECT_TRUE(kvocGetClassificationCommandPermission(&command));
}

// The answer depends on earlier calls, so their order matters. Zero clears the state and gives the
// SDK version. The first 0x1234 after it gives that version again, the second gives another value
// and the third differs from the second. After another zero the same calls must repeat the same
// answers.
TEST(PluginLifecycleTest, TheVersionHandshakeStartsWithTheSdkVersion) {
    EXPECT_EQ(kvrxGetApiVersion(0), kvocApiVersion);
    EXPECT_EQ(kvrxGetApiVersion(0x1234), kvocApiVersion);
    const std::uint32_t second = kvrxGetApiVersion(0x1234);
    EXPECT_NE(second, kvocApiVersion);
    EXPECT_NE(kvrxGetApiVersion(0x1234), second) << "the state moves on";
    EXPECT_EQ(kvrxGetApiVersion(0), kvocApiVersion);
    EXPECT_EQ(kvrxGetApiVersion(0x1234), kvocApiVersion) << "cleared: a first call again";
    EXPECT_EQ(kvrxGetApiVersion(0x1234), second) << "the same exchange gives the same answers";
}

} // namespace
