// A small XML document object model over libxml2: documents, elements,
// attributes, text, comments, CDATA sections and processing instructions,
// with the operations the schema file reader and writer, the storage hints
// and the application data use.
//
// Ownership. Every node handle (XmlNode and its kinds) is reference-counted:
// AddRef takes one more reference, Release lets one go, and XmlPtr does both
// for you. A node handle holds one reference to its document, so a node stays
// valid after every handle to the document itself is gone; the document and
// all its nodes are freed when the last handle into it is released. There is
// one handle object per node, so two handles to the same node compare equal.
// Nodes made by a document (or cloned) belong to it before they are appended
// anywhere; appending a node of another document appends an independent copy.
//
// Loads parse as xml_parse.h describes: safe for untrusted input (no
// network, no external entity or DTD read, no entity substituted: references
// stay references, which text contents and attribute values expand), with
// whitespace-only text dropped and comments, CDATA and processing
// instructions kept. An attribute value is read as a conforming parser
// gives it: an entity's white space (tab, line break, carriage return)
// stands as one space each.
// A namespace prefix that no declaration binds is accepted: the element or
// attribute keeps its qualified name as written and is in no namespace (the
// schema reader compares qualified names as written and never namespaces).
//
// Memory. A libxml2 tree that is out of the document (the content a load
// replaced, a node made or copied and not appended, children set aside by
// SetTextContent) is freed as soon as no handle refers into it.
//
// Not thread-safe: one document is used by one thread at a time.
#pragma once

#include "platform/export.h"
#include "platform/oleauto.h"
#include "platform/xml_parse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvoc {

// A counted reference to a node: copying takes a reference, destruction lets
// it go. Constructing from a raw pointer takes a new reference; Adopt takes
// over one the caller already holds, Detach hands the held one to the caller.
template <class T> class XmlPtr {
public:
    XmlPtr() = default;
    XmlPtr(std::nullptr_t) {}
    explicit XmlPtr(T* node) : node_(node) {
        if (node_)
            node_->AddRef();
    }
    XmlPtr(const XmlPtr& other) : XmlPtr(other.node_) {}
    XmlPtr(XmlPtr&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> XmlPtr(const XmlPtr<U>& other)
        : XmlPtr(static_cast<T*>(other.get())) {}
    ~XmlPtr() { reset(); }

    XmlPtr& operator=(XmlPtr other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }

    static XmlPtr Adopt(T* node) {
        XmlPtr result;
        result.node_ = node;
        return result;
    }
    T* Detach() { return std::exchange(node_, nullptr); }
    void reset() {
        if (T* node = std::exchange(node_, nullptr))
            node->Release();
    }

    T* get() const { return node_; }
    T* operator->() const { return node_; }
    T& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }
    friend bool operator==(const XmlPtr& a, const XmlPtr& b) { return a.node_ == b.node_; }

private:
    T* node_ = nullptr;
};

// The kinds of node, numbered as the platform's DOM numbers them.
enum class XmlNodeType {
    Element = 1,
    Text = 3,
    CData = 4,
    EntityReference = 5,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
};

// One attribute (or namespace declaration) of an element: its qualified name
// as written ("name", "koc:beneficiaries", "xmlns:koc") and its value.
struct XmlAttribute {
    std::wstring name;
    std::wstring value;
    friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;
};

class XmlDocument;
class XmlElement;
// The DOM's own access to the libxml2 nodes behind the handles; defined
// where the DOM is implemented, no part of the interface.
class XmlDomAccess;

class KVOC_API XmlNode {
public:
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    ULONG AddRef();
    ULONG Release();

    XmlNodeType Type() const;
    // The qualified name as written, prefix included, for elements; the
    // target of a processing instruction; the entity or doctype name;
    // "#document", "#text", "#comment" and "#cdata-section" for those kinds.
    std::wstring Name() const;
    // The value: the text of a text, CDATA or comment node, the data of a
    // processing instruction; none for elements, documents and the others.
    std::optional<std::wstring> Value() const;
    // The value as a VARIANT the caller clears: VT_BSTR, or VT_NULL where
    // Value() gives none. E_POINTER without a place, E_OUTOFMEMORY.
    HRESULT GetValue(VARIANT* value) const;
    // The concatenated text of the node and all its descendants (internal
    // entity references contribute their replacement text).
    std::wstring TextContent() const;
    // Elements: replaces the children by one text node (none for empty
    // text). Text, CDATA, comments, processing instructions: sets the value.
    // E_INVALIDARG for text holding a character XML cannot carry (a control
    // character, a lone surrogate), for a comment's text holding "--" or
    // ending in "-", and for a processing instruction's data holding "?>"
    // (the saved file would not read back as it was); E_FAIL for documents
    // and other kinds.
    HRESULT SetTextContent(std::wstring_view text);

    // Attributes of an element in document order: namespace declarations
    // first, then the other attributes. Empty for other kinds.
    std::vector<XmlAttribute> Attributes() const;
    // The value of the attribute of that exact qualified name; none when the
    // node is no element or has no such attribute.
    std::optional<std::wstring> GetAttribute(std::wstring_view qualifiedName) const;

    std::vector<XmlPtr<XmlNode>> ChildNodes() const;
    // Appends a child: a node of this document is moved here (out of the
    // place it had); a node of another document is copied and the copy
    // appended; in the copy, a reference to an entity that this document does
    // not declare alike is replaced by copies of the entity's content, so
    // that nothing dangles, and the declarations the DOM made on the copied
    // node for its own use out of a tree (a clone's) are left off where a
    // declaration in scope here binds the same; declarations that a text or
    // a caller gave it stay. appended, when given, receives the node now in
    // the tree (the first of an entity's content; none for an empty one).
    // E_INVALIDARG without a child, for a document or doctype child, for a
    // child that is this node or one of its ancestors, and for a document
    // that would get a second element, a text child, or an "xml"
    // declaration anywhere but first; E_FAIL when this node cannot hold
    // children; E_OUTOFMEMORY.
    HRESULT AppendChild(XmlNode* child, XmlPtr<XmlNode>* appended = nullptr);
    // A copy of the node (of a document: a new document); deep copies the
    // whole subtree, shallow only the node with its attributes. The copy
    // belongs to the same document (a document's copy to itself) and is in
    // no tree. None for a doctype or when memory runs out.
    XmlPtr<XmlNode> CloneNode(bool deep) const;
    // A deep copy of the node in a new document of its own, in no tree
    // there (of a document: CloneNode(true)), so that the copy keeps
    // nothing of this node's document alive. As in a copy appended to
    // another document, the copy declares the namespaces it uses from the
    // node's ancestors, and its references to entities are replaced by
    // copies of the entities' content; a node that is itself an entity
    // reference stays one, its entity declared in the new document with
    // that content. None for a doctype or when memory runs out.
    XmlPtr<XmlNode> CloneIntoNewDocument() const;
    // The node's XML text: the node with its content, as saving writes it.
    // An element's text stands alone: it declares the namespaces it uses
    // from its ancestors, and its entity references are expanded (a
    // document's text keeps them, with its declarations).
    std::wstring Xml() const;
    // The line of the source text a parsed element, text, comment, CDATA
    // section or processing instruction started on (counting from 1, lines
    // beyond 65535 included); 0 for documents, for nodes made in memory and
    // for copies (a clone, a node copied in from another document).
    long Line() const;

    // The document the node belongs to (a document answers itself). The
    // pointer is valid as long as this node is; no reference is added.
    XmlDocument* OwnerDocument() const;
    // This node as an element, or null when it is of another kind.
    XmlElement* AsElement();
    const XmlElement* AsElement() const;

protected:
    XmlNode(void* node, XmlDocument* owner);
    virtual ~XmlNode();

    void* node_;         // the libxml2 node
    XmlDocument* owner_; // holds one reference, except for the document itself
    ULONG references_ = 0;

    friend class XmlDomAccess;
};

class KVOC_API XmlElement final : public XmlNode {
public:
    // Sets (or replaces) an attribute in no namespace. A prefix is bound
    // when a declaration in scope names it. E_INVALIDARG for a name that is
    // no XML name or is a namespace declaration ("xmlns", "xmlns:..."), and
    // for a value holding a character XML cannot carry; E_OUTOFMEMORY.
    HRESULT SetAttribute(std::wstring_view qualifiedName, std::wstring_view value);
    // The value in decimal.
    HRESULT SetAttribute(std::wstring_view qualifiedName, std::int32_t value);
    // VT_BSTR or VT_I4 (by value); E_INVALIDARG for any other type.
    HRESULT SetAttribute(std::wstring_view qualifiedName, const VARIANT& value);
    // Sets an attribute in a namespace. With a prefix, the prefix is bound to
    // the namespace (declared on this element unless a declaration in scope
    // binds it already). Without a prefix the attribute is written with the
    // prefix that a declaration in scope binds to the namespace, here or
    // wherever the element is appended later, and without prefix while none
    // does (XML cannot put an unprefixed attribute in a namespace).
    // E_INVALIDARG for an empty namespace or a bad name, E_OUTOFMEMORY.
    HRESULT SetAttributeNS(std::wstring_view namespaceUri, std::wstring_view qualifiedName,
                           std::wstring_view value);
    // Removes the attribute of that exact qualified name: S_OK, or S_FALSE
    // when there is none. Namespace declarations cannot be removed
    // (E_INVALIDARG).
    HRESULT RemoveAttribute(std::wstring_view qualifiedName);

private:
    using XmlNode::XmlNode;
    friend class XmlDomAccess;
};

class KVOC_API XmlDocument final : public XmlNode {
public:
    // A new empty document; none when memory runs out.
    static XmlPtr<XmlDocument> Create();

    // Loads synchronously, replacing the whole content. S_OK when the text
    // parsed; S_FALSE when it did not (the content is then empty and
    // ParseError tells why); E_OUTOFMEMORY. A file is read whole as bytes
    // (UTF-8, or UTF-16 with a byte-order mark, or the encoding its
    // declaration names); a file that cannot be read, one that is no
    // regular file (a pipe, a device), or a path that names no file (see
    // Save) is a parse error. With bytes, the bytes read are left there, so
    // that a caller can look at the text the content was parsed from.
    HRESULT Load(std::wstring_view path, std::string* bytes = nullptr);
    // The text is parsed as it stands: an encoding in its declaration is
    // ignored. A lone surrogate or a code beyond U+10FFFF is a parse error
    // (XML_ERR_INVALID_CHAR), as is a U+0000 in a text or a file.
    HRESULT LoadXml(std::wstring_view text);
    // Takes over a tree that xml_parse.h's functions parsed, with the error
    // they gave (a null tree for a failed parse), answering as Load does.
    HRESULT LoadParsed(XmlDocHolder parsed, XmlParseError error);
    const XmlParseError& ParseError() const { return parseError_; }

    // The root element, or none.
    XmlPtr<XmlElement> DocumentElement() const;
    // New elements, in no tree yet. The qualified name is kept as written;
    // CreateElement puts the element in no namespace, CreateElementNS in the
    // namespace (declaring it on the element: its prefix, or the default
    // namespace without a prefix). None for an empty or invalid name, an
    // empty namespace, or no memory.
    XmlPtr<XmlElement> CreateElement(std::wstring_view qualifiedName);
    XmlPtr<XmlElement> CreateElementNS(std::wstring_view namespaceUri,
                                       std::wstring_view qualifiedName);
    // A new processing instruction; target "xml" makes the declaration that
    // saving writes first. None for an invalid target, or data holding "?>"
    // or a character XML cannot carry.
    XmlPtr<XmlNode> CreateProcessingInstruction(std::wstring_view target, std::wstring_view data);

    // Whether the DOM implements a feature: "XML" at "1.0" or "2.0" and
    // "Core" at "2.0" (names ignoring case, an empty version for any).
    static bool HasFeature(std::wstring_view feature, std::wstring_view version);

    // Saves atomically (see ReplaceFileAtomically in file_bytes.h): on any
    // failure the file that was there is left as it was; a file that may not
    // be written (read-only) is not replaced. A declaration is written only
    // when the document has an "xml" processing instruction, and the bytes
    // are in the encoding it names (UTF-8 without one); a character that
    // encoding lacks is written as a character reference in text and
    // attribute values. Answers S_OK; E_INVALIDARG for an empty path or one
    // that names no file (holding a NUL or a character UTF-8 cannot carry),
    // and for an encoding that cannot be written (unknown, or lacking a
    // character of a name, comment, CDATA section or processing
    // instruction, where no reference can stand); the platform's failure
    // code for the operating system's error (access denied, path not found,
    // disk full...), for a target that is not a regular file
    // (kErrorBadFileType) and for one whose owner the new file cannot keep
    // (kErrorInvalidOwner).
    HRESULT Save(std::wstring_view path) const;

    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

private:
    explicit XmlDocument(void* document);
    ~XmlDocument() override;

    // Which libxml2 trees the handles refer into, and what is freed when.
    struct Trees;

    XmlParseError parseError_;
    std::unique_ptr<Trees> trees_;

    friend class XmlDomAccess;
};

// Replaces the file at path with bytes as XmlDocument::Save does, with its
// answers: S_OK; E_INVALIDARG for a path that names no file; the platform's
// failure code for the operating system's error, for a target that is not a
// regular file (kErrorBadFileType) and for one whose owner the new file
// cannot keep (kErrorInvalidOwner); E_OUTOFMEMORY when memory ran out. For
// writers that make a document's bytes themselves.
KVOC_API HRESULT SaveBytesAtomically(std::wstring_view path, std::string_view bytes);

} // namespace kvoc
