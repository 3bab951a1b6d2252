/*
 * Builds coloured text for terminals and reports failures, leaving the choice of colour and of
 * exit code to the caller.
 */
#include "tools/ocschema/tool_io.h"

#include "tools/ocschema/output_text.h"

namespace kvoc::ocschema {

std::string Painted(bool colour, Paint paint, std::string_view text) {
    if (!colour)
        return std::string(text);
    // Starts as bold so that a value matching no case still yields a valid sequence.
    const char* code = "1";
    switch (paint) {
    case Paint::Error:
        code = "1;31";
        break;
    case Paint::Warning:
        code = "1;35";
        break;
    case Paint::Note:
        code = "1;36";
        break;
    case Paint::Caret:
        code = "1;32";
        break;
    case Paint::Added:
        code = "32";
        break;
    case Paint::Removed:
        code = "31";
        break;
    case Paint::Bold:
        code = "1";
        break;
    }
    // The final reset clears every attribute, so painting inside already painted text ends the
    // outer colour too.
    return std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m";
}

int Fail(const Io& io, int code, std::string_view message) {
    io.err << "ocschema: " << Escaped(message) << "\n";
    return code;
}

} // namespace kvoc::ocschema
