/*
 * Keeps the allowed values of an enumeration property as marks that run parallel to the
 * enumeration's entries, and parses, writes, compares, intersects and iterates them. Set copies
 * the enumeration, caches its values and sizes the marks, so that one position addresses the same
 * entry in each. Text passes through the member list scanner to MarkItems, which finds the entries
 * by value. A change to the marks must end in UpdateMarks, which derives the flags the queries
 * look at first and stops a running iteration. Operations on two ranges start with Comparable,
 * since positions correspond only between equal enumerations.
 */
#include "ranges/enum_range.h"

#include "platform/number_text.h"
#include "ranges/member_list_scanner.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Read once into a cache, because GetAt also delivers the identifier, which no test of membership
// needs. A negative count is taken as no entries; cast to size_t as it is, it would ask for a huge
// vector.
std::vector<std::int32_t> ValuesOf(const OcEnumType& enumeration) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::max(enumeration.GetCount(), 0)));
    std::wstring identifier;
    for (std::size_t i = 0; i < values.size(); ++i) {
        enumeration.GetAt(static_cast<int>(i), values[i], identifier);
    }
    return values;
}

// Marks in members the entries (of the values by position) that a parsed
// member list names, in time n log n in the numbers of items and entries
// together.
void MarkItems(const std::vector<std::int32_t>& values,
               const std::vector<kvoc::MemberItem<std::int32_t>>& items,
               std::vector<bool>& members) {
    // Entries by value, then by position, so that the first entry of a value
    // comes first among its equals.
    std::vector<std::pair<std::int32_t, std::int32_t>> byValue;
    byValue.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        byValue.emplace_back(values[i], static_cast<std::int32_t>(i));
    }
    std::sort(byValue.begin(), byValue.end());
    // The key pairs the value with the smallest possible position, so it sorts before each entry
    // of that value. With values 10, 20, 20 the key for 20 lands on (20, 1), not on (20, 2).
    const auto firstAtLeast = [&byValue](std::int32_t value) {
        return std::lower_bound(byValue.begin(), byValue.end(),
                                std::pair{value, std::numeric_limits<std::int32_t>::min()});
    };

    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    for (const auto& item : items) {
        if (item.interval) {
            spans.emplace_back(item.low, item.high);
            continue;
        }
        const auto entry = firstAtLeast(item.low);
        if (entry != byValue.end() && entry->first == item.low)
            members[entry->second] = true;
    }
    // Overlapping intervals are merged first, so that each entry is marked
    // at most once however many intervals name it.
    std::sort(spans.begin(), spans.end());
    // Serves as the number of merged spans and as the next place to write. It never passes the
    // span being read, so the merge can work in place: [1,5], [3,8], [10,12] become [1,8],
    // [10,12].
    std::size_t merged = 0;
    for (const auto& span : spans) {
        if (merged > 0 && span.first <= spans[merged - 1].second) {
            spans[merged - 1].second = std::max(spans[merged - 1].second, span.second);
        } else {
            spans[merged++] = span;
        }
    }
    spans.resize(merged);
    for (const auto& [low, high] : spans) {
        // Both bounds are inclusive. With values 10, 20, 20, 30 the span [15,25] starts at (20,
        // 1), marks positions 1 and 2 and stops at 30.
        for (auto entry = firstAtLeast(low); entry != byValue.end() && entry->first <= high;
             ++entry) {
            members[entry->second] = true;
        }
    }
}

} // namespace

OcEnumTypeRange::OcEnumTypeRange() = default;

OcEnumTypeRange::OcEnumTypeRange(const OcEnumType& enumeration) {
    Set(enumeration);
}

OcEnumTypeRange::OcEnumTypeRange(const OcEnumTypeRange& other)
    : OcPrimitiveRange(other),
      enumeration_(other.enumeration_ ? std::make_unique<OcEnumType>(*other.enumeration_)
                                      : nullptr),
      empty_(other.empty_), entire_(other.entire_), members_(other.members_),
      values_(other.values_) {}

// The self test also keeps a running iteration alive, which the assignments below would restart.
OcEnumTypeRange& OcEnumTypeRange::operator=(const OcEnumTypeRange& other) {
    if (this == &other)
        return *this;
    enumeration_ = other.enumeration_ ? std::make_unique<OcEnumType>(*other.enumeration_) : nullptr;
    empty_ = other.empty_;
    entire_ = other.entire_;
    members_ = other.members_;
    values_ = other.values_;
    iterator_ = -1;
    return *this;
}

OcEnumTypeRange::~OcEnumTypeRange() = default;

void OcEnumTypeRange::Set(const OcEnumType& enumeration) {
    iterator_ = -1;
    // The copy is complete before the old enumeration is released, so the argument may be the
    // range's own. The values are then read from the copy, as the argument may be gone by that
    // time.
    enumeration_ = std::make_unique<OcEnumType>(enumeration);
    values_ = ValuesOf(*enumeration_);
    members_.assign(values_.size(), false);
    Entire();
}

const OcEnumType* OcEnumTypeRange::GetEnumType() const {
    return enumeration_.get();
}

OcPrimitiveType::Types OcEnumTypeRange::primitiveType() {
    return OcPrimitiveType::kOcEnumType;
}

void OcEnumTypeRange::ToString(std::wstring& text) {
    if (WriteStateText(text) || !enumeration_)
        return;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!members_[i])
            continue;
        // Tells the first member from the later ones, which relies on text being empty when the
        // loop starts.
        if (!text.empty())
            text += L", ";
        text += kvoc::FormatInt(values_[i]);
    }
}

void OcEnumTypeRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (!enumeration_ || ReadStateText(text, trimmed))
        return;
    // Emptied before the scan, so that a refused list leaves the empty range and no earlier member
    // survives beside the new ones.
    Empty();
    const auto items = kvoc::ScanMemberList(trimmed, kvoc::kIntegerStartSet, kvoc::ReadInt32Item);
    if (!items || !kvoc::NoneReversed(*items))
        return;
    MarkItems(values_, *items, members_);
    UpdateMarks();
}

void OcEnumTypeRange::Empty() {
    if (!enumeration_)
        return;
    std::fill(members_.begin(), members_.end(), false);
    UpdateMarks();
}

void OcEnumTypeRange::Entire() {
    if (!enumeration_)
        return;
    std::fill(members_.begin(), members_.end(), true);
    UpdateMarks();
}

bool OcEnumTypeRange::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_I4 || !enumeration_ || empty_)
        return false;
    // Value and mark are tested together, so an unmarked entry does not end the search: a later
    // entry may share its value.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i] == value->lVal && members_[i])
            return true;
    }
    return false;
}

int OcEnumTypeRange::Count() {
    if (!enumeration_)
        return -1;
    if (empty_)
        return 0;
    return static_cast<int>(std::count(members_.begin(), members_.end(), true));
}

bool OcEnumTypeRange::IsEntire() const {
    return enumeration_ && entire_;
}

bool OcEnumTypeRange::IsEmpty() const {
    return enumeration_ && empty_;
}

bool OcEnumTypeRange::operator==(OcPrimitiveRange& other) {
    const OcEnumTypeRange* same = Comparable(other);
    if (same == nullptr)
        return false;
    if (const auto byState = EqualByState(other))
        return *byState;
    return members_ == same->members_;
}

bool OcEnumTypeRange::operator<=(OcPrimitiveRange& other) {
    const OcEnumTypeRange* same = Comparable(other);
    if (same == nullptr)
        return false;
    if (const auto byState = ContainedByState(other))
        return *byState;
    // Indexing both mark lists with one position relies on Comparable having found the
    // enumerations equal.
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i] && !same->members_[i])
            return false;
    }
    return true;
}

OcPrimitiveRange* OcEnumTypeRange::operator*(OcPrimitiveRange& other) {
    // Made from an enumeration, the result starts out entire, which is why the case of two entire
    // ranges returns it untouched. Without one, Comparable gives null and the call of Empty
    // changes nothing.
    auto result = enumeration_ ? std::make_unique<OcEnumTypeRange>(*enumeration_)
                               : std::make_unique<OcEnumTypeRange>();
    const OcEnumTypeRange* same = Comparable(other);
    if (same != nullptr && IsEntire() && other.IsEntire())
        return result.release(); // stays entire
    if (same == nullptr || IsEmpty() || other.IsEmpty()) {
        result->Empty();
        return result.release();
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        result->members_[i] = members_[i] && same->members_[i];
    }
    // The loop wrote the marks directly, so the flags still say entire until this call. Marks
    // 1,1,0 and 0,1,1 give 0,1,0, which is neither empty nor entire.
    result->UpdateMarks();
    return result.release();
}

bool OcEnumTypeRange::InitNext() {
    if (!enumeration_)
        return false;
    // With no member marked this is the entry count, so InitNext still succeeds and the first Next
    // reports the end.
    iterator_ = NextMemberPosition(0);
    return true;
}

bool OcEnumTypeRange::Next(VARIANT* value) {
    if (value == nullptr || !enumeration_ || iterator_ < 0)
        return false;
    if (static_cast<std::size_t>(iterator_) >= members_.size())
        return false;
    value->vt = VT_I4;
    value->lVal = values_[static_cast<std::size_t>(iterator_)];
    // Moves on to the following member in advance, so the iterator rests on a marked entry or on
    // the entry count.
    iterator_ = NextMemberPosition(iterator_ + 1);
    return true;
}

bool OcEnumTypeRange::ArbitraryMember(std::wstring& text) {
    if (IsEmpty())
        return false;
    const auto first = static_cast<std::size_t>(NextMemberPosition(0));
    // Also catches a range without an enumeration, which IsEmpty does not report as empty: its
    // mark list has size 0, and so position 0 is already past the end.
    if (first >= members_.size())
        return false;
    text = kvoc::FormatInt(values_[first]);
    return true;
}

const OcEnumTypeRange* OcEnumTypeRange::Comparable(OcPrimitiveRange& other) const {
    const auto* range = SameKind<OcEnumTypeRange>(other, OcPrimitiveType::kOcEnumType);
    if (range == nullptr || !enumeration_ || !range->enumeration_)
        return nullptr;
    // Compares the objects, not the pointers: each range owns a copy, so the pointers of two
    // ranges differ even for the same enumeration.
    return *enumeration_ == *range->enumeration_ ? range : nullptr;
}

void OcEnumTypeRange::UpdateMarks() {
    // The position may rest on an entry whose mark has just gone, so iteration has to start again
    // with InitNext.
    iterator_ = -1;
    empty_ = std::none_of(members_.begin(), members_.end(), [](bool m) { return m; });
    entire_ = std::all_of(members_.begin(), members_.end(), [](bool m) { return m; });
}

std::int32_t OcEnumTypeRange::NextMemberPosition(std::int32_t position) const {
    const auto size = static_cast<std::int32_t>(members_.size());
    while (position < size && !members_[static_cast<std::size_t>(position)])
        ++position;
    return std::min(position, size);
}
