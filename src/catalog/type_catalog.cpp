/*
 * Ties each value type's number to its VARIANT form, kind flags, name and the functions that make
 * its type object, range object and default text, in one compile-time table. Lookups by number go
 * through an index array and lookups by name through a scan; both give a pointer to a static row,
 * or null. The OcPrimitiveType and OcPrimitiveRange factories at the end find a row and call
 * through its function pointers, so a new type needs a row here, not a branch in each factory.
 * Objects the factories return belong to the caller.
 */
#include "catalog/type_catalog.h"

#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_symbols.h"
#include "host/sdk/pvx_collections.h"
#include "platform/number_text.h"
#include "platform/ole_handles.h"
#include "ranges/enum_range.h"
#include "ranges/integer_ranges.h"
#include "ranges/name_set_ranges.h"
#include "ranges/primitive_range.h"
#include "ranges/real_ranges.h"
#include "ranges/small_ranges.h"
#include "ranges/true_color_range.h"
#include "types/choice_types.h"
#include "types/enum_type.h"
#include "types/name_types.h"
#include "types/numeric_types.h"
#include "types/true_color.h"

#include <array>
#include <memory>
#include <type_traits>
#include <vector>

namespace kvoc {
namespace {

using T = OcPrimitiveType;

// The object is a temporary, so Name() must return a reference to storage outside it.
// FindTypeEntry keeps views of these strings for the life of the process.
template <class Type> const std::wstring& NameOf() {
    return Type().Name();
}

// Makes the object behind a row's makeType. The match is exact: only OcEnumType itself copies the
// enumeration, and a class derived from it is default-constructed with the argument ignored.
template <class Type> OcPrimitiveType* NewType(const OcEnumType* enumeration) {
    if constexpr (std::is_same_v<Type, OcEnumType>)
        return enumeration != nullptr ? new OcEnumType(*enumeration) : new OcEnumType;
    else
        return new Type;
}

// An enumeration range cannot be made without its enumeration, so that one case gives null; the
// other ranges ignore the argument.
template <class Range> OcPrimitiveRange* NewRange(const OcEnumType* enumeration) {
    if constexpr (std::is_same_v<Range, OcEnumTypeRange>)
        return enumeration != nullptr ? new OcEnumTypeRange(*enumeration) : nullptr;
    else
        return new Range;
}

// ---- default texts ----------------------------------------------------------

template <const wchar_t* text> std::wstring Fixed(const OcEnumType*) {
    return text;
}

// Named arrays because a string literal cannot be a template argument, and Fixed takes its text as
// one.
constexpr wchar_t kZero[] = L"0";
constexpr wchar_t kOrigin[] = L"0,0,0";
constexpr wchar_t kByLayerWeight[] = L"-1";
constexpr wchar_t kNothing[] = L"";

std::wstring NoWord(const OcEnumType*) {
    return NoText();
}

// Asked of the host on each call rather than stored, so a changed default takes effect at once.
std::wstring DefaultLayerName(const OcEnumType*) {
    return KvDbSymbolUtilities::servicesPtr106()->getDefaultLayerName();
}

// Linetypes, text styles and plot styles share the host's one default name.
std::wstring DefaultSymbolName(const OcEnumType*) {
    return KvDbSymbolUtilities::servicesPtr106()->getDefaultSymbolName();
}

// The text of the first value of an enumeration; empty without one.
std::wstring FirstEnumValue(const OcEnumType* enumeration) {
    if (enumeration == nullptr || enumeration->GetCount() < 1)
        return {};
    std::int32_t value = 0;
    std::wstring identifier;
    enumeration->GetAt(0, value, identifier);
    // The number is the text, not the identifier: a first entry of value 3 named "Oak" gives "3".
    return FormatInt(value);
}

// The colour index of the current entity colour, in decimal; empty when
// there is no current drawing to ask.
std::wstring CurrentColorIndex(const OcEnumType*) {
    const KvDbDatabase* database = CurrentDatabase();
    if (database == nullptr)
        return {};
    const std::uint16_t index = database->cecolor().colorIndex();
    return FormatInt(index);
}

// Every host failure on the way only leads to the fallback name.
std::wstring FirstDimensionStyle(const OcEnumType*) {
    std::wstring name = FirstDimensionStyleName();
    return name.empty() ? OcDimstyle::kFallbackName : name;
}

std::wstring DefaultHyperlink(const OcEnumType*) {
    return OcHyperlink::kDefaultAddress;
}

// ---- the rows ---------------------------------------------------------------

// A row of the type class Type and the range class Range; the kinds follow
// from the classes.
template <class Type, class Range>
constexpr TypeEntry Row(T::Types number, VARTYPE form,
                        std::wstring (*defaultText)(const OcEnumType*)) {
    // Taken from the base classes at compile time, so a row cannot disagree with its classes about
    // its kind.
    std::uint32_t kinds = 0;
    if constexpr (std::is_base_of_v<OcSymbolTableNameRange, Range>)
        kinds |= kNameSetKind;
    if constexpr (std::is_base_of_v<OcEnumType, Type>)
        kinds |= kEnumeratedKind;
    // Positional: the order must match the fields of TypeEntry.
    return {number, form, kinds, &NameOf<Type>, &NewType<Type>, &NewRange<Range>, defaultText};
}

// One row per type, in number order.
constexpr TypeEntry kEntries[] = {
    Row<OcNumericR8, OcNumericR8Range>(T::kOcNumericR8, VT_R8, Fixed<kZero>),
    Row<OcNumericI4, OcNumericI4Range>(T::kOcNumericI4, VT_I4, Fixed<kZero>),
    Row<Oc3dPoint, Oc3dPointRange>(T::kOc3dPoint, VT_ARRAY | VT_R8, Fixed<kOrigin>),
    Row<OcBool, OcBoolRange>(T::kOcBool, VT_BOOL, NoWord),
    Row<OcText, OcTextRange>(T::kOcText, VT_BSTR, Fixed<kNothing>),
    Row<OcNumUserdefAngle, OcNumUserdefAngleRange>(T::kOcNumUserdefAngle, VT_R8, Fixed<kZero>),
    Row<OcNumUserdefLength, OcNumUserdefLengthRange>(T::kOcNumUserdefLength, VT_R8, Fixed<kZero>),
    Row<OcNumUserdefNoUnits, OcNumUserdefNoUnitsRange>(T::kOcNumUserdefNoUnits, VT_R8,
                                                       Fixed<kZero>),
    Row<OcNumericArea, OcNumericAreaRange>(T::kOcNumericArea, VT_R8, Fixed<kZero>),
    Row<OcLayer, OcLayerRange>(T::kOcLayer, VT_BSTR, DefaultLayerName),
    Row<OcLinetype, OcLinetypeRange>(T::kOcLinetype, VT_BSTR, DefaultSymbolName),
    Row<OcTextstyle, OcTextstyleRange>(T::kOcTextstyle, VT_BSTR, DefaultSymbolName),
    Row<OcPlotstyle, OcPlotstyleRange>(T::kOcPlotstyle, VT_BSTR, DefaultSymbolName),
    Row<OcLineWeight, OcLineWeightRange>(T::kOcLineWeight, VT_I4, Fixed<kByLayerWeight>),
    Row<OcEnumType, OcEnumTypeRange>(T::kOcEnumType, VT_I4, FirstEnumValue),
    Row<OcColor, OcColorRange>(T::kOcColor, VT_I4, CurrentColorIndex),
    Row<OcDynamicList, OcDynamicListRange>(T::kOcDynamicList, VT_BSTR, FirstEnumValue),
    Row<OcDimstyle, OcDimstyleRange>(T::kOcDimstyle, VT_BSTR, FirstDimensionStyle),
    Row<OcHyperlink, OcHyperlinkRange>(T::kOcHyperlink, VT_BSTR, DefaultHyperlink),
    Row<OcTrueColor, OcTrueColorRange>(T::kOcTrueColor, VT_DISPATCH, CurrentColorIndex),
};

// Sizes the index, so it must name the highest number in the rows. A row with a greater number
// would index past the array during constant evaluation, which does not compile.
constexpr int kHighestNumber = T::kOcTrueColor;

// Row index by number; -1 where no row is.
constexpr std::array<int, kHighestNumber + 1> kIndex = [] {
    std::array<int, kHighestNumber + 1> index{};
    // Zero is a valid row index, so gaps in the numbering need a different mark.
    index.fill(-1);
    // Each number may stand in one row only; with a duplicate the later row would silently take
    // the slot.
    for (int i = 0; i < static_cast<int>(std::size(kEntries)); ++i)
        index[kEntries[i].number] = i;
    return index;
}();

static_assert(std::size(kEntries) == 20, "one row per value type");

// ---- inspector entries --------------------------------------------------------

// Fills an enumeration from an inspector entry's enumeration entries, in
// list order, skipping absent ones; an empty list leaves it empty.
void FillEnumeration(OcEnumType& enumeration, const CCollectionVector& entries) {
    // Parallel arrays: both grow only for a present entry, so values[i] and names[i] stay a pair
    // when an absent one is skipped.
    std::vector<std::int32_t> values;
    std::vector<std::wstring> names;
    for (int i = 0; i < entries.Count(); ++i) {
        const CCollectableObject* entry = entries.Item(i);
        if (entry == nullptr)
            continue;
        values.push_back(entry->m_value);
        names.push_back(entry->m_name);
    }
    if (!values.empty())
        enumeration.Set(values.data(), names.data(), static_cast<int>(values.size()));
}

} // namespace

std::span<const TypeEntry> TypeCatalog() {
    return kEntries;
}

const TypeEntry* FindTypeEntry(OcPrimitiveType::Types type) {
    // The bounds are tested before kIndex is read, so any integer cast to Types, kOcNoType
    // included, is looked up without reading outside the array.
    if (type < 0 || type > kHighestNumber || kIndex[type] < 0)
        return nullptr;
    return &kEntries[kIndex[type]];
}

const TypeEntry* FindTypeEntry(std::wstring_view name) {
    // The rows' names, taken from their classes once.
    static const auto names = [] {
        std::array<std::wstring_view, std::size(kEntries)> views;
        for (std::size_t i = 0; i < views.size(); ++i)
            views[i] = kEntries[i].name();
        return views;
    }();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The match is exact, case included.
        if (names[i] == name)
            return &kEntries[i];
    }
    return nullptr;
}

} // namespace kvoc

// ---- the factories that read the catalogue -------------------------------------

OcPrimitiveType* OcPrimitiveType::MakeType(Types type) {
    const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(type);
    // No enumeration is passed, so an enumerated type comes out without values; the overload
    // taking an entry fills them in.
    return entry != nullptr ? entry->makeType(nullptr) : nullptr;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the exported signature takes it by value
OcPrimitiveType::Types OcPrimitiveType::FindType(std::wstring name) {
    const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(std::wstring_view(name));
    return entry != nullptr ? entry->number : kOcNoType;
}

OcPrimitiveType* OcPrimitiveType::MakeType(CPropertyCollectable* entry) {
    return MakeType(FindType(entry), entry);
}

OcPrimitiveType* OcPrimitiveType::MakeType(Types type, CPropertyCollectable* entry) {
    if (entry == nullptr)
        return nullptr;
    std::unique_ptr<OcPrimitiveType> made(MakeType(type));
    // For an unknown type made is null, the cast gives null as well, and the method returns null.
    // The cast also accepts classes derived from OcEnumType, so their values are filled too.
    if (auto* enumeration = dynamic_cast<OcEnumType*>(made.get()))
        kvoc::FillEnumeration(*enumeration, entry->m_enumEntries);
    return made.release();
}

// Normalizes by a round trip: the text is parsed into a VARIANT and written back by the same type
// object. False, with out empty, for an unknown type, an enumerated type without an enumeration,
// or a text that does not parse.
bool OcPrimitiveType::NormalizeValue(Types type, OcEnumType* enumeration, const std::wstring& in,
                                     std::wstring& out) {
    // Cleared before in is read, so the two must not be the same string.
    out.clear();
    const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(type);
    if (entry == nullptr || (entry->Is(kvoc::kEnumeratedKind) && enumeration == nullptr))
        return false;
    const std::unique_ptr<OcPrimitiveType> working(entry->makeType(enumeration));
    kvoc::UniqueVariant value;
    working->FromString(in, value.out());
    // A VARIANT still empty after FromString is how a failed parse shows here.
    if (value->vt == VT_EMPTY)
        return false;
    working->ToString(&value.get(), out);
    return true;
}

// A null enumeration is accepted; an enumerated type then gets an empty text.
void OcPrimitiveType::MakeDefaultDefault(Types type, OcEnumType* enumeration, std::wstring& out) {
    const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(type);
    if (entry == nullptr) {
        out.clear();
        return;
    }
    out = entry->defaultText(enumeration);
}

OcPrimitiveRange* OcPrimitiveRange::MakeRange(OcPrimitiveType::Types type,
                                              OcEnumType* enumeration) {
    const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(type);
    // Null has two causes: an unknown type, or kOcEnumType without an enumeration.
    return entry != nullptr ? entry->makeRange(enumeration) : nullptr;
}

OcPrimitiveRange* OcPrimitiveRange::MakeRangeFromString(OcPrimitiveType::Types type,
                                                        OcEnumType* enumeration,
                                                        const std::wstring& text) {
    std::unique_ptr<OcPrimitiveRange> range(MakeRange(type, enumeration));
    // The range is returned whatever FromString made of the text; null means only that MakeRange
    // made none.
    if (range)
        range->FromString(text);
    return range.release();
}

// Defined beside the factories because it needs the value type of every
// range: an enumeration range reads the text with its own enumeration, which
// stays the range's; every other range with a new type object.
bool OcPrimitiveRange::IsMember(const std::wstring& text) {
    // Owns only a type object made here. The enumeration borrowed from the range goes into type
    // alone, since made would delete it while the range still holds it.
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
    kvoc::UniqueVariant value;
    type->FromString(text, value.out());
    // Unlike NormalizeValue, a text that does not parse is not stopped here: the VARIANT goes on
    // as FromString left it, and the overload for values decides.
    return IsMember(&value.get());
}
