/*
 * Converts yes/no, colour-index and line-weight values between VARIANT and text. The ToString
 * methods clear the text first and leave it empty for a value they do not accept; the FromString
 * methods reset the VARIANT with VariantInit before reading, so a refused text leaves VT_EMPTY.
 * VariantInit releases nothing, so a caller must first clear a VARIANT that owns something. The
 * line-weight conversions share one table of names and one snapping function, which keeps written
 * and read weights on the same standard set.
 */
#include "types/choice_types.h"

#include "host/resource_strings.h"
#include "platform/number_text.h"
#include "platform/text.h"

#include <string_view>

namespace {

constexpr int kFirstColorIndex = 0;  // by block
constexpr int kLastColorIndex = 256; // by layer
constexpr int kHeaviestWeight = 211;

struct NamedWeight {
    int weight;
    const wchar_t* name;
};

// In the order FromString tries them.
constexpr NamedWeight kNamedWeights[] = {
    {OcLineWeight::kByLayer, L"BYLAYER"},
    {OcLineWeight::kByBlock, L"BYBLOCK"},
    {OcLineWeight::kByDefault, L"BYDEFAULT"},
};

// Each standard weight below the heaviest with the largest input that snaps
// to it; inputs above the last bound snap to the heaviest weight.
struct SnapBound {
    int upTo;
    int weight;
};

// The bounds must stay ascending, because the search takes the first one that n does not exceed.
// Apart from {7, 5}, a bound is the last integer below the midpoint to the next weight: 10 gives
// 9, while 11, midway between 9 and 13, gives 13.
constexpr SnapBound kSnapBounds[] = {
    {2, 0},   {7, 5},     {10, 9},    {13, 13},   {16, 15},   {18, 18},   {22, 20},   {27, 25},
    {32, 30}, {37, 35},   {44, 40},   {51, 50},   {56, 53},   {64, 60},   {74, 70},   {84, 80},
    {94, 90}, {102, 100}, {112, 106}, {129, 120}, {148, 140}, {178, 158}, {205, 200},
};

bool HoldsInteger(const VARIANT* value) {
    return value != nullptr && value->vt == VT_I4;
}

// Overwrites the type without releasing anything, so value must already be empty; the callers here
// run VariantInit first.
void SetInteger(VARIANT* value, int number) {
    value->vt = VT_I4;
    value->lVal = number;
}

} // namespace

namespace kvoc {

std::wstring YesText() {
    return ResourceStrings::YesText();
}

std::wstring NoText() {
    return ResourceStrings::NoText();
}

} // namespace kvoc

// ---- OcBool ----------------------------------------------------------------

const std::wstring& OcBool::Name() const {
    static const std::wstring name = L"OcBool";
    return name;
}

OcPrimitiveType::Types OcBool::Type() const {
    return kOcBool;
}

void OcBool::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (value == nullptr || value->vt != VT_BOOL)
        return;
    text = value->boolVal == VARIANT_TRUE ? kvoc::YesText() : kvoc::NoText();
}

void OcBool::FromString(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    const std::wstring_view word = kvoc::Trim(text);
    // Yes is tested first, so it wins if both words are the same.
    if (kvoc::EqualsNoCase(word, kvoc::YesText())) {
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_TRUE;
    } else if (kvoc::EqualsNoCase(word, kvoc::NoText())) {
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_FALSE;
    }
}

bool OcBool::IsUnitsAware() const {
    return false;
}

// ---- OcColor ---------------------------------------------------------------

const std::wstring& OcColor::Name() const {
    static const std::wstring name = L"OcColor";
    return name;
}

OcPrimitiveType::Types OcColor::Type() const {
    return kOcColor;
}

void OcColor::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (HoldsInteger(value) && value->lVal >= kFirstColorIndex && value->lVal <= kLastColorIndex)
        text = kvoc::FormatInt(value->lVal);
}

void OcColor::FromString(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    const int index = kvoc::ParseInt32(text);
    if (index >= kFirstColorIndex && index <= kLastColorIndex)
        SetInteger(value, index);
}

bool OcColor::IsUnitsAware() const {
    return false;
}

// ---- OcLineWeight ----------------------------------------------------------

const std::wstring& OcLineWeight::Name() const {
    static const std::wstring name = L"OcLineWeight";
    return name;
}

OcPrimitiveType::Types OcLineWeight::Type() const {
    return kOcLineWeight;
}

void OcLineWeight::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (!HoldsInteger(value))
        return;
    const int weight = value->lVal;
    for (const NamedWeight& named : kNamedWeights) {
        if (named.weight == weight) {
            text = named.name;
            return;
        }
    }
    // The names were dealt with above, so only 0 to 211 is left to write. A non-standard weight is
    // written as the one it snaps to, 12 as "13"; above 211 or below -3 the text stays empty
    // instead of snapping.
    if (weight >= 0 && weight <= kHeaviestWeight)
        text = kvoc::FormatInt(snapIntToLineWeight(weight));
}

void OcLineWeight::FromString(const std::wstring& text, VARIANT* value) const {
    VariantInit(value);
    for (const NamedWeight& named : kNamedWeights) {
        if (kvoc::EqualsNoCase(text, named.name)) {
            SetInteger(value, named.weight);
            return;
        }
    }
    // The number of a named weight works here too: "-2" parses to -2, which the snap returns
    // unchanged as BYBLOCK.
    SetInteger(value, snapIntToLineWeight(kvoc::ParseInt32(text)));
}

bool OcLineWeight::IsUnitsAware() const {
    return false;
}

int OcLineWeight::snapIntToLineWeight(int n) {
    if (n < kByDefault)
        return kByLayer;
    // kByDefault is the lowest of the three named weights, so after the test above a negative n
    // can only be -3, -2 or -1.
    if (n < 0)
        return n;
    for (const SnapBound& bound : kSnapBounds) {
        if (n <= bound.upTo)
            return bound.weight;
    }
    return kHeaviestWeight;
}
