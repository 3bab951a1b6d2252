// The new and convert subcommands: writing schema files in the writer's own
// form (or, for convert --indent, in fmt's layout of it), atomically (a
// failed write leaves the file that was there), never over a file with
// other hard links unless asked to.
#include "tools/ocschema/commands.h"

#include "exports/schema_file_exports.h"
#include "platform/file_bytes.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/private_folder.h"
#include "tools/ocschema/schema_layout.h"
#include "tools/ocschema/target_file.h"

#include <filesystem>
#include <string>

namespace kvoc::ocschema {

namespace {

// Whether anything has the name path: a file, a folder, or a symbolic link
// even when it leads nowhere (the writer would follow it).
bool NameTaken(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void ReportSaveProblems(const Io& io, const kvoc::SchemaDiagnostics& diagnostics) {
    for (const auto& diagnostic : diagnostics.Items())
        io.err << DiagnosticLine(io, diagnostic) << "\n";
}

// The project as the writer writes it, laid out, written to out. The
// writer writes only files, so its file is made in a private folder and
// read back; out is then written whole or not at all.
int SaveLaidOut(const Io& io, OcClassProject& project, const ConvertOptions& options) {
    const PrivateFolder scratch("ocschema-convert");
    if (!scratch.Made())
        return Fail(io, kUsage, "no folder for the writer's file could be made; nothing written");
    const std::string written = scratch.File("schema.xml");
    kvoc::SchemaDiagnostics diagnostics;
    std::string bytes;
    if (kvoc::SaveSchemaFile(project, W(written), &diagnostics) != 1 ||
        kvoc::ReadWholeFile(W(written), bytes)) {
        ReportSaveProblems(io, diagnostics);
        return Fail(io, kUsage, options.out + ": cannot write the schema file");
    }
    LayoutResult laidOut = LayOutSchemaFile(bytes, LayoutOptions{*options.indent});
    if (!laidOut.ok)
        return Fail(io, kUsage,
                    options.out + ": the writer's file cannot be laid out (" +
                        laidOut.error.message + "); nothing written");
    return WriteTarget(io, options.out, laidOut.bytes, options.breakLinks);
}

// The project in the writer's own form, written to out.
int SaveInWritersForm(const Io& io, OcClassProject& project, const ConvertOptions& options) {
    kvoc::SchemaDiagnostics diagnostics;
    if (kvoc::SaveSchemaFile(project, W(options.out), &diagnostics) != 1) {
        ReportSaveProblems(io, diagnostics);
        return Fail(io, kUsage, options.out + ": cannot write the schema file");
    }
    return kClean;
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
    const auto project = LoadInputOrReport(session, io, options.in, true);
    if (!project)
        return kUsage;
    if (!LinksAllowWrite(io, options.out, LinkCount(options.out), options.breakLinks))
        return kUsage;
    const int saved = options.indent ? SaveLaidOut(io, *project, options)
                                     : SaveInWritersForm(io, *project, options);
    if (saved != kClean)
        return saved;
    io.out << "wrote " << Escaped(options.out) << " (version " << Escaped(U8(project->GetVersion()))
           << ", " << project->GetNumberOfClassDefs() << " classes)\n";
    return kClean;
}

} // namespace kvoc::ocschema
