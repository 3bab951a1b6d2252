// The readable layout of a schema file: one element per line, indented by
// depth, attributes in the writer's order, for `ocschema fmt` and
// `convert --indent` (and any editor's formatting request).
//
// A layout never changes what the file means. The reader drops
// whitespace-only text between elements (outside xml:space="preserve"),
// so that text is layout and is replaced; everything else is kept:
// - the XML declaration byte for byte, and a UTF-8 byte-order mark;
// - comments, processing instructions and a document type declaration, each
//   on a line of its own at its place;
// - the inner content of an element that holds non-blank text or a CDATA
//   section (Notes, mixed application data) or is under
//   xml:space="preserve", byte for byte;
// - every attribute, with its value re-escaped in one form: double quotes,
//   &amp; &lt; &quot; for the characters that need it, &#9; &#10; &#13; for
//   the white space a parser would turn into spaces, and any other entity
//   reference as written. The attributes the writer writes come in its
//   order; the others (unknown ones, namespace declarations) follow in the
//   order of the file.
// An element without content is written as an empty-element tag. The layout
// is idempotent: laying out a laid-out file gives the same bytes. Lines end
// in CR LF when the first white space between elements that breaks a line
// does so with CR LF, in LF otherwise.
//
// Only UTF-8 files are laid out; a file in another encoding (declared, or
// UTF-16 or UTF-32 by its byte-order mark) is refused rather than rewritten
// in an encoding it does not declare. A file that does not parse as the
// reader parses it is refused with the parser's message and place.
//
// Main thread only: the parse borrows libxml2's process-wide handlers, as
// every parse of the DOM does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvoc::ocschema {

struct LayoutOptions {
    // Spaces per level of nesting; 0 puts every line at the left margin.
    int indent = 2;
};

// Why a file cannot be laid out. line and column count from 1; 0 when the
// problem has no place (an encoding, memory).
struct LayoutError {
    long line = 0;
    long column = 0;
    std::string message;
};

struct LayoutResult {
    bool ok = false;
    std::string bytes; // the laid-out file when ok
    LayoutError error; // why not otherwise
};

// The bytes of a schema file laid out.
LayoutResult LayOutSchemaFile(std::string_view bytes, const LayoutOptions& options);

// fmt's own layout (the default options) of a text, or none when it cannot
// be laid out: what an editor's formatting request gets.
std::optional<std::string> FmtLayout(std::string_view text);

} // namespace kvoc::ocschema
