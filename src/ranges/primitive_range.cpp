#include "ranges/primitive_range.h"

#include "platform/text.h"
#include "ranges/enum_range.h"
#include "ranges/integer_ranges.h"
#include "ranges/name_set_ranges.h"
#include "ranges/real_ranges.h"
#include "ranges/small_ranges.h"
#include "ranges/true_color_range.h"

#include <memory>

OcPrimitiveRange::~OcPrimitiveRange() = default;

OcPrimitiveRange* OcPrimitiveRange::MakeRange(OcPrimitiveType::Types type,
                                              OcEnumType* enumeration) {
    using T = OcPrimitiveType;
    switch (type) {
    case T::kOcNumericR8:
        return new OcNumericR8Range;
    case T::kOcNumericI4:
        return new OcNumericI4Range;
    case T::kOc3dPoint:
        return new Oc3dPointRange;
    case T::kOcBool:
        return new OcBoolRange;
    case T::kOcText:
        return new OcTextRange;
    case T::kOcNumUserdefAngle:
        return new OcNumUserdefAngleRange;
    case T::kOcNumUserdefLength:
        return new OcNumUserdefLengthRange;
    case T::kOcNumUserdefNoUnits:
        return new OcNumUserdefNoUnitsRange;
    case T::kOcNumericArea:
        return new OcNumericAreaRange;
    case T::kOcLayer:
        return new OcLayerRange;
    case T::kOcLinetype:
        return new OcLinetypeRange;
    case T::kOcTextstyle:
        return new OcTextstyleRange;
    case T::kOcPlotstyle:
        return new OcPlotstyleRange;
    case T::kOcLineWeight:
        return new OcLineWeightRange;
    case T::kOcEnumType:
        return enumeration != nullptr ? new OcEnumTypeRange(*enumeration) : nullptr;
    case T::kOcColor:
        return new OcColorRange;
    case T::kOcDynamicList:
        return new OcDynamicListRange;
    case T::kOcDimstyle:
        return new OcDimstyleRange;
    case T::kOcHyperlink:
        return new OcHyperlinkRange;
    case T::kOcTrueColor:
        return new OcTrueColorRange;
    default:
        return nullptr;
    }
}

OcPrimitiveRange* OcPrimitiveRange::MakeRangeFromString(OcPrimitiveType::Types type,
                                                        OcEnumType* enumeration,
                                                        const std::wstring& text) {
    std::unique_ptr<OcPrimitiveRange> range(MakeRange(type, enumeration));
    if (range)
        range->FromString(text);
    return range.release();
}

bool OcPrimitiveRange::IsMember(const std::wstring& text) {
    // An enumeration range reads the text with its own enumeration, which
    // stays the range's; every other range with a new type object.
    std::unique_ptr<OcPrimitiveType> made;
    const OcPrimitiveType* type = nullptr;
    if (primitiveType() == OcPrimitiveType::kOcEnumType) {
        if (const auto* range = dynamic_cast<const OcEnumTypeRange*>(this))
            type = range->GetEnumType();
    } else {
        made.reset(OcPrimitiveType::MakeType(primitiveType()));
        type = made.get();
    }
    if (type == nullptr)
        return false;

    VARIANT value;
    VariantInit(&value);
    type->FromString(text, &value);
    const bool member = IsMember(&value);
    VariantClear(&value);
    return member;
}

bool OcPrimitiveRange::operator>=(OcPrimitiveRange& other) {
    return other <= *this;
}

bool OcPrimitiveRange::WriteStateText(std::wstring& text) const {
    text.clear();
    if (IsEmpty())
        return true;
    if (IsEntire()) {
        text = L"--";
        return true;
    }
    return false;
}

bool OcPrimitiveRange::ReadStateText(const std::wstring& text, std::wstring& trimmed,
                                     BlankText blank) {
    trimmed = kvoc::Trim(text);
    if (trimmed.empty()) {
        if (blank == BlankText::kEntire) {
            Entire();
        } else {
            Empty();
        }
        return true;
    }
    if (trimmed == L"--") {
        Entire();
        return true;
    }
    return false;
}

std::optional<bool> OcPrimitiveRange::EqualByState(const OcPrimitiveRange& other) const {
    if (IsEmpty())
        return other.IsEmpty();
    if (IsEntire())
        return other.IsEntire();
    return std::nullopt;
}

std::optional<bool> OcPrimitiveRange::ContainedByState(const OcPrimitiveRange& other) const {
    if (IsEmpty())
        return true;
    if (other.IsEmpty())
        return false;
    if (other.IsEntire())
        return true;
    if (IsEntire())
        return false;
    return std::nullopt;
}
