// The one reader of member lists shared by the integer, colour, real,
// line-weight and enumeration range texts.
//
// A member list is a sequence of items: single values ("5") and intervals
// ("[1,5]"). The scanner only splits the text into items and hands the
// bound texts to the caller's number reader; what an item means (and whether
// a reversed interval or a NaN is an error) is each range class's rule.
//
// How to use it:
//
//     auto items = kvoc::ScanMemberList(text, kvoc::kIntegerStartSet, kvoc::ReadInt32Item);
//     if (!items) { /* syntax error: the class's rule for a bad text */ }
//     for (const auto& item : *items) { /* item.low, item.high, item.interval */ }
//
// The number type of the items is the reader's result type. The reader gets
// each bound or value trimmed of white space. A class whose texts also hold
// named values (the line weights' BYLAYER, BYBLOCK, BYDEFAULT) passes a
// fourth argument, a name reader: it is called whenever the scanner is about
// to look for the next item, with the rest of the text after any blanks and
// commas, and either returns the length of the name it recognises at the
// front of that rest (storing the name's value in its second argument) or 0:
//
//     std::size_t ReadWeightName(std::wstring_view rest, int& value);
//
// A recognised name becomes a single value and reading goes on after it.
//
// The scan reads each character a bounded number of times: linear in the
// length of the text.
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

// The number reader of integer, colour and enumeration lists: an optional
// sign and the digits up to the first other character, clamped to 32 bits;
// no digits give 0.
inline std::int32_t ReadInt32Item(std::wstring_view text) {
    return ParseInt32(text);
}

template <class Number> struct MemberItem {
    Number low;
    Number high;
    // Written in brackets. A single value has low == high; an interval may
    // too ("[4,4]"), and some classes treat the two differently.
    bool interval;
};

// The name reader of lists without named values.
struct NoNamedValues {
    template <class Number> std::size_t operator()(std::wstring_view, Number&) const { return 0; }
};

// The items of text in order, or none when the text has a syntax error: a
// "]" where an item starts, or a "[" not followed by a well-formed interval
// (the first "]" at offset 4 or later, the first "," at offset 2 or later
// and before that "]"). A text without items gives an empty list.
template <class ReadNumber, class ReadName = NoNamedValues>
auto ScanMemberList(std::wstring_view text, std::wstring_view startSet, ReadNumber readNumber,
                    ReadName readName = {})
    -> std::optional<
        std::vector<MemberItem<std::invoke_result_t<ReadNumber&, std::wstring_view>>>> {
    using Number = std::invoke_result_t<ReadNumber&, std::wstring_view>;
    constexpr auto npos = std::wstring_view::npos;

    std::vector<MemberItem<Number>> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if constexpr (!std::is_same_v<ReadName, NoNamedValues>) {
            std::size_t at = pos;
            while (at < text.size() && (text[at] == L',' || IsWhiteSpace(text[at])))
                ++at;
            Number value{};
            if (const std::size_t length = readName(text.substr(at), value); length > 0) {
                items.push_back({value, value, false});
                pos = at + length;
                continue;
            }
        }
        pos = text.find_first_of(startSet, pos);
        if (pos == npos)
            break;
        if (text[pos] == L']')
            return std::nullopt;
        if (text[pos] == L'[') {
            const std::wstring_view rest = text.substr(pos);
            const std::size_t close = rest.find(L']');
            const std::size_t comma = rest.find(L',');
            if (close == npos || comma == npos || close < 4 || comma < 2 || close <= comma) {
                return std::nullopt;
            }
            items.push_back({readNumber(Trim(rest.substr(1, comma - 1))),
                             readNumber(Trim(rest.substr(comma + 1, close - comma - 1))), true});
            pos += close + 1;
            continue;
        }
        std::size_t end = text.find_first_of(L",[", pos);
        if (end == npos)
            end = text.size();
        const Number value = readNumber(Trim(text.substr(pos, end - pos)));
        items.push_back({value, value, false});
        pos = end;
    }
    return items;
}

// Whether no interval of items is reversed (its high bound below its low).
// The scanner leaves that judgement to the caller, and every range class
// refuses a text with a reversed interval as it refuses a syntax error.
template <class Number> bool NoneReversed(const std::vector<MemberItem<Number>>& items) {
    for (const MemberItem<Number>& item : items) {
        if (item.high < item.low)
            return false;
    }
    return true;
}

} // namespace kvoc
