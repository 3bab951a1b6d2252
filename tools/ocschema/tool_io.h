// What every ocschema subcommand shares: where it writes (standard output for
// what it was asked for, standard error for diagnostics and failures), the
// exit codes, colour only when the stream is a terminal, and the conversions
// between the library's wide texts and the UTF-8 of files and terminals.
#pragma once

#include "platform/text.h"

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace kvoc::ocschema {

// The exit codes of every subcommand.
enum ExitCode : int {
    kClean = 0,    // nothing to report: a clean file, no difference, done
    kProblems = 1, // problems found, differences listed, an edit refused
    kUsage = 2,    // bad arguments, a file that cannot be read or written
};

// The two streams a subcommand writes to, and the one it reads a file named
// "-" from (none: such a file cannot be read). colour is decided once by the
// caller (a terminal without NO_COLOR, or --color); tests pass plain
// streams.
struct Io {
    std::ostream& out;
    std::ostream& err;
    bool colour = false;
    std::istream* in = nullptr;
};

// SGR colours for diagnostics.
enum class Paint { Error, Warning, Note, Caret, Added, Removed, Bold };

// The text wrapped in the colour's escape sequences when colour is on.
std::string Painted(bool colour, Paint paint, std::string_view text);
inline std::string Painted(const Io& io, Paint paint, std::string_view text) {
    return Painted(io.colour, paint, text);
}

inline std::string U8(std::wstring_view text) {
    return kvoc::ToUtf8(text);
}
inline std::wstring W(std::string_view text) {
    return kvoc::FromUtf8(text);
}

// Writes "ocschema: <message>" to the error stream and answers code. The
// message is shown Escaped (output_text.h): pass the names and texts in it
// as they are.
int Fail(const Io& io, int code, std::string_view message);

} // namespace kvoc::ocschema
