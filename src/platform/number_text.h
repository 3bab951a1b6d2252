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
// "0.100000000000000006", FormatReal(2.0, 16) is "2".
KVOC_API std::wstring FormatReal(double value, int significantDigits);
// printf's "%d" and "%u".
KVOC_API std::wstring FormatInt(long long value);
KVOC_API std::wstring FormatUnsigned(unsigned long long value);

// The standard conversion of a wide text to a 32-bit signed integer: leading
// white space skipped, an optional sign, decimal digits up to the first other
// character. No digits give 0; values beyond the 32-bit range are clamped to
// its limits. When consumed is given it receives the number of characters
// read (0 when there was no number).
KVOC_API std::int32_t ParseInt32(std::wstring_view text, std::size_t* consumed = nullptr);

// The standard conversion of a wide text to a double, as in the C locale:
// leading white space, an optional sign, digits, a decimal point, an exponent
// (and the C library's "inf", "nan" and hexadecimal forms); reading stops at
// the first character that does not fit; no number gives 0.0. When consumed
// is given it receives the number of characters read.
KVOC_API double ParseReal(std::wstring_view text, std::size_t* consumed = nullptr);

} // namespace kvoc
