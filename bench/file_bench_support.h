// What the schema file benchmarks share: the file's bytes, the raw parse
// every figure is set against, and the process's peak memory.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kvoc::bench {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The raw parse: what any reader of the bytes through libxml2 pays at least.
inline xmlDocPtr RawParse(const std::string& bytes) {
    return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                         XML_PARSE_NONET);
}

// The high-water mark of this process's resident memory, in KiB, as the
// kernel keeps it per address space (it starts again at exec, unlike
// getrusage's, which a spawned child inherits from its parent); -1 when
// unknown.
inline long HighWaterKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace kvoc::bench
