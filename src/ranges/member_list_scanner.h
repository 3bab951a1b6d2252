// The one reader of member lists: the integer, colour, real, units-aware
// real, line-weight, enumeration and true-colour range texts all split their
// items here.
//
// A member list is a sequence of items: single values ("5") and intervals
// ("[1,5]"). The scanner splits the text into items and hands each bound text
// to the caller's bound reader, trimmed of white space; what an item means
// (and whether a reversed interval is an error) is each range class's rule.
//
// How to use it:
//
//     auto items = kvoc::ScanMemberList(text, kvoc::kIntegerStartSet, kvoc::ReadInt32Item);
//     if (!items) { /* syntax error: the class's rule for a bad text */ }
//     for (const auto& item : *items) { /* item.low, item.high, item.interval */ }
//
// The grammar, the same for every list:
// - Characters that cannot start an item (the list's start set) are skipped
//   between items; the numeric lists skip letters and blanks, the free-form
//   lists (units texts, true colours) only blanks and commas.
// - "]" where an item starts is a syntax error.
// - "[" starts an interval: the first "," must come before the first "]",
//   at offset 2 or later, and that "]" at offset 4 or later; the low bound is
//   the text between "[" and ",", the high bound the text between "," and
//   "]". Reading goes on after the "]".
// - Any other start character begins a single value, which runs to the
//   first of the list's value ends ("," or "[" in every list but the true
//   colours', which end at "," only). Reading goes on at that character.
//
// The bound reader is a conversion of a trimmed text to a number. One that
// returns the number itself accepts every text; one that returns a
// std::optional of it refuses a text with std::nullopt, and a refused bound
// ends reading like a syntax error.
//
// A list whose texts also hold other kinds of item (the line weights'
// BYLAYER, BYBLOCK, BYDEFAULT; the true colours' quoted colours) passes an
// item reader too: it is called whenever the scanner is about to look for the
// next item, with the rest of the text after any blanks and commas.
//
// The scan reads each character a bounded number of times: linear in the
// length of the text. Nothing is copied: items are read through views of the
// text.
#pragma once

#include "platform/number_text.h"
#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kvoc {

// Characters that may start an item of an integer, colour, line-weight or
// enumeration list. Every other character between items is skipped.
inline constexpr std::wstring_view kIntegerStartSet = L"[]0123456789-";

// A set of characters, answered in constant time: ASCII characters by a
// bitmap, the others by one rule for all of them.
class CharSet {
public:
    // The ASCII characters of chars; no other character.
    constexpr explicit CharSet(std::wstring_view chars) {
        for (const wchar_t c : chars)
            Set(c, true);
    }
    // Every character but white space and those of chars (ASCII).
    static CharSet AllBut(std::wstring_view chars) {
        CharSet set(std::wstring_view{});
        for (wchar_t c = 0; c < 128; ++c)
            set.Set(c, !IsWhiteSpace(c));
        for (const wchar_t c : chars)
            set.Set(c, false);
        set.others_ = true;
        return set;
    }

    bool Has(wchar_t c) const {
        const auto code = static_cast<char32_t>(c);
        if (code < 128)
            return (ascii_[code / 64] >> (code % 64) & 1U) != 0;
        return others_ && !IsWhiteSpace(c);
    }

private:
    constexpr void Set(wchar_t c, bool in) {
        const auto code = static_cast<char32_t>(c);
        if (code >= 128)
            return;
        const std::uint64_t bit = std::uint64_t{1} << (code % 64);
        ascii_[code / 64] = in ? ascii_[code / 64] | bit : ascii_[code / 64] & ~bit;
    }

    std::uint64_t ascii_[2] = {0, 0};
    bool others_ = false;
};

// What distinguishes one kind of member list from another.
struct MemberListSyntax {
    // The characters that may start an item.
    CharSet starts;
    // The characters that end a single value.
    CharSet valueEnds;
};

// The syntax of the numeric lists with the given start set: a single value
// ends at "," or "[".
inline MemberListSyntax NumericListSyntax(std::wstring_view startSet) {
    return {CharSet(startSet), CharSet(L",[")};
}

// The syntax of the free-form lists, whose bounds may hold characters of any
// kind: every character but blanks and commas starts an item, and a single
// value ends at a character of valueEnds.
inline MemberListSyntax FreeFormListSyntax(std::wstring_view valueEnds) {
    return {CharSet::AllBut(L","), CharSet(valueEnds)};
}

// The number reader of integer, colour and enumeration lists: ParseInt32, an
// optional sign and the digits up to the first other character, clamped to
// 32 bits; no digits give 0. A function object, so that the scanner's loop
// takes it in: the usual bound, at most nine digits with or without a "-",
// is read here, every other text by ParseInt32.
struct Int32ItemReader {
    std::int32_t operator()(std::wstring_view text) const {
        const bool negative = !text.empty() && text.front() == L'-';
        const std::wstring_view digits = text.substr(negative ? 1 : 0);
        if (digits.empty() || digits.size() > 9)
            return ParseInt32(text);
        std::int32_t value = 0;
        for (const wchar_t c : digits) {
            if (c < L'0' || c > L'9')
                return ParseInt32(text);
            value = value * 10 + (c - L'0');
        }
        return negative ? -value : value;
    }
};
inline constexpr Int32ItemReader ReadInt32Item{};

template <class Number> struct MemberItem {
    Number low;
    Number high;
    // Written in brackets. A single value has low == high; an interval may
    // too ("[4,4]"), and some classes treat the two differently.
    bool interval;
};

// The bound type of a bound reader: its result, or what its std::optional
// result holds.
template <class Result> struct BoundOf {
    using type = Result;
    static constexpr bool refuses = false;
};
template <class Number> struct BoundOf<std::optional<Number>> {
    using type = Number;
    static constexpr bool refuses = true;
};
template <class ReadBound>
using BoundTraits =
    BoundOf<std::remove_cvref_t<std::invoke_result_t<ReadBound&, std::wstring_view>>>;
template <class ReadBound> using BoundType = typename BoundTraits<ReadBound>::type;

// Reads the bound text into out; false when readBound refuses it. (Out
// parameters rather than an optional result: the hot loop of a long list
// then keeps the numbers in registers.)
template <class ReadBound>
bool ReadOneBound(ReadBound& readBound, std::wstring_view text, BoundType<ReadBound>& out) {
    if constexpr (BoundTraits<ReadBound>::refuses) {
        const auto bound = readBound(Trim(text));
        if (!bound)
            return false;
        out = *bound;
    } else {
        out = readBound(Trim(text));
    }
    return true;
}

// The item reader of lists with no other kind of item.
struct NoOtherItems {
    std::optional<std::size_t> operator()(std::wstring_view) const { return 0; }
};

// Reads the interval at the front of rest, which starts with "[", into item
// and gives the number of characters it takes up to its "]"; 0 for a syntax
// error or a refused bound.
template <class ReadBound>
std::size_t ReadInterval(std::wstring_view rest, ReadBound& readBound,
                         MemberItem<BoundType<ReadBound>>& item) {
    // The first "," must come before the first "]": one pass finds both.
    std::size_t comma = 1;
    while (comma < rest.size() && rest[comma] != L',' && rest[comma] != L']')
        ++comma;
    if (comma >= rest.size() || rest[comma] != L',' || comma < 2)
        return 0;
    std::size_t close = comma + 1;
    while (close < rest.size() && rest[close] != L']')
        ++close;
    if (close >= rest.size() || close < 4)
        return 0;
    if (!ReadOneBound(readBound, rest.substr(1, comma - 1), item.low) ||
        !ReadOneBound(readBound, rest.substr(comma + 1, close - comma - 1), item.high)) {
        return 0;
    }
    item.interval = true;
    return close + 1;
}

// Reads the items of text in order and hands each to onItem, which returns
// false to refuse it. readOther is called where an item may start, with the
// rest of the text after blanks and commas, and returns the number of
// characters it took as an item of its own kind (0 when there is none there),
// or none to refuse the text.
//
// True when the whole text was read; false at the first syntax error, refused
// bound, refused item or refusal of readOther, after the items before it have
// been handed out.
template <class ReadBound, class OnItem, class ReadOther = NoOtherItems>
bool ForEachMember(std::wstring_view text, const MemberListSyntax& syntax, ReadBound readBound,
                   OnItem&& onItem, ReadOther readOther = {}) {
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        if constexpr (!std::is_same_v<ReadOther, NoOtherItems>) {
            std::size_t at = pos;
            while (at < size && (text[at] == L',' || IsWhiteSpace(text[at])))
                ++at;
            const std::optional<std::size_t> taken = readOther(text.substr(at));
            if (!taken)
                return false;
            if (*taken > 0) {
                pos = at + *taken;
                continue;
            }
        }
        while (pos < size && !syntax.starts.Has(text[pos]))
            ++pos;
        if (pos == size)
            break;
        if (text[pos] == L']')
            return false;
        MemberItem<BoundType<ReadBound>> item{};
        if (text[pos] == L'[') {
            const std::size_t length = ReadInterval(text.substr(pos), readBound, item);
            if (length == 0 || !onItem(item))
                return false;
            pos += length;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < size && !syntax.valueEnds.Has(text[end]))
            ++end;
        if (!ReadOneBound(readBound, text.substr(pos, end - pos), item.low))
            return false;
        item.high = item.low;
        if (!onItem(item))
            return false;
        pos = end;
    }
    return true;
}

// Whether a trimmed range text is short enough to be a state text, blank or
// "--", which every range class reads before any list
// (OcPrimitiveRange::ReadStateText, which copies the trimmed text). A longer
// one can only be a member list, and a reader takes it as it stands.
inline bool MayBeStateText(std::wstring_view trimmed) {
    return trimmed.size() <= 2;
}

// The name reader of lists without named values.
struct NoNamedValues {
    template <class Number> std::size_t operator()(std::wstring_view, Number&) const { return 0; }
};

// The items of a numeric list in order, or none when the text has a syntax
// error or a bound that readNumber refuses. A text without items gives an
// empty list.
//
// A list with named values passes readName: called where an item may start,
// with the rest of the text after blanks and commas, it returns the length
// of the name it recognises at the front of that rest (storing the name's
// value in its second argument) or 0; a recognised name becomes a single
// value and reading goes on after it:
//
//     std::size_t ReadWeightName(std::wstring_view rest, int& value);
template <class ReadNumber, class ReadName = NoNamedValues>
auto ScanMemberList(std::wstring_view text, std::wstring_view startSet, ReadNumber readNumber,
                    ReadName readName = {})
    -> std::optional<std::vector<MemberItem<BoundType<ReadNumber>>>> {
    using Item = MemberItem<BoundType<ReadNumber>>;
    std::vector<Item> items;
    const auto collect = [&items](const Item& item) {
        items.push_back(item);
        return true;
    };
    bool read = false;
    if constexpr (std::is_same_v<ReadName, NoNamedValues>) {
        read = ForEachMember(text, NumericListSyntax(startSet), readNumber, collect);
    } else {
        const auto readNamed = [&](std::wstring_view rest) -> std::optional<std::size_t> {
            BoundType<ReadNumber> value{};
            const std::size_t length = readName(rest, value);
            if (length > 0)
                items.push_back({value, value, false});
            return length;
        };
        read = ForEachMember(text, NumericListSyntax(startSet), readNumber, collect, readNamed);
    }
    if (!read)
        return std::nullopt;
    return items;
}

// An item handler for ForEachMember that appends each item to intervals (a
// vector of structs with low and high) and refuses a reversed one, which
// every range class refuses as it refuses a syntax error.
template <class Intervals> auto AppendUnreversed(Intervals& intervals) {
    return [&intervals](const auto& item) {
        if (item.high < item.low)
            return false;
        intervals.push_back({item.low, item.high});
        return true;
    };
}

// Whether no interval of items is reversed (its high bound below its low).
// The scanner leaves that judgement to the caller, and every range class
// refuses a text with a reversed interval as it refuses a syntax error.
template <class Items> bool NoneReversed(const Items& items) {
    for (const auto& item : items) {
        if (item.high < item.low)
            return false;
    }
    return true;
}

} // namespace kvoc
