// The texts the tool prints that come from files, file names or the command
// line. Such a text may hold characters that a terminal or a script reading
// the output takes for something else: a line feed that starts a line of its
// own, a carriage return that overwrites one, an escape sequence. Every text
// output of the tool (all but JSON, which has its own escapes, and the DOT
// and HTML pages, which have theirs) shows such characters escaped, as
// compilers do, so that one text stays on its line and reads back exactly.
//
// The library holds every path and text as Unicode; a command-line argument
// that is not UTF-8 would reach it as another name or text, so the tool
// refuses it before anything is read or written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc::ocschema {

// text (UTF-8) with \n, \t, \r and a backslash as \\; the other C0 controls
// and DEL as \xNN (two lowercase hex digits); the C1 controls and the line
// and paragraph separators (U+2028, U+2029) as \u{NNNN} (lowercase hex); a
// byte that is not part of a valid UTF-8 sequence as \xNN (its value, 80 or
// more, so never a character's escape). Everything else is kept as it is.
std::string Escaped(std::string_view text);

// Escaped text in double quotes, with a double quote inside as \".
std::string Quoted(std::string_view text);

// Whether the library's wide text carries text unchanged: valid UTF-8 (no
// stray or overlong byte, no surrogate code, no value beyond U+10FFFF), so
// that it reaches the library, and the system through it, as these bytes.
bool IsCarried(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value (below U+110000).
void AppendUtf8(std::string& out, std::uint32_t code);

// The first of args that IsCarried refuses, or none.
std::optional<std::string> FirstUncarried(const std::vector<std::string>& args);

} // namespace kvoc::ocschema
