/*
 * Forwards to whichever host services are installed at the moment of each call, through one shared
 * stateless object that callers must not delete.
 */
#include "host/sdk/kv_automation.h"

#include "host/sdk/host_services.h"

std::wstring KvDbHostApplicationServices::colorBookLocation() const {
    return kvoc::InstalledHostServices().ColorBookLocation();
}

std::wstring KvDbHostApplicationServices::getRegistryProductRootKey() const {
    return kvoc::InstalledHostServices().RegistryProductRootKey();
}

KvDbHostApplicationServices* kvdbHostApplicationServices() {
    static KvDbHostApplicationServices services;
    return &services;
}
