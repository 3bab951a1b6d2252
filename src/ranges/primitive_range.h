// The range core: the abstract allowed-value set of a value type, the range
// factory, and what every range class shares.
//
// A range is entire (every value of its type), empty, or a particular set of
// values. It has a text form that overrides and schema files store ("--" is
// the entire set, the empty text the empty set), answers membership for
// values in their VARIANT form, compares, contains and intersects with another
// range of its type, enumerates its members and names one of them. Ranges are
// heap objects: whoever receives one from MakeRange, MakeRangeFromString or
// operator* owns it and deletes it through the virtual destructor. Range
// objects are not safe for concurrent use: the iteration cursor lives in the
// object, and copying, assigning or re-reading a range restarts it.
//
// Deriving: implement the sixteen virtual operations below, in this slot
// order, and put a class's own virtual operations after them. A class that
// overrides IsMember(const VARIANT*) hides IsMember(const std::wstring&);
// write `using OcPrimitiveRange::IsMember;` in it to keep the text form
// reachable through the class. The protected helpers below answer the text,
// equality and containment of the empty and entire states and find the other
// operand as a range of the class's own kind; the shared
// member-list reader of the numeric, line-weight and enumeration texts is in
// ranges/member_list_scanner.h.
//
// MakeRange, MakeRangeFromString and IsMember of a text read the type
// catalogue (catalog/type_catalog.h), which defines them: a program that
// calls them links the catalogue.
#pragma once

#include "platform/export.h"
#include "platform/oleauto.h"
#include "types/primitive_type.h"

#include <optional>
#include <string>
#include <type_traits>

class OcEnumType;

class KVOC_API OcPrimitiveRange {
public:
    // Virtual slots, in this order.
    virtual ~OcPrimitiveRange();
    // The range's type number, the same as its value type's.
    virtual OcPrimitiveType::Types primitiveType() = 0;
    // Empties text and writes the range's text: "" when empty, "--" when
    // entire, otherwise the class's list of members.
    virtual void ToString(std::wstring& text) = 0;
    // Replaces the content by what text describes. A text the class cannot
    // read leaves the range as the class says (unchanged, or empty); nothing
    // is reported.
    virtual void FromString(const std::wstring& text) = 0;
    virtual void Empty() = 0;
    virtual void Entire() = 0;
    // True when value is a member; a VARIANT not in the type's own form (and
    // a null pointer) is never a member.
    virtual bool IsMember(const VARIANT* value) = 0;
    // The number of members; -1 when they cannot be counted (an entire range
    // of an unbounded type, a continuous interval).
    virtual int Count() = 0;
    virtual bool IsEntire() const = 0;
    virtual bool IsEmpty() const = 0;
    // Same type (same kind for the name sets) and same members. A range of
    // another type is never equal.
    virtual bool operator==(OcPrimitiveRange& other) = 0;
    // Containment: every member of this range is a member of other, which
    // must be of the same type (kind); false for any other type.
    virtual bool operator<=(OcPrimitiveRange& other) = 0;
    // A new range holding the members common to both; the caller deletes it.
    // Empty when the types (kinds) differ; a copy of the contained one when
    // one contains the other.
    virtual OcPrimitiveRange* operator*(OcPrimitiveRange& other) = 0;
    // Starts an iteration; false when the range cannot be iterated (an entire
    // range of an unbounded type).
    virtual bool InitNext() = 0;
    // The next member in the type's VARIANT form and true; false once the
    // members are exhausted (and before InitNext).
    virtual bool Next(VARIANT* value) = 0;
    // Writes the text of one member (one the value type's FromString reads)
    // and returns true; false, with text unchanged, when the range is empty.
    virtual bool ArbitraryMember(std::wstring& text) = 0;

    // A new entire range of type's class; the caller deletes it. For
    // kOcEnumType the range takes its own copy of enumeration, and without
    // one the result is null; enumeration is ignored for every other type.
    // Null for kOcNoType, 18 and numbers outside 1 to 21.
    static OcPrimitiveRange* MakeRange(OcPrimitiveType::Types type, OcEnumType* enumeration);
    // MakeRange, then FromString(text) on the new range; null as MakeRange.
    static OcPrimitiveRange* MakeRangeFromString(OcPrimitiveType::Types type,
                                                 OcEnumType* enumeration, const std::wstring& text);

    // Whether the value that text denotes (read by the range's value type; an
    // enumeration range reads it with its own enumeration, which it keeps) is
    // a member. A text the type refuses is not.
    bool IsMember(const std::wstring& text);
    // Other is contained in this range: other <= *this.
    bool operator>=(OcPrimitiveRange& other);

    // The base holds nothing to copy.
    OcPrimitiveRange& operator=(const OcPrimitiveRange&) { return *this; }

    // C++20 also tries a == b as b == a. With two operands of derived
    // classes both orders need the same derived-to-base conversion and
    // neither wins, so the comparison is ambiguous; this exact match takes
    // such comparisons (and !=) and hands them to the virtual operator==.
    template <class A, class B>
    requires(std::is_base_of_v<OcPrimitiveRange, A>&& std::is_base_of_v<OcPrimitiveRange, B> &&
             !std::is_const_v<A> && !std::is_const_v<B> &&
             !(std::is_same_v<A, OcPrimitiveRange> &&
               std::is_same_v<B, OcPrimitiveRange>)) friend bool
    operator==(A& a, B& b) {
        return static_cast<OcPrimitiveRange&>(a) == static_cast<OcPrimitiveRange&>(b);
    }

protected:
    OcPrimitiveRange() = default;
    OcPrimitiveRange(const OcPrimitiveRange&) = default;

    // What the empty and entire states mean alike in every class. They work
    // through the virtual IsEmpty, IsEntire, Empty and Entire, so that a
    // subclass's own states count, and leave the members to the caller.
    //
    // Empties text, writes "--" when the range is entire and returns true
    // when empty or entire: the caller writes its members only on false.
    bool WriteStateText(std::wstring& text) const;
    // How a blank text reads: empty in every class but the symbol-name sets.
    enum class BlankText { kEmpty, kEntire };
    // Trims text into trimmed. A blank text makes the range empty (or entire,
    // as blank says) and "--" makes it entire, and then the result is true:
    // the caller reads trimmed as its member list only on false.
    bool ReadStateText(const std::wstring& text, std::wstring& trimmed,
                       BlankText blank = BlankText::kEmpty);
    // Equality when this range is empty or entire: other must be so too. None
    // otherwise: the caller compares the members.
    std::optional<bool> EqualByState(const OcPrimitiveRange& other) const;
    // Containment when either range is empty or entire: empty is in every
    // range, entire only in entire. None otherwise: the caller compares.
    std::optional<bool> ContainedByState(const OcPrimitiveRange& other) const;
    // The other operand of a comparison or intersection as a Range: null
    // when its type number is not type or it is of another class.
    template <class Range>
    static Range* SameKind(OcPrimitiveRange& other, OcPrimitiveType::Types type) {
        if (other.primitiveType() != type)
            return nullptr;
        return dynamic_cast<Range*>(&other);
    }
};
