// The edit subcommand: every override error reachable from the command line
// refuses and leaves the file byte for byte; accepted edits save, dry runs
// do not. (EmptyRange comes only from linking a stored empty range: an
// edit's empty range is refused first as DefaultNotInRange.)
#include "tests/file_size_limit.h"
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/output_text.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvoc::ocschema::test {
namespace {

// A: P [0,100] default 5; Q read-only; H hidden; R writable; S visible.
// B below A narrows P to [10,50]; C below B narrows P to [20,30] and sets R
// writable and S visible itself.
const std::string kChain = Schema(
    R"(<Feature name="A" kvrxclassrange="" base="Yes"><Categories><Category name="G"><Properties>
<Property name="P" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="5" range="[0,100]"/>
<Property name="Q" primitivetype="OcNumericI4" creatable="No" readOnly="Yes" visible="Yes" default="1" range="--"/>
<Property name="H" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="No" default="1" range="--"/>
<Property name="R" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
<Property name="S" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties></Category></Categories></Feature>
<Feature name="B" superclass="A" kvrxclassrange="" base="No"><Categories><Category name="G"><Overrides>
<Override name="P" default="20" range="[10,50]"/>
</Overrides></Category></Categories></Feature>
<Feature name="C" superclass="B" kvrxclassrange="" base="No"><Categories><Category name="G"><Overrides>
<Override name="P" default="25" range="[20,30]"/>
<Override name="R" readOnly="No"/>
<Override name="S" visible="Yes"/>
</Overrides></Category></Categories></Feature>
)");

// Write and Path, inherited from ScratchTest, give these tests files they may change; kChain is
// the schema they start from.
class EditCommand : public ScratchTest {};

TEST_F(EditCommand, EveryRefusalNamesItsErrorAndChangesNothing) {
    const struct {
        std::vector<std::string> edit;
        std::string error;
    } cases[] = {
        {{"--class", "C", "--property", "P", "--default", "99"}, "DefaultNotInRange"},
        {{"--class", "C", "--property", "P", "--range", "[0,100]"}, "RangeNotInParentRange"},
        {{"--class", "B", "--property", "P", "--range", "[10,25]"}, "RangeNotContainingBelow"},
        {{"--class", "B", "--property", "P", "--range", "[40,50]", "--default", "45", "--force"},
         "RangeDisjointBelow"},
        {{"--class", "B", "--property", "H", "--visible", "yes"}, "VisibleUnderHidden"},
        {{"--class", "B", "--property", "S", "--visible", "no"}, "VisibleSetBelow"},
        {{"--class", "B", "--property", "Q", "--read-only", "no"}, "WritableUnderReadOnly"},
        {{"--class", "B", "--property", "R", "--read-only", "yes"}, "WritableSetBelow"},
        {{"--class", "B", "--property", "P", "--default", "abc"}, "InvalidDefault"},
    };
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    for (const auto& c : cases) {
        std::vector<std::string> args = {"edit", path};
        args.insert(args.end(), c.edit.begin(), c.edit.end());
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 1) << c.error << "\n" << result.out << result.err;
        EXPECT_EQ(result.err.rfind("ocschema: edit refused: " + c.error + ": ", 0), 0u)
            << c.error << "\n"
            << result.err;
        EXPECT_EQ(ReadFile(path), original) << c.error;
    }
}

TEST_F(EditCommand, AcceptedEditsSaveAndForceClearsTheSettingsBelow) {
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    // The property is given as "r" and found as R. C sets R writable itself, so without --force
    // this edit would be refused as WritableSetBelow, dry run or not.
    RunResult result = Tool({"edit", path, "--class", "B", "--property", "r", "--read-only", "yes",
                             "--dry-run", "--force"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "B G.R: default \"1\", range \"--\", read-only Yes, visible Yes\n"
                          "dry run: " +
                              path + " not changed\n");
    EXPECT_EQ(ReadFile(path), original);

    result =
        Tool({"edit", path, "--class", "B", "--property", "R", "--read-only", "yes", "--force"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(ReadFile(path), original);
    const RunResult shown = Tool({"show", path, "C"});
    // C had readOnly="No" of its own. That read-only now shows as Yes with [B] as its source means
    // the setting in C was removed, not just outvoted.
    EXPECT_NE(shown.out.find("  R : OcNumericI4  (from A)\n    default   1\n    range     --\n"
                             "    read-only Yes  [B]\n"),
              std::string::npos)
        << shown.out;
    // The range edit with --force cuts C's range to the new one.
    result =
        Tool({"edit", path, "--class", "B", "--property", "P", "--range", "[10,27]", "--force"});
    ASSERT_EQ(result.code, 0) << result.err;
    // C's [20,30] cut to B's new [10,27] gives [20,27]. The [C] shows that C keeps a range of its
    // own, and its default 25 still lies inside.
    EXPECT_NE(Tool({"show", path, "C"}).out.find("    range     [20,27]  [C]\n"),
              std::string::npos);
}

TEST_F(EditCommand, AFailedSaveLeavesTheOldFile) {
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    RunResult result;
    {
        // The new file cannot be written whole, as on a full disk.
        kvoc::test::FileSizeLimit limit(original.size() / 2);
        // The edit itself is acceptable, as 30 lies within B's [10,50], so a failure here comes
        // from writing the file and not from a refusal.
        result = Tool({"edit", path, "--class", "B", "--property", "P", "--default", "30"});
    }
    EXPECT_EQ(result.code, 2) << result.err;
    // A save that wrote straight over the old file would leave it cut off at the limit, half its
    // size; equality with the original rules that out.
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(EditCommand, UsageErrors) {
    const std::string path = Write("chain.xml", kChain);
    // Naming a class and property without any setting to change is a usage error.
    EXPECT_EQ(Tool({"edit", path, "--class", "B", "--property", "P"}).code, 2);
    // An unknown class gives 2, while an unknown property of a known class is refused with 1 as
    // NotInHierarchy.
    EXPECT_EQ(Tool({"edit", path, "--class", "Z", "--property", "P", "--default", "1"}).code, 2);
    EXPECT_EQ(Tool({"edit", path, "--class", "B", "--property", "P", "--visible", "maybe"}).code,
              2);
}

// A class, property or category the schema does not have is a mistake of
// the command line, named in one line with the nearest name the schema has
// (when one is near); a category is matched ignoring case like the other
// names.
TEST_F(EditCommand, ANameTheSchemaDoesNotHaveIsAUsageErrorNamingIt) {
    const struct {
        std::vector<std::string> edit;
        std::string message;
    } cases[] = {
        {{"--class", "B", "--property", "Widht", "--default", "1"},
         "no property \"Widht\" in class B"},
        {{"--class", "B", "--property", "Nope", "--category", "G", "--default", "1"},
         "no property \"Nope\" in category \"G\" of class B"},
        {{"--class", "B", "--property", "P", "--category", "Other", "--default", "1"},
         "no property \"P\" in category \"Other\" of class B"},
        {{"--class", "Z", "--property", "P", "--default", "1"},
         "no class named \"Z\"; did you mean \"A\"?"},
        {{"--class", "B", "--property", "Pp", "--default", "1"},
         "no property \"Pp\" in class B; did you mean \"P\"?"},
        {{"--class", "Bx", "--property", "P", "--default", "1"},
         "no class named \"Bx\"; did you mean \"B\"?"},
    };
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    for (const auto& c : cases) {
        std::vector<std::string> args = {"edit", path};
        args.insert(args.end(), c.edit.begin(), c.edit.end());
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 2) << c.message << "\n" << result.err;
        EXPECT_EQ(result.err, "ocschema: " + path + ": " + c.message + "\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(path), original);
    const RunResult result = Tool({"edit", path, "--class", "b", "--property", "p", "--category",
                                   "g", "--default", "21", "--dry-run"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.rfind("B G.P: default \"21\", range \"[10,50]\"", 0), 0u) << result.out;
}

// A range text the property's type cannot read is refused as such, not as
// whichever rule the range it leaves behind happens to break.
TEST_F(EditCommand, ARangeTextTheTypeCannotReadIsRefusedAsUnreadable) {
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    for (const std::string range : {"garbage", "[30,20]", "[20,30", "x, y"}) {
        const RunResult result =
            Tool({"edit", path, "--class", "B", "--property", "P", "--range", range});
        EXPECT_EQ(result.code, 1) << range << "\n" << result.err;
        EXPECT_EQ(result.err, "ocschema: edit refused: the range " + Quoted(range) +
                                  " cannot be read as a range of OcNumericI4\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(path), original);
    // The empty text is the empty range: the model refuses what it means.
    const RunResult empty = Tool({"edit", path, "--class", "B", "--property", "P", "--range", ""});
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err.rfind("ocschema: edit refused: DefaultNotInRange: ", 0), 0u) << empty.err;
}

// A save that fails prints nothing on standard output (not the settings it
// did not save) and one line with the system's words on standard error. The
// limit stops the check of the patched text already, whose files are as
// large as the file.
TEST_F(EditCommand, AFailedSaveSaysWhyInOneLineAndPrintsNoSettings) {
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    RunResult result;
    {
        kvoc::test::FileSizeLimit limit(original.size() / 2);
        result = Tool({"edit", path, "--class", "B", "--property", "P", "--default", "30"});
    }
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ocschema: " + path +
                              ": cannot check the edit before saving it (cannot write a temporary "
                              "file: File too large); it is unchanged\n");
    EXPECT_EQ(ReadFile(path), original);
}

// The tool run in a child that cannot write the file: an ordinary user for
// a file of mode 0444 (root, whom no mode stops, gives the file and itself
// to the nobody user first).
RunResult ToolWithoutWriteAccess(const std::filesystem::path& folder, const std::string& path,
                                 const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 &&
            (::chown(path.c_str(), kNobody, kNobody) != 0 || ::chmod(folder.c_str(), 0777) != 0 ||
             ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        if (::chmod(path.c_str(), 0444) != 0)
            ::_exit(126);
        const RunResult result = Tool(args);
        const std::string report = result.out + '\0' + result.err;
        if (::write(pipeEnds[1], report.data(), report.size()) !=
            static_cast<ssize_t>(report.size()))
            ::_exit(126);
        ::_exit(result.code);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::size_t split = report.find('\0');
    if (split != std::string::npos) {
        result.out = report.substr(0, split);
        result.err = report.substr(split + 1);
    }
    return result;
}

TEST_F(EditCommand, AReadOnlyFileIsRefusedInTheSystemsWords) {
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    const RunResult result = ToolWithoutWriteAccess(
        folder_, path, {"edit", path, "--class", "B", "--property", "P", "--default", "30"});
    ASSERT_NE(result.code, 126) << "the child could not give up write access";
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "ocschema: " + path +
                  ": cannot write the schema file: Permission denied; it is unchanged\n");
    EXPECT_EQ(ReadFile(path), original);
}

} // namespace
} // namespace kvoc::ocschema::test
