// The check subcommand: every diagnostic of each file's load, in the form
// compilers use, and a summary line per file; or all of it as JSON.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"

#include <nlohmann/json.hpp>

namespace kvoc::ocschema {

namespace {

nlohmann::json DiagnosticJson(const kvoc::SchemaDiagnostic& diagnostic) {
    nlohmann::json item = {{"severity", U8(kvoc::SeverityName(diagnostic.severity))},
                           {"line", diagnostic.line},
                           {"column", diagnostic.column},
                           {"message", U8(diagnostic.message)}};
    const std::pair<const char*, const std::wstring*> names[] = {
        {"class", &diagnostic.className},
        {"category", &diagnostic.categoryName},
        {"property", &diagnostic.propertyName}};
    for (const auto& [key, value] : names) {
        if (!value->empty())
            item[key] = U8(*value);
    }
    return item;
}

std::string Plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

int RunCheck(const CheckOptions& options, const Io& io) {
    Session session(options.language);
    nlohmann::json files = nlohmann::json::array();
    int status = kClean;
    for (const std::string& path : options.files) {
        if (const std::string reason = UnreadableReason(path); !reason.empty()) {
            status = Fail(io, kUsage, std::string(path).append(": ").append(reason));
            // The JSON names every file asked for; one that could not be
            // read says why, with no diagnostics of a load.
            if (options.json)
                files.push_back({{"file", path},
                                 {"loaded", false},
                                 {"error", reason},
                                 {"errors", 0},
                                 {"warnings", 0},
                                 {"diagnostics", nlohmann::json::array()}});
            continue;
        }
        const LoadedSchema schema = session.Load(path);
        const std::size_t errors = schema.diagnostics.Count(kvoc::DiagnosticSeverity::Error);
        const std::size_t warnings = schema.diagnostics.Count(kvoc::DiagnosticSeverity::Warning);
        if ((errors > 0 || warnings > 0 || !schema.loaded) && status == kClean)
            status = kProblems;
        if (options.json) {
            nlohmann::json items = nlohmann::json::array();
            for (const auto& diagnostic : schema.diagnostics.Items())
                items.push_back(DiagnosticJson(diagnostic));
            files.push_back({{"file", path},
                             {"loaded", schema.loaded},
                             {"errors", errors},
                             {"warnings", warnings},
                             {"diagnostics", items}});
            continue;
        }
        for (const auto& diagnostic : schema.diagnostics.Items())
            io.out << DiagnosticLine(io, diagnostic) << "\n";
        io.out << Escaped(path) << ": " << Plural(errors, "error") << ", "
               << Plural(warnings, "warning") << (schema.loaded ? "" : "; the schema did not load")
               << "\n";
    }
    if (options.json)
        io.out << nlohmann::json{{"files", files}}.dump(2) << "\n";
    return status;
}

} // namespace kvoc::ocschema
