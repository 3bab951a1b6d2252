// Feeds arbitrary bytes to the ocschema language server, in a session of
// the reference host, and checks that it answers in whole frames of JSON
// and ends at the end of its input. The first byte picks how the rest is
// read: even, as the raw input an editor sends (framing, JSON-RPC and all);
// odd, as a document's text, opened in an initialized server and asked
// for diagnostics, hover, definition, completion and its outline at places
// across it. No crash, leak or hang on the way.

#include "tools/ocschema/lsp_server.h"
#include "tools/ocschema/lsp_transport.h"
#include "tools/ocschema/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using kvoc::ocschema::LspServer;
using kvoc::ocschema::LspTransport;
using nlohmann::json;

kvoc::ocschema::Session& TheSession() {
    // One for the process: starting the library per input would measure
    // that and little else.
    static auto* session = new kvoc::ocschema::Session();
    return *session;
}

std::string Frame(const json& message) {
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The input of a session over one document with text: requests at places
// spread over it, each of every kind.
std::string DocumentSession(const std::string& text) {
    const std::string uri = "file:///fuzz/schema.xml";
    std::string input =
        Frame({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}}) +
        Frame({{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
    const json document = {{"uri", uri}};
    input += Frame({{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "textDocument/documentSymbol"},
                    {"params", {{"textDocument", document}}}});
    int id = 2;
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (long line = 0; line < lines && line < 8; ++line) {
        for (const long character : {0L, 5L, 17L, 40L, 120L}) {
            for (const char* method :
                 {"textDocument/hover", "textDocument/definition", "textDocument/completion"})
                input += Frame({{"jsonrpc", "2.0"},
                                {"id", id++},
                                {"method", method},
                                {"params",
                                 {{"textDocument", document},
                                  {"position", {{"line", line}, {"character", character}}}}}});
        }
    }
    return input;
}

// Every frame of the output whole and its body JSON.
void CheckFramed(const std::string& output) {
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t blank = output.find("\r\n\r\n", at);
        if (blank == std::string::npos || output.compare(at, 16, "Content-Length: ") != 0)
            std::abort();
        const std::size_t length = std::stoul(output.substr(at + 16, blank - at - 16));
        if (blank + 4 + length > output.size() || !json::accept(output.substr(blank + 4, length)))
            std::abort();
        at = blank + 4 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::istringstream in((data[0] & 1U) != 0 ? DocumentSession(rest) : rest);
    std::ostringstream out;
    LspServer server(TheSession());
    LspTransport transport(in, out, kvoc::ocschema::LspLimits{std::size_t{1} << 20U, 1024});
    const int status = server.Serve(transport);
    if (status != 0 && status != 1)
        std::abort();
    CheckFramed(out.str());
    return 0;
}
