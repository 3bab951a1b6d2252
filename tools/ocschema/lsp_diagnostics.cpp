/*
 * Turns the diagnostics of one load into the JSON array an editor shows. Line and column become a
 * range in the text through LspLines, and the severity becomes the protocol's number. A note is
 * folded into the item before it, so the result depends on the order of the diagnostics.
 */
#include "tools/ocschema/lsp_diagnostics.h"

#include "schemafile/diagnostic_rules.h"
#include "tools/ocschema/lsp_text.h"
#include "tools/ocschema/tool_io.h"

namespace kvoc::ocschema {

namespace {

constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityInformation = 3;

bool EndsWord(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/' || c == '=';
}

// The range from a diagnostic's place to the end of the word there (the
// "<Name" of a tag, say), so that an editor has something to underline.
nlohmann::json RangeAt(const LspLines& lines, std::string_view text,
                       const kvoc::SchemaDiagnostic& diagnostic) {
    const std::size_t start = lines.OffsetOfColumn(diagnostic.line, diagnostic.column);
    std::size_t end = start;
    // Without a column there is no word to underline, and the range stays empty at start. With
    // one, a place at "<Property name=" gives the nine characters "<Property", as the space ends
    // the word.
    if (diagnostic.column > 0) {
        if (end < text.size() && text[end] == '<')
            ++end;
        while (end < text.size() && !EndsWord(text[end]))
            ++end;
    }
    return RangeJson(lines.PositionOf(start), lines.PositionOf(end));
}

int SeverityOf(kvoc::DiagnosticSeverity severity) {
    switch (severity) {
    case kvoc::DiagnosticSeverity::Error:
        return kSeverityError;
    case kvoc::DiagnosticSeverity::Warning:
        return kSeverityWarning;
    case kvoc::DiagnosticSeverity::Note:
        break;
    }
    return kSeverityInformation;
}

} // namespace

nlohmann::json LspDiagnostics(const kvoc::SchemaDiagnostics& diagnostics, std::string_view text,
                              const std::string& uri) {
    const LspLines lines(text);
    nlohmann::json items = nlohmann::json::array();
    for (const kvoc::SchemaDiagnostic& diagnostic : diagnostics.Items()) {
        const nlohmann::json range = RangeAt(lines, text, diagnostic);
        // A note that comes before any error or warning has no item to join, so it becomes an item
        // of its own, as information. The first note of an item creates its relatedInformation
        // array, since push_back turns a JSON null into an array.
        if (diagnostic.severity == kvoc::DiagnosticSeverity::Note && !items.empty()) {
            items.back()["relatedInformation"].push_back(
                {{"location", {{"uri", uri}, {"range", range}}},
                 {"message", U8(diagnostic.message)}});
            continue;
        }
        items.push_back({{"range", range},
                         {"severity", SeverityOf(diagnostic.severity)},
                         {"code", kvoc::RuleOf(diagnostic.problem).code},
                         {"source", "ocschema"},
                         {"message", U8(diagnostic.message)}});
    }
    return items;
}

} // namespace kvoc::ocschema
