/*
 * Supplies the fallback behind each host operation and holds the one process-wide pointer that
 * decides who answers. Callers fetch the object through InstalledHostServices when they need it,
 * so a host installed later takes over from the next fetch. Where a usable answer exists without a
 * host (name comparison, palette, locale, the search for loaded modules) the default gives it;
 * otherwise it reports failure or emptiness, or does nothing.
 */
#include "host/sdk/host_services.h"

#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_units.h"
#include "host/sdk/standard_palette.h"
#include "platform/oleauto.h"
#include "platform/os_services.h"
#include "platform/text.h"

namespace kvoc {

namespace {

// What is in force while no host has installed its services: every
// operation answers its "not available" default.
class NoHost final : public HostServices {};

// Gives a reference to the pointer itself, so one function serves both reading and assigning. As a
// function-local static it is ready even during another file's static initialisation.
HostServices*& Installed() {
    static HostServices* installed = nullptr;
    return installed;
}

} // namespace

// Destroying an installed object does not uninstall it, so InstallHostServices must be called with
// another object or null first, or the stored pointer dangles.
HostServices::~HostServices() = default;

int HostServices::RealToString(double, int, int, std::wstring&) {
    return kvrtError;
}
int HostServices::AngleToString(double, int, int, std::wstring&) {
    return kvrtError;
}
int HostServices::DistanceFromString(std::wstring_view, int, double&) {
    return kvrtError;
}
int HostServices::AngleFromString(std::wstring_view, int, double&) {
    return kvrtError;
}
std::optional<HostVariable> HostServices::GetVariable(std::wstring_view) {
    return std::nullopt;
}
std::optional<std::wstring> HostServices::FindFile(std::wstring_view) {
    return std::nullopt;
}

Korv::ErrorStatus HostServices::ValidateSymbolName(std::wstring_view, bool, bool, bool) {
    return Korv::eNotImplementedYet;
}

int HostServices::CompareSymbolNames(std::wstring_view a, std::wstring_view b) {
    return CompareNoCase(a, b);
}

std::wstring HostServices::DefaultLayerName() {
    return {};
}
std::wstring HostServices::DefaultSymbolName() {
    return {};
}

KvApDocManager* HostServices::DocumentManager() {
    return nullptr;
}

// Null is written before the failure is answered, so a caller that tests the object rather than
// the status does not go on with an old pointer.
Korv::ErrorStatus HostServices::OpenObject(KvDbObject*& object, KvDbObjectId, Kv::OpenMode, bool) {
    object = nullptr;
    return Korv::eNotImplementedYet;
}

KvRxDictionary* HostServices::SystemRegistry() {
    return nullptr;
}

IDispatch* HostServices::ApplicationDispatch() {
    return nullptr;
}

HRESULT HostServices::AutomationObjectOf(KvDbObjectId, IDispatch*, IUnknown** object) {
    if (object != nullptr)
        *object = nullptr;
    return E_NOTIMPL;
}

void HostServices::ModelessOperationStarted(std::wstring_view) {}
void HostServices::ModelessOperationEnded(std::wstring_view) {}

Korv::ErrorStatus HostServices::ColorFromIndexName(std::wstring_view, KvCmColor&) {
    return Korv::eNotImplementedYet;
}
Korv::ErrorStatus HostServices::ColorFromRgbName(std::wstring_view, KvCmColor&) {
    return Korv::eNotImplementedYet;
}
Korv::ErrorStatus HostServices::ColorFromBookName(std::wstring_view, std::wstring_view,
                                                  KvCmColor&) {
    return Korv::eNotImplementedYet;
}
std::wstring HostServices::ColorBookLocation() {
    return {};
}
std::uint32_t HostServices::PaletteColor(std::uint16_t index) {
    return StandardPaletteColor(index);
}

// 1033 is 0x0409, US English: primary language 9 with sublanguage 1, since 1 * 1024 + 9 = 1033.
LCID HostServices::ProductLocale() {
    return 1033;
}
KvResourceModule* HostServices::LoadResourceModule(std::wstring_view) {
    return nullptr;
}
bool HostServices::FreeResourceModule(KvResourceModule*) {
    return false;
}

Korv::ErrorStatus HostServices::GetSchemaFilename(KvDbDatabase*,
                                                  std::optional<std::wstring>& name) {
    // Drops any name from an earlier call, so the caller cannot mistake it for this drawing's.
    name.reset();
    return Korv::eNotImplementedYet;
}
Korv::ErrorStatus HostServices::SetSchemaFilename(KvDbDatabase*, std::wstring_view) {
    return Korv::eNotImplementedYet;
}

std::wstring HostServices::RegistryProductRootKey() {
    return {};
}
bool HostServices::RegistryKeyExists(RegistryRoot, std::wstring_view) {
    return false;
}
std::optional<RegistryValue> HostServices::RegistryValueOf(RegistryRoot, std::wstring_view,
                                                           std::wstring_view) {
    return std::nullopt;
}

std::unique_ptr<Module> HostServices::FindHostModule(std::wstring_view fileName) {
    return osServices().FindLoadedModule(fileName);
}

// Handing the answer back to a second call restores the earlier state, null included, so
// installations can nest if they are undone in reverse order.
HostServices* InstallHostServices(HostServices* services) {
    HostServices* previous = Installed();
    Installed() = services;
    return previous;
}

HostServices& InstalledHostServices() {
    if (HostServices* installed = Installed())
        return *installed;
    // Built on first need and shared by later calls; it is not stored in Installed(), so
    // HostServicesInstalled stays false while it answers.
    static NoHost noHost;
    return noHost;
}

bool HostServicesInstalled() {
    return Installed() != nullptr;
}

} // namespace kvoc
