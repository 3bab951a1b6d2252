// The language server's framing: JSON-RPC messages as a header block
// ("Content-Length: N", other headers ignored; names ignoring case; lines
// ended by CR LF or LF alone) and a body of N bytes, over a pair of streams.
//
// A framing fault is reported as a Malformed message and reading goes on
// with the next header block; nothing the peer sends makes the transport
// hold more than the limits in memory or read past the end of input.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iosfwd>
#include <string>

namespace kvoc::ocschema {

struct LspLimits {
    // The largest body read; a longer one is passed over unread.
    std::size_t maxBody = std::size_t{64} << 20U;
    // The longest header line kept; the rest of a longer one is passed over.
    std::size_t maxHeaderLine = 1024;
};

struct LspIncoming {
    enum class Kind { Message, Malformed, End };
    Kind kind = Kind::End;
    std::string body;    // a message's body
    std::string problem; // why a message is Malformed
};

class LspTransport {
public:
    LspTransport(std::istream& in, std::ostream& out, LspLimits limits = {});

    // The next message, a framing fault, or End once the input has ended.
    LspIncoming Read();
    // Writes message framed, and flushes.
    void Write(const nlohmann::json& message);
    // Whether more input is waiting to be read without blocking: bytes in
    // the stream's buffer, or more the stream buffer says it can give.
    bool InputPending() const;

private:
    // One header line without its line end; false at the end of input
    // before the line ended. A line past the limit is cut (tooLong set).
    bool ReadHeaderLine(std::string& line, bool& tooLong);

    std::istream& in_;
    std::ostream& out_;
    LspLimits limits_;
    bool ended_ = false;
};

} // namespace kvoc::ocschema
