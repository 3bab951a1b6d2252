// The new and convert subcommands: writing schema files in the writer's own
// form, atomically (a failed write leaves the file that was there), never
// over a file with other hard links unless asked to.
#include "tools/ocschema/commands.h"

#include "exports/schema_file_exports.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/target_file.h"

#include <filesystem>

namespace kvoc::ocschema {

namespace {

// Whether anything has the name path: a file, a folder, or a symbolic link
// even when it leads nowhere (the writer would follow it).
bool NameTaken(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

int RunNew(const NewOptions& options, const Io& io) {
    // An empty schema over a file would lose all it holds.
    if (!options.force && NameTaken(options.file))
        return Fail(io, kUsage, options.file + " exists; nothing written (--force replaces it)");
    Session session;
    if (!LinksAllowWrite(io, options.file, LinkCount(options.file), options.breakLinks))
        return kUsage;
    if (kvocCreateEmptySchemaFilename(W(options.file)) != 0)
        return Fail(io, kUsage, options.file + ": cannot write the schema file");
    io.out << "wrote an empty schema to " << Escaped(options.file) << "\n";
    return kClean;
}

int RunConvert(const ConvertOptions& options, const Io& io) {
    Session session(options.language);
    const auto project = LoadOrReport(session, io, options.in, true);
    if (!project)
        return kUsage;
    if (!LinksAllowWrite(io, options.out, LinkCount(options.out), options.breakLinks))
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
