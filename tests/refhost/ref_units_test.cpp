/*
 * Checks how the reference host turns lengths and angles into text and back. Tables fix the exact
 * text for a value, unit setting and precision, and the value for a text; round trips then require
 * that written text reads back to something that is written the same way again. Refused input must
 * leave the caller's variable alone, which is why the tests fill it with a marker first. The last
 * test repeats a few cases through the kvdb functions, where the settings of the drawing come into
 * play.
 */
#include "host/sdk/kv_units.h"
#include "refhost/ref_units.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using kvoc::refhost::FormatAngle;
using kvoc::refhost::FormatDistance;
using kvoc::refhost::ParseAngle;
using kvoc::refhost::ParseDistance;

constexpr double kPi = std::numbers::pi;

// An assertion that returns early cannot be used in a function with a result, so a refusal is
// reported by EXPECT and the empty text then fails the caller's comparison as well.
std::wstring Distance(double value, int units, int precision) {
    std::wstring text;
    EXPECT_TRUE(FormatDistance(value, units, precision, text)) << value << " " << units;
    return text;
}

// FormatAngle takes radians, while the tables are easier to read in degrees: 180 goes in as pi and
// comes out as "3.1416r" in setting 3.
std::wstring Angle(double degrees, int units, int precision) {
    std::wstring text;
    EXPECT_TRUE(FormatAngle(degrees * kPi / 180.0, units, precision, text)) << degrees;
    return text;
}

TEST(ReferenceUnits, LengthsAreWrittenInEachSetting) {
    // Setting 1 writes an exponent, 2 plain decimals, 3 feet with decimal inches, 4 feet with
    // fractions and 5 fractions alone. Rounding comes before the split into feet, so 11.99999 at
    // two decimals becomes 12.00 and is written 1'-0.00", not 0'-12.00". A value that rounds to
    // zero loses its sign, as -0.001 does.
    struct Case {
        double value;
        // Precision counts decimals in settings 1 to 3. In 4 and 5 it is the power of two of the
        // smallest fraction: 4 means sixteenths and 2 means quarters, so 3/16 at precision 2 is
        // 0.75 quarters and is written as 1/4. Fractions are reduced, so 8/16 appears as 1/2.
        int units, precision;
        const wchar_t* text;
    } const cases[] = {
        {15.5, 1, 4, L"1.5500E+01"},    {-0.00125, 1, 2, L"-1.25E-03"},
        {0.0, 1, 0, L"0E+00"},          {15.5, 2, 4, L"15.5000"},
        {2.0 / 3, 2, 2, L"0.67"},       {-0.001, 2, 2, L"0.00"},
        {15.5, 3, 4, L"1'-3.5000\""},   {11.99999, 3, 2, L"1'-0.00\""},
        {-30.25, 3, 1, L"-2'-6.3\""},   {15.5, 4, 4, L"1'-3 1/2\""},
        {0.5, 4, 4, L"0'-1/2\""},       {24.0, 4, 3, L"2'-0\""},
        {3.0 / 16, 4, 4, L"0'-3/16\""}, {3.0 / 16, 4, 2, L"0'-1/4\""},
        {-12.75, 4, 2, L"-1'-3/4\""},   {15.5, 5, 4, L"15 1/2"},
        {0.25, 5, 4, L"1/4"},           {-2.0, 5, 3, L"-2"},
        {1.0, 2, 12, L"1.00000000"}, // precision above 8 is 8
    };
    for (const Case& c : cases)
        EXPECT_EQ(Distance(c.value, c.units, c.precision), c.text)
            << c.value << " in " << c.units << " at " << c.precision;
}

TEST(ReferenceUnits, EveryWrittenLengthReadsBackToTheSameText) {
    // The longest values are here to reach the limit of the settings that count in steps; the
    // small ones round to zero at low precision.
    const double values[] = {0.0,
                             1.0,
                             -1.0,
                             0.1,
                             15.5,
                             123.456789,
                             -987.0625,
                             1e-5,
                             4321.0,
                             4475246008.772,
                             -41296513598953.766,
                             1.1e15};
    for (int units = 1; units <= 5; ++units) {
        for (int precision = 0; precision <= 8; ++precision) {
            for (double value : values) {
                std::wstring text;
                if (!FormatDistance(value, units, precision, text)) {
                    // Only lengths too long to count in steps are refused.
                    EXPECT_TRUE(units >= 3 && std::fabs(value) > 1e9)
                        << value << " in " << units << " at " << precision;
                    continue;
                }
                double back = 0.0;
                ASSERT_TRUE(ParseDistance(text, units, back))
                    << text << " in " << units << " at " << precision;
                // The texts are compared and not the values, since rounding loses digits for good:
                // 0.1 at precision 0 in setting 2 is written "0", reads back as 0.0 and is again
                // written "0".
                EXPECT_EQ(Distance(back, units, precision), text)
                    << value << " in " << units << " at " << precision;
            }
        }
    }
}

TEST(ReferenceUnits, LengthTextsReadInTheirSettings) {
    // The dash after the foot mark or before a fraction separates and does not subtract: 1-1/2 is
    // 1.5. A leading minus covers the whole length, so -1'-6 is -(12 + 6) = -18. The inch mark may
    // be left out, and fractions and exponents are read in the decimal setting too.
    struct Case {
        const wchar_t* text;
        int units;
        double value;
    } const cases[] = {
        {L"15.5", 2, 15.5},          {L"  -2.25 ", 2, -2.25},
        {L"1.5E+01", 2, 15.0},       {L"+3", 1, 3.0},
        {L"3/4", 2, 0.75},           {L"1 1/2", 5, 1.5},
        {L"1-1/2", 5, 1.5},          {L"2'", 4, 24.0},
        {L"1'-3\"", 3, 15.0},        {L"1'3\"", 4, 15.0},
        {L"1' - 3 1/4\"", 4, 15.25}, {L"7\"", 3, 7.0},
        {L"-1'-6", 4, -18.0},        {L".5", 2, 0.5},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that succeeds without writing its result is caught.
        double value = -1.0;
        EXPECT_TRUE(ParseDistance(c.text, c.units, value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(ReferenceUnits, TextsThatAreNoLengthAreRefused) {
    // Foot and inch marks are refused outside settings 3 and 4, and settings 0 and 6 lie outside
    // the range 1 to 5. "1 2" fails because a second number after a blank has to be a fraction,
    // and "1/0" because its denominator is zero.
    struct Case {
        const wchar_t* text;
        int units;
    } const cases[] = {
        {L"", 2},       {L"   ", 2}, {L"abc", 2},   {L"12abc", 2}, {L"1'-3\"", 2},
        {L"7\"", 5},    {L"1/0", 2}, {L"1.5/2", 2}, {L"--1", 2},   {L"1e999", 2},
        {L"1'-x\"", 4}, {L"5", 0},   {L"5", 6},     {L"1 2", 2},
    };
    for (const Case& c : cases) {
        double value = 99.0;
        EXPECT_FALSE(ParseDistance(c.text, c.units, value)) << c.text << " in " << c.units;
        EXPECT_EQ(value, 99.0) << c.text;
    }
    // Writing keeps the old text on failure as well, be it an unknown setting, a value that is not
    // a number or a length too long to count in sixteenths.
    std::wstring text = L"kept";
    EXPECT_FALSE(FormatDistance(1.0, 0, 4, text));
    EXPECT_FALSE(FormatDistance(std::nan(""), 2, 4, text));
    EXPECT_FALSE(FormatDistance(1e300, 4, 4, text));
    EXPECT_EQ(text, L"kept");
}

// Texts whose pieces are finite alone but whose sum or product is not.
TEST(ReferenceUnits, ALengthOrAngleThatOverflowsIsRefused) {
    // A length in feet is multiplied by 12: 1e308 feet would be 1.2e309 inches, beyond the largest
    // double of about 1.8e308, although 1e308 itself can be read.
    struct Case {
        const wchar_t* text;
        int units;
    } const lengths[] = {{L"1e308'", 4}, {L"-1e308'-1e308\"", 3}, {L"1.7e308 1/1", 5}};
    for (const Case& c : lengths) {
        double value = 99.0;
        EXPECT_FALSE(ParseDistance(c.text, c.units, value)) << c.text;
        EXPECT_EQ(value, 99.0) << c.text;
    }
    for (const wchar_t* text : {L"1e308d", L"-1.7e308d59'", L"1.7e308 1/1"}) {
        double radians = 7.0;
        EXPECT_FALSE(ParseAngle(text, 0, radians)) << text;
        EXPECT_EQ(radians, 7.0) << text;
    }
}

// Counting in steps of the precision must not overflow: a length is either
// written with its own feet or refused.
TEST(ReferenceUnits, LongLengthsAreWrittenExactlyOrRefused) {
    // The limit applies to the number of steps, not to the length. 9e6 at eight decimals is 9e14
    // steps and is written, and so is 1e12 in 256ths with 2.56e14; 1e13 in 256ths is 2.56e15 and
    // is refused. That is why 5e11 passes at precision 0 and fails at precision 8.
    struct Case {
        double value;
        int units, precision;
        const wchar_t* text; // null: refused
    } const cases[] = {
        {5e11, 3, 8, nullptr},
        {5e11, 3, 0, L"41666666666'-8\""},
        {9e6, 3, 8, L"750000'-0.00000000\""},
        {1e15, 5, 0, L"1000000000000000"},
        {2e15, 5, 0, nullptr},
        {1e12, 4, 8, L"83333333333'-4\""},
        {1e13, 4, 8, nullptr},
        {-5e11, 3, 8, nullptr},
        {1.79e308, 1, 0, nullptr}, // "2E+308" would not read back
        {1.79e308, 1, 2, L"1.79E+308"},
    };
    for (const Case& c : cases) {
        std::wstring text = L"kept";
        // One column serves both outcomes: null expects false and the untouched marker, a text
        // expects true and exactly that text.
        EXPECT_EQ(FormatDistance(c.value, c.units, c.precision, text), c.text != nullptr)
            << c.value << " in " << c.units << " at " << c.precision;
        EXPECT_EQ(text, c.text != nullptr ? c.text : L"kept")
            << c.value << " in " << c.units << " at " << c.precision;
    }
}

TEST(ReferenceUnits, AnglesAreWrittenInEachSetting) {
    // Angles are brought into one turn from 0 up to but not including 360, and again after
    // rounding: -90 becomes 270, and 359.99 at one decimal would be 360.0 and is written 0.0. In
    // setting 1 precision 0 stops at degrees, 2 at minutes and 4 at seconds, while 6 adds two
    // decimals to the seconds.
    struct Case {
        double degrees;
        int units, precision;
        // Setting 4 measures from north or south towards east or west, with 0 degrees at east and
        // 90 at north. 45.5 is therefore 90 - 45.5 = 44d30' from north, and 200 is 270 - 200 = 70
        // degrees from south towards west. A direction that rounds to an axis is written as its
        // single letter.
        const wchar_t* text;
    } const cases[] = {
        {45.5, 0, 1, L"45.5"},
        {-90.0, 0, 0, L"270"},
        {359.99, 0, 1, L"0.0"},
        {45.5, 1, 0, L"46d"},
        {45.5, 1, 2, L"45d30'"},
        {45.5042, 1, 4, L"45d30'15\""},
        {45.5, 1, 6, L"45d30'0.00\""},
        {90.0, 2, 0, L"100g"},
        {45.5, 2, 4, L"50.5556g"},
        {180.0, 3, 4, L"3.1416r"},
        {359.9999, 3, 4, L"0.0000r"},
        {45.5, 4, 2, L"N 44d30' E"},
        {90.0, 4, 2, L"N"},
        {0.0, 4, 0, L"E"},
        {180.0, 4, 0, L"W"},
        {270.0, 4, 0, L"S"},
        {135.0, 4, 0, L"N 45d W"},
        {200.0, 4, 2, L"S 70d0' W"},
        {300.25, 4, 4, L"S 30d15'0\" E"},
        {89.9999, 4, 0, L"N"},
        {-0.0, 0, 1, L"0.0"}, // no sign on a zero
        {-0.0, 2, 2, L"0.00g"},
        {-0.0, 3, 2, L"0.00r"},
        {-0.0, 1, 2, L"0d0'"},
        {-360.0, 0, 0, L"0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Angle(c.degrees, c.units, c.precision), c.text)
            << c.degrees << " in " << c.units << " at " << c.precision;
    // Beyond what degrees can hold the angle is still reduced to one turn.
    for (int units = 0; units <= 4; ++units) {
        std::wstring text;
        ASSERT_TRUE(FormatAngle(1.7e308, units, 4, text)) << units;
        double back = -1.0;
        EXPECT_TRUE(ParseAngle(text, units, back)) << text;
        // Just the range is checked: neighbouring doubles of this size lie far more than a turn
        // apart, so no particular angle could be expected.
        EXPECT_TRUE(back >= 0.0 && back <= 2 * kPi) << text;
    }
}

TEST(ReferenceUnits, EveryWrittenAngleReadsBackToTheSameText) {
    // 89.99 and 359.9 are close enough to a quarter and a full turn to round onto them at low
    // precision, where a text such as "N" or "0" has to read back to itself. Unlike lengths, no
    // angle may be refused here.
    const double degrees[] = {0.0,      1.0,   30.0,  45.5,   89.99, 90.0,
                              123.4567, 180.0, 269.5, 300.25, 359.9};
    for (int units = 0; units <= 4; ++units) {
        for (int precision = 0; precision <= 8; ++precision) {
            for (double value : degrees) {
                const std::wstring text = Angle(value, units, precision);
                double back = 0.0;
                ASSERT_TRUE(ParseAngle(text, units, back))
                    << text << " in " << units << " at " << precision;
                std::wstring again;
                ASSERT_TRUE(FormatAngle(back, units, precision, again));
                EXPECT_EQ(again, text) << value << " in " << units << " at " << precision;
            }
        }
    }
}

TEST(ReferenceUnits, AngleTextsReadInTheirSettings) {
    // A suffix outweighs the setting: "90d" is degrees in setting 3 and "100g" is grads in setting
    // 0, while a bare "100" in setting 2 is grads and so 90 degrees. Compass forms are read in any
    // of these settings, in either case: S 30d W is 270 - 30 = 240. A negative angle keeps its
    // sign on reading, although writing would turn -45 into 315.
    struct Case {
        const wchar_t* text;
        int units;
        double degrees;
    } const cases[] = {
        {L"90", 0, 90.0},      {L"100", 2, 90.0},         {L"3.14159265358979", 3, 180.0},
        {L"90d", 3, 90.0},     {L"100g", 0, 90.0},        {L"1.5r", 0, 1.5 * 180.0 / kPi},
        {L"45d30'", 0, 45.5},  {L"45D30'36\"", 1, 45.51}, {L"-45", 0, -45.0},
        {L"n 30d e", 4, 60.0}, {L"S 30d W", 0, 240.0},    {L"s", 1, 270.0},
        {L" W ", 2, 180.0},
    };
    for (const Case& c : cases) {
        double radians = -1.0;
        EXPECT_TRUE(ParseAngle(c.text, c.units, radians)) << c.text;
        EXPECT_NEAR(radians * 180.0 / kPi, c.degrees, 1e-9) << c.text;
    }
    // The angle between two compass letters cannot be 100 degrees, as that is more than a quarter
    // turn. Others fail on what follows a complete number, such as the 5 after "12g".
    for (const wchar_t* bad : {L"", L"abc", L"N 100d E", L"N 30 X", L"45d30'x", L"12g5", L"Q"}) {
        double radians = 7.0;
        EXPECT_FALSE(ParseAngle(bad, 0, radians)) << bad;
        EXPECT_EQ(radians, 7.0) << bad;
    }
    double radians = 0.0;
    EXPECT_FALSE(ParseAngle(L"1", 5, radians));
}

// Through the seam: mode -1 is the drawing's setting and precision -1 the
// drawing's precision.
TEST(ReferenceUnits, TheDrawingsSettingsApplyThroughTheHostsNames) {
    // The kvdb functions answer for the installed host, so one has to exist before the first call.
    // A fresh drawing has setting 2 with four decimals, as the first text shows.
    kvoc::refhost::ScopedReferenceHost host;
    wchar_t buffer[64];
    ASSERT_EQ(kvdbRToS(15.5, -1, -1, buffer, 64), kvrtNorm);
    EXPECT_EQ(std::wstring(buffer), L"15.5000");
    host->SetLinearUnits(4);
    host->SetLinearPrecision(1);
    ASSERT_EQ(kvdbRToS(15.5, -1, -1, buffer, 64), kvrtNorm);
    EXPECT_EQ(std::wstring(buffer), L"1'-3 1/2\"");
    // Setting and precision fall back separately: the decimal setting is given here, but the
    // precision is still the drawing's 1, which now means one decimal where it meant halves above.
    ASSERT_EQ(kvdbRToS(15.5, 2, -1, buffer, 64), kvrtNorm);
    EXPECT_EQ(std::wstring(buffer), L"15.5");
    double value = 0.0;
    EXPECT_EQ(kvdbDisToF(L"2'-1\"", -1, &value), kvrtNorm);
    EXPECT_EQ(value, 25.0);
    // The same text that gave 25 in the drawing's setting 4 fails when setting 2 is asked for,
    // since that one knows no foot mark.
    EXPECT_EQ(kvdbDisToF(L"2'-1\"", 2, &value), kvrtError);
    EXPECT_EQ(kvdbRToS(1.0, 7, -1, buffer, 64), kvrtError);

    host->SetAngularUnits(1);
    host->SetAngularPrecision(2);
    ASSERT_EQ(kvdbAngToS(kPi / 3, -1, -1, buffer, 64), kvrtNorm);
    EXPECT_EQ(std::wstring(buffer), L"60d0'");
    // Without a suffix the drawing's setting 1 decides, so 100 is read as degrees and not as
    // grads.
    EXPECT_EQ(kvdbAngToF(L"100", -1, &value), kvrtNorm);
    EXPECT_NEAR(value, 100.0 * kPi / 180.0, 1e-12);
}

} // namespace
