// The exported C functions through which the host and its modules learn a
// drawing's schema file: the name the drawing stores, the file that name
// stands for by the search rules of schemafile/schema_location.h, and an
// empty schema file written for a new drawing.
//
// All three answer a host status (Korv::ErrorStatus, kv_status.h) as a 32-bit
// integer: 0 on success, 2 when the drawing names no schema file, 3 without
// a database, 76 when the name is no file path or no file is found, 14
// (eOutOfMemory) when memory runs out, or a status of the host's name
// storage passed on. The caller's text is changed only as each function
// says. No exception leaves these functions.
#pragma once

#include "platform/export.h"

#include <string>

class KvDbDatabase;

// The schema file name stored in database, into name; with fileNameOnly,
// only its file name (the last component). name is left as passed when the
// host fails, becomes empty when the drawing names none (2), and is left as
// passed for 76 (fileNameOnly and the stored name is no file path).
KVOC_EXTERN_C int kvocGetSchemaFilename(KvDbDatabase* database, std::wstring& name,
                                        bool fileNameOnly);

// Writes an empty schema file at path: a new project (version "2.0", the
// host's language and locale id, no classes) saved through the schema
// writer, which replaces the file there atomically. 0 when written; 53
// (eFilerError) when the save fails (the writer has shown why; the old
// file is left as it was) or memory runs out. The project is destroyed
// either way.
KVOC_EXTERN_C int kvocCreateEmptySchemaFilename(const std::wstring& path);

// The full path of database's schema file, into path: the stored name when
// it is an absolute path of an existing file, else the first file of its
// name beside the drawing, on the current profile's project search path or
// on the host's search path (0). 76 leaves the stored name in path.
KVOC_EXTERN_C int kvocFindActualSchemaFile(KvDbDatabase* database, std::wstring& path);
