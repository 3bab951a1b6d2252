// The operating-system services the library needs: language names of a
// Windows locale id, the thread's last error code and message texts, modal
// message boxes, file existence, searching a file in a list of folders, the
// ANSI code page, and lookup of loaded modules and their exports.
//
// They sit behind one abstract interface, OsServices, so that a host (or a
// test) can put its own in place: SetOsServices installs an object the caller
// keeps alive and owns; osServices() answers the installed object or, when
// none is installed, the process-wide default implementation for Linux.
//
// The default implementation shows no user interface: a message box goes to
// the handler the host installs with SetMessageBoxHandler and, without one,
// answers the button that declines (see DecliningAnswer).
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Message box styles and answers, with the platform's names and values.
// The low four bits of a style choose the buttons, the next four the icon,
// the next four the default button.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFBUTTON4 = 0x300;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

namespace kvoc {

// Windows locale ids the library names.
constexpr std::uint32_t kLcidNeutral = 0x0000;
constexpr std::uint32_t kLcidUserDefault = 0x0400;
constexpr std::uint32_t kLcidSystemDefault = 0x0800;
constexpr std::uint32_t kLcidEnglishUS = 1033;

// The platform's error codes the default message table knows, as the thread's
// last error code holds them.
constexpr std::uint32_t kErrorSuccess = 0;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorWriteProtect = 19;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorFilenameTooLong = 206;
constexpr std::uint32_t kErrorDirectoryNotEmpty = 145;
constexpr std::uint32_t kErrorBusy = 170;
constexpr std::uint32_t kErrorBadFileType = 222;
constexpr std::uint32_t kErrorFileTooLarge = 223;
constexpr std::uint32_t kErrorIoDevice = 1117;
constexpr std::uint32_t kErrorInvalidOwner = 1307;

// The platform's error code closest to a C library errno value
// (ENOENT gives kErrorFileNotFound, ENOSPC kErrorDiskFull, ...); an errno
// without a close match gives kErrorIoDevice, and 0 gives kErrorSuccess.
KVOC_API std::uint32_t ErrorCodeFromErrno(int errnoValue);

// The operating system's form of a path: its UTF-8 bytes. None for a text
// that has no such form standing for the same name: empty, holding a NUL
// (which would cut the name short) or a character UTF-8 cannot carry (a lone
// surrogate, a code beyond U+10FFFF, which would become another character).
// Every service here treats such a path as naming no file.
KVOC_API std::optional<std::string> NativePath(std::wstring_view path);

// The answer a message box of the given style gets when nobody is asked: the
// button that declines. Cancel where there is one, No for Yes/No, Abort for
// Abort/Retry/Ignore, OK for an OK box.
KVOC_API int DecliningAnswer(unsigned style);

// A loaded module (shared object) holding one reference to it; destroying it
// lets the reference go. Obtained from OsServices.
class KVOC_API Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    virtual ~Module() = default;

    // The address of the exported symbol, or nullptr when the module does
    // not export it.
    virtual void* FindExport(std::string_view name) const = 0;

    // FindExport for a function: the export cast to the given function
    // pointer type, or nullptr.
    template <class Function> Function FindFunction(std::string_view name) const {
        return reinterpret_cast<Function>(FindExport(name));
    }
};

// Answers a message box: given its text, caption and MB_* style, returns the
// ID* of the button chosen.
using MessageBoxHandler =
    std::function<int(std::wstring_view text, std::wstring_view caption, unsigned style)>;

class KVOC_API OsServices {
public:
    OsServices() = default;
    OsServices(const OsServices&) = delete;
    OsServices& operator=(const OsServices&) = delete;
    virtual ~OsServices() = default;

    // The native name of the language of a Windows locale id ("English" for
    // 1033, "Deutsch" for 1031, "français" for 1036); empty when the id
    // names no locale the services know.
    virtual std::wstring NativeLanguageName(std::uint32_t lcid) const = 0;
    // The abbreviated language name of a Windows locale id, three capital
    // letters whose first two name the language ("ENU" for 1033, "DEU" for
    // 1031, "FRA" for 1036); empty when the id names no known locale.
    virtual std::wstring AbbreviatedLanguageName(std::uint32_t lcid) const = 0;

    // The calling thread's last error code; 0 until something sets it.
    virtual std::uint32_t LastErrorCode() const = 0;
    virtual void SetLastErrorCode(std::uint32_t code) = 0;
    // The message text of an error code (a platform error code or an
    // HRESULT); never empty: a code without a text gives
    // "Unknown error 0x" followed by the code in eight hexadecimal digits.
    virtual std::wstring MessageText(std::uint32_t code) const = 0;

    // Shows a modal message box and answers the ID* of the button chosen.
    virtual int MessageBox(std::wstring_view text, std::wstring_view caption, unsigned style) = 0;

    // Whether a file (anything but a folder) exists at the path; false for a
    // path that names no file (see NativePath).
    virtual bool FileExists(std::wstring_view path) const = 0;
    // Looks for a file name in a list of folders separated by ';', in list
    // order (empty entries skipped; an absolute name is checked as it
    // stands). Answers the full path of the first file found, or nothing
    // when no folder holds it or its full path is longer than maxLength
    // characters. A name or folder that names no file (see NativePath) is
    // not looked for.
    virtual std::optional<std::wstring> SearchFile(std::wstring_view folderList,
                                                   std::wstring_view fileName,
                                                   std::size_t maxLength) const = 0;

    // The ANSI code page in force for WideToAnsi and AnsiToWide (text.h).
    virtual std::uint32_t AnsiCodePage() const = 0;

    // The module of that name when it is already loaded in the process (it is
    // never loaded here), or nullptr.
    virtual std::unique_ptr<Module> FindLoadedModule(std::wstring_view name) const = 0;
    // Loads the module of that name (or takes one more reference to it when
    // it is loaded already), or nullptr when it cannot be loaded or the name
    // names no file (see NativePath).
    virtual std::unique_ptr<Module> LoadModule(std::wstring_view name) const = 0;
};

// The default implementation: locale data from ICU, message boxes through a
// handler, files through the C++ file-system library, modules through the
// dynamic linker. Its settings start as: code page 1252, no handler, user
// default locale 1033.
class KVOC_API DefaultOsServices : public OsServices {
public:
    DefaultOsServices();
    ~DefaultOsServices() override;

    std::wstring NativeLanguageName(std::uint32_t lcid) const override;
    std::wstring AbbreviatedLanguageName(std::uint32_t lcid) const override;
    std::uint32_t LastErrorCode() const override;
    void SetLastErrorCode(std::uint32_t code) override;
    std::wstring MessageText(std::uint32_t code) const override;
    // Asks the installed handler; without one, answers DecliningAnswer(style).
    int MessageBox(std::wstring_view text, std::wstring_view caption, unsigned style) override;
    bool FileExists(std::wstring_view path) const override;
    std::optional<std::wstring> SearchFile(std::wstring_view folderList, std::wstring_view fileName,
                                           std::size_t maxLength) const override;
    std::uint32_t AnsiCodePage() const override;
    std::unique_ptr<Module> FindLoadedModule(std::wstring_view name) const override;
    std::unique_ptr<Module> LoadModule(std::wstring_view name) const override;

    // An empty handler removes the installed one.
    void SetMessageBoxHandler(MessageBoxHandler handler);
    void SetAnsiCodePage(std::uint32_t codePage);
    // The locale the ids 0, 0x400 (user default) and 0x800 (system
    // default) stand for.
    void SetUserDefaultLcid(std::uint32_t lcid);
    std::uint32_t UserDefaultLcid() const;

private:
    MessageBoxHandler messageBoxHandler_;
    std::uint32_t ansiCodePage_ = 1252;
    std::uint32_t userDefaultLcid_ = kLcidEnglishUS;
};

// The services in force: the object installed with SetOsServices, or the
// process-wide default.
KVOC_API OsServices& osServices();
// The process-wide DefaultOsServices (whether or not it is in force), so
// that a host can set its handler and settings.
KVOC_API DefaultOsServices& defaultOsServices();
// Installs services the caller owns and keeps alive while installed;
// nullptr restores the default.
KVOC_API void SetOsServices(OsServices* services);

} // namespace kvoc
