#include "exports/schema_file_exports.h"

#include "schemafile/schema_location.h"

int kvocGetSchemaFilename(KvDbDatabase* database, std::wstring& name, bool fileNameOnly) {
    try {
        return kvoc::GetSchemaFilename(database, name, fileNameOnly);
    } catch (...) {
        return Korv::eOutOfMemory;
    }
}

int kvocFindActualSchemaFile(KvDbDatabase* database, std::wstring& path) {
    try {
        return kvoc::FindActualSchemaFile(database, path);
    } catch (...) {
        return Korv::eOutOfMemory;
    }
}
