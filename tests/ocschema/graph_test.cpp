// The graph subcommand's neighbourhood of a class (--root, --depth), its
// layout direction, the refusal of unknown classes and of whole graphs too
// large to read, and the links to the report's sections. The expected
// classes come from the file's superclass attributes, read here on their
// own, never from the tool's class tree.
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/graphviz.h"
#include "tools/ocschema/session.h"

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>

namespace kvoc::ocschema::test {
namespace {

// Each class of a schema file with its superclass name (empty for a root),
// read from the Feature elements' attributes.
using Superclasses = std::map<std::string, std::string>;

const std::regex kFeature(
    R"re(<Feature name="([^"]+)"(?: superclass="([^"]+)")?(?: kvrxclassrange="([^"]*)")?)re");

Superclasses SuperclassesOf(const std::string& xml) {
    Superclasses superclasses;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kFeature);
         it != std::sregex_iterator(); ++it)
        superclasses[(*it)[1]] = (*it)[2];
    return superclasses;
}

// What each class applies to, from its kvrxclassrange ("--" for nothing).
std::map<std::string, std::string> AppliesToOf(const std::string& xml) {
    std::map<std::string, std::string> appliesTo;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kFeature);
         it != std::sregex_iterator(); ++it)
        appliesTo[(*it)[1]] = (*it)[3].length() == 0 ? "--" : (*it)[3].str();
    return appliesTo;
}

// How many superclass steps lead from cls up to ancestor; none when
// ancestor is not cls or above it.
std::optional<int> StepsUp(const Superclasses& superclasses, std::string cls,
                           const std::string& ancestor) {
    for (int steps = 0; !cls.empty(); ++steps) {
        if (cls == ancestor)
            return steps;
        cls = superclasses.at(cls);
    }
    return std::nullopt;
}

// How many superclass steps lead from cls up to the root of its tree.
int LevelOf(const Superclasses& superclasses, const std::string& cls) {
    int level = 0;
    for (std::string above = superclasses.at(cls); !above.empty(); above = superclasses.at(above))
        ++level;
    return level;
}

using Edge = std::pair<std::string, std::string>; // class, superclass

// What a graph should show: nodes with their labels, and edges.
struct Graph {
    std::map<std::string, std::string> labels;
    std::set<Edge> edges;
};

// The neighbourhood of root: every class at most depth steps below it, and
// every class root is below; each label the name, the level (steps up to
// its tree's root) and the number of its subclasses not shown.
Graph Neighbourhood(const Superclasses& superclasses,
                    const std::map<std::string, std::string>& appliesTo, const std::string& root,
                    int depth) {
    std::set<std::string> shown;
    for (const auto& [cls, superclass] : superclasses) {
        const std::optional<int> below = StepsUp(superclasses, cls, root);
        if ((below && *below <= depth) || StepsUp(superclasses, root, cls))
            shown.insert(cls);
    }
    Graph graph;
    for (const std::string& cls : shown) {
        int leftOut = 0;
        for (const auto& [other, superclass] : superclasses)
            leftOut += superclass == cls && !shown.contains(other) ? 1 : 0;
        std::string label = cls + "\\nlevel " + std::to_string(LevelOf(superclasses, cls)) + "\\n" +
                            appliesTo.at(cls);
        if (leftOut > 0)
            label +=
                "\\n+" + std::to_string(leftOut) + (leftOut == 1 ? " subclass" : " subclasses");
        graph.labels[cls] = label;
        if (const std::string& superclass = superclasses.at(cls); shown.contains(superclass))
            graph.edges.emplace(cls, superclass);
    }
    return graph;
}

// A DOT digraph as ClassGraphDot writes it: node and edge lines, each
// node's attributes as written, and its rankdir.
struct ParsedDot {
    std::map<std::string, std::string> attributes;
    std::set<Edge> edges;
    std::string rankdir;
    int unparsedLines = 0;

    std::string Attribute(const std::string& node, const std::string& name) const {
        const std::regex pattern(name + R"re(=("(?:[^"\\]|\\.)*"))re");
        std::smatch match;
        const std::string& text = attributes.at(node);
        return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
    }
    Graph AsGraph() const {
        Graph graph{{}, edges};
        for (const auto& [node, text] : attributes) {
            const std::string label = Attribute(node, "label");
            graph.labels[node] = label.substr(1, label.size() - 2);
        }
        return graph;
    }
};

ParsedDot ParseDot(const std::string& dot) {
    static const std::regex kNode(R"re(  "([^"]+)" \[(.*)\];)re");
    static const std::regex kEdge(R"re(  "([^"]+)" -> "([^"]+)";)re");
    static const std::regex kRankDir(R"(  rankdir=([A-Z]+);)");
    static const std::set<std::string> kFixed = {
        "digraph classes {", "  node [shape=box, fontname=\"Helvetica\", fontsize=10];",
        "  edge [arrowhead=empty];", "}"};
    ParsedDot parsed;
    std::istringstream lines(dot);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, kEdge))
            parsed.edges.emplace(match[1], match[2]);
        else if (std::regex_match(line, match, kNode))
            parsed.attributes[match[1]] = match[2];
        else if (std::regex_match(line, match, kRankDir))
            parsed.rankdir = match[1];
        else if (!kFixed.contains(line))
            ++parsed.unparsedLines;
    }
    return parsed;
}

void ExpectSameGraph(const Graph& actual, const Graph& expected) {
    EXPECT_EQ(actual.labels, expected.labels);
    EXPECT_EQ(actual.edges, expected.edges);
}

class GraphNeighbourhood : public ScratchTest {
protected:
    const std::string building_ = Example("building.xml");
    const Superclasses superclasses_ = SuperclassesOf(ReadFile(building_));
    const std::map<std::string, std::string> appliesTo_ = AppliesToOf(ReadFile(building_));
};

TEST_F(GraphNeighbourhood, ShowsTheAncestorsTheClassAndItsSubclassesToTheDepth) {
    ASSERT_EQ(superclasses_.at("Duct"), "ServiceElement");
    const struct {
        std::string root;
        int depth;
    } cases[] = {
        {"Duct", 2},                 // some subclasses below the depth are left out
        {"Duct", 0},                 // only the chain up to the root
        {"Duct", 1},                 //
        {"FireRatedRectDuct120", 2}, // a leaf: its chain of four ancestors
        {"ServiceElement", 1},       // a root: no ancestors
        {"BuildingElement", 9},      // deeper than the tree: all of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root + " --depth " + std::to_string(c.depth));
        const RunResult result =
            Tool({"graph", building_, "--root", c.root, "--depth", std::to_string(c.depth)});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const ParsedDot dot = ParseDot(result.out);
        EXPECT_EQ(dot.unparsedLines, 0) << result.out;
        ExpectSameGraph(dot.AsGraph(), Neighbourhood(superclasses_, appliesTo_, c.root, c.depth));
        // The root class alone is set apart.
        for (const auto& [node, attributes] : dot.attributes)
            EXPECT_EQ(dot.Attribute(node, "style"), node == c.root ? "\"filled,bold\"" : "")
                << node;
    }
}

TEST_F(GraphNeighbourhood, DepthTwoOfDuctIsTheClassesOfTheExample) {
    // The same case written out, so that a fault shared by the tool and the
    // expectation above still shows.
    const ParsedDot dot = ParseDot(Tool({"graph", building_, "--root", "Duct"}).out);
    std::set<std::string> nodes;
    for (const auto& [node, attributes] : dot.attributes)
        nodes.insert(node);
    EXPECT_EQ(nodes,
              (std::set<std::string>{"ServiceElement", "Duct", "RectangularDuct", "RoundDuct",
                                     "FlexibleDuct", "InsulatedRectDuct", "FireRatedRectDuct",
                                     "SpiralDuct", "FlexibleConnector"}));
    EXPECT_EQ(dot.Attribute("FireRatedRectDuct", "label"),
              "\"FireRatedRectDuct\\nlevel 3\\nKvDbLine,KvDbPolyline\\n+1 subclass\"");
    EXPECT_EQ(dot.Attribute("ServiceElement", "label"),
              "\"ServiceElement\\nlevel 0\\nKvDbEntity\\n+5 subclasses\"");
}

TEST_F(GraphNeighbourhood, TheDefaultDepthIsTwoAndTheNameIsMatchedIgnoringCase) {
    const RunResult twoLevels = Tool({"graph", building_, "--root", "Duct", "--depth", "2"});
    ASSERT_EQ(twoLevels.code, 0) << twoLevels.err;
    EXPECT_EQ(Tool({"graph", building_, "--root", "Duct"}).out, twoLevels.out);
    EXPECT_EQ(Tool({"graph", building_, "--root", "dUCT"}).out, twoLevels.out);
}

TEST_F(GraphNeighbourhood, WithoutRootEveryClassIsDrawn) {
    const RunResult result = Tool({"graph", building_});
    ASSERT_EQ(result.code, 0) << result.err;
    Graph expected;
    for (const auto& [cls, superclass] : superclasses_) {
        expected.labels[cls] = cls + "\\nlevel " + std::to_string(LevelOf(superclasses_, cls)) +
                               "\\n" + appliesTo_.at(cls);
        if (!superclass.empty())
            expected.edges.emplace(cls, superclass);
    }
    const ParsedDot dot = ParseDot(result.out);
    ExpectSameGraph(dot.AsGraph(), expected);
    EXPECT_EQ(dot.unparsedLines, 0);
    EXPECT_EQ(Tool({"graph", building_, "--all"}).out, result.out);
}

TEST_F(GraphNeighbourhood, RankdirPlacesTheSuperclasses) {
    // Edges run from a class to its superclass, so Graphviz's rank direction
    // is the opposite of where the superclasses are asked to stand.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "BT"},
        {{"--rankdir", "TB"}, "BT"},
        {{"--rankdir", "lr"}, "RL"},
        {{"--rankdir", "BT"}, "TB"},
        {{"--rankdir", "Rl"}, "LR"},
    };
    for (const auto& [options, rankdir] : cases) {
        std::vector<std::string> args = {"graph", building_, "--root", "Duct"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult result = Tool(args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(ParseDot(result.out).rankdir, rankdir) << result.out;
    }
    EXPECT_EQ(ParseDot(Tool({"graph", building_, "--rankdir", "LR"}).out).rankdir, "RL");
    const RunResult bad = Tool({"graph", building_, "--rankdir", "up"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.out, "");
}

// The centre of the node's box in an SVG that Graphviz rendered.
std::pair<double, double> NodeCentre(const std::string& svg, const std::string& name) {
    const std::regex pattern(
        "<title>" + name +
        R"re(</title>\s*<polygon[^>]*/>\s*<text[^>]* x="([-0-9.]+)" y="([-0-9.]+)")re");
    std::smatch match;
    if (!std::regex_search(svg, match, pattern))
        return {0, 0};
    return {std::stod(match[1]), std::stod(match[2])};
}

TEST_F(GraphNeighbourhood, RenderedSuperclassesStandWhereRankdirSays) {
    if (FindDot().empty())
        GTEST_SKIP() << "Graphviz's dot is not installed (scripts/setup installs it)";
    const struct {
        std::string rankdir;
        // Where ServiceElement stands against Duct: -1 before it (left or
        // above; SVG y grows downwards), 1 after it, along x or y.
        bool alongX;
        int side;
    } cases[] = {{"TB", false, -1}, {"BT", false, 1}, {"LR", true, -1}, {"RL", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rankdir);
        const std::string target = Path("duct-" + c.rankdir + ".svg");
        const RunResult result = Tool({"graph", building_, "--root", "Duct", "--depth", "0",
                                       "--rankdir", c.rankdir, "-o", target});
        ASSERT_EQ(result.code, 0) << result.err;
        const std::string svg = ReadFile(target);
        const auto top = NodeCentre(svg, "ServiceElement");
        const auto duct = NodeCentre(svg, "Duct");
        ASSERT_NE(top, duct) << svg;
        const double difference = c.alongX ? top.first - duct.first : top.second - duct.second;
        EXPECT_EQ(difference < 0 ? -1 : 1, c.side) << svg;
    }
}

TEST_F(GraphNeighbourhood, AnUnknownClassIsRefusedWithTheNearestName) {
    const struct {
        std::string name;
        std::string hint;
    } cases[] = {
        {"Dcut", "; did you mean \"Duct\"?"},
        {"FireRatedRectDuct12", "; did you mean \"FireRatedRectDuct120\"?"},
        {"Xylophone", ""},
    };
    for (const auto& c : cases) {
        const std::string target = Path("g.dot");
        const RunResult result = Tool({"graph", building_, "--root", c.name, "-o", target});
        EXPECT_EQ(result.code, 2) << c.name;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "ocschema: " + building_ + ": no class named \"" + c.name + "\"" + c.hint + "\n");
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(GraphNeighbourhood, OptionsThatGoOnlyWithRootOrWithoutItAreRefused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"graph", building_, "--depth", "1"},
          std::vector<std::string>{"graph", building_, "--root", "Duct", "--all"},
          std::vector<std::string>{"graph", building_, "--root", "Duct", "--depth", "-1"}}) {
        const RunResult result = Tool(args);
        EXPECT_EQ(result.code, 2) << args.back();
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}

// A schema of one root class "C0" and count - 1 subclasses of it.
std::string FlatSchema(int count) {
    std::string features = R"(<Feature name="C0" kvrxclassrange="KvDbEntity" base="Yes"/>)";
    for (int i = 1; i < count; ++i)
        features += "\n<Feature name=\"C" + std::to_string(i) +
                    R"(" superclass="C0" kvrxclassrange="KvDbEntity" base="No"/>)";
    return Schema(features + "\n");
}

TEST_F(GraphNeighbourhood, AWholeGraphOfMoreThan150ClassesNeedsAll) {
    const std::string large = Write("large.xml", FlatSchema(kReadableGraphClasses + 1));
    const std::string target = Path("large.dot");
    const RunResult refused = Tool({"graph", large, "-o", target});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ocschema: " + large +
                               " has 151 classes, too many to read in one graph (more than 150); "
                               "draw one class's neighbourhood with --root CLASS [--depth N], or "
                               "every class with --all; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(target));

    const RunResult all = Tool({"graph", large, "--all"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(ParseDot(all.out).attributes.size(), 151u);
    EXPECT_EQ(ParseDot(all.out).edges.size(), 150u);

    const RunResult neighbourhood = Tool({"graph", large, "--root", "C7"});
    ASSERT_EQ(neighbourhood.code, 0) << neighbourhood.err;
    EXPECT_EQ(ParseDot(neighbourhood.out).edges, (std::set<Edge>{{"C7", "C0"}}));
    EXPECT_EQ(ParseDot(neighbourhood.out).Attribute("C0", "label"),
              "\"C0\\nlevel 0\\nKvDbEntity\\n+149 subclasses\"");

    // 150 classes are still drawn whole.
    const std::string limit = Write("limit.xml", FlatSchema(kReadableGraphClasses));
    const RunResult whole = Tool({"graph", limit});
    ASSERT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(ParseDot(whole.out).attributes.size(), 150u);
}

// Class links: the report's section ids that the graph's nodes link to.
class GraphLinks : public ScratchTest {
protected:
    // The file's classes as ClassGraphDot draws them with the scope.
    std::string Dot(const std::string& path, GraphScope scope, const std::string& root = {}) {
        std::ostringstream out;
        std::ostringstream err;
        Session session;
        const auto project = LoadOrReport(session, Io{out, err, false}, path);
        EXPECT_NE(project, nullptr) << err.str();
        if (project == nullptr)
            return {};
        if (!root.empty())
            scope.root = project->FindClassDef(kvoc::FromUtf8(root));
        return ClassGraphDot(*project, scope);
    }
};

// The ids of the report page's elements.
std::set<std::string> PageIds(const std::string& page) {
    static const std::regex kId(R"re( id="([^"]+)")re");
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), kId);
         it != std::sregex_iterator(); ++it)
        ids.insert((*it)[1]);
    return ids;
}

TEST_F(GraphLinks, EachNodeLinksToItsClassSectionWhenAsked) {
    const std::string schema =
        Write("odd.xml", Schema(R"(<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes"/>
<Feature name="Steel Pipe-2" superclass="Pipe" kvrxclassrange="KvDbLine" base="No"/>
<Feature name="Rohr&#xE4;" superclass="Pipe" kvrxclassrange="KvDbLine" base="No"/>
)"));
    GraphScope scope;
    EXPECT_EQ(Dot(schema, scope).find("href"), std::string::npos);
    scope.classLinks = true;
    const ParsedDot dot = ParseDot(Dot(schema, scope));
    ASSERT_EQ(dot.attributes.size(), 3u);
    EXPECT_EQ(dot.Attribute("Pipe", "href"), "\"#class-Pipe\"");
    EXPECT_EQ(dot.Attribute("Steel Pipe-2", "href"), "\"#class-Steel_20_Pipe_2d_2\"");
    EXPECT_EQ(dot.Attribute("Rohr\xC3\xA4", "href"), "\"#class-Rohr_e4_\"");

    // Every link names a section of the report on the same file.
    ASSERT_EQ(Tool({"report", schema, "-o", Path("page.html")}).code, 0);
    const std::set<std::string> ids = PageIds(ReadFile(Path("page.html")));
    for (const auto& [node, attributes] : dot.attributes) {
        const std::string href = dot.Attribute(node, "href");
        EXPECT_TRUE(ids.contains(href.substr(2, href.size() - 3))) << node << " " << href;
    }
}

TEST_F(GraphLinks, ANeighbourhoodLinksItsNodesAndTheRenderedSvgCarriesThem) {
    GraphScope scope;
    scope.classLinks = true;
    scope.depth = 0;
    const std::string dot = Dot(Example("building.xml"), scope, "RectangularDuct");
    const ParsedDot parsed = ParseDot(dot);
    ASSERT_EQ(parsed.attributes.size(), 3u) << dot;
    EXPECT_EQ(parsed.Attribute("RectangularDuct", "href"), "\"#class-RectangularDuct\"");
    EXPECT_EQ(parsed.Attribute("ServiceElement", "href"), "\"#class-ServiceElement\"");
    const std::string dotPath = FindDot();
    if (dotPath.empty())
        GTEST_SKIP() << "Graphviz's dot is not installed (scripts/setup installs it)";
    std::string svg;
    ASSERT_EQ(RenderDot(dotPath, dot, "svg", svg), "");
    EXPECT_NE(svg.find("xlink:href=\"#class-RectangularDuct\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("xlink:href=\"#class-Duct\""), std::string::npos) << svg;
}

} // namespace
} // namespace kvoc::ocschema::test
