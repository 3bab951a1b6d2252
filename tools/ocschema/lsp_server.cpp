/*
 * Takes one framed message at a time, sorts it into a request, answered with a result or an error,
 * or a notification, which gets no answer, and runs it against the open documents kept by uri.
 * Handlers report bad input by throwing; Request turns that into an error code, Notification into
 * a log message. An edit only stores the new text, drops its index and marks it due. Check later
 * writes the text to a short-lived file, loads it through the Session and publishes the
 * diagnostics, so the index follows the current text while the model is that of the last load.
 */
#include "tools/ocschema/lsp_server.h"

#include "tools/ocschema/lsp_diagnostics.h"
#include "tools/ocschema/lsp_language.h"
#include "tools/ocschema/lsp_schema_index.h"
#include "tools/ocschema/lsp_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#ifndef OCSCHEMA_VERSION
// A build may define its own version; the value is only reported as serverInfo in the answer to
// initialize.
#define OCSCHEMA_VERSION "0"
#endif

namespace kvoc::ocschema {

namespace {

// JSON-RPC's and the protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
// Params at fault (a missing key, a wrong type, a document not open) get kInvalidParams; a sound
// request that cannot be carried out, such as formatting a text that does not parse, gets
// kRequestFailed.
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;

// With full sync every change carries the whole text, which Change relies on when it takes only
// the last entry.
constexpr int kTextDocumentSyncFull = 1;
constexpr int kMessageError = 1;
// The longest file name a document's text is loaded under.
constexpr std::size_t kMaxFileName = 100;

// A file name for a document's text after the last segment of its uri, with
// nothing in it that a path could read as more than a name.
std::string FileNameFor(const std::string& uri) {
    std::string name = uri.substr(uri.find_last_of('/') + 1);
    for (char& c : name) {
        // Tested byte by byte, so a two-byte UTF-8 letter becomes "__".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain)
            c = '_';
    }
    if (name.size() > kMaxFileName)
        name.resize(kMaxFileName);
    // Dots pass the filter above, so "." and ".." would still name folders; a uri ending in '/'
    // leaves an empty name.
    if (name.empty() || name == "." || name == "..")
        name = "document.xml";
    return name;
}

// Answers true only when all of text is in a file made by this call. A failure after the open
// leaves a partial file, which Check removes.
bool WriteNewFile(const std::string& path, std::string_view text) {
    // O_EXCL makes a file or link already at path a failure instead of writing into it; mode 0600
    // gives access to the owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    while (!text.empty() && written) {
        // A write may take fewer bytes than asked, so the loop goes on with the rest. An
        // interrupted call is repeated; a count of 0 ends the loop as a failure, so it cannot
        // spin.
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            text.remove_prefix(static_cast<std::size_t>(count));
    }
    // The file is closed even after a failed write, and a failing close counts too, since some
    // file systems report a lost write only there.
    return ::close(fd) == 0 && written;
}

// Throws a json exception when the key is missing or object is not an object; operator[] on a
// const value would be undefined there. The handlers rely on the throw instead of testing each
// field.
const nlohmann::json& Member(const nlohmann::json& object, const char* key) {
    return object.at(key);
}

std::string UriOf(const nlohmann::json& params) {
    return Member(Member(params, "textDocument"), "uri").get<std::string>();
}

} // namespace

// One open document. Replace changes text, version, due and index together but leaves schema
// alone, so until the next Check the model can describe an older text.
struct LspServer::Document {
    std::string uri;
    std::string text;
    std::optional<long> version;
    bool due = true;
    // Built at the first request that needs it and dropped by Replace, so requests between two
    // edits share one index.
    std::unique_ptr<LspSchemaIndex> index;
    LoadedSchema schema;

    const LspSchemaIndex& Index() {
        if (!index)
            index = std::make_unique<LspSchemaIndex>(text);
        return *index;
    }
    void Replace(std::string newText, std::optional<long> newVersion) {
        text = std::move(newText);
        version = newVersion;
        due = true;
        index.reset();
    }
};

LspServer::LspServer(Session& session, LspServerOptions options)
    : session_(session), options_(std::move(options)) {}

// Defaulted here because Document is complete only in this file.
LspServer::~LspServer() = default;

// transport_ is set only during the call, so Respond, Notify and Log may run only beneath it. Only
// the exit code is reset: a second call goes on initialized or shut down as the first left it.
int LspServer::Serve(LspTransport& transport) {
    transport_ = &transport;
    exitCode_.reset();
    for (;;) {
        // Must come before Read, which blocks when nothing has arrived; diagnostics would
        // otherwise wait for the client's next message.
        if (!transport.InputPending())
            CheckDue();
        LspIncoming incoming = transport.Read();
        if (incoming.kind == LspIncoming::Kind::End)
            break;
        if (incoming.kind == LspIncoming::Kind::Malformed)
            Log("ocschema lsp: " + incoming.problem);
        else
            Handle(incoming.body);
        if (exitCode_)
            break;
    }
    // A change followed at once by exit or the end of input is still checked; this needs
    // transport_, so it is cleared afterwards.
    CheckDue();
    transport_ = nullptr;
    if (exitCode_)
        return *exitCode_;
    return shutDown_ ? 0 : 1;
}

// Checks the envelope before any dispatch. Errors carry the message's id when it is a string or an
// integer, otherwise null.
void LspServer::Handle(const std::string& body) {
    // The false turns exceptions off: text that is not JSON gives a discarded value.
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded())
        return RespondError(nullptr, kParseError, "the message is not JSON");
    if (!message.is_object())
        return RespondError(nullptr, kInvalidRequest, "the message is not a JSON object");
    const auto idField = message.find("id");
    const bool hasId = idField != message.end();
    // An id of null or 1.5 is present but not good, so the message is refused below rather than
    // taken for a notification.
    const bool goodId = hasId && (idField->is_string() || idField->is_number_integer());
    const nlohmann::json id = goodId ? *idField : nlohmann::json();
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0")
        return RespondError(id, kInvalidRequest, "the message is not JSON-RPC 2.0");
    const auto method = message.find("method");
    if (method == message.end()) {
        // A response to a request of ours; the server sends none.
        if (goodId && (message.contains("result") || message.contains("error")))
            return;
        return RespondError(id, kInvalidRequest, "the message has no method");
    }
    const auto params = message.find("params");
    if (!method->is_string() || (hasId && !goodId) ||
        (params != message.end() && !params->is_object() && !params->is_array()))
        return RespondError(id, kInvalidRequest,
                            "the message's method, id or params are of the wrong type");
    // A named object, so that given can refer to it or to params without copying params, which may
    // hold a whole document.
    const nlohmann::json noParams = nlohmann::json::object();
    const nlohmann::json& given = params == message.end() ? noParams : *params;
    if (hasId)
        Request(id, method->get<std::string>(), given);
    else
        Notification(method->get<std::string>(), given);
}

// The order of the tests decides the answer: before initialize any other request is refused, a
// second initialize is refused even after shutdown, and after shutdown so is the rest, a second
// shutdown included.
void LspServer::Request(const nlohmann::json& id, const std::string& method,
                        const nlohmann::json& params) {
    if (!initialized_ && method != "initialize")
        return RespondError(id, kServerNotInitialized, "the server is not initialized");
    if (method == "initialize") {
        if (initialized_)
            return RespondError(id, kInvalidRequest, "the server is initialized already");
        initialized_ = true;
        return Respond(id, {{"capabilities", Capabilities()},
                            {"serverInfo", {{"name", "ocschema"}, {"version", OCSCHEMA_VERSION}}}});
    }
    if (shutDown_)
        return RespondError(id, kInvalidRequest, "the server is shut down");
    if (method == "shutdown") {
        shutDown_ = true;
        return Respond(id, nullptr);
    }
    try {
        const nlohmann::json answer = Answer(method, params);
        // Discarded stands for an unknown method because null is a valid result.
        if (answer.is_discarded())
            return RespondError(id, kMethodNotFound, "no method " + method);
        Respond(id, answer);
    } catch (const nlohmann::json::exception& error) {
        // The json library's exceptions derive from neither std::out_of_range nor
        // std::runtime_error, so the three handlers do not overlap.
        RespondError(id, kInvalidParams, std::string("bad params: ") + error.what());
    } catch (const std::out_of_range& error) {
        RespondError(id, kInvalidParams, error.what());
    } catch (const std::runtime_error& error) {
        RespondError(id, kRequestFailed, error.what());
    }
}

nlohmann::json LspServer::Answer(const std::string& method, const nlohmann::json& params) {
    static const std::vector<std::string> kTextMethods = {
        "textDocument/hover", "textDocument/definition", "textDocument/completion",
        "textDocument/documentSymbol", "textDocument/formatting"};
    // Tested before DocumentOf, so an unknown method is reported as such whatever its params hold.
    // Formatting without a formatter counts as unknown, in step with Capabilities.
    if (std::find(kTextMethods.begin(), kTextMethods.end(), method) == kTextMethods.end() ||
        (method == "textDocument/formatting" && !options_.formatter))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    Document& document = DocumentOf(params);
    // Formatting works on the text alone and returns before an index is built or a check is run.
    if (method == "textDocument/formatting") {
        const std::optional<std::string> laid = options_.formatter(document.text);
        if (!laid)
            throw std::runtime_error("the text cannot be laid out: it does not parse");
        // No edits, so a text already laid out is left untouched in the client.
        if (*laid == document.text)
            return nlohmann::json::array();
        // One edit replaces the whole text: for "a\nbc" its range runs from 0:0 to 1:2.
        const LspLines lines(document.text);
        return nlohmann::json::array(
            {{{"range", RangeJson({0, 0}, lines.PositionOf(document.text.size()))},
              {"newText", *laid}}});
    }
    // Must precede the view below, which takes a raw pointer to the project that Check replaces.
    if (method == "textDocument/hover" && document.due)
        Check(document); // hover reads the loaded model
    const LspLines lines(document.text);
    const LspDocumentView view{document.uri, document.text, lines, document.Index(),
                               document.schema.project.get()};
    // Needs no position, so it is answered before one is demanded from params.
    if (method == "textDocument/documentSymbol")
        return LspDocumentSymbols(view);
    const nlohmann::json& position = Member(params, "position");
    const std::size_t offset = lines.OffsetOf(
        {Member(position, "line").get<long>(), Member(position, "character").get<long>()});
    if (method == "textDocument/hover")
        return LspHover(view, offset);
    if (method == "textDocument/definition")
        return LspDefinition(view, offset);
    // Completion is the one entry of kTextMethods left here.
    return LspCompletion(view, offset);
}

nlohmann::json LspServer::Capabilities() const {
    // "save" asks for didSave without asking for the text; Notification uses the text if it comes
    // along.
    nlohmann::json capabilities = {
        {"textDocumentSync",
         {{"openClose", true}, {"change", kTextDocumentSyncFull}, {"save", true}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"completionProvider", {{"triggerCharacters", {"\"", " "}}}},
        {"documentSymbolProvider", true}};
    if (options_.formatter)
        capabilities["documentFormattingProvider"] = true;
    return capabilities;
}

void LspServer::Notification(const std::string& method, const nlohmann::json& params) {
    // Handled before the initialized test, so a client can end the server at any time.
    if (method == "exit") {
        exitCode_ = shutDown_ ? 0 : 1;
        return;
    }
    if (!initialized_)
        return; // dropped, as the protocol asks
    try {
        if (method == "textDocument/didOpen")
            Open(params);
        else if (method == "textDocument/didChange")
            Change(params);
        else if (method == "textDocument/didSave" && params.contains("text"))
            DocumentOf(params).Replace(Member(params, "text").get<std::string>(),
                                       DocumentOf(params).version);
        else if (method == "textDocument/didClose")
            Close(params);
    } catch (const std::exception& error) {
        Log("ocschema lsp: " + method + ": " + error.what());
    }
}

void LspServer::Open(const nlohmann::json& params) {
    const nlohmann::json& item = Member(params, "textDocument");
    const std::string uri = Member(item, "uri").get<std::string>();
    // A uri that is open already keeps its entry and gets the new text.
    Document& document = documents_[uri];
    document.uri = uri;
    document.Replace(Member(item, "text").get<std::string>(),
                     item.contains("version") ? std::optional<long>(item["version"].get<long>())
                                              : std::nullopt);
}

void LspServer::Change(const nlohmann::json& params) {
    Document& document = DocumentOf(params);
    const nlohmann::json& changes = Member(params, "contentChanges");
    // back() below would be undefined on an empty array.
    if (!changes.is_array() || changes.empty())
        throw std::runtime_error("no contentChanges");
    // Whole texts: the last one is the document now.
    const nlohmann::json& item = Member(params, "textDocument");
    // A change without a version keeps the one known before.
    document.Replace(Member(changes.back(), "text").get<std::string>(),
                     item.contains("version") ? std::optional<long>(item["version"].get<long>())
                                              : document.version);
}

void LspServer::Close(const nlohmann::json& params) {
    const std::string uri = UriOf(params);
    if (documents_.erase(uri) == 0)
        return;
    // The empty list clears what the client still shows for the document.
    Notify("textDocument/publishDiagnostics",
           {{"uri", uri}, {"diagnostics", nlohmann::json::array()}});
}

// The reference stays valid while other documents open or close, since map entries do not move;
// closing this one ends it.
LspServer::Document& LspServer::DocumentOf(const nlohmann::json& params) {
    const auto found = documents_.find(UriOf(params));
    if (found == documents_.end())
        throw std::out_of_range("the document is not open");
    return found->second;
}

void LspServer::Check(Document& document) {
    // Cleared first, so a failed check is not repeated at every quiet moment; the next Replace
    // makes the document due again.
    document.due = false;
    // folder_ is set only once the folder is made, so a failure here is tried anew at the next
    // check.
    if (!folder_) {
        auto folder = std::make_unique<PrivateFolder>("ocschema-lsp");
        if (!folder->Made()) {
            Log("ocschema lsp: " + folder->Reason() + ", to check in");
            return;
        }
        folder_ = std::move(folder);
    }
    // Two uris can give the same name. Each file is removed before the next check, which
    // WriteNewFile needs to create it again.
    const std::string path = folder_->File(FileNameFor(document.uri));
    if (!WriteNewFile(path, document.text)) {
        Log("ocschema lsp: cannot write " + path + ": " + std::strerror(errno));
        ::unlink(path.c_str());
        return;
    }
    document.schema = session_.Load(path);
    ::unlink(path.c_str());
    nlohmann::json published = {
        {"uri", document.uri},
        {"diagnostics", LspDiagnostics(document.schema.diagnostics, document.text, document.uri)}};
    // Tells the client which text the diagnostics belong to; left out when the client gave no
    // version.
    if (document.version)
        published["version"] = *document.version;
    Notify("textDocument/publishDiagnostics", published);
}

// Runs through the due documents in uri order without looking for input in between. Check neither
// adds nor removes entries, so the loop stays valid.
void LspServer::CheckDue() {
    for (auto& [uri, document] : documents_) {
        if (document.due)
            Check(document);
    }
}

void LspServer::Respond(const nlohmann::json& id, const nlohmann::json& result) {
    transport_->Write({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void LspServer::RespondError(const nlohmann::json& id, int code, const std::string& message) {
    transport_->Write(
        {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void LspServer::Notify(const std::string& method, const nlohmann::json& params) {
    transport_->Write({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Sent as an error every time, since the callers here report only failures.
void LspServer::Log(const std::string& message) {
    Notify("window/logMessage", {{"type", kMessageError}, {"message", message}});
}

} // namespace kvoc::ocschema
