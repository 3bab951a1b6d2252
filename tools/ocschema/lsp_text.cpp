/*
 * Records where each line starts, then converts between byte offsets and line and character by
 * finding the line and walking the UTF-8 bytes of that line alone. A lead byte counts for its
 * whole character and continuation bytes for nothing. Places outside the text are clamped, not
 * refused.
 */
#include "tools/ocschema/lsp_text.h"

#include <algorithm>

namespace kvoc::ocschema {

namespace {

bool Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// UTF-16 code units of the character whose first byte is lead: two for a
// four-byte sequence (outside the basic plane), otherwise one.
long CodeUnits(char lead) {
    return (static_cast<unsigned char>(lead) & 0xF8U) == 0xF0U ? 2 : 1;
}

} // namespace

LspLines::LspLines(std::string_view text) : text_(text) {
    // Keeps starts_ from being empty, which the lookups rely on. "ab\n" gives 0 and 3, the second
    // line being empty.
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            starts_.push_back(i + 1);
    }
}

std::string_view LspLines::LineText(std::size_t line) const {
    const std::size_t start = starts_[line];
    // Leaves out the line feed but keeps a carriage return before it.
    const std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
    return text_.substr(start, end - start);
}

LspPosition LspLines::PositionOf(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto after = std::ranges::upper_bound(starts_, offset);
    const auto line = static_cast<std::size_t>(after - starts_.begin() - 1);
    long character = 0;
    for (std::size_t i = starts_[line]; i < offset; ++i) {
        if (!Continuation(text_[i]))
            character += CodeUnits(text_[i]);
    }
    return {static_cast<long>(line), character};
}

std::size_t LspLines::OffsetOf(LspPosition position) const {
    if (position.line < 0)
        return 0;
    if (static_cast<std::size_t>(position.line) >= starts_.size())
        return text_.size();
    const auto line = static_cast<std::size_t>(position.line);
    const std::string_view lineText = LineText(line);
    long units = 0;
    std::size_t i = 0;
    // Whole characters are passed, so a position between the two units of a four-byte character
    // lands after it: "a" and such a character with character 2 give offset 5.
    while (i < lineText.size() && units < position.character) {
        units += CodeUnits(lineText[i]);
        ++i;
        while (i < lineText.size() && Continuation(lineText[i]))
            ++i;
    }
    return starts_[line] + i;
}

std::size_t LspLines::OffsetOfColumn(long line, long column) const {
    if (line < 1)
        return 0;
    if (static_cast<std::size_t>(line) > starts_.size())
        return text_.size();
    const auto index = static_cast<std::size_t>(line - 1);
    const std::string_view lineText = LineText(index);
    std::size_t i = 0;
    // Column 3 passes two characters; columns 0 and 1 pass none.
    for (long passed = 1; passed < column && i < lineText.size(); ++passed) {
        ++i;
        while (i < lineText.size() && Continuation(lineText[i]))
            ++i;
    }
    return starts_[index] + i;
}

nlohmann::json PositionJson(LspPosition position) {
    return {{"line", position.line}, {"character", position.character}};
}

nlohmann::json RangeJson(LspPosition start, LspPosition end) {
    return {{"start", PositionJson(start)}, {"end", PositionJson(end)}};
}

} // namespace kvoc::ocschema
