#include "tools/ocschema/report_page.h"

#include "tools/ocschema/class_anchor.h"
#include "tools/ocschema/diagnostic_output.h"

#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_iterator.h"
#include "schemafile/diagnostic_rules.h"
#include "tools/ocschema/graphviz.h"
#include "tools/ocschema/report/report_assets.h"
#include "tools/ocschema/schema_view.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <sstream>
#include <unordered_map>

namespace kvoc::ocschema {

namespace {

std::string Html(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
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
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The classes in page order (depth first, each after its superclass) with
// their ids and positions; a name the file declares again gets "-2", "-3"...
// after its id (which no id of a name holds).
struct PageClasses {
    std::vector<OCClassDef*> order;
    std::vector<std::string> ids;
    std::unordered_map<const OCClassDef*, int> index;
    std::unordered_map<std::wstring, int> firstNamed;
};

PageClasses PageClassesOf(const ClassTree& tree) {
    PageClasses classes;
    classes.order = tree.DepthFirst();
    ClassAnchors anchors = ClassAnchorsOf(classes.order);
    for (OCClassDef* cls : classes.order) {
        classes.index.emplace(cls, static_cast<int>(classes.ids.size()));
        classes.firstNamed.try_emplace(cls->GetClassname(), static_cast<int>(classes.ids.size()));
        classes.ids.push_back(std::move(anchors.at(cls)));
    }
    return classes;
}

// Repeated texts (names, types, ranges, defaults) are stored once in the
// page and referred to by position.
class Texts {
public:
    int Of(const std::string& text) {
        const auto [found, added] = positions_.try_emplace(text, static_cast<int>(texts_.size()));
        if (added)
            texts_.push_back(text);
        return found->second;
    }
    nlohmann::json Json() const { return texts_; }

private:
    std::unordered_map<std::string, int> positions_;
    std::vector<std::string> texts_;
};

// The schema as the script reads it:
//   s: the interned texts;
//   c: per class [name, id, superclass or -1, level, applies-to, description,
//      nodes], nodes being the class's own override nodes in the property
//      iterator's order, one after another in one array: the property (-1
//      for the root of a property the class introduces: the next property
//      of p), the flags (bits 0-3 which settings the node makes, bits 4
//      and 5 the read-only and visible values it sets), then the default's
//      and the range's texts where it sets them;
//   p: three entries per property in the order of their roots in c:
//      category, name, type;
//   d: the diagnostics (DiagnosticJson, with "file" and the class's
//      position "c", -1 when no class of the page has its name).
// The script walks a class's chain from the root: a node of a class replaces
// what applies above for its property and moves it to the class's place in
// the order, as the iterator gives it; a setting comes from the nearest class
// that sets it, as schema_view's effective settings do.
class SchemaJson {
public:
    // Without a loaded schema the override trees are not whole: no class
    // gets nodes then, as the page shows no class views.
    SchemaJson(const PageClasses& classes, bool loaded) : classes_(classes) {
        nodes_.resize(classes.order.size());
        if (!loaded)
            return;
        for (std::size_t i = 0; i < classes.order.size(); ++i) {
            nodes_[i] = OwnNodes(*classes.order[i]);
            for (const OcPropertyOverride* node : nodes_[i]) {
                if (IsRoot(*node))
                    Declare(*node->GetBaseProperty());
            }
        }
    }

    nlohmann::json Classes() {
        nlohmann::json rows = nlohmann::json::array();
        for (std::size_t i = 0; i < classes_.order.size(); ++i)
            rows.push_back(ClassRow(i));
        return rows;
    }
    nlohmann::json Properties() const { return properties_; }
    int Text(const std::string& text) { return texts_.Of(text); }
    nlohmann::json TextsJson() const { return texts_.Json(); }

private:
    static bool IsRoot(const OcPropertyOverride& node) {
        return node.GetBaseProperty()->FindRootPropertyOverride() == &node;
    }

    // The class's own nodes, in the order its property iterator gives them.
    // A class without categories has none: it is not walked, as the walk
    // goes through the whole chain above it.
    static std::vector<const OcPropertyOverride*> OwnNodes(OCClassDef& cls) {
        std::vector<const OcPropertyOverride*> nodes;
        OcPropertyIterator walk;
        if (cls.GetCategoryCollection().GetSize() == 0 || !walk.Init(&cls))
            return nodes;
        OcPropertyOverride* node = nullptr;
        while (walk.Next(&node)) {
            if (node->GetBaseProperty() != nullptr && node->GetClassDef() == &cls)
                nodes.push_back(node);
        }
        return nodes;
    }

    void Declare(const OcBaseProperty& property) {
        propertyIndex_.emplace(&property, static_cast<int>(propertyIndex_.size()));
        properties_.push_back(
            Text(property.GetCategory() ? U8(property.GetCategory()->GetName()) : ""));
        properties_.push_back(Text(U8(property.GetName())));
        properties_.push_back(Text(TypeText(property)));
    }

    nlohmann::json ClassRow(std::size_t position) {
        const OCClassDef& cls = *classes_.order[position];
        std::wstring description;
        cls.GetDescription(description);
        const auto super = classes_.index.find(cls.GetSuperclass());
        nlohmann::json nodes = nlohmann::json::array();
        for (const OcPropertyOverride* node : nodes_[position])
            AppendNode(*node, nodes);
        return nlohmann::json::array({Text(U8(cls.GetClassname())), classes_.ids[position],
                                      super == classes_.index.end() ? -1 : super->second,
                                      cls.GetLevel(), Text(U8(cls.GetKvRxClassRange())),
                                      Text(U8(description)), std::move(nodes)});
    }

    // A node whose property has no root in the page (which a linked tree
    // never has) is left out, as the script could not name its property.
    void AppendNode(const OcPropertyOverride& node, nlohmann::json& nodes) {
        const auto property = propertyIndex_.find(node.GetBaseProperty());
        if (property == propertyIndex_.end())
            return;
        const std::uint32_t flags = node.GetFlags() & OcPropertyOverride::kAllFlags;
        nodes.push_back(IsRoot(node) ? -1 : property->second);
        nodes.push_back(flags | YesNoBits(node, flags));
        for (const std::uint32_t flag :
             {OcPropertyOverride::FlagDefault, OcPropertyOverride::FlagRange}) {
            if ((flags & flag) != 0)
                nodes.push_back(Text(OwnSettingText(node, flag)));
        }
    }

    // The read-only and visible values the node sets, as the flags' bits
    // 4 and 5 (a flag's bit shifted by two).
    static std::uint32_t YesNoBits(const OcPropertyOverride& node, std::uint32_t flags) {
        std::uint32_t bits = 0;
        for (const std::uint32_t flag :
             {OcPropertyOverride::FlagReadOnly, OcPropertyOverride::FlagVisible}) {
            if ((flags & flag) != 0 && OwnSettingText(node, flag) == "Yes")
                bits |= flag << 2U;
        }
        return bits;
    }

    const PageClasses& classes_;
    std::vector<std::vector<const OcPropertyOverride*>> nodes_;
    Texts texts_;
    nlohmann::json properties_ = nlohmann::json::array();
    std::unordered_map<const OcBaseProperty*, int> propertyIndex_;
};

// The diagnostics in the order of their lines; a note stays after the item it
// adds detail to.
std::vector<const kvoc::SchemaDiagnostic*> SortedByLine(const kvoc::SchemaDiagnostics& all) {
    std::vector<DiagnosticItem> items = GroupNotes(all.Items());
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.diagnostic->line < b.diagnostic->line;
    });
    std::vector<const kvoc::SchemaDiagnostic*> sorted;
    for (const DiagnosticItem& item : items) {
        sorted.push_back(item.diagnostic);
        sorted.insert(sorted.end(), item.notes.begin(), item.notes.end());
    }
    return sorted;
}

// The page position of the class a diagnostic names (exactly, else ignoring
// case as the project finds names), or -1.
int ClassOfDiagnostic(const kvoc::SchemaDiagnostic& diagnostic, const OcClassProject& project,
                      const PageClasses& classes) {
    if (diagnostic.className.empty())
        return -1;
    if (const auto named = classes.firstNamed.find(diagnostic.className);
        named != classes.firstNamed.end())
        return named->second;
    const auto found = classes.index.find(project.FindClassDef(diagnostic.className));
    return found == classes.index.end() ? -1 : found->second;
}

// The class graph as SVG text without its XML prolog, or empty when Graphviz
// is missing, fails or the schema is too large for one picture.
std::string InlineSvg(const OcClassProject& project) {
    if (project.GetNumberOfClassDefs() > kMaxGraphClasses)
        return {};
    const std::string dotPath = FindDot();
    if (dotPath.empty())
        return {};
    std::string svg;
    if (!RenderDot(dotPath, ClassGraphDot(project), "svg", svg).empty())
        return {};
    const std::size_t start = svg.find("<svg");
    return start == std::string::npos ? std::string() : svg.substr(start);
}

// JSON as the text of a script element: '<' written as \u003c, so that no
// "</script" or "<!--" can end or change the element.
std::string ScriptText(const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '<')
            escaped += "\\u003c";
        else
            escaped += c;
    }
    return escaped;
}

// Everything the page shows, gathered once.
struct PageParts {
    const std::string& file;
    const LoadedSchema& schema;
    const ClassTree& tree;
    const PageClasses& classes;
    std::vector<const kvoc::SchemaDiagnostic*> diagnostics;
};

// One class's item of the tree, up to its list of subclasses. With the
// class views (a loaded schema) the name links to its class and is the
// target of that link, so the page without scripts lands on the class in
// the tree.
void WriteTreeItem(const PageParts& parts, const OCClassDef& cls, std::ostream& page) {
    const int position = parts.classes.index.at(&cls);
    const std::string name = Html(U8(cls.GetClassname()));
    const std::string& id = parts.classes.ids[position];
    page << "<li data-c=\"" << position << "\">";
    if (parts.schema.loaded)
        page << "<a id=\"" << id << "\" href=\"#" << id << "\">" << name << "</a>";
    else
        page << "<span class=\"name\">" << name << "</span>";
    page << " <span class=\"from\">" << Html(U8(cls.GetKvRxClassRange())) << "</span>";
}

// The class tree as nested lists, walked with a stack of its own so that a
// chain of any length is written.
void WriteTree(const PageParts& parts, std::ostream& page) {
    struct Level {
        const std::vector<OCClassDef*>* classes;
        std::size_t next;
    };
    std::vector<Level> open = {{&parts.tree.roots, 0}};
    page << "<ul class=\"tree\">";
    while (!open.empty()) {
        Level& level = open.back();
        if (level.next == level.classes->size()) {
            open.pop_back();
            page << (open.empty() ? "</ul>\n" : "</ul></li>");
            continue;
        }
        const OCClassDef* cls = (*level.classes)[level.next++];
        WriteTreeItem(parts, *cls, page);
        const auto found = parts.tree.children.find(cls);
        if (found == parts.tree.children.end()) {
            page << "</li>";
            continue;
        }
        page << "<ul class=\"tree\">";
        open.push_back({&found->second, 0});
    }
}

std::string ClassCell(const PageParts& parts, const kvoc::SchemaDiagnostic& diagnostic) {
    const std::string name = Html(U8(diagnostic.className));
    const int position = ClassOfDiagnostic(diagnostic, *parts.schema.project, parts.classes);
    if (!parts.schema.loaded || position < 0)
        return "<td>" + name + "</td>";
    return "<td><a href=\"#" + parts.classes.ids[position] + "\">" + name + "</a></td>";
}

void WriteDiagnostics(const PageParts& parts, std::ostream& page) {
    page << "<section id=\"diagnostics\"><h2>Diagnostics</h2>\n";
    if (parts.diagnostics.empty()) {
        page << "<p class=\"none\">No problems.</p></section>\n";
        return;
    }
    page << "<table class=\"diagnostics\"><thead><tr><th>Line</th><th>Column</th>"
            "<th>Severity</th><th>Code</th><th>Message</th><th>Class</th><th>Category</th>"
            "<th>Property</th><th>File</th></tr></thead><tbody>\n";
    for (const kvoc::SchemaDiagnostic* diagnostic : parts.diagnostics) {
        const std::string severity = U8(kvoc::SeverityName(diagnostic->severity));
        page << "<tr class=\"" << severity << "\"><td>" << diagnostic->line << "</td><td>"
             << diagnostic->column << "</td><td>" << severity << "</td><td>"
             << kvoc::RuleOf(diagnostic->problem).code << "</td><td>"
             << Html(U8(diagnostic->message)) << "</td>" << ClassCell(parts, *diagnostic) << "<td>"
             << Html(U8(diagnostic->categoryName)) << "</td><td>"
             << Html(U8(diagnostic->propertyName)) << "</td><td>" << Html(U8(diagnostic->file))
             << "</td></tr>\n";
    }
    page << "</tbody></table></section>\n";
}

nlohmann::json PageData(const PageParts& parts) {
    SchemaJson schema(parts.classes, parts.schema.loaded);
    nlohmann::json data = nlohmann::json::object();
    data["loaded"] = parts.schema.loaded;
    // The texts last: the classes and properties intern theirs.
    data["c"] = schema.Classes();
    data["p"] = schema.Properties();
    data["s"] = schema.TextsJson();
    nlohmann::json diagnostics = nlohmann::json::array();
    for (const kvoc::SchemaDiagnostic* diagnostic : parts.diagnostics) {
        // Each note an entry of its own, after its item, as in the table.
        nlohmann::json item = DiagnosticJson(DiagnosticItem{diagnostic, {}});
        item["c"] = ClassOfDiagnostic(*diagnostic, *parts.schema.project, parts.classes);
        diagnostics.push_back(std::move(item));
    }
    data["d"] = std::move(diagnostics);
    return data;
}

void WriteHead(const std::string& title, std::ostream& page) {
    page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"
         << Html(title) << "</title><style>" << ReportStyle() << "</style></head><body>\n";
}

void WriteBody(const PageParts& parts, std::ostream& page) {
    const OcClassProject& project = *parts.schema.project;
    const std::string title = "Schema report: " + parts.file;
    page << "<header><h1>" << Html(title) << "</h1>\n<p>Version " << Html(U8(project.GetVersion()))
         << ", language " << Html(U8(project.GetLanguage())) << ", "
         << project.GetNumberOfClassDefs() << " classes.</p></header>\n<div id=\"layout\">"
         << "<nav id=\"classes\"><h2>Classes</h2>\n"
            "<div id=\"finder\" hidden><input id=\"search\" type=\"search\" "
            "placeholder=\"Find a class or property\" aria-label=\"Find a class or property\">"
            "<div id=\"levels\"></div><p id=\"matches\"></p></div>\n";
    WriteTree(parts, page);
    page << "</nav>\n<main><section id=\"view\" hidden></section>\n";
    if (!parts.schema.loaded)
        page << "<p class=\"error\">The schema did not load.</p>\n";
    WriteDiagnostics(parts, page);
    const std::string svg = parts.schema.loaded ? InlineSvg(project) : std::string();
    if (!svg.empty())
        page << "<section id=\"graph\"><h2>Class graph</h2>\n<div class=\"graph\">" << svg
             << "</div></section>\n";
    page << "</main></div>\n";
}

} // namespace

std::string ReportPage(const std::string& file, const LoadedSchema& schema) {
    const ClassTree tree = BuildClassTree(*schema.project);
    const PageClasses classes = PageClassesOf(tree);
    const PageParts parts{file, schema, tree, classes, SortedByLine(schema.diagnostics)};
    std::ostringstream page;
    WriteHead("Schema report: " + file, page);
    WriteBody(parts, page);
    page << "<script type=\"application/json\" id=\"schema-data\">" << ScriptText(PageData(parts))
         << "</script>\n<script>" << ReportScript() << "</script>\n</body></html>\n";
    return page.str();
}

} // namespace kvoc::ocschema
