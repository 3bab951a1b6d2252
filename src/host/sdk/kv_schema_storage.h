// The schema file name that each drawing stores: the host keeps it inside the
// drawing database, and the library reads and writes it through
// KvDbOcImpDefaultStorageUtil. Both forward to the installed host services
// (host_services.h).
//
// A name read is handed over as a host text that the caller frees with
// kvutDelBuffer (kv_units.h); HostText holds one and frees it on every path.
#pragma once

#include "host/sdk/kv_status.h"
#include "host/sdk/kv_units.h"
#include "platform/export.h"

#include <memory>

class KvDbDatabase;

class KVOC_API KvDbOcImpDefaultStorageUtil {
public:
    // The schema file name stored in database. The host's answer is passed
    // on as it stands: on eOk name is normally a new host text (the empty
    // text when the drawing names none), but a host may also answer a status
    // without a text, eOk included; name is then null. eInvalidInput (name
    // null) for a null database.
    static Korv::ErrorStatus getSchemaFilename(KvDbDatabase* database, wchar_t*& name);
    // Stores name (null-terminated) in database: eOk, eInvalidInput for a
    // null database or name, or the host's reason.
    static Korv::ErrorStatus setSchemaFilename(KvDbDatabase* database, const wchar_t* name);
};

namespace kvoc {

struct HostTextDeleter {
    void operator()(wchar_t* text) const { kvutDelBuffer(text); }
};

// A text the host handed over, freed with kvutDelBuffer when the holder goes.
using HostText = std::unique_ptr<wchar_t[], HostTextDeleter>;

} // namespace kvoc
