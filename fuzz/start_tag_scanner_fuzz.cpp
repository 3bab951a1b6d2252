// Feeds arbitrary bytes to the start-tag scanner, and where the DOM's parser
// accepts them as UTF-8, checks the scanner against the parsed tree: the
// start tags it finds are the tree's elements in document order, by
// qualified name, each no later than the line the parser gives it (the
// parser's line is that of the tag's end, the scanner's that of its "<").
// Every fourth element's content is skipped on both sides.

#include "platform/xml_parse.h"
#include "schemafile/start_tag_scanner.h"

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Element {
    std::string name;
    long line;
    bool skipContent;
};

std::string QualifiedName(xmlNodePtr node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

// The elements of the tree in document order, without the content of those
// marked to be skipped; entity references are not entered, as their
// content is not in the text at that place.
void Collect(xmlNodePtr first, std::vector<Element>& elements) {
    for (xmlNodePtr node = first; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const bool skip = elements.size() % 4 == 3;
        elements.push_back({QualifiedName(node), xmlGetLineNo(node), skip});
        if (!skip)
            Collect(node->children, elements);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kvoc::StartTagScanner scanner(text);
    // Whatever the bytes, the scanner ends.
    while (scanner.Next())
        scanner.SkipContent();

    // The comparison holds for UTF-8 text, which the scanner counts as such
    // (no other encoding declared, no UTF-16 byte-order mark or zero byte).
    const std::string_view head = text.substr(0, 4);
    if (text.substr(0, 200).find("encoding") != std::string_view::npos ||
        head.find('\0') != std::string_view::npos || head.rfind("\xFE\xFF", 0) == 0 ||
        head.rfind("\xFF\xFE", 0) == 0)
        return 0;
    kvoc::XmlParseError error;
    const kvoc::XmlDocHolder parsed = kvoc::ParseXmlBytes(text, error);
    if (!parsed)
        return 0;
    std::vector<Element> elements;
    Collect(parsed->children, elements);
    kvoc::StartTagScanner following(text);
    for (const Element& element : elements) {
        const std::optional<kvoc::StartTag> tag = following.Next();
        if (!tag || tag->name != element.name || tag->line > element.line)
            std::abort();
        if (element.skipContent)
            following.SkipContent();
    }
    if (following.Next())
        std::abort();
    return 0;
}
