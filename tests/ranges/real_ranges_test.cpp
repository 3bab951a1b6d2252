/*
 * Checks the real-number ranges by reading a text, acting on the range and comparing the text it
 * writes, so reader and writer take part in nearly every test. A deriving template opens the
 * protected inserts, which start from an emptied range because a default-constructed one is
 * entire. Inserts, membership, containment and intersection are also run against a simple list
 * model on random data with exact arithmetic. The tests on unit texts hold a reference host and
 * set its units before they convert. The closing tests feed malformed and very long texts to both
 * readers and demand an ordered range whose text reads back.
 */
#include "ranges/real_ranges.h"

#include "ranges/integer_ranges.h"
#include "refhost/reference_host.h"
#include "tests/ranges/range_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Opens the protected inserts and the tolerance constructor to the tests.
template <class Range> class Exposed : public Range {
public:
    // Leaves the range entire, as the base default does. Inserting into it changes nothing, so a
    // test that wants to build a list calls Empty() first.
    Exposed() = default;
    explicit Exposed(double tolerance) : Range(tolerance) {}
    using Range::insertInterval;
    using Range::insertSingleton;
};
using R8 = Exposed<OcNumericR8Range>;

// A rejected text leaves the range as it was constructed, so here it comes back entire and not
// empty. RejectedTextLeavesRangeUnchanged therefore reads a valid text first.
template <class Range = OcNumericR8Range> std::unique_ptr<Range> Read(const std::wstring& text) {
    auto range = std::make_unique<Range>();
    range->FromString(text);
    return range;
}

using kvoc::test::Text;

VARIANT R8Value(double v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;
    value.dblVal = v;
    return value;
}

// Goes through the VARIANT overload of IsMember, which takes a real only as VT_R8; the overload
// for texts is checked on its own.
bool Member(OcPrimitiveRange& range, double v) {
    const VARIANT value = R8Value(v);
    return range.IsMember(&value);
}

// Does not call InitNext, so the caller decides where the iteration starts. That lets a test show
// that a fresh copy starts at its first member without it.
std::vector<double> Iterate(OcPrimitiveRange& range) {
    std::vector<double> members;
    VARIANT value;
    VariantInit(&value);
    while (range.Next(&value)) {
        EXPECT_EQ(value.vt, VT_R8);
        members.push_back(value.dblVal);
        if (members.size() > 1000)
            break; // a runaway iteration fails below
    }
    // Next has to clear the variant when no member is left. If the loop was cut off instead, the
    // last value is still VT_R8 and this check reports it.
    EXPECT_EQ(value.vt, VT_EMPTY);
    return members;
}

// Sorted, disjoint, low <= high: what every insert must keep.
void ExpectOrdered(const OcNumericR8Range& range, const std::wstring& context) {
    const auto& list = range.GetIntervals();
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_LE(list[i].low, list[i].high) << context;
        if (i > 0) {
            // Strict, so two neighbours that share an end point fail as not merged. The gap
            // between them is not compared with the tolerance.
            EXPECT_LT(list[i - 1].high, list[i].low) << context;
        }
    }
}

// Items go in as written and come out sorted. In "[0,1],[4,5],[2,3],[0.5,4.5]" the last item
// starts inside [0,1] and ends inside [4,5], so it takes over 0 and 5 as its bounds, swallows all
// three and leaves [0,5].
TEST(RealRange, ReadsAndWritesMemberLists) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
        // The number of single values, 0 for the empty range, and -1 as soon as the range is
        // entire or holds an interval of some length. "[4,4]" collapses to one value and counts as
        // 1.
        int count;
    } cases[] = {
        {L"[1.5,2.5],7", L"[1.5,2.5],7", -1},
        {L"3,1,2", L"1,2,3", 3},
        {L"1, 2 ,\t3", L"1,2,3", 3},
        {L"1e3", L"1000", 1},
        {L"0.1", L"0.1", 1},
        {L"-1.5,[-3,-2]", L"[-3,-2],-1.5", -1},
        {L"[4,4]", L"4", 1},
        {L"  --  ", L"--", -1},
        {L"", L"", 0},
        {L" \t ", L"", 0},
        // No character of the start set: no item at all.
        {L"abc", L"", 0},
        {L"1, abc, 2", L"1,2", 2},
        // 'e' starts an item, which reads as 0.
        {L"1, yes", L"0,1", 2},
        // Within the tolerance the first value wins.
        {L"2,2.000001", L"2", 1},
        {L"2.000001,2", L"2.000001", 1},
        {L"2,2.1", L"2,2.1", 2},
        // Intervals absorb what they overlap or touch within the tolerance.
        {L"[1,3],[2,5]", L"[1,5]", -1},
        {L"[1,3],[3.000005,5]", L"[1,5]", -1},
        {L"[1,3],[3.1,5]", L"[1,3],[3.1,5]", -1},
        {L"1,[0,5]", L"[0,5]", -1},
        {L"[0,5],5.000001", L"[0,5]", -1},
        {L"[0,1],[4,5],[2,3],[0.5,4.5]", L"[0,5]", -1},
        {L"9,[2,3],1,[5,6]", L"1,[2,3],[5,6],9", -1},
    };
    for (const Case& c : cases) {
        auto range = Read(c.text);
        EXPECT_EQ(Text(*range), c.written) << c.text;
        EXPECT_EQ(range->Count(), c.count) << c.text;
        ExpectOrdered(*range, c.text);
    }
}

// Texts such as "1,]" start with a valid item, so a reader that changed the range while still
// parsing would be caught by the leftover 1.
TEST(RealRange, RejectedTextLeavesRangeUnchanged) {
    const wchar_t* rejected[] = {
        L"[2,1]",
        L"]1",
        L"1,]",
        L"[1,",
        L"[1]",
        L"[,1]",
        L"[1,2",
        L"[1 2]",
        L"-nan",
        L"1,[-nan,2]",
        // Bounds that are not finite cannot be written back as a text.
        L"1e999",
        L"[0,1e999]",
        L"-1e999,3",
    };
    for (const wchar_t* text : rejected) {
        // Built anew for each text, with an interval and a single value, so that damage done by
        // one text cannot show up under the next.
        auto range = Read(L"[0,1],5");
        range->FromString(text);
        EXPECT_EQ(Text(*range), L"[0,1],5") << text;
    }
}

TEST(RealRange, MembershipUsesTheToleranceStrictly) {
    auto range = Read(L"[1.5,2.5],7");
    struct Case {
        double value;
        bool member;
    } cases[] = {
        {2.0, true},
        {2.5 + 0.000005, true},
        {2.5 + 0.00002, false},
        {1.5 - 0.000009, true},
        {1.5 - 0.00002, false},
        {7.000009, true},
        {6.99998, false},
        // Strict at exactly the tolerance.
        {1.5 - 0.00001, false},
        {2.5 + 0.00001, false},
        {5.0, false},
        {std::nan(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Member(*range, c.value), c.member) << c.value;

    // The number 2 lies inside [1.5,2.5], but the variant type has to match as well: an integer is
    // not converted to a real.
    VARIANT integer;
    VariantInit(&integer);
    integer.vt = VT_I4;
    integer.lVal = 2;
    EXPECT_FALSE(range->IsMember(&integer));
    EXPECT_FALSE(range->IsMember(static_cast<const VARIANT*>(nullptr)));
    EXPECT_TRUE(range->IsMember(std::wstring(L"2.5")));
    EXPECT_FALSE(range->IsMember(std::wstring(L"3")));

    EXPECT_TRUE(Member(*Read(L"--"), -1e300));
    EXPECT_FALSE(Member(*Read(L""), 0.0));
}

TEST(RealRange, InsertsFollowTheTolerance) {
    R8 range;
    range.Empty();
    range.insertSingleton(2.0);
    range.insertSingleton(2.000001);
    EXPECT_EQ(Text(range), L"2");
    range.insertSingleton(2.1);
    EXPECT_EQ(Text(range), L"2,2.1");
    range.insertSingleton(1.0);
    EXPECT_EQ(Text(range), L"1,2,2.1");
    // 1.9999 is 0.0001 below 2, ten times the tolerance, so it becomes a member of its own in
    // front of 2.
    range.insertSingleton(1.9999);
    EXPECT_EQ(Text(range), L"1,1.9999,2,2.1");

    range.insertInterval(0.5, 1.5);
    EXPECT_EQ(Text(range), L"[0.5,1.5],1.9999,2,2.1");
    // The low end is within the tolerance of 1.5, so the new interval joins [0.5,1.5] and keeps
    // 0.5 as its low bound. On the way to 2.05 it swallows 1.9999 and 2 but stops short of 2.1.
    range.insertInterval(1.500005, 2.05);
    EXPECT_EQ(Text(range), L"[0.5,2.05],2.1");
    range.insertInterval(-1, 3);
    EXPECT_EQ(Text(range), L"[-1,3]");
    // A value within the tolerance of an end is taken as already present; the end itself does not
    // move to 3.000001.
    range.insertSingleton(3.000001);
    EXPECT_EQ(Text(range), L"[-1,3]");
    ExpectOrdered(range, L"inserts");

    // Not emptied first, so it is entire. Inserts must leave it so and not narrow it to the values
    // given.
    R8 entire;
    entire.insertSingleton(1.0);
    entire.insertInterval(2.0, 3.0);
    EXPECT_TRUE(entire.IsEntire());
}

// A plain model of the list: a vector walked from the lowest interval, each
// rule written out step by step, against which the tree's searches are
// checked.
struct ListModel {
    explicit ListModel(double tolerance) : t(tolerance) {}

    double t;
    std::vector<OcNumericR8Range::Interval> list;
    // Counts only while the list holds nothing: true then means the empty range and false the
    // entire one. With intervals in the list it is false.
    bool empty = true;

    // Deals with an insert into a list without intervals and returns true when nothing is left to
    // do. An empty range gets its first interval; an entire one already contains the values and
    // stays as it is.
    bool TakeFirst(double low, double high) {
        if (!list.empty())
            return false;
        if (empty)
            list.push_back({low, high});
        empty = false;
        return true;
    }
    void Singleton(double x) {
        if (TakeFirst(x, x))
            return;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Earlier intervals have been passed by now, so x belongs directly in front of this
            // one. A value exactly t below low is not inserted but falls through and counts as
            // present.
            if (x < list[i].low - t) {
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), {x, x});
                return;
            }
            // A value exactly t above an interval is dropped only if that interval is the last.
            // With t = 0.5, inserting 1.5 leaves {1} unchanged, but turns {1,3} into {1,1.5,3},
            // because the walk goes on to 3 and inserts in front of it.
            if (i + 1 == list.size()) {
                if (x > list[i].high + t)
                    list.push_back({x, x});
                return;
            }
            if (x < list[i].high + t)
                return;
        }
    }
    void Interval(double a, double b) {
        if (TakeFirst(a, b))
            return;
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(list.size());
        std::ptrdiff_t p = 0;
        // Finds the first interval that reaches past a. The comparison is strict: with t = 0.5,
        // inserting [1.5,2] next to [0,1] finds 1 + 0.5 not above 1.5, so the two stay apart.
        while (p < n && !(list[p].high + t > a))
            ++p;
        if (p < n && list[p].low < a)
            a = list[p].low;
        // Finds the last interval that begins before b, again strictly within the tolerance.
        // Intervals p to q are the ones the new interval replaces, after it has taken over the
        // lower low and the higher high.
        std::ptrdiff_t q = n - 1;
        while (q >= 0 && !(list[q].low - t < b))
            --q;
        if (q >= 0 && list[q].high > b)
            b = list[q].high;
        // With p > q the new interval falls into a gap and nothing is erased. Inserting [2,3] into
        // [0,1],[5,6] with t = 0.5 gives p = 1 and q = 0.
        if (p < n && q >= 0 && p <= q)
            list.erase(list.begin() + p, list.begin() + q + 1);
        // Searched afresh because the erase invalidates iterators and shifts the positions behind
        // it. The new interval goes in front of the first one that lies wholly above it, which
        // keeps the list sorted.
        auto at = list.begin();
        while (at != list.end() && !(at->low > b))
            ++at;
        list.insert(at, {a, b});
    }
    bool Member(double v) const {
        if (list.empty())
            return !empty;
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& i) { return i.low - t < v && v < i.high + t; });
    }
    // Both lists hold intervals (neither range empty nor entire).
    bool Within(const ListModel& other) const {
        // Not reset for each interval of this list: both lists are sorted, so what ends too early
        // for one interval also ends too early for the next.
        std::size_t j = 0;
        for (const auto& mine : list) {
            while (j < other.list.size() && !(other.list[j].high >= mine.low - t))
                ++j;
            // Only the first interval that reaches mine is tried, and it must hold mine whole,
            // give or take t at each end. So [1,5] is not within [0,2],[4,6]. Unlike in Member, a
            // bound exactly t outside still passes.
            if (j == other.list.size() || other.list[j].low - t > mine.low ||
                mine.high > other.list[j].high + t)
                return false;
        }
        return true;
    }
    ListModel Common(const ListModel& other) const {
        // The result merges its parts with the default tolerance, while the comparisons below use
        // this list's own t. With t = 0.5, common values 1 and 1.25 therefore stay two members.
        ListModel result{OcNumericR8Range::kDefaultTolerance};
        // A contained operand is returned as it stands, even where it sticks out by up to t, so
        // this has to come before the clipping. When each list is within the other, the left one
        // wins.
        if (Within(other)) {
            result.list = list;
            result.empty = false;
            return result;
        }
        if (other.Within(*this)) {
            result.list = other.list;
            result.empty = false;
            return result;
        }
        for (const auto& mine : list) {
            for (const auto& theirs : other.list) {
                // Sorting allows both shortcuts: an interval that ends too early is skipped, and
                // the first one that starts too late ends the inner loop, as those after it start
                // later still.
                if (theirs.high < mine.low - t)
                    continue;
                if (theirs.low > mine.high + t)
                    break;
                const double lo = std::max(mine.low, theirs.low);
                const double hi = std::min(mine.high, theirs.high);
                // An overlap or a gap narrower than t becomes the single value lo. With t = 0.5,
                // [0,1] and [1.25,3] give lo = 1.25 and hi = 1, so 1.25 is the common member. A
                // gap of exactly 0.5 gives nothing.
                if (std::fabs(lo - hi) < t) {
                    result.Singleton(lo);
                } else if (lo < hi) {
                    result.Interval(lo, hi);
                }
            }
        }
        return result;
    }
};

TEST(RealRange, AgreesWithAListModel) {
    // A tolerance of 0.5 and values on a grid of quarters: every sum and
    // difference is exact, so values land exactly on the tolerance's edges.
    constexpr double kTolerance = 0.5;
    // A fixed seed, so that a failing round can be run again.
    std::mt19937 rng(2303);
    const auto grid = [&] { return std::uniform_int_distribution<int>(-40, 40)(rng) * 0.25; };
    // Gives range and model the same inserts in the same order. The range has to be emptied first
    // because it may start out entire, while the model starts empty. At least one item goes in, so
    // neither ends up empty or entire, as Within requires.
    const auto fill = [&](R8& range, ListModel& model) {
        range.Empty();
        const int items = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < items; ++i) {
            double a = grid();
            if (rng() % 2 == 0) {
                range.insertSingleton(a);
                model.Singleton(a);
                continue;
            }
            // Between 0.25 and 3 long, never zero, so single values arrive only through the
            // singleton insert.
            double b = a + std::uniform_int_distribution<int>(1, 12)(rng) * 0.25;
            range.insertInterval(a, b);
            model.Interval(a, b);
        }
    };
    for (int round = 0; round < 2000; ++round) {
        R8 a(kTolerance);
        R8 b(kTolerance);
        ListModel ma{kTolerance};
        ListModel mb{kTolerance};
        fill(a, ma);
        fill(b, mb);
        const std::wstring context = Text(a) + L" / " + Text(b);
        // The lists must match exactly before anything else is compared; otherwise the checks
        // below would work on different operands.
        ASSERT_EQ(a.GetIntervals(), ma.list) << context;
        ASSERT_EQ(b.GetIntervals(), mb.list) << context;
        // Runs from -15 to 15 in quarters. Bounds lie between -10 and 10 + 3, so the steps pass
        // both ends with their tolerance and land exactly on the edges.
        for (int step = -60; step <= 60; ++step)
            EXPECT_EQ(Member(a, step * 0.25), ma.Member(step * 0.25)) << context << " " << step;
        EXPECT_EQ(a <= b, ma.Within(mb)) << context;
        std::unique_ptr<OcPrimitiveRange> common(a * b);
        const ListModel expected = ma.Common(mb);
        EXPECT_EQ(dynamic_cast<OcNumericR8Range&>(*common).GetIntervals(), expected.list)
            << context;
        EXPECT_EQ(common->IsEmpty(), expected.list.empty()) << context;
    }
}

TEST(RealRange, IteratesSingleValuesOnly) {
    auto singles = Read(L"3,1,2");
    ASSERT_TRUE(singles->InitNext());
    EXPECT_EQ(Iterate(*singles), (std::vector<double>{1, 2, 3}));
    // Filled with a real so that the clearing by the exhausted Next can be seen.
    VARIANT value = R8Value(9.0);
    EXPECT_FALSE(singles->Next(&value));
    EXPECT_EQ(value.vt, VT_EMPTY);
    ASSERT_TRUE(singles->InitNext());
    EXPECT_EQ(Iterate(*singles).size(), 3u);

    // Intervals and the entire range have no list of values to walk, so InitNext refuses them. The
    // empty range is accepted and yields no member.
    EXPECT_FALSE(Read(L"[1.5,2.5],7")->InitNext());
    EXPECT_FALSE(Read(L"--")->InitNext());
    auto empty = Read(L"");
    EXPECT_TRUE(empty->InitNext());
    EXPECT_TRUE(Iterate(*empty).empty());

    // A copy starts its own iteration.
    ASSERT_TRUE(singles->InitNext());
    // Moves the source past its first member, so a copy that took over the position would miss the
    // 1.
    ASSERT_TRUE(singles->Next(&value));
    OcNumericR8Range copy(*singles);
    EXPECT_EQ(Iterate(copy), (std::vector<double>{1, 2, 3}));
}

TEST(RealRange, EqualityWithinTheTolerance) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    } cases[] = {
        {L"1,2", L"1.000005,2", true},
        {L"1,2", L"1.00002,2", false},
        {L"[0,1]", L"[0,1.000009]", true},
        {L"1,2", L"1", false},
        {L"", L"", true},
        {L"--", L"--", true},
        {L"", L"--", false},
        {L"--", L"[0,1]", false},
        {L"[0,1]", L"", false},
        {L"[0,1]", L"[0,2]", false},
        {L"[0,2]", L"[1,2]", false},
        {L"1", L"[1,1.000001]", true},
    };
    // Checked in both directions, since an implementation that walks only the left list would miss
    // extra intervals on the right.
    for (const Case& c : cases) {
        EXPECT_EQ(*Read(c.a) == *Read(c.b), c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(*Read(c.b) == *Read(c.a), c.equal) << c.b << " == " << c.a;
    }

    // Another type number, another tolerance: never equal.
    EXPECT_FALSE(*Read(L"1") == *Read<OcNumUserdefAngleRange>(L"1"));
    EXPECT_FALSE(*Read(L"1") == *Read<OcNumericI4Range>(L"1"));
    R8 tolerant(0.1);
    tolerant.FromString(L"1");
    EXPECT_FALSE(*Read(L"1") == tolerant);
    EXPECT_FALSE(tolerant == *Read(L"1"));
    // NaN is unequal even to itself, so this range does not equal itself. A shortcut for identical
    // addresses would fail here.
    R8 unordered(std::nan(""));
    EXPECT_FALSE(unordered == unordered);
}

TEST(RealRange, ContainmentWalk) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool contained;
    } cases[] = {
        {L"[0,10]", L"--", true},
        {L"--", L"[0,10]", false},
        {L"--", L"--", true},
        {L"", L"", true},
        {L"", L"[0,1]", true},
        {L"[0,1]", L"", false},
        {L"[2,3]", L"[0,10]", true},
        {L"[0,10]", L"[2,3]", false},
        {L"1,5", L"[0,2],[4,6]", true},
        {L"1,3", L"[0,2],[4,6]", false},
        {L"[1,5]", L"[0,2],[4,6]", false},
        {L"[0,10.000005]", L"[0,10]", true},
        {L"[-0.000005,10]", L"[0,10]", true},
        {L"[0,10.0001]", L"[0,10]", false},
        {L"1,2,3", L"1,2,3", true},
        {L"7,20", L"[0,2],[4,6],[7,8],[19,21]", true},
        {L"7,22", L"[0,2],[4,6],[7,8],[19,21]", false},
    };
    for (const Case& c : cases) {
        auto a = Read(c.a);
        auto b = Read(c.b);
        EXPECT_EQ(*a <= *b, c.contained) << c.a << " <= " << c.b;
        EXPECT_EQ(*b >= *a, c.contained) << c.b << " >= " << c.a;
    }
    // The empty range and the entire one are the easiest sides to satisfy, yet a different type
    // number still makes containment false.
    EXPECT_FALSE(*Read(L"") <= *Read<OcNumUserdefLengthRange>(L"--"));
    EXPECT_FALSE(*Read(L"1") <= *Read<OcNumericI4Range>(L"--"));
    R8 tolerant(0.1);
    EXPECT_FALSE(*Read(L"1") <= tolerant);
}

TEST(RealRange, IntersectionWalk) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* common;
    } cases[] = {
        {L"[0,10]", L"[5,20]", L"[5,10]"},
        {L"[0,1]", L"[2,3]", L""},
        {L"[0,10]", L"--", L"[0,10]"},
        {L"--", L"--", L"--"},
        {L"", L"--", L""},
        {L"[1,10]", L"[5,20],[30,40]", L"[5,10]"},
        {L"[5,10]", L"[1,2],[4,6],[8,20]", L"[5,6],[8,10]"},
        {L"[0,1]", L"[1,2]", L"1"},
        {L"[0,1]", L"[1.000005,2]", L"1.000005"},
        {L"1,2,3", L"2,3,4", L"2,3"},
        {L"[0,3],[5,8]", L"[2,6]", L"[2,3],[5,6]"},
        {L"[0,10]", L"1,[3,4],20", L"1,[3,4]"},
    };
    for (const Case& c : cases) {
        auto a = Read(c.a);
        auto b = Read(c.b);
        // The product is a new range that the caller owns, so it goes straight into a unique_ptr.
        // Both orders are tried because the walk treats its two sides differently.
        std::unique_ptr<OcPrimitiveRange> ab((*a) * (*b));
        std::unique_ptr<OcPrimitiveRange> ba((*b) * (*a));
        EXPECT_EQ(Text(*ab), c.common) << c.a << " * " << c.b;
        EXPECT_EQ(Text(*ba), c.common) << c.b << " * " << c.a;
        EXPECT_EQ(ab->primitiveType(), OcPrimitiveType::kOcNumericR8);
        EXPECT_EQ(Text(*a), Text(*Read(c.a))) << "operand changed: " << c.a;
        EXPECT_EQ(Text(*b), Text(*Read(c.b))) << "operand changed: " << c.b;
    }

    // The result is a plain real range whatever the operands.
    auto angles = Read<OcNumUserdefAngleRange>(L"[0,1]");
    std::unique_ptr<OcPrimitiveRange> angle((*angles) *
                                            (*Read<OcNumUserdefAngleRange>(L"[0.5,2]")));
    EXPECT_EQ(angle->primitiveType(), OcPrimitiveType::kOcNumericR8);
    EXPECT_EQ(Text(*angle), L"[0.5,1]");

    // Different types or tolerances: empty.
    std::unique_ptr<OcPrimitiveRange> mixed((*Read(L"--")) * (*Read<OcNumericI4Range>(L"--")));
    EXPECT_TRUE(mixed->IsEmpty());
    std::unique_ptr<OcPrimitiveRange> kinds((*Read(L"--")) * (*angles));
    EXPECT_TRUE(kinds->IsEmpty());
    R8 tolerant(0.1);
    std::unique_ptr<OcPrimitiveRange> tolerances((*Read(L"--")) * tolerant);
    EXPECT_TRUE(tolerances->IsEmpty());
}

TEST(RealRange, ArbitraryMemberAndCopies) {
    std::wstring text = L"unchanged";
    EXPECT_FALSE(Read(L"")->ArbitraryMember(text));
    EXPECT_EQ(text, L"unchanged");
    ASSERT_TRUE(Read(L"--")->ArbitraryMember(text));
    EXPECT_EQ(text, L"0");
    // The low end of the first interval is the member given. It is written with 18 significant
    // digits, which show the double nearest to 0.1, whereas ToString writes the same bound as 0.1.
    ASSERT_TRUE(Read(L"[0.1,1],5")->ArbitraryMember(text));
    EXPECT_EQ(text, L"0.100000000000000006");

    auto source = Read(L"[1,2],4");
    OcNumericR8Range assigned;
    assigned = *source;
    EXPECT_EQ(Text(assigned), L"[1,2],4");
    EXPECT_TRUE(assigned == *source);
    // Assigning an empty range over a filled one has to drop the old intervals as well.
    assigned = *Read(L"");
    EXPECT_TRUE(assigned.IsEmpty());

    R8 tolerant(0.1);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is under test
    OcNumericR8Range copy(tolerant);
    EXPECT_EQ(copy.Tolerance(), 0.1);
    EXPECT_EQ(Read(L"1")->Tolerance(), OcNumericR8Range::kDefaultTolerance);
}

TEST(RealRange, TypeNumbersOfTheClasses) {
    EXPECT_EQ(OcNumericR8Range().primitiveType(), OcPrimitiveType::kOcNumericR8);
    EXPECT_EQ(OcNumUserdefAngleRange().primitiveType(), OcPrimitiveType::kOcNumUserdefAngle);
    EXPECT_EQ(OcNumUserdefLengthRange().primitiveType(), OcPrimitiveType::kOcNumUserdefLength);
    EXPECT_EQ(OcNumUserdefNoUnitsRange().primitiveType(), OcPrimitiveType::kOcNumUserdefNoUnits);
    EXPECT_EQ(OcNumericAreaRange().primitiveType(), OcPrimitiveType::kOcNumericArea);
    EXPECT_TRUE(OcNumericAreaRange().IsEntire());
}

// A negative low bound is raised to 0, and whatever then has no positive part disappears, a lone 0
// included. So [-1,0.5] becomes [0,0.5], while [-1,0] leaves nothing.
TEST(AreaRange, CutsAwayTheNegativePart) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"[-5,-1],0,[-2,4]", L"[0,4]"},
        {L"0", L""},
        {L"-0", L""},
        {L"[-3,-1]", L""},
        {L"[-1,0]", L""},
        {L"-2,3", L"3"},
        {L"[-1,0.5],2", L"[0,0.5],2"},
        {L"[-0,1]", L"[0,1]"},
        {L"[1,2]", L"[1,2]"},
        {L"--", L"--"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        auto range = Read<OcNumericAreaRange>(c.text);
        EXPECT_EQ(Text(*range), c.written) << c.text;
    }

    auto entire = Read<OcNumericAreaRange>(L"--");
    EXPECT_TRUE(Member(*entire, 0.0));
    EXPECT_TRUE(Member(*entire, 1e9));
    // The entire area range is still written "--", but membership refuses negative values, so the
    // cut is not visible in its text.
    EXPECT_FALSE(Member(*entire, -0.5));
    auto part = Read<OcNumericAreaRange>(L"[-1,4]");
    EXPECT_TRUE(Member(*part, 0.0));
    EXPECT_FALSE(Member(*part, -0.5));

    auto kept = Read<OcNumericAreaRange>(L"[1,2]");
    kept->FromString(L"]");
    EXPECT_EQ(Text(*kept), L"[1,2]");
}

// What the reference host writes and reads (LUNITS 2, LUPREC 4, AUNITS 0
// by default) comes from its documented conversions.
class RealRangeUnits : public ::testing::Test {
protected:
    // Google Test builds a new fixture object for each test, so the host is in place before the
    // body runs and is destroyed after it.
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(RealRangeUnits, EmptyEntireAndMalformedTexts) {
    OcNumericR8Range range;
    EXPECT_TRUE(range.FromStringUnits(L"  "));
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(range.FromStringUnits(L" -- "));
    EXPECT_TRUE(range.IsEntire());

    range.FromString(L"[1,2]");
    // Stricter than the plain reader: "abc" and "1,abc" are skipped over there but make the whole
    // units text fail here.
    const wchar_t* failing[] = {L"]",   L"1,]",   L"[1,2",    L"[,2]", L"[1]", L"[2,1]",
                                L"abc", L"1,abc", L"[1,abc]", L"[",    L"[1,]"};
    for (const wchar_t* text : failing) {
        EXPECT_FALSE(range.FromStringUnits(text)) << text;
        EXPECT_EQ(Text(range), L"[1,2]") << text;
    }
}

TEST_F(RealRangeUnits, DecimalLengthsRoundTrip) {
    auto range = Read(L"[1.5,2.5],7");
    std::wstring text;
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"[1.5000,2.5000],7.0000");
    OcNumericR8Range back;
    ASSERT_TRUE(back.FromStringUnits(L" [1.5000 , 2.5000], 7 "));
    EXPECT_EQ(Text(back), L"[1.5,2.5],7");
    // In the order written, as the plain text: the first value wins.
    ASSERT_TRUE(back.FromStringUnits(L"2,2.000001,1/2"));
    EXPECT_EQ(Text(back), L"0.5,2");

    Read(L"--")->ToStringUnits(text);
    EXPECT_EQ(text, L"--");
    Read(L"")->ToStringUnits(text);
    EXPECT_EQ(text, L"");

    // A bound too long for the host's buffer is written in the plain form,
    // never as an empty bound that would not read back.
    Read(L"[1e30,1e31]")->ToStringUnits(text);
    EXPECT_EQ(text, L"[1e+30,1e+31]");
    ASSERT_TRUE(back.FromStringUnits(text));
    EXPECT_TRUE(back == *Read(L"[1e30,1e31]"));
}

TEST_F(RealRangeUnits, ArchitecturalLengthsHoldFeetAndInches) {
    // Feet and inches from here on, with the inch as the range's own unit: 15.5 is written 1'-3
    // 1/2", and 2'-6" reads as 30.
    host_->SetLinearUnits(4);
    auto range = Read<OcNumUserdefLengthRange>(L"[15.5,24],-3");
    std::wstring text;
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"-0'-3\",[1'-3 1/2\",2'-0\"]");
    OcNumUserdefLengthRange back;
    ASSERT_TRUE(back.FromStringUnits(text)) << text;
    EXPECT_TRUE(back == *range) << text;
    ASSERT_TRUE(back.FromStringUnits(L"[1',2'-6\"]"));
    EXPECT_EQ(Text(back), L"[12,30]");
}

TEST_F(RealRangeUnits, AnglesUseTheAngularUnits) {
    // A quarter turn in radians, the unit the range stores; the texts are in degrees, so "90" must
    // read as this value.
    const double half = std::acos(0.0);
    auto range = std::make_unique<OcNumUserdefAngleRange>();
    ASSERT_TRUE(range->FromStringUnits(L"[0,90],180"));
    ASSERT_EQ(range->GetIntervals().size(), 2u);
    EXPECT_NEAR(range->GetIntervals()[0].high, half, 1e-12);
    EXPECT_NEAR(range->GetIntervals()[1].low, 2 * half, 1e-12);
    std::wstring text;
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"[0,90],180");

    host_->SetAngularUnits(1);
    host_->SetAngularPrecision(2);
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"[0d0',90d0'],180d0'");
    OcNumUserdefAngleRange back;
    ASSERT_TRUE(back.FromStringUnits(L"[0d,45d30'],90"));
    // 45d30' is 45.5 degrees, and half / 90 is one degree in radians.
    EXPECT_NEAR(back.GetIntervals()[0].high, 45.5 * half / 90, 1e-12);
    EXPECT_FALSE(back.FromStringUnits(L"[0,north]"));
}

TEST_F(RealRangeUnits, UnitlessNumbersAreDecimalInAnyUnits) {
    host_->SetLinearUnits(4);
    auto range = Read<OcNumUserdefNoUnitsRange>(L"[1.5,2]");
    std::wstring text;
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"[1.5000,2.0000]");
    OcNumUserdefNoUnitsRange back;
    ASSERT_TRUE(back.FromStringUnits(text));
    EXPECT_TRUE(back == *range);
    // Feet and inches are a length, not a decimal number.
    EXPECT_FALSE(back.FromStringUnits(L"1'-6\""));
}

TEST_F(RealRangeUnits, AreasInFeetAndInchesReadBackTheirSquareInches) {
    host_->SetLinearUnits(4);
    // 144 square inches make a square foot, so 288 is written with 2 sq. ft. in brackets. Reading
    // must take the first number and not add the bracketed one.
    auto range = Read<OcNumericAreaRange>(L"[288,576]");
    std::wstring text;
    range->ToStringUnits(text);
    EXPECT_EQ(text, L"[288.0000 sq. in. (2.0000 sq. ft.),576.0000 sq. in. (4.0000 sq. ft.)]");
    OcNumericAreaRange back;
    ASSERT_TRUE(back.FromStringUnits(text));
    EXPECT_EQ(Text(back), L"[288,576]");

    // The negative part is cut away after a units text too.
    host_->SetLinearUnits(2);
    ASSERT_TRUE(back.FromStringUnits(L"-5,[-2,3]"));
    EXPECT_EQ(Text(back), L"[0,3]");
    ASSERT_TRUE(back.FromStringUnits(L"0"));
    EXPECT_TRUE(back.IsEmpty());
    ASSERT_TRUE(back.FromStringUnits(L"--"));
    EXPECT_TRUE(back.IsEntire());
}

// Texts no schema file should hold, and long ones: every reader must come
// back with a well-formed range, and what it then writes must read back to
// the same range.
std::vector<std::wstring> HostileTexts() {
    std::vector<std::wstring> texts = {
        L"[",
        L"]",
        L"[[",
        L"]]",
        L"[]",
        L"[,]",
        L"[-,-]",
        L"[e,.]",
        L"-",
        L".",
        L"e",
        L"--1",
        L"---",
        L"[1,2]]",
        L"[[1,2]",
        L"[1,[2,3]]",
        L"1e",
        L"1e+",
        L"-.e",
        L"[1e308,1.7e308]",
        L"4.9e-324",
        L"-0",
        L"123456789012345678901234567890",
        std::wstring(400, L'9'),
        L"0." + std::wstring(400, L'0') + L"1",
        L"\u0661\u0662\u0663",
        L"\u00e9t\u00e9, 1",
        L"\U0001F600,2",
        L"\uFFFF[1,2]",
        std::wstring(L"1\0 2", 4),
        std::wstring(1, L'\0'),
        std::wstring(100000, L'['),
        std::wstring(100000, L']'),
        std::wstring(100000, L','),
    };
    std::wstring repeated;
    for (int i = 0; i < 20000; ++i)
        repeated += L"[1,";
    texts.push_back(repeated);
    std::wstring descending;
    // Each value is lower than all before it, so every insert lands at the front, the costliest
    // place in a flat array.
    for (int i = 50000; i > 0; --i)
        descending += std::to_wstring(i) + L",";
    // This text has to stay next to last and the interval text last, because
    // RealRange.SurvivesHostileTexts picks them by position.
    texts.push_back(descending);
    std::wstring intervals;
    // Neighbours such as [0,1] and [2,3] are 1 apart, far beyond the tolerance, so all 50000
    // intervals stay separate. No comma stands between them.
    for (int i = 0; i < 50000; ++i)
        intervals += L"[" + std::to_wstring(2 * i) + L"," + std::to_wstring(2 * i + 1) + L"]";
    texts.push_back(intervals);
    return texts;
}

// Reads, writes and reads again; the second text must equal the first. A rejected text passes too,
// as the range then stays entire and writes "--".
template <class Range> void ExpectSurvives(const std::wstring& text, const std::wstring& context) {
    Range range;
    range.FromString(text);
    ExpectOrdered(range, context);
    const std::wstring written = Text(range);
    Range again;
    again.FromString(written);
    EXPECT_EQ(Text(again), written) << context;
    // Sixteen digits hold a value to within the tolerance only below about
    // 1e10; beyond that the text keeps the value, not its distance to others.
    const auto moderate = [](const auto& i) {
        return std::fabs(i.low) < 1e9 && std::fabs(i.high) < 1e9;
    };
    const auto intervals = range.GetIntervals();
    // True for a list without intervals as well, so empty and entire ranges are compared too.
    if (std::all_of(intervals.begin(), intervals.end(), moderate)) {
        EXPECT_TRUE(again == range) << context;
    }
}

TEST(RealRange, SurvivesHostileTexts) {
    const std::vector<std::wstring> texts = HostileTexts();
    for (const std::wstring& text : texts) {
        const std::wstring context =
            text.substr(0, 40) + L" (" + std::to_wstring(text.size()) + L")";
        ExpectSurvives<OcNumericR8Range>(text, context);
        ExpectSurvives<OcNumericAreaRange>(text, context);
    }
    EXPECT_EQ(Read(texts[texts.size() - 2])->Count(), 50000);
    EXPECT_EQ(Read(texts.back())->GetIntervals().size(), 50000u);

    std::mt19937 rng(7);
    // Commas, minus signs, dots and 'e' stand twice and so come up twice as often as a single
    // digit, which makes malformed items frequent.
    const std::wstring alphabet = L"[],,--..ee0123456789 x\u00e9";
    for (int round = 0; round < 3000; ++round) {
        std::wstring text(std::uniform_int_distribution<std::size_t>(0, 40)(rng), L' ');
        for (wchar_t& c : text)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        ExpectSurvives<OcNumericR8Range>(text, text);
        ExpectSurvives<OcNumericAreaRange>(text, text);
    }
}

TEST_F(RealRangeUnits, SurvivesHostileTexts) {
    std::vector<std::wstring> texts = HostileTexts();
    texts.push_back(L"[1'-,2\"]");
    texts.push_back(L"[1/0,2]");
    texts.push_back(L"1e999");
    for (const std::wstring& text : texts) {
        const std::wstring context =
            text.substr(0, 40) + L" (" + std::to_wstring(text.size()) + L")";
        OcNumericR8Range range;
        if (range.FromStringUnits(text)) {
            ExpectOrdered(range, context);
            std::wstring written;
            range.ToStringUnits(written);
            OcNumericR8Range again;
            // Asks only that the text is accepted, not that the range is the same, because writing
            // in units rounds the bounds to the host's precision.
            EXPECT_TRUE(again.FromStringUnits(written)) << context;
        } else {
            // The range was new and therefore entire, so a failed read must leave it entire.
            EXPECT_TRUE(range.IsEntire()) << context;
        }
    }
}

} // namespace
