// Feeds arbitrary text to the XML DOM's load from a text and walks what it
// parsed the way the schema reader does (names, attributes, text content),
// then checks that the document's own text reads back with the same text
// content and settles after one round, that a copy of the document reads the
// same, that the root element's text and a copy of it in another document
// (as the schema writer makes) read back too, and that a child copied out of
// its tree and put back under that copy keeps its names and text.

#include "platform/text.h"
#include "platform/xml_dom.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Bounds the walk on deeply nested input; the parser's own depth limit is
// far above what a schema needs.
constexpr int kMaxDepth = 256;

void Walk(kvoc::XmlNode* node, int depth) {
    (void)node->Name();
    (void)node->Value();
    for (const kvoc::XmlAttribute& attribute : node->Attributes())
        (void)node->GetAttribute(attribute.name);
    if (node->Type() == kvoc::XmlNodeType::Element)
        (void)node->TextContent();
    if (depth >= kMaxDepth)
        return;
    for (const kvoc::XmlPtr<kvoc::XmlNode>& child : node->ChildNodes())
        Walk(child.get(), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text = kvoc::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    if (!document || document->LoadXml(text) != S_OK) {
        if (document && document->ParseError().code >= 0)
            std::abort(); // a failed load must say why
        return 0;
    }
    Walk(document.get(), 0);

    kvoc::XmlPtr<kvoc::XmlElement> root = document->DocumentElement();
    if (!root)
        return 0;
    kvoc::XmlPtr<kvoc::XmlNode> copy = root->CloneNode(true);
    if (copy)
        (void)copy->Xml();

    // What the DOM writes, it reads back with the same text content, and
    // after one round (which merges CDATA sections that dropped blanks had
    // separated) it reads back unchanged.
    std::wstring written = document->Xml();
    kvoc::XmlPtr<kvoc::XmlDocument> reread = kvoc::XmlDocument::Create();
    if (reread->LoadXml(written) != S_OK || reread->TextContent() != document->TextContent())
        std::abort();
    std::wstring settled = reread->Xml();
    kvoc::XmlPtr<kvoc::XmlDocument> again = kvoc::XmlDocument::Create();
    if (again->LoadXml(settled) != S_OK || again->Xml() != settled)
        std::abort();

    // A copy of the whole document reads as the document does (its text may
    // differ: attribute values are copied expanded).
    kvoc::XmlPtr<kvoc::XmlNode> twin = document->CloneNode(true);
    if (!twin || twin->TextContent() != document->TextContent() ||
        static_cast<kvoc::XmlDocument*>(twin.get())->DocumentElement()->Attributes() !=
            root->Attributes())
        std::abort();

    // An element's text stands alone; so does a copy in a document without
    // the source's declarations.
    if (kvoc::XmlDocument::Create()->LoadXml(root->Xml()) != S_OK)
        std::abort();
    kvoc::XmlPtr<kvoc::XmlDocument> other = kvoc::XmlDocument::Create();
    if (other->AppendChild(root.get()) != S_OK ||
        kvoc::XmlDocument::Create()->LoadXml(other->Xml()) != S_OK)
        std::abort();

    // A child copied out of its tree and appended under that copy, where
    // what it used is in scope again, keeps its names and its own text.
    for (const kvoc::XmlPtr<kvoc::XmlNode>& child : root->ChildNodes()) {
        if (child->Type() != kvoc::XmlNodeType::Element)
            continue;
        kvoc::XmlPtr<kvoc::XmlNode> detached = child->CloneNode(true);
        kvoc::XmlPtr<kvoc::XmlNode> placed;
        if (!detached || other->DocumentElement()->AppendChild(detached.get(), &placed) != S_OK ||
            !placed || placed->Name() != child->Name() || placed->Xml() != detached->Xml() ||
            kvoc::XmlDocument::Create()->LoadXml(other->Xml()) != S_OK)
            std::abort();
        break;
    }
    return 0;
}
