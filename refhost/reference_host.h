// The reference host: an in-memory implementation of every host service the
// library calls, configurable from code. Tests, the command-line tool and the
// examples run the library inside it; a real host plugs its own
// implementation into the same seam (host/sdk/host_services.h).
//
// A fresh ReferenceHost behaves like an English product with one open,
// unsaved drawing:
// - product locale 1033;
// - resource modules with English string tables (kv_resources.h names the
//   files); a module can be made absent or a string removed;
// - system variables LUNITS 2, LUPREC 4, AUNITS 0, AUPREC 0, DWGPREFIX and
//   CPROFILE empty, all settable; units conversions for every linear (1 to
//   5) and angular (0 to 4) setting, documented in ref_units.h;
// - symbol-name rules documented at ValidateSymbolName below; names compare
//   ignoring case; the default layer name "0", the default name of
//   linetypes, text styles and plot styles "Standard";
// - document "Drawing1.dwg", current and active, whose database has the
//   current entity colour by layer, a dimension-style table holding
//   "Standard", the block definitions "Door" and "Window" and no entities
//   (tests add entities, block references and definitions through
//   Database, ref_documents.h);
// - the system registry with its class dictionary of drawing-object
//   classes (ref_classes.h); tests add classes through Classes();
// - the colour parsers of ref_colors.h, with two colour books: "Reference
//   Basics" (Signal Red 204,0,0; Ocean Blue 0,94,184; Leaf Green 67,160,71;
//   Sun Yellow 255,205,0) and "Reference Pastels" (Rose 244,194,194; Mint
//   189,236,182; Sky 174,214,241); the colour-book location, which the
//   library reports for a book colour it cannot resolve, is
//   "/usr/share/refhost/support/color";
// - the automation colour class registered for CoCreateInstance (for as long
//   as the host lives), and automation hyperlink collections made with
//   MakeHyperlinkCollection;
// - the schema file name each drawing stores (Database::SchemaFilename),
//   empty in a fresh database, with a settable failure of its reading;
// - an in-memory registry (ref_registry.h) whose product root key is
//   "Software\KvOc\ReferenceHost\R1" (settable); a profile's project
//   search path is the value "RefSearchPath" of the key
//   "<root>\Profiles\<profile>\Project Settings" under the current
//   user, which SetProfileSearchPath writes;
// - message boxes answered from a script and recorded (ref_message_boxes.h):
//   with nothing scripted each box declines (No, Cancel, OK);
// - for plug-in modules (ref_plugin_host.h): the system registry's
//   "DynamicLinker", which loads only the property-extension module (that
//   module registers the service "VntlKvPvxExt" while loaded) and logs
//   every call, and "ServiceDictionary", empty (AddService registers a
//   service as another module would); the property-extension support COM
//   class, which succeeds (SetExtensionSupportFails makes it fail), and the
//   schema-name notification component, which records each name it is sent
//   (SetSchemaNameNotifierRegistered(false) takes it away); the
//   property-inspector module, present in the process with its
//   "DllGetCollectionVector", the inspector side's builder (ref_inspector.h;
//   SetInspectorModulePresent(false) makes the module absent).
//
// DWGPREFIX, when set (SetDrawingFolder), is the drawing's folder with its
// trailing '/', as a host gives it: the library puts a file name right
// after it. CPROFILE (SetCurrentProfile) names the current profile.
//
// The host owns its documents, databases and objects. A host destroyed while
// it is installed uninstalls itself (the built-in defaults are then in
// force). Main thread only.
#pragma once

#include "host/sdk/host_services.h"
#include "host/sdk/kv_color.h"
#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_registry.h"
#include "refhost/ref_classes.h"
#include "refhost/ref_documents.h"
#include "refhost/ref_inspector.h"
#include "refhost/ref_message_boxes.h"
#include "refhost/ref_registry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct IDispatch;

namespace kvoc::refhost {

class ResourceModule;

// A colour of a colour book.
struct BookColor {
    std::wstring name;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

class ReferenceHost final : public HostServices {
public:
    ReferenceHost();
    ~ReferenceHost() override;

    // ---- locale and resources ----------------------------------------------
    void SetProductLocale(LCID lcid);
    // Every module that kv_resources.h names exists with its English table.
    // An absent module fails to load; SetModuleAbsent(false) brings it back
    // with the table it had.
    void SetModuleAbsent(std::wstring_view fileName, bool absent = true);
    // Sets or removes one string of a module (the module is made when it
    // does not exist).
    void SetResourceString(std::wstring_view fileName, unsigned id, std::wstring text);
    void RemoveResourceString(std::wstring_view fileName, unsigned id);
    // Every load, string read and free of a resource module, in order:
    // "load <file>", "read <file> <id>", "free <file>", "load <file>
    // failed". A module's strings can be read only while it is loaded.
    const std::vector<std::wstring>& ModuleLog() const { return moduleLog_; }
    void ClearModuleLog() { moduleLog_.clear(); }
    // Modules loaded and not yet freed.
    int LoadedModuleCount() const;
    // The English string tables a fresh host starts with, by module file.
    static const std::map<std::wstring, std::map<unsigned, std::wstring>>& EnglishTables();

    // ---- system variables and files -------------------------------------------
    // Sets (or adds) a variable; names ignore case.
    void SetVariable(std::wstring_view name, HostVariable value);
    void RemoveVariable(std::wstring_view name);
    // Shorthands for the integer settings the conversions read.
    void SetLinearUnits(int lunits) { SetVariable(L"LUNITS", std::int16_t(lunits)); }
    void SetLinearPrecision(int luprec) { SetVariable(L"LUPREC", std::int16_t(luprec)); }
    void SetAngularUnits(int aunits) { SetVariable(L"AUNITS", std::int16_t(aunits)); }
    void SetAngularPrecision(int auprec) { SetVariable(L"AUPREC", std::int16_t(auprec)); }
    // A file that kvedFindFile finds: its name (ignoring case) and full path.
    void AddSupportFile(std::wstring_view name, std::wstring fullPath);

    // ---- symbol names -----------------------------------------------------
    void SetDefaultLayerName(std::wstring name) { defaultLayerName_ = std::move(name); }
    void SetDefaultSymbolName(std::wstring name) { defaultSymbolName_ = std::move(name); }

    // ---- documents ------------------------------------------------------------
    // Opens a new document (with a database as a fresh host's) and makes it
    // current and active; reactors are told documentCreated, then
    // documentActivated.
    Document& OpenDocument(std::wstring fileName);
    // Closes a document of this host: reactors are told
    // documentToBeDestroyed; the first remaining document becomes current
    // and active (documentActivated). False for a document not open here.
    bool CloseDocument(KvApDocument* document);
    // Makes a document current and active; reactors are told
    // documentActivated. False for a document not open here.
    bool ActivateDocument(KvApDocument* document);
    // Current and active become none or another document without telling
    // reactors (a host between drawings).
    void SetNoCurrentDocument();
    Document* CurrentDocument() const;
    refhost::DocumentManager& Documents() { return *documents_; }

    // ---- run-time classes -------------------------------------------------------
    // The class dictionary of the system registry; classes added to it live
    // as long as the host.
    ClassDictionary& Classes() { return systemRegistry_->Classes(); }

    // ---- plug-in modules (ref_plugin_host.h) -------------------------------------
    ServiceDictionary& Services() { return systemRegistry_->Services(); }
    DynamicLinker& Linker() { return systemRegistry_->Linker(); }
    PluginSupport& Plugins() { return *plugins_; }
    // The property-inspector module when it is present; other names are
    // looked up by the operating system, as the built-in services do.
    std::unique_ptr<Module> FindHostModule(std::wstring_view fileName) override;

    // ---- colours --------------------------------------------------------------
    // Adds a book (or replaces one of the same name, ignoring case).
    void AddColorBook(std::wstring bookName, std::vector<BookColor> colors);
    bool RemoveColorBook(std::wstring_view bookName);
    void SetColorBookLocation(std::wstring location) { colorBookLocation_ = std::move(location); }
    // Whether the automation colour class answers CoCreateInstance while this
    // host is installed (true for a fresh host); without it the library's
    // colour values cannot be made. The class stays in the COM registry
    // while any reference host lives; the installed host decides whether
    // creating succeeds.
    void SetColorClassRegistered(bool registered);

    // A new automation hyperlink collection holding the addresses in order;
    // the caller owns the one reference.
    static IDispatch* MakeHyperlinkCollection(const std::vector<std::wstring>& urls);
    // A new automation object that is no hyperlink collection; one reference.
    static IDispatch* MakePlainAutomationObject();

    // ---- the property inspector's side (ref_inspector.h) -------------------------
    InspectorHost& Inspector() { return *inspector_; }
    // The inspector module's "DllGetCollectionVector" (a
    // KvGetCollectionVectorFunction): builds for the installed reference
    // host; E_FAIL without one or without a collection.
    static HRESULT DllGetCollectionVector(VARIANT* objects, VARIANT* sources,
                                          CCollectionVector* collection, LONG flags);
    // The modeless notices ("modeless start <context>", "modeless end
    // <context>") and every document database's undo brackets ("undo
    // begin", "undo end"), in order.
    std::vector<std::wstring>& OperationLog() { return operationLog_; }
    IDispatch* ApplicationDispatch() override;
    // E_POINTER without an application interface; E_FAIL for an id that
    // has no automation object.
    HRESULT AutomationObjectOf(KvDbObjectId id, IDispatch* application, IUnknown** object) override;
    void ModelessOperationStarted(std::wstring_view context) override;
    void ModelessOperationEnded(std::wstring_view context) override;

    // ---- HostServices ---------------------------------------------------------
    int RealToString(double value, int unitsMode, int precision, std::wstring& text) override;
    int AngleToString(double radians, int unitsMode, int precision, std::wstring& text) override;
    int DistanceFromString(std::wstring_view text, int unitsMode, double& value) override;
    int AngleFromString(std::wstring_view text, int unitsMode, double& radians) override;
    std::optional<HostVariable> GetVariable(std::wstring_view name) override;
    std::optional<std::wstring> FindFile(std::wstring_view name) override;
    // The rules of the reference host:
    // - never valid: the empty name, a name over 255 characters, a control
    //   character, one of  < > / \ " : ; ? * | , = `  (but see '|' and '*'
    //   below), a leading or trailing blank;
    // - preExtendedNames: at most 31 characters, each a letter or digit of
    //   ASCII, '$', '-' or '_';
    // - allowVerticalBar: one '|' between two non-empty names that are valid
    //   on their own ("xref|layer");
    // - allowAnonymous: one leading '*' before a valid name ("*U2").
    Korv::ErrorStatus ValidateSymbolName(std::wstring_view name, bool preExtendedNames,
                                         bool allowVerticalBar, bool allowAnonymous) override;
    int CompareSymbolNames(std::wstring_view a, std::wstring_view b) override;
    std::wstring DefaultLayerName() override { return defaultLayerName_; }
    std::wstring DefaultSymbolName() override { return defaultSymbolName_; }
    KvApDocManager* DocumentManager() override;
    KvRxDictionary* SystemRegistry() override { return systemRegistry_.get(); }
    Korv::ErrorStatus OpenObject(KvDbObject*& object, KvDbObjectId id, Kv::OpenMode mode,
                                 bool openErased) override;
    Korv::ErrorStatus ColorFromIndexName(std::wstring_view name, KvCmColor& color) override;
    Korv::ErrorStatus ColorFromRgbName(std::wstring_view name, KvCmColor& color) override;
    Korv::ErrorStatus ColorFromBookName(std::wstring_view bookName, std::wstring_view colorName,
                                        KvCmColor& color) override;
    std::wstring ColorBookLocation() override { return colorBookLocation_; }
    LCID ProductLocale() override { return productLocale_; }
    KvResourceModule* LoadResourceModule(std::wstring_view fileName) override;
    bool FreeResourceModule(KvResourceModule* module) override;

    // ---- schema file names, registry, message boxes -----------------------------------
    // The stored name of a database of one of this host's open documents;
    // eInvalidInput (no name) for any other database.
    Korv::ErrorStatus GetSchemaFilename(KvDbDatabase* database,
                                        std::optional<std::wstring>& name) override;
    Korv::ErrorStatus SetSchemaFilename(KvDbDatabase* database, std::wstring_view name) override;
    std::wstring RegistryProductRootKey() override { return registryRootKey_; }
    bool RegistryKeyExists(RegistryRoot root, std::wstring_view keyPath) override;
    std::optional<RegistryValue> RegistryValueOf(RegistryRoot root, std::wstring_view keyPath,
                                                 std::wstring_view valueName) override;

    void SetRegistryProductRootKey(std::wstring key) { registryRootKey_ = std::move(key); }
    refhost::Registry& RegistryStore() { return registry_; }
    // The key of a profile's project settings under the current user:
    // "<root key>\Profiles\<profile>\Project Settings".
    std::wstring ProjectSettingsKey(std::wstring_view profile) const;
    // Stores folders (separated by ';') as the profile's "RefSearchPath", a
    // REG_SZ value, or of the type given (REG_EXPAND_SZ...).
    void SetProfileSearchPath(std::wstring_view profile, std::wstring_view folders,
                              std::uint32_t type = REG_SZ);
    // Sets CPROFILE and DWGPREFIX, the current profile and the drawing's
    // folder.
    void SetCurrentProfile(std::wstring profile) { SetVariable(L"CPROFILE", std::move(profile)); }
    void SetDrawingFolder(std::wstring folder) { SetVariable(L"DWGPREFIX", std::move(folder)); }

    // The script and record of this host's message boxes.
    MessageBoxScript& MessageBoxes() { return messageBoxes_; }

private:
    ResourceModule* FindModule(std::wstring_view fileName);
    ResourceModule& ModuleOf(std::wstring_view fileName);

    LCID productLocale_ = 1033;
    // The log first: the modules write to it.
    std::vector<std::wstring> moduleLog_;
    std::vector<std::unique_ptr<ResourceModule>> modules_;
    std::map<std::wstring, HostVariable> variables_;    // by folded name
    std::map<std::wstring, std::wstring> supportFiles_; // by folded name
    std::wstring defaultLayerName_ = L"0";
    std::wstring defaultSymbolName_ = L"Standard";
    std::unique_ptr<ObjectRegistry> objects_;
    std::unique_ptr<refhost::SystemRegistry> systemRegistry_;
    std::vector<std::wstring> operationLog_;
    std::unique_ptr<refhost::DocumentManager> documents_;
    std::unique_ptr<InspectorHost> inspector_;
    std::vector<std::pair<std::wstring, std::vector<BookColor>>> colorBooks_;
    std::wstring colorBookLocation_ = L"/usr/share/refhost/support/color";
    bool colorClassRegistered_ = false;
    std::wstring registryRootKey_ = L"Software\\KvOc\\ReferenceHost\\R1";
    refhost::Registry registry_;
    MessageBoxScript messageBoxes_;
    std::unique_ptr<PluginSupport> plugins_ = std::make_unique<PluginSupport>();
};

// Installs a fresh reference host for the lifetime of the object and puts
// back the services installed before on destruction. Tests construct one
// per test (fixtures hold one as a member).
class ScopedReferenceHost {
public:
    ScopedReferenceHost();
    ~ScopedReferenceHost();
    ScopedReferenceHost(const ScopedReferenceHost&) = delete;
    ScopedReferenceHost& operator=(const ScopedReferenceHost&) = delete;

    ReferenceHost& host() { return *host_; }
    ReferenceHost* operator->() { return host_.get(); }

private:
    std::unique_ptr<ReferenceHost> host_;
    HostServices* previous_;
};

} // namespace kvoc::refhost
