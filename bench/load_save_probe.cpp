// One measurement of loading or saving a schema file, or of libxml2 alone on
// the same bytes, in the process that runs it, for bench/load_save_figures.sh
// to set side by side: each kind runs in a fresh process of its own, so that
// one's peak memory does not hide another's and no cache or heap a run
// warmed serves the next kind.
//
//   load_save_probe raw PATH        xmlReadMemory and xmlFreeDoc of the file's
//                                   bytes, twice (cold, then warm)
//   load_save_probe load PATH       OcClassProject::Load of the file and the
//                                   project's destruction, twice
//   load_save_probe rawsave PATH OUT
//                                   the file parsed by libxml2 (not timed),
//                                   then dumped to memory, written to a
//                                   temporary file beside OUT, synced and
//                                   renamed over OUT, twice
//   load_save_probe save PATH OUT   the file loaded (not timed), then
//                                   OcClassProject::Save to OUT, twice; the
//                                   saved bytes must be the file's own
//   load_save_probe spawn PROGRAM [ARG...]
//                                   runs the program, its output discarded,
//                                   and times it from outside
//
// Each prints "name value" lines: times in milliseconds from a monotonic
// clock around the measured work only (cold_ms, warm_ms; for load also the
// teardown's part of each, cold_teardown_ms, and the allocations of the
// cold load before its teardown, allocations), and peak_kib, the process's
// high-water mark of resident memory. spawn prints ms (the child's whole
// life, start to reaping) and peak_kib (the child's own maximum resident
// size as wait4 reports it, which also counts the few MiB of this program
// it was forked from) and status.
//
// Allocations are counted by this program's replacement of the global
// operator new and by libxml2's allocation functions (xmlMemSetup): the
// library's C++ objects and the DOM's nodes and strings. The library's
// wide strings for COM (BSTR) come from malloc and are not counted.

#include "bench/file_bench_support.h"
#include "platform/text.h"
#include "refhost/reference_host.h"
#include "schema/class_project.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

std::atomic<long> allocations{0};

void* Counted(void* block) {
    if (block != nullptr)
        allocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* CountedMalloc(std::size_t bytes) {
    return Counted(std::malloc(bytes));
}
void* CountedRealloc(void* block, std::size_t bytes) {
    return Counted(std::realloc(block, bytes));
}
char* CountedStrdup(const char* text) {
    return static_cast<char*>(Counted(strdup(text)));
}

} // namespace

// Every other form of operator new forwards to these two.
void* operator new(std::size_t bytes) {
    if (void* block = Counted(std::malloc(bytes == 0 ? 1 : bytes)))
        return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (void* block = Counted(std::aligned_alloc(align, (bytes + align - 1) / align * align)))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace {

using kvoc::bench::HighWaterKiB;
using kvoc::bench::RawParse;
using kvoc::bench::ReadBytes;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrintFigure(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
}

int Raw(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    for (const char* name : {"cold_ms", "warm_ms"}) {
        const Clock::time_point start = Clock::now();
        xmlDocPtr document = RawParse(bytes);
        if (document == nullptr)
            return 1;
        xmlFreeDoc(document);
        PrintFigure(name, MsSince(start));
    }
    return 0;
}

int Load(const std::string& path) {
    const kvoc::refhost::ScopedReferenceHost host;
    for (const bool cold : {true, false}) {
        const long allocationsBefore = allocations.load();
        const Clock::time_point start = Clock::now();
        auto project = std::make_unique<OcClassProject>();
        if (project->Load(kvoc::FromUtf8(path)) != 1)
            return 1;
        const long loadAllocations = allocations.load() - allocationsBefore;
        const Clock::time_point teardown = Clock::now();
        project.reset();
        const double teardownMs = MsSince(teardown);
        PrintFigure(cold ? "cold_ms" : "warm_ms", MsSince(start));
        if (cold) {
            PrintFigure("cold_teardown_ms", teardownMs);
            PrintFigure("allocations", static_cast<double>(loadAllocations));
        }
    }
    return 0;
}

// Writes bytes to a temporary file beside out, syncs it and renames it over
// out: the atomic replacement a save does.
bool WriteAtomically(const std::string& out, const xmlChar* bytes, int size) {
    const std::string temporary = out + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int done = 0; ok && done < size;) {
        const ssize_t wrote = ::write(fd, bytes + done, static_cast<std::size_t>(size - done));
        ok = wrote > 0;
        done += ok ? static_cast<int>(wrote) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && std::rename(temporary.c_str(), out.c_str()) == 0;
}

int RawSave(const std::string& path, const std::string& out) {
    xmlDocPtr document = RawParse(ReadBytes(path));
    if (document == nullptr)
        return 1;
    for (const char* name : {"cold_ms", "warm_ms"}) {
        const Clock::time_point start = Clock::now();
        xmlChar* bytes = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(document, &bytes, &size, "UTF-8");
        const bool written = bytes != nullptr && WriteAtomically(out, bytes, size);
        xmlFree(bytes);
        if (!written)
            return 1;
        PrintFigure(name, MsSince(start));
    }
    xmlFreeDoc(document);
    return 0;
}

int Save(const std::string& path, const std::string& out) {
    const kvoc::refhost::ScopedReferenceHost host;
    OcClassProject project;
    if (project.Load(kvoc::FromUtf8(path)) != 1)
        return 1;
    for (const char* name : {"cold_ms", "warm_ms"}) {
        const Clock::time_point start = Clock::now();
        if (project.Save(kvoc::FromUtf8(out)) != 1)
            return 1;
        PrintFigure(name, MsSince(start));
    }
    if (ReadBytes(out) != ReadBytes(path)) {
        std::fprintf(stderr, "load_save_probe: %s saved differs from the file loaded\n",
                     path.c_str());
        return 1;
    }
    return 0;
}

int Spawn(char** argv) {
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        return 1;
    PrintFigure("ms", MsSince(start));
    std::printf("peak_kib %ld\nstatus %d\n", usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: load_save_probe raw|load PATH | rawsave|save PATH OUT | "
                         "spawn PROGRAM [ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string kind = argv[1];
    if (kind == "spawn")
        return Spawn(argv + 2);
    // Before libxml2 allocates anything.
    xmlMemSetup(std::free, CountedMalloc, CountedRealloc, CountedStrdup);
    int status = 2;
    if (kind == "raw" && argc == 3)
        status = Raw(argv[2]);
    else if (kind == "load" && argc == 3)
        status = Load(argv[2]);
    else if (kind == "rawsave" && argc == 4)
        status = RawSave(argv[2], argv[3]);
    else if (kind == "save" && argc == 4)
        status = Save(argv[2], argv[3]);
    else
        return Usage();
    if (status == 0)
        std::printf("peak_kib %ld\n", HighWaterKiB());
    return status;
}
