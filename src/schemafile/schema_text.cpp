/*
 * Puts codes and values into words and tests property texts by having the property's own type read
 * them. The code-to-text functions map an error, a link reason or an HRESULT to a fixed or system
 * text, with a fallback for unknown values. The two problem functions answer nullopt when they
 * find nothing to report, and also when no type or range object can be made to judge by. No state
 * is kept between calls.
 */
#include "schemafile/schema_text.h"

#include "platform/os_services.h"
#include "platform/text.h"
#include "ranges/primitive_range.h"
#include "schema/base_property.h"
#include "types/primitive_type.h"

#include <array>
#include <cwchar>
#include <memory>
#include <utility>

namespace kvoc {

std::wstring OverrideErrorName(OcPropertyOverride::Error error) {
    static constexpr std::array<const wchar_t*, 12> kNames = {
        L"NoError",
        L"DefaultNotInRange",
        L"RangeNotInParentRange",
        L"RangeDisjointBelow",
        L"RangeNotContainingBelow",
        L"VisibleUnderHidden",
        L"VisibleSetBelow",
        L"WritableUnderReadOnly",
        L"WritableSetBelow",
        L"EmptyRange",
        L"NotInHierarchy",
        L"InvalidDefault",
    };
    // The enumerators run from 0 downwards, so the negated value is the index: -3 gives 3,
    // RangeDisjointBelow. A positive value gives a negative index and -12 gives 12, one past the
    // end; both fall back to the number. The table must keep the enumeration's order.
    const int index = -static_cast<int>(error);
    if (index < 0 || index >= static_cast<int>(kNames.size()))
        return L"Error " + std::to_wstring(static_cast<int>(error));
    return kNames[std::size_t(index)];
}

std::wstring LinkReasonText(const OcLinkProblem& problem) {
    switch (problem.reason) {
    case OcLinkProblem::Reason::NoInheritedProperty:
        return L"no ancestor class has a property of that name in a category of that name";
    case OcLinkProblem::Reason::Clash:
        return L"several ancestors' properties have that name, or the override is linked already";
    case OcLinkProblem::Reason::Refused:
        return L"the property's tree refuses it (" + OverrideErrorName(problem.error) + L")";
    case OcLinkProblem::Reason::Cycle:
        return L"the superclass names form a cycle";
    case OcLinkProblem::Reason::UnknownSuperclass:
        return L"its superclass name names no class";
    }
    return L"unknown reason";
}

std::wstring HresultText(HRESULT code) {
    std::array<wchar_t, 16> hex{};
    // Eight digits with leading zeros, so E_FAIL prints as 0x80004005: ten characters and the
    // terminator, within the 16 of the buffer.
    std::swprintf(hex.data(), hex.size(), L"0x%08X", static_cast<unsigned>(code));
    return std::wstring(Trim(osServices().MessageText(static_cast<std::uint32_t>(code)))) + L" (" +
           hex.data() + L")";
}

std::vector<std::wstring> AppliesToItems(std::wstring_view text) {
    std::vector<std::wstring> items;
    std::size_t start = 0;
    // The bound is inclusive so that a text ending in a comma still ends cleanly. For "A, ,B" the
    // pieces are "A", a blank that trims to nothing, and "B"; then end is 5, start becomes 6 and
    // the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(L',', start);
        if (end == std::wstring_view::npos)
            end = text.size();
        std::wstring item(Trim(text.substr(start, end - start)));
        if (!item.empty())
            items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

std::optional<std::wstring> DefaultTextProblem(const OcBaseProperty& property,
                                               const std::wstring& text) {
    const OcPrimitiveType::Types type = property.GetOcPrimitiveType();
    // Made just to learn whether the type has a value object. An enum type skips this test, since
    // NormalizeValue judges it through the property's enumeration.
    std::unique_ptr<OcPrimitiveType> valueType(
        type == OcPrimitiveType::kOcEnumType ? nullptr : OcPrimitiveType::MakeType(type));
    if (type != OcPrimitiveType::kOcEnumType && !valueType)
        return std::nullopt;
    std::wstring normal;
    if (OcPrimitiveType::NormalizeValue(type, property.GetPropertyEnumType(), text, normal))
        return std::nullopt;
    return L"default \"" + text + L"\" is not a value of " + property.GetOcPrimitiveTypeName() +
           L": it does not read as written";
}

std::optional<std::wstring> RangeTextProblem(const OcBaseProperty& property,
                                             const std::wstring& text) {
    const OcPrimitiveType::Types type = property.GetOcPrimitiveType();
    OcEnumType* enumeration = property.GetPropertyEnumType();
    // Read from two opposite states: a text the range reads gives the same
    // range from both; one it cannot read leaves each state as it was.
    std::unique_ptr<OcPrimitiveRange> fromEmpty(OcPrimitiveRange::MakeRange(type, enumeration));
    std::unique_ptr<OcPrimitiveRange> fromEntire(OcPrimitiveRange::MakeRange(type, enumeration));
    if (!fromEmpty || !fromEntire)
        return std::nullopt;
    // An unreadable text leaves one range empty and the other entire, so their texts differ below.
    // Equal texts mean the text was read, and an empty result from a text that is not empty means
    // it allows nothing.
    fromEmpty->Empty();
    fromEmpty->FromString(text);
    fromEntire->Entire();
    fromEntire->FromString(text);
    std::wstring a;
    std::wstring b;
    fromEmpty->ToString(a);
    fromEntire->ToString(b);
    if (a != b)
        return L"range \"" + text + L"\" cannot be read as a range of " +
               property.GetOcPrimitiveTypeName() + L": it allows every value";
    if (a.empty() && !text.empty())
        return L"range \"" + text + L"\" reads as the empty range of " +
               property.GetOcPrimitiveTypeName() + L": it allows no value";
    return std::nullopt;
}

} // namespace kvoc
