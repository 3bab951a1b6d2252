// The ocschema program as a process: the exit codes scripts see, the output
// and files of a program that leaves its schemas to the end of the process,
// and edits of one file by many processes at once.
#include "tests/ocschema/ocschema_test_support.h"
#include "tests/ocschema/tool_argv.h"

#include "bench/schema_file_generator.h"
#include "tools/ocschema/session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; passing it on gives the child the same
// environment.
extern char** environ;

namespace kvoc::ocschema::test {
namespace {

// Starts the program with the arguments, its output and errors going to the
// files named; -1 when it could not be started.
pid_t Start(std::vector<std::string> args, const std::string& out, const std::string& err) {
    std::vector<char*> argv = ToolArgv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, OCSCHEMA_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

int Wait(pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ExitCodeOf(const std::vector<std::string>& args) {
    return Wait(Start(args, "/dev/null", "/dev/null"));
}

TEST(OcschemaProcess, ExitCodes) {
    const std::string examples = KVOC_EXAMPLES_DIR;
    EXPECT_EQ(ExitCodeOf({"check", examples + "/building.xml"}), 0);
    EXPECT_EQ(ExitCodeOf({"check", examples + "/mistakes.xml"}), 1);
    EXPECT_EQ(ExitCodeOf({"diff", examples + "/building.xml", examples + "/building.xml"}), 0);
    EXPECT_EQ(ExitCodeOf({"diff", examples + "/building.xml", examples + "/pipes-v1.xml"}), 1);
    EXPECT_EQ(ExitCodeOf({"check", examples + "/no-such.xml"}), 2);
    EXPECT_EQ(ExitCodeOf({"nonsense"}), 2);
    EXPECT_EQ(ExitCodeOf({"--version"}), 0);
}

// The program leaves the projects it loaded to the end of the process
// rather than destroying them; what it prints and writes is still what the
// same command run in this process (which destroys them) prints and writes.
class ProgramEnd : public ScratchTest {
protected:
    RunResult Program(const std::vector<std::string>& args) const {
        RunResult result;
        result.code = Wait(Start(args, Path("program.out"), Path("program.err")));
        result.out = ReadFile(Path("program.out"));
        result.err = ReadFile(Path("program.err"));
        return result;
    }

    // The command's results, in this process and from the program, with
    // the file it writes (written afresh from original before each run).
    struct Runs {
        RunResult here, program;
        std::string wroteHere, wroteProgram;
    };
    Runs Both(const std::vector<std::string>& args, const std::string& written = {},
              const std::string& original = {}) const {
        Runs runs;
        const auto reset = [&] {
            if (!original.empty())
                std::filesystem::copy_file(original, written,
                                           std::filesystem::copy_options::overwrite_existing);
            else if (!written.empty())
                std::filesystem::remove(written);
        };
        reset();
        runs.here = Tool(args);
        runs.wroteHere = written.empty() ? std::string() : ReadFile(written);
        reset();
        runs.program = Program(args);
        runs.wroteProgram = written.empty() ? std::string() : ReadFile(written);
        return runs;
    }
};

TEST_F(ProgramEnd, OutputAndFilesAreThoseOfARunThatTearsDown) {
    const std::string examples = KVOC_EXAMPLES_DIR;
    const std::string generated = Path("generated.xml");
    {
        const Session session;
        ASSERT_FALSE(kvoc::bench::MakeBenchmarkSchemaFile(40, W(generated)).empty());
    }
    const std::string out = Path("written.xml");
    const std::string copy = Path("original.xml");
    std::filesystem::copy_file(examples + "/building.xml", copy);
    struct Case {
        std::vector<std::string> args;
        std::string written, original;
    };
    const std::vector<Case> cases = {
        {{"check", examples}, "", ""},
        {{"check", "--format", "json", examples + "/mistakes.xml", generated}, "", ""},
        {{"diff", examples + "/building.xml", examples + "/pipes-v1.xml"}, "", ""},
        {{"diff", generated, examples + "/building.xml", "--stat"}, "", ""},
        {{"show", generated}, "", ""},
        {{"convert", examples + "/pipes-v1.xml", out}, out, ""},
        {{"convert", generated, out, "--indent", "2"}, out, ""},
        {{"edit", out, "--class", "Duct", "--property", "InstallYear", "--default", "2000"},
         out,
         copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Runs runs = Both(c.args, c.written, c.original);
        EXPECT_EQ(runs.program.code, runs.here.code) << runs.program.err;
        EXPECT_EQ(runs.program.out, runs.here.out);
        EXPECT_EQ(runs.program.err, runs.here.err);
        EXPECT_FALSE(runs.here.out.empty() && runs.here.err.empty());
        EXPECT_EQ(runs.wroteProgram, runs.wroteHere);
        if (!c.written.empty()) {
            EXPECT_FALSE(runs.wroteProgram.empty());
        }
    }
}

class ConcurrentEdits : public ScratchTest {};

// Class A introduces P0 to P(count-1), each defaulting to 0; B derives from
// A.
std::string ManyProperties(int count) {
    std::string properties;
    for (int i = 0; i < count; ++i)
        properties += "<Property name=\"P" + std::to_string(i) +
                      "\" primitivetype=\"OcNumericI4\" creatable=\"No\" readOnly=\"No\" "
                      "visible=\"Yes\" default=\"0\" range=\"[0,100]\"/>\n";
    return Schema("<Feature name=\"A\" kvrxclassrange=\"\" base=\"Yes\"><Categories><Category "
                  "name=\"G\"><Properties>\n" +
                  properties +
                  "</Properties></Category></Categories></Feature>\n"
                  "<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"/>\n");
}

TEST_F(ConcurrentEdits, NoEditIsLostWithoutAMessage) {
    constexpr int kEdits = 20;
    const std::string path = Write("schema.xml", ManyProperties(kEdits));
    // Every process sets B's default of its own property at the same time.
    std::vector<pid_t> children;
    for (int i = 0; i < kEdits; ++i) {
        const std::string n = std::to_string(i);
        children.push_back(Start({"edit", path, "--class", "B", "--property", "P" + n, "--default",
                                  std::to_string(i + 1)},
                                 Path("out" + n), Path("err" + n)));
    }
    std::vector<int> codes;
    codes.reserve(children.size());
    for (const pid_t child : children)
        codes.push_back(Wait(child));
    // ocschema edits take turns on the lock: none is even refused.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), kEdits);
    const RunResult shown = Tool({"show", path, "B"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    for (int i = 0; i < kEdits; ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE("P" + n);
        const std::string out = ReadFile(Path("out" + n));
        const bool present = shown.out.find("  P" + n + " : OcNumericI4  (from A)\n    default   " +
                                            std::to_string(i + 1) + "  [B]\n") != std::string::npos;
        if (codes[i] == 0) {
            EXPECT_NE(out.find("saved " + path + "\n"), std::string::npos) << out;
            EXPECT_TRUE(present) << "saved, but lost:\n" << shown.out;
        } else {
            EXPECT_EQ(codes[i], 2);
            EXPECT_NE(ReadFile(Path("err" + n)).find("nothing written"), std::string::npos);
            EXPECT_FALSE(present);
        }
    }
}

} // namespace
} // namespace kvoc::ocschema::test
