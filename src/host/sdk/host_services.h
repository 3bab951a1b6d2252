// The host seam: everything the library asks of the CAD host goes through
// one HostServices object that the embedding host implements and installs
// at start. The host's names (kvdbRToS, KvCmColor's parsers,
// kvDocManagerPtr, KvDbSymbolUtilities, KvUtResource, ...: the kv_*.h
// headers beside this one) forward to the installed object; no library code
// reaches the host any other way.
//
// Every operation has a default that answers "not available" (a failure
// status, no object, an empty text), so a host implements what it offers and
// new operations can be added without breaking existing hosts. Until a host
// installs its object, a built-in one that answers only those defaults is in
// force.
//
// Main thread only: installing and calling are not synchronised.
#pragma once

#include "host/sdk/kv_status.h"
#include "platform/com.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class KvApDocManager;
class KvCmColor;
class KvDbDatabase;
class KvDbObject;
class KvDbObjectId;
struct IDispatch;
class KvResourceModule;
class KvRxDictionary;

namespace Kv {
enum OpenMode : int;
}

namespace kvoc {

class Module;

// The value of a host system variable: a short or long integer, a real or a
// text (kvrtShort, kvrtLong, kvrtReal, kvrtString in a result buffer).
using HostVariable = std::variant<std::int16_t, std::int32_t, double, std::wstring>;

// The registry trees a key path starts from (HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE in kv_registry.h).
enum class RegistryRoot { CurrentUser, LocalMachine };

// A registry value as stored: its REG_* type and its bytes. A string value
// holds wchar_t units in the machine's order, with its terminator only when
// it was stored with one.
struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

class KVOC_API HostServices {
public:
    virtual ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    // ---- units (kv_units.h) ----------------------------------------------
    // Value to text and text to value in a units mode (-1: the drawing's own
    // setting) at a precision (-1: the drawing's). Each answers kvrtNorm on
    // success and a negative kvrt code otherwise (outputs then untouched).
    virtual int RealToString(double value, int unitsMode, int precision, std::wstring& text);
    virtual int AngleToString(double radians, int unitsMode, int precision, std::wstring& text);
    virtual int DistanceFromString(std::wstring_view text, int unitsMode, double& value);
    virtual int AngleFromString(std::wstring_view text, int unitsMode, double& radians);

    // A system variable by name, ignoring case; none when unknown.
    virtual std::optional<HostVariable> GetVariable(std::wstring_view name);
    // The full path of a file name found on the host's support path; none
    // when not found.
    virtual std::optional<std::wstring> FindFile(std::wstring_view name);

    // ---- symbol names (kv_symbols.h) -----------------------------------------
    virtual Korv::ErrorStatus ValidateSymbolName(std::wstring_view name, bool preExtendedNames,
                                                 bool allowVerticalBar, bool allowAnonymous);
    // Three-way order of two names; the default compares ignoring case.
    virtual int CompareSymbolNames(std::wstring_view a, std::wstring_view b);
    virtual std::wstring DefaultLayerName();
    virtual std::wstring DefaultSymbolName();

    // ---- documents and databases (kv_documents.h) ----------------------------
    // The host's document manager (the host keeps it); null when none.
    virtual KvApDocManager* DocumentManager();
    // Opens a database object; the answer and object as kvdbOpenObject gives
    // them (object null on failure).
    virtual Korv::ErrorStatus OpenObject(KvDbObject*& object, KvDbObjectId id, Kv::OpenMode mode,
                                         bool openErased);

    // ---- run-time classes (kv_classes.h) ------------------------------------
    // The system registry (the host keeps it), whose "ClassDictionary" entry
    // holds the run-time classes by name; null when none.
    virtual KvRxDictionary* SystemRegistry();

    // ---- automation for the property inspector (kv_inspector_support.h) -----
    // The host application's automation interface with one reference for
    // the caller; null by default.
    virtual IDispatch* ApplicationDispatch();
    // The automation object of a drawing object, as KvAxGetIUnknownOfObject
    // answers it (object null on failure); E_NOTIMPL by default.
    virtual HRESULT AutomationObjectOf(KvDbObjectId id, IDispatch* application, IUnknown** object);
    // The notices around a modeless change; nothing by default.
    virtual void ModelessOperationStarted(std::wstring_view context);
    virtual void ModelessOperationEnded(std::wstring_view context);

    // ---- colours (kv_color.h, kv_automation.h) -----------------------------
    // Each fills color and answers eOk, or leaves it and answers a failure.
    virtual Korv::ErrorStatus ColorFromIndexName(std::wstring_view name, KvCmColor& color);
    virtual Korv::ErrorStatus ColorFromRgbName(std::wstring_view name, KvCmColor& color);
    virtual Korv::ErrorStatus ColorFromBookName(std::wstring_view bookName,
                                                std::wstring_view colorName, KvCmColor& color);
    // Where the host looks for colour books (KvDbHostApplicationServices).
    virtual std::wstring ColorBookLocation();
    // The packed 0x00RRGGBB of a palette index 0 to 255 (kvcmEntityColorToRGB);
    // the default is the standard palette (standard_palette.h).
    virtual std::uint32_t PaletteColor(std::uint16_t index);

    // ---- locale and resources (kv_resources.h) -------------------------------
    // The product's locale as a Windows locale id; 1033 by default.
    virtual LCID ProductLocale();
    // Loads a resource module by file name (the host keeps it until the
    // matching FreeResourceModule); null when there is none of that name.
    virtual KvResourceModule* LoadResourceModule(std::wstring_view fileName);
    // False when module is not one this host loaded (nothing happens then).
    virtual bool FreeResourceModule(KvResourceModule* module);

    // ---- the schema file name a drawing stores (kv_schema_storage.h) ---------
    // The name stored in database: eOk with name set (the empty text when the
    // drawing names none), or another status. A host may answer a status
    // without a name (name left none), eOk included; callers must not take
    // that for a name.
    virtual Korv::ErrorStatus GetSchemaFilename(KvDbDatabase* database,
                                                std::optional<std::wstring>& name);
    // Stores name in database; eOk or the reason it is not stored.
    virtual Korv::ErrorStatus SetSchemaFilename(KvDbDatabase* database, std::wstring_view name);

    // ---- registry (kv_registry.h, kv_automation.h) -------------------------------
    // The product's own key below a registry root, its components separated
    // by backslashes ("Software\Maker\Product\R1"); empty by default.
    virtual std::wstring RegistryProductRootKey();
    // Whether a key exists; key paths separate their components with
    // backslashes and ignore case. False by default.
    virtual bool RegistryKeyExists(RegistryRoot root, std::wstring_view keyPath);
    // A value of a key by name (ignoring case; the empty name is the key's
    // default value); none when the key or the value is missing.
    virtual std::optional<RegistryValue>
    RegistryValueOf(RegistryRoot root, std::wstring_view keyPath, std::wstring_view valueName);

    // ---- the host's modules in the process (kv_services.h) ---------------------
    // The host's module of that file name when it is loaded in the process,
    // never loading it; null otherwise. The default asks the operating
    // system (OsServices::FindLoadedModule).
    virtual std::unique_ptr<Module> FindHostModule(std::wstring_view fileName);

protected:
    HostServices() = default;
};

// Installs the host's services and answers the ones installed before (null
// when none was). The caller keeps ownership and keeps the object alive
// while it is installed; null uninstalls, bringing back the built-in
// defaults.
KVOC_API HostServices* InstallHostServices(HostServices* services);
// The services in force: the installed object, or the built-in defaults.
KVOC_API HostServices& InstalledHostServices();
// Whether a host has installed its services.
KVOC_API bool HostServicesInstalled();

} // namespace kvoc
