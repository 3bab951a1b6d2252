/*
 * Holds the allowed values for yes/no, line-weight and 3D point properties, and converts,
 * compares, intersects and iterates them. Reading a text first offers it to ReadStateText, then
 * empties the range and fills it from what could be read, so a text that fails leaves nothing
 * allowed. The yes/no and line-weight ranges learn another range's content by asking its IsMember
 * value by value, while the point range needs the other's point and state and casts to its own
 * class. Emptying, filling or assigning a range puts its cursor back to -1. For yes/no and point
 * ranges that means ready to iterate; a line-weight range gives nothing until InitNext is called.
 */
#include "ranges/small_ranges.h"

#include "platform/number_text.h"
#include "platform/ole_handles.h"
#include "platform/text.h"
#include "ranges/member_list_scanner.h"
#include "ranges/real_ranges.h"
#include "types/choice_types.h"
#include "types/numeric_types.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

// Asks through the virtual IsMember instead of reading flags, so callers need only know that the
// range reports kOcBool, not which class implements it.
bool IsMemberBool(OcPrimitiveRange& range, VARIANT_BOOL value) {
    kvoc::UniqueVariant variant;
    variant->vt = VT_BOOL;
    variant->boolVal = value;
    return range.IsMember(&variant.get());
}

void SetBool(VARIANT* value, VARIANT_BOOL flag) {
    value->vt = VT_BOOL;
    value->boolVal = flag;
}

} // namespace

// ---- OcBoolRange -------------------------------------------------------------

OcBoolRange::OcBoolRange() = default;

// cursor_ is left out of the initialisers on purpose of its default: the member initialiser gives
// the copy -1, whatever step the source has reached.
OcBoolRange::OcBoolRange(const OcBoolRange& other)
    : OcPrimitiveRange(other), yes_(other.yes_), no_(other.no_) {}

OcBoolRange& OcBoolRange::operator=(const OcBoolRange& other) {
    yes_ = other.yes_;
    no_ = other.no_;
    cursor_ = -1;
    return *this;
}

OcBoolRange::~OcBoolRange() = default;

OcPrimitiveType::Types OcBoolRange::primitiveType() {
    return OcPrimitiveType::kOcBool;
}

void OcBoolRange::ToString(std::wstring& text) {
    if (WriteStateText(text))
        return;
    text = yes_ ? kvoc::YesText() : kvoc::NoText();
}

void OcBoolRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return;
    // Both flags must be down before the comparisons, because each of the first two branches
    // raises just one of them.
    Empty();
    const std::wstring yes = kvoc::YesText();
    const std::wstring no = kvoc::NoText();
    if (kvoc::EqualsNoCase(trimmed, yes)) {
        yes_ = true;
    } else if (kvoc::EqualsNoCase(trimmed, no)) {
        no_ = true;
    } else {
        // A list of the two words, in either order and with any separator.
        const std::wstring folded = kvoc::FoldCase(trimmed);
        // Both flags get the same result, so a text holding only one of the words among other
        // characters allows neither value. Both sides are case-folded because find compares
        // exactly.
        yes_ = no_ = folded.find(kvoc::FoldCase(yes)) != std::wstring::npos &&
                     folded.find(kvoc::FoldCase(no)) != std::wstring::npos;
    }
}

void OcBoolRange::Empty() {
    yes_ = no_ = false;
    cursor_ = -1;
}

void OcBoolRange::Entire() {
    yes_ = no_ = true;
    cursor_ = -1;
}

bool OcBoolRange::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_BOOL)
        return false;
    return value->boolVal == VARIANT_TRUE ? yes_ : no_;
}

int OcBoolRange::Count() {
    return (yes_ ? 1 : 0) + (no_ ? 1 : 0);
}

bool OcBoolRange::IsEntire() const {
    return yes_ && no_;
}

bool OcBoolRange::IsEmpty() const {
    return !yes_ && !no_;
}

// The type test comes first and short-circuits, so a range of another type is never asked about
// booleans.
bool OcBoolRange::operator==(OcPrimitiveRange& other) {
    return other.primitiveType() == OcPrimitiveType::kOcBool &&
           IsMemberBool(other, VARIANT_TRUE) == yes_ && IsMemberBool(other, VARIANT_FALSE) == no_;
}

// A value this range does not allow demands nothing of the other, so an empty range is within
// every yes/no range. With both allowed here and only yes there, the second test fails and the
// result is false.
bool OcBoolRange::operator<=(OcPrimitiveRange& other) {
    return other.primitiveType() == OcPrimitiveType::kOcBool &&
           (!yes_ || IsMemberBool(other, VARIANT_TRUE)) &&
           (!no_ || IsMemberBool(other, VARIANT_FALSE));
}

OcPrimitiveRange* OcBoolRange::operator*(OcPrimitiveRange& other) {
    // The new range starts with both values allowed, so each path below has to set both flags,
    // also when nothing is shared.
    auto result = std::make_unique<OcBoolRange>();
    if (other.primitiveType() != OcPrimitiveType::kOcBool) {
        result->FromString(L"");
    } else {
        result->yes_ = yes_ && IsMemberBool(other, VARIANT_TRUE);
        result->no_ = no_ && IsMemberBool(other, VARIANT_FALSE);
    }
    return result.release();
}

bool OcBoolRange::InitNext() {
    cursor_ = -1;
    return true;
}

bool OcBoolRange::Next(VARIANT* value) {
    if (value == nullptr)
        return false;
    // The first call gives the first allowed value and the second can only give no after yes. With
    // both allowed the cursor goes -1, 0, 1 and the calls give yes, no, false; with only no
    // allowed, the first call gives no and the second already returns false.
    if (cursor_ == -1) {
        cursor_ = 0;
        if (yes_) {
            SetBool(value, VARIANT_TRUE);
            return true;
        }
        if (no_) {
            SetBool(value, VARIANT_FALSE);
            return true;
        }
        return false;
    }
    if (cursor_ == 0) {
        cursor_ = 1;
        if (yes_ && no_) {
            SetBool(value, VARIANT_FALSE);
            return true;
        }
    }
    return false;
}

bool OcBoolRange::ArbitraryMember(std::wstring& text) {
    // No is tested first, so a range that allows both values answers with the No text, the reverse
    // of the order in which Next gives them.
    if (no_) {
        text = kvoc::NoText();
    } else if (yes_) {
        text = kvoc::YesText();
    } else {
        return false;
    }
    return true;
}

// ---- OcLineWeightRange -----------------------------------------------------

namespace {

constexpr std::int32_t kMaxWeight = 211;

// The position in the line-weight list of the weight n snaps to.
std::int32_t WeightPosition(std::int32_t n) {
    const auto& weights = OcLineWeight::kWeights;
    const int weight = OcLineWeight::snapIntToLineWeight(n);
    // Callers index with this position unchecked, so it relies on the snapped weight being in
    // kWeights; a weight absent from the list would give the list's size, one past the last
    // position.
    return static_cast<std::int32_t>(std::find(weights.begin(), weights.end(), weight) -
                                     weights.begin());
}

bool IsSymbolicWeight(std::int32_t n) {
    // A plain range test, which relies on the named weights having adjacent values with kByDefault
    // the lowest and kByLayer the highest.
    return n >= OcLineWeight::kByDefault && n <= OcLineWeight::kByLayer;
}

std::int32_t ReadWeightNumber(std::wstring_view text) {
    return kvoc::ParseInt32(text);
}

// The symbolic weight named at the front of rest (ignoring case): its length,
// with its value in value; 0 when rest starts with no name.
std::size_t ReadWeightName(std::wstring_view rest, std::int32_t& value) {
    struct Name {
        std::wstring_view text;
        std::int32_t value;
    };
    static constexpr Name kNames[] = {{L"BYLAYER", OcLineWeight::kByLayer},
                                      {L"BYBLOCK", OcLineWeight::kByBlock},
                                      {L"BYDEFAULT", OcLineWeight::kByDefault}};
    for (const Name& name : kNames) {
        // Only the front of rest is compared, and what follows the name is left to the scanner.
        // The length test keeps a shorter text such as "BYLAY" from being compared at all. No name
        // is the beginning of another, so the order of the table does not affect the result.
        if (rest.size() >= name.text.size() &&
            kvoc::EqualsNoCase(rest.substr(0, name.text.size()), name.text)) {
            value = name.value;
            return name.text.size();
        }
    }
    return 0;
}

} // namespace

OcLineWeightRange::OcLineWeightRange() {
    // allowed_ has no initialiser of its own; filling it makes it agree with the defaults of
    // entire_ and empty_, which already describe a full range.
    allowed_.fill(true);
}

OcLineWeightRange::OcLineWeightRange(const OcLineWeightRange& other)
    : OcPrimitiveRange(other), empty_(other.empty_), entire_(other.entire_),
      allowed_(other.allowed_) {}

OcLineWeightRange& OcLineWeightRange::operator=(const OcLineWeightRange& other) {
    empty_ = other.empty_;
    entire_ = other.entire_;
    allowed_ = other.allowed_;
    cursor_ = -1;
    return *this;
}

OcLineWeightRange::~OcLineWeightRange() = default;

OcPrimitiveType::Types OcLineWeightRange::primitiveType() {
    return OcPrimitiveType::kOcLineWeight;
}

void OcLineWeightRange::ToString(std::wstring& text) {
    if (WriteStateText(text))
        return;
    const OcLineWeight type;
    kvoc::UniqueVariant weight;
    weight->vt = VT_I4;
    std::wstring item;
    for (std::int32_t i = 0; i < kWeightCount; ++i) {
        if (!allowed_[static_cast<std::size_t>(i)])
            continue;
        weight->lVal = OcLineWeight::kWeights[static_cast<std::size_t>(i)];
        type.ToString(&weight.get(), item);
        // The separator is decided by what text already holds, so this loop needs WriteStateText
        // to leave text empty when it returns false.
        if (!text.empty())
            text += L", ";
        text += item;
    }
}

void OcLineWeightRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return;
    // Emptying first means the early return below needs no clean-up: one bad item or reversed
    // interval rejects the whole list, including the items that were readable.
    Empty();
    const auto items =
        kvoc::ScanMemberList(trimmed, kvoc::kIntegerStartSet, ReadWeightNumber, ReadWeightName);
    if (!items || !kvoc::NoneReversed(*items))
        return;

    // The weights are gathered in a local array and handed to Assign once, so the flags are worked
    // out from the complete set and overlapping or repeated items do no harm.
    Allowed allowed{};
    for (const auto& item : *items) {
        if (!item.interval) {
            allowed[static_cast<std::size_t>(WeightPosition(item.low))] = true;
            continue;
        }
        std::int32_t low = item.low;
        // Only the upper end is clipped: "[200,500]" is handled as 200 to 211.
        const std::int32_t high = std::min(item.high, kMaxWeight);
        // A symbolic low stays; a symbolic high makes the interval that one
        // weight; a low below the standard weights of a high among them
        // starts at 0.
        if (!IsSymbolicWeight(low)) {
            if (IsSymbolicWeight(high)) {
                low = high;
            } else if (high >= 0 && low < 0) {
                low = 0;
            }
        }
        // Both ends are snapped and the walk goes over list positions, not over the numbers
        // between them. Since 16 snaps to 15, "[15,16]" covers a single position.
        for (std::int32_t i = WeightPosition(low); i <= WeightPosition(high); ++i) {
            allowed[static_cast<std::size_t>(i)] = true;
        }
    }
    Assign(allowed);
}

void OcLineWeightRange::Empty() {
    Assign(Allowed{});
}

void OcLineWeightRange::Entire() {
    Allowed all;
    all.fill(true);
    Assign(all);
}

// empty_ and entire_ are shortcuts that other methods trust without looking at allowed_, so a
// change to the weights should go through here to keep all three in step. Resetting the cursor
// makes Next refuse until InitNext finds a valid position in the new set.
void OcLineWeightRange::Assign(const Allowed& allowed) {
    allowed_ = allowed;
    empty_ = std::none_of(allowed_.begin(), allowed_.end(), [](bool a) { return a; });
    entire_ = std::all_of(allowed_.begin(), allowed_.end(), [](bool a) { return a; });
    cursor_ = -1;
}

bool OcLineWeightRange::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_I4 || empty_)
        return false;
    // The bounds are tested before snapping; otherwise a number outside the list, such as 212,
    // would be judged by whichever weight it snaps to.
    if (value->lVal < OcLineWeight::kByDefault || value->lVal > kMaxWeight)
        return false;
    return allowed_[static_cast<std::size_t>(WeightPosition(value->lVal))];
}

int OcLineWeightRange::Count() {
    if (entire_)
        return kWeightCount;
    if (empty_)
        return 0;
    return static_cast<int>(std::count(allowed_.begin(), allowed_.end(), true));
}

bool OcLineWeightRange::IsEntire() const {
    return entire_;
}

bool OcLineWeightRange::IsEmpty() const {
    return empty_;
}

// Probes the other range with each weight of the list, so position i here means the same weight as
// position i in allowed_ and the two arrays can be compared directly. The all-false answer for
// another type lets operator* yield an empty range without a type test of its own.
OcLineWeightRange::Allowed OcLineWeightRange::AllowedIn(OcPrimitiveRange& other) {
    Allowed allowed{};
    if (other.primitiveType() != OcPrimitiveType::kOcLineWeight)
        return allowed;
    kvoc::UniqueVariant weight;
    weight->vt = VT_I4;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        weight->lVal = OcLineWeight::kWeights[i];
        allowed[i] = other.IsMember(&weight.get());
    }
    return allowed;
}

bool OcLineWeightRange::operator==(OcPrimitiveRange& other) {
    if (other.primitiveType() != OcPrimitiveType::kOcLineWeight)
        return false;
    // A result without a value means that the empty and entire states do not settle the question;
    // only then are the weights probed one by one.
    if (const auto byState = EqualByState(other))
        return *byState;
    return AllowedIn(other) == allowed_;
}

bool OcLineWeightRange::operator<=(OcPrimitiveRange& other) {
    if (other.primitiveType() != OcPrimitiveType::kOcLineWeight)
        return false;
    if (const auto byState = ContainedByState(other))
        return *byState;
    const Allowed theirs = AllowedIn(other);
    // One weight allowed here but not there disproves containment; weights allowed only by the
    // other range do not matter.
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (allowed_[i] && !theirs[i])
            return false;
    }
    return true;
}

OcPrimitiveRange* OcLineWeightRange::operator*(OcPrimitiveRange& other) {
    auto result = std::make_unique<OcLineWeightRange>();
    Allowed both = AllowedIn(other);
    for (std::size_t i = 0; i < both.size(); ++i)
        both[i] = both[i] && allowed_[i];
    // The new range starts entire, so the intersection must go through Assign to replace the flags
    // along with the weights.
    result->Assign(both);
    return result.release();
}

// Accepts from equal to kWeightCount and returns it unchanged, which is what happens when Next
// steps on from the last position.
std::int32_t OcLineWeightRange::NextAllowed(std::int32_t from) const {
    while (from < kWeightCount && !allowed_[static_cast<std::size_t>(from)])
        ++from;
    return from;
}

bool OcLineWeightRange::InitNext() {
    // For an empty range this is kWeightCount, so InitNext still succeeds and the first Next
    // reports the end.
    cursor_ = NextAllowed(0);
    return true;
}

bool OcLineWeightRange::Next(VARIANT* value) {
    if (value == nullptr)
        return false;
    value->vt = VT_EMPTY;
    // A negative cursor: no iteration was started since the range last
    // changed.
    if (cursor_ < 0 || cursor_ >= kWeightCount)
        return false;
    value->vt = VT_I4;
    value->lVal = OcLineWeight::kWeights[static_cast<std::size_t>(cursor_)];
    // The cursor already skips to the next allowed position here. With positions 3 and 7 allowed
    // it goes 3, 7, 27: two calls give weights and the third finds the cursor at kWeightCount and
    // returns false.
    cursor_ = NextAllowed(cursor_ + 1);
    return true;
}

bool OcLineWeightRange::ArbitraryMember(std::wstring& text) {
    if (empty_)
        return false;
    if (entire_) {
        text = L"-1";
        return true;
    }
    const std::int32_t first = NextAllowed(0);
    if (first >= kWeightCount)
        return false;
    // Named weights come out as numbers too, unlike in ToString: a range whose first allowed
    // weight is BYDEFAULT gives "-3".
    text = kvoc::FormatInt(OcLineWeight::kWeights[static_cast<std::size_t>(first)]);
    return true;
}

// ---- Oc3dPointRange ----------------------------------------------------------

Oc3dPointRange::Oc3dPointRange() : tolerance_(kDefaultTolerance) {}

Oc3dPointRange::Oc3dPointRange(double tolerance) : tolerance_(tolerance) {}

Oc3dPointRange::Oc3dPointRange(const Oc3dPointRange& other)
    : OcPrimitiveRange(other), state_(other.state_), tolerance_(other.tolerance_),
      point_(other.point_) {}

Oc3dPointRange& Oc3dPointRange::operator=(const Oc3dPointRange& other) {
    state_ = other.state_;
    tolerance_ = other.tolerance_;
    point_ = other.point_;
    cursor_ = -1;
    return *this;
}

Oc3dPointRange::~Oc3dPointRange() = default;

OcPrimitiveType::Types Oc3dPointRange::primitiveType() {
    return OcPrimitiveType::kOc3dPoint;
}

std::wstring Oc3dPointRange::PointText() const {
    // Sixteen significant digits do not reproduce every double to the last bit, and Next also
    // passes the point through this text, so its results should be compared within a tolerance
    // rather than exactly.
    return kvoc::FormatReal(point_[0], 16) + L"," + kvoc::FormatReal(point_[1], 16) + L"," +
           kvoc::FormatReal(point_[2], 16);
}

void Oc3dPointRange::ToString(std::wstring& text) {
    if (!WriteStateText(text))
        text = PointText();
}

bool Oc3dPointRange::SetPoint(const double coordinates[3]) {
    // A coordinate that is not finite is written as a text that does not
    // read back, and compares unequal to itself.
    if (!std::all_of(coordinates, coordinates + 3, [](double c) { return std::isfinite(c); })) {
        // point_ keeps its earlier coordinates here, which is harmless to readers that check
        // state_ first. The cursor is not touched either; both callers have reset it through
        // Empty.
        state_ = kEmpty;
        return false;
    }
    std::copy(coordinates, coordinates + 3, point_.begin());
    state_ = kOnePoint;
    return true;
}

void Oc3dPointRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return;
    Empty();
    double coordinates[3] = {0.0, 0.0, 0.0};
    // The result of SetPoint can be ignored because a refused point already leaves the range
    // empty.
    if (Oc3dPoint{}.StringToArray(trimmed, coordinates))
        SetPoint(coordinates);
}

void Oc3dPointRange::Empty() {
    state_ = kEmpty;
    cursor_ = -1;
}

void Oc3dPointRange::Entire() {
    state_ = kEntire;
    cursor_ = -1;
}

bool Oc3dPointRange::IsMember(const VARIANT* value) {
    // VT_TYPEMASK strips the array and by-reference bits, so VT_ARRAY | VT_R8 passes with or
    // without VT_BYREF.
    if (value == nullptr || (value->vt & VT_ARRAY) == 0 || (value->vt & VT_TYPEMASK) != VT_R8)
        return false;
    if (state_ == kEmpty)
        return false;
    // The value type writes only an array of exactly three coordinates: any
    // other array is no point, not even of the entire range.
    std::wstring text;
    Oc3dPoint{}.ToString(value, text);
    if (text.empty())
        return false;
    if (state_ == kEntire)
        return true;
    // The value is compared as a one-point range built from its text. This range stands on the
    // left of the comparison so that its own tolerance applies, not the default one of the
    // temporary. A text that does not read makes the temporary empty, and the differing states
    // give false.
    Oc3dPointRange member;
    member.FromString(text);
    return *this == member;
}

int Oc3dPointRange::Count() {
    switch (state_) {
    case kOnePoint:
        return 1;
    case kEntire:
        return -1;
    default:
        return 0;
    }
}

bool Oc3dPointRange::IsEntire() const {
    return state_ == kEntire;
}

bool Oc3dPointRange::IsEmpty() const {
    return state_ == kEmpty;
}

bool Oc3dPointRange::operator==(OcPrimitiveRange& other) {
    const auto* same = SameKind<Oc3dPointRange>(other, OcPrimitiveType::kOc3dPoint);
    if (same == nullptr || same->state_ != state_)
        return false;
    // Empty and entire ranges carry no meaningful point, so equal states are enough and leftover
    // coordinates are ignored.
    if (state_ != kOnePoint)
        return true;
    const double t = tolerance_;
    if (std::isnan(t))
        return false;
    const double dx = point_[0] - same->point_[0];
    const double dy = point_[1] - same->point_[1];
    const double dz = point_[2] - same->point_[2];
    // Compares squares, which avoids a root, and measures distance rather than each axis. With a
    // tolerance of 0.000001, offsets of 0.0000008 in both x and y give 1.28e-12 against 1e-12: not
    // equal, though each offset alone is within the tolerance. Only the left operand's tolerance
    // counts, so swapping ranges with different tolerances can change the answer.
    return t * t >= dx * dx + dy * dy + dz * dz;
}

bool Oc3dPointRange::operator<=(OcPrimitiveRange& other) {
    if (other.primitiveType() != OcPrimitiveType::kOc3dPoint)
        return false;
    // The order of these tests matters: an empty range is within any point range, and an entire
    // one only within another entire one. What is left is a single point, which an empty other
    // rejects through its differing state.
    if (state_ == kEmpty || other.IsEntire())
        return true;
    if (state_ == kEntire)
        return false;
    return *this == other;
}

OcPrimitiveRange* Oc3dPointRange::operator*(OcPrimitiveRange& other) {
    auto result = std::make_unique<Oc3dPointRange>();
    // The constructor makes an entire range, so it is emptied first; two points too far apart then
    // fall through every branch and return nothing allowed. When two points match, the left
    // operand's point and tolerance are the ones kept.
    result->state_ = kEmpty;
    const auto* same = SameKind<Oc3dPointRange>(other, OcPrimitiveType::kOc3dPoint);
    if (same == nullptr || state_ == kEmpty || same->state_ == kEmpty)
        return result.release();
    if (state_ == kEntire) {
        // Two entire ranges give a fresh entire one (default tolerance and
        // point); only a single point is taken over with its tolerance.
        if (same->state_ == kEntire) {
            result->state_ = kEntire;
        } else {
            *result = *same;
        }
    } else if (same->state_ == kEntire || *this == other) {
        *result = *this;
    }
    return result.release();
}

bool Oc3dPointRange::InitNext() {
    cursor_ = -1;
    // An entire range has no finite list of members to walk. An empty one still starts, and its
    // first Next returns false.
    return state_ != kEntire;
}

bool Oc3dPointRange::Next(VARIANT* value) {
    if (value == nullptr || state_ != kOnePoint || cursor_ != -1)
        return false;
    Oc3dPoint{}.FromString(PointText(), value);
    // Set whether or not the conversion worked, so a point that could not be converted is not
    // tried again before the iteration restarts.
    cursor_ = 0;
    return value->vt != VT_EMPTY;
}

bool Oc3dPointRange::ArbitraryMember(std::wstring& text) {
    if (state_ == kEmpty)
        return false;
    // An entire range answers with a fixed text because point_ may still hold the coordinates of
    // an earlier single point.
    text = state_ == kEntire ? L"0,0,0" : PointText();
    return true;
}

void Oc3dPointRange::ToStringUnits(std::wstring& text) const {
    if (WriteStateText(text))
        return;
    const OcNumericR8 length;
    text = kvoc::UnitsText(length, point_[0]) + L"," + kvoc::UnitsText(length, point_[1]) + L"," +
           kvoc::UnitsText(length, point_[2]);
}

bool Oc3dPointRange::FromStringUnits(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return true;
    Empty();
    double coordinates[3] = {0.0, 0.0, 0.0};
    // SetPoint runs only on coordinates that were read, and its refusal of non-finite ones becomes
    // the result, so false goes with the empty range left by the call above.
    return Oc3dPoint{}.StringToArrayUnits(trimmed, coordinates) && SetPoint(coordinates);
}
