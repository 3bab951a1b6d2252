// The fmt subcommand: schema files rewritten in the readable layout. A file
// is locked from before it is read until it is replaced, as an edit locks
// it, so that an edit and a fmt of one file at once never lose the edit; a
// file already in the layout is not written at all (its time stays).
#include "tools/ocschema/commands.h"

#include "platform/file_bytes.h"
#include "tools/ocschema/input_files.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/schema_layout.h"
#include "tools/ocschema/target_file.h"

#include <algorithm>
#include <memory>
#include <string>

namespace kvoc::ocschema {

namespace {

// "FILE:LINE:COLUMN: " where the error has a place ("FILE:LINE: " when it
// has a line alone), else "FILE: ".
std::string Where(const std::string& path, const LayoutError& error) {
    std::string where = path;
    if (error.line > 0) {
        where += ':';
        where += std::to_string(error.line);
    }
    if (error.line > 0 && error.column > 0) {
        where += ':';
        where += std::to_string(error.column);
    }
    where += ": ";
    return where;
}

// The file's bytes in bytes, or kUsage after the reason.
int ReadBytes(const Io& io, const std::string& path, std::string& bytes) {
    if (const std::error_code error = kvoc::ReadWholeFile(W(path), bytes))
        return Fail(io, kUsage, path + ": cannot be read (" + error.message() + ")");
    return kClean;
}

// The file's bytes laid out in laidOut, or kUsage after the reason.
int LayOut(const Io& io, const std::string& path, const std::string& bytes, int indent,
           std::string& laidOut) {
    LayoutResult result = LayOutSchemaFile(bytes, LayoutOptions{indent});
    if (!result.ok)
        return Fail(io, kUsage,
                    Where(path, result.error) + result.error.message +
                        "; the file is left as it is");
    laidOut = std::move(result.bytes);
    return kClean;
}

int CheckFile(const Io& io, const std::string& path, int indent) {
    std::string bytes;
    std::string laidOut;
    if (const int code = ReadBytes(io, path, bytes); code != kClean)
        return code;
    if (const int code = LayOut(io, path, bytes, indent, laidOut); code != kClean)
        return code;
    if (laidOut == bytes)
        return kClean;
    io.out << Escaped(path) << ": not formatted\n";
    return kProblems;
}

int FormatFile(const Io& io, const std::string& path, const FmtOptions& options) {
    std::string reason;
    const std::unique_ptr<FileLock> lock = FileLock::Acquire(path, reason);
    if (!lock)
        return Fail(io, kUsage, path + ": " + reason);
    std::string bytes;
    std::string laidOut;
    if (const int code = ReadBytes(io, path, bytes); code != kClean)
        return code;
    if (const int code = LayOut(io, path, bytes, options.indent, laidOut); code != kClean)
        return code;
    if (laidOut == bytes)
        return kClean;
    if (!lock->UnchangedSinceLocked())
        return Fail(io, kUsage, path + ": changed on disk since it was read; nothing written");
    if (const int code = WriteTarget(io, path, laidOut, options.breakLinks); code != kClean)
        return code;
    io.out << "formatted " << Escaped(path) << "\n";
    return kClean;
}

} // namespace

int RunFmt(const FmtOptions& options, const Io& io) {
    int worst = kClean;
    for (const InputFile& input : ListInputFiles(options.files, UnreadableReason)) {
        const std::string& path = input.path;
        const int code = !input.unreadable.empty()
                             ? Fail(io, kUsage, path + ": " + input.unreadable)
                         : options.check ? CheckFile(io, path, options.indent)
                                         : FormatFile(io, path, options);
        worst = std::max(worst, code);
    }
    return worst;
}

} // namespace kvoc::ocschema
