// The files the writing subcommands make. Each is written whole or not at
// all (replaced atomically, as the schema writer does); a target with other
// hard links is refused, since a replaced name leaves the other names with
// the old bytes; and an edit holds a lock on its file from the read to the
// write, so that two edits of one file at once never lose one.
#pragma once

#include "tools/ocschema/tool_io.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kvoc::ocschema {

// The names the file at path has (a symbolic link is followed, as the
// writer follows it), or 0 when there is no such file yet.
nlink_t LinkCount(const std::string& path);

// Whether a target with links names may be replaced: yes for one name or
// none, or when breakLinks is set (a note on the output stream then says the
// other names keep the old contents); otherwise the refusal is written to
// the error stream and the answer is no.
bool LinksAllowWrite(const Io& io, const std::string& path, nlink_t links, bool breakLinks);

// Whether output names the file input names, by whatever path or link
// (same device and inode; a symbolic link is followed, as the writer follows
// it). A missing output is no input. When it is, the refusal is written to
// the error stream.
bool OutputIsInput(const Io& io, const std::string& input, const std::string& output);

// Writes bytes to path whole or not at all, after the links check. kClean,
// or kUsage after the reason.
int WriteTarget(const Io& io, const std::string& path, std::string_view bytes, bool breakLinks);

// An exclusive lock on a file for a read-change-write. The lock is on the
// file itself (flock), so edits by other ocschema processes wait for it;
// since a save replaces the file by a new one, a lock taken on a file that
// was replaced while waiting is given up and taken again on the file the
// path names now. Programs that take no lock are caught by
// UnchangedSinceLocked, which the holder asks just before writing.
class FileLock {
public:
    // Locks the regular file at path, waiting for another holder up to a
    // limit; null with the reason when the file cannot be opened, is not a
    // regular file, or stays locked.
    static std::unique_ptr<FileLock> Acquire(const std::string& path, std::string& reason);

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Closing the file gives up the lock.
    ~FileLock();

    // The names the locked file had when it was locked.
    nlink_t Links() const { return locked_.st_nlink; }

    // True while the path names the locked file as it was when locked: the
    // same file (device and inode), size, modification and change times and
    // number of names. Any write, replacement, removal or new link since
    // changes one of them.
    bool UnchangedSinceLocked() const;

private:
    FileLock(std::string path, int fd, const struct stat& locked)
        : path_(std::move(path)), fd_(fd), locked_(locked) {}

    std::string path_;
    int fd_ = -1;
    struct stat locked_ {};
};

} // namespace kvoc::ocschema
