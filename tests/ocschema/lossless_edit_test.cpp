// The edit subcommand keeps the file's own text: an edit changes only the
// lines of the settings it changes, keeps comments, layout, quotes, unknown
// attributes and elements, and gives the schema the writer's save of the
// edited model would; a file it cannot patch is saved in the writer's form
// with a warning, and a patch that would read differently is not written.
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/schema_compare.h"
#include "tools/ocschema/session.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kvoc::ocschema::test {
namespace {

// Hand-kept: four-space indents, comments, attributes on two lines, single
// quotes, character references, unknown attributes, an unknown element and
// a Yes/No word the reader does not take. A introduces P..T; B overrides
// some; C has no Category; D's Category has no Overrides; E and F have no
// content at all.
const std::string kHand = R"(<?xml version="1.0"?>
<!-- Sizes of the hand-kept classes; reviewed in version control. -->
<Features Language="English" LCID="1033" version="2.0">
    <Feature name="A" kvrxclassrange="" base="Yes" owner='cad team'>
        <Categories>
            <Category name="G">
                <Properties>
                    <!-- P is the main size. -->
                    <Property name="P" primitivetype="OcNumericI4" creatable="No"
                              readOnly="No" visible="Yes" default="5" range="[0,100]"/>
                    <Property name="Q" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
                    <Property name="R" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
                    <Property name="S" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="1" range="[0,10]"/>
                    <Property name="T" primitivetype="OcText" creatable="No" readOnly="No" visible="Yes" default="a&amp;b"/>
                </Properties>
            </Category>
        </Categories>
    </Feature>
    <Feature name="B" superclass="A" kvrxclassrange="" base="No">
        <Categories>
            <Category name="G">
                <Overrides>
                    <Override name="P" default='20' range="[10,50]" reviewed="yes"/> <!-- narrowed -->
                    <Override name="R" readOnly="Nope"/>
                    <Override name="S"
                              visible="Yes"/>
                    <Override name="T" default='it&apos;s'/>
                </Overrides>
            </Category>
        </Categories>
    </Feature>
    <Feature name="C" superclass="B" kvrxclassrange="" base="No">
        <Legacy id="7"/>
    </Feature>
    <Feature name="D" superclass="A" kvrxclassrange="" base="No">
        <Categories>
            <Category name="G">
                <Properties>
                    <Property name="U" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="0" range="--"/>
                </Properties>
            </Category>
        </Categories>
    </Feature>
    <Feature name="E" superclass="A" kvrxclassrange="" base="No"/>
    <Feature name="F" superclass="A" kvrxclassrange="" base="No"></Feature>
</Features>
)";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The lines only before has and the lines only after has, by the longest
// common subsequence of lines.
struct LineDiff {
    std::vector<std::string> removed;
    std::vector<std::string> added;
};

LineDiff DiffLines(const std::string& before, const std::string& after) {
    const std::vector<std::string> a = Lines(before);
    const std::vector<std::string> b = Lines(after);
    std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                                 std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
    LineDiff diff;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
            diff.added.push_back(b[j++]);
        } else {
            diff.removed.push_back(a[i++]);
        }
    }
    return diff;
}

// The same text declared in an encoding edit does not patch, so that edit
// saves it in the writer's form: the model's own save of the edit.
std::string DeclaredLatin1(const std::string& text) {
    const std::string plain = "<?xml version=\"1.0\"?>";
    std::string latin1 = text;
    latin1.replace(latin1.find(plain), plain.size(),
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    return latin1;
}

// An ASCII text in UTF-16 (little-endian, with its byte-order mark).
std::string Utf16(const std::string& ascii) {
    std::string wide = "\xFF\xFE";
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class LosslessEdit : public ScratchTest {
protected:
    // Runs the edit on a copy of text and on the writer's-form twin; the
    // edited copy's bytes, after checking that both edits succeeded and
    // that the two files load to the same schema.
    std::string EditBoth(const std::string& text, const std::vector<std::string>& edit) {
        const std::string patched = Write("patched.xml", text);
        const std::string writers = Write("writers.xml", DeclaredLatin1(text));
        std::vector<std::string> args = {"edit", patched};
        args.insert(args.end(), edit.begin(), edit.end());
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err.find("layout is not kept"), std::string::npos) << result.err;
        args[1] = writers;
        const RunResult twin = Tool(args);
        EXPECT_EQ(twin.code, 0) << twin.err;
        EXPECT_NE(twin.err.find("layout is not kept"), std::string::npos) << twin.err;
        Session session;
        const LoadedSchema got = session.Load(patched);
        const LoadedSchema expected = session.Load(writers);
        EXPECT_TRUE(got.loaded && expected.loaded);
        const std::vector<SchemaChange> changes = CompareSchemas(*expected.project, *got.project);
        EXPECT_TRUE(changes.empty())
            << changes.front().kind << " " << changes.front().className << " "
            << changes.front().property << " " << changes.front().setting;
        return ReadFile(patched);
    }
};

TEST_F(LosslessEdit, EachEditChangesOnlyItsOwnLines) {
    const struct {
        const char* what;
        std::vector<std::string> edit;
        std::vector<std::string> removed;
        std::vector<std::string> added;
    } cases[] = {
        {"a default replaced in its own quotes",
         {"--class", "B", "--property", "P", "--default", "30"},
         {R"(                    <Override name="P" default='20' range="[10,50]" reviewed="yes"/> <!-- narrowed -->)"},
         {R"(                    <Override name="P" default='30' range="[10,50]" reviewed="yes"/> <!-- narrowed -->)"}},
        {"a range added to an Override written on two lines",
         {"--class", "B", "--property", "S", "--range", "[1,8]"},
         {R"(                              visible="Yes"/>)"},
         {R"(                              visible="Yes")",
          R"(                              range="[1,8]"/>)"}},
        {"a new Override in the existing Overrides",
         {"--class", "B", "--property", "Q", "--default", "7"},
         {},
         {R"(                    <Override name="Q" default="7"/>)"}},
        {"a new Overrides in a Category without one",
         {"--class", "D", "--property", "P", "--default", "6"},
         {},
         {R"(                <Overrides>)",
          R"(                    <Override name="P" default="6"/>)",
          R"(                </Overrides>)"}},
        {"a new Categories in a class without one",
         {"--class", "C", "--property", "P", "--default", "25"},
         {},
         {R"(        <Categories>)", R"(            <Category name="G">)",
          R"(                <Overrides>)",
          R"(                    <Override name="P" default="25"/>)",
          R"(                </Overrides>)", R"(            </Category>)",
          R"(        </Categories>)"}},
        {"content for a class written as an empty-element tag",
         {"--class", "E", "--property", "P", "--default", "25"},
         {R"(    <Feature name="E" superclass="A" kvrxclassrange="" base="No"/>)"},
         {R"(    <Feature name="E" superclass="A" kvrxclassrange="" base="No">)",
          R"(        <Categories>)", R"(            <Category name="G">)",
          R"(                <Overrides>)",
          R"(                    <Override name="P" default="25"/>)",
          R"(                </Overrides>)", R"(            </Category>)",
          R"(        </Categories>)", R"(    </Feature>)"}},
        {"content for a class whose end tag follows its start tag",
         {"--class", "F", "--property", "P", "--default", "25"},
         {R"(    <Feature name="F" superclass="A" kvrxclassrange="" base="No"></Feature>)"},
         {R"(    <Feature name="F" superclass="A" kvrxclassrange="" base="No">)",
          R"(        <Categories>)", R"(            <Category name="G">)",
          R"(                <Overrides>)",
          R"(                    <Override name="P" default="25"/>)",
          R"(                </Overrides>)", R"(            </Category>)",
          R"(        </Categories>)", R"(    </Feature>)"}},
        {"a Yes/No word the reader does not take replaced",
         {"--class", "B", "--property", "R", "--read-only", "yes"},
         {R"(                    <Override name="R" readOnly="Nope"/>)"},
         {R"(                    <Override name="R" readOnly="Yes"/>)"}},
        {"a visible word replaced",
         {"--class", "B", "--property", "S", "--visible", "no"},
         {R"(                              visible="Yes"/>)"},
         {R"(                              visible="No"/>)"}},
        {"a setting cleared below takes only its attribute",
         {"--class", "A", "--property", "S", "--visible", "no", "--force"},
         {R"(                    <Property name="S" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="1" range="[0,10]"/>)",
          R"(                    <Override name="S")",
          R"(                              visible="Yes"/>)"},
         {R"(                    <Property name="S" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="No" default="1" range="[0,10]"/>)",
          R"(                    <Override name="S"/>)"}},
        {"a value escaped for its quotes",
         {"--class", "B", "--property", "T", "--default", R"(x<"y"&'z)"},
         {R"(                    <Override name="T" default='it&apos;s'/>)"},
         {R"(                    <Override name="T" default='x&lt;"y"&amp;&apos;z'/>)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LineDiff diff = DiffLines(kHand, EditBoth(kHand, c.edit));
        EXPECT_EQ(diff.removed, c.removed);
        EXPECT_EQ(diff.added, c.added);
    }
}

// The escaped value reads back as given, a tab too (as a reference: a
// literal one would read as a space).
TEST_F(LosslessEdit, AnEscapedValueReadsBackAsGiven) {
    const std::string path = Write("hand.xml", kHand);
    const std::string value = "x<\"y\"&'z\tw";
    ASSERT_EQ(Tool({"edit", path, "--class", "B", "--property", "T", "--default", value}).code, 0);
    const RunResult shown = Tool({"show", path, "B"});
    EXPECT_NE(shown.out.find("default   " + Escaped(value) + "  [B]\n"), std::string::npos)
        << shown.out;
    EXPECT_NE(ReadFile(path).find("default='x&lt;\"y\"&amp;&apos;z&#9;w'"), std::string::npos);
}

// A file declared ASCII gets character references for what ASCII has not;
// a UTF-8 file gets the characters themselves.
TEST_F(LosslessEdit, ACharacterOutsideTheDeclaredEncodingIsWrittenAsAReference) {
    const std::string value = "caf\xC3\xA9";
    std::string ascii = kHand;
    ascii.replace(0, ascii.find('\n'), R"(<?xml version="1.0" encoding="US-ASCII"?>)");
    for (const auto& [text, written] :
         {std::pair{ascii, std::string("default='caf&#233;'")},
          std::pair{"\xEF\xBB\xBF" + kHand, "default='" + value + "'"}}) {
        const std::string path = Write("file.xml", text);
        const RunResult result =
            Tool({"edit", path, "--class", "B", "--property", "T", "--default", value});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err.find("layout is not kept"), std::string::npos) << result.err;
        const LineDiff diff = DiffLines(text, ReadFile(path));
        EXPECT_EQ(diff.added, std::vector<std::string>{"                    <Override name=\"T\" " +
                                                       written + "/>"});
        EXPECT_NE(Tool({"show", path, "B"}).out.find("default   " + value + "  [B]\n"),
                  std::string::npos);
    }
}

// What the library does not read is kept and said so once, after the
// load's own warnings.
TEST_F(LosslessEdit, TheLoadsWarningsAreShownAndWhatTheyNameIsKept) {
    const std::string path = Write("hand.xml", kHand);
    const RunResult result =
        Tool({"edit", path, "--class", "B", "--property", "P", "--default", "30"});
    ASSERT_EQ(result.code, 0) << result.err;
    for (const std::string warned : {"'owner'", "'reviewed'", "Nope", "'Legacy'"})
        EXPECT_NE(result.err.find(warned), std::string::npos) << warned << "\n" << result.err;
    EXPECT_EQ(Count(result.err, "is kept as the file writes it"), 1u) << result.err;
    const std::string after = ReadFile(path);
    for (const std::string kept : {"owner='cad team'", "reviewed=\"yes\"", "readOnly=\"Nope\"",
                                   "<Legacy id=\"7\"/>", "<!-- narrowed -->"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
}

// A file the writer made is one line of elements: the edit goes inline.
TEST_F(LosslessEdit, AOneLineFileIsEditedInline) {
    const std::string hand = Write("hand.xml", kHand);
    const std::string made = Path("made.xml");
    ASSERT_EQ(Tool({"convert", hand, made}).code, 0);
    const std::string oneLine = ReadFile(made);
    ASSERT_EQ(Lines(oneLine).size(), 2u);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = oneLine;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    EXPECT_EQ(EditBoth(oneLine, {"--class", "B", "--property", "P", "--default", "30"}),
              replaced(R"(<Override name="P" default="20")", R"(<Override name="P" default="30")"));
    EXPECT_EQ(EditBoth(oneLine, {"--class", "B", "--property", "Q", "--default", "7"}),
              replaced(R"(</Overrides>)", R"(<Override name="Q" default="7"/></Overrides>)"));
    // The writer writes C, which has no settings, as an empty-element tag.
    const std::string c = R"(<Feature name="C" superclass="B" kvrxclassrange="" base="No"/>)";
    ASSERT_NE(oneLine.find(c), std::string::npos) << oneLine;
    EXPECT_EQ(EditBoth(oneLine, {"--class", "C", "--property", "P", "--default", "25"}),
              replaced(c, R"(<Feature name="C" superclass="B" kvrxclassrange="" base="No">)"
                          R"(<Categories><Category name="G"><Overrides><Override name="P" )"
                          R"(default="25"/></Overrides></Category></Categories></Feature>)"));
}

// New lines end as the file's lines do.
TEST_F(LosslessEdit, NewLinesEndAsTheFilesLinesDo) {
    std::string crlf;
    for (const std::string& line : Lines(kHand))
        crlf += line + "\r\n";
    const LineDiff diff =
        DiffLines(crlf, EditBoth(crlf, {"--class", "B", "--property", "Q", "--default", "7"}));
    EXPECT_TRUE(diff.removed.empty());
    EXPECT_EQ(diff.added, std::vector<std::string>{
                              "                    <Override name=\"Q\" default=\"7\"/>\r"});
}

TEST_F(LosslessEdit, ADryRunWritesNothing) {
    for (const std::string& text : {kHand, DeclaredLatin1(kHand)}) {
        const std::string path = Write("hand.xml", text);
        const RunResult result =
            Tool({"edit", path, "--class", "C", "--property", "P", "--default", "25", "--dry-run"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("dry run: " + path + " not changed"), std::string::npos);
        EXPECT_EQ(ReadFile(path), text);
    }
}

// A text edit does not patch is saved in the writer's form, with one warning
// that says why.
TEST_F(LosslessEdit, AFileThatCannotBePatchedIsSavedInTheWritersFormWithAWarning) {
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {DeclaredLatin1(kHand), "the file is in the encoding ISO-8859-1"},
        {Utf16(kHand), "the file is in UTF-16 or UTF-32"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE Features [<!ENTITY g \"G\">]>" +
             kHand.substr(kHand.find('\n')),
         "the file's document type has declarations"},
        {Schema(
             R"(<Feature name="A" kvrxclassrange="" base="Yes"><Categories><Category name="G"><Properties>
<Property name="P" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="5"/>
</Properties></Category></Categories></Feature>
<Feature name="A" kvrxclassrange="" base="No"/>
)"),
         "class A is written more than once"},
    };
    for (const auto& c : cases) {
        const std::string path = Write("file.xml", c.text);
        const RunResult result =
            Tool({"edit", path, "--class", "A", "--property", "P", "--default", "6"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(Count(result.err, "the layout is not kept"), 1u) << result.err;
        EXPECT_NE(result.err.find("(" + c.reason + ")"), std::string::npos) << result.err;
        EXPECT_EQ(Lines(ReadFile(path)).size(), 2u) << ReadFile(path);
    }
}

// A Feature inside a Feature: the reader gives the elements after the inner
// one to the inner class, so a Category put at the end of the outer class
// would read as the inner class's. The check sees it and nothing is written.
TEST_F(LosslessEdit, APatchThatWouldReadDifferentlyIsNotWritten) {
    const std::string text = Schema(R"(<Feature name="A" kvrxclassrange="" base="Yes">
  <Categories><Category name="G"><Properties>
    <Property name="P" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="5"/>
  </Properties></Category></Categories>
</Feature>
<Feature name="B" superclass="A" kvrxclassrange="" base="No">
  <Feature name="C" superclass="A" kvrxclassrange="" base="No"/>
</Feature>
)");
    const std::string path = Write("nested.xml", text);
    const RunResult result =
        Tool({"edit", path, "--class", "B", "--property", "P", "--default", "6"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("the text patched in place does not load as the edited schema"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(path), text);
}

} // namespace
} // namespace kvoc::ocschema::test
