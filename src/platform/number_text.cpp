#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kvoc {
namespace {

// std::to_chars writes as printf does in the C locale, whatever the global
// locale is, which is the whole point of these functions.
template <class Number, class... Format> std::wstring ToText(Number value, Format... format) {
    // "%.800g" already writes every significant digit a double has (at most
    // 767), and %g drops trailing zeros, so larger counts change nothing.
    char buffer[1100];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return std::wstring(buffer, result.ptr);
}

// The C locale's white space, which strtol and strtod skip.
bool IsCSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

std::size_t SkipSpace(std::wstring_view text, std::size_t pos) {
    while (pos < text.size() && IsCSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

std::size_t SkipDigits(std::wstring_view text, std::size_t pos) {
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return pos;
}

// A "C" locale object of our own, so that strtod_l reads '.' as the decimal
// point even when the program runs under a decimal-comma locale.
class CLocale {
public:
    CLocale() : locale_(newlocale(LC_ALL_MASK, "C", locale_t{})) {}
    ~CLocale() {
        if (locale_ != locale_t{}) {
            freelocale(locale_);
        }
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

// The end of the special value name ("infinity", "inf" or "nan", any letter
// case) that starts at pos, or pos when none does. These are the names
// "%g" writes for the values that have no digits.
std::size_t SkipSpecialName(std::wstring_view text, std::size_t pos) {
    const auto startsWith = [&](std::wstring_view name) {
        if (text.size() - pos < name.size()) {
            return false;
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (text[pos + i] != name[i] && text[pos + i] != name[i] - (L'a' - L'A')) {
                return false;
            }
        }
        return true;
    };
    for (const std::wstring_view name : {L"infinity", L"inf", L"nan"}) {
        if (startsWith(name)) {
            return pos + name.size();
        }
    }
    return pos;
}

// The end of the decimal number that starts at pos: digits with at most one
// point (at least one digit in all), then an exponent when digits follow its
// marker and sign; pos when no number starts there.
std::size_t SkipDecimal(std::wstring_view text, std::size_t pos) {
    std::size_t end = SkipDigits(text, pos);
    bool anyDigit = end > pos;
    if (end < text.size() && text[end] == L'.') {
        const std::size_t fractionEnd = SkipDigits(text, end + 1);
        anyDigit = anyDigit || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!anyDigit) {
        return pos;
    }
    if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == L'-' || text[exponent] == L'+')) {
            ++exponent;
        }
        const std::size_t exponentEnd = SkipDigits(text, exponent);
        if (exponentEnd > exponent) {
            end = exponentEnd;
        }
    }
    return end;
}

locale_t CLocaleObject() {
    static const CLocale locale;
    return locale.get();
}

} // namespace

std::wstring FormatReal(double value, int significantDigits) {
    if (significantDigits < 0) {
        significantDigits = 6;
    }
    return ToText(value, std::chars_format::general, std::min(significantDigits, 800));
}

std::wstring FormatInt(long long value) {
    return ToText(value);
}

std::wstring FormatUnsigned(unsigned long long value) {
    return ToText(value);
}

std::int32_t ParseInt32(std::wstring_view text, std::size_t* consumed) {
    std::size_t pos = SkipSpace(text, 0);
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) {
        negative = text[pos] == L'-';
        ++pos;
    }
    const std::size_t digitsBegin = pos;
    const std::size_t digitsEnd = SkipDigits(text, pos);
    if (consumed) {
        *consumed = digitsEnd > digitsBegin ? digitsEnd : 0;
    }

    // Accumulate the magnitude, stopping as soon as it passes the limit of
    // the sign: every further digit would only push it further out.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (std::size_t i = digitsBegin; i < digitsEnd && magnitude <= limit; ++i) {
        magnitude = magnitude * 10 + (text[i] - L'0');
    }
    magnitude = std::min(magnitude, limit);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

double ParseReal(std::wstring_view text, std::size_t* consumed) {
    const std::size_t begin = SkipSpace(text, 0);
    std::size_t pos = begin;
    if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) {
        ++pos;
    }
    std::size_t end = SkipSpecialName(text, pos);
    if (end == pos) {
        end = SkipDecimal(text, pos);
    }
    if (consumed) {
        *consumed = end > pos ? end : 0;
    }
    if (end == pos) {
        return 0.0;
    }
    // The span is plain ASCII by construction; strtod_l then rounds it
    // exactly, and gives HUGE_VAL on overflow and 0 or a subnormal value on
    // underflow.
    const std::string narrow(text.begin() + static_cast<std::ptrdiff_t>(begin),
                             text.begin() + static_cast<std::ptrdiff_t>(end));
    return strtod_l(narrow.c_str(), nullptr, CLocaleObject());
}

} // namespace kvoc
