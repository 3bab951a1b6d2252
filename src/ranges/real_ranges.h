// Real interval ranges: the allowed-value sets of OcNumericR8 and of the four
// units-aware real types (angle, length, unitless number, area).
//
// Members are held as a sorted list of closed intervals of doubles; an
// interval whose bounds are equal is a single value. Every comparison allows
// a tolerance (0.00001 in every range the library makes), so a value within
// the tolerance of a member already held counts as present: the inserts keep
// the first of two nearby values, and reading a range text therefore takes
// its items in the order written. Besides the locale-free plain text
// ("[1.5,2.5],7") each class has a units-aware text whose bounds are written
// and read by its value type's units-aware operations, in the current
// drawing's units; those must run where the host allows drawing access.
//
// Ranges returned by operator* belong to the caller, and are always plain
// OcNumericR8Range objects (type 1) whatever the operands' classes.
#pragma once

#include "ranges/primitive_range.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class OcNumericR8;

namespace kvoc {

struct MemberListSyntax;

// Characters that may start an item of a plain real range text: the integer
// set plus the exponent and decimal-point characters.
inline constexpr std::wstring_view kRealStartSet = L"[]0123456789-e.";

// One number in the drawing's units as type's units-aware writer gives it;
// the plain "%.16g" text when the host writes nothing (a value too long for
// its buffer), so that a range or point text never holds an empty bound.
KVOC_API std::wstring UnitsText(const OcNumericR8& type, double value);

} // namespace kvoc

class KVOC_API OcNumericR8Range : public OcPrimitiveRange {
public:
    // The tolerance of every range the library makes.
    static constexpr double kDefaultTolerance = 0.00001;

    struct Interval {
        double low;
        double high;
        bool operator==(const Interval&) const = default;
    };

    // The entire range.
    OcNumericR8Range();
    // Copying takes the tolerance, the intervals and the empty mark, and
    // restarts iteration.
    OcNumericR8Range(const OcNumericR8Range& other);
    OcNumericR8Range& operator=(const OcNumericR8Range& other);
    ~OcNumericR8Range() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise the intervals ascending
    // joined by ",": a single value (bounds exactly equal) as "%.16g", any
    // other interval as "[low,high]" with both bounds "%.16g".
    void ToString(std::wstring& text) override;
    // Trimmed "" empties the range and "--" makes it entire. Any other text
    // is a member list of single values and "[low,high]" intervals, read
    // with the locale-free real conversion and inserted in the order
    // written. A syntax error, a bound that is not a finite number or an
    // interval whose low is above its high rejects the whole text: the range
    // is left exactly as it was.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // VT_R8 only: a value strictly within the tolerance of some interval.
    bool IsMember(const VARIANT* value) override;
    // -1 when entire or when any interval is more than a single value,
    // otherwise the number of single values.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // False for a range of another type number or another tolerance;
    // otherwise the bounds pairwise within the tolerance.
    bool operator==(OcPrimitiveRange& other) override;
    // False for another type number or tolerance. Linear in the two lists.
    bool operator<=(OcPrimitiveRange& other) override;
    // A new plain OcNumericR8Range (the caller deletes it); empty for
    // another type number or tolerance. Linear in the two lists.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // True only for a range of single values (or an empty one).
    bool InitNext() override;
    // The low bound of the next interval as VT_R8 and true; VT_EMPTY and
    // false when the intervals are exhausted.
    bool Next(VARIANT* value) override;
    // "0" when entire, the lowest bound ("%.18g") otherwise; false when
    // empty.
    bool ArbitraryMember(std::wstring& text) override;

    // Virtual slots after the sixteen of the base, in this order.
    //
    // As ToString with each bound written in the drawing's units by the
    // class's value type (see UnitsText); brackets and separators are the
    // same.
    virtual void ToStringUnits(std::wstring& text) const;
    // Reads a units-aware range text: "" (trimmed) is the empty range and
    // "--" the entire one; otherwise single values and "[low,high]"
    // intervals separated by commas, each bound read by the class's value
    // type in the drawing's units. False, with the range unchanged, when a
    // bound does not read, is not finite, or an interval is reversed or
    // malformed.
    virtual bool FromStringUnits(const std::wstring& text);

    double Tolerance() const { return tolerance_; }
    // The intervals ascending (none when entire or empty).
    std::vector<Interval> GetIntervals() const;

protected:
    // The list is kept sorted by low. The intervals are disjoint, so their
    // highs ascend in the same order, and every search the inserts make (the
    // first interval reaching above a bound, the first starting above one)
    // is for the point where a predicate monotone in that order turns false:
    // FindFirst makes it in logarithmic time, so that a text of n items in
    // any order reads in O(n log n).
    template <class Before> struct Probe { Before before; };
    struct IntervalOrder {
        using is_transparent = void;
        bool operator()(const Interval& a, const Interval& b) const { return a.low < b.low; }
        template <class Before>
        bool operator()(const Interval& interval, const Probe<Before>& probe) const {
            return probe.before(interval);
        }
    };
    using IntervalList = std::set<Interval, IntervalOrder>;

    // A range with another tolerance; the library itself never makes one.
    explicit OcNumericR8Range(double tolerance);

    // Insert one value or one interval (low <= high), keeping the list sorted
    // and disjoint. On an entire range they change nothing; the first member
    // into an empty range clears the empty mark. A value within the
    // tolerance of an interval changes nothing; an interval absorbs every
    // interval it overlaps within the tolerance.
    void insertSingleton(double value);
    void insertInterval(double low, double high);

    // The units-aware text of ToStringUnits, each bound written by type.
    void ToStringUnitsWith(const OcNumericR8& type, std::wstring& text) const;
    // The units-aware reading of FromStringUnits, each bound read by type.
    bool FromStringUnitsWith(const OcNumericR8& type, const std::wstring& text);
    // The first interval for which before is false; before must be true for
    // a leading part of the list and false after it.
    template <class Before> IntervalList::const_iterator FindFirst(Before before) const {
        return intervals_.lower_bound(Probe<Before>{before});
    }

private:
    // Writes the list as ToString does, each bound by writeBound.
    template <class WriteBound>
    void WriteIntervals(std::wstring& text, WriteBound writeBound) const;
    // Reads the trimmed member list with syntax, each bound by readBound.
    // When it reads whole and no interval is reversed, clears the list, sets
    // the empty mark and inserts the items in the order written, and gives
    // true; otherwise false, with the range unchanged.
    template <class ReadBound>
    bool ReadList(std::wstring_view list, const kvoc::MemberListSyntax& syntax,
                  ReadBound readBound);
    KVOC_HIDDEN void SetEmpty(bool empty);
    // Appends (low, high) when low lies beyond the last interval by more
    // than the tolerance; false, with nothing changed, otherwise. The list
    // must hold an interval.
    KVOC_HIDDEN bool AppendAfterLast(double low, double high);
    // Whether every interval of this list lies within one of other's, by
    // this range's tolerance.
    KVOC_HIDDEN bool IntervalsWithin(const OcNumericR8Range& other) const;
    // Inserts the overlaps of this list with other's into result.
    KVOC_HIDDEN void InsertOverlaps(const OcNumericR8Range& other, OcNumericR8Range& result) const;

protected:
    double tolerance_;
    // Sorted by low, disjoint (lows and highs both ascend); empty when
    // entire or empty.
    IntervalList intervals_;
    // Meaningful only while intervals_ is empty: true empty, false entire.
    bool empty_ = false;
    // The index of the interval the iteration gave last; -1 before the
    // first. next_ is the interval after it.
    std::int32_t cursor_ = -1;
    IntervalList::const_iterator next_{};
};

// Angles: the units-aware text is in the drawing's angular units.
class KVOC_API OcNumUserdefAngleRange : public OcNumericR8Range {
public:
    OcPrimitiveType::Types primitiveType() override;
    void ToStringUnits(std::wstring& text) const override;
    bool FromStringUnits(const std::wstring& text) override;
};

// Lengths: the units-aware text of OcNumericR8Range is the length text.
class KVOC_API OcNumUserdefLengthRange : public OcNumericR8Range {
public:
    OcPrimitiveType::Types primitiveType() override;
};

// Numbers without units: the units-aware text is decimal at the drawing's
// precision, whatever its linear units.
class KVOC_API OcNumUserdefNoUnitsRange : public OcNumericR8Range {
public:
    OcPrimitiveType::Types primitiveType() override;
    void ToStringUnits(std::wstring& text) const override;
    bool FromStringUnits(const std::wstring& text) override;
};

// Areas, never negative. After a text is read, the part of the list below
// zero is cut away: negative lows become 0 and intervals that do not reach
// above 0 are dropped, so a range that is not entire never holds 0 alone; a
// list cut to nothing is the empty range. The entire area range holds every
// VT_R8 value of 0 and above.
class KVOC_API OcNumericAreaRange : public OcNumericR8Range {
public:
    OcPrimitiveType::Types primitiveType() override;
    void FromString(const std::wstring& text) override;
    using OcPrimitiveRange::IsMember;
    bool IsMember(const VARIANT* value) override;
    void ToStringUnits(std::wstring& text) const override;
    bool FromStringUnits(const std::wstring& text) override;

private:
    void CutNegative();
};
