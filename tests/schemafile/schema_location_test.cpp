/*
 * Runs the functions that read a drawing's stored schema file name and look for the file it names,
 * against a reference host set up anew for each table row or test. The tables pair a stored name
 * and the places a file may lie with the expected status and the text left in the caller's string.
 * A fresh scratch folder holds the files, and "@" in a row is expanded to its path just before
 * use. The fixture at the end leaves the profile's registry value as the one place that can find
 * its file, so that a 76 there shows the value was not used.
 */
#include "schemafile/schema_location.h"

#include "exports/schema_file_exports.h"
#include "host/sdk/kv_registry.h"
#include "platform/text.h"
#include "refhost/reference_host.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using kvoc::refhost::ReferenceHost;
using kvoc::refhost::ScopedReferenceHost;
using kvoc::test::ScratchFolder;

// The last test spells this name out inside a registry key, so the two have to change together.
constexpr const wchar_t* kProfile = L"Metric";

// "@" in a case's text stands for the scratch folder.
std::wstring Expand(const ScratchFolder& scratch, const wchar_t* text) {
    // Each "@" is replaced, not just the first, so a list such as "@/p1;;@/p2" gets the folder in
    // both of its entries.
    std::wstring out;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'@')
            out += scratch.Wide();
        else
            out += *c;
    }
    return out;
}

// The pointer as the functions under test take it. Tests that need the reference host's own
// setters go through Db() instead.
KvDbDatabase* CurrentDatabase(ReferenceHost& host) {
    return host.CurrentDocument()->database();
}

// ---- reading the stored name ---------------------------------------------------

struct ReadCase {
    const char* what;
    // False passes a null database to the reader.
    bool database;
    const wchar_t* stored;
    std::optional<Korv::ErrorStatus> hostAnswer; // answered without a text
    int status;
    const wchar_t* name; // the caller's text afterwards
};

// What both reading functions answer before any file is looked for. The
// caller's text starts as "stale.xml".
const ReadCase kReadCases[] = {
    {"no database", false, L"/schemas/site.xml", std::nullopt, 3, L"stale.xml"},
    {"the drawing names none", true, L"", std::nullopt, 2, L""},
    {"a host failure is passed on", true, L"x", static_cast<Korv::ErrorStatus>(4711), 4711,
     L"stale.xml"},
    {"the storage's own failure", true, L"x", Korv::eFilerError, 53, L"stale.xml"},
    // Success without a text is no name; the stale text must not pass for one.
    {"success without a text", true, L"x", Korv::eOk, 2, L""},
};

// One table serves three readers because each of its rows is settled by the stored name alone. The
// name-only flag and the search must not change these answers.
TEST(SchemaFileName, BothReadingFunctionsAnswerTheStoredNamesStatus) {
    using Reader = int (*)(KvDbDatabase*, std::wstring&);
    // Lambdas without captures convert to plain function pointers, which lets two functions with
    // different parameters share one array.
    const Reader readers[] = {
        [](KvDbDatabase* db, std::wstring& name) { return kvocGetSchemaFilename(db, name, false); },
        [](KvDbDatabase* db, std::wstring& name) { return kvocGetSchemaFilename(db, name, true); },
        [](KvDbDatabase* db, std::wstring& name) { return kvocFindActualSchemaFile(db, name); },
    };
    for (const ReadCase& c : kReadCases) {
        for (std::size_t reader = 0; reader < std::size(readers); ++reader) {
            // A new host for each reader, so that an answer set for one cannot reach the next.
            ScopedReferenceHost host;
            kvoc::refhost::Database& db = host->CurrentDocument()->Db();
            db.SetSchemaFilename(c.stored);
            // An empty optional lets the host answer from the stored name. A set one replaces that
            // answer, which is why those rows store a mere "x".
            db.SetSchemaFilenameReadAnswer(c.hostAnswer);
            // The stale text tells a string left alone from one that was cleared: status 3 keeps
            // "stale.xml", status 2 empties it.
            std::wstring name = L"stale.xml";
            EXPECT_EQ(readers[reader](c.database ? &db : nullptr, name), c.status)
                << c.what << ", reader " << reader;
            EXPECT_EQ(name, c.name) << c.what << ", reader " << reader;
        }
    }
}

// Only the folders are cut off: "../shared/site.v2.xml" gives "site.v2.xml", with both dots kept.
// "/schemas/" is answered as it stands when the whole name is wanted, but has no last component,
// so asking for that gives 76 and leaves the caller's text alone.
TEST(SchemaFileName, FileNameOnlyGivesTheLastComponent) {
    struct Case {
        const wchar_t* stored;
        bool fileNameOnly;
        int status;
        const wchar_t* name;
    } const cases[] = {
        {L"/schemas/site.xml", false, 0, L"/schemas/site.xml"},
        {L"/schemas/site.xml", true, 0, L"site.xml"},
        {L"site.xml", true, 0, L"site.xml"},
        {L"../shared/site.v2.xml", true, 0, L"site.v2.xml"},
        {L"/schemas/", false, 0, L"/schemas/"},
        {L"/schemas/", true, 76, L"stale.xml"}, // no file name to give
    };
    for (const Case& c : cases) {
        ScopedReferenceHost host;
        host->CurrentDocument()->Db().SetSchemaFilename(c.stored);
        std::wstring name = L"stale.xml";
        EXPECT_EQ(kvocGetSchemaFilename(CurrentDatabase(host.host()), name, c.fileNameOnly),
                  c.status)
            << c.stored << " " << c.fileNameOnly;
        EXPECT_EQ(name, c.name) << c.stored << " " << c.fileNameOnly;
    }
}

// ---- the search order ----------------------------------------------------------

struct SearchCase {
    const char* what;
    const wchar_t* stored;
    std::vector<const wchar_t*> files; // made below the scratch folder
    const wchar_t* drawingFolder;      // DWGPREFIX
    // Null and empty differ: null stores no value at all, an empty text stores an empty value.
    const wchar_t* profilePath;        // the profile's RefSearchPath; null: no value
    const wchar_t* hostFile;           // the host's search for "s.xml"; null: finds none
    int status;
    // Expanded like the inputs. In the rows that end in 76 it is the stored name, so a failed
    // search still tells the caller what was looked for.
    const wchar_t* path;
    // Stands last with a default, so that only the rows about the registry type have to name it.
    DWORD profileType = REG_SZ;
};

// Where order matters, a row leaves files in the later places too, so the expected path shows
// which place was asked first. The first row has a file in the stored, drawing and profile
// folders, and the second lacks only the stored one. No row creates the host's file: the host's
// answer is expected back without such a file in the folder.
const SearchCase kSearchCases[] = {
    {"a stored full path of an existing file is answered unchanged",
     L"@/stored/s.xml",
     {L"stored/s.xml", L"drawing/s.xml", L"profile/s.xml"},
     L"@/drawing/",
     L"@/profile",
     L"@/host/s.xml",
     0,
     L"@/stored/s.xml"},
    {"a stored full path whose file is gone: the drawing's folder",
     L"@/gone/s.xml",
     {L"drawing/s.xml", L"profile/s.xml"},
     L"@/drawing/",
     L"@/profile",
     L"@/host/s.xml",
     0,
     L"@/drawing/s.xml"},
    {"a bare name: beside the drawing first",
     L"s.xml",
     {L"drawing/s.xml", L"profile/s.xml"},
     L"@/drawing/",
     L"@/profile",
     L"@/host/s.xml",
     0,
     L"@/drawing/s.xml"},
    {"then the profile's folders in their order, empty entries skipped",
     L"s.xml",
     {L"p2/s.xml", L"p3/s.xml"},
     L"@/drawing/",
     L"@/p1;;@/p2;@/p3",
     L"@/host/s.xml",
     0,
     L"@/p2/s.xml"},
    {"an expandable string counts, as it stands",
     L"s.xml",
     {L"p1/s.xml"},
     L"",
     L"@/p1",
     nullptr,
     0,
     L"@/p1/s.xml",
     REG_EXPAND_SZ},
    {"then the host's own search",
     L"s.xml",
     {L"p1/other.xml"},
     L"@/drawing/",
     L"@/p1",
     L"@/host/s.xml",
     0,
     L"@/host/s.xml"},
    {"a profile without a search path and no drawing folder: the host",
     L"s.xml",
     {},
     L"",
     nullptr,
     L"@/host/s.xml",
     0,
     L"@/host/s.xml"},
    {"an empty search path is skipped",
     L"s.xml",
     {},
     L"",
     L"",
     L"@/host/s.xml",
     0,
     L"@/host/s.xml"},
    {"a value of another type is skipped",
     L"s.xml",
     {L"p1/s.xml"},
     L"",
     L"@/p1",
     nullptr,
     76,
     L"s.xml",
     REG_BINARY},
    {"a relative stored path is looked for by its file name",
     L"sub/s.xml",
     {L"sub/s.xml", L"drawing/s.xml"},
     L"@/drawing/",
     nullptr,
     nullptr,
     0,
     L"@/drawing/s.xml"},
    {"a folder of that name beside the drawing is no file",
     L"s.xml",
     {L"drawing/s.xml/inner"},
     L"@/drawing/",
     L"@/drawing",
     L"@/host/s.xml",
     0,
     L"@/host/s.xml"},
    {"nowhere: 76, with the stored name",
     L"sub/s.xml",
     {L"sub/s.xml"},
     L"@/drawing/",
     L"@/p1",
     nullptr,
     76,
     L"sub/s.xml"},
    {"a stored folder path is no file path",
     L"@/drawing/",
     {L"drawing/s.xml"},
     L"@/drawing/",
     L"@/drawing",
     L"@/host/s.xml",
     76,
     L"@/drawing/"},
    // $KVOC_LOCATION_DIR names the folder "profile", which holds the file:
    // expanding any of these would find it.
    {"environment references are names, never expanded",
     L"s.xml",
     {L"profile/s.xml"},
     L"${KVOC_LOCATION_DIR}/",
     L"$KVOC_LOCATION_DIR;%KVOC_LOCATION_DIR%;~",
     nullptr,
     76,
     L"s.xml",
     REG_EXPAND_SZ},
    {"a stored name with a reference in it is a name",
     L"@/$KVOC_LOCATION_DIR/s.xml",
     {L"$KVOC_LOCATION_DIR/s.xml", L"profile/s.xml"},
     L"",
     nullptr,
     nullptr,
     0,
     L"@/$KVOC_LOCATION_DIR/s.xml"},
};

TEST(SchemaFileSearch, PlacesAreTriedInOrderAndTheFirstFileWins) {
    for (const SearchCase& c : kSearchCases) {
        // A new folder for each row keeps the files of one row from satisfying the next.
        const ScratchFolder scratch("location");
        ScopedReferenceHost host;
        for (const wchar_t* file : c.files)
            scratch.MakeFile(file);
        ::setenv("KVOC_LOCATION_DIR", kvoc::ToUtf8(scratch.Wide(L"profile")).c_str(), 1);
        host->CurrentDocument()->Db().SetSchemaFilename(Expand(scratch, c.stored));
        host->SetDrawingFolder(Expand(scratch, c.drawingFolder));
        host->SetCurrentProfile(kProfile);
        // The value is left out altogether for a null path, which is a different case from storing
        // an empty one.
        if (c.profilePath != nullptr)
            host->SetProfileSearchPath(kProfile, Expand(scratch, c.profilePath), c.profileType);
        // The host knows the file by its bare name only, whatever folders the stored name has.
        if (c.hostFile != nullptr)
            host->AddSupportFile(L"s.xml", Expand(scratch, c.hostFile));

        // No row expects this text back, so it would show a search that forgot to set the path.
        std::wstring path = L"stale.xml";
        EXPECT_EQ(kvocFindActualSchemaFile(CurrentDatabase(host.host()), path), c.status) << c.what;
        EXPECT_EQ(path, Expand(scratch, c.path)) << c.what;
    }
    ::unsetenv("KVOC_LOCATION_DIR");
}

// ---- what does not fit is refused ----------------------------------------------

class SchemaFileSearchLimits : public ::testing::Test {
protected:
    // No drawing folder and no support file are set here, so p1 can be reached only through the
    // profile's search path.
    void SetUp() override {
        scratch_.MakeFile(L"p1/s.xml");
        Db().SetSchemaFilename(L"s.xml");
        host_->SetCurrentProfile(kProfile);
    }
    kvoc::refhost::Database& Db() { return host_->CurrentDocument()->Db(); }
    int Find(std::wstring& path) { return kvocFindActualSchemaFile(&Db(), path); }
    // Writes the characters as raw bytes and adds no terminator, so each test decides where, or
    // whether, the value ends.
    void SetProfileValue(const std::wstring& units, DWORD type = REG_SZ) {
        kvoc::RegistryValue value{type, std::vector<std::uint8_t>(units.size() * sizeof(wchar_t))};
        std::memcpy(value.data.data(), units.data(), value.data.size());
        host_->RegistryStore().SetValue(kvoc::RegistryRoot::CurrentUser,
                                        host_->ProjectSettingsKey(kProfile), L"RefSearchPath",
                                        std::move(value));
    }

    ScratchFolder scratch_{"location_limits"};
    ScopedReferenceHost host_;
};

TEST_F(SchemaFileSearchLimits, ARegistryValueIsUsedOnlyUpToItsOwnTerminator) {
    const std::wstring folder = scratch_.Wide(L"p1");
    std::wstring path;
    // The value as stored, terminated: found.
    SetProfileValue(folder + L'\0');
    EXPECT_EQ(Find(path), 0);
    // The found path is the folder as listed, a slash and the file name.
    EXPECT_EQ(path, folder + L"/s.xml");
    // The folders stop at the terminator, whatever follows it in the value.
    SetProfileValue(scratch_.Wide(L"none") + L'\0' + folder + L'\0');
    // Cleared so that the result of the search before cannot pass for this one's.
    path.clear();
    EXPECT_EQ(Find(path), 76);
    // Without a terminator the value is refused, not read on past its end.
    SetProfileValue(folder);
    path.clear();
    EXPECT_EQ(Find(path), 76);
    EXPECT_EQ(path, L"s.xml");
    // A value of odd bytes is no text.
    kvoc::RegistryValue odd{REG_SZ, {'/', 0, 0}};
    // Three bytes are no whole number of wide characters, whether these take two bytes or four.
    host_->RegistryStore().SetValue(kvoc::RegistryRoot::CurrentUser,
                                    host_->ProjectSettingsKey(kProfile), L"RefSearchPath", odd);
    EXPECT_EQ(Find(path), 76);
}

TEST_F(SchemaFileSearchLimits, AValueOrAPathLongerThanItsBufferIsNotUsed) {
    std::wstring path;
    // The folder first, then filler: the whole value is too long to read.
    const std::wstring folder = scratch_.Wide(L"p1");
    // The filler alone fills the whole capacity. The usable folder stands first, so a reader that
    // merely cut the value short would still find the file, and the 76 below rules that out.
    const std::wstring longList = folder + L';' + std::wstring(kvoc::kSearchPathCapacity, L'x');
    host_->SetProfileSearchPath(kProfile, longList);
    EXPECT_EQ(Find(path), 76);
    // The longest value that fits is read.
    const std::wstring fitting =
        folder + L';' + std::wstring(kvoc::kSearchPathCapacity - folder.size() - 2, L'x');
    // Folder, semicolon and filler come to the capacity less one, which leaves a place for the
    // terminator. The filler names no folder, but the first entry already has the file.
    host_->SetProfileSearchPath(kProfile, fitting);
    EXPECT_EQ(Find(path), 0);
    EXPECT_EQ(path, folder + L"/s.xml");

    // A file found on the search path whose full path does not fit 260
    // characters, and a host's answer that does not.
    Db().SetSchemaFilename(L"t.xml");
    // 200 + 1 + 100 characters are past 260 before the scratch folder is even counted. Two
    // components are used because common file systems limit a single name to 255 bytes.
    const std::wstring deep = std::wstring(200, L'd') + L'/' + std::wstring(100, L'e');
    scratch_.MakeFile(deep + L"/t.xml");
    host_->SetProfileSearchPath(kProfile, scratch_.Wide(deep));
    host_->AddSupportFile(L"t.xml", L"/" + std::wstring(kvoc::kFoundPathCapacity, L'h'));
    path.clear();
    EXPECT_EQ(Find(path), 76);
    EXPECT_EQ(path, L"t.xml");
    // One character shorter, the host's answer fits.
    host_->AddSupportFile(L"t.xml", L"/" + std::wstring(kvoc::kFoundPathCapacity - 2, L'h'));
    // The profile still names the deep folder, so this also shows that a hit too long to use does
    // not end the search: the host is asked next.
    EXPECT_EQ(Find(path), 0);
    // The slash and capacity - 2 letters make capacity - 1 characters, with one place left for the
    // terminator.
    EXPECT_EQ(path.size(), kvoc::kFoundPathCapacity - 1);
}

TEST_F(SchemaFileSearchLimits, WithoutARootKeyTheProfileIsNotLookedUp) {
    host_->SetProfileSearchPath(kProfile, scratch_.Wide(L"p1"));
    // The value above was stored under the product's key. With the root key empty, a key path put
    // together all the same would start at "Profiles", which is where the next value is placed to
    // catch it.
    host_->SetRegistryProductRootKey(L"");
    // A key of the same profile at the top of the tree is not the product's.
    host_->RegistryStore().SetString(kvoc::RegistryRoot::CurrentUser,
                                     L"Profiles\\Metric\\Project Settings", L"RefSearchPath",
                                     scratch_.Wide(L"p1"), REG_SZ);
    std::wstring path;
    EXPECT_EQ(Find(path), 76);
}

} // namespace
