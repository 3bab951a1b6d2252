/*
 * Tests replacing a file as a whole and reading it back, in a folder of each test's own. The
 * rename defined here takes the place of the C library's for the whole program and passes calls
 * on, raising a signal first when signalAtRename is set. Work that has to die, drop root or change
 * its signal handling runs through StatusOfChild, and the parent judges it by the wait status and
 * the files left. Many tests count the folder's entries, since a forgotten temporary file would
 * show up there.
 */
#include "platform/file_bytes.h"

#include "tests/file_size_limit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Set in a child process: the next rename, the moment a replace has a
// complete file under a temporary name, first raises this signal.
volatile std::sig_atomic_t signalAtRename = 0;

} // namespace

// Stands in for the C library's rename in this test program, so that a
// signal can arrive exactly while a temporary name exists.
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    // RTLD_NEXT finds the definition that comes after this one; a plain call of rename would end
    // up here again.
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (const int signal = signalAtRename; signal != 0) {
        // Cleared before the signal is raised, so that it comes once even if a handler returns and
        // another rename follows.
        signalAtRename = 0;
        std::raise(signal);
    }
    return real(from, to);
}

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs work in a child process and answers how it ended: the status of
// waitpid.
int StatusOfChild(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        // Without this the child would return into the test program and run the remaining tests a
        // second time. _exit also leaves out the exit handlers and the output buffers copied from
        // the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Putting the default action back and raising the signal again lets the process die of that
// signal, so the parent sees it in the wait status instead of a normal exit.
extern "C" void RemovePendingAndDie(int signal) {
    kvoc::RemovePendingTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a string of our own that can
        // be changed.
        std::string pattern = (fs::temp_directory_path() / "kvoc-bytes-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(FileBytesTest, ReplacesAFileWholeAndReadsItBack) {
    fs::path file = folder_ / "out.xml";
    std::string bytes(100000, 'x');
    // A zero byte in the middle shows that the length counts, not a terminator.
    bytes[5] = '\0';
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(file.wstring(), "first"));
    // Mode 0640 is set between the two replaces, so the second has to carry it over to the new
    // file.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(file.wstring(), bytes));
    std::string read;
    ASSERT_FALSE(kvoc::ReadWholeFile(file.wstring(), read));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

// The path with a NUL must be refused as a whole: passed on as a C string it would end early and
// name the file a instead. An empty path gives different errors for reading and replacing.
TEST_F(FileBytesTest, AnswersTheErrorOfWhatFailed) {
    fs::create_directory(folder_ / "sub");
    std::string unused;
    struct Case {
        const char* what;
        std::wstring path;
        std::errc read;
        std::errc replace;
    } const cases[] = {
        {"empty", L"", std::errc::no_such_file_or_directory, std::errc::invalid_argument},
        {"lone surrogate", (folder_ / "a").wstring() + L"\xD800", std::errc::invalid_argument,
         std::errc::invalid_argument},
        {"NUL", (folder_ / "a").wstring() + std::wstring(1, L'\0') + L"b",
         std::errc::invalid_argument, std::errc::invalid_argument},
        {"folder", (folder_ / "sub").wstring(), std::errc::is_a_directory,
         std::errc::is_a_directory},
        {"no folder", (folder_ / "none" / "a").wstring(), std::errc::no_such_file_or_directory,
         std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoc::ReadWholeFile(c.path, unused), std::make_error_code(c.read)) << c.what;
        EXPECT_EQ(kvoc::ReplaceFileAtomically(c.path, "x"), std::make_error_code(c.replace))
            << c.what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

TEST_F(FileBytesTest, RefusesTargetsThatAreNotRegularFiles) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::vector<fs::path> targets{fifo};
    // A node of the null device of our own: the system's is never touched.
    const fs::path device = folder_ / "null";
    // Making a device node needs privileges, so a failure here just leaves that target out.
    const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (haveDevice)
        targets.push_back(device);
    else
        std::printf("not root: no device node, only the pipe is tried\n");
    const fs::path link = folder_ / "link-to-fifo";
    fs::create_symlink(fifo, link);
    targets.push_back(link);
    for (const fs::path& target : targets) {
        // A plain open of the pipe for writing would wait for a reader and hang the test, so the
        // target's kind must be found out without one.
        const std::error_code error = kvoc::ReplaceFileAtomically(target.wstring(), "x");
        EXPECT_EQ(error, kvoc::FileError::NotRegularFile) << target;
        EXPECT_EQ(error.message(), "the target is not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    if (haveDevice) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}),
              static_cast<std::ptrdiff_t>(targets.size()));
}

TEST_F(FileBytesTest, ASymbolicLinkStaysALinkToTheReplacedFile) {
    const fs::path file = folder_ / "schema.xml";
    const fs::path link = folder_ / "link.xml";
    std::ofstream(file) << "old";
    // The link holds the bare name schema.xml, which is resolved from the link's own folder and
    // not from the working directory.
    fs::create_symlink(file.filename(), link);
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(link.wstring(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(file), "new");
}

TEST_F(FileBytesTest, KeepsTheOwnerAndGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    const fs::path file = folder_ / "theirs.xml";
    std::ofstream(file) << "old";
    const uid_t owner = 65534;
    const gid_t group = 65533;
    ASSERT_EQ(chown(file.c_str(), owner, group), 0);
    // Set after chown, since a change of owner can clear the set-id bits.
    ASSERT_EQ(chmod(file.c_str(), 02640), 0);
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(file.wstring(), "new"));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    // Set-id bits survive too: they are set after the owner is changed.
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_EQ(Contents(file), "new");
}

TEST_F(FileBytesTest, RefusesWhatWouldTakeAFileFromItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another owner, written by a user, needs root to set up";
    const fs::path file = folder_ / "roots.xml";
    std::ofstream(file) << "old";
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    // mkdtemp makes the folder for its owner alone. Opened to all, like the file, it leaves the
    // owner as the one thing the child cannot keep.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const int status = StatusOfChild([&] {
        // The group goes first, because after setuid the child no longer has the right to change
        // it. Exit code 3 tells a failed set-up from a wrong answer, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const std::error_code error = kvoc::ReplaceFileAtomically(file.wstring(), "new");
        _exit(error == kvoc::FileError::OwnerNotKept ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

TEST_F(FileBytesTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path file = folder_ / "big.xml";
    std::ofstream(file) << "old";
    {
        // 100000 bytes do not fit in 8192. Here the write has to come back with an error, unlike
        // in the next test, where the signal ends the process.
        const kvoc::test::FileSizeLimit limit(8192);
        EXPECT_EQ(kvoc::ReplaceFileAtomically(file.wstring(), std::string(100000, 'x')),
                  std::errc::file_too_large);
    }
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

// A process ended while it writes (here by the size limit's signal, which
// no handler sees, as with a kill) leaves no file: the new one has no name
// yet.
TEST_F(FileBytesTest, AProcessKilledWhileWritingLeavesNoTemporary) {
    const fs::path file = folder_ / "big.xml";
    std::ofstream(file) << "old";
    const int status = StatusOfChild([&] {
        // SIGXFSZ dumps core by default; a limit of 0 keeps the child from leaving a core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &small);
        (void)kvoc::ReplaceFileAtomically(file.wstring(), std::string(100000, 'x'));
    });
    // Had the replace returned, the child would have ended through _exit(0) and this would fail.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

// A signal while the complete file has its temporary name: a handler that
// removes the pending temporary leaves the old file alone.
TEST_F(FileBytesTest, ASignalHandlerRemovesThePendingTemporary) {
    const fs::path file = folder_ / "schema.xml";
    std::ofstream(file) << "old";
    const int status = StatusOfChild([&] {
        // Installed in the child, so the test program keeps its own handling of SIGTERM.
        std::signal(SIGTERM, RemovePendingAndDie);
        signalAtRename = SIGTERM;
        (void)kvoc::ReplaceFileAtomically(file.wstring(), "new");
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The handler ends the process before the real rename is called, so the old contents stay; the
    // single entry below shows that the temporary name is gone.
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

TEST_F(FileBytesTest, AReplacePartsAFileFromItsOtherNames) {
    const fs::path file = folder_ / "schema.xml";
    std::ofstream(file) << "old";
    fs::create_hard_link(file, folder_ / "other.xml");
    ASSERT_FALSE(kvoc::ReplaceFileAtomically(file.wstring(), "new"));
    // The new contents are a new file under the old name, so its count is 1, while other.xml still
    // leads to the old file.
    EXPECT_EQ(fs::hard_link_count(file), 1U);
    EXPECT_EQ(Contents(file), "new");
    EXPECT_EQ(Contents(folder_ / "other.xml"), "old");
}

} // namespace
