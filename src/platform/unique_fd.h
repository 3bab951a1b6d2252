// An owning holder for an operating-system file descriptor.
//
// Move-only; closes the descriptor when it goes away or is reset. A holder
// of -1 holds nothing. Where the result of closing matters (a file being
// written), call close() and read its answer instead of leaving it to the
// destructor, which ignores it.
#pragma once

#include <unistd.h>

#include <utility>

namespace kvoc {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes ownership of fd; -1 for none.
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes what is held and takes fd instead.
    void reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0)
            ::close(old);
    }
    // Closes the descriptor and answers what close answered: 0, or -1 with
    // errno set. The holder holds nothing afterwards; 0 when it held nothing.
    int close() {
        const int old = std::exchange(fd_, -1);
        return old >= 0 ? ::close(old) : 0;
    }
    // The descriptor, now the caller's to close; the holder holds nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

} // namespace kvoc
