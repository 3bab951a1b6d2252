/*
 * Passes the inspector's requests to the installed host services and settles who owns the
 * references and memory that come back. The run-time class lookups go by name through the class
 * dictionary, and DatabaseExtension uses their results as keys for its query on the database
 * class.
 */
#include "host/sdk/kv_inspector_support.h"

#include "host/sdk/host_services.h"

IDispatch* KvWinApp::GetIDispatch(bool addRef) {
    IDispatch* application = kvoc::InstalledHostServices().ApplicationDispatch();
    // The host hands its interface out with a reference; a borrowed pointer
    // gives that reference back (the host keeps its own).
    if (application != nullptr && !addRef)
        application->Release();
    return application;
}

KvWinApp* kvedGetKorvWinApp() {
    // Built on the first call; later calls return the same address.
    static KvWinApp application;
    return &application;
}

HRESULT KvAxGetIUnknownOfObject(IUnknown** object, KvDbObjectId id, IDispatch* application) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    const HRESULT result =
        kvoc::InstalledHostServices().AutomationObjectOf(id, application, object);
    // Callers do not release anything after a failure, so an interface left by a failing call is
    // released here.
    if (FAILED(result) && *object != nullptr) {
        (*object)->Release();
        *object = nullptr;
    }
    return result;
}

void kvedSendModelessOperationStart(const wchar_t* context) {
    // A null context reaches the host as an empty text.
    kvoc::InstalledHostServices().ModelessOperationStarted(context != nullptr ? context : L"");
}

void kvedSendModelessOperationEnded(const wchar_t* context) {
    kvoc::InstalledHostServices().ModelessOperationEnded(context != nullptr ? context : L"");
}

KvDbUndoController::~KvDbUndoController() = default;

void kvoc::FreeCountedArrays(CALPOLESTR& strings, CADWORD& cookies) {
    // Only the strings need freeing one by one; cookies are plain numbers. A null block skips the
    // loop whatever its count says, and SysFreeString ignores null entries.
    for (ULONG i = 0; strings.pElems != nullptr && i < strings.cElems; ++i)
        SysFreeString(strings.pElems[i]);
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);
    // With null blocks and zero counts, a second call on the same arrays frees nothing twice.
    strings = CALPOLESTR{};
    cookies = CADWORD{};
}

KvRxClass* KvDbEntityHyperlinkPE::desc() {
    return kvoc::FindRuntimeClass(L"KvDbEntityHyperlinkPE");
}

PVXPropertyExtension::~PVXPropertyExtension() = default;
PVXPerInstancePropertyExtension::~PVXPerInstancePropertyExtension() = default;

KvRxClass* PVXPropertyExtensionFactory::desc() {
    return kvoc::FindRuntimeClass(L"PVXPropertyExtensionFactory");
}

KvRxClass* PVXPerInstancePropertyExtensionFactory::desc() {
    return kvoc::FindRuntimeClass(L"PVXPerInstancePropertyExtensionFactory");
}

KvRxClass* PVXPerInstancePropertySources::desc() {
    return kvoc::FindRuntimeClass(L"PVXPerInstancePropertySources");
}
