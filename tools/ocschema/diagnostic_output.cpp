/*
 * Turns schema diagnostics into text lines, source excerpts with a caret, JSON objects and a SARIF
 * log. GroupNotes prepares the two JSON forms: it folds a flat list into items that point back
 * into that list, so the list has to stay alive and unmoved while they are used. SourceLines
 * indexes the line starts once; Excerpt then finds a line, seeks near the column and renders a
 * window, with last_ carrying the reached place from one call to the next.
 */
#include "tools/ocschema/diagnostic_output.h"

#include "schemafile/diagnostic_rules.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/tool_io.h"

#include <algorithm>
#include <cctype>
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
    // text must not be empty, since front() is read at once. A lead byte of 0xE2 gives 3, but a
    // sequence cut short by the end of text or by a byte that continues nothing gives 1, so a walk
    // over damaged text still moves on.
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

ShownCharacter Shown(std::string_view character) {
    std::string text = character == "\t" ? std::string("\t") : Escaped(character);
    // Measured on the escaped text, which is what takes up columns, and before the move below
    // empties it.
    const std::size_t width = CharacterCount(text);
    return {std::move(text), width};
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

// diagnostic may be null, for a location that is the file alone. SARIF lines and columns start at
// 1, so a 0 here stands for an unknown place and its field is left out.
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

// Works by pointer distance, so RuleOf has to return a reference into the same table that
// DiagnosticRules gives, not a copy. A rule three places after the first gets 3.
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
        // Taken before the push, so the notes get 0, 1, 2 in order, unique within this result.
        location["id"] = related.size();
        location["message"] = {{"text", MessageWithNames(*note)}};
        related.push_back(location);
    }
    nlohmann::json result = {
        {"ruleId", DiagnosticCode(diagnostic)},
        {"ruleIndex", RuleIndex(diagnostic)},
        // SARIF's levels are the severities' own words.
        {"level", U8(kvoc::SeverityName(diagnostic.severity))},
        {"message", {{"text", MessageWithNames(diagnostic)}}},
        {"locations", nlohmann::json::array({SarifLocation(path, &diagnostic)})}};
    if (!related.empty())
        result["relatedLocations"] = related;
    return result;
}

// A rule's name as SARIF viewers show it, an identifier: the title's words
// joined, each starting in capitals ("UnknownAttribute").
std::string RuleName(std::string_view title) {
    std::string name;
    bool wordStart = true;
    for (const char c : title) {
        // Anything but a letter or digit is dropped and starts a new word: "UTF-16 file" becomes
        // "UTF16File". The cast keeps bytes above 0x7F from reaching isalnum as negative values,
        // which is undefined.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
}

// Keeps the table's order, on which RuleIndex depends: sorting or skipping rules here would point
// results at the wrong ones.
nlohmann::json SarifRules() {
    nlohmann::json rules = nlohmann::json::array();
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules())
        rules.push_back({{"id", rule.code},
                         {"name", RuleName(rule.title)},
                         {"shortDescription", {{"text", rule.title}}},
                         {"fullDescription", {{"text", rule.explanation}}}});
    return rules;
}

} // namespace

// A note joins the latest item, even when that item is itself a leading note: note, note, error,
// note gives two items with one note each.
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
    // In "a.xml:3:5: error: bad" at is 9, and at + 2 is where "error" begins. Painting comes after
    // Escaped so that the colour codes are not escaped themselves; a line without the word is
    // returned unpainted.
    const std::size_t at = line.find(": " + word + ":");
    if (!colour || at == std::string::npos)
        return line + code;
    return line.substr(0, at + 2) + Painted(colour, PaintOf(diagnostic.severity), word) +
           line.substr(at + 2 + word.size()) + code;
}

// A UTF-16 source leaves lineStarts_ empty, which makes Line refuse every number. Offsets are
// taken after the UTF-8 mark is removed, so they count from the shortened source_.
SourceLines::SourceLines(std::string_view source) : source_(source) {
    if (IsUtf16(source_))
        return;
    // The byte order mark is no character of the first line.
    if (source_.substr(0, 3) == "\xef\xbb\xbf")
        source_.remove_prefix(3);
    lineStarts_.push_back(0);
    for (std::size_t end = source_.find('\n'); end != std::string_view::npos;
         end = source_.find('\n', end + 1))
        lineStarts_.push_back(end + 1);
}

std::optional<std::string_view> SourceLines::Line(long line) const {
    if (line <= 0 || static_cast<std::size_t>(line) > lineStarts_.size())
        return std::nullopt;
    const std::size_t start = lineStarts_[static_cast<std::size_t>(line - 1)];
    // A line feed at the end starts no line.
    if (line > 1 && start >= source_.size())
        return std::nullopt;
    std::string_view text = source_.substr(start);
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

// text must be the text of that line, since last_ is reused by line number alone. A target behind
// last_ starts over from the line's front. After a seek to character 4879, one to 5179 decodes 300
// characters.
SourceLines::Place SourceLines::Seek(long line, std::string_view text, std::size_t character) {
    Place place{line, 0, 0};
    if (last_.line == line && last_.character <= character)
        place = last_;
    while (place.character < character && place.byte < text.size()) {
        place.byte += CharacterLength(text.substr(place.byte));
        ++place.character;
    }
    last_ = place;
    return place;
}

std::string SourceLines::Excerpt(long line, long column, bool colour) {
    const std::optional<std::string_view> text = Line(line);
    if (!text)
        return {};
    // The caret's character; at most one past the end (a place at the line's end).
    std::size_t caret = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    // Column 500 gives caret 499 and a start at 379; the characters before that are stepped over
    // without being rendered.
    Place low = Seek(line, *text, caret > kSourceWidth ? caret - kSourceWidth : 0);
    // Here the start itself ran into the line's end. For a line of 10 characters and column 500
    // the seek stops at 10, caret becomes 10 and the second seek starts from 0.
    if (low.byte == text->size() && caret > low.character) {
        caret = low.character;
        low = Seek(line, *text, caret > kSourceWidth ? caret - kSourceWidth : 0);
    }
    // The characters from low to a width past the caret, and whether the
    // line ends within them.
    std::vector<ShownCharacter> shown;
    // With caret 499 and low at 379 this is 241: 120 before the caret, its own character and 120
    // after. Getting fewer shows that the line has ended.
    const std::size_t wanted = caret - low.character + kSourceWidth + 1;
    for (std::size_t byte = low.byte; byte < text->size() && shown.size() < wanted;) {
        const std::size_t length = CharacterLength(text->substr(byte));
        shown.push_back(Shown(text->substr(byte, length)));
        byte += length;
    }
    const bool endSeen = shown.size() < wanted;
    const std::size_t total = low.character + shown.size(); // the line's length when endSeen
    if (endSeen)
        caret = std::min(caret, total);
    std::size_t first = 0;
    std::size_t last = total;
    // A line seen to end within 120 characters is shown whole. Otherwise the window is set around
    // the caret: 499 in a much longer line gives characters 439 up to but not including 559.
    if (!endSeen || total > kSourceWidth) {
        first = caret > kSourceWidth / 2 ? caret - kSourceWidth / 2 : 0;
        last = first + kSourceWidth;
        if (endSeen && last > total) {
            last = total;
            first = total - kSourceWidth;
        }
    }
    std::string sourceLine = first > 0 ? "..." : "";
    std::string caretLine = first > 0 ? "   " : "";
    for (std::size_t i = first; i < last; ++i) {
        const ShownCharacter& character = shown[i - low.character];
        sourceLine += character.text;
        // Only characters before the caret are padded, so a caret at the line's end lands just
        // after the shown text.
        if (i < caret)
            caretLine +=
                character.text == "\t" ? std::string("\t") : std::string(character.width, ' ');
    }
    if (!endSeen || last < total)
        sourceLine += "...";
    std::string excerpt = sourceLine + "\n";
    if (column > 0)
        excerpt += caretLine + Painted(colour, Paint::Caret, "^") + "\n";
    return excerpt;
}

// Indexes the entire source on each call; several excerpts of one file are cheaper through one
// SourceLines.
std::string SourceExcerpt(std::string_view source, long line, long column, bool colour) {
    return SourceLines(source).Excerpt(line, column, colour);
}

nlohmann::json DiagnosticJson(const DiagnosticItem& item) {
    const SchemaDiagnostic& diagnostic = *item.diagnostic;
    // Starts as an array so that an item without notes writes an empty list and not null. Unlike
    // in the SARIF form, messages here go without the class, category and property names.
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

// executionSuccessful depends on failures alone, so a run whose files have schema errors still
// counts as successful. A failure's location has no region, as no diagnostic is passed for it.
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
        // Unsigned, so that the shift below yields an index from 0 to 15; 0xC3 is written as
        // "%C3", where a signed char would be negative.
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
