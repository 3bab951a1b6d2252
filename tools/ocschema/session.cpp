/*
 * Starts and stops the library around a session, loads schema files or standard input in it, and
 * reports why an input did not load. LoadOrReport and LoadInputOrReport first check the input,
 * then load it through the Session, then print the diagnostics and return the project or null.
 * Standard input goes by way of a temporary file, whose name is then replaced in the diagnostics.
 * A project's deleter is fixed when NewProject creates it: it either destroys the project or gives
 * it back to the session's finished_, so the process-wide flag has to be set before the first
 * load.
 */
#include "tools/ocschema/session.h"

#include "exports/host_exports.h"
#include "platform/os_services.h"
#include "plugin/plugin_lifecycle.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "tools/ocschema/diagnostic_output.h"
#include "tools/ocschema/output_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>

namespace kvoc::ocschema {

namespace {

// A file only this process can read (mkstemp makes it 0600) holding the
// bytes given, removed when this goes; path is empty, and reason says why,
// when it could not be made.
class PrivateTemporaryFile {
public:
    explicit PrivateTemporaryFile(std::string_view bytes) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        // mkstemp writes the generated name over the X's in place, so this must be a modifiable
        // string that ends in them.
        std::string name =
            (error ? std::filesystem::path("/tmp") : folder) / "ocschema-stdin-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            reason_ = std::strerror(errno);
            return;
        }
        path_ = name;
        // A write may take fewer bytes than asked: with 10 bytes of which 4 are taken, done is 4
        // and the next call offers the 6 from offset 4. Empty input skips the loop and leaves an
        // empty file.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure too, since going round again without progress might never
            // end.
            if (wrote <= 0) {
                reason_ = std::strerror(errno);
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        // The close comes first in the condition so that it also runs after a failed write; an
        // earlier reason is kept over its own.
        if (::close(fd) != 0 && reason_.empty())
            reason_ = std::strerror(errno);
    }
    ~PrivateTemporaryFile() {
        // Tests path_ and not Path(), which is empty after a failed write although the file exists
        // and still has to be removed.
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    // A copy would remove the same file a second time, or while the other object still uses it.
    PrivateTemporaryFile(const PrivateTemporaryFile&) = delete;
    PrivateTemporaryFile& operator=(const PrivateTemporaryFile&) = delete;

    // The file, or empty when it could not be made and written.
    std::string Path() const { return reason_.empty() ? path_ : std::string(); }
    const std::string& Reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again. With a match at 12 and a 7-character to, it goes on at 19. from must not be
    // empty, as an empty string matches everywhere.
    for (std::size_t at = text.find(from); at != std::wstring::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The diagnostics of a load of the temporary file, naming standard input.
kvoc::SchemaDiagnostics Renamed(const kvoc::SchemaDiagnostics& diagnostics,
                                const std::string& temporary) {
    const std::wstring from = W(temporary);
    const std::wstring to = W(kStandardInputName);
    kvoc::SchemaDiagnostics renamed;
    for (kvoc::SchemaDiagnostic diagnostic : diagnostics.Items()) {
        ReplaceAll(diagnostic.file, from, to);
        ReplaceAll(diagnostic.message, from, to);
        renamed.Report(std::move(diagnostic));
    }
    return renamed;
}

// Set once by main, before any session starts.
bool leaveProjectsToProcessEnd = false;

// The projects of sessions that ended, left to the end of the process; held
// here so that they stay reachable (a leak checker counts them as kept, not
// lost).
std::vector<std::unique_ptr<OcClassProject>>& LeftToProcessEnd() {
    // Allocated and not deleted, so that no static destructor frees the projects at exit.
    static auto* left = new std::vector<std::unique_ptr<OcClassProject>>();
    return *left;
}

} // namespace

void ProjectDisposal::operator()(OcClassProject* project) const {
    std::unique_ptr<OcClassProject> owned(project);
    if (keeper == nullptr)
        return;
    try {
        // If the vector cannot grow, push_back throws before it moves from owned, which therefore
        // still holds the project.
        keeper->finished_.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        // No room to keep it: destroyed now (by owned).
    }
}

void Session::LeaveProjectsToProcessEnd() {
    leaveProjectsToProcessEnd = true;
}

LoadedProject Session::NewProject() {
    // Frees what the previous load left before the next project is allocated, which limits how
    // many are held at once.
    finished_.clear();
    return LoadedProject(new OcClassProject(),
                         ProjectDisposal{leaveProjectsToProcessEnd ? this : nullptr});
}

Session::Session(LanguagePolicy language, std::optional<int> lunits, std::optional<int> aunits) {
    // The answers and units are set before the start message, so the library finds them in place
    // while it starts.
    host().MessageBoxes().SetStandingAnswer(language == LanguagePolicy::Accept ? IDYES : IDNO);
    if (lunits)
        host().SetLinearUnits(*lunits);
    if (aunits)
        host().SetAngularUnits(*aunits);
    // The host opened its drawing: the library starts completely.
    kvrxEntryPoint(kvocInitAppMsg, &application_);
}

Session::~Session() {
    // Without this move, destroying finished_ would free its projects one by one. It is empty
    // unless projects are left to the process end.
    if (!finished_.empty())
        std::move(finished_.begin(), finished_.end(), std::back_inserter(LeftToProcessEnd()));
    // While the host is still installed.
    kvrxEntryPoint(kvocUnloadAppMsg, &application_);
}

LoadedSchema Session::Load(const std::string& path) {
    LoadedSchema result;
    result.project = NewProject();
    // Only a return of 1 counts as loaded. The project is created beforehand, so the result
    // carries one after a failure as well.
    result.loaded = kvoc::LoadSchemaFile(*result.project, W(path), &result.diagnostics) == 1;
    return result;
}

LoadedSchema Session::LoadStream(std::istream& in) {
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const PrivateTemporaryFile file(bytes);
    LoadedSchema result;
    if (file.Path().empty()) {
        result.project = NewProject();
        kvoc::SchemaDiagnostic failure;
        failure.problem = kvoc::SchemaProblem::ReadFailed;
        failure.file = W(kStandardInputName);
        failure.message =
            W("standard input could not be kept in a temporary file to read: " + file.Reason());
        result.diagnostics.Report(std::move(failure));
    } else {
        // Load replaces the whole result, so standardInput can be filled in only after this.
        result = Load(file.Path());
        result.diagnostics = Renamed(result.diagnostics, file.Path());
    }
    result.standardInput = std::move(bytes);
    return result;
}

std::string UnreadableReason(const std::string& path) {
    // stat follows symbolic links, so a link is judged by its target, and one whose target is
    // missing "does not exist".
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? "does not exist" : std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a folder, not a schema file";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return "cannot be read";
    return {};
}

bool RequireReadable(const Io& io, const std::string& path) {
    const std::string reason = UnreadableReason(path);
    if (reason.empty())
        return true;
    Fail(io, kUsage, path + ": " + reason);
    return false;
}

std::string InputUnreadableReason(const Io& io, const std::string& path) {
    if (path != kStandardInputPath)
        return UnreadableReason(path);
    return io.in != nullptr ? std::string() : "standard input cannot be read here";
}

LoadedSchema LoadInput(Session& session, const Io& io, const std::string& path) {
    // Callers rule out a missing input stream with InputUnreadableReason first; without one, "-"
    // is taken as an ordinary path.
    return path == kStandardInputPath && io.in != nullptr ? session.LoadStream(*io.in)
                                                          : session.Load(path);
}

std::string DiagnosticLine(const Io& io, const kvoc::SchemaDiagnostic& diagnostic) {
    return DiagnosticText(diagnostic, io.colour);
}

namespace {

// The diagnostics of a load that did not fail here, or null after writing
// why it failed.
LoadedProject Reported(LoadedSchema schema, const Io& io, const std::string& path,
                       bool warningsToo) {
    for (const DiagnosticItem& item : GroupNotes(schema.diagnostics.Items())) {
        // Skipping a warning skips its notes with it. Diagnostics of other severities are printed
        // even when the schema loaded.
        if (item.diagnostic->severity == kvoc::DiagnosticSeverity::Warning && !warningsToo)
            continue;
        io.err << DiagnosticLine(io, *item.diagnostic) << "\n";
        for (const kvoc::SchemaDiagnostic* note : item.notes)
            io.err << DiagnosticLine(io, *note) << "\n";
    }
    if (!schema.loaded) {
        Fail(io, kUsage, path + ": the schema did not load (see `ocschema check " + path + "`)");
        return nullptr;
    }
    // A member is not moved implicitly on return, and the project's pointer cannot be copied.
    return std::move(schema.project);
}

} // namespace

LoadedProject LoadOrReport(Session& session, const Io& io, const std::string& path,
                           bool warningsToo) {
    if (!RequireReadable(io, path))
        return nullptr;
    return Reported(session.Load(path), io, path, warningsToo);
}

LoadedProject LoadInputOrReport(Session& session, const Io& io, const std::string& path,
                                bool warningsToo) {
    // Checked before anything is read, so an unusable input gets its exact reason instead of the
    // general message of a failed load.
    if (const std::string reason = InputUnreadableReason(io, path); !reason.empty()) {
        Fail(io, kUsage, path + ": " + reason);
        return nullptr;
    }
    return Reported(LoadInput(session, io, path), io, path, warningsToo);
}

} // namespace kvoc::ocschema
