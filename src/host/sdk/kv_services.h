// The host's services for a plug-in module, as the system registry holds
// them: the dynamic linker ("DynamicLinker": the application handle of a
// loaded module, modules loaded and unloaded by file name) and the service
// dictionary ("ServiceDictionary": named service objects that modules
// register to say they are there); the in-process COM classes of plug-in
// support (the property-extension support object and the schema-name
// notification component with its interface); and the host's modules found
// in the process by file name (the property-inspector module and its
// collection builder "DllGetCollectionVector").
//
// The linker and the dictionary are the host's, found through
// kvrxSysRegistry(). A service object made by kvrxRegisterService belongs to
// the dictionary; one taken out with remove() is the caller's to delete.
#pragma once

#include "host/sdk/kv_classes.h"
#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/export.h"
#include "platform/oleauto.h"
#include "platform/os_services.h"

#include <memory>
#include <string_view>

class CCollectionVector;

// The system registry's keys of the linker and the service dictionary.
inline constexpr const wchar_t* kvrxDynamicLinker = L"DynamicLinker";
inline constexpr const wchar_t* kvrxServiceDictionary = L"ServiceDictionary";

// The file names of the host's modules that plug-in support needs, and the
// service by which the property-extension module says it is loaded.
inline constexpr const wchar_t* kvPropertyExtensionModule = L"kvpvxext.krx";
inline constexpr const wchar_t* kvPropertyInspectorModule = L"kvpalettes.dll";
inline constexpr const wchar_t* kvPropertyExtensionService = L"VntlKvPvxExt";

// The host's module loader.
class KVOC_API KvRxDynamicLinker : public KvRxObject {
public:
    // Records the application handle of a module the host has loaded, so the
    // host can call and unload it; false when the handle is null.
    virtual bool registerApplication(void* appHandle) = 0;
    // Declares that the module of appHandle works with several open
    // documents; false when the handle is null.
    virtual bool registerAppMDIAware(void* appHandle) = 0;
    // Loads a module by file name (once more when loaded already); false when
    // it cannot be loaded. Each successful load is paired with one unload.
    virtual bool loadModule(const wchar_t* fileName, bool printIt = false, bool asCmd = false) = 0;
    // Ends one load of a module; false when it is not loaded.
    virtual bool unloadModule(const wchar_t* fileName, bool printIt = false,
                              bool asCmd = false) = 0;
};

// The object a module registers under its service name.
class KVOC_API KvRxService : public KvRxObject {
public:
    ~KvRxService() override;
};

// A dictionary whose entries can be added and taken out.
class KVOC_API KvRxServiceDictionary : public KvRxDictionary {
public:
    // Adds object under key, taking ownership; false (the caller keeps the
    // object) for a null key or object or a key already taken.
    virtual bool atPut(const wchar_t* key, KvRxObject* object) = 0;
    // Takes the entry of key out and hands it to the caller, who deletes it;
    // null when there is none.
    virtual KvRxObject* remove(const wchar_t* key) = 0;
};

// The host's linker; null when the registry has none.
KVOC_API KvRxDynamicLinker* kvrxDynamicLinkerPtr();
// The host's service dictionary; null when the registry has none.
KVOC_API KvRxServiceDictionary* kvrxServiceDictionaryPtr();

// Registers a new service object under name and answers it (the dictionary
// owns it); null, registering nothing, without a dictionary or when the name
// is taken.
KVOC_API KvRxObject* kvrxRegisterService(const wchar_t* serviceName);
// Whether a service of that name is registered; false without a dictionary.
KVOC_API bool kvrxServiceIsRegistered(const wchar_t* serviceName);
// The linker's registerAppMDIAware; false without a linker.
KVOC_API bool kvrxRegisterAppMDIAware(void* appHandle);

// ---- COM classes of plug-in support ------------------------------------------

// The property-extension support object a plug-in holds while it runs.
inline constexpr CLSID CLSID_KvPropertyExtensionSupport = {
    0x31DBB451, 0x9109, 0x41EA, {0x85, 0x4C, 0xB2, 0x59, 0x05, 0x22, 0x5A, 0xEA}};
// The component told when a drawing names a new schema file.
inline constexpr CLSID CLSID_KvSchemaNameNotifier = {
    0xB300A5BE, 0x819A, 0x4F6A, {0xA4, 0x52, 0xDD, 0x11, 0x5F, 0x49, 0x81, 0xD1}};
inline constexpr IID IID_KvISchemaNameNotify = {
    0xF0F8D768, 0xE40B, 0x4DCA, {0x9A, 0xBA, 0xAB, 0x39, 0x62, 0xF0, 0x14, 0xFB}};

// The schema-name notification interface.
struct KvISchemaNameNotify : IUnknown {
    // The name last sent (a new BSTR the caller frees; null before any).
    virtual HRESULT GetLastSchemaName(BSTR* name) = 0;
    // Forgets the name last sent.
    virtual HRESULT Reset() = 0;
    // Tells the host's classification modules that the current drawing now
    // names the schema file name (the caller keeps the BSTR).
    virtual HRESULT SchemaNameChanged(BSTR name) = 0;
};

template <> struct kvoc::InterfaceTraits<KvISchemaNameNotify> {
    static constexpr IID iid = IID_KvISchemaNameNotify;
    using Base = IUnknown;
};

// ---- the host's modules in the process ------------------------------------------

// The property-inspector module's collection builder: fills collection with
// the category entries of the objects (a VARIANT array) and the property
// sources (a VARIANT array); flags 0.
using KvGetCollectionVectorFunction = HRESULT (*)(VARIANT* objects, VARIANT* sources,
                                                  CCollectionVector* collection, LONG flags);
inline constexpr const char* kvGetCollectionVectorExport = "DllGetCollectionVector";

namespace kvoc {

// The host's module of that file name when it is loaded in the process
// (never loading it), holding one reference; null otherwise.
KVOC_API std::unique_ptr<Module> FindHostModule(std::wstring_view fileName);

} // namespace kvoc
