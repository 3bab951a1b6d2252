/*
 * Holds the number formatting and parsing functions to the rules of the C library in its "C"
 * locale, while the process itself runs under a locale with a decimal comma. The fixture switches
 * the process locale before each test and puts the old one back afterwards. Fixed tables pin the
 * edge cases, and seeded random doubles compare the formatter with snprintf and then send its
 * texts back through the parser. Doubles that must match exactly are compared by their bits,
 * because == cannot tell -0.0 from 0.0.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <random>
#include <string>

namespace {

// Every test here runs under a German locale, whose decimal separator is a
// comma: the number texts must not notice.
class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null argument setlocale only answers the current name. The name is copied because
        // a later setlocale call may overwrite the string it points to.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        previous_ = previous ? previous : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup makes it)";
        // The locale is really in force: the C library itself writes a comma.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5");
    }
    // GoogleTest also runs this after a skip in SetUp, which is why previous_ is filled before the
    // skip can happen.
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

// printf in the C locale, through a locale object of the calling thread, as
// the reference the formatting is held against.
std::wstring CLocalePrintf(double value, int digits) {
    // uselocale changes the calling thread alone and takes precedence over the process locale, so
    // the comma stays in force for the code under test. The old locale must be back in place
    // before c is freed, since a locale object in use may not be freed.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    const locale_t old = uselocale(c);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    uselocale(old);
    freelocale(c);
    return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

TEST_F(NumberTextTest, FormatRealWritesPrintfGeneralForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        // The precision of "%.*g": a negative one counts as absent and gives 6 digits, and 0
        // counts as 1, so 3.14159265 becomes "3". The exponent form starts once the decimal
        // exponent reaches the precision or falls below -4: with 18 digits 1e17 is written out
        // while 1e18 is not, and 0.0001 stays plain where 0.00001 becomes "1e-05".
        int digits;
        const wchar_t* text;
    } const cases[] = {
        {0.1, 18, L"0.100000000000000006"},
        {1.0 / 3.0, 18, L"0.333333333333333315"},
        {2.0, 18, L"2"},
        {2.0, 16, L"2"},
        {0.1, 16, L"0.1"},
        {-2.5, 18, L"-2.5"},
        {1.5, 16, L"1.5"},
        {-0.0, 18, L"-0"},
        {0.0, 16, L"0"},
        {1e17, 18, L"100000000000000000"},
        {1e18, 18, L"1e+18"},
        {1e21, 16, L"1e+21"},
        {1.5e-7, 16, L"1.5e-07"},
        {0.0001, 16, L"0.0001"},
        {0.00001, 16, L"1e-05"},
        {123456.789, 16, L"123456.789"},
        {std::numeric_limits<double>::max(), 18, L"1.79769313486231571e+308"},
        {std::numeric_limits<double>::denorm_min(), 18, L"4.94065645841246544e-324"},
        {inf, 18, L"inf"},
        {-inf, 16, L"-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 18, L"nan"},
        {1234.5, -1, L"1234.5"},
        {3.14159265, 0, L"3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::FormatReal(c.value, c.digits), c.text)
            << "value " << c.value << " digits " << c.digits;
}

TEST_F(NumberTextTest, FormatRealAgreesWithCLocalePrintf) {
    // The constant seed makes a failure repeat on the next run. Infinities and NaNs are not
    // filtered out here, so their texts are compared too if the patterns produce them.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 5000; ++i) {
        // Random bit patterns reach every exponent, subnormals included.
        const double value = std::bit_cast<double>(random());
        for (int digits : {16, 18}) {
            ASSERT_EQ(kvoc::FormatReal(value, digits), CLocalePrintf(value, digits))
                << "bits " << std::bit_cast<std::uint64_t>(value) << " digits " << digits;
        }
    }
}

TEST_F(NumberTextTest, FormatIntegers) {
    EXPECT_EQ(kvoc::FormatInt(0), L"0");
    EXPECT_EQ(kvoc::FormatInt(-12), L"-12");
    EXPECT_EQ(kvoc::FormatInt(1234567), L"1234567"); // no grouping
    // The smallest value of a signed type has no positive counterpart, so negating it in its own
    // type before writing the digits would overflow.
    EXPECT_EQ(kvoc::FormatInt(INT_MIN), L"-2147483648");
    EXPECT_EQ(kvoc::FormatInt(LLONG_MIN), L"-9223372036854775808");
    EXPECT_EQ(kvoc::FormatUnsigned(0), L"0");
    EXPECT_EQ(kvoc::FormatUnsigned(1033), L"1033");
    EXPECT_EQ(kvoc::FormatUnsigned(4294967295u), L"4294967295");
    EXPECT_EQ(kvoc::FormatUnsigned(ULLONG_MAX), L"18446744073709551615");
}

TEST_F(NumberTextTest, ParseInt32) {
    struct Case {
        const wchar_t* text;
        std::int32_t value;
        // Characters read from the start of the text, white space and sign included: "  -12" gives
        // 2 + 1 + 2 = 5. Without a digit the count falls back to 0, even after white space or a
        // sign. A clamped number still consumes its digits to the end, so callers can go on behind
        // it.
        std::size_t consumed;
    } const cases[] = {
        {L"42", 42, 2},
        {L"42abc", 42, 2},
        {L"  -12", -12, 5},
        {L"+7", 7, 2},
        {L"007", 7, 3},
        {L"1.5", 1, 1},
        {L"1,5", 1, 1},
        {L"\t\n\v\f\r 5", 5, 7},
        {L"", 0, 0},
        {L"   ", 0, 0},
        {L"abc", 0, 0},
        {L"-", 0, 0},
        {L"+-5", 0, 0},
        {L"- 5", 0, 0},
        {L"0x1A", 0, 1},         // decimal only: the x ends the digits
        {L"\u00A05", 0, 0},      // a no-break space is not C white space
        {L"\uFF11\uFF12", 0, 0}, // nor are full-width digits digits
        // The clamp to the 32-bit limits, on both sides of each edge.
        {L"2147483647", INT_MAX, 10},
        {L"2147483648", INT_MAX, 10},
        {L"-2147483647", -INT_MAX, 11},
        {L"-2147483648", INT_MIN, 11},
        {L"-2147483649", INT_MIN, 11},
        {L"99999999999", INT_MAX, 11},
        {L"-99999999999999999999999999", INT_MIN, 27},
        {L"00000000000000000000000000012", 12, 29},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a call that leaves consumed unwritten fails the comparison.
        std::size_t consumed = 99;
        EXPECT_EQ(kvoc::ParseInt32(c.text, &consumed), c.value) << "text \"" << c.text << '"';
        EXPECT_EQ(consumed, c.consumed) << "text \"" << c.text << '"';
        EXPECT_EQ(kvoc::ParseInt32(c.text), c.value) << "without consumed: \"" << c.text << '"';
    }
}

TEST_F(NumberTextTest, ParseReal) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const wchar_t* text;
        double value;
        // Counts the longest prefix that forms a complete number. "1e+" therefore stops after the
        // 1, and "infin" after "inf", because only "inf" and "infinity" are whole names. Leading
        // white space counts only when a number follows it.
        std::size_t consumed;
    } const cases[] = {
        {L"1.5", 1.5, 3},
        {L"1,5", 1.0, 1}, // the comma of the process locale is no decimal point
        {L"0.1", 0.1, 3},
        {L"  -2.5e3x", -2500.0, 8},
        {L"+.5", 0.5, 3},
        {L"5.", 5.0, 2},
        {L"-0", -0.0, 2},
        {L"1E-2", 0.01, 4},
        {L"1e+2", 100.0, 4},
        {L"1e", 1.0, 1}, // an exponent marker without digits is left unread
        {L"1e+", 1.0, 1},
        {L"1.2.3", 1.2, 3},
        {L"\t 7", 7.0, 3},
        {L"12abc", 12.0, 2},
        {L"", 0.0, 0},
        {L"  ", 0.0, 0},
        {L"abc", 0.0, 0},
        {L".", 0.0, 0},
        {L"-", 0.0, 0},
        {L"-.e5", 0.0, 0},
        {L"e5", 0.0, 0},
        // The names of the values without digits read back; there is no
        // hexadecimal form.
        {L"inf", inf, 3},
        {L" -INF", -inf, 5},
        {L"-infinity", -inf, 9},
        {L"Infinityx", inf, 8},
        {L"infin", inf, 3},
        {L"in", 0.0, 0},
        {L"0x10", 0.0, 1},
        // Beyond the range: an infinity of the sign; below it: zero or a
        // subnormal value.
        {L"1e999", inf, 5},
        {L"-1e999", -inf, 6},
        {L"1e-400", 0.0, 6},
        {L"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min(), 23},
        {L"1.79769313486231571e+308", std::numeric_limits<double>::max(), 24},
    };
    for (const Case& c : cases) {
        std::size_t consumed = 99;
        const double value = kvoc::ParseReal(c.text, &consumed);
        // Comparing bits makes the row "-0" prove that the sign of zero is kept, and "1e-400" that
        // the underflow gives a positive zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value))
            << "text \"" << c.text << "\" gave " << value;
        EXPECT_EQ(consumed, c.consumed) << "text \"" << c.text << '"';
    }
}

TEST_F(NumberTextTest, RealTextsReadBackExactly) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 5000; ++i) {
        const double value = std::bit_cast<double>(random());
        // Infinities and NaNs are left to a test of their own, because the text of a NaN does not
        // carry all of its bits.
        if (!std::isfinite(value))
            continue;
        // 17 significant digits identify every double; "%.18g" keeps them.
        const std::wstring text = kvoc::FormatReal(value, 18);
        std::size_t consumed = 0;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(kvoc::ParseReal(text, &consumed)),
                  std::bit_cast<std::uint64_t>(value))
            << "text " << text;
        // The parser must take the whole text, exponent included; a matching value alone would not
        // show where it stopped.
        ASSERT_EQ(consumed, text.size()) << "text " << text;
    }
}

} // namespace

TEST_F(NumberTextTest, ValuesWithoutDigitsReadBackFromTheirTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {inf, -inf}) {
        const std::wstring text = kvoc::FormatReal(value, 18);
        EXPECT_EQ(kvoc::ParseReal(text), value) << "text " << text;
    }
    const struct {
        const wchar_t* text;
        std::size_t consumed;
    } nans[] = {{L"nan", 3}, {L"-nan", 4}, {L"NaN", 3}, {L" nan(", 4}};
    for (const auto& c : nans) {
        std::size_t consumed = 0;
        // A NaN is unequal to itself, so it is tested with isnan instead of EXPECT_EQ.
        EXPECT_TRUE(std::isnan(kvoc::ParseReal(c.text, &consumed))) << "text " << c.text;
        EXPECT_EQ(consumed, c.consumed) << "text " << c.text;
    }
}
