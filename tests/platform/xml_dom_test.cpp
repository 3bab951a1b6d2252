/*
 * Exercises the XML document layer over libxml2 from a caller's side: building trees, parsing
 * texts and files, moving and copying nodes, and saving. A test typically gets a document from
 * Parse or XmlDocument::Create, walks to its nodes through DocumentElement and ChildNodes, and
 * compares the result of Xml with an exact string; many parse that string again to show that it
 * survives the round trip. Files come from the data folder or from a TempFolder that removes
 * itself. Tests that change libxml2's global handlers, a resource limit or a signal's handling
 * undo that before they finish, since the whole process shares them.
 */
#include "platform/xml_dom.h"

#include "platform/os_services.h"
#include "platform/text.h"
#include "tests/platform/counted_xml_memory.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvoc::XmlDocument;
using kvoc::XmlElement;
using kvoc::XmlNode;
using kvoc::XmlNodeType;
using kvoc::XmlPtr;

constexpr const wchar_t* kSchemaNs = L"urn:kvoc:test/schema/wd/KOC";
// Must match the marker inside the data folder's secret.txt. The test on external entities checks
// that the file really holds it, so that not finding the marker in a document means something.
constexpr const char* kSecret = "LOCAL-SECRET-7f3a";

// The environment variable wins; otherwise the folder is found from this source's own path. For
// tests/platform/xml_dom_test.cpp two parent steps give tests, and so tests/data/xml. The fallback
// needs the source tree to be present where it was compiled.
fs::path DataFolder() {
    if (const char* data = std::getenv("KVOC_TEST_DATA"))
        return fs::path(data) / "xml";
    return fs::path(__FILE__).parent_path().parent_path() / "data" / "xml";
}

// Binary mode keeps the bytes as they are, which the comparisons of saved files rely on. A file
// that cannot be opened reads as an empty string, not as a failure.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream truncates an existing file and is closed at the end of the statement,
    // so the bytes are on the file system before a test loads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Expects the text to be well-formed. An ASSERT cannot stand in a function that returns a value,
// so after a failed parse the caller still gets a document, one without a root element.
XmlPtr<XmlDocument> Parse(std::wstring_view text) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    EXPECT_EQ(document->LoadXml(text), S_OK) << document->ParseError().reason;
    return document;
}

// Passes a null handle through as null and gives null for a node that is no element, so callers
// can check the result once.
XmlPtr<XmlElement> Element(const XmlPtr<XmlNode>& node) {
    return XmlPtr<XmlElement>(node ? node->AsElement() : nullptr);
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, hence the writable local string; path_
        // then takes a copy of the finished name.
        std::string pattern = (fs::temp_directory_path() / "kvoc-xml-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken the write permission from the folder, and its entries could not be
        // deleted without it. Adding the owner's permissions has to come before remove_all.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // Counts the direct entries, without going into subfolders. The saving tests use it to show
    // that no temporary file stays beside the saved one.
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {}));
    }

private:
    fs::path path_;
};

// ---- building documents ---------------------------------------------------------

TEST(XmlDomTest, BuildsADocumentAndWritesItsText) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Type(), XmlNodeType::Document);
    EXPECT_EQ(document->Name(), L"#document");
    // A new document is empty: it has a type and a name but no root element.
    EXPECT_FALSE(document->DocumentElement());

    // The XML declaration is made as a processing instruction with the target "xml", and it has to
    // be appended before the root element.
    XmlPtr<XmlNode> declaration = document->CreateProcessingInstruction(L"xml", L"version=\"1.0\"");
    ASSERT_TRUE(declaration);
    ASSERT_EQ(document->AppendChild(declaration.get()), S_OK);
    XmlPtr<XmlElement> root = document->CreateElement(L"Features");
    ASSERT_EQ(document->AppendChild(root.get()), S_OK);
    EXPECT_EQ(document->DocumentElement(), root);

    EXPECT_EQ(root->SetAttribute(L"Language", L"ENU"), S_OK);
    EXPECT_EQ(root->SetAttribute(L"LCID", std::int32_t{-1033}), S_OK);
    VARIANT number;
    // A variant is accepted as a 32-bit integer and written in decimal. The VT_R8 one further down
    // is refused and leaves no attribute, as the expected text of the root shows by its lack of
    // "other".
    number.vt = VT_I4;
    number.lVal = 7;
    EXPECT_EQ(root->SetAttribute(L"version", number), S_OK);
    VARIANT real;
    real.vt = VT_R8;
    real.dblVal = 1.5;
    EXPECT_EQ(root->SetAttribute(L"other", real), E_INVALIDARG);

    XmlPtr<XmlElement> notes = document->CreateElement(L"Notes");
    XmlPtr<XmlNode> appended;
    // Both nodes belong to one document, so the node itself is moved in and the out parameter
    // gives back the same object.
    ASSERT_EQ(root->AppendChild(notes.get(), &appended), S_OK);
    EXPECT_EQ(appended.get(), notes.get());
    EXPECT_EQ(notes->SetTextContent(L"a < b & c"), S_OK);

    EXPECT_EQ(root->Xml(),
              L"<Features Language=\"ENU\" LCID=\"-1033\" version=\"7\"><Notes>a &lt; b &amp; "
              L"c</Notes></Features>");
    // The document's text puts a line break after the declaration and after the root element,
    // while an element's own text ends at its closing tag.
    EXPECT_EQ(document->Xml(), L"<?xml version=\"1.0\"?>\n" + root->Xml() + L"\n");
    EXPECT_EQ(notes->TextContent(), L"a < b & c");
    EXPECT_EQ(document->TextContent(), L"a < b & c");
}

TEST(XmlDomTest, RefusesBadNames) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    for (const wchar_t* name : {L"", L"1abc", L"a b", L"<x>"}) {
        EXPECT_FALSE(document->CreateElement(name)) << name;
        EXPECT_FALSE(document->CreateElementNS(kSchemaNs, name)) << name;
    }
    // A name in a namespace needs a namespace: the empty string does not stand for "none" here.
    // The prefix xmlns is reserved for declarations and is refused as an element's prefix.
    EXPECT_FALSE(document->CreateElementNS(L"", L"AppData"));
    EXPECT_FALSE(document->CreateElementNS(kSchemaNs, L"xmlns:a"));
    // Only the exact spelling "xml" makes a declaration; other spellings in mixed case are
    // reserved by the XML standard. The "?>" in the next call would end the instruction early.
    EXPECT_FALSE(document->CreateProcessingInstruction(L"XmL", L""));
    EXPECT_FALSE(document->CreateProcessingInstruction(L"pi", L"a ?> b"));

    XmlPtr<XmlElement> element = document->CreateElement(L"e");
    EXPECT_EQ(element->SetAttribute(L"", L"v"), E_INVALIDARG);
    EXPECT_EQ(element->SetAttribute(L"a b", L"v"), E_INVALIDARG);
    // Namespace declarations cannot be set or removed through the attribute calls, although
    // GetAttribute can read them.
    EXPECT_EQ(element->SetAttribute(L"xmlns:p", L"urn:x"), E_INVALIDARG);
    EXPECT_EQ(element->SetAttributeNS(L"", L"a", L"v"), E_INVALIDARG);
    EXPECT_EQ(element->RemoveAttribute(L"xmlns"), E_INVALIDARG);

    // Characters no XML file can carry are refused, not written unreadably.
    for (const wchar_t* text : {L"bell \x07", L"nul \x01", L"\xFFFE"}) {
        EXPECT_EQ(element->SetAttribute(L"a", text), E_INVALIDARG) << text;
        EXPECT_EQ(element->SetAttributeNS(kSchemaNs, L"a", text), E_INVALIDARG);
        EXPECT_EQ(element->SetTextContent(text), E_INVALIDARG);
        EXPECT_FALSE(document->CreateProcessingInstruction(L"pi", text));
    }
    // After all the refusals above the element still has no attribute and no text, so a refused
    // call leaves nothing half done.
    EXPECT_EQ(element->Xml(), L"<e/>");
}

TEST(XmlDomTest, AnswersFeatures) {
    // The feature name is compared without regard to case, and an empty version asks for no
    // particular one. A known name with an unknown version, such as "3.0", is still refused.
    struct Case {
        const wchar_t* feature;
        const wchar_t* version;
        bool supported;
    } const cases[] = {
        {L"xml", L"1.0", true},  {L"XML", L"2.0", true},  {L"XML", L"", true},
        {L"Core", L"2.0", true}, {L"xml", L"3.0", false}, {L"Events", L"2.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlDocument::HasFeature(c.feature, c.version), c.supported)
            << c.feature << ' ' << c.version;
}

// ---- reading nodes ---------------------------------------------------------------

TEST(XmlDomTest, GivesNamesValuesAndKindsOfEveryNode) {
    XmlPtr<XmlDocument> document =
        Parse(L"<?xml version=\"1.0\"?>\n<?app some data?>\n<koc:r xmlns:koc=\"urn:k\" a=\"1\">"
              L"<!--note--><![CDATA[x<y]]>plain<e/></koc:r>");
    std::vector<XmlPtr<XmlNode>> top = document->ChildNodes();
    ASSERT_EQ(top.size(), 2u); // the declaration is no node
    XmlPtr<XmlElement> root = document->DocumentElement();
    std::vector<XmlPtr<XmlNode>> children = root->ChildNodes();
    // The CDATA section and the text after it stay two nodes, although they touch; together with
    // the comment and the element that makes four.
    ASSERT_EQ(children.size(), 4u);

    struct Case {
        XmlNode* node;
        XmlNodeType type;
        const wchar_t* name;
        const wchar_t* value; // nullptr: none (VT_NULL)
    } const cases[] = {
        {document.get(), XmlNodeType::Document, L"#document", nullptr},
        {top[0].get(), XmlNodeType::ProcessingInstruction, L"app", L"some data"},
        {root.get(), XmlNodeType::Element, L"koc:r", nullptr},
        {children[0].get(), XmlNodeType::Comment, L"#comment", L"note"},
        {children[1].get(), XmlNodeType::CData, L"#cdata-section", L"x<y"},
        {children[2].get(), XmlNodeType::Text, L"#text", L"plain"},
        {children[3].get(), XmlNodeType::Element, L"e", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.node->Type(), c.type) << c.name;
        EXPECT_EQ(c.node->Name(), c.name);
        VARIANT value;
        // A node without a value is no failure: GetValue answers S_OK with VT_NULL, and Value
        // gives an empty optional for the same case.
        ASSERT_EQ(c.node->GetValue(&value), S_OK) << c.name;
        if (c.value) {
            ASSERT_EQ(value.vt, VT_BSTR) << c.name;
            // A BSTR carries its length in front of the characters, so the string is built from
            // SysStringLen and not from a terminator.
            EXPECT_EQ(std::wstring(value.bstrVal, SysStringLen(value.bstrVal)), c.value);
            EXPECT_EQ(c.node->Value(), std::wstring(c.value));
        } else {
            EXPECT_EQ(value.vt, VT_NULL) << c.name;
            EXPECT_FALSE(c.node->Value()) << c.name;
        }
        // GetValue hands the string over to the caller, who has to free it.
        if (value.vt == VT_BSTR)
            SysFreeString(value.bstrVal);
    }
    // Text and CDATA make the text content; comments do not.
    EXPECT_EQ(root->TextContent(), L"x<yplain");
    EXPECT_EQ(root->GetAttribute(L"a"), L"1");
    // A namespace declaration reads like an attribute under the name it is written with. Names are
    // case-sensitive, so "A" finds nothing, and a text node answers as if the attribute were
    // missing.
    EXPECT_EQ(root->GetAttribute(L"xmlns:koc"), L"urn:k");
    EXPECT_FALSE(root->GetAttribute(L"A"));
    EXPECT_FALSE(children[2]->GetAttribute(L"a"));
    EXPECT_EQ(root->GetValue(nullptr), E_POINTER);
}

TEST(XmlDomTest, KeepsAttributesInDocumentOrder) {
    XmlPtr<XmlDocument> document =
        Parse(L"<e xmlns:p=\"urn:p\" zeta=\"1\" alpha=\"2\" p:mid=\"3\" beta=\"4\"/>");
    XmlPtr<XmlElement> e = document->DocumentElement();
    // libxml2 keeps namespace declarations in a list apart from the attributes. The declaration
    // stands first in this source, so the expected order says nothing of a declaration written
    // after an attribute.
    std::vector<kvoc::XmlAttribute> expected = {{L"xmlns:p", L"urn:p"},
                                                {L"zeta", L"1"},
                                                {L"alpha", L"2"},
                                                {L"p:mid", L"3"},
                                                {L"beta", L"4"}};
    EXPECT_EQ(e->Attributes(), expected);

    // Replacing keeps the place; a new attribute goes last; removing closes up.
    EXPECT_EQ(e->SetAttribute(L"alpha", L"two"), S_OK);
    EXPECT_EQ(e->SetAttribute(L"omega", L"5"), S_OK);
    EXPECT_EQ(e->RemoveAttribute(L"zeta"), S_OK);
    // Removing what is not there gives S_FALSE, which still counts as success: FAILED() would be
    // false for it.
    EXPECT_EQ(e->RemoveAttribute(L"zeta"), S_FALSE);
    expected = {{L"xmlns:p", L"urn:p"},
                {L"alpha", L"two"},
                {L"p:mid", L"3"},
                {L"beta", L"4"},
                {L"omega", L"5"}};
    EXPECT_EQ(e->Attributes(), expected);
    EXPECT_EQ(e->Xml(), L"<e xmlns:p=\"urn:p\" alpha=\"two\" p:mid=\"3\" beta=\"4\" omega=\"5\"/>");
}

TEST(XmlDomTest, MarkupCharactersRoundTrip) {
    // Used both as an attribute value and as element text, which need different escapes. A raw
    // line break in an attribute would be read back as a space, so the writer has to use a
    // character reference there; "]]>" in text needs its ">" escaped.
    const std::wstring texts[] = {
        L"a < b && c > d",   L"quotes \" and ' apostrophes",  L"]]> ends no CDATA here",
        L"line\nbreak\ttab", L"\u00e9\u03a9\u6f22\U0001F600", L"&amp; stays literal",
    };
    for (const std::wstring& text : texts) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        XmlPtr<XmlElement> root = document->CreateElement(L"r");
        document->AppendChild(root.get());
        root->SetAttribute(L"a", text);
        root->SetTextContent(text);

        // Equality after a second parse is what counts here, so the test does not fix which of
        // several valid escapes the writer picks.
        XmlPtr<XmlDocument> reread = Parse(document->Xml());
        XmlPtr<XmlElement> back = reread->DocumentElement();
        EXPECT_EQ(back->TextContent(), text) << document->Xml();
        EXPECT_EQ(back->GetAttribute(L"a"), text) << document->Xml();
    }
    // An element's text writes characters as they are, as a document's does.
    XmlPtr<XmlDocument> document = Parse(L"<r a=\"\u00e9\"><b c=\"\u6f22\">\u00e9</b></r>");
    EXPECT_EQ(document->DocumentElement()->Xml(),
              L"<r a=\"\u00e9\"><b c=\"\u6f22\">\u00e9</b></r>");
    EXPECT_EQ(document->DocumentElement()->ChildNodes().at(0)->Xml(),
              L"<b c=\"\u6f22\">\u00e9</b>");
}

TEST(XmlDomTest, KnowsTheLinesOfParsedNodes) {
    XmlPtr<XmlDocument> document = Parse(L"<a>\n\n  <b/>\n  <!--c-->\n  <d>\n  text</d>\n</a>");
    XmlPtr<XmlElement> a = document->DocumentElement();
    std::vector<XmlPtr<XmlNode>> children = a->ChildNodes();
    // Three children, not seven: the blank text between the tags is dropped when parsing, yet the
    // line numbers still count the breaks in it.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(a->Line(), 1);
    EXPECT_EQ(children[0]->Line(), 3);
    EXPECT_EQ(children[1]->Line(), 4);
    EXPECT_EQ(children[2]->Line(), 5);
    // A node made by a call has no place in a source text and answers 0.
    EXPECT_EQ(document->CreateElement(L"new")->Line(), 0);
}

TEST(XmlDomTest, DropsBlankTextUnlessSpaceIsPreserved) {
    XmlPtr<XmlDocument> document =
        Parse(L"<a>\n  <b> </b>\n  <c xml:space=\"preserve\"> <d>\t</d> </c>\n  <e> x </e>\n</a>");
    XmlPtr<XmlElement> a = document->DocumentElement();
    std::vector<XmlPtr<XmlNode>> children = a->ChildNodes();
    ASSERT_EQ(children.size(), 3u);
    // The single space inside b is blank text and goes, so the element ends up empty.
    EXPECT_TRUE(children[0]->ChildNodes().empty());
    // Inside the preserved element the two spaces around d remain as text nodes: a space, d, a
    // space. The tab within d remains too, which gives the text of space, tab, space.
    EXPECT_EQ(children[1]->ChildNodes().size(), 3u);
    EXPECT_EQ(children[1]->TextContent(), L" \t ");
    EXPECT_EQ(children[1]->GetAttribute(L"xml:space"), L"preserve");
    // Text with at least one character that is not white space is kept whole, including its blanks
    // at both ends.
    EXPECT_EQ(children[2]->TextContent(), L" x ");

    // xml:space="default" inside a preserved element drops blanks again.
    XmlPtr<XmlDocument> nested =
        Parse(L"<a xml:space=\"preserve\"> <b xml:space=\"default\"> <c> </c></b></a>");
    EXPECT_EQ(nested->DocumentElement()->Xml(),
              L"<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b></a>");
}

// ---- parse errors --------------------------------------------------------------------

TEST(XmlDomTest, ReportsWhereAMalformedTextFails) {
    struct Case {
        const wchar_t* text;
        int number; // libxml2's error number
        long line;
    } const cases[] = {
        {L"", XML_ERR_DOCUMENT_EMPTY, 1},
        {L"<a>\n  <b>\n</a>", XML_ERR_TAG_NAME_MISMATCH, 3},
        {L"<a x='1' x='2'/>", XML_ERR_ATTRIBUTE_REDEFINED, 1},
        {L"<a>\n\n&undefined;</a>", XML_ERR_UNDECLARED_ENTITY, 3},
        {L"<a></a><b/>", XML_ERR_DOCUMENT_END, 1},
        {L"<a>\n<b attr=noquotes/></a>", XML_ERR_ATTRIBUTE_NOT_STARTED, 2},
        // The error that ended the parse, not one it went on after.
        {L"<!DOCTYPE a SYSTEM \"a.dtd\">\n<a>&undeclared;\n<b></a>", XML_ERR_TAG_NAME_MISMATCH, 3},
    };
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        // S_FALSE is a success code by its sign, so a caller testing FAILED() would miss a
        // malformed text. The failure itself is in ParseError, whose code is negative.
        EXPECT_EQ(document->LoadXml(c.text), S_FALSE) << c.text;
        const kvoc::XmlParseError& error = document->ParseError();
        EXPECT_LT(error.code, 0) << c.text;
        EXPECT_TRUE(kvoc::IsXmlParseFailure(error.code)) << c.text;
        EXPECT_EQ(kvoc::XmlParseErrorNumber(error.code), c.number) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_GT(error.position, 0) << c.text;
        EXPECT_FALSE(error.reason.empty()) << c.text;
        // A failed parse leaves the document without a root, not with the part read before the
        // error.
        EXPECT_FALSE(document->DocumentElement()) << c.text;
    }
}

TEST(XmlDomTest, AParseErrorsMessageIsOneLine) {
    // libxml2 breaks its message of bytes that are not UTF-8 over two lines.
    TempFolder folder;
    const fs::path file = folder.path() / "latin1_undeclared.xml";
    // 0xE9 followed by a space is no UTF-8 sequence, and the declaration names no other encoding,
    // so the parser has to stop at that byte.
    WriteBytes(file, "<?xml version=\"1.0\"?>\n<a>caf\xE9 \xFF</a>\n");
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    ASSERT_EQ(document->Load(file.wstring()), S_FALSE);
    const std::wstring& reason = document->ParseError().reason;
    EXPECT_EQ(reason.find_first_of(L"\r\n"), std::wstring::npos) << kvoc::ToUtf8(reason);
    // This part of the message spans the place where libxml2 breaks the line. Finding it with a
    // single space shows that the break was replaced and the rest was not cut off.
    EXPECT_NE(reason.find(L"encoding ! Bytes: 0xE9"), std::wstring::npos) << kvoc::ToUtf8(reason);
}

// Counts the messages that reach the embedding program's generic handler
// while it lives.
class EscapedMessages {
public:
    EscapedMessages() {
        // The counter is static because the C callback gets no object, so it has to be reset for
        // each new instance.
        count = 0;
        xmlSetGenericErrorFunc(nullptr, &Count);
    }
    // A null handler brings back libxml2's default, which prints to the standard error stream.
    ~EscapedMessages() { xmlSetGenericErrorFunc(nullptr, nullptr); }
    // A copy's destructor would take the handler away while the first object still counts.
    EscapedMessages(const EscapedMessages&) = delete;
    EscapedMessages& operator=(const EscapedMessages&) = delete;

    static inline int count = 0;

private:
    // The variadic signature is the one libxml2 calls for its generic messages; the text itself is
    // ignored.
    static void Count(void*, const char*, ...) { ++count; }
};

TEST(XmlDomTest, ALoadThatRunsOutOfMemorySaysSoAndNeverGivesAPartialTree) {
    // Memory runs out at each allocation of the load in turn, until the load
    // needs no more: each load answers E_OUTOFMEMORY with a reason, or reads
    // the whole text; none is a parse error or a tree missing a part, and
    // libxml2's complaints stay within the load.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"v\">]>\n"
        "<r xmlns:x=\"urn:a&amp;b\" a=\"1\" b=\"&e;\"><!--c--><x:i n=\"2\">t&e;</x:i>"
        "<?pi d?><![CDATA[<]]></r>\n";
    TempFolder folder;
    const fs::path file = folder.path() / "schema.xml";
    WriteBytes(file, text);
    // The expected text is read with memory in full supply, before the first allocation is made to
    // fail.
    const std::wstring whole = Parse(kvoc::FromUtf8(text))->Xml();
    const EscapedMessages escaped;
    int outOfMemory = 0;
    // The allowance grows by one allocation per round. The loop has no upper bound of its own: it
    // ends at the first load that succeeds without having had an allocation refused.
    for (long long n = 0;; ++n) {
        // The document is created before memory is made to fail, so only the load itself is under
        // test.
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        ASSERT_TRUE(document);
        HRESULT result = S_OK;
        long long failures = 0;
        {
            // The failing allocator lives for this block alone. The failures are read before it
            // goes, and the checks after the block can allocate again.
            kvoc::test::FailingXmlMemory failing(n);
            result = document->Load(file.wstring());
            failures = kvoc::test::FailingXmlMemory::Failures();
        }
        // A load may succeed although an allocation was refused, where libxml2 can do without it.
        // The tree must then be whole, and the loop goes on, because later allocations may still
        // matter.
        if (result == S_OK) {
            EXPECT_EQ(document->Xml(), whole) << "allocation " << n;
            if (failures == 0)
                break;
            continue;
        }
        ++outOfMemory;
        ASSERT_EQ(result, E_OUTOFMEMORY)
            << "allocation " << n << ": " << kvoc::ToUtf8(document->ParseError().reason);
        EXPECT_NE(document->ParseError().reason.find(L"Memory ran out"), std::wstring::npos)
            << "allocation " << n;
        // Running out of memory has no place in the text, so the line is 0.
        EXPECT_EQ(document->ParseError().line, 0) << "allocation " << n;
    }
    // Without this check the test would pass even if no allocation had been refused in any round.
    EXPECT_GT(outOfMemory, 0);
    // A message counted here would have been printed by the embedding program in the middle of a
    // load.
    EXPECT_EQ(EscapedMessages::count, 0);
}

// Messages of the embedding program's own libxml2 use still reach the
// handlers it installed: a load only borrows them.
struct HostHandlers {
    // Static counters, since the callbacks are plain functions; the test sets both to 0 before it
    // uses them.
    static inline int structured = 0;
    static inline int loaded = 0;
    static void Structured(void*, xmlErrorPtr) { ++structured; }
    static xmlParserInputPtr Loader(const char*, const char*, xmlParserCtxtPtr) {
        ++loaded;
        // A null input tells libxml2 that the entity could not be loaded, so nothing is read even
        // if this loader is called.
        return nullptr;
    }
};

TEST(XmlDomTest, ALoadPutsBackTheHandlersItFound) {
    xmlSetStructuredErrorFunc(nullptr, &HostHandlers::Structured);
    // Kept so that the end of the test can put it back; the loader is global to the process.
    xmlExternalEntityLoader previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(&HostHandlers::Loader);
    HostHandlers::structured = HostHandlers::loaded = 0;

    XmlPtr<XmlDocument> document = XmlDocument::Create();
    // The text names an external DTD and has a mismatched tag, so it gives occasion both to ask
    // the entity loader and to report an error. Neither may reach the host's functions.
    EXPECT_EQ(document->LoadXml(L"<!DOCTYPE r SYSTEM \"x.dtd\"><r><broken></r>"), S_FALSE);
    EXPECT_EQ(document->Load((DataFolder() / "external_entity.xml").wstring()), S_OK);
    EXPECT_EQ(HostHandlers::structured, 0); // captured, not passed on
    EXPECT_EQ(HostHandlers::loaded, 0);

    EXPECT_EQ(xmlStructuredError, &HostHandlers::Structured);
    EXPECT_EQ(xmlGetExternalEntityLoader(), &HostHandlers::Loader);
    // The length 15 covers the whole literal without its terminator. This call goes straight to
    // libxml2, so its error must arrive at the host's handler again after the loads above.
    xmlDocPtr own = xmlReadMemory("<r><broken></r>", 15, nullptr, nullptr, 0);
    EXPECT_EQ(own, nullptr);
    EXPECT_GT(HostHandlers::structured, 0);

    xmlSetExternalEntityLoader(previousLoader);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(XmlDomTest, ParseFailureCodesCarryNumberLineAndPosition) {
    HRESULT code = kvoc::MakeXmlParseFailure(XML_ERR_TAG_NAME_MISMATCH, 3, 17);
    // The number goes into the bits from 16 upwards, the line into bits 8 to 15 and the position
    // into the low 8. With 76, 3 and 17 the code is 0xA04C0311.
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xA0000000u | (76u << 16) | (3u << 8) | 17u);
    EXPECT_EQ(kvoc::XmlParseErrorNumber(code), XML_ERR_TAG_NAME_MISMATCH);
    // A line or position outside 0 to 255 is clamped and does not spill into its neighbour: 9000
    // becomes 0xFF and -4 becomes 0, which gives 0xFF00.
    EXPECT_EQ(static_cast<std::uint32_t>(kvoc::MakeXmlParseFailure(1, 9000, -4)) & 0xFFFFu,
              0xFF00u);
    EXPECT_FALSE(kvoc::IsXmlParseFailure(E_FAIL));
    EXPECT_FALSE(kvoc::IsXmlParseFailure(S_OK));
    // A code that is no parse failure yields the number 0 and not a slice of its bits.
    EXPECT_EQ(kvoc::XmlParseErrorNumber(E_INVALIDARG), 0);
}

TEST(XmlDomTest, AFileThatCannotBeReadIsAParseError) {
    // One document serves for the loads that follow, so the error of each load has to replace that
    // of the one before.
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    EXPECT_EQ(document->Load((DataFolder() / "no-such-file.xml").wstring()), S_FALSE);
    // The system's reason is kept apart: a missing file and a folder give different numbers. There
    // is no text to point into, so the line is 0.
    EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_IO_ENOENT);
    EXPECT_EQ(document->ParseError().line, 0);
    EXPECT_EQ(document->Load(DataFolder().wstring()), S_FALSE);
    EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_IO_EISDIR);

    // Only regular files are read: a pipe without a writer or an endless
    // device would hang the load.
    TempFolder folder;
    fs::path pipe = folder.path() / "pipe.xml";
    // Opening this pipe for reading would normally block until someone opens it for writing, which
    // nobody does here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& special : {pipe, fs::path("/dev/zero")}) {
        EXPECT_EQ(document->Load(special.wstring()), S_FALSE) << special;
        EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_IO_LOAD_ERROR)
            << special;
    }

    // The bytes are parsed as they are: a compressed file is not unpacked.
    EXPECT_EQ(document->Load((DataFolder() / "gzip_compressed.xml").wstring()), S_FALSE);
    // The compressed bytes are not XML as they stand, so the load fails and leaves no root.
    EXPECT_FALSE(document->DocumentElement());

    ASSERT_EQ(document->Load((DataFolder() / "malformed.xml").wstring()), S_FALSE);
    EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_ERR_TAG_NAME_MISMATCH);
    EXPECT_EQ(document->ParseError().line, 5);
}

TEST(XmlDomTest, ALoadReplacesTheContentWhileOldHandlesStayValid) {
    // From here on child belongs to content that the next load replaces; its handle is what keeps
    // that old tree in being.
    XmlPtr<XmlDocument> document = Parse(L"<old><child/></old>");
    XmlPtr<XmlNode> child = document->DocumentElement()->ChildNodes().at(0);
    ASSERT_EQ(document->LoadXml(L"<new/>"), S_OK);
    EXPECT_EQ(document->DocumentElement()->Name(), L"new");
    EXPECT_EQ(child->Name(), L"child");
    // The old node is foreign to the new content: it is copied in.
    XmlPtr<XmlNode> appended;
    ASSERT_EQ(document->DocumentElement()->AppendChild(child.get(), &appended), S_OK);
    // The document object is the same, but its content is new, so the append makes a copy and the
    // returned node differs from the one passed in.
    EXPECT_NE(appended.get(), child.get());
    EXPECT_EQ(document->Xml(), L"<new><child/></new>\n");
    // A failed load drops the former content as well: the document is left without a root, while
    // handles into the old content still answer.
    ASSERT_EQ(document->LoadXml(L"<broken"), S_FALSE);
    EXPECT_FALSE(document->DocumentElement());
    EXPECT_EQ(appended->Name(), L"child");
}

// ---- encodings -----------------------------------------------------------------------

TEST(XmlDomTest, ReadsTheEncodingsOfFiles) {
    // A null attribute means that the file has none to compare, and the check is skipped.
    struct Case {
        const char* file;
        const wchar_t* text;
        const wchar_t* attribute;
    } const cases[] = {
        {"utf16le_bom.xml", L"\u03a9 \u6f22", L"\u00e9"},
        {"utf16be_bom.xml", L"\u03a9 \u6f22", L"\u00e9"},
        {"utf8_bom.xml", L"\u00e9", nullptr},
        {"latin1.xml", L"na\u00efve", L"caf\u00e9"},
    };
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        ASSERT_EQ(document->Load((DataFolder() / c.file).wstring()), S_OK)
            << c.file << ": " << document->ParseError().reason.size();
        XmlPtr<XmlElement> root = document->DocumentElement();
        EXPECT_EQ(root->TextContent(), c.text) << c.file;
        if (c.attribute) {
            EXPECT_EQ(root->GetAttribute(L"a"), std::wstring(c.attribute)) << c.file;
        }
    }
}

TEST(XmlDomTest, ATextIgnoresTheEncodingItsDeclarationNames) {
    // The wide string is already decoded, so the named encoding has nothing left to say. Taken at
    // its word, Latin-1 would read the UTF-8 bytes of one character as several.
    XmlPtr<XmlDocument> document =
        Parse(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9\u6f22</r>");
    EXPECT_EQ(document->DocumentElement()->TextContent(), L"\u00e9\u6f22");
}

// ---- untrusted input -------------------------------------------------------------------

TEST(XmlDomTest, NeverReadsExternalEntitiesOrDtds) {
    std::string local = (DataFolder() / "secret.txt").string();
    std::wstring generated = L"<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" +
                             std::wstring(local.begin(), local.end()) + L"\">]><r>[&s;]</r>";
    XmlPtr<XmlDocument> fromText = XmlDocument::Create();
    // The result is kept and asserted after the loop, so a surprise in this text does not keep the
    // two files from being checked.
    HRESULT textResult = fromText->LoadXml(generated);
    for (const char* file : {"external_entity.xml", "external_dtd.xml"}) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        HRESULT result = document->Load((DataFolder() / file).wstring());
        // Whether the parser accepts these files is left open; what counts is that the marker is
        // found neither in the markup nor in the text content.
        ASSERT_TRUE(result == S_OK || result == S_FALSE) << file;
        EXPECT_EQ(document->Xml().find(L"LOCAL-SECRET"), std::wstring::npos) << file;
        EXPECT_EQ(document->TextContent().find(L"LOCAL-SECRET"), std::wstring::npos) << file;
    }
    ASSERT_EQ(textResult, S_OK) << fromText->ParseError().reason.size();
    XmlPtr<XmlElement> root = fromText->DocumentElement();
    // An external entity that was not read contributes no text, so the brackets stand next to each
    // other.
    EXPECT_EQ(root->TextContent(), L"[]");
    // The reference stays as written.
    std::vector<XmlPtr<XmlNode>> children = root->ChildNodes();
    ASSERT_EQ(children.size(), 3u);
    // The three children are the two brackets and, between them, the reference node, which keeps
    // the name of the entity.
    EXPECT_EQ(children[1]->Type(), XmlNodeType::EntityReference);
    EXPECT_EQ(children[1]->Name(), L"s");
    EXPECT_NE(fromText->Xml().find(L"<r>[&s;]</r>"), std::wstring::npos);
    // The element's own text has no declaration for it: nothing was read.
    EXPECT_EQ(root->Xml(), L"<r>[]</r>");
    EXPECT_NE(ReadBytes(local).find(kSecret), std::string::npos); // the file is there to be read
}

TEST(XmlDomTest, BoundsEntityExpansion) {
    // Both files have to end as an ordinary parse failure with libxml2's number for entity loops,
    // not by using up time or memory.
    for (const char* file : {"billion_laughs.xml", "million_fold.xml"}) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        EXPECT_EQ(document->Load((DataFolder() / file).wstring()), S_FALSE) << file;
        EXPECT_TRUE(kvoc::IsXmlParseFailure(document->ParseError().code)) << file;
        EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_ERR_ENTITY_LOOP)
            << file;
    }
}

// A large entity referenced often passes libxml2's own guard, which bounds
// only nesting; reading the text would then take gigabytes.
TEST(XmlDomTest, RefusesReferencesThatExpandFarBeyondTheInput) {
    // The first case grows about 100 KB of input to 10 million characters and is refused. The
    // third grows some 3.5 KB to 500,000, a higher ratio but a small total, and passes. In the
    // last one the references alone take 500,000 characters, so 1,000,000 is merely twice the
    // input.
    struct Case {
        const char* what;
        std::size_t entitySize;
        int references;
        bool inAttribute;
        bool refused;
    } const cases[] = {
        {"100 KB referenced 100 times", 100000, 100, false, true},
        {"100 KB referenced 100 times in an attribute", 100000, 100, true, true},
        {"1 KB referenced 500 times", 1000, 500, false, false},
        {"10 bytes referenced 100000 times", 10, 100000, false, false},
    };
    for (const Case& c : cases) {
        std::wstring references;
        for (int i = 0; i < c.references; ++i)
            references += L"&big;";
        std::wstring text = L"<!DOCTYPE r [<!ENTITY big \"" + std::wstring(c.entitySize, L'x') +
                            L"\">]>\n<r>\n<e a=\"" + (c.inAttribute ? references : L"") + L"\">" +
                            (c.inAttribute ? L"" : references) + L"</e></r>";
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        HRESULT result = document->LoadXml(text);
        if (!c.refused) {
            ASSERT_EQ(result, S_OK) << c.what << ": " << document->ParseError().code;
            // An accepted text has to expand in full: 500 references of 1,000 characters give
            // 500,000, with none cut off at a limit.
            EXPECT_EQ(document->TextContent().size(), c.entitySize * c.references) << c.what;
            continue;
        }
        EXPECT_EQ(result, S_FALSE) << c.what;
        EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_ERR_ENTITY_LOOP)
            << c.what;
        EXPECT_EQ(document->ParseError().line, 3) << c.what; // the element holding them
        EXPECT_FALSE(document->DocumentElement()) << c.what;
    }
}

// "]]>" may stand in an attribute value but not in character data. The
// parser checks an entity as content only where content refers to it first;
// one that an attribute or a namespace declaration referred to before must
// be refused all the same, or the document's text could not be read back.
TEST(XmlDomTest, RefusesEntitiesInContentThatHoldTheEndOfACdataSection) {
    // The character reference in "]]&#62;" is resolved when the entity is declared, so its value
    // is "]]>" and is refused. "]]&gt;" stays a reference within the value and is accepted in
    // content.
    struct Case {
        const wchar_t* entities;
        const wchar_t* root; // the root element, written on the second line
        long line;           // of the refusal; 0 where the load succeeds
    } const cases[] = {
        {L"<!ENTITY e \"]]>\">", L"<r xmlns=\"&e;\">&e;</r>", 2},
        {L"<!ENTITY e \"]]>\">", L"<r xmlns:p=\"&e;\"><s>\n&e;</s></r>", 2},
        {L"<!ENTITY e \"]]>\">", L"<r a=\"&e;\">&e;</r>", 2},
        {L"<!ENTITY e \"]]&#62;\">", L"<r><s a=\"&e;\"/>\n<t>&e;</t></r>", 3},
        // Through another entity, itself checked as content or not.
        {L"<!ENTITY f \"]]>\"><!ENTITY e \"x&f;\">", L"<r a=\"&f;\">&e;</r>", 2},
        {L"<!ENTITY f \"]]>\"><!ENTITY e \"<s/>&f;\">", L"<r a=\"&f;\">&e;</r>", 2},
        {L"<!ENTITY f \"]]>\"><!ENTITY e \"&f;\">", L"<r xmlns=\"&e;\">&e;</r>", 2},
        // Where content refers to it first, the parser refuses it itself,
        // with the line in the entity's text.
        {L"<!ENTITY e \"]]>\">", L"<r>&e;<s a=\"&e;\"/></r>", 1},
        // An attribute value may hold it; an escaped '>' and a CDATA section
        // stand in content.
        {L"<!ENTITY e \"]]>\">", L"<r a=\"&e;\" xmlns:p=\"&e;\"/>", 0},
        {L"<!ENTITY f \"]]>\"><!ENTITY e \"<s a='&f;'/>\">", L"<r a=\"&f;\">&e;</r>", 0},
        {L"<!ENTITY e \"]]&gt;\">", L"<r a=\"&e;\">&e;</r>", 0},
        {L"<!ENTITY f \"&gt;\"><!ENTITY e \"]]&f;\">", L"<r a=\"&e;\">&e;</r>", 0},
        {L"<!ENTITY e \"<![CDATA[]]]]>\">", L"<r>&e;</r>", 0},
    };
    for (const Case& c : cases) {
        std::wstring text = std::wstring(L"<!DOCTYPE r [") + c.entities + L"]>\n" + c.root;
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        HRESULT result = document->LoadXml(text);
        if (c.line == 0) {
            ASSERT_EQ(result, S_OK) << text << ": " << document->ParseError().reason;
            // An accepted text is written out and parsed again, which fails if the writer lets a
            // bare "]]>" into the content.
            XmlPtr<XmlDocument> reread = XmlDocument::Create();
            ASSERT_EQ(reread->LoadXml(document->Xml()), S_OK) << text;
            EXPECT_EQ(reread->TextContent(), document->TextContent()) << text;
            continue;
        }
        EXPECT_EQ(result, S_FALSE) << text;
        EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code),
                  XML_ERR_MISPLACED_CDATA_END)
            << text;
        EXPECT_EQ(document->ParseError().line, c.line) << text;
        // The refusal comes after content has been read, but the document still ends up without a
        // root.
        EXPECT_FALSE(document->DocumentElement()) << text;
    }
}

// The parser makes an entity's content nodes where content or an element's
// attribute value refers to it first; an entity that a default value in the
// document type declaration referred to before reads in content all the same.
TEST(XmlDomTest, AnEntityFirstReferencedInADefaultValueReadsInContent) {
    // The text column is what the content has to read as. In the second case "&#10;" in the
    // declaration is a real line break by the time the entity is used in content, so it is
    // expected as one.
    struct Case {
        const wchar_t* entities;
        const wchar_t* root;
        const wchar_t* text;
    } const cases[] = {
        {L"<!ENTITY e \"x\"><!ATTLIST r a CDATA \"&e;\">", L"<r>&e;</r>", L"x"},
        {L"<!ENTITY e \"a&#10;b\"><!ATTLIST r a CDATA \"&e;\">", L"<r><s>&e;</s></r>", L"a\nb"},
        {L"<!ENTITY f \"y\"><!ENTITY e \"x&f;\"><!ATTLIST r a CDATA \"&f;\">", L"<r>&e;</r>",
         L"xy"},
        // A namespace declaration's value is written expanded: the text read
        // back refers to the entity in content only.
        {L"<!ENTITY e \"x\"><!ATTLIST r a CDATA \"&e;\">", L"<r xmlns=\"&e;\">&e;</r>", L"x"},
    };
    for (const Case& c : cases) {
        std::wstring text = std::wstring(L"<!DOCTYPE r [") + c.entities + L"]>" + c.root;
        XmlPtr<XmlDocument> document = Parse(text);
        // The content is read three ways: from the tree, from the document's text, which still has
        // the declarations, and from the element's text, which stands without them and so cannot
        // hold the reference.
        EXPECT_EQ(document->TextContent(), c.text) << text;
        EXPECT_EQ(Parse(document->Xml())->TextContent(), c.text) << text;
        EXPECT_EQ(Parse(document->DocumentElement()->Xml())->TextContent(), c.text) << text;
    }
}

TEST(XmlDomTest, InternalEntitiesKeepTheirReferences) {
    XmlPtr<XmlDocument> document =
        Parse(L"<!DOCTYPE r [<!ENTITY co \"Acme &amp; Co\">]><r a=\"&co;\">&co; Ltd</r>");
    XmlPtr<XmlElement> root = document->DocumentElement();
    // The "&amp;" inside the entity's value is resolved as well, so text and attribute give a
    // plain ampersand, and the element's own text has to escape it again.
    EXPECT_EQ(root->TextContent(), L"Acme & Co Ltd");
    EXPECT_EQ(root->GetAttribute(L"a"), L"Acme & Co");
    EXPECT_NE(document->Xml().find(L"<r a=\"&co;\">&co; Ltd</r>"), std::wstring::npos);
    // The element's text stands alone, without the declarations.
    EXPECT_EQ(root->Xml(), L"<r a=\"Acme &amp; Co\">Acme &amp; Co Ltd</r>");
}

// A copy in a document that does not declare an entity must not refer to it:
// the saved file could not be read back.
TEST(XmlDomTest, CopiesIntoAnotherDocumentExpandTheReferences) {
    // One entity holds markup, one refers to another entity and one is empty. The root's three
    // children are two elements and a bare reference to the empty one.
    XmlPtr<XmlDocument> source =
        Parse(L"<!DOCTYPE r [<!ENTITY co \"Acme &amp; <b>Co</b>\">"
              L"<!ENTITY inner \"[&co;]\"><!ENTITY none \"\">]>"
              L"<r><Data>&co; Ltd</Data><Nested>&inner;</Nested>&none;</r>");
    std::vector<XmlPtr<XmlNode>> items = source->DocumentElement()->ChildNodes();
    ASSERT_EQ(items.size(), 3u);

    XmlPtr<XmlDocument> target = XmlDocument::Create();
    XmlPtr<XmlElement> appData = target->CreateElement(L"AppData");
    ASSERT_EQ(target->AppendChild(appData.get()), S_OK);
    for (const XmlPtr<XmlNode>& item : items)
        ASSERT_EQ(appData->AppendChild(item.get()), S_OK) << item->Name();
    // The bold element from the entity arrives as a real element, the nested entity is expanded
    // through both levels, and the empty one leaves no trace.
    const std::wstring expected = L"<AppData><Data>Acme &amp; <b>Co</b> Ltd</Data>"
                                  L"<Nested>[Acme &amp; <b>Co</b>]</Nested></AppData>";
    EXPECT_EQ(appData->Xml(), expected);
    // The target has no document type declaration, so a reference left in its text would make this
    // parse fail.
    XmlPtr<XmlDocument> reread = Parse(target->Xml());
    EXPECT_EQ(reread->DocumentElement()->Xml(), expected);

    // A lone reference appends the entity's content; an empty one nothing.
    XmlPtr<XmlNode> appended;
    XmlPtr<XmlNode> reference = items[1]->ChildNodes().at(0);
    ASSERT_EQ(reference->Type(), XmlNodeType::EntityReference);
    ASSERT_EQ(appData->AppendChild(reference.get(), &appended), S_OK);
    ASSERT_TRUE(appended);
    // An entity can expand to several nodes; the out parameter gives the first of them, here the
    // text "[" that precedes the expansion of the inner reference.
    EXPECT_EQ(appended->Value(), std::wstring(L"["));
    // The call succeeds without adding a node, and the out parameter is cleared: the handle from
    // the append before must not remain in it.
    ASSERT_EQ(appData->AppendChild(items[2].get(), &appended), S_OK);
    EXPECT_FALSE(appended);

    // Within the document, and in a copy of the whole document, the
    // declarations are there: references stay references.
    XmlPtr<XmlNode> clone = items[0]->CloneNode(true);
    EXPECT_EQ(clone->ChildNodes().at(0)->Type(), XmlNodeType::EntityReference);
    XmlPtr<XmlNode> copy = source->CloneNode(true);
    EXPECT_EQ(copy->Xml(), source->Xml());
    EXPECT_NE(copy->Xml().find(L"<Data>&co; Ltd</Data>"), std::wstring::npos);
    // The copy has the entities' content too.
    EXPECT_EQ(copy->TextContent(), source->TextContent());
    // The clone of a document is itself a document, which the cast relies on.
    XmlPtr<XmlNode> copiedRoot = static_cast<XmlDocument*>(copy.get())->DocumentElement();
    EXPECT_EQ(copiedRoot->Xml(), source->DocumentElement()->Xml());
}

// ---- namespaces ------------------------------------------------------------------------

TEST(XmlDomTest, AcceptsUndeclaredPrefixesAsWritten) {
    XmlPtr<XmlDocument> document =
        Parse(L"<koc:StorageHints koc:beneficiaries=\"A,B\"><p:x/></koc:StorageHints>");
    XmlPtr<XmlElement> root = document->DocumentElement();
    // An undeclared prefix has no namespace behind it, so it is kept as part of the name, for
    // elements and attributes alike.
    EXPECT_EQ(root->Name(), L"koc:StorageHints");
    EXPECT_EQ(root->GetAttribute(L"koc:beneficiaries"), L"A,B");
    EXPECT_EQ(root->ChildNodes().at(0)->Name(), L"p:x");
    EXPECT_EQ(root->Xml(),
              L"<koc:StorageHints koc:beneficiaries=\"A,B\"><p:x/></koc:StorageHints>");
    // libxml2 reports a namespace error for such prefixes but carries on; the load does not record
    // it as a failure.
    EXPECT_EQ(document->ParseError().code, S_OK);
}

TEST(XmlDomTest, MakesElementsAndAttributesInANamespace) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    XmlPtr<XmlElement> category = document->CreateElement(L"Category");
    document->AppendChild(category.get());
    // The qualified name decides how the namespace is declared: with the prefix koc it shows as
    // xmlns:koc, and without a prefix as xmlns.
    XmlPtr<XmlElement> hints = document->CreateElementNS(kSchemaNs, L"koc:StorageHints");
    XmlPtr<XmlElement> appData = document->CreateElementNS(kSchemaNs, L"AppData");
    EXPECT_EQ(hints->Name(), L"koc:StorageHints");
    EXPECT_EQ(hints->GetAttribute(L"xmlns:koc"), kSchemaNs);
    EXPECT_EQ(appData->GetAttribute(L"xmlns"), kSchemaNs);

    // An unprefixed attribute in the namespace is written without a prefix
    // while no declaration names one...
    XmlPtr<XmlElement> hint = document->CreateElement(L"Hint");
    EXPECT_EQ(hint->SetAttributeNS(kSchemaNs, L"beneficiaries", L"Size"), S_OK);
    EXPECT_EQ(hint->Xml(), L"<Hint beneficiaries=\"Size\"/>");
    // ...and takes the prefix in scope where it is appended.
    ASSERT_EQ(category->AppendChild(hints.get()), S_OK);
    ASSERT_EQ(hints->AppendChild(hint.get()), S_OK);
    // The attribute was set as "beneficiaries" and answers as "koc:beneficiaries" after the
    // append, so a name looked up before a move may not be found after it.
    EXPECT_EQ(hint->GetAttribute(L"koc:beneficiaries"), L"Size");
    EXPECT_EQ(category->Xml(),
              std::wstring(L"<Category><koc:StorageHints xmlns:koc=\"") + kSchemaNs +
                  L"\"><Hint koc:beneficiaries=\"Size\"/></koc:StorageHints></Category>");
    // A nested node's text declares what it uses.
    EXPECT_EQ(hint->Xml(),
              std::wstring(L"<Hint xmlns:koc=\"") + kSchemaNs + L"\" koc:beneficiaries=\"Size\"/>");

    // Under a default namespace an element in none undeclares it.
    ASSERT_EQ(category->AppendChild(appData.get()), S_OK);
    // This element is in no namespace. Written without xmlns="" below AppData, it would be read
    // back as part of the default namespace.
    XmlPtr<XmlElement> item = document->CreateElement(L"Item");
    ASSERT_EQ(appData->AppendChild(item.get()), S_OK);
    EXPECT_EQ(appData->Xml(),
              std::wstring(L"<AppData xmlns=\"") + kSchemaNs + L"\"><Item xmlns=\"\"/></AppData>");

    // A prefixed attribute declares its prefix where it is not in scope.
    XmlPtr<XmlElement> other = document->CreateElement(L"Other");
    EXPECT_EQ(other->SetAttributeNS(L"urn:o", L"o:flag", L"1"), S_OK);
    EXPECT_EQ(other->Xml(), L"<Other xmlns:o=\"urn:o\" o:flag=\"1\"/>");
    // The element binds the prefix o to urn:o already. One element cannot bind a prefix twice, so
    // the call is refused and not given another prefix.
    EXPECT_EQ(other->SetAttributeNS(L"urn:different", L"o:flag", L"1"), E_INVALIDARG);
}

TEST(XmlDomTest, AnUnprefixedNamespacedAttributeMergesWithItsNamesake) {
    XmlPtr<XmlDocument> document = Parse(L"<Hint beneficiaries=\"A\"/>");
    XmlPtr<XmlElement> hint = document->DocumentElement();
    // The namespaced attribute would be written with the same name as the one already there. Two
    // attributes of one name make a text no parser accepts, so the value is replaced.
    EXPECT_EQ(hint->SetAttributeNS(kSchemaNs, L"beneficiaries", L"B"), S_OK);
    EXPECT_EQ(hint->Xml(), L"<Hint beneficiaries=\"B\"/>");
}

// ---- moving and copying ----------------------------------------------------------------------

TEST(XmlDomTest, ANodeOutlivesItsDocumentHandle) {
    // Declared outside the block, so that this handle is the one left when the document's goes out
    // of scope.
    XmlPtr<XmlElement> kept;
    {
        XmlPtr<XmlDocument> document = Parse(L"<a><b c=\"d\">text</b></a>");
        kept = Element(document->DocumentElement()->ChildNodes().at(0));
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Name(), L"b");
    EXPECT_EQ(kept->Xml(), L"<b c=\"d\">text</b>");
    // A plain pointer that stays valid through kept, which holds on to its document. The whole
    // tree is still there: the root a can be reached although no handle names it.
    XmlDocument* owner = kept->OwnerDocument();
    EXPECT_EQ(owner->DocumentElement()->Name(), L"a");
    // A document answers itself as its owner, where the W3C DOM would give null.
    EXPECT_EQ(owner->OwnerDocument(), owner);
    EXPECT_EQ(kept->SetAttribute(L"e", L"f"), S_OK);
}

TEST(XmlDomTest, OneHandlePerNode) {
    XmlPtr<XmlDocument> document = Parse(L"<a><b/></a>");
    XmlPtr<XmlNode> first = document->DocumentElement()->ChildNodes().at(0);
    XmlPtr<XmlNode> second = document->DocumentElement()->ChildNodes().at(0);
    // Two lookups give the same object, so handles can be compared to find out whether they mean
    // the same node.
    EXPECT_EQ(first, second);
}

TEST(XmlDomTest, ClonesAreIndependentOfTheirSource) {
    XmlPtr<XmlDocument> document = Parse(L"<a x=\"1\"><b>text</b></a>");
    XmlPtr<XmlElement> a = document->DocumentElement();

    XmlPtr<XmlElement> deep = Element(a->CloneNode(true));
    // A shallow clone takes the attributes along and leaves the children behind.
    XmlPtr<XmlElement> shallow = Element(a->CloneNode(false));
    ASSERT_TRUE(deep && shallow);
    // The clone belongs to the same document even though it is in no tree yet.
    EXPECT_EQ(deep->OwnerDocument(), document.get());
    EXPECT_EQ(deep->Xml(), L"<a x=\"1\"><b>text</b></a>");
    EXPECT_EQ(shallow->Xml(), L"<a x=\"1\"/>");

    // Changes are made on both sides in turn, first in the copy and then in the source, because
    // sharing could show in either direction.
    deep->SetAttribute(L"x", L"2");
    Element(deep->ChildNodes().at(0))->SetTextContent(L"changed");
    EXPECT_EQ(a->Xml(), L"<a x=\"1\"><b>text</b></a>");
    a->RemoveAttribute(L"x");
    EXPECT_EQ(deep->Xml(), L"<a x=\"2\"><b>changed</b></a>");

    // CloneNode gives a temporary handle that lives to the end of the statement, by which time
    // copy holds the new document.
    XmlPtr<XmlDocument> copy(static_cast<XmlDocument*>(document->CloneNode(true).get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), document.get());
    copy->DocumentElement()->SetAttribute(L"copy", L"yes");
    // The x attribute is missing here because it was removed from the source before the document
    // was cloned.
    EXPECT_EQ(document->Xml(), L"<a><b>text</b></a>\n");
    EXPECT_EQ(copy->Xml(), L"<a copy=\"yes\"><b>text</b></a>\n");
}

TEST(XmlDomTest, ACopyIntoANewDocumentStandsAloneAsTheNodeDid) {
    // Each case: a document, the path of child indexes to the node, and the
    // copy's text (an element's declares what it uses from its ancestors).
    struct Case {
        const wchar_t* document;
        // Indexes are followed from the root element: {0, 0} means the first child of its first
        // child. That case binds x twice on the way, and the nearer binding, urn:other, has to
        // win.
        std::vector<std::size_t> path;
        const wchar_t* xml;
    } const cases[] = {
        {L"<r xmlns:x=\"urn:x\"><x:a x:k=\"1\"><x:b/></x:a></r>",
         {0},
         L"<x:a xmlns:x=\"urn:x\" x:k=\"1\"><x:b/></x:a>"},
        {L"<r xmlns=\"urn:d\" xmlns:y=\"urn:y\"><a y:k=\"v\"><b/></a></r>",
         {0},
         L"<a xmlns=\"urn:d\" xmlns:y=\"urn:y\" y:k=\"v\"><b/></a>"},
        {L"<r xmlns:x=\"urn:x\"><a xmlns:x=\"urn:other\"><x:b/></a></r>",
         {0, 0},
         L"<x:b xmlns:x=\"urn:other\"/>"},
        {L"<!DOCTYPE r [<!ENTITY e \"v<i/>\">]><r><a>&e;</a></r>", {0}, L"<a>v<i/></a>"},
        {L"<r><!--note--></r>", {0}, L"<!--note-->"},
        {L"<r>text</r>", {0}, L"text"},
    };
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> document = Parse(c.document);
        XmlPtr<XmlNode> node = document->DocumentElement();
        for (std::size_t index : c.path)
            node = node->ChildNodes().at(index);
        XmlPtr<XmlNode> copy = node->CloneIntoNewDocument();
        ASSERT_TRUE(copy) << c.document;
        EXPECT_NE(copy->OwnerDocument(), document.get()) << c.document;
        EXPECT_FALSE(copy->OwnerDocument()->DocumentElement()) << c.document; // in no tree
        // The node's own text within its tree already equals what the copy will give, which is why
        // one expected string serves for both.
        EXPECT_EQ(node->Xml(), c.xml) << c.document;
        // The source is released before the copy's text is read, so namespace data still borrowed
        // from it would show up here.
        node.reset();
        document.reset();
        EXPECT_EQ(copy->Xml(), c.xml) << c.document;
    }
    XmlPtr<XmlDocument> document = Parse(L"<r/>");
    XmlPtr<XmlNode> copy = document->CloneIntoNewDocument();
    ASSERT_TRUE(copy);
    // A document has nothing above it to stand apart from; the call then gives a copy of the whole
    // document.
    EXPECT_EQ(copy->Type(), kvoc::XmlNodeType::Document);
    EXPECT_NE(copy.get(), document.get());
    EXPECT_EQ(copy->Xml(), L"<r/>\n");
}

TEST(XmlDomTest, AnEntityReferenceCopiedIntoANewDocumentKeepsItsContent) {
    XmlPtr<XmlDocument> source =
        Parse(L"<!DOCTYPE r [<!ENTITY in \"x\"><!ENTITY e \"a&in;<b/>\">]><r>&e;</r>");
    XmlPtr<XmlNode> reference = source->DocumentElement()->ChildNodes().at(0);
    // The new document has to take over the content of both entities, since e refers to in. Source
    // and reference are dropped right after.
    XmlPtr<XmlNode> copy = reference->CloneIntoNewDocument();
    source.reset();
    reference.reset();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Type(), kvoc::XmlNodeType::EntityReference);
    EXPECT_EQ(copy->Name(), L"e");
    // The text is "a" followed by the "x" of the inner entity; the b element has no text and adds
    // nothing.
    EXPECT_EQ(copy->TextContent(), L"ax");
    // Appended elsewhere, it gives its content, as the original did.
    XmlPtr<XmlDocument> target = Parse(L"<t/>");
    ASSERT_EQ(target->DocumentElement()->AppendChild(copy.get()), S_OK);
    EXPECT_EQ(target->Xml(), L"<t>ax<b/></t>\n");
}

TEST(XmlDomTest, AppendingANodeOfAnotherDocumentAppendsACopy) {
    XmlPtr<XmlDocument> source = Parse(L"<hint name=\"h\"><part/></hint>");
    XmlPtr<XmlDocument> target = Parse(L"<root/>");
    XmlPtr<XmlElement> hint = source->DocumentElement();
    XmlPtr<XmlNode> appended;
    ASSERT_EQ(target->DocumentElement()->AppendChild(hint.get(), &appended), S_OK);
    EXPECT_NE(appended.get(), hint.get());
    // The copy is owned by the receiving document. The changed attribute then shows in the target
    // alone, and the source text stays as parsed.
    EXPECT_EQ(appended->OwnerDocument(), target.get());
    Element(appended)->SetAttribute(L"name", L"changed");
    EXPECT_EQ(hint->GetAttribute(L"name"), L"h");
    EXPECT_EQ(source->Xml(), L"<hint name=\"h\"><part/></hint>\n");
    EXPECT_EQ(target->Xml(), L"<root><hint name=\"changed\"><part/></hint></root>\n");
}

TEST(XmlDomTest, AnAppendedCopyDeclaresNoPrefixTheParentBindsAlready) {
    // A copy out of its tree declares what it used there; appended where
    // the same binding is in scope, it repeats none of those declarations.
    XmlPtr<XmlDocument> source =
        Parse(L"<s xmlns:k=\"urn:k\" xmlns=\"urn:d\"><h k:a=\"1\"><k:i/></h></s>");
    XmlPtr<XmlNode> copy = source->DocumentElement()->ChildNodes().at(0)->CloneNode(true);
    // Cut off from its parent, the clone needs both bindings: the default one for h itself and k
    // for its attribute and child.
    EXPECT_EQ(copy->Xml(), L"<h xmlns=\"urn:d\" xmlns:k=\"urn:k\" k:a=\"1\"><k:i/></h>");
    struct Case {
        const wchar_t* target;
        const wchar_t* written;
    } cases[] = {
        {L"<k:t xmlns:k=\"urn:k\" xmlns=\"urn:d\"/>",
         L"<k:t xmlns:k=\"urn:k\" xmlns=\"urn:d\"><h k:a=\"1\"><k:i/></h></k:t>\n"},
        // Bound further up, or only one of the two.
        {L"<r xmlns:k=\"urn:k\"><t/></r>",
         L"<r xmlns:k=\"urn:k\"><t><h xmlns=\"urn:d\" k:a=\"1\"><k:i/></h></t></r>\n"},
        // The prefix bound to another namespace, the default undeclared.
        {L"<t xmlns:k=\"urn:other\" xmlns=\"\"/>",
         L"<t xmlns:k=\"urn:other\" xmlns=\"\"><h xmlns=\"urn:d\" xmlns:k=\"urn:k\" "
         L"k:a=\"1\"><k:i/></h></t>\n"},
    };
    // One copy is appended to several targets. Since these are other documents, a further copy is
    // made for each of them, and the original can be used again.
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> target = Parse(c.target);
        XmlPtr<XmlNode> parent = target->DocumentElement();
        // The target is either a lone root or a root with one child. In the second form the append
        // goes to the child, so the binding has to be found further up.
        if (!parent->ChildNodes().empty())
            parent = parent->ChildNodes().at(0);
        XmlPtr<XmlNode> appended;
        ASSERT_EQ(parent->AppendChild(copy.get(), &appended), S_OK);
        EXPECT_EQ(target->Xml(), c.written) << kvoc::ToUtf8(c.target);
        // The appended node's own text still declares what it uses.
        EXPECT_EQ(appended->Xml(), copy->Xml()) << kvoc::ToUtf8(c.target);
        EXPECT_EQ(Element(appended)->GetAttribute(L"k:a"), L"1") << kvoc::ToUtf8(c.target);
    }

    // A declaration the source itself makes stays as written.
    XmlPtr<XmlDocument> own = Parse(L"<h xmlns:k=\"urn:k\" k:a=\"1\"/>");
    XmlPtr<XmlDocument> target = Parse(L"<k:t xmlns:k=\"urn:k\"/>");
    // The element h declares k in its own source text, so the declaration stays although the
    // parent already binds k to the same namespace.
    ASSERT_EQ(target->DocumentElement()->AppendChild(own->DocumentElement().get()), S_OK);
    EXPECT_EQ(target->Xml(), L"<k:t xmlns:k=\"urn:k\"><h xmlns:k=\"urn:k\" k:a=\"1\"/></k:t>\n");
}

TEST(XmlDomTest, AnAppendedCopyDeclaresNoPrefixBelowItsTopTheParentBindsAlready) {
    // The copy's top uses no prefix, its child does: the copy declares it on
    // the child, and appended where the same binding is in scope the child
    // repeats it no more than the top would.
    XmlPtr<XmlDocument> source =
        Parse(L"<s xmlns:k=\"urn:k\"><h a=\"1\"><i k:b=\"2\"><k:j/></i></h></s>");
    // The clone's top element has an unprefixed attribute only; k is first used by i, so the
    // declaration belongs there and not on h.
    XmlPtr<XmlNode> copy = source->DocumentElement()->ChildNodes().at(0)->CloneNode(true);
    struct Case {
        const wchar_t* target;
        const wchar_t* written;
    } cases[] = {
        {L"<k:t xmlns:k=\"urn:k\"/>",
         L"<k:t xmlns:k=\"urn:k\"><h a=\"1\"><i k:b=\"2\"><k:j/></i></h></k:t>\n"},
        // The prefix bound to another namespace: the child keeps its own.
        {L"<t xmlns:k=\"urn:other\"/>", L"<t xmlns:k=\"urn:other\"><h a=\"1\"><i xmlns:k=\"urn:k\" "
                                        L"k:b=\"2\"><k:j/></i></h></t>\n"},
    };
    // The two targets differ in what k means there. With the same namespace the declaration on i
    // is dropped, and with another it has to stay, or b and j would change their namespace.
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> target = Parse(c.target);
        XmlPtr<XmlNode> appended;
        ASSERT_EQ(target->DocumentElement()->AppendChild(copy.get(), &appended), S_OK);
        EXPECT_EQ(target->Xml(), c.written) << kvoc::ToUtf8(c.target);
        EXPECT_EQ(appended->Xml(), copy->Xml()) << kvoc::ToUtf8(c.target);
    }

    // A declaration the source itself makes below the top stays as written.
    XmlPtr<XmlDocument> own = Parse(L"<h><i xmlns:k=\"urn:k\" k:b=\"2\"/></h>");
    XmlPtr<XmlDocument> target = Parse(L"<k:t xmlns:k=\"urn:k\"/>");
    ASSERT_EQ(target->DocumentElement()->AppendChild(own->DocumentElement().get()), S_OK);
    EXPECT_EQ(target->Xml(),
              L"<k:t xmlns:k=\"urn:k\"><h><i xmlns:k=\"urn:k\" k:b=\"2\"/></h></k:t>\n");
}

TEST(XmlDomTest, MovingANodeWithinItsDocument) {
    XmlPtr<XmlDocument> document = Parse(L"<a><b/><c/></a>");
    XmlPtr<XmlElement> a = document->DocumentElement();
    XmlPtr<XmlNode> b = a->ChildNodes().at(0);
    XmlPtr<XmlNode> appended;
    // Parent and child are in one document, so the node is taken out of its place and put last. It
    // is the same object afterwards and no second b appears.
    ASSERT_EQ(a->AppendChild(b.get(), &appended), S_OK);
    EXPECT_EQ(appended, b);
    EXPECT_EQ(a->Xml(), L"<a><c/><b/></a>");
}

TEST(XmlDomTest, RefusesAppendsThatBreakTheTree) {
    XmlPtr<XmlDocument> document = Parse(L"<a><b/></a>");
    XmlPtr<XmlElement> a = document->DocumentElement();
    XmlPtr<XmlNode> b = a->ChildNodes().at(0);
    XmlPtr<XmlElement> loose = document->CreateElement(L"loose");
    // The document from Parse is a temporary and is gone after this statement; the node's handle
    // keeps the tree it sits in.
    XmlPtr<XmlNode> comment = Parse(L"<x><!--c--></x>")->DocumentElement()->ChildNodes().at(0);
    XmlPtr<XmlNode> text = Parse(L"<x>t</x>")->DocumentElement()->ChildNodes().at(0);
    XmlPtr<XmlNode> declaration = document->CreateProcessingInstruction(L"xml", L"version=\"1.0\"");

    // The two results differ by cause: E_INVALIDARG where the child does not fit the place, and
    // E_FAIL where the parent can have no children at all.
    struct Case {
        const char* what;
        XmlNode* parent;
        XmlNode* child;
        HRESULT result;
    } const cases[] = {
        {"no child", a.get(), nullptr, E_INVALIDARG},
        {"itself", a.get(), a.get(), E_INVALIDARG},
        {"its ancestor", b.get(), a.get(), E_INVALIDARG},
        {"a document", a.get(), document.get(), E_INVALIDARG},
        {"a second root", document.get(), loose.get(), E_INVALIDARG},
        {"text under the document", document.get(), text.get(), E_INVALIDARG},
        {"declaration not first", document.get(), declaration.get(), E_INVALIDARG},
        {"declaration in an element", a.get(), declaration.get(), E_INVALIDARG},
        {"under a comment", comment.get(), loose.get(), E_FAIL},
        {"under text", text.get(), loose.get(), E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parent->AppendChild(c.child), c.result) << c.what;
    // Checked after the whole loop, so a refused append that had still unlinked or inserted a node
    // would show here.
    EXPECT_EQ(document->Xml(), L"<a><b/></a>\n");
    // A comment may go after the root.
    EXPECT_EQ(document->AppendChild(comment.get()), S_OK);
    EXPECT_EQ(document->Xml(), L"<a><b/></a>\n<!--c-->\n");
}

TEST(XmlDomTest, SettingTextContentKeepsTheFormerChildrenAlive) {
    XmlPtr<XmlDocument> document = Parse(L"<a><b>x</b><c/></a>");
    XmlPtr<XmlElement> a = document->DocumentElement();
    XmlPtr<XmlNode> b = a->ChildNodes().at(0);
    // The old children are detached and not destroyed while a handle refers to them: b keeps its
    // own text and can be appended again further down.
    ASSERT_EQ(a->SetTextContent(L"plain"), S_OK);
    EXPECT_EQ(a->Xml(), L"<a>plain</a>");
    EXPECT_EQ(b->Xml(), L"<b>x</b>");
    ASSERT_EQ(a->SetTextContent(L""), S_OK);
    // Empty text removes the children without putting an empty text node in their place.
    EXPECT_TRUE(a->ChildNodes().empty());
    ASSERT_EQ(a->AppendChild(b.get()), S_OK);
    EXPECT_EQ(document->Xml(), L"<a><b>x</b></a>\n");
    // Character data cannot stand directly under a document, so this is a failure and not a way of
    // clearing it.
    EXPECT_EQ(document->SetTextContent(L"x"), E_FAIL);
}

// ---- saving ----------------------------------------------------------------------------

XmlPtr<XmlDocument> SmallSchema(const std::wstring& language) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    // The declaration goes in before the root; the other way round the append would be refused.
    document->AppendChild(document->CreateProcessingInstruction(L"xml", L"version=\"1.0\"").get());
    XmlPtr<XmlElement> root = document->CreateElement(L"Features");
    document->AppendChild(root.get());
    root->SetAttribute(L"Language", language);
    return document;
}

TEST(XmlDomTest, SavesUtf8WithTheDeclarationAsked) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    ASSERT_EQ(SmallSchema(L"caf\u00e9")->Save(file.wstring()), S_OK);
    // The declaration names no encoding, so the file is UTF-8 and the last letter of the name
    // takes two bytes, C3 A9. No encoding is added to the declaration either.
    EXPECT_EQ(ReadBytes(file), "<?xml version=\"1.0\"?>\n<Features Language=\"caf\xc3\xa9\"/>\n");
    EXPECT_EQ(folder.EntryCount(), 1u);

    XmlPtr<XmlDocument> reread = XmlDocument::Create();
    ASSERT_EQ(reread->Load(file.wstring()), S_OK);
    EXPECT_EQ(reread->DocumentElement()->GetAttribute(L"Language"), L"caf\u00e9");

    // Without the declaration none is written.
    XmlPtr<XmlDocument> bare = Parse(L"<r/>");
    ASSERT_EQ(bare->Save(file.wstring()), S_OK);
    // Saving over the longer file from before leaves none of its bytes behind.
    EXPECT_EQ(ReadBytes(file), "<r/>\n");
}

TEST(XmlDomTest, SavingReplacesTheFileAndKeepsItsPermissions) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    WriteBytes(file, "old");
    // This is mode 0640. A file freshly created for the save would get other bits from the usual
    // umask, so keeping them takes a step of its own.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(SmallSchema(L"ENU")->Save(file.wstring()), S_OK);
    EXPECT_EQ(ReadBytes(file).substr(0, 5), "<?xml");
    // The mask leaves the nine read, write and execute bits and ignores set-id and sticky bits.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST(XmlDomTest, AFailedWriteLeavesTheOldFileByteForByte) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    const std::string old = "<?xml version=\"1.0\"?>\n<Features Language=\"old\"/>\n";
    WriteBytes(file, old);

    // Files may not grow beyond 16 bytes: the write of the new text fails
    // with "file too large", whoever runs the test.
    XmlPtr<XmlDocument> document = SmallSchema(std::wstring(200, L'x'));
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write goes past the limit. Ignored, it lets the
    // write fail with EFBIG, which is the failure wanted here.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The soft limit alone is lowered. The hard limit stays as it was, so an ordinary user may
    // raise the soft one again afterwards.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // No assertion stands between setting the limit and restoring it: leaving the test early would
    // keep 16 bytes as the limit for the rest of the run.
    HRESULT result = document->Save(file.wstring());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(FAILED(result));
    // The old bytes survive a write that failed part of the way, so the new text must not go into
    // the file directly.
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(folder.EntryCount(), 1u); // no temporary file left behind
}

TEST(XmlDomTest, ASaveIntoAReadOnlyFolderLeavesTheOldFile) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    WriteBytes(file, "old bytes");
    // Read and execute permission still allow the folder to be listed and entered, but no file can
    // be created in it. TempFolder gives the permission back when it cleans up.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not bound by permission bits, so the refusal could not be provoked.
    if (access(folder.path().c_str(), W_OK) == 0)
        GTEST_SKIP() << "the folder stays writable for this user (root)";
    EXPECT_EQ(SmallSchema(L"ENU")->Save(file.wstring()), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(file), "old bytes");
}

TEST(XmlDomTest, AReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    WriteBytes(file, "old bytes");
    // The folder remains writable, so renaming a new file over this one would succeed whatever its
    // permissions are. The refusal therefore has to come from looking at the file itself.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    if (access(file.c_str(), W_OK) == 0)
        GTEST_SKIP() << "the file stays writable for this user (root)";
    EXPECT_EQ(SmallSchema(L"ENU")->Save(file.wstring()), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(file), "old bytes");
    EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST(XmlDomTest, SaveFailuresAnswerTheSystemsCode) {
    TempFolder folder;
    fs::path notAFolder = folder.path() / "file";
    WriteBytes(notAFolder, "x");
    fs::create_directory(folder.path() / "folder");
    XmlPtr<XmlDocument> document = SmallSchema(L"ENU");
    EXPECT_EQ(document->Save(L""), E_INVALIDARG);
    // A NUL would cut the name short, a lone surrogate become another
    // character: such paths name no file, and nothing is written.
    const std::wstring cut =
        (folder.path() / "cut.xml").wstring() + std::wstring(1, L'\0') + L".bak";
    const std::wstring surrogate = (folder.path() / "half").wstring() + L"\xD800.xml";
    for (const std::wstring& bad : {cut, surrogate}) {
        // Saving refuses such a path as a bad argument, whereas loading reports it through
        // ParseError as a file that could not be loaded.
        EXPECT_EQ(document->Save(bad), E_INVALIDARG);
        XmlPtr<XmlDocument> reader = XmlDocument::Create();
        EXPECT_EQ(reader->Load(bad), S_FALSE);
        EXPECT_EQ(kvoc::XmlParseErrorNumber(reader->ParseError().code), XML_IO_LOAD_ERROR);
    }
    // This is the name that would be left if the path were cut at the null character.
    EXPECT_FALSE(fs::exists(folder.path() / "cut.xml"));
    // The system's error comes back as a failure code of facility 7, so callers can tell a missing
    // folder from other causes.
    EXPECT_EQ(document->Save((folder.path() / "missing" / "schema.xml").wstring()),
              MakeFailure(7, kvoc::ErrorCodeFromErrno(ENOENT)));
    // Here a plain file stands where the path needs a folder, and in the next call the target is
    // itself a folder. Both must remain as they were.
    EXPECT_TRUE(FAILED(document->Save((notAFolder / "schema.xml").wstring())));
    EXPECT_TRUE(FAILED(document->Save((folder.path() / "folder").wstring())));
    EXPECT_EQ(ReadBytes(notAFolder), "x");
    EXPECT_TRUE(fs::is_directory(folder.path() / "folder"));
}

TEST(XmlDomTest, SavingThroughALinkReplacesTheFileItNames) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    fs::path link = folder.path() / "link.xml";
    WriteBytes(file, "old");
    fs::create_symlink(file, link);
    // Replacing the name as given would put a regular file in place of the link and leave the old
    // content in schema.xml. The link has to be followed first.
    ASSERT_EQ(SmallSchema(L"ENU")->Save(link.wstring()), S_OK);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(file).substr(0, 5), "<?xml");
}

// ---- what is written reads back ---------------------------------------------------

// A declaration's value is escaped as every attribute value is: "<" or "&"
// written as they stand would make a text that no parser reads.
TEST(XmlDomTest, NamespaceDeclarationValuesAreEscaped) {
    // In the third case tab, line break and carriage return come from character references in the
    // value itself and stay what they are. In the last one the line break comes out of an entity
    // and reads as a space.
    struct Case {
        const wchar_t* text;
        const wchar_t* name;  // of the declaration on the innermost element
        const wchar_t* value; // its value
    } const cases[] = {
        {L"<r xmlns=\"&lt;\"/>", L"xmlns", L"<"},
        {L"<r xmlns:p=\"a&amp;b&quot;c&gt;\"/>", L"xmlns:p", L"a&b\"c>"},
        {L"<r><e xmlns=\"x&#9;y&#10;z&#13;\"/></r>", L"xmlns", L"x\ty\nz\r"},
        {L"<!DOCTYPE r [<!ENTITY u \"urn:&#10;a\">]><r><e xmlns:q=\"&u;&amp;\"/></r>", L"xmlns:q",
         L"urn: a&"},
    };
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> document = Parse(c.text);
        XmlPtr<XmlElement> e = document->DocumentElement();
        // The declaration sits on the root or on its single child, so the innermost element is the
        // one to look at.
        if (!e->ChildNodes().empty())
            e = Element(e->ChildNodes().at(0));
        EXPECT_EQ(e->GetAttribute(c.name), std::wstring(c.value)) << c.text;
        // Document and element take different forms when written: the document's text keeps the
        // entity declarations and the element's does not. Both have to read back to the same
        // value.
        for (const std::wstring& written : {document->Xml(), e->Xml()}) {
            XmlPtr<XmlDocument> reread = XmlDocument::Create();
            ASSERT_EQ(reread->LoadXml(written), S_OK) << c.text << " as " << written.size();
            XmlPtr<XmlElement> again = reread->DocumentElement();
            if (!again->ChildNodes().empty())
                again = Element(again->ChildNodes().at(0));
            EXPECT_EQ(again->GetAttribute(c.name), std::wstring(c.value)) << c.text;
        }
    }
    // An entity first referenced in a declaration reads in text content too.
    EXPECT_EQ(Parse(L"<!DOCTYPE d [<!ENTITY e \"x\">]><r><r xmlns=\"&e;\"/>&e;</r>")->TextContent(),
              L"x");
    XmlPtr<XmlDocument> built = XmlDocument::Create();
    // A namespace given by a call is not escaped by its caller, so the writer has to do it for all
    // three of these characters.
    XmlPtr<XmlElement> root = built->CreateElementNS(L"<&\"", L"p:r");
    ASSERT_TRUE(root);
    ASSERT_EQ(built->AppendChild(root.get()), S_OK);
    XmlPtr<XmlDocument> reread = XmlDocument::Create();
    ASSERT_EQ(reread->LoadXml(built->Xml()), S_OK);
    EXPECT_EQ(reread->DocumentElement()->GetAttribute(L"xmlns:p"), L"<&\"");
}

// An entity's white space reads as one space per character in an attribute
// value, as a parser that substitutes entities gives it; a character
// reference written in the value itself stays the character it names.
TEST(XmlDomTest, AttributeValuesNormaliseTheWhiteSpaceOfEntities) {
    // In the fifth case "&#38;#10;" becomes "&#10;" when e is declared and is resolved where e is
    // used, so it stays a line break. The tab of entity i was resolved in its declaration and
    // turns into a space. The result is bracket, space, line break, bracket.
    struct Case {
        const wchar_t* entities;
        const wchar_t* value; // as written
        const wchar_t* read;
    } const cases[] = {
        {L"<!ENTITY e \"&#10;\">", L"x&e;y", L"x y"},
        {L"<!ENTITY e \"&#9;\">", L"x&e;y", L"x y"},
        {L"<!ENTITY e \"a\nb\">", L"x&e;y", L"xa by"},
        {L"<!ENTITY e \"&#13;&#10;\">", L"x&e;y", L"x  y"},
        {L"<!ENTITY i \"&#9;\"><!ENTITY e \"[&i;&#38;#10;]\">", L"&e;", L"[ \n]"},
        {L"<!ENTITY e \"&#38;lt;&#38;amp;\">", L"&e;&#10;", L"<&\n"},
    };
    for (const Case& c : cases) {
        std::wstring text = std::wstring(L"<!DOCTYPE doc [") + c.entities + L"]><doc a=\"" +
                            c.value + L"\"><e/></doc>";
        XmlPtr<XmlDocument> document = Parse(text);
        XmlPtr<XmlElement> doc = document->DocumentElement();
        EXPECT_EQ(doc->GetAttribute(L"a"), std::wstring(c.read)) << text;
        // GetAttribute and the list from Attributes must agree on the value.
        EXPECT_EQ(doc->Attributes().at(0).value, c.read) << text;
        XmlPtr<XmlNode> clone = doc->CloneNode(false);
        EXPECT_EQ(clone->GetAttribute(L"a"), std::wstring(c.read)) << text;
        // The element's own text and a copy elsewhere carry the value read.
        XmlPtr<XmlDocument> alone = Parse(doc->Xml());
        EXPECT_EQ(alone->DocumentElement()->GetAttribute(L"a"), std::wstring(c.read)) << text;
        XmlPtr<XmlDocument> other = XmlDocument::Create();
        // The other document lacks the entities, so the appended copy has to carry the finished
        // value. Its line breaks must be written in a form that is not normalised a second time.
        ASSERT_EQ(other->AppendChild(doc.get()), S_OK);
        EXPECT_EQ(other->DocumentElement()->GetAttribute(L"a"), std::wstring(c.read)) << text;
        // The document's own text keeps the reference and reads the same.
        EXPECT_EQ(Parse(document->Xml())->DocumentElement()->GetAttribute(L"a"),
                  std::wstring(c.read))
            << text;
    }
}

TEST(XmlDomTest, CommentsAndInstructionsRefuseTextThatWouldEndThem) {
    XmlPtr<XmlDocument> document = Parse(L"<r><!--c--><?t d?></r>");
    std::vector<XmlPtr<XmlNode>> children = document->DocumentElement()->ChildNodes();
    // Plain pointers, kept valid by the handles in children. They are not used after that vector
    // is filled anew from the second document.
    XmlNode* comment = children.at(0).get();
    XmlNode* instruction = children.at(1).get();
    // A comment may not hold two hyphens in a row, nor end with one: "a-" would be written as
    // "<!--a--->".
    for (const wchar_t* bad : {L"a--b", L"a-", L"-", L"--"})
        EXPECT_EQ(comment->SetTextContent(bad), E_INVALIDARG) << bad;
    EXPECT_EQ(instruction->SetTextContent(L"a?>b"), E_INVALIDARG);
    EXPECT_EQ(instruction->SetTextContent(L"?>"), E_INVALIDARG);
    EXPECT_EQ(document->Xml(), L"<r><!--c--><?t d?></r>\n");
    EXPECT_EQ(comment->SetTextContent(L"-a - b"), S_OK);
    EXPECT_EQ(instruction->SetTextContent(L"a ? > b?"), S_OK);
    XmlPtr<XmlDocument> reread = Parse(document->Xml());
    children = reread->DocumentElement()->ChildNodes();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->Value(), L"-a - b");
    EXPECT_EQ(children[1]->Value(), L"a ? > b?");
}

XmlPtr<XmlDocument> DeclaredDocument(const std::wstring& declaration, const std::wstring& text,
                                     const std::wstring& comment) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    // The declaration text is passed in whole, so that a case can name an encoding in its own
    // spelling and quotes.
    document->AppendChild(document->CreateProcessingInstruction(L"xml", declaration).get());
    XmlPtr<XmlElement> root = document->CreateElement(L"r");
    document->AppendChild(root.get());
    root->SetAttribute(L"a", text);
    XmlPtr<XmlElement> child = document->CreateElement(L"t");
    root->AppendChild(child.get());
    child->SetTextContent(text);
    // The comment is obtained by parsing a scratch document and appending its node, which copies
    // it over. The text passed in therefore has to be valid inside a comment.
    XmlPtr<XmlDocument> scratch = Parse(L"<x><!--" + comment + L"--></x>");
    root->AppendChild(scratch->DocumentElement()->ChildNodes().at(0).get());
    return document;
}

TEST(XmlDomTest, SavesInTheEncodingItsDeclarationNames) {
    TempFolder folder;
    fs::path file = folder.path() / "schema.xml";
    // Three characters of different reach: the first fits Latin-1, the second does not, and the
    // third needs a surrogate pair in UTF-16.
    const std::wstring text = L"caf\u00e9 \u03a9 \U0001F600";
    struct Case {
        const wchar_t* declaration;
        const char* starts; // the bytes the file starts with
    } const cases[] = {
        {L"version=\"1.0\" encoding=\"ISO-8859-1\"", "<?xml"},
        {L"version=\"1.0\" encoding='UTF-16'", "\xff\xfe<\0"},
        {L"version=\"1.0\" encoding=\"utf-8\"", "<?xml"},
        {L"version=\"1.0\"", "<?xml"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(DeclaredDocument(c.declaration, text, L"c\u00e9")->Save(file.wstring()), S_OK)
            << c.declaration;
        std::string bytes = ReadBytes(file);
        // The UTF-16 start holds a null byte, so its length is given as 4: two bytes of byte order
        // mark, then "<" and 0. The view is used just to recognise that case.
        std::string starts(c.starts, std::string_view(c.starts).starts_with("\xff") ? 4 : 5);
        EXPECT_EQ(bytes.substr(0, starts.size()), starts) << c.declaration;
        XmlPtr<XmlDocument> reread = XmlDocument::Create();
        ASSERT_EQ(reread->Load(file.wstring()), S_OK) << c.declaration;
        XmlPtr<XmlElement> root = reread->DocumentElement();
        // Values match in Latin-1 too, because a character outside the encoding is written as a
        // character reference in attributes and text.
        EXPECT_EQ(root->GetAttribute(L"a"), text) << c.declaration;
        EXPECT_EQ(root->ChildNodes().at(0)->TextContent(), text) << c.declaration;
        EXPECT_EQ(root->ChildNodes().at(1)->Value(), L"c\u00e9") << c.declaration;
    }
    // In Latin-1 "é" is one byte; "Ω" in text is a character reference.
    ASSERT_EQ(DeclaredDocument(cases[0].declaration, text, L"c")->Save(file.wstring()), S_OK);
    EXPECT_NE(ReadBytes(file).find("caf\xe9 &#"), std::string::npos);

    // No reference can stand in a comment, and no bytes for an unknown name.
    WriteBytes(file, "old");
    EXPECT_EQ(DeclaredDocument(cases[0].declaration, L"x", L"\u03a9")->Save(file.wstring()),
              E_INVALIDARG);
    EXPECT_EQ(DeclaredDocument(L"version=\"1.0\" encoding=\"no-such-encoding\"", L"x", L"c")
                  ->Save(file.wstring()),
              E_INVALIDARG);
    // Both refusals left the file alone, so an encoding problem is noticed before the old content
    // is replaced.
    EXPECT_EQ(ReadBytes(file), "old");
}

// ---- characters a document cannot hold ------------------------------------------------

TEST(XmlDomTest, RefusesTheNulCharacterWithItsLine) {
    struct Case {
        // The lengths are spelled out because a literal would end at its first null: 5 characters
        // up to the line break, the null and 5 more make 11 in the first case.
        std::string bytes;
        long line;
    } const cases[] = {
        {std::string("<r/>\n\0<junk", 11), 2},
        {std::string("<r>\nab\0c</r>", 12), 2},
        {std::string("<r/>\n\n\n\0", 8), 4},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::wstring text = kvoc::FromUtf8(c.bytes);
        // The same text again as UTF-16 in little-endian order: the byte order mark, then a zero
        // byte after each character. This holds because the cases are plain ASCII.
        std::string utf16 = "\xff\xfe";
        for (wchar_t ch : text)
            utf16 += {static_cast<char>(ch), '\0'};
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        std::vector<HRESULT> results = {document->LoadXml(text)};
        // ParseError is copied at once, since the next load on this document overwrites it.
        std::vector<kvoc::XmlParseError> errors = {document->ParseError()};
        // Together with the text above, this gives three ways in: a string, a UTF-8 file and a
        // UTF-16 file. In UTF-16 a zero byte is part of ordinary characters, so the null has to be
        // recognised after decoding.
        for (const std::string& bytes : {c.bytes, utf16}) {
            WriteBytes(folder.path() / "nul.xml", bytes);
            results.push_back(document->Load((folder.path() / "nul.xml").wstring()));
            errors.push_back(document->ParseError());
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i], S_FALSE) << c.line << " / " << i;
            EXPECT_EQ(kvoc::XmlParseErrorNumber(errors[i].code), XML_ERR_INVALID_CHAR)
                << c.line << " / " << i;
            EXPECT_EQ(errors[i].line, c.line) << i;
        }
        EXPECT_FALSE(document->DocumentElement());
    }
}

TEST(XmlDomTest, ATextRefusesCodesWithoutACharacter) {
    // The first two are surrogates, which stand for no character alone, and the third lies just
    // past the last code point. It fits because wchar_t has 32 bits on Linux.
    for (wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                        static_cast<wchar_t>(0x110000)}) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        std::wstring text = L"<r>\n  <a v='x" + std::wstring(1, bad) + L"'/></r>";
        EXPECT_EQ(document->LoadXml(text), S_FALSE) << static_cast<unsigned>(bad);
        EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_ERR_INVALID_CHAR);
        EXPECT_EQ(document->ParseError().line, 2);
        // Nine characters precede the bad one on its line: two spaces, "<a", a space, "v=", the
        // quote and the x. Positions count from 1, hence 10.
        EXPECT_EQ(document->ParseError().position, 10);
    }
    // U+10FFFD lies inside the permitted range, which ends at U+10FFFF, so the check does not cut
    // off too early.
    EXPECT_EQ(Parse(L"<r>\U0010FFFD</r>")->DocumentElement()->TextContent(), L"\U0010FFFD");
}

// libxml2 2.9 checks the attributes of a tag for duplicates in quadratic
// time: a few megabytes of one element would hold the thread for minutes.
TEST(XmlDomTest, RefusesAnElementOfThousandsOfAttributes) {
    // Numbers the names from 0, giving " a0='u' a1='u'" and so on. They are all distinct, so a
    // refusal cannot come from a duplicate attribute. With "xmlns:p" the same helper makes
    // namespace declarations.
    auto attributes = [](const wchar_t* prefix, int count) {
        std::wstring text;
        for (int i = 0; i < count; ++i)
            text += std::wstring(L" ") + prefix + std::to_wstring(i) + L"='u'";
        return text;
    };
    struct Case {
        std::wstring text;
        long line; // of the refusal; 0: read
    } const cases[] = {
        {L"<r" + attributes(L"a", 5000) + L"/>", 0},
        {L"<r" + attributes(L"xmlns:p", 5000) + L"/>", 0},
        {L"<r>\n<e" + attributes(L"a", 20000) + L"/></r>", 2},
        {L"<r>\n<e" + attributes(L"xmlns:p", 20000) + L"/></r>", 2},
        // An entity's tags are counted where it is declared.
        {L"<!DOCTYPE r [<!ENTITY e \"<e" + attributes(L"a", 20000) + L"/>\">]>\n<r>&e;</r>", 1},
        {L"<!DOCTYPE r [<!ENTITY e \"<e" + attributes(L"a", 5000) + L"/>\">]>\n<r>&e;</r>", 0},
    };
    for (const Case& c : cases) {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        HRESULT result = document->LoadXml(c.text);
        if (!c.line) {
            // The text runs to many thousands of characters, so the message shows its first 40.
            EXPECT_EQ(result, S_OK) << c.text.substr(0, 40) << document->ParseError().code;
            continue;
        }
        EXPECT_EQ(result, S_FALSE) << c.text.substr(0, 40);
        // The text is well-formed, so the number is that of a parse stopped on purpose and not of
        // a syntax error.
        EXPECT_EQ(kvoc::XmlParseErrorNumber(document->ParseError().code), XML_ERR_USER_STOP)
            << c.text.substr(0, 40);
        EXPECT_EQ(document->ParseError().line, c.line) << c.text.substr(0, 40);
    }
}

} // namespace
