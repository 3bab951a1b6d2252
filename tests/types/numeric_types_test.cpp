/*
 * Tests how numbers and points pass between text and VARIANT, in a plain form that does not depend
 * on locale or drawing and in a units-aware form that follows the host's settings. Plain tests
 * feed a text or a VARIANT to a type and compare the text or value that comes out. Units tests
 * first set the linear or angular units on the reference host, then compare with the host's own
 * formatting and read the text back. They share the loaded resource strings, which have to be
 * loaded again after a test changes them on the host.
 */
#include "types/numeric_types.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_resources.h"
#include "host/sdk/kv_units.h"
#include "refhost/reference_host.h"
#include "tests/types/type_texts.h"
#include "tests/types/variant_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using kvoc::test::ReadWrite;
using kvoc::test::VariantGuard;
using kvoc::test::Written;

// Texts no parser should choke on: they must neither crash nor leak.
std::vector<std::wstring> MalformedTexts() {
    // The explicit lengths keep embedded nulls. In L"1\0002" the octal escape takes three digits,
    // which leaves 1, null and 2: three characters.
    std::vector<std::wstring> texts = {
        L"",
        L" ",
        L"\t\r\n",
        std::wstring(1, L'\0'),
        std::wstring(L"1\0002", 3),
        L"\x01\x02\x7f",
        L"\u00e9\u4e2d\u6587",
        L"\U0001F600,\U0001F600,\U0001F600",
        L"1e99999",
        L"-1e99999,1e-99999,nan",
        L",,,",
        L"-",
        L"--5",
        L"0x",
        L"\uFEFF12",
        L"\u0661\u0662", // Arabic-Indic digits are not decimal digits here
        std::wstring(100000, L'9'),
        std::wstring(100000, L','),
        std::wstring(50000, L'-') + L"7",
    };
    // Two commas and three parts of 30000 digits: the text has the shape of a point, but each
    // coordinate exceeds the range of a double.
    std::wstring longPoint(30000, L'1');
    texts.push_back(longPoint + L"," + longPoint + L"," + longPoint);
    return texts;
}

// ---- OcNumericR8 and the plain form of its subclasses ----------------------

TEST(NumericR8, WritesEighteenSignificantDigits) {
    // Seventeen significant digits are enough to identify a double; the eighteenth makes the
    // stored error visible, as in 0.1. Trailing zeros are dropped and large or small values get an
    // exponent. Doubles near 1.2e17 lie 16 apart, so 123456789012345678 is stored, and written, as
    // 123456789012345680.
    struct Case {
        double value;
        const wchar_t* text;
    } cases[] = {
        {0.1, L"0.100000000000000006"},
        {1.0 / 3.0, L"0.333333333333333315"},
        {2.0, L"2"},
        {-2.5, L"-2.5"},
        {0.0, L"0"},
        {1e300, L"1.00000000000000005e+300"},
        {1e-5, L"1.00000000000000008e-05"},
        {123456789012345678.0, L"123456789012345680"},
    };
    OcNumericR8 type;
    for (const Case& c : cases) {
        VariantGuard value = VariantGuard::Real(c.value);
        EXPECT_EQ(Written(type, value.get()), c.text) << c.text;
    }
}

TEST(NumericR8, ReadsWhatTheRealConversionReads) {
    // The longest number at the start counts, after blanks, and the rest is ignored: "1e" has no
    // exponent digits and reads as 1. No number at all reads as 0. Hexadecimal is not known, so
    // "0x10" stops after its zero, and a comma ends the number.
    struct Case {
        const wchar_t* text;
        double value;
    } cases[] = {
        {L"1.50", 1.5}, {L"  -3e2xyz", -300.0}, {L"abc", 0.0}, {L"", 0.0},     {L".5", 0.5},
        {L"1,5", 1.0},  {L"+7", 7.0},           {L"1e", 1.0},  {L"0x10", 0.0}, {L"-inf", -HUGE_VAL},
    };
    OcNumericR8 type;
    for (const Case& c : cases) {
        VariantGuard value;
        type.FromString(c.text, value.get());
        // Even the empty text gives a real, unlike the integer and point types, which leave
        // VT_EMPTY.
        ASSERT_EQ(value->vt, VT_R8) << c.text;
        EXPECT_EQ(value->dblVal, c.value) << c.text;
    }
}

TEST(NumericR8, OnlyRealsAreWritten) {
    OcNumericR8 type;
    // An integer would convert to a real without loss, yet the tag alone decides and nothing is
    // written.
    VariantGuard integer = VariantGuard::Int(3);
    EXPECT_EQ(Written(type, integer.get()), L"");
    VariantGuard empty;
    EXPECT_EQ(Written(type, empty.get()), L"");
    EXPECT_EQ(Written(type, nullptr), L"");
}

TEST(NumericR8, EveryWrittenValueReadsBackExactly) {
    // Includes the smallest subnormal and the largest finite double, where a lost digit or an
    // early overflow would show first.
    const double values[] = {0.1,      1.0 / 3.0, -0.0,     5e-324, 1.7976931348623157e308,
                             -123.456, 1e22,      2.0 / 7.0};
    OcNumericR8 type;
    for (double original : values) {
        VariantGuard value = VariantGuard::Real(original);
        std::wstring text;
        type.ToString(value.get(), text);
        VariantGuard back;
        type.FromString(text, back.get());
        ASSERT_EQ(back->vt, VT_R8) << text;
        EXPECT_EQ(back->dblVal, original) << text;
        // Needed for -0.0, which compares equal to 0.0 and would pass the check above even if its
        // sign were lost.
        EXPECT_EQ(std::signbit(back->dblVal), std::signbit(original)) << text;
    }
}

TEST(NumericR8, SubclassesShareThePlainForm) {
    const std::unique_ptr<OcPrimitiveType> types[] = {std::make_unique<OcNumUserdefLength>(),
                                                      std::make_unique<OcNumUserdefAngle>(),
                                                      std::make_unique<OcNumUserdefNoUnits>()};
    for (const auto& type : types) {
        // The calls go through the base class, so a subclass that overrode the plain conversions
        // with other digits or rules would fail here.
        EXPECT_EQ(ReadWrite(*type, L"0.1"), L"0.100000000000000006") << type->Name();
        EXPECT_EQ(ReadWrite(*type, L"-4"), L"-4") << type->Name();
        EXPECT_EQ(ReadWrite(*type, L"words"), L"0") << type->Name();
        EXPECT_TRUE(type->IsUnitsAware()) << type->Name();
    }
}

// ---- OcNumericArea ---------------------------------------------------------

TEST(NumericArea, PlainFormIsNeverNegative) {
    // The row "-1e-300" shows that the limit is zero itself and not some small tolerance below it.
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"-2.5", L"0"}, {L"-5", L"0"},      {L"2.5", L"2.5"},
        {L"abc", L"0"},  {L"-1e-300", L"0"}, {L"144", L"144"},
    };
    OcNumericArea type;
    for (const Case& c : cases)
        EXPECT_EQ(ReadWrite(type, c.text), c.written) << c.text;

    // The clamp works in both directions. First, reading must store 0.0, not merely write "0"
    // later.
    VariantGuard read;
    type.FromString(L"-2.5", read.get());
    ASSERT_EQ(read->vt, VT_R8);
    EXPECT_EQ(read->dblVal, 0.0);
    // Second, a negative value that was put into the VARIANT without FromString is clamped on
    // writing.
    VariantGuard negative = VariantGuard::Real(-2.5);
    EXPECT_EQ(Written(type, negative.get()), L"0");
}

// ---- OcNumericI4 -----------------------------------------------------------

TEST(NumericI4, ReadsByTheHyphenHexAndDigitRules) {
    // A hyphen anywhere makes the number negative, and digits are taken after it: "5-3" gives -3,
    // and "- 5" skips the blank. Without one, blanks are skipped and a digit must follow, so "+5"
    // is refused. Up to 14 digits are accepted and clamped to the 32-bit range; leading zeros
    // count, so fifteen digits are refused even when their value is 7.
    struct Case {
        const wchar_t* text;
        const wchar_t* written; // "<empty>" for VT_EMPTY
    } cases[] = {
        {L"42", L"42"},
        {L"42abc", L"42"},
        {L" 42abc", L"42"},
        {L"-12", L"-12"},
        {L"- 5", L"-5"},
        {L"5-3", L"-3"},
        {L"1.5", L"1"},
        {L"+5", L"<empty>"},
        {L"0x1A", L"<empty>"},
        {L"120x1", L"<empty>"}, // "0x" anywhere refuses the text
        {L"0X1A", L"0"},        // only a lower-case x marks hexadecimal
        {L"", L"<empty>"},
        {L"   ", L"<empty>"},
        {L"abc", L"<empty>"},
        {L"-", L"<empty>"},
        {L"99999999999", L"2147483647"},   // eleven nines clamp
        {L"-99999999999", L"-2147483648"}, // clamped as a signed number
        {L"-2147483648", L"-2147483648"},
        {L"2147483648", L"2147483647"},
        {L"12345678901234", L"2147483647"}, // 14 digits: accepted, clamped
        {L"123456789012345", L"<empty>"},   // 15 digits: refused
        {L"00000000000007", L"7"},
        {L"000000000000007", L"<empty>"},
        {L"\t17\n", L"17"},
        {L"7 8", L"7"},
        {L"--5", L"<empty>"}, // after the first hyphen comes another
        {L"\u0661", L"<empty>"},
    };
    OcNumericI4 type;
    for (const Case& c : cases)
        EXPECT_EQ(ReadWrite(type, c.text), c.written) << c.text;
}

TEST(NumericI4, WritesOnlyIntegers) {
    OcNumericI4 type;
    // The minimum has no positive counterpart in 32 bits, so code that negates before writing
    // would get it wrong.
    VariantGuard minimum = VariantGuard::Int(std::numeric_limits<int>::min());
    EXPECT_EQ(Written(type, minimum.get()), L"-2147483648");
    // A whole number stored as a real is still not an integer here, and neither is a Boolean.
    VariantGuard real = VariantGuard::Real(3.0);
    EXPECT_EQ(Written(type, real.get()), L"");
    VariantGuard flag = VariantGuard::Bool(VARIANT_TRUE);
    EXPECT_EQ(Written(type, flag.get()), L"");
    EXPECT_FALSE(type.IsUnitsAware());
}

TEST(NumericI4, WrittenValuesReadBack) {
    OcNumericI4 type;
    // Both ends of the range are included: they must pass the clamp unchanged.
    for (int original : {0, 1, -1, 42, -987654, std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::min()}) {
        VariantGuard value = VariantGuard::Int(original);
        std::wstring text;
        type.ToString(value.get(), text);
        VariantGuard back;
        type.FromString(text, back.get());
        ASSERT_EQ(back->vt, VT_I4) << text;
        EXPECT_EQ(back->lVal, original) << text;
    }
}

// ---- Oc3dPoint -------------------------------------------------------------

TEST(Point, ReadsThreeCommaSeparatedNumbers) {
    // Two commas are required and the first two parts must not be empty, whereas the third may be:
    // "1,2," gives z as 0 but "1,,3" is refused. A part that has text but no number reads as 0 in
    // this plain form.
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"1,2,3", L"1,2,3"},
        {L"1, 2, 3", L"1,2,3"},
        {L" 1 ,\t2 , 3 ", L"1,2,3"},
        {L"1,2,3,4", L"1,2,3"}, // the third comma ends z's number
        {L"0.1,-2.5,1e3", L"0.1,-2.5,1000"},
        {L"a,b,c", L"0,0,0"}, // parts without a number read as 0
        {L"1,2,", L"1,2,0"},
        {L"1,2", L"<empty>"},
        {L"1,,3", L"<empty>"},
        {L",2,3", L"<empty>"},
        {L"", L"<empty>"},
        {L"123", L"<empty>"},
    };
    Oc3dPoint type;
    for (const Case& c : cases)
        EXPECT_EQ(ReadWrite(type, c.text), c.written) << c.text;
}

TEST(Point, MakesAZeroBasedArrayOfThreeDoubles) {
    Oc3dPoint type;
    VariantGuard value;
    type.FromString(L"1.5,-2,3", value.get());
    // Checked before parray is touched, since a refused text would leave no array in the union.
    ASSERT_EQ(value->vt, VT_ARRAY | VT_R8);
    SAFEARRAY* array = value->parray;
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    // Both start at a value that is not expected, so a call that succeeds without writing its
    // result is noticed.
    LONG lower = -1;
    LONG upper = -1;
    // SAFEARRAY dimensions are counted from 1, so 1 names the first and only one. Bounds 0 and 2
    // mean three elements.
    ASSERT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    const double expected[] = {1.5, -2.0, 3.0};
    for (LONG i = 0; i < 3; ++i) {
        double element = 0;
        ASSERT_EQ(SafeArrayGetElement(array, &i, &element), S_OK);
        EXPECT_EQ(element, expected[i]) << i;
    }
}

TEST(Point, FromStringReleasesWhatTheValueHeld) {
    // Under LeakSanitizer the first array would leak if it were overwritten.
    Oc3dPoint type;
    VariantGuard value = VariantGuard::RealArray({7, 8, 9});
    // A refused text must also release the old array and leave VT_EMPTY, not keep the former
    // point.
    type.FromString(L"1,2", value.get());
    EXPECT_EQ(value->vt, VT_EMPTY);
    type.FromString(L"4,5,6", value.get());
    EXPECT_EQ(Written(type, value.get()), L"4,5,6");
    // Now a point made by FromString itself is replaced by another one.
    type.FromString(L"1,2,3", value.get());
    EXPECT_EQ(Written(type, value.get()), L"1,2,3");
}

TEST(Point, WritesSixteenDigitsFromAnyLowerBound) {
    Oc3dPoint type;
    // The second argument is the lower bound, so the elements sit at 5, 6 and 7 and indexing from
    // 0 would fail. Sixteen digits write 0.1 as "0.1", where OcNumericR8 shows its eighteenth
    // digit.
    VariantGuard shifted = VariantGuard::RealArray({0.1, 1.0 / 3.0, -7}, 5);
    EXPECT_EQ(Written(type, shifted.get()), L"0.1,0.3333333333333333,-7");
    // A negative bound places the elements at -1, 0 and 1.
    VariantGuard negative = VariantGuard::RealArray({1, 2, 3}, -1);
    EXPECT_EQ(Written(type, negative.get()), L"1,2,3");
}

TEST(Point, ReadsTheArrayByReference) {
    Oc3dPoint type;
    VariantGuard point = VariantGuard::RealArray({4, 5, 6});
    // A plain VARIANT that only points at the guard's array. It owns nothing and must not be
    // cleared, since the guard releases the array.
    VARIANT reference;
    reference.vt = VT_ARRAY | VT_R8 | VT_BYREF;
    reference.pparray = &point->parray;
    EXPECT_EQ(Written(type, &reference), L"4,5,6");

    // A reference to nothing, or to no array, is not a point.
    SAFEARRAY* none = nullptr;
    // Here the outer pointer is valid and the array pointer behind it is null; further down the
    // outer pointer itself is null. Each level needs its own check.
    reference.pparray = &none;
    EXPECT_EQ(Written(type, &reference), L"");
    reference.pparray = nullptr;
    EXPECT_EQ(Written(type, &reference), L"");
}

TEST(Point, WritesNothingButThreeElementRealArrays) {
    Oc3dPoint type;
    // Two and four elements enclose the only accepted count, three.
    VariantGuard two = VariantGuard::RealArray({1, 2});
    EXPECT_EQ(Written(type, two.get()), L"");
    VariantGuard four = VariantGuard::RealArray({1, 2, 3, 4});
    EXPECT_EQ(Written(type, four.get()), L"");
    VariantGuard real = VariantGuard::Real(1.0);
    EXPECT_EQ(Written(type, real.get()), L"");
    EXPECT_EQ(Written(type, nullptr), L"");

    VARIANT noArray;
    noArray.vt = VT_ARRAY | VT_R8;
    noArray.parray = nullptr;
    EXPECT_EQ(Written(type, &noArray), L"");

    // Three integers are not a point, even in an array labelled as reals.
    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 0, 3);
    VARIANT mislabelled;
    mislabelled.vt = VT_ARRAY | VT_R8;
    mislabelled.parray = integers;
    EXPECT_EQ(Written(type, &mislabelled), L"");
    // The mislabelled VARIANT is no guard, so the test frees the array itself.
    SafeArrayDestroy(integers);

    // Each bound is a count followed by a lower bound. This gives 3 by 1, which is three reals in
    // total, so only the number of dimensions can be the reason for refusal.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {1, 0}};
    VariantGuard matrix;
    matrix->vt = VT_ARRAY | VT_R8;
    matrix->parray = SafeArrayCreate(VT_R8, 2, bounds);
    EXPECT_EQ(Written(type, matrix.get()), L"");
}

TEST(Point, StringToArrayKeepsTheCoordinatesReadBeforeAFailure) {
    Oc3dPoint type;
    double out[3] = {-1, -1, -1};
    // Coordinates are stored as they are read: x becomes 8, the empty second part stops the
    // reading, and y and z keep their -1. A caller must look at the result before using the array.
    EXPECT_FALSE(type.StringToArray(L"8,,9", out));
    EXPECT_EQ(out[0], 8.0);
    EXPECT_EQ(out[1], -1.0);
    EXPECT_TRUE(type.StringToArray(L"1,2,3", out));
    EXPECT_EQ(out[2], 3.0);
}

TEST(Point, WrittenPointsReadBack) {
    Oc3dPoint type;
    VariantGuard point = VariantGuard::RealArray({0.1, -1e-300, 12345.678});
    std::wstring text;
    type.ToString(point.get(), text);
    VariantGuard back;
    type.FromString(text, back.get());
    // Texts are compared instead of doubles, because sixteen digits do not identify every double;
    // the written form, however, must be stable.
    EXPECT_EQ(Written(type, back.get()), text);
}

// ---- Bad input and the process locale --------------------------------------

TEST(NumericTypes, MalformedTextsAreHandled) {
    // Both the types that take any text as a number and those that refuse some are listed, so the
    // check below must allow for either outcome.
    const std::unique_ptr<OcPrimitiveType> types[] = {
        std::make_unique<OcNumericR8>(),       std::make_unique<OcNumUserdefLength>(),
        std::make_unique<OcNumUserdefAngle>(), std::make_unique<OcNumUserdefNoUnits>(),
        std::make_unique<OcNumericArea>(),     std::make_unique<OcNumericI4>(),
        std::make_unique<Oc3dPoint>()};
    for (const auto& type : types) {
        for (const std::wstring& text : MalformedTexts()) {
            VariantGuard value;
            type->FromString(text, value.get());
            std::wstring written;
            type->ToString(value.get(), written);
            // What is written is a value of the type: it reads back to itself,
            // an overflow's "inf" included.
            if (value->vt != VT_EMPTY) {
                // A refused text is skipped: ToString writes "" for it, and reading that again
                // gives an integer or point type no value to compare.
                EXPECT_EQ(ReadWrite(*type, written), written) << type->Name();
            }
        }
    }
}

// The C locale belongs to the whole process, so it is changed for one test and then put back.
// Under a German locale the C library's own conversions expect a decimal comma, which exposes code
// that uses them directly.
class DecimalCommaLocale : public testing::Test {
protected:
    void SetUp() override {
        // The returned text may be overwritten by the next setlocale call, so it is copied before
        // the locale is changed.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // Systems spell the same locale in two ways; the second is tried only when the first is
        // not there.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    // Runs after a skip in SetUp as well, which is harmless because previous_ was filled first.
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

TEST_F(DecimalCommaLocale, PlainTextsDoNotChange) {
    struct Case {
        std::unique_ptr<OcPrimitiveType> type;
        const wchar_t* text;
        const wchar_t* written;
    };
    // "1,5" has to stay 1 and "0.1" has to keep its fraction. A conversion that followed the
    // locale would give 1.5 and 0 instead.
    Case cases[] = {
        {std::make_unique<OcNumericR8>(), L"0.1", L"0.100000000000000006"},
        {std::make_unique<OcNumericR8>(), L"1,5", L"1"},
        {std::make_unique<OcNumericR8>(), L"-1.25e1", L"-12.5"},
        {std::make_unique<OcNumericArea>(), L"2.25", L"2.25"},
        {std::make_unique<OcNumericI4>(), L"1.5", L"1"},
        {std::make_unique<Oc3dPoint>(), L"1.5,2.5,3.5", L"1.5,2.5,3.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadWrite(*c.type, c.text), c.written) << c.type->Name() << L" " << c.text;
}

// ---- Units-aware forms -------------------------------------------------------

// The reference host with its resource strings loaded, as at start.
class UnitsAware : public testing::Test {
protected:
    // The precision is fixed first because the expected texts and the tolerances below depend on
    // it. The strings are loaded last, from the host that is now in force.
    void SetUp() override {
        host_->SetLinearPrecision(kPrecision);
        host_->SetAngularPrecision(kPrecision);
        kvoc::LoadResourceStrings();
    }
    // Keeps strings loaded from this host out of later tests. It runs before host_ is destroyed,
    // as members end after TearDown.
    void TearDown() override { kvoc::ResetResourceStrings(); }

    // Asks the host for the expected text, so the tests need not repeat its number formats. The
    // buffer of 64 characters is larger than the 32 that the types use for lengths, so it can also
    // hold a text that they give up on.
    static std::wstring HostLength(double value, int unitsMode) {
        wchar_t buffer[64] = {};
        kvdbRToS(value, unitsMode, -1, buffer, 64);
        return buffer;
    }

    // How far a value written at kPrecision may be from the value read back.
    static double LinearTolerance(int lunits, double value) {
        // Here the fraction digits belong to the mantissa, so the error grows with the value:
        // 123.456 rounds to 1.2346E+02, off by 0.004, within the allowed 0.0123.
        if (lunits == kvUnitsScientific)
            return 1e-4 * std::max(1.0, std::fabs(value));
        if (lunits == kvUnitsArchitectural || lunits == kvUnitsFractional)
            return 1.0 / 16; // precision 4: sixteenths of an inch
        return 1e-4;
    }

    static constexpr int kPrecision = 4;
    static constexpr int kLinearUnits[] = {kvUnitsScientific, kvUnitsDecimal, kvUnitsEngineering,
                                           kvUnitsArchitectural, kvUnitsFractional};
    // 0.0625 is one sixteenth, the finest step of the fractional forms at this precision; 123.456
    // is the value that they cannot hold exactly.
    static constexpr double kLengths[] = {0.0, 1.5, -2.25, 123.456, 1000.0, 0.0625};
    // Declared as a member so that it is in force before SetUp and until after TearDown, both of
    // which need it.
    kvoc::refhost::ScopedReferenceHost host_;
};

// Writes value with the units-aware form, reads the text back and writes
// again: the read value is near the original and the second text equals the
// first.
template <class Type>
void ExpectUnitsRoundTrip(const Type& type, double original, double tolerance,
                          const std::wstring& what) {
    // Failed assertions here leave only this function; the calling test goes on with its next
    // value.
    VariantGuard value = VariantGuard::Real(original);
    std::wstring text;
    type.ToStringUnits(value.get(), text);
    ASSERT_FALSE(text.empty()) << what << L" " << original;
    VariantGuard back;
    ASSERT_TRUE(type.FromStringUnits(text, back.get())) << what << L" " << text;
    ASSERT_EQ(back->vt, VT_R8) << what << L" " << text;
    EXPECT_NEAR(back->dblVal, original, tolerance) << what << L" " << text;
    std::wstring again;
    type.ToStringUnits(back.get(), again);
    // The first pass may round. From then on the value lies on the grid of the chosen precision,
    // so a second pass must not change the text any more.
    EXPECT_EQ(again, text) << what;
}

TEST_F(UnitsAware, LengthsRoundTripInEveryLinearUnitsSetting) {
    const OcNumericR8 real;
    const OcNumUserdefLength length;
    const OcNumUserdefNoUnits noUnits;
    for (int lunits : kLinearUnits) {
        // Set before any conversion, as the types are given no units and must find them at the
        // host.
        host_->SetLinearUnits(lunits);
        for (double value : kLengths) {
            const std::wstring what = L"LUNITS " + std::to_wstring(lunits);
            ExpectUnitsRoundTrip(real, value, LinearTolerance(lunits, value), what);
            ExpectUnitsRoundTrip(length, value, LinearTolerance(lunits, value), what);
            // Uses the decimal tolerance for every setting, because this type does not follow the
            // drawing's units.
            ExpectUnitsRoundTrip(noUnits, value, 1e-4, what);

            // The length is written in the drawing's units; the unitless
            // number in decimal whatever they are.
            VariantGuard v = VariantGuard::Real(value);
            std::wstring text;
            length.ToStringUnits(v.get(), text);
            EXPECT_EQ(text, HostLength(value, kvUnitsDrawing)) << what;
            noUnits.ToStringUnits(v.get(), text);
            EXPECT_EQ(text, HostLength(value, kvUnitsDecimal)) << what;
        }
    }
}

TEST_F(UnitsAware, AnglesRoundTripInEveryAngularUnitsSetting) {
    const OcNumUserdefAngle angle;
    const int settings[] = {kvAngleDegrees, kvAngleDegMinSec, kvAngleGrads, kvAngleRadians,
                            kvAngleSurveyor};
    for (int aunits : settings) {
        host_->SetAngularUnits(aunits);
        // All values lie below a full turn of about 6.283, so a host that brings angles into that
        // range cannot change them.
        for (double radians : {0.0, 0.5, 1.0, 3.0, 5.5}) {
            const std::wstring what = L"AUNITS " + std::to_wstring(aunits);
            // One arc minute is about 0.00029 radians, so this allows roughly three minutes of
            // rounding, enough for the coarser angle notations.
            ExpectUnitsRoundTrip(angle, radians, 1e-3, what);
            VariantGuard v = VariantGuard::Real(radians);
            std::wstring text;
            angle.ToStringUnits(v.get(), text);
            wchar_t buffer[64] = {};
            kvdbAngToS(radians, kvUnitsDrawing, -1, buffer, 64);
            EXPECT_EQ(text, buffer) << what;
        }
    }
}

TEST_F(UnitsAware, EachTypeReadsInItsOwnUnitsMode) {
    // Lengths read in the drawing's linear units (feet and inches here), the
    // unitless number only as a decimal one, the angle in the drawing's
    // angular units.
    const OcNumericR8 real;
    const OcNumUserdefLength length;
    const OcNumUserdefNoUnits noUnits;
    const OcNumUserdefAngle angle;
    // The arc cosine of 0 is half of pi, the angle that both 90 degrees and 100 grads must give.
    const double quarterTurn = std::acos(0.0);
    struct Case {
        // Held as the common base, so each row also shows that the units-aware reading is chosen
        // by the object's own class.
        const OcNumericR8* type;
        int lunits;
        int aunits;
        const wchar_t* text;
        bool read;
        double value;
    } cases[] = {
        {&real, kvUnitsArchitectural, kvAngleDegrees, L"1'", true, 12.0},
        {&length, kvUnitsEngineering, kvAngleDegrees, L"1'-6\"", true, 18.0},
        {&noUnits, kvUnitsArchitectural, kvAngleDegrees, L"1'", false, 0.0},
        {&noUnits, kvUnitsArchitectural, kvAngleDegrees, L"2.5", true, 2.5},
        {&angle, kvUnitsDecimal, kvAngleDegrees, L"90", true, quarterTurn},
        {&angle, kvUnitsDecimal, kvAngleGrads, L"100", true, quarterTurn},
    };
    for (const Case& c : cases) {
        // Both settings are made for each row, so nothing depends on what the previous row left
        // behind.
        host_->SetLinearUnits(c.lunits);
        host_->SetAngularUnits(c.aunits);
        VariantGuard value;
        EXPECT_EQ(c.type->FromStringUnits(c.text, value.get()), c.read)
            << c.type->Name() << L" " << c.text;
        // A refused text leaves no real in the union, so the number is compared only when one was
        // read.
        if (c.read) {
            EXPECT_NEAR(value->dblVal, c.value, 1e-12) << c.type->Name() << L" " << c.text;
        }
    }
}

TEST_F(UnitsAware, RefusedTextsGiveFalseAndAnEmptyValue) {
    const OcNumericR8 real;
    const OcNumUserdefAngle angle;
    const OcNumUserdefNoUnits noUnits;
    const OcNumericArea area;
    const OcNumericR8* types[] = {&real, &angle, &noUnits, &area};
    for (int lunits : {kvUnitsDecimal, kvUnitsArchitectural}) {
        host_->SetLinearUnits(lunits);
        for (const OcNumericR8* type : types) {
            for (const std::wstring& text : MalformedTexts()) {
                VariantGuard value;
                const bool read = type->FromStringUnits(text, value.get());
                // Which of these texts can be read differs by type and setting, so that is left
                // open. Return value and tag must agree in either case.
                EXPECT_EQ(value->vt, read ? VT_R8 : VT_EMPTY) << type->Name();
            }
            VariantGuard value;
            // One text without any number, which every type here has to refuse under both
            // settings.
            EXPECT_FALSE(type->FromStringUnits(L"abc", value.get())) << type->Name();
            EXPECT_EQ(value->vt, VT_EMPTY) << type->Name();
        }
    }
}

TEST_F(UnitsAware, OnlyRealsAreWritten) {
    const OcNumericR8 real;
    const OcNumUserdefAngle angle;
    const OcNumericArea area;
    const OcNumericR8* types[] = {&real, &angle, &area};
    VariantGuard integer = VariantGuard::Int(5);
    // The units-aware form is as strict about the tag as the plain one: an integer and a null
    // pointer both clear the text and write nothing.
    for (const OcNumericR8* type : types) {
        std::wstring text = L"stale";
        type->ToStringUnits(integer.get(), text);
        EXPECT_EQ(text, L"") << type->Name();
        text = L"stale";
        type->ToStringUnits(nullptr, text);
        EXPECT_EQ(text, L"") << type->Name();
    }
}

TEST_F(UnitsAware, AreaInFeetAndInchesUsesTheAreaFormat) {
    const OcNumericArea area;
    for (int lunits : {kvUnitsEngineering, kvUnitsArchitectural}) {
        host_->SetLinearUnits(lunits);
        // A square foot has 144 square inches, so 288 gives a whole 2 in the parentheses.
        VariantGuard value = VariantGuard::Real(288.0);
        std::wstring text;
        area.ToStringUnits(value.get(), text);
        const std::wstring expected = HostLength(288.0, kvUnitsDecimal) + L" sq. in. (" +
                                      HostLength(2.0, kvUnitsDecimal) + L" sq. ft.)";
        EXPECT_EQ(text, expected) << lunits;
        VariantGuard back;
        // Reading back works because only the text up to the first blank is used, which is the
        // square-inch number; the square feet are not looked at.
        ASSERT_TRUE(area.FromStringUnits(text, back.get())) << text;
        EXPECT_EQ(back->dblVal, 288.0);
        // Blanks at the start are skipped before that first blank is searched for.
        ASSERT_TRUE(area.FromStringUnits(L"  144.5 anything after the blank", back.get()));
        EXPECT_EQ(back->dblVal, 144.5);
    }
}

TEST_F(UnitsAware, AreaReadsTheSquareInchNumberOnlyInFeetAndInches) {
    // The same text tells the two ways apart: "15 1/2" gives 15 in feet and inches, where the
    // blank ends it, and 15.5 in fractional units, where the whole text is read. "1'" is refused
    // in architectural units because the area is read there as a decimal number, not as a length.
    struct Case {
        int lunits;
        const wchar_t* text;
        bool read;
        double value;
    } cases[] = {
        // Feet and inches: the text up to its first blank, read as a decimal
        // number whatever the drawing shows.
        {kvUnitsArchitectural, L"  15 1/2", true, 15.0},
        {kvUnitsEngineering, L"12 sq. in.", true, 12.0},
        {kvUnitsArchitectural, L"1'", false, 0.0},
        {kvUnitsEngineering, L"1'-6\"", false, 0.0},
        {kvUnitsArchitectural, L" ", false, 0.0},
        // Other settings: the whole text in the drawing's units.
        {kvUnitsFractional, L"15 1/2", true, 15.5},
        {kvUnitsDecimal, L"12 sq. in.", false, 0.0},
        {kvUnitsScientific, L"-1.5E+01", true, -15.0},
    };
    const OcNumericArea area;
    for (const Case& c : cases) {
        host_->SetLinearUnits(c.lunits);
        VariantGuard value;
        EXPECT_EQ(area.FromStringUnits(c.text, value.get()), c.read) << c.lunits << L" " << c.text;
        if (c.read) {
            ASSERT_EQ(value->vt, VT_R8) << c.text;
            EXPECT_EQ(value->dblVal, c.value) << c.text;
        } else {
            EXPECT_EQ(value->vt, VT_EMPTY) << c.text;
        }
    }
}

TEST_F(UnitsAware, TextsLongerThanTheirBufferAreEmpty) {
    // Lengths and plain numbers go through a buffer of 32 characters, the two
    // numbers of a feet-and-inches area through buffers of 64.
    const double big = 1e35;
    const std::wstring inches = HostLength(big, kvUnitsDecimal);
    // Guards the premise: if the host wrote a shorter text, the empty results below would prove
    // nothing.
    ASSERT_GT(inches.size(), 31u);
    ASSERT_FALSE(inches.empty());

    host_->SetLinearUnits(kvUnitsDecimal);
    const OcNumericR8 real;
    const OcNumUserdefNoUnits noUnits;
    const OcNumericArea area;
    const OcNumericR8* types[] = {&real, &noUnits, &area};
    VariantGuard value = VariantGuard::Real(big);
    for (const OcNumericR8* type : types) {
        // A number that does not fit must give no text at all, because a cut-off number would look
        // like a different value.
        std::wstring text = L"stale";
        type->ToStringUnits(value.get(), text);
        EXPECT_EQ(text, L"") << type->Name();
    }

    // In feet and inches the larger buffers are used, so the same value now comes out complete, in
    // square inches and divided by 144.
    host_->SetLinearUnits(kvUnitsEngineering);
    std::wstring text;
    area.ToStringUnits(value.get(), text);
    EXPECT_EQ(text, inches + L" sq. in. (" + HostLength(big / 144, kvUnitsDecimal) + L" sq. ft.)");
}

TEST_F(UnitsAware, AreaInOtherUnitsIsALengthText) {
    const OcNumericArea area;
    for (int lunits : {kvUnitsScientific, kvUnitsDecimal, kvUnitsFractional}) {
        host_->SetLinearUnits(lunits);
        // The negative value separates this form from the plain one, which would write "0" for it.
        for (double value : {288.0, -12.5, 0.0}) {
            VariantGuard v = VariantGuard::Real(value);
            std::wstring text;
            area.ToStringUnits(v.get(), text);
            EXPECT_EQ(text, HostLength(value, kvUnitsDrawing)) << lunits;
            // Neither form clamps a negative area.
            ExpectUnitsRoundTrip(area, value, LinearTolerance(lunits, value),
                                 L"LUNITS " + std::to_wstring(lunits));
        }
    }
}

TEST_F(UnitsAware, AreaWithoutALinearUnitsSettingIsALengthText) {
    // With no setting to read, the area cannot know of feet and inches and must take the ordinary
    // path rather than fail.
    host_->RemoveVariable(L"LUNITS");
    const OcNumericArea area;
    VariantGuard v = VariantGuard::Real(288.0);
    std::wstring text;
    area.ToStringUnits(v.get(), text);
    EXPECT_EQ(text, HostLength(288.0, kvUnitsDrawing));
}

TEST_F(UnitsAware, AreaFormatComesFromTheHostsResources) {
    host_->SetLinearUnits(kvUnitsArchitectural);
    // The first %s receives the square inches and the second the square feet, so a translation has
    // to keep that order.
    host_->SetResourceString(kvPropertyExtensionControlsResources, 123,
                             L"%s Quadratzoll (%s Quadratfu\u00df)");
    // SetUp has already loaded the strings, and changing one on the host does not reach the loaded
    // copy by itself.
    kvoc::LoadResourceStrings();
    const OcNumericArea area;
    VariantGuard v = VariantGuard::Real(288.0);
    std::wstring text;
    area.ToStringUnits(v.get(), text);
    EXPECT_EQ(text, HostLength(288.0, kvUnitsDecimal) + L" Quadratzoll (" +
                        HostLength(2.0, kvUnitsDecimal) + L" Quadratfu\u00df)");
}

TEST_F(UnitsAware, AreaFormatFillsOnlyItsTwoTexts) {
    // Any other conversion in a localized format is kept as it stands, so a
    // format cannot make the library read arguments it was not given.
    host_->SetLinearUnits(kvUnitsEngineering);
    // Traced from the left: %d and %n stay, the first two %s become the square inches and square
    // feet, the third %s stays, %% becomes one percent sign and the single one at the end stays.
    host_->SetResourceString(kvPropertyExtensionControlsResources, 123, L"%d%n %s|%s|%s 100%% %");
    kvoc::LoadResourceStrings();
    const OcNumericArea area;
    VariantGuard v = VariantGuard::Real(288.0);
    std::wstring text;
    area.ToStringUnits(v.get(), text);
    EXPECT_EQ(text, L"%d%n " + HostLength(288.0, kvUnitsDecimal) + L"|" +
                        HostLength(2.0, kvUnitsDecimal) + L"|%s 100% %");
}

TEST_F(UnitsAware, AnEmptyAreaFormatFallsBackToTheEnglishOne) {
    host_->SetLinearUnits(kvUnitsEngineering);
    // The load afterwards must finish without this string, leaving the built-in format to be used.
    host_->RemoveResourceString(kvPropertyExtensionControlsResources, 123);
    kvoc::LoadResourceStrings();
    const OcNumericArea area;
    // One square inch is about 0.0069 square feet, so a fraction below one also has to appear in
    // the parentheses.
    VariantGuard v = VariantGuard::Real(1.0);
    std::wstring text;
    area.ToStringUnits(v.get(), text);
    EXPECT_EQ(text, HostLength(1.0, kvUnitsDecimal) + L" sq. in. (" +
                        HostLength(1.0 / 144, kvUnitsDecimal) + L" sq. ft.)");
}

TEST_F(UnitsAware, PointsRoundTripInEveryLinearUnitsSetting) {
    const Oc3dPoint point;
    for (int lunits : kLinearUnits) {
        host_->SetLinearUnits(lunits);
        // The lower bound of 1 checks the units-aware writer against arrays that do not start at
        // 0. The coordinates are exact in sixteenths as well as in four decimals (2.25 is 2 and
        // 4/16), so no setting rounds them.
        VariantGuard value = VariantGuard::RealArray({1.5, -2.25, 1000.0}, 1);
        std::wstring text;
        point.ToStringUnits(value.get(), text);
        EXPECT_EQ(text, HostLength(1.5, kvUnitsDrawing) + L"," + HostLength(-2.25, kvUnitsDrawing) +
                            L"," + HostLength(1000.0, kvUnitsDrawing))
            << lunits;
        VariantGuard back;
        ASSERT_TRUE(point.FromStringUnits(text, back.get())) << text;
        ASSERT_EQ(back->vt, VT_ARRAY | VT_R8);
        std::wstring again;
        point.ToStringUnits(back.get(), again);
        EXPECT_EQ(again, text) << lunits;
        std::wstring plain;
        // The plain form shows the values actually read. It must be the same for every setting,
        // since units affect only the text.
        point.ToString(back.get(), plain);
        EXPECT_EQ(plain, L"1.5,-2.25,1000") << lunits;
    }
}

TEST_F(UnitsAware, PointPartsTheHostRefusesGiveNoPoint) {
    const Oc3dPoint point;
    // Stricter than the plain form: "abc" as a part reads as 0 there, but here one refused part
    // makes the whole point fail, whichever position it has.
    for (const wchar_t* text : {L"1,abc,3", L"1,2", L"1,,3", L"", L"abc,1,2", L"1,2,xyz"}) {
        // Starts with a valid point, so that a refusal has to release the array and cannot leave
        // old coordinates behind.
        VariantGuard value = VariantGuard::RealArray({7, 8, 9});
        EXPECT_FALSE(point.FromStringUnits(text, value.get())) << text;
        EXPECT_EQ(value->vt, VT_EMPTY) << text;
    }
    // A single real is not a point either; writing it clears the text instead of leaving what was
    // there.
    VariantGuard notAPoint = VariantGuard::Real(1.0);
    std::wstring text = L"stale";
    point.ToStringUnits(notAPoint.get(), text);
    EXPECT_EQ(text, L"");
}

} // namespace
