// The value-type core: the abstract base of every property value type and
// the factories that make, find and use a type by its number.
//
// A value type converts a property value between its text form (what schema
// files, overrides and ranges store) and its VARIANT form (what the host's
// property inspector passes around). Type objects hold no data, except
// OcEnumType which holds its enumeration, so callers make them freely with
// MakeType and destroy them through the virtual destructor. Every type
// object a factory returns belongs to the caller; a VARIANT that FromString
// fills belongs to the caller, who releases it with VariantClear.
//
// The factories that go by number (MakeType, FindType of a name,
// NormalizeValue, MakeDefaultDefault) read the type catalogue
// (catalog/type_catalog.h), which defines them: a program that calls them
// links the catalogue.
#pragma once

#include "platform/export.h"
#include "platform/oleauto.h"

#include <string>

class CPropertyCollectable;
class OcEnumType;

class KVOC_API OcPrimitiveType {
public:
    // The value type numbers that property definitions store and that the
    // schema file names. The enumerators carry a "k" so that, inside the
    // classes of this family, they do not hide the class names (OcBool the
    // class, kOcBool its number). 18 is not assigned.
    enum Types : int {
        kOcNoType = 0,
        kOcNumericR8 = 1,
        kOcNumericI4 = 2,
        kOc3dPoint = 3,
        kOcBool = 4,
        kOcText = 5,
        kOcNumUserdefAngle = 6,
        kOcNumUserdefLength = 7,
        kOcNumUserdefNoUnits = 8,
        kOcNumericArea = 9,
        kOcLayer = 10,
        kOcLinetype = 11,
        kOcTextstyle = 12,
        kOcPlotstyle = 13,
        kOcLineWeight = 14,
        kOcEnumType = 15,
        kOcColor = 16,
        kOcDynamicList = 17,
        kOcDimstyle = 19,
        kOcHyperlink = 20,
        kOcTrueColor = 21,
    };

    OcPrimitiveType() = default;
    OcPrimitiveType(const OcPrimitiveType&) = default;
    // Types without data copy nothing.
    OcPrimitiveType& operator=(const OcPrimitiveType&) = default;

    // Virtual slots, in this order.
    virtual ~OcPrimitiveType();
    // The type's name ("OcNumericR8", ...): built once, kept until the
    // library is unloaded.
    virtual const std::wstring& Name() const = 0;
    virtual Types Type() const = 0;
    // Empties text, then writes the value's text when value holds the type's
    // own VARIANT form; any other form (or a null value) leaves text empty.
    virtual void ToString(const VARIANT* value, std::wstring& text) const = 0;
    // Sets value to VT_EMPTY, then to the type's form when text is a value of
    // the type; VT_EMPTY afterwards means the text was refused. The caller
    // passes a VARIANT holding nothing to release (Oc3dPoint clears it first)
    // and owns what is put in it.
    virtual void FromString(const std::wstring& text, VARIANT* value) const = 0;
    // Whether the type has a second text form in the drawing's units.
    virtual bool IsUnitsAware() const = 0;

    // A new type object of the class numbered type (the caller deletes it);
    // null for kOcNoType, 18 and any number outside 1 to 21. An OcEnumType
    // made here is an empty enumeration.
    static OcPrimitiveType* MakeType(Types type);
    // The type FindType gives for a host inspector entry, made for it (an
    // enumeration filled from the entry's enumeration entries); the caller
    // deletes it. Null when the entry gives no type or is null.
    static OcPrimitiveType* MakeType(CPropertyCollectable* entry);

    // The number whose name equals name exactly (case-sensitive, whole
    // text); kOcNoType when none does.
    static Types FindType(std::wstring name);
    // The number for a host inspector entry by its marker, kind code, value
    // type, units subtype and dispatch id; kOcNoType when no rule applies or
    // the entry is null.
    static Types FindType(CPropertyCollectable* entry);

    // True with the canonical text of in (the type's own ToString of what
    // its FromString reads) in out; false with out emptied when in is not a
    // value of the type or the type has no class. enumeration is used (and
    // only read) for kOcEnumType; without one, no text is a value.
    static bool NormalizeValue(Types type, OcEnumType* enumeration, const std::wstring& in,
                               std::wstring& out);
    // The type's built-in default value text. Empty for numbers without a
    // class, for kOcEnumType / kOcDynamicList without an enumeration or with
    // an empty one, and for kOcColor / kOcTrueColor when the host has no
    // current drawing. Reads the host's current drawing for the colour and
    // dimension-style defaults (the latter "BOGUS" when no style name can be
    // read) and the host's symbol-name services for the layer, linetype,
    // text-style and plot-style defaults.
    static void MakeDefaultDefault(Types type, OcEnumType* enumeration, std::wstring& out);

private:
    // Makes the type that entry describes; type is FindType(entry).
    static OcPrimitiveType* MakeType(Types type, CPropertyCollectable* entry);
};
