#include "plugin/plugin_lifecycle.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_documents.h"
#include "inspector/inspector_collections.h"
#include "platform/com_object.h"
#include "plugin/doc_list.h"

#include <memory>

void OcUIPermissionCallback::Reserved1() {}
void OcUIPermissionCallback::Reserved2() {}
void OcUIPermissionCallback::Reserved3() {}
void OcUIPermissionCallback::Reserved4() {}
void OcUIPermissionCallback::Reserved5() {}

namespace kvoc {

namespace {

struct PluginState {
    std::unique_ptr<OcDocList> documents;
    std::unique_ptr<ObjClassImpDocReactor> reactor;
    // The inspector module stays referenced while the inspector holds its
    // builder (SetCollectionVectorFunction), the one record of the builder.
    std::unique_ptr<Module> inspectorModule;
    bool extensionModuleLoaded = false;
    // Released with the library's static data at the latest.
    ComPtr<IUnknown> comObject;
    // The service object this library registered; a service of the same
    // name that another module registered is never touched.
    KvRxObject* service = nullptr;
    OcUIPermissionCallback* permission = nullptr;
};

PluginState& State() {
    static PluginState state;
    return state;
}

// The active document when it has a drawing database; null otherwise.
KvApDocument* ActiveDrawing() {
    KvApDocManager* manager = kvDocManagerPtr();
    KvApDocument* document = manager != nullptr ? manager->mdiActiveDocument() : nullptr;
    return document != nullptr && document->database() != nullptr ? document : nullptr;
}

void RegisterApplication(void* appHandle) {
    if (KvRxDynamicLinker* linker = kvrxDynamicLinkerPtr())
        linker->registerApplication(appHandle);
    kvrxRegisterAppMDIAware(appHandle);
}

void RegisterService() {
    PluginState& state = State();
    if (state.service == nullptr && !kvrxServiceIsRegistered(kvocServiceName))
        state.service = kvrxRegisterService(kvocServiceName);
}

void SetUpPropertyExtension() {
    PluginState& state = State();
    if (GetCollectionVectorFunction() != nullptr || ActiveDrawing() == nullptr)
        return;
    // Made only while none is held, so a retried set-up never leaks one.
    if (!state.comObject) {
        IUnknown* object = nullptr;
        if (FAILED(CoCreateInstance(CLSID_KvPropertyExtensionSupport, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IUnknown, reinterpret_cast<void**>(&object))) ||
            object == nullptr)
            return;
        state.comObject = ComPtr<IUnknown>::Adopt(object);
    }
    if (!state.extensionModuleLoaded && !kvrxServiceIsRegistered(kvPropertyExtensionService)) {
        KvRxDynamicLinker* linker = kvrxDynamicLinkerPtr();
        if (linker == nullptr || !linker->loadModule(kvPropertyExtensionModule, false, false))
            return;
        state.extensionModuleLoaded = true;
    }
    // Without the module or its export the inspector has no collections
    // until a later message 3 finds them.
    std::unique_ptr<Module> module = FindHostModule(kvPropertyInspectorModule);
    if (module == nullptr)
        return;
    const auto builder =
        module->FindFunction<KvGetCollectionVectorFunction>(kvGetCollectionVectorExport);
    if (builder == nullptr)
        return;
    state.inspectorModule = std::move(module);
    SetCollectionVectorFunction(builder);
}

void SetUpDocumentList() {
    PluginState& state = State();
    if (state.documents != nullptr || ActiveDrawing() == nullptr)
        return;
    KvApDocManager* manager = kvDocManagerPtr();
    auto documents = std::make_unique<OcDocList>();
    auto reactor = std::make_unique<ObjClassImpDocReactor>(*documents);
    manager->addReactor(reactor.get());
    const std::unique_ptr<KvApDocumentIterator> iterator(manager->newKvApDocumentIterator());
    for (; iterator != nullptr && !iterator->done(); iterator->step())
        documents->AddRecord(iterator->document());
    documents->FollowCurrentDocument();
    state.documents = std::move(documents);
    state.reactor = std::move(reactor);
    SetDocumentList(state.documents.get());
}

void TearDown() {
    PluginState& state = State();
    if (state.extensionModuleLoaded) {
        if (KvRxDynamicLinker* linker = kvrxDynamicLinkerPtr())
            linker->unloadModule(kvPropertyExtensionModule, false, false);
        state.extensionModuleLoaded = false;
    }
    if (state.service != nullptr) {
        KvRxServiceDictionary* services = kvrxServiceDictionaryPtr();
        if (services != nullptr && services->at(kvocServiceName) == state.service)
            delete services->remove(kvocServiceName);
        state.service = nullptr;
    }
    if (state.documents != nullptr) {
        SetDocumentList(nullptr);
        if (KvApDocManager* manager = kvDocManagerPtr())
            manager->removeReactor(state.reactor.get());
        state.reactor.reset();
        state.documents.reset();
    }
    SetCollectionVectorFunction(nullptr);
    state.inspectorModule.reset();
}

} // namespace

void HandleAppMessage(int message, void* appHandle) {
    PluginState& state = State();
    switch (message) {
    case kvocInitAppMsg:
        RegisterApplication(appHandle);
        RegisterService();
        SetUpPropertyExtension();
        LoadResourceStrings();
        SetUpDocumentList();
        break;
    case kvocUnloadAppMsg:
        state.comObject = nullptr;
        TearDown();
        break;
    case kvocLoadDrawingMsg:
        SetUpPropertyExtension();
        SetUpDocumentList();
        break;
    case kvocReleaseComMsg:
        state.comObject = nullptr;
        break;
    default:
        break;
    }
}

std::uint32_t ApiVersionHandshake(std::uint32_t value) {
    static std::uint32_t handshake = 0;
    if (value == 0 || handshake == 0) {
        // The first call (and one that starts over) answers the version and
        // seeds the state from the host's value.
        handshake = value == 0 ? 0 : (value ^ 0x5A17C3E9u) | 1u;
        return kvocApiVersion;
    }
    handshake = (handshake ^ value) * 0x9E3779B1u;
    handshake = (handshake << 13 | handshake >> 19) | 1u;
    return handshake;
}

void SetPermissionCallback(OcUIPermissionCallback* callback) {
    State().permission = callback;
}

bool ClassificationCommandPermitted(void* command) {
    OcUIPermissionCallback* callback = State().permission;
    return callback == nullptr || callback->IsClassificationCommandAllowed(command);
}

bool HoldsComObject() {
    return static_cast<bool>(State().comObject);
}

} // namespace kvoc
