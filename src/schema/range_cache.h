// Parsed ranges shared while a schema is loaded. A schema file names few
// distinct range texts for many properties (a generated one of 160,000
// properties names 9), and linking reads every node's range several times:
// with a cache scope open, each (type, enumeration, text) is parsed once and
// the parsed range is shared by every reader of that text.
//
// Shared ranges are immutable by convention: their operations are not const,
// but a holder calls only the reading ones (IsMember, ToString, IsEmpty,
// IsEntire, Count, comparisons, operator*, which makes a new range) and never
// FromString, Empty, Entire, InitNext or Next. Whoever needs a range to
// change makes its own (OcPrimitiveRange::MakeRangeFromString, or
// OcPropertyOverride::GetRange, which hands out a new object every time).
//
// Membership of value texts in the kept ranges is remembered as well, for the
// first few distinct texts of each range (a file gives many properties the
// same default, and every link checks it again) and for the last text asked
// beyond those.
// (A units-aware type reads a text through the drawing's units, which do not
// change while a schema is loaded.)
//
// An enumeration range owns a copy of its enumeration, so a cached one never
// refers to the property it was read for; it is found again for any
// enumeration with equal entries. Only one thread reads schemas (the host's
// main thread); the open scope is kept per thread all the same.
#pragma once

#include "types/primitive_type.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class OcEnumType;
class OcPrimitiveRange;

namespace kvoc {

using SharedRange = std::shared_ptr<OcPrimitiveRange>;

class RangeCache {
public:
    // The range of type (with enumeration for an enumeration type) read from
    // text: the one parsed before for an equal key, else parsed now and kept.
    // Null, and nothing kept, when the type has no range class.
    SharedRange Read(OcPrimitiveType::Types type, OcEnumType* enumeration, std::wstring_view text);
    // Whether range holds the value text (IsMember), remembered per text for
    // the ranges this cache keeps; any other range is asked each time.
    bool Holds(OcPrimitiveRange& range, const std::wstring& text);
    // The printed form of range (ToString), kept with the ranges this cache
    // keeps; any other range prints each time.
    void Print(OcPrimitiveRange& range, std::wstring& text);
    // How many ranges were parsed and kept.
    std::size_t Size() const { return size_; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view text) const noexcept;
    };
    template <class Value>
    using TextMap = std::unordered_map<std::wstring, Value, TextHash, std::equal_to<>>;

    struct Kept {
        SharedRange range;
        const OcEnumType* enumeration; // the range's own copy; null but for enumeration ranges
    };
    // Per type number and text, one range per distinct enumeration (a
    // single one for every type but the enumeration type).
    std::unordered_map<int, TextMap<std::vector<Kept>>> ranges_;
    // Per kept range, its printed form once asked, the membership of the
    // value texts asked so far and, past those it remembers, of the last
    // text asked (the checks of one edit ask for one text several times).
    struct Known {
        std::wstring printed;
        bool isPrinted = false;
        TextMap<bool> members;
        std::wstring lastText;
        bool lastMember = false;
        bool hasLast = false;
    };
    std::unordered_map<const OcPrimitiveRange*, Known> known_;
    // Membership past the remembered texts, through the last-asked slot.
    static bool HoldsLast(Known& known, OcPrimitiveRange& range, const std::wstring& text);
    std::size_t size_ = 0;
};

// Opens a cache for this thread until destroyed; inside a scope that is
// already open it does nothing, the outer cache serving both.
class ScopedRangeCache {
public:
    ScopedRangeCache();
    ~ScopedRangeCache();
    ScopedRangeCache(const ScopedRangeCache&) = delete;
    ScopedRangeCache& operator=(const ScopedRangeCache&) = delete;

    const RangeCache& Cache() const;

private:
    std::unique_ptr<RangeCache> own_; // null when an outer scope serves
};

// The range of type read from text through the open cache; without one, a
// new range held by nobody else. Null when the type has no range class.
SharedRange ReadSharedRange(OcPrimitiveType::Types type, OcEnumType* enumeration,
                            const std::wstring& text);
// Whether range holds the value text, through the open cache when there is
// one.
bool RangeHolds(OcPrimitiveRange& range, const std::wstring& text);
// The printed form of range (ToString), through the open cache when there is
// one.
void PrintRange(OcPrimitiveRange& range, std::wstring& text);

} // namespace kvoc
