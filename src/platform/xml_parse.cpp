#include "platform/xml_parse.h"

#include "platform/file_bytes.h"
#include "platform/text.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>

namespace kvoc {

namespace {

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(const xmlChar* text) {
    for (const xmlChar* p = text; p && *p; ++p)
        if (!IsXmlSpace(static_cast<char>(*p)))
            return false;
    return true;
}

// Parser messages of one parse: the first error is kept (later ones are
// usually its consequences), except that the first fatal error, which ended
// the parse, wins over errors the parser went on after (an undeclared entity
// where a DTD is not read). Warnings and namespace complaints are not errors.
struct ErrorCapture {
    bool outOfMemory = false; // an allocation failed, whatever the parser made of it
    bool have = false;
    bool fatal = false;
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;

    static void Structured(void* data, xmlErrorPtr error) {
        auto* capture = static_cast<ErrorCapture*>(data);
        if (error && error->code == XML_ERR_NO_MEMORY)
            capture->outOfMemory = true;
        if (!error || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE)
            return;
        bool fatal = error->level == XML_ERR_FATAL;
        if (capture->have && (capture->fatal || !fatal))
            return;
        capture->have = true;
        capture->fatal = fatal;
        capture->code = error->code;
        capture->line = error->line;
        capture->column = error->int2;
        capture->message = OneLine(error->message ? error->message : "");
    }
    // The message on one line: libxml2 breaks some ("... indicate encoding
    // !\nBytes: 0xFF ..."), and a diagnostic is one line. Each run of white
    // space, line breaks included, becomes one space; white space at either
    // end goes.
    static std::string OneLine(std::string_view message) {
        std::string line;
        bool pendingSpace = false;
        for (const char c : message) {
            if (IsXmlSpace(c)) {
                pendingSpace = true;
                continue;
            }
            if (pendingSpace && !line.empty())
                line += ' ';
            pendingSpace = false;
            line += c;
        }
        return line;
    }
    static void Generic(void*, const char*, ...) {}
};

xmlParserInputPtr RefuseEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// Installs the capture and a loader that reads nothing for the duration of
// one parse, and puts back whatever was installed before.
class ParseScope {
public:
    explicit ParseScope(ErrorCapture& capture)
        : structured_(xmlStructuredError), structuredContext_(xmlStructuredErrorContext),
          generic_(xmlGenericError), genericContext_(xmlGenericErrorContext),
          loader_(xmlGetExternalEntityLoader()) {
        xmlSetStructuredErrorFunc(&capture, &ErrorCapture::Structured);
        xmlSetGenericErrorFunc(nullptr, &ErrorCapture::Generic);
        xmlSetExternalEntityLoader(&RefuseEntity);
    }
    ~ParseScope() {
        xmlSetExternalEntityLoader(loader_);
        xmlSetGenericErrorFunc(genericContext_, generic_);
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlExternalEntityLoader loader_;
};

// ---- attribute counts -------------------------------------------------------------

// libxml2 2.9 compares every attribute of a start tag with every other (and
// every namespace declaration in scope with the others), so an element of
// 200,000 attributes takes minutes. A tag is refused when the parser would
// grow its tables for it beyond these (libxml2 keeps five slots per
// attribute and two per declaration, and doubles a table that is full):
// elements of 5,000 attributes fit, and one of 10,000 is stopped before its
// tag is checked.
constexpr std::size_t kMaxAttributeSlots = 50000;
constexpr std::size_t kMaxNamespaceSlots = 10240;
constexpr std::size_t kMaxAttributes = 5000;

// The most attributes any start tag of a markup text has ('=' signs outside
// quoted values), counting no further than past limit. Comments, CDATA,
// processing instructions and declarations are skipped.
std::size_t MostAttributesInATag(std::string_view text, std::size_t limit) {
    std::size_t most = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? text.size() : at + end.size();
    };
    while (most <= limit) {
        std::size_t open = text.find('<', i);
        if (open == std::string_view::npos)
            break;
        i = open + 1;
        std::string_view rest = text.substr(i);
        if (rest.starts_with("!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (rest.starts_with("?")) {
            skipPast("?>");
            continue;
        }
        bool startTag = !rest.starts_with("!") && !rest.starts_with("/");
        std::size_t count = 0;
        for (char quote = 0; i < text.size(); ++i) {
            char c = text[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++count;
            } else if (c == '>') {
                ++i;
                break;
            }
        }
        if (startTag)
            most = std::max(most, count);
    }
    return most;
}

// What one parse's guards look at and found.
struct ParseInput {
    xmlParserCtxtPtr context = nullptr;
    xmlReallocFunc realloc = nullptr; // the one in force before the parse
    bool tooManyAttributes = false;
    long refusedLine = 0;
    std::set<const xmlEntity*> scanned;

    void Refuse() {
        tooManyAttributes = true;
        refusedLine = context->input ? context->input->line : 0;
    }
};

// The parse in progress, for the entity lookup, which libxml2 calls with
// contexts of its own for entity content.
ParseInput*& CurrentInput() {
    static ParseInput* input = nullptr;
    return input;
}

// libxml2's reallocation while a parse runs: growing the parser's table of
// a tag's attributes, or of the declarations in scope, beyond the bound
// fails, which stops the parse as running out of memory would.
void* GuardedRealloc(void* block, std::size_t size) {
    ParseInput* input = CurrentInput();
    xmlParserCtxtPtr context = input->context;
    bool attributes = block && block == static_cast<void*>(context->atts) &&
                      size > kMaxAttributeSlots * sizeof(context->atts[0]);
    bool declarations = block && block == static_cast<void*>(context->nsTab) &&
                        size > kMaxNamespaceSlots * sizeof(context->nsTab[0]);
    if (attributes || declarations) {
        input->Refuse();
        return nullptr;
    }
    return input->realloc(block, size);
}

// Installs the parse's guards for its duration and puts back what was there.
class GuardScope {
public:
    explicit GuardScope(ParseInput& input) : outer_(std::exchange(CurrentInput(), &input)) {
        input.realloc = xmlRealloc;
        xmlRealloc = &GuardedRealloc;
    }
    ~GuardScope() {
        xmlRealloc = CurrentInput()->realloc;
        CurrentInput() = outer_;
    }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    ParseInput* outer_;
};

// The parser's entity lookup; an entity's content is parsed (and its tags
// checked) on its first reference, from a text of its own that the block
// reader never sees, so the tags of each internal entity are counted here.
xmlEntityPtr GuardedGetEntity(void* context, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
    ParseInput* input = CurrentInput();
    if (!entity || !input || entity->etype != XML_INTERNAL_GENERAL_ENTITY || !entity->content ||
        !input->scanned.insert(entity).second)
        return entity;
    std::string_view content(reinterpret_cast<const char*>(entity->content),
                             static_cast<std::size_t>(xmlStrlen(entity->content)));
    if (MostAttributesInATag(content, kMaxAttributes) <= kMaxAttributes)
        return entity;
    input->Refuse();
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    return nullptr;
}

// ---- attribute texts -------------------------------------------------------------

// Appends the character of a reference's body ("#10", "#x3C").
void AppendCharacter(std::string_view body, std::string& out) {
    bool hex = body.size() > 1 && body[1] == 'x';
    std::string digits(body.substr(hex ? 2 : 1));
    unsigned long code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    xmlChar bytes[8];
    int length = code <= 0x10FFFF ? xmlCopyCharMultiByte(bytes, static_cast<int>(code)) : 0;
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(length, 0)));
}

bool AppendEntity(xmlDocPtr doc, const xmlChar* name, std::string& out, int depth,
                  std::size_t limit);

// Appends a text holding references, expanded; white space becomes a space
// where the text is an entity's replacement text (spaces set).
bool AppendReferences(xmlDocPtr doc, std::string_view text, std::string& out, int depth,
                      bool spaces, std::size_t limit) {
    for (std::size_t i = 0; i < text.size() && out.size() <= limit;) {
        std::size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            out += spaces && IsXmlSpace(text[i]) ? ' ' : text[i];
            ++i;
            continue;
        }
        std::string body(text.substr(i + 1, semicolon - i - 1));
        if (body.starts_with('#'))
            AppendCharacter(body, out);
        else if (!AppendEntity(doc, reinterpret_cast<const xmlChar*>(body.c_str()), out, depth + 1,
                               limit))
            return false;
        i = semicolon + 1;
    }
    return out.size() <= limit;
}

bool AppendEntity(xmlDocPtr doc, const xmlChar* name, std::string& out, int depth,
                  std::size_t limit) {
    xmlEntityPtr entity = doc ? xmlGetDocEntity(doc, name) : nullptr;
    if (!entity || !entity->content || depth > kMaxXmlEntityDepth)
        return true;
    std::string_view content(reinterpret_cast<const char*>(entity->content));
    if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
        out += content;
        return out.size() <= limit;
    }
    if (entity->etype != XML_INTERNAL_GENERAL_ENTITY)
        return true;
    return AppendReferences(doc, content, out, depth, true, limit);
}

// libxml2 2.9 leaves a namespace declaration's value as its attribute
// reader keeps it: "&#38;" for an ampersand, "&name;" for an entity
// reference. They are expanded here, as in any other attribute value. False
// when they expand past limit bytes in all.
bool ExpandDeclarations(xmlNodePtr node, std::size_t& limit) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (!ns->href || !xmlStrchr(ns->href, '&'))
                continue;
            std::string value;
            if (!AppendReferences(node->doc, reinterpret_cast<const char*>(ns->href), value, 0,
                                  false, limit))
                return false;
            limit -= value.size();
            xmlChar* expanded = xmlStrdup(reinterpret_cast<const xmlChar*>(value.c_str()));
            if (!expanded)
                throw std::bad_alloc();
            xmlFree(const_cast<xmlChar*>(ns->href));
            ns->href = expanded;
        }
        if (!ExpandDeclarations(node->children, limit))
            return false;
    }
    return true;
}

// ---- after the parse ---------------------------------------------------------------

// Drops whitespace-only text, except where xml:space="preserve" is in force.
void StripBlankText(xmlNodePtr parent) {
    xmlNodePtr child = parent->children;
    while (child) {
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            StripBlankText(child);
        } else if (child->type == XML_TEXT_NODE && IsBlank(child->content) &&
                   xmlNodeGetSpacePreserve(parent) != 1) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

// Entity references are kept in the tree, and reading a text or an attribute
// value expands them. libxml2 2.9 bounds only the nesting of entities, not how
// often a large one is referenced, so a small file could make a text content
// of gigabytes. A parsed document is refused when its references expand to
// more than a million bytes and more than five times the size of the input.
constexpr std::size_t kAllowedExpansion = 1000000;
constexpr std::size_t kExpansionFactor = 5;

std::size_t SaturatedAdd(std::size_t a, std::size_t b) {
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

// The bytes of text that the entity references of a document expand to.
class ExpansionMeter {
public:
    explicit ExpansionMeter(xmlDocPtr doc) : doc_(doc) {}

    // The expansion of the references in a node list and its subtrees; the
    // line of the element holding the reference that passed the limit goes
    // to overflowLine.
    void References(xmlNodePtr first, long line, std::size_t limit) {
        for (xmlNodePtr node = first; node && total_ <= limit; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                total_ = SaturatedAdd(total_, Entity(node->name, 0));
                if (total_ > limit)
                    overflowLine_ = line;
            } else if (node->type == XML_ELEMENT_NODE) {
                long own = node->line ? xmlGetLineNo(node) : line;
                for (xmlAttrPtr attribute = node->properties; attribute;
                     attribute = attribute->next)
                    References(attribute->children, own, limit);
                References(node->children, own, limit);
            }
        }
    }
    std::size_t Total() const { return total_; }
    long OverflowLine() const { return overflowLine_; }

private:
    // The text an entity stands for, nested references expanded; memoised.
    std::size_t Entity(const xmlChar* name, int depth) {
        xmlEntityPtr entity = xmlGetDocEntity(doc_, name);
        if (!entity)
            return 0;
        auto known = sizes_.find(entity);
        if (known != sizes_.end())
            return known->second;
        std::size_t size =
            depth > kMaxXmlEntityDepth ? SIZE_MAX : Text(entity->children, depth + 1);
        sizes_.emplace(entity, size);
        return size;
    }
    std::size_t Text(xmlNodePtr first, int depth) {
        std::size_t size = 0;
        for (xmlNodePtr node = first; node && size < SIZE_MAX; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
                size = SaturatedAdd(size, static_cast<std::size_t>(xmlStrlen(node->content)));
            else if (node->type == XML_ENTITY_REF_NODE)
                size = SaturatedAdd(size, Entity(node->name, depth));
            else if (node->type == XML_ELEMENT_NODE) {
                // Copies expand attribute values too.
                for (xmlAttrPtr attribute = node->properties; attribute;
                     attribute = attribute->next)
                    size = SaturatedAdd(size, Text(attribute->children, depth));
                size = SaturatedAdd(size, Text(node->children, depth));
            }
        }
        return size;
    }

    xmlDocPtr doc_;
    std::map<const xmlEntity*, std::size_t> sizes_;
    std::size_t total_ = 0;
    long overflowLine_ = 0;
};

// Whether the entity references of a parsed document expand beyond the
// bound for an input of that size; line gets the place of the reference (0
// in a namespace declaration). Declaration values are expanded in place.
bool ExpandsTooFar(xmlDocPtr doc, std::size_t inputSize, long& line) {
    std::size_t limit =
        std::max(kAllowedExpansion,
                 inputSize > SIZE_MAX / kExpansionFactor ? SIZE_MAX : inputSize * kExpansionFactor);
    line = 0;
    if (!ExpandDeclarations(doc->children, limit))
        return true;
    // Without a document type declaration only the predefined entities can
    // be referenced, and the parser has put their text in place already:
    // there is no reference node to measure.
    if (doc->intSubset == nullptr && doc->extSubset == nullptr)
        return false;
    ExpansionMeter meter(doc);
    meter.References(doc->children, 0, limit);
    line = meter.OverflowLine();
    return meter.Total() > limit;
}

// Memory ran out: no place, and the reason when there is memory for it.
XmlDocHolder OutOfMemory(XmlParseError& error) noexcept {
    error.code = E_OUTOFMEMORY;
    error.line = 0;
    error.position = 0;
    try {
        error.reason = L"Memory ran out while the text was parsed";
    } catch (const std::bad_alloc&) {
        error.reason.clear();
    }
    return nullptr;
}

// ---- entities referenced in content ------------------------------------------------

// libxml2 2.9 parses an internal entity's text as content only where the
// entity is first referenced in content. One that a namespace declaration,
// an element's attribute value or a default value in the document type
// declaration refers to first is checked as an attribute value, and never
// again; only an element's attribute reader makes the content nodes that
// text contents read. Such a text holds no '<' (an attribute value refuses
// it), so it reads as character data and references; but "]]>" may stand
// in an attribute value and not in character data.
bool CanStandInContent(const xmlEntity* entity) {
    const xmlChar* text = entity->content;
    return !text || xmlStrchr(text, '<') ||
           !xmlStrstr(text, reinterpret_cast<const xmlChar*>("]]>"));
}

// Gives an entity without content nodes those of its character data and
// references; a text holding markup was parsed as content. The parser has
// checked the entities the text refers to for loops.
void GiveContentNodes(xmlDocPtr doc, xmlEntityPtr entity) {
    if (entity->children || !entity->content || xmlStrchr(entity->content, '<'))
        return;
    // As the parser reads an entity's text as content: a carriage return
    // (a character reference's, in the replacement text), alone or before
    // a line feed, is one line feed; so a written document reads back the
    // same, whichever reference came first.
    std::string text(reinterpret_cast<const char*>(entity->content));
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            text.erase(at, 1);
        else
            text[at] = '\n';
    }
    entity->children = xmlStringGetNodeList(doc, reinterpret_cast<const xmlChar*>(text.c_str()));
    entity->owner = 1;
    for (xmlNodePtr child = entity->children; child; child = child->next) {
        child->parent = reinterpret_cast<xmlNodePtr>(entity);
        entity->last = child;
    }
}

// Goes through the entity references in content, directly and through the
// content of the entities they refer to: gives each entity its content
// nodes and finds the first that cannot stand in content. Each entity is
// looked at once.
class ContentReferences {
public:
    explicit ContentReferences(xmlDocPtr doc) : doc_(doc) {}

    // Whether a node list of the document or its subtrees refers to an
    // entity that cannot stand in content; line gets the line of the
    // element holding the first such reference.
    bool FindsMisplacedReference(xmlNodePtr first, long holder, long& line) {
        for (xmlNodePtr node = first; node; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE && !EntityStands(node->name, 0)) {
                line = holder;
                return true;
            }
            if (node->type == XML_ELEMENT_NODE &&
                FindsMisplacedReference(node->children, node->line ? xmlGetLineNo(node) : holder,
                                        line))
                return true;
        }
        return false;
    }

private:
    bool EntityStands(const xmlChar* name, int depth) {
        xmlEntityPtr entity = xmlGetDocEntity(doc_, name);
        if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || depth > kMaxXmlEntityDepth ||
            !seen_.insert(entity).second)
            return true;
        GiveContentNodes(doc_, entity);
        return CanStandInContent(entity) && ContentStands(entity->children, depth + 1);
    }
    bool ContentStands(xmlNodePtr first, int depth) {
        for (xmlNodePtr node = first; node; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE && !EntityStands(node->name, depth))
                return false;
            if (node->type == XML_ELEMENT_NODE && !ContentStands(node->children, depth))
                return false;
        }
        return true;
    }

    xmlDocPtr doc_;
    std::set<const xmlEntity*> seen_;
};

// Gives the entities that content refers to the content nodes the parser
// left out. True when one of them is no well-formed content, which the
// parser let pass; line gets the line of the element holding the reference.
// Such a document is not well-formed, and its written text may not read
// back (a namespace declaration's value is written expanded).
bool RefersToMalformedEntity(xmlDocPtr doc, long& line) {
    line = 0;
    if (doc->intSubset == nullptr && doc->extSubset == nullptr)
        return false;
    return ContentReferences(doc).FindsMisplacedReference(doc->children, 0, line);
}

XmlDocHolder Fail(XmlParseError& error, int number, long line, long position, std::wstring reason) {
    error.code = MakeXmlParseFailure(number, line, position);
    error.line = line;
    error.position = position;
    error.reason = std::move(reason);
    return nullptr;
}

// Where the parser stopped at a U+0000 (which it takes for the end of the
// input): true, with its place.
bool StoppedAtNul(xmlParserCtxtPtr context, long& line, long& position) {
    xmlParserInputPtr input = context->input;
    if (!input || !input->cur || input->cur >= input->end || *input->cur != 0)
        return false;
    line = input->line;
    position = input->col;
    return true;
}

XmlDocHolder Parse(std::string_view bytes, bool fromText, XmlParseError& error,
                   const XmlSaxHooks* hooks = nullptr) {
    EnsureLibxml();
    error = XmlParseError();
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return Fail(error, XML_ERR_NO_MEMORY, 0, 0, L"The text is too long");
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(nullptr,
                                                                         &xmlFreeParserCtxt);
    ParseInput input;
    ErrorCapture capture;
    XmlDocHolder parsed;
    {
        ParseScope scope(capture);
        // Made within the scope: without memory libxml2 complains already
        // here, and would print it.
        context.reset(xmlNewParserCtxt());
        if (!context || !context->sax)
            return OutOfMemory(error);
        context->sax->getEntity = &GuardedGetEntity;
        if (hooks) {
            context->_private = hooks->user;
            hooks->install(context->sax);
        }
        input.context = context.get();
        GuardScope guard(input);
        // Safe options: no network, no DTD loading or validation, no
        // entity substitution, no "huge" limits, no recovery, no XInclude.
        int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES;
        if (fromText)
            options |= XML_PARSE_IGNORE_ENC;
        parsed.reset(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, fromText ? "UTF-8" : nullptr, options));
    }
    // The refusal of a table's growth stops the parse as running out of
    // memory does.
    if (input.tooManyAttributes)
        return Fail(error, XML_ERR_USER_STOP, input.refusedLine, 0,
                    L"An element has too many attributes or namespace declarations");
    // Whatever else the parser said then, and also when it went on: a tree
    // made without memory may lack what the text holds.
    if (capture.outOfMemory || context->errNo == XML_ERR_NO_MEMORY)
        return OutOfMemory(error);
    if (long line = 0, position = 0; StoppedAtNul(context.get(), line, position))
        return Fail(error, XML_ERR_INVALID_CHAR, line, position,
                    L"The document holds the character U+0000");
    if (!parsed || !context->wellFormed) {
        int number = capture.have ? capture.code : XML_ERR_INTERNAL_ERROR;
        return Fail(error, number, capture.line, capture.column, FromUtf8(capture.message));
    }
    // What follows allocates through libxml2 too, which complains when it
    // cannot.
    const XmlQuietScope quiet;
    StripBlankText(reinterpret_cast<xmlNodePtr>(parsed.get()));
    // First, as it gives entities the content nodes that the meter measures.
    if (long line = 0; RefersToMalformedEntity(parsed.get(), line))
        return Fail(error, XML_ERR_MISPLACED_CDATA_END, line, 0,
                    L"An entity referenced in content holds the sequence ']]>'");
    if (long line = 0; ExpandsTooFar(parsed.get(), bytes.size(), line))
        return Fail(error, XML_ERR_ENTITY_LOOP, line, 0, L"Entity references expand too far");
    return parsed;
}

int IoErrorNumber(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return XML_IO_ENOENT;
    case EACCES:
    case EPERM:
        return XML_IO_EACCES;
    case EISDIR:
        return XML_IO_EISDIR;
    default:
        return XML_IO_LOAD_ERROR;
    }
}

// The first character of a text that has no UTF-8 form; npos when none.
std::size_t FindNonCharacter(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<char32_t>(text[i]);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return i;
    }
    return std::wstring_view::npos;
}

} // namespace

void EnsureLibxml() {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

bool AppendAttributeEntity(_xmlDoc* doc, const unsigned char* name, std::string& out,
                           std::size_t limit) {
    return AppendEntity(doc, name, out, 0, limit);
}

void XmlDocFree::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

HRESULT MakeXmlParseFailure(int errorNumber, long line, long position) {
    auto clip = [](long value) { return static_cast<unsigned>(std::clamp(value, 0L, 255L)); };
    return static_cast<HRESULT>(0xA0000000u |
                                ((static_cast<unsigned>(errorNumber) & 0x1FFFu) << 16) |
                                (clip(line) << 8) | clip(position));
}

bool IsXmlParseFailure(HRESULT code) {
    return (static_cast<std::uint32_t>(code) & 0xE0000000u) == 0xA0000000u;
}

int XmlParseErrorNumber(HRESULT code) {
    return IsXmlParseFailure(code)
               ? static_cast<int>((static_cast<std::uint32_t>(code) >> 16) & 0x1FFFu)
               : 0;
}

XmlDocHolder ParseXmlBytes(std::string_view bytes, XmlParseError& error) {
    try {
        return Parse(bytes, false, error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(error);
    }
}

XmlDocHolder ParseXmlText(std::wstring_view text, XmlParseError& error) try {
    if (std::size_t bad = FindNonCharacter(text); bad != std::wstring_view::npos) {
        error = XmlParseError();
        std::wstring_view before = text.substr(0, bad);
        std::size_t lineStart = before.rfind(L'\n');
        long line = 1 + static_cast<long>(std::count(before.begin(), before.end(), L'\n'));
        long position =
            static_cast<long>(lineStart == std::wstring_view::npos ? bad + 1 : bad - lineStart);
        return Fail(error, XML_ERR_INVALID_CHAR, line, position,
                    L"The text holds a code that is no Unicode character");
    }
    return Parse(ToUtf8(text), true, error);
} catch (const std::bad_alloc&) {
    return OutOfMemory(error);
}

XmlDocHolder ParseXmlFile(std::wstring_view path, XmlParseError& error, std::string* bytesRead,
                          const XmlSaxHooks* hooks) {
    std::string local;
    std::string& bytes = bytesRead ? *bytesRead : local;
    bytes.clear();
    try {
        if (std::error_code read = ReadWholeFile(path, bytes)) {
            bytes.clear();
            error = XmlParseError();
            return Fail(error, IoErrorNumber(read.value()), 0, 0,
                        L"The file cannot be read: " + FromUtf8(read.message()));
        }
        return Parse(bytes, false, error, hooks);
    } catch (const std::bad_alloc&) {
        // The bytes read so far are no text the content was parsed from.
        std::string().swap(bytes);
        return OutOfMemory(error);
    }
}

struct XmlQuietScope::Saved {
    ErrorCapture ignored;
    ParseScope scope{ignored};
};

XmlQuietScope::XmlQuietScope() : saved_(std::make_unique<Saved>()) {}
XmlQuietScope::~XmlQuietScope() = default;

} // namespace kvoc
