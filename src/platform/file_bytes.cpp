/*
 * Reads a regular file whole and replaces a file by way of a temporary one. A replacement resolves
 * symbolic links, checks the existing target, creates a temporary file in the same folder, then
 * fills, flushes and renames it. The helpers pass the first error back as an error_code, and the
 * temporary file is unlinked if filling or renaming fails.
 */
#include "platform/file_bytes.h"

#include "platform/os_services.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// A new, empty file beside the target, which only this call knows about.
std::error_code CreateTemporary(const std::string& folder, const std::string& base,
                                std::string& temporary, UniqueFd& fd) {
    // For target "/data/a.kv", process 123 first tries "/data/.a.kv.123.<hex time>.0.tmp"; a name
    // already taken moves on to ".1.tmp". Attempts run from 0 to 100, after which EEXIST is
    // answered.
    for (unsigned attempt = 0;; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%lx.%u.tmp", static_cast<long>(getpid()),
                      static_cast<unsigned long>(std::time(nullptr)), attempt);
        temporary.assign(folder).append("/.").append(base).append(suffix);
        // O_EXCL makes open fail on an existing name, links included, so no other file is ever
        // truncated or shared.
        fd.reset(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd)
            return {};
        if (errno != EEXIST || attempt >= 100)
            return LastErrno();
    }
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

// Fills the temporary file and puts it in place of the target.
std::error_code WriteAndRename(UniqueFd& fd, const std::string& temporary,
                               const std::string& target, const struct stat* existing,
                               std::string_view bytes) {
    // The mask drops the file type bits, so 0100644 becomes 0644. fchmod ignores the umask, which
    // open applied to 0666.
    if (existing && fchmod(fd.get(), existing->st_mode & 07777) != 0)
        return LastErrno();
    if (std::error_code error = WriteAll(fd.get(), bytes))
        return error;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (fsync(fd.get()) != 0 || fd.close() != 0)
        return LastErrno();
    // Both names lie in one folder, which lets rename swap the file in a single step.
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return LastErrno();
    return {};
}

} // namespace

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
    std::string target;
    std::error_code error;
    if ((error = ResolveTarget(*name, target)))
        return error;
    struct stat info {};
    bool exists = stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return Errno(EISDIR);
    // Renaming over a file needs no right to write it: a file its owner has
    // made read-only is refused as an overwrite would be.
    if (exists && access(target.c_str(), W_OK) != 0)
        return LastErrno();

    // "a.kv" gives folder "." and base "a.kv"; "/a.kv" gives "/" and "a.kv"; "/x/a.kv" gives "/x"
    // and "a.kv".
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary;
    UniqueFd fd;
    if ((error = CreateTemporary(folder, base, temporary, fd)))
        return error;
    // The error is captured before the cleanup, whose own calls may change errno.
    if ((error = WriteAndRename(fd, temporary, target, exists ? &info : nullptr, bytes))) {
        fd.reset();
        unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable; the new file is in place either way.
    if (UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        fsync(dir.get());
    return {};
}

} // namespace kvoc
