// The allowed-value set of an enumeration property: a subset of the entries
// of one enumeration, held as one member mark per entry.
//
// The range owns its own copy of the enumeration it ranges over. Members are
// entries, not values: when two entries share a value, a single value in the
// text marks only the first of them, while an interval marks both. The text
// form lists member values and value intervals; identifiers are never written
// or read. A range made without an enumeration is neither empty nor entire,
// counts -1, has no members and ignores Empty, Entire and FromString.
#pragma once

#include "ranges/primitive_range.h"
#include "types/enum_type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KVOC_API OcEnumTypeRange : public OcPrimitiveRange {
public:
    // No enumeration.
    OcEnumTypeRange();
    // The entire range over a copy of enumeration.
    explicit OcEnumTypeRange(const OcEnumType& enumeration);
    // Copies the marks, the members and the enumeration (none stays none);
    // restarts iteration.
    OcEnumTypeRange(const OcEnumTypeRange& other);
    OcEnumTypeRange& operator=(const OcEnumTypeRange& other);
    ~OcEnumTypeRange() override;

    // Ranges over a new copy of enumeration, entire; restarts iteration.
    void Set(const OcEnumType& enumeration);
    // The range's own enumeration (it stays the range's), or null.
    const OcEnumType* GetEnumType() const;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty (or without an enumeration), "--" when entire, otherwise
    // the member values in entry order, "%d" each, joined by ", ".
    void ToString(std::wstring& text) override;
    // Trimmed "--" makes the range entire. Any other text is a member list:
    // single values mark the first entry with that value, intervals
    // "[low,high]" every entry whose value lies between. A "]" outside an
    // interval, a malformed or reversed interval gives the empty range;
    // values that no entry has, identifiers and other characters are skipped.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // VT_I4 only: some entry with that value is a member.
    bool IsMember(const VARIANT* value) override;
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // Both ranges need equal enumerations; false otherwise.
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // A new range over a copy of this range's enumeration (none when it has
    // none), owned by the caller; empty when the enumerations differ.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // False without an enumeration.
    bool InitNext() override;
    // The member values in entry order as VT_I4; false (value unchanged)
    // when exhausted, before InitNext, or without an enumeration.
    bool Next(VARIANT* value) override;
    // The first member's value ("%d"); false when empty.
    bool ArbitraryMember(std::wstring& text) override;

private:
    // The other range when it is an enumeration range and both have equal
    // enumerations; null otherwise.
    const OcEnumTypeRange* Comparable(OcPrimitiveRange& other) const;
    // Sets both marks from the member marks: an enumeration without entries
    // is both empty and entire.
    void UpdateMarks();
    // The first member position at or after position; the entry count when
    // there is none.
    std::int32_t NextMemberPosition(std::int32_t position) const;

    std::unique_ptr<OcEnumType> enumeration_;
    bool empty_ = false;
    bool entire_ = false;
    // One mark per entry of enumeration_, by entry position.
    std::vector<bool> members_;
    // The entries' values by position: a cache of enumeration_, which does
    // not change while the range holds it.
    std::vector<std::int32_t> values_;
    // Position of the next member to hand out; -1 before InitNext.
    std::int32_t iterator_ = -1;
};
