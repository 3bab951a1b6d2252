#include "platform/xml_dom.h"

#include "platform/os_services.h"
#include "platform/text.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

namespace kvoc {

namespace {

// libxml2 is initialised once for the process and never cleaned up: the host
// process or other libraries may use it too.
void EnsureLibxml() {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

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

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(const xmlChar* text) {
    for (const xmlChar* p = text; p && *p; ++p)
        if (!IsXmlSpace(static_cast<char>(*p)))
            return false;
    return true;
}

bool IsXmlDeclaration(const xmlNode* node) {
    return node->type == XML_PI_NODE && xmlStrEqual(node->name, BAD_CAST "xml");
}

// Whether every character may appear in an XML 1.0 document: text that
// holds others would be written into a file that cannot be read back.
bool IsXmlText(std::wstring_view text) {
    for (wchar_t c : text) {
        auto code = static_cast<std::uint32_t>(c);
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

// Parser messages of one parse: the first error is kept (later ones are
// usually its consequences), except that the first fatal error, which ended
// the parse, wins over errors the parser went on after (an undeclared entity
// where a DTD is not read). Warnings and namespace complaints are not errors.
struct ErrorCapture {
    bool have = false;
    bool fatal = false;
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;

    static void Structured(void* data, xmlErrorPtr error) {
        auto* capture = static_cast<ErrorCapture*>(data);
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
        capture->message = error->message ? error->message : "";
        while (!capture->message.empty() && IsXmlSpace(capture->message.back()))
            capture->message.pop_back();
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
// Deeper nesting of entities than libxml2 itself accepts (40) means a cycle.
constexpr int kMaxEntityDepth = 64;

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
        std::size_t size = depth > kMaxEntityDepth ? SIZE_MAX : Text(entity->children, depth + 1);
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
// bound for an input of that size; line gets the place of the reference.
bool ExpandsTooFar(xmlDocPtr doc, std::size_t inputSize, long& line) {
    std::size_t limit =
        std::max(kAllowedExpansion,
                 inputSize > SIZE_MAX / kExpansionFactor ? SIZE_MAX : inputSize * kExpansionFactor);
    ExpansionMeter meter(doc);
    meter.References(doc->children, 0, limit);
    line = meter.OverflowLine();
    return meter.Total() > limit;
}

struct OutputBuffer {
    std::string bytes;
    static int Write(void* context, const char* data, int length) {
        static_cast<OutputBuffer*>(context)->bytes.append(data, static_cast<std::size_t>(length));
        return length;
    }
    static int Close(void*) { return 0; }
};

// Serialises a node (a document: the whole document) as UTF-8 without the
// serializer's own declaration. None on failure.
std::optional<std::string> Serialise(xmlNodePtr node) {
    ErrorCapture ignored; // the serializer's messages are not printed either
    ParseScope quiet(ignored);
    OutputBuffer out;
    xmlSaveCtxtPtr save = xmlSaveToIO(&OutputBuffer::Write, &OutputBuffer::Close, &out, "UTF-8",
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

// Writes the bytes to a new file beside the target, flushes it and renames it
// over the target. The old file is untouched until the rename.
HRESULT WriteAtomically(const std::string& path, const std::string& bytes) {
    std::string target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Replace the file the link names, not the link.
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
        if (!resolved)
            return FromErrno(errno);
        target = resolved.get();
    }
    bool exists = stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return FromErrno(EISDIR);
    // Renaming over a file needs no right to write it: a file its owner has
    // made read-only is refused as an overwrite would be.
    if (exists && access(target.c_str(), W_OK) != 0)
        return FromErrno(errno);

    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%lx.%u.tmp", static_cast<long>(getpid()),
                      static_cast<unsigned long>(std::time(nullptr)), attempt);
        temporary = folder + "/." + base + suffix;
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            return FromErrno(errno);
    }
    auto fail = [&](int error) {
        if (fd >= 0)
            close(fd);
        unlink(temporary.c_str());
        return FromErrno(error);
    };
    if (exists && fchmod(fd, info.st_mode & 07777) != 0)
        return fail(errno);
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return fail(errno);
    int closing = close(fd);
    fd = -1;
    if (closing != 0)
        return fail(errno);
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    // Make the rename itself durable; the new file is in place either way.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return S_OK;
}

// Reads a whole file; false with errno set when it cannot be read.
// Only regular files are read: a pipe or a device named as a file would
// block the caller or never end (opening does not wait for a pipe's writer).
bool ReadFile(const std::string& path, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    int error = fstat(fd, &info) != 0   ? errno
                : S_ISDIR(info.st_mode) ? EISDIR
                : S_ISREG(info.st_mode) ? 0
                                        : EINVAL;
    if (error) {
        close(fd);
        errno = error;
        return false;
    }
    char block[65536];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(INT_MAX)) {
            close(fd);
            errno = EFBIG;
            return false;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// The operating system's form of a path: UTF-8. None for a path that has
// no such form standing for the same name (a NUL, which would cut the name
// short, or a character that UTF-8 cannot carry and would be replaced).
std::optional<std::string> OsPath(std::wstring_view path) {
    std::string bytes = ToUtf8(path);
    if (path.empty() || bytes.find('\0') != std::string::npos || FromUtf8(bytes) != path)
        return std::nullopt;
    return bytes;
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

} // namespace

// ---- parse failure codes -----------------------------------------------------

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

// ---- internals -----------------------------------------------------------------

struct XmlNode::Impl {
    static xmlNodePtr N(const XmlNode* node) { return static_cast<xmlNodePtr>(node->node_); }
    static xmlDocPtr D(const XmlDocument* document) {
        return static_cast<xmlDocPtr>(document->node_);
    }

    static XmlDocument* OwnerOf(xmlDocPtr doc) { return static_cast<XmlDocument*>(doc->_private); }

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

    static void Detached(xmlDocPtr doc, xmlNodePtr node) {
        OwnerOf(doc)->detached_.push_back(node);
    }

    // The document's namespace record for unprefixed attributes in a
    // namespace: never declared, written without a prefix until a
    // declaration in scope gives one (FixNamespaces).
    static xmlNsPtr Floating(xmlDocPtr doc, const xmlChar* href) {
        auto& floating = OwnerOf(doc)->floating_;
        for (void* item : floating)
            if (xmlStrEqual(static_cast<xmlNsPtr>(item)->href, href))
                return static_cast<xmlNsPtr>(item);
        xmlNsPtr ns = xmlNewNs(nullptr, href, nullptr);
        if (ns)
            floating.push_back(ns);
        return ns;
    }

    static bool IsFloating(xmlDocPtr doc, const xmlNs* ns) {
        XmlDocument* owner = OwnerOf(doc);
        return owner && std::find(owner->floating_.begin(), owner->floating_.end(), ns) !=
                            owner->floating_.end();
    }

    // A declaration in scope at the element for the prefix and namespace,
    // declared on the element when none is; a prefix the element declares
    // already for another namespace gets a fresh one. nullptr without memory.
    static xmlNsPtr Bind(xmlNodePtr element, const xmlChar* prefix, const xmlChar* href) {
        xmlNsPtr found = FindDeclaration(element, prefix);
        if (found && xmlStrEqual(found->href, href))
            return found;
        if (!DeclaresOn(element, prefix))
            return xmlNewNs(element, href, prefix);
        for (int i = 0;; ++i) {
            std::string fresh = "ns" + std::to_string(i);
            xmlNsPtr other = FindDeclaration(element, X(fresh));
            if (other && xmlStrEqual(other->href, href))
                return other;
            if (!DeclaresOn(element, X(fresh)))
                return xmlNewNs(element, href, X(fresh));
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
        for (xmlNsPtr ns = source->nsDef; ns && ok; ns = ns->next)
            ok = xmlNewNs(copy, ns->href, ns->prefix) != nullptr;
        if (ok && source->ns) {
            copy->ns = CopyReference(source, source->ns, copy, target);
            ok = copy->ns != nullptr;
        }
        for (xmlAttrPtr attribute = source->properties; attribute && ok;
             attribute = attribute->next) {
            xmlNsPtr ns = CopyReference(source, attribute->ns, copy, target);
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
            ok = (!attribute->ns || ns) &&
                 xmlSetNsProp(copy, ns, attribute->name, value ? value : BAD_CAST "") != nullptr;
            xmlFree(value);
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
            if (depth > kMaxEntityDepth)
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

    static HRESULT Parse(XmlDocument* document, const std::string& bytes, bool fromText) {
        EnsureLibxml();
        XmlParseError& result = document->parseError_;
        result = XmlParseError();
        if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
            FailLoad(document, XML_ERR_NO_MEMORY, L"The text is too long");
            return Emptied(document);
        }
        ErrorCapture capture;
        xmlDocPtr parsed = nullptr;
        bool wellFormed = false;
        {
            ParseScope scope(capture);
            std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
                xmlNewParserCtxt(), &xmlFreeParserCtxt);
            if (!context)
                return E_OUTOFMEMORY;
            // Safe options: no network, no DTD loading or validation, no
            // entity substitution, no "huge" limits, no recovery, no XInclude.
            int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES;
            if (fromText)
                options |= XML_PARSE_IGNORE_ENC;
            parsed = xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, fromText ? "UTF-8" : nullptr, options);
            wellFormed = parsed && context->wellFormed;
        }
        if (parsed && !wellFormed) {
            xmlFreeDoc(parsed);
            parsed = nullptr;
        }
        if (!parsed) {
            int number = capture.have ? capture.code : XML_ERR_INTERNAL_ERROR;
            result.line = capture.line;
            result.position = capture.column;
            result.code = MakeXmlParseFailure(number, result.line, result.position);
            result.reason = FromUtf8(capture.message);
            return Emptied(document);
        }
        StripBlankText(reinterpret_cast<xmlNodePtr>(parsed));
        if (long line = 0; ExpandsTooFar(parsed, bytes.size(), line)) {
            xmlFreeDoc(parsed);
            result.line = line;
            result.code = MakeXmlParseFailure(XML_ERR_ENTITY_LOOP, line, 0);
            result.reason = L"Entity references expand too far";
            return Emptied(document);
        }
        return Replace(document, parsed);
    }

    // Puts a new libxml2 document in place. The old one is kept until the
    // handle dies: handles to its nodes may still be alive.
    static HRESULT Replace(XmlDocument* document, xmlDocPtr replacement) {
        if (!replacement)
            return E_OUTOFMEMORY;
        replacement->_private = document;
        document->retired_.push_back(document->node_);
        document->node_ = replacement;
        return S_OK;
    }

    // Empties the document after a load that failed: S_FALSE, or
    // E_OUTOFMEMORY when not even an empty document can be made.
    static HRESULT Emptied(XmlDocument* document) {
        return Replace(document, xmlNewDoc(BAD_CAST "1.0")) == S_OK ? S_FALSE : E_OUTOFMEMORY;
    }

    static void FailLoad(XmlDocument* document, int errorNumber, std::wstring reason) {
        document->parseError_.code = MakeXmlParseFailure(errorNumber, 0, 0);
        document->parseError_.reason = std::move(reason);
    }
};

using Impl = XmlNode::Impl;

// ---- XmlNode -------------------------------------------------------------------

XmlNode::XmlNode(void* node, XmlDocument* owner) : node_(node), owner_(owner) {
    static_cast<xmlNodePtr>(node)->_private = this;
    if (owner_)
        owner_->AddRef();
}

XmlNode::~XmlNode() {
    if (node_)
        static_cast<xmlNodePtr>(node_)->_private = nullptr;
    if (owner_)
        owner_->Release();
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
    switch (Impl::N(this)->type) {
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
    xmlNodePtr node = Impl::N(this);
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
    xmlNodePtr node = Impl::N(this);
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
    xmlNodePtr node = Impl::N(this);
    if (node->type == XML_DOCUMENT_NODE) {
        XmlPtr<XmlElement> root = static_cast<const XmlDocument*>(this)->DocumentElement();
        return root ? root->TextContent() : std::wstring();
    }
    return TakeWide(xmlNodeGetContent(node));
}

HRESULT XmlNode::SetTextContent(std::wstring_view text) {
    xmlNodePtr node = Impl::N(this);
    if (!IsXmlText(text))
        return E_INVALIDARG;
    std::string bytes = ToUtf8(text);
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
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
    // Former children may still have handles: set them aside, not free them.
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        Impl::Detached(node->doc, child);
    }
    if (replacement)
        LinkLast(node, replacement);
    return S_OK;
}

std::vector<XmlAttribute> XmlNode::Attributes() const {
    std::vector<XmlAttribute> result;
    xmlNodePtr node = Impl::N(this);
    if (node->type != XML_ELEMENT_NODE)
        return result;
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
        result.push_back({ns->prefix ? L"xmlns:" + Wide(ns->prefix) : L"xmlns", Wide(ns->href)});
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        result.push_back({FromUtf8(QualifiedName(attribute->name, attribute->ns)),
                          TakeWide(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)))});
    return result;
}

std::optional<std::wstring> XmlNode::GetAttribute(std::wstring_view qualifiedName) const {
    xmlNodePtr node = Impl::N(this);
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
        return TakeWide(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)));
    return std::nullopt;
}

std::vector<XmlPtr<XmlNode>> XmlNode::ChildNodes() const {
    std::vector<XmlPtr<XmlNode>> result;
    xmlNodePtr node = Impl::N(this);
    // An entity reference's libxml2 children are the entity's declaration.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE)
        return result;
    for (xmlNodePtr child = node->children; child; child = child->next)
        result.push_back(Impl::Wrap(child));
    return result;
}

HRESULT XmlNode::AppendChild(XmlNode* child, XmlPtr<XmlNode>* appended) {
    if (appended)
        appended->reset();
    if (!child)
        return E_INVALIDARG;
    xmlNodePtr parent = Impl::N(this);
    xmlNodePtr node = Impl::N(child);
    xmlDocPtr doc =
        parent->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(parent) : parent->doc;
    if (HRESULT placement = Impl::CheckPlacement(parent, node); FAILED(placement))
        return placement;
    if (node->doc == doc) {
        if (Impl::IsAncestorOrSelf(node, parent))
            return E_INVALIDARG;
        xmlUnlinkNode(node);
        LinkLast(parent, node);
        Impl::FixNamespaces(node);
        if (appended)
            *appended = Impl::Wrap(node);
        return S_OK;
    }
    // The copy of an entity reference may be several nodes (the entity's
    // content): it is made aside and then moved in.
    std::unique_ptr<xmlNode, decltype(&xmlFreeNode)> holder(
        xmlNewDocNode(doc, nullptr, BAD_CAST "copy", nullptr), &xmlFreeNode);
    if (!holder || !Impl::CopyInto(holder.get(), node, doc))
        return E_OUTOFMEMORY;
    while (xmlNodePtr copy = holder->children) {
        xmlUnlinkNode(copy);
        LinkLast(parent, copy);
        Impl::FixNamespaces(copy);
        if (appended && !*appended)
            *appended = Impl::Wrap(copy);
    }
    return S_OK;
}

XmlPtr<XmlNode> XmlNode::CloneNode(bool deep) const {
    xmlNodePtr node = Impl::N(this);
    if (node->type == XML_DOCUMENT_NODE) {
        XmlPtr<XmlDocument> copy = XmlDocument::Create();
        if (!copy || !deep)
            return copy;
        xmlDocPtr target = Impl::D(copy.get());
        auto* top = reinterpret_cast<xmlNodePtr>(target);
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_DTD_NODE) {
                if (!Impl::CopyInto(top, child, target))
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
            if (!Impl::CopyEntityContent(source, target))
                return nullptr;
        }
        return copy;
    }
    xmlNodePtr copy = Impl::Copy(node, node->doc, deep);
    if (!copy)
        return nullptr;
    Impl::Detached(node->doc, copy);
    return Impl::Wrap(copy);
}

std::wstring XmlNode::Xml() const {
    xmlNodePtr node = Impl::N(this);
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
    xmlNodePtr copy = Impl::CopyElement(node, scratch.get(), true);
    if (!copy)
        return {};
    LinkLast(reinterpret_cast<xmlNodePtr>(scratch.get()), copy);
    return FromUtf8(Serialise(copy).value_or(std::string()));
}

long XmlNode::Line() const {
    xmlNodePtr node = Impl::N(this);
    if (node->type == XML_DOCUMENT_NODE || node->line == 0)
        return 0;
    long line = xmlGetLineNo(node);
    return line > 0 ? line : 0;
}

XmlDocument* XmlNode::OwnerDocument() const {
    return owner_ ? owner_ : static_cast<XmlDocument*>(const_cast<XmlNode*>(this));
}

XmlElement* XmlNode::AsElement() {
    return Impl::N(this)->type == XML_ELEMENT_NODE ? static_cast<XmlElement*>(this) : nullptr;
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
    xmlNodePtr node = Impl::N(this);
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
    xmlNodePtr node = Impl::N(this);
    xmlNsPtr ns = nullptr;
    if (!prefix.empty()) {
        xmlNsPtr found = FindDeclaration(node, X(prefix));
        if (found && !xmlStrEqual(found->href, X(href)) && DeclaresOn(node, X(prefix)))
            return E_INVALIDARG;
        ns =
            found && xmlStrEqual(found->href, X(href)) ? found : xmlNewNs(node, X(href), X(prefix));
    } else if (!(ns = FindPrefixFor(node, X(href)))) {
        ns = Impl::Floating(node->doc, X(href));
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
    xmlAttrPtr attribute = FindQualified(Impl::N(this), ToUtf8(qualifiedName));
    if (!attribute)
        return S_FALSE;
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attribute));
    xmlFreeProp(attribute);
    return S_OK;
}

// ---- XmlDocument -----------------------------------------------------------------

XmlDocument::XmlDocument(void* document) : XmlNode(document, nullptr) {}

XmlDocument::~XmlDocument() {
    // No handle into any of the documents is left. Free the set-aside nodes
    // that are still out of every tree (find them all first: freeing one may
    // free others below it), then the documents.
    std::sort(detached_.begin(), detached_.end());
    detached_.erase(std::unique(detached_.begin(), detached_.end()), detached_.end());
    std::vector<xmlNodePtr> roots;
    for (void* item : detached_)
        if (!static_cast<xmlNodePtr>(item)->parent)
            roots.push_back(static_cast<xmlNodePtr>(item));
    for (xmlNodePtr root : roots)
        xmlFreeNode(root);
    for (void* retired : retired_)
        xmlFreeDoc(static_cast<xmlDocPtr>(retired));
    xmlFreeDoc(static_cast<xmlDocPtr>(node_));
    node_ = nullptr;
    for (void* ns : floating_)
        xmlFreeNs(static_cast<xmlNsPtr>(ns));
}

XmlPtr<XmlDocument> XmlDocument::Create() {
    EnsureLibxml();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc)
        return nullptr;
    auto* document = new (std::nothrow) XmlDocument(doc);
    if (!document) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    doc->_private = document;
    return XmlPtr<XmlDocument>(document);
}

HRESULT XmlDocument::Load(std::wstring_view path) {
    std::string bytes;
    std::optional<std::string> name = OsPath(path);
    if (!name || !ReadFile(*name, bytes)) {
        int error = path.empty() ? ENOENT : !name ? EINVAL : errno;
        parseError_ = XmlParseError();
        Impl::FailLoad(this, IoErrorNumber(error),
                       L"The file cannot be read: " + FromUtf8(std::strerror(error)));
        return Impl::Emptied(this);
    }
    return Impl::Parse(this, bytes, false);
}

HRESULT XmlDocument::LoadXml(std::wstring_view text) {
    return Impl::Parse(this, ToUtf8(text), true);
}

XmlPtr<XmlElement> XmlDocument::DocumentElement() const {
    xmlNodePtr root = xmlDocGetRootElement(Impl::D(this));
    return root ? Impl::ElementHandle(root) : nullptr;
}

XmlPtr<XmlElement> XmlDocument::CreateElement(std::wstring_view qualifiedName) {
    std::string name = ToUtf8(qualifiedName);
    if (name.empty() || xmlValidateName(X(name), 0) != 0)
        return nullptr;
    xmlNodePtr node = xmlNewDocNode(Impl::D(this), nullptr, X(name), nullptr);
    if (!node)
        return nullptr;
    Impl::Detached(Impl::D(this), node);
    return Impl::ElementHandle(node);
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
    xmlNodePtr node = xmlNewDocNode(Impl::D(this), nullptr, X(local), nullptr);
    if (!node)
        return nullptr;
    std::string href = ToUtf8(namespaceUri);
    node->ns = xmlNewNs(node, X(href), prefix.empty() ? nullptr : X(prefix));
    if (!node->ns) {
        xmlFreeNode(node);
        return nullptr;
    }
    Impl::Detached(Impl::D(this), node);
    return Impl::ElementHandle(node);
}

XmlPtr<XmlNode> XmlDocument::CreateProcessingInstruction(std::wstring_view target,
                                                         std::wstring_view data) {
    std::string name = ToUtf8(target);
    std::string content = ToUtf8(data);
    if (name.empty() || xmlValidateName(X(name), 0) != 0 ||
        content.find("?>") != std::string::npos || !IsXmlText(data) ||
        (IsReservedTarget(target) && target != L"xml"))
        return nullptr;
    xmlNodePtr node = xmlNewDocPI(Impl::D(this), X(name), content.empty() ? nullptr : X(content));
    if (!node)
        return nullptr;
    Impl::Detached(Impl::D(this), node);
    return Impl::Wrap(node);
}

bool XmlDocument::HasFeature(std::wstring_view feature, std::wstring_view version) {
    if (EqualsNoCase(feature, L"XML"))
        return version.empty() || version == L"1.0" || version == L"2.0";
    if (EqualsNoCase(feature, L"Core"))
        return version.empty() || version == L"2.0";
    return false;
}

HRESULT XmlDocument::Save(std::wstring_view path) const {
    std::optional<std::string> name = OsPath(path);
    if (!name)
        return E_INVALIDARG;
    std::optional<std::string> bytes = Serialise(reinterpret_cast<xmlNodePtr>(Impl::D(this)));
    if (!bytes)
        return E_OUTOFMEMORY;
    return WriteAtomically(*name, *bytes);
}

} // namespace kvoc
