/*
 * Checks that a schema file name is stored per drawing database and read back as text the caller
 * must free. Reads go through one helper that takes ownership at once, so no test frees by hand.
 * The rest covers refusals: null arguments, a failing read, a database whose document is closed,
 * and no host at all.
 */
#include "host/sdk/kv_schema_storage.h"

#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The stored name as the seam hands it over, freed by the holder.
struct Read {
    Korv::ErrorStatus status;
    kvoc::HostText text;
};

Read ReadName(KvDbDatabase* database) {
    wchar_t* text = reinterpret_cast<wchar_t*>(1); // a stale pointer must be nulled
    const Korv::ErrorStatus status = KvDbOcImpDefaultStorageUtil::getSchemaFilename(database, text);
    // The holder frees what it is given, so a failed call that left the stale 1 in place would
    // have it free an invalid address.
    return {status, kvoc::HostText(text)};
}

TEST(SchemaNameStorage, EachDrawingKeepsItsOwnName) {
    kvoc::refhost::ScopedReferenceHost host;
    KvDbDatabase* first = host->CurrentDocument()->database();
    // Opening a document also makes it the current one, which the check through CurrentDocument()
    // below relies on.
    KvDbDatabase* second = host->OpenDocument(L"Drawing2.dwg").database();

    Read fresh = ReadName(first);
    EXPECT_EQ(fresh.status, Korv::eOk);
    ASSERT_NE(fresh.text, nullptr);
    EXPECT_EQ(std::wstring(fresh.text.get()), L""); // names none

    EXPECT_EQ(KvDbOcImpDefaultStorageUtil::setSchemaFilename(second, L"/schemas/b.xml"), Korv::eOk);
    // The temporary Read lives to the end of the statement, so the text is copied before it is
    // freed.
    EXPECT_EQ(std::wstring(ReadName(second).text.get()), L"/schemas/b.xml");
    EXPECT_EQ(std::wstring(ReadName(first).text.get()), L"");
    EXPECT_EQ(host->CurrentDocument()->Db().SchemaFilename(), L"/schemas/b.xml");

    EXPECT_EQ(KvDbOcImpDefaultStorageUtil::setSchemaFilename(nullptr, L"x"), Korv::eInvalidInput);
    EXPECT_EQ(KvDbOcImpDefaultStorageUtil::setSchemaFilename(second, nullptr), Korv::eInvalidInput);
    EXPECT_EQ(ReadName(nullptr).status, Korv::eInvalidInput);
}

TEST(SchemaNameStorage, AFailedReadGivesNoTextAndUnknownDatabasesAreRefused) {
    kvoc::refhost::ScopedReferenceHost host;
    kvoc::refhost::Database& database = host->CurrentDocument()->Db();
    database.SetSchemaFilename(L"a.xml");
    // A status of eOk can also come without text, so a caller has to check the pointer as well as
    // the status.
    for (const Korv::ErrorStatus answer : {Korv::eFilerError, Korv::eOk}) {
        database.SetSchemaFilenameReadAnswer(answer);
        const Read read = ReadName(&database);
        EXPECT_EQ(read.status, answer);
        EXPECT_EQ(read.text, nullptr) << answer;
    }
    // Lifting the forced answer brings back a.xml: the failed reads did not touch the stored name.
    database.SetSchemaFilenameReadAnswer(std::nullopt);
    EXPECT_EQ(std::wstring(ReadName(&database).text.get()), L"a.xml");

    // A database of a closed document is not followed.
    KvDbDatabase* closed = host->OpenDocument(L"Closed.dwg").database();
    ASSERT_TRUE(host->CloseDocument(host->CurrentDocument()));
    EXPECT_EQ(ReadName(closed).status, Korv::eInvalidInput);
    EXPECT_EQ(KvDbOcImpDefaultStorageUtil::setSchemaFilename(closed, L"x"), Korv::eInvalidInput);

    kvoc::HostServices* const before = kvoc::InstallHostServices(nullptr);
    // The database is still open; only the host services are gone, which gives a status of its own
    // and no text.
    const Read none = ReadName(&database);
    EXPECT_EQ(none.status, Korv::eNotImplementedYet);
    EXPECT_EQ(none.text, nullptr);
    kvoc::InstallHostServices(before);
}

} // namespace
