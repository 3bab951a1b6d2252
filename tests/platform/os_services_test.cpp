/*
 * Checks the operating-system layer through three routes: a local DefaultOsServices, whatever
 * osServices() currently returns, and free functions such as NativePath and ErrorCodeFromErrno.
 * Wide strings go in, and a failure comes back as a plain value (an empty optional, an empty
 * string or a null module), so the tests compare it like any other result. Tests that change state
 * outliving them, the thread's last error code and the installed services, put it back before they
 * end. File tests build on FileFixture, which supplies a scratch folder and the helpers that fill
 * it.
 */
#include "platform/os_services.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(OsServicesTest, LanguageNamesOfLocaleIds) {
    const kvoc::DefaultOsServices services;
    // In a locale id the low 10 bits are the language and the next 6 the sublanguage: 1033 is
    // 0x0409 and 2057 is 0x0809, both language 9. Such pairs share a native name and differ in the
    // abbreviation.
    struct Case {
        std::uint32_t lcid;
        const wchar_t* native;
        const wchar_t* abbreviated;
    } const cases[] = {
        {1033, L"English", L"ENU"},
        {2057, L"English", L"ENG"},
        {1031, L"Deutsch", L"DEU"},
        {3079, L"Deutsch", L"DEA"},
        {1036, L"fran\u00E7ais", L"FRA"},
        {3084, L"fran\u00E7ais", L"FRC"},
        {1034, L"espa\u00F1ol", L"ESP"},
        {3082, L"espa\u00F1ol", L"ESN"},
        {1040, L"italiano", L"ITA"},
        {1041, L"\u65E5\u672C\u8A9E", L"JPN"},
        {1049, L"\u0440\u0443\u0441\u0441\u043A\u0438\u0439", L"RUS"},
        {1045, L"polski", L"PLK"},
        {0x10407, L"Deutsch", L"DEU"}, // a sort order does not change the language
        {0x0007, L"Deutsch", L"DEU"},  // a bare language: its default sublanguage
        {0x0000, L"English", L"ENU"},  // the defaults: the user default locale
        {0x0400, L"English", L"ENU"},
        {0x0800, L"English", L"ENU"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services.NativeLanguageName(c.lcid), c.native) << "lcid " << c.lcid;
        EXPECT_EQ(services.AbbreviatedLanguageName(c.lcid), c.abbreviated) << "lcid " << c.lcid;
    }
}

TEST(OsServicesTest, LocaleIdsOutsideTheTableGoThroughIcu) {
    const kvoc::DefaultOsServices services;
    // Romansh (Switzerland): the language's letters lead the abbreviation.
    EXPECT_EQ(services.AbbreviatedLanguageName(1047).substr(0, 2), L"RM");
    EXPECT_FALSE(services.NativeLanguageName(1047).empty());
    // An id that names no locale has no names.
    for (std::uint32_t lcid : {0xABCDu, 0xFFFFu, 0x03FFu}) {
        EXPECT_EQ(services.NativeLanguageName(lcid), L"") << "lcid " << lcid;
        EXPECT_EQ(services.AbbreviatedLanguageName(lcid), L"") << "lcid " << lcid;
    }
}

TEST(OsServicesTest, UserDefaultLocaleIsASetting) {
    kvoc::DefaultOsServices services;
    // A fresh object answers 1033. The ids 0 and 0x400 are resolved against this setting at the
    // time of the call, while 1031 names its own language and ignores it.
    EXPECT_EQ(services.UserDefaultLcid(), 1033u);
    services.SetUserDefaultLcid(1036);
    EXPECT_EQ(services.AbbreviatedLanguageName(0x400), L"FRA");
    EXPECT_EQ(services.NativeLanguageName(0), L"fran\u00E7ais");
    EXPECT_EQ(services.AbbreviatedLanguageName(1031), L"DEU");
}

TEST(OsServicesTest, LastErrorCodeBelongsToTheThread) {
    kvoc::OsServices& services = kvoc::osServices();
    services.SetLastErrorCode(0);
    EXPECT_EQ(services.LastErrorCode(), 0u);
    services.SetLastErrorCode(kvoc::kErrorAccessDenied);
    // 99 is neither of the codes in play, so the check below fails if the lambda does not store a
    // result.
    std::uint32_t seenByOtherThread = 99;
    // The new thread starts at 0 whatever this one has set; join comes before the read, so the two
    // threads do not touch the variable at once.
    std::thread([&] { seenByOtherThread = kvoc::osServices().LastErrorCode(); }).join();
    EXPECT_EQ(seenByOtherThread, 0u);
    EXPECT_EQ(services.LastErrorCode(), kvoc::kErrorAccessDenied);
    // The code stays with the main thread after the test, so it is cleared here.
    services.SetLastErrorCode(0);
}

TEST(OsServicesTest, MessageTexts) {
    const kvoc::DefaultOsServices services;
    // Known codes have texts of their own; a platform error code and its
    // HRESULT form share one.
    const std::wstring fileNotFound = services.MessageText(kvoc::kErrorFileNotFound);
    EXPECT_EQ(fileNotFound.find(L"Unknown"), std::wstring::npos);
    // Facility 7 in the upper half marks a wrapped platform code and the low 16 bits carry it:
    // 0x80070002 is code 2, and 0x80070057 is code 0x57, or 87.
    EXPECT_EQ(services.MessageText(0x80070002u), fileNotFound);
    EXPECT_EQ(services.MessageText(0x80070057u),
              services.MessageText(kvoc::kErrorInvalidParameter));
    const std::wstring fail = services.MessageText(0x80004005u);
    EXPECT_FALSE(fail.empty());
    EXPECT_EQ(fail.find(L"Unknown"), std::wstring::npos);
    EXPECT_NE(fail, services.MessageText(0x8000FFFFu));
    // A code without a text gets a readable stand-in.
    EXPECT_EQ(services.MessageText(0xC00CE501u), L"Unknown error 0xC00CE501");
    EXPECT_EQ(services.MessageText(0x80070FFFu), L"Unknown error 0x80070FFF");
    EXPECT_EQ(services.MessageText(54321u), L"Unknown error 0x0000D431");
}

TEST(OsServicesTest, ErrorCodesFromErrno) {
    struct Case {
        int errnoValue;
        std::uint32_t code;
    } const cases[] = {
        {0, kvoc::kErrorSuccess},
        {ENOENT, kvoc::kErrorFileNotFound},
        {ENOTDIR, kvoc::kErrorPathNotFound},
        {EACCES, kvoc::kErrorAccessDenied},
        {EISDIR, kvoc::kErrorAccessDenied},
        {ENOSPC, kvoc::kErrorDiskFull},
        {EROFS, kvoc::kErrorWriteProtect},
        {ENAMETOOLONG, kvoc::kErrorFilenameTooLong},
        {EFBIG, kvoc::kErrorFileTooLarge},
        {EIO, kvoc::kErrorIoDevice},
        {EXDEV, kvoc::kErrorIoDevice},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::ErrorCodeFromErrno(c.errnoValue), c.code) << std::strerror(c.errnoValue);
}

TEST(OsServicesTest, MessageBoxWithoutHandlerDeclines) {
    kvoc::DefaultOsServices services;
    // The low four bits of a style pick the button set and the icon bits lie above them, so
    // MB_YESNO | MB_ICONQUESTION still answers IDNO. The answer is the refusal the set offers, or
    // IDOK where OK is the sole button.
    struct Case {
        unsigned style;
        int answer;
    } const cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_YESNO | MB_DEFBUTTON1, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
        {0xF, 0}, // no such button set: no answer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoc::DecliningAnswer(c.style), c.answer) << "style " << c.style;
        EXPECT_EQ(services.MessageBox(L"text", L"caption", c.style), c.answer)
            << "style " << c.style;
    }
}

TEST(OsServicesTest, MessageBoxGoesToTheHandler) {
    kvoc::DefaultOsServices services;
    // Owns copies of the strings, because the handler receives views that need not outlive the
    // call.
    struct Shown {
        std::wstring text, caption;
        unsigned style;
    };
    std::vector<Shown> shown;
    // The handler refers to shown by reference, so no message box may go through it once that
    // vector is gone.
    services.SetMessageBoxHandler(
        [&](std::wstring_view text, std::wstring_view caption, unsigned style) {
            shown.push_back({std::wstring(text), std::wstring(caption), style});
            return IDYES;
        });
    EXPECT_EQ(services.MessageBox(L"Load anyway?", L"Schema", MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Load anyway?");
    EXPECT_EQ(shown[0].caption, L"Schema");
    EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONQUESTION);

    services.SetMessageBoxHandler(nullptr);
    EXPECT_EQ(services.MessageBox(L"Load anyway?", L"Schema", MB_YESNO), IDNO);
    EXPECT_EQ(shown.size(), 1u);
}

// A scratch folder of the test's own, removed at the end.
class FileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep parallel runs and neighbouring tests out of one
        // another's folders.
        root_ = fs::temp_directory_path() /
                ("kvoc_os_" + std::to_string(::getpid()) + "_" + info->name());
        // A crashed run with the same process id may have left files behind, which would upset the
        // checks for missing names.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::wstring Wide(const fs::path& path) const { return kvoc::FromUtf8(path.native()); }
    fs::path MakeFile(const fs::path& relative) const {
        fs::path path = root_ / relative;
        // An output stream does not create folders, so the parents come first. The stream is a
        // temporary: it is flushed and closed before the path is returned.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    fs::path MakeFolder(const fs::path& relative) const {
        fs::create_directories(root_ / relative);
        return root_ / relative;
    }

    fs::path root_;
};

TEST_F(FileFixture, FileExists) {
    const kvoc::DefaultOsServices services;
    const fs::path file = MakeFile(kvoc::ToUtf8(L"Sch\u00E9ma \u20AC.xml"));
    EXPECT_TRUE(services.FileExists(Wide(file)));
    EXPECT_FALSE(services.FileExists(Wide(root_))); // a folder is no file
    EXPECT_FALSE(services.FileExists(Wide(root_ / "missing.xml")));
    EXPECT_FALSE(services.FileExists(L""));
    // A null character would cut the name short at the system.
    const fs::path a = MakeFile("a");
    // File "a" exists, so a name passed on as a C string would be found. The null is built with a
    // count because a literal would end at it.
    EXPECT_FALSE(services.FileExists(Wide(a) + std::wstring(1, L'\0') + L"b"));
}

// A lone surrogate has no UTF-8 form: converted, it would become U+FFFD and
// name another file. Such a path names no file for every service.
TEST_F(FileFixture, APathUtf8CannotCarryNamesNoFile) {
    const kvoc::DefaultOsServices services;
    const std::wstring lone = L"half\xD800.xml";
    const fs::path replaced = MakeFile(kvoc::ToUtf8(L"half\uFFFD.xml"));
    ASSERT_TRUE(services.FileExists(Wide(replaced)));
    EXPECT_FALSE(services.FileExists(Wide(root_) + L"/" + lone));
    EXPECT_FALSE(services.SearchFile(Wide(root_), lone, 4096));
    EXPECT_FALSE(services.SearchFile(Wide(root_) + L"/\xDFFF;", L"half\uFFFD.xml", 4096));
    EXPECT_EQ(services.LoadModule(L"libc.so.6\xD800"), nullptr);
    EXPECT_EQ(kvoc::NativePath(lone), std::nullopt);
    EXPECT_EQ(kvoc::NativePath(L"caf\u00e9"), std::optional<std::string>("caf\xc3\xa9"));
}

TEST_F(FileFixture, SearchFileTakesTheFoldersInOrder) {
    const kvoc::DefaultOsServices services;
    const fs::path first = MakeFolder("first");
    const fs::path second = MakeFolder("second");
    const fs::path third = MakeFolder("third");
    MakeFile("second/schema.xml");
    MakeFile("third/schema.xml");
    MakeFolder("first/folder.xml");

    const std::wstring list = Wide(first) + L";" + Wide(second) + L";" + Wide(third);
    // The first folder has no schema.xml, so the second one answers before the third. In the next
    // call the empty entries between semicolons are passed over and the third folder, now listed
    // first, wins.
    EXPECT_EQ(services.SearchFile(list, L"schema.xml", 260), Wide(second / "schema.xml"));
    EXPECT_EQ(
        services.SearchFile(L";;" + Wide(third) + L";;" + Wide(second) + L";", L"schema.xml", 260),
        Wide(third / "schema.xml"));
    EXPECT_EQ(services.SearchFile(list, L"missing.xml", 260), std::nullopt);
    EXPECT_EQ(services.SearchFile(list, L"folder.xml", 260), std::nullopt); // folders are no files
    EXPECT_EQ(services.SearchFile(L"", L"schema.xml", 260), std::nullopt);
    EXPECT_EQ(services.SearchFile(list, L"", 260), std::nullopt);
}

TEST_F(FileFixture, SearchFileAnswersANormalFullPathThatFits) {
    const kvoc::DefaultOsServices services;
    MakeFolder("a");
    const fs::path file = MakeFile("b/schema.xml");
    const std::wstring expected = Wide(file);
    // The folder's ".." is resolved in the answer.
    EXPECT_EQ(services.SearchFile(Wide(root_ / "a" / ".." / "b"), L"schema.xml", 260), expected);
    // The length limit counts characters of the full path.
    EXPECT_EQ(services.SearchFile(Wide(root_ / "b"), L"schema.xml", expected.size()), expected);
    // One character less than the path needs gives no answer, while a limit equal to its length
    // still allows it.
    EXPECT_EQ(services.SearchFile(Wide(root_ / "b"), L"schema.xml", expected.size() - 1),
              std::nullopt);
    // An absolute name is checked as it stands, whatever the list says.
    EXPECT_EQ(services.SearchFile(Wide(root_ / "a"), expected, 260), expected);
    // Folder b does hold a schema.xml; the answer is still empty, because an absolute name is not
    // looked up in the list.
    EXPECT_EQ(services.SearchFile(Wide(root_ / "b"), Wide(root_ / "a" / "schema.xml"), 260),
              std::nullopt);
}

TEST(OsServicesTest, ModulesAndExports) {
    const kvoc::DefaultOsServices services;
    const std::unique_ptr<kvoc::Module> libc = services.FindLoadedModule(L"libc.so.6");
    ASSERT_NE(libc, nullptr);
    using Strlen = std::size_t (*)(const char*);
    const Strlen strlenFunction = libc->FindFunction<Strlen>("strlen");
    ASSERT_NE(strlenFunction, nullptr);
    EXPECT_EQ(strlenFunction("abc"), 3u);
    EXPECT_EQ(libc->FindExport("kvoc_no_such_export"), nullptr);
    EXPECT_EQ(libc->FindExport(""), nullptr);
    // Six letters, the null and the x make 8 characters. Cut at the null, the name would be
    // strlen, which exists.
    EXPECT_EQ(libc->FindExport(std::string_view("strlen\0x", 8)), nullptr);

    EXPECT_EQ(services.FindLoadedModule(L"libkvoc_no_such_module.so"), nullptr);
    EXPECT_EQ(services.LoadModule(L"libkvoc_no_such_module.so"), nullptr);
    EXPECT_EQ(services.FindLoadedModule(L""), nullptr);
}

TEST(OsServicesTest, FindLoadedModuleNeverLoads) {
    // A library on the machine that nothing in this program links.
    const char* name = "libicutu.so.72";
    // RTLD_NOLOAD gives a handle only if the library is already in the process, and that handle
    // counts as a reference, which dlclose returns. With the library resident the test could show
    // nothing, so it is skipped.
    if (void* probe = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(probe);
        GTEST_SKIP() << name << " is loaded already";
    }
    const kvoc::DefaultOsServices services;
    const std::wstring wide = kvoc::FromUtf8(name);
    EXPECT_EQ(services.FindLoadedModule(wide), nullptr);
    std::unique_ptr<kvoc::Module> loaded = services.LoadModule(wide);
    if (!loaded)
        GTEST_SKIP() << name << " is not installed";
    std::unique_ptr<kvoc::Module> found = services.FindLoadedModule(wide);
    ASSERT_NE(found, nullptr);
    // Each handle holds its own reference: the module stays while one lives.
    loaded.reset();
    EXPECT_NE(services.FindLoadedModule(wide), nullptr);
}

// Services of a host: the default ones with another code page.
class GreekHostServices : public kvoc::DefaultOsServices {
public:
    std::uint32_t AnsiCodePage() const override { return 1253; }
};

TEST(OsServicesTest, InstalledServicesReplaceTheDefault) {
    EXPECT_EQ(&kvoc::osServices(), &kvoc::defaultOsServices());
    GreekHostServices host;
    // A pointer is handed over and host lives on this stack frame, so the default must be
    // reinstated before the test returns.
    kvoc::SetOsServices(&host);
    EXPECT_EQ(&kvoc::osServices(), &host);
    // Windows-1253 has a byte for omega and for the euro sign but none for the Cyrillic letter,
    // which becomes a question mark. Under the default code page omega is lost as well.
    EXPECT_EQ(kvoc::RoundTripAnsi(L"\u03A9\u20AC\u0416"), L"\u03A9\u20AC?");
    kvoc::SetOsServices(nullptr);
    EXPECT_EQ(&kvoc::osServices(), &kvoc::defaultOsServices());
    EXPECT_EQ(kvoc::RoundTripAnsi(L"\u03A9"), L"?");
}

} // namespace
