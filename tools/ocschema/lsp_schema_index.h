// What a schema document's text says where: its elements with their
// attributes, names and values with their byte offsets, for hover, go to
// definition, completion and the outline. Built from the text alone, so it
// serves a text being typed that does not parse: it lexes just enough XML
// (comments, CDATA sections, processing instructions, the document type
// declaration, start and end tags, quoted values) and never fails; a value
// whose quote is not closed ends at its line's end.
//
// Element and attribute names are matched as the reader matches them,
// ignoring case (schema_format.h); names of classes, properties and
// enumerations are compared ignoring ASCII case.
#pragma once

#include "schemafile/schema_format.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc::ocschema {

// Bytes [begin, end) of the text.
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Also true at end: a cursor just after a word is on it.
    bool Holds(std::size_t offset) const { return begin <= offset && offset <= end; }
};

struct IndexedAttribute {
    std::string name;
    kvoc::SchemaKeyword keyword = kvoc::SchemaKeyword::None;
    TextSpan nameSpan;
    std::string value;  // the five predefined entities and character references decoded
    TextSpan valueSpan; // inside the quotes
};

struct IndexedElement {
    std::string name;
    kvoc::SchemaKeyword keyword = kvoc::SchemaKeyword::None;
    TextSpan nameSpan;
    TextSpan tag;  // the start tag, "<" to ">"
    TextSpan span; // start tag to end tag (or the text's end when not closed)
    int parent = -1;
    // The nearest Feature and Category at or above the element, or -1.
    int feature = -1;
    int category = -1;
    std::vector<IndexedAttribute> attributes;

    const IndexedAttribute* Find(kvoc::SchemaKeyword keyword) const;
    // The value of the attribute, or empty.
    std::string Value(kvoc::SchemaKeyword keyword) const;
};

// Where an offset falls: an element's start tag, and in it an attribute's
// name or value. -1 where there is none.
struct IndexPlace {
    int element = -1;
    int attribute = -1;
    bool inValue = false;
};

bool SameName(std::string_view a, std::string_view b);

class LspSchemaIndex {
public:
    explicit LspSchemaIndex(std::string_view text);

    const std::vector<IndexedElement>& Elements() const { return elements_; }
    const IndexedElement& At(int element) const {
        return elements_[static_cast<std::size_t>(element)];
    }
    IndexPlace PlaceAt(std::size_t offset) const;

    // The nearest Feature or Category at or above element, or -1.
    int FeatureOf(int element) const { return element < 0 ? -1 : At(element).feature; }
    int CategoryOf(int element) const { return element < 0 ? -1 : At(element).category; }
    // The Feature named so, or -1.
    int FindClass(std::string_view name) const;
    // The class and its superclasses, nearest first; a cycle ends the list.
    std::vector<int> Chain(int feature) const;
    // The Property named so inside the Feature, or -1.
    int FindProperty(int feature, std::string_view name) const;
    // The Enum named so, or -1.
    int FindEnum(std::string_view name) const;
    // The values of the attribute on every element with the keyword, in
    // order, each once (ignoring case).
    std::vector<std::string> Names(kvoc::SchemaKeyword element,
                                   kvoc::SchemaKeyword attribute) const;
    // The Property elements inside the Feature, in order.
    const std::vector<int>& PropertiesOf(int feature) const;

private:
    // The first element of each name (ASCII letters lowered), and each
    // class's properties, found once so that no request walks the text.
    using NameMap = std::map<std::string, int>;
    static int Find(const NameMap& names, std::string_view name);
    void Link();

    std::vector<IndexedElement> elements_;
    NameMap classes_;
    NameMap enums_;
    std::map<int, std::vector<int>> properties_;
    std::size_t textSize_ = 0;
};

} // namespace kvoc::ocschema
