// The enumeration value type: an ordered list of entries, each pairing a
// 32-bit value with an identifier text, and the id by which a schema refers
// to the enumeration.
//
// A value of an enumeration property is one of the entry values, carried as
// VT_I4 and written as the integer in decimal; identifiers are labels only
// and never appear in value texts. Neither values nor identifiers need be
// unique: lookups find the first match. An OcEnumType keeps copies of the
// entries it is given. Copies share their entries, which are never changed
// in place: Set gives an enumeration entries of its own, so changing one copy
// never changes another (copy on write). The id is each copy's own.
#pragma once

#include "types/primitive_type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KVOC_API OcEnumType : public OcPrimitiveType {
public:
    // What GetInteger answers for an identifier that no entry has.
    static constexpr std::int32_t kNoInteger = -999999999;

    // No entries; the id is 0 until the owner sets it.
    OcEnumType();
    OcEnumType(const OcEnumType& other);
    OcEnumType& operator=(const OcEnumType& other);
    ~OcEnumType() override;

    const std::wstring& Name() const override;
    Types Type() const override;
    // The value's integer in decimal when value is VT_I4 and some entry has
    // that integer; empty text otherwise.
    void ToString(const VARIANT* value, std::wstring& text) const override;
    // Reads text as a C decimal integer (leading white space, optional sign,
    // digits up to the first other character; no digits read as 0) and gives
    // VT_I4 when some entry has that integer, VT_EMPTY otherwise. Identifiers
    // are not looked up.
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;

    // Replaces every entry with copies of values[0..count) and
    // identifiers[0..count), in order; count <= 0 empties the enumeration.
    // The id is kept. Throws std::invalid_argument when count > 0 and either
    // array is null.
    void Set(const std::int32_t* values, const std::wstring* identifiers, int count);
    int GetCount() const;
    // The value and identifier of entry index; for an index outside
    // 0..GetCount()-1 both outputs are left unchanged.
    void GetAt(int index, std::int32_t& value, std::wstring& identifier) const;

    void SetId(std::int32_t id);
    std::int32_t GetId() const;

    // Whether some entry has this value.
    bool IsInteger(std::int32_t value) const;
    // Whether some entry's identifier equals text exactly (case-sensitive).
    bool IsIdentifier(const std::wstring& text) const;
    // The value of the first entry whose identifier equals text exactly;
    // kNoInteger when none does.
    std::int32_t GetInteger(const std::wstring& text) const;
    // The identifier of the first entry with this value; empty when none.
    std::wstring GetIdentifier(std::int32_t value) const;

    // Equality: the same entries, values equal and identifiers exactly equal,
    // in the same order. The id takes no part.
    bool operator==(const OcEnumType& other) const;
    bool operator!=(const OcEnumType& other) const;
    // Ordering: fewer entries first; then the values entry by entry; then the
    // identifiers entry by entry by the host's symbol-name comparison. The id
    // takes no part. Because equality compares identifiers exactly and the
    // ordering through the host, two enumerations whose identifiers differ
    // only in what the host comparison ignores are neither equal nor ordered.
    bool operator<(const OcEnumType& other) const;
    bool operator<=(const OcEnumType& other) const;
    bool operator>(const OcEnumType& other) const;
    bool operator>=(const OcEnumType& other) const;

private:
    // values[i] and identifiers[i] form entry i; both always have the same
    // size.
    struct Entries {
        std::vector<std::int32_t> values;
        std::vector<std::wstring> identifiers;
    };

    const std::vector<std::int32_t>& Values() const;
    const std::vector<std::wstring>& Identifiers() const;

    // Shared by copies and never changed in place; null for no entries.
    std::shared_ptr<const Entries> entries_;
    std::int32_t id_ = 0;
};
