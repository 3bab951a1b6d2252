// The ocschema program as a process saving a schema file when the save
// cannot finish: a file size limit, a signal that ends it. The old file
// stays and no temporary file is left beside it.
#include "tests/ocschema/tool_argv.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Child {
    // Before the program starts: a limit on the size of files it writes (0
    // for none) and variables put in its environment.
    rlim_t fileSizeLimit = 0;
    std::vector<std::pair<std::string, std::string>> environment;
    // A signal the program starts with ignored (0 for none), as a job
    // started in the background does SIGINT.
    int ignored = 0;
    // Where its standard error goes.
    fs::path errors = "/dev/null";
};

// Runs ocschema with args and answers the status of waitpid.
int StatusOfTool(std::vector<std::string> args, const Child& how) {
    std::vector<char*> argv = kvoc::ocschema::test::ToolArgv(args);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(how.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (how.fileSizeLimit != 0) {
            const rlimit limit{how.fileSizeLimit, how.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (how.ignored != 0)
            std::signal(how.ignored, SIG_IGN);
        for (const auto& [name, value] : how.environment)
            setenv(name.c_str(), value.c_str(), 1);
        execv(OCSCHEMA_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kSchema = std::string(KVOC_EXAMPLES_DIR) + "/building.xml";

// A save past the size limit is a failure the tool reports (exit 2, the
// old file kept), not the signal that would end it without a word.
TEST(OcschemaSave, AFileTooLargeForTheLimitFailsWithAMessage) {
    const kvoc::test::ScratchFolder scratch("save_limit");
    const fs::path out = scratch.Root() / "out" / "schema.xml";
    fs::create_directory(out.parent_path());
    std::ofstream(out) << "old";
    Child how;
    how.fileSizeLimit = 8192;
    how.errors = scratch.Root() / "errors.txt";
    const int status = StatusOfTool({"convert", kSchema, out.string()}, how);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(Contents(how.errors).find("larger than the size allowed"), std::string::npos)
        << Contents(how.errors);
    EXPECT_EQ(Contents(out), "old");
    EXPECT_EQ(Names(out.parent_path()), std::vector<std::string>{"schema.xml"});
}

// The signal arrives while the complete new file has its temporary name:
// the tool removes it and ends as the signal says.
TEST(OcschemaSave, ASignalDuringTheSaveLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const kvoc::test::ScratchFolder scratch("save_signal");
        const fs::path out = scratch.Root() / "schema.xml";
        std::ofstream(out) << "old";
        Child how;
        how.environment = {{"LD_PRELOAD", SIGNAL_AT_RENAME_LIBRARY},
                           {"KVOC_SIGNAL_AT_RENAME", std::to_string(signal)}};
        const int status = StatusOfTool({"convert", kSchema, out.string()}, how);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Contents(out), "old") << "signal " << signal;
        EXPECT_EQ(Names(scratch.Root()), std::vector<std::string>{"schema.xml"})
            << "signal " << signal;
    }
}

// A signal the tool was started ignoring stays ignored: the save goes on.
TEST(OcschemaSave, ASignalIgnoredFromTheStartDoesNotEndTheSave) {
    const kvoc::test::ScratchFolder scratch("save_ignored");
    const fs::path out = scratch.Root() / "schema.xml";
    std::ofstream(out) << "old";
    Child how;
    how.ignored = SIGINT;
    how.environment = {{"LD_PRELOAD", SIGNAL_AT_RENAME_LIBRARY},
                       {"KVOC_SIGNAL_AT_RENAME", std::to_string(SIGINT)}};
    const int status = StatusOfTool({"convert", kSchema, out.string()}, how);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(out), Contents(kSchema));
    EXPECT_EQ(Names(scratch.Root()), std::vector<std::string>{"schema.xml"});
}

// A device named as the output is refused before anything is written.
TEST(OcschemaSave, APipeAsTheOutputIsRefused) {
    const kvoc::test::ScratchFolder scratch("save_pipe");
    const fs::path pipe = scratch.Root() / "pipe.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    Child how;
    how.errors = scratch.Root() / "errors.txt";
    const int status = StatusOfTool({"convert", kSchema, pipe.string()}, how);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(Contents(how.errors).find("not a regular file"), std::string::npos)
        << Contents(how.errors);
    EXPECT_TRUE(fs::is_fifo(pipe));
}

} // namespace
