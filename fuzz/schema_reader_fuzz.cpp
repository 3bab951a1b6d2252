// Feeds arbitrary text to the schema file reader as a file, inside a
// reference host, and checks what the reader and writer promise of any file
// that loads: without what the writer leaves out (overrides that set
// nothing, categories left empty, the storage hints it says it cannot
// write, application data without items), the project saves, its file loads again
// into an equivalent project, and that project saves to the same bytes.
// A load with diagnostics gives the same answer and, for a file that loads,
// an equivalent project, each diagnostic with a place that is whole (a
// column only with its line). No crash, leak or hang on the way, for files
// that do not load too.

#include "platform/os_services.h"
#include "platform/text.h"
#include "refhost/reference_host.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "schemafile/schema_diagnostics.h"
#include "tests/schemafile/written_form.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A folder of this process's own for the files of one input.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("kvoc_schema_reader_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "schema_reader_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kvoc::refhost::ScopedReferenceHost host;
    // Accept every file's language, so that files naming any locale go on.
    static const bool answered = (host->MessageBoxes().SetStandingAnswer(IDYES), true);
    (void)answered;
    const std::filesystem::path input = Folder() / "input.xml";
    const std::filesystem::path first = Folder() / "first.xml";
    const std::filesystem::path second = Folder() / "second.xml";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    OcClassProject read;
    const int answer = read.Load(kvoc::FromUtf8(input.native()));
    OcClassProject diagnosed;
    kvoc::SchemaDiagnostics diagnostics;
    if (kvoc::LoadSchemaFile(diagnosed, kvoc::FromUtf8(input.native()), &diagnostics) != answer)
        Fail("a load with diagnostics answers otherwise");
    for (const kvoc::SchemaDiagnostic& diagnostic : diagnostics.Items())
        if (diagnostic.line < 0 || diagnostic.column < 0 ||
            (diagnostic.column > 0 && diagnostic.line == 0))
            Fail("a diagnostic has a broken place",
                 kvoc::ToUtf8(kvoc::FormatDiagnostic(diagnostic)));
    if (answer == 1 && !kvoc::test::RepeatsAName(read))
        if (const std::string difference = kvoc::test::ProjectDifference(read, diagnosed);
            !difference.empty())
            Fail("a load with diagnostics reads differently:", difference);
    if (answer == 1) {
        kvoc::test::DropUnwritten(read);
        kvoc::SchemaDiagnostics saved;
        if (kvoc::SaveSchemaFile(read, kvoc::FromUtf8(first.native()), &saved) != 1)
            Fail("a project read from a file cannot be saved");
        kvoc::test::DropUnwrittenHints(read, saved,
                                       kvoc::FromUtf8((Folder() / "positions.xml").native()));
        OcClassProject again;
        if (again.Load(kvoc::FromUtf8(first.native())) != 1)
            Fail("the saved file does not load", ReadBytes(first));
        kvoc::test::GiveEmptyAppData(read, again);
        // A project that repeats a name is not equivalent even to its own
        // copy, and a hint with an unbound prefix is bound once written; the
        // round trip of either is judged by the second save's bytes alone.
        const bool unjudged =
            kvoc::test::RepeatsAName(read) || kvoc::test::HintUsesUnboundPrefix(read);
        if (const std::string difference =
                unjudged ? std::string() : kvoc::test::ProjectDifference(read, again);
            !difference.empty())
            Fail("the saved file reads back differently:", difference + "\n" + ReadBytes(first));
        if (again.Save(kvoc::FromUtf8(second.native())) != 1)
            Fail("the reloaded project cannot be saved");
        if (ReadBytes(first) != ReadBytes(second))
            Fail("the second save differs", ReadBytes(first) + "\n" + ReadBytes(second));
    }
    host->MessageBoxes().ClearShown();
    return 0;
}
