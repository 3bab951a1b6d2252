#include "tools/ocschema/target_file.h"

#include "platform/file_bytes.h"
#include "tools/ocschema/output_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kvoc::ocschema {

namespace {

using Clock = std::chrono::steady_clock;

// How long an edit waits for another edit of the same file. An edit takes
// milliseconds; a lock held much longer is some other program's, and the
// edit gives up rather than hang.
constexpr std::chrono::seconds kLockPatience{30};
constexpr std::chrono::milliseconds kLockRetry{5};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Takes the exclusive lock on fd, retrying while another holds it, up to
// the deadline. False with errno set otherwise.
bool LockUntil(int fd, Clock::time_point deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLockRetry);
    }
}

// One attempt at the lock: what it gave.
enum class Attempt { Locked, Replaced, Failed };

// Opens the file at path and locks it. Locked with the file's state in
// locked; Replaced when the lock was won on a file the path no longer names
// (the holder before replaced it); Failed with the reason. fd is closed
// unless Locked.
Attempt LockOnce(const std::string& path, Clock::time_point deadline, int& fd, struct stat& locked,
                 std::string& reason) {
    // Non-blocking open: a pipe named as the file must not stall here.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return Attempt::Failed;
    }
    Attempt attempt = Attempt::Failed;
    struct stat named {};
    if (::fstat(fd, &locked) != 0)
        reason = std::strerror(errno);
    else if (!S_ISREG(locked.st_mode))
        reason = "is not a regular file";
    else if (!LockUntil(fd, deadline))
        reason = errno == EWOULDBLOCK ? "is locked by another program; nothing written"
                                      : std::strerror(errno);
    else if (::stat(path.c_str(), &named) != 0 || !SameFile(named, locked))
        attempt = Attempt::Replaced;
    else {
        // The file as it is now that no other edit can change it.
        locked = named;
        return Attempt::Locked;
    }
    ::close(fd);
    fd = -1;
    return attempt;
}

} // namespace

nlink_t LinkCount(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return 0;
    return info.st_nlink;
}

bool LinksAllowWrite(const Io& io, const std::string& path, nlink_t links, bool breakLinks) {
    if (links <= 1)
        return true;
    const std::string count = std::to_string(links) + " hard links";
    if (breakLinks) {
        io.out << "note: " << Escaped(path) << " had " << count
               << "; the other names keep the old contents\n";
        return true;
    }
    Fail(io, kUsage,
         path + " has " + count +
             "; saving would leave the other names with the old contents; nothing written "
             "(--break-links writes anyway)");
    return false;
}

bool OutputIsInput(const Io& io, const std::string& input, const std::string& output) {
    struct stat in {};
    struct stat out {};
    if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0 || !SameFile(in, out))
        return false;
    Fail(io, kUsage,
         output + " is the input file " + input +
             "; writing it would replace the input; nothing written");
    return true;
}

int WriteTarget(const Io& io, const std::string& path, std::string_view bytes, bool breakLinks) {
    if (!LinksAllowWrite(io, path, LinkCount(path), breakLinks))
        return kUsage;
    if (const std::error_code error = kvoc::ReplaceFileAtomically(W(path), bytes))
        return Fail(io, kUsage,
                    path + ": cannot be written (" + error.message() + "); it is unchanged");
    return kClean;
}

std::unique_ptr<FileLock> FileLock::Acquire(const std::string& path, std::string& reason) {
    const Clock::time_point deadline = Clock::now() + kLockPatience;
    for (;;) {
        int fd = -1;
        struct stat locked {};
        switch (LockOnce(path, deadline, fd, locked, reason)) {
        case Attempt::Locked:
            return std::unique_ptr<FileLock>(new FileLock(path, fd, locked));
        case Attempt::Replaced:
            continue;
        case Attempt::Failed:
            return nullptr;
        }
    }
}

FileLock::~FileLock() {
    ::close(fd_);
}

bool FileLock::UnchangedSinceLocked() const {
    struct stat now {};
    return ::stat(path_.c_str(), &now) == 0 && SameFile(now, locked_) &&
           now.st_size == locked_.st_size && now.st_nlink == locked_.st_nlink &&
           SameTime(now.st_mtim, locked_.st_mtim) && SameTime(now.st_ctim, locked_.st_ctim);
}

} // namespace kvoc::ocschema
