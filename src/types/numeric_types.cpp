/*
 * Converts reals, lengths, angles, areas, integers and 3D points between VARIANT and text, in two
 * forms. The plain form (ToString, FromString) works without the drawing's units settings, while
 * the units form (ToStringUnits, FromStringUnits) has the host write and read the number in a
 * units mode. Both directions of a type choose the mode in the same way, so text is read back in
 * the notation it was written in. Reals pass through HostText, HostRead and StoreRead; points pass
 * through ReadPoint, JoinPoint, SplitPoint and StorePoint, which are handed a function for a
 * single coordinate.
 */
#include "types/numeric_types.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_units.h"
#include "platform/number_text.h"
#include "platform/ole_handles.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cwchar>
#include <string_view>

namespace {

constexpr int kPlainDigits = 18; // "%.18g": reals round-trip exactly
constexpr int kPointDigits = 16; // "%.16g": the point's coordinates
constexpr int kMaxIntegerDigits = 14;
constexpr int kUnitsOwn = -1;    // the drawing's own units and precision
constexpr int kUnitsDecimal = 2; // decimal notation
constexpr int kPrecisionOwn = -1;
constexpr std::size_t kUnitsBuffer = 32;
constexpr std::size_t kAreaBuffer = 64;
constexpr double kSquareInchesPerSquareFoot = 144.0;
constexpr const wchar_t* kDefaultAreaFormat = L"%s sq. in. (%s sq. ft.)";

bool HoldsReal(const VARIANT* value) {
    return value != nullptr && value->vt == VT_R8;
}

void SetReal(VARIANT* value, double real) {
    value->vt = VT_R8;
    value->dblVal = real;
}

using HostWriter = int (*)(double, int, int, wchar_t*, std::size_t);
using HostReader = int (*)(const wchar_t*, int, double*);

// A value as the host writes it (kvdbRToS or kvdbAngToS) into a buffer of
// size characters, at the drawing's precision; whatever the host leaves in
// the buffer is the text, empty when it writes nothing.
std::wstring HostText(HostWriter write, double value, int unitsMode, std::size_t size) {
    // The host writes straight into the string's storage. The buffer starts as nulls, so a call
    // that writes nothing gives length 0, and c_str() has a null after the last character, so
    // wcslen stops even when the whole buffer is used.
    std::wstring buffer(size, L'\0');
    write(value, unitsMode, kPrecisionOwn, buffer.data(), size);
    buffer.resize(std::wcslen(buffer.c_str()));
    return buffer;
}

std::wstring HostRealText(double value, int unitsMode, std::size_t size) {
    return HostText(kvdbRToS, value, unitsMode, size);
}

// The host's reading of text (kvdbDisToF or kvdbAngToF) in the units mode;
// false unless the host answers its normal status.
bool HostRead(HostReader read, const std::wstring& text, int unitsMode, double& out) {
    return read(text.c_str(), unitsMode, &out) == kvrtNorm;
}

bool HostReadDistance(const std::wstring& text, int unitsMode, double& out) {
    return HostRead(kvdbDisToF, text, unitsMode, out);
}

// Finishes a units-aware read: VT_R8 with the value on success, VT_EMPTY
// otherwise.
bool StoreRead(bool converted, double real, VARIANT* value) {
    // Drops the old content without releasing it. This runs on failure too, and real is stored
    // only when the host accepted the text.
    VariantInit(value);
    if (!converted)
        return false;
    SetReal(value, real);
    return true;
}

// The linear units setting; a failed read counts as a setting other than
// the feet-and-inches ones.
bool FeetAndInchesUnits() {
    // The setting is read afresh on each call, so area text written under one setting and read
    // under another can take the other branch in OcNumericArea.
    int units = 0;
    if (!kvoc::GetIntVariable(L"LUNITS", units))
        return false;
    return units == 3 || units == 4;
}

// Fills the area format's two "%s" placeholders in order; any other
// conversion is copied as it stands, so a localized format cannot make the
// library read arguments that are not there.
std::wstring FillAreaFormat(std::wstring_view format, const std::wstring& first,
                            const std::wstring& second) {
    std::wstring result;
    const std::wstring* args[] = {&first, &second};
    std::size_t used = 0;
    // With "%s sq. in. (%s sq. ft.)" and the texts "288" and "2" the result is "288 sq. in. (2 sq.
    // ft.)". A matched pair takes two characters, and the extra ++i steps over the second. A lone
    // % at the end and a third "%s" fall through and are copied.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            const wchar_t next = format[i + 1];
            if (next == L's' && used < 2) {
                result += *args[used++];
                ++i;
                continue;
            }
            if (next == L'%') {
                result += L'%';
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

bool HoldsPoint(const VARIANT* value) {
    // The type mask drops the VT_ARRAY and VT_BYREF flags, so an array of doubles passes both
    // directly and by reference. Its shape is checked later, in ReadPoint.
    return value != nullptr && (value->vt & VT_ARRAY) != 0 && (value->vt & VT_TYPEMASK) == VT_R8;
}

// The three coordinates of a point VARIANT (any lower bound, by reference
// or not); false unless it is a one-dimensional array of exactly three
// doubles.
bool ReadPoint(const VARIANT* value, double out[3]) {
    if (!HoldsPoint(value))
        return false;
    // VariantCopyInd follows a by-reference VARIANT and copies the array, so the checks below see
    // one form and the caller's array is not touched.
    kvoc::UniqueVariant copy;
    if (FAILED(VariantCopyInd(copy.out(), value)))
        return false;
    bool read = false;
    SAFEARRAY* array = (copy->vt & VT_ARRAY) != 0 ? copy->parray : nullptr;
    LONG lower = 0;
    LONG upper = 0;
    VARTYPE elementType = VT_EMPTY;
    // Element size alone would let other 8-byte types such as VT_I8 through, so the element type
    // is asked for too; an array that cannot tell its type passes on size. Three elements mean
    // that upper - lower is 2, as with bounds 1 and 3, and the subtraction is done in long long
    // because it could overflow a LONG.
    if (array != nullptr && SafeArrayGetDim(array) == 1 &&
        SafeArrayGetElemsize(array) == sizeof(double) &&
        (FAILED(SafeArrayGetVartype(array, &elementType)) || elementType == VT_R8) &&
        SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) &&
        SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) &&
        static_cast<long long>(upper) - lower == 2) {
        read = true;
        for (LONG i = 0; i < 3 && read; ++i) {
            // Indices count from the array's own lower bound: bounds 1 to 3 read elements 1, 2 and
            // 3 into out[0] to out[2]. A failed element ends the loop with out partly filled, so
            // out counts only when the result is true.
            LONG index = lower + i;
            read = SUCCEEDED(SafeArrayGetElement(array, &index, &out[i]));
        }
    }
    return read;
}

// Makes the point VARIANT x, y, z with lower bound 0; VT_EMPTY when the
// array cannot be made.
void StorePoint(const double coordinates[3], VARIANT* value) {
    // value must be empty on entry: it is left as it is when the array cannot be made, and the
    // assignments below release nothing.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
    if (array == nullptr)
        return;
    for (LONG i = 0; i < 3; ++i) {
        // SafeArrayPutElement takes a non-const pointer and copies from it, hence the local
        // variable.
        double coordinate = coordinates[i];
        SafeArrayPutElement(array, &i, &coordinate);
    }
    // From here value owns the array, and VariantClear on value frees it.
    value->vt = VT_ARRAY | VT_R8;
    value->parray = array;
}

// "x,y,z" with each coordinate written by write.
template <typename WriteCoordinate>
std::wstring JoinPoint(const double point[3], WriteCoordinate write) {
    return write(point[0]) + L',' + write(point[1]) + L',' + write(point[2]);
}

// The comma splitting shared by the plain and units-aware point readings:
// read gives a coordinate from its trimmed part, false for a part it
// refuses.
template <typename ReadPart>
bool SplitPoint(const std::wstring& text, double out[3], ReadPart read) {
    if (text.empty())
        return false;
    // "1, 2, 3" gives "1" before the first comma, "2" before the next and "3" as the rest. A comma
    // at the very start or straight after the first comma is refused, so ",2,3" and "1,,3" both
    // fail.
    const std::size_t a = text.find(L',');
    if (a == std::wstring::npos || a == 0)
        return false;
    if (!read(std::wstring(kvoc::Trim(std::wstring_view(text).substr(0, a))), out[0]))
        return false;
    const std::wstring_view rest = std::wstring_view(text).substr(a + 1);
    const std::size_t b = rest.find(L',');
    if (b == std::wstring_view::npos || b == 0)
        return false;
    if (!read(std::wstring(kvoc::Trim(rest.substr(0, b))), out[1]))
        return false;
    // The last part is whatever follows the second comma, further commas included: "1,2,3,4" hands
    // "3,4" to read and "1,2," hands it an empty text, and read decides on both. When the result
    // is false, out may already hold the earlier coordinates.
    return read(std::wstring(kvoc::Trim(rest.substr(b + 1))), out[2]);
}

} // namespace

// ---- OcNumericR8 -----------------------------------------------------------

const std::wstring& OcNumericR8::Name() const {
    static const std::wstring name = L"OcNumericR8";
    return name;
}

OcPrimitiveType::Types OcNumericR8::Type() const {
    return kOcNumericR8;
}

void OcNumericR8::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (HoldsReal(value))
        text = kvoc::FormatReal(value->dblVal, kPlainDigits);
}

void OcNumericR8::FromString(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    // No text is refused here: the result is VT_R8 whatever ParseReal returns. FromStringUnits
    // differs, leaving VT_EMPTY when the host rejects the text.
    SetReal(value, kvoc::ParseReal(text));
}

bool OcNumericR8::IsUnitsAware() const {
    return true;
}

void OcNumericR8::ToStringUnits(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (HoldsReal(value))
        text = HostRealText(value->dblVal, kUnitsOwn, kUnitsBuffer);
}

bool OcNumericR8::FromStringUnits(const std::wstring& text, VARIANT* value) const {
    double real = 0.0;
    const bool converted = HostReadDistance(text, kUnitsOwn, real);
    return StoreRead(converted, real, value);
}

// ---- OcNumUserdefLength ----------------------------------------------------

const std::wstring& OcNumUserdefLength::Name() const {
    static const std::wstring name = L"OcNumUserdefLength";
    return name;
}

OcPrimitiveType::Types OcNumUserdefLength::Type() const {
    return kOcNumUserdefLength;
}

// ---- OcNumUserdefAngle -----------------------------------------------------

const std::wstring& OcNumUserdefAngle::Name() const {
    static const std::wstring name = L"OcNumUserdefAngle";
    return name;
}

OcPrimitiveType::Types OcNumUserdefAngle::Type() const {
    return kOcNumUserdefAngle;
}

// Angles go through the host's angle routines, kvdbAngToS here and kvdbAngToF in FromStringUnits,
// in place of the distance pair the other reals use; buffer size and failure handling are the
// same.
void OcNumUserdefAngle::ToStringUnits(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (HoldsReal(value))
        text = HostText(kvdbAngToS, value->dblVal, kUnitsOwn, kUnitsBuffer);
}

bool OcNumUserdefAngle::FromStringUnits(const std::wstring& text, VARIANT* value) const {
    double real = 0.0;
    const bool converted = HostRead(kvdbAngToF, text, kUnitsOwn, real);
    return StoreRead(converted, real, value);
}

// ---- OcNumUserdefNoUnits ---------------------------------------------------

const std::wstring& OcNumUserdefNoUnits::Name() const {
    static const std::wstring name = L"OcNumUserdefNoUnits";
    return name;
}

OcPrimitiveType::Types OcNumUserdefNoUnits::Type() const {
    return kOcNumUserdefNoUnits;
}

// The fixed decimal mode keeps the drawing's own notation, such as feet and inches, out of a plain
// number. The precision still follows the drawing, because HostText passes kPrecisionOwn.
void OcNumUserdefNoUnits::ToStringUnits(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (HoldsReal(value))
        text = HostRealText(value->dblVal, kUnitsDecimal, kUnitsBuffer);
}

bool OcNumUserdefNoUnits::FromStringUnits(const std::wstring& text, VARIANT* value) const {
    double real = 0.0;
    const bool converted = HostReadDistance(text, kUnitsDecimal, real);
    return StoreRead(converted, real, value);
}

// ---- OcNumericArea ---------------------------------------------------------

const std::wstring& OcNumericArea::Name() const {
    static const std::wstring name = L"OcNumericArea";
    return name;
}

OcPrimitiveType::Types OcNumericArea::Type() const {
    return kOcNumericArea;
}

void OcNumericArea::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (!HoldsReal(value))
        return;
    // A negative area is written as "0", in step with FromString, which turns a negative number
    // into 0.0.
    text = value->dblVal < 0.0 ? std::wstring(L"0") : kvoc::FormatReal(value->dblVal, kPlainDigits);
}

void OcNumericArea::FromString(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    const double real = kvoc::ParseReal(text);
    SetReal(value, real < 0.0 ? 0.0 : real);
}

void OcNumericArea::ToStringUnits(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (!HoldsReal(value))
        return;
    const double area = value->dblVal;
    if (!FeetAndInchesUnits()) {
        text = HostRealText(area, kUnitsOwn, kUnitsBuffer);
        return;
    }
    std::wstring format = kvoc::AreaFormatText();
    if (format.empty())
        format = kDefaultAreaFormat;
    // Both numbers are written in decimal mode because FromStringUnits reads the first one back in
    // that mode. An area of 288 fills the placeholders with the texts for 288 and for 288 / 144 =
    // 2.
    text =
        FillAreaFormat(format, HostRealText(area, kUnitsDecimal, kAreaBuffer),
                       HostRealText(area / kSquareInchesPerSquareFoot, kUnitsDecimal, kAreaBuffer));
}

bool OcNumericArea::FromStringUnits(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    double real = 0.0;
    bool converted = false;
    if (!FeetAndInchesUnits()) {
        converted = HostReadDistance(text, kUnitsOwn, real);
    } else {
        // The square-inch number that ToStringUnits writes first.
        std::wstring part(kvoc::TrimLeft(text));
        // Keeps the text up to the first space: "288 sq. in. (2 sq. ft.)" becomes "288". Without a
        // space, find gives npos, for which erase would throw std::out_of_range; min turns it into
        // the text's size, so nothing is erased. This relies on the area format starting with its
        // first placeholder and a space after it.
        part.erase(std::min(part.find(L' '), part.size()));
        converted = HostReadDistance(part, kUnitsDecimal, real);
    }
    return StoreRead(converted, real, value);
}

// ---- OcNumericI4 -----------------------------------------------------------

const std::wstring& OcNumericI4::Name() const {
    static const std::wstring name = L"OcNumericI4";
    return name;
}

OcPrimitiveType::Types OcNumericI4::Type() const {
    return kOcNumericI4;
}

void OcNumericI4::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (value != nullptr && value->vt == VT_I4)
        text = kvoc::FormatInt(value->lVal);
}

void OcNumericI4::FromString(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    std::wstring_view rest(text);
    // Without this test "0x1F" would read as 0, since its digits end at the x.
    if (rest.find(L"0x") != std::wstring_view::npos)
        return;
    // A hyphen anywhere makes the number negative: what follows the first
    // one is its digits ("5-3" reads as -3).
    const std::size_t hyphen = rest.find(L'-');
    const bool negative = hyphen != std::wstring_view::npos;
    if (negative)
        rest.remove_prefix(hyphen + 1);
    // Trimming comes after the sign is cut off, so "- 7" reads as -7. A second hyphen is not
    // skipped: "--7" leaves "-7", which has no leading digit and so gives VT_EMPTY.
    const std::wstring trimmed(kvoc::Trim(rest));
    std::size_t digits = 0;
    // Only the leading digits count: "12.7" gives 12, while "+5" has none and is refused. Leading
    // zeros count towards the length limit.
    while (digits < trimmed.size() && trimmed[digits] >= L'0' && trimmed[digits] <= L'9')
        ++digits;
    // A number of up to 14 digits can still exceed 32 bits and is then clamped: "-3000000000"
    // gives -2147483648. Fifteen digits or more leave VT_EMPTY.
    if (digits < 1 || digits > static_cast<std::size_t>(kMaxIntegerDigits))
        return;
    // The clamp to the 32-bit limits applies to the signed number.
    const std::wstring number = (negative ? L"-" : L"") + trimmed.substr(0, digits);
    value->vt = VT_I4;
    value->lVal = kvoc::ParseInt32(number);
}

bool OcNumericI4::IsUnitsAware() const {
    return false;
}

// ---- Oc3dPoint -------------------------------------------------------------

const std::wstring& Oc3dPoint::Name() const {
    static const std::wstring name = L"Oc3dPoint";
    return name;
}

OcPrimitiveType::Types Oc3dPoint::Type() const {
    return kOc3dPoint;
}

void Oc3dPoint::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    double point[3] = {};
    if (!ReadPoint(value, point))
        return;
    text = JoinPoint(point,
                     [](double coordinate) { return kvoc::FormatReal(coordinate, kPointDigits); });
}

void Oc3dPoint::FromString(const std::wstring& text, VARIANT* value) const {
    // VariantClear frees what value holds, so value must be an initialized VARIANT here; the real
    // and integer types overwrite theirs with VariantInit instead. If clearing fails, as it does
    // for a locked array, value is not given a point.
    if (FAILED(VariantClear(value)))
        return;
    double point[3] = {};
    // After the clear value is VT_EMPTY, and it stays so when the text does not give three
    // coordinates.
    if (StringToArray(text, point))
        StorePoint(point, value);
}

bool Oc3dPoint::IsUnitsAware() const {
    return true;
}

void Oc3dPoint::ToStringUnits(const VARIANT* value, std::wstring& text) const {
    text.clear();
    double point[3] = {};
    if (!ReadPoint(value, point))
        return;
    text = JoinPoint(
        point, [](double coordinate) { return HostRealText(coordinate, kUnitsOwn, kUnitsBuffer); });
}

bool Oc3dPoint::FromStringUnits(const std::wstring& text, VARIANT* value) const {
    if (FAILED(VariantClear(value)))
        return false;
    double point[3] = {};
    if (!StringToArrayUnits(text, point))
        return false;
    StorePoint(point, value);
    // StorePoint returns no status, so a value still VT_EMPTY is the sign that the array could not
    // be made.
    return value->vt != VT_EMPTY;
}

bool Oc3dPoint::StringToArray(const std::wstring& text, double out[3]) const {
    return SplitPoint(text, out, [](const std::wstring& part, double& coordinate) {
        const double read = kvoc::ParseReal(part);
        // One NaN coordinate refuses the whole point, whereas OcNumericR8 stores whatever
        // ParseReal returns.
        if (std::isnan(read))
            return false;
        coordinate = read;
        return true;
    });
}

bool Oc3dPoint::StringToArrayUnits(const std::wstring& text, double out[3]) const {
    return SplitPoint(text, out, [](const std::wstring& part, double& coordinate) {
        double read = 0.0;
        // The host's status is tested first, because read means something only once the part has
        // been accepted; coordinate is written only after both tests pass.
        if (!HostReadDistance(part, kUnitsOwn, read) || std::isnan(read))
            return false;
        coordinate = read;
        return true;
    });
}
