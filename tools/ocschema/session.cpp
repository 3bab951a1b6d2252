#include "tools/ocschema/session.h"

#include "exports/host_exports.h"
#include "platform/os_services.h"
#include "plugin/plugin_lifecycle.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "tools/ocschema/output_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvoc::ocschema {

Session::Session(LanguagePolicy language, std::optional<int> lunits, std::optional<int> aunits) {
    host().MessageBoxes().SetStandingAnswer(language == LanguagePolicy::Accept ? IDYES : IDNO);
    if (lunits)
        host().SetLinearUnits(*lunits);
    if (aunits)
        host().SetAngularUnits(*aunits);
    // The host opened its drawing: the library starts completely.
    kvrxEntryPoint(kvocInitAppMsg, &application_);
}

Session::~Session() {
    // While the host is still installed.
    kvrxEntryPoint(kvocUnloadAppMsg, &application_);
}

LoadedSchema Session::Load(const std::string& path) {
    LoadedSchema result;
    result.project = std::make_unique<OcClassProject>();
    result.loaded = kvoc::LoadSchemaFile(*result.project, W(path), &result.diagnostics) == 1;
    return result;
}

std::string UnreadableReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? "does not exist" : std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a folder, not a schema file";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return "cannot be read";
    return {};
}

bool RequireReadable(const Io& io, const std::string& path) {
    const std::string reason = UnreadableReason(path);
    if (reason.empty())
        return true;
    Fail(io, kUsage, path + ": " + reason);
    return false;
}

std::string DiagnosticLine(const Io& io, const kvoc::SchemaDiagnostic& diagnostic) {
    // The message quotes the file's texts and the line names its file.
    std::string line = Escaped(U8(kvoc::FormatDiagnostic(diagnostic)));
    const std::string word = U8(kvoc::SeverityName(diagnostic.severity));
    const std::size_t at = line.find(": " + word + ":");
    if (!io.colour || at == std::string::npos)
        return line;
    const Paint paint = diagnostic.severity == kvoc::DiagnosticSeverity::Error     ? Paint::Error
                        : diagnostic.severity == kvoc::DiagnosticSeverity::Warning ? Paint::Warning
                                                                                   : Paint::Note;
    return line.substr(0, at + 2) + Painted(io, paint, word) + line.substr(at + 2 + word.size());
}

std::unique_ptr<OcClassProject> LoadOrReport(Session& session, const Io& io,
                                             const std::string& path, bool warningsToo) {
    if (!RequireReadable(io, path))
        return nullptr;
    LoadedSchema schema = session.Load(path);
    for (const auto& diagnostic : schema.diagnostics.Items()) {
        if (diagnostic.severity == kvoc::DiagnosticSeverity::Error || warningsToo)
            io.err << DiagnosticLine(io, diagnostic) << "\n";
    }
    if (!schema.loaded) {
        Fail(io, kUsage, path + ": the schema did not load (see `ocschema check " + path + "`)");
        return nullptr;
    }
    return std::move(schema.project);
}

} // namespace kvoc::ocschema
