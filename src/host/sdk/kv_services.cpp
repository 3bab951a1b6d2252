/*
 * Finds the host's linker and service dictionary by looking them up in the system registry on each
 * call, without caching the pointers. Registration and the MDI declaration go through those
 * lookups, so a missing registry or entry becomes null or false.
 */
#include "host/sdk/kv_services.h"

#include "host/sdk/host_services.h"

KvRxService::~KvRxService() = default;

namespace {

// The registry entry of key as a T; null when any link is missing.
template <class T> T* RegistryEntry(const wchar_t* key) {
    const KvRxDictionary* registry = kvrxSysRegistry();
    // dynamic_cast of null gives null, so a missing entry and one of another class look the same
    // to the caller.
    return registry != nullptr ? dynamic_cast<T*>(registry->at(key)) : nullptr;
}

} // namespace

KvRxDynamicLinker* kvrxDynamicLinkerPtr() {
    return RegistryEntry<KvRxDynamicLinker>(kvrxDynamicLinker);
}

KvRxServiceDictionary* kvrxServiceDictionaryPtr() {
    return RegistryEntry<KvRxServiceDictionary>(kvrxServiceDictionary);
}

KvRxObject* kvrxRegisterService(const wchar_t* serviceName) {
    KvRxServiceDictionary* services = kvrxServiceDictionaryPtr();
    if (services == nullptr || serviceName == nullptr || services->at(serviceName) != nullptr)
        return nullptr;
    // The unique_ptr deletes the service if atPut refuses it; release gives up ownership only once
    // the dictionary has taken the object.
    auto service = std::make_unique<KvRxService>();
    if (!services->atPut(serviceName, service.get()))
        return nullptr;
    return service.release();
}

bool kvrxServiceIsRegistered(const wchar_t* serviceName) {
    const KvRxServiceDictionary* services = kvrxServiceDictionaryPtr();
    return services != nullptr && serviceName != nullptr && services->at(serviceName) != nullptr;
}

bool kvrxRegisterAppMDIAware(void* appHandle) {
    KvRxDynamicLinker* linker = kvrxDynamicLinkerPtr();
    return linker != nullptr && linker->registerAppMDIAware(appHandle);
}

std::unique_ptr<kvoc::Module> kvoc::FindHostModule(std::wstring_view fileName) {
    return InstalledHostServices().FindHostModule(fileName);
}
