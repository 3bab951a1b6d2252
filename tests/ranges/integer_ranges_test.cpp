/*
 * Exercises ranges of integers and colour indexes that keep their members as a sorted list of
 * closed intervals. Most tests run a table of cases: Read builds a range from text, the operation
 * under test runs, and the result is compared as text, as a count or as the interval list itself.
 * Iterate drains the cursor that InitNext has to start first, and ExpectCanonical checks the list
 * after a read or an insert. The closing tests compare the ranges with a std::set model on seeded
 * random lists and then feed in long and malformed texts.
 */
#include "ranges/integer_ranges.h"

#include "host/sdk/kv_color.h"
#include "refhost/reference_host.h"
#include "tests/ranges/range_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Opens the protected inserts to the tests.
template <class Range> class Exposed : public Range {
public:
    using Range::insertInterval;
    using Range::insertSingleton;
};
using I4 = Exposed<OcNumericI4Range>;
using Colour = Exposed<OcColorRange>;

// FromString works on a default-constructed range, so a text that it rejects leaves that default
// state behind rather than an empty set. The default template argument lets the integer tests
// write plain Read(text), while the colour tests name their class.
template <class Range = OcNumericI4Range> std::unique_ptr<Range> Read(const std::wstring& text) {
    auto range = std::make_unique<Range>();
    range->FromString(text);
    return range;
}

using kvoc::test::Text;

// The value owns no memory because VT_I4 stores the number inside the VARIANT, so callers need no
// VariantClear.
VARIANT I4Value(std::int32_t v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = v;
    return value;
}

bool Member(OcPrimitiveRange& range, std::int32_t v) {
    const VARIANT value = I4Value(v);
    return range.IsMember(&value);
}

// Drains the range from wherever its cursor stands and deliberately leaves InitNext to the caller.
// That lets the tests see what Next gives before InitNext, after the last member and after the
// members were replaced.
std::vector<std::int32_t> Iterate(OcPrimitiveRange& range) {
    std::vector<std::int32_t> members;
    VARIANT value;
    VariantInit(&value);
    while (range.Next(&value)) {
        // The type tag is checked before lVal is read, since that union field means something only
        // for VT_I4.
        EXPECT_EQ(value.vt, VT_I4);
        members.push_back(value.lVal);
        // The limit has to stay above the largest set drained through this helper, which is the
        // entire colour range with 257 members.
        if (members.size() > 1000)
            break; // a runaway iteration fails below
    }
    // A Next that returns false must also reset the value. After the last member the VARIANT would
    // otherwise still hold that member, and a caller that looked at the value alone would count it
    // twice.
    EXPECT_EQ(value.vt, VT_EMPTY);
    return members;
}

// The list invariants that make equal sets have equal lists.
void ExpectCanonical(const OcNumericI4Range& range, const std::wstring& context) {
    const auto& list = range.GetIntervals();
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_LE(list[i].low, list[i].high) << context;
        if (i > 0) {
            // A gap of 2 is the smallest that keeps two intervals apart: [1,3] and [5,7] differ by
            // 5 - 3 = 2 because 4 is missing, whereas [1,3] and [4,7] differ by 1 and should be
            // one interval. The subtraction is done in 64 bits because the distance between the
            // ends of the 32-bit range does not fit in 32.
            EXPECT_GE(std::int64_t{list[i].low} - list[i - 1].high, 2) << context;
        }
    }
}

// Takes each text through reading, writing and reading again. The written form is canonical:
// members come out sorted, neighbours are merged, and an interval of one value loses its brackets,
// so "5,1,3,2,4" becomes "[1,5]" and "[4,4]" becomes "4".
TEST(IntegerRange, ReadsAndWritesMemberLists) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
        // A count of -1 marks the entire range, which has no usable number of members, while 0
        // marks the empty one. The two also differ as text: "--" against an empty string.
        int count;
    } cases[] = {
        {L"5,1,3,2,4", L"[1,5]", 5},
        {L"1,3,4,5,9", L"1,[3,5],9", 5},
        {L"[1,3],[2,9]", L"[1,9]", 9},
        {L"[1,3],[4,9]", L"[1,9]", 9},       // touching intervals merge
        {L"[1,3],[5,9]", L"[1,3],[5,9]", 8}, // separated by one non-member
        {L"[4,4]", L"4", 1},
        {L"[1,5],9", L"[1,5],9", 6},
        {L"  1 , 2,  7 ", L"[1,2],7", 3},
        {L"1, 2", L"[1,2]", 2},
        {L"abc", L"", 0}, // no item: empty
        {L",,, ,", L"", 0},
        {L"", L"", 0},
        {L"   ", L"", 0},
        {L"--", L"--", -1},
        {L"  --  ", L"--", -1},
        {L"-", L"0", 1}, // a lone hyphen is 0
        {L"-5,-3", L"-5,-3", 2},
        {L"[-3,-1],0", L"[-3,0]", 4},
        {L"x7y", L"7", 1},         // letters between items ignored
        {L"5]", L"5", 1},          // a single value runs to "," or "["
        {L"[1,2,3]", L"[1,2]", 2}, // the high bound reads up to its first non-digit
        {L"3[5,6]", L"3,[5,6]", 3},
        {L"99999999999", L"2147483647", 1}, // clamped
        {L"-99999999999", L"-2147483648", 1},
        {L"[9,9],[8,8],[10,10]", L"[8,10]", 3},
    };
    for (const Case& c : cases) {
        auto range = Read(c.text);
        EXPECT_EQ(Text(*range), c.written) << c.text;
        EXPECT_EQ(range->Count(), c.count) << c.text;
        ExpectCanonical(*range, c.text);
        // Every written text reads back to the same range.
        auto again = Read(Text(*range));
        // For the empty range this means that an empty text must read back as empty and not as
        // entire.
        EXPECT_TRUE(*again == *range) << c.text;
    }
}

// Reading is all or nothing. In "1,[2,3],[9,4]" two good items come before the reversed bounds, so
// a reader that inserted items as it met them would have changed the range before finding the
// error. The second start, from the entire range, shows that a rejected text does not clear that
// state either.
TEST(IntegerRange, RejectedTextsLeaveTheRangeAsItWas) {
    // A bracket needs both bounds, in ascending order, and its own closing bracket. A stray "]" is
    // refused after a complete interval, as in "[1,2]]", although the previous test accepts "5]",
    // where the bracket belongs to the run of a single value.
    const wchar_t* rejected[] = {L"[5,1]",   L"]3",   L"1,]", L"[1,]",          L"[,1]",  L"[1 2]",
                                 L"[12]3,4", L"[1,2", L"[",   L"1,[2,3],[9,4]", L"[1,2]]"};
    for (const wchar_t* text : rejected) {
        auto range = Read(L"1,[3,5]");
        range->FromString(text);
        EXPECT_EQ(Text(*range), L"1,[3,5]") << text;
        auto entire = Read(L"--");
        entire->FromString(text);
        EXPECT_TRUE(entire->IsEntire()) << text;
    }
}

TEST(IntegerRange, InsertsKeepTheListCanonical) {
    // The rows place the new interval before, between, inside and after the old ones. With
    // [1,3],[7,9],[20,30], inserting 10..19 touches 9 and 20 and joins them into [7,30], while
    // 11..18 leaves 10 and 19 out and so stays separate. The rows at INT_MIN and INT_MAX reach the
    // ends where low - 1 or high + 1 has no 32-bit value.
    struct Case {
        const wchar_t* start;
        std::int32_t low, high;
        const wchar_t* after;
    } cases[] = {
        {L"[1,3],[5,7]", 4, 4, L"[1,7]"},
        {L"[1,3],[7,9]", 3, 3, L"[1,3],[7,9]"},
        {L"[1,3],[7,9]", 0, 0, L"[0,3],[7,9]"},
        {L"[1,3],[7,9]", 4, 4, L"[1,4],[7,9]"},
        {L"[1,3],[7,9]", 6, 6, L"[1,3],[6,9]"},
        {L"[1,3],[7,9]", 5, 5, L"[1,3],5,[7,9]"},
        {L"[1,3],[7,9]", -5, -5, L"-5,[1,3],[7,9]"},
        {L"[1,3],[7,9]", 20, 20, L"[1,3],[7,9],20"},
        {L"[1,3],[7,9]", 4, 6, L"[1,9]"},
        {L"[1,3],[7,9],[20,30]", 2, 25, L"[1,30]"},
        {L"[1,3],[7,9],[20,30]", 5, 5, L"[1,3],5,[7,9],[20,30]"},
        {L"[1,3],[7,9],[20,30]", 11, 18, L"[1,3],[7,9],[11,18],[20,30]"},
        {L"[1,3],[7,9],[20,30]", 10, 19, L"[1,3],[7,30]"},
        {L"[1,3],[7,9],[20,30]", -10, 0, L"[-10,3],[7,9],[20,30]"},
        {L"[1,3],[7,9],[20,30]", 8, 8, L"[1,3],[7,9],[20,30]"},
        {L"", 4, 6, L"[4,6]"},
        {L"--", 4, 6, L"--"},
        {L"2147483647", INT_MIN, INT_MIN, L"-2147483648,2147483647"},
        {L"-2147483648", 2147483646, 2147483647, L"-2147483648,[2147483646,2147483647]"},
    };
    for (const Case& c : cases) {
        I4 range;
        range.FromString(c.start);
        // Equal bounds select insertSingleton, so one table covers both protected inserts.
        if (c.low == c.high) {
            range.insertSingleton(c.low);
        } else {
            range.insertInterval(c.low, c.high);
        }
        EXPECT_EQ(Text(range), c.after) << c.start << " + " << c.low << ".." << c.high;
        ExpectCanonical(range, c.start);
    }
}

// A subclass with members beside its interval list: with no interval it is
// not entire, so the inherited inserts must add to the list.
class WithOtherMembers : public I4 {
public:
    bool IsEntire() const override { return false; }
};

// An insert into an entire range changes nothing, as the "--" row above shows. The inserts
// therefore have to consult the virtual IsEntire: if they judged by the missing intervals alone, a
// subclass like this one could lose its first member.
TEST(IntegerRange, InsertsAskTheClassWhetherItIsEntire) {
    WithOtherMembers range;
    ASSERT_TRUE(range.GetIntervals().empty());
    range.insertSingleton(4);
    range.insertInterval(7, 9);
    // 4 and 7 are not neighbours, so the list must hold two separate intervals.
    EXPECT_EQ(range.GetIntervals(), (std::vector<OcNumericI4Range::Interval>{{4, 4}, {7, 9}}));
    EXPECT_FALSE(range.IsEmpty());
}

TEST(IntegerRange, MembershipAndCount) {
    auto range = Read(L"[1,5],9,[-20,-10]");
    for (int v : {1, 3, 5, 9, -20, -10, -15})
        EXPECT_TRUE(Member(*range, v)) << v;
    for (int v : {0, 6, 8, 10, -9, -21, INT_MIN, INT_MAX})
        EXPECT_FALSE(Member(*range, v)) << v;
    // 5 members from [1,5], 1 from 9 and 11 from [-20,-10], since both ends belong to an interval:
    // 5 + 1 + 11 = 17.
    EXPECT_EQ(range->Count(), 17);

    VARIANT real;
    VariantInit(&real);
    // The real number 3 equals a member in value, but membership asks for the VT_I4 type first, so
    // it is refused.
    real.vt = VT_R8;
    real.dblVal = 3;
    EXPECT_FALSE(range->IsMember(&real));
    EXPECT_FALSE(range->IsMember(static_cast<const VARIANT*>(nullptr)));

    auto entire = Read(L"--");
    EXPECT_TRUE(Member(*entire, INT_MIN));
    // Entire means every integer here, not every value, so a real number stays outside even this
    // range.
    EXPECT_FALSE(entire->IsMember(&real));
    EXPECT_EQ(entire->Count(), -1);
    auto empty = Read(L"");
    EXPECT_FALSE(Member(*empty, 0));
    EXPECT_EQ(empty->Count(), 0);
}

TEST(IntegerRange, CountBeyondThirtyTwoBitsCannotBeCounted) {
    // Wrapping would report a full interval as having no member.
    auto all = Read(L"[-2147483648,2147483647]");
    // An interval over all 32-bit values is still a different state from entire, although it has
    // the same integers as members.
    EXPECT_FALSE(all->IsEntire());
    EXPECT_EQ(all->Count(), -1);
    EXPECT_FALSE(all->InitNext());
    // [0,2147483646] has exactly 2147483647 members, the largest count an int can hold. One more
    // member, in the next line, turns the answer into -1.
    EXPECT_EQ(Read(L"[0,2147483646]")->Count(), 2147483647);
    EXPECT_EQ(Read(L"[0,2147483647]")->Count(), -1);
}

TEST(IntegerRange, ComparesAndContains) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        // The expected answers for a == b, a <= b and b <= a. Containment includes equality, so
        // equal ranges have all three set.
        bool equal, aInB, bInA;
    } cases[] = {
        {L"[1,5]", L"1,2,3,4,5", true, true, true},
        {L"[1,5]", L"[1,6]", false, true, false},
        {L"[2,3],[7,8]", L"[1,10]", false, true, false},
        {L"[2,3],[7,12]", L"[1,10]", false, false, false},
        {L"[1,3],[5,7]", L"[1,7]", false, true, false},
        {L"[1,3]", L"[5,7]", false, false, false},
        {L"[1,3],[20,30]", L"[0,4],[10,12],[19,40]", false, true, false},
        {L"", L"", true, true, true},
        {L"", L"5", false, true, false},
        {L"--", L"--", true, true, true},
        {L"--", L"5", false, false, true},
        {L"--", L"", false, false, true},
        {L"[-2147483648,2147483647]", L"--", false, true, false},
    };
    // Each pair is compared in both directions because containment is not symmetric: the full
    // 32-bit interval lies within the entire range, but the entire range does not lie within it.
    // In the row with [10,12], the walk has to skip an interval of b that matches nothing in a.
    for (const Case& c : cases) {
        auto a = Read(c.a);
        auto b = Read(c.b);
        EXPECT_EQ(*a == *b, c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(*b == *a, c.equal) << c.b << " == " << c.a;
        EXPECT_EQ(*a <= *b, c.aInB) << c.a << " <= " << c.b;
        EXPECT_EQ(*b <= *a, c.bInA) << c.b << " <= " << c.a;
        EXPECT_EQ(*b >= *a, c.aInB) << c.b << " >= " << c.a;
    }
}

// In the last row the interval [4,32] of b meets both intervals of a, giving [4,20] with [1,20]
// and [30,32] with [30,40]. A walk that dropped it after the first overlap would lose the second
// piece, so the interval that ends first is the one to leave behind.
TEST(IntegerRange, Intersects) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* product;
    } cases[] = {
        {L"[1,10]", L"[5,20],[30,40]", L"[5,10]"},
        {L"[5,10]", L"[1,2],[4,6],[8,20]", L"[5,6],[8,10]"},
        {L"[1,3]", L"[5,7]", L""},
        {L"[1,3]", L"--", L"[1,3]"},
        {L"--", L"[1,3]", L"[1,3]"},
        {L"--", L"--", L"--"},
        {L"", L"--", L""},
        {L"[1,5],[10,15]", L"[5,10]", L"5,10"},
        {L"[0,100]", L"1,3,[5,7],[50,60],99", L"1,3,[5,7],[50,60],99"},
        {L"[1,20],[30,40]", L"[0,2],[4,32],[35,36],[39,50]",
         L"[1,2],[4,20],[30,32],[35,36],[39,40]"},
    };
    for (const Case& c : cases) {
        auto a = Read(c.a);
        auto b = Read(c.b);
        // operator* returns a raw pointer to a new range that the caller owns, hence the
        // unique_ptr around it.
        std::unique_ptr<OcPrimitiveRange> product(*a * *b);
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->primitiveType(), OcPrimitiveType::kOcNumericI4) << c.a << " * " << c.b;
        EXPECT_EQ(Text(*product), c.product) << c.a << " * " << c.b;
        std::unique_ptr<OcPrimitiveRange> reverse(*b * *a);
        EXPECT_EQ(Text(*reverse), c.product) << c.b << " * " << c.a;
        // The operands do not change.
        EXPECT_TRUE(*a == *Read(c.a)) << c.a;
    }
}

TEST(IntegerRange, AcrossTypesNeverEqualOrContainedAndIntersectEmpty) {
    // Both ranges are read from the same text, so a difference in the answers can come from their
    // type alone.
    auto integers = Read(L"[0,10]");
    auto colours = Read<OcColorRange>(L"[0,10]");
    EXPECT_FALSE(*integers == *colours);
    EXPECT_FALSE(*colours == *integers);
    EXPECT_FALSE(*integers <= *colours);
    EXPECT_FALSE(*colours <= *integers);
    // The product of two types is an empty range of the left operand's type, as the reversed
    // product below confirms.
    std::unique_ptr<OcPrimitiveRange> product(*integers * *colours);
    EXPECT_EQ(product->primitiveType(), OcPrimitiveType::kOcNumericI4);
    EXPECT_TRUE(product->IsEmpty());
    std::unique_ptr<OcPrimitiveRange> reverse(*colours * *integers);
    EXPECT_EQ(reverse->primitiveType(), OcPrimitiveType::kOcColor);
    EXPECT_TRUE(reverse->IsEmpty());
}

TEST(IntegerRange, Iterates) {
    auto range = Read(L"[1,2],[5,5]");
    ASSERT_TRUE(range->InitNext());
    EXPECT_EQ(Iterate(*range), (std::vector<std::int32_t>{1, 2, 5}));
    EXPECT_TRUE(Iterate(*range).empty()); // stays exhausted

    auto entire = Read(L"--");
    // InitNext refuses the entire integer range, which has no countable members to walk, and Next
    // then gives nothing.
    EXPECT_FALSE(entire->InitNext());
    EXPECT_TRUE(Iterate(*entire).empty());

    auto empty = Read(L"");
    // Starting on the empty range succeeds. The return value says that iteration is possible, not
    // that a first member exists.
    EXPECT_TRUE(empty->InitNext());
    EXPECT_TRUE(Iterate(*empty).empty());

    // Before InitNext, and after the members change, nothing is given.
    auto fresh = Read(L"1,2");
    EXPECT_TRUE(Iterate(*fresh).empty());
    ASSERT_TRUE(fresh->InitNext());
    fresh->FromString(L"7");
    EXPECT_TRUE(Iterate(*fresh).empty());

    // At the ends of the 32-bit range the cursor does not overflow.
    auto ends = Read(L"-2147483648,[2147483646,2147483647]");
    ASSERT_TRUE(ends->InitNext());
    EXPECT_EQ(Iterate(*ends), (std::vector<std::int32_t>{INT_MIN, 2147483646, 2147483647}));

    // A copy restarts its iteration.
    ASSERT_TRUE(range->InitNext());
    // The source has just been started, so a copy that took over its cursor would give members
    // here. Draining the copy must also leave the source's cursor at its first member, which the
    // last line checks.
    OcNumericI4Range copy(*range);
    EXPECT_TRUE(Iterate(copy).empty());
    EXPECT_EQ(Iterate(*range), (std::vector<std::int32_t>{1, 2, 5}));
}

// The member given is the lowest one, and the entire range gives 0. The empty range returns false
// and leaves the caller's string alone, which is why the text is set to "unchanged" before each
// case.
TEST(IntegerRange, ArbitraryMember) {
    struct Case {
        const wchar_t* range;
        bool found;
        const wchar_t* member;
    } cases[] = {
        {L"--", true, L"0"},
        {L"", false, L"unchanged"},
        {L"[-7,3],9", true, L"-7"},
        {L"42", true, L"42"},
    };
    for (const Case& c : cases) {
        std::wstring text = L"unchanged";
        EXPECT_EQ(Read(c.range)->ArbitraryMember(text), c.found) << c.range;
        EXPECT_EQ(text, c.member) << c.range;
    }
}

TEST(IntegerRange, CopyAndAssign) {
    auto source = Read(L"1,[3,5]");
    OcNumericI4Range copy(*source);
    EXPECT_EQ(Text(copy), L"1,[3,5]");
    OcNumericI4Range assigned;
    assigned = *source;
    EXPECT_TRUE(assigned == *source);
    // The reference names the assigned object itself, so the next line is a self-assignment. It
    // must not clear the list before copying from it.
    const OcNumericI4Range& self = assigned;
    assigned = self;
    EXPECT_EQ(Text(assigned), L"1,[3,5]");
    auto empty = Read(L"");
    assigned = *empty;
    EXPECT_TRUE(assigned.IsEmpty());
}

// Colour members lie in 0..256. An interval is cut to these bounds and a value outside them is
// dropped, so "[250,300]" keeps 250..256, 7 members, and "300" leaves nothing. Cutting "[-5,300]"
// leaves the full span, which counts as entire and is written "--"; its count is 257, not -1.
TEST(ColourRange, ConfinesMembersToColourIndexes) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
        int count;
    } cases[] = {
        {L"[-5,300]", L"--", 257},
        {L"[0,256]", L"--", 257},
        {L"300", L"", 0},
        {L"-1", L"", 0},
        {L"[250,300]", L"[250,256]", 7},
        {L"[-10,3],7", L"[0,3],7", 5},
        {L"[257,400],[-9,-1]", L"", 0},
        {L"1,2,3", L"[1,3]", 3},
        {L"0,[1,255],256", L"--", 257},
        {L"--", L"--", 257},
        {L"", L"", 0},
    };
    for (const Case& c : cases) {
        auto range = Read<OcColorRange>(c.text);
        EXPECT_EQ(Text(*range), c.written) << c.text;
        EXPECT_EQ(range->Count(), c.count) << c.text;
    }
    OcColorRange fresh;
    EXPECT_TRUE(fresh.IsEntire());
    EXPECT_EQ(fresh.primitiveType(), OcPrimitiveType::kOcColor);
    EXPECT_EQ(fresh.GetIntervals().size(), 1u);

    Colour clipped;
    // A fresh colour range is entire and would hide the effect of an insert, so it is emptied
    // first. The values 257 and -1 are the nearest ones outside the bounds.
    clipped.Empty();
    clipped.insertSingleton(257);
    clipped.insertSingleton(-1);
    EXPECT_TRUE(clipped.IsEmpty());
    clipped.insertInterval(-50, -1);
    clipped.insertInterval(257, 300);
    EXPECT_TRUE(clipped.IsEmpty());
    clipped.insertInterval(200, 999);
    EXPECT_EQ(Text(clipped), L"[200,256]");
}

TEST(ColourRange, MembershipIterationAndContainment) {
    OcColorRange entire;
    EXPECT_TRUE(Member(entire, 0));
    EXPECT_TRUE(Member(entire, 256));
    EXPECT_FALSE(Member(entire, 257));
    EXPECT_FALSE(Member(entire, -1));
    // Unlike the entire integer range, the entire colour range is finite and can be iterated.
    ASSERT_TRUE(entire.InitNext());
    const auto all = Iterate(entire);
    // The size is asserted fatally because front and back on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(all.size(), 257u);
    EXPECT_EQ(all.front(), 0);
    EXPECT_EQ(all.back(), 256);

    auto some = Read<OcColorRange>(L"[3,4],10");
    ASSERT_TRUE(some->InitNext());
    EXPECT_EQ(Iterate(*some), (std::vector<std::int32_t>{3, 4, 10}));
    auto empty = Read<OcColorRange>(L"");
    EXPECT_TRUE(empty->InitNext());
    EXPECT_TRUE(Iterate(*empty).empty());

    EXPECT_TRUE(*some <= entire);
    EXPECT_FALSE(entire <= *some);
    EXPECT_TRUE(*empty <= *some);
    EXPECT_TRUE(*Read<OcColorRange>(L"[0,256]") == entire);
    std::unique_ptr<OcPrimitiveRange> product(entire * *some);
    EXPECT_EQ(product->primitiveType(), OcPrimitiveType::kOcColor);
    EXPECT_EQ(Text(*product), L"[3,4],10");
    std::unique_ptr<OcPrimitiveRange> whole(entire * entire);
    EXPECT_TRUE(whole->IsEntire());
    // Both operands are temporaries that are gone after this statement, so the product must hold
    // its own intervals.
    std::unique_ptr<OcPrimitiveRange> overlap(*Read<OcColorRange>(L"[0,5]") *
                                              *Read<OcColorRange>(L"[3,9]"));
    EXPECT_EQ(Text(*overlap), L"[3,5]");

    std::wstring text = L"unchanged";
    EXPECT_TRUE(some->ArbitraryMember(text));
    EXPECT_EQ(text, L"3");
    text = L"unchanged";
    EXPECT_FALSE(empty->ArbitraryMember(text));
    EXPECT_EQ(text, L"unchanged");
}

TEST(ColourRange, EntireOffersTheCurrentEntityColour) {
    // The entire range asks the host for the current entity colour, so a host has to exist before
    // the first ArbitraryMember call.
    kvoc::refhost::ScopedReferenceHost host;
    OcColorRange entire;
    std::wstring text;
    EXPECT_TRUE(entire.ArbitraryMember(text));
    EXPECT_EQ(text, L"256"); // a fresh drawing draws by layer

    KvCmColor colour;
    colour.setColorIndex(5);
    ASSERT_NE(host->CurrentDocument(), nullptr);
    host->CurrentDocument()->Db().SetCurrentColor(colour);
    EXPECT_TRUE(entire.ArbitraryMember(text));
    EXPECT_EQ(text, L"5");
    EXPECT_TRUE(entire.IsMember(text));

    // Without a current document there is no colour to ask for, and the answer falls back to 0
    // while still reporting success.
    host->SetNoCurrentDocument();
    text = L"unchanged";
    EXPECT_TRUE(entire.ArbitraryMember(text));
    EXPECT_EQ(text, L"0");
}

// ---- Differential test against a std::set<int> model ------------------------

using Model = std::set<std::int32_t>;

// Builds the canonical text from the set without using the range code. For {1,2,3,7} the inner
// loop extends high from 1 to 3 and stops at 7, giving "[1,3],7". The iterator moves on in that
// inner loop, so the outer one has no step of its own.
std::wstring ModelText(const Model& model) {
    std::wstring text;
    for (auto it = model.begin(); it != model.end();) {
        const std::int32_t low = *it;
        std::int32_t high = low;
        for (++it; it != model.end() && *it == high + 1; ++it)
            high = *it;
        if (!text.empty())
            text += L',';
        text += low == high ? std::to_wstring(low)
                            : L"[" + std::to_wstring(low) + L"," + std::to_wstring(high) + L"]";
    }
    return text;
}

using Item = OcNumericI4Range::Interval;

// A random member list over [-40, 40] in random order, with overlaps,
// touching items, blanks and noise between items; fills model with it and
// items with its items in text order.
std::wstring RandomText(std::mt19937& random, Model& model, std::vector<Item>& items) {
    // Low values end at 40 and widths at 8, so the highest member possible is 48. The tests below
    // rely on this limit.
    std::uniform_int_distribution<int> count(1, 12), value(-40, 40), width(0, 8), pick(0, 9);
    std::wstring text;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += pick(random) < 3 ? L", " : L",";
        if (pick(random) == 0)
            text += L"x ";
        const int low = value(random);
        if (pick(random) < 5) {
            text += std::to_wstring(low);
            model.insert(low);
            items.push_back({low, low});
            continue;
        }
        // The width may be 0, which yields the bracketed form of a single value, such as "[5,5]".
        const int high = low + width(random);
        text += L"[" + std::to_wstring(low) + L"," + std::to_wstring(high) + L"]";
        for (int v = low; v <= high; ++v)
            model.insert(v);
        items.push_back({low, high});
    }
    return text;
}

TEST(IntegerRange, AgreesWithASetModel) {
    // The fixed seed repeats the same texts on one standard library. Another library may give
    // different ones, because the standard fixes the engine's output but not that of the
    // distributions.
    std::mt19937 random(20240601);
    for (int round = 0; round < 400; ++round) {
        Model ma, mb;
        std::vector<Item> ia, ib;
        const std::wstring ta = RandomText(random, ma, ia);
        const std::wstring tb = RandomText(random, mb, ib);
        auto a = Read(ta);
        auto b = Read(tb);
        std::wstring context = ta;
        context.append(L" | ").append(tb);

        ExpectCanonical(*a, context);
        EXPECT_EQ(Text(*a), ModelText(ma)) << context;
        EXPECT_EQ(a->Count(), static_cast<int>(ma.size())) << context;
        // The span reaches past both ends of the possible members, -40 and 48, so non-members on
        // either side are tested too.
        for (int v = -45; v <= 50; ++v)
            EXPECT_EQ(Member(*a, v), ma.count(v) == 1) << context << " @" << v;

        auto again = Read(Text(*a));
        EXPECT_TRUE(*again == *a) << context;

        EXPECT_EQ(*a == *b, ma == mb) << context;
        // std::includes asks whether its first sequence contains the second, so the operands stand
        // in the reverse order of a <= b.
        EXPECT_EQ(*a <= *b, std::includes(mb.begin(), mb.end(), ma.begin(), ma.end())) << context;
        EXPECT_EQ(*a >= *b, std::includes(ma.begin(), ma.end(), mb.begin(), mb.end())) << context;

        Model common;
        std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(),
                              std::inserter(common, common.end()));
        std::unique_ptr<OcPrimitiveRange> product(*a * *b);
        EXPECT_EQ(Text(*product), ModelText(common)) << context;

        ASSERT_TRUE(a->InitNext());
        EXPECT_EQ(Iterate(*a), std::vector<std::int32_t>(ma.begin(), ma.end())) << context;

        // Inserting the items of b in text order (anywhere in the list, not
        // only at its end) agrees with the union.
        I4 merged;
        merged.FromString(ta);
        for (const Item& item : ib) {
            if (item.low == item.high) {
                merged.insertSingleton(item.low);
            } else {
                merged.insertInterval(item.low, item.high);
            }
        }
        Model both = ma;
        both.insert(mb.begin(), mb.end());
        EXPECT_EQ(Text(merged), ModelText(both)) << context;
        ExpectCanonical(merged, context);

        // A colour range keeps the members within 0..256 (never all of them
        // here, so never entire).
        Model colours(ma.lower_bound(0), ma.end());
        // Members end at 48, far below 256, so cutting the model at 0 is enough.
        auto ca = Read<OcColorRange>(ta);
        EXPECT_EQ(Text(*ca), ModelText(colours)) << context;
        EXPECT_EQ(ca->Count(), static_cast<int>(colours.size())) << context;
    }
}

// ---- Any text ---------------------------------------------------------------

TEST(IntegerRange, SurvivesAnyText) {
    // The long runs of one character would exhaust the stack of a reader that recursed once per
    // bracket. The last text has an explicit length so that its null character is kept, and its
    // literal is split because "\02" would be read as one octal escape.
    std::vector<std::wstring> texts = {
        std::wstring(100000, L'['),
        std::wstring(100000, L']'),
        std::wstring(100000, L','),
        std::wstring(100000, L'-'),
        std::wstring(100000, L'9'),
        L"[" + std::wstring(50000, L'1') + L"," + std::wstring(50000, L'2') + L"]",
        L"[[[[1,2]]]]",
        L"[1,[2,3]]",
        L"[1,2][3,4",
        L"\u00e9\u4e2d\U0001F600,5,\u3000[1,\u00a02]",
        L"[-999999999999999999999,999999999999999999999]",
        std::wstring(L"1\0"
                     L"2",
                     3),
    };
    // The intervals [0,1],[3,4],[6,7] and so on leave one number out between neighbours, so none
    // merge and the list really grows to 20,000 entries.
    std::wstring many;
    for (int i = 0; i < 20000; ++i)
        many += L"[" + std::to_wstring(i * 3) + L"," + std::to_wstring(i * 3 + 1) + L"],";
    texts.push_back(many);

    std::mt19937 random(7);
    // The comma stands twice in the alphabet and is drawn twice as often, which gives more
    // separate items.
    const std::wstring alphabet = L"[]0123456789-,, x\t\u00e9\u4e2d";
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1), length(0, 40);
    for (int i = 0; i < 2000; ++i) {
        std::wstring text;
        for (std::size_t n = length(random); n > 0; --n)
            text += alphabet[letter(random)];
        texts.push_back(text);
    }
    for (const std::wstring& text : texts) {
        // A rejected text leaves this range in its default state, and that state has to pass the
        // same write and read check.
        OcNumericI4Range range;
        range.FromString(text);
        ExpectCanonical(range, text.substr(0, 40));
        std::wstring written;
        range.ToString(written);
        OcNumericI4Range again;
        again.FromString(written);
        EXPECT_TRUE(again == range) << text.substr(0, 40);
        OcColorRange colours;
        colours.FromString(text);
        for (const auto& i : colours.GetIntervals()) {
            EXPECT_GE(i.low, 0);
            EXPECT_LE(i.high, 256);
        }
    }
}

} // namespace
