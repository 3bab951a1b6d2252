// Loading and saving schema files of 400 and 4,000 classes (the benchmark
// generator's, in the writer's own form), each figure beside what libxml2
// alone takes for the same bytes: OcClassProject::Load against
// xmlReadMemory and xmlFreeDoc (time, and peak memory of a fresh process
// doing only that, from its high-water mark), Save against xmlSaveFile of the parsed document, and
// the growth from 400 to 4,000 classes. Times are the best of several runs.
//
//   schema_file_bench [runs]        the table (runs: 5 by default)
//   schema_file_bench --generate N PATH
//                                   writes the schema of N classes at PATH
//   schema_file_bench --peak KIND PATH
//                                   one process's work (none, raw, load, or
//                                   save: load, then save to PATH.saved),
//                                   printing its peak and the heap the
//                                   loaded project holds (both in KiB; 0
//                                   held for none and raw): the table runs
//                                   it, and a profiler can
//   schema_file_bench --save-ratio [processes]
//                                   Save against the least an atomic save of
//                                   the same document costs through libxml2
//                                   (xmlDocDumpMemoryEnc, write, fsync,
//                                   rename), for 400, 4,000 and 20,000
//                                   classes, each in fresh processes (3 by
//                                   default): the first save straight after
//                                   the load, and the best of five

#include "bench/file_bench_support.h"
#include "bench/schema_file_generator.h"
#include "platform/text.h"
#include "refhost/reference_host.h"
#include "schema/class_project.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvoc::bench::HighWaterKiB;
using kvoc::bench::RawParse;
using kvoc::bench::ReadBytes;
using Clock = std::chrono::steady_clock;

// Best wall time of runs calls, in milliseconds.
double BestMs(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// The bytes of the heap in use (small blocks and mapped ones), in KiB.
long HeapInUseKiB() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

// Writes the bytes to a new file beside path, flushes it to disk and renames
// it over path: what an atomic replace costs at least.
bool WriteFlushRename(const std::string& path, const char* data, std::size_t size) {
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// libxml2's atomic save of a parsed document: dump to memory, write, fsync,
// rename.
bool RawAtomicSave(xmlDocPtr document, const std::string& path) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &text, &size, "UTF-8");
    const bool ok = text && WriteFlushRename(path, reinterpret_cast<const char*>(text),
                                             static_cast<std::size_t>(size));
    xmlFree(text);
    return ok;
}

double Ms(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// In a fresh process: loads the file, then times its Save and libxml2's
// atomic save of the same bytes parsed, five times each in turn, printing
// the first save, the first raw save, and the best of each.
int SaveRatioChild(const std::string& path) {
    kvoc::refhost::ScopedReferenceHost host;
    OcClassProject project;
    if (project.Load(kvoc::FromUtf8(path)) != 1)
        return 1;
    const std::string bytes = ReadBytes(path);
    xmlDocPtr document = RawParse(bytes);
    if (!document)
        return 1;
    const std::wstring saved = kvoc::FromUtf8(path + ".saved");
    const std::string rawSaved = path + ".raw";
    bool ok = true;
    double first[2] = {0, 0};
    double best[2] = {1e300, 1e300};
    for (int run = 0; run < 5 && ok; ++run) {
        const double times[2] = {Ms([&] { ok = project.Save(saved) == 1 && ok; }),
                                 Ms([&] { ok = RawAtomicSave(document, rawSaved) && ok; })};
        for (int i = 0; i < 2; ++i) {
            first[i] = run == 0 ? times[i] : first[i];
            best[i] = std::min(best[i], times[i]);
        }
    }
    xmlFreeDoc(document);
    ok = ok && ReadBytes(path + ".saved") == bytes;
    std::printf("%f %f %f %f\n", first[0], first[1], best[0], best[1]);
    return ok ? 0 : 1;
}

// The save ratio table: each size's figures from fresh processes.
int SaveRatio(int processes) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kvoc_schema_save_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    int status = 0;
    for (const int classes : {400, 4000, 20000}) {
        const std::string path = folder / ("schema_" + std::to_string(classes) + ".xml");
        std::size_t size = 0;
        {
            kvoc::refhost::ScopedReferenceHost host;
            size = kvoc::bench::MakeBenchmarkSchemaFile(classes, kvoc::FromUtf8(path)).size();
        }
        std::printf("%5d classes, %6.2f MB (save ms / raw ms = ratio)\n", classes,
                    static_cast<double>(size) / 1e6);
        for (int p = 0; p < processes; ++p) {
            std::string command = "'" + self;
            command += "' --save-ratio-child '";
            command += path;
            command += "'";
            FILE* child = popen(command.c_str(), "r");
            double f[4] = {0, 0, 0, 0};
            const bool read =
                child && std::fscanf(child, "%lf %lf %lf %lf", &f[0], &f[1], &f[2], &f[3]) == 4;
            if (!child || pclose(child) != 0 || !read) {
                std::fprintf(stderr, "the save process for %d classes failed\n", classes);
                status = 1;
                continue;
            }
            std::printf("  process %d: first %8.1f / %8.1f = %5.2f   best of 5 %8.1f / %8.1f = "
                        "%5.2f (goal 1.5)\n",
                        p + 1, f[0], f[1], f[0] / f[1], f[2], f[3], f[2] / f[3]);
        }
    }
    std::filesystem::remove_all(folder);
    return status;
}

// One kind of work in a fresh process, which then prints its peak and the
// heap a loaded project holds once the load is over (before it is
// destroyed): "none" (the process alone), "raw" (read the file, parse it,
// free it) or "load" (OcClassProject::Load).
int PeakChild(const std::string& kind, const std::string& path) {
    long heldKiB = 0;
    {
        kvoc::refhost::ScopedReferenceHost host;
        if (kind == "raw") {
            const std::string bytes = ReadBytes(path);
            xmlFreeDoc(RawParse(bytes));
        } else if (kind == "load" || kind == "save") {
            const long before = HeapInUseKiB();
            OcClassProject project;
            if (project.Load(kvoc::FromUtf8(path)) != 1)
                return 1;
            heldKiB = HeapInUseKiB() - before;
            if (kind == "save" && project.Save(kvoc::FromUtf8(path + ".saved")) != 1)
                return 1;
        }
    }
    std::printf("%ld %ld\n", HighWaterKiB(), heldKiB);
    return 0;
}

// The peak resident size, in KiB, of a fresh run of this program doing
// kind; -1 when it fails. *heldKiB, when given, receives the heap the
// loaded project held (-1 on failure).
long PeakKiB(const std::string& kind, const std::string& path, long* heldKiB = nullptr) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = "'" + self + "' --peak " + kind + " '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    long kib = -1;
    long held = -1;
    if (std::fscanf(child, "%ld %ld", &kib, &held) != 2)
        kib = held = -1;
    const bool ok = pclose(child) == 0;
    if (heldKiB)
        *heldKiB = ok ? held : -1;
    return ok ? kib : -1;
}

struct Figures {
    int classes = 0;
    std::size_t bytes = 0;
    double rawParseMs = 0, loadMs = 0, rawSaveMs = 0, saveMs = 0;
    long baseKiB = 0, rawKiB = 0, loadKiB = 0, heldKiB = 0;
};

Figures Measure(int classes, int runs, const std::filesystem::path& folder) {
    Figures f;
    f.classes = classes;
    const std::string path = folder / ("schema_" + std::to_string(classes) + ".xml");
    const std::string out = folder / ("saved_" + std::to_string(classes) + ".xml");
    const std::string rawOut = folder / ("raw_" + std::to_string(classes) + ".xml");
    const std::string bytes = kvoc::bench::MakeBenchmarkSchemaFile(classes, kvoc::FromUtf8(path));
    if (bytes.empty()) {
        std::fprintf(stderr, "the benchmark schema of %d classes cannot be made\n", classes);
        std::exit(1);
    }
    f.bytes = bytes.size();
    f.rawParseMs = BestMs(runs, [&] { xmlFreeDoc(RawParse(bytes)); });
    f.loadMs = BestMs(runs, [&] {
        OcClassProject project;
        if (project.Load(kvoc::FromUtf8(path)) != 1)
            std::exit(1);
    });
    xmlDocPtr document = RawParse(bytes);
    f.rawSaveMs = BestMs(runs, [&] { xmlSaveFileEnc(rawOut.c_str(), document, "UTF-8"); });
    xmlFreeDoc(document);
    OcClassProject project;
    if (project.Load(kvoc::FromUtf8(path)) != 1)
        std::exit(1);
    f.saveMs = BestMs(runs, [&] {
        if (project.Save(kvoc::FromUtf8(out)) != 1)
            std::exit(1);
    });
    if (ReadBytes(out) != bytes) {
        std::fprintf(stderr, "the saved file of %d classes differs from the generated one\n",
                     classes);
        std::exit(1);
    }
    f.baseKiB = PeakKiB("none", path);
    f.rawKiB = PeakKiB("raw", path);
    f.loadKiB = PeakKiB("load", path, &f.heldKiB);
    return f;
}

void Print(const Figures& f) {
    const double rawDelta = static_cast<double>(f.rawKiB - f.baseKiB);
    std::printf("%5d classes, %6.2f MB\n", f.classes, static_cast<double>(f.bytes) / 1e6);
    std::printf("  load  %9.1f ms   raw parse %9.1f ms   ratio %5.2f (goal 1.3)\n", f.loadMs,
                f.rawParseMs, f.loadMs / f.rawParseMs);
    std::printf("  save  %9.1f ms   raw save  %9.1f ms   ratio %5.2f (goal 1.5)\n", f.saveMs,
                f.rawSaveMs, f.saveMs / f.rawSaveMs);
    std::printf("  peak  load %8ld KiB   raw %8ld KiB   process alone %6ld KiB\n", f.loadKiB,
                f.rawKiB, f.baseKiB);
    std::printf("        ratio %5.2f of the whole process, %5.2f above the process alone "
                "(goal 1.3)\n",
                static_cast<double>(f.loadKiB) / static_cast<double>(f.rawKiB),
                static_cast<double>(f.loadKiB - f.baseKiB) / rawDelta);
    std::printf("  held  after the load %8ld KiB of heap, until the project is destroyed\n",
                f.heldKiB);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return PeakChild(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--save-ratio-child") == 0)
        return SaveRatioChild(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--save-ratio") == 0)
        return SaveRatio(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        kvoc::refhost::ScopedReferenceHost host;
        return kvoc::bench::MakeBenchmarkSchemaFile(std::atoi(argv[2]), kvoc::FromUtf8(argv[3]))
                       .empty()
                   ? 1
                   : 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kvoc_schema_file_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Figures small;
    Figures large;
    {
        kvoc::refhost::ScopedReferenceHost host;
        small = Measure(400, runs, folder);
        large = Measure(4000, runs, folder);
    }
    Print(small);
    Print(large);
    std::printf("growth 400 -> 4,000 classes (goal 11): load %.2f, save %.2f, raw parse %.2f\n",
                large.loadMs / small.loadMs, large.saveMs / small.saveMs,
                large.rawParseMs / small.rawParseMs);
    std::filesystem::remove_all(folder);
    return 0;
}
