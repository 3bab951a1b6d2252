// Locale-free number texts and conversions.
//
// Every plain value text of the library is written and read here, and behaves
// as in the C locale whatever locale the embedding program has set with
// setlocale: the decimal separator is always '.', and no grouping is used.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvoc {

// printf's "%.<digits>g" of a double: FormatReal(0.1, 18) is
// "0.100000000000000006", FormatReal(2.0, 16) is "2". Infinities and NaN
// are written "inf", "-inf", "nan" and "-nan"; a negative digit count means
// printf's default of 6.
KVOC_API std::wstring FormatReal(double value, int significantDigits);
// printf's "%d" and "%u".
KVOC_API std::wstring FormatInt(long long value);
KVOC_API std::wstring FormatUnsigned(unsigned long long value);

// The standard conversion of a wide text to a 32-bit signed integer: leading
// white space skipped, an optional sign, decimal digits up to the first other
// character. No digits give 0; values beyond the 32-bit range are clamped to
// its limits. When consumed is given it receives the number of characters
// read (0 when there was no number). White space here is the C locale's:
// blank, tab, line feed, vertical tab, form feed, carriage return. Only the
// digits 0 to 9 count; there is no hexadecimal or octal form. To negate a run
// of digits with the clamp applied to the signed number, parse "-" + digits.
KVOC_API std::int32_t ParseInt32(std::wstring_view text, std::size_t* consumed = nullptr);

// The standard conversion of a wide text to a double, as in the C locale,
// for the decimal form: leading white space (as for ParseInt32), an optional
// sign, digits with at most one decimal point '.' (at least one digit before
// or after it), then an optional exponent ('e' or 'E', an optional sign,
// digits). Reading stops at the first character that does not fit, so "1e"
// reads 1 and leaves the "e". No number gives 0.0. The names "inf",
// "infinity" and "nan" (any letter case, after the optional sign) read as an
// infinity or a quiet NaN, so every text FormatReal writes reads back; there
// is no hexadecimal form. A value beyond the double range gives an infinity
// of its sign; one too small gives 0 or a subnormal value, as strtod does.
// When consumed is given it receives the number of characters read (0 when
// there was no number).
KVOC_API double ParseReal(std::wstring_view text, std::size_t* consumed = nullptr);

} // namespace kvoc
