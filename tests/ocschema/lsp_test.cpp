// The language server driven over string streams, as an editor drives it:
// the diagnostics of examples/mistakes.xml at their places, a change that
// mends one, hover, go to definition, completion, the outline, the
// protocol's life cycle, and malformed input.
#include "schemafile/diagnostic_rules.h"
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/lsp_schema_index.h"
#include "tools/ocschema/lsp_server.h"
#include "tools/ocschema/lsp_transport.h"
#include "tools/ocschema/schema_layout.h"
#include "tools/ocschema/session.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>
#include <utility>

namespace kvoc::ocschema::test {
namespace {

using nlohmann::json;

// The length counts the bytes of the dumped body, not its characters, so text outside ASCII is
// framed right. Nothing follows the body: the next message's header starts at the very next byte,
// which lets callers simply join frames.
std::string Frame(const json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The messages the server wrote, read back from their framing.
std::vector<json> Unframed(const std::string& output) {
    // Walks the output frame by frame, with at on the first byte of the next header. For the body
    // {} the header is 17 bytes long, so blank is 17, the body starts at 21 and at moves on to 23.
    std::vector<json> messages;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t blank = output.find("\r\n\r\n", at);
        // The ASSERT macros need a function that returns void, so the failure is recorded with
        // EXPECT and the loop is left by hand. Going on would compute offsets from npos.
        EXPECT_NE(blank, std::string::npos) << output.substr(at);
        if (blank == std::string::npos)
            break;
        const std::string header = output.substr(at, blank - at);
        EXPECT_EQ(header.rfind("Content-Length: ", 0), 0U) << header;
        // "Content-Length: " is 16 characters long, so the number starts at offset 16. If no
        // digits stand there, stoul throws and the test fails.
        const std::size_t length = std::stoul(header.substr(16));
        // Where fewer than length bytes are left, substr gives a shorter text and the parse of the
        // cut body throws, so a length that is too large shows up as a failed test.
        messages.push_back(json::parse(output.substr(blank + 4, length)));
        at = blank + 4 + length;
    }
    return messages;
}

// The id comes back in the answer, and Response finds the answer by it, so ids must differ within
// one batch. They may be used again in a later batch.
json Request(int id, const std::string& method, const json& params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

// Without an id the message is a notification, to which JSON-RPC gives no response. Tests see its
// effect through published diagnostics or the server's status.
json Notification(const std::string& method, const json& params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

// Open, Change and At all name this one document, so a test's requests refer to the text it last
// sent. The text itself travels in the messages.
const std::string kUri = "file:///work/schemas/mistakes.xml";

json Open(const std::string& text, int version = 1) {
    return Notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", kUri}, {"languageId", "xml"}, {"version", version}, {"text", text}}}});
}

// The change has no range, which in the protocol means that text replaces the whole document. The
// json::array call makes the list explicit instead of leaving it to how nested braces are read.
json Change(const std::string& text, int version) {
    return Notification("textDocument/didChange",
                        {{"textDocument", {{"uri", kUri}, {"version", version}}},
                         {"contentChanges", json::array({{{"text", text}}})}});
}

// The zero-based line and character of the first occurrence of what in
// text (plus skip bytes), for an ASCII text.
json PositionOf(const std::string& text, const std::string& what, std::size_t skip = 0) {
    // The first occurrence counts, so what must hold enough of its surroundings to pick the right
    // place. That is why callers search for "Override name=" or "Property name=" where the bare
    // name occurs more than once.
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    const std::size_t offset = at + skip;
    const auto line = std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n');
    const std::size_t lineStart = text.rfind('\n', offset - 1);
    // With no line break before it the place is on the first line, where the character is the
    // offset itself.
    const std::size_t character = lineStart == std::string::npos ? offset : offset - lineStart - 1;
    return {{"line", line}, {"character", character}};
}

// Builds the requests that ask about a place: hover, definition and completion share this shape of
// params.
json At(int id, const std::string& method, const json& position) {
    return Request(id, method, {{"textDocument", {{"uri", kUri}}}, {"position", position}});
}

// A server in a session, fed a batch of input at a time; its state lasts
// from batch to batch, as it would between an editor's messages.
class LspTest : public ::testing::Test {
protected:
    // All messages are joined into one input, so the later ones are already waiting while the
    // server handles the first. Tests that need an answer before the next step call Send again.
    std::vector<json> Send(const std::vector<json>& messages) {
        std::string input;
        for (const json& message : messages)
            input += Frame(message);
        return SendRaw(input);
    }
    // Streams and transport are new for each batch, while server_ and its open documents stay.
    // Serve returns at the end of the input or at exit, and status_ keeps only the result of the
    // latest batch.
    std::vector<json> SendRaw(const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        LspTransport transport(in, out);
        status_ = server_->Serve(transport);
        return Unframed(out.str());
    }
    // Returns a single message, the answer to the request, as the notification gets none. A test
    // that puts another server in server_ has to do so before this call, since the new server has
    // not been initialized.
    std::vector<json> Initialize() {
        return Send({Request(1, "initialize", {{"capabilities", json::object()}}),
                     Notification("initialized")});
    }

    // Members are built in the order of their declaration, so session_ must stand before server_,
    // which is constructed with it. It is also destroyed after it.
    Session session_;
    // Held by pointer so that a test can put a server with other options, such as a formatter, in
    // its place.
    std::unique_ptr<LspServer> server_ = std::make_unique<LspServer>(session_);
    // Starts at a value that is neither of the two the tests expect of Serve, 0 after a shutdown
    // and 1 without, so a status that was not set cannot pass for a result.
    int status_ = -1;
};

// The pointer goes into messages and is good only while that vector lives, so callers keep the
// result of Send in a variable. It is null when no message has the id, which tests assert against
// before using it.
const json* Response(const std::vector<json>& messages, int id) {
    const auto found = std::ranges::find_if(messages, [&](const json& message) {
        // The key is looked for first because operator[] on a const json must not be given a
        // missing key, and notifications from the server have no id.
        return message.contains("id") && message["id"] == id;
    });
    return found == messages.end() ? nullptr : &*found;
}

// Keeps the order of publication and returns only the params. Responses have no method, so value
// gives the empty default for them and they are passed over.
std::vector<json> Published(const std::vector<json>& messages) {
    std::vector<json> published;
    for (const json& message : messages) {
        if (message.value("method", "") == "textDocument/publishDiagnostics")
            published.push_back(message["params"]);
    }
    return published;
}

// Each diagnostic as (code, line, character, severity).
using Placed = std::tuple<std::string, int, int, int>;
// A set forgets order and repeats, so it tells which places are reported but not how often. Tests
// that care about the number compare the size of the array as well. A code that is not a string
// makes the conversion throw.
std::set<Placed> PlacesOf(const json& diagnostics) {
    std::set<Placed> places;
    for (const json& item : diagnostics)
        places.emplace(item["code"], item["range"]["start"]["line"],
                       item["range"]["start"]["character"], item["severity"]);
    return places;
}

// The planted mistakes of examples/mistakes.xml, as check reports them.
const std::set<Placed> kPlanted = {
    {"OC301", 9, 10, 2},  // primitivetype "OcMaterial"
    {"OC204", 10, 10, 2}, // readOnly="Maybe"
    {"OC202", 11, 10, 2}, // colour="blue"
    {"OC505", 20, 10, 1}, // the Override's default outside the range
    {"OC201", 24, 4, 2},  // <Comment>
    {"OC202", 26, 2, 2},  // colour="red"
};

TEST_F(LspTest, InitializeAnswersTheCapabilities) {
    const std::vector<json> messages = Initialize();
    ASSERT_EQ(messages.size(), 1U);
    const json& capabilities = messages[0]["result"]["capabilities"];
    // In the protocol 1 means full synchronization: each change carries the whole text, which is
    // the form that Change sends.
    EXPECT_EQ(capabilities["textDocumentSync"]["change"], 1);
    EXPECT_EQ(capabilities["textDocumentSync"]["openClose"], true);
    EXPECT_EQ(capabilities["textDocumentSync"]["save"], true);
    EXPECT_EQ(capabilities["hoverProvider"], true);
    EXPECT_EQ(capabilities["definitionProvider"], true);
    EXPECT_EQ(capabilities["documentSymbolProvider"], true);
    EXPECT_EQ(capabilities["completionProvider"]["triggerCharacters"], json::array({"\"", " "}));
    // The default server has no formatter, so it must not offer formatting. The tests that hook
    // one in expect the opposite.
    EXPECT_FALSE(capabilities.contains("documentFormattingProvider"));
}

// One session from open to exit, in which the steps build on each other: the requests after the
// change take their positions from mended, since that is the text the server then holds.
TEST_F(LspTest, AnEditorSessionOverTheExampleOfMistakes) {
    const std::string text = ReadFile(Example("mistakes.xml"));
    Initialize();

    // Every planted mistake, with its code at its place, and exactly what
    // check's load of the same file reports.
    std::vector<json> published = Published(Send({Open(text)}));
    ASSERT_EQ(published.size(), 1U);
    EXPECT_EQ(published[0]["uri"], kUri);
    EXPECT_EQ(published[0]["version"], 1);
    EXPECT_EQ(PlacesOf(published[0]["diagnostics"]), kPlanted);
    // The notes are not diagnostics of their own but their item's related
    // information.
    const LoadedSchema checked = session_.Load(Example("mistakes.xml"));
    // Both lists point into the diagnostics of checked, which therefore has to live until the
    // comparison is done. Each list keeps the order in which the load reported its entries.
    std::vector<const kvoc::SchemaDiagnostic*> items;
    std::vector<const kvoc::SchemaDiagnostic*> notes;
    for (const kvoc::SchemaDiagnostic& diagnostic : checked.diagnostics.Items())
        (diagnostic.severity == kvoc::DiagnosticSeverity::Note ? notes : items)
            .push_back(&diagnostic);
    ASSERT_EQ(published[0]["diagnostics"].size(), items.size());
    // Counts on across the items and is not reset for each, so the notes have to turn up under the
    // items in the very order of the load. The check after the loop shows that none was left out.
    std::size_t related = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const json& item = published[0]["diagnostics"][i];
        EXPECT_EQ(item["message"], U8(items[i]->message));
        EXPECT_EQ(item["source"], "ocschema");
        EXPECT_EQ(item["range"]["start"]["line"], items[i]->line - 1);
        if (item.contains("relatedInformation")) {
            for (const json& place : item["relatedInformation"]) {
                // Stops the test before notes is indexed past its end when more related places are
                // published than the load gave notes.
                ASSERT_LT(related, notes.size());
                EXPECT_EQ(place["message"], U8(notes[related]->message));
                EXPECT_EQ(place["location"]["range"]["start"]["line"], notes[related]->line - 1);
                ++related;
            }
        }
    }
    EXPECT_EQ(related, notes.size());

    // Mending readOnly="Maybe" takes its diagnostic away, and only it.
    std::string mended = text;
    // The 16 characters are the whole of readOnly="Maybe" with its quotes. The new text has no
    // line break, so the diagnostics on other lines keep their places.
    mended.replace(mended.find("readOnly=\"Maybe\""), 16, "readOnly=\"Yes\"");
    published = Published(Send({Change(mended, 2)}));
    ASSERT_EQ(published.size(), 1U);
    EXPECT_EQ(published[0]["version"], 2);
    std::set<Placed> expected = kPlanted;
    expected.erase({"OC204", 10, 10, 2});
    EXPECT_EQ(PlacesOf(published[0]["diagnostics"]), expected);

    // Hover over a property's name: its type and settings with who sets them.
    std::vector<json> answers =
        Send({At(2, "textDocument/hover", PositionOf(mended, "name=\"Diameter\"", 7)),
              At(3, "textDocument/hover", PositionOf(mended, "superclass=\"Pipe\"", 13))});
    ASSERT_NE(Response(answers, 2), nullptr);
    // The hover positions lie one character inside the value: name=" is 6 characters long, so a
    // skip of 7 is the second letter of Diameter, and superclass=" is 12 long, so 13 is the second
    // letter of Pipe.
    const std::string property = (*Response(answers, 2))["result"]["contents"]["value"];
    EXPECT_NE(property.find("OcNumericI4"), std::string::npos) << property;
    EXPECT_NE(property.find("| default | `50` | `Pipe` |"), std::string::npos) << property;
    EXPECT_NE(property.find("| range | `[10,600]` | `Pipe` |"), std::string::npos) << property;
    // Hover over a superclass: the class's chain, level and applies-to.
    ASSERT_NE(Response(answers, 3), nullptr);
    const std::string cls = (*Response(answers, 3))["result"]["contents"]["value"];
    EXPECT_NE(cls.find("level 0; applies to `KvDbLine`"), std::string::npos) << cls;

    // Go to definition: superclass to its Feature, Override to its Property.
    answers = Send(
        {At(4, "textDocument/definition", PositionOf(mended, "superclass=\"Pipe\"", 13)),
         At(5, "textDocument/definition", PositionOf(mended, "Override name=\"Diameter\"", 16))});
    ASSERT_NE(Response(answers, 4), nullptr);
    EXPECT_EQ((*Response(answers, 4))["result"]["uri"], kUri);
    // The target is the start of the name's value and not of its tag: a skip of 6 steps over
    // name=" to the P.
    EXPECT_EQ((*Response(answers, 4))["result"]["range"]["start"],
              PositionOf(mended, "name=\"Pipe\"", 6));
    ASSERT_NE(Response(answers, 5), nullptr);
    // A skip of 15 steps over Property name=" to the first letter. The request itself was placed
    // on the Override's name, so the answer has to lead from one element to the other.
    EXPECT_EQ((*Response(answers, 5))["result"]["range"]["start"],
              PositionOf(mended, "Property name=\"Diameter\"", 15));

    // Completing CopperPipe's superclass: the other classes.
    answers = Send(
        {At(6, "textDocument/completion", PositionOf(mended, "CopperPipe\" superclass=\"", 24))});
    ASSERT_NE(Response(answers, 6), nullptr);
    std::vector<std::string> labels;
    for (const json& item : (*Response(answers, 6))["result"])
        labels.push_back(item["label"]);
    // The cursor is right behind the opening quote, as CopperPipe" superclass=" is 24 characters
    // long. The comparison fixes the order too, and shows that the class is not offered as its own
    // superclass.
    EXPECT_EQ(labels, (std::vector<std::string>{"Pipe", "SteelPipe"}));

    // The outline: classes holding categories holding properties.
    answers =
        Send({Request(7, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})});
    ASSERT_NE(Response(answers, 7), nullptr);
    const json& symbols = (*Response(answers, 7))["result"];
    ASSERT_EQ(symbols.size(), 3U);
    EXPECT_EQ(symbols[0]["name"], "Pipe");
    // 5 is the protocol's symbol kind for a class.
    EXPECT_EQ(symbols[0]["kind"], 5);
    // Unlike a definition, which points at the name's value, the outline's range starts at the
    // opening bracket of the element.
    EXPECT_EQ(symbols[0]["range"]["start"], PositionOf(mended, "<Feature name=\"Pipe\""));
    ASSERT_EQ(symbols[0]["children"].size(), 1U);
    EXPECT_EQ(symbols[0]["children"][0]["name"], "General");
    std::vector<std::string> properties;
    for (const json& item : symbols[0]["children"][0]["children"])
        properties.push_back(item["name"]);
    EXPECT_EQ(properties, (std::vector<std::string>{"Diameter", "Material", "Pressure", "Medium"}));
    EXPECT_EQ(symbols[1]["children"][0]["children"][0]["detail"], "override");
    EXPECT_EQ(symbols[2]["name"], "CopperPipe");

    // Closing clears the document's diagnostics.
    published = Published(
        Send({Notification("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}})}));
    // Editors keep showing the last list published for a document, so closing must publish an
    // empty one and not just fall silent.
    ASSERT_EQ(published.size(), 1U);
    EXPECT_TRUE(published[0]["diagnostics"].empty());

    // The order matters: exit after shutdown ends with status 0, while exit alone gives 1.
    answers = Send({Request(8, "shutdown"), Notification("exit")});
    ASSERT_NE(Response(answers, 8), nullptr);
    EXPECT_TRUE((*Response(answers, 8))["result"].is_null());
    EXPECT_EQ(status_, 0);
}

// Depends on all four messages being in one Send. In separate batches each text would be the last
// one waiting and would be checked on its own.
TEST_F(LspTest, ABurstOfChangesIsCheckedForTheLastTextOnly) {
    const std::string text = ReadFile(Example("mistakes.xml"));
    std::string mended = text;
    // The 13 characters are colour="red" with the space before it. The colour="blue" elsewhere
    // stays, so one of the two OC202 entries must remain.
    mended.replace(mended.find(" colour=\"red\""), 13, "");
    Initialize();
    const std::vector<json> published =
        Published(Send({Open(text), Change(text + " ", 2), Change(text, 3), Change(mended, 4)}));
    ASSERT_EQ(published.size(), 1U);
    EXPECT_EQ(published[0]["version"], 4);
    std::set<Placed> expected = kPlanted;
    expected.erase({"OC202", 26, 2, 2});
    EXPECT_EQ(PlacesOf(published[0]["diagnostics"]), expected);
}

TEST_F(LspTest, CharactersAreCountedInUtf16CodeUnits) {
    // Before the tag on its line: a character outside the basic plane (two
    // code units, four bytes) and one inside it (one code unit, two bytes).
    const std::string text =
        Schema("<!-- \xF0\x9D\x84\x9E\xC3\xA9 --><Feature name=\"A\" kvrxclassrange=\"KvDbLine\" "
               "base=\"Yes\" colour=\"red\"/>\n");
    Initialize();
    const std::vector<json> published = Published(Send({Open(text)}));
    ASSERT_EQ(published.size(), 1U);
    // The character is 5 for the comment's opening and space, 2 for the first character, 1 for the
    // second and 4 for the space and closing, so 12. Counting bytes would give 15, and counting
    // code points 11.
    EXPECT_EQ(PlacesOf(published[0]["diagnostics"]), (std::set<Placed>{{"OC202", 2, 12, 2}}));
}

TEST_F(LspTest, ANoteIsTheRelatedPlaceOfTheItemBeforeIt) {
    // A repeated class name, with a note at the first class of that name.
    const std::string text =
        Schema("<Feature name=\"Pump\" kvrxclassrange=\"KvDbLine\" base=\"Yes\"/>\n"
               "<Feature name=\"PUMP\" kvrxclassrange=\"KvDbLine\" base=\"Yes\"/>\n");
    Initialize();
    const std::vector<json> published = Published(Send({Open(text)}));
    ASSERT_EQ(published.size(), 1U);
    const json& diagnostics = published[0]["diagnostics"];
    // The load gives an item and a note here, and only the item may count as a diagnostic.
    ASSERT_EQ(diagnostics.size(), 1U) << diagnostics;
    EXPECT_EQ(diagnostics[0]["code"], kvoc::RuleOf(kvoc::SchemaProblem::RepeatedClassName).code);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 3);
    ASSERT_EQ(diagnostics[0]["relatedInformation"].size(), 1U);
    const json& related = diagnostics[0]["relatedInformation"][0];
    EXPECT_EQ(related["location"]["uri"], kUri);
    EXPECT_EQ(related["location"]["range"]["start"], (json{{"line", 2}, {"character", 0}}));
    EXPECT_EQ(related["message"], "the first class of that name");
}

TEST_F(LspTest, ATextThatDoesNotParseGivesItsParseErrorAtItsPlace) {
    Initialize();
    const std::vector<json> published =
        Published(Send({Open("<Features>\n  <Feature name=\"A\"\n")}));
    ASSERT_EQ(published.size(), 1U);
    const json& diagnostics = published[0]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1U);
    EXPECT_EQ(diagnostics[0]["code"], kvoc::RuleOf(kvoc::SchemaProblem::ParseError).code);
    EXPECT_EQ(diagnostics[0]["severity"], 1);
    EXPECT_GE(diagnostics[0]["range"]["start"]["line"], 1);
}

TEST_F(LspTest, CompletionOffersWhatEachValueTakes) {
    const std::string text = Schema(
        "<Enums><Enum name=\"7\"><enumerator enumeratorId=\"A\" enumeratorInt=\"1\"/></Enum>"
        "</Enums>\n"
        "<Feature name=\"Base\" kvrxclassrange=\"KvDbLine\" base=\"Yes\"><Categories>"
        "<Category name=\"G\"><Properties>"
        "<Property name=\"Width\" primitivetype=\"OcNumericI4\" readOnly=\"No\" enumName=\"\"/>"
        "<Property name=\"Kind\" primitivetype=\"OcEnumType\" enumName=\"7\"/>"
        "</Properties></Category></Categories></Feature>\n"
        "<Feature name=\"Sub\" superclass=\"Base\" kvrxclassrange=\"KvDbLine\"><Categories>"
        "<Category name=\"G\"><Overrides><Override name=\"\"/></Overrides></Category>"
        "</Categories></Feature>\n");
    Initialize();
    Send({Open(text)});
    // Each case is a text to search for, the bytes to skip and the labels wanted, in order. The
    // skips lead just behind the opening quote, except in the last case: there 10 is still inside
    // the attribute's name, where nothing is offered.
    const std::vector<std::tuple<std::string, std::size_t, std::vector<std::string>>> cases = {
        {"primitivetype=\"OcNumericI4", 15, {}},
        {"readOnly=\"No", 10, {"Yes", "No"}},
        {"enumName=\"\"", 10, {"7"}},
        {"Override name=\"", 15, {"Width", "Kind"}},
        {"superclass=\"Base", 12, {"Base"}},
        {"kvrxclassrange=\"KvDbLine\" base", 10, {}},
    };
    // Raised before each use, so the cases take the ids 11 to 16, clear of the 30 used at the end.
    int id = 10;
    for (const auto& [what, skip, wanted] : cases) {
        const std::vector<json> answers =
            Send({At(++id, "textDocument/completion", PositionOf(text, what, skip))});
        ASSERT_NE(Response(answers, id), nullptr) << what;
        std::vector<std::string> labels;
        for (const json& item : (*Response(answers, id))["result"])
            labels.push_back(item["label"]);
        // The list of types is long, so two samples and the count stand for it, and the empty list
        // in the case is not compared. A type added to or taken from the list changes the 20.
        if (what.starts_with("primitivetype")) {
            EXPECT_NE(std::ranges::find(labels, "OcNumericI4"), labels.end());
            EXPECT_NE(std::ranges::find(labels, "OcTrueColor"), labels.end());
            EXPECT_EQ(labels.size(), 20U);
            continue;
        }
        EXPECT_EQ(labels, wanted) << what;
    }
    // From an enumName to its Enum.
    const std::vector<json> answers =
        Send({At(30, "textDocument/definition", PositionOf(text, "enumName=\"7\"", 10))});
    ASSERT_NE(Response(answers, 30), nullptr);
    EXPECT_EQ((*Response(answers, 30))["result"]["range"]["start"],
              PositionOf(text, "<Enum name=\"7\"", 12));
}

TEST_F(LspTest, AFormatterOnceHookedIsOfferedAndReplacesTheWholeText) {
    // Replaces the fixture's server before Initialize, because the capabilities in its answer
    // depend on whether a formatter is hooked in.
    server_ = std::make_unique<LspServer>(
        session_, LspServerOptions{[](std::string_view text) -> std::optional<std::string> {
            // An empty optional is how a formatter declines a text. The server turns it into an
            // error response, as the end of this test checks, and not into an empty list of edits.
            if (text.find('<') == std::string_view::npos)
                return std::nullopt;
            return std::string(text) + "\n";
        }});
    const std::vector<json> init = Initialize();
    EXPECT_EQ(init[0]["result"]["capabilities"]["documentFormattingProvider"], true);
    Send({Open("<Features/>")});
    const json format = Request(2, "textDocument/formatting",
                                {{"textDocument", {{"uri", kUri}}}, {"options", json::object()}});
    std::vector<json> answers = Send({format});
    ASSERT_NE(Response(answers, 2), nullptr);
    const json& edits = (*Response(answers, 2))["result"];
    ASSERT_EQ(edits.size(), 1U);
    EXPECT_EQ(edits[0]["newText"], "<Features/>\n");
    EXPECT_EQ(edits[0]["range"]["end"], (json{{"line", 0}, {"character", 11}}));
    Send({Change("not a schema", 2)});
    answers = Send({format});
    ASSERT_NE(Response(answers, 2), nullptr);
    // The protocol's code for a request that was valid but failed. The change just before left a
    // text without any <, which this formatter declines.
    EXPECT_EQ((*Response(answers, 2))["error"]["code"], -32803);
}

// The server the subcommand runs formats with fmt's layout.
TEST_F(LspTest, FormattingGivesFmtsLayoutAsOneEdit) {
    server_ = std::make_unique<LspServer>(session_, LspServerOptions{FmtLayout});
    Initialize();
    const std::string oneLine = ReadFile(Example("building.xml"));
    Send({Open(oneLine)});
    const json format = Request(
        2, "textDocument/formatting",
        {{"textDocument", {{"uri", kUri}}}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
    const std::vector<json> answers = Send({format});
    ASSERT_NE(Response(answers, 2), nullptr);
    const json& edits = (*Response(answers, 2))["result"];
    ASSERT_EQ(edits.size(), 1U);
    // The expected bytes come from laying out the same text directly with default options, so the
    // test follows the layout when that changes and needs no stored copy.
    const LayoutResult laid = LayOutSchemaFile(oneLine, LayoutOptions{});
    ASSERT_TRUE(laid.ok);
    EXPECT_EQ(edits[0]["newText"], laid.bytes);
    EXPECT_EQ(edits[0]["range"]["start"], (json{{"line", 0}, {"character", 0}}));
}

TEST_F(LspTest, ExitEndsTheServerWithTheProtocolsCode) {
    Initialize();
    Send({Notification("exit")});
    EXPECT_EQ(status_, 1); // no shutdown first
    // The same server is served twice over different transports, which shows that a shutdown is
    // remembered by the server and not by the transport.
    LspServer another(session_);
    std::istringstream in(Frame(Request(1, "initialize")) + Frame(Request(2, "shutdown")));
    std::ostringstream out;
    LspTransport transport(in, out);
    EXPECT_EQ(another.Serve(transport), 0); // the input ended after a shutdown
    std::istringstream more(Frame(Request(3, "textDocument/hover")) + Frame(Notification("exit")));
    std::ostringstream answers;
    LspTransport next(more, answers);
    EXPECT_EQ(another.Serve(next), 0);
    const std::vector<json> messages = Unframed(answers.str());
    // Only the hover is answered, since exit is a notification. Its params are empty, yet the code
    // is that of an invalid request and not of bad params, so the state is judged first.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0]["error"]["code"], -32600); // nothing but exit after shutdown
}

// Malformed input: each case is answered with an error or logged, and the
// server reads on to the end of its input.
struct MalformedCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores only.
    const char* name;
    // The bytes as they go to the server, header included, so a case can break the framing as well
    // as the message.
    std::string input;
    // Also decides what the probe gets, as a second initialize is refused.
    bool initializeFirst;
    // The error code of the answer with this id, or 0 for a logged problem.
    int code;
    // The id expected in the error, null where none could be read from the message. It is not
    // looked at when code is 0.
    json id;
    // Whether an initialize request after the fault is still answered.
    bool recovers;
};

class LspMalformedTest : public LspTest, public ::testing::WithParamInterface<MalformedCase> {};

// Sends the faulty input, with an initialize request behind it where the case recovers, and checks
// the first message for the fault and the one with id 99 for the recovery.
TEST_P(LspMalformedTest, IsAnsweredOrLoggedNeverFatal) {
    const MalformedCase& c = GetParam();
    if (c.initializeFirst)
        Initialize();
    const json probe = Request(99, "initialize");
    const std::vector<json> messages = SendRaw(c.input + (c.recovers ? Frame(probe) : ""));
    ASSERT_FALSE(messages.empty());
    // Only the first message is compared. More may follow from the same fault, as when the rest of
    // a cut body is read as a header.
    const json& first = messages[0];
    if (c.code == 0) {
        EXPECT_EQ(first["method"], "window/logMessage") << first;
        // 1 is the protocol's message type for an error.
        EXPECT_EQ(first["params"]["type"], 1);
    } else {
        EXPECT_EQ(first["error"]["code"], c.code) << first;
        EXPECT_EQ(first["id"], c.id);
    }
    if (c.recovers) {
        ASSERT_NE(Response(messages, 99), nullptr) << c.name;
        // An answer of either kind shows that the server read on. It is a result if this is the
        // first initialize and an error if the server was initialized before.
        EXPECT_EQ(Response(messages, 99)->contains("result"), !c.initializeFirst);
    }
    // No case sends a shutdown, so reaching the end of the input gives 1.
    EXPECT_EQ(status_, 1);
}

// Takes the body as plain text, which need not be JSON. The length is right, so the fault lies in
// the body alone.
std::string RawFrame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Cases that leave the reader in the middle of a header or body do not recover, because a probe
// behind them would be taken for the missing bytes. In WrongContentLength the body is the five
// bytes {"jso, and the line breaks after the message end the header that its rest is taken for, so
// the probe starts cleanly.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LspMalformedTest,
    ::testing::Values(
        MalformedCase{"TruncatedHeader", "Content-Length: 10\r\n", false, 0, nullptr, false},
        MalformedCase{"TruncatedBody", "Content-Length: 100\r\n\r\n{}", false, 0, nullptr, false},
        MalformedCase{"BodyNotJson", RawFrame("{not json"), false, -32700, nullptr, true},
        MalformedCase{"JsonNotAnObject", RawFrame("[1,2]"), false, -32600, nullptr, true},
        MalformedCase{"NoMethod", RawFrame(R"({"jsonrpc":"2.0","id":4})"), false, -32600, 4, true},
        MalformedCase{"NotJsonRpc2", RawFrame(R"({"id":5,"method":"initialize"})"), false, -32600,
                      5, true},
        MalformedCase{"MethodNotAString", RawFrame(R"({"jsonrpc":"2.0","id":6,"method":7})"), false,
                      -32600, 6, true},
        MalformedCase{"UnknownMethod", Frame(Request(7, "textDocument/rename")), true, -32601, 7,
                      true},
        MalformedCase{"RequestBeforeInitialize", Frame(Request(8, "textDocument/hover")), false,
                      -32002, 8, true},
        MalformedCase{"HoverOfAClosedDocument",
                      Frame(Request(9, "textDocument/hover",
                                    {{"textDocument", {{"uri", "file:///none.xml"}}},
                                     {"position", {{"line", 0}, {"character", 0}}}})),
                      true, -32602, 9, true},
        MalformedCase{"ParamsOfTheWrongType",
                      Frame(Request(10, "textDocument/hover", {{"textDocument", 3}})), true, -32602,
                      10, true},
        MalformedCase{"MissingContentLength", "Content-Type: application/json\r\n\r\n", false, 0,
                      nullptr, true},
        MalformedCase{"ContentLengthNotANumber", "Content-Length: ten\r\n\r\n", false, 0, nullptr,
                      true},
        MalformedCase{"ContentLengthTooLargeForANumber",
                      "Content-Length: 99999999999999999999999\r\n\r\n", false, 0, nullptr, true},
        MalformedCase{"ContentLengthPastTheLimit", "Content-Length: 999999999999\r\n\r\n{}", false,
                      0, nullptr, false},
        MalformedCase{"HeaderLineTooLong", std::string(5000, 'x') + "\r\n\r\n", false, 0, nullptr,
                      true},
        MalformedCase{"HeaderLineWithoutColon", "Content-Length 5\r\n\r\n", false, 0, nullptr,
                      true},
        // Too short: the body is cut (not JSON), and its rest is read as a
        // header.
        MalformedCase{"WrongContentLength",
                      std::string("Content-Length: 5\r\n\r\n") +
                          R"({"jsonrpc":"2.0","id":11,"method":"initialize"})" + "\r\n\r\n",
                      false, -32700, nullptr, true}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// The input mixes line ends of \n and \r\n, and the second header has no space after its colon.
// Its [1] is a message here, as the transport only frames; that a message must be an object is the
// server's rule.
TEST(LspTransportTest, HeaderNamesIgnoreCaseAndContentTypeIsAccepted) {
    std::istringstream in("content-length: 2\nCONTENT-TYPE: application/vscode-jsonrpc; "
                          "charset=utf-8\r\n\r\n{}Content-Length:3\r\n\r\n[1]");
    std::ostringstream out;
    LspTransport transport(in, out);
    LspIncoming first = transport.Read();
    EXPECT_EQ(first.kind, LspIncoming::Kind::Message);
    EXPECT_EQ(first.body, "{}");
    // The second message follows the first body directly, so input is pending until that is read
    // as well.
    EXPECT_TRUE(transport.InputPending());
    LspIncoming second = transport.Read();
    EXPECT_EQ(second.kind, LspIncoming::Kind::Message);
    EXPECT_EQ(second.body, "[1]");
    EXPECT_FALSE(transport.InputPending());
    EXPECT_EQ(transport.Read().kind, LspIncoming::Kind::End);
}

TEST(LspTransportTest, ABodyPastTheLimitIsPassedOverAndTheNextMessageRead) {
    std::istringstream in("Content-Length: 20\r\n\r\n" + std::string(20, 'x') +
                          Frame(json{{"a", 1}}));
    std::ostringstream out;
    // The first limit is on the body: 20 bytes are over the 16, while the 7 bytes of {"a":1} fit.
    LspTransport transport(in, out, LspLimits{16, 1024});
    // The fault is reported only after the 20 bytes are skipped, otherwise the next Read would
    // take the x characters for a header.
    EXPECT_EQ(transport.Read().kind, LspIncoming::Kind::Malformed);
    const LspIncoming next = transport.Read();
    EXPECT_EQ(next.kind, LspIncoming::Kind::Message);
    EXPECT_EQ(next.body, R"({"a":1})");
}

TEST(LspSchemaIndexTest, ReadsOnlyTheElementsOfTheMarkup) {
    // Tags inside a comment, a CDATA section, a processing instruction and
    // the document type declaration's subset are no elements; a value whose
    // quote is not closed ends at its line's end.
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"<Feature>\">]>\n"
                             "<Features><!-- <Feature name=\"Gone\"/> -->\n"
                             "<Feature name=\"A&amp;B\"><![CDATA[<Feature name=\"No\"/>]]>\n"
                             "<?pi <Feature name=\"None\"/> ?></Feature>\n"
                             "<Feature name=\"Open\" superclass=\"A&amp;B\n"
                             "<Feature name='C' superclass='Open'/></Features>\n";
    const LspSchemaIndex index(text);
    std::vector<std::string> classes;
    for (const IndexedElement& element : index.Elements()) {
        if (element.keyword == kvoc::SchemaKeyword::Feature)
            classes.push_back(element.Value(kvoc::SchemaKeyword::Name));
    }
    // The value left open ends at its line break, so the tag on the next line is still found as an
    // element of its own. Entities in values are decoded, and single quotes serve as well as
    // double ones.
    EXPECT_EQ(classes, (std::vector<std::string>{"A&B", "Open", "C"}));
    const int open = index.FindClass("OPEN");
    // A negative index means that the class was not found, and it must not be passed on to At.
    ASSERT_GE(open, 0);
    EXPECT_EQ(index.At(open).Value(kvoc::SchemaKeyword::Superclass), "A&B");
    // The chain follows the superclass names, ignoring case.
    const std::vector<int> chain = index.Chain(index.FindClass("c"));
    // The chain starts with the class itself and goes upwards: C, Open, A&B. The last link is
    // found only because the entity is decoded on both sides.
    ASSERT_EQ(chain.size(), 3U);
    EXPECT_EQ(index.At(chain[2]).Value(kvoc::SchemaKeyword::Name), "A&B");
}

TEST(LspSchemaIndexTest, ACycleOfSuperclassesEndsTheChain) {
    const LspSchemaIndex index("<Features><Feature name=\"A\" superclass=\"B\"/>"
                               "<Feature name=\"B\" superclass=\"A\"/></Features>");
    // From A the chain takes A and B and stops when it meets A again, so each class is in it once.
    EXPECT_EQ(index.Chain(index.FindClass("A")).size(), 2U);
}

// The program itself over pipes: standard input read to its end, the exit
// status the protocol's.
TEST(LspProgramTest, ExitsZeroAfterShutdownAndOneWithout) {
    // The process id keeps runs going on at the same time out of each other's files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("ocschema-lsp-program-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto run = [&](const std::string& input) {
        // The stream is a temporary, closed at the end of this statement, so the whole input is on
        // disk before the program starts. Binary mode keeps the \r\n of the headers as they are.
        std::ofstream(folder / "in", std::ios::binary) << input;
        // The quotes keep paths with spaces whole. Standard error is dropped so that only framed
        // messages reach the file that Unframed reads.
        const std::string command = std::string("'") + OCSCHEMA_PROGRAM + "' lsp --stdio <'" +
                                    (folder / "in").string() + "' >'" + (folder / "out").string() +
                                    "' 2>/dev/null";
        const int status = std::system(command.c_str());
        // std::system returns a wait status and not the exit code: an exit with 1 comes back as
        // 256 on Linux, from which WEXITSTATUS takes the 1.
        return std::make_pair(WEXITSTATUS(status), Unframed(ReadFile(folder / "out")));
    };
    const std::string initialize = Frame(Request(1, "initialize"));
    const auto [clean, answers] = run(initialize + Frame(Open("<Features/>")) +
                                      Frame(Request(2, "shutdown")) + Frame(Notification("exit")));
    EXPECT_EQ(clean, 0);
    ASSERT_NE(Response(answers, 2), nullptr);
    // The document is checked although shutdown and exit were already waiting behind it: only a
    // later text, not just any later message, may replace the check.
    EXPECT_EQ(Published(answers).size(), 1U);
    // Here the input simply ends after initialize, and the next run sends an exit as well. Both
    // lack a shutdown, so both give 1.
    EXPECT_EQ(run(initialize).first, 1);
    EXPECT_EQ(run(initialize + Frame(Notification("exit"))).first, 1);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kvoc::ocschema::test
