/*
 * Runs the reference host through the same global entry points that a plug-in calls, such as
 * kvDocManagerPtr, kvedGetVar, KvUtResource and CoCreateInstance. Tests change the state through
 * Host() and Db() and then read it back through the SDK functions, so an expectation holds only if
 * both sides reach the same host. Most tests are one sequence in which later expectations rest on
 * the state left by earlier lines, so steps can't be reordered freely. Out parameters are often
 * preloaded with a marker value, which shows whether a failed call wrote to them.
 */
#include "refhost/reference_host.h"

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_color.h"
#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_resources.h"
#include "host/sdk/kv_symbols.h"
#include "host/sdk/kv_units.h"
#include "platform/com_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvoc::ComPtr;
using kvoc::refhost::ReferenceHost;

// GoogleTest builds a new fixture for each test, so variables, documents and module counts start
// afresh every time. The host is a member and thus outlives the test body's locals, among them the
// ComPtr objects that release their references at the end of the body.
class ReferenceHostTest : public ::testing::Test {
protected:
    ReferenceHost& Host() { return host_.host(); }
    // Looks up the current document at each call, so the result follows an activation. It
    // dereferences that document and therefore needs one to be current.
    kvoc::refhost::Database& Db() { return host_->CurrentDocument()->Db(); }

    // Declared as a member so that the host exists before the first line of a test body runs.
    kvoc::refhost::ScopedReferenceHost host_;
};

// ---- symbol names ----------------------------------------------------------

TEST_F(ReferenceHostTest, SymbolNamesFollowTheRulesOfEachFlag) {
    // The three flags are passed on in this order. Without strict, "Outer walls" passes; with it,
    // the blank is refused. The bar flag admits one bar between two non-empty parts, so
    // "xref|layer" passes while "|layer" and "a|b|c" fail. The anonymous flag admits one leading
    // star followed by more text, even under strict: "*U2" passes, "*" and "**U2" don't.
    struct Case {
        const wchar_t* name;
        bool strict, bar, anonymous;
        bool valid;
    } const cases[] = {
        {L"Walls", true, false, false, true},
        {L"Walls-2_$", true, false, false, true},
        {L"Outer walls", true, false, false, false}, // blank: extended names only
        {L"Outer walls", false, false, false, true},
        {L"Wände", true, false, false, false},
        {L"Wände", false, false, false, true},
        {L"A234567890123456789012345678901", true, false, false, true},   // 31
        {L"A2345678901234567890123456789012", true, false, false, false}, // 32
        {L"A2345678901234567890123456789012", false, false, false, true},
        {L" lead", false, false, false, false},
        {L"trail ", false, false, false, false},
        {L"a<b", false, false, false, false},
        {L"a;b", false, false, false, false},
        {L"a=b", false, false, false, false},
        {L"", false, true, true, false},
        {L"xref|layer", false, false, false, false},
        {L"xref|layer", false, true, false, true},
        {L"xref|layer", true, true, false, true},
        {L"|layer", false, true, false, false},
        {L"a|b|c", false, true, false, false},
        {L"*U2", false, false, false, false},
        {L"*U2", true, false, true, true},
        {L"*", true, true, true, false},
        {L"**U2", false, false, true, false},
    };
    for (const Case& c : cases) {
        // Compares only success with failure, so a new row needs no particular error code. The two
        // checks after the loop fix the code itself.
        EXPECT_EQ(Host().ValidateSymbolName(c.name, c.strict, c.bar, c.anonymous) == Korv::eOk,
                  c.valid)
            << c.name << " " << c.strict << c.bar << c.anonymous;
    }
    // The explicit length of 5 keeps the embedded null character and the x after it. Built from
    // the literal alone, the string would end at "nul" and the null would go untested.
    EXPECT_EQ(Host().ValidateSymbolName(std::wstring(L"nul\0x", 5), false, true, true),
              Korv::eInvalidSymbolTableName);
    // Extended names have a length limit too: 256 characters are refused although strict is off,
    // under which the table accepts 32.
    EXPECT_EQ(Host().ValidateSymbolName(std::wstring(256, L'n'), false, true, true),
              Korv::eInvalidSymbolTableName);
}

TEST_F(ReferenceHostTest, SymbolNamesCompareIgnoringCaseAndTheDefaultsAreSettable) {
    // Fetched once and kept across the two setters below, so the new defaults must show through a
    // pointer obtained earlier.
    const auto* services = KvDbSymbolUtilities::servicesPtr106();
    EXPECT_EQ(services->compareSymbolName(L"WALLS", L"walls"), 0);
    // The sign depends on case folding: by character code the small a (97) would sort after the
    // capital B (66).
    EXPECT_LT(services->compareSymbolName(L"alpha", L"Beta"), 0);
    // A null name is accepted and sorts before a non-empty one.
    EXPECT_GT(services->compareSymbolName(L"b", nullptr), 0);
    EXPECT_EQ(services->getDefaultLayerName(), L"0");
    EXPECT_EQ(services->getDefaultSymbolName(), L"Standard");
    Host().SetDefaultLayerName(L"Base");
    Host().SetDefaultSymbolName(L"Continuous");
    EXPECT_EQ(services->getDefaultLayerName(), L"Base");
    EXPECT_EQ(services->getDefaultSymbolName(), L"Continuous");
}

// ---- system variables, files, locale ---------------------------------------------

TEST_F(ReferenceHostTest, VariablesIgnoreCaseAndCanBeSetOrRemoved) {
    int units = 0;
    EXPECT_TRUE(kvoc::GetIntVariable(L"lunits", units));
    EXPECT_EQ(units, 2);
    // The preset "x" shows that an empty value is really written to the output and not just left
    // there.
    std::wstring text = L"x";
    EXPECT_TRUE(kvoc::GetTextVariable(L"DWGPREFIX", text));
    EXPECT_EQ(text, L"");
    Host().SetVariable(L"DwgPrefix", std::wstring(L"/drawings/"));
    Host().SetVariable(L"CPROFILE", std::wstring(L"Metric"));
    EXPECT_TRUE(kvoc::GetTextVariable(L"DWGPREFIX", text));
    EXPECT_EQ(text, L"/drawings/");
    EXPECT_TRUE(kvoc::GetTextVariable(L"cprofile", text));
    EXPECT_EQ(text, L"Metric");
    Host().RemoveVariable(L"CPROFILE");
    kvresbuf result{};
    // A removed variable answers like one that was never defined: both give kvrtError, not an
    // empty value.
    EXPECT_EQ(kvedGetVar(L"CPROFILE", &result), kvrtError);
    EXPECT_EQ(kvedGetVar(L"NOSUCHVAR", &result), kvrtError);
}

TEST_F(ReferenceHostTest, TheFileSearchFindsOnlySupportFiles) {
    // The first argument is the name to search for and the second is the path handed back. The
    // search ignores case, and the path returns in the spelling given here.
    Host().AddSupportFile(L"Schema.xml", L"/support/Schema.xml");
    wchar_t buffer[260];
    ASSERT_EQ(kvedFindFile(L"schema.XML", buffer, 260), kvrtNorm);
    EXPECT_EQ(std::wstring(buffer), L"/support/Schema.xml");
    EXPECT_EQ(kvedFindFile(L"other.xml", buffer, 260), kvrtError);
    // The path has 19 characters and can't fit into 5. A buffer that is too small gives
    // kvrtReject, which callers can tell from kvrtError for a file that isn't found.
    EXPECT_EQ(kvedFindFile(L"schema.xml", buffer, 5), kvrtReject);
}

TEST_F(ReferenceHostTest, TheProductLocaleIsSettable) {
    EXPECT_EQ(KvLocaleService::getWinLCIDFromLocaleClass(kvrxProductLocale()), 1033u);
    Host().SetProductLocale(1031);
    // The locale is requested again after the change; a pointer kept from before it isn't covered
    // by this test.
    EXPECT_EQ(KvLocaleService::getWinLCIDFromLocaleClass(kvrxProductLocale()), 1031u);
}

// ---- resource modules --------------------------------------------------------------

TEST_F(ReferenceHostTest, ResourceModulesLoadByNameAndCountTheirLoads) {
    // The upper-case literal and the constant used further down name the same module, so both
    // loads must return the same pointer.
    KvResourceModule* module = KvUtResource::loadDll(L"KVPALETTES_RES.DLL");
    ASSERT_NE(module, nullptr);
    std::wstring text;
    EXPECT_TRUE(KvUtResource::loadString(module, 45, text));
    EXPECT_EQ(text, L"General");
    // An unknown string number returns false and leaves the previous text in place, so callers
    // have to look at the result.
    EXPECT_FALSE(KvUtResource::loadString(module, 9999, text));
    EXPECT_EQ(text, L"General");
    EXPECT_EQ(KvUtResource::loadDll(kvPropertyInspectorResources), module); // a second load
    // Counts loads, not distinct modules: one module loaded twice gives 2 and needs two frees. The
    // third free is refused, and the count stays at 0 instead of going negative.
    EXPECT_EQ(Host().LoadedModuleCount(), 2);
    EXPECT_TRUE(KvUtResource::freeDll(module));
    EXPECT_TRUE(KvUtResource::freeDll(module));
    EXPECT_FALSE(KvUtResource::freeDll(module)); // not loaded any more
    EXPECT_EQ(Host().LoadedModuleCount(), 0);
    EXPECT_EQ(KvUtResource::loadDll(L"nosuch.dll"), nullptr);
}

TEST_F(ReferenceHostTest, AnAbsentModuleComesBackWithItsTable) {
    // The string is changed before the module is made absent, so reading "Farbe" later proves that
    // absence hides the table without discarding it.
    Host().SetResourceString(kvAutomationResources, 112, L"Farbe");
    Host().SetModuleAbsent(kvAutomationResources);
    EXPECT_EQ(KvUtResource::loadDll(kvAutomationResources), nullptr);
    Host().SetModuleAbsent(kvAutomationResources, false);
    KvResourceModule* module = KvUtResource::loadDll(kvAutomationResources);
    ASSERT_NE(module, nullptr);
    std::wstring text;
    EXPECT_TRUE(KvUtResource::loadString(module, 112, text));
    EXPECT_EQ(text, L"Farbe");
    // Has to come before the log is compared, because the free is the last entry expected.
    KvUtResource::freeDll(module);
    // The log keeps the order of calls and includes the failed load. Changing a string or the
    // module's absence adds no entry.
    const std::vector<std::wstring> expected = {
        std::wstring(L"load ") + kvAutomationResources + L" failed",
        std::wstring(L"load ") + kvAutomationResources,
        std::wstring(L"read ") + kvAutomationResources + L" 112",
        std::wstring(L"free ") + kvAutomationResources};
    EXPECT_EQ(Host().ModuleLog(), expected);
}

// A released module is gone: reading it fails, as a use after release
// would on a real host.
TEST_F(ReferenceHostTest, AReleasedModuleGivesNoStrings) {
    KvResourceModule* module = KvUtResource::loadDll(kvAutomationResources);
    ASSERT_NE(module, nullptr);
    // This frees the only load, so the pointer no longer names a loaded module. The read below
    // must fail and leave the text alone.
    KvUtResource::freeDll(module);
    std::wstring text = L"kept";
    EXPECT_FALSE(KvUtResource::loadString(module, 112, text));
    EXPECT_EQ(text, L"kept");
}

// ---- documents and databases ---------------------------------------------------------

// Records the notifications it receives.
class RecordingReactor final : public KvApDocManagerReactor {
public:
    // Holds one string per notification in order of arrival, so a test can compare the whole
    // sequence at once.
    std::vector<std::wstring> events;

    void documentCreated(KvApDocument* document) override { Record(L"created", document); }
    void documentToBeDestroyed(KvApDocument* document) override { Record(L"destroyed", document); }
    void documentActivated(KvApDocument* document) override { Record(L"activated", document); }

private:
    // Reads the file name while the notification runs. For documentToBeDestroyed this requires the
    // document to be still intact when the event is sent.
    void Record(const wchar_t* event, KvApDocument* document) {
        events.push_back(std::wstring(event) + L" " + document->fileName());
    }
};

TEST_F(ReferenceHostTest, AFreshHostHasOneCurrentDrawing) {
    KvApDocManager* manager = kvDocManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->documentCount(), 1);
    ASSERT_NE(manager->curDocument(), nullptr);
    // With a single open drawing, both ways of asking for the active document must agree.
    EXPECT_EQ(manager->curDocument(), manager->mdiActiveDocument());
    EXPECT_EQ(manager->curDocument()->fileName(), L"Drawing1.dwg");
    KvDbDatabase* db = manager->curDocument()->database();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->cecolor().isByLayer());
    EXPECT_EQ(Db().DimStyleNames(), std::vector<std::wstring>{L"Standard"});
}

TEST_F(ReferenceHostTest, ReactorsHearOpeningActivatingAndClosing) {
    RecordingReactor reactor;
    KvApDocManager* manager = kvDocManagerPtr();
    manager->addReactor(&reactor);
    // A second registration of the same reactor must have no effect; otherwise each event would
    // appear twice in the expected list.
    manager->addReactor(&reactor); // once only
    KvApDocument* first = manager->curDocument();
    // Opening also activates, which yields two events in a fixed order: created, then activated.
    // The reactor was added after the first drawing existed, so no created event for that one is
    // expected.
    kvoc::refhost::Document& second = Host().OpenDocument(L"B.dwg");
    EXPECT_EQ(manager->curDocument(), &second);
    EXPECT_TRUE(Host().ActivateDocument(first));
    // Closing the current document sends the destroyed event first and then activates the one that
    // remains, so B.dwg is activated a second time.
    EXPECT_TRUE(Host().CloseDocument(first));
    EXPECT_EQ(manager->curDocument(), &second);
    EXPECT_FALSE(Host().CloseDocument(first)); // not open any more
    // The reactor is a local and the host outlives it, so it has to be unregistered before the
    // test ends. Opening C.dwg afterwards shows that nothing more reaches it.
    manager->removeReactor(&reactor);
    Host().OpenDocument(L"C.dwg");
    const std::vector<std::wstring> expected = {L"created B.dwg", L"activated B.dwg",
                                                L"activated Drawing1.dwg",
                                                L"destroyed Drawing1.dwg", L"activated B.dwg"};
    EXPECT_EQ(reactor.events, expected);
}

TEST_F(ReferenceHostTest, TheDocumentIteratorListsDocumentsInOpeningOrder) {
    Host().OpenDocument(L"B.dwg");
    Host().OpenDocument(L"C.dwg");
    // The manager hands the iterator over to the caller, hence the unique_ptr.
    std::unique_ptr<KvApDocumentIterator> iterator(kvDocManagerPtr()->newKvApDocumentIterator());
    std::vector<std::wstring> names;
    for (; !iterator->done(); iterator->step())
        names.push_back(iterator->document()->fileName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Drawing1.dwg", L"B.dwg", L"C.dwg"}));
    // Past the end the iterator answers null, so document() must be checked or guarded by done().
    EXPECT_EQ(iterator->document(), nullptr);
    // Clears both ways of asking, although three documents are still open. Db() can't be used from
    // here on.
    Host().SetNoCurrentDocument();
    EXPECT_EQ(kvDocManagerPtr()->curDocument(), nullptr);
    EXPECT_EQ(kvDocManagerPtr()->mdiActiveDocument(), nullptr);
}

// The first dimension style's name, read the way the library reads it.
std::wstring FirstDimStyle(KvDbDatabase& db) {
    // Opened objects must be closed again on each path. The two bracketed results are markers that
    // tell a missing table from one without a usable record.
    KvDbDimStyleTable* table = nullptr;
    if (db.getSymbolTable(table, Kv::kForRead) != Korv::eOk)
        return L"(no table)";
    KvDbSymbolTableIterator* raw = nullptr;
    std::wstring name = L"(none)";
    if (table->newIterator(raw) == Korv::eOk) {
        // Takes ownership of the raw iterator. Its scope ends before the table is closed, so the
        // iterator doesn't outlive the open table.
        std::unique_ptr<KvDbSymbolTableIterator> iterator(raw);
        KvDbObjectId id;
        KvDbSymbolTableRecord* record = nullptr;
        // The order of the conditions matters: an empty table is done at once, and a record is
        // opened only after its id was obtained.
        if (!iterator->done() && iterator->getRecordId(id) == Korv::eOk &&
            kvdbOpenObject(record, id, Kv::kForRead) == Korv::eOk) {
            record->getName(name);
            record->close();
        }
    }
    table->close();
    return name;
}

TEST_F(ReferenceHostTest, DimensionStylesCanBeAddedErasedAndRemoved) {
    // This is the same database object that Db() returns, seen through the SDK's base type as
    // library code would see it.
    KvDbDatabase& db = Db();
    EXPECT_EQ(FirstDimStyle(db), L"Standard");
    const KvDbObjectId metric = Db().AddDimStyle(L"Metric");
    // Adding a name that exists in another case creates no second record but returns the id of the
    // existing one.
    EXPECT_EQ(Db().AddDimStyle(L"METRIC"), metric);
    EXPECT_TRUE(Db().EraseDimStyle(L"standard"));
    EXPECT_EQ(FirstDimStyle(db), L"Metric"); // erased records are skipped
    // Passing false takes the erasure back. Erasing only marks the record, whereas removing takes
    // it out of the table, so the second removal finds nothing.
    EXPECT_TRUE(Db().EraseDimStyle(L"Standard", false));
    EXPECT_TRUE(Db().RemoveDimStyle(L"Standard"));
    EXPECT_FALSE(Db().RemoveDimStyle(L"Standard"));
    EXPECT_EQ(FirstDimStyle(db), L"Metric");
    Db().RemoveAllDimStyles();
    EXPECT_EQ(FirstDimStyle(db), L"(none)");
    KvDbObject* object = nullptr;
    // The id of a removed record is invalid. A record that is merely erased gives eWasErased
    // instead, as the next test shows.
    EXPECT_EQ(kvdbOpenObject(object, metric, Kv::kForRead), Korv::eInvalidObjectId);
    Db().SetDimStyleTableAvailable(false);
    EXPECT_EQ(FirstDimStyle(db), L"(no table)");
    // Proves that FirstDimStyle closed what it opened, including on its early return and on an
    // empty table.
    EXPECT_EQ(Db().OpenObjectCount(), 0);
}

TEST_F(ReferenceHostTest, OpensFollowTheReadAndWriteRules) {
    const KvDbObjectId id = Db().AddDimStyle(L"Metric");
    KvDbObject* reader1 = nullptr;
    KvDbObject* reader2 = nullptr;
    KvDbObject* writer = nullptr;
    ASSERT_EQ(kvdbOpenObject(reader1, id, Kv::kForRead), Korv::eOk);
    // Several readers may hold one record together. A writer needs it alone, and while it is open
    // for writing new readers are refused as well.
    ASSERT_EQ(kvdbOpenObject(reader2, id, Kv::kForRead), Korv::eOk);
    EXPECT_EQ(kvdbOpenObject(writer, id, Kv::kForWrite), Korv::eWasOpenForRead);
    // A refused open must leave the pointer null, so that callers can't close an object they don't
    // hold.
    EXPECT_EQ(writer, nullptr);
    EXPECT_FALSE(Db().RemoveDimStyle(L"Metric")); // open records stay
    reader1->close();
    reader2->close();
    ASSERT_EQ(kvdbOpenObject(writer, id, Kv::kForWrite), Korv::eOk);
    EXPECT_EQ(kvdbOpenObject(reader1, id, Kv::kForRead), Korv::eWasOpenForWrite);
    EXPECT_EQ(writer->close(), Korv::eOk);
    // The record belongs to the database and outlives its close, so a second close can be reported
    // as an error.
    EXPECT_EQ(writer->close(), Korv::eInvalidInput);

    Db().EraseDimStyle(L"Metric");
    EXPECT_EQ(kvdbOpenObject(reader1, id, Kv::kForRead), Korv::eWasErased);
    // The fourth argument asks for erased records too; without it the open just above fails with
    // eWasErased.
    ASSERT_EQ(kvdbOpenObject(reader1, id, Kv::kForRead, true), Korv::eOk);
    EXPECT_TRUE(reader1->isErased());
    reader1->close();
    EXPECT_EQ(Db().OpenObjectCount(), 0);
}

TEST_F(ReferenceHostTest, ADocumentWithoutItsDatabaseAnswersNone) {
    // The document stays open and current; only its database is withheld. Code that finds a
    // current document must still check database() for null.
    host_->CurrentDocument()->SetDatabaseAvailable(false);
    EXPECT_EQ(kvDocManagerPtr()->curDocument()->database(), nullptr);
}

// ---- colours ---------------------------------------------------------------------

TEST_F(ReferenceHostTest, IndexedColourNames) {
    // The names map to the same numbers as the digits: bylayer is 256 and ByBlock is 0, so 257 is
    // the first number out of range. Blanks around a number are ignored, trailing letters are not,
    // and an RGB triple is refused here.
    struct Case {
        const wchar_t* name;
        int index; // -1: refused
    } const cases[] = {
        {L"0", 0},         {L"256", 256},   {L" 7 ", 7},     {L"RED", 1},    {L"Magenta", 6},
        {L"bylayer", 256}, {L"ByBlock", 0}, {L"257", -1},    {L"-1", -1},    {L"", -1},
        {L"1000", -1},     {L"7a", -1},     {L"orange", -1}, {L"1,2,3", -1},
    };
    for (const Case& c : cases) {
        // A new colour for each row, so isNone() shows that a refused name wrote nothing.
        KvCmColor color;
        const Korv::ErrorStatus status = kvcmGetColorFromKCIName(c.name, color);
        EXPECT_EQ(status == Korv::eOk, c.index >= 0) << c.name;
        if (c.index >= 0)
            EXPECT_EQ(color.colorIndex(), c.index) << c.name;
        else
            EXPECT_TRUE(color.isNone()) << c.name;
    }
}

TEST_F(ReferenceHostTest, RgbColourNames) {
    KvCmColor color;
    // Blanks are allowed on both sides of a number.
    ASSERT_EQ(kvcmGetColorFromRGBName(L" 10, 20 ,255", color), Korv::eOk);
    EXPECT_TRUE(color.isByColor());
    EXPECT_EQ(color.red(), 10);
    EXPECT_EQ(color.green(), 20);
    EXPECT_EQ(color.blue(), 255);
    // Covers too few and too many parts, an empty part, a value above 255 and text that isn't a
    // number. Only failure is checked, not which error code comes back.
    for (const wchar_t* bad : {L"1,2", L"1,2,3,4", L"1,,3", L"256,0,0", L"a,b,c", L"", L"7"}) {
        KvCmColor untouched;
        EXPECT_NE(kvcmGetColorFromRGBName(bad, untouched), Korv::eOk) << bad;
        EXPECT_TRUE(untouched.isNone()) << bad;
    }
}

TEST_F(ReferenceHostTest, ColourBooksResolveIgnoringCaseAndCanBeChanged) {
    KvCmColor color;
    ASSERT_EQ(kvcmGetColorFromColorBookName(L"reference basics", L"SIGNAL RED", color), Korv::eOk);
    EXPECT_TRUE(color.isByColor());
    EXPECT_EQ(color.red(), 204);
    // The colour takes the spelling stored in the book, not the one the caller passed in.
    EXPECT_EQ(color.colorName(), L"Signal Red");
    EXPECT_EQ(color.bookName(), L"Reference Basics");
    EXPECT_EQ(kvcmGetColorFromColorBookName(L"Reference Pastels", L"Mint", color), Korv::eOk);
    // Signal Red exists in the other book, so this proves that the lookup stays within the book
    // named.
    EXPECT_NE(kvcmGetColorFromColorBookName(L"Reference Pastels", L"Signal Red", color), Korv::eOk);

    Host().AddColorBook(L"Site", {{L"Brick", 150, 60, 40}});
    EXPECT_EQ(kvcmGetColorFromColorBookName(L"Site", L"Brick", color), Korv::eOk);
    EXPECT_TRUE(Host().RemoveColorBook(L"site"));
    // The book's removal affects later lookups only; the colour resolved from it keeps its name.
    EXPECT_NE(kvcmGetColorFromColorBookName(L"Site", L"Brick", color), Korv::eOk);
    EXPECT_EQ(color.colorName(), L"Brick"); // the failed lookup left the colour

    EXPECT_EQ(kvdbHostApplicationServices()->colorBookLocation(),
              L"/usr/share/refhost/support/color");
    Host().SetColorBookLocation(L"/books");
    EXPECT_EQ(kvdbHostApplicationServices()->colorBookLocation(), L"/books");
}

TEST_F(ReferenceHostTest, TheAutomationColourClassCarriesTheValueAndBothNames) {
    ComPtr<KvIKvCmColor> object;
    // On success the ComPtr owns the reference written through PutVoid and releases it at the end
    // of the test.
    ASSERT_EQ(CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_ALL, IID_KvIKvCmColor,
                               object.PutVoid()),
              S_OK);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object.As<IDispatch>());
    KvCmColor color;
    color.setRGB(1, 2, 3);
    ASSERT_EQ(object->put_EntityColor(color.color()), S_OK);
    // A bogus non-null value proves that the getter itself writes null. It must not be freed, and
    // the call replaces it before the name is used again.
    BSTR name = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(object->get_ColorName(&name), S_OK);
    EXPECT_EQ(name, nullptr); // no name set
    BSTR colorName = SysAllocString(L"Rose");
    BSTR bookName = SysAllocString(L"Reference Pastels");
    EXPECT_EQ(object->SetNames(colorName, bookName), S_OK);
    // Both strings are freed before the names are read back, so the object must have made its own
    // copies in SetNames.
    SysFreeString(colorName);
    SysFreeString(bookName);
    ULONG packed = 0;
    EXPECT_EQ(object->get_EntityColor(&packed), S_OK);
    // Setting the names must leave the packed colour value as it was.
    EXPECT_EQ(packed, color.color());
    ASSERT_EQ(object->get_ColorName(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"Rose");
    // Each getter returns a string that the caller owns, so it is freed before the variable is
    // reused.
    SysFreeString(name);
    ASSERT_EQ(object->get_BookName(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"Reference Pastels");
    SysFreeString(name);
}

TEST_F(ReferenceHostTest, AHostWithoutTheColourClassMakesNoColourObject) {
    Host().SetColorClassRegistered(false);
    // Preset to a non-null value to prove that the failed creation clears the caller's pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_ALL, IID_KvIKvCmColor, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Registration is looked up at each creation, so the class works again at once without a new
    // host.
    Host().SetColorClassRegistered(true);
    ComPtr<IUnknown> made;
    EXPECT_EQ(
        CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_ALL, IID_IUnknown, made.PutVoid()),
        S_OK);
}

// ---- hyperlinks ---------------------------------------------------------------------

TEST_F(ReferenceHostTest, AHyperlinkCollectionAnswersItsInterfaceAndItems) {
    // The factory returns a pointer that already carries a reference. Adopt takes it over without
    // adding another, which would keep the object alive for good.
    auto holder = ComPtr<IDispatch>::Adopt(
        ReferenceHost::MakeHyperlinkCollection({L"https://example.org/a", L"file:///b"}));
    ComPtr<KvIHyperlinks> links = holder.As<KvIHyperlinks>();
    ASSERT_TRUE(links);
    LONG count = 0;
    EXPECT_EQ(links->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ComPtr<KvIHyperlink> first;
    ASSERT_EQ(links->Item(0, first.Put()), S_OK);
    BSTR url = nullptr;
    ASSERT_EQ(first->get_URL(&url), S_OK);
    EXPECT_EQ(std::wstring(url), L"https://example.org/a");
    SysFreeString(url);
    ComPtr<KvIHyperlink> outside;
    // Indexes start at 0, so with two items 2 is the first one outside. The failed call must leave
    // the output empty.
    EXPECT_EQ(links->Item(2, outside.Put()), E_INVALIDARG);
    EXPECT_FALSE(outside);
    EXPECT_EQ(links->Remove(0), S_OK);
    // After the first removal one item is left. A refused removal must not change the count, which
    // the next lines confirm.
    EXPECT_EQ(links->Remove(5), E_INVALIDARG);
    EXPECT_EQ(links->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);

    auto plain = ComPtr<IDispatch>::Adopt(ReferenceHost::MakePlainAutomationObject());
    // As yields an empty pointer when the object lacks the interface, which is how callers
    // recognise a hyperlink collection.
    EXPECT_FALSE(plain.As<KvIHyperlinks>());
}

TEST_F(ReferenceHostTest, AutomationObjectsRefuseAnInvokeWithoutArgumentBlock) {
    Host().SetColorClassRegistered(true);
    ComPtr<IDispatch> color;
    ASSERT_EQ(CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_ALL, IID_IDispatch,
                               color.PutVoid()),
              S_OK);
    auto links = ComPtr<IDispatch>::Adopt(ReferenceHost::MakeHyperlinkCollection({L"x"}));
    ComPtr<KvIHyperlink> link;
    ASSERT_EQ(links.As<KvIHyperlinks>()->Item(0, link.Put()), S_OK);
    // Adds an entity because it is the one kind of object in the table whose member 1 answers
    // successfully.
    const KvDbObjectId line = Db().AddEntity(L"KvDbLine");
    ComPtr<IDispatch> entity(Host().Inspector().AutomationOf(line));
    ASSERT_TRUE(entity);
    // withEmptyBlock is the result expected once an argument block is passed, even one without
    // arguments. The entity appears twice, with a known and an unknown member, to separate the two
    // outcomes.
    struct Case {
        const char* what;
        ComPtr<IDispatch> object;
        DISPID member;
        HRESULT withEmptyBlock;
    } const cases[] = {
        {"plain object", ComPtr<IDispatch>::Adopt(ReferenceHost::MakePlainAutomationObject()), 1,
         DISP_E_MEMBERNOTFOUND},
        {"application", ComPtr<IDispatch>::Adopt(Host().Inspector().Application()), 1,
         DISP_E_MEMBERNOTFOUND},
        {"colour", color, 1, DISP_E_MEMBERNOTFOUND},
        {"hyperlink collection", links, 1, DISP_E_MEMBERNOTFOUND},
        {"hyperlink", ComPtr<IDispatch>(link.Get()), 1, DISP_E_MEMBERNOTFOUND},
        {"entity", entity, 1, S_OK},
        {"entity, unknown member", entity, 99, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.object) << c.what;
        VARIANT result;
        VariantInit(&result);
        // The missing block must be reported before the member is looked up: even the unknown
        // member 99 gives E_POINTER here, not DISP_E_MEMBERNOTFOUND.
        EXPECT_EQ(c.object->Invoke(c.member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                   nullptr, &result, nullptr, nullptr),
                  E_POINTER)
            << c.what;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        EXPECT_EQ(c.object->Invoke(c.member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                   &none, &result, nullptr, nullptr),
                  c.withEmptyBlock)
            << c.what;
        // Frees whatever a successful call put into the result; after a failed one the variant is
        // still empty and clearing it does nothing.
        VariantClear(&result);
    }
}

} // namespace
