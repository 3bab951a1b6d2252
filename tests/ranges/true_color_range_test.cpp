/*
 * Checks a set of true colours that joins colour indexes, held as intervals within 0 to 256, with
 * colour texts such as '1,2,3'. Most tests walk a table: a text is read into a range, an operation
 * is run, and the result is compared as text, since the written form is normalised and so stands
 * for the set. The fixture supplies a reference host whose colour book resolves book names to RGB
 * values. The last tests replace tables with generated input and check properties instead: reading
 * back what was written, agreement of count and iteration, and independence from the order of
 * items.
 */
#include "ranges/true_color_range.h"

#include "host/sdk/kv_color.h"
#include "platform/text.h"
#include "ranges/integer_ranges.h"
#include "refhost/reference_host.h"
#include "tests/ranges/range_text.h"
#include "types/true_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Opens the protected operations to the tests.
class Exposed : public OcTrueColorRange {
public:
    using OcTrueColorRange::insertInterval;
    using OcTrueColorRange::insertSingleton;
    using OcTrueColorRange::makeEntire;
};

// Text form of a named colour: RGB values, a colon, then book and colour name. The numbers and the
// spelling must agree with the RED 01 entry that SetUp adds, as the range looks the name up there.
// The quotes of the range grammar are not part of it.
constexpr const wchar_t* kBookColor = L"200,10,20:TEST BOOK,RED 01";

// Gives a narrow, escaped form of wide text, so tabs and other unprintable characters show up in a
// failure message and the result can be joined with std::string pieces such as " vs ".
std::string Show(const std::wstring& text) {
    return testing::PrintToString(text);
}

using kvoc::test::Text;

// Reads into a new range, which is the entire set until FromString replaces it. A text whose first
// item is bad therefore takes the same way as the "--" rows of AnItemItCannotReadEndsReading and
// gives the empty set.
std::unique_ptr<OcTrueColorRange> Read(const std::wstring& text) {
    auto range = std::make_unique<OcTrueColorRange>();
    range->FromString(text);
    return range;
}

std::wstring ColorText(const KvCmColor& color) {
    std::wstring text;
    OcTrueColor::ToString(color, text);
    return text;
}

// Builds an indexed colour. Index 256 is by layer and 0 is by block, so the special colours need
// no helper of their own.
KvCmColor Indexed(std::uint16_t index) {
    KvCmColor color;
    color.setColorIndex(index);
    return color;
}

// The names come in the order colour, book here, while setNames takes the book first. Rgb(1, 2, 3,
// L"RED", L"BOOK") thus has the text 1,2,3:BOOK,RED. Leaving both out gives a plain RGB colour.
KvCmColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, const wchar_t* colorName = nullptr,
              const wchar_t* bookName = nullptr) {
    KvCmColor color;
    color.setRGB(r, g, b);
    color.setNames(bookName, colorName);
    return color;
}

// The members in iteration order, as colour texts; stops a runaway
// iteration, which then fails the comparison.
std::vector<std::wstring> Iterate(OcTrueColorRange& range) {
    std::vector<std::wstring> members;
    KvCmColor color;
    // Next runs before the size test, so ending at the limit has already taken one more member
    // that is not in the list. Sets passed in here must stay below 2000 members for the result to
    // be complete.
    while (range.Next(color) && members.size() < 2000)
        members.push_back(ColorText(color));
    // Next has to reset the colour when it runs out of members. The check also catches an
    // iteration cut off at the limit, because the colour then still holds the last member read.
    EXPECT_TRUE(color.isNone());
    return members;
}

class TrueColorRangeTest : public ::testing::Test {
protected:
    // Runs before each test on a host owned by that test's own fixture object. Tests that name
    // TEST BOOK rely on these two entries: 'TEST BOOK,BLUE 02' is read as 5,6,250 with the names
    // kept.
    void SetUp() override {
        host_->AddColorBook(L"TEST BOOK", {{L"RED 01", 200, 10, 20}, {L"BLUE 02", 5, 6, 250}});
    }

    kvoc::refhost::ScopedReferenceHost host_;
};

// ---- Text grammar --------------------------------------------------------------

TEST_F(TrueColorRangeTest, ReadsAndWritesItsText) {
    struct Case {
        const wchar_t* text;
        // The normal form: indexes first in ascending order, runs of neighbours joined into
        // intervals, then the quoted colour texts in sorted order. A lone index is written without
        // brackets, so [4,4] becomes 4.
        const wchar_t* written;
        // Expected Count: -1 for the entire set, 0 for the empty one, otherwise indexes plus
        // colour texts. For "1, [5,7], '10,20,30'" that is 1 + 3 + 1 = 5, and for [250,300],
        // clipped to [250,256], it is 7.
        int count;
    } cases[] = {
        {L"", L"", 0},
        {L" \t ", L"", 0},
        {L"--", L"--", -1},
        {L"  --  ", L"--", -1},
        {L"1, [5,7], '10,20,30'", L"1, [5,7], '10,20,30'", 5},
        {L"'10, 20 ,30' ,[5,7],1", L"1, [5,7], '10,20,30'", 5},
        // Separators: any run of commas and blanks between items.
        {L",,1,,  ,2,", L"[1,2]", 2},
        {L"1 , 2,3", L"[1,3]", 3},
        {L"[ 1 , 5 ]", L"[1,5]", 5},
        {L"[4,4]", L"4", 1},
        {L"007, [000,002]", L"[0,2], 7", 4},
        // An unquoted RGB text is three indexes.
        {L"10,20,30", L"10, 20, 30", 3},
        // Indexes above 256 are dropped, intervals clipped to 0..256.
        {L"300", L"", 0},
        {L"[250,300]", L"[250,256]", 7},
        {L"[300,400], 5", L"5", 1},
        // The whole index interval is not the entire set: it has no RGB colour.
        {L"[0,256]", L"[0,256]", 257},
        {L"[0,255], 256", L"[0,256]", 257},
        // Overlapping and touching intervals merge, in any order.
        {L"[5,9], [1,3], 4, [8,12]", L"[1,12]", 12},
        // Quoted indexes and indexed colours are indexes, not colour texts.
        {L"'3'", L"3", 1},
        {L"' 3 '", L"3", 1},
        {L"'red', 'BYLAYER', 'byblock'", L"[0,1], 256", 3},
        // Quoted intervals are read as intervals.
        {L"'[2,4]'", L"[2,4]", 3},
        {L"'[2,4]  ' , 9", L"[2,4], 9", 4},
        // The content is put back in front of the rest, with ", " between:
        // an open quoted bound closes with the text after the quote.
        {L"'[1' 7]", L"[1,7]", 7},
        // Colour texts are normalised, sorted and unique ignoring case.
        {L"'200,10,20:test book,red 01', '1,2,3'", L"'1,2,3', '200,10,20:TEST BOOK,RED 01'", 2},
        {L"'TEST BOOK,RED 01'", L"'200,10,20:TEST BOOK,RED 01'", 1},
        {L"'1,2,3', ' 1, 2, 3 ', '1,2,3'", L"'1,2,3'", 1},
        {L"'1,2,3:Book,Red', '1,2,3:BOOK,RED'", L"'1,2,3:Book,Red'", 1},
        {L"'1,2,3:BOOK,RED', '1,2,3:Book,Red'", L"'1,2,3:BOOK,RED'", 1},
        // Unresolved book names stay on the RGB colour.
        {L"'1,2,3:No Book,Nope'", L"'1,2,3:No Book,Nope'", 1},
    };
    for (const Case& c : cases) {
        auto range = Read(c.text);
        EXPECT_EQ(Text(*range), c.written) << Show(c.text);
        EXPECT_EQ(range->Count(), c.count) << Show(c.text);
        // Both state checks are derived from the count column, so a set with members, even [0,256]
        // with its 257 indexes, must be neither empty nor entire.
        EXPECT_EQ(range->IsEmpty(), c.count == 0) << Show(c.text);
        EXPECT_EQ(range->IsEntire(), c.count == -1) << Show(c.text);
    }
}

TEST_F(TrueColorRangeTest, AnItemItCannotReadEndsReading) {
    // Reading stops at the bad item: the intervals stay as they were and the
    // colour texts are those read before it.
    struct Case {
        const wchar_t* before;
        const wchar_t* text;
        const wchar_t* after;
    } cases[] = {
        {L"[1,5], '4,5,6'", L"'7,8,9', junk, '1,1,1'", L"[1,5], '7,8,9'"},
        {L"[1,5], '4,5,6'", L"'7,8,9', 2, 3 4", L"[1,5], '7,8,9'"},
        {L"[1,5]", L"[5,1]", L"[1,5]"},
        {L"[1,5]", L"9, ]3", L"[1,5]"},
        {L"[1,5]", L"[1]", L"[1,5]"},
        {L"[1,5]", L"[1,]", L"[1,5]"},
        {L"[1,5]", L"[12,]", L"[1,5]"},
        {L"[1,5]", L"[,1]", L"[1,5]"},
        {L"[1,5]", L"[1,2", L"[1,5]"},
        {L"[1,5]", L"[1,2]x", L"[1,5]"},
        {L"[1,5]", L"[1,1000]", L"[1,5]"},
        {L"[1,5]", L"[-1,3]", L"[1,5]"},
        {L"[1,5]", L"'1,2,3", L"[1,5]"},
        {L"[1,5]", L"''", L"[1,5]"},
        {L"[1,5]", L"'   '", L"[1,5]"},
        {L"[1,5]", L"'no colour at all'", L"[1,5]"},
        {L"[1,5]", L"':No Book,Nope'", L"[1,5]"},
        // Leading blanks in a quote are kept: this is no quoted interval.
        {L"[1,5]", L"' [2,4]'", L"[1,5]"},
        {L"[1,5]", L"1000", L"[1,5]"},
        {L"[1,5]", L"-1", L"[1,5]"},
        {L"[1,5]", L"+1", L"[1,5]"},
        {L"[1,5]", L"1.5", L"[1,5]"},
        {L"[1,5]", L"abc", L"[1,5]"},
        {L"[1,5]", L"1 2", L"[1,5]"},
        {L"[1,5]", L"[1,2] --", L"[1,5]"},
        // With no interval before and no colour text read, nothing is left:
        // the entire set gives the empty set, not itself.
        {L"--", L"abc", L""},
        {L"--", L"'1,2,3', abc", L"'1,2,3'"},
        {L"", L"[1", L""},
    };
    for (const Case& c : cases) {
        auto range = Read(c.before);
        // The second read goes into the same object, since the rule under test is what survives
        // from the first. With "[1,5], '4,5,6'" before and "'7,8,9', 2, 3 4" read, the index 2 is
        // valid but is dropped with the failed read, [1,5] stays, and '7,8,9' takes the place of
        // '4,5,6'.
        range->FromString(c.text);
        EXPECT_EQ(Text(*range), c.after) << Show(c.before) << " then " << Show(c.text);
        EXPECT_EQ(range->IsEmpty(), std::wstring(c.after).empty()) << Show(c.text);
        // Holds for the rows that start from "--" too: a failed read gives up the entire state
        // even when it yields no member to put in its place.
        EXPECT_FALSE(range->IsEntire()) << Show(c.text);
    }
}

TEST_F(TrueColorRangeTest, EmptyAndEntireDropEverything) {
    auto range = Read(L"[1,5], '1,2,3'");
    range->Empty();
    EXPECT_TRUE(range->IsEmpty());
    EXPECT_TRUE(range->GetColorTexts().empty());
    EXPECT_EQ(Text(*range), L"");
    // Fills the range again, so that Entire has intervals and colour texts to drop rather than
    // starting from an empty set.
    range->FromString(L"[1,5], '1,2,3'");
    range->Entire();
    EXPECT_TRUE(range->IsEntire());
    EXPECT_TRUE(range->GetColorTexts().empty());
    // The entire set stores no intervals and no colour texts, just as the empty set does. Code
    // that looks at the two lists alone cannot tell them apart and has to ask IsEntire or IsEmpty.
    EXPECT_TRUE(range->GetIntervals().empty());
    EXPECT_EQ(Text(*range), L"--");
    EXPECT_EQ(range->primitiveType(), OcPrimitiveType::kOcTrueColor);
    // A range built without a text is the entire set, which is why tests that need an empty one
    // call Empty first.
    EXPECT_TRUE(OcTrueColorRange().IsEntire());
}

// ---- Membership ------------------------------------------------------------------

TEST_F(TrueColorRangeTest, ColourMembership) {
    struct Case {
        const wchar_t* range;
        // A default KvCmColor is not a member even of the entire set. For RGB colours the names
        // count as part of the text: Rgb(1, 2, 3) is not in "'1,2,3:Book,Red'", although the RGB
        // values agree.
        KvCmColor color;
        bool member;
    } cases[] = {
        {L"--", KvCmColor(), false},
        {L"--", Rgb(1, 2, 3), true},
        {L"--", Indexed(7), true},
        {L"", Indexed(7), false},
        {L"", Rgb(1, 2, 3), false},
        {L"[5,9]", Indexed(7), true},
        {L"[5,9]", Indexed(10), false},
        {L"[5,9], 12", Indexed(12), true},
        {L"[5,9], 12", Indexed(11), false},
        // By layer is 256 and by block 0, nothing else.
        {L"[1,255]", Indexed(256), false},
        {L"[250,256]", Indexed(256), true},
        {L"[1,255]", Indexed(0), false},
        {L"0", Indexed(0), true},
        // RGB colours by their text, ignoring case; never by their index.
        {L"[0,256]", Rgb(255, 0, 0), false},
        {L"'1,2,3'", Rgb(1, 2, 3), true},
        {L"'1,2,3'", Rgb(1, 2, 4), false},
        {L"'1,2,3'", Indexed(1), false},
        {L"'1,2,3'", Rgb(1, 2, 3, L"Red", L"Book"), false},
        {L"'1,2,3:Book,Red'", Rgb(1, 2, 3), false},
        {L"'1,2,3:Book,Red'", Rgb(1, 2, 3, L"RED", L"BOOK"), true},
        {L"'TEST BOOK,RED 01', '4,5,6'", Rgb(200, 10, 20, L"RED 01", L"TEST BOOK"), true},
        {L"'TEST BOOK,RED 01', '4,5,6'", Rgb(200, 10, 20), false},
        {L"'TEST BOOK,RED 01', '4,5,6'", Rgb(4, 5, 6), true},
    };
    for (const Case& c : cases) {
        auto range = Read(c.range);
        EXPECT_EQ(range->IsMember(c.color), c.member)
            << Show(c.range) << " " << Show(ColorText(c.color));
    }
}

TEST_F(TrueColorRangeTest, VariantMembershipReadsTheColourObject) {
    // The book name is stored as 5,6,250:TEST BOOK,BLUE 02. That is why the bare 5,6,250 is no
    // member below, while "test book,blue 02" is: the colour type resolves it to the same text,
    // and case is ignored.
    auto range = Read(L"[1,5], 256, '10,20,30', 'TEST BOOK,BLUE 02'");
    OcTrueColor type;
    struct Case {
        const wchar_t* value;
        bool member;
    } cases[] = {
        {L"3", true},
        {L"6", false},
        {L"bylayer", true},
        {L"byblock", false},
        {L"10,20,30", true},
        {L"10,20,31", false},
        {L"5,6,250", false},
        {L"5,6,250:TEST BOOK,BLUE 02", true},
        {L"test book,blue 02", true},
        {L"", false},
    };
    for (const Case& c : cases) {
        VARIANT value;
        type.FromString(c.value, &value);
        // Must hold for the empty text as well: its value is a colour object too, so the expected
        // false comes from the colour in it and not from the type of the variant.
        ASSERT_EQ(value.vt, VT_DISPATCH) << Show(c.value);
        EXPECT_EQ(range->IsMember(&value), c.member) << Show(c.value);
        // Releases the colour object that FromString placed in the variant; it has to come after
        // the last use of the value.
        VariantClear(&value);
        // The text form through the colour type, as overrides ask it.
        EXPECT_EQ(range->IsMember(std::wstring(c.value)), c.member) << Show(c.value);
    }

    // Only colour objects are read.
    VARIANT integer;
    VariantInit(&integer);
    // Index 3 lies in [1,5], so a false result can come only from the variant's type and not from
    // its number.
    integer.vt = VT_I4;
    integer.lVal = 3;
    EXPECT_FALSE(range->IsMember(&integer));
    VARIANT empty;
    VariantInit(&empty);
    EXPECT_FALSE(range->IsMember(&empty));
    // The cast selects the VARIANT overload, since IsMember also takes a colour or a text.
    EXPECT_FALSE(range->IsMember(static_cast<const VARIANT*>(nullptr)));
    IDispatch* plain = kvoc::refhost::ReferenceHost::MakePlainAutomationObject();
    VARIANT other;
    VariantInit(&other);
    other.vt = VT_DISPATCH;
    other.pdispVal = plain;
    // Asked of the entire set, which holds any real colour, so the refusal must come from the
    // object not being a colour object. The reference to the object now belongs to the variant,
    // and VariantClear gives it up; no separate Release may follow.
    EXPECT_FALSE(Read(L"--")->IsMember(&other));
    VariantClear(&other);
}

// ---- Comparison, containment, intersection ------------------------------------------

TEST_F(TrueColorRangeTest, ComparesAndContains) {
    // Containment looks at indexes and colour texts together. "[1,3], [5,6]" fits in "[0,3],
    // [5,9]", but "[1,4]" does not fit in "[1,3], [5,9]" because 4 falls in the gap. Sets with one
    // kind of member each, such as "1" and "'1,2,3'", share nothing.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
        bool contained; // a <= b
    } cases[] = {
        {L"", L"", true, true},
        {L"", L"3", false, true},
        {L"", L"--", false, true},
        {L"--", L"--", true, true},
        {L"--", L"[0,256], '1,2,3'", false, false},
        {L"3", L"", false, false},
        {L"3", L"--", false, true},
        {L"[1,3]", L"[0,5]", false, true},
        {L"[1,3]", L"1,2,3", true, true},
        {L"[1,3], 9", L"[1,3]", false, false},
        {L"[1,3], [5,6]", L"[0,3], [5,9]", false, true},
        {L"[1,4]", L"[1,3], [5,9]", false, false},
        // An interval and none on the other side.
        {L"1", L"'1,2,3'", false, false},
        {L"'1,2,3'", L"'1,2,3', '4,5,6'", false, true},
        {L"'1,2,3', 4", L"'1,2,3', '4,5,6', [0,9]", false, true},
        {L"'1,2,3', '7,8,9'", L"'1,2,3', '4,5,6'", false, false},
        {L"'1,2,3:Book,Red'", L"'1,2,3:BOOK,RED'", true, true},
        {L"'1,2,3:Book,Red'", L"'1,2,3'", false, false},
        {L"'1,2,3'", L"[1,3]", false, false},
    };
    for (const Case& c : cases) {
        auto a = Read(c.a);
        auto b = Read(c.b);
        const std::string name = Show(c.a) + " vs " + Show(c.b);
        EXPECT_EQ(*a == *b, c.equal) << name;
        EXPECT_EQ(*b == *a, c.equal) << name;
        EXPECT_EQ(*a <= *b, c.contained) << name;
        EXPECT_EQ(*b >= *a, c.contained) << name;
        // Containment both ways must mean equality and nothing less. "[1,3]" and "1,2,3" pass in
        // both directions because they merge to the same interval.
        EXPECT_EQ(*a <= *b && *b <= *a, c.equal) << name;
    }
}

TEST_F(TrueColorRangeTest, OtherRangeTypesAreNeverEqualOrContained) {
    auto colours = Read(L"[1,3]");
    OcColorRange indexes;
    // Both ranges hold the indexes 1 to 3, so the differing range type is what makes each
    // comparison below false.
    indexes.FromString(L"[1,3]");
    EXPECT_FALSE(*colours == indexes);
    EXPECT_FALSE(indexes == *colours);
    EXPECT_FALSE(*colours <= indexes);
    EXPECT_FALSE(indexes <= *colours);
    OcTrueColorRange empty;
    empty.Empty();
    // An empty set is contained in any range of its own type, yet the type is compared first in
    // effect: the empty colour set is not contained in an index range.
    EXPECT_FALSE(empty <= indexes);
    // The operator returns a new range that the caller owns, hence the unique_ptr. With mixed
    // types the result keeps the left side's type and is empty, rather than null.
    std::unique_ptr<OcPrimitiveRange> product(*colours * indexes);
    EXPECT_EQ(product->primitiveType(), OcPrimitiveType::kOcTrueColor);
    EXPECT_TRUE(product->IsEmpty());
}

TEST_F(TrueColorRangeTest, Intersects) {
    // The extra colour text in rows such as "[5,8], '1,2,3'" keeps either set from containing the
    // other, so a real intersection is needed and not a copy of the contained set. For "[5,10]"
    // against [1,2], [4,6] and [8,20] the overlaps are none, [5,6] and [8,10].
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* product;
    } cases[] = {
        {L"[1,10]", L"[5,8], '1,2,3'", L"[5,8]"},
        {L"'1,2,3'", L"'4,5,6'", L""},
        {L"[1,3]", L"[5,7]", L""},
        {L"[1,5], '1,2,3', '4,5,6'", L"[3,9], '4,5,6', '7,8,9'", L"[3,5], '4,5,6'"},
        {L"[1,3], [5,7]", L"[3,5], '1,1,1'", L"3, 5"},
        {L"[5,10]", L"[1,2], [4,6], [8,20], '1,1,1'", L"[5,6], [8,10]"},
        {L"'1,2,3', '4,5,6'", L"'4,5,6', 7", L"'4,5,6'"},
        // Colour texts match ignoring case; the product keeps the first one's.
        {L"'1,2,3:Book,Red', 1", L"'1,2,3:BOOK,RED', 2", L"'1,2,3:Book,Red'"},
        // Containment gives a copy of the contained one.
        {L"[2,3], '1,2,3'", L"--", L"[2,3], '1,2,3'"},
        {L"--", L"[2,3], '1,2,3'", L"[2,3], '1,2,3'"},
        {L"--", L"--", L"--"},
        {L"", L"--", L""},
        {L"[1,5]", L"", L""},
        {L"[1,9], '1,2,3'", L"[2,3], '1,2,3'", L"[2,3], '1,2,3'"},
    };
    for (const Case& c : cases) {
        auto a = Read(c.a);
        auto b = Read(c.b);
        const std::string name = Show(c.a) + " * " + Show(c.b);
        std::unique_ptr<OcPrimitiveRange> ab(*a * *b);
        // The test must stop on null here, because the checks that follow dereference the product.
        ASSERT_NE(ab, nullptr) << name;
        EXPECT_EQ(ab->primitiveType(), OcPrimitiveType::kOcTrueColor) << name;
        EXPECT_EQ(Text(*ab), c.product) << name;
        EXPECT_EQ(ab->IsEmpty(), std::wstring(c.product).empty()) << name;
        // The product is contained in both.
        EXPECT_TRUE(*ab <= *a) << name;
        EXPECT_TRUE(*ab <= *b) << name;
    }
}

// ---- Iteration and members ---------------------------------------------------------

TEST_F(TrueColorRangeTest, IteratesIndexesThenColourTexts) {
    // The items are given out of order on purpose of the expected list: indexes come out ascending
    // with 256 last among them, then the sorted colour texts, whatever order they were read in.
    auto range = Read(L"'1,2,3', 2, [4,5], 'TEST BOOK,RED 01', 0, 256");
    ASSERT_TRUE(range->InitNext());
    EXPECT_EQ(Iterate(*range),
              (std::vector<std::wstring>{L"0", L"2", L"4", L"5", L"256", L"1,2,3", kBookColor}));
    // Exhausted stays exhausted; InitNext starts again.
    KvCmColor color;
    EXPECT_FALSE(range->Next(color));
    ASSERT_TRUE(range->InitNext());
    // Seven members: the indexes 0, 2, 4, 5 and 256 and the two colour texts.
    EXPECT_EQ(Iterate(*range).size(), 7u);

    // Sets with a single kind of member test both ends of the change from indexes to texts:
    // iteration has to stop after 7 when no text follows, and below it has to start at the texts
    // when there is no interval.
    auto indexes = Read(L"[1,3], 7");
    ASSERT_TRUE(indexes->InitNext());
    EXPECT_EQ(Iterate(*indexes), (std::vector<std::wstring>{L"1", L"2", L"3", L"7"}));
    auto texts = Read(L"'4,5,6', '1,2,3'");
    ASSERT_TRUE(texts->InitNext());
    EXPECT_EQ(Iterate(*texts), (std::vector<std::wstring>{L"1,2,3", L"4,5,6"}));
}

TEST_F(TrueColorRangeTest, IterationNeedsInitNextAndRestartsOnChange) {
    auto range = Read(L"[1,3], '1,2,3'");
    KvCmColor color;
    EXPECT_FALSE(range->Next(color)) << "before InitNext";
    ASSERT_TRUE(range->InitNext());
    ASSERT_TRUE(range->Next(color));
    // The text is the same as before, so the members do not change, but the position is dropped
    // all the same. A caller must call InitNext again after any FromString.
    range->FromString(L"[1,3], '1,2,3'");
    EXPECT_FALSE(range->Next(color)) << "after FromString";
    ASSERT_TRUE(range->InitNext());
    ASSERT_TRUE(range->Next(color));
    // Copied in the middle of an iteration: the copy takes the members but not the position.
    OcTrueColorRange copy(*range);
    EXPECT_FALSE(copy.Next(color)) << "copy";
    // Assignment restarts the target's own iteration, also onto itself.
    OcTrueColorRange assigned;
    assigned.FromString(L"9, '4,5,6'");
    // The target is put into an iteration of its own first; otherwise the check after the
    // assignment would pass merely because InitNext had never been called on it.
    ASSERT_TRUE(assigned.InitNext());
    ASSERT_TRUE(assigned.Next(color));
    assigned = *range;
    EXPECT_FALSE(assigned.Next(color)) << "assignment";
    ASSERT_TRUE(range->InitNext());
    ASSERT_TRUE(range->Next(color));
    // A second name for the same object, which makes the next line an assignment to itself. It
    // must keep the members, as the text check shows, and still drop the position.
    OcTrueColorRange& self = *range;
    *range = self;
    EXPECT_FALSE(range->Next(color)) << "assignment to itself";
    EXPECT_EQ(Text(*range), L"[1,3], '1,2,3'");

    // Neither the entire nor the empty set is iterated.
    EXPECT_FALSE(Read(L"--")->InitNext());
    auto empty = Read(L"");
    EXPECT_FALSE(empty->InitNext());
    EXPECT_FALSE(empty->Next(color));
}

TEST_F(TrueColorRangeTest, VariantIterationGivesColourObjectsThatAreMembers) {
    auto range = Read(L"[255,256], '1,2,3', 'TEST BOOK,BLUE 02'");
    ASSERT_TRUE(range->InitNext());
    OcTrueColor type;
    std::vector<std::wstring> members;
    VARIANT value;
    VariantInit(&value);
    // Each successful Next hands over a colour object in the variant, so the body clears it before
    // the next call. The limit of 10 is above the four members expected and ends a runaway loop.
    while (range->Next(&value) && members.size() < 10) {
        ASSERT_EQ(value.vt, VT_DISPATCH);
        EXPECT_TRUE(range->IsMember(&value));
        std::wstring text;
        type.ToString(&value, text);
        members.push_back(text);
        VariantClear(&value);
    }
    // The variant was cleared after the last member, so this shows that the failing Next left
    // nothing in it that would have to be released.
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(members,
              (std::vector<std::wstring>{L"255", L"256", L"1,2,3", L"5,6,250:TEST BOOK,BLUE 02"}));
    EXPECT_FALSE(range->Next(static_cast<VARIANT*>(nullptr)));
}

TEST_F(TrueColorRangeTest, VariantIterationStopsWhenNoColourObjectCanBeMade) {
    auto range = Read(L"[1,2]");
    ASSERT_TRUE(range->InitNext());
    // Switched off after InitNext has succeeded and while 1 and 2 are still to come, so the false
    // from Next is due to the object that cannot be created and not to a lack of members.
    host_->SetColorClassRegistered(false);
    VARIANT value;
    VariantInit(&value);
    EXPECT_FALSE(range->Next(&value));
    EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST_F(TrueColorRangeTest, CopiesHoldTheSameMembers) {
    auto range = Read(L"[1,3], '1,2,3', 'TEST BOOK,RED 01'");
    OcTrueColorRange copy(*range);
    EXPECT_EQ(copy.GetColorTexts(), range->GetColorTexts());
    EXPECT_TRUE(copy == *range);
    EXPECT_EQ(Text(copy), Text(*range));
    OcTrueColorRange assigned;
    assigned = *range;
    EXPECT_TRUE(assigned == *range);
    // Changes the source after both copies were made. The copy must still count 5, three indexes
    // and two colour texts.
    range->Empty();
    EXPECT_EQ(copy.Count(), 5) << "the copy is independent";

    OcTrueColorRange empty;
    empty.Empty();
    OcTrueColorRange emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.IsEmpty());
    // The temporary range from Read lives until the end of this statement, long enough for the
    // copy. Neither the empty nor the entire set has members to copy, so the state itself has to
    // be carried over.
    OcTrueColorRange entireCopy(*Read(L"--"));
    EXPECT_TRUE(entireCopy.IsEntire());
}

TEST_F(TrueColorRangeTest, ArbitraryMember) {
    // Colour texts take precedence over indexes, and the first in sorted order is given: the first
    // row yields 1,2,3 although '4,5,6' was read before it. Without colour texts the lowest index
    // is given, 5 for "[5,7], 9".
    struct Case {
        const wchar_t* range;
        const wchar_t* member;
    } cases[] = {
        {L"[5,7], 9, '4,5,6', '1,2,3'", L"1,2,3"},
        {L"'TEST BOOK,RED 01'", kBookColor},
        {L"[5,7], 9", L"5"},
        {L"256", L"256"},
    };
    for (const Case& c : cases) {
        auto range = Read(c.range);
        // Starts with other content to show that the result replaces the text instead of being
        // appended to it. On failure, checked below, the text must stay untouched.
        std::wstring text = L"stale";
        EXPECT_TRUE(range->ArbitraryMember(text)) << Show(c.range);
        EXPECT_EQ(text, c.member) << Show(c.range);
        EXPECT_TRUE(range->IsMember(text)) << Show(c.range);
    }

    std::wstring text = L"unchanged";
    EXPECT_FALSE(Read(L"")->ArbitraryMember(text));
    EXPECT_EQ(text, L"unchanged");
}

TEST_F(TrueColorRangeTest, ArbitraryMemberOfTheEntireSetIsTheCurrentColour) {
    // The entire set stores no member to pick, so the answer comes from the current document and
    // can change between calls on an unchanged range.
    auto entire = Read(L"--");
    std::wstring text;
    ASSERT_TRUE(entire->ArbitraryMember(text));
    EXPECT_EQ(text, L"256") << "a fresh drawing draws by layer";
    host_->CurrentDocument()->Db().SetCurrentColor(Indexed(5));
    ASSERT_TRUE(entire->ArbitraryMember(text));
    EXPECT_EQ(text, L"5");
    // Without a document there is no current colour to ask for; the call still succeeds and gives
    // 0, by block, which is a member of the entire set.
    host_->SetNoCurrentDocument();
    ASSERT_TRUE(entire->ArbitraryMember(text));
    EXPECT_EQ(text, L"0");
    EXPECT_TRUE(entire->IsMember(text));
}

// ---- Derived classes -------------------------------------------------------------------

TEST_F(TrueColorRangeTest, InheritedInsertsClipAndAddBesideColourTexts) {
    Exposed range;
    // Needed before the inserts, because a new range is entire and ignores them. The index 300 is
    // then dropped, -5 to 2 is clipped to [0,2], and 250 to 999 to [250,256]; the colour text
    // stays beside them.
    range.FromString(L"'1,2,3'");
    range.insertSingleton(5);
    range.insertSingleton(300);
    range.insertInterval(-5, 2);
    range.insertInterval(250, 999);
    EXPECT_EQ(Text(range), L"[0,2], 5, [250,256], '1,2,3'");

    Exposed entire;
    entire.insertSingleton(5);
    EXPECT_TRUE(entire.IsEntire()) << "nothing is added to the entire set";

    // makeEntire returns a new range owned by the caller, and it must be of the true colour type.
    std::unique_ptr<OcTrueColorRange> made(range.makeEntire());
    EXPECT_TRUE(made->IsEntire());
    EXPECT_EQ(made->primitiveType(), OcPrimitiveType::kOcTrueColor);
}

// ---- Any text --------------------------------------------------------------------------

// Random texts made of items of the grammar, broken items and noise, with
// any separators: whatever is read writes a text that reads back as the same
// set, and counts and iteration agree.
TEST_F(TrueColorRangeTest, AnyTextReadsToASetThatRoundTrips) {
    const std::vector<std::wstring> items = {L"0",
                                             L"7",
                                             L"42",
                                             L"256",
                                             L"300",
                                             L"999",
                                             L"007",
                                             L"[1,5]",
                                             L"[ 4 , 9 ]",
                                             L"[250,300]",
                                             L"'9,8,7'",
                                             L"' 1, 2 ,3 '",
                                             L"'red'",
                                             L"'bylayer'",
                                             L"'[3,4]'",
                                             L"'TEST BOOK,RED 01'",
                                             L"'1,2,3:Book,Name'",
                                             L"'1,2,3:BOOK,NAME'",
                                             L"'[2' 9]",
                                             L"1,2,3"};
    // Items that end reading, and noise.
    const std::vector<std::wstring> broken = {L"[5,1]",
                                              L"1000",
                                              L"'x'",
                                              L"[",
                                              L"]",
                                              L"'",
                                              L"--",
                                              L"-",
                                              L"\u00e9",
                                              L"\u4e2d",
                                              L"99999999999999999999",
                                              L"[1,2",
                                              L"''"};
    // The empty separator lets neighbours run together: "7" followed by "42" is read as 742, so
    // the texts also hold items that are in neither list.
    const std::vector<std::wstring> separators = {L", ", L",", L" , ", L"", L",,", L"\t,"};
    // A fixed seed repeats the same texts on each run with the same standard library, so a failing
    // round can be reproduced.
    std::mt19937 random(20240521);
    std::uniform_int_distribution<std::size_t> pickItem(0, items.size() - 1);
    std::uniform_int_distribution<std::size_t> pickBroken(0, broken.size() - 1);
    std::uniform_int_distribution<std::size_t> pickSeparator(0, separators.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    // Reading ends at a broken item, so they are kept rare. At the mean length of six items, a
    // text has none with a chance of 0.95^6, about 74 percent.
    std::bernoulli_distribution breaks(0.05);
    int mixed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::wstring text;
        for (int n = length(random); n > 0; --n)
            text += (breaks(random) ? broken[pickBroken(random)] : items[pickItem(random)]) +
                    separators[pickSeparator(random)];
        auto range = Read(text);
        const std::wstring written = Text(*range);
        auto again = Read(written);
        ASSERT_TRUE(*again == *range) << Show(text) << " wrote " << Show(written);
        // Writing must be stable: the text read back is written again without any change, so the
        // written form is already normal.
        ASSERT_EQ(Text(*again), written) << Show(text);
        const int count = range->Count();
        // The count is -1 for the entire set, and InitNext refuses the empty one; neither can be
        // iterated, so both are passed over.
        if (count >= 0 && range->InitNext()) {
            EXPECT_EQ(static_cast<int>(Iterate(*range).size()), count) << Show(text);
        }
        if (!range->GetIntervals().empty() && !range->GetColorTexts().empty())
            ++mixed;
    }
    // The texts reach sets of both kinds of member, not just early failures.
    EXPECT_GT(mixed, 500);
}

TEST_F(TrueColorRangeTest, HostileTextsNeitherCrashNorHang) {
    // The number i is spread over red as i % 256 and green as i / 256, so no two texts are equal.
    // The last, 19999, gives '31,78,0'. The count of 20000 below depends on this, since duplicates
    // would be merged.
    std::wstring manyItems;
    for (int i = 0; i < 20000; ++i)
        manyItems += L"'" + std::to_wstring(i % 256) + L"," + std::to_wstring(i / 256) + L",0', ";
    // Long runs of a single grammar character, numbers far beyond any integer type, and characters
    // outside the grammar. The length 5 given with "1,\0,2" keeps the null character and what
    // follows it; without it the string would end at the null.
    const std::vector<std::wstring> texts = {
        std::wstring(100000, L'['),
        std::wstring(100000, L'\''),
        std::wstring(100000, L']'),
        std::wstring(100000, L','),
        std::wstring(100000, L'9'),
        L"[" + std::wstring(100000, L'1') + L",2]",
        L"'" + std::wstring(100000, L'[') + L"'",
        L"'[1" + std::wstring(100000, L' ') + L"' 5]",
        std::wstring(L"1,\0,2", 5),
        std::wstring(L"'\uFFFF") + wchar_t(0xD800) + L"\U0001F600', 5",
        L"\u00a0--\u3000",
        manyItems,
    };
    for (const std::wstring& text : texts) {
        auto range = Read(text);
        const std::wstring written = Text(*range);
        // No particular result is expected, only that the written text reads back as the same set.
        // The message gives the size, as the texts run to 100000 characters and more.
        EXPECT_TRUE(*Read(written) == *range) << text.size();
    }
    auto many = Read(manyItems);
    EXPECT_EQ(many->Count(), 20000);
}

// Distinct matters here: of two colour texts that differ only in case the first one read is kept,
// so shuffling such a pair could change the written text.
TEST_F(TrueColorRangeTest, TheReadingOrderOfDistinctItemsDoesNotMatter) {
    std::vector<std::wstring> items;
    // As 37 and 300 have no common factor, the single indexes run through 0 to 299 twice, and
    // those above 256 are dropped. The pair i % 7 and i % 200 repeats only after 1400 steps, so
    // the 600 colour texts are all different. The intervals overlap both each other and the single
    // indexes.
    for (int i = 0; i < 600; ++i) {
        items.push_back(std::to_wstring((i * 37) % 300));
        items.push_back(L"'" + std::to_wstring(i % 7) + L"," + std::to_wstring(i % 200) + L",0'");
        items.push_back(L"[" + std::to_wstring(i % 250) + L"," + std::to_wstring(i % 250 + 3) +
                        L"]");
    }
    const auto join = [](const std::vector<std::wstring>& list) {
        std::wstring text;
        for (const std::wstring& item : list)
            text += item + L", ";
        return text;
    };
    auto first = Read(join(items));
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        // Shuffles the list left by the round before, so the order moves further from the first
        // one each time. The seed is fixed to make a failure repeatable.
        std::shuffle(items.begin(), items.end(), random);
        auto shuffled = Read(join(items));
        EXPECT_TRUE(*shuffled == *first) << round;
        EXPECT_EQ(Text(*shuffled), Text(*first)) << round;
    }
    EXPECT_TRUE(std::is_sorted(first->GetColorTexts().begin(), first->GetColorTexts().end(),
                               [](const std::wstring& a, const std::wstring& b) {
                                   // The same order ignoring case that the range's lookup and
                                   // merging go by. Equal neighbours would pass is_sorted, so this
                                   // checks the order alone; the counts in the text table cover
                                   // duplicates.
                                   return kvoc::CompareNoCase(a, b) < 0;
                               }));
}

} // namespace
