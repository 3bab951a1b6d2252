// The readable layout of schema files (schema_layout.h) and the fmt command:
// what each kind of content becomes, that a second layout changes nothing,
// that a layout never changes what a file loads as, and how fmt --check,
// fmt and convert --indent treat the files they are given.
#include "bench/schema_file_generator.h"
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/schema_layout.h"
#include "tools/ocschema/session.h"
#include "tools/ocschema/target_file.h"

#include "exports/schema_file_exports.h"
#include "platform/text.h"
#include "platform/xml_dom.h"
#include "schemafile/project_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <random>

namespace kvoc::ocschema::test {
namespace {

// Lays out bytes that must parse. A refusal is recorded as a test failure with the parser's line,
// column and message, but does not stop the test, since a function that returns a value cannot use
// ASSERT. The caller then goes on with whatever bytes the result holds.
std::string LaidOut(const std::string& bytes, int indent = 2) {
    const LayoutResult result = LayOutSchemaFile(bytes, LayoutOptions{indent});
    EXPECT_TRUE(result.ok) << result.error.line << ":" << result.error.column << ": "
                           << result.error.message;
    return result.bytes;
}

// One row of the layout table: the input, the exact bytes expected for it, and the name shown when
// the row fails.
struct LayoutCase {
    const char* what;
    std::string in;
    std::string out;
    // Last and with a default, so that a row gives an indent only when it is about one.
    int indent = 2;
};

// Three tests run over this table, so a new row has to hold for each of them: in lays out to out,
// out lays out to itself, and in and out build the same tree. The last also means that an input
// must be a document the DOM can load.
const LayoutCase kLayouts[] = {
    {"nesting, one element per line", "<a><b><c/></b><d/></a>",
     "<a>\n  <b>\n    <c/>\n  </b>\n  <d/>\n</a>\n"},
    {"the layout between elements is replaced", "<a>\n\t<b>   <c/>\n\n</b>\n</a>\n\n",
     "<a>\n  <b>\n    <c/>\n  </b>\n</a>\n"},
    {"indent 0", "<a><b><c/></b></a>", "<a>\n<b>\n<c/>\n</b>\n</a>\n", 0},
    {"indent 4", "<a><b><c/></b></a>", "<a>\n    <b>\n        <c/>\n    </b>\n</a>\n", 4},
    {"the declaration as the file has it", "<?xml version='1.0'  encoding=\"utf-8\" ?><a/>",
     "<?xml version='1.0'  encoding=\"utf-8\" ?>\n<a/>\n"},
    {"comments and processing instructions on lines of their own at their place",
     "<!-- top --><?app one?><a><!--  inside\n  two lines --><b/>  <?app two?><c/></a><!--end-->",
     "<!-- top -->\n<?app one?>\n<a>\n  <!--  inside\n  two lines -->\n  <b/>\n  <?app two?>\n"
     "  <c/>\n</a>\n<!--end-->\n"},
    {"an element holding only a comment", "<a><b><!--x--></b></a>",
     "<a>\n  <b>\n    <!--x-->\n  </b>\n</a>\n"},
    {"empty elements become empty-element tags", "<a><b></b><c>  \n  </c><d /></a>",
     "<a>\n  <b/>\n  <c/>\n  <d/>\n</a>\n"},
    {"text content kept as it is", "<a><Notes>  two  lines\n  &amp; &lt;more&gt;  </Notes></a>",
     "<a>\n  <Notes>  two  lines\n  &amp; &lt;more&gt;  </Notes>\n</a>\n"},
    {"mixed content kept byte for byte, its elements too",
     "<a><AppData>text <x  y='1'><z/></x>\n more</AppData></a>",
     "<a>\n  <AppData>text <x  y='1'><z/></x>\n more</AppData>\n</a>\n"},
    {"CDATA is content", "<a><b><![CDATA[ <not> &a tag ]]></b><c><![CDATA[ ]]></c></a>",
     "<a>\n  <b><![CDATA[ <not> &a tag ]]></b>\n  <c><![CDATA[ ]]></c>\n</a>\n"},
    {"character references in content kept", "<a><b>&#10;&#x41;&#233;</b>&#32;<c/></a>",
     "<a><b>&#10;&#x41;&#233;</b>&#32;<c/></a>\n"},
    {"xml:space=\"preserve\" keeps its white space",
     "<a><b xml:space='preserve'> <c/>\n</b><d xml:space=\"preserve\"></d></a>",
     "<a>\n  <b xml:space=\"preserve\"> <c/>\n</b>\n  <d xml:space=\"preserve\"/>\n</a>\n"},
    {"attributes in the writer's order, unknown ones after in file order",
     "<Features zz=\"1\" version=\"2.0\" LCID=\"1033\" aa=\"2\" Language=\"English\">"
     "<Feature base=\"No\" colour=\"red\" name=\"A\" desc=\"d\" kvrxclassrange=\"\" "
     "superclass=\"B\"/></Features>",
     "<Features Language=\"English\" LCID=\"1033\" version=\"2.0\" zz=\"1\" aa=\"2\">\n"
     "  <Feature name=\"A\" superclass=\"B\" kvrxclassrange=\"\" desc=\"d\" base=\"No\" "
     "colour=\"red\"/>\n</Features>\n"},
    {"a property's and an override's attributes in the writer's order",
     "<Properties><Property range=\"--\" default=\"1\" visible=\"Yes\" readOnly=\"No\" "
     "storageHint=\"h\" creatable=\"Yes\" enumName=\"2\" primitivetype=\"OcEnumType\" "
     "psrc=\"s\" name=\"P\"/></Properties>",
     "<Properties>\n  <Property name=\"P\" psrc=\"s\" primitivetype=\"OcEnumType\" "
     "enumName=\"2\" creatable=\"Yes\" storageHint=\"h\" readOnly=\"No\" visible=\"Yes\" "
     "default=\"1\" range=\"--\"/>\n</Properties>\n"},
    {"an override's attributes in the writer's order",
     "<Overrides><Override range=\"[1,2]\" default=\"1\" visible=\"No\" readOnly=\"Yes\" "
     "name=\"P\"/></Overrides>",
     "<Overrides>\n  <Override name=\"P\" readOnly=\"Yes\" visible=\"No\" default=\"1\" "
     "range=\"[1,2]\"/>\n</Overrides>\n"},
    {"an element the writer does not write there keeps its attributes' order",
     "<AppData><Property range=\"--\" name=\"P\"/></AppData>",
     "<AppData>\n  <Property range=\"--\" name=\"P\"/>\n</AppData>\n"},
    {"attribute values re-escaped minimally in double quotes",
     "<a x='say \"hi\" &amp; &lt; &gt; &apos; &#65;&#x42;' y=\"a&#10;b&#9;c&#13;d\" "
     "z=\"line\nbreak\r\nand\ttab\"/>",
     "<a x=\"say &quot;hi&quot; &amp; &lt; > ' AB\" y=\"a&#10;b&#9;c&#13;d\" "
     "z=\"line break and tab\"/>\n"},
    {"namespace declarations and prefixed names kept",
     "<a xmlns:k=\"urn:k\"><k:b k:c=\"1\" xmlns=\"urn:d\"/></a>",
     "<a xmlns:k=\"urn:k\">\n  <k:b k:c=\"1\" xmlns=\"urn:d\"/>\n</a>\n"},
    {"a document type declaration on its line, its entities referred to as written",
     "<!DOCTYPE a [<!ENTITY e \"x>y]\"><!-- a ] in a comment -->]><a v='&e;'><b/></a>",
     "<!DOCTYPE a [<!ENTITY e \"x>y]\"><!-- a ] in a comment -->]>\n<a v=\"&e;\">\n"
     "  <b/>\n</a>\n"},
    {"CR LF line breaks kept", "<?xml version=\"1.0\"?>\r\n<a><b/></a>\r\n",
     "<?xml version=\"1.0\"?>\r\n<a>\r\n  <b/>\r\n</a>\r\n"},
    {"line breaks in text and values are no layout", "<a v='x\r\ny'><b>t\r\nu</b></a>",
     "<a v=\"x y\">\n  <b>t\r\nu</b>\n</a>\n"},
    {"a UTF-8 byte-order mark kept", "\xEF\xBB\xBF<a><b/></a>", "\xEF\xBB\xBF<a>\n  <b/>\n</a>\n"},
};

TEST(SchemaLayout, LaysOutEachKindOfContent) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        EXPECT_EQ(LaidOut(layout.in, layout.indent), layout.out);
    }
}

// The input here is the expected output of the row, laid out with the row's own indent. Another
// indent would rightly give other bytes.
TEST(SchemaLayout, ALaidOutFileLaysOutToTheSameBytes) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        EXPECT_EQ(LaidOut(layout.out, layout.indent), layout.out);
    }
}

TEST(SchemaLayout, RefusesWhatDoesNotParseWithTheParsersMessageAndPlace) {
    const LayoutResult result = LayOutSchemaFile("<a>\n  <b>\n</a>\n", LayoutOptions{});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.line, 3);
    EXPECT_GT(result.error.column, 0);
    EXPECT_NE(result.error.message.find("mismatch"), std::string::npos) << result.error.message;
    EXPECT_TRUE(result.bytes.empty());
}

// A refused file yields no layout, and the message has to say which encoding stood in the way.
TEST(SchemaLayout, RefusesFilesNotInUtf8RatherThanRewriteThem) {
    using namespace std::string_literals;
    // The UTF-16 rows hold zero bytes, which is why they carry the s suffix: a std::string made
    // from a plain literal would end at the first zero, after the "<", and the row would test
    // something else.
    const struct {
        const char* what;
        std::string bytes;
        std::string words;
    } cases[] = {
        {"a declared other encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", "ISO-8859-1"},
        {"UTF-16 with a byte-order mark", "\xFF\xFE<\0a\0/\0>\0"s, "UTF-16"},
        {"UTF-16 without one", "<\0a\0/\0>\0"s, "UTF-16"},
        {"bytes that are not UTF-8", "<a>\n<b>caf\xE9</b></a>", "not UTF-8"},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.what);
        const LayoutResult result = LayOutSchemaFile(file.bytes, LayoutOptions{});
        EXPECT_FALSE(result.ok);
        // Only the telling words are looked for; the full messages are compared in the test of the
        // fmt command further down.
        EXPECT_NE(result.error.message.find(file.words), std::string::npos) << result.error.message;
    }
}

// The tree the reader's DOM builds of a file, as text: each node's kind,
// name and value, and an element's attributes sorted (their order means
// nothing), with its children in brackets. Empty when the text does not
// parse.
std::wstring TreeOf(const kvoc::XmlNode& node) {
    // Starts the text of this node; the children are added by recursion, so a call on the document
    // covers the whole file.
    std::wstring tree = std::to_wstring(static_cast<int>(node.Type())) + L" " + node.Name();
    // A node without a value adds nothing, while one with an empty value adds " =", so the two
    // stay distinct in the comparison.
    if (const std::optional<std::wstring> value = node.Value())
        tree += L" =" + *value;
    // Sorted in a copy by name. The layout moves the attributes of elements such as Feature into
    // the writer's order, so without the sort a correct layout would seem to change the tree.
    std::vector<kvoc::XmlAttribute> attributes = node.Attributes();
    std::sort(attributes.begin(), attributes.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const kvoc::XmlAttribute& attribute : attributes)
        tree += L" " + attribute.name + L"=" + attribute.value;
    // The brackets keep the nesting: without them b and c as two children of a would read much
    // like c inside b.
    tree += L" [";
    for (const kvoc::XmlPtr<kvoc::XmlNode>& child : node.ChildNodes())
        tree += TreeOf(*child) + L" ";
    return tree + L"]";
}

// Loads the bytes and describes the document node. Two files that both fail to parse would give
// equal, empty texts, so a caller must first check that the text it compares against is not empty.
std::wstring TreeOf(std::string_view bytes) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // The byte-order mark is taken off before the conversion, so that it does not reach the parser
    // as a character in front of the first tag. Bytes shorter than the mark are no problem, as
    // substr stops at their end.
    if (bytes.substr(0, kMark.size()) == kMark)
        bytes.remove_prefix(kMark.size());
    const kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    if (!document || document->LoadXml(kvoc::FromUtf8(bytes)) != S_OK)
        return {};
    return TreeOf(*document);
}

// In and out mostly differ in the white space between elements, so this equality also relies on
// the DOM not reporting that white space as nodes. White space that is content, as in CDATA or
// under xml:space="preserve", has to survive.
TEST(SchemaLayout, EveryLayoutBuildsTheTreeItsFileBuilds) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        const std::wstring tree = TreeOf(layout.in);
        ASSERT_FALSE(tree.empty());
        EXPECT_EQ(TreeOf(layout.out), tree);
    }
}

// Random documents of every kind of content the layout meets, attribute
// values with every kind of escape, and white space of every kind.
class RandomDocument {
public:
    // The seed is the only source of chance, so a failing document can be made again from its
    // seed. That holds for one compiler and library: the standard fixes neither how the
    // distributions draw numbers nor in which order the operands of + are evaluated.
    explicit RandomDocument(unsigned seed) : random_(seed) {}

    // A document has one root element, with an optional declaration before it and white space only
    // after it, because a declaration must stand at the very start of the file.
    std::string Make() { return Pick({"", "<?xml version=\"1.0\"?>"}) + Element(0) + Space(); }

private:
    // Both bounds of the distribution are inclusive, hence the size less one. The list must not be
    // empty, or that subtraction would wrap around.
    std::string Pick(std::initializer_list<const char*> choices) {
        std::uniform_int_distribution<std::size_t> pick(0, choices.size() - 1);
        return *(choices.begin() + pick(random_));
    }
    // A number from 0 to bound - 1, so Below(3) == 0 comes true one time in three. The bound must
    // be at least 1.
    int Below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

    std::string Space() { return Pick({"", " ", "\n  ", "\r\n\t", "\n\n"}); }

    // Makes the text between two quotes of the given kind, from none to four pieces and perhaps a
    // quote at the end. Raw "<" and "&" are not among the pieces, as they would make the document
    // fail to parse.
    std::string Value(char quote) {
        std::string value;
        // Raw line breaks and tabs are read as spaces in an attribute value, while "&#10;",
        // "&#x9;" and "&#13;" keep their characters. The layout may therefore turn the former into
        // spaces, but has to write the latter as references again, or the tree would change.
        for (int i = Below(5); i > 0; --i)
            value += Pick({"v", "&amp;", "&lt;", ">", "&#10;", "&#x9;", "\n", "\t", "\r\n", "&#13;",
                           "&quot;", "&apos;", "\xC3\xA9", "&#x1F600;", " "});
        // Only the quote that does not delimit the value may stand in it unescaped. In a value in
        // single quotes this adds a double quote, which the layout must escape because it writes
        // double quotes.
        value += quote == '"' ? Pick({"", "'"}) : Pick({"", "\""});
        return value;
    }

    // Goes through the names once and takes each one time in three, so no name comes twice, which
    // XML forbids.
    std::string Attributes() {
        std::string attributes;
        const char* const names[] = {"name", "base", "x", "default", "colour"};
        for (const char* name : names) {
            if (Below(3) != 0)
                continue;
            const char quote = Below(2) == 0 ? '"' : '\'';
            // The fixed space parts the attribute from what stands before it even when Space()
            // gives nothing.
            attributes += Space() + " " + name + Pick({"=", " = "}) + quote + Value(quote) + quote;
        }
        if (Below(6) == 0)
            attributes += Pick({" xml:space='preserve'", " xml:space=\"default\""});
        return attributes;
    }

    // Makes an element with up to four children, calling itself for those that are elements. The
    // tag name is picked once and used for both tags, so they match.
    std::string Element(int depth) {
        const std::string name = Pick({"Feature", "Property", "a", "Notes"});
        std::string element = "<" + name + Attributes() + Pick({"", " "});
        // Elements at depth 4 get no children, which ends the recursion after five levels,
        // counting the root as depth 0.
        const int children = depth < 4 ? Below(5) : 0;
        // About half of the childless elements are written as one empty-element tag. The rest get
        // a start and an end tag with perhaps white space between them, which the layout has to
        // treat alike unless xml:space says otherwise.
        if (children == 0 && Below(2) == 0)
            return element + "/>";
        element += ">";
        for (int i = 0; i < children; ++i) {
            // White space may come before each child. Next to text it is content and must be kept;
            // between elements alone it is layout and may be replaced.
            element += Space();
            // Four of the eight numbers fall to the default case, so about half of the children
            // are elements and the documents grow deep enough to need indenting.
            switch (Below(8)) {
            case 0:
                element += "text &amp; &#32;more";
                break;
            case 1:
                element += "<!-- a comment -->";
                break;
            case 2:
                element += "<![CDATA[ <x> ]]>";
                break;
            case 3:
                element += "<?app data?>";
                break;
            default:
                element += Element(depth + 1);
            }
        }
        return element + Space() + "</" + name + ">";
    }

    // Moves on with each draw, so one object gives a different document on a second call of Make.
    // The test below makes a new object for each seed.
    std::mt19937 random_;
};

// Checks without expected bytes: for any input the tree must stay the same, and a second layout
// must return the bytes of the first.
TEST(SchemaLayout, RandomDocumentsLayOutOnceAndBuildTheSameTree) {
    for (unsigned seed = 1; seed <= 500; ++seed) {
        const std::string document = RandomDocument(seed).Make();
        // The document itself is the trace, so a failure shows the input that caused it.
        SCOPED_TRACE(document);
        const std::wstring tree = TreeOf(document);
        // An empty tree means that the generator made something that does not parse. The test
        // stops there, as the comparisons below would prove nothing.
        ASSERT_FALSE(tree.empty());
        for (const int indent : {0, 3}) {
            const std::string laidOut = LaidOut(document, indent);
            EXPECT_EQ(TreeOf(laidOut), tree);
            EXPECT_EQ(LaidOut(laidOut, indent), laidOut);
        }
    }
}

// The writer's one-line form laid out with no indent differs from it only
// by line breaks between tags: the attributes are already in the writer's
// order, and nothing is added or lost.
TEST(SchemaLayout, TheWritersFormLaidOutDiffersOnlyByLineBreaks) {
    // This holds only as long as the example is stored in the form the writer gives it, with the
    // attributes in the writer's order.
    const std::string writers = ReadFile(Example("building.xml"));
    std::string joined = LaidOut(writers, 0);
    // Shows that the layout did break the lines. Without this check, a layout that returned its
    // input unchanged would pass the comparison below.
    EXPECT_GT(std::count(joined.begin(), joined.end(), '\n'), 100);
    // With indent 0 the line breaks are all that was added, so taking them out must give back the
    // input. The input loses its own breaks too, such as the one after the declaration.
    joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
    std::string expected = writers;
    expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
    EXPECT_EQ(joined, expected);
}

// ---- the layout keeps what files mean ------------------------------------------------

class FmtCommand : public ScratchTest {
protected:
    // The model's saves of the two files' loads, which are equal byte for
    // byte when the files mean the same; for a file that does not load, the
    // messages of its load, without their places.
    std::pair<std::string, std::string> WhatTheyLoadAs(const std::string& a,
                                                       const std::string& b) const {
        // Both files are loaded in the same session, a before b, since a braced list is evaluated
        // from left to right.
        Session session;
        return {LoadsAs(session, a, "a"), LoadsAs(session, b, "b")};
    }

    // Gives a text for what a load saw: whether it succeeded, the messages, and the saved file if
    // there is one. The messages count for files that load as well, so a warning gained or lost
    // through fmt shows. Places are left out because fmt moves content to other lines.
    std::string LoadsAs(Session& session, const std::string& path, const std::string& name) const {
        LoadedSchema loaded = session.Load(path);
        std::string seen = loaded.loaded ? "loaded\n" : "did not load\n";
        for (const auto& diagnostic : loaded.diagnostics.Items())
            seen += U8(diagnostic.message) + "\n";
        // Without a successful load there is nothing to save, and the messages alone are compared.
        if (!loaded.loaded)
            return seen;
        // The name keeps the two saves of one comparison apart.
        const std::string saved = Path("saved-" + name + ".xml");
        EXPECT_EQ(kvoc::SaveSchemaFile(*loaded.project, W(saved), nullptr), 1);
        return seen + ReadFile(saved);
    }

    // Formats a copy of the file; checks that fmt --check then passes, that
    // a second fmt changes nothing, and that the copy loads as the original.
    void ExpectSameMeaning(const std::string& original, int indent) {
        // fmt rewrites files in place, so it is given a copy and the example stays as it is.
        const std::string copy = Write("copy.xml", ReadFile(original));
        const std::string width = std::to_string(indent);
        // A failed ASSERT leaves only this function, not the test that called it, so a loop over
        // several files still goes on to the next.
        ASSERT_EQ(Tool({"fmt", "--indent", width, copy}).code, 0);
        const std::string formatted = ReadFile(copy);
        EXPECT_EQ(Tool({"fmt", "--check", "--indent", width, copy}).code, 0);
        // Run again without --check, as a real rewrite must also leave the bytes alone.
        ASSERT_EQ(Tool({"fmt", "--indent", width, copy}).code, 0);
        EXPECT_EQ(ReadFile(copy), formatted);
        const auto [before, after] = WhatTheyLoadAs(original, copy);
        // Guards against two loads that are equal only because they say nothing. "did not load"
        // with its line break is 13 characters and "loaded" is 7, so more than 20 means that
        // messages or a saved file were compared.
        EXPECT_GT(before.size(), 20u);
        EXPECT_EQ(before, after);
    }
};

// An example that does not load is compared too: LoadsAs then returns the messages of its load,
// which must be the same after fmt.
TEST_F(FmtCommand, EveryExampleLoadsTheSameAfterFmt) {
    for (const std::string name : {"building.xml", "pipes-v1.xml", "mistakes.xml"})
        for (const int indent : {2, 0}) {
            SCOPED_TRACE(name + " indent " + std::to_string(indent));
            ExpectSameMeaning(Example(name), indent);
        }
}

TEST_F(FmtCommand, AGeneratedFourHundredClassFileLoadsTheSameAfterFmt) {
    const std::string generated = Path("generated.xml");
    {
        // Held while the file is generated and gone at the end of the block, before WhatTheyLoadAs
        // makes a session of its own.
        const Session session;
        ASSERT_FALSE(kvoc::bench::MakeBenchmarkSchemaFile(400, W(generated)).empty());
    }
    ExpectSameMeaning(generated, 2);
}

// Its line numbers are quoted by tests and the manual page: fmt keeps them.
TEST_F(FmtCommand, TheMistakesExampleIsAlreadyInTheLayout) {
    // Without --indent the check uses the default width, so the example has to be kept in that
    // layout.
    const RunResult result = Tool({"fmt", "--check", Example("mistakes.xml")});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
}

// ---- fmt and fmt --check -------------------------------------------------------------

const std::string kLaidOut = "<?xml version=\"1.0\"?>\n<Features Language=\"English\" "
                             "LCID=\"1033\" version=\"2.0\">\n  <Notes>n</Notes>\n</Features>\n";
// The same content as kLaidOut, but with version before Language, Notes on the line of its parent
// and no line break at the end. fmt has to reorder, indent and end the last line to get from here
// to kLaidOut.
const std::string kOneLine = "<?xml version=\"1.0\"?>\n<Features version=\"2.0\" "
                             "Language=\"English\" LCID=\"1033\"><Notes>n</Notes></Features>";

TEST_F(FmtCommand, CheckNamesEachFileNotInTheLayoutAndChangesNothing) {
    const std::string good = Write("good.xml", kLaidOut);
    const std::string bad = Write("bad.xml", kOneLine);
    const std::string worse = Write("worse.xml", kOneLine);
    RunResult result = Tool({"fmt", "--check", good});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // A good file among bad ones is not mentioned, and one bad file is enough for exit code 1. The
    // names come in the order of the arguments.
    result = Tool({"fmt", "--check", good, bad, worse});
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_EQ(result.out, bad + ": not formatted\n" + worse + ": not formatted\n");
    EXPECT_EQ(ReadFile(bad), kOneLine);
    // Another indent is another layout.
    EXPECT_EQ(Tool({"fmt", "--check", "--indent", "4", good}).code, 1);
}

// A folder stands for the schema files below it, as for check: fmt --check
// of a copy of the examples passes once fmt has run over it.
TEST_F(FmtCommand, AFolderStandsForTheXmlFilesBelowIt) {
    const std::filesystem::path examples = folder_ / "examples";
    // Makes both levels at once; the files below are written into them, so this has to come first.
    std::filesystem::create_directories(examples / "more");
    for (const std::string name : {"building.xml", "pipes-v1.xml", "mistakes.xml"})
        std::filesystem::copy_file(Example(name), examples / name);
    const std::string below = Write("examples/more/one.xml", kOneLine);
    Write("examples/notes.txt", "not a schema");
    RunResult result = Tool({"fmt", "--check", examples.string()});
    EXPECT_EQ(result.code, 1) << result.err;
    // Searched for rather than compared with the whole output, as the copied examples may be named
    // there too.
    EXPECT_NE(result.out.find(below + ": not formatted\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("notes.txt"), std::string::npos) << result.out;
    ASSERT_EQ(Tool({"fmt", examples.string()}).code, 0);
    result = Tool({"fmt", "--check", examples.string()});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(below), kLaidOut);
    EXPECT_EQ(ReadFile((examples / "notes.txt").string()), "not a schema");
    std::filesystem::create_directories(folder_ / "empty");
    // A folder without schema files is an error, so a mistyped path does not pass for a folder in
    // which everything is in order.
    EXPECT_EQ(Tool({"fmt", (folder_ / "empty").string()}).code, 2);
}

TEST_F(FmtCommand, RewritesIntoTheLayoutAndSaysSo) {
    const std::string file = Write("schema.xml", kOneLine);
    const RunResult result = Tool({"fmt", file});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "formatted " + file + "\n");
    EXPECT_EQ(ReadFile(file), kLaidOut);
}

TEST_F(FmtCommand, AFileAlreadyInTheLayoutIsNotWritten) {
    const std::string file = Write("schema.xml", kLaidOut);
    // Set back by a day so that a write would show in the time stamp, however coarse the file
    // system's clock is.
    const auto old = std::filesystem::last_write_time(file) - std::chrono::hours(24);
    std::filesystem::last_write_time(file, old);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const RunResult result = Tool({"fmt", file});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The inode shows whether the file was replaced by a new one of the same name, which the time
    // alone might not tell.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time(file), old);
}

TEST_F(FmtCommand, AFileThatDoesNotParseIsAnErrorAndLeftUntouched) {
    const std::string broken = "<?xml version=\"1.0\"?>\n<Features>\n  <Notes>\n</Features>\n";
    const std::string file = Write("broken.xml", broken);
    const std::string other = Write("other.xml", kOneLine);
    // The run without --check comes first and formats other.xml, so in the second run the broken
    // file alone accounts for exit code 2, which outranks the 1 of an unformatted file.
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "fmt");
        std::vector<std::string> args{"fmt", file, other};
        // The option goes between the command and the files.
        if (check)
            args.insert(args.begin() + 1, "--check");
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 2);
        // rfind with position 0 looks only at the start, so this asks whether the message begins
        // with the file and line.
        EXPECT_EQ(result.err.rfind("ocschema: " + file + ":4:", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("mismatch"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("the file is left as it is"), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(file), broken);
    }
    // The other file was formatted all the same.
    EXPECT_EQ(ReadFile(other), kLaidOut);
}

TEST_F(FmtCommand, AFileInAnotherEncodingIsRefusedAndLeftUntouched) {
    const struct {
        std::string bytes;
        std::string why;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Features><Notes>caf\xE9</Notes>"
         "</Features>",
         ": the file declares the encoding ISO-8859-1; only UTF-8 files are laid out"},
        {"<Features>\n<Notes>caf\xE9</Notes></Features>",
         ":2: bytes that are not UTF-8 (the file declares no other encoding)"},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.why);
        const std::string path = Write("other.xml", file.bytes);
        const RunResult result = Tool({"fmt", path});
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err, "ocschema: " + path + file.why + "; the file is left as it is\n");
        EXPECT_EQ(ReadFile(path), file.bytes);
    }
}

// An edit holds the file's lock from its read to its write: fmt waits for
// it, and formats what the edit wrote rather than overwrite it with the
// layout of what was there before.
TEST_F(FmtCommand, WaitsForTheLockOfAnEditAndFormatsWhatItWrote) {
    const std::string file = Write("schema.xml", kOneLine);
    std::string reason;
    // Taken before fmt starts, so that fmt cannot get to the file first.
    auto edit = FileLock::Acquire(file, reason);
    ASSERT_TRUE(edit) << reason;
    // launch::async makes fmt run at once in another thread. Under the default policy it could be
    // put off until get(), and wait_for would then report deferred instead of timeout.
    auto formatting = std::async(std::launch::async, [&] { return Tool({"fmt", file}); });
    // A timeout is the wanted result: fmt has not finished while the lock is held. This is an
    // EXPECT because leaving the test here would destroy the future before the lock, and the
    // future's destructor waits for fmt, which waits for the lock.
    EXPECT_EQ(formatting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    std::string edited = kOneLine;
    // The 8 characters replaced are "<Notes>n", so the closing tag stays and the element reads
    // "<Notes>edited</Notes>". The same replacement is made in the expected layout below.
    edited.replace(edited.find("<Notes>n"), 8, "<Notes>edited");
    const std::string aside = Write("aside.xml", edited);
    // The edit puts a new file in the place of the old one. fmt must therefore read what bears the
    // name once it has the lock, not what it may have seen before.
    std::filesystem::rename(aside, file);
    // The lock has to go before get(), or the two threads would wait for each other.
    edit.reset();
    const RunResult result = formatting.get();
    EXPECT_EQ(result.code, 0) << result.err;
    std::string expected = kLaidOut;
    expected.replace(expected.find("<Notes>n"), 8, "<Notes>edited");
    EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(FmtCommand, AFileWithOtherHardLinksIsRefusedUnlessAskedFor) {
    const std::string file = Write("schema.xml", kOneLine);
    const std::string other = Path("other-name.xml");
    // A second name for the same file, which brings its link count to the 2 in the message.
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    RunResult result = Tool({"fmt", file});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("has 2 hard links"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(file), kOneLine);
    result = Tool({"fmt", "--break-links", file});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(ReadFile(file), kLaidOut);
    // The other name still shows the old bytes, so fmt put a new file under the first name instead
    // of writing into the shared one.
    EXPECT_EQ(ReadFile(other), kOneLine);
}

TEST_F(FmtCommand, AMissingFileOrABadIndentIsAUsageError) {
    EXPECT_EQ(Tool({"fmt", Path("missing.xml")}).code, 2);
    EXPECT_EQ(Tool({"fmt", "--check", Path("missing.xml")}).code, 2);
    const std::string file = Write("schema.xml", kOneLine);
    // One value below and one above what is accepted. The last check shows that neither run
    // touched the file.
    EXPECT_EQ(Tool({"fmt", "--indent", "-1", file}).code, 2);
    EXPECT_EQ(Tool({"fmt", "--indent", "17", file}).code, 2);
    EXPECT_EQ(ReadFile(file), kOneLine);
}

// ---- convert --indent ----------------------------------------------------------------

TEST_F(FmtCommand, ConvertWithAnIndentWritesFmtsLayoutOfTheWritersForm) {
    const std::string plain = Path("plain.xml");
    const std::string laidOut = Path("laid-out.xml");
    ASSERT_EQ(Tool({"convert", Example("pipes-v1.xml"), plain}).code, 0);
    const RunResult result = Tool({"convert", "--indent", "4", Example("pipes-v1.xml"), laidOut});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "wrote " + laidOut + " (version 2.0, 2 classes)\n");
    // Without --indent the writer's form: the declaration and one line.
    const std::string writers = ReadFile(plain);
    EXPECT_EQ(std::count(writers.begin(), writers.end(), '\n'), 2);
    // The expected bytes are derived from the plain conversion of the same example, which ties
    // --indent to the writer's output and to the layout fmt uses.
    EXPECT_EQ(ReadFile(laidOut), LaidOut(writers, 4));
    EXPECT_EQ(Tool({"fmt", "--check", "--indent", "4", laidOut}).code, 0);
    const auto [asWritten, asLaidOut] = WhatTheyLoadAs(plain, laidOut);
    EXPECT_EQ(asWritten, asLaidOut);
}

// The writer's file is made in a private temporary folder, which goes.
TEST_F(FmtCommand, ConvertWithAnIndentLeavesNoTemporaryFile) {
    // A folder of the test's own, so that anything left in it can only come from this run.
    const std::filesystem::path temporary = folder_ / "tmp";
    std::filesystem::create_directory(temporary);
    const char* const was = std::getenv("TMPDIR");
    // Copied because setenv may make the pointer from getenv invalid. Afterwards the pointer
    // serves only to tell whether the variable was set at all.
    const std::string kept = was ? was : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const RunResult result =
        Tool({"convert", "--indent", "2", Example("pipes-v1.xml"), Path("pipes.xml")});
    // The environment belongs to the whole process, so it is restored before any check is made. A
    // variable that was not set is removed again, not left empty.
    if (was)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

} // namespace
} // namespace kvoc::ocschema::test
