#include "schemafile/project_file.h"

#include "platform/os_services.h"
#include "schema/class_project.h"
#include "schema/range_cache.h"
#include "schemafile/schema_diagnostics.h"
#include "schemafile/schema_format.h"
#include "schemafile/xml_convention_file.h"

namespace kvoc {

int LoadSchemaFile(OcClassProject& project, const std::wstring& path,
                   SchemaDiagnostics* diagnostics) {
    if (!osServices().FileExists(path)) {
        if (diagnostics) {
            SchemaDiagnostic diagnostic;
            diagnostic.problem = SchemaProblem::MissingFile;
            diagnostic.file = path;
            diagnostic.message = L"no schema file at this path";
            diagnostics->Report(std::move(diagnostic));
        }
        return 0;
    }
    // Reading, resolving and linking share one parse of each range text.
    const ScopedRangeCache ranges;
    // The reader lives until the project has resolved and linked what it
    // read, so that it can say where each problem is in the file.
    CXMLConventionFile reader;
    reader.SetDiagnostics(diagnostics);
    if (FAILED(reader.Load(path, &project))) {
        project.SetParseError(reader.ParseErrorLine(), reader.ParseErrorColumn(),
                              reader.ParseErrorCode());
        return 0;
    }
    // Diagnostics want every problem: resolving and linking then go on past
    // failures (the answer stays the same).
    const bool collectAll = diagnostics != nullptr;
    const bool resolved = project.ResolveClassHierarchy(collectAll);
    reader.ReportAfterResolving(project);
    if (!resolved && !collectAll) {
        reader.ReportAfterLinking(project);
        return 0;
    }
    const bool linked = project.ConnectOverrides(collectAll);
    reader.ReportAfterLinking(project);
    if (!resolved || !linked)
        return 0;
    if (project.GetVersion() == kVersion1)
        project.ConvertV1ToV2();
    return 1;
}

int SaveSchemaFile(OcClassProject& project, const std::wstring& path,
                   SchemaDiagnostics* diagnostics) {
    CXMLConventionFile writer;
    writer.SetDiagnostics(diagnostics);
    return SUCCEEDED(writer.Save(path, &project)) ? 1 : 0;
}

} // namespace kvoc

int OcClassProject::Load(const std::wstring& path) {
    return kvoc::LoadSchemaFile(*this, path, nullptr);
}

int OcClassProject::Save(const std::wstring& path) {
    return kvoc::SaveSchemaFile(*this, path, nullptr);
}
