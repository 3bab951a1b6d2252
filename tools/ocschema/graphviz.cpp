#include "tools/ocschema/graphviz.h"

#include "platform/file_bytes.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "tools/ocschema/class_anchor.h"
#include "tools/ocschema/private_folder.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/tool_io.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>
#include <vector>

// POSIX leaves this declaration to the program; it gives the child the tool's own environment.
extern char** environ;

namespace kvoc::ocschema {

namespace {

// A DOT string literal: quotes and backslashes escaped, line breaks as \n.
std::string DotQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        // A raw line break becomes the two characters \n, which DOT shows as a new line in a
        // label. The backslash added here is not escaped again, because the loop looks only at
        // characters of the input.
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Graphviz's rankdir for where the superclasses stand: each edge runs from
// a class up to its superclass, so the ranks run against the direction
// named.
const char* RankDir(GraphDirection direction) {
    switch (direction) {
    case GraphDirection::LeftToRight:
        return "RL";
    case GraphDirection::BottomToTop:
        return "TB";
    case GraphDirection::RightToLeft:
        return "LR";
    case GraphDirection::TopToBottom:
        break;
    }
    return "BT";
}

using ClassSet = std::unordered_set<const OCClassDef*>;

// The subclasses of the classes in level, added to shown.
std::vector<const OCClassDef*>
NextLevel(const ClassTree& tree, const std::vector<const OCClassDef*>& level, ClassSet& shown) {
    std::vector<const OCClassDef*> next;
    for (const OCClassDef* cls : level) {
        const auto found = tree.children.find(cls);
        if (found == tree.children.end())
            continue;
        for (const OCClassDef* child : found->second) {
            if (shown.insert(child).second)
                next.push_back(child);
        }
    }
    return next;
}

// The classes the scope shows: every class, or the root's ancestors, the
// root and its subclasses down to the scope's depth.
ClassSet ClassesInScope(const ClassTree& tree, const std::vector<OCClassDef*>& classes,
                        const GraphScope& scope) {
    if (scope.root == nullptr)
        return {classes.begin(), classes.end()};
    ClassSet shown{scope.root};
    // A resolved hierarchy is a forest; the set still ends the walk on a
    // loop.
    for (const OCClassDef* cls = scope.root->GetSuperclass();
         cls != nullptr && shown.insert(cls).second; cls = cls->GetSuperclass()) {
    }
    std::vector<const OCClassDef*> level{scope.root};
    for (int below = 0; below < scope.depth && !level.empty(); ++below)
        level = NextLevel(tree, level, shown);
    return shown;
}

// How many of the class's subclasses are not shown.
std::size_t SubclassesLeftOut(const ClassTree& tree, const OCClassDef* cls, const ClassSet& shown) {
    const auto found = tree.children.find(cls);
    if (found == tree.children.end())
        return 0;
    return static_cast<std::size_t>(
        std::count_if(found->second.begin(), found->second.end(),
                      [&shown](const OCClassDef* child) { return !shown.contains(child); }));
}

// The name, the level and what the class applies to ("--" for nothing, as
// show prints it), and how many subclasses the scope leaves out.
std::string NodeLabel(const OCClassDef& cls, std::size_t leftOut) {
    const std::wstring& appliesTo = cls.GetKvRxClassRange();
    std::string label = U8(cls.GetClassname()) + "\nlevel " + std::to_string(cls.GetLevel()) +
                        "\n" + (appliesTo.empty() ? "--" : U8(appliesTo));
    if (leftOut > 0)
        label += "\n+" + std::to_string(leftOut) + (leftOut == 1 ? " subclass" : " subclasses");
    return label;
}

} // namespace

std::string ClassGraphDot(const OcClassProject& project, const GraphScope& scope) {
    std::ostringstream dot;
    dot << "digraph classes {\n"
        << "  rankdir=" << RankDir(scope.direction) << ";\n"
        << "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
        << "  edge [arrowhead=empty];\n";
    const ClassTree tree = BuildClassTree(project);
    const std::vector<OCClassDef*> classes = tree.DepthFirst();
    const ClassSet shown = ClassesInScope(tree, classes, scope);
    const ClassAnchors anchors = scope.classLinks ? ClassAnchorsOf(classes) : ClassAnchors();
    for (const OCClassDef* cls : classes) {
        if (!shown.contains(cls))
            continue;
        dot << "  " << DotQuoted(U8(cls->GetClassname()))
            << " [label=" << DotQuoted(NodeLabel(*cls, SubclassesLeftOut(tree, cls, shown)));
        if (scope.classLinks)
            dot << ", href=" << DotQuoted("#" + anchors.at(cls));
        if (cls == scope.root)
            dot << ", style=\"filled,bold\", fillcolor=\"#ffe9a8\"";
        dot << "];\n";
    }
    for (const OCClassDef* cls : classes) {
        if (shown.contains(cls) && shown.contains(cls->GetSuperclass()))
            dot << "  " << DotQuoted(U8(cls->GetClassname())) << " -> "
                << DotQuoted(U8(cls->GetSuperclass()->GetClassname())) << ";\n";
    }
    dot << "}\n";
    return dot.str();
}

std::string FindDot() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // Empty entries in PATH are passed over, so they do not stand for the current folder here.
        if (folder.empty())
            continue;
        std::string candidate = folder + "/dot";
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

namespace {

// Runs the program with the arguments and waits for it: empty when it ran
// and exited 0, otherwise the reason.
std::string RunToSuccess(const std::string& program, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return "cannot run " + program;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return "lost the process of " + program;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "Graphviz failed to render the graph";
    return {};
}

} // namespace

std::string RenderDot(const std::string& dotPath, const std::string& dot, const std::string& format,
                      std::string& rendered) {
    const PrivateFolder folder("ocschema-graph");
    if (!folder.Made())
        return "cannot make a temporary folder";
    const std::string source = folder.File("graph.dot");
    const std::string output = folder.File("graph." + format);
    std::ofstream file(source, std::ios::binary);
    if (!(file << dot) || !file.flush())
        return "cannot write a temporary file";
    file.close();
    if (std::string reason = RunToSuccess(dotPath, {dotPath, "-T" + format, "-o", output, source});
        !reason.empty())
        return reason;
    if (kvoc::ReadWholeFile(W(output), rendered))
        return "cannot read what Graphviz rendered";
    return {};
}

} // namespace kvoc::ocschema
