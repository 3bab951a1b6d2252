// Test support: a limit on the size of the files this process writes, for
// tests that need a write to fail part-way (as on a full disk) without root.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kvoc::test {

// While it lives, a write that would make a file of this process larger than
// the limit fails part-way (EFBIG) instead of raising the signal that ends
// the process: a disk filling up under a writer, without root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

} // namespace kvoc::test
