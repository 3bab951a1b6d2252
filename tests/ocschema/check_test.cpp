// check's diagnostics in their three forms (text with codes and source
// lines, JSON, SARIF), its options, explain, standard input and folders as
// inputs, the warnings of show and graph, and the names suggested for a
// misspelled type or class.
#include "tests/ocschema/ocschema_test_support.h"
#include "tests/ocschema/tool_argv.h"
#include "tools/ocschema/diagnostic_output.h"

#include "schemafile/diagnostic_rules.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

// Runs the ocschema tool and compares its exit code, standard output and standard error with exact
// expectations. Most tests write a small schema into a scratch folder, run the tool in-process
// through Tool or ToolWith, and split the output with LinesOf or parse it as JSON; one test spawns
// the real program with a pipe. The schema constants are shared between tests, so the line and
// column numbers expected in many places depend on their exact bytes. Expected codes and titles
// often come from the rule table in the library, though some texts spell a code out. A few tests
// call PathUri, SourceExcerpt and SourceLines directly, without the tool.
extern char** environ;

namespace kvoc::ocschema::test {
namespace {

// The tool run with input for standard input (none: no input stream) and
// the caller's colour decision.
RunResult ToolWith(const std::vector<std::string>& args, const std::string* input,
                   bool colour = false) {
    // The streams are locals that Io refers to, so their text is copied into the result before
    // they go out of scope. A null input still builds an empty stream, but the tool gets a null
    // pointer for it: "no input stream" and "empty input" stay two different cases.
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input != nullptr ? *input : std::string());
    RunResult result;
    result.code = RunTool(args, Io{out, err, colour, input != nullptr ? &in : nullptr});
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Splits with getline, so a final newline adds no empty last entry: "a\nb\n" gives two lines and
// an empty text gives none. A blank line in the middle is kept as an empty string. The line counts
// asserted below therefore equal the number of lines printed.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A schema with a warning (an unknown attribute) on line 3, after a tab and
// a comment holding a two-byte character: the class starts at column 10.
const std::string kUnknownAttribute =
    "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" version=\"2.0\">\n"
    "\t<!--\xc3\xa9--><Feature name=\"A\" kvrxclassrange=\"\" base=\"Yes\" colour=\"red\"/>\n"
    "</Features>\n";

// Two classes whose names differ in case only: a warning on line 4 with a
// note at the first class, on line 3.
const std::string kRepeatedName =
    Schema("<Feature name=\"A\" kvrxclassrange=\"\" base=\"Yes\"/>\n"
           "<Feature name=\"a\" kvrxclassrange=\"\" base=\"Yes\"/>\n");

// A base class and a subclass of it, on which check reports nothing. Other tests rely on the two
// names as well: show prints one line for each class, and the misspelling "SteelPipr" must be near
// enough to "SteelPipe".
const std::string kClean = Schema("<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"Yes\"/>\n"
                                  "<Feature name=\"SteelPipe\" superclass=\"Pipe\" "
                                  "kvrxclassrange=\"\" base=\"No\"/>\n");

class CheckOutput : public ScratchTest {};

// Takes each printed line except the last, which is the summary and has no code, and matches it
// against the common form "file:line:column: severity: text [code]". The code caught by the
// pattern must also be in the rule table, so a well-formed but unlisted code fails too.
TEST_F(CheckOutput, EveryDiagnosticLineEndsInItsRulesCode) {
    const std::string file = Example("mistakes.xml");
    const RunResult result = Tool({"check", file});
    EXPECT_EQ(result.code, 1);
    const std::vector<std::string> lines = LinesOf(result.out);
    // Six diagnostics, the error's note and the summary.
    ASSERT_EQ(lines.size(), 8u) << result.out;
    // The leading .* is greedy and takes in the path whatever it holds, so a path with colons in
    // it still matches. The second group is the bare code without its brackets, ready to be looked
    // up in the set.
    static const std::regex kLine(R"(.*:\d+:\d+: (error|warning|note): .* \[(OC\d{3})\]$)");
    std::set<std::string> known;
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules())
        known.insert(rule.code);
    // The bound i + 1 < size leaves out the summary line: with eight lines, indexes 0 to 6 are
    // checked.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, kLine)) << lines[i];
        EXPECT_EQ(known.count(match[2].str()), 1u) << lines[i];
    }
    EXPECT_EQ(lines[0].rfind(file + ":10:11: warning: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("names no value type"), std::string::npos) << lines[0];
    // The last eight characters are a space, a bracket, a five-character code and a bracket, as in
    // " [OC202]". A code of another length would need another number here.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8),
              std::string(" [") + kvoc::RuleOf(kvoc::SchemaProblem::UnknownType).code + "]");
}

TEST_F(CheckOutput, ANoteFollowsItsItemAndCarriesItsCode) {
    const std::string path = Write("repeated.xml", kRepeatedName);
    const RunResult result = Tool({"check", path});
    const std::string code = kvoc::RuleOf(kvoc::SchemaProblem::RepeatedClassName).code;
    const std::vector<std::string> lines = LinesOf(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[0].rfind(path + ":4:1: warning: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], path + ":3:1: note: the first class of that name (class A) [" + code + "]");
    EXPECT_EQ(lines[2], path + ": 0 errors, 1 warning");
}

// Runs the same check with three spellings of the option, including an upper-case JSON, and
// expects the same document from each. The set of keys is compared as a whole, so a key added to
// or dropped from a diagnostic fails here; a value that does not apply, such as the category of a
// class-level warning, is null and not left out.
TEST_F(CheckOutput, JsonDiagnosticsHaveStableKeysCodesAndTheirNotesAsRelatedPlaces) {
    const std::string path = Write("repeated.xml", kRepeatedName);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--json", path},
          std::vector<std::string>{"check", "--format", "json", path},
          std::vector<std::string>{"check", "--format=JSON", path}}) {
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 1) << result.err;
        const auto json = nlohmann::json::parse(result.out);
        const auto& diagnostics = json["files"][0]["diagnostics"];
        // The note is the warning's related place, not an item of its own.
        ASSERT_EQ(diagnostics.size(), 1u) << result.out;
        const auto& item = diagnostics[0];
        // Collecting the names into a set makes the comparison independent of the order in which
        // the keys are written.
        std::set<std::string> keys;
        for (const auto& [key, value] : item.items())
            keys.insert(key);
        EXPECT_EQ(keys,
                  (std::set<std::string>{"code", "severity", "file", "line", "column", "message",
                                         "class", "category", "property", "related"}));
        EXPECT_EQ(item["code"], kvoc::RuleOf(kvoc::SchemaProblem::RepeatedClassName).code);
        EXPECT_EQ(item["severity"], "warning");
        EXPECT_EQ(item["line"], 4);
        EXPECT_EQ(item["column"], 1);
        EXPECT_EQ(item["class"], "a");
        EXPECT_TRUE(item["category"].is_null());
        EXPECT_TRUE(item["property"].is_null());
        // The related place carries the bare message, without the "(class A)" that the text form
        // and SARIF add. The path is pasted into JSON text that is then parsed, so this works only
        // while the scratch path holds no quote or backslash.
        EXPECT_EQ(item["related"], nlohmann::json::parse(R"([{"file": ")" + path + R"(",
            "line": 3, "column": 1, "message": "the first class of that name"}])"));
    }
    const auto mistakes =
        nlohmann::json::parse(Tool({"check", "--json", Example("mistakes.xml")}).out);
    // Checks that related is an array on each diagnostic, also where there is nothing to relate,
    // so a reader of the JSON can loop over it without first testing for it.
    for (const auto& item : mistakes["files"][0]["diagnostics"]) {
        EXPECT_TRUE(item["related"].is_array()) << item;
        EXPECT_TRUE(item["code"].get<std::string>().rfind("OC", 0) == 0) << item;
    }
}

// The properties SARIF 2.1.0 requires of the objects ocschema writes, and
// the constraints its schema puts on the values used.
void ExpectMessage(const nlohmann::json& message, const std::string& where) {
    // A failed ASSERT returns from this helper only; the test that called it records the failure
    // and goes on. The same holds for ExpectLocation and ExpectSarif, and it is why they return
    // void, as the ASSERT macros require.
    ASSERT_TRUE(message.is_object()) << where;
    EXPECT_TRUE(message.contains("text") || message.contains("id")) << where;
    if (message.contains("text")) {
        EXPECT_TRUE(message["text"].is_string()) << where;
    }
}

// Checks a location from the outside in and returns early where an optional part is absent: a
// location without a physical place, or a physical place without a region, is accepted. The place
// given to the messages tells results' own locations from their related ones.
void ExpectLocation(const nlohmann::json& location, const std::string& where) {
    ASSERT_TRUE(location.is_object()) << where;
    if (location.contains("id")) {
        EXPECT_GE(location["id"].get<long>(), -1) << where;
    }
    if (location.contains("message"))
        ExpectMessage(location["message"], where + ".message");
    if (!location.contains("physicalLocation"))
        return;
    const auto& physical = location["physicalLocation"];
    ASSERT_TRUE(physical.contains("artifactLocation") || physical.contains("address")) << where;
    const std::string uri = physical["artifactLocation"]["uri"];
    // A URI reference: no space, no angle bracket, no raw non-ASCII byte.
    EXPECT_TRUE(std::regex_match(uri, std::regex(R"([A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)")))
        << uri;
    if (!physical.contains("region"))
        return;
    const auto& region = physical["region"];
    ASSERT_TRUE(region.contains("startLine")) << where;
    // Lines and columns count from 1, so a place that is unknown has to be left out instead of
    // being written as 0.
    EXPECT_GE(region["startLine"].get<long>(), 1) << where;
    if (region.contains("startColumn")) {
        EXPECT_GE(region["startColumn"].get<long>(), 1) << where;
    }
}

// Walks the whole log: the single run, the tool's rule list, the invocations and then the results.
// It checks form and cross references only, so the same helper serves a log with many results and
// one with none; the tests that call it check the particular values.
void ExpectSarif(const nlohmann::json& log) {
    EXPECT_EQ(log["version"], "2.1.0");
    EXPECT_TRUE(log["$schema"].is_string());
    ASSERT_TRUE(log["runs"].is_array());
    ASSERT_EQ(log["runs"].size(), 1u);
    const auto& run = log["runs"][0];
    const auto& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "ocschema");
    EXPECT_TRUE(driver["version"].is_string());
    EXPECT_TRUE(run["columnKind"] == "unicodeCodePoints" || run["columnKind"] == "utf16CodeUnits");
    const auto& rules = driver["rules"];
    // The sizes must agree before the loop, since it uses one index for both lists. The rules are
    // expected in the table's order and complete, whether or not a result uses them.
    ASSERT_EQ(rules.size(), kvoc::DiagnosticRules().size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const kvoc::DiagnosticRule& rule = kvoc::DiagnosticRules()[i];
        EXPECT_EQ(rules[i]["id"], rule.code);
        // An identifier of the title's words.
        const std::string name = rules[i]["name"];
        EXPECT_TRUE(std::regex_match(name, std::regex("[A-Z][A-Za-z0-9]*"))) << name;
        EXPECT_EQ(rules[i]["shortDescription"]["text"], rule.title);
        EXPECT_EQ(rules[i]["fullDescription"]["text"], rule.explanation);
    }
    for (const auto& invocation : run["invocations"]) {
        EXPECT_TRUE(invocation["executionSuccessful"].is_boolean());
        for (const auto& notification : invocation["toolExecutionNotifications"])
            ExpectMessage(notification["message"], "notification");
    }
    ASSERT_TRUE(run["results"].is_array());
    for (const auto& result : run["results"]) {
        ExpectMessage(result["message"], "result");
        // A result names its rule twice, by id and by position in the driver's list, and the two
        // must agree. The bound is asserted first because the index is then used to read the list.
        const std::size_t index = result["ruleIndex"];
        ASSERT_LT(index, rules.size());
        EXPECT_EQ(rules[index]["id"], result["ruleId"]);
        const std::string level = result["level"];
        EXPECT_TRUE(level == "error" || level == "warning" || level == "note" || level == "none");
        for (const auto& location : result["locations"])
            ExpectLocation(location, "location");
        // The related locations are optional: a result without them falls back to an empty array
        // and the loop does nothing.
        for (const auto& related : result.value("relatedLocations", nlohmann::json::array()))
            ExpectLocation(related, "relatedLocation");
    }
}

// Three inputs in one run: six results come from the example, one from the repeated class name,
// and none from the file that does not exist. The missing file shows up instead as exit code 2, an
// unsuccessful invocation and one notification. The space in "my repeated.xml" makes the URI check
// in ExpectLocation meet a path that needs encoding.
TEST_F(CheckOutput, SarifHasEveryRequiredPropertyOfTheObjectsItUses) {
    const std::string repeated = Write("my repeated.xml", kRepeatedName);
    const RunResult result = Tool(
        {"check", "--format", "sarif", Example("mistakes.xml"), repeated, Path("missing.xml")});
    EXPECT_EQ(result.code, 2);
    const auto log = nlohmann::json::parse(result.out);
    ExpectSarif(log);
    const auto& results = log["runs"][0]["results"];
    // The results keep the order of the inputs, which the indexes below depend on: 0 to 5 belong
    // to the example, with its error last, and 6 is the repeated class. Notes are not results of
    // their own, otherwise there would be more than seven.
    ASSERT_EQ(results.size(), 7u) << result.out;
    const auto& first = results[0];
    EXPECT_EQ(first["ruleId"], kvoc::RuleOf(kvoc::SchemaProblem::UnknownType).code);
    const auto& rules = log["runs"][0]["tool"]["driver"]["rules"];
    EXPECT_EQ(rules[first["ruleIndex"].get<std::size_t>()]["name"], "UnknownValueType");
    EXPECT_EQ(first["level"], "warning");
    // The region is compared as a whole object, so it must hold the start line and column and
    // nothing else.
    EXPECT_EQ(first["locations"][0]["physicalLocation"]["region"],
              nlohmann::json({{"startLine", 10}, {"startColumn", 11}}));
    EXPECT_EQ(first["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              PathUri(Example("mistakes.xml")));
    EXPECT_EQ(results[5]["level"], "error");
    const auto& last = results[6];
    EXPECT_EQ(last["ruleId"], kvoc::RuleOf(kvoc::SchemaProblem::RepeatedClassName).code);
    ASSERT_EQ(last["relatedLocations"].size(), 1u);
    EXPECT_EQ(last["relatedLocations"][0]["physicalLocation"]["region"]["startLine"], 3);
    EXPECT_EQ(last["relatedLocations"][0]["message"]["text"],
              "the first class of that name (class A)");
    const auto& invocation = log["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["executionSuccessful"], false);
    EXPECT_EQ(invocation["toolExecutionNotifications"].size(), 1u);

    // A clean file: a log with no results; a diagnostic of the whole file:
    // a location without a region.
    const auto clean =
        nlohmann::json::parse(Tool({"check", "--format=sarif", Write("clean.xml", kClean)}).out);
    ExpectSarif(clean);
    EXPECT_TRUE(clean["runs"][0]["results"].empty());
    const auto empty =
        nlohmann::json::parse(Tool({"check", "--format=sarif", Write("empty.xml", "")}).out);
    ExpectSarif(empty);
}

// An absolute path becomes a file URI and a relative one stays relative. Slashes are kept as
// separators, while a colon is encoded, since a reader could otherwise take what stands before it
// for a scheme. Other characters are encoded byte by byte: the two UTF-8 bytes of one letter
// become %C3%96.
TEST(PathUri, EncodesWhatAUriReferenceCannotHold) {
    EXPECT_EQ(PathUri("/tmp/a b/c.xml"), "file:///tmp/a%20b/c.xml");
    EXPECT_EQ(PathUri("dir/x:y.xml"), "dir/x%3Ay.xml");
    EXPECT_EQ(PathUri("<stdin>"), "%3Cstdin%3E");
    EXPECT_EQ(PathUri("\xc3\x96.xml"), "%C3%96.xml");
    EXPECT_EQ(PathUri("a-b_c~d.e"), "a-b_c~d.e");
}

TEST_F(CheckOutput, ShowsTheSourceLineWithACaretUnderTheColumn) {
    const std::string path = Write("attribute.xml", kUnknownAttribute);
    const std::string source =
        "\t<!--\xc3\xa9--><Feature name=\"A\" kvrxclassrange=\"\" base=\"Yes\" colour=\"red\"/>\n";
    // The caret line repeats the source line's tab, so that both lines are indented alike at any
    // tab width. The tab is column 1, eight spaces fill columns 2 to 9, and the caret stands in
    // column 10. The two-byte character takes one space, because columns count characters and not
    // bytes.
    const std::string caret = "\t        ^\n";
    // The -q option drops the summary, so the whole output can be compared with this one line,
    // with or without the source after it.
    const std::string line = path + ":3:10: warning: unknown attribute 'colour' is ignored "
                                    "(class A) [OC202]\n";
    EXPECT_EQ(Tool({"check", "--show-source", "-q", path}).out, line + source + caret);
    // Not asked for and not on a terminal: no source.
    EXPECT_EQ(Tool({"check", "-q", path}).out, line);
    // On a terminal (the caller's colour decision), in colour.
    const RunResult terminal = ToolWith({"check", "-q", path}, nullptr, true);
    EXPECT_NE(terminal.out.find(source), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("\t        \x1b[1;32m^\x1b[0m\n"), std::string::npos)
        << terminal.out;
}

// First an 800-character lead of short elements puts the target in the middle of a line far wider
// than the limit, then a table of small sources covers the edges. The expected texts are given in
// full, so both the shown line and the caret's position are checked.
TEST(SourceExcerpt, CutsLongLinesAroundTheColumnAndEscapesControls) {
    // A line of a writer-made file: everything on it.
    std::string line;
    for (int i = 0; i < 400; ++i)
        line += i == 200 ? "<Target/>" : "<x/>";
    // Two hundred elements of four characters come before the target, so it starts at column 801,
    // counted from 1.
    const long column = 200 * 4 + 1;
    const std::string excerpt = SourceExcerpt(line + "\n", 1, column, false);
    const std::vector<std::string> lines = LinesOf(excerpt);
    ASSERT_EQ(lines.size(), 2u) << excerpt;
    EXPECT_EQ(lines[0].substr(0, 3), "...");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "...");
    // The excerpt is exactly the allowed width plus three dots on each side. The dots come on top
    // of the width, and they also shift the caret, which the next check shows by reading the
    // target right above it.
    EXPECT_EQ(lines[0].size(), kSourceWidth + 6);
    const std::size_t at = lines[1].find('^');
    // The caret must be the last character of its line, with nothing after it.
    ASSERT_EQ(at + 1, lines[1].size());
    EXPECT_EQ(lines[0].substr(at, 9), "<Target/>");

    // The caret is placed by what is shown, not by what is stored. In "a\x01b<x/>" column 4 is the
    // angle bracket; the control character is shown as four characters, so 1 + 4 + 1 = 6 spaces
    // come before the caret. The two UTF-16 sources are built with a length of 10 because they
    // hold zero bytes, at which a plain literal would end.
    const struct {
        std::string source;
        long line;
        long column;
        std::string excerpt;
    } cases[] = {
        // The first line, its carriage return no part of it.
        {"ab<x/>\r\nsecond\n", 1, 3, "ab<x/>\n  ^\n"},
        // A control character is shown escaped; the caret moves past all of it.
        {"first\na\x01"
         "b<x/>\n",
         2, 4, "a\\x01b<x/>\n      ^\n"},
        // A byte that is not UTF-8 counts as one character.
        {"\xff<x/>", 1, 2, "\\xff<x/>\n    ^\n"},
        // No column: the line alone.
        {"a\nb\n", 2, 0, "b\n"},
        // A column past the end: the caret just after the line.
        {"ab", 1, 9, "ab\n  ^\n"},
        // A line the source does not have, or no line.
        {"a\n", 2, 1, ""},
        {"a\nb", 3, 1, ""},
        {"a\n", 0, 1, ""},
        // A short line near the start is not cut.
        {"<x/>", 1, 1, "<x/>\n^\n"},
        // The byte order mark is no character; UTF-16 has no UTF-8 lines.
        {"\xef\xbb\xbf<x/>", 1, 1, "<x/>\n^\n"},
        {std::string("\xff\xfe<\0x\0/\0>\0", 10), 1, 1, ""},
        {std::string("\xfe\xff\0<\0x\0/\0>", 10), 1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceExcerpt(c.source, c.line, c.column, false), c.excerpt) << c.source;
}

// One SourceLines goes on from its last excerpt's place on the same line:
// the excerpts are those of a fresh start, whatever the order of columns.
TEST(SourceExcerpt, ExcerptsInAnyOrderAreThoseOfAFreshStart) {
    // The long line mixes a two-byte letter and a tab with plain elements, so byte offsets and
    // columns drift apart along it: every seventh step adds two characters in three bytes, the
    // others four characters in four bytes. A place carried over wrongly from one excerpt to the
    // next would show as a different cut.
    std::string source = "first line\n";
    for (int i = 0; i < 300; ++i)
        source += i % 7 == 0 ? "\xc3\xa9\t" : "<y/>";
    source += "\nlast\n";
    // One object serves all the places below, so each excerpt may start from what the one before
    // it left behind. The free function gives the reference, starting anew on each call.
    SourceLines lines(source);
    // The order is chosen to go forwards, backwards, to another line and back, past the end and to
    // a neighbouring column. The long line has 43 * 2 + 257 * 4 = 1114 characters, so column 5000
    // lies well beyond it; column 0 asks for the line alone.
    const std::pair<long, long> places[] = {{2, 5},    {2, 300}, {2, 200}, {2, 900},
                                            {2, 1},    {1, 3},   {2, 901}, {3, 2},
                                            {2, 5000}, {2, 640}, {2, 641}, {2, 0}};
    for (const auto& [line, column] : places)
        EXPECT_EQ(lines.Excerpt(line, column, false), SourceExcerpt(source, line, column, false))
            << line << ":" << column;
    // Far past the end of a long line: the caret just after its last character.
    const std::vector<std::string> far = LinesOf(SourceExcerpt(source, 2, 5000, false));
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(far[0].substr(0, 3), "...");
    // The line is cut on its left only: its end is in view, so it closes with the last element and
    // not with dots.
    EXPECT_EQ(far[0].substr(far[0].size() - 4), "<y/>");
}

// The same cut as in the direct test of SourceExcerpt, but through a file and the parser: a
// hundred classes stand on one line and only number 50 has the unknown attribute. The excerpt must
// show that class above the caret, which proves that the parser's column and the excerpt's column
// count alike.
TEST_F(CheckOutput, ALongLineOfAFileIsCutAroundTheColumn) {
    std::string features;
    for (int i = 0; i < 100; ++i)
        features += "<Feature name=\"C" + std::to_string(i) +
                    "\" kvrxclassrange=\"\" base=\"Yes\"" + (i == 50 ? " colour=\"red\"" : "") +
                    "/>";
    const std::string path =
        Write("one-line.xml", "<?xml version=\"1.0\"?><Features Language=\"English\" LCID=\"1033\" "
                              "version=\"2.0\">" +
                                  features + "</Features>");
    const RunResult result = Tool({"check", "-q", "--show-source", path});
    const std::vector<std::string> lines = LinesOf(result.out);
    // The diagnostic, its source line and the caret line; -q leaves out the summary.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1].substr(0, 3), "...");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "...");
    const std::size_t at = lines[2].find('^');
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(lines[1].substr(at, 20), "<Feature name=\"C50\" ");
}

class CheckOptionsTest : public ScratchTest {};

TEST_F(CheckOptionsTest, SeverityQuietWerrorAndTheSummaryOfSeveralFiles) {
    const std::string mistakes = Example("mistakes.xml");
    const std::string warned = Write("warned.xml", kUnknownAttribute);
    const std::string clean = Write("clean.xml", kClean);

    // Warnings neither printed nor counted.
    RunResult result = Tool({"check", "--severity", "error", warned});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, warned + ": 0 errors\n");
    result = Tool({"check", "--severity=error", mistakes});
    EXPECT_EQ(result.code, 1);
    std::vector<std::string> lines = LinesOf(result.out);
    // The error keeps its note.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_NE(lines[0].find(": error: "), std::string::npos);
    EXPECT_NE(lines[1].find(": note: "), std::string::npos);
    EXPECT_EQ(lines[2], mistakes + ": 1 error; the schema did not load");

    // No summary lines.
    result = Tool({"check", "-q", mistakes, clean});
    EXPECT_EQ(result.code, 1);
    lines = LinesOf(result.out);
    // The example's six diagnostics and one note. The clean file adds nothing, since with -q a
    // file without diagnostics prints no line.
    EXPECT_EQ(lines.size(), 7u) << result.out;
    for (const std::string& line : lines)
        EXPECT_NE(line.find(" [OC"), std::string::npos) << line;
    EXPECT_EQ(Tool({"check", "--quiet", clean}).out, "");

    // Warnings as errors.
    result = Tool({"check", "--werror", warned});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, warned +
                              ":3:10: error: unknown attribute 'colour' is ignored (class A) "
                              "[OC202]\n" +
                              warned +
                              ": 1 error, 0 warnings (1 warning counted as an error: "
                              "--werror)\n");
    EXPECT_EQ(nlohmann::json::parse(Tool({"check", "--werror", "--json", warned})
                                        .out)["files"][0]["diagnostics"][0]["severity"],
              "error");

    // A summary for all files when several are checked.
    result = Tool({"check", mistakes, warned, clean, Path("missing.xml")});
    EXPECT_EQ(result.code, 2);
    lines = LinesOf(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "3 files: 1 error, 6 warnings; 1 not read");
    EXPECT_EQ(LinesOf(Tool({"check", "--severity", "error", warned, clean}).out).back(),
              "2 files: 0 errors");
    EXPECT_EQ(Tool({"check", clean}).out, clean + ": 0 errors, 0 warnings\n");
}

// Builds a tree that holds an upper-case extension, a file of another type, a subfolder, a link to
// a file and a link to a folder. The linked file is checked under its own path even though its
// target is checked too, so one warning counts twice. The linked folder is not entered.
TEST_F(CheckOptionsTest, AFolderStandsForTheXmlFilesBelowItButNotBelowALinkedFolder) {
    const std::string folder = Path("schemas");
    std::filesystem::create_directories(folder + "/sub");
    std::filesystem::create_directories(Path("elsewhere"));
    const std::string b = Write("schemas/sub/b.xml", kUnknownAttribute);
    const std::string a = Write("schemas/a.XML", kClean);
    Write("schemas/notes.txt", "not a schema");
    Write("elsewhere/far.xml", kUnknownAttribute);
    std::filesystem::create_directory_symlink(Path("elsewhere"), folder + "/linked");
    std::filesystem::create_symlink(b, folder + "/c.xml");
    const RunResult result = Tool({"check", folder});
    EXPECT_EQ(result.code, 1);
    // The order is part of the expectation: by path, with a.XML before c.xml and both before
    // sub/b.xml, and the total last. It must not depend on the order in which the file system
    // lists the entries.
    const std::vector<std::string> summaries = {
        a + ": 0 errors, 0 warnings", folder + "/c.xml: 0 errors, 1 warning",
        b + ": 0 errors, 1 warning", "3 files: 0 errors, 2 warnings"};
    std::vector<std::string> found;
    for (const std::string& line : LinesOf(result.out)) {
        // Diagnostics end in a code in brackets and summaries have none, so this filter leaves the
        // summary lines.
        if (line.find(" [OC") == std::string::npos)
            found.push_back(line);
    }
    EXPECT_EQ(found, summaries) << result.out;
    EXPECT_EQ(result.out.find("far.xml"), std::string::npos) << result.out;
}

// The caller's decision is the last argument of ToolWith. The values always and never override it
// and auto follows it. The option is accepted before the command, after it and after the file,
// with an equals sign or as a separate word; an unknown value ends with code 2.
TEST_F(CheckOptionsTest, ColourIsTheCallersDecisionUnlessColorSaysOtherwise) {
    const std::string warned = Write("warned.xml", kUnknownAttribute);
    const auto coloured = [](const RunResult& result) {
        return result.out.find("\x1b[") != std::string::npos;
    };
    EXPECT_FALSE(coloured(ToolWith({"check", warned}, nullptr, false)));
    EXPECT_TRUE(coloured(ToolWith({"check", warned}, nullptr, true)));
    EXPECT_TRUE(coloured(ToolWith({"--color=always", "check", warned}, nullptr, false)));
    EXPECT_FALSE(coloured(ToolWith({"--color", "never", "check", warned}, nullptr, true)));
    EXPECT_TRUE(coloured(ToolWith({"--color=auto", "check", warned}, nullptr, true)));
    EXPECT_TRUE(coloured(ToolWith({"check", "--color=always", warned}, nullptr, false)));
    EXPECT_FALSE(coloured(ToolWith({"show", warned, "--color=never"}, nullptr, true)));
    EXPECT_FALSE(coloured(ToolWith({"--color=auto", "check", warned}, nullptr, false)));
    EXPECT_EQ(Tool({"--color=sometimes", "check", warned}).code, 2);
}

// Standard input goes through a temporary file: each test gives the tool a
// temporary folder of its own, so that what it leaves there is counted
// alone, whatever else runs on the machine.
class StandardInput : public ScratchTest {
protected:
    // The base set-up has to run first, because it provides folder_, in which the private
    // temporary folder is made. The old TMPDIR is copied into a string before setenv is called,
    // since the pointer from getenv may no longer be valid afterwards.
    void SetUp() override {
        ScratchTest::SetUp();
        if (const char* tmp = std::getenv("TMPDIR"))
            savedTmp_ = tmp;
        std::filesystem::create_directories(folder_ / "tmp");
        ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    }
    // Puts the environment back before the base class clears up, so that later tests in this
    // process do not inherit a path inside this test's scratch folder. If TMPDIR was not set
    // before, it is removed again and not left empty.
    void TearDown() override {
        if (savedTmp_)
            ::setenv("TMPDIR", savedTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ScratchTest::TearDown();
    }

private:
    // Empty when TMPDIR was not set, which is different from being set to an empty string;
    // TearDown needs the difference to choose between setting and removing it.
    std::optional<std::string> savedTmp_;
};

// Counts the entries whose name starts with the prefix the tool gives its copy of standard input.
// It looks only at the top level of the temporary folder, which follows TMPDIR as set by the
// fixture.
std::size_t TemporaryInputFiles() {
    std::size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        count += entry.path().filename().string().rfind("ocschema-stdin-", 0) == 0 ? 1 : 0;
    return count;
}

TEST_F(StandardInput, ADashReadsStandardInputNamedStdinInDiagnostics) {
    // The count is taken before the first run and compared after each group of commands, so a
    // command that leaves its temporary copy behind is noticed.
    const std::size_t before = TemporaryInputFiles();
    RunResult result = ToolWith({"check", "--show-source", "-"}, &kUnknownAttribute);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out,
              "<stdin>:3:10: warning: unknown attribute 'colour' is ignored (class A) [OC202]\n"
              "\t<!--\xc3\xa9--><Feature name=\"A\" kvrxclassrange=\"\" base=\"Yes\" "
              "colour=\"red\"/>\n\t        ^\n<stdin>: 0 errors, 1 warning\n");
    // A parse error names standard input, not where its bytes were kept.
    const std::string broken = "<Features";
    result = ToolWith({"check", "--json", "-"}, &broken);
    EXPECT_EQ(result.code, 1);
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["files"][0]["file"], "<stdin>");
    EXPECT_EQ(json["files"][0]["diagnostics"][0]["file"], "<stdin>");
    EXPECT_EQ(result.out.find("ocschema-stdin"), std::string::npos) << result.out;

    result = ToolWith({"show", "-"}, &kClean);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(LinesOf(result.out).size(), 2u) << result.out;
    result = ToolWith({"graph", "-"}, &kClean);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("digraph"), std::string::npos);
    EXPECT_EQ(TemporaryInputFiles(), before);

    // The other commands that only read a file: diff (one side) and
    // convert's input.
    const std::string clean = Write("clean.xml", kClean);
    result = ToolWith({"diff", clean, "-"}, &kClean);
    EXPECT_EQ(result.code, 0) << result.err;
    // Standard input can be read only once, so a dash on both sides is refused with code 2.
    result = ToolWith({"diff", "-", "-"}, &kClean);
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("only one of OLD and NEW"), std::string::npos) << result.err;
    result = ToolWith({"convert", "-", Path("converted.xml")}, &kClean);
    EXPECT_EQ(result.code, 0) << result.err;
    // Shows that convert received the whole of standard input: its result has no difference from
    // the same schema read from a file.
    EXPECT_EQ(ToolWith({"diff", clean, Path("converted.xml")}, nullptr).code, 0);
    EXPECT_EQ(TemporaryInputFiles(), before);

    // A caller with no input stream.
    result = ToolWith({"check", "-"}, nullptr);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "ocschema: -: standard input cannot be read here\n");
}

TEST_F(StandardInput, CommandsThatWriteTheirFileDoNotReadStandardInput) {
    // The input holds a valid schema, so it is the dash that is refused and not the content. The
    // check afterwards makes sure that no file called "-" was created in the working directory
    // either.
    RunResult result = ToolWith(
        {"edit", "-", "--class", "Pipe", "--property", "Width", "--default", "1"}, &kClean);
    EXPECT_EQ(result.code, 2);
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// The program reads standard input itself: a pipe's end, as a shell gives it.
TEST_F(StandardInput, TheProgramReadsAPipe) {
    // The child's standard output goes to a file, so the test needs no second pipe and can read
    // the text after the child has ended.
    const std::string out = Path("out");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::vector<std::string> args = {"check", "-"};
    std::vector<char*> argv = ToolArgv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's read end becomes the child's standard input. The child must also close its copy
    // of the write end: as long as any write end is open, a reader of the pipe never sees the end
    // of the input and would wait for ever.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, OCSCHEMA_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    ASSERT_EQ(spawned, 0);
    // An EXPECT and not an ASSERT, so that a failed write still reaches the close and the wait
    // below. Closing the write end is what tells the child that the input is complete, so it has
    // to come before waitpid.
    EXPECT_EQ(::write(pipeEnds[1], kUnknownAttribute.data(), kUnknownAttribute.size()),
              static_cast<ssize_t>(kUnknownAttribute.size()));
    ::close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself; a child ended by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(out),
              "<stdin>:3:10: warning: unknown attribute 'colour' is ignored (class A) [OC202]\n"
              "<stdin>: 0 errors, 1 warning\n");
}

class LoadWarnings : public ScratchTest {};

// Standard output is kept for the command's own result, so that JSON or a graph can be passed on
// to another program, while the warnings go to standard error. Unlike check, these commands exit
// with 0 when a schema has only warnings, and they print no summary.
TEST_F(LoadWarnings, ShowAndGraphPrintTheLoadsWarningsOnStandardError) {
    const std::string path = Write("warned.xml", kUnknownAttribute);
    const std::string warning =
        path + ":3:10: warning: unknown attribute 'colour' is ignored (class A) [OC202]\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", path}, std::vector<std::string>{"show", "--json", path},
          std::vector<std::string>{"show", path, "A"}, std::vector<std::string>{"graph", path}}) {
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 0) << args[0];
        EXPECT_EQ(result.err, warning) << args[0];
        EXPECT_EQ(result.out.find("warning"), std::string::npos) << result.out;
    }
    // A note follows its item there too.
    const RunResult repeated = Tool({"show", Write("repeated.xml", kRepeatedName)});
    const std::vector<std::string> lines = LinesOf(repeated.err);
    ASSERT_EQ(lines.size(), 2u) << repeated.err;
    EXPECT_NE(lines[1].find(":3:1: note: the first class of that name"), std::string::npos);
}

TEST(Explain, PrintsACodesTitleAndExplanation) {
    const kvoc::DiagnosticRule& rule = kvoc::RuleOf(kvoc::SchemaProblem::RefusedSetting);
    // The same rule is asked for by its code and in lower case, and both answers must carry the
    // code as the table writes it.
    for (const std::string& asked : {std::string(rule.code), std::string("oc304")}) {
        const RunResult result = Tool({"explain", asked});
        ASSERT_EQ(result.code, 0) << result.err;
        const std::string heading = std::string(rule.code) + ": " + rule.title + "\n\n";
        // Asserted, since the next step cuts the output at the heading's length.
        ASSERT_EQ(result.out.rfind(heading, 0), 0u) << result.out;
        // The paragraph, wrapped: its words as the rule gives them.
        std::string paragraph = result.out.substr(heading.size());
        for (const std::string& line : LinesOf(paragraph))
            EXPECT_LE(line.size(), 78u) << line;
        // Undoes the wrapping: each newline stands for one space of the explanation. The newline
        // that ends the output also becomes a space, which pop_back removes, and what is left must
        // equal the explanation character for character.
        std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
        paragraph.pop_back();
        EXPECT_EQ(paragraph, rule.explanation);
    }
}

TEST(Explain, AnswersEveryCode) {
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules()) {
        const RunResult result = Tool({"explain", rule.code});
        EXPECT_EQ(result.code, 0) << rule.code << result.err;
        EXPECT_EQ(result.out.rfind(std::string(rule.code) + ": " + rule.title + "\n\n", 0), 0u)
            << result.out;
    }
}

TEST(Explain, RefusesAnUnknownCodeSuggestingANearOne) {
    // The asked code has the letter O where the real one has a zero, a single wrong character, so
    // a suggestion is made. E501 is near no known code and gets only the hint about the list.
    RunResult result = Tool({"explain", "OC3O4"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ocschema: unknown diagnostic code \"OC3O4\"; did you mean OC304? "
                          "(`ocschema explain` lists every code)\n");
    result = Tool({"explain", "E501"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "ocschema: unknown diagnostic code \"E501\" (`ocschema explain` lists "
                          "every code)\n");
}

TEST(Explain, WithoutACodeListsEveryCodeAndTitle) {
    const RunResult result = Tool({"explain"});
    ASSERT_EQ(result.code, 0);
    std::string expected;
    // The expected list is built from the rule table, in its order and with two spaces between
    // code and title, so a new rule needs no change here.
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules())
        expected += std::string(rule.code) + "  " + rule.title + "\n";
    EXPECT_EQ(result.out, expected);
}

class DidYouMean : public ScratchTest {};

TEST_F(DidYouMean, AnUnknownTypeOrClassNameGetsTheNearestKnownOne) {
    const std::string path = Write("pipes.xml", kClean);
    // Names near a known one get a suggestion, others do not: "ocnumerici5" differs in case and in
    // its last digit and still finds OcNumericI4. For an unknown type with no near name the
    // message gives examples instead, and for an unknown class it simply ends. A suggested class
    // is quoted and a suggested type is not.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"value", "OcNumericR9", "1"},
         "ocschema: unknown type name \"OcNumericR9\"; did you mean OcNumericR8?\n"},
        {{"range", "ocnumerici5", "[1,2]"},
         "ocschema: unknown type name \"ocnumerici5\"; did you mean OcNumericI4?\n"},
        {{"value", "Nothing", "1"},
         "ocschema: unknown type name \"Nothing\" (for example OcNumericR8, OcText, "
         "OcNumUserdefLength, OcTrueColor)\n"},
        {{"show", path, "SteelPipr"},
         "ocschema: " + path + ": no class named \"SteelPipr\"; did you mean \"SteelPipe\"?\n"},
        {{"show", path, "Valve"}, "ocschema: " + path + ": no class named \"Valve\"\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = Tool(c.args);
        EXPECT_EQ(result.code, 2) << c.args[1];
        EXPECT_EQ(result.err, c.err);
    }
}

} // namespace
} // namespace kvoc::ocschema::test
