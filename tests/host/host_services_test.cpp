/*
 * Checks the thin layer of host functions the library calls, and the colour, inspector and
 * object-holder types that go with it. Most forwarding tests install a recording host with fixed
 * answers, so what the layer itself does with buffers, statuses and outputs stands apart from any
 * real conversion. Tests that need real documents or automation objects use the reference host
 * instead. The installed host is one setting for the whole process, so a test that changes it puts
 * the previous one back before it ends.
 */
#include "host/sdk/host_services.h"

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_color.h"
#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_resources.h"
#include "host/sdk/kv_symbols.h"
#include "host/sdk/kv_units.h"
#include "host/sdk/pvx_collections.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvoc::HostServices;
using kvoc::HostVariable;

// A host that answers from fixed values and records what it was asked, so
// that the forwarding layer's own handling of buffers, statuses and outputs
// can be seen apart from any real conversion.
class RecordingHost final : public HostServices {
public:
    std::wstring text = L"12.5";
    // Returned by both conversions. Tests change it to make the host fail while it still delivers
    // a result.
    int status = kvrtNorm;
    double value = 42.0;
    // The texts the host was given, in order of the calls. They are copied because a view is only
    // good during the call.
    std::vector<std::wstring> names;
    // Empty stands for a variable the host does not know.
    std::optional<HostVariable> variable;
    int opens = 0;

    // Fills the output even when the status is a failure, so a test can see whether the layer
    // holds such a text back from the caller.
    int RealToString(double, int unitsMode, int precision, std::wstring& out) override {
        lastMode = unitsMode;
        lastPrecision = precision;
        out = text;
        return status;
    }
    // Here too the output is set whatever the status, to show that the layer delivers it only on
    // success.
    int DistanceFromString(std::wstring_view in, int unitsMode, double& out) override {
        names.emplace_back(in);
        lastMode = unitsMode;
        out = value;
        return status;
    }
    std::optional<HostVariable> GetVariable(std::wstring_view name) override {
        names.emplace_back(name);
        return variable;
    }
    Korv::ErrorStatus ValidateSymbolName(std::wstring_view name, bool, bool, bool) override {
        names.emplace_back(name);
        return Korv::eOk;
    }
    Korv::ErrorStatus ColorFromRgbName(std::wstring_view, KvCmColor& color) override {
        // Writes into the colour and then fails: the caller's colour must
        // not see it.
        color.setRGB(1, 2, 3);
        return Korv::eKeyNotFound;
    }
    // Counts the calls, so a test can tell a refusal by the layer from a refusal by the host. Both
    // leave the object null.
    Korv::ErrorStatus OpenObject(KvDbObject*& object, KvDbObjectId, Kv::OpenMode, bool) override {
        ++opens;
        object = nullptr;
        return Korv::eInvalidObjectId;
    }
    // A palette of greys, the index as each component; the top byte is
    // noise the seam must drop.
    std::uint32_t PaletteColor(std::uint16_t index) override {
        // Index 40 is 0x28 and gives 0xAB282828, of which the caller should see 0x282828.
        return 0xAB000000u | index << 16 | index << 8 | index;
    }

    int lastMode = 0;
    int lastPrecision = 0;
};

// Installs a host for one test and puts back what was there.
class Installed {
public:
    // Must be declared after the host it installs. Locals are destroyed in reverse order, so the
    // previous host is back before this one is gone.
    explicit Installed(HostServices& host) : previous_(kvoc::InstallHostServices(&host)) {}
    ~Installed() { kvoc::InstallHostServices(previous_); }

private:
    HostServices* previous_;
};

TEST(HostServicesInstall, InstallAnswersThePreviousAndNullBringsBackTheDefaults) {
    RecordingHost first;
    RecordingHost second;
    // Each call answers the host it replaced, so the three calls form a chain: first is answered
    // when second goes in, and second when null does.
    HostServices* const before = kvoc::InstallHostServices(&first);
    EXPECT_EQ(&kvoc::InstalledHostServices(), &first);
    EXPECT_EQ(kvoc::InstallHostServices(&second), &first);
    EXPECT_EQ(kvoc::InstallHostServices(nullptr), &second);
    EXPECT_FALSE(kvoc::HostServicesInstalled());
    // With null installed there is still an object to refer to, the defaults, so taking its
    // address is valid. It must be neither of the two hosts.
    EXPECT_NE(&kvoc::InstalledHostServices(), &first);
    EXPECT_NE(&kvoc::InstalledHostServices(), &second);
    kvoc::InstallHostServices(before);
}

TEST(HostServicesInstall, ScopedHostsNestAndRestore) {
    // May be the defaults or a real host. The test only needs to find the same object again at the
    // end.
    HostServices* const outside = &kvoc::InstalledHostServices();
    {
        kvoc::refhost::ScopedReferenceHost outer;
        EXPECT_EQ(&kvoc::InstalledHostServices(), &outer.host());
        {
            kvoc::refhost::ScopedReferenceHost inner;
            EXPECT_EQ(&kvoc::InstalledHostServices(), &inner.host());
        }
        EXPECT_EQ(&kvoc::InstalledHostServices(), &outer.host());
        // The inner host's end leaves the colour class to the outer one.
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_ALL, IID_KvIKvCmColor,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        // Gives back the one reference that the successful creation handed out.
        object->Release();
    }
    EXPECT_EQ(&kvoc::InstalledHostServices(), outside);
}

TEST(HostServicesInstall, AHostThatEndsWhileInstalledTakesItselfOut) {
    HostServices* const before = kvoc::InstallHostServices(nullptr);
    // Held by pointer so that the test can destroy it while it is still installed, which a local
    // in scope would not allow.
    auto host = std::make_unique<kvoc::refhost::ReferenceHost>();
    kvoc::InstallHostServices(host.get());
    host.reset();
    EXPECT_FALSE(kvoc::HostServicesInstalled());
    EXPECT_EQ(kvDocManagerPtr(), nullptr); // the defaults answer, not the destroyed host
    kvoc::InstallHostServices(before);
}

// Without a host every name answers its "not available" result.
TEST(HostServicesDefaults, WithoutAHostEveryOperationFailsQuietly) {
    // Null selects the defaults. The earlier host is kept for the last line, as later tests in the
    // process depend on it.
    HostServices* const before = kvoc::InstallHostServices(nullptr);
    wchar_t buffer[32] = L"untouched";
    EXPECT_EQ(kvdbRToS(1.0, -1, -1, buffer, 32), kvrtError);
    EXPECT_EQ(kvdbAngToS(1.0, -1, -1, buffer, 32), kvrtError);
    // A failed reading must leave this value alone, which is checked after both reading functions
    // have run.
    double value = 7.0;
    EXPECT_EQ(kvdbDisToF(L"1", -1, &value), kvrtError);
    EXPECT_EQ(kvdbAngToF(L"1", -1, &value), kvrtError);
    EXPECT_EQ(value, 7.0);
    kvresbuf result{};
    EXPECT_EQ(kvedGetVar(L"LUNITS", &result), kvrtError);
    EXPECT_EQ(kvedFindFile(L"a.xml", buffer, 32), kvrtError);
    EXPECT_EQ(kvDocManagerPtr(), nullptr);
    KvDbObject* object = nullptr;
    // Uses an id that is not null, so that the refusal comes from the defaults and not from the
    // separate check for a null id.
    EXPECT_NE(kvdbOpenObject(object, KvDbObjectId(1), Kv::kForRead), Korv::eOk);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(kvoc::ValidateSymbolName(L"0", true, true, true));
    EXPECT_EQ(KvDbSymbolUtilities::servicesPtr106()->getDefaultLayerName(), L"");
    // Comparing names without regard to case needs no host, so the two are equal even here.
    EXPECT_EQ(kvoc::CompareSymbolNames(L"abc", L"ABC"), 0);
    EXPECT_EQ(KvUtResource::loadDll(kvPropertyInspectorResources), nullptr);
    // 1033 is the Windows locale identifier of US English, the answer when no host names another
    // language.
    EXPECT_EQ(KvLocaleService::getWinLCIDFromLocaleClass(kvrxProductLocale()), 1033u);
    KvCmColor color;
    // Gives the colour something to lose: index 5 must survive the failed parse.
    color.setColorIndex(5);
    EXPECT_NE(kvcmGetColorFromKCIName(L"1", color), Korv::eOk);
    EXPECT_EQ(color.colorIndex(), 5);
    EXPECT_EQ(kvdbHostApplicationServices()->colorBookLocation(), L"");
    kvoc::InstallHostServices(before);
}

TEST(UnitsForwarding, TheBufferTakesTheTextOnlyWhenItFits) {
    RecordingHost host;
    Installed installed(host);
    // Five characters, so six places are needed with the closing null. The cases lie on both sides
    // of that limit.
    host.text = L"12345";
    wchar_t buffer[8];
    // The size is what the function is told. The real buffer has 8 places throughout, so a wrong
    // count shows as wrong text and does not run past the end.
    struct Case {
        std::size_t size;
        int status;
        const wchar_t* text;
    } const cases[] = {
        {6, kvrtNorm, L"12345"}, // the text and its null exactly
        {5, kvrtReject, L""},    // one character short
        {1, kvrtReject, L""},
    };
    for (const Case& c : cases) {
        // Clears away the text of the case before. A rejected text must leave an empty string, so
        // the first place has to be overwritten even when nothing fits.
        std::fill(std::begin(buffer), std::end(buffer), L'x');
        EXPECT_EQ(kvdbRToS(1.0, 2, 3, buffer, c.size), c.status) << c.size;
        EXPECT_EQ(std::wstring(buffer), c.text) << c.size;
    }
    EXPECT_EQ(host.lastMode, 2);
    EXPECT_EQ(host.lastPrecision, 3);
    // A null buffer or a size of 0 is an error and not a rejection, as there is no room even for
    // the empty string.
    EXPECT_EQ(kvdbRToS(1.0, -1, -1, nullptr, 8), kvrtError);
    EXPECT_EQ(kvdbRToS(1.0, -1, -1, buffer, 0), kvrtError);

    host.status = kvrtError;
    std::fill(std::begin(buffer), std::end(buffer), L'x');
    // Closed by hand, because the failing call is expected to write nothing and reading the buffer
    // as a string would otherwise run past its end.
    buffer[7] = L'\0';
    EXPECT_EQ(kvdbRToS(1.0, -1, -1, buffer, 8), kvrtError);
    EXPECT_EQ(std::wstring(buffer), L"xxxxxxx"); // a failed conversion writes nothing
}

TEST(UnitsForwarding, ReadingDeliversTheValueOnlyOnSuccess) {
    RecordingHost host;
    Installed installed(host);
    double value = 1.0;
    EXPECT_EQ(kvdbDisToF(L"anything", 5, &value), kvrtNorm);
    EXPECT_EQ(value, 42.0);
    EXPECT_EQ(host.lastMode, 5);
    // The host still puts 42 in its output, so a value that stays 1.0 shows that the layer
    // withholds results of failed calls.
    host.status = kvrtError;
    value = 1.0;
    EXPECT_EQ(kvdbDisToF(L"anything", -1, &value), kvrtError);
    EXPECT_EQ(value, 1.0);
    // Both pointers are checked even though the host would fail anyway. With the status still an
    // error, these lines show only that null does not crash.
    EXPECT_EQ(kvdbDisToF(nullptr, -1, &value), kvrtError);
    EXPECT_EQ(kvdbDisToF(L"1", -1, nullptr), kvrtError);
}

// The type of the host's value chooses the result code and the member to read. One result buffer
// is reused, so each call must set both anew.
TEST(VariablesForwarding, EachValueTypeFillsItsResultBuffer) {
    RecordingHost host;
    Installed installed(host);
    kvresbuf result{};

    host.variable = HostVariable(std::int16_t(4));
    ASSERT_EQ(kvedGetVar(L"LUNITS", &result), kvrtNorm);
    EXPECT_EQ(result.restype, kvrtShort);
    EXPECT_EQ(result.resval.rint, 4);
    // A variable is a single value, so the result must not look like the head of a chain.
    EXPECT_EQ(result.rbnext, nullptr);

    // 70000 does not fit into 16 bits (at most 32767), so a value cut down to the short form would
    // be noticed.
    host.variable = HostVariable(std::int32_t(70000));
    ASSERT_EQ(kvedGetVar(L"BIG", &result), kvrtNorm);
    EXPECT_EQ(result.restype, kvrtLong);
    EXPECT_EQ(result.resval.rlong, 70000);

    host.variable = HostVariable(2.5);
    ASSERT_EQ(kvedGetVar(L"REAL", &result), kvrtNorm);
    EXPECT_EQ(result.restype, kvrtReal);
    EXPECT_EQ(result.resval.rreal, 2.5);

    host.variable = HostVariable(std::wstring(L"C:/drawings/"));
    ASSERT_EQ(kvedGetVar(L"DWGPREFIX", &result), kvrtNorm);
    ASSERT_EQ(result.restype, kvrtString);
    EXPECT_EQ(std::wstring(result.resval.rstring), L"C:/drawings/");
    // The text was allocated for the caller, who must free it with this function. It also sets the
    // pointer to null, so it cannot be freed twice through the same member.
    kvutDelBuffer(result.resval.rstring);
    EXPECT_EQ(result.resval.rstring, nullptr);

    EXPECT_EQ(kvedGetVar(nullptr, &result), kvrtError);
    EXPECT_EQ(kvedGetVar(L"X", nullptr), kvrtError);
}

// A shorthand given a value of the other type answers false and keeps the caller's output. A
// caller can therefore set a fallback first and ignore the result.
TEST(VariablesForwarding, TheShorthandsReadOnlyTheirOwnType) {
    RecordingHost host;
    Installed installed(host);
    int number = -1;
    std::wstring text = L"before";

    host.variable = HostVariable(std::int16_t(3));
    EXPECT_TRUE(kvoc::GetIntVariable(L"LUNITS", number));
    EXPECT_EQ(number, 3);
    EXPECT_FALSE(kvoc::GetTextVariable(L"LUNITS", text));
    EXPECT_EQ(text, L"before");

    host.variable = HostVariable(std::wstring(L"profile"));
    number = -1;
    EXPECT_FALSE(kvoc::GetIntVariable(L"CPROFILE", number)); // frees the text it refuses
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(kvoc::GetTextVariable(L"CPROFILE", text));
    EXPECT_EQ(text, L"profile");

    // An unknown variable, as opposed to one of the wrong type, must be refused by both shorthands
    // too.
    host.variable.reset();
    EXPECT_FALSE(kvoc::GetIntVariable(L"NOSUCH", number));
    EXPECT_FALSE(kvoc::GetTextVariable(L"NOSUCH", text));
}

TEST(ColorForwarding, AFailedParseLeavesTheCallersColour) {
    RecordingHost host;
    Installed installed(host);
    KvCmColor color;
    // The host writes 1,2,3 into the colour it is given and then fails. Index 42 survives only if
    // the layer hands it a colour other than the caller's.
    color.setColorIndex(42);
    EXPECT_EQ(kvcmGetColorFromRGBName(L"1,2,3", color), Korv::eKeyNotFound);
    EXPECT_TRUE(color.isByKCI());
    EXPECT_EQ(color.colorIndex(), 42);
    EXPECT_EQ(kvcmGetColorFromRGBName(nullptr, color), Korv::eInvalidInput);
    EXPECT_EQ(kvcmGetColorFromColorBookName(L"book", nullptr, color), Korv::eInvalidInput);
}

// The palette is the host's: an indexed colour's components and an RGB
// colour's nearest index come from it.
TEST(ColorForwarding, ThePaletteIsTheHosts) {
    RecordingHost host;
    Installed installed(host);
    EXPECT_EQ(kvcmEntityColorToRGB(40), 0x282828u);
    // 256 means by layer and has no palette entry. Asking this host for it would give 0x010100
    // once the top byte is dropped, so 0 shows that the palette was not used.
    EXPECT_EQ(kvcmEntityColorToRGB(256), 0u);
    KvCmColor indexed;
    indexed.setColorIndex(1); // red in the standard palette
    EXPECT_EQ(indexed.red(), 1);
    EXPECT_EQ(indexed.blue(), 1);
    KvCmColor rgb;
    // Grey 100 differs by 1, 1 and 0, grey 99 by 0, 2 and 1, grey 101 by 2, 0 and 1, so 100 is the
    // nearest.
    rgb.setRGB(99, 101, 100);
    EXPECT_EQ(rgb.colorIndex(), 100);
}

TEST(SymbolForwarding, TheWholeNameReachesTheHost) {
    RecordingHost host;
    Installed installed(host);
    // The length is given because the string would otherwise end at the embedded null and hold
    // only "nul". The name has five characters with the null counted.
    const std::wstring withNull(L"nul\0x", 5);
    kvoc::ValidateSymbolName(withNull, true, true, true);
    ASSERT_EQ(host.names.size(), 1u);
    EXPECT_EQ(host.names[0], withNull);
    // A null pointer gives no name to pass on, so the layer refuses it with a status of its own.
    // The recording host accepts every name it is given.
    EXPECT_EQ(KvDbSymbolUtilities::servicesPtr106()->validateSymbolName(nullptr, true, true, true),
              Korv::eInvalidInput);
}

TEST(DocumentForwarding, ANullIdIsRefusedWithoutAskingTheHost) {
    RecordingHost host;
    Installed installed(host);
    // Not followed, only there so that the reset to null can be seen. A refused open must not
    // leave an old pointer with the caller.
    KvDbObject* object = reinterpret_cast<KvDbObject*>(&host); // any non-null value
    EXPECT_EQ(kvdbOpenObject(object, KvDbObjectId::kNull, Kv::kForRead), Korv::eNullObjectId);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(host.opens, 0);
    // Any other id goes to the host, whose own failure status comes back unchanged, and the count
    // rises to 1.
    EXPECT_EQ(kvdbOpenObject(object, KvDbObjectId(9), Kv::kForRead), Korv::eInvalidObjectId);
    EXPECT_EQ(host.opens, 1);
}

TEST(DocumentForwarding, OpeningAsAnotherClassClosesWhatWasOpened) {
    kvoc::refhost::ScopedReferenceHost host;
    kvoc::refhost::Database& db = host->CurrentDocument()->Db();
    // The id belongs to a style record. Asking for it as a table finds an object that exists but
    // has the wrong class.
    const KvDbObjectId id = db.AddDimStyle(L"Metric");
    KvDbDimStyleTable* table = nullptr;
    EXPECT_EQ(kvdbOpenObject(table, id, Kv::kForRead), Korv::eNotThatKindOfClass);
    EXPECT_EQ(table, nullptr);
    // The host did open the object before its class was found wrong. The count shows it was closed
    // again, which the caller could not do with a null pointer.
    EXPECT_EQ(db.OpenObjectCount(), 0);
    KvDbDimStyleTableRecord* record = nullptr;
    ASSERT_EQ(kvdbOpenObject(record, id, Kv::kForRead), Korv::eOk);
    std::wstring name;
    EXPECT_EQ(record->getName(name), Korv::eOk);
    EXPECT_EQ(name, L"Metric");
    // A plain pointer does not close itself, so each successful open needs its own close.
    EXPECT_EQ(record->close(), Korv::eOk);
    EXPECT_EQ(db.OpenObjectCount(), 0);
}

// ---- KvCmColor ---------------------------------------------------------------

TEST(HostColor, ANewColourIsNoneWithoutNames) {
    const KvCmColor color;
    EXPECT_TRUE(color.isNone());
    EXPECT_FALSE(color.isByLayer() || color.isByBlock() || color.isByKCI() || color.isByColor());
    EXPECT_FALSE(color.hasColorName());
    EXPECT_FALSE(color.hasBookName());
}

TEST(HostColor, IndexesZeroAnd256AreByBlockAndByLayer) {
    struct Case {
        std::uint16_t index;
        bool byBlock, byLayer, byIndex;
    } const cases[] = {{0, true, false, false},
                       {256, false, true, false},
                       {1, false, false, true},
                       {255, false, false, true}};
    for (const Case& c : cases) {
        KvCmColor color;
        ASSERT_EQ(color.setColorIndex(c.index), Korv::eOk) << c.index;
        EXPECT_EQ(color.isByBlock(), c.byBlock) << c.index;
        EXPECT_EQ(color.isByLayer(), c.byLayer) << c.index;
        EXPECT_EQ(color.isByKCI(), c.byIndex) << c.index;
        EXPECT_EQ(color.colorIndex(), c.index) << c.index;
    }
    KvCmColor color;
    color.setRGB(1, 2, 3);
    // An index past 256 is refused and the colour keeps what it had, here the RGB value.
    EXPECT_EQ(color.setColorIndex(257), Korv::eInvalidInput);
    EXPECT_TRUE(color.isByColor());
}

TEST(HostColor, ThePackedValueCarriesMethodAndColour) {
    KvCmColor rgb;
    rgb.setRGB(10, 20, 30);
    rgb.setNames(L"Book", L"Rose");
    KvCmColor copy;
    // The packed value holds the method in its top byte and the colour in the 24 bits below, which
    // is all that crosses to the copy.
    copy.setColor(rgb.color());
    EXPECT_TRUE(copy.isByColor());
    EXPECT_EQ(copy.red(), 10);
    EXPECT_EQ(copy.green(), 20);
    EXPECT_EQ(copy.blue(), 30);
    EXPECT_FALSE(copy.hasColorName()); // names do not travel in the packed value

    // Covers by block (0), two palette entries and by layer (256), each of which must come back
    // equal from its packed value.
    for (std::uint16_t index : {0, 7, 200, 256}) {
        KvCmColor indexed;
        indexed.setColorIndex(index);
        KvCmColor back;
        back.setColor(indexed.color());
        EXPECT_EQ(back, indexed) << index;
    }
    KvCmColor unknown;
    unknown.setColorIndex(3);
    // 0x12 is no known method. The colour becomes none and does not keep the index 3 it had
    // before.
    unknown.setColor(0x12000000u);
    EXPECT_TRUE(unknown.isNone());
}

// A colour keeps a colour its method can hold: an indexed colour never
// carries an index above 255 however it got its method.
TEST(HostColor, ChangingTheMethodConvertsTheColour) {
    KvCmColor rgb;
    rgb.setRGB(250, 5, 5);
    // The conversion loses detail: 250,5,5 becomes index 1, and going back to RGB gives that
    // entry's 255,0,0, not the colour it started from.
    rgb.setColorMethod(KvCmColor::kByKCI);
    EXPECT_TRUE(rgb.isByKCI());
    EXPECT_EQ(rgb.colorIndex(), 1); // the nearest palette entry, red
    rgb.setColorMethod(KvCmColor::kByColor);
    EXPECT_TRUE(rgb.isByColor());
    EXPECT_EQ(rgb.color() & 0xFFFFFFu, 0xFF0000u); // index 1's palette entry

    KvCmColor layer;
    layer.setByLayer();
    // By layer has no colour of its own to convert, so it becomes index 7 and not 256, which an
    // indexed colour may not hold.
    layer.setColorMethod(KvCmColor::kByKCI);
    EXPECT_EQ(layer.colorIndex(), 7);
    layer.setColorMethod(KvCmColor::kByBlock);
    EXPECT_TRUE(layer.isByBlock());
    // By block is the method alone: the 24 bits below it are zero, with nothing left of index 7.
    EXPECT_EQ(layer.color(), std::uint32_t(KvCmColor::kByBlock) << 24);

    KvCmColor named;
    named.setRGB(1, 2, 3);
    named.setNames(L"Book", L"Rose");
    named.setColorMethod(KvCmColor::kByColor); // unchanged, names kept
    EXPECT_EQ(named.red(), 1);
    EXPECT_EQ(named.colorName(), L"Rose");
    // As with a packed value, an unknown method leaves no colour.
    named.setColorMethod(static_cast<KvCmColor::ColorMethod>(0x12));
    EXPECT_TRUE(named.isNone());
}

TEST(HostColor, NamesAreSetTogetherAndDroppedByANewColour) {
    KvCmColor color;
    color.setRGB(1, 2, 3);
    color.setNames(L"Reference Basics", L"Leaf Green");
    EXPECT_EQ(color.colorName(), L"Leaf Green");
    EXPECT_EQ(color.bookName(), L"Reference Basics");
    // The call replaces both names. A null book name removes the earlier one, so the new colour
    // name is not paired with the old book.
    color.setNames(nullptr, L"Only");
    EXPECT_TRUE(color.hasColorName());
    EXPECT_FALSE(color.hasBookName());
    // The names described the old colour, so setting a new one has to drop them.
    color.setRGB(4, 5, 6);
    EXPECT_FALSE(color.hasColorName());
}

TEST(HostColor, PaletteAndNearestIndex) {
    KvCmColor red;
    red.setColorIndex(1);
    EXPECT_EQ(red.red(), 255);
    EXPECT_EQ(red.green(), 0);
    EXPECT_EQ(red.blue(), 0);
    KvCmColor rgb;
    // Not an exact palette colour: the nearest entry to 250,5,5 is pure red, and to 0,0,250
    // further down it is pure blue.
    rgb.setRGB(250, 5, 5);
    EXPECT_EQ(rgb.colorIndex(), 1);
    rgb.setRGB(0, 0, 250);
    EXPECT_EQ(rgb.colorIndex(), 5);
    EXPECT_EQ(kvcmEntityColorToRGB(7), 0xFFFFFFu);
    EXPECT_EQ(kvcmEntityColorToRGB(256), 0u);
}

// ---- inspector entries ---------------------------------------------------------

// An entry that counts its destructions.
class CountedEntry final : public CCollectableObject {
public:
    // Keeps a reference to the caller's counter, which must outlive the entry, since the
    // destructor writes to it.
    explicit CountedEntry(int& destroyed) : destroyed_(destroyed) {}
    ~CountedEntry() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(InspectorEntries, TheCollectionOwnsItsEntriesButRemoveAtHandsOneBack) {
    int destroyed = 0;
    // Lives outside the block so that the entry taken out can be checked after the collection is
    // gone.
    CCollectableObject* taken = nullptr;
    {
        CCollectionVector collection;
        collection.Add(new CountedEntry(destroyed));
        collection.Add(new CountedEntry(destroyed));
        // Adding null is ignored: the count stays 2, and asking for position 2 gives null because
        // it lies past the end.
        collection.Add(nullptr);
        ASSERT_EQ(collection.Count(), 2);
        EXPECT_EQ(collection.Item(2), nullptr);
        EXPECT_EQ(collection.Item(-1), nullptr);
        // Ownership passes to the caller with the pointer. The entry leaves the count but is not
        // destroyed, so the test deletes it at the end.
        taken = collection.RemoveAt(0);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(collection.RemoveAt(5), nullptr);
        EXPECT_EQ(collection.Count(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    // The end of the collection destroyed only the entry still in it. A total of 2 here would mean
    // the entry taken out had been freed as well.
    EXPECT_EQ(destroyed, 1);
    delete taken;
    EXPECT_EQ(destroyed, 2);
}

TEST(InspectorEntries, EntriesAreToldApartByTheirClass) {
    CCategoryCollectable category(L"General", -12);
    // The category's list takes over the new entries and frees them with the category, so the test
    // deletes none.
    category.m_children.Add(new CPropertyCollectable);
    category.m_children.Add(new CDynamicPropertyCollectable);
    CCollectableObject* first = category.m_children.Item(0);
    CCollectableObject* second = category.m_children.Item(1);
    EXPECT_NE(dynamic_cast<CPropertyCollectable*>(first), nullptr);
    // A plain entry must not pass for a dynamic one, as code that sorts entries relies on this
    // cast failing.
    EXPECT_EQ(dynamic_cast<CDynamicPropertyCollectable*>(first), nullptr);
    auto* dynamic = dynamic_cast<CDynamicPropertyCollectable*>(second);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->m_dispid, -23);
}

TEST(InspectorEntries, APropertyEntryHoldsItsOwnReferenceToItsObject) {
    kvoc::refhost::ScopedReferenceHost host;
    // Comes with one reference, held by the test and given back in the last line.
    IDispatch* object = kvoc::refhost::ReferenceHost::MakePlainAutomationObject();
    {
        CPropertyCollectable entry;
        entry.SetObject(object);
        EXPECT_EQ(entry.Object(), object);
        // AddRef answers the new count, so it is used to read it, and each such reading is
        // followed by a Release to undo it.
        EXPECT_EQ(object->AddRef(), 3u); // ours, the entry's, this one
        object->Release();
        // The entry drops the reference it had when it takes the new one. If it did not, the count
        // read next would be 4.
        entry.SetObject(object); // the same object again keeps one reference
        EXPECT_EQ(object->AddRef(), 3u);
        object->Release();
    }
    // Reaching 0 shows that the entry gave up its reference when it ended, and that none is left
    // over from the readings.
    EXPECT_EQ(object->Release(), 0u);
}

} // namespace

// ---- OpenedObject ------------------------------------------------------------

TEST(OpenedObjectHolder, ClosesOnEveryPathOut) {
    kvoc::refhost::ScopedReferenceHost host;
    kvoc::refhost::Database& db = host->CurrentDocument()->Db();
    const KvDbObjectId first = db.AddDimStyle(L"Metric");
    const KvDbObjectId second = db.AddDimStyle(L"Imperial");
    {
        kvoc::OpenedObject<KvDbDimStyleTableRecord> record;
        ASSERT_EQ(record.open(first, Kv::kForWrite), Korv::eOk);
        // The count of open objects is the database's own, so it shows what is really open,
        // whatever the holder reports.
        EXPECT_EQ(db.OpenObjectCount(), 1);
        // Opening again ends the first open before the second.
        ASSERT_EQ(record.open(second, Kv::kForWrite), Korv::eOk);
        EXPECT_EQ(db.OpenObjectCount(), 1);
        // Moving passes the duty to close along with the object. The source must be empty, or the
        // object would be closed twice at the end of the block.
        kvoc::OpenedObject<KvDbDimStyleTableRecord> moved(std::move(record));
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
        EXPECT_FALSE(record);
        std::wstring name;
        EXPECT_EQ(moved->getName(name), Korv::eOk);
        EXPECT_EQ(name, L"Imperial");
        // A refused open leaves the holder empty and nothing open.
        kvoc::OpenedObject<KvDbDimStyleTable> table;
        EXPECT_EQ(table.open(first, Kv::kForRead), Korv::eNotThatKindOfClass);
        EXPECT_FALSE(table);
        // Still the one record held by moved: the table's refused open was closed again and did
        // not disturb it.
        EXPECT_EQ(db.OpenObjectCount(), 1);
    }
    EXPECT_EQ(db.OpenObjectCount(), 0);
    // A write open ended by the holder lets the next writer in.
    KvDbDimStyleTableRecord* writer = nullptr;
    // Opened without a holder this time, so the close below is up to the test.
    ASSERT_EQ(kvdbOpenObject(writer, second, Kv::kForWrite), Korv::eOk);
    EXPECT_EQ(writer->close(), Korv::eOk);
}
