// Runs a fuzz target over saved inputs without libFuzzer, so that its corpus
// (the seeds and the reproducers of every finding) replays as an ordinary
// test in any build, sanitizers or not:
//
//   fuzz_<target>_replay <file or folder>...
//
// A folder stands for every regular file under it, in name order. Each input
// goes to the target in a heap buffer of exactly its size, so that a read
// past its end is caught where AddressSanitizer runs. A target signals a
// finding by aborting (or through a sanitizer), which ends this program with
// that signal or status; the program itself fails when a path is missing or
// unreadable, or when the paths hold no input at all, so that a moved or
// emptied corpus cannot pass with nothing replayed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs a path names: itself if it is a file, every regular file under
// it if it is a folder; nothing (and a message) if it is neither or cannot
// be listed.
std::optional<std::vector<fs::path>> InputsOf(const fs::path& path) {
    std::error_code error;
    if (fs::is_regular_file(path, error))
        return std::vector<fs::path>{path};
    if (!fs::is_directory(path, error)) {
        std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", path.c_str());
        return std::nullopt;
    }
    std::vector<fs::path> inputs;
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error))
            inputs.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", path.c_str(), error.message().c_str());
        return std::nullopt;
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The bytes of a file, or nothing (and a message) if it cannot be read.
std::optional<std::vector<char>> ReadInput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return bytes;
}

// Hands one input to the target in a buffer of exactly its size (new[] of
// zero bytes still gives a valid pointer, as libFuzzer passes for an empty
// input).
void Replay(const std::vector<char>& bytes) {
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    (void)LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file or folder>...\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::optional<std::vector<fs::path>> inputs = InputsOf(argv[i]);
        if (!inputs)
            return 1;
        for (const fs::path& input : *inputs) {
            const std::optional<std::vector<char>> bytes = ReadInput(input);
            if (!bytes)
                return 1;
            // Named before it runs, so that a crash's report follows its input.
            std::fprintf(stderr, "replay: %s (%zu bytes)\n", input.c_str(), bytes->size());
            Replay(*bytes);
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no input to replay\n");
        return 1;
    }
    std::fprintf(stderr, "replay: %zu inputs, no finding\n", replayed);
    return 0;
}
