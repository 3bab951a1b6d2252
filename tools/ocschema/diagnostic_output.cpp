#include "tools/ocschema/diagnostic_output.h"

#include "schemafile/diagnostic_rules.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/tool_io.h"

#include <algorithm>
#include <cstdint>

namespace kvoc::ocschema {

namespace {

using kvoc::DiagnosticSeverity;
using kvoc::SchemaDiagnostic;

Paint PaintOf(DiagnosticSeverity severity) {
    switch (severity) {
    case DiagnosticSeverity::Error:
        return Paint::Error;
    case DiagnosticSeverity::Warning:
        return Paint::Warning;
    case DiagnosticSeverity::Note:
        return Paint::Note;
    }
    return Paint::Error;
}

// The message with the class, category and property it is about, as the
// text line gives them.
std::string MessageWithNames(const SchemaDiagnostic& diagnostic) {
    std::string text = U8(diagnostic.message);
    std::string where;
    const auto add = [&where](const char* label, const std::wstring& name) {
        if (!name.empty())
            where.append(where.empty() ? " (" : ", ").append(label).append(U8(name));
    };
    add("class ", diagnostic.className);
    add("category ", diagnostic.categoryName);
    add("property ", diagnostic.propertyName);
    return where.empty() ? text : text + where + ")";
}

// The length in bytes of the character at the front of text: its UTF-8
// sequence, or one byte where none starts (shown escaped).
std::size_t CharacterLength(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead >= 0x80 && lead < 0xC2)
        return 1;
    if (length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<std::uint8_t>(text[i]) & 0xC0u) != 0x80u)
            return 1;
    }
    return length;
}

// A character of a source line as it is shown (a tab kept, other controls
// escaped) and the columns it takes there.
struct ShownCharacter {
    std::string text;
    std::size_t width = 1;
};

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<std::uint8_t>(c) & 0xC0u) != 0x80u;
    }));
}

std::vector<ShownCharacter> ShownCharacters(std::string_view line) {
    std::vector<ShownCharacter> shown;
    while (!line.empty()) {
        const std::size_t length = CharacterLength(line);
        const std::string_view character = line.substr(0, length);
        std::string text = character == "\t" ? std::string("\t") : Escaped(character);
        const std::size_t width = CharacterCount(text);
        shown.push_back({std::move(text), width});
        line.remove_prefix(length);
    }
    return shown;
}

// The line'th line of source (1-based), without its line end; none when
// source has fewer lines.
std::optional<std::string_view> NthLine(std::string_view source, long line) {
    std::size_t start = 0;
    for (long at = 1; at < line; ++at) {
        const std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos)
            return std::nullopt;
        start = end + 1;
    }
    if (start >= source.size() && line > 1)
        return std::nullopt;
    std::string_view text = source.substr(start);
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

// A file in UTF-16 (its byte order mark first) has no lines of UTF-8 bytes
// to show.
bool IsUtf16(std::string_view source) {
    const std::string_view mark = source.substr(0, 2);
    return mark == "\xff\xfe" || mark == "\xfe\xff";
}

nlohmann::json NameOrNull(const std::wstring& name) {
    return name.empty() ? nlohmann::json() : nlohmann::json(U8(name));
}

const char* SarifLevel(DiagnosticSeverity severity) {
    switch (severity) {
    case DiagnosticSeverity::Error:
        return "error";
    case DiagnosticSeverity::Warning:
        return "warning";
    case DiagnosticSeverity::Note:
        return "note";
    }
    return "error";
}

nlohmann::json SarifLocation(const std::string& path, const SchemaDiagnostic* diagnostic) {
    nlohmann::json physical = {{"artifactLocation", {{"uri", PathUri(path)}}}};
    if (diagnostic != nullptr && diagnostic->line > 0) {
        nlohmann::json region = {{"startLine", diagnostic->line}};
        if (diagnostic->column > 0)
            region["startColumn"] = diagnostic->column;
        physical["region"] = region;
    }
    return {{"physicalLocation", physical}};
}

std::size_t RuleIndex(const SchemaDiagnostic& diagnostic) {
    const auto rules = kvoc::DiagnosticRules();
    const kvoc::DiagnosticRule& rule = kvoc::RuleOf(diagnostic.problem);
    return static_cast<std::size_t>(&rule - rules.data());
}

nlohmann::json SarifResult(const std::string& path, const DiagnosticItem& item) {
    const SchemaDiagnostic& diagnostic = *item.diagnostic;
    nlohmann::json related = nlohmann::json::array();
    for (const SchemaDiagnostic* note : item.notes) {
        nlohmann::json location = SarifLocation(path, note);
        location["id"] = related.size();
        location["message"] = {{"text", MessageWithNames(*note)}};
        related.push_back(location);
    }
    nlohmann::json result = {
        {"ruleId", DiagnosticCode(diagnostic)},
        {"ruleIndex", RuleIndex(diagnostic)},
        {"level", SarifLevel(diagnostic.severity)},
        {"message", {{"text", MessageWithNames(diagnostic)}}},
        {"locations", nlohmann::json::array({SarifLocation(path, &diagnostic)})}};
    if (!related.empty())
        result["relatedLocations"] = related;
    return result;
}

nlohmann::json SarifRules() {
    nlohmann::json rules = nlohmann::json::array();
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules())
        rules.push_back({{"id", rule.code},
                         {"name", rule.title},
                         {"shortDescription", {{"text", rule.title}}},
                         {"fullDescription", {{"text", rule.explanation}}}});
    return rules;
}

} // namespace

std::vector<DiagnosticItem> GroupNotes(const std::vector<SchemaDiagnostic>& diagnostics) {
    std::vector<DiagnosticItem> items;
    for (const SchemaDiagnostic& diagnostic : diagnostics) {
        if (diagnostic.severity == DiagnosticSeverity::Note && !items.empty())
            items.back().notes.push_back(&diagnostic);
        else
            items.push_back({&diagnostic, {}});
    }
    return items;
}

std::string DiagnosticCode(const SchemaDiagnostic& diagnostic) {
    return kvoc::RuleOf(diagnostic.problem).code;
}

std::string DiagnosticText(const SchemaDiagnostic& diagnostic, bool colour) {
    // The message quotes the file's texts and the line names its file.
    const std::string line = Escaped(U8(kvoc::FormatDiagnostic(diagnostic)));
    const std::string code = " [" + DiagnosticCode(diagnostic) + "]";
    const std::string word = U8(kvoc::SeverityName(diagnostic.severity));
    const std::size_t at = line.find(": " + word + ":");
    if (!colour || at == std::string::npos)
        return line + code;
    return line.substr(0, at + 2) + Painted(colour, PaintOf(diagnostic.severity), word) +
           line.substr(at + 2 + word.size()) + code;
}

std::string SourceExcerpt(std::string_view source, long line, long column, bool colour) {
    if (line <= 0 || IsUtf16(source))
        return {};
    // The byte order mark is no character of the first line.
    if (source.substr(0, 3) == "\xef\xbb\xbf")
        source.remove_prefix(3);
    const std::optional<std::string_view> text = NthLine(source, line);
    if (!text)
        return {};
    const std::vector<ShownCharacter> shown = ShownCharacters(*text);
    // The caret's character, at most one past the end (a place at the line's end).
    const std::size_t caret =
        column > 0 ? std::min(static_cast<std::size_t>(column - 1), shown.size()) : 0;
    std::size_t first = 0;
    std::size_t last = shown.size();
    if (shown.size() > kSourceWidth) {
        first = caret > kSourceWidth / 2 ? caret - kSourceWidth / 2 : 0;
        last = std::min(shown.size(), first + kSourceWidth);
        first = last - kSourceWidth;
    }
    std::string sourceLine = first > 0 ? "..." : "";
    std::string caretLine = first > 0 ? "   " : "";
    for (std::size_t i = first; i < last; ++i) {
        sourceLine += shown[i].text;
        if (i < caret)
            caretLine +=
                shown[i].text == "\t" ? std::string("\t") : std::string(shown[i].width, ' ');
    }
    if (last < shown.size())
        sourceLine += "...";
    std::string excerpt = sourceLine + "\n";
    if (column > 0)
        excerpt += caretLine + Painted(colour, Paint::Caret, "^") + "\n";
    return excerpt;
}

nlohmann::json DiagnosticJson(const DiagnosticItem& item) {
    const SchemaDiagnostic& diagnostic = *item.diagnostic;
    nlohmann::json related = nlohmann::json::array();
    for (const SchemaDiagnostic* note : item.notes)
        related.push_back({{"file", U8(note->file)},
                           {"line", note->line},
                           {"column", note->column},
                           {"message", U8(note->message)}});
    return {{"code", DiagnosticCode(diagnostic)},
            {"severity", U8(kvoc::SeverityName(diagnostic.severity))},
            {"file", U8(diagnostic.file)},
            {"line", diagnostic.line},
            {"column", diagnostic.column},
            {"message", U8(diagnostic.message)},
            {"class", NameOrNull(diagnostic.className)},
            {"category", NameOrNull(diagnostic.categoryName)},
            {"property", NameOrNull(diagnostic.propertyName)},
            {"related", related}};
}

nlohmann::json SarifLog(const std::vector<SarifFile>& files,
                        const std::vector<SarifFailure>& failures, std::string_view version) {
    nlohmann::json results = nlohmann::json::array();
    for (const SarifFile& file : files) {
        for (const DiagnosticItem& item : file.items)
            results.push_back(SarifResult(file.path, item));
    }
    nlohmann::json notifications = nlohmann::json::array();
    for (const SarifFailure& failure : failures)
        notifications.push_back(
            {{"level", "error"},
             {"message", {{"text", failure.path + ": " + failure.reason}}},
             {"locations", nlohmann::json::array({SarifLocation(failure.path, nullptr)})}});
    const nlohmann::json driver = {
        {"name", "ocschema"}, {"version", std::string(version)}, {"rules", SarifRules()}};
    const nlohmann::json invocation = {{"executionSuccessful", failures.empty()},
                                       {"toolExecutionNotifications", notifications}};
    const nlohmann::json run = {{"tool", {{"driver", driver}}},
                                {"columnKind", "unicodeCodePoints"},
                                {"invocations", nlohmann::json::array({invocation})},
                                {"results", results}};
    return {{"$schema", "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
                        "sarif-schema-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", nlohmann::json::array({run})}};
}

std::string PathUri(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = !path.empty() && path.front() == '/' ? "file://" : "";
    for (const char c : path) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                          c == '~' || c == '/';
        if (kept) {
            uri += c;
        } else {
            uri += '%';
            uri += kDigits[byte >> 4];
            uri += kDigits[byte & 0xFu];
        }
    }
    return uri;
}

} // namespace kvoc::ocschema
