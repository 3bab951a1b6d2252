// The language server: JSON-RPC dispatch over a transport, the server's
// state (initialized, shut down) and the open documents, running inside a
// Session like every subcommand.
//
// Checking is deferred to quiet moments: an open or change marks its
// document due, and due documents are loaded and their diagnostics
// published only when no further input is waiting (or a request needs the
// loaded model), so a burst of changes is checked once, for its last text.
#pragma once

#include "tools/ocschema/lsp_transport.h"
#include "tools/ocschema/private_folder.h"
#include "tools/ocschema/session.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kvoc::ocschema {

// Lays out a document's text: the new text, or none when it cannot (the text
// does not parse).
using LspFormatter = std::function<std::optional<std::string>(std::string_view text)>;

struct LspServerOptions {
    // Without one the server offers no formatting.
    LspFormatter formatter;
};

class LspServer {
public:
    LspServer(Session& session, LspServerOptions options = {});
    ~LspServer();
    LspServer(const LspServer&) = delete;
    LspServer& operator=(const LspServer&) = delete;

    // Serves messages from transport until an exit notification or the end
    // of input; answers the exit code: 0 after a shutdown request, 1
    // without one. The server's state and documents outlive the call.
    int Serve(LspTransport& transport);

private:
    struct Document;

    void Handle(const std::string& body);
    void Request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
    void Notification(const std::string& method, const nlohmann::json& params);
    nlohmann::json Answer(const std::string& method, const nlohmann::json& params);
    nlohmann::json Capabilities() const;

    void Open(const nlohmann::json& params);
    void Change(const nlohmann::json& params);
    void Close(const nlohmann::json& params);
    Document& DocumentOf(const nlohmann::json& params);
    // Loads a due document and publishes its diagnostics.
    void Check(Document& document);
    void CheckDue();

    void Respond(const nlohmann::json& id, const nlohmann::json& result);
    void RespondError(const nlohmann::json& id, int code, const std::string& message);
    void Notify(const std::string& method, const nlohmann::json& params);
    void Log(const std::string& message);

    Session& session_;
    LspServerOptions options_;
    LspTransport* transport_ = nullptr;
    std::map<std::string, Document> documents_;
    // The private folder the texts are loaded from, made at the first check
    // and removed with the server.
    std::unique_ptr<PrivateFolder> folder_;
    bool initialized_ = false;
    bool shutDown_ = false;
    std::optional<int> exitCode_;
};

} // namespace kvoc::ocschema
