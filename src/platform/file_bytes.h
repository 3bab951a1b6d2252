// The bytes of a file: read whole, or replaced atomically. For the DOM's
// load and save, the schema file writer and the command-line tool.
//
// Paths are the library's wide texts; NativePath (os_services.h) gives the
// operating system's form, and a path without one (empty, holding a NUL or a
// character UTF-8 cannot carry) names no file. Failures answer the
// operating system's error as a std::error_code of the generic category
// (errno values), or a FileError for what a replace refuses of its own;
// success answers an empty error_code. Nothing is thrown but std::bad_alloc.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kvoc {

// What a replace refuses that the operating system would have allowed.
enum class FileError {
    // The target is a device, a pipe or a socket: renaming over it would
    // put a regular file in place of the node.
    NotRegularFile = 1,
    // The replacement cannot be given the owner and group of the file it
    // replaces (only a privileged process may give a file away), and a
    // replace by another user would take the file from its owner.
    OwnerNotKept,
};

KVOC_API const std::error_category& FileErrorCategory() noexcept;
KVOC_API std::error_code make_error_code(FileError error) noexcept;

// Reads the whole of a regular file into bytes (replacing what they held).
// Only regular files are read: a pipe or a device named as a file would
// block the caller or never end. invalid_argument for a path that names no
// file (no_such_file_or_directory for an empty one), is_a_directory,
// invalid_argument for a pipe or device, file_too_large beyond INT_MAX
// bytes, or the error of opening or reading.
KVOC_API std::error_code ReadWholeFile(std::wstring_view path, std::string& bytes);

// Replaces the file at path by the bytes, atomically: they are written to a
// new file in the target's folder, flushed to disk and renamed over the
// target, so that readers see the old file or the new one, never a part.
// On any failure the file that was there is left as it was and the
// temporary file is removed. The new file is unnamed while it is written
// where the file system allows, so that even a killed process leaves none
// behind; it has a temporary name only between being complete and taking
// the target's (everywhere, on a file system without unnamed files).
//
// An existing file keeps its permission bits, owner and group
// (FileError::OwnerNotKept when they cannot be kept); a file that may not
// be written (read-only) is not replaced (permission_denied), as an
// overwrite would be refused; a symbolic link is followed and the file it
// names replaced, the link staying a link. The path gets a new file: other
// hard links of the old one keep the old bytes.
// invalid_argument for a path that names no file, is_a_directory,
// FileError::NotRegularFile for a device, pipe or socket, or the error of
// the step that failed (no folder, access denied, disk full...).
//
// One replace at a time (the host's main thread): see
// RemovePendingTemporaryFile.
KVOC_API std::error_code ReplaceFileAtomically(std::wstring_view path, std::string_view bytes);

// For a signal handler of the program that hosts the library: removes the
// temporary file of a replace in progress, if it has a name now, so that a
// signal ending the process leaves none behind. Async-signal-safe; the
// library installs no handler itself. A replace that goes on afterwards
// (the handler did not end the process) fails and leaves the old file.
KVOC_API void RemovePendingTemporaryFile() noexcept;

} // namespace kvoc

template <> struct std::is_error_code_enum<kvoc::FileError> : std::true_type {};
