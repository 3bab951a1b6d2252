#include "platform/xml_dom.h"

#include "platform/file_bytes.h"
#include "platform/os_services.h"
#include "platform/text.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

namespace kvoc {

namespace {

const xmlChar* X(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}
const char* C(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

std::wstring Wide(const xmlChar* text) {
    return text ? FromUtf8(C(text)) : std::wstring();
}

// Takes over a string libxml2 allocated.
std::wstring TakeWide(xmlChar* text) {
    std::wstring result = Wide(text);
    xmlFree(text);
    return result;
}

HRESULT FromErrno(int error) {
    if (error == ENOMEM)
        return E_OUTOFMEMORY;
    return MakeFailure(7, ErrorCodeFromErrno(error ? error : EIO));
}

bool IsXmlDeclaration(const xmlNode* node) {
    return node->type == XML_PI_NODE && xmlStrEqual(node->name, BAD_CAST "xml");
}

// Whether every character may appear in an XML 1.0 document: text that
// holds others would be written into a file that cannot be read back.
bool IsXmlText(std::wstring_view text) {
    for (wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                       (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

bool IsReservedTarget(std::wstring_view target) {
    return target.size() == 3 && EqualsNoCase(target, L"xml");
}

bool IsNamespaceDeclarationName(std::wstring_view name) {
    return name == L"xmlns" || name.starts_with(L"xmlns:");
}

// Splits a qualified name at its first colon: {prefix, local}; no prefix
// gives an empty prefix.
std::pair<std::string, std::string> SplitQName(const std::string& name) {
    auto colon = name.find(':');
    if (colon == std::string::npos)
        return {std::string(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

std::string QualifiedName(const xmlChar* name, const xmlNs* ns) {
    std::string result;
    if (ns && ns->prefix) {
        result = C(ns->prefix);
        result += ':';
    }
    result += C(name);
    return result;
}

// Appends a child without libxml2's merging of adjacent text nodes (which
// would free a node a handle may still refer to) and without its namespace
// handling (FixNamespaces does ours).
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

// The declaration of a prefix (nullptr: the default namespace) that an
// element itself makes; nullptr when it makes none.
xmlNsPtr DeclarationOn(xmlNodePtr element, const xmlChar* prefix) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        if (xmlStrEqual(ns->prefix, prefix))
            return ns;
    return nullptr;
}

bool DeclaresOn(xmlNodePtr element, const xmlChar* prefix) {
    return DeclarationOn(element, prefix) != nullptr;
}

// The declaration of a prefix in scope at a node, its own declarations
// included; nullptr when none.
xmlNsPtr FindDeclaration(xmlNodePtr node, const xmlChar* prefix) {
    for (xmlNodePtr n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        if (xmlNsPtr ns = DeclarationOn(n, prefix))
            return ns;
    return nullptr;
}

// A declaration in scope at a node that binds a prefix (not the default
// namespace) to the namespace, not masked by a nearer one; nullptr when none.
xmlNsPtr FindPrefixFor(xmlNodePtr node, const xmlChar* href) {
    for (xmlNodePtr n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            if (ns->prefix && xmlStrEqual(ns->href, href) &&
                FindDeclaration(node, ns->prefix) == ns)
                return ns;
    return nullptr;
}

// The declarations the DOM makes itself, for a node that uses a namespace
// declared out of its reach (a copy out of its tree, a node moved), carry
// this mark, and so do their copies. Declarations read from a text or asked
// for never do: they stay as written.
char madeDeclarationMark;

xmlNsPtr MarkMade(xmlNsPtr ns) {
    if (ns)
        ns->_private = &madeDeclarationMark;
    return ns;
}

bool IsMade(const xmlNs* ns) {
    return ns->_private == &madeDeclarationMark;
}

// Points every reference to from in a subtree at to.
void Retarget(xmlNodePtr node, const xmlNs* from, xmlNsPtr to) {
    if (node->type != XML_ELEMENT_NODE)
        return;
    if (node->ns == from)
        node->ns = to;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        if (attribute->ns == from)
            attribute->ns = to;
    for (xmlNodePtr child = node->children; child; child = child->next)
        Retarget(child, from, to);
}

// Drops the declarations the DOM made on an element (IsMade) that repeat the
// one in scope at its parent (the same prefix for the same namespace), and
// points what used them at the one in scope.
void DropRepeatedDeclarationsOn(xmlNodePtr element) {
    xmlNodePtr parent = element->parent;
    if (element->type != XML_ELEMENT_NODE || !parent || parent->type != XML_ELEMENT_NODE)
        return;
    for (xmlNsPtr* link = &element->nsDef; *link;) {
        xmlNsPtr own = *link;
        xmlNsPtr inScope = FindDeclaration(parent, own->prefix);
        if (!IsMade(own) || !inScope || !xmlStrEqual(inScope->href, own->href)) {
            link = &own->next;
            continue;
        }
        *link = own->next;
        Retarget(element, own, inScope);
        xmlFreeNs(own);
    }
}

// The node after node in document order within top's subtree, the content
// of an entity reference (its entity's declaration) left out; nullptr after
// the last.
xmlNodePtr NextBelow(xmlNodePtr top, xmlNodePtr node) {
    if (node->type == XML_ELEMENT_NODE && node->children)
        return node->children;
    while (node != top && !node->next)
        node = node->parent;
    return node == top ? nullptr : node->next;
}

// Drops the repeated declarations the DOM made (DropRepeatedDeclarationsOn)
// on a node just put in a new place and on every element below it, top
// down. A copy made out of its tree declares what it used there on the
// highest element of the copy that used it, not always its top (a hint whose
// own attributes use no prefix, its nested elements the container's); put
// where the same bindings hold, it would otherwise say them again in every
// file it is saved in.
void DropRepeatedDeclarations(xmlNodePtr top) {
    for (xmlNodePtr node = top; node; node = NextBelow(top, node))
        DropRepeatedDeclarationsOn(node);
}

// The attribute of that local name in that namespace (nullptr: in none).
xmlAttrPtr FindProperty(xmlNodePtr element, const xmlChar* local, const xmlChar* href) {
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        if (xmlStrEqual(attribute->name, local) &&
            (href ? attribute->ns && xmlStrEqual(attribute->ns->href, href) : !attribute->ns))
            return attribute;
    return nullptr;
}

// The attribute of that qualified name as written; nullptr when none.
xmlAttrPtr FindQualified(xmlNodePtr element, const std::string& name) {
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        if (QualifiedName(attribute->name, attribute->ns) == name)
            return attribute;
    return nullptr;
}

bool IsXmlPrefix(const xmlNs* ns) {
    return ns && xmlStrEqual(ns->prefix, BAD_CAST "xml");
}

// ---- attribute values --------------------------------------------------------------

// An attribute's value as UTF-8, its entity references expanded. The text
// the parser made of the value as written is normalised already.
std::string AttributeValue(const xmlAttr* attribute) {
    std::string value;
    for (const xmlNode* child = attribute->children; child; child = child->next) {
        if (child->type == XML_ENTITY_REF_NODE)
            AppendAttributeEntity(attribute->doc, child->name, value);
        else if (child->content)
            value += C(child->content);
    }
    return value;
}

// ---- serialising ---------------------------------------------------------------------

struct OutputBuffer {
    std::string bytes;
    static int Write(void* context, const char* data, int length) {
        static_cast<OutputBuffer*>(context)->bytes.append(data, static_cast<std::size_t>(length));
        return length;
    }
    static int Close(void*) { return 0; }
};

// libxml2 writes a namespace declaration's value quoted but not escaped, so
// that "<" or "&" in it would make text that no parser reads. While one
// lives, the declarations of a subtree hold their values escaped as every
// other attribute value is; they are put back when it goes.
class EscapedDeclarations {
public:
    explicit EscapedDeclarations(xmlNodePtr top) { Visit(top); }
    ~EscapedDeclarations() {
        for (auto& [ns, href] : saved_)
            ns->href = href;
    }
    EscapedDeclarations(const EscapedDeclarations&) = delete;
    EscapedDeclarations& operator=(const EscapedDeclarations&) = delete;

private:
    void Visit(xmlNodePtr node) {
        if (node->type == XML_ELEMENT_NODE)
            for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
                Escape(ns);
        if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE)
            for (xmlNodePtr child = node->children; child; child = child->next)
                Visit(child);
    }
    void Escape(xmlNsPtr ns) {
        if (!ns->href || !std::strpbrk(C(ns->href), "&<>\"\t\n\r"))
            return;
        std::string& escaped = escaped_.emplace_back();
        for (const xmlChar* p = ns->href; *p; ++p) {
            switch (*p) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\t':
                escaped += "&#9;";
                break;
            case '\n':
                escaped += "&#10;";
                break;
            case '\r':
                escaped += "&#13;";
                break;
            default:
                escaped += static_cast<char>(*p);
            }
        }
        saved_.emplace_back(ns, ns->href);
        ns->href = X(escaped);
    }

    std::vector<std::pair<xmlNsPtr, const xmlChar*>> saved_;
    std::deque<std::string> escaped_; // stable addresses
};

// Serialises a node (a document: the whole document) in an encoding
// without the serializer's own declaration; characters the encoding lacks
// are written as character references. None on failure.
std::optional<std::string> Serialise(xmlNodePtr node, const char* encoding = "UTF-8") {
    XmlQuietScope quiet; // the serializer's messages are not printed either
    EscapedDeclarations escaped(node);
    OutputBuffer out;
    xmlSaveCtxtPtr save = xmlSaveToIO(&OutputBuffer::Write, &OutputBuffer::Close, &out, encoding,
                                      XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save)
        return std::nullopt;
    long written = node->type == XML_DOCUMENT_NODE
                       ? xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(node))
                       : xmlSaveTree(save, node);
    if (xmlSaveClose(save) < 0 || written < 0)
        return std::nullopt;
    return out.bytes;
}

// The encoding that a document's "xml" declaration names; empty without.
std::string DeclaredEncoding(xmlDocPtr doc) {
    xmlNodePtr first = doc->children;
    if (!first || !IsXmlDeclaration(first) || !first->content)
        return {};
    std::string_view data = C(first->content);
    for (std::size_t at = data.find("encoding"); at != std::string_view::npos;
         at = data.find("encoding", at + 1)) {
        std::size_t i = data.find_first_not_of(" \t\r\n", at + 8);
        if (i == std::string_view::npos || data[i] != '=')
            continue;
        i = data.find_first_not_of(" \t\r\n", i + 1);
        if (i == std::string_view::npos || (data[i] != '"' && data[i] != '\''))
            return {};
        std::size_t close = data.find(data[i], i + 1);
        return close == std::string_view::npos ? std::string()
                                               : std::string(data.substr(i + 1, close - i - 1));
    }
    return {};
}

bool IsUtf8Name(std::string_view encoding) {
    return encoding.empty() || EqualsNoCase(FromUtf8(encoding), L"UTF-8") ||
           EqualsNoCase(FromUtf8(encoding), L"UTF8");
}

// Whether every character of the texts that no character reference can
// stand in (names, comments, CDATA, processing instructions) has a form in
// the encoding.
class EncodingCheck {
public:
    explicit EncodingCheck(const std::string& encoding)
        : converter_(iconv_open(encoding.c_str(), "UTF-8")) {}
    ~EncodingCheck() {
        if (Known())
            iconv_close(converter_);
    }
    EncodingCheck(const EncodingCheck&) = delete;
    EncodingCheck& operator=(const EncodingCheck&) = delete;

    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value is (iconv_t)-1
    bool Known() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    bool Tree(xmlNodePtr node) {
        // Every kind, declarations in a doctype too, has its name here.
        bool ok = Text(node->name);
        switch (node->type) {
        case XML_COMMENT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
            ok = ok && Text(node->content);
            break;
        case XML_ELEMENT_NODE:
            ok = ok && (!node->ns || Text(node->ns->prefix));
            for (xmlNsPtr ns = node->nsDef; ns && ok; ns = ns->next)
                ok = Text(ns->prefix);
            for (xmlAttrPtr attribute = node->properties; attribute && ok;
                 attribute = attribute->next)
                ok = Text(attribute->name) && (!attribute->ns || Text(attribute->ns->prefix));
            break;
        default:
            break;
        }
        bool holds = node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
                     node->type == XML_DTD_NODE;
        for (xmlNodePtr child = holds ? node->children : nullptr; child && ok; child = child->next)
            ok = Tree(child);
        return ok;
    }

private:
    bool Text(const xmlChar* text) {
        if (!text || !*text)
            return true;
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        auto* in = const_cast<char*>(C(text));
        std::size_t left = std::strlen(in);
        char block[256];
        while (left > 0) {
            char* out = block;
            std::size_t room = sizeof block;
            if (iconv(converter_, &in, &left, &out, &room) == static_cast<std::size_t>(-1) &&
                errno != E2BIG)
                return false;
        }
        return true;
    }

    iconv_t converter_;
};

// The bytes a document is saved as: in the encoding its declaration names.
// E_INVALIDARG for an encoding that cannot be written, E_OUTOFMEMORY.
HRESULT DocumentBytes(xmlDocPtr doc, std::string& bytes) {
    std::string encoding = DeclaredEncoding(doc);
    if (!IsUtf8Name(encoding)) {
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
        if (!handler)
            return E_INVALIDARG;
        xmlCharEncCloseFunc(handler);
        EncodingCheck check(encoding);
        if (!check.Known() || !check.Tree(reinterpret_cast<xmlNodePtr>(doc)))
            return E_INVALIDARG;
    }
    std::optional<std::string> written = Serialise(
        reinterpret_cast<xmlNodePtr>(doc), IsUtf8Name(encoding) ? "UTF-8" : encoding.c_str());
    if (!written)
        return E_OUTOFMEMORY;
    bytes = std::move(*written);
    return S_OK;
}

} // namespace

// ---- internals -----------------------------------------------------------------

struct XmlDocument::Trees {
    // Node handles into each libxml2 document, its detached trees included:
    // a content that a load replaced is freed when no handle is left.
    std::unordered_map<xmlDocPtr, std::size_t> byDocument;
    // Node handles into each tree that is in no document (a node made or
    // copied and not appended, children set aside): freed when none is left.
    std::unordered_map<xmlNodePtr, std::size_t> byDetachedTree;
    // Namespaces of unprefixed namespaced attributes, one per namespace.
    std::vector<xmlNsPtr> floating;
};

namespace {

struct FreeNode {
    void operator()(xmlNodePtr node) const { xmlFreeNode(node); }
};
using NodeHolder = std::unique_ptr<xmlNode, FreeNode>;

xmlNodePtr TopOf(xmlNodePtr node) {
    while (node->parent)
        node = node->parent;
    return node;
}

bool IsDetached(xmlNodePtr top) {
    return top->type != XML_DOCUMENT_NODE;
}

// The handles on a node and its descendants (entity content and attributes
// never have one).
std::size_t HandlesIn(xmlNodePtr node) {
    std::size_t count = node->_private ? 1 : 0;
    if (node->type == XML_ELEMENT_NODE)
        for (xmlNodePtr child = node->children; child; child = child->next)
            count += HandlesIn(child);
    return count;
}

} // namespace

class XmlDomAccess {
public:
    static xmlNodePtr N(const XmlNode* node) { return static_cast<xmlNodePtr>(node->node_); }
    static xmlDocPtr D(const XmlDocument* document) {
        return static_cast<xmlDocPtr>(document->node_);
    }

    static XmlDocument* OwnerOf(xmlDocPtr doc) { return static_cast<XmlDocument*>(doc->_private); }
    static XmlDocument::Trees& TreesOf(xmlDocPtr doc) { return *OwnerOf(doc)->trees_; }

    // The one handle of a node, made on first use.
    static XmlPtr<XmlNode> Wrap(xmlNodePtr node) {
        if (!node)
            return nullptr;
        if (node->_private)
            return XmlPtr<XmlNode>(static_cast<XmlNode*>(node->_private));
        if (node->type == XML_DOCUMENT_NODE)
            return XmlPtr<XmlNode>(OwnerOf(reinterpret_cast<xmlDocPtr>(node)));
        XmlDocument* owner = OwnerOf(node->doc);
        XmlNode* handle =
            node->type == XML_ELEMENT_NODE ? new XmlElement(node, owner) : new XmlNode(node, owner);
        return XmlPtr<XmlNode>(handle);
    }

    // The handle of a node just made in no tree; the node is freed when the
    // handle cannot be made (and with the handle's last reference later).
    static XmlPtr<XmlNode> WrapNew(xmlNodePtr node) {
        NodeHolder holder(node);
        XmlPtr<XmlNode> handle = Wrap(node);
        static_cast<void>(holder.release()); // the handle owns the node now
        return handle;
    }

    // Counts a new handle on a node. Throws std::bad_alloc.
    static void HandleMade(XmlDocument* owner, xmlNodePtr node) {
        XmlDocument::Trees& trees = *owner->trees_;
        xmlNodePtr top = TopOf(node);
        ++trees.byDocument[node->doc];
        if (IsDetached(top)) {
            try {
                ++trees.byDetachedTree[top];
            } catch (...) {
                --trees.byDocument[node->doc];
                throw;
            }
        }
    }

    // Counts a handle gone, and frees the tree and the replaced content it
    // was the last to refer into.
    static void HandleGone(XmlDocument* owner, xmlNodePtr node) {
        XmlDocument::Trees& trees = *owner->trees_;
        xmlDocPtr doc = node->doc;
        xmlNodePtr top = TopOf(node);
        if (IsDetached(top))
            Drop(trees, top, 1);
        auto counted = trees.byDocument.find(doc);
        if (counted != trees.byDocument.end() && --counted->second == 0) {
            trees.byDocument.erase(counted);
            if (doc != D(owner))
                xmlFreeDoc(doc);
        }
    }

    // Takes handles off a detached tree's count, freeing it at none.
    static void Drop(XmlDocument::Trees& trees, xmlNodePtr top, std::size_t handles) {
        auto counted = trees.byDetachedTree.find(top);
        if (counted == trees.byDetachedTree.end() || (counted->second -= handles) > 0)
            return;
        trees.byDetachedTree.erase(counted);
        xmlFreeNode(top);
    }

    // Moves a node of this document last under parent, carrying the count of
    // the handles in it from its former tree to its new one.
    static void MoveInto(xmlNodePtr parent, xmlNodePtr node) {
        XmlDocument::Trees& trees = TreesOf(node->doc);
        xmlNodePtr from = TopOf(node);
        xmlNodePtr to = TopOf(parent);
        std::size_t handles = from == to ? 0 : HandlesIn(node);
        if (handles && IsDetached(to))
            trees.byDetachedTree[to] += handles;
        xmlUnlinkNode(node);
        LinkLast(parent, node);
        if (!handles || !IsDetached(from))
            return;
        if (from == node)
            trees.byDetachedTree.erase(node);
        else
            Drop(trees, from, handles);
    }

    // Takes a node just unlinked from the tree whose top is given out of it:
    // freed at once when no handle refers into it, else a detached tree.
    static void SetAside(xmlNodePtr formerTop, xmlNodePtr node) {
        std::size_t handles = HandlesIn(node);
        if (!handles) {
            xmlFreeNode(node);
            return;
        }
        XmlDocument::Trees& trees = TreesOf(node->doc);
        trees.byDetachedTree[node] = handles;
        if (IsDetached(formerTop))
            trees.byDetachedTree[formerTop] -= handles; // the caller's handle stays there
    }

    // The document's namespace record for unprefixed attributes in a
    // namespace: never declared, written without a prefix until a
    // declaration in scope gives one (FixNamespaces).
    static xmlNsPtr Floating(xmlDocPtr doc, const xmlChar* href) {
        auto& floating = TreesOf(doc).floating;
        for (xmlNsPtr item : floating)
            if (xmlStrEqual(item->href, href))
                return item;
        floating.reserve(floating.size() + 1);
        xmlNsPtr ns = xmlNewNs(nullptr, href, nullptr);
        if (ns)
            floating.push_back(ns);
        return ns;
    }

    static bool IsFloating(xmlDocPtr doc, const xmlNs* ns) {
        XmlDocument* owner = OwnerOf(doc);
        return owner && std::find(owner->trees_->floating.begin(), owner->trees_->floating.end(),
                                  ns) != owner->trees_->floating.end();
    }

    // A declaration in scope at the element for the prefix and namespace,
    // declared on the element when none is; a prefix the element declares
    // already for another namespace gets a fresh one. nullptr without memory.
    static xmlNsPtr Bind(xmlNodePtr element, const xmlChar* prefix, const xmlChar* href) {
        xmlNsPtr found = FindDeclaration(element, prefix);
        if (found && xmlStrEqual(found->href, href))
            return found;
        if (!DeclaresOn(element, prefix))
            return MarkMade(xmlNewNs(element, href, prefix));
        for (int i = 0;; ++i) {
            std::string fresh = "ns" + std::to_string(i);
            xmlNsPtr other = FindDeclaration(element, X(fresh));
            if (other && xmlStrEqual(other->href, href))
                return other;
            if (!DeclaresOn(element, X(fresh)))
                return MarkMade(xmlNewNs(element, href, X(fresh)));
        }
    }

    static void FixReference(xmlNodePtr element, xmlNsPtr& ns, bool attribute) {
        if (!ns || IsXmlPrefix(ns))
            return;
        if (attribute && IsFloating(element->doc, ns)) {
            if (xmlNsPtr prefixed = FindPrefixFor(element, ns->href))
                ns = prefixed;
            return;
        }
        if (xmlNsPtr bound = Bind(element, ns->prefix, ns->href))
            ns = bound;
    }

    // Makes the namespaces of a subtree that has just been put in a new
    // place right there: references to declarations now out of scope are
    // declared again, unprefixed namespaced attributes take a prefix that is
    // in scope, and an element in no namespace under a default namespace
    // undeclares it.
    static void FixNamespaces(xmlNodePtr element) {
        if (element->type != XML_ELEMENT_NODE)
            return;
        if (!element->ns) {
            xmlNsPtr inherited = element->parent && element->parent->type == XML_ELEMENT_NODE
                                     ? FindDeclaration(element->parent, nullptr)
                                     : nullptr;
            if (inherited && inherited->href && *inherited->href && !DeclaresOn(element, nullptr) &&
                !xmlStrchr(element->name, ':'))
                xmlNewNs(element, BAD_CAST "", nullptr);
        }
        FixReference(element, element->ns, false);
        for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
            FixReference(element, attribute->ns, true);
        for (xmlNodePtr child = element->children; child; child = child->next)
            FixNamespaces(child);
    }

    // A copy of a node made in the target document, in no tree; nullptr for a
    // doctype or without memory. Namespaces the copy uses but does not
    // declare are declared on it.
    static xmlNodePtr Copy(xmlNodePtr source, xmlDocPtr target, bool deep) {
        switch (source->type) {
        case XML_ELEMENT_NODE:
            return CopyElement(source, target, deep);
        case XML_TEXT_NODE:
            return xmlNewDocText(target, source->content);
        case XML_CDATA_SECTION_NODE:
            return xmlNewCDataBlock(target, source->content, xmlStrlen(source->content));
        case XML_COMMENT_NODE:
            return xmlNewDocComment(target, source->content);
        case XML_PI_NODE:
            return xmlNewDocPI(target, source->name, source->content);
        case XML_ENTITY_REF_NODE:
            return xmlNewReference(target, source->name);
        default:
            return nullptr;
        }
    }

    static xmlNsPtr CopyReference(xmlNodePtr source, const xmlNs* ns, xmlNodePtr copy,
                                  xmlDocPtr target) {
        if (!ns)
            return nullptr;
        if (IsXmlPrefix(ns))
            return xmlSearchNs(target, copy, BAD_CAST "xml");
        if (IsFloating(source->doc, ns))
            // A scratch document (no handle) borrows the source's record.
            return OwnerOf(target) ? Floating(target, ns->href) : const_cast<xmlNsPtr>(ns);
        // The copy's own declarations came first; bind the rest on it.
        for (xmlNsPtr own = copy->nsDef; own; own = own->next)
            if (xmlStrEqual(own->prefix, ns->prefix) && xmlStrEqual(own->href, ns->href))
                return own;
        return Bind(copy, ns->prefix, ns->href);
    }

    // The copy goes last under parent, when given, before its namespaces
    // are bound: declarations in scope there are then used, not repeated.
    static xmlNodePtr CopyElement(xmlNodePtr source, xmlDocPtr target, bool deep,
                                  xmlNodePtr parent = nullptr) {
        xmlNodePtr copy = xmlNewDocNode(target, nullptr, source->name, nullptr);
        if (!copy)
            return nullptr;
        copy->line = 0;
        if (parent)
            LinkLast(parent, copy);
        bool ok = true;
        for (xmlNsPtr ns = source->nsDef; ns && ok; ns = ns->next) {
            xmlNsPtr own = xmlNewNs(copy, ns->href, ns->prefix);
            ok = own != nullptr;
            if (ok && IsMade(ns))
                MarkMade(own);
        }
        if (ok && source->ns) {
            copy->ns = CopyReference(source, source->ns, copy, target);
            ok = copy->ns != nullptr;
        }
        for (xmlAttrPtr attribute = source->properties; attribute && ok;
             attribute = attribute->next) {
            xmlNsPtr ns = CopyReference(source, attribute->ns, copy, target);
            std::string value = AttributeValue(attribute);
            ok = (!attribute->ns || ns) &&
                 xmlSetNsProp(copy, ns, attribute->name, X(value)) != nullptr;
        }
        for (xmlNodePtr child = deep ? source->children : nullptr; child && ok; child = child->next)
            ok = CopyInto(copy, child, target);
        if (!ok) {
            if (parent)
                xmlUnlinkNode(copy);
            xmlFreeNode(copy);
            return nullptr;
        }
        return copy;
    }

    // Whether the target document declares the entity that a reference in
    // the source document names, with the same content, so that a copy of
    // the reference means there what it meant in the source.
    static bool Resolves(xmlDocPtr target, xmlDocPtr source, const xmlChar* name) {
        xmlEntityPtr there = xmlGetDocEntity(target, name);
        xmlEntityPtr own = source ? xmlGetDocEntity(source, name) : nullptr;
        return there && (there == own || (own && there->etype == own->etype &&
                                          xmlStrEqual(there->content, own->content)));
    }

    // Appends to parent a deep copy of a node made in the target document.
    // A reference to an entity that the target does not declare would
    // dangle there (and make a saved file unreadable): copies of the
    // entity's content take its place; an entity whose content was never
    // read (an external one) leaves nothing. False without memory.
    static bool CopyInto(xmlNodePtr parent, xmlNodePtr node, xmlDocPtr target, int depth = 0) {
        if (node->type == XML_ENTITY_REF_NODE && !Resolves(target, node->doc, node->name)) {
            xmlEntityPtr entity = node->doc ? xmlGetDocEntity(node->doc, node->name) : nullptr;
            if (!entity)
                return true;
            if (depth > kMaxXmlEntityDepth)
                return false;
            for (xmlNodePtr child = entity->children; child; child = child->next)
                if (!CopyInto(parent, child, target, depth + 1))
                    return false;
            return true;
        }
        if (node->type == XML_ELEMENT_NODE)
            return CopyElement(node, target, true, parent) != nullptr;
        xmlNodePtr copy = Copy(node, target, true);
        if (!copy)
            return false;
        LinkLast(parent, copy);
        return true;
    }

    // libxml2 copies a DTD's entity declarations without the content it
    // parsed from them, which text contents and copies expand: the content
    // is copied over. False without memory.
    static bool CopyEntityContent(xmlDtdPtr source, xmlDocPtr target) {
        for (xmlNodePtr declaration = source->children; declaration;
             declaration = declaration->next) {
            if (declaration->type != XML_ENTITY_DECL)
                continue;
            auto* from = reinterpret_cast<xmlEntityPtr>(declaration);
            xmlEntityPtr to = xmlGetDocEntity(target, from->name);
            if (!from->children || !to || to == from || to->children)
                continue;
            to->owner = 1; // freed with the declaration
            for (xmlNodePtr child = from->children; child; child = child->next)
                if (!CopyInto(reinterpret_cast<xmlNodePtr>(to), child, target))
                    return false;
        }
        return true;
    }

    // Declares in the target document the entity that a reference of
    // another document names, with copies of its content, so that a copy of
    // the reference means there what it meant in its own document. True
    // also when the source declares no such entity (the copy then refers to
    // nothing, as the reference did); false without memory.
    static bool DeclareEntityOf(xmlNodePtr reference, xmlDocPtr target) {
        xmlDocPtr source = reference->doc;
        xmlEntityPtr from = source ? xmlGetDocEntity(source, reference->name) : nullptr;
        // A document's entities are declared in its internal subset (an
        // external one is never read), which always has a name.
        xmlDtdPtr subset = source ? source->intSubset : nullptr;
        if (!from || from->etype == XML_INTERNAL_PREDEFINED_ENTITY || !subset || !subset->name)
            return true;
        if (!target->intSubset && !xmlCreateIntSubset(target, subset->name, nullptr, nullptr))
            return false;
        xmlEntityPtr to = xmlAddDocEntity(target, from->name, from->etype, from->ExternalID,
                                          from->SystemID, from->content);
        if (!to)
            return false;
        to->owner = 1; // the content is freed with the declaration
        for (xmlNodePtr child = from->children; child; child = child->next)
            if (!CopyInto(reinterpret_cast<xmlNodePtr>(to), child, target))
                return false;
        return true;
    }

    static bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
        for (xmlNodePtr n = node; n; n = n->parent)
            if (n == candidate)
                return true;
        return false;
    }

    static bool HasElementChild(xmlNodePtr parent, xmlNodePtr except) {
        for (xmlNodePtr child = parent->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && child != except)
                return true;
        return false;
    }

    // Whether a node of that kind may go last under the parent.
    static HRESULT CheckPlacement(xmlNodePtr parent, xmlNodePtr child) {
        switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
            break;
        default:
            return E_INVALIDARG;
        }
        if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE)
            return E_FAIL;
        if (IsXmlDeclaration(child) && (parent->type != XML_DOCUMENT_NODE || parent->children))
            return E_INVALIDARG;
        if (parent->type != XML_DOCUMENT_NODE)
            return S_OK;
        bool isText = child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
                      child->type == XML_ENTITY_REF_NODE;
        if (isText || (child->type == XML_ELEMENT_NODE && HasElementChild(parent, child)))
            return E_INVALIDARG;
        return S_OK;
    }

    static XmlPtr<XmlElement> ElementHandle(xmlNodePtr node) {
        return XmlPtr<XmlElement>(static_cast<XmlElement*>(Wrap(node).get()));
    }
    static XmlPtr<XmlElement> NewElementHandle(xmlNodePtr node) {
        return XmlPtr<XmlElement>(static_cast<XmlElement*>(WrapNew(node).get()));
    }

    // Puts the parse's tree in place of the content, or an empty one after a
    // failed parse: S_OK, S_FALSE, E_OUTOFMEMORY.
    static HRESULT Loaded(XmlDocument* document, XmlDocHolder parsed) {
        if (document->parseError_.code == E_OUTOFMEMORY)
            return E_OUTOFMEMORY;
        HRESULT result = parsed ? S_OK : S_FALSE;
        if (!parsed)
            parsed.reset(xmlNewDoc(BAD_CAST "1.0"));
        if (!parsed)
            return E_OUTOFMEMORY;
        parsed->_private = document;
        xmlDocPtr old = D(document);
        document->node_ = parsed.release();
        // Handles into the old content keep it until the last goes.
        if (!document->trees_->byDocument.contains(old))
            xmlFreeDoc(old);
        return result;
    }
};

using Access = XmlDomAccess;

// ---- XmlNode -------------------------------------------------------------------

XmlNode::XmlNode(void* node, XmlDocument* owner) : node_(node), owner_(owner) {
    if (owner_)
        Access::HandleMade(owner_, static_cast<xmlNodePtr>(node));
    static_cast<xmlNodePtr>(node)->_private = this;
    if (owner_)
        owner_->AddRef();
}

XmlNode::~XmlNode() {
    if (!node_)
        return;
    static_cast<xmlNodePtr>(node_)->_private = nullptr;
    if (owner_) {
        Access::HandleGone(owner_, static_cast<xmlNodePtr>(node_));
        owner_->Release();
    }
}

ULONG XmlNode::AddRef() {
    return ++references_;
}

ULONG XmlNode::Release() {
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

XmlNodeType XmlNode::Type() const {
    switch (Access::N(this)->type) {
    case XML_ELEMENT_NODE:
        return XmlNodeType::Element;
    case XML_TEXT_NODE:
        return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return XmlNodeType::CData;
    case XML_ENTITY_REF_NODE:
        return XmlNodeType::EntityReference;
    case XML_PI_NODE:
        return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
        return XmlNodeType::Document;
    default:
        return XmlNodeType::DocumentType;
    }
}

std::wstring XmlNode::Name() const {
    xmlNodePtr node = Access::N(this);
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return FromUtf8(QualifiedName(node->name, node->ns));
    case XML_TEXT_NODE:
        return L"#text";
    case XML_CDATA_SECTION_NODE:
        return L"#cdata-section";
    case XML_COMMENT_NODE:
        return L"#comment";
    case XML_DOCUMENT_NODE:
        return L"#document";
    default:
        return Wide(node->name);
    }
}

std::optional<std::wstring> XmlNode::Value() const {
    xmlNodePtr node = Access::N(this);
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return Wide(node->content);
    default:
        return std::nullopt;
    }
}

HRESULT XmlNode::GetValue(VARIANT* value) const {
    if (!value)
        return E_POINTER;
    value->vt = VT_EMPTY;
    std::optional<std::wstring> text = Value();
    if (!text) {
        value->vt = VT_NULL;
        return S_OK;
    }
    BSTR copy = kvoc::NewBstr(*text);
    if (!copy)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
}

std::wstring XmlNode::TextContent() const {
    xmlNodePtr node = Access::N(this);
    if (node->type == XML_DOCUMENT_NODE) {
        XmlPtr<XmlElement> root = static_cast<const XmlDocument*>(this)->DocumentElement();
        return root ? root->TextContent() : std::wstring();
    }
    return TakeWide(xmlNodeGetContent(node));
}

HRESULT XmlNode::SetTextContent(std::wstring_view text) {
    xmlNodePtr node = Access::N(this);
    if (!IsXmlText(text))
        return E_INVALIDARG;
    std::string bytes = ToUtf8(text);
    switch (node->type) {
    case XML_COMMENT_NODE:
        if (bytes.find("--") != std::string::npos || bytes.ends_with('-'))
            return E_INVALIDARG;
        xmlNodeSetContent(node, X(bytes));
        return S_OK;
    case XML_PI_NODE:
        if (bytes.find("?>") != std::string::npos)
            return E_INVALIDARG;
        xmlNodeSetContent(node, X(bytes));
        return S_OK;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        // Literal content: these kinds hold no markup.
        xmlNodeSetContent(node, X(bytes));
        return S_OK;
    case XML_ELEMENT_NODE:
        break;
    default:
        return E_FAIL;
    }
    xmlNodePtr replacement = nullptr;
    if (!bytes.empty() && !(replacement = xmlNewDocText(node->doc, X(bytes))))
        return E_OUTOFMEMORY;
    // Former children may still have handles: those are set aside.
    xmlNodePtr top = TopOf(node);
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        Access::SetAside(top, child);
    }
    if (replacement)
        LinkLast(node, replacement);
    return S_OK;
}

std::vector<XmlAttribute> XmlNode::Attributes() const {
    std::vector<XmlAttribute> result;
    xmlNodePtr node = Access::N(this);
    if (node->type != XML_ELEMENT_NODE)
        return result;
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
        result.push_back({ns->prefix ? L"xmlns:" + Wide(ns->prefix) : L"xmlns", Wide(ns->href)});
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        result.push_back({FromUtf8(QualifiedName(attribute->name, attribute->ns)),
                          FromUtf8(AttributeValue(attribute))});
    return result;
}

std::optional<std::wstring> XmlNode::GetAttribute(std::wstring_view qualifiedName) const {
    xmlNodePtr node = Access::N(this);
    if (node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    std::string name = ToUtf8(qualifiedName);
    if (IsNamespaceDeclarationName(qualifiedName)) {
        const xmlChar* prefix = name.size() > 6 ? X(name) + 6 : nullptr;
        if (xmlNsPtr ns = DeclarationOn(node, prefix))
            return Wide(ns->href);
        return std::nullopt;
    }
    if (xmlAttrPtr attribute = FindQualified(node, name))
        return FromUtf8(AttributeValue(attribute));
    return std::nullopt;
}

std::vector<XmlPtr<XmlNode>> XmlNode::ChildNodes() const {
    std::vector<XmlPtr<XmlNode>> result;
    xmlNodePtr node = Access::N(this);
    // An entity reference's libxml2 children are the entity's declaration.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE)
        return result;
    for (xmlNodePtr child = node->children; child; child = child->next)
        result.push_back(Access::Wrap(child));
    return result;
}

HRESULT XmlNode::AppendChild(XmlNode* child, XmlPtr<XmlNode>* appended) {
    if (appended)
        appended->reset();
    if (!child)
        return E_INVALIDARG;
    xmlNodePtr parent = Access::N(this);
    xmlNodePtr node = Access::N(child);
    xmlDocPtr doc =
        parent->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(parent) : parent->doc;
    if (HRESULT placement = Access::CheckPlacement(parent, node); FAILED(placement))
        return placement;
    if (node->doc == doc) {
        if (Access::IsAncestorOrSelf(node, parent))
            return E_INVALIDARG;
        Access::MoveInto(parent, node);
        Access::FixNamespaces(node);
        if (appended)
            *appended = Access::Wrap(node);
        return S_OK;
    }
    // The copy of an entity reference may be several nodes (the entity's
    // content): it is made aside and then moved in.
    std::unique_ptr<xmlNode, decltype(&xmlFreeNode)> holder(
        xmlNewDocNode(doc, nullptr, BAD_CAST "copy", nullptr), &xmlFreeNode);
    if (!holder || !Access::CopyInto(holder.get(), node, doc))
        return E_OUTOFMEMORY;
    while (xmlNodePtr copy = holder->children) {
        xmlUnlinkNode(copy);
        LinkLast(parent, copy);
        Access::FixNamespaces(copy);
        DropRepeatedDeclarations(copy);
        if (appended && !*appended)
            *appended = Access::Wrap(copy);
    }
    return S_OK;
}

XmlPtr<XmlNode> XmlNode::CloneNode(bool deep) const {
    xmlNodePtr node = Access::N(this);
    if (node->type == XML_DOCUMENT_NODE) {
        XmlPtr<XmlDocument> copy = XmlDocument::Create();
        if (!copy || !deep)
            return copy;
        xmlDocPtr target = Access::D(copy.get());
        auto* top = reinterpret_cast<xmlNodePtr>(target);
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_DTD_NODE) {
                if (!Access::CopyInto(top, child, target))
                    return nullptr;
                continue;
            }
            auto* source = reinterpret_cast<xmlDtdPtr>(child);
            xmlDtdPtr dtd = xmlCopyDtd(source);
            if (!dtd)
                return nullptr;
            dtd->doc = target;
            target->intSubset = dtd;
            LinkLast(top, reinterpret_cast<xmlNodePtr>(dtd));
            if (!Access::CopyEntityContent(source, target))
                return nullptr;
        }
        return copy;
    }
    xmlNodePtr copy = Access::Copy(node, node->doc, deep);
    return copy ? Access::WrapNew(copy) : nullptr;
}

XmlPtr<XmlNode> XmlNode::CloneIntoNewDocument() const {
    xmlNodePtr node = Access::N(this);
    if (node->type == XML_DOCUMENT_NODE)
        return CloneNode(true);
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    if (!document)
        return nullptr;
    xmlDocPtr target = Access::D(document.get());
    if (node->type == XML_ENTITY_REF_NODE && !Access::DeclareEntityOf(node, target))
        return nullptr;
    // The copy's handle holds the new document from here on.
    xmlNodePtr copy = Access::Copy(node, target, true);
    return copy ? Access::WrapNew(copy) : nullptr;
}

std::wstring XmlNode::Xml() const {
    xmlNodePtr node = Access::N(this);
    if (node->type != XML_ELEMENT_NODE)
        return FromUtf8(Serialise(node).value_or(std::string()));
    // Serialise a copy in a scratch document, so that the declarations the
    // element uses from its ancestors are written on it, and its entity
    // references (which the text carries no declaration for) are expanded.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> scratch(xmlNewDoc(BAD_CAST "1.0"), &xmlFreeDoc);
    if (!scratch)
        return {};
    scratch->_private = nullptr;
    // Without an encoding libxml2 writes attribute values' non-ASCII
    // characters as character references.
    scratch->encoding = xmlStrdup(BAD_CAST "UTF-8");
    xmlNodePtr copy = Access::CopyElement(node, scratch.get(), true);
    if (!copy)
        return {};
    LinkLast(reinterpret_cast<xmlNodePtr>(scratch.get()), copy);
    return FromUtf8(Serialise(copy).value_or(std::string()));
}

long XmlNode::Line() const {
    xmlNodePtr node = Access::N(this);
    if (node->type == XML_DOCUMENT_NODE || node->line == 0)
        return 0;
    long line = xmlGetLineNo(node);
    return line > 0 ? line : 0;
}

XmlDocument* XmlNode::OwnerDocument() const {
    return owner_ ? owner_ : static_cast<XmlDocument*>(const_cast<XmlNode*>(this));
}

XmlElement* XmlNode::AsElement() {
    return Access::N(this)->type == XML_ELEMENT_NODE ? static_cast<XmlElement*>(this) : nullptr;
}

const XmlElement* XmlNode::AsElement() const {
    return const_cast<XmlNode*>(this)->AsElement();
}

// ---- XmlElement ------------------------------------------------------------------

HRESULT XmlElement::SetAttribute(std::wstring_view qualifiedName, std::wstring_view value) {
    if (qualifiedName.empty() || IsNamespaceDeclarationName(qualifiedName) || !IsXmlText(value))
        return E_INVALIDARG;
    std::string name = ToUtf8(qualifiedName);
    std::string text = ToUtf8(value);
    if (xmlValidateName(X(name), 0) != 0)
        return E_INVALIDARG;
    xmlNodePtr node = Access::N(this);
    if (xmlAttrPtr attribute = FindQualified(node, name))
        return xmlSetNsProp(node, attribute->ns, attribute->name, X(text)) ? S_OK : E_OUTOFMEMORY;
    auto [prefix, local] = SplitQName(name);
    xmlNsPtr ns = prefix.empty() ? nullptr : FindDeclaration(node, X(prefix));
    if (!prefix.empty() && !ns && prefix == "xml")
        ns = xmlSearchNs(node->doc, node, BAD_CAST "xml");
    xmlAttrPtr set = ns ? xmlSetNsProp(node, ns, X(local), X(text))
                        : xmlSetNsProp(node, nullptr, X(name), X(text));
    return set ? S_OK : E_OUTOFMEMORY;
}

HRESULT XmlElement::SetAttribute(std::wstring_view qualifiedName, std::int32_t value) {
    return SetAttribute(qualifiedName, std::to_wstring(value));
}

HRESULT XmlElement::SetAttribute(std::wstring_view qualifiedName, const VARIANT& value) {
    switch (value.vt) {
    case VT_BSTR:
        return SetAttribute(qualifiedName, BstrText(value.bstrVal));
    case VT_I4:
        return SetAttribute(qualifiedName, static_cast<std::int32_t>(value.lVal));
    default:
        return E_INVALIDARG;
    }
}

HRESULT XmlElement::SetAttributeNS(std::wstring_view namespaceUri, std::wstring_view qualifiedName,
                                   std::wstring_view value) {
    if (namespaceUri.empty() || qualifiedName.empty() ||
        IsNamespaceDeclarationName(qualifiedName) || !IsXmlText(value) || !IsXmlText(namespaceUri))
        return E_INVALIDARG;
    std::string name = ToUtf8(qualifiedName);
    std::string href = ToUtf8(namespaceUri);
    std::string text = ToUtf8(value);
    if (xmlValidateQName(X(name), 0) != 0)
        return E_INVALIDARG;
    auto [prefix, local] = SplitQName(name);
    if (prefix == "xml")
        return E_INVALIDARG;
    xmlNodePtr node = Access::N(this);
    xmlNsPtr ns = nullptr;
    if (!prefix.empty()) {
        xmlNsPtr found = FindDeclaration(node, X(prefix));
        if (found && !xmlStrEqual(found->href, X(href)) && DeclaresOn(node, X(prefix)))
            return E_INVALIDARG;
        ns =
            found && xmlStrEqual(found->href, X(href)) ? found : xmlNewNs(node, X(href), X(prefix));
    } else if (!(ns = FindPrefixFor(node, X(href)))) {
        ns = Access::Floating(node->doc, X(href));
        // An attribute spelled the same in no namespace would be written
        // twice: it becomes this one.
        if (xmlAttrPtr same = FindProperty(node, X(local), nullptr); ns && same)
            same->ns = ns;
    }
    if (!ns)
        return E_OUTOFMEMORY;
    return xmlSetNsProp(node, ns, X(local), X(text)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT XmlElement::RemoveAttribute(std::wstring_view qualifiedName) {
    if (IsNamespaceDeclarationName(qualifiedName))
        return E_INVALIDARG;
    xmlAttrPtr attribute = FindQualified(Access::N(this), ToUtf8(qualifiedName));
    if (!attribute)
        return S_FALSE;
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attribute));
    xmlFreeProp(attribute);
    return S_OK;
}

// ---- XmlDocument -----------------------------------------------------------------

XmlDocument::XmlDocument(void* document)
    : XmlNode(document, nullptr), trees_(std::make_unique<Trees>()) {}

XmlDocument::~XmlDocument() {
    // No node handle is left, so every detached tree and every replaced
    // content has been freed with the last handle into it.
    xmlFreeDoc(static_cast<xmlDocPtr>(node_));
    node_ = nullptr;
    for (xmlNsPtr ns : trees_->floating)
        xmlFreeNs(ns);
}

XmlPtr<XmlDocument> XmlDocument::Create() {
    EnsureLibxml();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc)
        return nullptr;
    XmlDocument* document = nullptr;
    try {
        document = new XmlDocument(doc);
    } catch (const std::bad_alloc&) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    doc->_private = document;
    return XmlPtr<XmlDocument>(document);
}

HRESULT XmlDocument::Load(std::wstring_view path, std::string* bytes) {
    XmlDocHolder parsed = ParseXmlFile(path, parseError_, bytes);
    return Access::Loaded(this, std::move(parsed));
}

HRESULT XmlDocument::LoadXml(std::wstring_view text) {
    XmlDocHolder parsed = ParseXmlText(text, parseError_);
    return Access::Loaded(this, std::move(parsed));
}

HRESULT XmlDocument::LoadParsed(XmlDocHolder parsed, XmlParseError error) {
    parseError_ = std::move(error);
    return Access::Loaded(this, std::move(parsed));
}

XmlPtr<XmlElement> XmlDocument::DocumentElement() const {
    xmlNodePtr root = xmlDocGetRootElement(Access::D(this));
    return root ? Access::ElementHandle(root) : nullptr;
}

XmlPtr<XmlElement> XmlDocument::CreateElement(std::wstring_view qualifiedName) {
    std::string name = ToUtf8(qualifiedName);
    if (name.empty() || xmlValidateName(X(name), 0) != 0)
        return nullptr;
    xmlNodePtr node = xmlNewDocNode(Access::D(this), nullptr, X(name), nullptr);
    if (!node)
        return nullptr;
    return Access::NewElementHandle(node);
}

XmlPtr<XmlElement> XmlDocument::CreateElementNS(std::wstring_view namespaceUri,
                                                std::wstring_view qualifiedName) {
    std::string name = ToUtf8(qualifiedName);
    if (namespaceUri.empty() || !IsXmlText(namespaceUri) || name.empty() ||
        xmlValidateQName(X(name), 0) != 0)
        return nullptr;
    auto [prefix, local] = SplitQName(name);
    if (prefix == "xml" || prefix == "xmlns" || (prefix.empty() && local == "xmlns"))
        return nullptr;
    xmlNodePtr node = xmlNewDocNode(Access::D(this), nullptr, X(local), nullptr);
    if (!node)
        return nullptr;
    std::string href = ToUtf8(namespaceUri);
    node->ns = xmlNewNs(node, X(href), prefix.empty() ? nullptr : X(prefix));
    if (!node->ns) {
        xmlFreeNode(node);
        return nullptr;
    }
    return Access::NewElementHandle(node);
}

XmlPtr<XmlNode> XmlDocument::CreateProcessingInstruction(std::wstring_view target,
                                                         std::wstring_view data) {
    std::string name = ToUtf8(target);
    std::string content = ToUtf8(data);
    if (name.empty() || xmlValidateName(X(name), 0) != 0 ||
        content.find("?>") != std::string::npos || !IsXmlText(data) ||
        (IsReservedTarget(target) && target != L"xml"))
        return nullptr;
    xmlNodePtr node = xmlNewDocPI(Access::D(this), X(name), content.empty() ? nullptr : X(content));
    if (!node)
        return nullptr;
    return Access::WrapNew(node);
}

bool XmlDocument::HasFeature(std::wstring_view feature, std::wstring_view version) {
    if (EqualsNoCase(feature, L"XML"))
        return version.empty() || version == L"1.0" || version == L"2.0";
    if (EqualsNoCase(feature, L"Core"))
        return version.empty() || version == L"2.0";
    return false;
}

HRESULT XmlDocument::Save(std::wstring_view path) const {
    if (!NativePath(path))
        return E_INVALIDARG;
    std::string bytes;
    if (HRESULT written = DocumentBytes(Access::D(this), bytes); FAILED(written))
        return written;
    return SaveBytesAtomically(path, bytes);
}

HRESULT SaveBytesAtomically(std::wstring_view path, std::string_view bytes) {
    if (!NativePath(path))
        return E_INVALIDARG;
    std::error_code error = ReplaceFileAtomically(path, bytes);
    if (error == FileError::NotRegularFile)
        return MakeFailure(7, kErrorBadFileType);
    if (error == FileError::OwnerNotKept)
        return MakeFailure(7, kErrorInvalidOwner);
    return error ? FromErrno(error.value()) : S_OK;
}

} // namespace kvoc
