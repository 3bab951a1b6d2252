// The bytes of a file: read whole, or replaced atomically. For the DOM's
// load and save, the schema file writer and the command-line tool.
//
// Paths are the library's wide texts; NativePath (os_services.h) gives the
// operating system's form, and a path without one (empty, holding a NUL or a
// character UTF-8 cannot carry) names no file. Failures answer the
// operating system's error as a std::error_code of the generic category
// (errno values); success answers an empty error_code. Nothing is thrown
// but std::bad_alloc.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>
#include <system_error>

namespace kvoc {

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
// temporary file is removed. An existing file keeps its permission bits; a
// file that may not be written (read-only) is not replaced
// (permission_denied), as an overwrite would be refused; a symbolic link is
// followed and the file it names replaced. invalid_argument for a path
// that names no file, is_a_directory, or the error of the step that failed
// (no folder, access denied, disk full...).
KVOC_API std::error_code ReplaceFileAtomically(std::wstring_view path, std::string_view bytes);

} // namespace kvoc
