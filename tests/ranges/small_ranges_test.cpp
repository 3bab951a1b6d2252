/*
 * Checks three range types, for booleans, line weights and 3D points, through the interface they
 * share: reading and writing text, membership, comparison, intersection, iteration and picking an
 * arbitrary member. Most tests walk a table of cases: a text is read into a new range, and its
 * answers and its written form are compared with the row. Line weights are also compared with a
 * std::set model on random input, and malformed or huge texts are thrown at the three types to
 * check that what they write reads back equal. Iteration has a required order: InitNext must come
 * before Next. Fixtures with a reference host serve the tests that depend on localized words or
 * drawing units.
 */
#include "ranges/small_ranges.h"

#include "host/resource_strings.h"
#include "platform/text.h"
#include "ranges/integer_ranges.h"
#include "refhost/reference_host.h"
#include "tests/ranges/range_text.h"
#include "types/choice_types.h"
#include "types/numeric_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The result of FromString is not looked at, so a text that fails to read shows up only in the
// state of the returned range, which the tables expect to be empty.
template <class Range> std::unique_ptr<Range> Read(const std::wstring& text) {
    auto range = std::make_unique<Range>();
    range->FromString(text);
    return range;
}

using kvoc::test::Text;

// Takes a raw VARIANT_BOOL instead of bool so that a test can pass 1, which is neither
// VARIANT_TRUE (-1) nor VARIANT_FALSE (0).
VARIANT BoolValue(VARIANT_BOOL v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = v;
    return value;
}

VARIANT I4Value(std::int32_t v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = v;
    return value;
}

// Binding by const reference lets callers pass a temporary VARIANT; it lives until the end of the
// full expression, so the pointer stays valid during the call.
bool Member(OcPrimitiveRange& range, const VARIANT& value) {
    return range.IsMember(&value);
}

// ---- OcBoolRange -------------------------------------------------------------

struct BoolCase {
    const wchar_t* text;
    // The two flags are the expected membership of VARIANT_TRUE and VARIANT_FALSE; the expected
    // count, IsEntire and IsEmpty are derived from them.
    bool yes;
    bool no;
    const wchar_t* written;
};

// A row with one flag set, such as "yes", must give Count 1 and be neither entire nor empty; both
// flags give 2 and entire, no flag gives 0 and empty.
void ExpectBoolCases(const std::vector<BoolCase>& cases) {
    for (const BoolCase& c : cases) {
        auto range = Read<OcBoolRange>(c.text);
        EXPECT_EQ(Member(*range, BoolValue(VARIANT_TRUE)), c.yes) << c.text;
        EXPECT_EQ(Member(*range, BoolValue(VARIANT_FALSE)), c.no) << c.text;
        EXPECT_EQ(Text(*range), c.written) << c.text;
        EXPECT_EQ(range->Count(), (c.yes ? 1 : 0) + (c.no ? 1 : 0)) << c.text;
        EXPECT_EQ(range->IsEntire(), c.yes && c.no) << c.text;
        EXPECT_EQ(range->IsEmpty(), !c.yes && !c.no) << c.text;
    }
}

// Case and outer blanks do not matter. A single word counts only as the whole text, so "Yes,
// Maybe" is empty, while both words together give the entire range whatever separates them, even
// nothing as in "YESNO".
TEST(BoolRange, ReadsTheYesAndNoTexts) {
    ExpectBoolCases({
        {L"yes", true, false, L"Yes"},
        {L"  YES ", true, false, L"Yes"},
        {L"no", false, true, L"No"},
        {L"nO", false, true, L"No"},
        {L"Yes, No", true, true, L"--"},
        {L"No/Yes", true, true, L"--"},
        {L"YESNO", true, true, L"--"},
        {L"--", true, true, L"--"},
        {L"Yes, Maybe", false, false, L""},
        {L"maybe", false, false, L""},
        {L"", false, false, L""},
        {L"Y", false, false, L""},
    });
}

TEST(BoolRange, MembershipComparisonAndIntersection) {
    auto yes = Read<OcBoolRange>(L"Yes");
    auto no = Read<OcBoolRange>(L"No");
    auto both = Read<OcBoolRange>(L"--");
    auto none = Read<OcBoolRange>(L"");

    // Any VT_BOOL other than VARIANT_TRUE asks for no.
    EXPECT_TRUE(Member(*no, BoolValue(1)));
    EXPECT_FALSE(Member(*yes, BoolValue(1)));
    // The number -1 equals VARIANT_TRUE, but the VARIANT type is checked first of all: an integer
    // is no member even of the range that holds both values.
    EXPECT_FALSE(Member(*both, I4Value(-1)));
    // The cast names the VARIANT overload explicitly, since IsMember also takes a std::wstring. A
    // null pointer must be refused, not read.
    EXPECT_FALSE(both->IsMember(static_cast<const VARIANT*>(nullptr)));
    EXPECT_TRUE(yes->IsMember(std::wstring(L" yes")));
    EXPECT_FALSE(yes->IsMember(std::wstring(L"no")));

    struct Case {
        // Both pointers are borrowed from the unique_ptrs above, which outlive the table.
        OcBoolRange* a;
        OcBoolRange* b;
        bool equal;
        bool contained;
        // Text of the intersection a * b; empty when the two share no value.
        const wchar_t* common;
    } cases[] = {
        {yes.get(), yes.get(), true, true, L"Yes"},   {yes.get(), no.get(), false, false, L""},
        {yes.get(), both.get(), false, true, L"Yes"}, {both.get(), no.get(), false, false, L"No"},
        {none.get(), no.get(), false, true, L""},     {both.get(), both.get(), true, true, L"--"},
        {none.get(), none.get(), true, true, L""},
    };
    for (const Case& c : cases) {
        const std::wstring name = Text(*c.a) + L" / " + Text(*c.b);
        EXPECT_EQ(*c.a == *c.b, c.equal) << name;
        EXPECT_EQ(*c.a <= *c.b, c.contained) << name;
        // Containment is asked from both sides, so <= and >= with swapped operands must agree.
        EXPECT_EQ(*c.b >= *c.a, c.contained) << name;
        // The intersection comes back as a raw pointer to a new range that the caller owns; the
        // unique_ptr frees it.
        std::unique_ptr<OcPrimitiveRange> common((*c.a) * (*c.b));
        EXPECT_EQ(Text(*common), c.common) << name;
    }

    auto integers = std::make_unique<OcNumericI4Range>();
    // The interval holds the same numbers as the two VARIANT_BOOL values, so only the differing
    // range type can make the comparisons below fail.
    integers->FromString(L"[-1,0]");
    EXPECT_FALSE(*both == *integers);
    // Across types even an empty range is not contained, although an empty set is a subset of any
    // other.
    EXPECT_FALSE(*none <= *integers);
    std::unique_ptr<OcPrimitiveRange> mixed((*both) * (*integers));
    // An intersection of mismatched types is an empty range of the left operand's type, not null.
    EXPECT_EQ(mixed->primitiveType(), OcPrimitiveType::kOcBool);
    EXPECT_TRUE(mixed->IsEmpty());
}

TEST(BoolRange, IterationAndArbitraryMember) {
    struct Case {
        const wchar_t* text;
        std::vector<VARIANT_BOOL> members;
        // Null marks a row where ArbitraryMember must return false and leave the text alone.
        const wchar_t* arbitrary;
    } cases[] = {
        {L"--", {VARIANT_TRUE, VARIANT_FALSE}, L"No"},
        {L"Yes", {VARIANT_TRUE}, L"Yes"},
        {L"No", {VARIANT_FALSE}, L"No"},
        {L"", {}, nullptr},
    };
    for (const Case& c : cases) {
        auto range = Read<OcBoolRange>(c.text);
        // The second round proves that InitNext rewinds a range whose iteration has run out.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(range->InitNext());
            std::vector<VARIANT_BOOL> members;
            // An integer VARIANT serves as a marker: if Next refuses, the type must still be
            // VT_I4, and if it delivers, it must have become VT_BOOL.
            VARIANT value = I4Value(77);
            // The size limit ends the loop should Next keep delivering. In that case the value is
            // left as VT_BOOL and the VT_I4 check after the loop fails.
            while (range->Next(&value) && members.size() < 5) {
                EXPECT_EQ(value.vt, VT_BOOL) << c.text;
                members.push_back(value.boolVal);
                // The marker is set again before the next call, or the VT_BOOL of the previous
                // member would hide whether a refusing Next had touched the value.
                value = I4Value(77);
            }
            EXPECT_EQ(members, c.members) << c.text;
            // A refusing Next leaves the value as it was.
            EXPECT_EQ(value.vt, VT_I4) << c.text;
            EXPECT_FALSE(range->Next(&value)) << c.text;
        }
        std::wstring text = L"unchanged";
        EXPECT_EQ(range->ArbitraryMember(text), c.arbitrary != nullptr) << c.text;
        EXPECT_EQ(text, c.arbitrary != nullptr ? c.arbitrary : L"unchanged") << c.text;
    }

    // The temporary range lives until the end of the statement, long enough for the copy; the same
    // holds for the assignment below.
    OcBoolRange copy(*Read<OcBoolRange>(L"No"));
    EXPECT_EQ(Text(copy), L"No");
    copy = *Read<OcBoolRange>(L"--");
    EXPECT_TRUE(copy.IsEntire());
    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    copy.Entire();
    EXPECT_TRUE(copy.IsEntire());
}

// With localized words loaded, only they are read and written.
class LocalizedBoolRange : public ::testing::Test {
protected:
    // The words have to be in the host before LoadResourceStrings fetches them. The table supplies
    // the module and id under which each word is stored.
    void SetUp() override {
        for (const kvoc::ResourceStringRow& row : kvoc::ResourceStringTable()) {
            if (row.entry == kvoc::ResourceEntry::kYes)
                host_->SetResourceString(row.module, row.id, L"Ja");
            if (row.entry == kvoc::ResourceEntry::kNo)
                host_->SetResourceString(row.module, row.id, L"Nein");
        }
        kvoc::LoadResourceStrings();
    }
    // The loaded words outlive the fixture object, so they are reset here; otherwise later tests
    // that expect "Yes" and "No" would meet "Ja" and "Nein".
    void TearDown() override { kvoc::ResetResourceStrings(); }

    // As a member it is built before SetUp runs and destroyed after TearDown, so a host exists
    // during both.
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(LocalizedBoolRange, ReadsOnlyTheWordsInForce) {
    // Stops the test at once if the words were not loaded, because the rows below would then fail
    // for that reason only.
    ASSERT_EQ(kvoc::YesText(), L"Ja");
    ExpectBoolCases({
        {L"JA", true, false, L"Ja"},
        {L"nein", false, true, L"Nein"},
        {L"Nein oder ja", true, true, L"--"},
        {L"Yes", false, false, L""},
        {L"Yes, No", false, false, L""},
    });
    std::wstring text;
    // Both values are in the range, and the pick is again the no word, now in its localized form.
    ASSERT_TRUE(Read<OcBoolRange>(L"--")->ArbitraryMember(text));
    EXPECT_EQ(text, L"Nein");
}

// ---- OcLineWeightRange -------------------------------------------------------

std::vector<std::int32_t> IterateWeights(OcPrimitiveRange& range) {
    // Reads from wherever the iteration stands and does not call InitNext itself, so callers can
    // also check a range that is not iterating. The limit of 100 is well above the 27 weights and
    // only stops an endless iteration.
    std::vector<std::int32_t> members;
    VARIANT value;
    VariantInit(&value);
    while (range.Next(&value) && members.size() < 100) {
        EXPECT_EQ(value.vt, VT_I4);
        members.push_back(value.lVal);
    }
    // When it refuses, the weight range must leave the VARIANT empty, even after members were
    // delivered into it; OcBoolRange, by contrast, leaves the value untouched.
    EXPECT_EQ(value.vt, VT_EMPTY);
    return members;
}

// Numbers snap to a standard weight, so 16 becomes 15, and [7,12] becomes 5 to 13. Negative bounds
// are less regular: [-10,50] starts at 0, while [-10,-5] gives BYLAYER. Members are written in
// weight order with duplicates folded, and a list that covers every weight is written as "--".
TEST(LineWeightRange, ReadsMemberListsAndNames) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"16,25", L"15, 25"},
        {L"[7,12]", L"5, 9, 13"},
        {L"[300,400]", L"211"},
        {L"BYLAYER, 25", L"BYLAYER, 25"},
        {L"bylayer", L"BYLAYER"},
        {L"ByBlock,byDefault", L"BYDEFAULT, BYBLOCK"},
        {L"  BYLAYER  ,  BYBLOCK, 0 ", L"BYBLOCK, BYLAYER, 0"},
        {L"[-10,50]", L"0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50"},
        {L"[-2,5]", L"BYBLOCK, BYLAYER, 0, 5"},
        {L"[-10,-5]", L"BYLAYER"},
        {L"[-5,-2]", L"BYBLOCK"},
        {L"[200,250]", L"200, 211"},
        {L"[4,4]", L"5"},
        {L"-7", L"BYLAYER"},
        {L"-3,-2", L"BYDEFAULT, BYBLOCK"},
        {L"212", L"211"},
        {L"-", L"0"},
        {L"abc", L""},
        {L"", L""},
        {L" -- ", L"--"},
        {L"[-3,211]", L"--"},
        {L"[-3,-1],[0,211]", L"--"},
        {L"BYDEFAULT, BYBLOCK, BYLAYER, 0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, "
         L"80, 90, 100, 106, 120, 140, 158, 200, 211",
         L"--"},
        // Errors give the empty range.
        {L"]5", L""},
        {L"[5,1]", L""},
        {L"25, [1,", L""},
        {L"25, [1]", L""},
    };
    for (const Case& c : cases) {
        auto range = Read<OcLineWeightRange>(c.text);
        const std::wstring written = Text(*range);
        EXPECT_EQ(written, c.written) << c.text;
        // Every text ToString writes reads back to the same range.
        auto again = Read<OcLineWeightRange>(written);
        // Equality and text are checked separately, since two ranges could write the same text and
        // still compare unequal.
        EXPECT_TRUE(*again == *range) << c.text;
        EXPECT_EQ(Text(*again), written) << c.text;
    }

    // A failed read into a range already in use must drop the old member 25 and not leave it
    // standing.
    auto previous = Read<OcLineWeightRange>(L"25");
    previous->FromString(L"]5");
    EXPECT_TRUE(previous->IsEmpty());
}

// With 15 in the range, 14 and 16 are members because they snap to 15, while 17 snaps to another
// weight. Values outside -3 to 211 are refused and not snapped, unlike in text, where "212" reads
// as 211.
TEST(LineWeightRange, MembershipFollowsTheSnappedWeight) {
    auto range = Read<OcLineWeightRange>(L"15, BYLAYER");
    struct Case {
        std::int32_t value;
        bool member;
    } cases[] = {
        {15, true},  {16, true},  {14, true},   {17, false}, {-1, true},
        {-2, false}, {-4, false}, {212, false}, {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Member(*range, I4Value(c.value)), c.member) << c.value;

    auto entire = Read<OcLineWeightRange>(L"--");
    EXPECT_TRUE(Member(*entire, I4Value(211)));
    EXPECT_TRUE(Member(*entire, I4Value(-3)));
    EXPECT_FALSE(Member(*entire, I4Value(212)));
    EXPECT_FALSE(Member(*entire, I4Value(-4)));
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    real.dblVal = 15;
    // The value 15 is a standard weight, but only VT_I4 is accepted, so the same number as a
    // double is refused even by the entire range.
    EXPECT_FALSE(entire->IsMember(&real));
    EXPECT_TRUE(range->IsMember(std::wstring(L"bylayer")));
    // Text goes through the same snapping as a list item: "16" stands for 15.
    EXPECT_TRUE(range->IsMember(std::wstring(L"16")));

    // Three named weights and 24 numbers from 0 to 211.
    EXPECT_EQ(entire->Count(), 27);
    EXPECT_EQ(range->Count(), 2);
    EXPECT_EQ(Read<OcLineWeightRange>(L"")->Count(), 0);
}

TEST(LineWeightRange, ContainmentAndIntersection) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool contained;
        // Text of a * b, in weight order; [0,20] and [15,50] share 15, 18 and 20.
        const wchar_t* common;
    } cases[] = {
        {L"0, 5", L"0, 5, 9", true, L"0, 5"},
        {L"0, 5, 9", L"0, 5", false, L"0, 5"},
        {L"", L"", true, L""},
        {L"", L"25", true, L""},
        {L"25", L"", false, L""},
        {L"--", L"--", true, L"--"},
        {L"25", L"--", true, L"25"},
        {L"--", L"25", false, L"25"},
        {L"BYLAYER, 9", L"BYLAYER, BYBLOCK", false, L"BYLAYER"},
        {L"[0,20]", L"[15,50]", false, L"15, 18, 20"},
    };
    for (const Case& c : cases) {
        auto a = Read<OcLineWeightRange>(c.a);
        auto b = Read<OcLineWeightRange>(c.b);
        EXPECT_EQ(*a <= *b, c.contained) << c.a << " <= " << c.b;
        EXPECT_EQ(*b >= *a, c.contained) << c.b << " >= " << c.a;
        std::unique_ptr<OcPrimitiveRange> common((*a) * (*b));
        EXPECT_EQ(Text(*common), c.common) << c.a << " * " << c.b;
    }

    auto integers = std::make_unique<OcNumericI4Range>();
    auto weights = Read<OcLineWeightRange>(L"5");
    EXPECT_FALSE(*weights <= *integers);
    // The type decides before the contents do: an empty weight range is not contained in an
    // integer range.
    EXPECT_FALSE(*Read<OcLineWeightRange>(L"") <= *integers);
    EXPECT_FALSE(*weights == *integers);
    std::unique_ptr<OcPrimitiveRange> mixed((*weights) * (*integers));
    EXPECT_TRUE(mixed->IsEmpty());
    EXPECT_EQ(mixed->primitiveType(), OcPrimitiveType::kOcLineWeight);
}

TEST(LineWeightRange, IterationAndArbitraryMember) {
    auto range = Read<OcLineWeightRange>(L"211, 25");
    EXPECT_TRUE(range->InitNext());
    // Members come in weight order, not in the order of the text "211, 25".
    EXPECT_EQ(IterateWeights(*range), (std::vector<std::int32_t>{25, 211}));
    VARIANT value;
    VariantInit(&value);
    // An iteration that has run out keeps refusing until InitNext is called again.
    EXPECT_FALSE(range->Next(&value));

    auto empty = Read<OcLineWeightRange>(L"");
    // InitNext succeeds on an empty range; it is the first Next that refuses.
    EXPECT_TRUE(empty->InitNext());
    EXPECT_TRUE(IterateWeights(*empty).empty());

    auto entire = Read<OcLineWeightRange>(L"--");
    EXPECT_TRUE(entire->InitNext());
    const std::vector<std::int32_t> all(OcLineWeight::kWeights.begin(),
                                        OcLineWeight::kWeights.end());
    EXPECT_EQ(IterateWeights(*entire), all);

    // No iteration before InitNext, nor after the range changed.
    auto fresh = Read<OcLineWeightRange>(L"25");
    EXPECT_TRUE(IterateWeights(*fresh).empty());
    // The iteration must really be started here, otherwise the check after FromString would pass
    // for the same reason as the one before it.
    ASSERT_TRUE(fresh->InitNext());
    fresh->FromString(L"30");
    EXPECT_TRUE(IterateWeights(*fresh).empty());

    struct Case {
        const wchar_t* text;
        // The pick is written as a number, not as a name: BYLAYER comes out as "-1", and that is
        // the choice for the entire range. In the other rows it is the first member in weight
        // order, so "40, 25" gives 25.
        const wchar_t* arbitrary;
    } cases[] = {{L"--", L"-1"}, {L"BYBLOCK, 25", L"-2"}, {L"40, 25", L"25"}, {L"", nullptr}};
    for (const Case& c : cases) {
        std::wstring text = L"unchanged";
        EXPECT_EQ(Read<OcLineWeightRange>(c.text)->ArbitraryMember(text), c.arbitrary != nullptr)
            << c.text;
        EXPECT_EQ(text, c.arbitrary != nullptr ? c.arbitrary : L"unchanged") << c.text;
        // The value type reads the member back.
        if (c.arbitrary != nullptr) {
            EXPECT_TRUE(Read<OcLineWeightRange>(c.text)->IsMember(text)) << c.text;
        }
    }

    OcLineWeightRange copy(*range);
    EXPECT_EQ(IterateWeights(copy), std::vector<std::int32_t>{}); // a copy restarts: not iterating
    ASSERT_TRUE(copy.InitNext());
    EXPECT_EQ(IterateWeights(copy), (std::vector<std::int32_t>{25, 211}));
    copy = *Read<OcLineWeightRange>(L"0");
    EXPECT_EQ(Text(copy), L"0");
}

// Differential test against a model: a std::set of weights.
TEST(LineWeightRange, AgreesWithASetModel) {
    const auto& weights = OcLineWeight::kWeights;
    // The fixed seed repeats the same engine sequence on every run, so a failing round can be
    // reproduced.
    std::mt19937 rng(20240611);
    // Index of a weight in kWeights, the order in which the range lists its members; the model
    // sorts by it before comparing lists.
    const auto position = [&](int w) {
        return static_cast<int>(std::find(weights.begin(), weights.end(), w) - weights.begin());
    };
    const auto randomSet = [&] {
        std::set<int> set;
        // This is the number of draws, not of members: repeated weights fold in the set, and zero
        // draws give an empty one.
        const int size = std::uniform_int_distribution<int>(0, 27)(rng);
        for (int i = 0; i < size; ++i)
            set.insert(weights[std::uniform_int_distribution<std::size_t>(0, 26)(rng)]);
        return set;
    };
    // Every integer that snaps to w, within a window: a random spelling of w.
    const auto spell = [&](int w) -> std::wstring {
        static const wchar_t* kNames[] = {L"bydefault", L"ByBlock", L"BYLAYER"};
        // Shifts the named weights onto the array: -3 is index 0, -2 is 1 and -1 is 2.
        if (w < 0 && rng() % 2 == 0)
            return kNames[w + 3];
        std::vector<int> spellings;
        for (int n = -20; n <= 300; ++n) {
            // The sign test keeps a negative number from spelling 0 or a positive weight. For 15
            // the list holds 14, 15 and 16; for 211 it runs up to the end of the window.
            if (OcLineWeight::snapIntToLineWeight(n) == w && (n >= 0) == (w >= 0))
                spellings.push_back(n);
        }
        // A named weight is spelled only by its name or its own number, so the irregular handling
        // of other negative numbers stays out of the model.
        if (w < 0)
            spellings = {w};
        // The list must not be empty, or the remainder would divide by zero; the window therefore
        // has to reach past the largest weight, 211.
        return std::to_wstring(spellings[rng() % spellings.size()]);
    };
    // The model's text: runs of consecutive standard positions sometimes as
    // intervals, everything else one item each, in random order.
    const auto write = [&](const std::set<int>& set) {
        std::vector<std::wstring> items;
        std::vector<int> sorted(set.begin(), set.end());
        std::sort(sorted.begin(), sorted.end(),
                  [&](int a, int b) { return position(a) < position(b); });
        for (std::size_t i = 0; i < sorted.size();) {
            std::size_t j = i;
            // Extends the run only while the next weight is the direct neighbour in kWeights,
            // because an interval across a gap would add weights the model lacks. From 5, 9, 13,
            // 18 the run is 5 to 13, since 15 is missing. Runs do not start at a named weight.
            while (j + 1 < sorted.size() && position(sorted[j + 1]) == position(sorted[j]) + 1 &&
                   sorted[i] >= 0)
                ++j;
            // When the draw goes against an interval, only the first weight of the run is written,
            // and the rest is tried again, so shorter intervals and single items also occur.
            if (j > i && rng() % 2 == 0) {
                // The bounds may be any numbers that snap to the run's ends: 5 to 13 can appear as
                // [4 , 12].
                items.push_back(L"[" + spell(sorted[i]) + L" , " + spell(sorted[j]) + L"]");
                i = j + 1;
            } else {
                items.push_back(spell(sorted[i]));
                ++i;
            }
        }
        // Order must not matter to the reader, so the items are mixed.
        std::shuffle(items.begin(), items.end(), rng);
        // The double comma leaves an empty item between two members, which the reader has to skip
        // without adding a weight or failing.
        static const wchar_t* kSeparators[] = {L",", L", ", L" ,  ", L",,"};
        std::wstring text;
        for (const std::wstring& item : items) {
            if (!text.empty())
                text += kSeparators[rng() % 4];
            text += item;
        }
        return text;
    };

    for (int round = 0; round < 300; ++round) {
        const std::set<int> a = randomSet();
        const std::set<int> b = randomSet();
        const std::wstring textA = write(a);
        auto rangeA = Read<OcLineWeightRange>(textA);
        auto rangeB = Read<OcLineWeightRange>(write(b));
        const std::wstring context = L"text " + textA;

        EXPECT_EQ(rangeA->Count(), static_cast<int>(a.size())) << context;
        EXPECT_EQ(rangeA->IsEmpty(), a.empty()) << context;
        EXPECT_EQ(rangeA->IsEntire(), a.size() == 27) << context;
        for (int n = -6; n <= 215; ++n) {
            // The limits are tested before snapping, because 212 would otherwise snap to 211 and
            // count as a member. The loop runs from -6 to 215 to cross both limits.
            const bool expected =
                n >= -3 && n <= 211 && a.count(OcLineWeight::snapIntToLineWeight(n)) > 0;
            EXPECT_EQ(Member(*rangeA, I4Value(n)), expected) << context << " value " << n;
        }
        rangeA->InitNext();
        std::vector<int> listed(a.begin(), a.end());
        // The set orders by integer value; the range lists by position in kWeights, so the model
        // is brought into that order.
        std::sort(listed.begin(), listed.end(),
                  [&](int x, int y) { return position(x) < position(y); });
        EXPECT_EQ(IterateWeights(*rangeA), listed) << context;

        EXPECT_EQ(*rangeA == *rangeB, a == b) << context;
        // std::includes asks whether the first sequence holds the second, so b comes first for a
        // <= b. Both inputs must be sorted, which std::set guarantees.
        EXPECT_EQ(*rangeA <= *rangeB, std::includes(b.begin(), b.end(), a.begin(), a.end()))
            << context;
        std::set<int> common;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                              std::inserter(common, common.end()));
        std::unique_ptr<OcPrimitiveRange> product((*rangeA) * (*rangeB));
        // The count and the membership of each weight together pin the product down to exactly the
        // common set.
        EXPECT_EQ(product->Count(), static_cast<int>(common.size())) << context;
        for (int w : weights) {
            EXPECT_EQ(Member(*product, I4Value(w)), common.count(w) > 0)
                << context << " weight " << w;
        }

        auto again = Read<OcLineWeightRange>(Text(*rangeA));
        EXPECT_TRUE(*again == *rangeA) << context;
    }
}

// ---- Oc3dPointRange ----------------------------------------------------------

// A point VARIANT made by the value type; the caller clears it.
VARIANT PointValue(const std::wstring& text) {
    VARIANT value;
    VariantInit(&value);
    Oc3dPoint{}.FromString(text, &value);
    return value;
}

// Opens the tolerance constructor to the tests.
class TolerantPointRange : public Oc3dPointRange {
public:
    explicit TolerantPointRange(double tolerance) : Oc3dPointRange(tolerance) {}
};

// A fourth coordinate is ignored, while a missing or empty one makes no point. The entire range
// reports Count -1, since its points cannot be counted.
TEST(PointRange, ReadsAndWritesOnePoint) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
        int count;
    } cases[] = {
        {L"1,2,3", L"1,2,3", 1},
        {L" 1, 2, 3 ", L"1,2,3", 1},
        {L"0.1,-0.2,3e2", L"0.1,-0.2,300", 1},
        {L"1,2,3,4", L"1,2,3", 1},
        {L"1,2", L"", 0},
        {L"1,,3", L"", 0},
        {L",1,2", L"", 0},
        {L"", L"", 0},
        {L"--", L"--", -1},
        // A coordinate that is not finite makes no point.
        {L"1e999,0,0", L"", 0},
        {L"0,-1e999,0", L"", 0},
    };
    for (const Case& c : cases) {
        auto range = Read<Oc3dPointRange>(c.text);
        EXPECT_EQ(Text(*range), c.written) << c.text;
        EXPECT_EQ(range->Count(), c.count) << c.text;
    }
    // A newly built range is entire, whereas one that has read an empty text is empty.
    EXPECT_TRUE(Oc3dPointRange().IsEntire());
}

// Distance is measured in space, not per axis: offsets of 0.0000006 on two axes are about
// 0.00000085 apart and equal, while 0.0000008 on two axes are about 0.0000011 apart and not equal,
// although neither offset alone reaches 0.000001.
TEST(PointRange, EqualityWithinTheTolerance) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    } cases[] = {
        {L"1,0,0", L"0,1,0", false},
        {L"1,2,3", L"1,2,3.0000005", true},
        {L"1,2,3", L"1,2,3.1", false},
        {L"0,0,0", L"0.0000006,0.0000006,0", true},
        {L"0,0,0", L"0.0000008,0.0000008,0", false},
        {L"--", L"--", true},
        {L"", L"", true},
        {L"", L"--", false},
        {L"1,2,3", L"--", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*Read<Oc3dPointRange>(c.a) == *Read<Oc3dPointRange>(c.b), c.equal)
            << c.a << " == " << c.b;
        EXPECT_EQ(*Read<Oc3dPointRange>(c.b) == *Read<Oc3dPointRange>(c.a), c.equal)
            << c.b << " == " << c.a;
    }
    // Comparisons with NaN are false, so with such a tolerance not even the same point is equal.
    TolerantPointRange unordered(std::nan(""));
    unordered.FromString(L"1,2,3");
    EXPECT_FALSE(unordered == *Read<Oc3dPointRange>(L"1,2,3"));
    TolerantPointRange wide(0.5);
    wide.FromString(L"1,2,3");
    // The left operand's tolerance decides. The points are 0.4 apart, within 0.5 here, but far
    // outside the default tolerance when the operands are swapped, so equality is not symmetric
    // between ranges of different tolerance.
    EXPECT_TRUE(wide == *Read<Oc3dPointRange>(L"1,2,3.4"));
    EXPECT_FALSE(*Read<Oc3dPointRange>(L"1,2,3.4") == wide);
    EXPECT_FALSE(*Read<Oc3dPointRange>(L"--") == *Read<OcLineWeightRange>(L"--"));
}

TEST(PointRange, Membership) {
    auto point = Read<Oc3dPointRange>(L"1,2,3");
    struct Case {
        const wchar_t* value;
        bool member;
    } cases[] = {
        {L"1,2,3", true}, {L"1,2,3.0000005", true}, {L"1,2,3.00001", false}, {L"3,2,1", false}};
    for (const Case& c : cases) {
        VARIANT value = PointValue(c.value);
        EXPECT_EQ(point->IsMember(&value), c.member) << c.value;
        // A VARIANT has no destructor; this releases the array that the value type created.
        VariantClear(&value);
    }
    EXPECT_TRUE(point->IsMember(std::wstring(L"1, 2, 3")));
    EXPECT_FALSE(point->IsMember(std::wstring(L"1,2")));

    // Not a point VARIANT: never a member, not even of the entire range.
    auto entire = Read<Oc3dPointRange>(L"--");
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    EXPECT_FALSE(entire->IsMember(&real));
    VARIANT pair;
    VariantInit(&pair);
    // The type tag is that of a point, but the array has two elements, so a check of the tag alone
    // would wrongly accept it.
    pair.vt = VT_ARRAY | VT_R8;
    pair.parray = SafeArrayCreateVector(VT_R8, 0, 2);
    EXPECT_FALSE(entire->IsMember(&pair));
    EXPECT_FALSE(point->IsMember(&pair));
    VariantClear(&pair);

    VARIANT value = PointValue(L"1,2,3");
    EXPECT_FALSE(Read<Oc3dPointRange>(L"")->IsMember(&value));
    // By reference, as the value type reads it.
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_ARRAY | VT_R8;
    // Points at the array owned by value, so value must not be cleared before the check, and
    // reference itself must not be cleared at all.
    reference.pparray = &value.parray;
    EXPECT_TRUE(point->IsMember(&reference));
    VariantClear(&value);
}

TEST(PointRange, ContainmentAndIntersection) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool contained;
        // Two points within tolerance give the left one, so 1,2,3 with 1,2,3.0000001 writes 1,2,3;
        // the entire range gives way to the other operand.
        const wchar_t* common;
    } cases[] = {
        {L"", L"1,2,3", true, L""},        {L"1,2,3", L"", false, L""},
        {L"1,2,3", L"--", true, L"1,2,3"}, {L"--", L"1,2,3", false, L"1,2,3"},
        {L"--", L"--", true, L"--"},       {L"1,2,3", L"1,2,3.0000001", true, L"1,2,3"},
        {L"1,2,3", L"1,2,4", false, L""},  {L"", L"", true, L""},
        {L"--", L"", false, L""},
    };
    for (const Case& c : cases) {
        auto a = Read<Oc3dPointRange>(c.a);
        auto b = Read<Oc3dPointRange>(c.b);
        EXPECT_EQ(*a <= *b, c.contained) << c.a << " <= " << c.b;
        EXPECT_EQ(*b >= *a, c.contained) << c.b << " >= " << c.a;
        std::unique_ptr<OcPrimitiveRange> common((*a) * (*b));
        EXPECT_EQ(Text(*common), c.common) << c.a << " * " << c.b;
    }

    // The entire range takes the other's tolerance along with its point.
    TolerantPointRange wide(0.5);
    wide.FromString(L"1,1,1");
    std::unique_ptr<OcPrimitiveRange> taken((*Read<Oc3dPointRange>(L"--")) * wide);
    // The cast to a reference throws if the result were of another range type, which fails the
    // test.
    EXPECT_EQ(dynamic_cast<Oc3dPointRange&>(*taken).Tolerance(), 0.5);
    // Two entire ranges give a new entire one, with the library's tolerance.
    TolerantPointRange wideEntire(0.5);
    std::unique_ptr<OcPrimitiveRange> entire((*Read<Oc3dPointRange>(L"--")) * wideEntire);
    EXPECT_TRUE(entire->IsEntire());
    EXPECT_EQ(dynamic_cast<Oc3dPointRange&>(*entire).Tolerance(),
              Oc3dPointRange::kDefaultTolerance);

    auto point = Read<Oc3dPointRange>(L"1,2,3");
    auto weights = Read<OcLineWeightRange>(L"--");
    // Even the entire weight range does not contain a point, because the types differ.
    EXPECT_FALSE(*point <= *weights);
    std::unique_ptr<OcPrimitiveRange> mixed((*point) * (*weights));
    EXPECT_TRUE(mixed->IsEmpty());
    EXPECT_EQ(mixed->primitiveType(), OcPrimitiveType::kOc3dPoint);
}

TEST(PointRange, IterationAndArbitraryMember) {
    auto point = Read<Oc3dPointRange>(L"1.5,2,-3");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(point->InitNext());
        VARIANT value;
        VariantInit(&value);
        // A point range delivers its single point once; the second Next refuses, and InitNext in
        // the next round makes the point available again.
        ASSERT_TRUE(point->Next(&value));
        std::wstring text;
        Oc3dPoint{}.ToString(&value, text);
        EXPECT_EQ(text, L"1.5,2,-3");
        EXPECT_FALSE(point->Next(&value));
        VariantClear(&value);
    }
    // The entire range cannot be listed, so InitNext itself refuses, while the empty range starts
    // normally and then delivers nothing.
    EXPECT_FALSE(Read<Oc3dPointRange>(L"--")->InitNext());
    auto empty = Read<Oc3dPointRange>(L"");
    EXPECT_TRUE(empty->InitNext());
    VARIANT value;
    VariantInit(&value);
    EXPECT_FALSE(empty->Next(&value));

    struct Case {
        const wchar_t* text;
        // The entire range offers the origin; a single point offers itself, and an empty range
        // refuses and leaves the text unchanged.
        const wchar_t* arbitrary;
    } cases[] = {{L"--", L"0,0,0"}, {L"1,2,3", L"1,2,3"}, {L"", nullptr}};
    for (const Case& c : cases) {
        std::wstring text = L"unchanged";
        EXPECT_EQ(Read<Oc3dPointRange>(c.text)->ArbitraryMember(text), c.arbitrary != nullptr)
            << c.text;
        EXPECT_EQ(text, c.arbitrary != nullptr ? c.arbitrary : L"unchanged") << c.text;
    }

    // Empty and Entire keep the point; copies take it.
    point->Empty();
    point->Entire();
    Oc3dPointRange copy(*point);
    EXPECT_TRUE(copy.IsEntire());
    copy = *Read<Oc3dPointRange>(L"4,5,6");
    EXPECT_EQ(Text(copy), L"4,5,6");
    EXPECT_TRUE(copy.InitNext());
}

// The reference host writes decimal lengths at LUPREC 4 by default.
class PointRangeUnits : public ::testing::Test {
protected:
    // Each test runs on its own fixture object and so on its own host object; units set in one
    // test are set on that object.
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(PointRangeUnits, ReadsAndWritesInTheDrawingsUnits) {
    Oc3dPointRange range;
    EXPECT_TRUE(range.FromStringUnits(L" -- "));
    EXPECT_TRUE(range.IsEntire());
    std::wstring text;
    range.ToStringUnits(text);
    EXPECT_EQ(text, L"--");
    // Unlike FromString in these tests, the return value matters here: an empty text is a valid
    // way to write the empty range, so it reads as a success.
    EXPECT_TRUE(range.FromStringUnits(L""));
    EXPECT_TRUE(range.IsEmpty());
    range.ToStringUnits(text);
    EXPECT_EQ(text, L"");

    EXPECT_FALSE(range.FromStringUnits(L"1,2"));
    EXPECT_TRUE(range.IsEmpty());
    // Made entire first, so that the failed read below has something to clear; after the previous
    // failure the range was already empty.
    range.Entire();
    EXPECT_FALSE(range.FromStringUnits(L"1,abc,3"));
    EXPECT_TRUE(range.IsEmpty());
}

// ---- Any text --------------------------------------------------------------

std::vector<std::wstring> HostileTexts() {
    // Broken brackets, numbers too large for an integer or a double, other scripts and very long
    // runs of one character. The text with a null inside is given its length, 6, because
    // construction from the literal alone would stop after the "1".
    std::vector<std::wstring> texts = {
        L"[",
        L"]",
        L"[[",
        L"[]",
        L"[,]",
        L"[-,-]",
        L"-",
        L",",
        L",,,",
        L"--1",
        L"[1,2]]",
        L"BYLAYER[",
        L"[BYLAYER,BYBLOCK]",
        L"bylayerbyblock",
        L"BYLAY",
        L"99999999999999999999",
        L"[-99999999999,99999999999]",
        L"1,2,3,4,5,6",
        L"1,2,",
        L",1,2",
        L"1e999,1,1",
        L"yes no yes",
        L"١٢٣",
        L"été, 1",
        L"😀,2,3",
        std::wstring(L"1\0,2,3", 6),
        std::wstring(1, L'\0'),
        std::wstring(100000, L'['),
        std::wstring(100000, L']'),
        std::wstring(100000, L','),
        std::wstring(5000, L'9'),
    };
    std::wstring many;
    for (int i = 0; i < 30000; ++i) {
        // Adds a number, a name and an overlapping interval per turn, 90000 items in total; turn
        // 325 gives "25, BYBLOCK, [25,45], ".
        many += std::to_wstring(i % 300) + L", BYBLOCK, [" + std::to_wstring(i % 50) + L"," +
                std::to_wstring(i % 50 + 20) + L"], ";
    }
    texts.push_back(many);
    return texts;
}

// No particular meaning is demanded of the text, only consistency: whatever was read must write a
// text that reads back equal and writes the same again. Count may be -1 for an entire point range,
// which still satisfies the last check.
template <class Range> void ExpectSurvives(const std::wstring& text, const std::wstring& context) {
    Range range;
    range.FromString(text);
    const std::wstring written = Text(range);
    Range again;
    again.FromString(written);
    EXPECT_TRUE(again == range) << context;
    EXPECT_EQ(Text(again), written) << context;
    EXPECT_EQ(range.IsEmpty(), range.Count() == 0) << context;
}

TEST(SmallRanges, SurviveHostileTexts) {
    std::vector<std::wstring> texts = HostileTexts();
    std::mt19937 rng(11);
    // Brackets, separators, digits and the letters of the known words, so that random texts often
    // come close to valid input; the last character lies outside ASCII.
    const std::wstring alphabet = L"[],, --0123456789BYLAERCKDFTeysno\u00e9";
    for (int round = 0; round < 2000; ++round) {
        std::wstring text(std::uniform_int_distribution<std::size_t>(0, 30)(rng), L' ');
        for (wchar_t& c : text)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        texts.push_back(text);
    }
    for (const std::wstring& text : texts) {
        // Failure messages carry only the first 40 characters and the length, since some texts are
        // 100000 characters long.
        const std::wstring context =
            text.substr(0, 40) + L" (" + std::to_wstring(text.size()) + L")";
        ExpectSurvives<OcBoolRange>(text, context);
        ExpectSurvives<OcLineWeightRange>(text, context);
        ExpectSurvives<Oc3dPointRange>(text, context);
    }
}

TEST_F(PointRangeUnits, SurvivesHostileTexts) {
    for (const std::wstring& text : HostileTexts()) {
        Oc3dPointRange range;
        const bool read = range.FromStringUnits(text);
        // Success and contents must agree: a successful read leaves the range empty only if the
        // text was blank, and a failed read always leaves it empty.
        EXPECT_EQ(read, !range.IsEmpty() || kvoc::Trim(text).empty()) << text.substr(0, 40);
        std::wstring written;
        range.ToStringUnits(written);
        Oc3dPointRange again;
        // Holds for texts that failed to read too: their empty range writes an empty text, which
        // is read successfully.
        EXPECT_TRUE(again.FromStringUnits(written)) << text.substr(0, 40);
        EXPECT_TRUE(again == range) << text.substr(0, 40);
    }
}

TEST_F(PointRangeUnits, DecimalAndArchitecturalCoordinates) {
    auto range = Read<Oc3dPointRange>(L"1.5,-2,0");
    std::wstring text;
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"1.5000,-2.0000,0.0000");
    Oc3dPointRange back;
    // Read back before the units change below, so that the text is read in the units it was
    // written in.
    ASSERT_TRUE(back.FromStringUnits(text));
    EXPECT_TRUE(back == *range);

    Read<Oc3dPointRange>(L"1e30,0,1")->ToStringUnits(text);
    // A very large coordinate switches to exponent form, while the others keep their four
    // decimals.
    EXPECT_EQ(text, L"1e+30,0.0000,1.0000");

    host_->SetLinearUnits(4);
    // Feet and inches are read as inches: 1'-6" is 12 + 6 = 18, 2' is 24 and 3 1/2 is 3.5. The
    // plain text form ignores the drawing's units and shows these numbers.
    ASSERT_TRUE(back.FromStringUnits(L"1'-6\", 2', 3 1/2"));
    EXPECT_EQ(Text(back), L"18,24,3.5");
    back.ToStringUnits(text);
    Oc3dPointRange again;
    ASSERT_TRUE(again.FromStringUnits(text)) << text;
    EXPECT_TRUE(again == back) << text;
}

} // namespace
