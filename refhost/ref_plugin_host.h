// The reference host's services for plug-in modules: the dynamic linker and
// the service dictionary of the system registry, the COM classes of plug-in
// support, and the property-inspector module.
//
// - DynamicLinker knows the modules it can load by file name (ignoring
//   case): at first only the property-extension module (kvPropertyExtension-
//   Module), which registers the service "VntlKvPvxExt" while it is loaded;
//   AddModule and RemoveModule change the set. Loads are counted per module;
//   every call is logged in order: "application", "mdi-aware", "load
//   <file>", "unload <file>", each with " failed" appended when refused.
// - ServiceDictionary holds service objects by exact name and owns them;
//   AddService registers one as another module of the host would.
// - PluginSupport (one per host) answers the two COM classes while its host
//   is installed: the property-extension support object (live and created
//   objects counted; SetExtensionSupportFails makes creating it answer
//   E_FAIL) and the schema-name notification component (every name it is
//   sent recorded; SetSchemaNameNotifierRegistered(false) makes creating it
//   answer REGDB_E_CLASSNOTREG). The classes stay in the COM registry while
//   any reference host lives. The property-inspector module
//   (kvPropertyInspectorModule) is present in the process unless
//   SetInspectorModulePresent(false); its "DllGetCollectionVector" is the
//   installed host's builder (ReferenceHost::DllGetCollectionVector), not
//   exported after SetInspectorBuilderExported(false).
//
// Main thread only.
#pragma once

#include "host/sdk/kv_services.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvoc::refhost {

class ServiceDictionary final : public KvRxServiceDictionary {
public:
    ServiceDictionary();
    ~ServiceDictionary() override;

    KvRxObject* at(const wchar_t* key) const override;
    bool atPut(const wchar_t* key, KvRxObject* object) override;
    KvRxObject* remove(const wchar_t* key) override;

    // Registers a service object of the host's own under name; false when
    // the name is taken.
    bool AddService(const std::wstring& name);
    // The names registered, in order.
    std::vector<std::wstring> Names() const;

private:
    std::map<std::wstring, std::unique_ptr<KvRxObject>, std::less<>> services_;
};

class DynamicLinker final : public KvRxDynamicLinker {
public:
    explicit DynamicLinker(ServiceDictionary& services);
    ~DynamicLinker() override;

    bool registerApplication(void* appHandle) override;
    bool registerAppMDIAware(void* appHandle) override;
    bool loadModule(const wchar_t* fileName, bool printIt, bool asCmd) override;
    bool unloadModule(const wchar_t* fileName, bool printIt, bool asCmd) override;

    // Makes a module of that file name loadable; RemoveModule makes it
    // unknown (loads already made stay counted).
    void AddModule(std::wstring fileName);
    void RemoveModule(std::wstring_view fileName);
    // Loads of the module not yet unloaded.
    int LoadCount(std::wstring_view fileName) const;
    // The registered handles, in order, each once.
    const std::vector<void*>& Applications() const { return applications_; }
    const std::vector<void*>& MdiAwareApplications() const { return mdiAware_; }
    const std::vector<std::wstring>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }

private:
    bool Known(std::wstring_view fileName) const;

    ServiceDictionary& services_;
    std::vector<std::wstring> known_;
    std::map<std::wstring, int> loads_; // by folded name
    std::vector<void*> applications_;
    std::vector<void*> mdiAware_;
    std::vector<std::wstring> log_;
};

class PluginSupport {
public:
    PluginSupport();
    ~PluginSupport();
    PluginSupport(const PluginSupport&) = delete;
    PluginSupport& operator=(const PluginSupport&) = delete;

    void SetExtensionSupportFails(bool fails) { extensionSupportFails_ = fails; }
    bool ExtensionSupportFails() const { return extensionSupportFails_; }
    // Support objects alive now (in the whole process) and made by this
    // host.
    static int ExtensionSupportObjectsAlive();
    int ExtensionSupportObjectsCreated() const { return created_; }
    void CountCreated() { ++created_; }

    void SetSchemaNameNotifierRegistered(bool registered) { notifierRegistered_ = registered; }
    bool SchemaNameNotifierRegistered() const { return notifierRegistered_; }
    // Every name the notification component was sent, in order.
    const std::vector<std::wstring>& SchemaNameNotifications() const { return schemaNames_; }
    void RecordSchemaName(std::wstring name) { schemaNames_.push_back(std::move(name)); }

    void SetInspectorModulePresent(bool present) { inspectorPresent_ = present; }
    void SetInspectorBuilderExported(bool exported) { builderExported_ = exported; }
    // The inspector module when fileName names it and it is present; null
    // otherwise.
    std::unique_ptr<Module> FindModule(std::wstring_view fileName) const;

private:
    bool extensionSupportFails_ = false;
    int created_ = 0;
    bool notifierRegistered_ = true;
    std::vector<std::wstring> schemaNames_;
    bool inspectorPresent_ = true;
    bool builderExported_ = true;
};

} // namespace kvoc::refhost
