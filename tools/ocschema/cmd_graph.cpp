// The graph subcommand: the class hierarchy, whole or one class's
// neighbourhood, as DOT on standard output or in a file, or rendered as SVG,
// PNG or PDF by Graphviz; a file is replaced whole or not at all, so a failed
// render or write leaves the one that was there.
#include "tools/ocschema/commands.h"

#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/nearest_name.h"
#include "tools/ocschema/graphviz.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/target_file.h"

#include <optional>
#include <vector>

namespace kvoc::ocschema {

namespace {

// The project is turned into DOT text once, and the output option decides where it goes: standard
// output, a rendered image or a plain file. The choice between image and file rests on the
// lower-cased extension of the output path, so "tree.SVG" is rendered while an unknown or absent
// extension gets the DOT text.
std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: in "out.d/graph" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A file without an extension, or ending in .dot or .gv, receives the DOT
// text; these extensions are rendered by Graphviz in the format they name.
bool WritesDot(const std::string& extension) {
    return extension.empty() || extension == "dot" || extension == "gv";
}
bool IsRendered(const std::string& extension) {
    return extension == "svg" || extension == "png" || extension == "pdf";
}

std::string UnknownClass(const GraphOptions& options, const OcClassProject& project) {
    std::vector<std::wstring> names;
    names.reserve(static_cast<std::size_t>(project.GetNumberOfClassDefs()));
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        if (const OCClassDef* cls = project.GetClassDefAt(i))
            names.push_back(cls->GetClassname());
    }
    std::string message = options.file + ": no class named \"" + options.root + "\"";
    if (const auto nearest = NearestName(W(options.root), names))
        message += "; did you mean \"" + U8(*nearest) + "\"?";
    return message;
}

// The classes to draw, or none after saying why: the root's neighbourhood,
// or every class when there are few enough or all were asked for.
std::optional<GraphScope> ScopeOf(const GraphOptions& options, const OcClassProject& project,
                                  const Io& io) {
    GraphScope scope;
    scope.depth = options.depth;
    scope.direction = options.direction;
    if (!options.root.empty()) {
        scope.root = FindClass(project, options.root);
        if (scope.root == nullptr) {
            Fail(io, kUsage, UnknownClass(options, project));
            return std::nullopt;
        }
        return scope;
    }
    const INT_PTR count = project.GetNumberOfClassDefs();
    if (count > kReadableGraphClasses && !options.all) {
        Fail(io, kUsage,
             options.file + " has " + std::to_string(count) +
                 " classes, too many to read in one graph (more than " +
                 std::to_string(kReadableGraphClasses) +
                 "); draw one class's neighbourhood with --root CLASS [--depth N], or every "
                 "class with --all; nothing written");
        return std::nullopt;
    }
    return scope;
}

} // namespace

int RunGraph(const GraphOptions& options, const Io& io) {
    const bool toStandardOutput = options.output.empty() || options.output == "-";
    const std::string format = toStandardOutput ? std::string() : Extension(options.output);
    if (!WritesDot(format) && !IsRendered(format))
        return Fail(io, kUsage,
                    options.output +
                        ": unknown picture format; name the file .dot or .gv for DOT text, "
                        "or .svg, .png or .pdf to render it with Graphviz; nothing written");
    if (!toStandardOutput && OutputIsInput(io, options.file, options.output))
        return kUsage;
    Session session(options.language);
    const auto project = LoadInputOrReport(session, io, options.file, true);
    if (!project)
        return kUsage;
    const std::optional<GraphScope> scope = ScopeOf(options, *project, io);
    if (!scope)
        return kUsage;
    const std::string dot = ClassGraphDot(*project, *scope);
    if (toStandardOutput) {
        io.out << dot;
        return kClean;
    }
    std::string bytes = dot;
    if (IsRendered(format)) {
        const std::string dotPath = FindDot();
        if (dotPath.empty())
            return Fail(io, kUsage,
                        "rendering " + options.output +
                            " needs Graphviz's `dot`, which is not installed "
                            "(apt-get install graphviz), or write DOT with -o FILE.dot");
        const std::string reason = RenderDot(dotPath, dot, format, bytes);
        if (!reason.empty())
            return Fail(io, kUsage, options.output + ": " + reason + "; it is unchanged");
    }
    if (const int code = WriteTarget(io, options.output, bytes, options.breakLinks); code != kClean)
        return code;
    io.out << "wrote " << Escaped(options.output) << "\n";
    return kClean;
}

} // namespace kvoc::ocschema
