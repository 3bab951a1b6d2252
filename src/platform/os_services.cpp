#include "platform/os_services.h"

#include "platform/text.h"

#include <unicode/uloc.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace kvoc {
namespace {

// --- Locale ids ----------------------------------------------------------

struct KnownLocale {
    std::uint32_t lcid;
    const char* locale; // ICU locale id
    const wchar_t* abbreviation;
};

// The locale ids a host commonly reports, with the platform's abbreviated
// language names: the language's two letters plus one letter for the
// country or the sort order. Ids not listed go through ICU's own mapping.
constexpr KnownLocale kKnownLocales[] = {
    {1025, "ar_SA", L"ARA"}, {1026, "bg_BG", L"BGR"},      {1027, "ca_ES", L"CAT"},
    {1028, "zh_TW", L"CHT"}, {1029, "cs_CZ", L"CSY"},      {1030, "da_DK", L"DAN"},
    {1031, "de_DE", L"DEU"}, {1032, "el_GR", L"ELL"},      {1033, "en_US", L"ENU"},
    {1034, "es_ES", L"ESP"}, {1035, "fi_FI", L"FIN"},      {1036, "fr_FR", L"FRA"},
    {1037, "he_IL", L"HEB"}, {1038, "hu_HU", L"HUN"},      {1039, "is_IS", L"ISL"},
    {1040, "it_IT", L"ITA"}, {1041, "ja_JP", L"JPN"},      {1042, "ko_KR", L"KOR"},
    {1043, "nl_NL", L"NLD"}, {1044, "nb_NO", L"NOR"},      {1045, "pl_PL", L"PLK"},
    {1046, "pt_BR", L"PTB"}, {1048, "ro_RO", L"ROM"},      {1049, "ru_RU", L"RUS"},
    {1050, "hr_HR", L"HRV"}, {1051, "sk_SK", L"SKY"},      {1052, "sq_AL", L"SQI"},
    {1053, "sv_SE", L"SVE"}, {1054, "th_TH", L"THA"},      {1055, "tr_TR", L"TRK"},
    {1057, "id_ID", L"IND"}, {1058, "uk_UA", L"UKR"},      {1059, "be_BY", L"BEL"},
    {1060, "sl_SI", L"SLV"}, {1061, "et_EE", L"ETI"},      {1062, "lv_LV", L"LVI"},
    {1063, "lt_LT", L"LTH"}, {1065, "fa_IR", L"FAR"},      {1066, "vi_VN", L"VIT"},
    {1069, "eu_ES", L"EUQ"}, {1081, "hi_IN", L"HIN"},      {1086, "ms_MY", L"MSL"},
    {1110, "gl_ES", L"GLC"}, {2052, "zh_CN", L"CHS"},      {2055, "de_CH", L"DES"},
    {2057, "en_GB", L"ENG"}, {2058, "es_MX", L"ESM"},      {2060, "fr_BE", L"FRB"},
    {2064, "it_CH", L"ITS"}, {2067, "nl_BE", L"NLB"},      {2068, "nn_NO", L"NON"},
    {2070, "pt_PT", L"PTG"}, {2074, "sr_Latn_RS", L"SRL"}, {3076, "zh_HK", L"ZHH"},
    {3079, "de_AT", L"DEA"}, {3081, "en_AU", L"ENA"},      {3082, "es_ES", L"ESN"},
    {3084, "fr_CA", L"FRC"}, {3098, "sr_Cyrl_RS", L"SRB"}, {4100, "zh_SG", L"ZHI"},
    {4103, "de_LU", L"DEL"}, {4105, "en_CA", L"ENC"},      {4108, "fr_CH", L"FRS"},
    {5127, "de_LI", L"DEC"}, {5129, "en_NZ", L"ENZ"},      {5132, "fr_LU", L"FRL"},
    {6153, "en_IE", L"ENI"}, {7177, "en_ZA", L"ENS"},
};

// Linear search by the exact id, so the caller has to strip sort-order bits first. The result
// points into the constant table and stays valid for the whole run; null means the id is not
// listed.
const KnownLocale* FindKnownLocale(std::uint32_t lcid) {
    for (const KnownLocale& known : kKnownLocales) {
        if (known.lcid == lcid) {
            return &known;
        }
    }
    return nullptr;
}

// The ICU locale id of a Windows locale id, or empty.
std::string IcuLocaleOf(std::uint32_t lcid) {
    // The table goes first so that a listed id does not depend on ICU's mapping. Two ids may share
    // one locale: 1034 and 3082 both give es_ES, and only their abbreviations differ.
    if (const KnownLocale* known = FindKnownLocale(lcid)) {
        return known->locale;
    }
    char buffer[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, buffer, sizeof buffer, &status);
    // A length equal to the buffer size means that ICU had no room for the terminating null; such
    // a result is refused along with errors and empty names.
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof buffer)) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Changes only the letters a to z, without asking any locale, so "tr" becomes "TR" whatever
// setlocale has set. Other characters are widened as they are.
std::wstring Upper(std::string_view ascii) {
    std::wstring out;
    for (char c : ascii) {
        out.push_back(static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    return out;
}

// The abbreviation of a locale outside the table: the two-letter language
// code and the country's first letter (or the third letter of the
// three-letter language code when there is no country), in capitals.
std::wstring AbbreviationOf(const std::string& locale) {
    // Both buffers start zeroed, so they read as empty strings if ICU writes nothing. For example
    // "af_ZA" gives "af" and "ZA" and ends as "AFZ".
    char language[ULOC_LANG_CAPACITY] = {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale.c_str(), language, sizeof language, &status);
    // ICU functions return at once when status already holds a failure, so the single check after
    // both calls covers the first one too.
    uloc_getCountry(locale.c_str(), country, sizeof country, &status);
    // A language known only by a three-letter code, such as "fil", gets no abbreviation, because
    // the result has to be two language letters plus one more.
    if (U_FAILURE(status) || std::char_traits<char>::length(language) != 2) {
        return {};
    }
    std::string abbreviation(language);
    if (country[0] != '\0') {
        abbreviation.push_back(country[0]);
    } else {
        const char* iso3 = uloc_getISO3Language(locale.c_str());
        // ICU answers an empty string for a language it has no three-letter code for; the length
        // test keeps iso3[2] inside the text, and 'X' fills the third place.
        abbreviation.push_back(iso3 && std::char_traits<char>::length(iso3) == 3 ? iso3[2] : 'X');
    }
    return Upper(abbreviation);
}

// The language's name in the language itself; empty when ICU has no name
// for it (it would answer the bare language code).
std::wstring NativeNameOf(const std::string& locale) {
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayLanguage(locale.c_str(), locale.c_str(), buffer, 128, &status);
    // Exactly 128 units is still accepted: ICU then leaves out the terminating null, which does no
    // harm because the view below is built from the length. A longer name is reported as a
    // failure.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length > 128) {
        return {};
    }
    return FromUtf16(std::u16string_view(buffer, static_cast<std::size_t>(length)));
}

// --- Message texts -------------------------------------------------------

struct MessageEntry {
    // A plain platform code in kErrorMessages, a full 32-bit HRESULT in kResultMessages.
    std::uint32_t code;
    const wchar_t* text;
};

// Platform error codes; an HRESULT of the platform's error facility
// (0x8007xxxx) is looked up here by its low sixteen bits.
constexpr MessageEntry kErrorMessages[] = {
    {0, L"The operation succeeded."},
    {1, L"The function is not valid here."},
    {kErrorFileNotFound, L"The file cannot be found."},
    {kErrorPathNotFound, L"The path cannot be found."},
    {kErrorTooManyOpenFiles, L"Too many files are open."},
    {kErrorAccessDenied, L"Access is denied."},
    {6, L"The handle is not valid."},
    {kErrorNotEnoughMemory, L"There is not enough memory for this operation."},
    {14, L"There is not enough memory for this operation."},
    {kErrorWriteProtect, L"The medium is write-protected."},
    {kErrorSharingViolation, L"The file is in use by another process."},
    {33, L"Part of the file is locked by another process."},
    {kErrorFileExists, L"The file exists already."},
    {kErrorInvalidParameter, L"A parameter is not valid."},
    {kErrorDiskFull, L"There is not enough space on the disk."},
    {123, L"The file name, folder name or volume label syntax is not valid."},
    {kErrorDirectoryNotEmpty, L"The folder is not empty."},
    {kErrorBusy, L"The resource is busy."},
    {183, L"The file cannot be created because it exists already."},
    {kErrorFilenameTooLong, L"The file name or extension is too long."},
    {kErrorBadFileType, L"The file is not a regular file: a device, pipe or socket."},
    {kErrorFileTooLarge, L"The file would be larger than the size allowed."},
    {267, L"The folder name is not valid."},
    {kErrorIoDevice, L"The operation failed because of an input/output error."},
    {kErrorInvalidOwner, L"The file's owner and group cannot be kept on its replacement."},
};

// Results matched by their whole 32-bit value. MessageText searches this table before it tries to
// reduce a code to its low sixteen bits.
constexpr MessageEntry kResultMessages[] = {
    {0x80004001u, L"The operation is not implemented."},
    {0x80004002u, L"The object does not support the interface asked for."},
    {0x80004003u, L"A pointer that the operation needs is missing or not valid."},
    {0x80004004u, L"The operation was aborted."},
    {0x80004005u, L"The operation failed."},
    {0x8000FFFFu, L"An unexpected failure occurred."},
    {0x80020001u, L"The interface is not known."},
    {0x80020003u, L"The member cannot be found."},
    {0x80020004u, L"A parameter cannot be found."},
    {0x80020005u, L"The types do not match."},
    {0x80020006u, L"The name is not known."},
    {0x80020008u, L"The variant type is not valid."},
    {0x80020009u, L"An exception occurred."},
    {0x8002000Au, L"The value is out of range."},
    {0x8002000Bu, L"The index is out of range."},
    {0x8002000Du, L"The array is locked."},
    {0x8002000Eu, L"The number of parameters is not valid."},
    {0x8002802Bu, L"The element cannot be found."},
    {0x80040110u, L"The class does not support aggregation."},
    {0x80040111u, L"The class factory cannot supply the class asked for."},
    {0x80040154u, L"The class is not registered."},
};

// The table is taken by reference so that N is deduced and the loop covers tables of different
// sizes. Null, rather than a default text, tells MessageText to go on to its next source.
template <std::size_t N>
const wchar_t* FindMessage(const MessageEntry (&table)[N], std::uint32_t code) {
    for (const MessageEntry& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return nullptr;
}

// --- Files -----------------------------------------------------------------

// The path of a wide text for the file system, or nothing for a text that
// names no file.
std::optional<std::filesystem::path> ToPath(std::wstring_view text) {
    // NativePath does the checking; the path here just takes over its bytes.
    std::optional<std::string> native = NativePath(text);
    if (!native) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(*native));
}

// Symbolic links are followed, so a link to a folder is not a file and a dangling link does not
// exist. Whatever exists and is not a folder counts, devices and pipes included. An error, such as
// a parent folder that may not be read, answers false instead of throwing.
bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// --- Modules ---------------------------------------------------------------

class DynamicModule final : public Module {
public:
    // Takes over one dlopen reference, which the destructor gives back with dlclose. The handle
    // must not be null; OpenModule checks that before it builds the object.
    explicit DynamicModule(void* handle) : handle_(handle) {}
    ~DynamicModule() override { dlclose(handle_); }

    // Null when the module has no such symbol. An address found here must not be used once the
    // module has been unloaded, so the Module object has to outlive its use.
    void* FindExport(std::string_view name) const override {
        // dlsym reads up to the first null character, so a name with one inside would find the
        // symbol of its first part: "Foo\0Bar" would answer for "Foo".
        if (name.empty() || name.find('\0') != std::string_view::npos) {
            return nullptr;
        }
        // The view need not end in a null, so it is copied into a string that does.
        return dlsym(handle_, std::string(name).c_str());
    }

private:
    void* handle_;
};

// Shared by the lookup of loaded modules and by real loading, which differ only in flags. dlopen
// searches the loader's own library paths for a name without a slash; one with a slash is taken as
// a path.
std::unique_ptr<Module> OpenModule(std::wstring_view name, int flags) {
    const std::optional<std::filesystem::path> path = ToPath(name);
    if (!path) {
        return nullptr;
    }
    void* handle = dlopen(path->c_str(), flags);
    if (!handle) {
        return nullptr;
    }
    return std::make_unique<DynamicModule>(handle);
}

// --- Installed services ----------------------------------------------------

OsServices*& InstalledServices() {
    static OsServices* installed = nullptr;
    return installed;
}

// One code per thread, starting at 0. It lives outside the class, so every DefaultOsServices
// object sees the same code on a given thread.
std::uint32_t& ThreadLastError() {
    static thread_local std::uint32_t code = 0;
    return code;
}

// The locale id that the names are looked up for: the default ids stand for
// the user default locale, a language-only id for its default sublanguage.
std::uint32_t ResolveLcid(std::uint32_t lcid, std::uint32_t userDefault) {
    lcid &= 0xFFFF; // the sort order (bits 16 to 19) does not change the language
    // This test comes before the widening below, so a default id is replaced by the user's locale
    // and not treated as a bare language.
    if (lcid == kLcidNeutral || lcid == kLcidUserDefault || lcid == kLcidSystemDefault) {
        return userDefault & 0xFFFF;
    }
    // The low ten bits name the language and the bits above them the sublanguage. With none given,
    // sublanguage 1 is put in: 0x0007 becomes 0x0407, which is 1031, de_DE in the table.
    if ((lcid >> 10) == 0) {
        return lcid | 0x0400;
    }
    return lcid;
}

} // namespace

// Refuses an empty text and one with a null character inside, since the system calls would stop
// reading at the null and reach a different file.
std::optional<std::string> NativePath(std::wstring_view path) {
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) {
        return std::nullopt;
    }
    std::string bytes = ToUtf8(path);
    // The bytes must convert back to the very same text. Otherwise a character that UTF-8 cannot
    // carry could turn the path into the name of some other file.
    if (FromUtf8(bytes) != path) {
        return std::nullopt;
    }
    return bytes;
}

std::uint32_t ErrorCodeFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kErrorAccessDenied;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EROFS:
        return kErrorWriteProtect;
    case ETXTBSY:
        return kErrorSharingViolation;
    case EEXIST:
        return kErrorFileExists;
    case EINVAL:
        return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    case ENOTEMPTY:
        return kErrorDirectoryNotEmpty;
    case EBUSY:
        return kErrorBusy;
    case ENAMETOOLONG:
        return kErrorFilenameTooLong;
    case EFBIG:
        return kErrorFileTooLarge;
    default:
        return kErrorIoDevice;
    }
}

// Picks the button that agrees to the least: Cancel where the box has one, else Abort or No. A box
// with only OK can answer nothing else, and an unknown button set gives 0. The mask drops the icon
// and default-button bits of the style.
int DecliningAnswer(unsigned style) {
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
        return IDNO;
    default:
        return 0;
    }
}

DefaultOsServices::DefaultOsServices() = default;
DefaultOsServices::~DefaultOsServices() = default;

std::wstring DefaultOsServices::NativeLanguageName(std::uint32_t lcid) const {
    const std::string locale = IcuLocaleOf(ResolveLcid(lcid, userDefaultLcid_));
    return locale.empty() ? std::wstring() : NativeNameOf(locale);
}

// The table is asked by id and not by locale, which keeps 1034 (ESP) and 3082 (ESN) apart. Only
// ids outside it get an abbreviation composed from ICU's codes.
std::wstring DefaultOsServices::AbbreviatedLanguageName(std::uint32_t lcid) const {
    const std::uint32_t resolved = ResolveLcid(lcid, userDefaultLcid_);
    if (const KnownLocale* known = FindKnownLocale(resolved)) {
        return known->abbreviation;
    }
    const std::string locale = IcuLocaleOf(resolved);
    return locale.empty() ? std::wstring() : AbbreviationOf(locale);
}

std::uint32_t DefaultOsServices::LastErrorCode() const {
    return ThreadLastError();
}

void DefaultOsServices::SetLastErrorCode(std::uint32_t code) {
    ThreadLastError() = code;
}

// Tries the full result codes, then plain codes up to 0xFFFF, then the low half of a 0x8007xxxx
// result. So 0x8007007B is reduced to 0x7B, which is 123, and gets the text about file name
// syntax. The answer is never empty, as an unknown code is written out in hexadecimal.
std::wstring DefaultOsServices::MessageText(std::uint32_t code) const {
    const wchar_t* text = FindMessage(kResultMessages, code);
    if (!text && code <= 0xFFFF) {
        text = FindMessage(kErrorMessages, code);
    }
    if (!text && (code & 0xFFFF0000u) == 0x80070000u) {
        text = FindMessage(kErrorMessages, code & 0xFFFFu);
    }
    if (text) {
        return text;
    }
    // The longest text is 16 characters plus 8 hexadecimal digits and the null, 25 in all, so it
    // fits.
    wchar_t fallback[32];
    std::swprintf(fallback, 32, L"Unknown error 0x%08X", static_cast<unsigned>(code));
    return fallback;
}

int DefaultOsServices::MessageBox(std::wstring_view text, std::wstring_view caption,
                                  unsigned style) {
    // Without a handler nothing is shown and nothing waits for a user; the caller gets the
    // declining button at once.
    if (!messageBoxHandler_) {
        return DecliningAnswer(style);
    }
    return messageBoxHandler_(text, caption, style);
}

bool DefaultOsServices::FileExists(std::wstring_view path) const {
    const std::optional<std::filesystem::path> native = ToPath(path);
    return native && IsFile(*native);
}

// Tries the folders in list order and answers the first match as an absolute, normalized path.
// maxLength counts the wide characters of that final text, without a terminating null.
std::optional<std::wstring> DefaultOsServices::SearchFile(std::wstring_view folderList,
                                                          std::wstring_view fileName,
                                                          std::size_t maxLength) const {
    const std::optional<std::filesystem::path> name = ToPath(fileName);
    if (!name) {
        return std::nullopt;
    }

    // Answers the full path of a candidate that is a file and fits.
    auto found =
        [maxLength](const std::filesystem::path& candidate) -> std::optional<std::wstring> {
        if (!IsFile(candidate)) {
            return std::nullopt;
        }
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(candidate, error);
        if (error) {
            return std::nullopt;
        }
        std::wstring text = FromUtf8(full.lexically_normal().native());
        // A path that is too long counts as not found here, so the search goes on with the next
        // folder instead of returning a cut text.
        if (text.size() > maxLength) {
            return std::nullopt;
        }
        return text;
    };

    // An absolute name stands for itself and the folder list is not consulted; joining it to a
    // folder would discard the folder anyway.
    if (name->is_absolute()) {
        return found(*name);
    }
    std::size_t begin = 0;
    while (begin <= folderList.size()) {
        // find answers npos after the last separator, and min turns that into the end of the list.
        // For "/a;/b" the pieces are 0 to 2 and 3 to 5; begin then becomes 6, past the size of 5,
        // and the loop ends.
        const std::size_t end = std::min(folderList.find(L';', begin), folderList.size());
        const std::optional<std::filesystem::path> folder =
            ToPath(folderList.substr(begin, end - begin));
        // Empty pieces, as from ";;" or an empty list, give no path and are skipped, so they do
        // not stand for the current folder.
        if (folder) {
            if (auto path = found(*folder / *name)) {
                return path;
            }
        }
        begin = end + 1;
    }
    return std::nullopt;
}

std::uint32_t DefaultOsServices::AnsiCodePage() const {
    return ansiCodePage_;
}

// RTLD_NOLOAD makes dlopen answer only for a module that is already in the process. It still adds
// a reference, so the module stays loaded while the returned object lives.
std::unique_ptr<Module> DefaultOsServices::FindLoadedModule(std::wstring_view name) const {
    return OpenModule(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
}

// RTLD_NOW resolves all undefined symbols during loading, so a missing function shows up as a null
// result here and not as a crash at its first call. RTLD_LOCAL keeps the module's symbols from
// serving modules loaded later.
std::unique_ptr<Module> DefaultOsServices::LoadModule(std::wstring_view name) const {
    return OpenModule(name, RTLD_NOW | RTLD_LOCAL);
}

// Replaces the earlier handler; passing an empty one brings back the declining answers.
void DefaultOsServices::SetMessageBoxHandler(MessageBoxHandler handler) {
    messageBoxHandler_ = std::move(handler);
}

void DefaultOsServices::SetAnsiCodePage(std::uint32_t codePage) {
    ansiCodePage_ = codePage;
}

// Stored as given; ResolveLcid cuts it to sixteen bits when a default id is looked up. Names are
// not cached, so the next lookup already follows the change.
void DefaultOsServices::SetUserDefaultLcid(std::uint32_t lcid) {
    userDefaultLcid_ = lcid;
}

std::uint32_t DefaultOsServices::UserDefaultLcid() const {
    return userDefaultLcid_;
}

// Reads the installed pointer on each call. A reference kept from before SetOsServices goes on
// naming the earlier object, so ask again rather than store it.
OsServices& osServices() {
    OsServices* installed = InstalledServices();
    return installed ? *installed : defaultOsServices();
}

// Built on the first call, which C++ makes safe between threads, and kept until the program exits.
// Its settings remain in place while another object is installed.
DefaultOsServices& defaultOsServices() {
    static DefaultOsServices services;
    return services;
}

// Null goes back to the built-in services. The caller keeps ownership and must keep the object
// alive until it has been replaced and is no longer in use.
void SetOsServices(OsServices* services) {
    InstalledServices() = services;
}

} // namespace kvoc
