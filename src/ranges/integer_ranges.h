// Integer interval ranges: the allowed-value sets of OcNumericI4 (any 32-bit
// integer) and OcColor (the colour indexes 0 to 256).
//
// Members are held as a sorted list of closed intervals. The list is
// canonical: every interval has low <= high, the intervals ascend, and
// consecutive intervals are separated by at least one non-member (the high
// of one is at least 2 below the low of the next). A set of integers
// therefore has exactly one list, and two ranges hold the same members
// exactly when their lists are equal.
//
// OcColorRange confines the same machinery to 0..256 through its overrides
// of the two protected inserts; OcTrueColorRange builds on OcColorRange and
// reuses the interval list, the inserts, the walks and the iteration given
// to subclasses below. Ranges returned by operator* and makeEntire belong to
// the caller.
#pragma once

#include "ranges/primitive_range.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KVOC_API OcNumericI4Range : public OcPrimitiveRange {
public:
    struct Interval {
        std::int32_t low;
        std::int32_t high;
        bool operator==(const Interval&) const = default;
    };

    // The entire range.
    OcNumericI4Range();
    // Copying takes the intervals and the empty mark and restarts iteration.
    OcNumericI4Range(const OcNumericI4Range& other);
    OcNumericI4Range& operator=(const OcNumericI4Range& other);
    ~OcNumericI4Range() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise the intervals ascending
    // joined by ",": a one-member interval as its number, any other as
    // "[low,high]"; the members 1, 3, 4, 5 and 9 give "1,[3,5],9".
    void ToString(std::wstring& text) override;
    // Trimmed "" empties the range and "--" makes it entire. Any other text
    // is a member list (single values and "[low,high]" intervals; other
    // characters between items are skipped, so a text without items is the
    // empty range). A syntax error or an interval whose high is below its
    // low rejects the whole text: the range is left exactly as it was.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // VT_I4 only.
    bool IsMember(const VARIANT* value) override;
    // -1 when entire, otherwise the number of members; -1 also when that
    // number does not fit a 32-bit integer.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // False for a range of another type number.
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // A new range of this range's class (the caller deletes it).
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // False when Count is -1 (entire, or too many members to count); an
    // empty range iterates with nothing to give.
    bool InitNext() override;
    // The members ascending as VT_I4; VT_EMPTY and false when exhausted,
    // before InitNext, or on an entire range.
    bool Next(VARIANT* value) override;
    // "0" when entire, the lowest member otherwise; false when empty.
    bool ArbitraryMember(std::wstring& text) override;

    // The intervals ascending (none when entire or empty).
    const std::vector<Interval>& GetIntervals() const { return intervals_; }

protected:
    // Virtual slots after the sixteen of the base, in this order. The inserts
    // keep the list canonical; on a range that IsEntire they change nothing,
    // and the first interval into the list clears the empty mark. FromString
    // hands them the items ascending by low bound, and operator* hands them
    // the overlaps ascending: an override must not depend on the order.
    virtual void insertSingleton(std::int32_t value);
    // low <= high.
    virtual void insertInterval(std::int32_t low, std::int32_t high);
    // A new entire range of this class; the caller deletes it.
    virtual OcNumericI4Range* makeEntire() const;

    // For subclasses. The list walks look at the two interval lists only,
    // not at the entire and empty states.
    //
    // Whether an interval of the list holds value; false for an empty list.
    // Logarithmic in the list.
    bool IntervalsHold(std::int32_t value) const;
    // Whether every interval of this list lies inside one interval of
    // other's; false when this list has an interval and other's none.
    // Linear in the two lists.
    bool IntervalsWithin(const OcNumericI4Range& other) const;
    // Inserts each overlap of an interval of this list with one of other's
    // into result (a one-member overlap with insertSingleton, a longer one
    // with insertInterval), ascending. Linear in the two lists.
    void InsertOverlaps(const OcNumericI4Range& other, OcNumericI4Range& result) const;
    // Takes other's intervals and empty mark; restarts iteration.
    void CopyIntervals(const OcNumericI4Range& other);
    // Empties the list, then inserts items (each with 32-bit low <= high) as
    // InsertItem does. Sorts items ascending first: every insert appends.
    template <class Items> KVOC_HIDDEN void InsertAscending(Items& items);
    // [low, high] through insertSingleton when low == high, else through
    // insertInterval.
    void InsertItem(std::int32_t low, std::int32_t high) {
        if (low == high) {
            insertSingleton(low);
        } else {
            insertInterval(low, high);
        }
    }
    // Appends the intervals to text, each "%d" or "[%d,%d]", joined by
    // separator.
    void AppendIntervals(std::wstring& text, std::wstring_view separator) const;
    // Positions the cursor before the lowest member.
    void StartIntervals();
    // The next member of the intervals; false when they are exhausted or
    // StartIntervals was not called since the list last changed.
    bool NextInIntervals(std::int32_t& value);
    // NextInIntervals into value as VT_I4; value is left alone when false.
    bool NextMember(VARIANT* value);
    // Restarts iteration: Next answers false until InitNext.
    void ResetCursor() {
        cursorValue_ = -1;
        cursorIndex_ = -1;
    }

    // Canonical as described above; empty when entire or empty.
    std::vector<Interval> intervals_;
    // Meaningful only while intervals_ is empty: true empty, false entire.
    bool empty_ = false;
    // The member the iteration gave last; 64 bits so that one below the
    // lowest 32-bit integer, where iteration starts, is representable.
    std::int64_t cursorValue_ = -1;
    // The interval the iteration is in; -1 when not iterating.
    std::int32_t cursorIndex_ = -1;

private:
    // The union of [low, high] with the members, kept canonical.
    void Merge(std::int32_t low, std::int32_t high);
};

template <class Items> void OcNumericI4Range::InsertAscending(Items& items) {
    // Union does not depend on order; ascending items make every insert an
    // append at the end of the list, so reading is dominated by the sort.
    // Merge takes items of equal low in any order, so the low alone is the
    // key.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.low < b.low; });
    intervals_.clear();
    empty_ = true;
    ResetCursor();
    for (const auto& item : items)
        InsertItem(item.low, item.high);
}

// Colour indexes 0 to 256. Entire is the one interval (0, 256), so the text
// "[0,256]" reads as entire and is written "--". Members outside 0..256 are
// dropped or clipped silently by the inserts: a text whose members all lie
// outside gives the empty range.
class KVOC_API OcColorRange : public OcNumericI4Range {
public:
    OcColorRange();
    OcColorRange(const OcColorRange& other) = default;
    OcColorRange& operator=(const OcColorRange& other) = default;
    ~OcColorRange() override;

    OcPrimitiveType::Types primitiveType() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // VT_I4 with a value in 0..256 only.
    bool IsMember(const VARIANT* value) override;
    // 257 when entire.
    int Count() override;
    bool IsEntire() const override;
    // Always true; an entire colour range gives 0, 1, ..., 256.
    bool InitNext() override;
    bool Next(VARIANT* value) override;
    // When entire, the colour index of the current drawing's current entity
    // colour ("0" without a drawing); otherwise the lowest member. False
    // when empty.
    bool ArbitraryMember(std::wstring& text) override;

protected:
    // Ignored outside 0..256.
    void insertSingleton(std::int32_t value) override;
    // Ignored when wholly outside 0..256, otherwise clipped to it.
    void insertInterval(std::int32_t low, std::int32_t high) override;
    OcColorRange* makeEntire() const override;
};
