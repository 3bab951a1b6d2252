#include "platform/text.h"

#include "platform/os_services.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace kvoc {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

char32_t CodePoint(wchar_t c) {
    return static_cast<char32_t>(c);
}

// Simple case folding keeps the length: one code point in, one out. Values
// that are not code points stay as they are.
char32_t Fold(wchar_t c) {
    const char32_t cp = CodePoint(c);
    // ASCII folds to itself but for the capitals; names are mostly ASCII,
    // and this spares them the full case-folding table.
    if (cp < 0x80) {
        return cp >= U'A' && cp <= U'Z' ? cp + (U'a' - U'A') : cp;
    }
    if (cp > 0x10FFFF) {
        return cp;
    }
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

// --- UTF-8 -------------------------------------------------------------

void AppendUtf8(std::string& out, char32_t cp) {
    if (!IsScalarValue(cp)) {
        cp = kReplacement;
    }
    auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xC0 | (cp >> 6));
        byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        byte(0xE0 | (cp >> 12));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    } else {
        byte(0xF0 | (cp >> 18));
        byte(0x80 | ((cp >> 12) & 0x3F));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    }
}

// What a lead byte allows: the number of continuation bytes and the range of
// the first of them (narrower than 0x80..0xBF where that excludes overlong
// forms, surrogates and values beyond U+10FFFF).
struct LeadByte {
    int continuations;
    unsigned char firstLow;
    unsigned char firstHigh;
};

LeadByte ClassifyLead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return {1, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {2, 0xA0, 0xBF};
    }
    if (b == 0xED) {
        return {2, 0x80, 0x9F};
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {3, 0x90, 0xBF};
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {3, 0x80, 0x8F};
    }
    return {-1, 0, 0};
}

// Decodes one code point at pos and advances past it. An ill-formed sequence
// gives U+FFFD for its maximal valid prefix (at least one byte), so decoding
// resumes at the first byte that broke the sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    const LeadByte kind = ClassifyLead(lead);
    if (kind.continuations < 0) {
        return kReplacement;
    }

    char32_t cp = lead & (0x3F >> kind.continuations);
    for (int i = 0; i < kind.continuations; ++i) {
        if (pos >= text.size()) {
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(text[pos]);
        const unsigned char low = i == 0 ? kind.firstLow : 0x80;
        const unsigned char high = i == 0 ? kind.firstHigh : 0xBF;
        if (b < low || b > high) {
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    return cp;
}

// --- Code page 1252 ----------------------------------------------------

// The bytes 0x80..0x9F; the rest of the code page is ISO 8859-1. The five
// bytes the code page leaves undefined map to the C1 controls of the same
// value, as the platform's own conversion does, so they survive a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Cp1252ToUnicode(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) {
        return kCp1252High[b - 0x80];
    }
    return b;
}

char UnicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<char>(cp);
    }
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// --- Other code pages through ICU --------------------------------------

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The ICU converter of a Windows code page, or none when ICU knows no
// converter under the usual names for it.
Converter OpenConverter(std::uint32_t codePage) {
    const std::string number = std::to_string(codePage);
    std::string names[] = {"windows-" + number, "cp" + number, "ibm-" + number};
    if (codePage == 65001) {
        names[0] = "UTF-8";
    }
    if (codePage == 20127) {
        names[0] = "US-ASCII";
    }
    for (const std::string& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status) && converter) {
            return converter;
        }
    }
    return nullptr;
}

std::u16string ToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        char32_t cp = CodePoint(c);
        if (!IsScalarValue(cp)) {
            cp = kReplacement;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Runs an ICU conversion call twice: once to learn the length, once to fill.
template <class Out, class Call> Out ConvertWithIcu(Call call) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = call(nullptr, 0, status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return {};
    }
    Out out(static_cast<std::size_t>(length), typename Out::value_type{});
    status = U_ZERO_ERROR;
    call(out.data(), length, status);
    if (U_FAILURE(status)) {
        return {};
    }
    return out;
}

std::string IcuFromUnicode(UConverter* converter, std::wstring_view text) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstString(converter, u"?", 1, &status);
    const std::u16string utf16 = ToUtf16(text);
    return ConvertWithIcu<std::string>([&](char* dest, int32_t capacity, UErrorCode& s) {
        return ucnv_fromUChars(converter, dest, capacity, utf16.data(),
                               static_cast<int32_t>(utf16.size()), &s);
    });
}

std::wstring IcuToUnicode(UConverter* converter, std::string_view text) {
    const auto utf16 =
        ConvertWithIcu<std::u16string>([&](char16_t* dest, int32_t capacity, UErrorCode& s) {
            return ucnv_toUChars(converter, dest, capacity, text.data(),
                                 static_cast<int32_t>(text.size()), &s);
        });
    return FromUtf16(utf16);
}

bool FitsIcu(std::size_t size) {
    // ICU counts in int32_t; a larger text is converted in the built-in
    // code page instead of being cut.
    return size < 0x10000000u;
}

} // namespace

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char32_t x = Fold(a[i]);
        const char32_t y = Fold(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::wstring FoldCase(std::wstring_view text) {
    std::wstring out;
    AppendFoldCase(text, out);
    return out;
}

void AppendFoldCase(std::wstring_view text, std::wstring& out) {
    out.reserve(out.size() + text.size());
    for (wchar_t c : text) {
        out.push_back(static_cast<wchar_t>(Fold(c)));
    }
}

bool IsWhiteSpace(wchar_t c) {
    const char32_t cp = CodePoint(c);
    if (cp == U' ' || (cp >= U'\t' && cp <= U'\r')) {
        return true;
    }
    return cp < 0x80 || cp > 0x10FFFF ? false : u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        AppendUtf8(out, CodePoint(c));
    }
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    AssignFromUtf8(text, out);
    return out;
}

void AssignFromUtf8(std::string_view text, std::wstring& out) {
    out.resize(text.size());
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < text.size(); ++length) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        out[length] = byte < 0x80 ? static_cast<wchar_t>(text[pos++])
                                  : static_cast<wchar_t>(DecodeUtf8(text, pos));
    }
    out.resize(length);
}

std::wstring FromUtf16(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string WideToAnsi(std::wstring_view text) {
    return WideToAnsi(text, osServices().AnsiCodePage());
}

std::wstring AnsiToWide(std::string_view text) {
    return AnsiToWide(text, osServices().AnsiCodePage());
}

std::string WideToAnsi(std::wstring_view text, std::uint32_t codePage) {
    if (codePage != 1252 && FitsIcu(text.size())) {
        if (const Converter converter = OpenConverter(codePage)) {
            return IcuFromUnicode(converter.get(), text);
        }
    }
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out.push_back(UnicodeToCp1252(CodePoint(c)));
    }
    return out;
}

std::wstring AnsiToWide(std::string_view text, std::uint32_t codePage) {
    if (codePage != 1252 && FitsIcu(text.size())) {
        if (const Converter converter = OpenConverter(codePage)) {
            return IcuToUnicode(converter.get(), text);
        }
    }
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(static_cast<wchar_t>(Cp1252ToUnicode(static_cast<unsigned char>(c))));
    }
    return out;
}

std::wstring RoundTripAnsi(std::wstring_view text) {
    const std::uint32_t codePage = osServices().AnsiCodePage();
    return AnsiToWide(WideToAnsi(text, codePage), codePage);
}

} // namespace kvoc
