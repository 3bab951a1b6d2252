// The catalogue of the twenty value types: one row per type number, and the
// only place that turns a number into a class.
//
// Each row pairs a type class with its range class and says the type's
// VARIANT form, its kinds and its built-in default text. The factories of
// the value types and ranges (OcPrimitiveType::MakeType, FindType of a name,
// NormalizeValue, MakeDefaultDefault, OcPrimitiveRange::MakeRange,
// MakeRangeFromString and IsMember of a text) read their row here, so they
// are defined in this component: a program that links the value types or the
// ranges links the catalogue too. A row's name and number are its class's
// own (Name(), Type()), so no name is written twice. Rows are constant and
// live as long as the program; objects the factories make belong to the
// caller.
#pragma once

#include "platform/oleauto.h"
#include "types/primitive_type.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class OcEnumType;
class OcPrimitiveRange;

namespace kvoc {

// What a row's classes are, as bits of TypeEntry::kinds.
enum TypeKind : std::uint32_t {
    // The range is one of the name sets, which compare, contain and
    // intersect one another as one kind.
    kNameSetKind = 1u << 0,
    // The type and its range need an enumeration (OcEnumType).
    kEnumeratedKind = 1u << 1,
};

struct TypeEntry {
    OcPrimitiveType::Types number;
    // The form a value of the type takes; ToString reads only this form.
    VARTYPE form;
    // TypeKind bits.
    std::uint32_t kinds;
    // The type's name, the class's own Name(): lives as long as the program.
    const std::wstring& (*name)();
    // A new type object (the caller deletes it). An enumerated type copies
    // enumeration, or is empty without one; other types ignore it.
    OcPrimitiveType* (*makeType)(const OcEnumType* enumeration);
    // A new entire range (the caller deletes it). An enumerated range takes
    // its own copy of enumeration and is null without one; other ranges
    // ignore it.
    OcPrimitiveRange* (*makeRange)(const OcEnumType* enumeration);
    // The built-in default value text; may read the host's current drawing
    // and symbol services, and enumeration for the types that list values.
    std::wstring (*defaultText)(const OcEnumType* enumeration);

    bool Is(TypeKind kind) const { return (kinds & kind) != 0; }
};

// The twenty rows in ascending number order.
std::span<const TypeEntry> TypeCatalog();

// The row of type; null for kOcNoType, 18 and any number outside 1 to 21.
const TypeEntry* FindTypeEntry(OcPrimitiveType::Types type);

// The row whose name equals name exactly (case-sensitive, whole text); null
// when none does.
const TypeEntry* FindTypeEntry(std::wstring_view name);

} // namespace kvoc
