// The subcommands through the tool's library: golden outputs in text and
// JSON, check on the mistakes example, diff, new, convert, graph and the
// command line's own answers.
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/output_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace kvoc::ocschema::test {
namespace {

// Pipe introduces Diameter with default 50 and range [10,600]. SteelPipe overrides the default
// with 100 and read-only with Yes, and inherits the range and visibility. Many tests below build
// on these exact values and on the file having two classes, so a change here alters their expected
// output.
const std::string kTwoClasses = Schema(R"(<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes">
<Categories><Category name="General"><Properties>
<Property name="Diameter" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="50" range="[10,600]"/>
</Properties></Category></Categories></Feature>
<Feature name="SteelPipe" superclass="Pipe" kvrxclassrange="KvDbLine" base="No">
<Categories><Category name="General"><Overrides>
<Override name="Diameter" default="100" readOnly="Yes"/>
</Overrides></Category></Categories></Feature>
)");

// The cases tell three outcomes apart by exit code: 0 for a value that was read, 1 for a text the
// type cannot read, and 2 for a command that cannot be carried out, such as an unknown type or an
// --lunits of 9. With code 1 or 2 standard output stays empty, so a caller never mistakes a
// refused text for a value.
TEST(ValueCommand, PrintsCanonicalTextsAndRefusesWhatTheTypeCannotRead) {
    const struct {
        std::vector<std::string> args;
        int code;
        // The expected text is compared whole, line ends included. With --lunits 4 the input 1'-2"
        // is 12 + 2 = 14 plain units, and a second line writes the same length back in the chosen
        // units. With --lunits 2 the 3 comes back as 3.0000.
        std::string out;
    } cases[] = {
        {{"value", "OcNumericR8", "1.50"}, 0, "1.5\n"},
        {{"value", "OcNumericI4", "42"}, 0, "42\n"},
        {{"value", "OcBool", "yes"}, 0, "Yes\n"},
        {{"value", "OcNumericI4", "abc"}, 1, ""},
        {{"value", "--lunits", "4", "OcNumUserdefLength", "1'-2\""},
         0,
         "14\nin the drawing's units: 1'-2\"\n"},
        {{"value", "--lunits", "2", "OcNumUserdefLength", "3"},
         0,
         "3\nin the drawing's units: 3.0000\n"},
        {{"value", "NoSuchType", "1"}, 2, ""},
        {{"value", "--lunits", "9", "OcNumUserdefLength", "1"}, 2, ""},
    };
    for (const auto& c : cases) {
        const RunResult result = Tool(c.args);
        EXPECT_EQ(result.code, c.code) << c.args.back() << result.err;
        EXPECT_EQ(result.out, c.out) << c.args.back();
    }
}

TEST(ValueCommand, WritesJson) {
    // With --aunits 0 the text 90 is read as degrees, so the canonical value is pi/2, about
    // 1.5708, while the units field repeats the 90.
    const RunResult result = Tool({"value", "--json", "--aunits", "0", "OcNumUserdefAngle", "90"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    // The plain form of an angle is in radians.
    EXPECT_EQ(json["canonical"], "1.57079632679489656");
    EXPECT_EQ(json["units"], "90");
    EXPECT_EQ(json["valid"], true);
    // A refused text still gives a JSON document on standard output. Its canonical field is
    // present and null rather than left out, so a reader can always look it up.
    const auto refused = nlohmann::json::parse(Tool({"value", "--json", "OcNumericI4", "x"}).out);
    EXPECT_EQ(refused["valid"], false);
    EXPECT_TRUE(refused["canonical"].is_null());
}

TEST(RangeCommand, PrintsTextCountAndMembership) {
    // Two candidates are tested against one range. 3 lies inside [1,10] and 11 outside, and a
    // single non-member is enough to make the exit code 1 although the range itself was read.
    RunResult result = Tool({"range", "OcNumericI4", "[1,10]", "3", "11"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "[1,10]\nmembers: 10\n3: member\n11: not a member\n");
    // The first -- ends the options and the second is the range text, here an unrestricted one.
    // Such a range has no member count, yet it accepts the text a.
    result = Tool({"range", "OcText", "--", "--", "a"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "--\nmembers: not countable\na: member\n");
    result = Tool({"range", "--json", "OcNumericI4", "[1,3]", "2"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["canonical"], "[1,3]");
    EXPECT_EQ(json["count"], 3);
    EXPECT_EQ(json["members"][0]["member"], true);
}

// The example file holds one mistake per kind, and the test pins both where it is reported and how
// it is worded. An edit that moves lines in mistakes.xml has to be matched by the positions listed
// here.
TEST(CheckCommand, FindsEveryPlantedMistakeOnItsLineAndColumn) {
    const RunResult result = Tool({"check", Example("mistakes.xml")});
    EXPECT_EQ(result.code, 1);
    const std::string file = Example("mistakes.xml");
    const struct {
        // The position and severity come right after the file name, so this is matched as the
        // start of a line, while the words may stand anywhere later in it.
        std::string where;
        std::string words;
    } planted[] = {
        {":10:11: warning: ", "\"OcMaterial\" names no value type"},
        {":11:11: warning: ", "readOnly=\"Maybe\" is neither Yes nor No"},
        {":12:11: warning: ", "unknown attribute 'colour'"},
        {":25:5: warning: ", "unknown element 'Comment'"},
        {":27:3: warning: ", "unknown attribute 'colour'"},
        {":21:11: error: ",
         "default 900 is outside [10,600], the range that Pipe sets for Diameter"},
        {":9:11: note: ", "Pipe sets the range here"},
    };
    std::istringstream lines(result.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    // Each planted mistake is looked for among all the lines, so this loop does not depend on the
    // order in which check prints them. The failure message carries the whole output to show what
    // was printed instead.
    for (const auto& mistake : planted) {
        bool found = false;
        // Calling rfind with position 0 can match nowhere but at the start, which makes it a
        // prefix test. Both conditions must hold on the same line, so a right position with
        // another mistake's words does not count.
        for (const std::string& line : all)
            found = found || (line.rfind(file + mistake.where, 0) == 0 &&
                              line.find(mistake.words) != std::string::npos);
        EXPECT_TRUE(found) << mistake.where << mistake.words << "\n" << result.out;
    }
    // back() on an empty vector is undefined, so the test has to stop here if nothing was printed.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), file + ": 1 error, 5 warnings; the schema did not load");
    // Five warnings, one error, one note and the closing summary make eight lines. The count
    // catches an extra diagnostic, which the search above would let pass. The note adds to the
    // lines but not to the summary's totals.
    EXPECT_EQ(all.size(), 8u) << result.out;
}

TEST(CheckCommand, JsonCarriesTheSameDiagnostics) {
    // One broken and one good file go through the same run. The broken one decides the exit code,
    // and the good one must still be listed as loaded with no diagnostics of its own.
    const RunResult result =
        Tool({"check", "--json", Example("mistakes.xml"), Example("building.xml")});
    EXPECT_EQ(result.code, 1);
    const auto json = nlohmann::json::parse(result.out);
    ASSERT_EQ(json["files"].size(), 2u);
    const auto& mistakes = json["files"][0];
    EXPECT_EQ(mistakes["loaded"], false);
    EXPECT_EQ(mistakes["errors"], 1);
    EXPECT_EQ(mistakes["warnings"], 5);
    // Here the order does matter: the first diagnostic is the one at 10:11, and it names the
    // property it belongs to in a field of its own instead of leaving it to the message.
    EXPECT_EQ(mistakes["diagnostics"][0]["line"], 10);
    EXPECT_EQ(mistakes["diagnostics"][0]["column"], 11);
    EXPECT_EQ(mistakes["diagnostics"][0]["property"], "Material");
    EXPECT_EQ(json["files"][1]["diagnostics"].size(), 0u);
    EXPECT_EQ(json["files"][1]["loaded"], true);
}

// The empty subclass gives the tests a suite name of their own. Write, Path and folder_ come from
// ScratchTest, and googletest builds a new fixture object for each test.
class CheckFiles : public ScratchTest {};

// Checking goes on after the first error: a missing superclass, an override of a property that
// Pipe does not have, and a default of 900 outside Pipe's [10,600] must all appear in one run.
TEST_F(CheckFiles, ReportsEveryBadOverrideAndUnknownSuperclass) {
    const std::string path = Write(
        "bad.xml", Schema(R"(<Feature name="Lost" superclass="Nobody" kvrxclassrange="" base="No"/>
<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes"><Categories><Category name="General"><Properties>
<Property name="Diameter" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="50" range="[10,600]"/>
</Properties></Category></Categories></Feature>
<Feature name="SteelPipe" superclass="Pipe" kvrxclassrange="KvDbLine" base="No"><Categories><Category name="General"><Overrides>
<Override name="Width" default="1"/>
</Overrides></Category></Categories></Feature>
<Feature name="CopperPipe" superclass="Pipe" kvrxclassrange="KvDbLine" base="No"><Categories><Category name="General"><Overrides>
<Override name="Diameter" default="900"/>
</Overrides></Category></Categories></Feature>
)"));
    const RunResult result = Tool({"check", path});
    EXPECT_EQ(result.code, 1);
    for (const std::string expected :
         {":3:1: error: superclass \"Nobody\" names no class of the file (class Lost)",
          ":8:1: error: Override of \"Width\" cannot be linked",
          ":11:1: error: Override of \"Diameter\" cannot be linked",
          ": 3 errors, 0 warnings; the schema did not load"})
        EXPECT_NE(result.out.find(path + expected), std::string::npos) << expected << "\n"
                                                                       << result.out;
}

// Each case gives a file text, extra options, the exit code and a piece of the output. The German
// header appears twice with the same text, to show that the --language-mismatch option alone turns
// the refusal into a clean result.
TEST_F(CheckFiles, ReportsHierarchyFaultsLanguageAndUnreadableFiles) {
    const struct {
        std::string name;
        std::string text;
        std::vector<std::string> options;
        int code;
        // A piece of the output is enough to match. Where it is just "error: ", as for the cycle
        // or the text that is not XML, the test leaves the wording and the position free.
        std::string expected;
    } cases[] = {
        {"clean", kTwoClasses, {}, 0, ": 0 errors, 0 warnings\n"},
        {"unknown superclass",
         Schema("<Feature name=\"A\" superclass=\"Nobody\" kvrxclassrange=\"\" base=\"No\"/>\n"),
         {},
         1,
         ":3:1: error: superclass \"Nobody\" names no class of the file (class A)"},
        {"cycle",
         Schema("<Feature name=\"A\" superclass=\"B\" kvrxclassrange=\"\" base=\"No\"/>\n"
                "<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"/>\n"),
         {},
         1,
         "error: "},
        {"language refused",
         "<Features Language=\"Deutsch\" LCID=\"1031\" version=\"2.0\"/>\n",
         {},
         1,
         "error: "},
        {"language accepted",
         "<Features Language=\"Deutsch\" LCID=\"1031\" version=\"2.0\"/>\n",
         {"--language-mismatch=accept"},
         0,
         ": 0 errors, 0 warnings\n"},
        {"not XML", "<Features", {}, 1, "error: "},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same file, so the last one, which is not XML, is what remains
        // in the folder. The folder check after the loop depends on that for its exit code 1 and
        // its report on the first line.
        const std::string path = Write("case.xml", c.text);
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, c.code) << c.name << "\n" << result.out;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.name << "\n" << result.out;
    }
    // A folder stands for its .xml files; one without any cannot be checked.
    const RunResult folder = Tool({"check", folder_.string()});
    // Code 1 means the folder's file was found and checked but did not load. Had no file been
    // found, the code would be 2, as for the empty folder below.
    EXPECT_EQ(folder.code, 1);
    EXPECT_NE(folder.out.find(Path("case.xml") + ":1:"), std::string::npos) << folder.out;
    // The empty folder is made after the scratch folder has been checked, and is then named on its
    // own, so its lack of schema files is the one thing the command can complain about.
    std::filesystem::create_directory(Path("empty"));
    const RunResult empty = Tool({"check", Path("empty")});
    EXPECT_EQ(empty.code, 2);
    EXPECT_NE(empty.err.find("is a folder with no .xml file"), std::string::npos) << empty.err;
    EXPECT_EQ(Tool({"check", Path("missing.xml")}).code, 2);
}

class ShowCommand : public ScratchTest {};

TEST_F(ShowCommand, PrintsTheTreeAndAClassWithWhereEachSettingComesFrom) {
    const std::string path = Write("pipes.xml", kTwoClasses);
    // Without a class name show prints the tree, where two spaces of indent stand for one level
    // below the root.
    RunResult result = Tool({"show", path});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Pipe  (level 0; applies to KvDbLine)\n"
                          "  SteelPipe  (level 1; applies to KvDbLine)\n");
    // The class is asked for in lower case and printed as the file spells it, so the lookup
    // ignores case but the output does not adopt the caller's spelling.
    result = Tool({"show", path, "steelpipe"});
    ASSERT_EQ(result.code, 0) << result.err;
    // A class name in brackets marks a setting that was changed below the class that introduced
    // the property. The default and read-only carry [SteelPipe], while range and visible still
    // hold what Pipe set and stay unmarked.
    EXPECT_EQ(result.out, "SteelPipe < Pipe\n"
                          "[General]\n"
                          "  Diameter : OcNumericI4  (from Pipe)\n"
                          "    default   100  [SteelPipe]\n"
                          "    range     [10,600]\n"
                          "    read-only Yes  [SteelPipe]\n"
                          "    visible   Yes\n");
    result = Tool({"show", "--json", path, "SteelPipe"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    const auto& diameter = json["properties"][0];
    EXPECT_EQ(diameter["name"], "Diameter");
    EXPECT_EQ(diameter["default"]["value"], "100");
    EXPECT_EQ(diameter["default"]["from"], "SteelPipe");
    // The JSON form names the source of the range too, although it is the introducing class, where
    // the text form prints no mark.
    EXPECT_EQ(diameter["range"]["from"], "Pipe");
    const auto tree = nlohmann::json::parse(Tool({"show", "--json", path}).out);
    EXPECT_EQ(tree["classes"][1]["superclass"], "Pipe");
    // Asking for a class that is not in the file gives code 2, the same as for other requests that
    // cannot be carried out.
    EXPECT_EQ(Tool({"show", path, "NoSuchClass"}).code, 2);
}

TEST(ShowBuilding, TheExampleHasFortyFourClassesOverFiveLevels) {
    const auto tree = nlohmann::json::parse(Tool({"show", "--json", Example("building.xml")}).out);
    ASSERT_EQ(tree["classes"].size(), 44u);
    // Levels count from 0 at a root, so five levels mean that the deepest class reports 4.
    int deepest = 0;
    for (const auto& cls : tree["classes"])
        deepest = std::max(deepest, cls["level"].get<int>());
    EXPECT_EQ(deepest, 4);
}

class DiffCommand : public ScratchTest {};

// The exit code follows the usual one of diff tools: 0 with no output when nothing differs, and 1
// when there are changes. Neither the order of the classes nor that of the attributes counts as a
// difference.
TEST_F(DiffCommand, AFileAgainstItselfOrReorderedIsNoChange) {
    RunResult result = Tool({"diff", Example("building.xml"), Example("building.xml")});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    // The same two classes with the subclass first and the attributes in
    // another order.
    const std::string reordered = Write(
        "reordered.xml",
        Schema(R"(<Feature name="SteelPipe" superclass="Pipe" kvrxclassrange="KvDbLine" base="No">
<Categories><Category name="General"><Overrides>
<Override readOnly="Yes" name="Diameter" default="100"/>
</Overrides></Category></Categories></Feature>
<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes">
<Categories><Category name="General"><Properties>
<Property range="[10,600]" name="Diameter" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="50"/>
</Properties></Category></Categories></Feature>
)"));
    // Both files describe the same Pipe and SteelPipe, so an empty output shows that the
    // comparison works on the loaded classes and not on the text. Here the subclass comes before
    // its superclass, which the loader has to accept.
    result = Tool({"diff", Write("pipes.xml", kTwoClasses), reordered});
    EXPECT_EQ(result.code, 0) << result.out;
    EXPECT_EQ(result.out, "");
}

// The first half makes one edit through the tool itself and expects exactly one line. The second
// compares two small schemas that differ in their structure, to pin how each kind of change is
// written and in what order.
TEST_F(DiffCommand, ListsExactlyTheEditAndTheStructuralChanges) {
    // Two copies of the example are made because edit saves into the file it is given. The shared
    // example must stay as it is for the other tests.
    const std::string before = Write("before.xml", ReadFile(Example("building.xml")));
    const std::string after = Write("after.xml", ReadFile(Example("building.xml")));
    ASSERT_EQ(
        Tool({"edit", after, "--class", "SpiralDuct", "--property", "Width", "--default", "600"})
            .code,
        0);
    RunResult result = Tool({"diff", before, after});
    EXPECT_EQ(result.code, 1);
    // SpiralDuct had no default of its own for Width, so the edit shows as a setting added to that
    // class, with its category Size in front of the property name, and not as a changed value.
    EXPECT_EQ(result.out, "+ setting-added SpiralDuct Size.Width default = \"600\"\n");

    // Against the two pipe classes this file retypes Diameter, adds Length, brings in the root
    // class CopperPipe, and moves SteelPipe under it without its two overrides.
    const std::string changed =
        Write("changed.xml", Schema(R"(<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes">
<Categories><Category name="General"><Properties>
<Property name="Diameter" primitivetype="OcNumericR8" creatable="No" readOnly="No" visible="Yes" default="50" range="[10,600]"/>
<Property name="Length" primitivetype="OcNumericR8" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties></Category></Categories></Feature>
<Feature name="CopperPipe" kvrxclassrange="KvDbLine" base="No"/>
<Feature name="SteelPipe" superclass="CopperPipe" kvrxclassrange="KvDbLine" base="No"/>
)"));
    result = Tool({"diff", Write("pipes.xml", kTwoClasses), changed});
    EXPECT_EQ(result.code, 1);
    // The changes come class by class as CopperPipe, Pipe, SteelPipe, although the file lists Pipe
    // first. The retyped Diameter has a single line because its default 50 and range [10,600] read
    // the same as before, while the new Length lists its four settings one by one. Both overrides
    // that SteelPipe lost are shown with their old values.
    EXPECT_EQ(result.out,
              "+ class-added CopperPipe (root)\n"
              "~ property-retyped Pipe General.Diameter: \"OcNumericI4\" -> \"OcNumericR8\"\n"
              "+ property-added Pipe General.Length = \"OcNumericR8\"\n"
              "+ setting-added Pipe General.Length default = \"1\"\n"
              "+ setting-added Pipe General.Length range = \"--\"\n"
              "+ setting-added Pipe General.Length read-only = \"No\"\n"
              "+ setting-added Pipe General.Length visible = \"Yes\"\n"
              "~ class-moved SteelPipe superclass: \"Pipe\" -> \"CopperPipe\"\n"
              "- setting-removed SteelPipe General.Diameter default (was \"100\")\n"
              "- setting-removed SteelPipe General.Diameter read-only (was \"Yes\")\n");
    // The old schema is written again under another name, since the comparison depends on content.
    // The first JSON change must be the one that the text form prints first.
    const auto json =
        nlohmann::json::parse(Tool({"diff", "--json", Write("p.xml", kTwoClasses), changed}).out);
    EXPECT_EQ(json["changes"][0]["kind"], "class-added");
}

// Names that differ in case alone still belong together, so Pump and PUMP are one class and their
// case is no change. Without such pairing every class and property would show as removed and
// added.
TEST_F(DiffCommand, PairsByNameIgnoringCaseWhenTheOrderDiffers) {
    const std::string before = Write("before.xml", Schema(R"(<Enums>
<Enum name="1"><enumerator enumeratorId="Low" enumeratorInt="1"/><enumerator enumeratorId="High" enumeratorInt="2"/></Enum>
</Enums>
<Feature name="Pump" kvrxclassrange="KvDbLine" base="Yes">
<Categories><Category name="General"><Properties>
<Property name="Power" primitivetype="OcNumericR8" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
<Property name="Speed" primitivetype="OcEnumType" enumName="1" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties></Category></Categories></Feature>
)"));
    // Properties swapped (their order is a change of the category), names in
    // another case, one default and one enumeration entry changed.
    const std::string after = Write("after.xml", Schema(R"(<Enums>
<Enum name="1"><enumerator enumeratorId="Low" enumeratorInt="1"/><enumerator enumeratorId="Top" enumeratorInt="2"/></Enum>
</Enums>
<Feature name="PUMP" kvrxclassrange="KvDbLine" base="Yes">
<Categories><Category name="general"><Properties>
<Property name="speed" primitivetype="OcEnumType" enumName="1" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
<Property name="POWER" primitivetype="OcNumericR8" creatable="No" readOnly="No" visible="Yes" default="2" range="--"/>
</Properties></Category></Categories></Feature>
)"));
    const RunResult result = Tool({"diff", before, after});
    EXPECT_EQ(result.code, 1) << result.err;
    // The class is printed with the new file's spelling, PUMP, while the category and properties
    // keep the old one, General.Speed and General.Power. Renaming the entry High to Top gives two
    // lines: one for the enumeration, and one for Speed, whose type is described by the entries of
    // its enumeration.
    EXPECT_EQ(result.out,
              "~ enum-changed enumeration 1: \"{Low=1, High=2}\" -> \"{Low=1, Top=2}\"\n"
              "~ category-changed PUMP General property order: \"Power, Speed\" -> "
              "\"speed, POWER\"\n"
              "~ property-retyped PUMP General.Speed: \"enumeration {Low=1, High=2}\" -> "
              "\"enumeration {Low=1, Top=2}\"\n"
              "~ setting-changed PUMP General.Power default: \"1\" -> \"2\"\n");
}

class FileCommands : public ScratchTest {};

// The first half creates a file from nothing and the second converts one, and both must end up
// with version 2.0. The new file is also run through check, so that an empty schema is known to be
// a valid one.
TEST_F(FileCommands, NewWritesAnEmptySchemaAndConvertWritesVersionTwo) {
    const std::string empty = Path("empty.xml");
    RunResult result = Tool({"new", empty});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(ReadFile(empty).find("version=\"2.0\""), std::string::npos);
    EXPECT_EQ(Tool({"check", empty}).code, 0);

    const std::string converted = Path("pipes.xml");
    result = Tool({"convert", Example("pipes-v1.xml"), converted});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "wrote " + converted + " (version 2.0, 2 classes)\n");
    const std::string text = ReadFile(converted);
    EXPECT_NE(text.find("version=\"2.0\""), std::string::npos);
    // The type name OcDynamicList must be gone from the converted text, which shows that
    // conversion rewrites property types as well as the version number.
    EXPECT_EQ(text.find("OcDynamicList"), std::string::npos);
    // Converting the writer's form again gives the same bytes.
    ASSERT_EQ(Tool({"convert", converted, Path("again.xml")}).code, 0);
    // Equal bytes mean that the written form is stable: converting a file that is already
    // converted gives no spurious differences.
    EXPECT_EQ(ReadFile(Path("again.xml")), text);

    // A missing parent folder is not created, and the command fails with 2. The next call fails
    // the same way because a folder is no schema file to convert.
    EXPECT_EQ(Tool({"new", (folder_ / "no-such-folder" / "x.xml").string()}).code, 2);
    EXPECT_EQ(Tool({"convert", folder_.string(), Path("x.xml")}).code, 2);
}

TEST_F(FileCommands, ConvertRetypesOnlyTheColourPropertiesTheHostNames) {
    // The general category's colour and the pattern category's fill colour,
    // as the host's resources name them (ignoring case), become true colours;
    // another colour property, or the same name elsewhere, stays a colour.
    const std::string v1 = Write("v1.xml", R"(<?xml version="1.0"?>
<Features Language="English" LCID="1033" version="1.0">
<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes"><Categories>
<Category name="General"><Properties>
<Property name="Color" primitivetype="OcColor" creatable="No" readOnly="No" visible="Yes" default="3" range="--"/>
<Property name="Trim" primitivetype="OcColor" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties></Category>
<Category name="Marking"><Properties>
<Property name="Color" primitivetype="OcColor" creatable="No" readOnly="No" visible="Yes" default="2" range="--"/>
</Properties></Category>
<Category name="pattern"><Properties>
<Property name="PATTERN FILL COLOR" primitivetype="OcColor" creatable="No" readOnly="No" visible="Yes" default="4" range="--"/>
</Properties></Category>
</Categories></Feature></Features>
)");
    const std::string converted = Path("v2.xml");
    RunResult result = Tool({"convert", v1, converted});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto json = nlohmann::json::parse(Tool({"show", "--json", converted, "Pipe"}).out);
    // Four colour properties cover the combinations: the right name in the right category, another
    // name there, the right name in another category, and a name written in capitals in a category
    // written in lower case.
    const struct {
        const char* category;
        const char* name;
        const char* type;
    } cases[] = {{"General", "Color", "OcTrueColor"},
                 {"General", "Trim", "OcColor"},
                 {"Marking", "Color", "OcColor"},
                 {"pattern", "PATTERN FILL COLOR", "OcTrueColor"}};
    // The number of properties has to match the table before the search, so the conversion can
    // neither drop one nor add one unnoticed.
    ASSERT_EQ(json["properties"].size(), std::size(cases));
    for (const auto& c : cases) {
        const auto found = std::find_if(
            json["properties"].begin(), json["properties"].end(), [&](const auto& property) {
                // Comparing a JSON value with a C string goes through a JSON string, so this
                // compares the characters and not the pointers. The spelling must match exactly,
                // which also shows that conversion keeps the file's own case.
                return property["category"] == c.category && property["name"] == c.name;
            });
        // The search result is dereferenced on the next line, so a property that was not found has
        // to end the test here.
        ASSERT_NE(found, json["properties"].end()) << c.category << "." << c.name;
        EXPECT_EQ((*found)["type"], c.type) << c.category << "." << c.name;
    }
    // The example converts its general colour too.
    ASSERT_EQ(Tool({"convert", Example("pipes-v1.xml"), Path("pipes.xml")}).code, 0);
    EXPECT_NE(ReadFile(Path("pipes.xml")).find(R"(name="Color" primitivetype="OcTrueColor")"),
              std::string::npos);
}

TEST_F(FileCommands, GraphWritesDotAndRendersSvg) {
    const std::string path = Write("pipes.xml", kTwoClasses);
    RunResult result = Tool({"graph", path});
    ASSERT_EQ(result.code, 0) << result.err;
    // The whole DOT text is pinned. The edge runs from the subclass to the superclass, and with
    // rankdir=BT this puts the root at the top. The breaks inside a label are the two characters
    // backslash and n, which Graphviz turns into line breaks itself.
    EXPECT_EQ(result.out, "digraph classes {\n"
                          "  rankdir=BT;\n"
                          "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
                          "  edge [arrowhead=empty];\n"
                          "  \"Pipe\" [label=\"Pipe\\nlevel 0\\nKvDbLine\"];\n"
                          "  \"SteelPipe\" [label=\"SteelPipe\\nlevel 1\\nKvDbLine\"];\n"
                          "  \"SteelPipe\" -> \"Pipe\";\n"
                          "}\n");
    ASSERT_EQ(Tool({"graph", path, "-o", Path("g.dot")}).code, 0);
    // Writing to a file gives the same bytes as printing, so -o changes the destination and
    // nothing else.
    EXPECT_EQ(ReadFile(Path("g.dot")), result.out);
    // A name with a quote and a space stays one DOT identifier and one
    // argument of the renderer.
    const std::string odd = Path("my \"graph\".svg");
    result = Tool({"graph", path, "-o", odd});
    // This part uses whatever Graphviz the machine has. If rendering worked, the file must contain
    // an SVG element; if not, the message must name Graphviz. Either way the test can pass without
    // an installation.
    if (result.code == 0)
        EXPECT_NE(ReadFile(odd).find("<svg"), std::string::npos);
    else
        EXPECT_NE(result.err.find("Graphviz"), std::string::npos) << result.err;
}

TEST(OutputText, EscapesWhatCouldEndOrRewriteALine) {
    const struct {
        std::string text;
        // A backslash in the input is doubled, so the result is unambiguous: a\nb in the output
        // stands for a real line break, while a literal backslash followed by n would come out as
        // a\\nb.
        std::string shown;
    } cases[] = {
        {"Pipe \xc3\x84 \xe2\x82\xac \xf0\x9f\x99\x82",
         "Pipe \xc3\x84 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"a\nb", "a\\nb"},
        {"\t\r", "\\t\\r"},
        {"C:\\dir", "C:\\\\dir"},
        {"\x1b[31m\x01", "\\x1b[31m\\x01"},
        {"\x7f", "\\x7f"},
        {"\xc2\x85\xc2\x9b", "\\u{85}\\u{9b}"},
        {"\xe2\x80\xa8\xe2\x80\xa9", "\\u{2028}\\u{2029}"},
        // Bytes of no valid UTF-8 sequence: stray, cut short, overlong, a
        // surrogate, beyond U+10FFFF.
        {"out\xfe.xml", "out\\xfe.xml"},
        {"\xc3", "\\xc3"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Escaped(c.text), c.shown) << c.shown;
    // Quoted does the same escaping and also escapes the quote marks inside, so the closing mark
    // is the one unescaped quote after the opening one.
    EXPECT_EQ(Quoted("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\"");
}

// A name with a line break in it, made to look like check's line for a clean
// file.
class ForgedLines : public ScratchTest {
protected:
    // The text names forged.xml whichever file is being written. Files made by WriteOddNames
    // therefore have identical class names, and diff can pair them even though their own names
    // differ.
    std::string Forged() const { return Path("forged.xml") + ": 0 errors, 0 warnings"; }

    // The default of Note is pasted into the XML as it stands, so the caller passes it already
    // escaped: a&#10;b\c&quot; is read as a, a line break, b, a backslash, c and a quote.
    std::string WriteOddNames(const std::string& name, const std::string& noteDefault) const {
        const std::string forged = Forged();
        // The control characters are written as character references because an XML parser turns a
        // plain line break inside an attribute into a space. As references they survive parsing
        // and reach the names that the tool prints.
        return Write(
            name,
            Schema(
                R"(<Feature name="Pipe&#10;)" + forged + R"(" kvrxclassrange="KvDbLine&#13;)" +
                forged + R"(" base="Yes">
<Categories><Category name="General&#13;"><Properties>
<Property name="Note&#x2028;" primitivetype="OcText" creatable="No" readOnly="No" visible="Yes" default=")" +
                noteDefault + R"(" range="--"/>
</Properties></Category></Categories></Feature>
<Feature name="Sub&#x85;" superclass="Pipe&#10;)" +
                forged +
                R"(" kvrxclassrange="KvDbLine" base="No"><Categories><Category name="General&#13;"><Overrides>
<Override name="Note&#x2028;" default="x&#x9b;31m"/>
</Overrides></Category></Categories></Feature>
)"));
    }
};

// The cases go through nearly all the commands with names, values and paths that hold line breaks,
// escape characters and separators. Each expects an exact list of output lines, so a break that
// slipped through would add a line and fail the comparison.
TEST_F(ForgedLines, NoTextOfAFileOrAPathPrintsALineOfItsOwn) {
    const std::string path = WriteOddNames("forged.xml", "a&#10;b\\c&quot;");
    // The plain file differs from the forged one in the default of Note alone, so diff has exactly
    // one change to print.
    const std::string plain = WriteOddNames("plain.xml", "plain");
    const std::string pipe = "Pipe\\n" + Forged();
    const std::string version =
        Write("version.xml", "<?xml version=\"1.0\"?>\n<Features Language=\"English\" "
                             "LCID=\"1033\" version=\"2.0&#10;" +
                                 Forged() + "\"/>\n");
    // This path holds a line break and a line separator, and the next string is how it must be
    // shown. The pair keeps the real name, used to reach the file, apart from the escaped one,
    // used in messages.
    const std::string oddPath = Path("out\n\xe2\x80\xa8.xml");
    const std::string oddShown = Path("out\\n\\u{2028}.xml");
    const struct {
        std::vector<std::string> args;
        // An empty list marks the case where the class is not found and the message is checked on
        // the error stream instead. The order of the cases matters: convert writes the file at the
        // odd path that the edit case opens later.
        std::vector<std::string> lines;
    } cases[] = {
        {{"check", path},
         {path +
              ":3:1: warning: kvrxclassrange items dropped (unknown, invalid, repeated or "
              "covered by another item): KvDbLine\\r" +
              Forged() + " (class " + pipe + ") [OC501]",
          path + ": 0 errors, 1 warning"}},
        {{"show", path},
         {pipe + "  (level 0; applies to --)", "  Sub\\u{85}  (level 1; applies to KvDbLine)"}},
        {{"show", path, "Sub\xc2\x85"},
         {"Sub\\u{85} < " + pipe, "[General\\r]", "  Note\\u{2028} : OcText  (from " + pipe + ")",
          "    default   x\\u{9b}31m  [Sub\\u{85}]", "    range     --", "    read-only No",
          "    visible   Yes"}},
        {{"show", path, "Pipe\nNobody"}, {}},
        {{"diff", plain, path},
         {"~ setting-changed " + pipe +
          " General\\r.Note\\u{2028} default: \"plain\" -> \"a\\nb\\\\c\\\"\""}},
        {{"convert", path, oddPath}, {"wrote " + oddShown + " (version 2.0, 2 classes)"}},
        {{"convert", version, Path("v2.xml")},
         {"wrote " + Path("v2.xml") + " (version 2.0\\n" + Forged() + ", 0 classes)"}},
        {{"new", oddPath + "2"}, {"wrote an empty schema to " + oddShown + "2"}},
        {{"graph", path, "-o", oddPath + ".dot"}, {"wrote " + oddShown + ".dot"}},
        {{"report", path, "-o", oddPath + ".html"}, {"wrote " + oddShown + ".html"}},
        {{"edit", oddPath, "--class", "sub\xc2\x85", "--property", "note\xe2\x80\xa8", "--default",
          "y\ny"},
         {"Sub\\u{85} General\\r.Note\\u{2028}: default \"y\\ny\", range \"--\", read-only No, "
          "visible Yes",
          "saved " + oddShown}},
        {{"value", "OcText", "a\nb"}, {"a\\nb"}},
        {{"range", "OcText", "--", "--", "a\x1b[2Jb"},
         {"--", "members: not countable", "a\\x1b[2Jb: member"}},
    };
    for (const auto& c : cases) {
        const RunResult result = Tool(c.args);
        std::vector<std::string> lines;
        std::istringstream stream(result.out);
        // Splitting at real line breaks is what reveals a forged line. An escaped \n stays inside
        // its line, whereas a raw one would leave an extra entry in the vector.
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        if (c.lines.empty()) {
            // A class that is not there: the message quotes the name it was
            // given, after the load's warning.
            EXPECT_EQ(result.code, 2);
            EXPECT_EQ(result.err, cases[0].lines[0] + "\nocschema: " + path +
                                      ": no class named \"Pipe\\nNobody\"\n");
        } else {
            // Codes 0 and 1 are both accepted because diff returns 1 when it finds the change it
            // was asked to show. A code of 2 would mean that the command did not do its work.
            EXPECT_LE(result.code, 1) << c.args[0] << "\n" << result.err;
            EXPECT_EQ(lines, c.lines) << c.args[0] << "\n" << result.out;
        }
        for (const std::string& output : {result.out, result.err}) {
            // These characters must not appear raw on either stream. The plain line break is not
            // in the list because the output needs its own; forged ones are caught by the line
            // comparison above.
            for (const char* raw : {"\r", "\x1b", "\xc2\x85", "\xc2\x9b", "\xe2\x80\xa8"})
                EXPECT_EQ(output.find(raw), std::string::npos) << c.args[0] << "\n" << output;
        }
    }
    // The files were written under the names given, and JSON keeps the names exact.
    EXPECT_TRUE(std::filesystem::exists(oddPath));
    EXPECT_TRUE(std::filesystem::exists(oddPath + ".dot"));
    // The schema is read back from the odd path after the edit, so this also shows that saving
    // kept the control characters in the names. The parser undoes the JSON escapes, which gives
    // back the original strings.
    const auto json = nlohmann::json::parse(Tool({"show", "--json", oddPath}).out);
    EXPECT_EQ(json["classes"][0]["name"], "Pipe\n" + Forged());
    EXPECT_EQ(json["classes"][1]["name"], "Sub\u0085");
}

// The same forged text is put into arguments that the command line itself rejects: an option that
// does not exist, and one text more than the value command takes.
TEST_F(ForgedLines, AnArgumentTheCommandLineRefusesIsQuotedOnItsLine) {
    const std::string forged = Forged();
    const std::vector<std::string> cases[] = {
        {"check", "a.xml", std::string("--x\n").append(forged)},
        {"value", "OcText", "a", std::string("b\n").append(forged)},
    };
    for (const auto& args : cases) {
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 2) << args.back();
        // A raw break followed by the forged text would put that text on a line of its own. The
        // check after this one requires the same text behind an escaped \n, so that leaving the
        // argument out of the message would not pass either.
        EXPECT_EQ(result.err.find(std::string("\n").append(forged)), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(std::string("\\n").append(forged)), std::string::npos)
            << result.err;
    }
}

class Arguments : public ScratchTest {};

// Every command is tried with a bad byte in a path, a class name, a value, a range or a type name.
// All must fail with 2 and print nothing on standard output, even with --json or when another
// argument is a good file.
TEST_F(Arguments, PathsAndTextsThatAreNotUtf8AreRefusedBeforeAnythingIsReadOrWritten) {
    // A file that is there under a name that is not UTF-8: the library
    // could reach it under no name, nor write another under such a name.
    const std::string good = Write("good.xml", kTwoClasses);
    const std::string bad = Write("bad\xfe.xml", kTwoClasses);
    const std::string out = Path("out\xfe.xml");
    // The bad bytes differ in kind: fe and ff occur nowhere in UTF-8, c0 af is an overlong form,
    // ed a0 80 encodes a surrogate, and f8 starts a five-byte form that UTF-8 does not have.
    const std::vector<std::string> cases[] = {
        {"check", bad},
        {"check", "--json", good, bad},
        {"show", bad},
        {"show", "--json", good, "Pipe\xff"},
        {"diff", good, bad},
        {"diff", "--json", bad, good},
        {"edit", bad, "--class", "Pipe", "--property", "Diameter", "--default", "60"},
        {"edit", good, "--class", "Pipe\xc0\xaf", "--property", "Diameter", "--default", "60"},
        {"edit", good, "--class", "Pipe", "--property", "Diameter", "--range", "[1,\xed\xa0\x80]"},
        {"convert", bad, Path("x.xml")},
        {"convert", good, out},
        {"new", out},
        {"graph", bad},
        {"graph", good, "-o", Path("g\xfe.dot")},
        {"report", bad, "-o", Path("r.html")},
        {"report", good, "-o", Path("r\xfe.html")},
        {"value", "OcText", "a\xfe"},
        {"value", "--json", "OcText", "a\xfe"},
        {"value", "--json", "OcText\xfe", "a"},
        {"range", "--json", "OcText", "a\xfe"},
        {"range", "--json", "OcText", "--", "--", "\xf8\x88\x80\x80\x80"},
    };
    for (const auto& args : cases) {
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 2) << args[0] << " " << args[1];
        EXPECT_EQ(result.out, "") << args[0] << " " << args[1];
        EXPECT_NE(result.err.find("is not valid UTF-8"), std::string::npos)
            << args[0] << " " << args[1] << "\n"
            << result.err;
        // The message must show the byte in escaped form. Printed raw, it would make the error
        // text invalid UTF-8 too.
        EXPECT_EQ(result.err.find('\xfe'), std::string::npos) << result.err;
    }
    EXPECT_EQ(Tool({"convert", good, out}).err,
              "ocschema: argument \"" + Path("out\\xfe.xml") +
                  "\" is not valid UTF-8: paths and texts are read as UTF-8, and these bytes "
                  "would name another file or give another text\n");
    // Nothing was written, under the names given or any other, and the
    // files are as they were.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no defined order, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad\xfe.xml", "good.xml"}));
    // Two of the edit cases name this file with a bad class or range text. Equal content shows
    // that they were refused before anything was saved.
    EXPECT_EQ(ReadFile(good), kTwoClasses);
    EXPECT_EQ(ReadFile(bad), kTwoClasses);
}

// The composed form is the two bytes c3 96, the decomposed one an O followed by the combining mark
// cc 88. They look alike on screen, so nothing but the bytes can tell which file was meant.
TEST_F(Arguments, Utf8PathsReachTheFileOfTheirOwnBytes) {
    // Precomposed and decomposed \u00d6 are two names, two files.
    const std::string composed = Write("\xc3\x96.xml", kTwoClasses);
    const std::string decomposed = Path("O\xcc\x88.xml");
    const RunResult result = Tool({"convert", composed, decomposed});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "wrote " + decomposed + " (version 2.0, 2 classes)\n");
    EXPECT_TRUE(std::filesystem::exists(decomposed));
    const auto json = nlohmann::json::parse(Tool({"check", "--json", decomposed}).out);
    // The path must come back byte for byte. If the tool normalised Unicode, the name would return
    // in its composed form and this comparison would fail.
    EXPECT_EQ(json["files"][0]["file"], decomposed);
    EXPECT_EQ(json["files"][0]["loaded"], true);
}

TEST(CommandLine, VersionHelpAndUsageErrors) {
    RunResult result = Tool({"--version"});
    EXPECT_EQ(result.code, 0);
    // The version number is left open: the output just has to begin with the program's name and a
    // space.
    EXPECT_EQ(result.out.rfind("ocschema ", 0), 0u) << result.out;
    // A command left out of this list would go without a check of its help, so a new one belongs
    // here too.
    for (const char* command :
         {"value", "range", "check", "show", "diff", "edit", "convert", "new", "graph", "report"}) {
        result = Tool({command, "--help"});
        EXPECT_EQ(result.code, 0) << command;
        EXPECT_NE(result.out.find(std::string("Usage: ocschema ") + command), std::string::npos)
            << command << result.out;
    }
    // Four kinds of usage error share code 2: no command, an unknown command, a missing file
    // argument, and an option value outside the allowed set.
    EXPECT_EQ(Tool({}).code, 2);
    EXPECT_EQ(Tool({"frobnicate"}).code, 2);
    EXPECT_EQ(Tool({"show"}).code, 2);
    EXPECT_EQ(Tool({"check", "--language-mismatch=maybe", "x.xml"}).code, 2);
}

// Texts the library does not read, type names in any case, and the picture
// formats of graph -o.

TEST(UnreadTexts, ARangeTextTheTypeDoesNotReadIsRefusedWithNoMembersClaimed) {
    // Each text breaks the syntax or the limits of its type. The candidate 1000 is passed along to
    // show that the tool makes no statement about membership once the range itself was not read.
    const struct {
        std::string type;
        std::string text;
    } cases[] = {
        {"OcNumericI4", "[5,1]"}, // a reversed interval
        {"OcNumericI4", "]3"},    // a closing bracket first
        {"OcColor", "[9,2]"},
        {"OcNumericR8", "[2.5,1]"},
        {"OcNumericR8", "[1,nan]"}, // a bound that is not finite
        // Reading stops at an item that is no colour, keeping part of what the
        // range held before.
        {"OcTrueColor", "'no colour'"},
        {"OcTrueColor", "1, 'no colour'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.text);
        RunResult result = Tool({"range", c.type, c.text, "1000"});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        // In text mode the refusal goes to the error stream and standard output stays empty. In
        // JSON mode the same refusal is a document on standard output with valid set to false.
        EXPECT_EQ(result.err,
                  "ocschema: \"" + c.text + "\" is not a range text of " + c.type + "\n");
        result = Tool({"range", "--json", c.type, c.text, "1000"});
        EXPECT_EQ(result.code, 1);
        const auto json = nlohmann::json::parse(result.out);
        EXPECT_EQ(json["valid"], false);
        // The key is tested with contains because indexing a const JSON object with a key it does
        // not have is undefined. Its absence also differs from an empty list, which would say that
        // no candidate was given.
        EXPECT_FALSE(json.contains("members"));
        EXPECT_FALSE(json.contains("canonical"));
    }
}

// The cases show how a range is brought to its canonical form. In the third, [1,5] and [4,9]
// overlap and join to [1,9], which takes in the single values 3 and 7, so nine members remain. The
// true colour range counts five from the interval and one for the quoted colour.
TEST(UnreadTexts, EveryRangeTextTheTypeReadsIsShownAsBefore) {
    const struct {
        std::vector<std::string> args;
        int code;
        // An empty range text is valid and differs from --: it has 0 members and accepts nothing,
        // while -- accepts the 7. Its canonical text is empty as well, so the expected output
        // starts with a bare line break.
        std::string out;
    } cases[] = {
        {{"range", "OcNumericI4", "--", "--", "7"}, 0, "--\nmembers: not countable\n7: member\n"},
        {{"range", "OcNumericI4", "", "7"}, 1, "\nmembers: 0\n7: not a member\n"},
        {{"range", "OcNumericI4", "7, [1,5], 3, [4,9]", "4", "12"},
         1,
         "[1,9]\nmembers: 9\n4: member\n12: not a member\n"},
        {{"range", "OcNumericR8", "[1,2.5]", "2"},
         0,
         "[1,2.5]\nmembers: not countable\n2: member\n"},
        {{"range", "OcBool", "yes", "No"}, 1, "Yes\nmembers: 1\nNo: not a member\n"},
        {{"range", "OcText", "abc", "abc"}, 0, "abc\nmembers: 1\nabc: member\n"},
        {{"range", "OcTrueColor", "[1,5], '10,20,30'", "3"},
         0,
         "[1,5], '10,20,30'\nmembers: 6\n3: member\n"},
        {{"range", "OcLineWeight", "BYLAYER", "BYLAYER"},
         0,
         "BYLAYER\nmembers: 1\nBYLAYER: member\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = Tool(c.args);
        EXPECT_EQ(result.code, c.code) << c.args[2] << result.err;
        EXPECT_EQ(result.out, c.out) << c.args[2];
    }
    const auto json = nlohmann::json::parse(Tool({"range", "--json", "OcNumericI4", "[1,3]"}).out);
    EXPECT_EQ(json["valid"], true);
}

// The texts that must fail are a colour whose first component, 300, is above 255, some plain
// words, and the empty string. An unreadable text must be reported and not replaced by some
// default colour.
TEST(UnreadTexts, ATrueColourTextNoColourParserReadsIsNotAValue) {
    for (const std::string text : {"300,0,0", "no colour at all", ""}) {
        SCOPED_TRACE(text);
        RunResult result = Tool({"value", "OcTrueColor", text});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ocschema: \"" + text + "\" is not a value text of OcTrueColor\n");
        result = Tool({"value", "--json", "OcTrueColor", text});
        EXPECT_EQ(result.code, 1);
        const auto json = nlohmann::json::parse(result.out);
        EXPECT_EQ(json["valid"], false);
        EXPECT_TRUE(json["canonical"].is_null());
    }
    // A colour triple and plain numbers are both accepted and come back unchanged, so their
    // canonical form is the text that was given. 256 and 0 are included as accepted values.
    for (const std::string text : {"10,20,30", "7", "256", "0"}) {
        const RunResult result = Tool({"value", "OcTrueColor", text});
        EXPECT_EQ(result.code, 0) << text << result.err;
        EXPECT_EQ(result.out, text + "\n");
    }
}

// A type name in any mix of case gives the same result as the usual spelling, for range as well as
// for value.
TEST(TypeNames, MatchIgnoringCase) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"value", "ocnumerici4", "5"}, "5\n"},
        {{"value", "OCBOOL", "yes"}, "Yes\n"},
        {{"value", "octruecolor", "1,2,3"}, "1,2,3\n"},
        {{"range", "ocNumericI4", "[1,3]", "2"}, "[1,3]\nmembers: 3\n2: member\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = Tool(c.args);
        EXPECT_EQ(result.code, 0) << c.args[1] << result.err;
        EXPECT_EQ(result.out, c.out) << c.args[1];
    }
    // A near name is still no type.
    EXPECT_EQ(Tool({"value", "ocnumerici", "5"}).code, 2);
    // The trailing space counts as part of the name and is not trimmed away, so the lookup fails.
    EXPECT_EQ(Tool({"value", "ocnumerici4 ", "5"}).code, 2);
}

// A stand-in for Graphviz's `dot` first on PATH for as long as it lives: it
// writes the format it was asked for (its -T argument) to the file after -o.
class StandInDot {
public:
    // The script takes its first argument as the format, then skips words until it meets -o and
    // writes to the one after it. The tool therefore has to pass its -T argument first and the
    // target right after -o. With -Tpdf the file receives the text "rendered -Tpdf", which shows
    // what was asked for.
    explicit StandInDot(const std::filesystem::path& folder) {
        const auto bin = folder / "bin";
        std::filesystem::create_directories(bin);
        // The stream is a temporary, closed at the end of this statement. The script is therefore
        // complete on disk before its permissions change and before the tool can run it.
        std::ofstream(bin / "dot") << "#!/bin/sh\nformat=\"$1\"\n"
                                   << "while [ \"$1\" != -o ]; do shift; done\n"
                                   << "printf 'rendered %s' \"$format\" > \"$2\"\n";
        // A newly created file is not executable, and the search along PATH would pass over it.
        std::filesystem::permissions(bin / "dot", std::filesystem::perms::owner_all);
        // The old value is copied before setenv is called, since that call may invalidate the
        // pointer from getenv. If PATH was not set, saved_ stays empty and the destructor can tell
        // that apart from a PATH set to an empty text.
        if (const char* path = std::getenv("PATH"))
            saved_ = path;
        ::setenv("PATH", (bin.string() + ":" + saved_.value_or("")).c_str(), 1);
    }
    // The environment belongs to the whole test process, so the old PATH has to return when the
    // object goes out of scope. Otherwise later tests would find this script in place of the real
    // program.
    ~StandInDot() {
        if (saved_)
            ::setenv("PATH", saved_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    // A copy would restore PATH in its own destructor while the first object still relied on the
    // change, so copying is ruled out.
    StandInDot(const StandInDot&) = delete;
    StandInDot& operator=(const StandInDot&) = delete;

private:
    // Holds the PATH from before the change, or nothing if there was none.
    std::optional<std::string> saved_;
};

class GraphFormats : public ScratchTest {};

TEST_F(GraphFormats, PdfIsRenderedLikeSvgAndPng) {
    const std::string schema = Write("pipes.xml", kTwoClasses);
    // The object has to stay alive for the whole test, because PATH returns to its old value when
    // it is destroyed. With it in place the result does not depend on an installed Graphviz.
    const StandInDot dot(folder_);
    for (const std::string format : {"pdf", "svg", "png"}) {
        const std::string target = Path("classes." + format);
        const RunResult result = Tool({"graph", schema, "-o", target});
        EXPECT_EQ(result.code, 0) << format << result.err;
        EXPECT_EQ(result.out, "wrote " + target + "\n");
        // The file content comes from the script and repeats the argument it got, so this checks
        // that the extension of the target chose the format.
        EXPECT_EQ(ReadFile(target), "rendered -T" + format);
    }
    // Upper case names the same format.
    ASSERT_EQ(Tool({"graph", schema, "-o", Path("classes.PDF")}).code, 0);
    // The extension is turned to lower case before it becomes the argument. Passing -TPDF on would
    // show up here.
    EXPECT_EQ(ReadFile(Path("classes.PDF")), "rendered -Tpdf");
}

TEST_F(GraphFormats, PdfWithoutGraphvizSaysSoAsSvgDoes) {
    const std::string schema = Write("pipes.xml", kTwoClasses);
    const char* path = std::getenv("PATH");
    // A copy is needed because the pointer from getenv may no longer be valid after the setenv
    // call below.
    const std::string saved = path != nullptr ? path : "";
    ::setenv("PATH", Path("no-programs-here").c_str(), 1);
    // PATH names a folder that does not exist, so no dot program can be found. PATH is put back
    // before the results are checked, and both runs are done by then.
    const RunResult pdf = Tool({"graph", schema, "-o", Path("classes.pdf")});
    const RunResult svg = Tool({"graph", schema, "-o", Path("classes.svg")});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(pdf.code, 2);
    EXPECT_EQ(pdf.out, "");
    EXPECT_NE(pdf.err.find("needs Graphviz's `dot`, which is not installed"), std::string::npos)
        << pdf.err;
    EXPECT_EQ(svg.code, 2);
    // A failed rendering must leave no file under the target name, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(Path("classes.pdf")));
}

TEST_F(GraphFormats, DotAndGvAndNoExtensionReceiveTheDotText) {
    const std::string schema = Write("pipes.xml", kTwoClasses);
    const std::string dot = Tool({"graph", schema}).out;
    // Upper case and a missing extension are both taken as DOT text, so a name without an
    // extension is no error, unlike the unknown extensions tested below.
    for (const std::string name : {"g.dot", "g.gv", "g.DOT", "g"}) {
        const RunResult result = Tool({"graph", schema, "-o", Path(name)});
        EXPECT_EQ(result.code, 0) << name << result.err;
        EXPECT_EQ(ReadFile(Path(name)), dot) << name;
    }
}

TEST_F(GraphFormats, AnUnknownExtensionIsRefusedAndNothingWritten) {
    const std::string schema = Write("pipes.xml", kTwoClasses);
    // A working dot is provided on purpose: the refusal must come from the extension and not from
    // a missing program.
    const StandInDot dot(folder_);
    const std::string old = Write("classes.jpg", "the old picture");
    // The name classes.dot.bak shows that the last extension counts, so a .dot in the middle does
    // not make it a DOT file.
    for (const std::string name : {"classes.jpg", "classes.txt", "classes.dot.bak"}) {
        const RunResult result = Tool({"graph", schema, "-o", Path(name)});
        EXPECT_EQ(result.code, 2) << name;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ocschema: " + Path(name) +
                                  ": unknown picture format; name the file .dot or .gv for DOT "
                                  "text, or .svg, .png or .pdf to render it with Graphviz; "
                                  "nothing written\n");
    }
    // One of the refused targets already existed. Its old content must survive, so the extension
    // has to be checked before the target is opened for writing.
    EXPECT_EQ(ReadFile(old), "the old picture");
    EXPECT_FALSE(std::filesystem::exists(Path("classes.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("classes.dot.bak")));
}

// new over a name already taken: kept unless --force, which still leaves a
// file with other hard links to --break-links.
class NewOverExisting : public ScratchTest {};

// The two halves use the same file: without --force it is refused and keeps its bytes, and with
// --force it is replaced by an empty schema that check accepts.
TEST_F(NewOverExisting, AnExistingFileIsKeptUnlessForced) {
    const std::string kept = Write("keep.xml", kTwoClasses);
    RunResult result = Tool({"new", kept});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    // The whole message is pinned, including the hint that names --force, because it is the user's
    // way forward.
    EXPECT_EQ(result.err, "ocschema: " + kept + " exists; nothing written (--force replaces it)\n");
    EXPECT_EQ(ReadFile(kept), kTwoClasses);

    result = Tool({"new", "--force", kept});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "wrote an empty schema to " + kept + "\n");
    EXPECT_NE(ReadFile(kept), kTwoClasses);
    EXPECT_EQ(Tool({"check", kept}).code, 0);
}

// A test for existence that follows links would report a dangling link as absent, and writing
// would then create its target. The name itself has to be examined instead.
TEST_F(NewOverExisting, ASymbolicLinkIsANameTakenEvenWhenItLeadsNowhere) {
    const std::string dangling = Path("dangling.xml");
    std::filesystem::create_symlink(Path("nowhere.xml"), dangling);
    const RunResult result = Tool({"new", dangling});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err,
              "ocschema: " + dangling + " exists; nothing written (--force replaces it)\n");
    // Nothing may be written through the link, and the link must still be one afterwards rather
    // than having been replaced by a plain file.
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere.xml")));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

TEST_F(NewOverExisting, ForceLeavesAFileWithOtherHardLinksToBreakLinks) {
    const std::string kept = Write("keep.xml", kTwoClasses);
    const std::string other = Path("other.xml");
    // From here on both names lead to one file with a link count of 2, the number that the message
    // below has to give.
    std::filesystem::create_hard_link(kept, other);
    RunResult result = Tool({"new", "--force", kept});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("has 2 hard links"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(kept), kTwoClasses);

    result = Tool({"new", "--force", "--break-links", kept});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(ReadFile(kept), kTwoClasses);
    // After --break-links the two names no longer share a file: keep.xml has the empty schema,
    // while other.xml still holds the old one.
    EXPECT_EQ(ReadFile(other), kTwoClasses);
    // --break-links alone does not replace a file.
    result = Tool({"new", "--break-links", other});
    // The link was broken above, so other.xml now has a single name. The refusal therefore comes
    // from the file's existence alone, which shows that --break-links does not imply --force.
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(ReadFile(other), kTwoClasses);
}

// check --json lists every file it was given, in order, those it could not
// read with the reason and no diagnostics.
class CheckUnreadable : public ScratchTest {};

// The good file stands between two that cannot be read, so the test shows that a failure neither
// ends the run nor shifts the order. The exit code is still 2, and each reason appears on the
// error stream as well as in the JSON.
TEST_F(CheckUnreadable, JsonListsAFileThatCannotBeReadWithItsError) {
    const std::string good = Write("good.xml", kTwoClasses);
    const std::string missing = Path("missing.xml");
    const std::string empty = Path("empty");
    std::filesystem::create_directory(empty);
    const RunResult result = Tool({"check", "--json", missing, good, empty});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "ocschema: " + missing + ": does not exist\nocschema: " + empty +
                              ": is a folder with no .xml file below it\n");
    const auto json = nlohmann::json::parse(result.out);
    ASSERT_EQ(json["files"].size(), 3u) << result.out;
    // The full object is built so that the comparisons below cover every field at once: a missing
    // key or an additional one fails them. The error and warning counts are 0 because nothing in
    // the file was examined.
    const auto unreadable = [](const std::string& file, const std::string& error) {
        return nlohmann::json{{"file", file},   {"loaded", false},
                              {"error", error}, {"errors", 0},
                              {"warnings", 0},  {"diagnostics", nlohmann::json::array()}};
    };
    EXPECT_EQ(json["files"][0], unreadable(missing, "does not exist"));
    EXPECT_EQ(json["files"][1]["file"], good);
    EXPECT_EQ(json["files"][1]["loaded"], true);
    // The error key exists just for files that could not be read, so its presence tells such a
    // file from one that was read and failed to load.
    EXPECT_FALSE(json["files"][1].contains("error"));
    EXPECT_EQ(json["files"][2], unreadable(empty, "is a folder with no .xml file below it"));
}

// A file or value that starts with '-' is read as an option, and a "--" as
// the end of the options: the usage error says how to give either.
TEST(CommandLineHints, AWordTakenForAnOptionOrAnEndOfOptionsIsExplained) {
    // Builds the note for a word that was taken for an option. It repeats the word three times,
    // first as it was given and then in the two forms that work, so for -a it ends with "-- -a
    // (or, for a file, ./-a)".
    const auto optionHint = [](const std::string& word) {
        return "note: \"" + word +
               "\" was read as an option, and the command has none of that name; an argument "
               "that starts with '-' goes after --, as in -- " +
               word + " (or, for a file, ./" + word + ")\n";
    };
    const std::string endHint =
        "note: a -- ends the options and is itself no value; to give -- as a value, write -- --\n";
    const std::string more = "Run with --help for more information.\n";
    const struct {
        std::vector<std::string> args;
        // The whole error text is compared: the message about the arguments, then a note if one
        // applies, then the line that points to the help. In the first case -weird.xml was taken
        // for an option, which is why the file counts as missing.
        std::string err;
    } cases[] = {
        {{"check", "-weird.xml"}, "FILE is required\n" + optionHint("-weird.xml") + more},
        {{"check", "a.xml", "-weird.xml"},
         "The following argument was not expected: -weird.xml\n" + optionHint("-weird.xml") + more},
        {{"show", "a.xml", "--jsn"},
         "The following argument was not expected: --jsn\n" + optionHint("--jsn") + more},
        {{"value", "OcText", "-a"}, "TEXT is required\n" + optionHint("-a") + more},
        {{"range", "OcNumericI4", "--"}, "TEXT is required\n" + endHint + more},
        {{"value", "OcText", "--"}, "TEXT is required\n" + endHint + more},
        // Errors of another kind, or with no such word, have no note.
        {{"check"}, "FILE is required\n" + more},
        {{"check", "--language-mismatch=maybe", "a.xml"},
         "--language-mismatch: maybe not in {refuse,accept}\n" + more},
    };
    for (const auto& c : cases) {
        const RunResult result = Tool(c.args);
        EXPECT_EQ(result.code, 2) << c.args.back();
        EXPECT_EQ(result.out, "") << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
    }
    // The ways the notes give work.
    EXPECT_EQ(Tool({"range", "OcNumericI4", "--", "--"}).out, "--\nmembers: not countable\n");
    // After -- the word is read as a file name. The complaint that it does not exist shows that it
    // got past option parsing, and the ./ form below leads to the same kind of message.
    EXPECT_EQ(Tool({"check", "--", "-weird.xml"}).err, "ocschema: -weird.xml: does not exist\n");
    EXPECT_EQ(Tool({"check", "./-weird.xml"}).err, "ocschema: ./-weird.xml: does not exist\n");
}

// show: one block per category. Duct introduces Width in its Size category,
// then overrides General's Material from Item; Round adds to "general" (the
// same category, spelt otherwise) and to Size again. The walk meets Size,
// General, general, Size.
const std::string kCategoriesOverLevels = Schema(
    R"(<Feature name="Item" kvrxclassrange="" base="Yes"><Categories><Category name="General"><Properties>
<Property name="Material" primitivetype="OcText" creatable="No" readOnly="No" visible="Yes" default="Steel" range="--"/>
</Properties></Category></Categories></Feature>
<Feature name="Duct" superclass="Item" kvrxclassrange="" base="No"><Categories>
<Category name="Size"><Properties>
<Property name="Width" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="100" range="--"/>
</Properties></Category>
<Category name="General"><Overrides><Override name="Material" default="Zinc"/></Overrides></Category>
</Categories></Feature>
<Feature name="Round" superclass="Duct" kvrxclassrange="" base="No"><Categories>
<Category name="general"><Properties>
<Property name="Lining" primitivetype="OcText" creatable="No" readOnly="No" visible="Yes" default="None" range="--"/>
</Properties></Category>
<Category name="Size"><Properties>
<Property name="Diameter" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="80" range="--"/>
</Properties></Category>
</Categories></Feature>
)");

class ShowCategories : public ScratchTest {};

// Round's own "general" joins the block that Duct opened, so Lining stands under the heading
// [General] and no second heading appears. In the same way Diameter follows Width under [Size].
TEST_F(ShowCategories, EachCategoryIsOneBlockInTheOrderItIsFirstMet) {
    const std::string path = Write("categories.xml", kCategoriesOverLevels);
    const RunResult result = Tool({"show", path, "Round"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Material comes from Item but has the default Zinc, marked [Duct] because Duct overrode it.
    // Properties without a later change, such as Width, carry no mark.
    EXPECT_EQ(result.out, "Round < Duct < Item\n"
                          "[Size]\n"
                          "  Width : OcNumericI4  (from Duct)\n"
                          "    default   100\n"
                          "    range     --\n"
                          "    read-only No\n"
                          "    visible   Yes\n"
                          "  Diameter : OcNumericI4  (from Round)\n"
                          "    default   80\n"
                          "    range     --\n"
                          "    read-only No\n"
                          "    visible   Yes\n"
                          "[General]\n"
                          "  Material : OcText  (from Item)\n"
                          "    default   Zinc  [Duct]\n"
                          "    range     --\n"
                          "    read-only No\n"
                          "    visible   Yes\n"
                          "  Lining : OcText  (from Round)\n"
                          "    default   None\n"
                          "    range     --\n"
                          "    read-only No\n"
                          "    visible   Yes\n");
}

// The same rule is tried on two classes of the larger example, without pinning their full output.
// Changes to building.xml therefore do not break this test as long as no heading is repeated.
TEST(ShowCategoriesOfTheExample, NoCategoryHeadingComesTwice) {
    for (const char* name : {"Duct", "FireRatedRectDuct120"}) {
        const RunResult result = Tool({"show", Example("building.xml"), name});
        ASSERT_EQ(result.code, 0) << name << result.err;
        std::istringstream lines(result.out);
        std::vector<std::string> headings;
        for (std::string line; std::getline(lines, line);) {
            // Headings start in the first column, while property and setting lines are indented. A
            // mark such as [Duct] at the end of a setting line is therefore not taken for a
            // heading.
            if (line.rfind('[', 0) == 0)
                headings.push_back(line);
        }
        // With no headings the comparison below would hold for two empty lists, so a change in the
        // output format must fail here.
        ASSERT_FALSE(headings.empty()) << name;
        std::vector<std::string> unique = headings;
        std::sort(unique.begin(), unique.end());
        // std::unique removes neighbouring duplicates and nothing else, so the copy is sorted
        // first. The headings are kept apart in their printed order, and a smaller copy means that
        // one of them came twice.
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        EXPECT_EQ(unique.size(), headings.size()) << name << "\n" << result.out;
    }
}

} // namespace
} // namespace kvoc::ocschema::test
