/*
 * Checks the arguments, forwards to the installed host services, and turns a name the host answers
 * into a host text that the caller owns.
 */
#include "host/sdk/kv_schema_storage.h"

#include "host/sdk/host_services.h"

Korv::ErrorStatus KvDbOcImpDefaultStorageUtil::getSchemaFilename(KvDbDatabase* database,
                                                                 wchar_t*& name) {
    name = nullptr;
    if (database == nullptr)
        return Korv::eInvalidInput;
    std::optional<std::wstring> stored;
    const Korv::ErrorStatus status =
        kvoc::InstalledHostServices().GetSchemaFilename(database, stored);
    // This depends on the text, not on the status: a name that comes with a failing status must be
    // freed too.
    if (stored)
        name = kvoc::NewHostText(*stored);
    return status;
}

Korv::ErrorStatus KvDbOcImpDefaultStorageUtil::setSchemaFilename(KvDbDatabase* database,
                                                                 const wchar_t* name) {
    if (database == nullptr || name == nullptr)
        return Korv::eInvalidInput;
    return kvoc::InstalledHostServices().SetSchemaFilename(database, name);
}
