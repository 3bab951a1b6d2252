#include "platform/xml_stream.h"

#include "platform/text.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace kvoc {

// ---- the log -----------------------------------------------------------------------

std::uint32_t XmlEventLog::Length(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("an XML event's text is limited to 4 GB");
    return static_cast<std::uint32_t>(size);
}

const char* XmlEventLog::Append(std::string_view first, std::string_view second,
                                std::string_view third) {
    const std::size_t size = first.size() + second.size() + third.size();
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < size) {
        Block block;
        block.capacity = std::max(kBlockSize, size);
        block.bytes = std::make_unique<char[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* const at = block.bytes.get() + block.size;
    char* out = at;
    for (const std::string_view part : {first, second, third})
        out = std::copy(part.begin(), part.end(), out);
    block.size += size;
    // The text belongs to the event being added, or (an attribute) to the
    // one added last.
    block.lastEvent = added_;
    return at;
}

const char* XmlEventLog::AppendName(std::string_view prefix, std::string_view localName,
                                    std::uint32_t& length) {
    length = Length(prefix.size() + (prefix.empty() ? 0 : 1) + localName.size());
    return prefix.empty() ? Append(localName) : Append(prefix, ":", localName);
}

void XmlEventLog::PushEvent(const XmlEvent& event) {
    events_.push_back(event);
    ++added_;
}

std::string_view XmlEventLog::AddStart(std::string_view prefix, std::string_view localName,
                                       long line) {
    XmlEvent event;
    event.kind = XmlEventKind::Start;
    event.line = line;
    event.text = AppendName(prefix, localName, event.length);
    PushEvent(event);
    return Text(event);
}

void XmlEventLog::AddAttribute(std::string_view prefix, std::string_view localName,
                               std::string_view value) {
    AttributeText attribute{};
    attribute.name = AppendName(prefix, localName, attribute.nameLength);
    attribute.valueLength = Length(value.size());
    attribute.value = Append(value);
    attributes_.push_back(attribute);
    ++events_.back().attributes;
}

void XmlEventLog::AddEnd() {
    PushEvent(XmlEvent{XmlEventKind::End});
}

void XmlEventLog::AddText(std::string_view text) {
    XmlEvent event;
    event.kind = XmlEventKind::Text;
    event.length = Length(text.size());
    event.text = Append(text);
    PushEvent(event);
}

void XmlEventLog::AppendToText(std::string_view more) {
    XmlEvent& last = events_.back();
    const std::string_view before = Text(last);
    last.text = Append(before, more);
    last.length = Length(before.size() + more.size());
}

void XmlEventLog::AddInstruction(long line) {
    XmlEvent event;
    event.kind = XmlEventKind::Instruction;
    event.line = line;
    PushEvent(event);
}

XmlEventAttribute XmlEventLog::Attribute(const XmlEvent& event, std::uint32_t index) const {
    (void)event; // the event being visited: its attributes come first
    const AttributeText& attribute = attributes_[index];
    return {{attribute.name, attribute.nameLength}, {attribute.value, attribute.valueLength}};
}

XmlElement* XmlEventLog::Kept(const XmlEvent& event) const {
    if (event.kept < 0 || static_cast<std::size_t>(event.kept) >= kept_.size())
        return nullptr;
    return kept_[static_cast<std::size_t>(event.kept)].get();
}

void XmlEventLog::DropFront() {
    const XmlEvent& event = events_.front();
    attributes_.erase(attributes_.begin(), attributes_.begin() + event.attributes);
    if (event.kept >= 0 && static_cast<std::size_t>(event.kept) < kept_.size())
        kept_[static_cast<std::size_t>(event.kept)].reset();
    events_.pop_front();
    ++dropped_;
    while (!blocks_.empty() && blocks_.front().lastEvent < dropped_)
        blocks_.pop_front();
    if (events_.empty())
        Clear();
}

void XmlEventLog::SetKept(XmlPtr<XmlDocument> document, std::vector<XmlPtr<XmlElement>> kept) {
    keptDocument_ = std::move(document);
    kept_ = std::move(kept);
}

void XmlEventLog::Clear() {
    events_.clear();
    attributes_.clear();
    blocks_.clear();
    added_ = 0;
    dropped_ = 0;
    keptCount_ = 0;
    kept_.clear();
    keptDocument_.reset();
}

namespace {

std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string_view View(const xmlChar* begin, const xmlChar* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

// The index-th entry of a list of libxml2's whose entries are width
// pointers each (a namespace: prefix, URI; an attribute: local name,
// prefix, URI, value, end of value).
const xmlChar** Entry(const xmlChar** list, int index, int width) {
    return list + static_cast<std::ptrdiff_t>(index) * width;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// ---- the stream --------------------------------------------------------------------

// Where an element stands: the namespace bindings it declares (on the
// stream's stack of bindings) and whether xml:space keeps white space in it
// (1), drops it (0) or says nothing there or above (-1).
struct OpenElement {
    std::size_t bindings;
    int space;
};

struct Binding {
    const xmlChar* prefix;
    const xmlChar* uri;
};

// A stream's state, reached from each callback through the parser context.
// Inside a kept subtree (keptDepth > 0) the tree building callbacks of
// libxml2 do the work, under a holder element that declares what the
// enclosing elements bind; the holders are the children, in order, of one
// root element of the parse's document, which holds nothing else.
struct Stream {
    XmlEventLog* log = nullptr;
    const XmlKeepTest* keep = nullptr;
    bool sawDocumentType = false;
    int keptDepth = 0;
    xmlNodePtr keptRoot = nullptr;
    std::vector<OpenElement> open;
    std::vector<Binding> bindings;
    std::string text;  // character data not yet ended by other content
    std::string value; // scratch for an attribute value
    // The last event is a CDATA section's text with nothing after it: the
    // tree joins the next section to it.
    bool afterCData = false;

    static Stream& Of(void* context) {
        return *static_cast<Stream*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    int Space() const { return open.empty() ? -1 : open.back().space; }

    // The character data met since the last other content ends here: a
    // text node of the DOM, kept as it would be.
    void EndText() {
        afterCData = false;
        if (text.empty())
            return;
        if (Space() == 1 || !IsBlank(text))
            log->AddText(text);
        text.clear();
    }
};

// An attribute or declaration value as the DOM reads it. Without a document
// type only the predefined entities and character references can stand in
// a value, and libxml2 has put their characters in, but for the ampersand,
// which it leaves as "&#38;" for a tree builder to read.
std::string_view ValueText(std::string& scratch, std::string_view raw) {
    if (raw.find('&') == std::string_view::npos)
        return raw;
    scratch.clear();
    for (std::size_t i = 0; i < raw.size();) {
        if (raw.compare(i, 5, "&#38;") == 0) {
            scratch += '&';
            i += 5;
        } else {
            scratch += raw[i++];
        }
    }
    return scratch;
}

int SpaceOf(int inherited, int attributeCount, const xmlChar** attributes) {
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = Entry(attributes, i, 5);
        if (!attribute[2] || !xmlStrEqual(attribute[2], XML_XML_NAMESPACE) ||
            !xmlStrEqual(attribute[0], BAD_CAST "space"))
            continue;
        const std::string_view value = View(attribute[3], attribute[4]);
        if (value == "preserve")
            return 1;
        if (value == "default")
            return 0;
    }
    return inherited;
}

// A holder for the next kept subtree, declaring the bindings in force
// outside the kept element and its xml:space; null when memory ran out.
xmlNodePtr NewHolder(xmlParserCtxtPtr context, Stream& stream) {
    xmlDocPtr doc = context->myDoc;
    if (!doc)
        return nullptr;
    if (!stream.keptRoot) {
        stream.keptRoot = xmlNewDocNode(doc, nullptr, BAD_CAST "kept", nullptr);
        if (!stream.keptRoot)
            return nullptr;
        xmlDocSetRootElement(doc, stream.keptRoot);
    }
    xmlNodePtr holder = xmlNewDocNode(doc, nullptr, BAD_CAST "holder", nullptr);
    if (!holder)
        return nullptr;
    xmlAddChild(stream.keptRoot, holder);
    // The nearest binding of each prefix, those of the kept element itself
    // aside (it declares them). An empty default namespace undeclares the
    // default: nothing is declared for it, and nothing further out counts.
    const std::size_t outside =
        stream.open.size() > 1 ? stream.open[stream.open.size() - 2].bindings : 0;
    std::vector<const xmlChar*> seen;
    for (std::size_t i = outside; i-- > 0;) {
        const Binding& binding = stream.bindings[i];
        bool shadowed = false;
        for (const xmlChar* prefix : seen)
            shadowed = shadowed || xmlStrEqual(prefix, binding.prefix);
        if (shadowed)
            continue;
        seen.push_back(binding.prefix);
        if (binding.uri && *binding.uri && !xmlNewNs(holder, binding.uri, binding.prefix))
            return nullptr;
    }
    const int inherited = stream.open.size() > 1 ? stream.open[stream.open.size() - 2].space : -1;
    if (inherited >= 0)
        xmlNodeSetSpacePreserve(holder, inherited);
    return holder;
}

void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                  const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                  int attributeCount, int defaulted, const xmlChar** attributes) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    Stream& stream = Stream::Of(context);
    if (stream.keptDepth > 0) {
        ++stream.keptDepth;
        xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces,
                              attributeCount, defaulted, attributes);
        return;
    }
    try {
        stream.EndText();
        for (int i = 0; i < namespaceCount; ++i)
            stream.bindings.push_back({Entry(namespaces, i, 2)[0], Entry(namespaces, i, 2)[1]});
        stream.open.push_back(
            {stream.bindings.size(), SpaceOf(stream.Space(), attributeCount, attributes)});
        XmlEventLog& log = *stream.log;
        const std::string_view name =
            log.AddStart(View(prefix), View(localName), parser->input ? parser->input->line : 0);
        for (int i = 0; i < namespaceCount; ++i) {
            const std::string_view declared = View(Entry(namespaces, i, 2)[0]);
            const std::string_view value =
                ValueText(stream.value, View(Entry(namespaces, i, 2)[1]));
            if (declared.empty())
                log.AddAttribute({}, "xmlns", value);
            else
                log.AddAttribute("xmlns", declared, value);
        }
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = Entry(attributes, i, 5);
            log.AddAttribute(View(attribute[1]), View(attribute[0]),
                             ValueText(stream.value, View(attribute[3], attribute[4])));
        }
        if (!(*stream.keep)(name))
            return;
        xmlNodePtr holder = NewHolder(parser, stream);
        if (!holder || nodePush(parser, holder) < 0) {
            xmlStopParser(parser);
            parser->errNo = XML_ERR_NO_MEMORY;
            return;
        }
        log.MarkKept();
        stream.keptDepth = 1;
        xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces,
                              attributeCount, defaulted, attributes);
    } catch (const std::bad_alloc&) {
        xmlStopParser(parser);
        parser->errNo = XML_ERR_NO_MEMORY;
    }
}

void LeaveElement(Stream& stream) {
    stream.open.pop_back();
    stream.bindings.resize(stream.open.empty() ? 0 : stream.open.back().bindings);
}

void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                const xmlChar* uri) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    Stream& stream = Stream::Of(context);
    try {
        if (stream.keptDepth > 0) {
            xmlSAX2EndElementNs(context, localName, prefix, uri);
            if (--stream.keptDepth > 0)
                return;
            nodePop(parser); // the holder
        } else {
            stream.EndText();
        }
        stream.log->AddEnd();
        LeaveElement(stream);
    } catch (const std::bad_alloc&) {
        xmlStopParser(parser);
        parser->errNo = XML_ERR_NO_MEMORY;
    }
}

void Characters(void* context, const xmlChar* text, int length) {
    Stream& stream = Stream::Of(context);
    if (stream.keptDepth > 0) {
        xmlSAX2Characters(context, text, length);
        return;
    }
    stream.afterCData = false;
    try {
        stream.text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        static_cast<xmlParserCtxtPtr>(context)->errNo = XML_ERR_NO_MEMORY;
    }
}

void CData(void* context, const xmlChar* text, int length) {
    Stream& stream = Stream::Of(context);
    if (stream.keptDepth > 0) {
        xmlSAX2CDataBlock(context, text, length);
        return;
    }
    try {
        // A section right after another is one CDATA node of the tree.
        if (stream.afterCData && stream.text.empty()) {
            stream.log->AppendToText(View(text, text + length));
            return;
        }
        stream.EndText();
        stream.log->AddText(View(text, text + length));
        stream.afterCData = true;
    } catch (const std::bad_alloc&) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        static_cast<xmlParserCtxtPtr>(context)->errNo = XML_ERR_NO_MEMORY;
    }
}

void Comment(void* context, const xmlChar* text) {
    Stream& stream = Stream::Of(context);
    if (stream.keptDepth > 0) {
        xmlSAX2Comment(context, text);
        return;
    }
    try {
        stream.EndText();
    } catch (const std::bad_alloc&) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        static_cast<xmlParserCtxtPtr>(context)->errNo = XML_ERR_NO_MEMORY;
    }
}

void Instruction(void* context, const xmlChar* target, const xmlChar* data) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    Stream& stream = Stream::Of(context);
    if (stream.keptDepth > 0) {
        xmlSAX2ProcessingInstruction(context, target, data);
        return;
    }
    try {
        stream.EndText();
        stream.log->AddInstruction(parser->input ? parser->input->line : 0);
    } catch (const std::bad_alloc&) {
        xmlStopParser(parser);
        parser->errNo = XML_ERR_NO_MEMORY;
    }
}

// A document type declaration: its entities need a tree; the stream stops
// and the file is read again through the DOM.
void DocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    Stream::Of(context).sawDocumentType = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void InstallStream(xmlSAXHandler* handler) {
    handler->startElementNs = &StartElement;
    handler->endElementNs = &EndElement;
    handler->characters = &Characters;
    handler->ignorableWhitespace = &Characters;
    handler->cdataBlock = &CData;
    handler->comment = &Comment;
    handler->processingInstruction = &Instruction;
    handler->internalSubset = &DocumentType;
}

// ---- the DOM's walk ----------------------------------------------------------------

// The events of a loaded document: the walk a reader of the tree makes,
// depth first in document order, without recursion.
void LogTree(const XmlDocument& document, const XmlKeepTest& keep, XmlEventLog& log) {
    struct Frame {
        std::vector<XmlPtr<XmlNode>> children;
        std::size_t next = 0;
    };
    std::vector<XmlPtr<XmlElement>> kept;
    std::vector<Frame> stack;
    stack.push_back({document.ChildNodes()});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            if (!stack.empty())
                log.AddEnd();
            continue;
        }
        XmlPtr<XmlNode> node = std::move(top.children[top.next++]);
        switch (node->Type()) {
        case XmlNodeType::Element: {
            const std::string name = ToUtf8(node->Name());
            log.AddStart({}, name, node->Line());
            for (const XmlAttribute& attribute : node->Attributes())
                log.AddAttribute({}, ToUtf8(attribute.name), ToUtf8(attribute.value));
            if (keep(name)) {
                log.MarkKept();
                kept.emplace_back(node->AsElement());
                log.AddEnd();
                break;
            }
            std::vector<XmlPtr<XmlNode>> children = node->ChildNodes();
            stack.push_back({std::move(children)});
            break;
        }
        case XmlNodeType::Text:
        case XmlNodeType::CData:
            log.AddText(ToUtf8(node->Value().value_or(std::wstring())));
            break;
        case XmlNodeType::EntityReference:
            log.AddText(ToUtf8(node->TextContent()));
            break;
        case XmlNodeType::ProcessingInstruction:
            log.AddInstruction(node->Line());
            break;
        default:
            break;
        }
    }
    log.SetKept(XmlPtr<XmlDocument>(const_cast<XmlDocument*>(&document)), std::move(kept));
}

HRESULT ReadThroughDom(std::string_view bytes, const XmlKeepTest& keep, XmlEventLog& log,
                       XmlParseError& error) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    if (!document)
        return E_OUTOFMEMORY;
    XmlDocHolder parsed = ParseXmlBytes(bytes, error);
    const HRESULT loaded = document->LoadParsed(std::move(parsed), error);
    if (loaded != S_OK)
        return loaded;
    LogTree(*document, keep, log);
    return S_OK;
}

} // namespace

HRESULT ReadXmlEvents(std::wstring_view path, const XmlKeepTest& keep, XmlEventLog& log,
                      XmlParseError& error, std::string* bytesRead) try {
    log.Clear();
    std::string local;
    std::string& bytes = bytesRead ? *bytesRead : local;
    Stream stream;
    stream.log = &log;
    stream.keep = &keep;
    const XmlSaxHooks hooks{&InstallStream, &stream};
    XmlDocHolder parsed = ParseXmlFile(path, error, &bytes, &hooks);
    if (stream.sawDocumentType) {
        log.Clear();
        return ReadThroughDom(bytes, keep, log, error);
    }
    if (!parsed) {
        log.Clear();
        return error.code == E_OUTOFMEMORY ? E_OUTOFMEMORY : S_FALSE;
    }
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    if (!document)
        return E_OUTOFMEMORY;
    if (const HRESULT loaded = document->LoadParsed(std::move(parsed), error); loaded != S_OK)
        return loaded;
    std::vector<XmlPtr<XmlElement>> kept;
    if (XmlPtr<XmlElement> root = document->DocumentElement())
        for (const XmlPtr<XmlNode>& holder : root->ChildNodes())
            for (const XmlPtr<XmlNode>& child : holder->ChildNodes())
                if (XmlElement* element = child->AsElement())
                    kept.emplace_back(element);
    if (kept.size() != static_cast<std::size_t>(log.KeptCount())) {
        log.Clear();
        return E_OUTOFMEMORY; // a kept subtree was not built
    }
    log.SetKept(std::move(document), std::move(kept));
    return S_OK;
} catch (const std::bad_alloc&) {
    log.Clear();
    error.code = E_OUTOFMEMORY;
    return E_OUTOFMEMORY;
}

} // namespace kvoc
