// Text helpers shared by every subsystem: comparison ignoring letter case,
// trimming of white space, and conversion between wide text, UTF-8 and the
// system's ANSI code page.
//
// "Ignoring case" everywhere in the library means Unicode simple case folding
// (so "É" and "é" compare equal, as do "A" and "a"); "white space" means the
// C library's white-space set (blank, tab, line feed, vertical tab, form
// feed, carriage return) and the other characters of Unicode's White_Space
// property (next line, the no-break and typographic spaces, the line and
// paragraph separators, the ideographic space).
//
// Wide text holds one code point per wchar_t. None of these functions throws
// on bad input: values that are not Unicode scalar values are kept as they
// are by the comparisons and replaced by the conversions.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvoc {

// Three-way comparison after simple case folding, code point by code point:
// negative, zero or positive.
KVOC_API int CompareNoCase(std::wstring_view a, std::wstring_view b);
KVOC_API bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
// The simple case folding of a text (the key CompareNoCase orders by).
KVOC_API std::wstring FoldCase(std::wstring_view text);
// Appends FoldCase(text) to out.
KVOC_API void AppendFoldCase(std::wstring_view text, std::wstring& out);

KVOC_API bool IsWhiteSpace(wchar_t c);

namespace detail {
// IsWhiteSpace without a call for the printable ASCII characters (and the few
// up to U+0084), none of which is white space.
inline bool IsWhiteSpaceQuick(wchar_t c) {
    return (c <= L' ' || c >= 0x85) && IsWhiteSpace(c);
}
} // namespace detail

// The part of text without the white space at its front, at its end, or at
// both: a view into text, valid as long as the characters it views. A
// caller that keeps the result beyond that constructs a std::wstring of it.
// Inline, as the range readers trim every bound of a list.
inline std::wstring_view TrimLeft(std::wstring_view text) {
    while (!text.empty() && detail::IsWhiteSpaceQuick(text.front()))
        text.remove_prefix(1);
    return text;
}
inline std::wstring_view TrimRight(std::wstring_view text) {
    while (!text.empty() && detail::IsWhiteSpaceQuick(text.back()))
        text.remove_suffix(1);
    return text;
}
inline std::wstring_view Trim(std::wstring_view text) {
    return TrimRight(TrimLeft(text));
}

// UTF-8 conversion. Invalid input (a malformed UTF-8 sequence, a lone
// surrogate or a value beyond U+10FFFF) becomes U+FFFD; nothing throws.
KVOC_API std::string ToUtf8(std::wstring_view text);
KVOC_API std::wstring FromUtf8(std::string_view text);
// FromUtf8 into out, reusing its storage.
KVOC_API void AssignFromUtf8(std::string_view text, std::wstring& out);
// UTF-16 (as ICU gives it) to wide text: a surrogate pair becomes its code
// point, a lone surrogate U+FFFD.
KVOC_API std::wstring FromUtf16(std::u16string_view text);

// Conversion through the ANSI code page that the operating-system services
// name (OsServices::AnsiCodePage, Windows-1252 unless the host sets
// another). A character the code page cannot hold becomes '?', one '?' per
// code point; a byte sequence the code page does not define becomes the
// converter's substitute character.
// Code page 1252 is built in (its undefined bytes 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D stand for the control characters of the same value); the other
// Windows code pages come from ICU's converters, and a code page ICU does
// not know is treated as 1252.
KVOC_API std::string WideToAnsi(std::wstring_view text);
KVOC_API std::wstring AnsiToWide(std::string_view text);
KVOC_API std::string WideToAnsi(std::wstring_view text, std::uint32_t codePage);
KVOC_API std::wstring AnsiToWide(std::string_view text, std::uint32_t codePage);
// Wide to ANSI and back: what survives a trip through the code page.
KVOC_API std::wstring RoundTripAnsi(std::wstring_view text);

} // namespace kvoc
