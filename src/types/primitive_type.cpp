#include "types/primitive_type.h"

#include "host/sdk/pvx_collections.h"

namespace {

using Types = OcPrimitiveType::Types;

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

} // namespace

OcPrimitiveType::~OcPrimitiveType() = default;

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
