#include "tools/ocschema/graphviz.h"

#include "platform/file_bytes.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/tool_io.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace kvoc::ocschema {

namespace {

// A DOT string literal: quotes and backslashes escaped, line breaks as \n.
std::string DotQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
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
    dot << "digraph classes {\n"
        << "  rankdir=BT;\n"
        << "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
        << "  edge [arrowhead=empty];\n";
    const ClassTree tree = BuildClassTree(project);
    for (const OCClassDef* cls : tree.DepthFirst()) {
        const std::string name = U8(cls->GetClassname());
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

// A folder only this process may use (mode 0700), removed with what it
// holds when the holder goes away.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code error;
        const auto temporary = std::filesystem::temp_directory_path(error);
        if (error)
            return;
        std::string name = (temporary / "ocschema-graph-XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr)
            path_ = name;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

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
    const PrivateFolder folder;
    if (folder.path().empty())
        return "cannot make a temporary folder";
    const std::string source = (folder.path() / "graph.dot").string();
    const std::string output = (folder.path() / ("graph." + format)).string();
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
