/*
 * Reads a header block line by line up to its blank line, takes the body's length from it and then
 * reads exactly that many bytes; writing frames a message the same way. Once the input has run
 * out, ended_ is set and every later Read answers End, so a message cut short is reported once and
 * then followed by End.
 */
#include "tools/ocschema/lsp_transport.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>

namespace kvoc::ocschema {

namespace {

// The bytes are taken as unsigned char because tolower is undefined for negative values.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The decimal number text is, or none (empty, not digits, or too large for
// a size).
std::optional<std::size_t> Length(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        // Tests before multiplying, so value cannot wrap. With a 64-bit size, 1844674407370955161
        // may still take the digit 5, giving the largest size, but not 6.
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

LspIncoming Malformed(std::string problem) {
    return {LspIncoming::Kind::Malformed, {}, std::move(problem)};
}

} // namespace

LspTransport::LspTransport(std::istream& in, std::ostream& out, LspLimits limits)
    : in_(in), out_(out), limits_(limits) {}

// Reads on to the line feed even past the limit, so the next call starts at a new line. tooLong is
// set but never cleared here; Read passes a fresh one for each line.
bool LspTransport::ReadHeaderLine(std::string& line, bool& tooLong) {
    line.clear();
    for (;;) {
        const int c = in_.get();
        if (c == std::char_traits<char>::eof())
            return false;
        if (c == '\n')
            break;
        if (line.size() < limits_.maxHeaderLine)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    // Makes a bare CR LF an empty line, which ends the header.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

LspIncoming LspTransport::Read() {
    if (ended_)
        return {};
    std::optional<std::size_t> length;
    std::string problem;
    bool anyLine = false;
    for (std::string line;;) {
        bool tooLong = false;
        if (!ReadHeaderLine(line, tooLong)) {
            ended_ = true;
            // Input ending between messages is a normal end; ending after any header byte is a
            // fault.
            if (!anyLine && line.empty())
                return {};
            return Malformed("the input ended inside a message's header");
        }
        anyLine = true;
        if (line.empty())
            break;
        if (tooLong) {
            // A fault is noted and the loop goes on to the blank line, so the next Read does not
            // start amid these headers. The last fault noted is the one reported.
            problem =
                "a header line is longer than " + std::to_string(limits_.maxHeaderLine) + " bytes";
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            problem = "a header line has no ':'";
            continue;
        }
        const std::string_view view(line);
        if (!EqualIgnoringCase(Trimmed(view.substr(0, colon)), "Content-Length"))
            continue; // Content-Type and any other header
        // A repeated Content-Length replaces the earlier one.
        length = Length(Trimmed(view.substr(colon + 1)));
        if (!length)
            problem = "the Content-Length is not a byte count";
    }
    if (!problem.empty())
        return Malformed(problem);
    if (!length)
        return Malformed("a message has no Content-Length");
    // Tested before the body is allocated, so an announced length alone cannot claim the memory.
    if (*length > limits_.maxBody) {
        // Passed over so that the next message is read from its start.
        in_.ignore(static_cast<std::streamsize>(
            std::min<std::size_t>(*length, std::numeric_limits<std::streamsize>::max())));
        if (in_.eof())
            ended_ = true;
        return Malformed("a message of " + std::to_string(*length) +
                         " bytes is longer than the limit of " + std::to_string(limits_.maxBody));
    }
    std::string body(*length, '\0');
    in_.read(body.data(), static_cast<std::streamsize>(body.size()));
    // Fewer bytes than announced means the stream gave out. A length of 0 passes as a message with
    // an empty body, which the server answers as not JSON.
    if (static_cast<std::size_t>(in_.gcount()) != body.size()) {
        ended_ = true;
        return Malformed("the input ended inside a message's body");
    }
    return {LspIncoming::Kind::Message, std::move(body), {}};
}

void LspTransport::Write(const nlohmann::json& message) {
    // Texts from the peer are valid UTF-8 (the parser checks), but a
    // replacement keeps one stray byte from ending the server.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The length counts the bytes of the finished UTF-8 text, so the message is dumped first.
    // Without the flush a client could wait for an answer still in the buffer.
    out_ << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out_.flush();
}

bool LspTransport::InputPending() const {
    if (ended_ || !in_.good())
        return false;
    // in_avail gives 0 when it cannot tell and -1 at the end; both count as nothing waiting, and
    // the server then checks its due documents before it blocks in Read.
    return in_.rdbuf() != nullptr && in_.rdbuf()->in_avail() > 0;
}

} // namespace kvoc::ocschema
