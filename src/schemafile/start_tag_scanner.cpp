/*
 * Walks an XML text once, front to back, to find the line and column of its start tags. Scan looks
 * for the next "<", moves the cursor there, and decides by the characters after it whether to pass
 * a construct over, count an end tag or give a StartTag. line_ and column_ describe the place of
 * offset_, so after construction the cursor moves through AdvanceTo alone. Once readable_ is false
 * it stays false, and Next then gives nothing. SkipContent relies on the depth that Scan recorded
 * with the last tag it gave.
 */
#include "schemafile/start_tag_scanner.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kvoc {

namespace {

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    // At the very end of the text substr gives an empty piece, which matches no opening; an offset
    // beyond the end would make it throw, so callers pass offsets within the text.
    return text.substr(at, prefix.size()) == prefix;
}

bool IsNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The value of the encoding pseudo-attribute of the XML declaration at the
// start of text; empty when there is none.
std::string DeclaredEncoding(std::string_view text) {
    if (!StartsWith(text, 0, "<?xml"))
        return {};
    // Without a "?>" find gives npos, and the rest of the text counts as the declaration. For
    // encoding='utf-8' the name found between the matching quotes is utf-8, given back as UTF-8 so
    // that the constructor can compare it in one case.
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return {};
    const std::size_t quote = declaration.find_first_of("\"'", key);
    if (quote == std::string_view::npos)
        return {};
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos)
        return {};
    std::string name(declaration.substr(quote + 1, end - quote - 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

} // namespace

StartTagScanner::StartTagScanner(std::string_view text) : text_(text) {
    const std::string_view head = text.substr(0, 4);
    if (StartsWith(text, 0, "\xFE\xFF") || StartsWith(text, 0, "\xFF\xFE") ||
        head.find('\0') != std::string_view::npos) {
        readable_ = false;
        return;
    }
    // A UTF-8 byte-order mark takes no column.
    if (StartsWith(text, 0, "\xEF\xBB\xBF"))
        offset_ = 3;
    // Looked for after the byte-order mark, as DeclaredEncoding expects the declaration at the
    // very start of what it is given.
    const std::string encoding = DeclaredEncoding(text_.substr(offset_));
    utf8_ = encoding.empty() || encoding == "UTF-8" || encoding == "UTF8";
}

void StartTagScanner::AdvanceTo(std::size_t offset) {
    if (offset <= offset_)
        return;
    const std::string_view passed = text_.substr(offset_, offset - offset_);
    // The lines passed, then the characters after the last line feed.
    const std::size_t lastFeed = passed.rfind('\n');
    std::string_view tail = passed;
    if (lastFeed != std::string_view::npos) {
        line_ += static_cast<long>(std::count(passed.begin(), passed.end(), '\n'));
        column_ = 1;
        tail = passed.substr(lastFeed + 1);
    }
    column_ += static_cast<long>(
        utf8_ ? std::count_if(tail.begin(), tail.end(),
                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })
              : static_cast<std::ptrdiff_t>(tail.size()));
    offset_ = offset;
}

bool StartTagScanner::SkipPast(std::size_t from, std::string_view terminator) {
    const std::size_t found = text_.find(terminator, from);
    if (found == std::string_view::npos) {
        AdvanceTo(text_.size());
        return false;
    }
    AdvanceTo(found + terminator.size());
    return true;
}

std::size_t StartTagScanner::EndOfTag(bool doctype) const {
    if (!doctype) {
        // A tag: up to its ">", quoted literals passed over whole.
        for (std::size_t i = offset_ + 1; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '>')
                return i + 1;
            if (c == '"' || c == '\'') {
                // i lands on the closing quote and the loop steps past it, so a ">" inside an
                // attribute value does not end the tag.
                i = text_.find(c, i + 1);
                if (i == std::string_view::npos)
                    return i;
            }
        }
        return std::string_view::npos;
    }
    char quote = 0;
    int brackets = 0;
    for (std::size_t i = offset_ + 1; i < text_.size(); ++i) {
        const char c = text_[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (doctype && brackets > 0 && StartsWith(text_, i, "<!--")) {
            // A comment of the internal subset may hold quotes and brackets.
            const std::size_t end = text_.find("-->", i + 4);
            if (end == std::string_view::npos)
                return std::string_view::npos;
            // Stops on the last character of the "-->", as the loop itself adds the final step.
            i = end + 2;
        } else if (doctype && brackets > 0 && StartsWith(text_, i, "<?")) {
            // So may a processing instruction, and the start of a comment.
            const std::size_t end = text_.find("?>", i + 2);
            if (end == std::string_view::npos)
                return std::string_view::npos;
            i = end + 1;
        } else if (doctype && c == '[') {
            ++brackets;
        } else if (doctype && c == ']') {
            // A ">" ends the declaration only outside the brackets: the one that closes an ENTITY
            // inside the subset is met with brackets at 1 and passed.
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::optional<StartTag> StartTagScanner::Scan(long stopDepth, bool& stopped) {
    stopped = false;
    while (readable_) {
        const std::size_t open = text_.find('<', offset_);
        if (open == std::string_view::npos)
            break;
        AdvanceTo(open);
        // The terminator is looked for after the opening: "<!-->" does not
        // close the comment it opens.
        const auto skip = [this, open](std::string_view opening, std::string_view terminator) {
            if (!SkipPast(open + opening.size(), terminator))
                readable_ = false;
        };
        if (StartsWith(text_, open, "<!--")) {
            skip("<!--", "-->");
        } else if (StartsWith(text_, open, "<![CDATA[")) {
            skip("<![CDATA[", "]]>");
        } else if (StartsWith(text_, open, "<?")) {
            skip("<?", "?>");
        } else if (StartsWith(text_, open, "<!") || StartsWith(text_, open, "</")) {
            const bool endTag = text_[open + 1] == '/';
            const std::size_t end = EndOfTag(!endTag);
            if (end == std::string_view::npos)
                break;
            AdvanceTo(end);
            // Only end tags lower the depth; a "<!" construct leaves it alone. Next passes -1,
            // which balanced tags never reach, so it stops at start tags only.
            if (endTag && --depth_ == stopDepth) {
                stopped = true;
                return std::nullopt;
            }
        } else {
            const std::size_t end = EndOfTag(false);
            if (end == std::string_view::npos)
                break;
            StartTag tag;
            // Taken before AdvanceTo(end), while the cursor is still on the "<".
            tag.line = line_;
            tag.column = column_;
            std::size_t nameEnd = open + 1;
            while (nameEnd < end && !IsNameEnd(text_[nameEnd]))
                ++nameEnd;
            tag.name = text_.substr(open + 1, nameEnd - open - 1);
            tag.empty = end >= 2 && text_[end - 2] == '/';
            if (!tag.empty)
                ++depth_;
            lastDepth_ = depth_;
            lastEmpty_ = tag.empty;
            AdvanceTo(end);
            return tag;
        }
    }
    readable_ = false;
    return std::nullopt;
}

std::optional<StartTag> StartTagScanner::Next() {
    bool stopped = false;
    return Scan(-1, stopped);
}

void StartTagScanner::SkipContent() {
    if (lastEmpty_ || lastDepth_ < 1)
        return;
    // Copied first, because each Scan below overwrites lastDepth_ and lastEmpty_ with those of the
    // inner tags it passes. For a root element the depth after its tag is 1, so the skip ends at
    // the end tag that brings it to 0.
    const long stopDepth = lastDepth_ - 1;
    bool stopped = false;
    while (readable_ && !stopped)
        Scan(stopDepth, stopped);
    // Makes a second call without a Next between them do nothing.
    lastEmpty_ = true;
}

} // namespace kvoc
