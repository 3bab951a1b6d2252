// The small ranges: allowed-value sets of fixed, small shape rather than
// interval lists.
//
//   OcBoolRange        yes, no, both or neither (OcBool values);
//   OcLineWeightRange  any subset of the 27 weights of the line-weight list
//                      (OcLineWeight values; a number counts as the weight it
//                      snaps to);
//   Oc3dPointRange     empty, one point (compared within a tolerance), or
//                      entire (Oc3dPoint values).
//
// Their texts use the value texts of the types: the localized Yes and No
// texts, the line-weight names and numbers, "x,y,z" points. Ranges returned
// by operator* belong to the caller. Copying a range takes everything but
// the iteration cursor, which restarts.
#pragma once

#include "ranges/primitive_range.h"

#include <array>
#include <cstdint>
#include <string>

class KVOC_API OcBoolRange : public OcPrimitiveRange {
public:
    // The entire range: yes and no.
    OcBoolRange();
    OcBoolRange(const OcBoolRange& other);
    OcBoolRange& operator=(const OcBoolRange& other);
    ~OcBoolRange() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" for neither, "--" for both, otherwise the Yes or the No text.
    void ToString(std::wstring& text) override;
    // Trimmed "--" allows both. Otherwise the text equal to the Yes text or
    // to the No text (ignoring case) allows that one; a text that contains
    // both words (ignoring case, in either order, with any separator)
    // allows both; any other text, the empty one included, allows neither.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // VT_BOOL only; VARIANT_TRUE asks for yes, any other value for no.
    bool IsMember(const VARIANT* value) override;
    // 0 to 2.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // A new OcBoolRange (the caller deletes it); empty when other is not a
    // yes/no range.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // Always true.
    bool InitNext() override;
    // Yes (VARIANT_TRUE) first when allowed, then no (VARIANT_FALSE); false,
    // with value left as it was, once they are exhausted.
    bool Next(VARIANT* value) override;
    // The No text when no is allowed, else the Yes text; false when empty.
    bool ArbitraryMember(std::wstring& text) override;

private:
    bool yes_ = true;
    bool no_ = true;
    // The number of values Next has given (or refused to); -1 before the
    // first call.
    std::int32_t cursor_ = -1;
};

class KVOC_API OcLineWeightRange : public OcPrimitiveRange {
public:
    static constexpr int kWeightCount = 27;

    // The entire range: all 27 weights.
    OcLineWeightRange();
    OcLineWeightRange(const OcLineWeightRange& other);
    OcLineWeightRange& operator=(const OcLineWeightRange& other);
    ~OcLineWeightRange() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise the allowed weights in list
    // order joined by ", ", each as OcLineWeight writes it ("BYDEFAULT",
    // "BYBLOCK", "BYLAYER", then the numbers).
    void ToString(std::wstring& text) override;
    // Trimmed "" empties the range and "--" makes it entire. Any other text
    // is a member list of numbers, "[low,high]" intervals and the names
    // BYLAYER, BYBLOCK and BYDEFAULT (ignoring case); each number allows the
    // weight it snaps to, each interval the weights from its low to its high
    // (high clipped to 211; a negative low below a standard-weight high
    // raised to 0). A syntax error or an interval whose high is below its
    // low gives the empty range.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // VT_I4 in -3..211 whose snapped weight is allowed (16 is a member when
    // 15 is).
    bool IsMember(const VARIANT* value) override;
    // The number of allowed weights, 0 to 27.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // A new OcLineWeightRange (the caller deletes it); empty when other is
    // not a line-weight range.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // Always true.
    bool InitNext() override;
    // The allowed weights in list order as VT_I4; VT_EMPTY and false when
    // they are exhausted or before InitNext.
    bool Next(VARIANT* value) override;
    // "-1" when entire, otherwise the first allowed weight as a number;
    // false when empty.
    bool ArbitraryMember(std::wstring& text) override;

private:
    using Allowed = std::array<bool, kWeightCount>;

    // The weights of other allowed, by position; none when other is not a
    // line-weight range.
    static Allowed AllowedIn(OcPrimitiveRange& other);
    // Sets the weights and the two flags from them; restarts iteration.
    void Assign(const Allowed& allowed);
    // The first allowed position at or after from; kWeightCount when none.
    std::int32_t NextAllowed(std::int32_t from) const;

    bool empty_ = false;
    bool entire_ = true;
    Allowed allowed_;
    // Position of the next weight to give; -1 before InitNext.
    std::int32_t cursor_ = -1;
};

class KVOC_API Oc3dPointRange : public OcPrimitiveRange {
public:
    // The tolerance of every point range the library makes.
    static constexpr double kDefaultTolerance = 0.000001;

    // The entire range, its point (0, 0, 0).
    Oc3dPointRange();
    Oc3dPointRange(const Oc3dPointRange& other);
    Oc3dPointRange& operator=(const Oc3dPointRange& other);
    ~Oc3dPointRange() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise "%.16g,%.16g,%.16g".
    void ToString(std::wstring& text) override;
    // Trimmed "--" makes the range entire; "x,y,z" (as Oc3dPoint reads it)
    // makes it that one point; any other text, and a point with a
    // coordinate that is not finite, gives the empty range.
    void FromString(const std::wstring& text) override;
    // Empty and Entire keep the point.
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // A point VARIANT (VT_ARRAY | VT_R8, also by reference) of exactly three
    // elements: true when entire, within the tolerance of the point when one
    // point. Any other VARIANT is never a member.
    bool IsMember(const VARIANT* value) override;
    // 0, 1, or -1 when entire.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // Same state; two single points are equal when their distance is at most
    // this range's tolerance.
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // A new Oc3dPointRange (the caller deletes it).
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // False for an entire range.
    bool InitNext() override;
    // The one point as a point VARIANT (what value held is released first)
    // and true, once; false otherwise.
    bool Next(VARIANT* value) override;
    // "0,0,0" when entire, the point's text otherwise; false when empty.
    bool ArbitraryMember(std::wstring& text) override;

    // As ToString with each coordinate written in the drawing's units.
    void ToStringUnits(std::wstring& text) const;
    // As FromString with each coordinate read in the drawing's units. True
    // for "", "--" and a point that reads; false, with the range empty, for
    // any other text.
    bool FromStringUnits(const std::wstring& text);

    double Tolerance() const { return tolerance_; }

protected:
    // A range with another tolerance; the library itself never makes one.
    explicit Oc3dPointRange(double tolerance);

private:
    enum State : std::int32_t { kEmpty = 0, kOnePoint = 1, kEntire = 2 };

    // The point as "%.16g,%.16g,%.16g".
    std::wstring PointText() const;
    // Makes the range one point when coordinates are all finite, else empty.
    bool SetPoint(const double coordinates[3]);

    std::int32_t state_ = kEntire;
    // -1 before the iteration's only member.
    std::int32_t cursor_ = -1;
    double tolerance_;
    std::array<double, 3> point_{};
};
