/*
 * Answers an editor's questions about a place in a schema text. Hover, definition and completion
 * take the same path: the index turns the offset into an element and an attribute, ValueAt lets
 * through a cursor inside a value, and the attribute's keyword picks the answer. Elements are
 * passed around as numbers into document.index, with -1 for none. Class hover prefers the loaded
 * project and falls back to the text, while property hover needs the project. The outline ignores
 * the cursor and builds its tree in one walk over the elements.
 */
#include "tools/ocschema/lsp_language.h"

#include "schema/class_def.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/tool_io.h"
#include "types/primitive_type.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kvoc::ocschema {

namespace {

using kvoc::SchemaKeyword;

// The protocol's SymbolKind and CompletionItemKind numbers used here.
constexpr int kSymbolNamespace = 3;
constexpr int kSymbolClass = 5;
constexpr int kSymbolProperty = 7;
constexpr int kCompletionProperty = 10;
constexpr int kCompletionValue = 12;
constexpr int kCompletionEnumMember = 20;
constexpr int kCompletionClass = 7;
constexpr int kCompletionTypeParameter = 25;

nlohmann::json RangeOf(const LspDocumentView& document, TextSpan span) {
    return RangeJson(document.lines.PositionOf(span.begin), document.lines.PositionOf(span.end));
}

// The span that names an element: its name attribute's value, or its tag's
// name when it has none.
TextSpan NameSpanOf(const IndexedElement& element) {
    const IndexedAttribute* name = element.Find(SchemaKeyword::Name);
    return name ? name->valueSpan : element.nameSpan;
}

// A value as inline code, fenced so that no backtick in it ends the span.
std::string Code(const std::string& text) {
    // The spaces inside the longer fence keep a backtick at either end of the text from joining
    // the fence.
    const std::string fence = text.find('`') == std::string::npos ? "`" : "`` ";
    const std::string close = fence == "`" ? "`" : " ``";
    return fence + text + close;
}

nlohmann::json Markdown(const std::string& text) {
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

// The attribute at the place when the cursor is in its value.
const IndexedAttribute* ValueAt(const LspSchemaIndex& index, const IndexPlace& place) {
    // The cursor may be in no tag, or in a tag but on no attribute, so both numbers are checked
    // before they are used as indexes.
    if (place.element < 0 || place.attribute < 0 || !place.inValue)
        return nullptr;
    return &index.At(place.element).attributes[static_cast<std::size_t>(place.attribute)];
}

// Walks up the superclasses and puts each name in front, so that the line reads from the topmost
// class down to this one.
std::string ClassHoverFromProject(const OCClassDef& cls) {
    std::vector<std::string> chain;
    for (const OCClassDef* up = &cls; up != nullptr; up = up->GetSuperclass()) {
        // A name met before means that the superclasses lead back into the chain; without this
        // stop the walk would not end.
        if (std::ranges::find(chain, U8(up->GetClassname())) != chain.end())
            break;
        chain.insert(chain.begin(), U8(up->GetClassname()));
    }
    std::string line;
    for (const std::string& name : chain)
        line += (line.empty() ? "" : " > ") + Code(name);
    const std::string appliesTo = U8(cls.GetKvRxClassRange());
    return "**class** " + Code(U8(cls.GetClassname())) + "\n\n" + line + "\n\nlevel " +
           std::to_string(cls.GetLevel()) + "; applies to " +
           (appliesTo.empty() ? "--" : Code(appliesTo));
}

// What the text says of a class the project does not hold (its load
// stopped before it).
std::string ClassHoverFromText(const LspSchemaIndex& index, int feature) {
    // Chain starts at the class and goes up, so it is reversed to read like the project's line: C,
    // B, A is shown as A > B > C.
    std::vector<int> chain = index.Chain(feature);
    std::ranges::reverse(chain);
    std::string line;
    for (const int each : chain)
        line += (line.empty() ? "" : " > ") + Code(index.At(each).Value(SchemaKeyword::Name));
    const std::string appliesTo = index.At(feature).Value(SchemaKeyword::KvRxClassRange);
    return "**class** " + Code(index.At(feature).Value(SchemaKeyword::Name)) + "\n\n" + line +
           "\n\napplies to " + (appliesTo.empty() ? "--" : Code(appliesTo)) +
           "\n\n(from the text: the schema did not load this class)";
}

// Tries the project first, as it knows the level and the settings in force, then the text. A name
// found in neither gets a message rather than null, so that a mistyped superclass tells the reader
// something.
nlohmann::json ClassHover(const LspDocumentView& document, const std::string& name) {
    if (document.project != nullptr) {
        if (const OCClassDef* cls = FindClass(*document.project, name))
            return Markdown(ClassHoverFromProject(*cls));
    }
    const int feature = document.index.FindClass(name);
    if (feature < 0)
        return Markdown("no class " + Code(name) + " in this schema");
    return Markdown(ClassHoverFromText(document.index, feature));
}

// A setting's row as show prints it: the value, and the class that sets it.
std::string SettingRow(const char* label, const Setting& setting) {
    // An unset setting still fills three cells, the last one empty, to fit the table's header.
    if (!setting.set)
        return std::string("| ") + label + " | (unset) | |\n";
    // A setting that is set to an empty value shows a pair of quotes, which tells it apart from an
    // unset one.
    return std::string("| ") + label + " | " +
           Code(setting.value.empty() ? "\"\"" : setting.value) + " | " + Code(setting.from) +
           " |\n";
}

// Serves a Property and an Override alike: the name is looked up among the effective properties of
// the class around the element, so an Override shows the settings as they stand in its own class.
nlohmann::json PropertyHover(const LspDocumentView& document, int element,
                             const std::string& name) {
    // A property outside any Feature has no class to ask, and the JSON null means no hover.
    const int feature = document.index.FeatureOf(element);
    if (feature < 0)
        return nullptr;
    const std::string className = document.index.At(feature).Value(SchemaKeyword::Name);
    OCClassDef* cls = document.project ? FindClass(*document.project, className) : nullptr;
    // The class can be in the text and yet not in the project, when there is no project or its
    // load stopped early. The settings are not guessed from the text then.
    if (cls == nullptr)
        return Markdown("the schema did not load class " + Code(className) +
                        ": its settings are unknown (see the diagnostics)");
    const std::vector<EffectiveProperty> rows = EffectiveProperties(*cls);
    // Names are matched without regard to letter case, as in the index's own lookups.
    const auto row = std::ranges::find_if(
        rows, [&](const EffectiveProperty& each) { return SameName(each.name, name); });
    if (row == rows.end())
        return Markdown("class " + Code(className) + " has no property " + Code(name));
    return Markdown("**" + row->name + "** : " + Code(row->type) + " (from " +
                    Code(row->introducedBy) + "; category " + Code(row->category) +
                    ")\n\nin class " + Code(className) + "\n\n| setting | value | set by |\n" +
                    "|---|---|---|\n" + SettingRow("default", row->defaultValue) +
                    SettingRow("range", row->range) + SettingRow("read-only", row->readOnly) +
                    SettingRow("visible", row->visible));
}

// Takes the result of an index lookup as it comes: -1 becomes null, so callers need not check. The
// range covers the name and not the whole element, which puts the editor's cursor on the name.
nlohmann::json Location(const LspDocumentView& document, int element) {
    if (element < 0)
        return nullptr;
    return {{"uri", document.uri},
            {"range", RangeOf(document, NameSpanOf(document.index.At(element)))}};
}

// The Property an Override of name in feature overrides: in the nearest
// superclass that declares it.
int OverriddenProperty(const LspSchemaIndex& index, int feature, const std::string& name) {
    // The chain's first entry is the class that holds the Override, so the search starts at 1. A
    // feature of -1 gives an empty chain and the result -1.
    const std::vector<int> chain = index.Chain(feature);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (const int property = index.FindProperty(chain[i], name); property >= 0)
            return property;
    }
    return -1;
}

nlohmann::json Items(const std::vector<std::string>& labels, int kind) {
    nlohmann::json items = nlohmann::json::array();
    for (const std::string& label : labels)
        items.push_back({{"label", label}, {"kind", kind}});
    return items;
}

std::vector<std::string> ValueTypeNames() {
    std::vector<std::string> names;
    for (const auto& [type, name] : NamedValueTypes())
        names.push_back(U8(name));
    return names;
}

// The names of the properties the class's superclasses declare, nearest
// first.
std::vector<std::string> InheritedProperties(const LspSchemaIndex& index, int feature) {
    // PropertiesOf lists Property elements and no Overrides, so a superclass that merely overrides
    // a property adds no name here. The class's own properties are left out by starting at 1.
    std::vector<std::string> names;
    const std::vector<int> chain = index.Chain(feature);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        for (const int property : index.PropertiesOf(chain[i]))
            names.push_back(index.At(property).Value(SchemaKeyword::Name));
    }
    return names;
}

// Makes a symbol with an empty children array, which LspDocumentSymbols fills later. The selection
// range is the name's span, which lies inside the element's span as the protocol demands.
nlohmann::json SymbolOf(const LspDocumentView& document, int element, int kind,
                        const std::string& detail) {
    const IndexedElement& each = document.index.At(element);
    std::string name = each.Value(SchemaKeyword::Name);
    // The protocol does not allow an empty symbol name, so a Category without a name is listed as
    // "(unnamed Category)".
    return {{"name", name.empty() ? "(unnamed " + each.name + ")" : name},
            {"detail", detail},
            {"kind", kind},
            {"range", RangeOf(document, each.span)},
            {"selectionRange", RangeOf(document, NameSpanOf(each))},
            {"children", nlohmann::json::array()}};
}

} // namespace

nlohmann::json LspHover(const LspDocumentView& document, std::size_t offset) {
    const IndexPlace place = document.index.PlaceAt(offset);
    const IndexedAttribute* value = ValueAt(document.index, place);
    if (value == nullptr)
        return nullptr;
    // Several kinds of element carry a Name, so the element's keyword decides whether it names a
    // class or a property.
    const SchemaKeyword element = document.index.At(place.element).keyword;
    if (value->keyword == SchemaKeyword::Superclass ||
        (value->keyword == SchemaKeyword::Name && element == SchemaKeyword::Feature))
        return ClassHover(document, value->value);
    if (value->keyword == SchemaKeyword::Name &&
        (element == SchemaKeyword::Property || element == SchemaKeyword::Override))
        return PropertyHover(document, place.element, value->value);
    return nullptr;
}

// Finds targets in the text index alone, so it works for a text that did not load. A name that is
// not found passes through Location as -1 and comes back as null.
nlohmann::json LspDefinition(const LspDocumentView& document, std::size_t offset) {
    const IndexPlace place = document.index.PlaceAt(offset);
    const IndexedAttribute* value = ValueAt(document.index, place);
    if (value == nullptr)
        return nullptr;
    const LspSchemaIndex& index = document.index;
    switch (value->keyword) {
    case SchemaKeyword::Superclass:
        return Location(document, index.FindClass(value->value));
    case SchemaKeyword::EnumName:
        return Location(document, index.FindEnum(value->value));
    case SchemaKeyword::Name:
        // The Name of another element is itself the definition; an Override's name refers to a
        // Property further up the superclasses.
        if (index.At(place.element).keyword != SchemaKeyword::Override)
            return nullptr;
        return Location(document,
                        OverriddenProperty(index, index.FeatureOf(place.element), value->value));
    default:
        return nullptr;
    }
}

// Returns the whole list that suits the attribute, whatever has been typed of the value so far.
// The cursor has to be inside the value, and anywhere else the list is empty.
nlohmann::json LspCompletion(const LspDocumentView& document, std::size_t offset) {
    const IndexPlace place = document.index.PlaceAt(offset);
    const IndexedAttribute* value = ValueAt(document.index, place);
    if (value == nullptr)
        return nlohmann::json::array();
    const LspSchemaIndex& index = document.index;
    const int feature = index.FeatureOf(place.element);
    switch (value->keyword) {
    case SchemaKeyword::Superclass: {
        std::vector<std::string> names = index.Names(SchemaKeyword::Feature, SchemaKeyword::Name);
        // A class cannot be its own superclass, so its name is taken out, whatever its letter
        // case. Outside a Feature there is no such name and the list stays whole.
        if (feature >= 0)
            std::erase_if(names, [&](const std::string& name) {
                return SameName(name, index.At(feature).Value(SchemaKeyword::Name));
            });
        return Items(names, kCompletionClass);
    }
    case SchemaKeyword::PrimitiveType:
        return Items(ValueTypeNames(), kCompletionTypeParameter);
    case SchemaKeyword::ReadOnly:
    case SchemaKeyword::Visible:
    case SchemaKeyword::Creatable:
    case SchemaKeyword::Base:
        return Items({"Yes", "No"}, kCompletionValue);
    case SchemaKeyword::EnumName:
        return Items(index.Names(SchemaKeyword::Enum, SchemaKeyword::Name), kCompletionEnumMember);
    case SchemaKeyword::Name:
        // An Override must name a property that a superclass declares, so those are offered. Any
        // other Name is a new one, with nothing to suggest.
        if (index.At(place.element).keyword == SchemaKeyword::Override && feature >= 0)
            return Items(InheritedProperties(index, feature), kCompletionProperty);
        return nlohmann::json::array();
    default:
        return nlohmann::json::array();
    }
}

// Builds the tree in document order. A parent comes before its children in the index, so the
// symbol of a class or category is in place by the time its content is reached.
nlohmann::json LspDocumentSymbols(const LspDocumentView& document) {
    const LspSchemaIndex& index = document.index;
    nlohmann::json classes = nlohmann::json::array();
    // Where each class's and category's symbol went, by element.
    std::vector<std::optional<std::size_t>> classSymbol(index.Elements().size());
    // Both tables hold positions in the JSON arrays and not pointers, because a later push_back
    // may move the symbols.
    std::vector<std::optional<std::size_t>> categorySymbol(index.Elements().size());
    for (int e = 0; e < static_cast<int>(index.Elements().size()); ++e) {
        const IndexedElement& element = index.At(e);
        // Asks from the parent, so that a Feature is not taken for its own container.
        const int feature = index.FeatureOf(element.parent);
        if (element.keyword == SchemaKeyword::Feature) {
            const std::string superclass = element.Value(SchemaKeyword::Superclass);
            // The size before the push is the position the new symbol gets.
            classSymbol[static_cast<std::size_t>(e)] = classes.size();
            classes.push_back(SymbolOf(document, e, kSymbolClass,
                                       superclass.empty() ? "" : "superclass " + superclass));
            continue;
        }
        if (feature < 0 || !classSymbol[static_cast<std::size_t>(feature)])
            continue;
        nlohmann::json& cls = classes[*classSymbol[static_cast<std::size_t>(feature)]];
        if (element.keyword == SchemaKeyword::Category) {
            categorySymbol[static_cast<std::size_t>(e)] = cls["children"].size();
            cls["children"].push_back(SymbolOf(document, e, kSymbolNamespace, "category"));
            continue;
        }
        // A Property or Override is listed under its category, and one outside any category gets
        // no symbol.
        const int category = index.CategoryOf(element.parent);
        if ((element.keyword != SchemaKeyword::Property &&
             element.keyword != SchemaKeyword::Override) ||
            category < 0 || !categorySymbol[static_cast<std::size_t>(category)])
            continue;
        const std::string detail = element.keyword == SchemaKeyword::Override
                                       ? "override"
                                       : element.Value(SchemaKeyword::PrimitiveType);
        // A property in the second category of the first class, for example, lands in the children
        // of classes[0]["children"][1].
        cls["children"][*categorySymbol[static_cast<std::size_t>(category)]]["children"].push_back(
            SymbolOf(document, e, kSymbolProperty, detail));
    }
    return classes;
}

} // namespace kvoc::ocschema
