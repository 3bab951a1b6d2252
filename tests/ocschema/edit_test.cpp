// The edit subcommand: every override error reachable from the command line
// refuses and leaves the file byte for byte; accepted edits save, dry runs
// do not. (EmptyRange comes only from linking a stored empty range: an
// edit's empty range is refused first as DefaultNotInRange.)
#include "tests/file_size_limit.h"
#include "tests/ocschema/ocschema_test_support.h"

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
    // The range rows follow from the chain. On C, 99 lies outside [20,30] and [0,100] outside B's
    // [10,50]. On B, [10,25] would leave part of C's [20,30] uncovered, and [40,50] shares nothing
    // with it, so even --force has nothing to cut C's range to. That row sets default 45 as well,
    // because B's own 20 would not fit the new range.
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
        {{"--class", "B", "--property", "Nope", "--category", "G", "--default", "1"},
         "NotInHierarchy"},
        {{"--class", "B", "--property", "P", "--category", "Other", "--default", "1"},
         "NotInHierarchy"},
        {{"--class", "B", "--property", "P", "--default", "abc"}, "InvalidDefault"},
    };
    const std::string path = Write("chain.xml", kChain);
    const std::string original = ReadFile(path);
    // The file is written once and shared by all rows, which works because each refusal must leave
    // it as it was; the comparison at the end of the loop checks that before the next row runs.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"edit", path};
        args.insert(args.end(), c.edit.begin(), c.edit.end());
        const RunResult result = Tool(args);
        // A refused edit gives 1, which keeps it apart from the usage errors and failed saves that
        // give 2.
        EXPECT_EQ(result.code, 1) << c.error << "\n" << result.out << result.err;
        // The error's name must stand right after the fixed prefix, and the colon behind it keeps
        // a longer name with the same beginning from matching.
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

} // namespace
} // namespace kvoc::ocschema::test
