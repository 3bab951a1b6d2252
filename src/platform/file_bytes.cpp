#include "platform/file_bytes.h"

#include "platform/os_services.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

namespace kvoc {

namespace {

// An error_code of value 0 means success, so a failure that left errno at 0 is reported as EIO.
std::error_code Errno(int error) {
    return std::error_code(error ? error : EIO, std::generic_category());
}

std::error_code LastErrno() {
    return Errno(errno);
}

class FileErrorCategoryImpl final : public std::error_category {
public:
    const char* name() const noexcept override { return "kvoc.file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
        case FileError::NotRegularFile:
            return "the target is not a regular file";
        case FileError::OwnerNotKept:
            return "the file's owner and group cannot be kept on its replacement";
        }
        return "unknown file error";
    }
};

// The name of the temporary file a replace has named and not yet renamed,
// for RemovePendingTemporaryFile in a signal handler. `named` is set only
// while `path` holds a whole name, so the handler never reads one that is
// being written.
struct PendingName {
    char path[PATH_MAX];
    volatile std::sig_atomic_t named;
};
PendingName pending{};

// Records a temporary name for the time it lives. A name too long for the
// record is too long for the system to create, too.
class PendingRecord {
public:
    explicit PendingRecord(const std::string& name) {
        if (name.size() >= sizeof pending.path)
            return;
        name.copy(pending.path, name.size());
        pending.path[name.size()] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pending.named = 1;
    }
    ~PendingRecord() {
        pending.named = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    PendingRecord(const PendingRecord&) = delete;
    PendingRecord& operator=(const PendingRecord&) = delete;
};

// Where a replace puts its bytes: the file the path names, its folder and
// name, and what is there now.
struct Destination {
    std::string target;
    std::string folder;
    std::string base;
    bool exists = false;
    struct stat existing {};
};

// The file a path names: the path itself, or for a symbolic link the file
// it names, so that the link stays a link.
std::error_code ResolveTarget(const std::string& path, std::string& target) {
    target = path;
    struct stat info {};
    // A failed lstat is not an error here: the path may name a file yet to be created, and a real
    // problem such as a missing folder shows up when the temporary file is opened.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return {};
    // realpath allocates its answer with malloc, hence the free deleter. It fails for a link whose
    // target is missing, so a dangling link is reported and not replaced.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        return LastErrno();
    target = resolved.get();
    return {};
}

std::error_code FindDestination(const std::string& path, Destination& destination) {
    if (std::error_code error = ResolveTarget(path, destination.target))
        return error;
    const std::string& target = destination.target;
    destination.exists = stat(target.c_str(), &destination.existing) == 0;
    if (destination.exists) {
        if (S_ISDIR(destination.existing.st_mode))
            return Errno(EISDIR);
        if (!S_ISREG(destination.existing.st_mode))
            return FileError::NotRegularFile;
        // Renaming over a file needs no right to write it: a file its owner
        // has made read-only is refused as an overwrite would be.
        if (access(target.c_str(), W_OK) != 0)
            return LastErrno();
    }
    auto slash = target.rfind('/');
    destination.folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : target.substr(0, slash);
    destination.base = slash == std::string::npos ? target : target.substr(slash + 1);
    return {};
}

// A temporary name beside the target; attempt tells the names of one
// replace apart. The process id keeps other processes' names apart.
std::string TemporaryName(const Destination& destination, unsigned attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%lx.%u.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long>(std::time(nullptr)), attempt);
    return destination.folder + "/." + destination.base + suffix;
}

constexpr unsigned kNameAttempts = 100;

// Gives the new file the owner, group and permission bits of the one it
// replaces. The owner goes first: changing it clears set-id bits.
std::error_code MatchExisting(int fd, const Destination& destination) {
    if (!destination.exists)
        return {};
    const struct stat& old = destination.existing;
    struct stat made {};
    if (fstat(fd, &made) != 0)
        return LastErrno();
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0)
            return errno == EPERM ? std::error_code(FileError::OwnerNotKept) : LastErrno();
    }
    if (fchmod(fd, old.st_mode & 07777) != 0)
        return LastErrno();
    return {};
}

std::error_code WriteAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        // write may accept only part: of 10 bytes it may take 6, and the next turn sends the
        // remaining 4 from offset 6.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastErrno();
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Makes the new file what the target will be: its owner and bits, the
// bytes, on disk.
std::error_code Fill(int fd, const Destination& destination, std::string_view bytes) {
    if (std::error_code error = MatchExisting(fd, destination))
        return error;
    if (std::error_code error = WriteAll(fd, bytes))
        return error;
    if (fsync(fd) != 0)
        return LastErrno();
    return {};
}

// Renames a complete temporary file over the target, or removes it.
std::error_code RenameOver(const std::string& temporary, const Destination& destination) {
    if (rename(temporary.c_str(), destination.target.c_str()) == 0)
        return {};
    std::error_code error = LastErrno();
    unlink(temporary.c_str());
    return error;
}

// Gives a complete unnamed file a temporary name (through its entry in
// /proc, as linking a descriptor directly needs privilege) and renames it
// over the target.
std::error_code LinkAndRename(int fd, const Destination& destination) {
    char self[48];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (unsigned attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryName(destination, attempt);
        PendingRecord record(temporary);
        if (linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return RenameOver(temporary, destination);
        if (errno != EEXIST || attempt >= kNameAttempts)
            return LastErrno();
    }
}

// Whether the system said it makes no unnamed file in that folder (an old
// kernel, a file system without them), so a named one is to be used.
bool UnnamedRefused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The replace through an unnamed file. `unsupported` tells the caller to
// take the named way; nothing has been made then.
std::error_code ReplaceThroughUnnamedFile(const Destination& destination, std::string_view bytes,
                                          bool& unsupported) {
    unsupported = access("/proc/self/fd", X_OK) != 0;
    if (unsupported)
        return {};
    UniqueFd fd(open(destination.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!fd) {
        unsupported = UnnamedRefused(errno);
        return unsupported ? std::error_code() : LastErrno();
    }
    if (std::error_code error = Fill(fd.get(), destination, bytes))
        return error;
    return LinkAndRename(fd.get(), destination);
}

// The replace through a file that has its temporary name from the start,
// recorded all the while.
std::error_code ReplaceThroughNamedFile(const Destination& destination, std::string_view bytes) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryName(destination, attempt);
        PendingRecord record(temporary);
        UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno != EEXIST || attempt >= kNameAttempts)
                return LastErrno();
            continue;
        }
        std::error_code error = Fill(fd.get(), destination, bytes);
        if (!error && fd.close() != 0)
            error = LastErrno();
        if (error) {
            fd.reset();
            unlink(temporary.c_str());
            return error;
        }
        return RenameOver(temporary, destination);
    }
}

} // namespace

const std::error_category& FileErrorCategory() noexcept {
    static const FileErrorCategoryImpl category;
    return category;
}

std::error_code make_error_code(FileError error) noexcept {
    return {static_cast<int>(error), FileErrorCategory()};
}

std::error_code ReadWholeFile(std::wstring_view path, std::string& bytes) {
    bytes.clear();
    std::optional<std::string> name = NativePath(path);
    if (!name)
        return Errno(path.empty() ? ENOENT : EINVAL);
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before the type check
    // could refuse it.
    UniqueFd fd(open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return LastErrno();
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read.
    if (fstat(fd.get(), &info) != 0)
        return LastErrno();
    if (S_ISDIR(info.st_mode))
        return Errno(EISDIR);
    if (!S_ISREG(info.st_mode))
        return Errno(EINVAL);
    char block[65536];
    // Reads until end of file without relying on the reported size, so a file that changes length
    // meanwhile is still read to its end.
    for (;;) {
        ssize_t n = read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastErrno();
        if (n == 0)
            return {};
        // Checked before appending, so bytes never grows past INT_MAX. After this or a read error
        // it still holds the earlier blocks.
        if (bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(INT_MAX))
            return Errno(EFBIG);
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

std::error_code ReplaceFileAtomically(std::wstring_view path, std::string_view bytes) {
    std::optional<std::string> name = NativePath(path);
    if (!name)
        return Errno(EINVAL);
    Destination destination;
    if (std::error_code error = FindDestination(*name, destination))
        return error;
    bool unsupported = false;
    std::error_code error = ReplaceThroughUnnamedFile(destination, bytes, unsupported);
    if (unsupported)
        error = ReplaceThroughNamedFile(destination, bytes);
    if (error)
        return error;
    // Make the rename itself durable; the new file is in place either way.
    if (UniqueFd dir(open(destination.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        fsync(dir.get());
    return {};
}

void RemovePendingTemporaryFile() noexcept {
    if (!pending.named)
        return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unlink(pending.path);
    pending.named = 0;
}

} // namespace kvoc
