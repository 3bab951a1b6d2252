// The reference host the tool runs in, and loading schema files in it.
//
// A Session installs a reference host with one open drawing (so that colour
// and symbol-name defaults have a drawing to read) for as long as it lives,
// and starts the library in it as a host does (entry-point message 1, and 2
// when the session ends), so the texts the library takes from the host's
// resources (the yes and no words, the language question, the names the
// version conversion looks for) are loaded. The message boxes the library
// shows are answered from the host's script, so nothing ever waits for a
// person: the language question gets the answer the user chose on the
// command line, every other box its declining answer.
#pragma once

#include "schema/class_project.h"
#include "schemafile/schema_diagnostics.h"
#include "tools/ocschema/tool_io.h"

#include "refhost/reference_host.h"

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc::ocschema {

class Session;

// Ends the use of a loaded project: destroys it, or, in a session that
// leaves its projects to the end of the process, hands it to the session
// (which is why a project goes out of use before the session that loaded
// it ends, as it must anyway while the session's host is installed).
struct ProjectDisposal {
    Session* keeper = nullptr;
    void operator()(OcClassProject* project) const;
};
using LoadedProject = std::unique_ptr<OcClassProject, ProjectDisposal>;

// How the question "the file's language differs from the host's: use it?"
// is answered.
enum class LanguagePolicy { Refuse, Accept };

// A loaded schema: the project (kept after a failed load, as far as it was
// read) and every diagnostic of the load; for standard input also the bytes
// read (a file's own can be read again, standard input's cannot).
struct LoadedSchema {
    LoadedProject project;
    kvoc::SchemaDiagnostics diagnostics;
    bool loaded = false;
    std::optional<std::string> standardInput;
};

// The path that names standard input on the command line, and the name
// diagnostics give it.
inline constexpr std::string_view kStandardInputPath = "-";
inline constexpr std::string_view kStandardInputName = "<stdin>";

class Session {
public:
    explicit Session(LanguagePolicy language = LanguagePolicy::Refuse,
                     std::optional<int> lunits = std::nullopt,
                     std::optional<int> aunits = std::nullopt);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    kvoc::refhost::ReferenceHost& host() { return host_.host(); }

    // From now on every session of this process leaves the projects it
    // loads to the end of the process, for a program that ends as soon as
    // its command is done (main). Destroying a project frees its classes,
    // properties and values one by one, a good part of a large schema's
    // load time; the system takes the memory back at once. A project that
    // goes out of use is kept until the session's next load (so a command
    // that loads file after file holds one project more at most), and the
    // session leaves what it keeps when it ends. Only memory is left so: a
    // project holds no file, lock or temporary file once its load or save
    // has returned.
    static void LeaveProjectsToProcessEnd();

    // Loads path (UTF-8) with diagnostics. The project is never null.
    LoadedSchema Load(const std::string& path);
    // Loads the whole of in as a schema file, named kStandardInputName in
    // the diagnostics. The bytes go through a private temporary file (the
    // reader reads files), removed before this returns.
    LoadedSchema LoadStream(std::istream& in);

private:
    friend struct ProjectDisposal;

    LoadedProject NewProject();

    kvoc::refhost::ScopedReferenceHost host_;
    // The projects gone out of use, while projects are left to the end of
    // the process: destroyed at the next load.
    std::vector<std::unique_ptr<OcClassProject>> finished_;
    // The application handle the library is started with.
    int application_ = 0;
};

// Empty when path names a readable regular file; otherwise the reason
// ("is a folder, not a schema file", "cannot be read", "does not exist").
std::string UnreadableReason(const std::string& path);

// Checks that path is readable: false after writing "ocschema: PATH: reason"
// to the error stream.
bool RequireReadable(const Io& io, const std::string& path);

// UnreadableReason for the inputs of commands that read "-" as standard
// input: empty for "-" when io has an input stream.
std::string InputUnreadableReason(const Io& io, const std::string& path);

// Loads path, or standard input for "-".
LoadedSchema LoadInput(Session& session, const Io& io, const std::string& path);

// Loads path and, when it did not load, writes its error diagnostics to the
// error stream; null then. Warnings go to the error stream when
// warningsToo is set. Each item printed is followed by its notes.
LoadedProject LoadOrReport(Session& session, const Io& io, const std::string& path,
                           bool warningsToo = false);
// LoadOrReport that reads standard input for "-", for the commands that
// only read their file.
LoadedProject LoadInputOrReport(Session& session, const Io& io, const std::string& path,
                                bool warningsToo = false);

// "FILE:LINE:COLUMN: error: message (class ..., category ..., property ...)
// [OC123]", Escaped (output_text.h), coloured on a terminal.
std::string DiagnosticLine(const Io& io, const kvoc::SchemaDiagnostic& diagnostic);

} // namespace kvoc::ocschema
