/*
 * Checks how the yes/no, colour index and line weight types turn text into a variant and a variant
 * back into text. Tables of inputs and expected texts go through ReadWrite, which runs both
 * directions, or Written, which only writes; kEmpty marks a text that left the value empty. The
 * types differ on bad input: OcBool refuses it, OcColor refuses only numbers out of range, and
 * OcLineWeight snaps whatever it reads to a listed weight. A reference host with its strings
 * loaded surrounds each test, since the yes and no words come from its tables.
 */
#include "types/choice_types.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_resources.h"
#include "refhost/reference_host.h"
#include "tests/types/type_texts.h"
#include "tests/types/variant_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kvoc::test::kEmpty;
using kvoc::test::ReadWrite;
using kvoc::test::VariantGuard;
using kvoc::test::Written;

// Runs a test inside a reference host whose resource strings are loaded, as
// the library loads them at start; ResetTexts reloads after a test changed
// the host's string tables.
class WithHostTexts : public testing::Test {
protected:
    // host_ is a member, so it is in place before SetUp runs and outlives TearDown: the strings
    // are loaded and reset while the host is still installed.
    void SetUp() override { kvoc::LoadResourceStrings(); }
    void TearDown() override { kvoc::ResetResourceStrings(); }
    // Changes both entries first and reloads once, so that YesText and NoText come from the same
    // state of the table. A null word removes its entry, which exercises the fallback to English.
    void SetWords(const wchar_t* yes, const wchar_t* no) {
        SetWord(110, yes);
        SetWord(111, no);
        kvoc::LoadResourceStrings();
    }

    kvoc::refhost::ScopedReferenceHost host_;

private:
    // null removes the string from the module's table.
    void SetWord(unsigned id, const wchar_t* word) {
        if (word == nullptr)
            host_->RemoveResourceString(kvPropertyExtensionControlsResources, id);
        else
            host_->SetResourceString(kvPropertyExtensionControlsResources, id, word);
    }
};

// ---- OcBool ----------------------------------------------------------------

using Bool = WithHostTexts;

// The whole trimmed text must be one of the two words, so "Y", "Yess" and "yes no" are refused.
// Numbers are refused too, even "-1", the numeric value of VARIANT_TRUE. What is written back is
// the loaded spelling, not the typed one: "  yEs\t" gives "Yes".
TEST_F(Bool, ReadsTheEnglishWordsInAnyCaseAndTrimmed) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"Yes", L"Yes"},  {L"yes", L"Yes"}, {L"YES", L"Yes"},    {L"  yEs\t", L"Yes"},
        {L"No", L"No"},    {L"NO", L"No"},   {L" no ", L"No"},    {L"maybe", kEmpty},
        {L"", kEmpty},     {L"Y", kEmpty},   {L"yes no", kEmpty}, {L"1", kEmpty},
        {L"true", kEmpty}, {L"-1", kEmpty},  {L"Yess", kEmpty},
    };
    OcBool type;
    for (const auto& c : cases)
        EXPECT_EQ(ReadWrite(type, c.text), c.written) << c.text;
}

// Truth here means exactly VARIANT_TRUE, which is -1. The nonzero flags 1 and -2 therefore write
// "No", unlike an ordinary C++ test for nonzero.
TEST_F(Bool, WritesTrueAsYesAndEverythingElseAsNo) {
    OcBool type;
    struct Case {
        VARIANT_BOOL flag;
        const wchar_t* written;
    } cases[] = {{VARIANT_TRUE, L"Yes"}, {VARIANT_FALSE, L"No"}, {1, L"No"}, {-2, L"No"}};
    for (const auto& c : cases) {
        VariantGuard value = VariantGuard::Bool(c.flag);
        EXPECT_EQ(Written(type, value.get()), c.written) << c.flag;
    }
    // The number equals VARIANT_TRUE, but the variant is tagged as an integer, so the type writes
    // an empty text rather than "Yes" or "No".
    VariantGuard integer = VariantGuard::Int(-1);
    EXPECT_EQ(Written(type, integer.get()), L"");
    EXPECT_EQ(Written(type, nullptr), L"");
    EXPECT_FALSE(type.IsUnitsAware());
}

// Loaded words replace the English ones instead of joining them, so "Yes" and "No" stop being
// readable once "Ja" and "Nein" are in place.
TEST_F(Bool, AcceptsOnlyTheLocalizedWordsWhenLoaded) {
    SetWords(L"Ja", L"Nein");
    EXPECT_EQ(kvoc::YesText(), L"Ja");
    EXPECT_EQ(kvoc::NoText(), L"Nein");
    OcBool type;
    EXPECT_EQ(ReadWrite(type, L"ja"), L"Ja");
    EXPECT_EQ(ReadWrite(type, L" NEIN "), L"Nein");
    EXPECT_EQ(ReadWrite(type, L"Yes"), kEmpty);
    EXPECT_EQ(ReadWrite(type, L"No"), kEmpty);
}

// Case is ignored beyond ASCII as well: the small Greek letters match the loaded capitals, and the
// capitals are what is written back.
TEST_F(Bool, LocalizedWordsCompareByCaseFolding) {
    SetWords(L"\u00C9vet", L"\u039F\u03A7\u0399"); // accented and Greek capitals
    OcBool type;
    EXPECT_EQ(ReadWrite(type, L"\u00E9VET"), L"\u00C9vet");
    EXPECT_EQ(ReadWrite(type, L"\u03BF\u03C7\u03B9"), L"\u039F\u03A7\u0399");
}

// The fallback works for each word separately. With only the yes word missing, "Yes" pairs with
// "Nein", and the English "no" remains unreadable.
TEST_F(Bool, AnEmptyLoadedWordFallsBackToEnglish) {
    SetWords(nullptr, L"Nein");
    EXPECT_EQ(kvoc::YesText(), L"Yes");
    EXPECT_EQ(kvoc::NoText(), L"Nein");
    OcBool type;
    EXPECT_EQ(ReadWrite(type, L"yes"), L"Yes");
    EXPECT_EQ(ReadWrite(type, L"nein"), L"Nein");
    EXPECT_EQ(ReadWrite(type, L"no"), kEmpty);
}

TEST_F(Bool, MissingModuleGivesTheEnglishWords) {
    host_->SetModuleAbsent(kvPropertyExtensionControlsResources);
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::YesText(), L"Yes");
    EXPECT_EQ(kvoc::NoText(), L"No");
}

// ---- OcColor ---------------------------------------------------------------

using Color = WithHostTexts;

// The text is read as a leading integer: blanks and one sign are accepted, and reading stops at
// the first other character, so "1.9" gives 1. A text without digits reads as 0, itself a valid
// index, and so is not refused. A number outside 0 to 256 is refused rather than clamped,
// including ones too large for an int.
TEST_F(Color, ReadsIndexesZeroTo256) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"256", L"256"},  {L"257", kEmpty},         {L"-1", kEmpty},
        {L"", L"0"},       {L"7abc", L"7"},          {L"  12", L"12"},
        {L"+9", L"9"},     {L"abc", L"0"},           {L"0", L"0"},
        {L"1.9", L"1"},    {L"99999999999", kEmpty}, {L"-99999999999", kEmpty},
        {L"\u0661", L"0"},
    };
    OcColor type;
    for (const auto& c : cases)
        EXPECT_EQ(ReadWrite(type, c.text), c.written) << c.text;
}

TEST_F(Color, WritesOnlyIndexesInRange) {
    OcColor type;
    struct Case {
        int index;
        const wchar_t* written;
    } cases[] = {{-5, L""}, {0, L"0"}, {1, L"1"}, {256, L"256"}, {257, L""}, {INT_MIN, L""}};
    for (const auto& c : cases) {
        VariantGuard value = VariantGuard::Int(c.index);
        EXPECT_EQ(Written(type, value.get()), c.written) << c.index;
    }
    // 7.0 would be a valid index by value, but only an integer variant is written.
    VariantGuard real = VariantGuard::Real(7.0);
    EXPECT_EQ(Written(type, real.get()), L"");
    EXPECT_EQ(Written(type, nullptr), L"");
    EXPECT_FALSE(type.IsUnitsAware());
}

TEST_F(Color, EveryIndexReadsBack) {
    OcColor type;
    for (int index = 0; index <= 256; ++index) {
        const std::wstring text = std::to_wstring(index);
        EXPECT_EQ(ReadWrite(type, text), text);
    }
}

// ---- OcLineWeight ----------------------------------------------------------

using LineWeight = WithHostTexts;

// The nearest standard weight, ties going to the larger, except 7.
int NearestStandardWeight(int n) {
    // 5 and 9 are both 2 away from 7, so the tie rule below would pick 9.
    if (n == 7)
        return 5;
    int best = 0;
    // The first three entries are the symbolic weights; the standard ones follow in ascending
    // order.
    for (std::size_t i = 3; i < OcLineWeight::kWeights.size(); ++i) {
        const int weight = OcLineWeight::kWeights[i];
        // Because the weights ascend, <= lets a later, larger one replace an equally near one: 19
        // lies 1 from both 18 and 20 and ends at 20.
        if (std::abs(n - weight) <= std::abs(n - best))
            best = weight;
    }
    return best;
}

// The ranges join without gaps from 0 to 400, so each integer in between is checked against both
// the table and the independent calculation above. The last range is open-ended in meaning, which
// the INT_MAX check after the loop covers.
TEST_F(LineWeight, SnapsByTheBoundsTable) {
    struct Bound {
        int from;
        int to;
        int weight;
    } bounds[] = {
        {0, 2, 0},       {3, 7, 5},       {8, 10, 9},      {11, 13, 13},    {14, 16, 15},
        {17, 18, 18},    {19, 22, 20},    {23, 27, 25},    {28, 32, 30},    {33, 37, 35},
        {38, 44, 40},    {45, 51, 50},    {52, 56, 53},    {57, 64, 60},    {65, 74, 70},
        {75, 84, 80},    {85, 94, 90},    {95, 102, 100},  {103, 112, 106}, {113, 129, 120},
        {130, 148, 140}, {149, 178, 158}, {179, 205, 200}, {206, 400, 211},
    };
    for (const Bound& bound : bounds) {
        for (int n = bound.from; n <= bound.to; ++n) {
            EXPECT_EQ(OcLineWeight::snapIntToLineWeight(n), bound.weight) << n;
            // The table is the nearest weight, ties up, 7 the one exception.
            EXPECT_EQ(NearestStandardWeight(n), bound.weight) << n;
        }
    }
    EXPECT_EQ(OcLineWeight::snapIntToLineWeight(INT_MAX), 211);
}

// Only -1, -2 and -3 keep their value. Anything lower becomes -1, not the nearest symbolic weight,
// so -4 does not turn into -3.
TEST_F(LineWeight, SymbolicWeightsAndBelow) {
    EXPECT_EQ(OcLineWeight::snapIntToLineWeight(-1), -1);
    EXPECT_EQ(OcLineWeight::snapIntToLineWeight(-2), -2);
    EXPECT_EQ(OcLineWeight::snapIntToLineWeight(-3), -3);
    EXPECT_EQ(OcLineWeight::snapIntToLineWeight(-4), -1);
    EXPECT_EQ(OcLineWeight::snapIntToLineWeight(INT_MIN), -1);
}

// The ascending order is also what NearestStandardWeight relies on for its ties. Each listed
// weight must snap to itself, or a stored weight would change when read back.
TEST_F(LineWeight, ListOrderIsSymbolicThenStandardAscending) {
    const auto& weights = OcLineWeight::kWeights;
    EXPECT_EQ(weights[0], -3);
    EXPECT_EQ(weights[1], -2);
    EXPECT_EQ(weights[2], -1);
    EXPECT_TRUE(std::is_sorted(weights.begin(), weights.end()));
    for (int weight : weights)
        EXPECT_EQ(OcLineWeight::snapIntToLineWeight(weight), weight) << weight;
}

// A name must match the whole text, though in any letter case. Everything else is read as a
// leading integer and snapped: "-7" becomes -1 and is written as "BYLAYER", while " BYLAYER" has
// no digits and gives 0. Huge numbers end at the nearest extreme result instead of being refused
// as OcColor does.
TEST_F(LineWeight, ReadsNamesAndSnapsNumbers) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"ByLayer", L"BYLAYER"}, {L"bylayer", L"BYLAYER"},
        {L"BYBLOCK", L"BYBLOCK"}, {L"byDefault", L"BYDEFAULT"},
        {L" BYLAYER", L"0"}, // no trimming: no digits
        {L"BYLAYER ", L"0"},      {L"-7", L"BYLAYER"},
        {L"-2", L"BYBLOCK"},      {L"-3", L"BYDEFAULT"},
        {L"300", L"211"},         {L"7", L"5"},
        {L"16", L"15"},           {L"", L"0"},
        {L"abc", L"0"},           {L"35mm", L"35"},
        {L"99999999999", L"211"}, {L"-99999999999", L"BYLAYER"},
    };
    OcLineWeight type;
    for (const auto& c : cases)
        EXPECT_EQ(ReadWrite(type, c.text), c.written) << c.text;
}

TEST_F(LineWeight, NeverLeavesTheValueEmpty) {
    OcLineWeight type;
    for (const wchar_t* text : {L"", L"\x01", L"\u00e9", L"BYLAYERX", L"-", L"0x10"}) {
        VariantGuard value;
        type.FromString(text, value.get());
        EXPECT_EQ(value->vt, VT_I4) << text;
    }
}

// Writing is stricter than reading. 16 and 206 are snapped to 15 and 211, but -4 and 212 lie
// outside the listed range and give an empty text, although the same numbers read from text would
// be snapped.
TEST_F(LineWeight, WritesNamesAndSnappedWeights) {
    struct Case {
        int weight;
        const wchar_t* written;
    } cases[] = {
        {-1, L"BYLAYER"}, {-2, L"BYBLOCK"}, {-3, L"BYDEFAULT"}, {-4, L""},  {0, L"0"},
        {16, L"15"},      {206, L"211"},    {211, L"211"},      {212, L""}, {INT_MIN, L""},
    };
    OcLineWeight type;
    for (const auto& c : cases) {
        VariantGuard value = VariantGuard::Int(c.weight);
        EXPECT_EQ(Written(type, value.get()), c.written) << c.weight;
    }
    VariantGuard flag = VariantGuard::Bool(VARIANT_TRUE);
    EXPECT_EQ(Written(type, flag.get()), L"");
    EXPECT_FALSE(type.IsUnitsAware());
}

TEST_F(LineWeight, EveryListedWeightReadsBack) {
    OcLineWeight type;
    for (int weight : OcLineWeight::kWeights) {
        VariantGuard value = VariantGuard::Int(weight);
        std::wstring text;
        type.ToString(value.get(), text);
        VariantGuard back;
        type.FromString(text, back.get());
        ASSERT_EQ(back->vt, VT_I4) << text;
        EXPECT_EQ(back->lVal, weight) << text;
    }
}

// ---- Malformed texts --------------------------------------------------------

using ChoiceTypes = WithHostTexts;

// The explicit lengths keep the embedded null characters, which a plain literal would cut off.
// Refused texts only have to return; for the others, the written form must be stable, so reading
// it again gives the same text.
TEST_F(ChoiceTypes, MalformedTextsAreHandled) {
    const std::wstring texts[] = {
        L"",
        std::wstring(1, L'\0'),
        std::wstring(L"5\0BYLAYER", 9),
        L"\x01\x1f\x7f",
        L"\u00e9\u4e2d\U0001F600",
        std::wstring(100000, L'9'),
        std::wstring(100000, L' ') + L"7",
        std::wstring(100000, L'Y'),
    };
    OcBool boolean;
    OcColor color;
    OcLineWeight weight;
    const OcPrimitiveType* types[] = {&boolean, &color, &weight};
    for (const OcPrimitiveType* type : types) {
        for (const std::wstring& text : texts) {
            const std::wstring written = ReadWrite(*type, text);
            if (written != kEmpty) {
                EXPECT_EQ(ReadWrite(*type, written), written) << type->Name();
            }
        }
    }
}

} // namespace
