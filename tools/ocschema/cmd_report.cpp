// The report subcommand: one self-contained HTML page (no scripts, fonts or
// anything fetched) with the class tree, each class's effective properties
// and where each setting comes from, the load's diagnostics, and the class
// graph as inline SVG when Graphviz is installed.
#include "tools/ocschema/commands.h"

#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/schema_diagnostics.h"
#include "tools/ocschema/graphviz.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/target_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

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

// The id of each class's section on the page.
using Anchors = std::map<const OCClassDef*, std::string>;

// "class-" and the name, each character but an ASCII letter or digit written
// as "_" and its code in hex and "_": distinct names give distinct ids, and a
// name the same id in every report, so a link into the page keeps working.
std::string AnchorOf(const std::wstring& name) {
    std::string id = "class-";
    for (const wchar_t c : name) {
        const auto code = static_cast<std::uint32_t>(static_cast<char32_t>(c));
        if (code < 0x80 && std::isalnum(static_cast<int>(code)) != 0) {
            id += static_cast<char>(code);
            continue;
        }
        std::array<char, 8> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), code, 16).ptr;
        id += '_';
        id.append(digits.data(), end);
        id += '_';
    }
    return id;
}

// The ids of classes in page order; a name the file declares again gets "-2",
// "-3"... after its id (which no id of a name holds).
Anchors AnchorsOf(const std::vector<OCClassDef*>& classes) {
    Anchors anchors;
    std::map<std::string, int> seen;
    for (const OCClassDef* cls : classes) {
        std::string id = AnchorOf(cls->GetClassname());
        const int occurrence = ++seen[id];
        if (occurrence > 1) {
            id += '-';
            id += std::to_string(occurrence);
        }
        anchors.emplace(cls, std::move(id));
    }
    return anchors;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}"
    "th{background:#eee}.from{color:#777;font-size:85%}"
    ".error{color:#b00}.warning{color:#850}ul.tree{list-style:none;padding-left:1.2em}";

// The class tree; each name links to its section when anchors has it.
void WriteTree(const ClassTree& tree, const std::vector<OCClassDef*>& level, const Anchors& anchors,
               std::ostream& page) {
    page << "<ul class=\"tree\">";
    for (OCClassDef* cls : level) {
        const std::string name = Html(U8(cls->GetClassname()));
        const auto anchor = anchors.find(cls);
        page << "<li>"
             << (anchor == anchors.end() ? name
                                         : "<a href=\"#" + anchor->second + "\">" + name + "</a>")
             << " <span class=\"from\">" << Html(U8(cls->GetKvRxClassRange())) << "</span>";
        const auto found = tree.children.find(cls);
        if (found != tree.children.end())
            WriteTree(tree, found->second, anchors, page);
        page << "</li>";
    }
    page << "</ul>\n";
}

std::string Cell(const Setting& setting) {
    if (!setting.set)
        return "<td></td>";
    return "<td>" + Html(setting.value) + " <span class=\"from\">" + Html(setting.from) +
           "</span></td>";
}

void WriteClass(OCClassDef& cls, const std::string& anchor, std::ostream& page) {
    page << "<h3 id=\"" << anchor << "\">" << Html(U8(cls.GetClassname())) << "</h3>\n"
         << "<table class=\"properties\"><thead><tr><th>Category</th><th>Property</th>"
            "<th>Type</th><th>Default</th><th>Range</th><th>Read-only</th><th>Visible</th>"
            "</tr></thead><tbody>\n";
    for (const EffectiveProperty& row : EffectiveProperties(cls)) {
        page << "<tr><td>" << Html(row.category) << "</td><td>" << Html(row.name) << "</td><td>"
             << Html(row.type) << "</td>" << Cell(row.defaultValue) << Cell(row.range)
             << Cell(row.readOnly) << Cell(row.visible) << "</tr>\n";
    }
    page << "</tbody></table>\n";
}

// The diagnostics by place in the file (those of the file as a whole
// first), each note kept after the item it adds to.
std::vector<const kvoc::SchemaDiagnostic*>
ByLine(const std::vector<kvoc::SchemaDiagnostic>& diagnostics) {
    std::vector<std::vector<const kvoc::SchemaDiagnostic*>> items;
    for (const kvoc::SchemaDiagnostic& diagnostic : diagnostics) {
        if (diagnostic.severity != kvoc::DiagnosticSeverity::Note || items.empty())
            items.emplace_back();
        items.back().push_back(&diagnostic);
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::tie(a.front()->line, a.front()->column) <
               std::tie(b.front()->line, b.front()->column);
    });
    std::vector<const kvoc::SchemaDiagnostic*> sorted;
    for (const auto& item : items)
        sorted.insert(sorted.end(), item.begin(), item.end());
    return sorted;
}

void WriteDiagnostics(const kvoc::SchemaDiagnostics& diagnostics, std::ostream& page) {
    page << "<h2>Diagnostics</h2>\n";
    if (diagnostics.Items().empty()) {
        page << "<p class=\"clean\">No problems found.</p>\n";
        return;
    }
    page << "<table class=\"diagnostics\"><thead><tr><th>Line</th><th>Column</th>"
            "<th>Severity</th><th>Class</th><th>Category</th><th>Property</th><th>Message</th>"
            "</tr></thead><tbody>\n";
    for (const kvoc::SchemaDiagnostic* diagnostic : ByLine(diagnostics.Items())) {
        const std::string severity = U8(kvoc::SeverityName(diagnostic->severity));
        page << "<tr class=\"" << severity << "\"><td>" << diagnostic->line << "</td><td>"
             << diagnostic->column << "</td><td>" << severity << "</td><td>"
             << Html(U8(diagnostic->className)) << "</td><td>" << Html(U8(diagnostic->categoryName))
             << "</td><td>" << Html(U8(diagnostic->propertyName)) << "</td><td>"
             << Html(U8(diagnostic->message)) << "</td></tr>\n";
    }
    page << "</tbody></table>\n";
}

// The class graph as SVG text without its XML prolog, or empty.
std::string InlineSvg(const OcClassProject& project) {
    const std::string dotPath = FindDot();
    if (dotPath.empty())
        return {};
    std::string svg;
    if (!RenderDot(dotPath, ClassGraphDot(project), "svg", svg).empty())
        return {};
    const std::size_t start = svg.find("<svg");
    svg = start == std::string::npos ? std::string() : svg.substr(start);
    return svg;
}

} // namespace

int RunReport(const ReportOptions& options, const Io& io) {
    if (options.output.empty())
        return Fail(io, kUsage, "report: give the page to write with -o OUT.html");
    if (!RequireReadable(io, options.file) || OutputIsInput(io, options.file, options.output))
        return kUsage;
    Session session(options.language);
    LoadedSchema schema = session.Load(options.file);
    std::ostringstream page;
    const std::string title = "Schema report: " + options.file;
    page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
         << Html(title) << "</title><style>" << kStyle << "</style></head><body>\n<h1>"
         << Html(title) << "</h1>\n<p>Version " << Html(U8(schema.project->GetVersion()))
         << ", language " << Html(U8(schema.project->GetLanguage())) << ", "
         << schema.project->GetNumberOfClassDefs() << " classes.</p>\n";
    WriteDiagnostics(schema.diagnostics, page);
    const ClassTree tree = BuildClassTree(*schema.project);
    const std::vector<OCClassDef*> classes = tree.DepthFirst();
    // Only a loaded schema has the class sections that the tree links to.
    const Anchors anchors = schema.loaded ? AnchorsOf(classes) : Anchors();
    page << "<h2>Classes</h2>\n";
    WriteTree(tree, tree.roots, anchors, page);
    const std::string svg = schema.loaded ? InlineSvg(*schema.project) : std::string();
    if (!svg.empty())
        page << "<h2>Class graph</h2>\n<div class=\"graph\">" << svg << "</div>\n";
    page << "<h2>Effective properties</h2>\n";
    if (schema.loaded) {
        for (OCClassDef* cls : classes)
            WriteClass(*cls, anchors.at(cls), page);
    } else {
        page << "<p class=\"error\">The schema did not load.</p>\n";
    }
    page << "</body></html>\n";
    if (const int code = WriteTarget(io, options.output, page.str(), options.breakLinks);
        code != kClean)
        return code;
    io.out << "wrote " << Escaped(options.output) << "\n";
    return schema.diagnostics.Items().empty() && schema.loaded ? kClean : kProblems;
}

} // namespace kvoc::ocschema
