// Test support: libxml2's allocations counted through its memory hooks, to
// show what the DOM (or a load through it) leaves allocated; and made to
// fail, to show what running out of memory gives.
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

// While it lives, libxml2's allocations from the n-th on (counting from 0)
// fail, as when memory runs out and stays out; freeing goes on as before.
class FailingXmlMemory {
public:
    explicit FailingXmlMemory(long long n) {
        Left() = n;
        FailureCount() = 0;
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        xmlMemSetup(free_, &Malloc, &Realloc, &Strdup);
    }
    ~FailingXmlMemory() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
    FailingXmlMemory(const FailingXmlMemory&) = delete;
    FailingXmlMemory& operator=(const FailingXmlMemory&) = delete;

    // How many allocations failed so far.
    static long long Failures() { return FailureCount(); }

private:
    static long long& Left() {
        static long long left = 0;
        return left;
    }
    static long long& FailureCount() {
        static long long failures = 0;
        return failures;
    }
    static bool Refuse() {
        if (Left() > 0) {
            --Left();
            return false;
        }
        ++FailureCount();
        return true;
    }
    static void* Malloc(std::size_t size) { return Refuse() ? nullptr : std::malloc(size); }
    static void* Realloc(void* block, std::size_t size) {
        return Refuse() ? nullptr : std::realloc(block, size);
    }
    static char* Strdup(const char* text) { return Refuse() ? nullptr : strdup(text); }

    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
};

} // namespace kvoc::test
