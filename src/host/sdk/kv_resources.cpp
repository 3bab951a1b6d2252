/*
 * Hands resource-module and locale requests to the installed host services, turning away null
 * arguments first; strings are read from the module object itself.
 */
#include "host/sdk/kv_resources.h"

#include "host/sdk/host_services.h"

KvResourceModule::~KvResourceModule() = default;

KvResourceModule* KvUtResource::loadDll(const wchar_t* fileName) {
    if (fileName == nullptr)
        return nullptr;
    return kvoc::InstalledHostServices().LoadResourceModule(fileName);
}

bool KvUtResource::freeDll(KvResourceModule* module) {
    if (module == nullptr)
        return false;
    return kvoc::InstalledHostServices().FreeResourceModule(module);
}

bool KvUtResource::loadString(const KvResourceModule* module, unsigned id, std::wstring& text) {
    // The null test comes first, so the result of a failed loadDll can be passed straight in.
    return module != nullptr && module->loadString(id, text);
}

KvLocale kvrxProductLocale() {
    return KvLocale(kvoc::InstalledHostServices().ProductLocale());
}

LCID KvLocaleService::getWinLCIDFromLocaleClass(const KvLocale& locale) {
    return locale.winLcid();
}
