// Loading a class project from a schema file and saving it to one, with
// diagnostics on request. OcClassProject::Load and Save (declared with the
// project) are defined here, above the schema model, and do exactly what
// LoadSchemaFile and SaveSchemaFile do without a sink.
//
// A load checks that a file exists, reads it (CXMLConventionFile), resolves
// the superclass names, links the override trees and converts a version
// "1.0" schema. What was read stays in the project after a failure; the
// caller discards it. A save writes atomically: a failed save leaves the
// file at the path byte for byte.
#pragma once

#include "platform/export.h"

#include <string>

class OcClassProject;

namespace kvoc {

class SchemaDiagnostics;

// 1 for success, 0 for failure: no file at path, a reader failure (the
// project then holds the parse error's line, column and code), a superclass
// name no class has (or a cycle), or an override that cannot be linked.
// With diagnostics, every problem met is appended to it, also on success;
// the answer and message boxes are the same as without, and so is the
// project after a success. To find every problem, resolving and linking
// then go on past failures, so a project that failed may hold more links.
KVOC_API int LoadSchemaFile(OcClassProject& project, const std::wstring& path,
                            SchemaDiagnostics* diagnostics);
// 1 when the file was written, 0 otherwise (the failure shown in a message
// box, and with diagnostics also reported with the path and reason, as are
// the storage hints that cannot be written).
KVOC_API int SaveSchemaFile(OcClassProject& project, const std::wstring& path,
                            SchemaDiagnostics* diagnostics);

} // namespace kvoc
