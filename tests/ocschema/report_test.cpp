// The report subcommand: the page parses back as HTML, its tables hold the
// effective properties and the diagnostics, and it refers to nothing
// outside itself.
#include "tests/ocschema/ocschema_test_support.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <set>

namespace kvoc::ocschema::test {
namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The texts of the nodes an XPath expression selects.
std::vector<std::string> Texts(xmlDoc* doc, const std::string& path) {
    std::vector<std::string> texts;
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathObject* found =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context);
    if (found != nullptr && found->nodesetval != nullptr) {
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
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

TEST_F(ReportCommand, ThePageParsesWithItsTablesAndNeedsNothingOutside) {
    const std::string page = Path("building.html");
    const RunResult result = Tool({"report", Example("building.xml"), "-o", page});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string html = ReadFile(page);
    const Doc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    ASSERT_TRUE(doc);
    EXPECT_EQ(Texts(doc.get(), "//table[@class='properties']").size(), 44u);
    EXPECT_EQ(Texts(doc.get(), "//ul[@class='tree']//li/a").size(), 44u);
    const auto header = Texts(doc.get(), "(//table[@class='properties'])[1]/thead/tr/th");
    EXPECT_EQ(header, (std::vector<std::string>{"Category", "Property", "Type", "Default", "Range",
                                                "Read-only", "Visible"}));
    // FireRatedRectDuct120's fire rating comes from its own override.
    const auto cells = Texts(doc.get(), "//h3[@id='class-FireRatedRectDuct120']/following-sibling::"
                                        "table[1]//tr[td[2]='FireRating']/td");
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[3], "120 FireRatedRectDuct120");
    EXPECT_EQ(cells[5], "Yes FireRatedRectDuct120");
    EXPECT_TRUE(Texts(doc.get(), "//script | //link | //img | //iframe").empty());
    EXPECT_TRUE(
        Texts(doc.get(), "//*[starts-with(@src,'http') or starts-with(@href,'http')]").empty());
}

TEST_F(ReportCommand, TheDiagnosticsOfAFaultyFileAreATable) {
    const std::string page = Path("mistakes.html");
    const RunResult result = Tool({"report", Example("mistakes.xml"), "-o", page});
    EXPECT_EQ(result.code, 1) << result.err;
    const std::string html = ReadFile(page);
    const Doc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    ASSERT_TRUE(doc);
    const auto lines = Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr/td[1]");
    EXPECT_EQ(lines, (std::vector<std::string>{"10", "11", "12", "25", "27", "21", "9"}));
    EXPECT_EQ(Texts(doc.get(), "//table[@class='diagnostics']/tbody/tr[@class='error']").size(),
              1u);
    EXPECT_EQ(Tool({"report", Example("mistakes.xml")}).code, 2);
}

Doc ParsedPage(const std::string& path) {
    const std::string html = ReadFile(path);
    return Doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

// Every link of the class tree leads to the one section whose heading is the
// linked name.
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
    EXPECT_EQ(Texts(doc.get(), "//h3"), names);
    const auto ids = Texts(doc.get(), "//h3/@id");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), names.size());
    // The id of a name is the same in every report of it.
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
              (std::vector<std::string>{"class-a_2d_b", "class-a_5f_b", "class-_c4_", "class-_d6_",
                                        "class-_d6_-2"}));
    EXPECT_EQ(Texts(doc.get(), "//ul[@class='tree']//a").size(), names.size());
    ExpectEveryLinkLeadsToItsClass(doc.get());
}

TEST_F(ReportCommand, ASchemaThatDidNotLoadHasNoLinksToSectionsItLacks) {
    const std::string page = Path("mistakes.html");
    ASSERT_EQ(Tool({"report", Example("mistakes.xml"), "-o", page}).code, 1);
    const Doc doc = ParsedPage(page);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(Texts(doc.get(), "//h3").empty());
    EXPECT_FALSE(Texts(doc.get(), "//ul[@class='tree']/li").empty());
    ExpectEveryLinkLeadsToItsClass(doc.get());
    EXPECT_TRUE(Texts(doc.get(), "//a").empty());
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
