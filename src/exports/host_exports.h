// The exported C functions of the host integration: the entry point through
// which the host starts and stops the library, the SDK version query, the
// record of a drawing document and the drawing's schema file name, and the
// permission callback of classification commands. No exception leaves these
// functions.
#pragma once

#include "platform/export.h"
#include "plugin/plugin_lifecycle.h"

#include <cstdint>
#include <string>

class KvApDocument;
class KvDbDatabase;
class OcDocData;

// Handles the host's message (kvocInitAppMsg, kvocUnloadAppMsg,
// kvocLoadDrawingMsg, kvocReleaseComMsg; others are ignored) for the module
// of appHandle; always 0.
KVOC_EXTERN_C int kvrxEntryPoint(int message, void* appHandle);

// The first call answers 0x180000 (SDK 24); later calls exchange a 32-bit
// handshake value with the host; 0 starts over (and answers 0x180000).
KVOC_EXTERN_C std::uint32_t kvrxGetApiVersion(std::uint32_t value);

// The record of document: the current record when it belongs to document,
// else the document's first record; null before the library has its
// document list, and for a document without a record. The library keeps the
// record; it lives until its document is destroyed.
KVOC_EXTERN_C OcDocData* kvocGetDocData(KvApDocument* document);

// Stores name as the drawing's schema file name: 3 without a database, else
// the host's answer (0 when stored). Once stored, the drawing's records let
// go of their project (a record of another drawing that shares it keeps it)
// and load the newly named file on the next request; for the current drawing
// the host's schema-name notification component is told the name. 14 when
// memory runs out.
KVOC_EXTERN_C int kvocSetSchemaFilename(KvDbDatabase* database, const std::wstring& name);

// Keeps callback (the installing module's) as the permission callback,
// replacing any earlier one; null removes it.
KVOC_EXTERN_C void kvocRegisterUIPermissionCallback(OcUIPermissionCallback* callback);

// What the permission callback answers for command (passed on unread); true
// without a callback, and false when the callback throws.
KVOC_EXTERN_C bool kvocGetClassificationCommandPermission(void* command);
