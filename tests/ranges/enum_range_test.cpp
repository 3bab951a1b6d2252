/*
 * Checks enumeration ranges, which are sets of entries chosen from an enumeration by a text such
 * as "1,[3,5]". Most tests build an enumeration, read a text into a fresh range over it, and then
 * query the range, write it back as text or combine it with another. Hand-written tables and cases
 * come first, including ranges with no enumeration or one without entries. A randomized test then
 * compares the results with a plain model that keeps one mark per entry, and a last test feeds in
 * malformed and very long texts.
 */
#include "ranges/enum_range.h"

#include "tests/ranges/range_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Identifiers come out as "e", "ee", "eee" and so on, so the entry at index 1 is "ee". An empty
// list gives a count of 0, and the two data() pointers may then be null.
OcEnumType MakeEnum(const std::vector<std::int32_t>& values) {
    std::vector<std::wstring> identifiers;
    // Identifiers without digits, so that naming them reads no value.
    for (std::size_t i = 0; i < values.size(); ++i)
        identifiers.push_back(std::wstring(i + 1, L'e'));
    OcEnumType enumeration;
    enumeration.Set(values.data(), identifiers.data(), static_cast<int>(values.size()));
    return enumeration;
}

std::unique_ptr<OcEnumTypeRange> Read(const OcEnumType& enumeration, const std::wstring& text) {
    auto range = std::make_unique<OcEnumTypeRange>(enumeration);
    range->FromString(text);
    return range;
}

using kvoc::test::Text;

// Collects members from wherever the iteration stands, so the caller runs InitNext first. The 1000
// limit ends the loop, and lets the test fail normally, if Next never returns false.
std::vector<std::int32_t> Iterate(OcPrimitiveRange& range) {
    std::vector<std::int32_t> members;
    VARIANT value;
    VariantInit(&value);
    while (range.Next(&value) && members.size() < 1000) {
        EXPECT_EQ(value.vt, VT_I4);
        members.push_back(value.lVal);
    }
    return members;
}

// Asks with a VT_I4 value, the same type that Iterate expects Next to deliver.
bool Member(OcPrimitiveRange& range, std::int32_t v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = v;
    return range.IsMember(&value);
}

// Over the entries 1, 2, 3, 5, the text "[2,4]" keeps 2 and 3, since 4 is no entry. Listing every
// entry in any order is written as "--". Because a value's text runs on, "3]" still reads 3, while
// in "1,]" the bracket starts an item of its own and empties the range.
TEST(EnumRange, ReadsMemberListsOverItsEntries) {
    const OcEnumType values = MakeEnum({1, 2, 3, 5});
    struct Row {
        const wchar_t* text;
        const wchar_t* written;
        int count;
    } rows[] = {
        {L"1,[3,5]", L"1, 3, 5", 3},
        {L"1, [3,5]", L"1, 3, 5", 3},
        {L"[2,4]", L"2, 3", 2}, // both bounds belong to the interval
        {L"[4,4]", L"", 0},
        {L"[5,2]", L"", 0}, // reversed interval: empty
        {L"4", L"", 0},     // no entry has the value
        {L"", L"", 0},
        {L"--", L"--", 4},
        {L" -- ", L"--", 4},
        {L"e, ee", L"", 0}, // identifiers are not read
        {L"5,3,2,1", L"--", 4},
        {L"1,2,3,5,7", L"--", 4},
        {L"1,]", L"", 0}, // a "]" empties even after members
        {L"1,2,[3", L"", 0},
        {L"[-10,10]", L"--", 4},
        {L"3]", L"3", 1},
        {L"one 1, two 2", L"1, 2", 2},
        {L"one 1 two 2", L"1", 1}, // a value's text runs to the next "," or "["
    };
    for (const Row& r : rows) {
        auto range = Read(values, r.text);
        EXPECT_EQ(Text(*range), r.written) << r.text;
        EXPECT_EQ(range->Count(), r.count) << r.text;
        // What a range writes must read back as an equal range. This works as a check because the
        // entries have distinct values; with duplicates, a single value would select just one of
        // them.
        auto again = Read(values, Text(*range));
        EXPECT_TRUE(*again == *range) << r.text;
    }
}

// Two entries share the value 7. The text "7" selects one of them, while "[7,7]" selects both, so
// the counts are 1 and 2 although both ranges hold the same value.
TEST(EnumRange, MembersAreEntriesNotValues) {
    const OcEnumType twins = MakeEnum({7, 7});
    auto single = Read(twins, L"7");
    EXPECT_EQ(single->Count(), 1);
    EXPECT_FALSE(single->IsEntire());
    EXPECT_EQ(Text(*single), L"7");
    EXPECT_TRUE(Member(*single, 7));

    auto interval = Read(twins, L"[7,7]");
    EXPECT_EQ(interval->Count(), 2);
    EXPECT_TRUE(interval->IsEntire());
    // Equality and containment go by entries: one of the two sevens is contained in both, but not
    // the other way round.
    EXPECT_FALSE(*single == *interval);
    EXPECT_TRUE(*single <= *interval);
    EXPECT_FALSE(*interval <= *single);
}

TEST(EnumRange, MembershipAndText) {
    const OcEnumType values = MakeEnum({1, 2, 3, 5});
    auto range = Read(values, L"2,5");
    EXPECT_TRUE(Member(*range, 2));
    EXPECT_TRUE(Member(*range, 5));
    EXPECT_FALSE(Member(*range, 3));
    EXPECT_FALSE(Member(*range, 4));
    VARIANT text;
    VariantInit(&text);
    // The number 2 is a member, yet as VT_I2 it is refused: the variant's type has to match as
    // well as its value.
    text.vt = VT_I2;
    text.iVal = 2;
    EXPECT_FALSE(range->IsMember(&text));

    // Asked twice so that a first query which disturbed the range would show in the second.
    EXPECT_TRUE(range->IsMember(std::wstring(L"2")));
    EXPECT_TRUE(range->IsMember(std::wstring(L"2")));
    EXPECT_FALSE(range->IsMember(std::wstring(L"3")));
    // "ee" is the identifier of the entry 2, which is a member, but membership by text goes by
    // value.
    EXPECT_FALSE(range->IsMember(std::wstring(L"ee")));
    ASSERT_NE(range->GetEnumType(), nullptr);
    EXPECT_TRUE(*range->GetEnumType() == values); // the text form left it intact

    // Even the entire range holds just the enumeration's entries, so 4 is outside it.
    auto entire = Read(values, L"--");
    EXPECT_TRUE(Member(*entire, 1));
    EXPECT_FALSE(Member(*entire, 4));
    auto empty = Read(values, L"");
    EXPECT_FALSE(Member(*empty, 1));
}

// The enumerations are separate objects, so equality has to rest on their contents. The order in
// the text doesn't matter either: "1,3" equals "3,1".
TEST(EnumRange, ComparesIntersectsAcrossSeparateRanges) {
    const OcEnumType values = MakeEnum({1, 2, 3, 5});
    const OcEnumType same = MakeEnum({1, 2, 3, 5});
    const OcEnumType other = MakeEnum({1, 2, 3, 6});
    auto a = Read(values, L"1,3");
    auto b = Read(same, L"3,1");
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(*a <= *b);

    auto entire = Read(values, L"--");
    // The product is a new range that the caller owns, hence the unique_ptr.
    std::unique_ptr<OcPrimitiveRange> product(*a * *entire);
    EXPECT_EQ(Text(*product), L"1, 3");
    // The right operand is a temporary that ends with this statement, so the product has to stand
    // on its own when it is checked below.
    std::unique_ptr<OcPrimitiveRange> both(*entire * *Read(same, L"--"));
    EXPECT_TRUE(both->IsEntire());
    std::unique_ptr<OcPrimitiveRange> overlap(*a * *Read(values, L"3,5"));
    EXPECT_EQ(Text(*overlap), L"3");
    std::unique_ptr<OcPrimitiveRange> none(*a * *Read(values, L"2,5"));
    EXPECT_TRUE(none->IsEmpty());
    std::unique_ptr<OcPrimitiveRange> withEmpty(*a * *Read(values, L""));
    EXPECT_TRUE(withEmpty->IsEmpty());

    // Different enumerations: never equal or contained; the product is empty.
    auto foreign = Read(other, L"1,3");
    EXPECT_FALSE(*a == *foreign);
    EXPECT_FALSE(*a <= *foreign);
    // Having no members is not enough to be contained: the enumerations must match first.
    EXPECT_FALSE(*Read(values, L"") <= *foreign);
    std::unique_ptr<OcPrimitiveRange> mixed(*a * *foreign);
    EXPECT_EQ(mixed->primitiveType(), OcPrimitiveType::kOcEnumType);
    EXPECT_TRUE(mixed->IsEmpty());

    // Each row gives two texts, whether the ranges are equal and whether the first lies within the
    // second.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal, aInB;
    } cases[] = {
        {L"", L"", true, true},         {L"", L"1", false, true},
        {L"1", L"", false, false},      {L"--", L"1", false, false},
        {L"1", L"--", false, true},     {L"--", L"1,2,3,5", true, true},
        {L"1,2", L"1,3", false, false}, {L"2", L"1,2", false, true},
    };
    for (const Case& c : cases) {
        auto x = Read(values, c.a);
        auto y = Read(same, c.b);
        EXPECT_EQ(*x == *y, c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(*x <= *y, c.aInB) << c.a << " <= " << c.b;
        // The reversed operator with swapped operands asks the same question, so it shares the
        // expected value.
        EXPECT_EQ(*y >= *x, c.aInB) << c.b << " >= " << c.a;
    }
}

// The entries stand as 5, 1, 3, so "3,5" yields 5 and then 3: neither the order of the text nor
// numeric order.
TEST(EnumRange, IteratesInEntryOrder) {
    const OcEnumType values = MakeEnum({5, 1, 3});
    auto range = Read(values, L"3,5");
    EXPECT_FALSE(range->Next(nullptr));
    VARIANT value;
    VariantInit(&value);
    EXPECT_FALSE(range->Next(&value)); // before InitNext
    ASSERT_TRUE(range->InitNext());
    EXPECT_EQ(Iterate(*range), (std::vector<std::int32_t>{5, 3}));
    // A finished iteration stays finished until InitNext is called again.
    EXPECT_TRUE(Iterate(*range).empty());

    auto empty = Read(values, L"");
    // InitNext succeeds on an empty range and the first Next ends it; it fails only where there is
    // no enumeration, as WithoutAnEnumeration shows.
    ASSERT_TRUE(empty->InitNext());
    EXPECT_TRUE(Iterate(*empty).empty());

    std::wstring text = L"unchanged";
    // The arbitrary member is the first one in entry order, here 5, and the previous text is
    // replaced. On failure the text keeps its old content.
    EXPECT_TRUE(range->ArbitraryMember(text));
    EXPECT_EQ(text, L"5");
    EXPECT_TRUE(Read(values, L"--")->ArbitraryMember(text));
    EXPECT_EQ(text, L"5");
    EXPECT_TRUE(Read(values, L"1")->ArbitraryMember(text));
    EXPECT_EQ(text, L"1");
    text = L"unchanged";
    EXPECT_FALSE(empty->ArbitraryMember(text));
    EXPECT_EQ(text, L"unchanged");
}

// With no enumeration a range is neither empty nor entire, and its count is -1 rather than 0.
TEST(EnumRange, WithoutAnEnumeration) {
    OcEnumTypeRange range;
    EXPECT_EQ(range.primitiveType(), OcPrimitiveType::kOcEnumType);
    EXPECT_FALSE(range.IsEmpty());
    EXPECT_FALSE(range.IsEntire());
    EXPECT_EQ(range.Count(), -1);
    // These three calls must leave the range as it was, which the checks after them confirm.
    range.FromString(L"1");
    range.Empty();
    range.Entire();
    EXPECT_EQ(Text(range), L"");
    EXPECT_FALSE(range.InitNext());
    EXPECT_FALSE(Member(range, 1));
    EXPECT_FALSE(range.IsMember(std::wstring(L"1")));
    std::wstring text = L"unchanged";
    EXPECT_FALSE(range.ArbitraryMember(text));
    EXPECT_EQ(text, L"unchanged");
    OcEnumTypeRange other;
    // Two ranges without an enumeration don't count as equal, although nothing tells them apart.
    EXPECT_FALSE(range == other);
    std::unique_ptr<OcPrimitiveRange> product(range * other);
    EXPECT_EQ(static_cast<OcEnumTypeRange&>(*product).GetEnumType(), nullptr);
}

// With no entries, having none and having all are the same state, so both queries hold. The text
// is then "" and not "--".
TEST(EnumRange, WithAnEmptyEnumeration) {
    const OcEnumType none = MakeEnum({});
    OcEnumTypeRange range(none);
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(range.IsEntire());
    EXPECT_EQ(range.Count(), 0);
    EXPECT_EQ(Text(range), L"");
    range.FromString(L"[1,5]");
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(range.IsEntire());
    std::wstring text = L"unchanged";
    EXPECT_FALSE(range.ArbitraryMember(text));
    EXPECT_TRUE(range == *std::make_unique<OcEnumTypeRange>(none));
}

TEST(EnumRange, CopySetAndAssign) {
    const OcEnumType values = MakeEnum({1, 2, 3});
    auto source = Read(values, L"2");
    OcEnumTypeRange copy(*source);
    EXPECT_TRUE(copy == *source);
    // The copy holds an enumeration object of its own, so changing one range leaves the other
    // alone.
    EXPECT_NE(copy.GetEnumType(), source->GetEnumType());

    OcEnumTypeRange assigned;
    assigned = *source;
    EXPECT_EQ(Text(assigned), L"2");
    // Assigning from a range without an enumeration also drops the one the target had.
    assigned = OcEnumTypeRange();
    EXPECT_EQ(assigned.GetEnumType(), nullptr);

    // Set swaps the enumeration and selects all of the new one; the earlier selection of 2 is not
    // carried over.
    copy.Set(MakeEnum({9}));
    EXPECT_TRUE(copy.IsEntire());
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(Text(*source), L"2");
}

// ---- Lighter differential test ----------------------------------------------

TEST(EnumRange, AgreesWithAMarkModel) {
    // The fixed seed repeats the same rounds on each run with a given library. Up to 8 entries
    // draw from just 18 values, so duplicates can occur, as can an enumeration with no entries.
    std::mt19937 random(99);
    std::uniform_int_distribution<int> entries(0, 8), value(-5, 12), items(0, 6), pick(0, 3),
        width(0, 4);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::int32_t> values(static_cast<std::size_t>(entries(random)));
        for (auto& v : values)
            v = value(random);
        const OcEnumType enumeration = MakeEnum(values);

        // Builds a random text and, item by item, the marks that it should produce. With entries
        // 7, 2, 7, the item "7" marks index 0 and "[6,8]" marks indexes 0 and 2.
        auto readRandom = [&](std::vector<bool>& marks) {
            marks.assign(values.size(), false);
            std::wstring text;
            for (int n = items(random); n > 0; --n) {
                if (!text.empty())
                    text += L", ";
                const int low = value(random);
                if (pick(random) == 0) {
                    // The width is never negative, so no interval here is reversed.
                    const int high = low + width(random);
                    text += L"[" + std::to_wstring(low) + L"," + std::to_wstring(high) + L"]";
                    for (std::size_t i = 0; i < values.size(); ++i) {
                        if (values[i] >= low && values[i] <= high)
                            marks[i] = true;
                    }
                } else {
                    text += std::to_wstring(low);
                    for (std::size_t i = 0; i < values.size(); ++i) {
                        // A single value marks the first entry that has it and stops, unlike an
                        // interval.
                        if (values[i] == low) {
                            marks[i] = true;
                            break;
                        }
                    }
                }
            }
            return Read(enumeration, text);
        };
        std::vector<bool> ma, mb;
        auto a = readRandom(ma);
        auto b = readRandom(mb);

        std::vector<std::int32_t> expected;
        int count = 0;
        bool aInB = true;
        std::vector<bool> common(values.size());
        // Derives the expected results from the marks. With a = 1,1,0 and b = 1,0,1 the count is
        // 2, a is not within b, and the product keeps only index 0.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (ma[i]) {
                expected.push_back(values[i]);
                ++count;
            }
            if (ma[i] && !mb[i])
                aInB = false;
            common[i] = ma[i] && mb[i];
        }
        EXPECT_EQ(a->Count(), count) << round;
        EXPECT_EQ(a->IsEmpty(), count == 0) << round;
        EXPECT_EQ(a->IsEntire(), count == static_cast<int>(values.size())) << round;
        ASSERT_TRUE(a->InitNext());
        EXPECT_EQ(Iterate(*a), expected) << round;
        // Compares marks and not values, so two ranges that chose different entries with equal
        // values count as different.
        EXPECT_EQ(*a == *b, ma == mb) << round;
        EXPECT_EQ(*a <= *b, aInB) << round;
        std::unique_ptr<OcPrimitiveRange> product(*a * *b);
        std::vector<std::int32_t> both;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (common[i])
                both.push_back(values[i]);
        }
        ASSERT_TRUE(product->InitNext());
        EXPECT_EQ(Iterate(*product), both) << round;
    }
}

TEST(EnumRange, SurvivesAnyText) {
    const OcEnumType values = MakeEnum({1, 2, 3, 2147483647, -2147483647 - 1});
    // The string with an embedded null passes its length, 3, because it would otherwise end at the
    // null. Its literal is split so that the 2 isn't read as part of the octal escape.
    std::vector<std::wstring> texts = {
        std::wstring(100000, L'['),
        std::wstring(100000, L']'),
        std::wstring(100000, L'-'),
        L"[-99999999999999,99999999999999]",
        L"\u00e9\u4e2d\U0001F600 1 \u3000[2,\u00a03]",
        L"[[1,2]]",
        L"[1,2][",
        std::wstring(L"1\0"
                     L"2",
                     3),
    };
    std::wstring many;
    for (int i = 0; i < 100000; ++i)
        many += L"[-5,5],";
    texts.push_back(many);
    std::mt19937 random(3);
    // Mostly brackets, digits and separators, so that short random texts often come close to valid
    // syntax.
    const std::wstring alphabet = L"[]0123456789-, x\u00e9";
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1), length(0, 30);
    for (int i = 0; i < 2000; ++i) {
        std::wstring text;
        for (std::size_t n = length(random); n > 0; --n)
            text += alphabet[letter(random)];
        texts.push_back(text);
    }
    // No particular result is expected of these texts, only that writing the range and reading it
    // again gives an equal one.
    for (const std::wstring& text : texts) {
        auto range = Read(values, text);
        auto again = Read(values, Text(*range));
        EXPECT_TRUE(*again == *range) << text.substr(0, 40);
    }
    // Both bounds lie far outside 32 bits, and the entries include the smallest and largest 32-bit
    // values. All five must be found, so the bounds may not wrap around.
    EXPECT_EQ(Read(values, L"[-99999999999999,99999999999999]")->Count(), 5);
}

} // namespace
