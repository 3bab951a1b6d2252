// The new and convert subcommands: writing schema files in the writer's own
// form, atomically (a failed write leaves the file that was there).
#include "tools/ocschema/commands.h"

#include "exports/schema_file_exports.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "tools/ocschema/output_text.h"

namespace kvoc::ocschema {

int RunNew(const std::string& file, const Io& io) {
    Session session;
    if (kvocCreateEmptySchemaFilename(W(file)) != 0)
        return Fail(io, kUsage, file + ": cannot write the schema file");
    io.out << "wrote an empty schema to " << Escaped(file) << "\n";
    return kClean;
}

int RunConvert(const ConvertOptions& options, const Io& io) {
    Session session(options.language);
    const auto project = LoadOrReport(session, io, options.in, true);
    if (!project)
        return kUsage;
    kvoc::SchemaDiagnostics diagnostics;
    if (kvoc::SaveSchemaFile(*project, W(options.out), &diagnostics) != 1) {
        for (const auto& diagnostic : diagnostics.Items())
            io.err << DiagnosticLine(io, diagnostic) << "\n";
        return Fail(io, kUsage, options.out + ": cannot write the schema file");
    }
    io.out << "wrote " << Escaped(options.out) << " (version " << Escaped(U8(project->GetVersion()))
           << ", " << project->GetNumberOfClassDefs() << " classes)\n";
    return kClean;
}

} // namespace kvoc::ocschema
