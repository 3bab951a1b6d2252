// Application data: XML that other applications attach to a class
// definition. The library does not interpret it: it keeps named deep copies
// of DOM nodes, copies and compares them with the class, and carries them
// through the schema file (the AppData element of a class's Feature).
//
// Ownership: an XMLAppData owns its node (one reference to a deep copy made
// for it in a document of its own, so that an item read from a schema file
// keeps nothing else of the file's document alive); an XMLAppDataCollection
// owns its items and deletes them when it is destroyed. Whoever takes an
// item out of the list (RemoveAt) deletes it.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/xml_dom.h"

#include <string>
#include <string_view>

// One item: a name and a deep copy of a node.
class KVOC_API XMLAppData : public CObject {
public:
    // Copies the name; the node is a deep copy of the given one in a new
    // document of its own (XmlNode::CloneIntoNewDocument: the namespaces it
    // uses from the given node's ancestors are declared on it). None when no
    // node is given or the copy fails.
    XMLAppData(std::wstring_view name, const kvoc::XmlNode* node);
    XMLAppData(const XMLAppData&) = delete;
    XMLAppData& operator=(const XMLAppData&) = delete;
    // Releases the node.
    ~XMLAppData() override;

    const std::wstring& Name() const { return name_; }
    // The item's own node, without a new reference; null when it has none.
    kvoc::XmlNode* Node() const { return node_.get(); }

private:
    std::wstring name_;
    kvoc::XmlPtr<kvoc::XmlNode> node_;
};

// The application data of one class, in order; owns its items.
class KVOC_API XMLAppDataCollection : public CObArray {
public:
    XMLAppDataCollection() = default;
    // Destroys every item.
    ~XMLAppDataCollection() override;

    // The item at an index: null for an empty slot or an object of another
    // kind; std::invalid_argument outside the list.
    XMLAppData* GetItem(INT_PTR index) const;

    // The first item whose name equals the name ignoring case (empty slots
    // skipped), with its index in *index when index is given. Null for an
    // empty name or when no item matches (*index is then left alone).
    XMLAppData* FindAppData(std::wstring_view name, INT_PTR* index = nullptr) const;
    // The node of the item FindAppData finds, without a new reference; null
    // for an empty name, no match, or an item without a node.
    kvoc::XmlNode* GetAppDataNode(std::wstring_view name) const;

    // A new collection for the caller with a new item (same name, deep copy
    // of the node in a document of its own) for each item, in order. False, with *copy not written,
    // when an item is an empty slot or has no node.
    bool DeepCopy(XMLAppDataCollection** copy) const;
};

namespace kvoc {

// Whether two items' nodes are equivalent: node names equal ignoring case,
// and node values of the same VARIANT type and equal (two null values are
// equal, so two elements compare by name alone; 8-bit signed and unsigned
// 16-, 32- and 64-bit integers by value; all else with VarCmp under the
// user's default locale, texts case-sensitive). Two null nodes are
// equivalent; a null node and a node are not.
KVOC_API bool IsEquivalentAppDataNode(const XmlNode* first, const XmlNode* second);

} // namespace kvoc
