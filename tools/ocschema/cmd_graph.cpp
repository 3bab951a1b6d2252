// The graph subcommand: the class hierarchy as DOT on standard output or in
// a file, or rendered as SVG, PNG or PDF by Graphviz; a file is replaced whole or
// not at all, so a failed render or write leaves the one that was there.
#include "tools/ocschema/commands.h"

#include "schema/class_project.h"
#include "tools/ocschema/graphviz.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/target_file.h"

namespace kvoc::ocschema {

namespace {

std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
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
    const std::string dot = ClassGraphDot(*project);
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
