#include "types/primitive_type.h"

#include "types/choice_types.h"
#include "types/enum_type.h"
#include "types/name_types.h"
#include "types/numeric_types.h"
#include "types/true_color.h"

#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_symbols.h"
#include "host/sdk/pvx_collections.h"
#include "platform/number_text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Types = OcPrimitiveType::Types;

// The names in the order FindType tries them.
struct NamedType {
    const wchar_t* name;
    Types type;
};

constexpr NamedType kTypeNames[] = {
    {L"OcNumericR8", OcPrimitiveType::kOcNumericR8},
    {L"OcNumericI4", OcPrimitiveType::kOcNumericI4},
    {L"OcBool", OcPrimitiveType::kOcBool},
    {L"OcText", OcPrimitiveType::kOcText},
    {L"Oc3dPoint", OcPrimitiveType::kOc3dPoint},
    {L"OcNumUserdefAngle", OcPrimitiveType::kOcNumUserdefAngle},
    {L"OcNumUserdefLength", OcPrimitiveType::kOcNumUserdefLength},
    {L"OcNumUserdefNoUnits", OcPrimitiveType::kOcNumUserdefNoUnits},
    {L"OcNumericArea", OcPrimitiveType::kOcNumericArea},
    {L"OcLayer", OcPrimitiveType::kOcLayer},
    {L"OcLinetype", OcPrimitiveType::kOcLinetype},
    {L"OcTextstyle", OcPrimitiveType::kOcTextstyle},
    {L"OcPlotstyle", OcPrimitiveType::kOcPlotstyle},
    {L"OcLineWeight", OcPrimitiveType::kOcLineWeight},
    {L"OcEnumType", OcPrimitiveType::kOcEnumType},
    {L"OcColor", OcPrimitiveType::kOcColor},
    {L"OcDimstyle", OcPrimitiveType::kOcDimstyle},
    {L"OcDynamicList", OcPrimitiveType::kOcDynamicList},
    {L"OcHyperlink", OcPrimitiveType::kOcHyperlink},
    {L"OcTrueColor", OcPrimitiveType::kOcTrueColor},
};

// The default of a hyperlink property: a reserved documentation address.
constexpr const wchar_t* kDefaultHyperlink = L"https://www.example.com/";

// Inspector entries: the marker of an entry the hyperlink extension added,
// its kind code, the dispatch id of a colour-object property and the units
// subtypes of VT_USERDEFINED values.
constexpr LONG kHyperlinkMarker = 1;
constexpr LONG kHyperlinkKind = 100;
constexpr LONG kTrueColorDispid = 0x500;
constexpr LONG kUnitsLength = 2;
constexpr LONG kUnitsAngle = 3;
constexpr LONG kUnitsNone = 4;
constexpr LONG kUnitsLineWeight = 5;
constexpr VARTYPE kColorObjectVartype = VT_PTR; // 26: the value is a colour object

// One row of the kind-code table: the entry matches when its kind code is
// kind and the condition holds.
struct KindRule {
    LONG kind;
    bool (*matches)(const CPropertyCollectable& entry);
    Types type;
};

template <VARTYPE vt> bool ValueIs(const CPropertyCollectable& entry) {
    return entry.m_vartype == vt;
}

template <LONG subtype> bool UserDefinedUnits(const CPropertyCollectable& entry) {
    return entry.m_vartype == VT_USERDEFINED && entry.m_unitsSubtype == subtype;
}

bool IsColorObject(const CPropertyCollectable& entry) {
    return entry.m_vartype == kColorObjectVartype || entry.m_dispid == kTrueColorDispid;
}

bool Always(const CPropertyCollectable&) {
    return true;
}

// Tried in order; the first matching row gives the type.
constexpr KindRule kKindRules[] = {
    {106, ValueIs<VT_R8>, OcPrimitiveType::kOcNumericArea},
    {117, ValueIs<VT_BSTR>, OcPrimitiveType::kOcLayer},
    {118, UserDefinedUnits<kUnitsLength>, OcPrimitiveType::kOcNumUserdefLength},
    {118, UserDefinedUnits<kUnitsAngle>, OcPrimitiveType::kOcNumUserdefAngle},
    {118, UserDefinedUnits<kUnitsNone>, OcPrimitiveType::kOcNumUserdefNoUnits},
    {119, UserDefinedUnits<kUnitsLineWeight>, OcPrimitiveType::kOcLineWeight},
    {120, IsColorObject, OcPrimitiveType::kOcTrueColor},
    {120, Always, OcPrimitiveType::kOcColor},
    {121, ValueIs<VT_BSTR>, OcPrimitiveType::kOcLinetype},
    {124, ValueIs<VT_BSTR>, OcPrimitiveType::kOcText},
    {125, Always, OcPrimitiveType::kOcEnumType},
    {126, ValueIs<VT_I4>, OcPrimitiveType::kOcNumericI4},
    {126, ValueIs<VT_R8>, OcPrimitiveType::kOcNumericR8},
    {128, ValueIs<VT_VARIANT>, OcPrimitiveType::kOc3dPoint},
    {130, ValueIs<VT_BOOL>, OcPrimitiveType::kOcBool},
    {131, ValueIs<VT_BSTR>, OcPrimitiveType::kOcPlotstyle},
    {134, ValueIs<VT_BSTR>, OcPrimitiveType::kOcDimstyle},
    {139, ValueIs<VT_BSTR>, OcPrimitiveType::kOcTextstyle},
};

// Fills an enumeration from an inspector entry's enumeration entries, in
// list order, skipping absent ones; an empty list leaves it empty.
void FillEnumeration(OcEnumType& enumeration, const CCollectionVector& entries) {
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

// The colour index of the current entity colour, in decimal; empty when
// there is no current drawing to ask.
std::wstring CurrentColorIndexText() {
    const KvDbDatabase* database = kvoc::CurrentDatabase();
    if (database == nullptr)
        return {};
    const std::uint16_t index = database->cecolor().colorIndex();
    return kvoc::FormatInt(index);
}

// The text of the first value of an enumeration; empty without one.
std::wstring FirstEnumValue(const OcEnumType* enumeration) {
    if (enumeration == nullptr || enumeration->GetCount() < 1)
        return {};
    std::int32_t value = 0;
    std::wstring identifier;
    enumeration->GetAt(0, value, identifier);
    return kvoc::FormatInt(value);
}

} // namespace

OcPrimitiveType::~OcPrimitiveType() = default;

OcPrimitiveType* OcPrimitiveType::MakeType(Types type) {
    switch (type) {
    case kOcNumericR8:
        return new OcNumericR8;
    case kOcNumericI4:
        return new OcNumericI4;
    case kOc3dPoint:
        return new Oc3dPoint;
    case kOcBool:
        return new OcBool;
    case kOcText:
        return new OcText;
    case kOcNumUserdefAngle:
        return new OcNumUserdefAngle;
    case kOcNumUserdefLength:
        return new OcNumUserdefLength;
    case kOcNumUserdefNoUnits:
        return new OcNumUserdefNoUnits;
    case kOcNumericArea:
        return new OcNumericArea;
    case kOcLayer:
        return new OcLayer;
    case kOcLinetype:
        return new OcLinetype;
    case kOcTextstyle:
        return new OcTextstyle;
    case kOcPlotstyle:
        return new OcPlotstyle;
    case kOcLineWeight:
        return new OcLineWeight;
    case kOcEnumType:
        return new OcEnumType;
    case kOcColor:
        return new OcColor;
    case kOcDynamicList:
        return new OcDynamicList;
    case kOcDimstyle:
        return new OcDimstyle;
    case kOcHyperlink:
        return new OcHyperlink;
    case kOcTrueColor:
        return new OcTrueColor;
    case kOcNoType:
        break;
    }
    return nullptr;
}

OcPrimitiveType::Types OcPrimitiveType::FindType(std::wstring name) {
    for (const NamedType& named : kTypeNames) {
        if (name == named.name)
            return named.type;
    }
    return kOcNoType;
}

bool OcPrimitiveType::NormalizeValue(Types type, OcEnumType* enumeration, const std::wstring& in,
                                     std::wstring& out) {
    out.clear();
    std::unique_ptr<OcPrimitiveType> working;
    if (type == kOcEnumType) {
        if (enumeration == nullptr)
            return false;
        working = std::make_unique<OcEnumType>(*enumeration);
    } else {
        working.reset(MakeType(type));
    }
    if (!working)
        return false;
    VARIANT value;
    VariantInit(&value);
    working->FromString(in, &value);
    if (value.vt == VT_EMPTY)
        return false;
    working->ToString(&value, out);
    VariantClear(&value);
    return true;
}

OcPrimitiveType* OcPrimitiveType::MakeType(CPropertyCollectable* entry) {
    return MakeType(FindType(entry), entry);
}

OcPrimitiveType* OcPrimitiveType::MakeType(Types type, CPropertyCollectable* entry) {
    if (entry == nullptr)
        return nullptr;
    std::unique_ptr<OcPrimitiveType> made(MakeType(type));
    if (auto* enumeration = dynamic_cast<OcEnumType*>(made.get()))
        FillEnumeration(*enumeration, entry->m_enumEntries);
    return made.release();
}

OcPrimitiveType::Types OcPrimitiveType::FindType(CPropertyCollectable* entry) {
    if (entry == nullptr)
        return kOcNoType;
    if (entry->m_marker == kHyperlinkMarker)
        return entry->m_kindCode == kHyperlinkKind ? kOcHyperlink : kOcNoType;
    for (const KindRule& rule : kKindRules) {
        if (rule.kind == entry->m_kindCode && rule.matches(*entry))
            return rule.type;
    }
    return kOcNoType;
}

void OcPrimitiveType::MakeDefaultDefault(Types type, OcEnumType* enumeration, std::wstring& out) {
    switch (type) {
    case kOcNumericR8:
    case kOcNumericI4:
    case kOcNumUserdefAngle:
    case kOcNumUserdefLength:
    case kOcNumUserdefNoUnits:
    case kOcNumericArea:
        out = L"0";
        return;
    case kOc3dPoint:
        out = L"0,0,0";
        return;
    case kOcBool:
        out = kvoc::NoText();
        return;
    case kOcLayer:
        out = KvDbSymbolUtilities::servicesPtr106()->getDefaultLayerName();
        return;
    case kOcLinetype:
    case kOcTextstyle:
    case kOcPlotstyle:
        out = KvDbSymbolUtilities::servicesPtr106()->getDefaultSymbolName();
        return;
    case kOcLineWeight:
        out = L"-1";
        return;
    case kOcEnumType:
    case kOcDynamicList:
        out = FirstEnumValue(enumeration);
        return;
    case kOcColor:
    case kOcTrueColor:
        out = CurrentColorIndexText();
        return;
    case kOcDimstyle:
        // Every host failure on the way only leads to the fallback name.
        out = kvoc::FirstDimensionStyleName();
        if (out.empty())
            out = L"BOGUS";
        return;
    case kOcHyperlink:
        out = kDefaultHyperlink;
        return;
    case kOcText:
    case kOcNoType:
        break;
    }
    out.clear();
}
