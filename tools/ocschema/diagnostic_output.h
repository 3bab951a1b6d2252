// The forms a schema file's diagnostics are printed in: compiler-style text
// lines with the rule's code, the file's source line with a caret under the
// column, check's JSON and SARIF 2.1.0 for code-scanning tools. Each form is
// built from the diagnostics alone (no stream, no session), so that any
// front end of the library can print the same.
//
// A note is a diagnostic of its own that follows the item it belongs to;
// every form groups an item's notes with it, as its related places.
#pragma once

#include "schemafile/schema_diagnostics.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc::ocschema {

// One error or warning with the notes that follow it. A note with no item
// before it stands as an item of its own.
struct DiagnosticItem {
    const kvoc::SchemaDiagnostic* diagnostic = nullptr;
    std::vector<const kvoc::SchemaDiagnostic*> notes;
};

// The items of diagnostics, in their order.
std::vector<DiagnosticItem> GroupNotes(const std::vector<kvoc::SchemaDiagnostic>& diagnostics);

// The rule's code of a diagnostic ("OC101").
std::string DiagnosticCode(const kvoc::SchemaDiagnostic& diagnostic);

// "FILE:LINE:COLUMN: error: message (class ...) [OC123]", Escaped
// (output_text.h); the severity word painted in its SGR colour when colour
// is set.
std::string DiagnosticText(const kvoc::SchemaDiagnostic& diagnostic, bool colour);

// The lines of a file's bytes, to show under its diagnostics: each
// excerpt is the source line and the caret line under the column, each
// ending in a line feed, as compilers print them. Lines end in a line feed
// (a carriage return before it is no part of the line); a column counts
// UTF-8 characters. A line longer than kSourceWidth characters is cut
// around the column, a cut end marked "...". Tabs are kept (the caret line
// has a tab below each), so the caret stands under its character; other
// control characters and bytes that are not UTF-8 are shown escaped, with
// the caret line padded to match. A leading byte order mark is no part of
// the first line; a source in UTF-16 (its byte order mark first) gives no
// excerpts.
//
// A file the library wrote is one line of megabytes: an excerpt decodes
// only the characters around its column, reached from the place of the
// previous excerpt when that is on the same line before it (diagnostics
// come in file order), so a file's excerpts take time in proportion to its
// size and their number, not the product.
inline constexpr std::size_t kSourceWidth = 120;

class SourceLines {
public:
    // source must outlive this.
    explicit SourceLines(std::string_view source);

    // Empty when line is 0 or source holds fewer lines; the source line
    // alone when column is 0.
    std::string Excerpt(long line, long column, bool colour);

private:
    struct Place {
        long line = 0;
        std::size_t character = 0;
        std::size_t byte = 0; // in the line
    };
    std::optional<std::string_view> Line(long line) const;
    // The place of the character'th character of the line, or of its end
    // when it has fewer.
    Place Seek(long line, std::string_view text, std::size_t character);

    std::string_view source_;
    std::vector<std::size_t> lineStarts_;
    Place last_;
};

// One excerpt of source (SourceLines).
std::string SourceExcerpt(std::string_view source, long line, long column, bool colour);

// One diagnostic of check's JSON: code, severity, file, line, column,
// message, class, category and property (null when absent) and related
// (the notes' places: file, line, column, message).
nlohmann::json DiagnosticJson(const DiagnosticItem& item);

// The diagnostics of one file, for a SARIF log.
struct SarifFile {
    std::string path; // as given; "<stdin>" for standard input
    std::vector<DiagnosticItem> items;
};

// A file that could not be checked, for the log's tool notifications.
struct SarifFailure {
    std::string path;
    std::string reason;
};

// A SARIF 2.1.0 log of one run of ocschema: every rule (id the code, name
// the title's words joined in PascalCase, the title and the explanation), each item as a result
// with its notes as related locations, columns counted in Unicode code points.
nlohmann::json SarifLog(const std::vector<SarifFile>& files,
                        const std::vector<SarifFailure>& failures, std::string_view version);

// path as a URI reference: an absolute path as a file URI, a relative one
// relative; characters outside the unreserved set and '/' percent-encoded
// (UTF-8 bytes).
std::string PathUri(std::string_view path);

} // namespace kvoc::ocschema
