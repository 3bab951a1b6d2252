/*
 * Turns the class tree into DOT text and has the dot program draw it. The text is built in memory
 * from the same depth-first walk twice, first for the boxes and then for the edges. Rendering
 * needs the program's path, found by searching PATH, and passes the text through a temporary file
 * that is removed whether or not the drawing worked. Failures come back as a reason text, and an
 * empty one means success.
 */
#include "tools/ocschema/graphviz.h"

#include "schema/class_def.h"
#include "schema/class_project.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/tool_io.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

} // namespace

std::string ClassGraphDot(const OcClassProject& project) {
    std::ostringstream dot;
    // With rankdir=BT edges point upwards, so a superclass is drawn above the classes derived from
    // it.
    dot << "digraph classes {\n"
        << "  rankdir=BT;\n"
        << "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
        << "  edge [arrowhead=empty];\n";
    const ClassTree tree = BuildClassTree(project);
    for (const OCClassDef* cls : tree.DepthFirst()) {
        const std::string name = U8(cls->GetClassname());
        // The quoted class name is the node's identifier, so the edges below must quote the name
        // in the same way to reach the same box.
        dot << "  " << DotQuoted(name)
            << " [label=" << DotQuoted(name + "\nlevel " + std::to_string(cls->GetLevel()))
            << "];\n";
    }
    for (const OCClassDef* cls : tree.DepthFirst()) {
        if (cls->GetSuperclass() != nullptr)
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

std::string RenderDot(const std::string& dotPath, const std::string& dot, const std::string& format,
                      const std::string& output) {
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error)
        return "no folder for temporary files";
    // mkstemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real path.
    std::string source = (folder / "ocschema-graph-XXXXXX").string();
    const int fd = ::mkstemp(source.data());
    if (fd < 0)
        return "cannot make a temporary file";
    const bool written = ::write(fd, dot.data(), dot.size()) == static_cast<ssize_t>(dot.size());
    ::close(fd);
    std::string reason;
    if (!written) {
        reason = "cannot write a temporary file";
    } else {
        const std::string typeArg = "-T" + format;
        // posix_spawn wants non-const pointers and a null at the end. The pointers borrow from
        // strings that live until the child has been waited for.
        std::vector<char*> argv = {const_cast<char*>(dotPath.c_str()),
                                   const_cast<char*>(typeArg.c_str()),
                                   const_cast<char*>("-o"),
                                   const_cast<char*>(output.c_str()),
                                   const_cast<char*>(source.c_str()),
                                   nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, dotPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            reason = "cannot run " + dotPath;
        } else {
            int status = 0;
            // A signal can interrupt the wait before the child ends, so it is repeated on EINTR.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                reason = "Graphviz failed to render " + output;
        }
    }
    ::unlink(source.c_str());
    return reason;
}

} // namespace kvoc::ocschema
