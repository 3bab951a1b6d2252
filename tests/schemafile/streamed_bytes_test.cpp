// The schema file writer writes the bytes that building the whole file as a
// DOM tree and saving it gave (tests/schemafile/dom_schema_writer.h), for
// the examples, a benchmark schema and files of every kind of content, and
// refuses what that refused with the same code.
#include "bench/schema_file_generator.h"
#include "host/resource_strings.h"
#include "platform/xml_dom.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/schema_format.h"
#include "schemafile/xml_convention_file.h"
#include "tests/schema/random_project.h"
#include "tests/schemafile/dom_schema_writer.h"
#include "tests/schemafile/schema_file_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using kvoc::testing::ProjectBuilder;

class StreamedBytes : public kvoc::test::SchemaFileFixture {
protected:
    // Saves the project through the library's writer and through the DOM
    // reference: the same code, and on success the same bytes.
    void ExpectSameAsDom(OcClassProject& project, const std::string& what) {
        const std::wstring streamed = scratch_.Wide(L"streamed.xml");
        const std::wstring reference = scratch_.Wide(L"reference.xml");
        std::filesystem::remove(kvoc::ToUtf8(streamed));
        CXMLConventionFile writer;
        const HRESULT saved = writer.Save(streamed, &project);
        std::string expected;
        const HRESULT built = kvoc::test::DomSchemaFileBytes(project, reference, expected);
        ASSERT_EQ(saved, built) << what;
        if (FAILED(saved)) {
            EXPECT_FALSE(std::filesystem::exists(kvoc::ToUtf8(streamed))) << what;
            return;
        }
        const std::string written = ReadFile(streamed);
        ASSERT_FALSE(written.empty()) << what;
        if (written == expected)
            return;
        const auto at =
            std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
        const auto from = static_cast<std::size_t>(at.first - written.begin());
        const std::size_t start = from < 80 ? 0 : from - 80;
        ADD_FAILURE() << what << ": the bytes differ at " << from
                      << "\nstreamed:  " << written.substr(start, 200)
                      << "\nreference: " << expected.substr(start, 200);
    }

    // Loads a file text and compares the saves of what it read.
    void ExpectSameAsDomAfterLoading(const std::string& text) {
        const auto loaded = LoadText(text);
        ASSERT_EQ(loaded->result, 1) << loaded->Report() << text;
        ExpectSameAsDom(*loaded->project, text);
    }
};

TEST_F(StreamedBytes, TheExamplesAsLoaded) {
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KVOC_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".xml")
            continue;
        ++examples;
        const auto loaded = LoadPath(kvoc::FromUtf8(entry.path().string()));
        // A file with mistakes loads in part: what was read is saved.
        ExpectSameAsDom(*loaded->project, entry.path().filename().string());
    }
    EXPECT_GE(examples, 3);
}

TEST_F(StreamedBytes, ABenchmarkSchemaBuiltAndLoaded) {
    auto built = kvoc::bench::MakeBenchmarkProject(400);
    ASSERT_NE(built, nullptr);
    ExpectSameAsDom(*built, "400 classes built");
    const std::wstring file = scratch_.Wide(L"bench.xml");
    ASSERT_EQ(built->Save(file), 1);
    const auto loaded = LoadPath(file);
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    ExpectSameAsDom(*loaded->project, "400 classes loaded");
}

TEST_F(StreamedBytes, RandomProjectsWithNotes) {
    std::mt19937 random(20270104);
    for (int run = 0; run < 6; ++run) {
        auto project = kvoc::testing::MakeRandomProject(random, {40, 4, 40});
        ASSERT_TRUE(ProjectBuilder(*project).Link());
        project->SetNotes(L"run " + std::to_wstring(run) + L" <&> ]]> \"'\t\r\n");
        ExpectSameAsDom(*project, "run " + std::to_string(run));
    }
}

// Files of one class each, with the content around what the writer writes
// itself and what it keeps as it was read.
TEST_F(StreamedBytes, FilesOfEveryKindOfContent) {
    const std::string ns = kvoc::ToUtf8(kvoc::kSchemaNamespace);
    const std::string open = "<?xml version=\"1.0\"?>\n<Features xmlns:x=\"urn:x\" xmlns:koc=\"" +
                             ns + "\" Language=\"English\" LCID=\"1033\" version=\"2.0\">";
    const std::string close = "</Features>";
    const std::string property = "<Property name=\"P\" primitivetype=\"OcNumericI4\" "
                                 "creatable=\"Yes\" storageHint=\"Hint\"/>";
    const std::string cases[] = {
        // Odd characters in the values the writer writes.
        std::string("<Notes>a &lt;b&gt; &amp; ]]&gt; \"q\" 'a' &#9;t&#13;&#10;n\nx &#x1F600; "
                    "\xC3\xA9</Notes>"
                    "<Feature name=\"Gr\xC3\xB6\xC3\x9F\x65 &#x1F600;\" "
                    "desc=\"&quot;&amp;&lt;&gt;'&#9;&#10;"
                    "&#13;]]>\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
                    "name=\"\xE5\x90\x8D&amp;\"><Properties><Property name=\"\xE5\x90\x8D\" "
                    "primitivetype=\"OcText\" default=\"&lt;&#x10FFFF;&gt;\" creatable=\"No\"/>"
                    "</Properties></Category></Categories></Feature>"),
        // Enumerations with odd identifiers.
        std::string(
            "<Enums><Enum name=\"3\"><Enumerator id=\"a&amp;b &#9;\xC3\xA9\" val=\"1\"/>"
            "<Enumerator id=\"&#x1F600;&quot;\" val=\"-2\"/></Enum></Enums><Feature name=\"A\" "
            "kvrxclassrange=\"\" base=\"Yes\"><Categories><Category name=\"G\"><Properties>"
            "<Property name=\"E\" primitivetype=\"OcEnum\" enumName=\"3\" creatable=\"No\"/>"
            "</Properties></Category></Categories></Feature>"),
        // Application data: namespaces of the root, of its own, a default
        // one, odd text, CDATA, comments and processing instructions.
        std::string(
            "<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><AppData><x:Item x:k=\"v &amp; "
            "&#9;&#x1F600;\xC3\xA9\"><x:Sub>t &lt; ]]&gt; &#13;\xC3\xA9</x:Sub></x:Item><Plain "
            "a=\"1\"/><d xmlns=\"urn:d\"><e f=\"&quot;\"/><!-- c --><![CDATA[ <]]><?pi d?></d>"
            "<koc:Own koc:a=\"b\"/></AppData></Feature>"),
        // Application data holding what looks like the writer's own marks
        // between kept subtrees.
        std::string(
            "<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><AppData><x:Item><?kvoc-kept?>"
            "</x:Item></AppData></Feature><Feature name=\"B\" kvrxclassrange=\"\" base=\"No\">"
            "<AppData><Plain><![CDATA[<?kvoc-kept?>]]></Plain></AppData></Feature>"),
        // Storage hints of both forms, with and without their own
        // beneficiaries, in prefixes bound on the root and on themselves.
        "<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
        "name=\"G\"><Properties>" +
            property +
            "<Property name=\"Q\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" "
            "storageHint=\"Own\"/><Property name=\"T\" primitivetype=\"OcText\" "
            "creatable=\"Yes\" storageHint=\"&lt;KvDbBlockReference className=&quot;a&amp;b "
            "\xC3\xA9&quot;/&gt;\"/></Properties><koc:StorageHints><Hint name=\"Hint\" "
            "propname=\"P\" koc:beneficiaries=\"P\" koc:createdByOC=\"Yes\"><x:Slot x:c=\"7 "
            "&amp;\"/></Hint><Own name=\"Own\" koc:beneficiaries=\"Q\"><y:Q xmlns:y=\"urn:y\" "
            "y:t=\"\xC3\xA9&#9;\"/></Own></koc:StorageHints></Category></Categories></Feature>",
        // A hint the library gives its list of beneficiaries, shared by two
        // properties, and a category of overrides alone.
        "<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
        "name=\"G\"><Properties>" +
            property +
            "<Property name=\"R\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" "
            "storageHint=\"Hint\"/></Properties><koc:StorageHints><Hint name=\"Hint\" "
            "propname=\"P\"><Hint propname=\"R\"/></Hint></koc:StorageHints></Category>"
            "</Categories></Feature><Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" "
            "base=\"No\"><Categories><Category name=\"G\"><Overrides><Override name=\"P\" "
            "readOnly=\"Yes\" default=\"&amp;7\"/></Overrides></Category></Categories></Feature>",
    };
    for (const std::string& body : cases) {
        std::string text = open;
        text += body;
        text += close;
        ExpectSameAsDomAfterLoading(text);
    }
}

// A hint in text form is written as the DOM serializes it: nested elements,
// every escape, characters beyond ASCII, and the kinds of content and names
// that only the DOM's serializer writes alike (namespaces, text, comments,
// CDATA, processing instructions, entities).
TEST_F(StreamedBytes, TextFormHintsOfEveryShape) {
    const std::string hints[] = {
        std::string("&lt;Hint className=&quot;a&amp;amp;b &amp;lt;x&amp;gt; &amp;quot;q&amp;quot; "
                    "'s'&quot; v=&quot;\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E&quot; "
                    "t=&quot;a&amp;#9;b&amp;#10;c&amp;#13;d&quot;/&gt;"),
        std::string("&lt;Hint&gt;&lt;Slot a=&quot;1&quot;&gt;&lt;Deep b=&quot;&quot;/&gt;"
                    "&lt;/Slot&gt;&lt;Slot/&gt;&lt;/Hint&gt;"),
        "&lt;Hint xmlns=&quot;urn:d&quot; a=&quot;1&quot;/&gt;",
        "&lt;k:Hint xmlns:k=&quot;urn:k&quot; a=&quot;1&quot;/&gt;",
        "&lt;Hint k:a=&quot;1&quot; xmlns:k=&quot;urn:k&quot;/&gt;",
        "&lt;Hint xml:lang=&quot;en&quot;/&gt;",
        "&lt;Hint&gt;text&lt;/Hint&gt;",
        "&lt;Hint&gt;&lt;!-- c --&gt;&lt;a/&gt;&lt;/Hint&gt;",
        "&lt;Hint&gt;&lt;![CDATA[x&lt;y]]&gt;&lt;/Hint&gt;",
        "&lt;Hint&gt;&lt;?pi data?&gt;&lt;/Hint&gt;",
        std::string("&lt;!DOCTYPE Hint [&lt;!ENTITY e &quot;e&amp;amp;&quot;&gt;]&gt;&lt;Hint "
                    "a=&quot;&amp;e;&quot;&gt;&amp;e;&lt;/Hint&gt;"),
    };
    for (const std::string& hint : hints)
        ExpectSameAsDomAfterLoading(
            "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
            "version=\"2.0\"><Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
            "<Category name=\"G\"><Properties><Property name=\"P\" primitivetype=\"OcText\" "
            "creatable=\"Yes\" storageHint=\"" +
            hint + "\"/></Properties></Category></Categories></Feature></Features>");
}

// A hint in text form that a host set as an element inside a document of its
// own carries the namespace declared on its parent when written.
TEST_F(StreamedBytes, ATextFormHintInsideAnotherElement) {
    const kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    ASSERT_EQ(document->LoadXml(L"<r xmlns=\"urn:d\"><Hint a=\"1\"/></r>"), S_OK);
    const kvoc::XmlPtr<kvoc::XmlNode> hint = document->DocumentElement()->ChildNodes().at(0);
    ASSERT_EQ(hint->AsElement()->SetAttribute(kvoc::kHintAsBstrAttribute,
                                              kvoc::ResourceStrings::YesText()),
              S_OK);
    OcClassProject project;
    ProjectBuilder builder(project);
    OcBaseProperty* property = ProjectBuilder::Property(builder.Class(L"A"), L"G", L"P");
    property->SetCreatable(true);
    property->SetStorageHint(hint.get());
    ExpectSameAsDom(project, "a hint inside a default namespace");
}

// Storage hints a host set, in and out of trees whose namespaces they use or
// shadow: each is copied into the file and given the library's list of
// beneficiaries there, as the DOM writer gives it.
TEST_F(StreamedBytes, StorageHintsAHostSet) {
    const std::wstring ns(kvoc::kSchemaNamespace);
    // A document and whether the hint is its root (else the root's first
    // child).
    const std::pair<std::wstring, bool> hints[] = {
        {L"<Hint name=\"H\"><H propname=\"P\"/></Hint>", true},
        {L"<r xmlns:koc=\"urn:other\"><Hint name=\"H\"><H propname=\"P\"/></Hint></r>", false},
        {L"<Hint xmlns:koc=\"urn:other\" name=\"H\"><koc:H propname=\"P\"/></Hint>", true},
        {L"<r xmlns=\"urn:d\" xmlns:k=\"" + ns +
             L"\"><Hint name=\"H\" k:beneficiaries=\"Q\"><H propname=\"P\"/></Hint></r>",
         false},
        {L"<Hint xmlns:koc=\"" + ns + L"\" koc:beneficiaries=\"Q\" koc:createdByOC=\"Yes\"/>",
         true},
        {L"<Hint beneficiaries=\"P,Z\" a=\"&amp;\"/>", true},
    };
    for (const auto& [text, isRoot] : hints) {
        const kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
        ASSERT_EQ(document->LoadXml(text), S_OK) << kvoc::ToUtf8(text);
        kvoc::XmlPtr<kvoc::XmlNode> hint = document->DocumentElement();
        if (!isRoot)
            hint = hint->ChildNodes().at(0);
        OcClassProject project;
        ProjectBuilder builder(project);
        OCClassDef* cls = builder.Class(L"A");
        for (const wchar_t* name : {L"P", L"Q"}) {
            OcBaseProperty* property = ProjectBuilder::Property(cls, L"G", name);
            property->SetCreatable(true);
            property->SetStorageHint(hint.get());
        }
        ExpectSameAsDom(project, kvoc::ToUtf8(text));
    }
}

// What the DOM refuses (a character XML cannot carry) the writer refuses
// with the same code, leaving no file.
TEST_F(StreamedBytes, CharactersXmlCannotCarry) {
    const std::wstring refused[] = {
        std::wstring(L"a\x01"),
        std::wstring(L"\x1F"),
        std::wstring(1, L'\0'),
        std::wstring(1, static_cast<wchar_t>(0xD800)),
        std::wstring(1, static_cast<wchar_t>(0xFFFE)),
        std::wstring(1, static_cast<wchar_t>(0x110000)),
    };
    for (const std::wstring& text : refused) {
        const std::string what = "U+" + std::to_string(static_cast<unsigned>(text.back()));
        {
            OcClassProject project;
            ProjectBuilder(project).Class(L"A" + text);
            ExpectSameAsDom(project, "class name " + what);
        }
        {
            OcClassProject project;
            ProjectBuilder(project).Class(L"A");
            project.SetNotes(L"n" + text);
            ExpectSameAsDom(project, "notes " + what);
        }
        {
            OcClassProject project;
            ProjectBuilder builder(project);
            OCClassDef* cls = builder.Class(L"A");
            ProjectBuilder::Property(cls, L"G" + text, L"P");
            ExpectSameAsDom(project, "category name " + what);
        }
    }
    // The allowed extremes are written.
    OcClassProject project;
    ProjectBuilder(project).Class(std::wstring(L"A\t\n\r") + static_cast<wchar_t>(0xFFFD) +
                                  static_cast<wchar_t>(0x10FFFF) + static_cast<wchar_t>(0xE000));
    ExpectSameAsDom(project, "allowed extremes");
}

} // namespace
