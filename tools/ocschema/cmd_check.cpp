// The check subcommand: every diagnostic of each file's load, in the form
// compilers use (with the source line under it when asked or on a
// terminal), a summary line per file and one for all; or all of it as JSON
// or SARIF (diagnostic_output.h).
#include "tools/ocschema/commands.h"
#include "tools/ocschema/diagnostic_output.h"
#include "tools/ocschema/input_files.h"
#include "tools/ocschema/output_text.h"

#include "platform/file_bytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

#ifndef OCSCHEMA_VERSION
// Used when the build defines no version; the value goes into the SARIF log.
#define OCSCHEMA_VERSION "0"
#endif

namespace kvoc::ocschema {

namespace {

namespace fs = std::filesystem;

// What the check of one file found, as far as the options count it.
struct FileCheck {
    std::string file;
    bool loaded = false;
    // The load's diagnostics, warnings made errors under --werror; items
    // point into it.
    std::vector<kvoc::SchemaDiagnostic> diagnostics;
    // Holds pointers, so a FileCheck may be moved, which hands over the diagnostics' buffer, but a
    // copy's items would still point into the object it was copied from.
    std::vector<DiagnosticItem> items;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    // The warnings made errors; they are counted in errors, not in warnings.
    std::size_t promoted = 0;
    // Kept from the load because standard input cannot be read a second time for its source lines.
    std::optional<std::string> standardInput;

    // A failed load is a problem even without a diagnostic. Warnings left out under errorsOnly are
    // not counted, so they alone do not make one.
    bool HasProblems() const { return errors > 0 || warnings > 0 || !loaded; }
};

FileCheck Checked(Session& session, const Io& io, const std::string& path,
                  const CheckOptions& options) {
    LoadedSchema schema = LoadInput(session, io, path);
    FileCheck check;
    check.file = schema.standardInput ? std::string(kStandardInputName) : path;
    check.loaded = schema.loaded;
    check.standardInput = std::move(schema.standardInput);
    check.diagnostics = schema.diagnostics.Items();
    for (kvoc::SchemaDiagnostic& diagnostic : check.diagnostics) {
        // Promotion comes before the errorsOnly filter below, so with both options a warning is
        // kept and counted as an error instead of being dropped.
        if (options.warningsAsErrors && diagnostic.severity == kvoc::DiagnosticSeverity::Warning) {
            diagnostic.severity = kvoc::DiagnosticSeverity::Error;
            ++check.promoted;
        }
    }
    // Grouping waits until the list is final, since adding diagnostics afterwards could move them
    // and leave the items pointing at freed memory. An item skipped here takes its notes with it.
    for (const DiagnosticItem& item : GroupNotes(check.diagnostics)) {
        const kvoc::DiagnosticSeverity severity = item.diagnostic->severity;
        if (severity == kvoc::DiagnosticSeverity::Warning && options.errorsOnly)
            continue;
        check.errors += severity == kvoc::DiagnosticSeverity::Error ? 1 : 0;
        check.warnings += severity == kvoc::DiagnosticSeverity::Warning ? 1 : 0;
        check.items.push_back(item);
    }
    return check;
}

// Adds only an "s", so it suits just the words with a regular plural.
std::string Plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// "2 errors, 1 warning", without the warnings when they are not counted.
std::string Counts(std::size_t errors, std::size_t warnings, const CheckOptions& options) {
    std::string text = Plural(errors, "error");
    if (!options.errorsOnly)
        text += ", " + Plural(warnings, "warning");
    return text;
}

std::string Summary(const FileCheck& check, const CheckOptions& options) {
    // One error and two promoted warnings read "3 errors, 0 warnings (2 warnings counted as
    // errors: --werror)" after the name.
    std::string text = Escaped(check.file) + ": " + Counts(check.errors, check.warnings, options);
    if (check.promoted > 0)
        text += " (" + Plural(check.promoted, "warning") +
                (check.promoted == 1 ? " counted as an error" : " counted as errors") +
                ": --werror)";
    if (!check.loaded)
        text += "; the schema did not load";
    return text;
}

// The bytes of the checked file, for its source lines; none when it cannot
// be read again.
std::optional<std::string> SourceOf(const FileCheck& check) {
    if (check.standardInput)
        return check.standardInput;
    std::string bytes;
    // A result that tests true means the read failed; the diagnostics are then printed without
    // source lines.
    if (kvoc::ReadWholeFile(W(check.file), bytes))
        return std::nullopt;
    return bytes;
}

void PrintWithSource(const kvoc::SchemaDiagnostic& diagnostic, SourceLines* source, const Io& io) {
    io.out << DiagnosticLine(io, diagnostic) << "\n";
    if (source != nullptr)
        io.out << source->Excerpt(diagnostic.line, diagnostic.column, io.colour);
}

void PrintText(const FileCheck& check, const CheckOptions& options, const Io& io) {
    // The file is read again only when there is an item to show source for.
    const bool withSource = (options.showSource || io.colour) && !check.items.empty();
    const std::optional<std::string> bytes = withSource ? SourceOf(check) : std::nullopt;
    // Declared after bytes and so destroyed before it, which keeps the text alive for as long as
    // the lines are in use.
    std::optional<SourceLines> source;
    if (bytes)
        source.emplace(*bytes);
    SourceLines* lines = source ? &*source : nullptr;
    for (const DiagnosticItem& item : check.items) {
        PrintWithSource(*item.diagnostic, lines, io);
        for (const kvoc::SchemaDiagnostic* note : item.notes)
            PrintWithSource(*note, lines, io);
    }
    // Quiet drops the summary line but not the diagnostics.
    if (!options.quiet)
        io.out << Summary(check, options) << "\n";
}

nlohmann::json FileJson(const FileCheck& check) {
    nlohmann::json items = nlohmann::json::array();
    for (const DiagnosticItem& item : check.items)
        items.push_back(DiagnosticJson(item));
    // The file name goes in as it is, without Escaped, because the JSON library does its own
    // escaping when it writes.
    return {{"file", check.file},
            {"loaded", check.loaded},
            {"errors", check.errors},
            {"warnings", check.warnings},
            {"diagnostics", items}};
}

// The JSON names every file asked for; one that could not be read says
// why, with no diagnostics of a load.
nlohmann::json UnreadableJson(const InputFile& input) {
    return {{"file", input.path}, {"loaded", false}, {"error", input.unreadable},
            {"errors", 0},        {"warnings", 0},   {"diagnostics", nlohmann::json::array()}};
}

// "3 files: 2 errors, 1 warning", and how many could not be read.
std::string TotalSummary(const std::vector<FileCheck>& checks, std::size_t unreadable,
                         const CheckOptions& options) {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const FileCheck& check : checks) {
        errors += check.errors;
        warnings += check.warnings;
    }
    // Only files that were checked count here: three inputs of which one is unreadable give "2
    // files: ..." and then "; 1 not read".
    std::string text = Plural(checks.size(), "file") + ": " + Counts(errors, warnings, options);
    if (unreadable > 0)
        text += "; " + std::to_string(unreadable) + " not read";
    return text;
}

} // namespace

int RunCheck(const CheckOptions& options, const Io& io) {
    Session session(options.language);
    const std::vector<InputFile> inputs = ListInputFiles(
        options.files, [&io](const std::string& name) { return InputUnreadableReason(io, name); });
    std::vector<FileCheck> checks;
    std::vector<SarifFailure> failures;
    nlohmann::json files = nlohmann::json::array();
    // Moves from kClean to kProblems at the first file with a problem. An unreadable input
    // replaces either with Fail's result, and the test for kClean below keeps later problems from
    // overwriting that.
    int status = kClean;
    for (const InputFile& input : inputs) {
        if (!input.unreadable.empty()) {
            status = Fail(io, kUsage, input.path + ": " + input.unreadable);
            failures.push_back({input.path, input.unreadable});
            files.push_back(UnreadableJson(input));
            continue;
        }
        FileCheck check = Checked(session, io, input.path, options);
        if (check.HasProblems() && status == kClean)
            status = kProblems;
        // Text appears as each file is finished, while JSON and SARIF are written once after the
        // loop.
        if (options.format == CheckFormat::Text)
            PrintText(check, options, io);
        // Must come before the move below, which leaves check without its contents.
        files.push_back(FileJson(check));
        // When the vector grows it moves its elements, as FileCheck's members all move without
        // throwing; were they copied instead, the items' pointers would be left dangling.
        checks.push_back(std::move(check));
    }
    switch (options.format) {
    case CheckFormat::Text:
        // Counts all inputs, so one checked file beside an unreadable one still gets a total.
        if (inputs.size() > 1 && !options.quiet)
            io.out << TotalSummary(checks, failures.size(), options) << "\n";
        break;
    case CheckFormat::Json:
        io.out << nlohmann::json{{"files", files}}.dump(2) << "\n";
        break;
    case CheckFormat::Sarif: {
        std::vector<SarifFile> sarifFiles;
        sarifFiles.reserve(checks.size());
        // The items still point into checks, which therefore has to live until the log is built.
        for (const FileCheck& check : checks)
            sarifFiles.push_back({check.file, check.items});
        io.out << SarifLog(sarifFiles, failures, OCSCHEMA_VERSION).dump(2) << "\n";
        break;
    }
    }
    return status;
}

} // namespace kvoc::ocschema
