/*
 * Remembers parsed ranges, the membership answers asked of them and their printed text, so that
 * repeated work on the same texts is done once. The free functions at the end are the entry
 * points: with a cache open on the calling thread they go through it, otherwise they parse, test
 * or print directly. ScopedRangeCache opens that cache for its lifetime. Read registers each range
 * it keeps, and Holds and Print remember results only for registered ranges, passing others
 * straight to the range itself.
 */
#include "schema/range_cache.h"

#include "ranges/enum_range.h"
#include "ranges/primitive_range.h"
#include "types/enum_type.h"

#include <functional>

namespace kvoc {

namespace {

thread_local RangeCache* openCache = nullptr;

// How many distinct value texts one kept range remembers.
constexpr std::size_t kRememberedTexts = 64;

SharedRange Parse(OcPrimitiveType::Types type, OcEnumType* enumeration, std::wstring_view text) {
    return SharedRange(
        OcPrimitiveRange::MakeRangeFromString(type, enumeration, std::wstring(text)));
}

// The enumeration an enumeration range owns; null for any other range.
const OcEnumType* OwnEnumeration(const OcPrimitiveRange* range) {
    const auto* enumRange = dynamic_cast<const OcEnumTypeRange*>(range);
    return enumRange ? enumRange->GetEnumType() : nullptr;
}

} // namespace

std::size_t RangeCache::TextHash::operator()(std::wstring_view text) const noexcept {
    return std::hash<std::wstring_view>{}(text);
}

SharedRange RangeCache::Read(OcPrimitiveType::Types type, OcEnumType* enumeration,
                             std::wstring_view text) {
    const bool enumerated = type == OcPrimitiveType::kOcEnumType;
    // An enumeration type without its enumeration has no range class.
    if (enumerated && !enumeration)
        return nullptr;
    TextMap<std::vector<Kept>>& ofType = ranges_[type];
    auto found = ofType.find(text);
    if (found != ofType.end()) {
        for (const Kept& kept : found->second) {
            // Enumerations are compared by value, so an equal enumeration at another address still
            // finds the kept range.
            if (!enumerated || (kept.enumeration && *kept.enumeration == *enumeration))
                return kept.range;
        }
    }
    SharedRange range = Parse(type, enumeration, text);
    // A text that gives no range is not kept, so asking for it again parses it again.
    if (!range)
        return range;
    // The text may already be present with a different enumeration; the new range then joins the
    // same list.
    if (found == ofType.end())
        found = ofType.emplace(std::wstring(text), std::vector<Kept>()).first;
    found->second.push_back(Kept{range, OwnEnumeration(range.get())});
    // The key is the range's address, which stays valid because the entry just added holds the
    // range.
    known_.try_emplace(range.get());
    ++size_;
    return range;
}

bool RangeCache::Holds(OcPrimitiveRange& range, const std::wstring& text) {
    const auto kept = known_.find(&range);
    if (kept == known_.end())
        return range.IsMember(text);
    TextMap<bool>& asked = kept->second.members;
    if (const auto found = asked.find(text); found != asked.end())
        return found->second;
    // Defaults repeat a few texts or none (a text property's defaults are
    // often all different): past a few distinct ones a range stops
    // remembering, so the cache stays small.
    if (asked.size() >= kRememberedTexts)
        return HoldsLast(kept->second, range, text);
    const bool member = range.IsMember(text);
    asked.emplace(text, member);
    return member;
}

// One slot for texts past the limit: the 65th distinct text asked twice in a row is tested once,
// but alternating with a 66th tests each time.
bool RangeCache::HoldsLast(Known& known, OcPrimitiveRange& range, const std::wstring& text) {
    if (!known.hasLast || known.lastText != text) {
        known.lastMember = range.IsMember(text);
        known.lastText = text; // reuses the slot's storage
        known.hasLast = true;
    }
    return known.lastMember;
}

void RangeCache::Print(OcPrimitiveRange& range, std::wstring& text) {
    const auto kept = known_.find(&range);
    if (kept == known_.end()) {
        range.ToString(text);
        return;
    }
    Known& known = kept->second;
    if (!known.isPrinted) {
        range.ToString(known.printed);
        known.isPrinted = true;
    }
    text = known.printed;
}

ScopedRangeCache::ScopedRangeCache() {
    // A nested scope finds a cache open, leaves own_ empty and shares the outer one, so the
    // outermost scope must end last.
    if (!openCache) {
        own_ = std::make_unique<RangeCache>();
        openCache = own_.get();
    }
}

ScopedRangeCache::~ScopedRangeCache() {
    // Only the scope that made the cache closes it; the pointer is cleared before own_ is
    // destroyed.
    if (own_)
        openCache = nullptr;
}

const RangeCache& ScopedRangeCache::Cache() const {
    // Valid only on the thread that opened the scope, since openCache is per thread.
    return *openCache;
}

SharedRange ReadSharedRange(OcPrimitiveType::Types type, OcEnumType* enumeration,
                            const std::wstring& text) {
    return openCache ? openCache->Read(type, enumeration, text) : Parse(type, enumeration, text);
}

bool RangeHolds(OcPrimitiveRange& range, const std::wstring& text) {
    return openCache ? openCache->Holds(range, text) : range.IsMember(text);
}

void PrintRange(OcPrimitiveRange& range, std::wstring& text) {
    if (openCache) {
        openCache->Print(range, text);
    } else {
        range.ToString(text);
    }
}

} // namespace kvoc
