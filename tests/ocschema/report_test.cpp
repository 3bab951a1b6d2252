// The report subcommand: the page parses back as HTML, its tables hold the
// effective properties and the diagnostics, and it refers to nothing
// outside itself.
#include "tests/ocschema/ocschema_test_support.h"

#include <nlohmann/json.hpp>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <set>

namespace kvoc::ocschema::test {
namespace {

// Lets unique_ptr free the parsed tree, also when an ASSERT leaves the test early.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The texts of the nodes an XPath expression selects.
std::vector<std::string> Texts(xmlDoc* doc, const std::string& path) {
    // A failed evaluation and an empty selection both give an empty list, since either pointer
    // checked below may be null.
    std::vector<std::string> texts;
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathObject* found =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context);
    if (found != nullptr && found->nodesetval != nullptr) {
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            // Returns a new string joining the text of all descendants, so a cell with nested
            // elements still gives one entry. The caller frees it with xmlFree.
            xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
            texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return texts;
}

class ReportCommand : public ScratchTest {};

// The schema embedded in the page, as the page's script reads it.
nlohmann::json PageData(xmlDoc* doc) {
    const auto texts = Texts(doc, "//script[@type='application/json' and @id='schema-data']");
    if (texts.size() != 1)
        return nullptr;
    return nlohmann::json::parse(texts[0], nullptr, false);
}

// The text of a class's row in the page data.
std::string ClassName(const nlohmann::json& data, std::size_t position) {
    return data["s"][data["c"][position][0].get<std::size_t>()].get<std::string>();
}

TEST_F(ReportCommand, ThePageParsesWithItsTreeAndDataAndNeedsNothingOutside) {
    const std::string page = Path("building.html");
    const RunResult result = Tool({"report", Example("building.xml"), "-o", page});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string html = ReadFile(page);
    const Doc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    ASSERT_TRUE(doc);
    EXPECT_EQ(Texts(doc.get(), "//ul[@class='tree']//li/a").size(), 44u);
    const nlohmann::json data = PageData(doc.get());
    ASSERT_TRUE(data.is_object());
    ASSERT_EQ(data["c"].size(), 44u);
    // FireRatedRectDuct120's own node sets the fire rating's default and
    // read-only flag: flags default (1) and read-only (4), read-only's
    // value Yes in bit 4 (16), then the default's text.
    std::size_t position = 0;
    while (position < data["c"].size() && ClassName(data, position) != "FireRatedRectDuct120")
        ++position;
    ASSERT_LT(position, data["c"].size());
    const nlohmann::json& nodes = data["c"][position][6];
    ASSERT_EQ(nodes.size(), 3u) << nodes.dump();
    EXPECT_GE(nodes[0].get<int>(), 0);
    EXPECT_EQ(nodes[1].get<int>(), 1 | 4 | 16);
    EXPECT_EQ(data["s"][nodes[2].get<std::size_t>()], "120");
    EXPECT_EQ(data["p"][3 * nodes[0].get<std::size_t>() + 1u].is_number(), true);
    EXPECT_EQ(data["s"][data["p"][3 * nodes[0].get<std::size_t>() + 1u].get<std::size_t>()],
              "FireRating");
    // Two scripts, both inline: the data and the page's own script.
    EXPECT_EQ(Texts(doc.get(), "//script").size(), 2u);
    EXPECT_TRUE(Texts(doc.get(), "//script[@src] | //link | //img | //iframe").empty());
    EXPECT_TRUE(
        Texts(doc.get(), "//*[starts-with(@src,'http') or starts-with(@href,'http')]").empty());
    EXPECT_EQ(Texts(doc.get(), "//p[@class='none']"), (std::vector<std::string>{"No problems."}));
    EXPECT_TRUE(Texts(doc.get(), "//table[@class='diagnostics']").empty());
}

// Texts that would end the data's script element or open a comment in it
// stay inside the data, and come back out of it as written.
TEST_F(ReportCommand, TextsThatLookLikeMarkupStayInsideTheData) {
    const std::string description = "ends </script><script>alert(1)</script> <!-- here";
    const std::string written = "ends &lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt; "
                                "&lt;!-- here";
    const std::string page = Path("markup.html");
    const RunResult result =
        Tool({"report",
              Write("markup.xml", Schema("<Feature name=\"A\" kvrxclassrange=\"KvDbLine\" "
                                         "base=\"Yes\" desc=\"" +
                                         written + "\"/>\n")),
              "-o", page});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string html = ReadFile(page);
    const std::size_t data = html.find("id=\"schema-data\">");
    ASSERT_NE(data, std::string::npos);
    const std::size_t end = html.find("</script>", data);
    const std::string json = html.substr(data, end - data);
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
    const Doc doc =
        Doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                           HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    ASSERT_TRUE(doc);
    EXPECT_EQ(Texts(doc.get(), "//script").size(), 2u);
    const nlohmann::json parsed = PageData(doc.get());
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["s"][parsed["c"][0][5].get<std::size_t>()], description);
}

TEST_F(ReportCommand, TheDiagnosticsOfAFaultyFileAreATable) {
    const std::string page = Path("mistakes.html");
    const RunResult result = Tool({"report", Example("mistakes.xml"), "-o", page});
    EXPECT_EQ(result.code, 1) << result.err;
    const std::string html = ReadFile(page);
    const Doc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    ASSERT_TRUE(doc);
    // By line, with the class, category and property of each.
    const auto lines = Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr/td[1]");
    EXPECT_EQ(lines, (std::vector<std::string>{"10", "11", "12", "21", "9", "25", "27"}));
    EXPECT_EQ(Texts(doc.get(), "//table[@class='diagnostics']/thead/tr/th"),
              (std::vector<std::string>{"Line", "Column", "Severity", "Code", "Message", "Class",
                                        "Category", "Property", "File"}));
    const auto error =
        Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr[@class='error']/td");
    ASSERT_EQ(error.size(), 9u);
    EXPECT_EQ(
        (std::vector<std::string>{error[0], error[1], error[2], error[5], error[6], error[7]}),
        (std::vector<std::string>{"21", "11", "error", "SteelPipe", "General", "Diameter"}));
    EXPECT_EQ(Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr[last()]/td[6]"),
              std::vector<std::string>{"CopperPipe"});
    for (const std::string& code : Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr/td[4]"))
        EXPECT_EQ(code.rfind("OC", 0), 0u) << code;
    EXPECT_TRUE(Texts(doc.get(), "//p[@class='none']").empty());
    EXPECT_EQ(Tool({"report", Example("mistakes.xml")}).code, 2);
}

Doc ParsedPage(const std::string& path) {
    const std::string html = ReadFile(path);
    return Doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

TEST_F(ReportCommand, ACleanFileSaysSoInPlaceOfAnEmptyTable) {
    const std::string page = Path("building.html");
    ASSERT_EQ(Tool({"report", Example("building.xml"), "-o", page}).code, 0);
    const Doc doc = ParsedPage(page);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(Texts(doc.get(), "//table[@class='diagnostics']").empty());
    EXPECT_EQ(Texts(doc.get(), "//h2[.='Diagnostics']/following-sibling::*[1][@class='none']"),
              std::vector<std::string>{"No problems."});
}

// A note stays after the diagnostic it adds to, wherever its own line is.
TEST_F(ReportCommand, ANoteStaysAfterItsDiagnosticWhenSortedByLine) {
    const std::string page = Path("repeated.html");
    const std::string schema =
        Write("repeated.xml",
              Schema("<Feature name=\"Pipe\" kvrxclassrange=\"KvDbLine\" base=\"No\"/>\n"
                     "<Feature name=\"Tank\" kvrxclassrange=\"KvDbLine\" base=\"No\" "
                     "colour=\"red\"/>\n"
                     "<Feature name=\"PIPE\" kvrxclassrange=\"KvDbLine\" base=\"No\"/>\n"));
    ASSERT_EQ(Tool({"report", schema, "-o", page}).code, 1);
    const Doc doc = ParsedPage(page);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr/td[1]"),
              (std::vector<std::string>{"4", "5", "3"}));
    EXPECT_EQ(Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr/@class"),
              (std::vector<std::string>{"warning", "warning", "note"}));
}

// Every link of the class tree leads to the one element with its id, whose
// text is the linked name (the name in the tree, which the page's script
// opens the class for).
void ExpectEveryLinkLeadsToItsClass(xmlDoc* doc) {
    const auto hrefs = Texts(doc, "//ul[@class='tree']//a/@href");
    const auto names = Texts(doc, "//ul[@class='tree']//a");
    ASSERT_EQ(hrefs.size(), names.size());
    for (std::size_t i = 0; i < hrefs.size(); ++i) {
        ASSERT_EQ(hrefs[i].rfind('#', 0), 0u) << hrefs[i];
        const auto targets = Texts(doc, "//*[@id='" + hrefs[i].substr(1) + "']");
        ASSERT_EQ(targets.size(), 1u) << hrefs[i];
        EXPECT_EQ(targets[0], names[i]) << hrefs[i];
    }
}

TEST_F(ReportCommand, EveryClassHasAnIdOfItsOwnThatItsLinksLeadTo) {
    // Names that differ only where a letter or digit is not, one declared
    // twice, and names with markup and a line break in them.
    const std::vector<std::string> names = {"a-b",      "a_b",         "\xc3\x84",
                                            "\xc3\x96", "\xc3\x96",    "a_2d_b",
                                            "x\nPipe",  "<b>&\"'</b>", "class-a_2d_b"};
    const std::vector<std::string> written = {
        "a-b",         "a_b",    "\xc3\x84",   "\xc3\x96",
        "\xc3\x96",    "a_2d_b", "x&#10;Pipe", "&lt;b&gt;&amp;&quot;'&lt;/b&gt;",
        "class-a_2d_b"};
    std::string features;
    for (const std::string& name : written)
        features += "<Feature name=\"" + name + "\" kvrxclassrange=\"KvDbLine\" base=\"Yes\"/>\n";
    const std::string page = Path("odd.html");
    const RunResult result = Tool({"report", Write("odd.xml", Schema(features)), "-o", page});
    // The repeated name is the load's one diagnostic, a warning.
    ASSERT_EQ(result.code, 1) << result.err;
    const Doc doc = ParsedPage(page);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Texts(doc.get(), "//ul[@class='tree']//a"), names);
    const auto ids = Texts(doc.get(), "//ul[@class='tree']//a/@id");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), names.size());
    // The id of a name is the same in every report of it.
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
              (std::vector<std::string>{"class-a_2d_b", "class-a_5f_b", "class-_c4_", "class-_d6_",
                                        "class-_d6_-2"}));
    ExpectEveryLinkLeadsToItsClass(doc.get());
}

TEST_F(ReportCommand, ASchemaThatDidNotLoadHasNoLinksToSectionsItLacks) {
    const std::string page = Path("mistakes.html");
    ASSERT_EQ(Tool({"report", Example("mistakes.xml"), "-o", page}).code, 1);
    const Doc doc = ParsedPage(page);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(Texts(doc.get(), "//ul[@class='tree']/li").empty());
    ExpectEveryLinkLeadsToItsClass(doc.get());
    EXPECT_TRUE(Texts(doc.get(), "//a").empty());
}

// A chain of classes far deeper than the call stack could recurse is
// written with every class in the tree, each list inside its superclass's.
TEST_F(ReportCommand, AVeryDeepChainOfClassesIsWritten) {
    constexpr int kClasses = 100000;
    std::string features = "<Feature name=\"C0\" kvrxclassrange=\"KvDbLine\" base=\"Yes\"/>\n";
    for (int i = 1; i < kClasses; ++i) {
        features += "<Feature name=\"C" + std::to_string(i) + "\" superclass=\"C" +
                    std::to_string(i - 1) + "\" kvrxclassrange=\"KvDbLine\"/>\n";
    }
    const std::string page = Path("deep.html");
    const RunResult result = Tool({"report", Write("deep.xml", Schema(features)), "-o", page});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string html = ReadFile(page);
    std::size_t lists = 0;
    for (std::size_t at = html.find("<ul class=\"tree\">"); at != std::string::npos;
         at = html.find("<ul class=\"tree\">", at + 1))
        ++lists;
    EXPECT_EQ(lists, static_cast<std::size_t>(kClasses));
    EXPECT_NE(html.find("<a id=\"class-C99999\" href=\"#class-C99999\">C99999</a>"),
              std::string::npos);
}

// The page is never written over the schema it reports on, by whatever
// name the schema is reached, and --break-links does not change that.
TEST_F(ReportCommand, AnOutputThatIsTheInputIsRefusedAndNothingWritten) {
    const std::string schema = Path("keep.xml");
    std::filesystem::copy_file(Example("building.xml"), schema);
    const std::string original = ReadFile(schema);
    const std::string symlink = Path("link.xml");
    std::filesystem::create_symlink(schema, symlink);
    const std::string hardLink = Path("hard.xml");
    std::filesystem::create_hard_link(schema, hardLink);
    const std::string throughFolder = (folder_ / "." / "keep.xml").string();
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {schema, schema},  {schema, throughFolder}, {schema, symlink},
        {symlink, schema}, {schema, hardLink},
    };
    for (const auto& c : cases) {
        for (const bool breakLinks : {false, true}) {
            SCOPED_TRACE(c.input + " -o " + c.output + (breakLinks ? " --break-links" : ""));
            std::vector<std::string> args = {"report", c.input, "-o", c.output};
            if (breakLinks)
                args.emplace_back("--break-links");
            const RunResult result = Tool(args);
            EXPECT_EQ(result.code, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "ocschema: " + c.output + " is the input file " + c.input +
                                      "; writing it would replace the input; nothing written\n");
            EXPECT_EQ(ReadFile(schema), original);
            EXPECT_EQ(std::filesystem::hard_link_count(schema), 2u);
            EXPECT_TRUE(std::filesystem::is_symlink(symlink));
        }
    }
    // Another file is still written, and so is one that does not exist yet.
    const std::string other = Write("other.html", "old page");
    EXPECT_EQ(Tool({"report", schema, "-o", other}).code, 0);
    EXPECT_NE(ReadFile(other), "old page");
    EXPECT_EQ(Tool({"report", schema, "-o", Path("fresh.html")}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("fresh.html")));
}

// A schema file without an extension is one that graph would write DOT to.
TEST_F(ReportCommand, AGraphWhoseOutputIsTheInputIsRefusedAndNothingWritten) {
    const std::string schema = Path("schema");
    std::filesystem::copy_file(Example("building.xml"), schema);
    const std::string original = ReadFile(schema);
    const RunResult result = Tool({"graph", schema, "-o", (folder_ / "." / "schema").string()});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("writing it would replace the input; nothing written"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(schema), original);
}

} // namespace
} // namespace kvoc::ocschema::test
