// Where the elements of an XML text start: the line and column of the "<"
// of each start tag, in document order. The DOM keeps only a line for each
// element, and a file the writer made holds the whole schema on one line,
// so diagnostics take their columns from here.
//
// The scanner lexes just enough of XML to tell start tags from everything
// else: comments, CDATA sections, processing instructions, the document type
// declaration with its internal subset, end tags, quoted attribute values
// and text. It does not check well-formedness: it follows a text the parser
// has already accepted. Lines are counted as the parser counts them, at each
// line feed (a carriage return alone ends no line there); columns count
// characters from 1: UTF-8 sequences for a text in UTF-8 (no declared
// encoding, or "UTF-8"), bytes for any other declared encoding. A text in
// UTF-16 or UTF-32 (a byte-order mark or a zero byte in its first four) has
// no places: Next answers none at once.
//
// The scanner keeps a view of the text; the text must outlive it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kvoc {

struct StartTag {
    std::string_view name; // the qualified name as written
    long line = 0;         // 1-based
    long column = 0;       // 1-based, of the "<"
    bool empty = false;    // an empty-element tag ("<a/>"): it has no content
};

class StartTagScanner {
public:
    explicit StartTagScanner(std::string_view text);

    // The next start tag in document order: after the last one given, or
    // after its content once SkipContent was called. None at the end of the
    // text, for a text the scanner cannot follow (an unterminated
    // construct), or for a text in an encoding it does not read.
    std::optional<StartTag> Next();

    // Skips the content of the last tag Next gave, up to and with its end
    // tag; nothing for an empty-element tag or before the first Next.
    void SkipContent();

private:
    // Reads markup from the cursor up to the next start tag, which it
    // gives, or up to the end tag that brings the depth back to stopDepth
    // (stopped is then set).
    std::optional<StartTag> Scan(long stopDepth, bool& stopped);
    // Moves the cursor to offset, counting the lines and columns passed.
    void AdvanceTo(std::size_t offset);
    // Moves the cursor to just after the first terminator at or after from;
    // false (at the end) when the text has none.
    bool SkipPast(std::size_t from, std::string_view terminator);
    // The offset just after the ">" that closes the markup starting at the
    // cursor, quoted literals (and for a document type declaration, its
    // bracketed subset) passed over; npos when it is not closed.
    std::size_t EndOfTag(bool doctype) const;

    std::string_view text_;
    std::size_t offset_ = 0;
    long line_ = 1;
    long column_ = 1;
    bool utf8_ = true;
    bool readable_ = true;
    // Depth of open elements, and the depth after the last tag Next gave.
    long depth_ = 0;
    long lastDepth_ = -1;
    bool lastEmpty_ = true;
};

} // namespace kvoc
