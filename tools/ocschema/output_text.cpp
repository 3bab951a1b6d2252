/*
 * Turns raw bytes into text that can be printed on one line, and tests whether a text survives
 * conversion to the library's wide form. Escaped takes its input one sequence at a time:
 * DecodeFront reads the code point at the front, EscapeOf chooses its escape, and a sequence that
 * needs none is copied byte for byte. Quoted builds on Escaped, and FirstUncarried on IsCarried.
 * No state is kept between calls.
 */
#include "tools/ocschema/output_text.h"

#include "tools/ocschema/tool_io.h"

#include <cstdint>

namespace kvoc::ocschema {

namespace {

// The code point of the valid UTF-8 sequence at the front of text with its
// length in bytes, or none when the first byte does not start one (a stray
// continuation byte, a cut or overlong sequence, a surrogate, a value beyond
// U+10FFFF).
struct Decoded {
    char32_t code;
    std::size_t length;
};

// The first byte is read unchecked, so text must not be empty; the loop condition in Escaped
// ensures that.
std::optional<Decoded> DecodeFront(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // C0 and C1 could only start overlong forms of codes below 0x80, so two-byte leads begin at
    // C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return std::nullopt;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // The lead byte alone does not exclude these: E0 80 80 decodes to 0, below the least 0x800 of
    // its length, and F4 90 80 80 to 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Decoded{code, length};
}

std::string Hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // digits is a minimum: 0xA with 2 gives "0a", 0x2028 with 1 gives all of "2028". Testing at
    // the end lets zero still give a digit.
    do {
        text.insert(text.begin(), kDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return text;
}

// The escape of a code point, or empty when it is shown as it is.
std::string EscapeOf(char32_t code) {
    switch (code) {
    case U'\n':
        return "\\n";
    case U'\t':
        return "\\t";
    case U'\r':
        return "\\r";
    case U'\\':
        return "\\\\";
    default:
        break;
    }
    if (code < 0x20 || code == 0x7F)
        return "\\x" + Hex(code, 2);
    if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029)
        return "\\u{" + Hex(code, 1) + "}";
    return {};
}

} // namespace

std::string Escaped(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const std::optional<Decoded> decoded = DecodeFront(text);
        if (!decoded) {
            shown += "\\x" + Hex(static_cast<std::uint8_t>(text.front()), 2);
            // Only one byte is dropped, so a character right after a broken lead is still read:
            // the bytes C3 41 show as \xc3A.
            text.remove_prefix(1);
            continue;
        }
        const std::string escape = EscapeOf(decoded->code);
        if (escape.empty())
            shown += text.substr(0, decoded->length);
        else
            shown += escape;
        text.remove_prefix(decoded->length);
    }
    return shown;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : Escaped(text)) {
        // Backslashes are already doubled by Escaped, so one added here can only belong to the
        // quote.
        if (c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool IsCarried(std::string_view text) {
    return U8(W(text)) == text;
}

std::optional<std::string> FirstUncarried(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (!IsCarried(arg))
            return arg;
    }
    return std::nullopt;
}

// The lead byte takes the top bits and each later byte six more: 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace kvoc::ocschema
