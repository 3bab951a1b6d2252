#include "ranges/real_ranges.h"

#include "platform/number_text.h"
#include "platform/ole_handles.h"
#include "platform/text.h"
#include "ranges/member_list_scanner.h"
#include "types/numeric_types.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// A bound of a plain range text, by the locale-free real conversion. A NaN
// or an infinity is refused: it could not be written back as a text that
// reads again.
std::optional<double> ReadReal(std::wstring_view text) {
    const double value = kvoc::ParseReal(text);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A bound of a units-aware range text, by type's units-aware reader; none
// when the reader refuses the text or gives a value that is not finite.
std::optional<double> ReadUnits(const OcNumericR8& type, std::wstring_view text) {
    kvoc::UniqueVariant variant;
    if (!type.FromStringUnits(std::wstring(text), variant.out()) || variant->vt != VT_R8 ||
        !std::isfinite(variant->dblVal)) {
        return std::nullopt;
    }
    return variant->dblVal;
}

} // namespace

std::wstring kvoc::UnitsText(const OcNumericR8& type, double value) {
    UniqueVariant variant;
    variant->vt = VT_R8;
    variant->dblVal = value;
    std::wstring text;
    type.ToStringUnits(&variant.get(), text);
    return text.empty() ? FormatReal(value, 16) : text;
}

// ---- OcNumericR8Range ------------------------------------------------------

OcNumericR8Range::OcNumericR8Range() : tolerance_(kDefaultTolerance) {}

OcNumericR8Range::OcNumericR8Range(double tolerance) : tolerance_(tolerance) {}

OcNumericR8Range::OcNumericR8Range(const OcNumericR8Range& other)
    : OcPrimitiveRange(other), tolerance_(other.tolerance_), intervals_(other.intervals_),
      empty_(other.empty_) {}

OcNumericR8Range& OcNumericR8Range::operator=(const OcNumericR8Range& other) {
    if (this != &other) {
        tolerance_ = other.tolerance_;
        intervals_ = other.intervals_;
        empty_ = other.empty_;
    }
    cursor_ = -1;
    return *this;
}

OcNumericR8Range::~OcNumericR8Range() = default;

std::vector<OcNumericR8Range::Interval> OcNumericR8Range::GetIntervals() const {
    return {intervals_.begin(), intervals_.end()};
}

OcPrimitiveType::Types OcNumericR8Range::primitiveType() {
    return OcPrimitiveType::kOcNumericR8;
}

template <class WriteBound>
void OcNumericR8Range::WriteIntervals(std::wstring& text, WriteBound writeBound) const {
    if (WriteStateText(text))
        return;
    for (const Interval& interval : intervals_) {
        if (!text.empty())
            text += L',';
        if (interval.low == interval.high) {
            text += writeBound(interval.low);
            continue;
        }
        text += L'[';
        text += writeBound(interval.low);
        text += L',';
        text += writeBound(interval.high);
        text += L']';
    }
}

void OcNumericR8Range::ToString(std::wstring& text) {
    WriteIntervals(text, [](double value) { return kvoc::FormatReal(value, 16); });
}

void OcNumericR8Range::FromString(const std::wstring& text) {
    cursor_ = -1;
    const std::wstring_view list = kvoc::Trim(text);
    std::wstring state;
    if (kvoc::MayBeStateText(list) && ReadStateText(text, state))
        return;
    static const kvoc::MemberListSyntax syntax = kvoc::NumericListSyntax(kvoc::kRealStartSet);
    ReadList(list, syntax, ReadReal);
}

template <class ReadBound>
bool OcNumericR8Range::ReadList(std::wstring_view list, const kvoc::MemberListSyntax& syntax,
                                ReadBound readBound) {
    std::vector<Interval> items;
    if (!kvoc::ForEachMember(list, syntax, readBound, kvoc::AppendUnreversed(items)))
        return false;
    SetEmpty(true);
    // In the order written: within the tolerance the first value wins.
    for (const Interval& item : items) {
        if (item.low == item.high) {
            insertSingleton(item.low);
        } else {
            insertInterval(item.low, item.high);
        }
    }
    return true;
}

void OcNumericR8Range::SetEmpty(bool empty) {
    intervals_.clear();
    empty_ = empty;
    cursor_ = -1;
}

void OcNumericR8Range::Empty() {
    SetEmpty(true);
}

void OcNumericR8Range::Entire() {
    SetEmpty(false);
}

bool OcNumericR8Range::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_R8)
        return false;
    if (intervals_.empty())
        return !empty_;
    const double v = value->dblVal;
    const double t = tolerance_;
    // Highs ascend, so only the first interval reaching above v - t can
    // hold v; the lows after it are higher still.
    const auto candidate = FindFirst([&](const Interval& i) { return !(v < i.high + t); });
    return candidate != intervals_.end() && candidate->low - t < v;
}

int OcNumericR8Range::Count() {
    if (intervals_.empty())
        return empty_ ? 0 : -1;
    const bool singles = std::all_of(intervals_.begin(), intervals_.end(),
                                     [](const Interval& i) { return i.low == i.high; });
    return singles ? static_cast<int>(intervals_.size()) : -1;
}

bool OcNumericR8Range::IsEntire() const {
    return intervals_.empty() && !empty_;
}

bool OcNumericR8Range::IsEmpty() const {
    return intervals_.empty() && empty_;
}

bool OcNumericR8Range::operator==(OcPrimitiveRange& other) {
    const OcNumericR8Range* same = SameKind<OcNumericR8Range>(other, primitiveType());
    if (same == nullptr || same->tolerance_ != tolerance_)
        return false;
    if (const auto byState = EqualByState(other))
        return *byState;
    const auto near = [t = tolerance_](const Interval& a, const Interval& b) {
        return std::fabs(a.low - b.low) <= t && std::fabs(a.high - b.high) <= t;
    };
    return std::equal(intervals_.begin(), intervals_.end(), same->intervals_.begin(),
                      same->intervals_.end(), near);
}

bool OcNumericR8Range::operator<=(OcPrimitiveRange& other) {
    const OcNumericR8Range* same = SameKind<OcNumericR8Range>(other, primitiveType());
    if (same == nullptr || same->tolerance_ != tolerance_)
        return false;
    if (const auto byState = ContainedByState(other))
        return *byState;
    return IntervalsWithin(*same);
}

bool OcNumericR8Range::IntervalsWithin(const OcNumericR8Range& other) const {
    const double t = tolerance_;
    auto theirs = other.intervals_.begin();
    const auto end = other.intervals_.end();
    for (const Interval& mine : intervals_) {
        while (theirs != end && theirs->high < mine.low - t)
            ++theirs;
        if (theirs == end)
            return false;
        if (theirs->low - t > mine.low || mine.high > theirs->high + t)
            return false;
    }
    return true;
}

OcPrimitiveRange* OcNumericR8Range::operator*(OcPrimitiveRange& other) {
    auto result = std::make_unique<OcNumericR8Range>();
    const OcNumericR8Range* same = SameKind<OcNumericR8Range>(other, primitiveType());
    if (same == nullptr || same->tolerance_ != tolerance_) {
        result->Empty();
    } else if (*this <= other) {
        result->intervals_ = intervals_;
        result->empty_ = empty_;
    } else if (other <= *this) {
        result->intervals_ = same->intervals_;
        result->empty_ = same->empty_;
    } else {
        result->Empty();
        InsertOverlaps(*same, *result);
    }
    return result.release();
}

void OcNumericR8Range::InsertOverlaps(const OcNumericR8Range& other,
                                      OcNumericR8Range& result) const {
    const double t = tolerance_;
    auto first = other.intervals_.begin();
    const auto end = other.intervals_.end();
    for (const Interval& mine : intervals_) {
        // Intervals wholly below this one are wholly below every later one.
        while (first != end && first->high < mine.low - t)
            ++first;
        for (auto theirs = first; theirs != end && !(theirs->low > mine.high + t); ++theirs) {
            const double lo = std::max(mine.low, theirs->low);
            const double hi = std::min(mine.high, theirs->high);
            if (std::fabs(lo - hi) < t) {
                result.insertSingleton(lo);
            } else if (lo < hi) {
                result.insertInterval(lo, hi);
            }
        }
    }
}

bool OcNumericR8Range::InitNext() {
    cursor_ = -1;
    return Count() >= 0;
}

bool OcNumericR8Range::Next(VARIANT* value) {
    if (value == nullptr)
        return false;
    value->vt = VT_EMPTY;
    // Every change of the list sets the cursor to -1, so next_ is valid
    // whenever the cursor is not.
    if (cursor_ == -1)
        next_ = intervals_.begin();
    if (next_ == intervals_.end())
        return false;
    ++cursor_;
    value->vt = VT_R8;
    value->dblVal = next_->low;
    ++next_;
    return true;
}

bool OcNumericR8Range::ArbitraryMember(std::wstring& text) {
    if (IsEmpty())
        return false;
    text = IsEntire() ? L"0" : kvoc::FormatReal(intervals_.begin()->low, 18);
    return true;
}

void OcNumericR8Range::ToStringUnits(std::wstring& text) const {
    ToStringUnitsWith(OcNumericR8{}, text);
}

bool OcNumericR8Range::FromStringUnits(const std::wstring& text) {
    return FromStringUnitsWith(OcNumericR8{}, text);
}

void OcNumericR8Range::ToStringUnitsWith(const OcNumericR8& type, std::wstring& text) const {
    WriteIntervals(text, [&type](double value) { return kvoc::UnitsText(type, value); });
}

bool OcNumericR8Range::FromStringUnitsWith(const OcNumericR8& type, const std::wstring& text) {
    cursor_ = -1;
    const std::wstring_view list = kvoc::Trim(text);
    std::wstring state;
    if (kvoc::MayBeStateText(list) && ReadStateText(text, state))
        return true;
    // Units texts may hold characters of any kind (feet and inches, degree
    // signs, area words), so every character but blanks and commas starts an
    // item, and everything up to a separator belongs to the bound: the host
    // reads it whole.
    static const kvoc::MemberListSyntax syntax = kvoc::FreeFormListSyntax(L",[");
    return ReadList(list, syntax,
                    [&type](std::wstring_view bound) { return ReadUnits(type, bound); });
}

bool OcNumericR8Range::AppendAfterLast(double low, double high) {
    // Beyond the last interval by the tolerance, a value or an interval
    // touches nothing and goes in at the end: both inserts' walks pass every
    // interval. Items arriving in ascending order (the overlaps of an
    // intersection, a text as ToString writes it) so cost constant time.
    const Interval& last = *intervals_.rbegin();
    if (!(low > last.high + tolerance_))
        return false;
    intervals_.emplace_hint(intervals_.end(), Interval{low, high});
    return true;
}

void OcNumericR8Range::insertSingleton(double value) {
    cursor_ = -1;
    if (intervals_.empty()) {
        if (empty_) {
            intervals_.insert({value, value});
            empty_ = false;
        }
        return;
    }
    const double t = tolerance_;
    if (AppendAfterLast(value, value))
        return;
    // Walking up from the lowest interval, the walk passes an interval
    // exactly when value >= high + t; it stops at the first other interval,
    // or at the last one.
    auto at = FindFirst([&](const Interval& i) { return value >= i.high + t; });
    if (at == intervals_.end())
        --at;
    const bool last = std::next(at) == intervals_.end();
    if (value < at->low - t || (last && value > at->high + t))
        intervals_.insert({value, value});
}

void OcNumericR8Range::insertInterval(double low, double high) {
    cursor_ = -1;
    if (intervals_.empty()) {
        if (empty_) {
            intervals_.insert({low, high});
            empty_ = false;
        }
        return;
    }
    const double t = tolerance_;
    if (AppendAfterLast(low, high))
        return;
    // [first, last) are the intervals the new one absorbs: from the first
    // reaching above low - t to the last starting below high + t.
    const auto first = FindFirst([&](const Interval& i) { return !(i.high + t > low); });
    const auto last = FindFirst([&](const Interval& i) { return i.low - t < high; });
    if (first != intervals_.end() && first->low < low)
        low = first->low;
    if (last != intervals_.begin() && std::prev(last)->high > high)
        high = std::prev(last)->high;
    // first comes before last exactly when the new interval overlaps some.
    if (first != intervals_.end() && (last == intervals_.end() || first->low < last->low)) {
        intervals_.erase(first, last);
    }
    intervals_.insert({low, high});
}

// ---- The units-aware subclasses ----------------------------------------------

OcPrimitiveType::Types OcNumUserdefAngleRange::primitiveType() {
    return OcPrimitiveType::kOcNumUserdefAngle;
}

void OcNumUserdefAngleRange::ToStringUnits(std::wstring& text) const {
    ToStringUnitsWith(OcNumUserdefAngle{}, text);
}

bool OcNumUserdefAngleRange::FromStringUnits(const std::wstring& text) {
    return FromStringUnitsWith(OcNumUserdefAngle{}, text);
}

OcPrimitiveType::Types OcNumUserdefLengthRange::primitiveType() {
    return OcPrimitiveType::kOcNumUserdefLength;
}

OcPrimitiveType::Types OcNumUserdefNoUnitsRange::primitiveType() {
    return OcPrimitiveType::kOcNumUserdefNoUnits;
}

void OcNumUserdefNoUnitsRange::ToStringUnits(std::wstring& text) const {
    ToStringUnitsWith(OcNumUserdefNoUnits{}, text);
}

bool OcNumUserdefNoUnitsRange::FromStringUnits(const std::wstring& text) {
    return FromStringUnitsWith(OcNumUserdefNoUnits{}, text);
}

OcPrimitiveType::Types OcNumericAreaRange::primitiveType() {
    return OcPrimitiveType::kOcNumericArea;
}

void OcNumericAreaRange::FromString(const std::wstring& text) {
    OcNumericR8Range::FromString(text);
    CutNegative();
}

bool OcNumericAreaRange::IsMember(const VARIANT* value) {
    if (IsEntire())
        return value != nullptr && value->vt == VT_R8 && value->dblVal >= 0.0;
    return OcNumericR8Range::IsMember(value);
}

void OcNumericAreaRange::ToStringUnits(std::wstring& text) const {
    ToStringUnitsWith(OcNumericArea{}, text);
}

bool OcNumericAreaRange::FromStringUnits(const std::wstring& text) {
    const bool read = FromStringUnitsWith(OcNumericArea{}, text);
    CutNegative();
    return read;
}

void OcNumericAreaRange::CutNegative() {
    // Only a list is cut: the empty and entire states have none.
    if (intervals_.empty())
        return;
    cursor_ = -1;
    const auto positive = FindFirst([](const Interval& i) { return !(i.high > 0.0); });
    intervals_.erase(intervals_.begin(), positive);
    if (intervals_.empty()) {
        empty_ = true;
        return;
    }
    // Also turns a low of -0 into 0, so that the text never shows "-0". The
    // first interval stays first: its high is above 0.
    if (!(intervals_.begin()->low > 0.0)) {
        auto node = intervals_.extract(intervals_.begin());
        node.value().low = 0.0;
        intervals_.insert(std::move(node));
    }
}
