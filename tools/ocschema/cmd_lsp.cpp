// The lsp subcommand: the language server over standard input and output.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/lsp_server.h"
#include "tools/ocschema/lsp_transport.h"
#include "tools/ocschema/schema_layout.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <istream>
#include <streambuf>

namespace kvoc::ocschema {

namespace {

// Standard input as a stream buffer that can tell whether more input is
// waiting (showmanyc polls the descriptor), so that the server checks a
// document only once a burst of changes has been read.
class InputBuffer : public std::streambuf {
public:
    explicit InputBuffer(int fd) : fd_(fd) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        ssize_t count = 0;
        do {
            count = ::read(fd_, buffer_.data(), buffer_.size());
        } while (count < 0 && errno == EINTR);
        if (count <= 0)
            return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize showmanyc() override {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0 ? 1 : 0;
    }

private:
    int fd_;
    std::array<char, std::size_t{64} << 10U> buffer_{};
};

} // namespace

int RunLsp(const LspOptions& options, const Io& io) {
    Session session(options.language);
    // Formatting gives fmt's layout.
    LspServer server(session, LspServerOptions{FmtLayout});
    InputBuffer buffer(STDIN_FILENO);
    std::istream in(&buffer);
    LspTransport transport(in, io.out);
    return server.Serve(transport);
}

} // namespace kvoc::ocschema
