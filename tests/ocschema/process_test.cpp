// The ocschema program as a process, once per exit code: what scripts see.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

// POSIX leaves this declaration to the program; passing it on gives the child the same
// environment.
extern char** environ;

namespace {

// Takes the arguments by value because argv needs writable pointers into strings that outlive the
// spawn.
int ExitCodeOf(std::vector<std::string> args) {
    args.insert(args.begin(), OCSCHEMA_PROGRAM);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The argument list ends at a null pointer, not at a count.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, OCSCHEMA_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, and then there is no child to wait for.
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which no exit status from 0 to 255 can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Expects 0 for a clean check or equal files, 1 for mistakes or differences, and 2 for a folder
// given as a file or an unknown subcommand.
TEST(OcschemaProcess, ExitCodes) {
    const std::string examples = KVOC_EXAMPLES_DIR;
    EXPECT_EQ(ExitCodeOf({"check", examples + "/building.xml"}), 0);
    EXPECT_EQ(ExitCodeOf({"check", examples + "/mistakes.xml"}), 1);
    EXPECT_EQ(ExitCodeOf({"diff", examples + "/building.xml", examples + "/building.xml"}), 0);
    EXPECT_EQ(ExitCodeOf({"diff", examples + "/building.xml", examples + "/pipes-v1.xml"}), 1);
    EXPECT_EQ(ExitCodeOf({"check", examples}), 2);
    EXPECT_EQ(ExitCodeOf({"nonsense"}), 2);
    EXPECT_EQ(ExitCodeOf({"--version"}), 0);
}

} // namespace
