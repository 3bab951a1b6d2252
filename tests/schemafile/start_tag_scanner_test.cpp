// The places of start tags in XML texts: what the scanner passes over, how
// it counts lines and columns, and how it skips an element's content.
#include "schemafile/start_tag_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvoc {
namespace {

// Runs the steps on text: "skip" calls SkipContent, any other step calls
// Next; the result lists "name@line:column" for each tag Next gave, then
// "end" for the first Next that gave none.
std::vector<std::string> Walk(std::string_view text, const std::vector<std::string>& steps) {
    // One scanner serves the whole walk, so each step carries on from where the one before it
    // stopped.
    StartTagScanner scanner(text);
    std::vector<std::string> seen;
    for (const std::string& step : steps) {
        // A skip adds nothing to the result; it shows only in which tag the following Next gives.
        // After h@1:4 in the nested case, the skip passes the inner a and b, so the next tag is
        // b@1:26.
        if (step == "skip") {
            scanner.SkipContent();
            continue;
        }
        const std::optional<StartTag> tag = scanner.Next();
        // Steps left after this are not run, so "end" can only come last. A walk that runs out of
        // steps first has no "end", as in the line feed case.
        if (!tag) {
            seen.emplace_back("end");
            break;
        }
        seen.push_back(std::string(tag->name) + "@" + std::to_string(tag->line) + ":" +
                       std::to_string(tag->column) + (tag->empty ? "/" : ""));
    }
    return seen;
}

// Columns start at 1. In the UTF-8 case the two accented and currency characters take five bytes
// but two columns, so b is at 6 + 2 + 2 + 1 = 11; counting bytes would give 14.
TEST(StartTagScanner, FindsEachStartTagWithTheLineAndColumnOfItsOpeningBracket) {
    const struct {
        const char* what;
        // A std::string, so that a text can hold null bytes: the UTF-16 case passes its length,
        // 10, because the literal would otherwise end at its first null.
        std::string text;
        std::vector<std::string> steps; // "next" or "skip"
        std::vector<std::string> seen;
    } cases[] = {
        {"nested, a quoted > in an attribute",
         "<?xml version=\"1.0\"?>\n<a><b x=\"1>2\"/><c>t</c></a>",
         {"next", "next", "next", "next"},
         {"a@2:1", "b@2:4/", "c@2:16", "end"}},
        {"comments, CDATA and instructions holding markup",
         "<a><!-- <x> --><![CDATA[<y>]]><?p <z>?><k:b/></a>",
         {"next", "next", "next"},
         {"a@1:1", "k:b@1:40/", "end"}},
        {"terminators are looked for after their openings",
         "<a><!-->< x>--><![CDATA[]]><?p?><b/></a>",
         {"next", "next", "next"},
         {"a@1:1", "b@1:33/", "end"}},
        {"a type declaration whose subset holds > and ] in literals and comments",
         "<!DOCTYPE a [<!ENTITY e \"<q>]\"><!-- ] > -->]>\n<a/>",
         {"next", "next"},
         {"a@2:1/", "end"}},
        {"line feeds end lines, as the parser counts them; a carriage return alone does not",
         "<a>\r\n<b/>\r<c/>\n\n<d/></a>",
         {"next", "next", "next", "next"},
         {"a@1:1", "b@2:1/", "c@2:6/", "d@4:1/"}},
        {"UTF-8 columns count characters",
         "<a t=\"\xC3\xA9\xE2\x82\xAC\"><b/></a>",
         {"next", "next"},
         {"a@1:1", "b@1:11/"}},
        {"a byte-order mark takes no column", "\xEF\xBB\xBF<a/>", {"next"}, {"a@1:1/"}},
        {"another declared encoding: columns count bytes",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xC3\xA9\"><b/></a>",
         {"next", "next"},
         {"a@1:44", "b@1:54/"}},
        {"UTF-16 is not read", std::string("\xFF\xFE<\0a\0/\0>\0", 10), {"next"}, {"end"}},
        {"skipping content passes nested elements of any name",
         "<a><h><a><b/></a>text</h><b/></a>",
         {"next", "next", "skip", "next", "next"},
         {"a@1:1", "h@1:4", "b@1:26/", "end"}},
        {"skipping an empty element skips nothing",
         "<a><h/><b/></a>",
         {"next", "next", "skip", "next"},
         {"a@1:1", "h@1:4/", "b@1:8/"}},
        {"an unterminated comment ends the walk",
         "<a><!-- <b/>",
         {"next", "next"},
         {"a@1:1", "end"}},
    };
    // EXPECT_EQ lets the remaining cases run after a failure, and the case's description tells
    // which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(Walk(c.text, c.steps), c.seen) << c.what;
}

} // namespace
} // namespace kvoc
