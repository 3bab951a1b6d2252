/*
 * Runs the schema file lookups and the writing of an empty project behind catch-all handlers, so
 * the host receives a status wherever C++ code throws.
 */
#include "exports/schema_file_exports.h"

#include "schema/class_project.h"
#include "schemafile/schema_location.h"

#include <memory>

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

int kvocCreateEmptySchemaFilename(const std::wstring& path) {
    try {
        const auto project = std::make_unique<OcClassProject>();
        // Only an answer of 1 counts as written; any other becomes the filer error.
        return project->Save(path) == 1 ? Korv::eOk : Korv::eFilerError;
    } catch (...) {
        return Korv::eFilerError;
    }
}
