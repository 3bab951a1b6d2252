#include "refhost/ref_plugin_host.h"

#include "platform/oleauto.h"
#include "platform/text.h"
#include "refhost/reference_host.h"

#include <algorithm>

namespace kvoc::refhost {

// ---- ServiceDictionary ---------------------------------------------------------

ServiceDictionary::ServiceDictionary() = default;
ServiceDictionary::~ServiceDictionary() = default;

KvRxObject* ServiceDictionary::at(const wchar_t* key) const {
    if (key == nullptr)
        return nullptr;
    const auto found = services_.find(std::wstring_view(key));
    return found != services_.end() ? found->second.get() : nullptr;
}

// Ownership passes to the dictionary only when this returns true; after false the caller still
// owns object. A taken name is refused and its present object stays.
bool ServiceDictionary::atPut(const wchar_t* key, KvRxObject* object) {
    if (key == nullptr || object == nullptr || at(key) != nullptr)
        return false;
    services_.emplace(key, std::unique_ptr<KvRxObject>(object));
    return true;
}

// The caller owns the returned object and must delete it. Null means that nothing was registered
// under the key.
KvRxObject* ServiceDictionary::remove(const wchar_t* key) {
    if (key == nullptr)
        return nullptr;
    const auto found = services_.find(std::wstring_view(key));
    if (found == services_.end())
        return nullptr;
    // Released before the erase, which would otherwise destroy the object about to be returned.
    KvRxObject* removed = found->second.release();
    services_.erase(found);
    return removed;
}

bool ServiceDictionary::AddService(const std::wstring& name) {
    auto service = std::make_unique<KvRxService>();
    // Only a borrowed pointer is passed here, so when the name is taken the unique_ptr still
    // deletes the new service on return.
    if (!atPut(name.c_str(), service.get()))
        return false;
    static_cast<void>(service.release()); // the dictionary owns it now
    return true;
}

std::vector<std::wstring> ServiceDictionary::Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : services_)
        names.push_back(entry.first);
    return names;
}

// ---- DynamicLinker ---------------------------------------------------------------

DynamicLinker::DynamicLinker(ServiceDictionary& services)
    : services_(services), known_{kvPropertyExtensionModule} {}

DynamicLinker::~DynamicLinker() = default;

namespace {

// Appends handle unless it is null or listed; false for null.
bool RegisterHandle(std::vector<void*>& handles, void* handle) {
    if (handle == nullptr)
        return false;
    // A handle registered twice is listed once, yet the repeat call also succeeds.
    if (std::find(handles.begin(), handles.end(), handle) == handles.end())
        handles.push_back(handle);
    return true;
}

std::wstring Logged(std::wstring entry, bool done) {
    if (!done)
        entry += L" failed";
    return entry;
}

} // namespace

bool DynamicLinker::registerApplication(void* appHandle) {
    const bool done = RegisterHandle(applications_, appHandle);
    log_.push_back(Logged(L"application", done));
    return done;
}

bool DynamicLinker::registerAppMDIAware(void* appHandle) {
    const bool done = RegisterHandle(mdiAware_, appHandle);
    log_.push_back(Logged(L"mdi-aware", done));
    return done;
}

bool DynamicLinker::Known(std::wstring_view fileName) const {
    return std::any_of(known_.begin(), known_.end(), [fileName](const std::wstring& known) {
        return EqualsNoCase(known, fileName);
    });
}

bool DynamicLinker::loadModule(const wchar_t* fileName, bool, bool) {
    // A null file name becomes an empty one, so the refusal can still be logged.
    const std::wstring name = fileName != nullptr ? fileName : L"";
    const bool done = Known(name);
    log_.push_back(Logged(L"load " + name, done));
    if (!done)
        return false;
    // The property-extension module says it is there through its service.
    if (loads_[FoldCase(name)]++ == 0 && EqualsNoCase(name, kvPropertyExtensionModule))
        services_.AddService(kvPropertyExtensionService);
    return true;
}

bool DynamicLinker::unloadModule(const wchar_t* fileName, bool, bool) {
    const std::wstring name = fileName != nullptr ? fileName : L"";
    const auto found = loads_.find(FoldCase(name));
    // Checks the count rather than Known, so a module loaded before RemoveModule can still be
    // unloaded. An entry stays in the map at 0 after its last unload, and the test for more than 0
    // keeps a further unload from making it negative.
    const bool done = found != loads_.end() && found->second > 0;
    log_.push_back(Logged(L"unload " + name, done));
    if (!done)
        return false;
    // The new count is compared: from 2 loads the first unload leaves 1 and keeps the service, the
    // second reaches 0 and removes it. The dictionary gives up ownership in remove, hence the
    // delete.
    if (--found->second == 0 && EqualsNoCase(name, kvPropertyExtensionModule))
        delete services_.remove(kvPropertyExtensionService);
    return true;
}

void DynamicLinker::AddModule(std::wstring fileName) {
    if (!Known(fileName))
        known_.push_back(std::move(fileName));
}

void DynamicLinker::RemoveModule(std::wstring_view fileName) {
    std::erase_if(known_,
                  [fileName](const std::wstring& known) { return EqualsNoCase(known, fileName); });
}

int DynamicLinker::LoadCount(std::wstring_view fileName) const {
    const auto found = loads_.find(FoldCase(fileName));
    return found != loads_.end() ? found->second : 0;
}

// ---- COM classes -------------------------------------------------------------------

namespace {

// One counter for the whole process, not per host; the constructor and destructor of
// ExtensionSupportObject keep it.
int& SupportObjectsAlive() {
    static int alive = 0;
    return alive;
}

// The property-extension support object: nothing but its identity.
class ExtensionSupportObject final : public ComObject<IUnknown> {
public:
    ExtensionSupportObject() { ++SupportObjectsAlive(); }
    ~ExtensionSupportObject() override { --SupportObjectsAlive(); }
};

PluginSupport* InstalledPluginSupport() {
    // The cast gives null when the installed services are not a ReferenceHost, so every caller has
    // to test the result.
    auto* host = dynamic_cast<ReferenceHost*>(&InstalledHostServices());
    return host != nullptr ? &host->Plugins() : nullptr;
}

class SchemaNameNotifier final : public ComObject<KvISchemaNameNotify> {
public:
    // Before a name is sent, or after Reset, the answer is a null BSTR with S_OK. The flag sent_
    // keeps that state apart from an empty name that was sent.
    HRESULT GetLastSchemaName(BSTR* name) override {
        if (name == nullptr)
            return E_POINTER;
        *name = sent_ ? NewBstr(last_) : nullptr;
        return S_OK;
    }
    HRESULT Reset() override {
        sent_ = false;
        last_.clear();
        return S_OK;
    }
    HRESULT SchemaNameChanged(BSTR name) override {
        last_ = std::wstring(BstrText(name));
        sent_ = true;
        // The host's record is separate from last_: Reset clears only this object's name, and the
        // host keeps its list. With no reference host installed, the name is kept here alone.
        if (PluginSupport* support = InstalledPluginSupport())
            support->RecordSchemaName(last_);
        return S_OK;
    }

private:
    std::wstring last_;
    bool sent_ = false;
};

// Registers the classes while a reference host lives.
int& PluginClassUsers() {
    static int users = 0;
    return users;
}

template <class Object> HRESULT Answer(REFIID riid, void** object) {
    // The local pointer holds the object during QueryInterface. If the interface is refused, the
    // object goes away on return; otherwise the caller's reference keeps it alive.
    ComPtr<Object> made = MakeComObject<Object>();
    return made->QueryInterface(riid, object);
}

void RegisterPluginClasses() {
    RegisterComClass(CLSID_KvPropertyExtensionSupport, [](REFIID riid, void** object) -> HRESULT {
        PluginSupport* support = InstalledPluginSupport();
        if (support == nullptr)
            return REGDB_E_CLASSNOTREG;
        if (support->ExtensionSupportFails())
            return E_FAIL;
        const HRESULT answer = Answer<ExtensionSupportObject>(riid, object);
        // Only a creation that delivered the requested interface counts, so a refused riid leaves
        // the number unchanged.
        if (SUCCEEDED(answer))
            support->CountCreated();
        return answer;
    });
    RegisterComClass(CLSID_KvSchemaNameNotifier, [](REFIID riid, void** object) -> HRESULT {
        PluginSupport* support = InstalledPluginSupport();
        if (support == nullptr || !support->SchemaNameNotifierRegistered())
            return REGDB_E_CLASSNOTREG;
        return Answer<SchemaNameNotifier>(riid, object);
    });
}

// The inspector module: its builder is the installed host's (InspectorHost).
class InspectorModule final : public Module {
public:
    explicit InspectorModule(bool exportsBuilder) : exportsBuilder_(exportsBuilder) {}
    void* FindExport(std::string_view name) const override {
        if (!exportsBuilder_ || name != kvGetCollectionVectorExport)
            return nullptr;
        const KvGetCollectionVectorFunction builder = &ReferenceHost::DllGetCollectionVector;
        return reinterpret_cast<void*>(builder);
    }

private:
    bool exportsBuilder_;
};

} // namespace

PluginSupport::PluginSupport() {
    // Only the step from 0 to 1 registers; hosts made while another lives just raise the count.
    if (PluginClassUsers()++ == 0)
        RegisterPluginClasses();
}

PluginSupport::~PluginSupport() {
    // The classes must outlast each host but the last, so destroying one of two hosts leaves them
    // registered.
    if (--PluginClassUsers() == 0) {
        UnregisterComClass(CLSID_KvPropertyExtensionSupport);
        UnregisterComClass(CLSID_KvSchemaNameNotifier);
    }
}

int PluginSupport::ExtensionSupportObjectsAlive() {
    return SupportObjectsAlive();
}

std::unique_ptr<Module> PluginSupport::FindModule(std::wstring_view fileName) const {
    if (!inspectorPresent_ || !EqualsNoCase(fileName, kvPropertyInspectorModule))
        return nullptr;
    // The export flag is copied into the module, so a later SetInspectorBuilderExported affects
    // only modules found after it.
    return std::make_unique<InspectorModule>(builderExported_);
}

} // namespace kvoc::refhost
