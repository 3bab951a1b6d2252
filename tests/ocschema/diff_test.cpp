// The diff subcommand for reviews: every setting the model keeps is
// compared, one change per line, as a count per class (--stat) and as JSON
// with one field per part of a change; the loads' warnings go to standard
// error.
#include "tests/ocschema/ocschema_test_support.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace kvoc::ocschema::test {
namespace {

// A schema that sets something of every kind the model keeps.
const std::string kBase = R"(<?xml version="1.0"?>
<Features Language="English" LCID="1033" version="2.0">
<Notes>First notes</Notes>
<Enums>
<Enum name="2"><enumerator enumeratorId="Low" enumeratorInt="1"/><enumerator enumeratorId="Medium" enumeratorInt="2"/><enumerator enumeratorId="High" enumeratorInt="3"/></Enum>
</Enums>
<Feature name="Pipe" kvrxclassrange="KvDbLine" desc="A pipe" base="Yes">
<Categories>
<Category name="General"><Properties>
<Property name="Diameter" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="50" range="[10,600]"/>
<Property name="Level" primitivetype="OcEnumType" enumName="2" creatable="Yes" storageHint="&lt;Hint className=&quot;A&quot;/&gt;" readOnly="No" visible="Yes" default="2" range="1, 2"/>
</Properties></Category>
<Category name="Size"><Properties>
<Property name="Width" primitivetype="OcNumericR8" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties><koc:StorageHints xmlns:koc="urn:k"><Wide name="Wide" koc:beneficiaries="Width"/></koc:StorageHints></Category>
</Categories>
<AppData><Vendor code="1"/><Maker name="x"/></AppData>
</Feature>
<Feature name="SteelPipe" superclass="Pipe" kvrxclassrange="KvDbLine" base="No"/>
</Features>
)";

// kBase with each from replaced by its to; the from texts must be there.
std::string Edited(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = kBase;
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

const std::string kGeneral = R"(<Category name="General"><Properties>
<Property name="Diameter" primitivetype="OcNumericI4" creatable="No" readOnly="No" visible="Yes" default="50" range="[10,600]"/>
<Property name="Level" primitivetype="OcEnumType" enumName="2" creatable="Yes" storageHint="&lt;Hint className=&quot;A&quot;/&gt;" readOnly="No" visible="Yes" default="2" range="1, 2"/>
</Properties></Category>
)";
const std::string kSize = R"(<Category name="Size"><Properties>
<Property name="Width" primitivetype="OcNumericR8" creatable="No" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties><koc:StorageHints xmlns:koc="urn:k"><Wide name="Wide" koc:beneficiaries="Width"/></koc:StorageHints></Category>
)";

class DiffReview : public ScratchTest {
protected:
    RunResult Diff(const std::vector<std::string>& options, const std::string& after) {
        std::vector<std::string> args = {"diff"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Write("before.xml", kBase));
        args.push_back(Write("after.xml", after));
        return Tool(args);
    }
};

TEST_F(DiffReview, EverySettingTheModelKeepsIsAChange) {
    const struct {
        std::vector<std::pair<std::string, std::string>> edits;
        std::string lines;
    } cases[] = {
        {{{"First notes", "Second notes"}},
         "~ schema-changed notes: \"First notes\" -> \"Second notes\"\n"},
        {{{"<Notes>First notes</Notes>\n", ""}},
         "~ schema-changed notes: \"First notes\" -> none\n"},
        {{{"desc=\"A pipe\"", "desc=\"A tube\""}},
         "~ class-changed Pipe description: \"A pipe\" -> \"A tube\"\n"},
        {{{"desc=\"A pipe\" ", ""}}, "~ class-changed Pipe description: \"A pipe\" -> none\n"},
        {{{"desc=\"A pipe\" base=\"Yes\"", "desc=\"A pipe\" base=\"No\""}},
         "~ class-changed Pipe base only: \"Yes\" -> \"No\"\n"},
        {{{"\"Diameter\" primitivetype=\"OcNumericI4\" creatable=\"No\"",
           "\"Diameter\" primitivetype=\"OcNumericI4\" creatable=\"Yes\""}},
         "~ property-changed Pipe General.Diameter creatable: \"No\" -> \"Yes\"\n"},
        {{{"\"Diameter\" primitivetype", "\"Diameter\" psrc=\"Catalogue\" primitivetype"}},
         "~ property-changed Pipe General.Diameter source: none -> \"Catalogue\"\n"},
        {{{"className=&quot;A&quot;", "className=&quot;B&quot;"}},
         "~ property-changed Pipe General.Level storage hint: \"<Hint className=\\\"A\\\"/>\" -> "
         "\"<Hint className=\\\"B\\\"/>\"\n"},
        {{{"<Vendor code=\"1\"/>", "<Vendor code=\"2\"/>"}},
         "~ app-data-changed Pipe application data Vendor: \"<Vendor code=\\\"1\\\"/>\" -> "
         "\"<Vendor code=\\\"2\\\"/>\"\n"},
        {{{"<Maker name=\"x\"/>", "<Maker name=\"x\"/><Seller/>"}},
         "+ app-data-added Pipe application data Seller = \"<Seller/>\"\n"},
        {{{"<AppData><Vendor code=\"1\"/><Maker name=\"x\"/></AppData>\n", ""}},
         "- app-data-removed Pipe application data Maker (was \"<Maker name=\\\"x\\\"/>\")\n"
         "- app-data-removed Pipe application data Vendor (was \"<Vendor code=\\\"1\\\"/>\")\n"},
        // A hint of the category that no property holds.
        {{{"<Wide name=\"Wide\"", "<Wide name=\"Broad\""}},
         "~ category-changed Pipe Size storage hints: \"<Wide xmlns:koc=\\\"urn:k\\\" "
         "name=\\\"Wide\\\" koc:beneficiaries=\\\"Width\\\"/>\" -> \"<Wide "
         "xmlns:koc=\\\"urn:k\\\" name=\\\"Broad\\\" koc:beneficiaries=\\\"Width\\\"/>\"\n"},
        {{{kGeneral + kSize, kSize + kGeneral}},
         "~ class-changed Pipe category order: \"General, Size\" -> \"Size, General\"\n"},
        {{{"</Enums>", "<Enum name=\"5\"><enumerator enumeratorId=\"On\" "
                       "enumeratorInt=\"1\"/></Enum></Enums>"}},
         "+ enum-added enumeration 5 = \"{On=1}\"\n"},
        {{{"superclass=\"Pipe\" kvrxclassrange=\"KvDbLine\"", "kvrxclassrange=\"KvDbLine\""}},
         "~ class-moved SteelPipe superclass: \"Pipe\" -> none\n"},
        // An enumeration's values are shown with their names.
        {{{"default=\"2\" range=\"1, 2\"", "default=\"3\" range=\"1, 3\""}},
         "~ setting-changed Pipe General.Level default: 2 (Medium) -> 3 (High)\n"
         "~ setting-changed Pipe General.Level range: 1, 2 (Low, Medium) -> 1, 3 (Low, High)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits.front().first);
        const RunResult result = Diff({}, Edited(c.edits));
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_EQ(result.out, c.lines);
        EXPECT_EQ(result.err, "");
    }
}

// A collection-form hint that a property holds is the property's change
// alone, not also one of the category's hints.
TEST_F(DiffReview, AHintAPropertyHoldsIsAChangeOfThePropertyAlone) {
    const std::string held =
        Schema(R"(<Feature name="Pipe" kvrxclassrange="KvDbLine" base="Yes"><Categories>
<Category name="Size"><Properties>
<Property name="Width" primitivetype="OcNumericR8" creatable="Yes" storageHint="Wide" readOnly="No" visible="Yes" default="1" range="--"/>
</Properties><koc:StorageHints xmlns:koc="urn:k"><Wide name="Wide" koc:beneficiaries="Width"/></koc:StorageHints></Category>
</Categories></Feature>
)");
    std::string changed = held;
    changed.replace(changed.find("<Wide name=\"Wide\""), 17, "<Wide name=\"Wide\" size=\"2\"");
    const RunResult result = Tool({"diff", Write("held.xml", held), Write("changed.xml", changed)});
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_EQ(result.out,
              "~ property-changed Pipe Size.Width storage hint: \"<Wide xmlns:koc=\\\"urn:k\\\" "
              "name=\\\"Wide\\\" koc:beneficiaries=\\\"Width\\\"/>\" -> \"<Wide "
              "xmlns:koc=\\\"urn:k\\\" name=\\\"Wide\\\" size=\\\"2\\\" "
              "koc:beneficiaries=\\\"Width\\\"/>\"\n");
}

TEST_F(DiffReview, JsonHasAFieldForEachPartAndNullForWhatIsAbsent) {
    const RunResult result =
        Diff({"--json"},
             Edited({{"First notes", "Second notes"},
                     {"default=\"2\" range", "default=\"3\" range"},
                     {"<Property name=\"Width\"", "<Property name=\"Depth\" "
                                                  "primitivetype=\"OcNumericR8\" creatable=\"No\" "
                                                  "readOnly=\"No\" visible=\"Yes\" default=\"1\" "
                                                  "range=\"--\"/>\n<Property name=\"Width\""},
                     {"<Vendor code=\"1\"/>", ""},
                     {"</Features>", "<Feature name=\"Tank\" kvrxclassrange=\"KvDbLine\" "
                                     "base=\"No\"/>\n</Features>"}}));
    ASSERT_EQ(result.code, 1) << result.err;
    const auto changes = nlohmann::json::parse(result.out)["changes"];
    const auto find = [&changes](const std::string& kind) {
        for (const auto& change : changes) {
            if (change["kind"] == kind)
                return change;
        }
        ADD_FAILURE() << "no " << kind << " in " << changes.dump();
        return nlohmann::json();
    };
    EXPECT_EQ(find("schema-changed"), (nlohmann::json{{"kind", "schema-changed"},
                                                      {"class", nullptr},
                                                      {"category", nullptr},
                                                      {"property", nullptr},
                                                      {"item", nullptr},
                                                      {"setting", "notes"},
                                                      {"what", "notes"},
                                                      {"old", "First notes"},
                                                      {"new", "Second notes"},
                                                      {"oldName", nullptr},
                                                      {"newName", nullptr}}));
    const auto added = find("property-added");
    EXPECT_EQ(added["class"], "Pipe");
    EXPECT_EQ(added["category"], "Size");
    EXPECT_EQ(added["property"], "Depth");
    EXPECT_EQ(added["setting"], "type");
    EXPECT_TRUE(added["old"].is_null());
    EXPECT_EQ(added["new"], "OcNumericR8");
    const auto level = find("setting-changed");
    EXPECT_EQ(level["property"], "Level");
    EXPECT_EQ(level["setting"], "default");
    EXPECT_EQ(level["old"], "2");
    EXPECT_EQ(level["oldName"], "Medium");
    EXPECT_EQ(level["new"], "3");
    EXPECT_EQ(level["newName"], "High");
    const auto appData = find("app-data-removed");
    EXPECT_EQ(appData["item"], "Vendor");
    EXPECT_TRUE(appData["category"].is_null());
    EXPECT_TRUE(appData["new"].is_null());
    const auto tank = find("class-added");
    EXPECT_EQ(tank["class"], "Tank");
    EXPECT_TRUE(tank["old"].is_null());
    EXPECT_TRUE(tank["new"].is_null()); // a root class has no superclass
}

TEST_F(DiffReview, StatCountsPerClassWithATotalLine) {
    const std::string after =
        Edited({{"First notes", "Second notes"},
                {"desc=\"A pipe\" base=\"Yes\"", "desc=\"A tube\" base=\"No\""},
                {"<Property name=\"Width\" primitivetype=\"OcNumericR8\" creatable=\"No\" "
                 "readOnly=\"No\" visible=\"Yes\" default=\"1\" range=\"--\"/>\n",
                 ""},
                {"base=\"No\"/>", "base=\"No\"><Categories><Category name=\"General\"><Overrides>"
                                  "<Override name=\"Diameter\" default=\"60\"/></Overrides>"
                                  "</Category></Categories></Feature>\n"
                                  "<Feature name=\"LongNamedTank\" kvrxclassrange=\"KvDbLine\" "
                                  "base=\"No\"/>"}});
    RunResult result = Diff({"--stat"}, after);
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_EQ(result.out, " (schema)      | 1 setting changed\n"
                          " LongNamedTank | class added\n"
                          " Pipe          | 2 settings changed, 1 property removed\n"
                          " SteelPipe     | 1 setting changed\n"
                          " 3 classes changed, 1 class added, 4 settings changed, 1 property "
                          "removed\n");
    result = Diff({"--stat"}, kBase);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Diff({"--stat", "--json"}, kBase).code, 2);
}

TEST_F(DiffReview, TheWarningsOfEitherLoadGoToStandardError) {
    const std::string warned =
        Edited({{"<Feature name=\"SteelPipe\"", "<Feature colour=\"red\" name=\"SteelPipe\""}});
    RunResult result = Diff({}, warned);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("after.xml:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("warning: unknown attribute 'colour' is ignored"), std::string::npos)
        << result.err;
    result = Tool({"diff", "--json", Write("warned.xml", warned), Write("base.xml", kBase)});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(nlohmann::json::parse(result.out)["changes"].size(), 0u);
    EXPECT_NE(result.err.find("warned.xml:"), std::string::npos) << result.err;
    // A file that does not load is still a usage error, with its errors.
    result = Tool({"diff", Write("base.xml", kBase), Example("mistakes.xml")});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("error: Override of \"Diameter\""), std::string::npos) << result.err;
}

// A file compared with itself, by one path or through a link, is loaded
// once: no change, and each of its warnings reported once.
TEST_F(DiffReview, AFileComparedWithItselfIsLoadedOnce) {
    const std::string warned =
        Edited({{"<Feature name=\"SteelPipe\"", "<Feature colour=\"red\" name=\"SteelPipe\""}});
    const std::string path = Write("warned.xml", warned);
    std::filesystem::create_hard_link(path, Path("linked.xml"));
    const std::string warning = "warning: unknown attribute 'colour' is ignored";
    for (const std::string& other : {path, Path("linked.xml")}) {
        SCOPED_TRACE(other);
        const RunResult result = Tool({"diff", path, other});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "");
        const std::size_t first = result.err.find(warning);
        ASSERT_NE(first, std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(warning, first + 1), std::string::npos) << result.err;
    }
    // Two copies are two files: each load reports its own.
    const RunResult copies = Tool({"diff", path, Write("copy.xml", warned)});
    EXPECT_EQ(copies.code, 0) << copies.err;
    EXPECT_NE(copies.err.find("copy.xml:"), std::string::npos) << copies.err;
}

} // namespace
} // namespace kvoc::ocschema::test
