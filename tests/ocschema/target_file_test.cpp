// The files the writing subcommands make: a target with other hard links is
// refused by every writer unless --break-links is given; report and graph
// pages are written whole or not at all; and the lock that edits hold keeps
// its file from the read to the write.
#include "tests/file_size_limit.h"
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/target_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

namespace kvoc::ocschema::test {
namespace {

// The default of 5 lies inside the range 0 to 100, as does the 7 that the edit command sets, so
// that edit has a valid change to write.
const std::string kOneClass = Schema(R"(<Feature name="A" kvrxclassrange="" base="Yes">
<Categories><Category name="G"><Properties>
<Property name="P" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="5" range="[0,100]"/>
</Properties></Category></Categories></Feature>
)");

class WritingCommands : public ScratchTest {};

// Every writer, by the target it writes: the command's arguments around
// TARGET.
struct Writer {
    std::string name;
    std::vector<std::string> args;
};

// edit reads and writes one file, so target must already hold a schema; convert, report and graph
// read schema instead. new gets --force because the tests run it on a target that exists.
std::vector<Writer> Writers(const std::string& schema, const std::string& target) {
    return {
        {"edit", {"edit", target, "--class", "A", "--property", "P", "--default", "7"}},
        {"convert", {"convert", schema, target}},
        {"new", {"new", "--force", target}},
        {"report", {"report", schema, "-o", target}},
        {"graph", {"graph", schema, "-o", target}},
    };
}

// Runs each writer twice on a target with two names. The refused run must leave both as they were,
// since the second run starts from them without a new set-up.
TEST_F(WritingCommands, ATargetWithOtherHardLinksIsRefusedUnlessAskedFor) {
    const std::string schema = Write("schema.xml", kOneClass);
    for (const Writer& writer : Writers(schema, Path("target"))) {
        SCOPED_TRACE(writer.name);
        const std::string target = Write("target", kOneClass);
        const std::string other = Path("other-name");
        // link() fails with EEXIST on a name in use, and the round of the previous writer leaves
        // this one behind.
        std::filesystem::remove(other);
        ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);

        RunResult result = Tool(writer.args);
        EXPECT_EQ(result.code, 2) << result.out << result.err;
        EXPECT_EQ(result.err, "ocschema: " + target +
                                  " has 2 hard links; saving would leave the other names with "
                                  "the old contents; nothing written (--break-links writes "
                                  "anyway)\n");
        EXPECT_EQ(ReadFile(target), kOneClass);
        EXPECT_EQ(std::filesystem::hard_link_count(target), 2u);

        std::vector<std::string> forced = writer.args;
        forced.emplace_back("--break-links");
        result = Tool(forced);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("note: " + target +
                                  " had 2 hard links; the other names keep the old contents\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(ReadFile(target), kOneClass);
        // The old text here and the count of 1 below show that target now leads to a new file; a
        // write into the old one would show through both names.
        EXPECT_EQ(ReadFile(other), kOneClass);
        EXPECT_EQ(std::filesystem::hard_link_count(target), 1u);
    }
}

TEST_F(WritingCommands, AFileWithOneNameIsWrittenWithoutANote) {
    const std::string schema = Write("schema.xml", kOneClass);
    for (const Writer& writer : Writers(schema, Path("target"))) {
        SCOPED_TRACE(writer.name);
        const std::string target = Write("target", kOneClass);
        const RunResult result = Tool(writer.args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out.find("note:"), std::string::npos) << result.out;
        EXPECT_NE(ReadFile(target), kOneClass);
    }
}

// Both pages need more than the 64 bytes allowed, so the write fails part-way; the old 17 bytes
// must still be there, which rules out truncating the target first.
TEST_F(WritingCommands, APageThatCannotBeWrittenWholeLeavesTheOldFile) {
    const std::string schema = Write("schema.xml", kOneClass);
    for (const std::string name : {"page.html", "graph.dot"}) {
        SCOPED_TRACE(name);
        const std::string target = Write(name, "the old contents\n");
        const std::vector<std::string> args =
            name == "page.html" ? std::vector<std::string>{"report", schema, "-o", target}
                                : std::vector<std::string>{"graph", schema, "-o", target};
        RunResult result;
        {
            // Less room than the page needs, as on a full disk.
            kvoc::test::FileSizeLimit limit(64);
            result = Tool(args);
        }
        EXPECT_EQ(result.code, 2) << result.out << result.err;
        EXPECT_NE(result.err.find(target + ": cannot be written"), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(target), "the old contents\n");
    }
}

// A stand-in for Graphviz's `dot` on PATH for as long as it lives: a script
// that writes what is given to the file named after -o and exits so.
class FakeDot {
public:
    // Writes the script to bin/dot and makes that bin the whole of PATH, so an installed dot is
    // not found. The script shifts its arguments until -o comes first, which puts the output name
    // in $2; -o must be among them. writes stands between single quotes in the script and must
    // contain none.
    FakeDot(const std::filesystem::path& folder, const std::string& writes, int exitCode) {
        const auto bin = folder / "bin";
        std::filesystem::create_directories(bin);
        // The stream is a temporary and closes at the end of the statement, so the script is
        // complete and no longer open for writing when it is run.
        std::ofstream(bin / "dot")
            << "#!/bin/sh\nwhile [ \"$1\" != -o ]; do shift; done\n"
            << "printf '%s' '" << writes << "' > \"$2\"\nexit " << exitCode << "\n";
        std::filesystem::permissions(bin / "dot", std::filesystem::perms::owner_all);
        // Copied before setenv, which may invalidate the string getenv points to.
        const char* path = std::getenv("PATH");
        if (path != nullptr)
            saved_ = path;
        ::setenv("PATH", bin.c_str(), 1);
    }
    ~FakeDot() {
        if (saved_)
            ::setenv("PATH", saved_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FakeDot(const FakeDot&) = delete;
    FakeDot& operator=(const FakeDot&) = delete;

private:
    // Empty when PATH was not set at all; the destructor then unsets it, which differs from
    // setting it to an empty string.
    std::optional<std::string> saved_;
};

TEST_F(WritingCommands, AFailedRenderLeavesTheOldPicture) {
    const std::string schema = Write("schema.xml", kOneClass);
    const std::string target = Write("classes.svg", "<svg>the old picture</svg>");
    RunResult result;
    {
        const FakeDot dot(folder_, "<svg>half a pic", 1);
        result = Tool({"graph", schema, "-o", target});
    }
    EXPECT_EQ(result.code, 2) << result.out;
    EXPECT_EQ(result.err,
              "ocschema: " + target + ": Graphviz failed to render the graph; it is unchanged\n");
    EXPECT_EQ(ReadFile(target), "<svg>the old picture</svg>");

    {
        const FakeDot dot(folder_, "<svg>the new picture</svg>", 0);
        result = Tool({"graph", schema, "-o", target});
    }
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(ReadFile(target), "<svg>the new picture</svg>");
}

class EditLock : public ScratchTest {};

// Each case locks the file, makes its change without going through the lock and asks whether the
// file is still as it was locked. Only the first case, which does nothing, expects yes.
TEST_F(EditLock, SeesEveryChangeToTheLockedFile) {
    const struct {
        const char* change;
        void (*make)(const std::string& path, const std::string& aside);
    } cases[] = {
        {"none", [](const std::string&, const std::string&) {}},
        {"written in place",
         [](const std::string& path, const std::string&) {
             std::ofstream(path, std::ios::binary | std::ios::app) << " ";
         }},
        {"rewritten in place, same size",
         [](const std::string& path, const std::string&) {
             // Past the clock tick of the first write, so the times differ.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             // Opening for in and out does not truncate, so one byte goes over the first and the
             // size gives no hint of the change.
             std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << "<";
         }},
        {"replaced by rename",
         [](const std::string& path, const std::string& aside) {
             std::ofstream(aside, std::ios::binary) << ReadFile(path);
             std::filesystem::rename(aside, path);
         }},
        {"given a second name",
         [](const std::string& path, const std::string& aside) {
             std::filesystem::create_hard_link(path, aside);
         }},
        {"removed",
         [](const std::string& path, const std::string&) { std::filesystem::remove(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string path = Write("schema.xml", kOneClass);
        const std::string aside = Path("aside.xml");
        // The case with the second name leaves aside behind. If it stayed, creating it again would
        // fail, and the file could still count two links when Links() is checked.
        std::filesystem::remove(aside);
        std::string reason;
        const auto lock = FileLock::Acquire(path, reason);
        ASSERT_TRUE(lock) << reason;
        EXPECT_EQ(lock->Links(), 1u);
        c.make(path, aside);
        EXPECT_EQ(lock->UnchangedSinceLocked(), std::string(c.change) == "none");
    }
}

TEST_F(EditLock, AWaiterWhoseFileWasReplacedLocksTheNewOne) {
    const std::string path = Write("schema.xml", kOneClass);
    std::string reason;
    auto holder = FileLock::Acquire(path, reason);
    ASSERT_TRUE(holder) << reason;
    std::promise<void> opened;
    // std::launch::async gives the waiter its own thread. A deferred call would not start before
    // get(), and the wait on opened would never end.
    auto waiter = std::async(std::launch::async, [&] {
        std::string why;
        // Set just before Acquire, since nothing can be signalled from within it; the sleep below
        // gives the call time to open the file and block.
        opened.set_value();
        return FileLock::Acquire(path, why);
    });
    opened.get_future().wait();
    // The waiter has the old file open and waits for its lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string aside = Path("new.xml");
    std::ofstream(aside, std::ios::binary) << kOneClass << " ";
    std::filesystem::rename(aside, path);
    // Has to come before get(), which would otherwise wait for a lock that is still held.
    holder.reset();
    const auto lock = waiter.get();
    ASSERT_TRUE(lock);
    // A lock left on the old file would answer false, as in the rename case above.
    EXPECT_TRUE(lock->UnchangedSinceLocked());
}

// A missing file gives the system's text for the error; a folder exists, and is refused with a
// text of its own.
TEST_F(EditLock, RefusesWhatIsNoRegularFile) {
    std::string reason;
    EXPECT_FALSE(FileLock::Acquire(Path("missing.xml"), reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(FileLock::Acquire(folder_.string(), reason));
    EXPECT_EQ(reason, "is not a regular file");
}

} // namespace
} // namespace kvoc::ocschema::test
