// The numeric value types: reals (plain, length, angle, unitless, area),
// 32-bit integers and 3D points.
//
// The plain text form (ToString, FromString) is locale-free whatever locale
// the process has set, and is what schema files store. The units-aware form
// (ToStringUnits, FromStringUnits) writes and reads a value as the host shows
// it in the current drawing's units, through the host's conversions; it must
// run where the host allows drawing access. None of these types holds data.
#pragma once

#include "types/primitive_type.h"

// A double, VT_R8. Plain text "%.18g"; every text reads as a number (no
// number gives 0.0), so FromString never leaves VT_EMPTY. Units-aware text
// is a length in the drawing's units.
class KVOC_API OcNumericR8 : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;

    // Empties text; for VT_R8 writes the value in the drawing's units (what
    // the host writes is taken as it comes).
    virtual void ToStringUnits(const VARIANT* value, std::wstring& text) const;
    // True with VT_R8 when the host reads text in the drawing's units; false
    // with VT_EMPTY otherwise.
    virtual bool FromStringUnits(const std::wstring& text, VARIANT* value) const;
};

// A length: the units-aware form is OcNumericR8's.
class KVOC_API OcNumUserdefLength : public OcNumericR8 {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
};

// An angle: units-aware text in the drawing's angular units.
class KVOC_API OcNumUserdefAngle : public OcNumericR8 {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToStringUnits(const VARIANT* value, std::wstring& text) const override;
    bool FromStringUnits(const std::wstring& text, VARIANT* value) const override;
};

// A number without units: units-aware text is decimal at the drawing's
// precision, whatever its linear units.
class KVOC_API OcNumUserdefNoUnits : public OcNumericR8 {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToStringUnits(const VARIANT* value, std::wstring& text) const override;
    bool FromStringUnits(const std::wstring& text, VARIANT* value) const override;
};

// An area, never negative in the plain form (a negative value is written
// "0" and read as 0.0). In feet-and-inches units ("LUNITS" 3 or 4) the
// units-aware text is the localized area format with square inches and
// square feet; its square-inch number is what FromStringUnits reads back.
class KVOC_API OcNumericArea : public OcNumericR8 {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    void FromString(const std::wstring& text, VARIANT* value) const override;
    void ToStringUnits(const VARIANT* value, std::wstring& text) const override;
    bool FromStringUnits(const std::wstring& text, VARIANT* value) const override;
};

// A 32-bit integer, VT_I4, written "%d". FromString refuses (VT_EMPTY)
// hexadecimal ("0x"), a text without digits and a run of more than 14
// digits; a hyphen anywhere makes the digits after it negative.
class KVOC_API OcNumericI4 : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;
};

// A 3D point: VT_ARRAY | VT_R8, a one-dimensional SAFEARRAY of x, y, z.
// Plain text "x,y,z" with "%.16g". FromString makes the array with lower
// bound 0; ToString reads any lower bound (and the array by reference) as
// long as it has exactly three elements. The units-aware operations are
// this class's own, not virtual: a caller reaches them through Oc3dPoint.
class KVOC_API Oc3dPoint : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    // Clears value first (what it held is released); VT_EMPTY when text is
    // not three comma-separated numbers.
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;

    // Empties text; for a point writes each coordinate in the drawing's
    // units, joined by ",".
    void ToStringUnits(const VARIANT* value, std::wstring& text) const;
    // As FromString with each coordinate read in the drawing's units; true
    // when the point was made, false with VT_EMPTY otherwise.
    bool FromStringUnits(const std::wstring& text, VARIANT* value) const;

    // Reads "x,y,z" into out. False for an empty text, a missing or leading
    // comma in either place, or a NaN coordinate; the coordinates read before
    // a failure stay written in out.
    bool StringToArray(const std::wstring& text, double out[3]) const;
    // As StringToArray with each part read by the host in the drawing's
    // units; a part the host refuses gives false.
    bool StringToArrayUnits(const std::wstring& text, double out[3]) const;
};
