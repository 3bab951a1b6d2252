#include "ranges/true_color_range.h"

#include "host/sdk/kv_color.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "ranges/member_list_scanner.h"
#include "ranges/sorted_texts.h"
#include "types/true_color.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

namespace {

using Interval = OcNumericI4Range::Interval;
constexpr auto npos = std::wstring_view::npos;

// What a range text holds, in reading order. complete is false when reading
// stopped at an item it could not read; what came before it is kept.
struct RangeItems {
    std::vector<Interval> intervals;
    std::vector<std::wstring> colorTexts;
    bool complete = true;
};

// An index: one to three decimal digits once trimmed, leading zeros
// allowed; none for anything else.
std::optional<std::int32_t> ReadIndex(std::wstring_view text) {
    text = kvoc::Trim(text);
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    std::int32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// Reads the text of one quoted colour as OcTrueColor reads it and gives its
// normalised text form (empty when the text is no colour).
std::wstring NormalizedColorText(std::wstring_view text) {
    KvCmColor color;
    OcTrueColor::FromString(std::wstring(text), color);
    std::wstring form;
    OcTrueColor::ToString(color, form);
    return form;
}

// Reads the items of a trimmed range text with the member-list scanner: any
// character but blanks and commas starts an item, an unquoted item runs to
// the next "," and must be an index, and the quoted items are this class's
// own. The text is a working copy: a quoted interval is put back into it in
// place, and the scanner, reading through a view of the copy, reads it next.
class RangeTextReader {
public:
    explicit RangeTextReader(std::wstring text) : text_(std::move(text)) {}

    RangeItems Read() {
        // An unquoted item runs to the next "," only.
        static const kvoc::MemberListSyntax syntax = kvoc::FreeFormListSyntax(L",");
        const auto collect = [this](const kvoc::MemberItem<std::int32_t>& item) {
            return Collect(item.low, item.high);
        };
        items_.complete =
            kvoc::ForEachMember(std::wstring_view(text_), syntax, ReadIndex, collect,
                                [this](std::wstring_view rest) { return ReadQuoted(rest); });
        return std::move(items_);
    }

private:
    // An interval (a single index when low == high); false when reversed.
    bool Collect(std::int32_t low, std::int32_t high) {
        if (high < low)
            return false;
        items_.intervals.push_back({low, high});
        return true;
    }

    // A quoted item at the front of rest, up to the next "'" (there is no
    // escape), its content trimmed at the right only: the characters it
    // takes, 0 when rest holds no quoted item, none when it fails.
    std::optional<std::size_t> ReadQuoted(std::wstring_view rest) {
        if (rest.empty() || rest.front() != L'\'')
            return 0;
        const std::size_t close = rest.find(L'\'', 1);
        if (close == npos)
            return std::nullopt;
        const std::wstring_view content = kvoc::TrimRight(rest.substr(1, close - 1));
        const std::size_t after = close + 1;
        if (!content.empty() && content.front() == L'[')
            return PutBack(rest, content, after);
        if (const auto index = ReadIndex(content)) {
            Collect(*index, *index);
            return after;
        }
        std::wstring form = NormalizedColorText(content);
        if (form.empty())
            return std::nullopt;
        // Indexed, by-block and by-layer colours are indexes, not texts.
        if (const auto index = ReadIndex(form)) {
            Collect(*index, *index);
        } else {
            items_.colorTexts.push_back(std::move(form));
        }
        return after;
    }

    // Puts content (a quoted text starting with "[") in front of the text
    // after the quote, followed by ", " when text remains, and reads it as an
    // interval: the characters taken from the front of rest, none when it
    // fails. The quoted item is at least two characters longer than the
    // content, so the text is rewritten in place in front of after, within
    // the quoted item: the put-back costs the length of the content, not of
    // the rest of the text.
    std::optional<std::size_t> PutBack(std::wstring_view rest, std::wstring_view content,
                                       std::size_t after) {
        const auto at = static_cast<std::size_t>(rest.data() - text_.data());
        const std::size_t separator = at + after < text_.size() ? 2 : 0;
        const std::size_t start = at + after - content.size() - separator;
        std::char_traits<wchar_t>::move(&text_[start], content.data(), content.size());
        if (separator != 0) {
            text_[start + content.size()] = L',';
            text_[start + content.size() + 1] = L' ';
        }
        auto readIndex = ReadIndex;
        kvoc::MemberItem<std::int32_t> item{};
        const std::size_t length =
            kvoc::ReadInterval(std::wstring_view(text_).substr(start), readIndex, item);
        if (length == 0 || !Collect(item.low, item.high))
            return std::nullopt;
        return start - at + length;
    }

    std::wstring text_;
    RangeItems items_;
};

// The colour texts are kept sorted and unique ignoring case.
int TextOrder(const std::wstring& a, const std::wstring& b) {
    return kvoc::CompareNoCase(a, b);
}

bool TextBefore(const std::wstring& a, const std::wstring& b) {
    return TextOrder(a, b) < 0;
}

bool TextsWithin(const std::vector<std::wstring>& mine, const std::vector<std::wstring>& theirs) {
    std::size_t common = 0;
    kvoc::ForEachCommon(mine, theirs, TextOrder, [&common](std::size_t) { ++common; });
    return common == mine.size();
}

} // namespace

OcTrueColorRange::OcTrueColorRange() {
    // OcColorRange starts with its entire interval; the entire true-colour
    // set holds no interval at all.
    intervals_.clear();
    empty_ = false;
}

OcTrueColorRange::OcTrueColorRange(const OcTrueColorRange& other)
    : OcColorRange(other), colorTexts_(other.colorTexts_) {}

OcTrueColorRange& OcTrueColorRange::operator=(const OcTrueColorRange& other) {
    if (this != &other) {
        OcColorRange::operator=(other);
        colorTexts_ = other.colorTexts_;
    }
    // Assigning restarts iteration, also when a range is assigned to itself.
    ResetIteration();
    return *this;
}

OcTrueColorRange::~OcTrueColorRange() = default;

OcPrimitiveType::Types OcTrueColorRange::primitiveType() {
    return OcPrimitiveType::kOcTrueColor;
}

void OcTrueColorRange::ToString(std::wstring& text) {
    if (WriteStateText(text))
        return;
    AppendIntervals(text, L", ");
    for (const std::wstring& color : colorTexts_) {
        if (!text.empty())
            text += L", ";
        text += L'\'';
        text += color;
        text += L'\'';
    }
}

void OcTrueColorRange::FromString(const std::wstring& text) {
    colorTexts_.clear();
    ResetIteration();
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return;

    RangeItems items = RangeTextReader(std::move(trimmed)).Read();
    colorTexts_ = std::move(items.colorTexts);
    kvoc::SortUnique(colorTexts_, TextOrder);
    if (items.complete) {
        rebuilding_ = true;
        InsertAscending(items.intervals);
        rebuilding_ = false;
    }
    SettleEmptyMark();
    ResetIteration();
}

void OcTrueColorRange::Empty() {
    OcColorRange::Empty();
    colorTexts_.clear();
    ResetIteration();
}

void OcTrueColorRange::Entire() {
    // Unlike OcColorRange's, the entire true-colour set holds no interval.
    intervals_.clear();
    empty_ = false;
    colorTexts_.clear();
    ResetIteration();
}

bool OcTrueColorRange::IsMember(const VARIANT* value) {
    KvCmColor color;
    if (FAILED(OcTrueColor::VariantToColorHelper(value, color)))
        return false;
    return IsMember(color);
}

bool OcTrueColorRange::IsMember(const KvCmColor& color) const {
    if (color.isNone())
        return false;
    if (IsEntire())
        return true;
    if (IsEmpty())
        return false;
    if (color.isByKCI() || color.isByLayer() || color.isByBlock())
        return IntervalsHold(color.colorIndex());
    std::wstring form;
    OcTrueColor::ToString(color, form);
    const auto at = std::lower_bound(colorTexts_.begin(), colorTexts_.end(), form, TextBefore);
    return at != colorTexts_.end() && kvoc::EqualsNoCase(*at, form);
}

int OcTrueColorRange::Count() {
    if (IsEntire())
        return -1;
    // At most 257 indexes; only the colour texts could pass the 32-bit limit.
    std::int64_t count = static_cast<std::int64_t>(colorTexts_.size());
    for (const Interval& i : intervals_)
        count += std::int64_t{i.high} - i.low + 1;
    return count > std::numeric_limits<int>::max() ? -1 : static_cast<int>(count);
}

bool OcTrueColorRange::IsEntire() const {
    return intervals_.empty() && colorTexts_.empty() && !empty_;
}

bool OcTrueColorRange::IsEmpty() const {
    return intervals_.empty() && (rebuilding_ || colorTexts_.empty()) && empty_;
}

bool OcTrueColorRange::operator==(OcPrimitiveRange& other) {
    const auto* same = SameKind<OcTrueColorRange>(other, OcPrimitiveType::kOcTrueColor);
    if (same == nullptr)
        return false;
    if (const auto byState = EqualByState(other))
        return *byState;
    if (intervals_ != same->intervals_ || colorTexts_.size() != same->colorTexts_.size())
        return false;
    return std::equal(
        colorTexts_.begin(), colorTexts_.end(), same->colorTexts_.begin(),
        [](const std::wstring& a, const std::wstring& b) { return kvoc::EqualsNoCase(a, b); });
}

bool OcTrueColorRange::operator<=(OcPrimitiveRange& other) {
    const auto* same = SameKind<OcTrueColorRange>(other, OcPrimitiveType::kOcTrueColor);
    if (same == nullptr)
        return false;
    if (const auto byState = ContainedByState(other))
        return *byState;
    return TextsWithin(colorTexts_, same->colorTexts_) && IntervalsWithin(*same);
}

OcPrimitiveRange* OcTrueColorRange::operator*(OcPrimitiveRange& other) {
    std::unique_ptr<OcTrueColorRange> result(makeEntire());
    auto* same = SameKind<OcTrueColorRange>(other, OcPrimitiveType::kOcTrueColor);
    if (same == nullptr) {
        result->Empty();
    } else if (*this <= other) {
        *result = *this;
    } else if (other <= *this) {
        *result = *same;
    } else {
        result->Empty();
        InsertOverlaps(*same, *result);
        kvoc::ForEachCommon(colorTexts_, same->colorTexts_, TextOrder,
                            [&](std::size_t i) { result->colorTexts_.push_back(colorTexts_[i]); });
        result->SettleEmptyMark();
    }
    return result.release();
}

bool OcTrueColorRange::InitNext() {
    ResetIteration();
    if (IsEntire() || IsEmpty())
        return false;
    StartIntervals();
    textCursor_ = 0;
    return true;
}

bool OcTrueColorRange::Next(VARIANT* value) {
    if (value == nullptr)
        return false;
    value->vt = VT_EMPTY;
    KvCmColor color;
    return Next(color) && SUCCEEDED(OcTrueColor::ColorToVariantHelper(value, color));
}

bool OcTrueColorRange::Next(KvCmColor& color) {
    color.setNone();
    std::int32_t index = 0;
    if (NextInIntervals(index)) {
        color.setColorIndex(static_cast<std::uint16_t>(index));
        return true;
    }
    if (!textCursor_ || *textCursor_ >= colorTexts_.size())
        return false;
    OcTrueColor::FromString(colorTexts_[(*textCursor_)++], color);
    return true;
}

bool OcTrueColorRange::ArbitraryMember(std::wstring& text) {
    if (!IsEntire() && !colorTexts_.empty()) {
        text = colorTexts_.front();
        return true;
    }
    // Empty, entire (the current colour's index) or indexes only: as the
    // colour range answers, through this class's states.
    return OcColorRange::ArbitraryMember(text);
}

OcTrueColorRange* OcTrueColorRange::makeEntire() const {
    return new OcTrueColorRange;
}

void OcTrueColorRange::ResetIteration() {
    ResetCursor();
    textCursor_.reset();
}

void OcTrueColorRange::SettleEmptyMark() {
    if (intervals_.empty())
        empty_ = true;
}
