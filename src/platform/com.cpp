/*
 * Keeps one process-wide list of class ids with their factories and creates objects through it.
 * Registration changes the list, and CoCreateInstance looks a class up and lets its factory build
 * the object, turning exceptions into result codes. The list takes no lock, so calls that use it
 * must not overlap between threads.
 */
#include "platform/com.h"

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace {

struct RegisteredClass {
    CLSID clsid;
    kvoc::ComClassFactory factory;
};

// The process-wide class registry; a handful of classes, searched in order.
std::vector<RegisteredClass>& Registry() {
    // Built on first use, so static initialisers elsewhere can register classes whatever order
    // they run in.
    static std::vector<RegisteredClass> classes;
    return classes;
}

// The answer points into the vector: adding or removing a class can invalidate it, so use it at
// once.
RegisteredClass* Find(REFCLSID clsid) {
    for (RegisteredClass& entry : Registry())
        if (entry.clsid == clsid)
            return &entry;
    return nullptr;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*context*/, REFIID riid,
                         void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    try {
        const RegisteredClass* entry = Find(clsid);
        if (entry == nullptr)
            return REGDB_E_CLASSNOTREG;
        // A copy, so that a factory that changes the registry keeps running.
        const kvoc::ComClassFactory factory = entry->factory;
        const HRESULT result = factory(riid, object);
        // Clears whatever a failing factory may have stored, so callers never see a pointer
        // alongside a failure code.
        if (FAILED(result))
            *object = nullptr;
        return result;
    } catch (const std::bad_alloc&) {
        *object = nullptr;
        return E_OUTOFMEMORY;
    } catch (...) {
        *object = nullptr;
        return E_FAIL;
    }
}

void* CoTaskMemAlloc(std::size_t bytes) {
    // malloc(0) may answer null, which a caller would take for exhausted memory.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}

namespace kvoc {

void RegisterComClass(REFCLSID clsid, ComClassFactory factory) {
    // Replacing in place keeps each class id in the list at most once.
    if (RegisteredClass* entry = Find(clsid)) {
        entry->factory = std::move(factory);
        return;
    }
    Registry().push_back({clsid, std::move(factory)});
}

bool UnregisterComClass(REFCLSID clsid) {
    return std::erase_if(Registry(),
                         [&](const RegisteredClass& entry) { return entry.clsid == clsid; }) != 0;
}

} // namespace kvoc
