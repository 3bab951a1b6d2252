// Storage hints: pieces of XML (one element with its content) that other
// modules of the host attach to a property definition. The library reads a
// few marker attributes of a hint and otherwise carries it unchanged through
// the schema file.
//
// A hint is in text form (it was given as XML text, or built from a host
// class name, and is marked with hintAsBSTR = the Yes text) or in collection
// form (a DOM element kept in its category's XMLStorageHintCollection, which
// names the properties it serves in its beneficiaries attribute).
//
// Ownership: an XMLStorageHint holds one reference to its element and owns
// its beneficiaries list; an XMLStorageHintCollection owns its hints and
// deletes them when it is destroyed. Elements live as long as a reference to
// them does (kvoc::XmlPtr), and keep their document alive: a hint read from
// a schema file holds a copy in a document of its own (MoveToOwnDocument),
// not an element of the file's document.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/xml_dom.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvoc {

// The marker attributes of hint elements.
inline constexpr const wchar_t* kHintAsBstrAttribute = L"hintAsBSTR";       // text form
inline constexpr const wchar_t* kBeneficiariesAttribute = L"beneficiaries"; // served properties
inline constexpr const wchar_t* kCreatedByOcAttribute = L"createdByOC";     // set by this library
inline constexpr const wchar_t* kHintNameAttribute = L"name";
inline constexpr const wchar_t* kPropNameAttribute = L"propname";

// The value of the attribute of exactly that qualified name on a hint
// element or, when it has none, of the attribute named "koc:" + name. None
// when the element is null, neither attribute exists, or the value found is
// empty.
KVOC_API std::optional<std::wstring> GetHintAttribute(const XmlNode* element,
                                                      std::wstring_view name);

// The hint element an XML text describes: the text's root element, marked
// with hintAsBSTR = the Yes text (the text form), as the root of a small
// document of its own (a copy that declares the namespaces it uses and has
// its entity references expanded; the rest of the text is not kept). The
// caller receives one reference (the element keeps its document alive). None when the text
// is not well-formed XML or memory runs out; never throws.
KVOC_API XmlPtr<XmlElement> StorageHintFromText(std::wstring_view text);
// A copy of a hint element as the root of a small document of its own, as
// StorageHintFromText gives one: for readers that make many hints of one
// text. None when memory runs out; never throws.
KVOC_API XmlPtr<XmlElement> CopyStorageHint(const XmlElement& hint);

// The text of the hint for a host class name: <Hint className="NAME"/> with
// the name put in unchanged (a name holding a double quote or a less-than
// sign makes the text malformed).
KVOC_API std::wstring StorageHintTextFromClassName(std::wstring_view className);
// StorageHintFromText of that text: a text-form element Hint whose className
// is the name, or none when the name makes the text malformed.
KVOC_API XmlPtr<XmlElement> StorageHintFromClassName(std::wstring_view className);

} // namespace kvoc

// The names of the properties a hint serves, parsed from a comma-separated
// text.
class KVOC_API XMLStorageHintBeneficiaries : public CStringArray {
public:
    XMLStorageHintBeneficiaries() = default;
    // Keeps the text and parses it (ParseList).
    explicit XMLStorageHintBeneficiaries(std::wstring_view text);
    ~XMLStorageHintBeneficiaries() override;

    // Replaces the list by the names of the kept text: none for an empty
    // text; a text without a comma, trimmed, is the only name; otherwise the
    // text is cut at every comma and each piece, trimmed, is appended in
    // order, empty pieces included. Sets the parsed flag.
    void ParseList();
    // Keeps a new text and parses it.
    void SetText(std::wstring_view text);

    bool IsParsed() const { return parsed_ != 0; }
    const std::wstring& Text() const { return text_; }
    // Whether one of the names equals the name ignoring case.
    bool Contains(std::wstring_view name) const;

private:
    std::int32_t parsed_ = 0;
    std::wstring text_;
};

// One hint: its element, the category it belongs to and the properties it
// serves.
class KVOC_API XMLStorageHint : public CObject {
public:
    // Takes over one reference to the element (which may be null; the
    // reference is released also when the constructor throws), copies
    // the category, parses the beneficiaries text, and reads the markers from
    // the element: has beneficiaries when GetHintAttribute(beneficiaries)
    // succeeds, text form when GetHintAttribute(hintAsBSTR) equals the Yes
    // text exactly, the name from GetHintAttribute(name) (empty when none).
    XMLStorageHint(kvoc::XmlElement* element, std::wstring_view category,
                   std::wstring_view beneficiaries);
    XMLStorageHint(const XMLStorageHint&) = delete;
    XMLStorageHint& operator=(const XMLStorageHint&) = delete;
    // Releases the element and destroys the beneficiaries list.
    ~XMLStorageHint() override;

    // Replaces the element by a deep copy of it in a new document of its
    // own (XmlNode::CloneIntoNewDocument: the namespaces it uses from its
    // ancestors are declared on it), so that the hint keeps nothing else of
    // the element's document alive; the markers, category and beneficiaries
    // stay as they were read. True also when there is no element; false,
    // with the element kept, when memory runs out.
    bool MoveToOwnDocument();

    bool HasBeneficiaries() const { return hasBeneficiaries_; }
    bool IsTextForm() const { return textForm_; }
    const std::wstring& Category() const { return category_; }
    const std::wstring& Name() const { return name_; }
    // The element, without a new reference; null when none was given.
    kvoc::XmlElement* Element() const { return element_.get(); }
    const XMLStorageHintBeneficiaries& Beneficiaries() const { return beneficiaries_; }
    XMLStorageHintBeneficiaries& Beneficiaries() { return beneficiaries_; }

private:
    bool hasBeneficiaries_ = false;
    bool textForm_ = false;
    std::wstring category_;
    std::wstring name_;
    kvoc::XmlPtr<kvoc::XmlElement> element_;
    XMLStorageHintBeneficiaries beneficiaries_;
};

// The collection-form hints of one category, in order; owns its hints.
class KVOC_API XMLStorageHintCollection : public CObArray {
public:
    XMLStorageHintCollection() = default;
    // Destroys every hint.
    ~XMLStorageHintCollection() override;

    // Appends the hint (the collection takes it over) and answers its index.
    virtual INT_PTR AddHint(XMLStorageHint* hint);

    // The hint at an index: null for an empty slot or an object of another
    // kind; std::invalid_argument outside the list.
    XMLStorageHint* GetHint(INT_PTR index) const;

    // The element of the first hint, taking the property names (a
    // beneficiaries text) one by one in order and the hints in order for
    // each, whose category equals the category name ignoring case and whose
    // beneficiaries hold the name ignoring case. Empty names are skipped. No
    // new reference is taken. Null when either text is empty or nothing
    // matches.
    kvoc::XmlElement* FindHintNode(std::wstring_view categoryName,
                                   std::wstring_view propertyNames) const;
};
