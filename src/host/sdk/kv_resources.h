// The host's locale and its resource modules: the product's locale as a
// Windows locale id, and the string tables of the host's resource modules.
//
// A resource module is loaded by file name with KvUtResource::loadDll and
// released with freeDll; while loaded, its strings are read by id. The host
// owns the module objects. Everything forwards to the installed host
// services (host_services.h).
#pragma once

#include "platform/com.h"
#include "platform/export.h"

#include <string>

// The file names of the host's resource modules that the library reads.
inline constexpr const wchar_t* kvPropertyExtensionControlsResources = L"kvpvxctrls_res.dll";
inline constexpr const wchar_t* kvPropertyInspectorResources = L"kvpalettes_res.dll";
inline constexpr const wchar_t* kvAutomationResources = L"kvauto_res.dll";
inline constexpr const wchar_t* kvFilledPolygonResources = L"kvhatch_res.dll";

// A loaded resource module: its string table.
class KVOC_API KvResourceModule {
public:
    virtual ~KvResourceModule();

    // The string of id; false (text untouched) when the table lacks it.
    virtual bool loadString(unsigned id, std::wstring& text) const = 0;
};

class KVOC_API KvUtResource {
public:
    // Loads a resource module by file name; null when the host has none of
    // that name. Each load is paired with one freeDll.
    static KvResourceModule* loadDll(const wchar_t* fileName);
    // Releases a module from loadDll; null is ignored. False when the
    // module was not loaded.
    static bool freeDll(KvResourceModule* module);
    // The string of id in a loaded module; false (text untouched) when the
    // module is null or lacks the string.
    static bool loadString(const KvResourceModule* module, unsigned id, std::wstring& text);
};

// The host product's locale.
class KVOC_API KvLocale {
public:
    constexpr explicit KvLocale(LCID lcid = 1033) : lcid_(lcid) {}
    constexpr LCID winLcid() const { return lcid_; }

private:
    LCID lcid_;
};

KVOC_API KvLocale kvrxProductLocale();

class KVOC_API KvLocaleService {
public:
    // The Windows locale id of a host locale.
    static LCID getWinLCIDFromLocaleClass(const KvLocale& locale);
};
