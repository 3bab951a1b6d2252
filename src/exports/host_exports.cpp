/*
 * Forwards the host's C calls to the functions of namespace kvoc, keeping no state here; where a
 * try block surrounds the call, an exception becomes a plain return value.
 */
#include "exports/host_exports.h"

#include "host/sdk/kv_status.h"
#include "plugin/doc_list.h"

int kvrxEntryPoint(int message, void* appHandle) {
    try {
        kvoc::HandleAppMessage(message, appHandle);
    } catch (...) {
        // The host's entry-point contract has no failure answer.
    }
    return 0;
}

std::uint32_t kvrxGetApiVersion(std::uint32_t value) {
    return kvoc::ApiVersionHandshake(value);
}

OcDocData* kvocGetDocData(KvApDocument* document) {
    return kvoc::GetDocData(document);
}

int kvocSetSchemaFilename(KvDbDatabase* database, const std::wstring& name) {
    try {
        return kvoc::StoreSchemaFilename(database, name);
    } catch (...) {
        // Any exception ends here, not just a failed allocation, so 14 alone doesn't prove memory
        // ran out.
        return Korv::eOutOfMemory;
    }
}

void kvocRegisterUIPermissionCallback(OcUIPermissionCallback* callback) {
    kvoc::SetPermissionCallback(callback);
}

bool kvocGetClassificationCommandPermission(void* command) {
    try {
        return kvoc::ClassificationCommandPermitted(command);
    } catch (...) {
        // A check that throws denies the command.
        return false;
    }
}
