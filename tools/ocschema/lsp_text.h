// Places in a document's text as the protocol counts them (line and
// character from 0, characters in UTF-16 code units) and as the library
// counts them (line and column from 1, columns in characters), and byte
// offsets. Lines end at each line feed, as the schema reader counts them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace kvoc::ocschema {

struct LspPosition {
    long line = 0;
    long character = 0;
};

class LspLines {
public:
    // Keeps a view of text, which must outlive it.
    explicit LspLines(std::string_view text);

    // The position of a byte offset (clamped to the text).
    LspPosition PositionOf(std::size_t offset) const;
    // The byte offset of a position (clamped to its line and the text).
    std::size_t OffsetOf(LspPosition position) const;
    // The byte offset of a 1-based line and 1-based character column; a
    // 0 line or column stands for the start of the text or of the line.
    std::size_t OffsetOfColumn(long line, long column) const;

private:
    std::string_view LineText(std::size_t line) const;

    std::string_view text_;
    std::vector<std::size_t> starts_;
};

nlohmann::json PositionJson(LspPosition position);
nlohmann::json RangeJson(LspPosition start, LspPosition end);

} // namespace kvoc::ocschema
