// Test support: libxml2's allocations counted through its memory hooks, to
// show what the DOM (or a load through it) leaves allocated.
#pragma once

#include <libxml/xmlmemory.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace kvoc::test {

// Bytes libxml2 holds, counted by the allocator's own block sizes, so that
// blocks allocated before the hooks were installed can be freed through them.
inline long long& BytesInUse() {
    static long long bytes = 0;
    return bytes;
}

inline void* CountedMalloc(std::size_t size) {
    void* block = std::malloc(size);
    BytesInUse() += static_cast<long long>(malloc_usable_size(block));
    return block;
}
inline void* CountedRealloc(void* block, std::size_t size) {
    long long before = static_cast<long long>(malloc_usable_size(block));
    void* moved = std::realloc(block, size);
    if (moved)
        BytesInUse() += static_cast<long long>(malloc_usable_size(moved)) - before;
    return moved;
}
inline void CountedFree(void* block) {
    BytesInUse() -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}
inline char* CountedStrdup(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Counts libxml2's allocations while it lives.
class CountedXmlMemory {
public:
    CountedXmlMemory() {
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        xmlMemSetup(&CountedFree, &CountedMalloc, &CountedRealloc, &CountedStrdup);
    }
    ~CountedXmlMemory() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
    CountedXmlMemory(const CountedXmlMemory&) = delete;
    CountedXmlMemory& operator=(const CountedXmlMemory&) = delete;

private:
    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
};

} // namespace kvoc::test
