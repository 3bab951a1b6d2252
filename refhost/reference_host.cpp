#include "refhost/reference_host.h"

#include "host/sdk/kv_resources.h"
#include "host/sdk/kv_units.h"
#include "platform/number_text.h"
#include "platform/os_services.h"
#include "platform/text.h"
#include "refhost/ref_automation.h"
#include "refhost/ref_colors.h"
#include "refhost/ref_units.h"

#include <algorithm>

namespace kvoc::refhost {

// One resource module of the host: its file name, its string table and how
// often it is loaded now. Its strings can be read only while it is loaded,
// as a module that is released is gone; every read is logged.
class ResourceModule final : public KvResourceModule {
public:
    // Copies the strings, so later edits to this module leave the table it was built from
    // unchanged. The log is held by reference and must outlive the module.
    ResourceModule(std::wstring fileName, const std::map<unsigned, std::wstring>& strings,
                   std::vector<std::wstring>& log)
        : fileName_(std::move(fileName)), strings_(strings), log_(log) {}

    bool loadString(unsigned id, std::wstring& text) const override {
        // Logged before the checks, so a read that fails because the module is not loaded or the
        // id is unknown still shows up. In both failures text keeps its old value.
        log_.push_back(L"read " + fileName_ + L' ' + FormatUnsigned(id));
        if (loads_ == 0)
            return false;
        const auto found = strings_.find(id);
        if (found == strings_.end())
            return false;
        text = found->second;
        return true;
    }

    const std::wstring& FileName() const { return fileName_; }
    std::map<unsigned, std::wstring>& Strings() { return strings_; }
    int Loads() const { return loads_; }
    void Load() { ++loads_; }
    // Does not guard against going below zero; FreeResourceModule checks Loads() first.
    void Free() { --loads_; }

    // Makes later loads fail. It does not touch the load count, so a module already loaded stays
    // readable and can still be freed.
    bool absent = false;

private:
    std::wstring fileName_;
    std::map<unsigned, std::wstring> strings_;
    // Being a reference, it can be appended to from the const loadString.
    std::vector<std::wstring>& log_;
    int loads_ = 0;
};

namespace {

using Table = std::map<unsigned, std::wstring>;

// Reference hosts alive: the colour class stays registered while there is
// one.
int& ColorClassUsers() {
    static int users = 0;
    return users;
}

// Reference hosts alive: the message-box handler stays installed while
// there is one.
int& MessageBoxUsers() {
    static int users = 0;
    return users;
}

// Sends the default services' message boxes to the installed reference
// host's script.
int AnswerFromInstalledHost(std::wstring_view text, std::wstring_view caption, unsigned style) {
    // The installed host may be some other HostServices implementation, which has no script; the
    // box is then declined according to its style.
    auto* host = dynamic_cast<ReferenceHost*>(&InstalledHostServices());
    if (host == nullptr)
        return DecliningAnswer(style);
    return host->MessageBoxes().Answer(text, caption, style);
}

// Reads a variable held as a 16-bit or a 32-bit integer. A missing variable and one of another
// type, such as a string, both give the fallback.
int IntVariable(HostServices& host, std::wstring_view name, int fallback) {
    const std::optional<HostVariable> value = host.GetVariable(name);
    if (!value)
        return fallback;
    if (const auto* shortValue = std::get_if<std::int16_t>(&*value))
        return *shortValue;
    if (const auto* longValue = std::get_if<std::int32_t>(&*value))
        return *longValue;
    return fallback;
}

// ASCII letters only, in either case, so an accented letter fails under the strict rules.
bool IsStrictNameCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'$' || c == L'-' || c == L'_';
}

// The set includes '|' and '*', so a bar or star that ValidateSymbolName has not already split off
// or stripped makes the name invalid.
bool IsForbiddenCharacter(wchar_t c) {
    return c < 0x20 || c == 0x7F ||
           std::wstring_view(L"<>/\\\":;?*|,=`").find(c) != std::wstring_view::npos;
}

// A name without '|' or a leading '*' under the strict or the extended
// rules.
bool ValidPlainName(std::wstring_view name, bool preExtendedNames) {
    // Must come first: the white-space checks below call front() and back(), which need a
    // character.
    if (name.empty())
        return false;
    if (preExtendedNames)
        return name.size() <= 31 && std::all_of(name.begin(), name.end(), IsStrictNameCharacter);
    // Blanks are refused only at the two ends; "Layer 1" passes here but fails the strict rules,
    // which have no blank.
    return name.size() <= 255 && std::none_of(name.begin(), name.end(), IsForbiddenCharacter) &&
           !IsWhiteSpace(name.front()) && !IsWhiteSpace(name.back());
}

std::vector<BookColor> BasicsBook() {
    return {{L"Signal Red", 204, 0, 0},
            {L"Ocean Blue", 0, 94, 184},
            {L"Leaf Green", 67, 160, 71},
            {L"Sun Yellow", 255, 205, 0}};
}

std::vector<BookColor> PastelsBook() {
    return {{L"Rose", 244, 194, 194}, {L"Mint", 189, 236, 182}, {L"Sky", 174, 214, 241}};
}

} // namespace

// Built once and shared by all hosts; the constructor makes each host its own modules from it. A
// file name not listed here fails to load until one of the setters going through ModuleOf creates
// it.
const std::map<std::wstring, Table>& ReferenceHost::EnglishTables() {
    static const std::map<std::wstring, Table> tables = {
        {kvPropertyExtensionControlsResources,
         {{110, L"Yes"},
          {111, L"No"},
          {123, L"%s sq. in. (%s sq. ft.)"},
          {236, L"The schema file was written for another language than this product's. "
                L"Load it all the same?"}}},
        {kvPropertyInspectorResources,
         {{37, L"Lines & Arrows"},
          {45, L"General"},
          {46, L"Nil"},
          {47, L"Misc"},
          {48, L"Font"},
          {49, L"Position"},
          {50, L"Appearance"},
          {51, L"Behavior"},
          {52, L"Data"},
          {53, L"List"},
          {54, L"Text"},
          {55, L"Scale"},
          {56, L"DDE"},
          {57, L"3D Visualization"},
          {58, L"Pattern"},
          {59, L"Geometry"},
          {60, L"Table"},
          {61, L"Cell"},
          {62, L"Miscellaneous"},
          {63, L"Plot Style"},
          {64, L"View"},
          {65, L"Underlay"},
          {68, L"Attributes"},
          {248, L"Data Link"}}},
        {kvAutomationResources, {{112, L"Color"}}},
        {kvFilledPolygonResources, {{36, L"Pattern Fill Color"}}},
    };
    return tables;
}

// documents_ is built from *objects_ and the system registry, so both must be declared before it
// in the class: members are initialised in declaration order, not in the order of this list.
ReferenceHost::ReferenceHost()
    : objects_(std::make_unique<ObjectRegistry>()),
      systemRegistry_(std::make_unique<refhost::SystemRegistry>()),
      documents_(
          std::make_unique<refhost::DocumentManager>(*objects_, systemRegistry_->Classes())) {
    for (const auto& [fileName, strings] : EnglishTables())
        modules_.push_back(std::make_unique<ResourceModule>(fileName, strings, moduleLog_));
    // These four values equal the fallbacks in the unit methods below, so removing one of the
    // variables gives the same conversions as leaving it at its start value.
    SetVariable(L"LUNITS", std::int16_t(2));
    SetVariable(L"LUPREC", std::int16_t(4));
    SetVariable(L"AUNITS", std::int16_t(0));
    SetVariable(L"AUPREC", std::int16_t(0));
    SetVariable(L"DWGPREFIX", std::wstring());
    SetVariable(L"CPROFILE", std::wstring());
    AddColorBook(L"Reference Basics", BasicsBook());
    AddColorBook(L"Reference Pastels", PastelsBook());
    inspector_ = std::make_unique<InspectorHost>(Classes(), *objects_);
    OpenDocument(L"Drawing1.dwg");
    SetColorClassRegistered(true);
    // The first host sets the handler and later ones just add to the count; one handler is enough
    // because it finds the installed host when it is called.
    if (MessageBoxUsers()++ == 0)
        defaultOsServices().SetMessageBoxHandler(AnswerFromInstalledHost);
}

ReferenceHost::~ReferenceHost() {
    // A host that ends while installed takes itself out, so that the library
    // never calls a destroyed host.
    if (HostServicesInstalled() && &InstalledHostServices() == this)
        InstallHostServices(nullptr);
    // Does nothing if this host had already turned its registration off, so its share of the user
    // count is not given back twice.
    SetColorClassRegistered(false);
    if (--MessageBoxUsers() == 0)
        defaultOsServices().SetMessageBoxHandler(nullptr);
    // Both were constructed with *objects_, so they are ended here, while that registry is still
    // alive, whatever the declaration order.
    documents_.reset();
    inspector_.reset();
}

// ---- locale and resources --------------------------------------------------------

void ReferenceHost::SetProductLocale(LCID lcid) {
    productLocale_ = lcid;
}

ResourceModule* ReferenceHost::FindModule(std::wstring_view fileName) {
    for (const auto& module : modules_)
        if (EqualsNoCase(module->FileName(), fileName))
            return module.get();
    return nullptr;
}

// Finds a module or adds an empty one. Naming an unknown file in a setter therefore makes it
// loadable, even when the call only removes a string or sets absent to false. The reference stays
// valid as modules_ grows, since the vector holds pointers.
ResourceModule& ReferenceHost::ModuleOf(std::wstring_view fileName) {
    if (ResourceModule* found = FindModule(fileName))
        return *found;
    modules_.push_back(
        std::make_unique<ResourceModule>(std::wstring(fileName), Table{}, moduleLog_));
    return *modules_.back();
}

void ReferenceHost::SetModuleAbsent(std::wstring_view fileName, bool absent) {
    ModuleOf(fileName).absent = absent;
}

void ReferenceHost::SetResourceString(std::wstring_view fileName, unsigned id, std::wstring text) {
    ModuleOf(fileName).Strings()[id] = std::move(text);
}

void ReferenceHost::RemoveResourceString(std::wstring_view fileName, unsigned id) {
    ModuleOf(fileName).Strings().erase(id);
}

// Adds up load counts rather than modules: one module loaded twice and freed once counts 1. Zero
// means that each successful load was matched by a release.
int ReferenceHost::LoadedModuleCount() const {
    int loaded = 0;
    for (const auto& module : modules_)
        loaded += module->Loads();
    return loaded;
}

// Repeated loads return the same pointer and raise its count, so each needs its own
// FreeResourceModule. The log shows the caller's spelling for a failure and the module's own for a
// success.
KvResourceModule* ReferenceHost::LoadResourceModule(std::wstring_view fileName) {
    ResourceModule* module = FindModule(fileName);
    if (module == nullptr || module->absent) {
        moduleLog_.push_back(L"load " + std::wstring(fileName) + L" failed");
        return nullptr;
    }
    module->Load();
    moduleLog_.push_back(L"load " + module->FileName());
    return module;
}

// Compares addresses without following the pointer given, so null or a foreign module simply
// yields false. Releasing a module that is not loaded is refused too, which keeps the count from
// going negative; refused releases are not logged.
bool ReferenceHost::FreeResourceModule(KvResourceModule* loaded) {
    for (const auto& module : modules_) {
        if (module.get() != loaded)
            continue;
        if (module->Loads() == 0)
            return false;
        module->Free();
        moduleLog_.push_back(L"free " + module->FileName());
        return true;
    }
    return false;
}

// ---- system variables and files ----------------------------------------------------

void ReferenceHost::SetVariable(std::wstring_view name, HostVariable value) {
    // Names are folded here and in each lookup, so "lunits" and "LUNITS" are one entry. Setting it
    // again replaces the type as well as the value.
    variables_[FoldCase(name)] = std::move(value);
}

void ReferenceHost::RemoveVariable(std::wstring_view name) {
    variables_.erase(FoldCase(name));
}

std::optional<HostVariable> ReferenceHost::GetVariable(std::wstring_view name) {
    const auto found = variables_.find(FoldCase(name));
    if (found == variables_.end())
        return std::nullopt;
    return found->second;
}

void ReferenceHost::AddSupportFile(std::wstring_view name, std::wstring fullPath) {
    supportFiles_[FoldCase(name)] = std::move(fullPath);
}

// Looks up the whole name among the added files; the disk is not searched and no folder is split
// off.
std::optional<std::wstring> ReferenceHost::FindFile(std::wstring_view name) {
    const auto found = supportFiles_.find(FoldCase(name));
    if (found == supportFiles_.end())
        return std::nullopt;
    return found->second;
}

// ---- units -----------------------------------------------------------------------

int ReferenceHost::RealToString(double value, int unitsMode, int precision, std::wstring& text) {
    // Any negative precision means LUPREC, and FormatDistance clamps the result to 0 to 8. With
    // the starting variables, 2.25 in drawing units at precision -1 becomes "2.2500". A mode
    // outside 1 to 5 gives kvrtError and leaves text alone.
    const int units = unitsMode == kvUnitsDrawing ? IntVariable(*this, L"LUNITS", 2) : unitsMode;
    const int digits = precision < 0 ? IntVariable(*this, L"LUPREC", 4) : precision;
    return FormatDistance(value, units, digits, text) ? kvrtNorm : kvrtError;
}

int ReferenceHost::AngleToString(double radians, int unitsMode, int precision, std::wstring& text) {
    // The same scheme with the angle variables: at their starting values, a quarter turn in
    // radians is written as "90".
    const int units = unitsMode == kvUnitsDrawing ? IntVariable(*this, L"AUNITS", 0) : unitsMode;
    const int digits = precision < 0 ? IntVariable(*this, L"AUPREC", 0) : precision;
    return FormatAngle(radians, units, digits, text) ? kvrtNorm : kvrtError;
}

int ReferenceHost::DistanceFromString(std::wstring_view text, int unitsMode, double& value) {
    // The setting decides whether foot and inch marks are accepted: 1'-6" reads as 18 in setting 4
    // but is an error in setting 2, where the foot mark is left over.
    const int units = unitsMode == kvUnitsDrawing ? IntVariable(*this, L"LUNITS", 2) : unitsMode;
    return ParseDistance(text, units, value) ? kvrtNorm : kvrtError;
}

int ReferenceHost::AngleFromString(std::wstring_view text, int unitsMode, double& radians) {
    // The setting matters just for a number without its own unit: in setting 2, "50" is 50 grads,
    // or 45 degrees, while "50d" remains 50 degrees.
    const int units = unitsMode == kvUnitsDrawing ? IntVariable(*this, L"AUNITS", 0) : unitsMode;
    return ParseAngle(text, units, radians) ? kvrtNorm : kvrtError;
}

// ---- symbol names ----------------------------------------------------------------

Korv::ErrorStatus ReferenceHost::ValidateSymbolName(std::wstring_view name, bool preExtendedNames,
                                                    bool allowVerticalBar, bool allowAnonymous) {
    // Strips one star at most. A lone "*" becomes empty and "**A" becomes "*A", and both then
    // fail.
    if (allowAnonymous && !name.empty() && name.front() == L'*')
        name.remove_prefix(1);
    bool valid = false;
    // Splits at the first bar, and each side must be valid by itself with its own length limit.
    // "A|B" passes; "|B" has an empty side, and "A|B|C" leaves "B|C", whose bar is forbidden.
    const std::size_t bar = name.find(L'|');
    if (allowVerticalBar && bar != std::wstring_view::npos)
        valid = ValidPlainName(name.substr(0, bar), preExtendedNames) &&
                ValidPlainName(name.substr(bar + 1), preExtendedNames);
    else
        valid = ValidPlainName(name, preExtendedNames);
    return valid ? Korv::eOk : Korv::eInvalidSymbolTableName;
}

int ReferenceHost::CompareSymbolNames(std::wstring_view a, std::wstring_view b) {
    return CompareNoCase(a, b);
}

// ---- documents -------------------------------------------------------------------

Document& ReferenceHost::OpenDocument(std::wstring fileName) {
    Document& document = documents_->Open(std::move(fileName));
    // Points the document's undo at the log that also takes the modeless notices, so both land in
    // one sequence. The log is a member of this host, so the document must not outlive it.
    document.Db().Undo().SetLog(&operationLog_);
    return document;
}

// ---- the property inspector's side --------------------------------------------------

HRESULT ReferenceHost::DllGetCollectionVector(VARIANT* objects, VARIANT* sources,
                                              CCollectionVector* collection, LONG) {
    if (!HostServicesInstalled() || collection == nullptr)
        return E_FAIL;
    auto* host = dynamic_cast<ReferenceHost*>(&InstalledHostServices());
    if (host == nullptr)
        return E_FAIL;
    return host->Inspector().BuildCollection(objects, sources, *collection);
}

IDispatch* ReferenceHost::ApplicationDispatch() {
    return inspector_->Application();
}

// Success hands out a reference through QueryInterface, which the caller must release. The
// application is checked for null and not used further; an id without an automation object gives
// E_FAIL with *object null.
HRESULT ReferenceHost::AutomationObjectOf(KvDbObjectId id, IDispatch* application,
                                          IUnknown** object) {
    if (object == nullptr || application == nullptr)
        return E_POINTER;
    *object = nullptr;
    EntityAutomation* automation = inspector_->AutomationOf(id);
    if (automation == nullptr)
        return E_FAIL;
    return automation->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

void ReferenceHost::ModelessOperationStarted(std::wstring_view context) {
    operationLog_.push_back(L"modeless start " + std::wstring(context));
}

void ReferenceHost::ModelessOperationEnded(std::wstring_view context) {
    operationLog_.push_back(L"modeless end " + std::wstring(context));
}

bool ReferenceHost::CloseDocument(KvApDocument* document) {
    return documents_->Close(document);
}

bool ReferenceHost::ActivateDocument(KvApDocument* document) {
    return documents_->Activate(document);
}

void ReferenceHost::SetNoCurrentDocument() {
    documents_->SetNone();
}

Document* ReferenceHost::CurrentDocument() const {
    return documents_->Current();
}

KvApDocManager* ReferenceHost::DocumentManager() {
    return documents_.get();
}

Korv::ErrorStatus ReferenceHost::OpenObject(KvDbObject*& object, KvDbObjectId id, Kv::OpenMode mode,
                                            bool openErased) {
    // Cleared first, so the caller gets null on each failure path. A null id and an id that is not
    // registered give different errors, and the object's own state then decides whether this mode
    // is allowed.
    object = nullptr;
    if (id.isNull())
        return Korv::eNullObjectId;
    const ObjectRegistry::Entry* entry = objects_->Find(id);
    if (entry == nullptr)
        return Korv::eInvalidObjectId;
    const Korv::ErrorStatus status = entry->state->Open(mode, openErased);
    if (status == Korv::eOk)
        object = entry->object;
    return status;
}

// ---- colours ---------------------------------------------------------------------

void ReferenceHost::AddColorBook(std::wstring bookName, std::vector<BookColor> colors) {
    // Replaces a book of the same name, ignoring case, so lookups find one match at most. This
    // must run before bookName is moved from on the next line.
    RemoveColorBook(bookName);
    colorBooks_.emplace_back(std::move(bookName), std::move(colors));
}

bool ReferenceHost::RemoveColorBook(std::wstring_view bookName) {
    return std::erase_if(colorBooks_, [bookName](const auto& book) {
               return EqualsNoCase(book.first, bookName);
           }) > 0;
}

void ReferenceHost::SetColorClassRegistered(bool registered) {
    // Makes repeated calls harmless, so a host adds at most one to the shared count.
    if (registered == colorClassRegistered_)
        return;
    colorClassRegistered_ = registered;
    int& users = ColorClassUsers();
    // The class is registered as the count leaves 0 and unregistered as it returns there. With two
    // hosts the count is 2; turning one off leaves 1 and the class stays. The test of registered
    // in the second branch keeps a second host's registration from being counted down again.
    if (registered && users++ == 0)
        RegisterAutomationColorClass([] {
            // Asks the host installed at the time of the call, not the one that registered the
            // class. A reference host that turned its registration off thus answers false even
            // while another keeps the class registered; a host of another kind answers true.
            auto* host = dynamic_cast<ReferenceHost*>(&InstalledHostServices());
            return host == nullptr || host->colorClassRegistered_;
        });
    else if (!registered && --users == 0)
        UnregisterAutomationColorClass();
}

std::unique_ptr<Module> ReferenceHost::FindHostModule(std::wstring_view fileName) {
    // The host's own plugins come first, so one of them hides a module of the same file name that
    // the base class would find.
    if (std::unique_ptr<Module> module = plugins_->FindModule(fileName))
        return module;
    // The qualified name calls the base version directly; an unqualified call would come back to
    // this override without end.
    return HostServices::FindHostModule(fileName);
}

Korv::ErrorStatus ReferenceHost::ColorFromIndexName(std::wstring_view name, KvCmColor& color) {
    return ParseIndexColorName(name, color);
}

Korv::ErrorStatus ReferenceHost::ColorFromRgbName(std::wstring_view name, KvCmColor& color) {
    return ParseRgbColorName(name, color);
}

Korv::ErrorStatus ReferenceHost::ColorFromBookName(std::wstring_view bookName,
                                                   std::wstring_view colorName, KvCmColor& color) {
    for (const auto& [book, colors] : colorBooks_) {
        if (!EqualsNoCase(book, bookName))
            continue;
        for (const BookColor& entry : colors) {
            if (!EqualsNoCase(entry.name, colorName))
                continue;
            // The colour takes its names as stored in the book, not as asked for: "ocean blue"
            // gives 0, 94, 184 under the name "Ocean Blue". When nothing matches, color is not
            // touched.
            color.setRGB(entry.red, entry.green, entry.blue);
            color.setNames(book.c_str(), entry.name.c_str());
            return Korv::eOk;
        }
    }
    return Korv::eKeyNotFound;
}

// ---- schema file names, registry --------------------------------------------------

Korv::ErrorStatus ReferenceHost::GetSchemaFilename(KvDbDatabase* database,
                                                   std::optional<std::wstring>& name) {
    name.reset();
    const Database* found = documents_->FindDatabase(database);
    if (found == nullptr)
        return Korv::eInvalidInput;
    // An answer set for reads is returned in place of the name, which stays empty even if that
    // answer is eOk.
    if (const auto& answer = found->SchemaFilenameReadAnswer())
        return *answer;
    name = found->SchemaFilename();
    return Korv::eOk;
}

// Does not consult the answer set for reads, so a name can be stored while reading it is made to
// fail.
Korv::ErrorStatus ReferenceHost::SetSchemaFilename(KvDbDatabase* database, std::wstring_view name) {
    Database* found = documents_->FindDatabase(database);
    if (found == nullptr)
        return Korv::eInvalidInput;
    found->SetSchemaFilename(std::wstring(name));
    return Korv::eOk;
}

bool ReferenceHost::RegistryKeyExists(RegistryRoot root, std::wstring_view keyPath) {
    return registry_.KeyExists(root, keyPath);
}

std::optional<RegistryValue> ReferenceHost::RegistryValueOf(RegistryRoot root,
                                                            std::wstring_view keyPath,
                                                            std::wstring_view valueName) {
    return registry_.Value(root, keyPath, valueName);
}

// For profile "P" the path is the root key followed by \Profiles\P\Project Settings. A backslash
// at the end of the root key does no harm, as the registry drops empty components.
std::wstring ReferenceHost::ProjectSettingsKey(std::wstring_view profile) const {
    return registryRootKey_ + L"\\Profiles\\" + std::wstring(profile) + L"\\Project Settings";
}

void ReferenceHost::SetProfileSearchPath(std::wstring_view profile, std::wstring_view folders,
                                         std::uint32_t type) {
    // Goes into the same registry that RegistryKeyExists and RegistryValueOf read, and makes the
    // profile's key if it was not there.
    registry_.SetString(RegistryRoot::CurrentUser, ProjectSettingsKey(profile), L"RefSearchPath",
                        folders, type);
}

// ---- automation objects --------------------------------------------------------------

IDispatch* ReferenceHost::MakeHyperlinkCollection(const std::vector<std::wstring>& urls) {
    // The host keeps no pointer to the new object, so releasing it is up to the caller.
    return new HyperlinkCollection(urls);
}

IDispatch* ReferenceHost::MakePlainAutomationObject() {
    return new PlainObject;
}

// ---- ScopedReferenceHost -------------------------------------------------------------

ScopedReferenceHost::ScopedReferenceHost()
    : host_(std::make_unique<ReferenceHost>()), previous_(InstallHostServices(host_.get())) {}

// Runs before host_ is destroyed, so the previous host is back in place by then and the dying host
// finds itself no longer installed. Nested scopes must end in reverse order for each to restore
// the right one.
ScopedReferenceHost::~ScopedReferenceHost() {
    InstallHostServices(previous_);
}

} // namespace kvoc::refhost
