/*
 * Checks, with GoogleTest, how a member-list text is split into single values and intervals, and
 * how ranges made for a primitive type behave. The scanner half runs small reader lambdas over
 * tables of texts and turns the outcome into one string, so that a mismatch shows the whole
 * result. The range half gets its objects from the factory as raw pointers, puts them straight
 * into a Range that frees them, and compares them through their text form and operators. A failed
 * scan and an empty list are different results throughout, as are a null range and an empty one.
 */
#include "ranges/primitive_range.h"

#include "platform/number_text.h"
#include "ranges/enum_range.h"
#include "ranges/member_list_scanner.h"
#include "tests/ranges/range_text.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Types = OcPrimitiveType::Types;
using Range = std::unique_ptr<OcPrimitiveRange>;

// Set gets two parallel arrays and one count, so identifiers is sized from values. The members
// share the identifier "id", which means tests can tell them apart by value alone.
OcEnumType MakeEnum(const std::vector<std::int32_t>& values) {
    std::vector<std::wstring> identifiers(values.size(), L"id");
    OcEnumType enumeration;
    enumeration.Set(values.data(), identifiers.data(), static_cast<int>(values.size()));
    return enumeration;
}

using kvoc::test::Text;

// ---- The member-list scanner ------------------------------------------------

using Items = std::vector<kvoc::MemberItem<std::int32_t>>;

// Gives no value for a syntax error and an empty list for a text without items, such as "abc".
// Callers have to keep the two apart.
std::optional<Items> ScanIntegers(std::wstring_view text) {
    return kvoc::ScanMemberList(text, kvoc::kIntegerStartSet, kvoc::ReadInt32Item);
}

// Renders a scan as one comparable string: "error" for a refused text, "" for no items, otherwise
// the items separated by blanks. The interval flag picks the form, so [4,4] and 4 stay different
// although both have a low of 4.
std::wstring Describe(const std::optional<Items>& items) {
    if (!items)
        return L"error";
    std::wstring text;
    for (const auto& item : *items) {
        if (!text.empty())
            text += L" ";
        text += item.interval
                    ? L"[" + std::to_wstring(item.low) + L"," + std::to_wstring(item.high) + L"]"
                    : std::to_wstring(item.low);
    }
    return text;
}

// Characters outside the start set are skipped, and one inside it opens an item. "a5b,c6" skips
// "a", reads "5b" as 5, skips "c" and reads 6. "]" belongs to the start set, so a stray one opens
// an item and is refused, as after "[1,2]" in "[1,2]]"; in "5]" it is just part of the single
// value's text. In "[1,2,3]" the high bound's text is "2,3", which reads as 2.
TEST(MemberListScanner, SplitsItems) {
    struct Case {
        const wchar_t* text;
        const wchar_t* items;
    } cases[] = {
        {L"", L""},
        {L"1,2,3", L"1 2 3"},
        {L"1, 2,  3", L"1 2 3"},
        {L"[1,5],9", L"[1,5] 9"},
        {L"[ 1 , 5 ]", L"[1,5]"},
        {L"[4,4]", L"[4,4]"},   // kept apart from the single value 4
        {L"[5,1]", L"[5,1]"},   // reversed intervals are the caller's to judge
        {L"[1,2,3]", L"[1,2]"}, // the high bound is the text up to the first "]"
        {L"[10,20]", L"[10,20]"},
        {L"[1,22]", L"[1,22]"},
        {L"5]", L"5"}, // a single value runs to "," or "["
        {L"3[4,5]", L"3 [4,5]"},
        {L"[1,2]3", L"[1,2] 3"},
        {L"abc", L""},
        {L"a5b,c6", L"5 6"},
        {L"-", L"0"},
        {L"-7", L"-7"},
        {L"--5", L"0"},
        {L"]", L"error"},
        {L"1,]", L"error"},
        {L"[", L"error"},
        {L"[1,]", L"error"},    // "]" before offset 4
        {L"[,12]", L"error"},   // "," before offset 2
        {L"[12]3,4", L"error"}, // "]" before ","
        {L"[1 2]", L"error"},   // no ","
        {L"[1,2", L"error"},    // no "]"
        {L"[1,2]]", L"error"},
    };
    // The offending text is streamed into the failure message, because the rows share one
    // assertion.
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ScanIntegers(c.text)), c.items) << c.text;
    }
}

TEST(MemberListScanner, TakesItsStartSetAndReader) {
    // A reader of doubles with the real start set reads ".5" and "e3".
    const auto reals =
        kvoc::ScanMemberList(std::wstring_view(L"x.5, [1e3,2.5e3]"), L"[]0123456789-e.",
                             [](std::wstring_view s) { return kvoc::ParseReal(s); });
    // These two must stop the test on failure, since the lines below dereference the optional and
    // index two items.
    ASSERT_TRUE(reals);
    ASSERT_EQ(reals->size(), 2u);
    EXPECT_EQ((*reals)[0].low, 0.5);
    EXPECT_EQ((*reals)[1].low, 1000.0);
    EXPECT_EQ((*reals)[1].high, 2500.0);

    // The reader sees each item trimmed.
    std::vector<std::wstring> seen;
    (void)kvoc::ScanMemberList(std::wstring_view(L" 1 ,[ 2 , 3 ]"), kvoc::kIntegerStartSet,
                               [&seen](std::wstring_view s) {
                                   // The view points into the scanned text, so a copy is stored.
                                   // The order of the copies also shows that an interval's low
                                   // bound is read before its high bound.
                                   seen.emplace_back(s);
                                   return 0;
                               });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"1", L"2", L"3"}));
}

TEST(MemberListScanner, ReadsNamedValuesWhereAnItemMayStart) {
    // Returns how many characters it took from the front of rest. Zero means the text there is not
    // a name and ordinary scanning goes on; value is set just when something was taken.
    const auto readName = [](std::wstring_view rest, std::int32_t& value) -> std::size_t {
        // substr cuts the count to what is left, so a rest shorter than four characters compares
        // unequal instead of failing.
        if (rest.substr(0, 4) != L"NAME")
            return 0;
        value = -1;
        return 4;
    };
    const auto reader = [](std::wstring_view s) { return kvoc::ParseInt32(s); };
    struct Case {
        const wchar_t* text;
        const wchar_t* items;
    } cases[] = {
        {L"NAME", L"-1"},      {L"NAME, 5", L"-1 5"},
        {L"5, NAME", L"5 -1"}, {L" ,, NAME,NAME", L"-1 -1"},
        {L"xNAME", L""},   // only where the next item is looked for
        {L"5 NAME", L"5"}, // inside a single value's text
        {L"NAME]", L"error"},
    };
    // Blanks and commas are passed over before a name is tried, hence two names in " ,,
    // NAME,NAME". In "NAME]" the name takes four characters, then "]" opens the next item and
    // refuses the whole text.
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(kvoc::ScanMemberList(std::wstring_view(c.text), kvoc::kIntegerStartSet,
                                                reader, readName)),
                  c.items)
            << c.text;
    }
}

TEST(MemberListScanner, StopsAtAnUnclosedBracketAnywhere) {
    // A text with a "[" and no "]" ends reading at once, wherever it is.
    std::wstring text;
    // Builds 200000 valid single values. The lone "[" after them still turns the whole result into
    // an error, so no partial list comes back.
    for (int i = 0; i < 200000; ++i)
        text += L"1,";
    text += L"[";
    EXPECT_FALSE(ScanIntegers(text));
    // The 200000 characters outside the start set are skipped without producing items, leaving
    // just the 7.
    EXPECT_EQ(ScanIntegers(std::wstring(200000, L'x') + L"7")->size(), 1u);
}

TEST(MemberListScanner, ARefusedBoundEndsReading) {
    // A reader returning an optional refuses with none, like a syntax error.
    const auto digitsOnly = [](std::wstring_view s) -> std::optional<std::int32_t> {
        // The empty check is needed: find_first_not_of finds nothing in an empty text, which would
        // then pass for all digits.
        if (s.empty() || s.find_first_not_of(L"0123456789") != std::wstring_view::npos)
            return std::nullopt;
        return kvoc::ParseInt32(s);
    };
    // "-" is in the start set, so "-2" is taken as an item and reaches the reader, which refuses
    // it. Valid items before the refusal are dropped with it, as in "1,[2,3],-".
    struct Case {
        const wchar_t* text;
        const wchar_t* items;
    } cases[] = {
        {L"1, [2,3]", L"1 [2,3]"}, {L"1,-2", L"error"}, // a single value
        {L"[2,-3]", L"error"},                          // a high bound
        {L"[-2,3]", L"error"},                          // a low bound
        {L"1,[2,3],-", L"error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(kvoc::ScanMemberList(std::wstring_view(c.text), kvoc::kIntegerStartSet,
                                                digitsOnly)),
                  c.items)
            << c.text;
    }
}

// Every item ForEachMember hands out, the bounds as the reader saw them, and
// whether the text was read to its end.
struct SeenItems {
    // Single values appear as <low> and intervals as <low|high>, in the order in which they were
    // handed out.
    std::wstring items;
    bool complete;
};

// Runs ForEachMember with bounds left as text, so that a test sees exactly which characters belong
// to each bound. Two words steer it: a bound "bad" is refused by the reader, and an item whose low
// is "stop" is refused by the item callback.
template <class ReadOther = kvoc::NoOtherItems>
SeenItems ReadWith(std::wstring_view text, const kvoc::MemberListSyntax& syntax,
                   ReadOther readOther = {}) {
    SeenItems seen{L"", false};
    // The returned views still point into text, which therefore has to outlive the call. The item
    // callback copies them into seen.
    const auto readBound = [](std::wstring_view s) -> std::optional<std::wstring_view> {
        if (s == L"bad")
            return std::nullopt;
        return s;
    };
    // The item is appended before the verdict is returned, so a refused "stop" still shows in
    // items, while a refused "bad" does not get this far.
    const auto onItem = [&seen](const kvoc::MemberItem<std::wstring_view>& item) {
        seen.items += L"<";
        seen.items += item.low;
        if (item.interval) {
            seen.items += L"|";
            seen.items += item.high;
        }
        seen.items += L">";
        return item.low != L"stop";
    };
    seen.complete = kvoc::ForEachMember(text, syntax, readBound, onItem, readOther);
    return seen;
}

TEST(MemberListScanner, FreeFormListsTakeEveryCharacterButBlanksAndCommas) {
    // The units-aware real lists: any other character starts an item, which
    // runs to "," or "[".
    const kvoc::MemberListSyntax units{kvoc::CharSet::AllBut(L","), kvoc::CharSet(L",[")};
    // The true-colour lists: a single value runs to "," only.
    const kvoc::MemberListSyntax colours{kvoc::CharSet::AllBut(L","), kvoc::CharSet(L",")};
    // The syntaxes differ in where a single value ends. For "5[1,2]", the first ends 5 at "[" and
    // then reads the interval 1 to 2; the second runs on to the comma, giving "5[1" and then "2]".
    struct Case {
        // Points at one of the two local syntaxes above, which live until the loop is done.
        const kvoc::MemberListSyntax* syntax;
        const wchar_t* text;
        const wchar_t* items;
        bool complete;
    } cases[] = {
        {&units, L" 1'-6\" , ,[2 ft , 3 ft]", L"<1'-6\"><2 ft|3 ft>", true},
        {&units, L"\u00B0x", L"<\u00B0x>", true}, // beyond ASCII too
        {&units, L"a\u3000,b", L"<a><b>", true},  // white space beyond ASCII is skipped
        {&units, L"5[1,2]", L"<5><1|2>", true},
        {&colours, L"5[1,2]", L"<5[1><2]>", true},    // "[" and "]" inside single values
        {&units, L"1, bad, 3", L"<1>", false},        // refused bound: items before it stay out
        {&units, L"1, stop, 3", L"<1><stop>", false}, // refused item
        {&units, L"1, ]", L"<1>", false},
        {&units, L"[1,]", L"", false},
    };
    for (const Case& c : cases) {
        const SeenItems seen = ReadWith(c.text, *c.syntax);
        EXPECT_EQ(seen.items, c.items) << c.text;
        EXPECT_EQ(seen.complete, c.complete) << c.text;
    }
}

TEST(MemberListScanner, AnItemReaderTakesItsOwnItemsOrRefusesTheText) {
    const kvoc::MemberListSyntax colours{kvoc::CharSet::AllBut(L","), kvoc::CharSet(L",")};
    // Quoted items are taken whole; an unclosed quote refuses the text.
    std::vector<std::wstring> quoted;
    // The result has three meanings: zero leaves the text to ordinary scanning, a positive count
    // is the length taken, and no value refuses the whole text. The plain 0 below converts to an
    // optional that holds zero, which is not the same as nullopt.
    const auto readQuoted = [&quoted](std::wstring_view rest) -> std::optional<std::size_t> {
        // The empty check has to come first, as front() on an empty view is undefined.
        if (rest.empty() || rest.front() != L'\'')
            return 0;
        const std::size_t close = rest.find(L'\'', 1);
        if (close == std::wstring_view::npos)
            return std::nullopt;
        quoted.emplace_back(rest.substr(1, close - 1));
        // The count covers both quotes. For "'a, b'" the closing quote is at offset 5, the content
        // is the 4 characters from offset 1, and 6 are taken.
        return close + 1;
    };
    const SeenItems read = ReadWith(L"1, 'a, b' ,, [2,3] 'c'", colours, readQuoted);
    // Quoted items go to quoted and bypass the item callback, so they are missing here. The comma
    // inside "a, b" does not split it, and 'c' is found after "]" with no comma between.
    EXPECT_EQ(read.items, L"<1><2|3>");
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(quoted, (std::vector<std::wstring>{L"a, b", L"c"}));

    // The lambda holds quoted by reference, so results of the first read would otherwise remain.
    // In the second read, item 1 has already been handed out when the unclosed quote ends it.
    quoted.clear();
    const SeenItems unclosed = ReadWith(L"1, 'a, 2", colours, readQuoted);
    EXPECT_EQ(unclosed.items, L"<1>");
    EXPECT_FALSE(unclosed.complete);
    EXPECT_TRUE(quoted.empty());
}

TEST(MemberListScanner, TheIntegerReaderIsTheStandardConversion) {
    // The reader's own path for plain digits must give what ParseInt32 does.
    for (const wchar_t* text :
         {L"0",           L"-0",          L"7",           L"00012",      L"123456789",
          L"-123456789",  L"999999999",   L"1234567890",  L"2147483647", L"2147483648",
          L"-2147483648", L"-2147483649", L"99999999999", L"",           L"-",
          L"--5",         L"+5",          L"12a",         L"1 2",        L"\u0663",
          L"-x"}) {
        // Both sides are computed, so this pins their agreement and not a particular result for
        // text that is malformed or does not fit 32 bits, such as 2147483648.
        EXPECT_EQ(kvoc::ReadInt32Item(text), kvoc::ParseInt32(text)) << text;
    }
}

// ---- The factory ------------------------------------------------------------

// Every type that has a range class, by number.
const std::vector<Types>& RangedTypes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A type added here is also checked by the factory test below.
    static const std::vector<Types> types = {
        Types::kOcNumericR8,
        Types::kOcNumericI4,
        Types::kOc3dPoint,
        Types::kOcBool,
        Types::kOcText,
        Types::kOcNumUserdefAngle,
        Types::kOcNumUserdefLength,
        Types::kOcNumUserdefNoUnits,
        Types::kOcNumericArea,
        Types::kOcLayer,
        Types::kOcLinetype,
        Types::kOcTextstyle,
        Types::kOcPlotstyle,
        Types::kOcLineWeight,
        Types::kOcEnumType,
        Types::kOcColor,
        Types::kOcDynamicList,
        Types::kOcDimstyle,
        Types::kOcHyperlink,
        Types::kOcTrueColor,
    };
    return types;
}

TEST(RangeFactory, MakesAnEntireRangeOfEveryType) {
    OcEnumType enumeration = MakeEnum({1, 2});
    for (Types type : RangedTypes()) {
        // The enumeration is passed for every type to keep the loop uniform; kOcEnumType is the
        // one that gets no range without it, as the next test shows.
        Range range(OcPrimitiveRange::MakeRange(type, &enumeration));
        ASSERT_NE(range, nullptr) << type;
        EXPECT_EQ(range->primitiveType(), type) << type;
        EXPECT_TRUE(range->IsEntire()) << type;
        EXPECT_EQ(Text(*range), L"--") << type;
    }
}

TEST(RangeFactory, MakesNothingForTypesWithoutARange) {
    OcEnumType enumeration = MakeEnum({1});
    for (int number : {0, 18, 22, -1, 1000}) {
        const auto type = static_cast<Types>(number);
        // Wrapping the result in a Range frees it should the factory return an object after all.
        EXPECT_EQ(Range(OcPrimitiveRange::MakeRange(type, &enumeration)), nullptr) << number;
        EXPECT_EQ(Range(OcPrimitiveRange::MakeRangeFromString(type, &enumeration, L"1")), nullptr)
            << number;
    }
    // An enumeration range needs its enumeration even when the text "--" asks for everything.
    EXPECT_EQ(Range(OcPrimitiveRange::MakeRange(Types::kOcEnumType, nullptr)), nullptr);
    EXPECT_EQ(Range(OcPrimitiveRange::MakeRangeFromString(Types::kOcEnumType, nullptr, L"--")),
              nullptr);
}

TEST(RangeFactory, ReadsTheTextIntoTheNewRange) {
    Range entire(OcPrimitiveRange::MakeRangeFromString(Types::kOcNumericI4, nullptr, L"--"));
    ASSERT_NE(entire, nullptr);
    EXPECT_TRUE(entire->IsEntire());
    // An empty text is valid input: it gives a real range with no members, not null.
    Range empty(OcPrimitiveRange::MakeRangeFromString(Types::kOcNumericI4, nullptr, L""));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsEmpty());
    Range some(OcPrimitiveRange::MakeRangeFromString(Types::kOcColor, nullptr, L"3,1,2"));
    // Members come out sorted and joined: 3, 1 and 2 become one interval.
    EXPECT_EQ(Text(*some), L"[1,3]");

    // The enumeration range takes its own copy of the enumeration.
    auto enumeration = std::make_unique<OcEnumType>(MakeEnum({4, 5}));
    Range members(
        OcPrimitiveRange::MakeRangeFromString(Types::kOcEnumType, enumeration.get(), L"5"));
    // The source is destroyed before the range is used. A range that kept the caller's pointer
    // would read freed memory in the checks below.
    enumeration.reset();
    EXPECT_EQ(Text(*members), L"5");
    EXPECT_EQ(members->Count(), 1);
}

// ---- Shared operations -------------------------------------------------------

TEST(RangeCore, IsMemberReadsTheTextWithTheValueType) {
    // The value text must first be accepted by the value type, and then lie in the range. That is
    // why "+3", "" and the colour 300 are not members even of the entire range "--", while "3abc"
    // is read as 3 and found in [1,5].
    struct Case {
        Types type;
        const wchar_t* range;
        const wchar_t* value;
        bool member;
    } cases[] = {
        {Types::kOcNumericI4, L"[1,5]", L"3", true},
        {Types::kOcNumericI4, L"[1,5]", L"3abc", true},
        {Types::kOcNumericI4, L"[1,5]", L"6", false},
        {Types::kOcNumericI4, L"[1,5]", L"0x3", false}, // refused by the type
        {Types::kOcNumericI4, L"--", L"+3", false},     // refused by the type
        {Types::kOcNumericI4, L"--", L"", false},
        {Types::kOcColor, L"--", L"300", false},
        {Types::kOcColor, L"[1,5]", L"4", true},
    };
    for (const Case& c : cases) {
        Range range(OcPrimitiveRange::MakeRangeFromString(c.type, nullptr, c.range));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->IsMember(std::wstring(c.value)), c.member) << c.range << " ? " << c.value;
    }
}

TEST(RangeCore, IsMemberOnTextKeepsTheEnumeration) {
    OcEnumType enumeration = MakeEnum({1, 2, 3});
    Range range(OcPrimitiveRange::MakeRangeFromString(Types::kOcEnumType, &enumeration, L"2,3"));
    // Repeating the queries shows that one lookup leaves the range fit for the next. The values
    // cover a member, an enumeration value outside the range (1) and a number the enumeration
    // lacks (7).
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(range->IsMember(std::wstring(L"2"))) << round;
        EXPECT_FALSE(range->IsMember(std::wstring(L"1"))) << round;
        EXPECT_FALSE(range->IsMember(std::wstring(L"7"))) << round;
    }
    // The downcast is valid because the range was made with kOcEnumType.
    const auto* own = static_cast<OcEnumTypeRange&>(*range).GetEnumType();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(*own == enumeration);
}

TEST(RangeCore, ReverseContainmentIsContainmentTurnedAround) {
    OcEnumType enumeration = MakeEnum({1, 2, 3});
    // Six texts for four types give 24 ranges. Pairing each with every one, itself included,
    // covers empty and entire ranges as well as operands of different types.
    std::vector<Range> pool;
    for (const wchar_t* text : {L"", L"--", L"1", L"[1,3]", L"[0,5],9", L"2,3"}) {
        pool.emplace_back(
            OcPrimitiveRange::MakeRangeFromString(Types::kOcNumericI4, nullptr, text));
        pool.emplace_back(OcPrimitiveRange::MakeRangeFromString(Types::kOcColor, nullptr, text));
        pool.emplace_back(
            OcPrimitiveRange::MakeRangeFromString(Types::kOcEnumType, &enumeration, text));
        pool.emplace_back(
            OcPrimitiveRange::MakeRangeFromString(Types::kOcTrueColor, nullptr, text));
    }
    for (auto& a : pool) {
        for (auto& b : pool) {
            EXPECT_EQ(*a >= *b, *b <= *a) << Text(*a) << " >= " << Text(*b);
        }
    }
}

TEST(RangeCore, RangesOfDifferentTypesShareNothing) {
    // The ranges in this test are made from the same text, [1,3], so the type is the one thing
    // that sets the operands apart. Comparisons and products are tried in both orders because the
    // left operand's type matters.
    OcEnumType enumeration = MakeEnum({1, 2, 3});
    Range integers(OcPrimitiveRange::MakeRangeFromString(Types::kOcNumericI4, nullptr, L"[1,3]"));
    Range members(
        OcPrimitiveRange::MakeRangeFromString(Types::kOcEnumType, &enumeration, L"[1,3]"));
    EXPECT_FALSE(*integers == *members);
    EXPECT_FALSE(*members == *integers);
    EXPECT_FALSE(*integers <= *members);
    EXPECT_FALSE(*members <= *integers);
    // The product is a new range owned by the caller, hence the wrapper. For unrelated types it is
    // an empty range, not null.
    Range product(*integers * *members);
    EXPECT_TRUE(product->IsEmpty());
    Range reverse(*members * *integers);
    EXPECT_TRUE(reverse->IsEmpty());

    Range reals(OcPrimitiveRange::MakeRangeFromString(Types::kOcNumericR8, nullptr, L"[1,3]"));
    ASSERT_NE(reals, nullptr);
    EXPECT_FALSE(*integers == *reals);
    EXPECT_FALSE(*integers <= *reals);
    EXPECT_FALSE(*reals <= *integers);
    Range mixed(*integers * *reals);
    // A mixed product takes the type of its left operand, here the integers, though it has no
    // members.
    EXPECT_EQ(mixed->primitiveType(), Types::kOcNumericI4);
    EXPECT_TRUE(mixed->IsEmpty());
    Range turned(*reals * *integers);
    EXPECT_TRUE(turned->IsEmpty());

    // Colour indexes and true colours share the interval machinery, not a type.
    Range colours(OcPrimitiveRange::MakeRangeFromString(Types::kOcColor, nullptr, L"[1,3]"));
    Range trueColours(
        OcPrimitiveRange::MakeRangeFromString(Types::kOcTrueColor, nullptr, L"[1,3]"));
    ASSERT_NE(trueColours, nullptr);
    EXPECT_FALSE(*colours == *trueColours);
    EXPECT_FALSE(*trueColours == *colours);
    EXPECT_FALSE(*colours <= *trueColours);
    EXPECT_FALSE(*trueColours <= *colours);
    Range indexed(*colours * *trueColours);
    EXPECT_EQ(indexed->primitiveType(), Types::kOcColor);
    EXPECT_TRUE(indexed->IsEmpty());
    Range rgb(*trueColours * *colours);
    EXPECT_EQ(rgb->primitiveType(), Types::kOcTrueColor);
    EXPECT_TRUE(rgb->IsEmpty());
}

} // namespace
