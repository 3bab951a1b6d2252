/*
 * Checks the kvoc text helpers: case folding and comparison, white space and trimming, and
 * conversion between wide text and UTF-8, UTF-16 and ANSI code pages. Most tests walk a table of
 * inputs and expected results. Wide text holds one code point per wchar_t, and some rows need a
 * wchar_t that can hold values past U+10FFFF. ANSI calls that name no code page depend on the
 * installed OS services, which are shared by the whole process, so the test that replaces them has
 * to put the default back before it ends.
 */
#include "platform/text.h"

#include "platform/os_services.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reduces a comparison result to -1, 0 or 1, because only its sign is compared and not its size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(TextTest, CompareNoCaseFoldsUnicodeSimpleCase) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        // The expected sign of comparing a with b; 0 also means that both must fold to the same
        // text.
        int sign;
    } const cases[] = {
        {L"abc", L"ABC", 0},
        {L"Feature", L"fEATURE", 0},
        {L"\u00C9cole", L"\u00E9COLE", 0}, // É and é
        {L"\u03A9mega", L"\u03C9MEGA", 0}, // Ω and ω
        {L"\u03A3", L"\u03C2", 0},         // Σ and final ς both fold to σ
        {L"\u0416", L"\u0436", 0},         // Ж and ж
        {L"\u212A", L"k", 0},              // the Kelvin sign folds to k
        {L"\u01C5", L"\u01C6", 0},         // title-case ǅ and ǆ
        {L"", L"", 0},
        {L"a", L"b", -1},
        {L"B", L"a", 1},
        {L"abc", L"abcd", -1},
        {L"abcd", L"ABC", 1},
        {L"_", L"A", -1},                // letters fold to small letters, which sort after '_'
        {L"stra\u00DFe", L"STRASSE", 1}, // simple folding leaves ß one letter
        {L"\u0130", L"i", 1},            // İ has no simple folding
        {L"\U0001F600", L"\U0001F600", 0},
    };
    // Each row is checked in both directions, and equality and folding have to agree with the
    // comparison. Code that compares folded text and code that calls CompareNoCase can therefore
    // not differ on these rows.
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(kvoc::CompareNoCase(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(kvoc::CompareNoCase(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
        EXPECT_EQ(kvoc::EqualsNoCase(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
        EXPECT_EQ(kvoc::FoldCase(c.a) == kvoc::FoldCase(c.b), c.sign == 0) << c.a << " vs " << c.b;
    }
}

TEST(TextTest, ValuesThatAreNoCodePointsCompareAsThemselves) {
    // The first value past the last code point, U+10FFFF. It has no case to fold, so it must come
    // through unchanged while the letter beside it still folds.
    const wchar_t beyond = static_cast<wchar_t>(0x110000);
    const std::wstring a{L'x', beyond};
    const std::wstring b{L'X', beyond};
    EXPECT_EQ(kvoc::CompareNoCase(a, b), 0);
    EXPECT_EQ(kvoc::FoldCase(b), a);
    EXPECT_LT(kvoc::CompareNoCase(std::wstring{L'\uFFFF'}, std::wstring{beyond}), 0);
    // Such values are ordered as unsigned: -1 counts as the largest value and sorts after 'a',
    // even where wchar_t is signed.
    EXPECT_LT(kvoc::CompareNoCase(std::wstring{L'a'}, std::wstring{static_cast<wchar_t>(-1)}), 0);
}

TEST(TextTest, FoldCase) {
    EXPECT_EQ(kvoc::FoldCase(L"\u00C0\u00C9\u00CE Zz 1"), L"\u00E0\u00E9\u00EE zz 1");
    EXPECT_EQ(kvoc::FoldCase(L"OcNumericR8"), L"ocnumericr8");
    EXPECT_EQ(kvoc::FoldCase(L""), L"");
}

// No-break and ideographic spaces count as white space, but the zero-width U+200B and U+FEFF
// don't, and neither does the null character.
TEST(TextTest, WhiteSpace) {
    struct Case {
        wchar_t c;
        bool space;
    } const cases[] = {
        {L' ', true},
        {L'\t', true},
        {L'\n', true},
        {L'\v', true},
        {L'\f', true},
        {L'\r', true},
        {L'\u0085', true},
        {L'\u00A0', true},
        {L'\u2003', true},
        {L'\u2028', true},
        {L'\u3000', true},
        {L'a', false},
        {L'\0', false},
        {L'_', false},
        {L'\u200B', false},
        {L'\uFEFF', false},
        {static_cast<wchar_t>(0x110000), false},
    };
    // The character is streamed as a hexadecimal number, since a failing blank or control
    // character couldn't be recognised in the message.
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::IsWhiteSpace(c.c), c.space) << "U+" << std::hex << static_cast<int>(c.c);
}

// White space inside the text stays. Text made only of white space becomes empty whichever side is
// trimmed.
TEST(TextTest, Trim) {
    struct Case {
        const wchar_t* text;
        const wchar_t* left;
        const wchar_t* right;
        const wchar_t* both;
    } const cases[] = {
        {L"  a b \t", L"a b \t", L"  a b", L"a b"},
        {L"\u3000x\u00A0", L"x\u00A0", L"\u3000x", L"x"},
        {L"x", L"x", L"x", L"x"},
        {L" \r\n ", L"", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoc::TrimLeft(c.text), c.left) << '"' << c.text << '"';
        EXPECT_EQ(kvoc::TrimRight(c.text), c.right) << '"' << c.text << '"';
        EXPECT_EQ(kvoc::Trim(c.text), c.both) << '"' << c.text << '"';
    }
}

TEST(TextTest, TrimViewsTheTextAroundTheAsciiShortcut) {
    // U+0084 is no white space and U+0085 (next line) is: the two sides of
    // the range the trims tell apart without asking ICU.
    const std::wstring text = L"\u0085 x\u0084\u007F \u0085";
    const std::wstring_view trimmed = kvoc::Trim(text);
    EXPECT_EQ(trimmed, std::wstring_view(L"x\u0084\u007F"));
    // The result points into text, two characters from its start, so text has to outlive it.
    EXPECT_EQ(trimmed.data(), text.data() + 2); // a view, not a copy
    // Of the 7 characters each one-sided trim drops two, a blank and a U+0085, and leaves 5.
    EXPECT_EQ(kvoc::TrimLeft(text).size(), text.size() - 2);
    EXPECT_EQ(kvoc::TrimRight(text).size(), text.size() - 2);
}

TEST(TextTest, Utf8RoundTrip) {
    // Covers every UTF-8 length and the edges between them: U+07FF is the last code point with two
    // bytes, U+0800 the first with three, U+FFFF the last with three and U+10FFFF the last with
    // four.
    const std::wstring text = L"a\u00E9\u20AC\U0001F600\u07FF\u0800\uFFFF\U0010FFFF";
    const std::string utf8 = kvoc::ToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"
                    "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(kvoc::FromUtf8(utf8), text);
    EXPECT_EQ(kvoc::ToUtf8(L""), "");
    // The length is given on both sides because a null character is ordinary text here and must
    // not end the conversion.
    EXPECT_EQ(kvoc::FromUtf8(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(TextTest, ToUtf8ReplacesWhatIsNoScalarValue) {
    // A lone surrogate and values past U+10FFFF have no UTF-8 form, so each becomes EF BF BD, the
    // encoding of U+FFFD.
    EXPECT_EQ(kvoc::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(kvoc::ToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    // The literal is split before the b because b is a hexadecimal digit and would otherwise be
    // read as part of the \xBD escape. Some rows of the next test are split for the same reason.
    EXPECT_EQ(kvoc::ToUtf8(std::wstring{L'a', static_cast<wchar_t>(-1), L'b'}), "a\xEF\xBF\xBD"
                                                                                "b");
}

// Bytes that begin a valid sequence but are cut short share one replacement: E2 82 before an A
// gives a single U+FFFD. Where the second byte can't follow the lead, as in E0 80 80, the lead is
// replaced alone and each stray continuation byte after it gets its own, three in all.
TEST(TextTest, FromUtf8ReplacesEachMaximalBadSubsequence) {
    const std::wstring R = L"\uFFFD";
    struct Case {
        const char* utf8;
        std::wstring text;
    } const cases[] = {
        {"\x80", R},
        {"\xBF"
         "a",
         R + L"a"},
        {"\xC3", R}, // cut short at the end
        {"\xE2\x82"
         "A",
         R + L"A"}, // cut short: one replacement, A kept
        {"\xF0\x9F\x98", R},
        {"\xC0\xAF", R + R},                 // overlong: C0 is never a lead byte
        {"\xE0\x80\x80", R + R + R},         // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},         // an encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R}, // beyond U+10FFFF
        {"\xF5\x80", R + R},
        {"\xFF\xFE", R + R},
        {"a\xC3\xA9"
         "b",
         L"a\u00E9b"},
        {"\xC3\xA9\xC3", L"\u00E9" + R},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::FromUtf8(c.utf8), c.text) << "bytes " << c.utf8;
}

TEST(TextTest, FromUtf16JoinsPairsAndReplacesLoneSurrogates) {
    struct Case {
        // A string object and not a pointer, so that a row can contain lone surrogates and a null
        // character.
        std::u16string utf16;
        std::wstring text;
    } const cases[] = {
        {u"a\u00E9\uFFFF", L"a\u00E9\uFFFF"},
        {u"\U0001F600\U0010FFFF", L"\U0001F600\U0010FFFF"},
        {std::u16string{u'a', 0xD83D}, L"a\uFFFD"}, // a high surrogate at the end
        {std::u16string{0xDE00, u'b'}, L"\uFFFDb"}, // a low surrogate first
        {std::u16string{0xD83D, 0xD83D, 0xDE00}, L"\uFFFD\U0001F600"}, // high, then a pair
        {std::u16string(u"a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    // In the row D83D D83D DE00 the first unit is replaced alone and the second has to be looked
    // at again as a possible start. It then joins DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::FromUtf16(c.utf16), c.text) << kvoc::ToUtf8(c.text);
}

TEST(TextTest, AnsiCodePage1252) {
    // The specials of 0x80..0x9F, including the five undefined bytes, which
    // stand for the control characters of the same value.
    struct Case {
        // Unsigned, so that the bytes from 0x80 up appear as 128 to 255 in the messages and not as
        // negative numbers.
        unsigned char byte;
        wchar_t c;
    } const cases[] = {
        {0x41, L'A'},      {0x80, L'\u20AC'}, {0x81, L'\u0081'}, {0x82, L'\u201A'},
        {0x83, L'\u0192'}, {0x85, L'\u2026'}, {0x89, L'\u2030'}, {0x8A, L'\u0160'},
        {0x8C, L'\u0152'}, {0x8D, L'\u008D'}, {0x8E, L'\u017D'}, {0x8F, L'\u008F'},
        {0x90, L'\u0090'}, {0x91, L'\u2018'}, {0x96, L'\u2013'}, {0x97, L'\u2014'},
        {0x98, L'\u02DC'}, {0x99, L'\u2122'}, {0x9D, L'\u009D'}, {0x9F, L'\u0178'},
        {0xA0, L'\u00A0'}, {0xE9, L'\u00E9'}, {0xFF, L'\u00FF'},
    };
    for (const Case& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(kvoc::AnsiToWide(byte, 1252), std::wstring(1, c.c)) << "byte " << int(c.byte);
        EXPECT_EQ(kvoc::WideToAnsi(std::wstring(1, c.c), 1252), byte) << "byte " << int(c.byte);
    }
    // Every byte reads as a distinct character that writes back as itself.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // If two bytes read as the same character, at least one of them would come back changed, so
    // this covers the values the table leaves out.
    EXPECT_EQ(kvoc::WideToAnsi(kvoc::AnsiToWide(all, 1252), 1252), all);
}

TEST(TextTest, RoundTripAnsiKeepsWhatTheCodePageHolds) {
    // The calls below that name no code page use the installed one, and the expected texts hold
    // only for 1252. A different setting stops the test here instead of failing row after row.
    ASSERT_EQ(kvoc::osServices().AnsiCodePage(), 1252u);
    struct Case {
        const wchar_t* text;
        const wchar_t* after;
    } const cases[] = {
        {L"\u20AC", L"\u20AC"},
        {L"\u03A9", L"?"},
        {L"Caf\u00E9 \u201Cx\u201D", L"Caf\u00E9 \u201Cx\u201D"},
        {L"\u20ACuro \u03A9mega \u0416", L"\u20ACuro ?mega ?"},
        {L"\U0001F600", L"?"}, // one '?' per code point
        {L"\u0080", L"?"},     // 0x80 holds the euro sign, not U+0080
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::RoundTripAnsi(c.text), c.after) << c.text;
    EXPECT_EQ(kvoc::WideToAnsi(L"\u20AC\u03A9"), "\x80?");
    // Unlike U+0080 in the table, the byte 0x80 does convert: it reads as the euro sign.
    EXPECT_EQ(kvoc::AnsiToWide("\x80\x9F"), L"\u20AC\u0178");
}

TEST(TextTest, OtherCodePagesGoThroughIcu) {
    // Going there and back avoids spelling out the encoded bytes. Code page 1251 has the Cyrillic
    // letter and the euro sign but no é, which comes back as '?'.
    EXPECT_EQ(kvoc::AnsiToWide(kvoc::WideToAnsi(L"\u0416\u20AC\u00E9", 1251), 1251),
              L"\u0416\u20AC?");
    EXPECT_EQ(kvoc::AnsiToWide(kvoc::WideToAnsi(L"\u03A9\u00E9", 1253), 1253), L"\u03A9?");
    // Code page 65001 is UTF-8, so é becomes two bytes and nothing is replaced.
    EXPECT_EQ(kvoc::WideToAnsi(L"\u00E9", 65001), "\xC3\xA9");
    const std::wstring japanese = L"\u65E5\u672C";
    EXPECT_EQ(kvoc::AnsiToWide(kvoc::WideToAnsi(japanese, 932), 932), japanese);
    // A code page nobody knows behaves as 1252.
    EXPECT_EQ(kvoc::WideToAnsi(L"\u20AC\u03A9", 12345), "\x80?");
}

TEST(TextTest, RoundTripAnsiFollowsTheInstalledCodePage) {
    kvoc::DefaultOsServices cyrillic;
    cyrillic.SetAnsiCodePage(1251);
    // Only a pointer to the local object is passed, so it has to be uninstalled before the object
    // goes out of scope.
    kvoc::SetOsServices(&cyrillic);
    const std::wstring after = kvoc::RoundTripAnsi(L"\u0416\u00E9");
    // Null brings back the default services. This comes before the checks, and the last one shows
    // 1252 in force again: é survives and the Cyrillic letter becomes '?'.
    kvoc::SetOsServices(nullptr);
    EXPECT_EQ(after, L"\u0416?");
    EXPECT_EQ(kvoc::RoundTripAnsi(L"\u0416\u00E9"), L"?\u00E9");
}

} // namespace
