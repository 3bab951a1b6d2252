/*
 * Holds sets of 32-bit integers as a sorted list of inclusive intervals that neither overlap nor
 * touch, and restricts such a set to the colour indexes in a subclass. In the base class an empty
 * list stands for the empty or the entire set, told apart by a flag, so the list must not be read
 * without it. Merge keeps the list in order on insertion, and membership, containment and
 * intersection rely on that order to search by halves or walk two lists in step. Iteration runs on
 * a cursor that StartIntervals places and changes to the set reset. The colour range stores its
 * entire set as an explicit interval and cuts insertions to its bounds.
 */
#include "ranges/integer_ranges.h"

#include "platform/number_text.h"
#include "ranges/member_list_scanner.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Both ends belong to the range, which makes 257 values.
constexpr OcNumericI4Range::Interval kColourIndexes{0, 256};

void SetInteger(VARIANT* value, std::int32_t integer) {
    value->vt = VT_I4;
    value->lVal = integer;
}

} // namespace

// ---- OcNumericI4Range ------------------------------------------------------

OcNumericI4Range::OcNumericI4Range() = default;

OcNumericI4Range::OcNumericI4Range(const OcNumericI4Range& other)
    : OcPrimitiveRange(other), intervals_(other.intervals_), empty_(other.empty_) {}

// Self-assignment is passed over because CopyIntervals resets the cursor and would break off a
// running iteration.
OcNumericI4Range& OcNumericI4Range::operator=(const OcNumericI4Range& other) {
    if (this != &other)
        CopyIntervals(other);
    return *this;
}

OcNumericI4Range::~OcNumericI4Range() = default;

OcPrimitiveType::Types OcNumericI4Range::primitiveType() {
    return OcPrimitiveType::kOcNumericI4;
}

void OcNumericI4Range::ToString(std::wstring& text) {
    if (WriteStateText(text))
        return;
    AppendIntervals(text, L",");
}

void OcNumericI4Range::FromString(const std::wstring& text) {
    const std::wstring_view list = kvoc::Trim(text);
    std::wstring state;
    if (kvoc::MayBeStateText(list) && ReadStateText(text, state))
        return;
    // Built on the first call and kept, as it depends neither on the range nor on the text.
    static const kvoc::MemberListSyntax syntax = kvoc::NumericListSyntax(kvoc::kIntegerStartSet);
    std::vector<Interval> items;
    // The items gather in a local list first, so a text refused halfway adds none of them to the
    // range.
    if (kvoc::ForEachMember(list, syntax, kvoc::ReadInt32Item, kvoc::AppendUnreversed(items)))
        InsertAscending(items);
}

void OcNumericI4Range::Empty() {
    intervals_.clear();
    empty_ = true;
    ResetCursor();
}

void OcNumericI4Range::Entire() {
    intervals_.clear();
    empty_ = false;
    ResetCursor();
}

bool OcNumericI4Range::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_I4)
        return false;
    // Without intervals the flag decides alone: the entire set holds every integer, the empty set
    // none.
    if (intervals_.empty())
        return !empty_;
    return IntervalsHold(value->lVal);
}

// Gives -1 for a set whose size does not fit an int, the entire one included. The interval
// [0,2147483647] has 2147483648 members and so counts -1. The width is computed in 64 bits, since
// high - low + 1 can overflow 32.
int OcNumericI4Range::Count() {
    if (intervals_.empty())
        return empty_ ? 0 : -1;
    std::int64_t count = 0;
    for (const Interval& i : intervals_) {
        count += std::int64_t{i.high} - i.low + 1;
        if (count > std::numeric_limits<std::int32_t>::max())
            return -1;
    }
    return static_cast<int>(count);
}

bool OcNumericI4Range::IsEntire() const {
    return intervals_.empty() && !empty_;
}

bool OcNumericI4Range::IsEmpty() const {
    return intervals_.empty() && empty_;
}

bool OcNumericI4Range::operator==(OcPrimitiveRange& other) {
    // The call of primitiveType is virtual, so a subclass that inherits this operator asks for its
    // own kind: a colour range looks for another colour range, not for a plain integer one.
    const OcNumericI4Range* same = SameKind<OcNumericI4Range>(other, primitiveType());
    if (same == nullptr)
        return false;
    if (const auto byState = EqualByState(other))
        return *byState;
    return intervals_ == same->intervals_;
}

bool OcNumericI4Range::operator<=(OcPrimitiveRange& other) {
    const OcNumericI4Range* same = SameKind<OcNumericI4Range>(other, primitiveType());
    if (same == nullptr)
        return false;
    if (const auto byState = ContainedByState(other))
        return *byState;
    return IntervalsWithin(*same);
}

OcPrimitiveRange* OcNumericI4Range::operator*(OcPrimitiveRange& other) {
    // makeEntire is overridden by the colour range, so the result has the kind of the left
    // operand, also when the operands are of different kinds and the result is empty.
    std::unique_ptr<OcNumericI4Range> result(makeEntire());
    OcNumericI4Range* same = SameKind<OcNumericI4Range>(other, primitiveType());
    if (same == nullptr) {
        result->Empty();
    } else if (*this <= other) {
        result->CopyIntervals(*this);
    } else if (other <= *this) {
        result->CopyIntervals(*same);
    } else {
        // The new result is entire and would already hold every value, so it is emptied before the
        // overlaps go in. [1,5], [10,20] and [4,12] contain neither the other and give [4,5],
        // [10,12].
        result->Empty();
        InsertOverlaps(*same, *result);
    }
    return result.release();
}

// The cursor is placed before the count is tested. An empty set gives true and then no member; a
// set too large to count gives false.
bool OcNumericI4Range::InitNext() {
    StartIntervals();
    return Count() >= 0;
}

bool OcNumericI4Range::Next(VARIANT* value) {
    if (value == nullptr)
        return false;
    // Marks the end for the caller: after the last member the variant is left VT_EMPTY, whereas
    // the enumeration range leaves it unchanged.
    value->vt = VT_EMPTY;
    return !intervals_.empty() && NextMember(value);
}

bool OcNumericI4Range::ArbitraryMember(std::wstring& text) {
    if (IsEmpty())
        return false;
    text = IsEntire() ? L"0" : kvoc::FormatInt(intervals_.front().low);
    return true;
}

void OcNumericI4Range::insertSingleton(std::int32_t value) {
    Merge(value, value);
}

void OcNumericI4Range::insertInterval(std::int32_t low, std::int32_t high) {
    Merge(low, high);
}

// Expects low <= high. Adding to an entire set changes nothing, so a set is built up from Empty,
// not from a new range. Values arriving in ascending order are settled at the last interval
// without a search.
void OcNumericI4Range::Merge(std::int32_t low, std::int32_t high) {
    ResetCursor();
    if (intervals_.empty()) {
        // The class's own test of entirety: a subclass may hold members
        // beside the list, and then an empty list is not the entire set.
        if (IsEntire())
            return;
        intervals_.push_back({low, high});
        empty_ = false;
        return;
    }
    // 64-bit arithmetic: low - 1 and high + 1 must not overflow at the
    // limits of the 32-bit range.
    const std::int64_t below = std::int64_t{low} - 1;
    const std::int64_t beyond = std::int64_t{high} + 1;
    Interval& last = intervals_.back();
    if (below > last.high) {
        intervals_.push_back({low, high});
        return;
    }
    if (low >= last.low) { // touches the last interval only
        last.high = std::max(last.high, high);
        return;
    }
    // Every interval that overlaps or touches [low, high] merges into it.
    const auto first =
        std::lower_bound(intervals_.begin(), intervals_.end(), below,
                         [](const Interval& i, std::int64_t b) { return i.high < b; });
    // Finds the end of the run to be merged. With [1,3], [10,12], [20,22] and the new [4,9], below
    // is 3 and beyond is 10, so the run is [1,3], [10,12] and the list becomes [1,12], [20,22].
    const auto end = std::upper_bound(first, intervals_.end(), beyond,
                                      [](std::int64_t e, const Interval& i) { return e < i.low; });
    if (first == end) {
        intervals_.insert(first, {low, high});
        return;
    }
    first->low = std::min(low, first->low);
    // The last interval of the run must be read before the erase removes it. When the run is a
    // single interval, this is the same element, whose high is still unchanged.
    first->high = std::max(high, std::prev(end)->high);
    intervals_.erase(std::next(first), end);
}

OcNumericI4Range* OcNumericI4Range::makeEntire() const {
    return new OcNumericI4Range;
}

bool OcNumericI4Range::IntervalsHold(std::int32_t value) const {
    // The first interval whose low is above value; value is held exactly
    // when the interval before it reaches value.
    const auto above =
        std::upper_bound(intervals_.begin(), intervals_.end(), value,
                         [](std::int32_t v, const Interval& i) { return v < i.low; });
    return above != intervals_.begin() && std::prev(above)->high >= value;
}

// Since touching intervals are merged, each interval must lie within a single one of other: [2,5]
// is never spread over [1,3] and [4,6]. Both lists ascend, so j only moves forward and the walk is
// linear in their lengths.
bool OcNumericI4Range::IntervalsWithin(const OcNumericI4Range& other) const {
    const std::vector<Interval>& theirs = other.intervals_;
    std::size_t j = 0;
    for (const Interval& mine : intervals_) {
        while (j < theirs.size() && theirs[j].high < mine.low)
            ++j;
        if (j == theirs.size() || theirs[j].low > mine.low || theirs[j].high < mine.high)
            return false;
    }
    return true;
}

void OcNumericI4Range::InsertOverlaps(const OcNumericI4Range& other,
                                      OcNumericI4Range& result) const {
    const std::vector<Interval>& theirs = other.intervals_;
    std::size_t j = 0;
    for (const Interval& mine : intervals_) {
        // Intervals of other wholly below this one are wholly below every
        // later one too: passed over for good.
        while (j < theirs.size() && theirs[j].high < mine.low)
            ++j;
        // Uses an index of its own, as one interval of other may reach into several of this range:
        // [4,12] meets [1,5] and again [10,20]. j therefore stays on it for the next round.
        for (std::size_t k = j; k < theirs.size() && theirs[k].low <= mine.high; ++k) {
            result.InsertItem(std::max(mine.low, theirs[k].low),
                              std::min(mine.high, theirs[k].high));
        }
    }
}

void OcNumericI4Range::CopyIntervals(const OcNumericI4Range& other) {
    intervals_ = other.intervals_;
    empty_ = other.empty_;
    ResetCursor();
}

void OcNumericI4Range::AppendIntervals(std::wstring& text, std::wstring_view separator) const {
    bool first = true;
    for (const Interval& i : intervals_) {
        if (!first)
            text += separator;
        first = false;
        // A single value goes without brackets, so {3,3} and {5,9} with the separator "," give
        // "3,[5,9]".
        if (i.low == i.high) {
            text += kvoc::FormatInt(i.low);
            continue;
        }
        text += L'[';
        text += kvoc::FormatInt(i.low);
        text += L',';
        text += kvoc::FormatInt(i.high);
        text += L']';
    }
}

void OcNumericI4Range::StartIntervals() {
    cursorIndex_ = 0;
    // One below the first member, because NextInIntervals steps before it hands out. The
    // subtraction is done in 64 bits, as the low end may be the smallest 32-bit integer.
    if (!intervals_.empty())
        cursorValue_ = std::int64_t{intervals_.front().low} - 1;
}

bool OcNumericI4Range::NextInIntervals(std::int32_t& value) {
    const auto size = static_cast<std::int64_t>(intervals_.size());
    if (cursorIndex_ < 0 || cursorIndex_ >= size)
        return false;
    ++cursorValue_;
    // Past the end of an interval the cursor jumps to the low end of the next. [1,2], [5,5] gives
    // 1, 2, then 3 is beyond 2 and becomes 5. After the last interval the index stays at the size,
    // so further calls also return false.
    if (cursorValue_ > intervals_[cursorIndex_].high) {
        ++cursorIndex_;
        if (cursorIndex_ >= size)
            return false;
        cursorValue_ = intervals_[cursorIndex_].low;
    }
    value = static_cast<std::int32_t>(cursorValue_);
    return true;
}

bool OcNumericI4Range::NextMember(VARIANT* value) {
    std::int32_t member = 0;
    if (!NextInIntervals(member))
        return false;
    SetInteger(value, member);
    return true;
}

// ---- OcColorRange ----------------------------------------------------------

OcColorRange::OcColorRange() {
    intervals_.push_back(kColourIndexes);
}

OcColorRange::~OcColorRange() = default;

OcPrimitiveType::Types OcColorRange::primitiveType() {
    return OcPrimitiveType::kOcColor;
}

// Stores the bounds as an interval, since an empty list would mean all 32-bit integers to the
// inherited methods.
void OcColorRange::Entire() {
    intervals_.assign(1, kColourIndexes);
    empty_ = false;
    ResetCursor();
}

bool OcColorRange::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_I4)
        return false;
    // Tested ahead of the base class, which knows no bounds and answers from the list and the flag
    // alone.
    if (value->lVal < kColourIndexes.low || value->lVal > kColourIndexes.high)
        return false;
    return OcNumericI4Range::IsMember(value);
}

int OcColorRange::Count() {
    if (IsEntire())
        return 257;
    return IsEmpty() ? 0 : OcNumericI4Range::Count();
}

// Recognised by content, so a set filled piece by piece becomes entire too: [0,100] and [101,256]
// touch and merge into [0,256].
bool OcColorRange::IsEntire() const {
    return !empty_ && intervals_.size() == 1 && intervals_.front() == kColourIndexes;
}

// Succeeds for any set, as at most 257 members can always be counted; an empty one ends at the
// first Next.
bool OcColorRange::InitNext() {
    StartIntervals();
    return true;
}

bool OcColorRange::Next(VARIANT* value) {
    if (value == nullptr)
        return false;
    value->vt = VT_EMPTY;
    return NextMember(value);
}

bool OcColorRange::ArbitraryMember(std::wstring& text) {
    if (IsEmpty())
        return false;
    if (IsEntire()) {
        // The current entity colour is also the colour type's built-in
        // default, read from the host the same way. Without a drawing there
        // is none: the lowest member stands in, as for other ranges.
        OcPrimitiveType::MakeDefaultDefault(OcPrimitiveType::kOcColor, nullptr, text);
        if (text.empty())
            text = kvoc::FormatInt(kColourIndexes.low);
        return true;
    }
    text = kvoc::FormatInt(intervals_.front().low);
    return true;
}

void OcColorRange::insertSingleton(std::int32_t value) {
    if (value < kColourIndexes.low || value > kColourIndexes.high)
        return;
    OcNumericI4Range::insertSingleton(value);
}

void OcColorRange::insertInterval(std::int32_t low, std::int32_t high) {
    // Must come before the cut to the bounds: [300,400] would turn into the reversed 300 to 256.
    // Partly outside, [-5,10] becomes [0,10] and [250,300] becomes [250,256].
    if (high < kColourIndexes.low || low > kColourIndexes.high)
        return;
    OcNumericI4Range::insertInterval(std::max(low, kColourIndexes.low),
                                     std::min(high, kColourIndexes.high));
}

// Lets the inherited intersection build a colour range, so that its overlaps are held within the
// colour bounds.
OcColorRange* OcColorRange::makeEntire() const {
    return new OcColorRange;
}
