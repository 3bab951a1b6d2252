// Preloaded into the ocschema program by a test: the first rename raises
// the signal that KVOC_SIGNAL_AT_RENAME names, so that it arrives exactly
// while a save's complete file has its temporary name.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (const char* signal = std::getenv("KVOC_SIGNAL_AT_RENAME"))
        std::raise(std::atoi(signal));
    return real(from, to);
}
