/*
 * Checks how a type number is looked up, how a type object is made from it, and how value texts
 * are normalized and defaulted for it. The lookup starts from a type name or from an inspector
 * entry, and MakeType turns a number or an entry into an object that the caller owns.
 * NormalizeValue and MakeDefaultDefault work from the number, with an enumeration passed in where
 * the type needs one. Some defaults read state outside the call: the loaded resource strings, the
 * host's settings and the current drawing's database. Each test therefore gets a fixture of its
 * own, with a host and strings loaded before the body runs.
 */
#include "types/primitive_type.h"

#include "exports/value_type_exports.h"
#include "host/resource_strings.h"
#include "host/sdk/kv_resources.h"
#include "host/sdk/pvx_collections.h"
#include "refhost/reference_host.h"
#include "tests/types/variant_guard.h"
#include "types/enum_type.h"
#include "types/numeric_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Types = OcPrimitiveType::Types;
using kvoc::test::VariantGuard;

struct NamedType {
    // Held as a plain int so that it can be cast to Types for a call and also compared by range.
    // The table below has no row for 18, which other tests use as a number without a class.
    int number;
    const wchar_t* name;
};

// The twenty types with their numbers and names.
constexpr NamedType kTypes[] = {
    {1, L"OcNumericR8"},
    {2, L"OcNumericI4"},
    {3, L"Oc3dPoint"},
    {4, L"OcBool"},
    {5, L"OcText"},
    {6, L"OcNumUserdefAngle"},
    {7, L"OcNumUserdefLength"},
    {8, L"OcNumUserdefNoUnits"},
    {9, L"OcNumericArea"},
    {10, L"OcLayer"},
    {11, L"OcLinetype"},
    {12, L"OcTextstyle"},
    {13, L"OcPlotstyle"},
    {14, L"OcLineWeight"},
    {15, L"OcEnumType"},
    {16, L"OcColor"},
    {17, L"OcDynamicList"},
    {19, L"OcDimstyle"},
    {20, L"OcHyperlink"},
    {21, L"OcTrueColor"},
};

// GoogleTest builds a new fixture object for each test, so changes to the host do not carry over.
// The host member exists before SetUp loads the strings and is destroyed only after TearDown has
// reset them, and that order has to stay.
class PrimitiveType : public testing::Test {
protected:
    void SetUp() override { kvoc::LoadResourceStrings(); }
    void TearDown() override { kvoc::ResetResourceStrings(); }

    std::wstring Default(Types type, OcEnumType* enumeration = nullptr) {
        // Starts with text no type gives, so that an empty default proves the call cleared the
        // output and did not merely leave it alone.
        std::wstring out = L"stale";
        OcPrimitiveType::MakeDefaultDefault(type, enumeration, out);
        return out;
    }
    // Goes through the current document on each call, so tests use it only while the host has a
    // current document with a database.
    kvoc::refhost::Database& Db() { return host_->CurrentDocument()->Db(); }

    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(PrimitiveType, FindTypeMapsEveryNameToItsNumber) {
    for (const NamedType& t : kTypes)
        EXPECT_EQ(OcPrimitiveType::FindType(t.name), t.number) << t.name;
}

TEST_F(PrimitiveType, FindTypeIsExactAndWhole) {
    // Covers another letter case, a blank on either side, a cut name, a longer name and a number
    // written as text. A match by prefix would wrongly accept OcBoolean as OcBool.
    for (const wchar_t* name : {L"OcSymbolTableName", L"", L"OCBOOL", L"ocbool", L" OcBool",
                                L"OcBool ", L"OcBoo", L"OcBoolean", L"Oc", L"18"}) {
        EXPECT_EQ(OcPrimitiveType::FindType(name), OcPrimitiveType::kOcNoType) << name;
    }
    // The length 8 keeps the null character and the x after it: six letters, the null, the x. A
    // comparison that stopped at the null would see OcBool and return 4.
    EXPECT_EQ(OcPrimitiveType::FindType(std::wstring(L"OcBool\0x", 8)), OcPrimitiveType::kOcNoType);
}

// Two objects of one type are alive when their names' addresses are compared, so a name stored in
// each object would give two different addresses and fail.
TEST_F(PrimitiveType, MakeTypeMakesEveryNumberedClass) {
    for (const NamedType& t : kTypes) {
        const std::unique_ptr<OcPrimitiveType> type(
            OcPrimitiveType::MakeType(static_cast<Types>(t.number)));
        // Stops the test on null, because the next lines dereference the pointer.
        ASSERT_NE(type, nullptr) << t.name;
        EXPECT_EQ(type->Type(), t.number) << t.name;
        EXPECT_EQ(type->Name(), t.name) << t.name;
        // The name is built once and kept: the same object every time.
        EXPECT_EQ(
            &type->Name(),
            &std::unique_ptr<OcPrimitiveType>(OcPrimitiveType::MakeType(type->Type()))->Name())
            << t.name;
    }
}

TEST_F(PrimitiveType, MakeTypeRefusesNumbersWithoutAClass) {
    // 18 is the gap inside the numbered range and 22 is the first number past its end; the others
    // lie below or far above it.
    for (int number : {0, 18, 22, -1, 1000})
        EXPECT_EQ(OcPrimitiveType::MakeType(static_cast<Types>(number)), nullptr) << number;
}

TEST_F(PrimitiveType, OnlyRealsAndPointsAreUnitsAware) {
    for (const NamedType& t : kTypes) {
        const std::unique_ptr<OcPrimitiveType> type(
            OcPrimitiveType::MakeType(static_cast<Types>(t.number)));
        // The numbers stand for the real (1), the point (3) and the four types 6 to 9. The integer
        // type, 2, is numeric but is expected not to be units-aware.
        const bool expected = t.number == 1 || t.number == 3 || (t.number >= 6 && t.number <= 9);
        EXPECT_EQ(type->IsUnitsAware(), expected) << t.name;
    }
}

TEST_F(PrimitiveType, MadeEnumerationIsEmpty) {
    const std::unique_ptr<OcPrimitiveType> type(
        OcPrimitiveType::MakeType(OcPrimitiveType::kOcEnumType));
    // The cast only borrows the object; the unique_ptr above still owns it. Made from a number
    // alone, the enumeration has no source for entries, unlike one made from an inspector entry.
    const auto* enumeration = dynamic_cast<const OcEnumType*>(type.get());
    ASSERT_NE(enumeration, nullptr);
    EXPECT_EQ(enumeration->GetCount(), 0);
}

// ---- NormalizeValue ----------------------------------------------------------

TEST_F(PrimitiveType, NormalizeValueGivesEachTypesCanonicalText) {
    // Valid texts need not be clean ones. 0.1 is written with 18 significant digits, which shows
    // the stored double, while 1.50 loses its trailing zero. A real with no number in it reads as
    // 0, a line weight of 16 becomes 15, and a negative area becomes 0. An integer or a colour
    // index may have other text after its leading number, so 42abc gives 42.
    struct Case {
        Types type;
        const wchar_t* in;
        // Checked apart from the output, since an empty output is both the mark of a refused value
        // and the canonical form of an empty OcText.
        bool valid;
        const wchar_t* out;
    } cases[] = {
        {OcPrimitiveType::kOcNumericR8, L"0.1", true, L"0.100000000000000006"},
        {OcPrimitiveType::kOcNumericR8, L"1.50", true, L"1.5"},
        {OcPrimitiveType::kOcNumericR8, L"abc", true, L"0"},
        {OcPrimitiveType::kOcNumericI4, L" 42abc", true, L"42"},
        {OcPrimitiveType::kOcNumericI4, L"0x1A", false, L""},
        {OcPrimitiveType::kOcBool, L"yes", true, L"Yes"},
        {OcPrimitiveType::kOcBool, L" NO ", true, L"No"},
        {OcPrimitiveType::kOcBool, L"maybe", false, L""},
        {OcPrimitiveType::kOcLineWeight, L"16", true, L"15"},
        {OcPrimitiveType::kOcLineWeight, L"bylayer", true, L"BYLAYER"},
        {OcPrimitiveType::kOcNumericArea, L"-5", true, L"0"},
        {OcPrimitiveType::kOcColor, L"300", false, L""},
        {OcPrimitiveType::kOcColor, L"7abc", true, L"7"},
        {OcPrimitiveType::kOc3dPoint, L"1, 2, 3", true, L"1,2,3"},
        {OcPrimitiveType::kOc3dPoint, L"1,2", false, L""},
        {OcPrimitiveType::kOcText, L"", true, L""},
        {OcPrimitiveType::kOcNoType, L"1", false, L""},
        {static_cast<Types>(18), L"1", false, L""},
        {static_cast<Types>(22), L"1", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        EXPECT_EQ(OcPrimitiveType::NormalizeValue(c.type, nullptr, c.in, out), c.valid)
            << c.type << L" " << c.in;
        EXPECT_EQ(out, c.out) << c.type << L" " << c.in;
    }
}

TEST_F(PrimitiveType, NormalizeValueOfAnEnumerationUsesItsEntries) {
    OcEnumType enumeration;
    const std::int32_t values[] = {3, 7};
    const std::wstring names[] = {L"three", L"seven"};
    // The two arrays run in parallel: value 3 belongs to three and 7 to seven, and the last
    // argument is their common length.
    enumeration.Set(values, names, 2);
    // A number that can be recognized later, so that the last check would notice if normalizing
    // had changed the enumeration.
    enumeration.SetId(12);

    std::wstring out = L"stale";
    // Entries are matched by value and not by name. The leading number 7 is read past the blank,
    // the rest is ignored, and 7 is one of the values; the name seven holds no number and is
    // refused below.
    EXPECT_TRUE(OcPrimitiveType::NormalizeValue(OcPrimitiveType::kOcEnumType, &enumeration,
                                                L" 7 and more", out));
    EXPECT_EQ(out, L"7");
    EXPECT_FALSE(
        OcPrimitiveType::NormalizeValue(OcPrimitiveType::kOcEnumType, &enumeration, L"seven", out));
    // The output still held 7 from the call before, so the empty text shows that a refusal clears
    // it.
    EXPECT_EQ(out, L"");
    // Without an enumeration no text is a value.
    out = L"stale";
    EXPECT_FALSE(OcPrimitiveType::NormalizeValue(OcPrimitiveType::kOcEnumType, nullptr, L"7", out));
    EXPECT_EQ(out, L"");
    // The given enumeration is only read.
    EXPECT_EQ(enumeration.GetCount(), 2);
    EXPECT_EQ(enumeration.GetId(), 12);
}

// ---- MakeDefaultDefault ------------------------------------------------------

TEST_F(PrimitiveType, DefaultsOfTheFixedRows) {
    // These defaults need neither an enumeration nor a change to the host. The line weight gives
    // the number -1 and not the word BYLAYER. Numbers without a class are no error here: the
    // output simply becomes empty.
    struct Case {
        Types type;
        const wchar_t* text;
    } cases[] = {
        {OcPrimitiveType::kOcNumericR8, L"0"},
        {OcPrimitiveType::kOcNumericI4, L"0"},
        {OcPrimitiveType::kOcNumUserdefAngle, L"0"},
        {OcPrimitiveType::kOcNumUserdefLength, L"0"},
        {OcPrimitiveType::kOcNumUserdefNoUnits, L"0"},
        {OcPrimitiveType::kOcNumericArea, L"0"},
        {OcPrimitiveType::kOc3dPoint, L"0,0,0"},
        {OcPrimitiveType::kOcBool, L"No"},
        {OcPrimitiveType::kOcText, L""},
        {OcPrimitiveType::kOcLineWeight, L"-1"},
        {OcPrimitiveType::kOcHyperlink, L"https://www.example.com/"},
        {OcPrimitiveType::kOcNoType, L""},
        {static_cast<Types>(18), L""},
        {static_cast<Types>(22), L""},
        {static_cast<Types>(-5), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Default(c.type), c.text) << c.type;
}

// Sends each default through NormalizeValue twice. The first pass must accept it, and the second
// must return the first pass's text unchanged, so a new type needs a default that its own reader
// accepts.
TEST_F(PrimitiveType, EveryDefaultIsAValueOfItsType) {
    OcEnumType enumeration;
    const std::int32_t values[] = {4};
    const std::wstring names[] = {L"four"};
    // One entry is enough: without an entry the enumeration types would get an empty default, and
    // OcEnumType accepts no text when it has no enumeration.
    enumeration.Set(values, names, 1);
    for (const NamedType& t : kTypes) {
        const auto type = static_cast<Types>(t.number);
        const std::wstring text = Default(type, &enumeration);
        std::wstring normalized;
        EXPECT_TRUE(OcPrimitiveType::NormalizeValue(type, &enumeration, text, normalized))
            << t.name << L" " << text;
        // The canonical text may differ ("-1" is BYLAYER) but is itself canonical.
        std::wstring again;
        EXPECT_TRUE(OcPrimitiveType::NormalizeValue(type, &enumeration, normalized, again))
            << t.name;
        EXPECT_EQ(again, normalized) << t.name;
    }
}

TEST_F(PrimitiveType, BoolDefaultIsTheNoTextInForce) {
    host_->SetResourceString(kvPropertyExtensionControlsResources, 111, L"Nein");
    // SetUp has already loaded the strings, so they are loaded again to pick up the text just
    // changed in the host.
    kvoc::LoadResourceStrings();
    EXPECT_EQ(Default(OcPrimitiveType::kOcBool), L"Nein");
}

TEST_F(PrimitiveType, SymbolNameDefaultsComeFromTheHost) {
    EXPECT_EQ(Default(OcPrimitiveType::kOcLayer), L"0");
    EXPECT_EQ(Default(OcPrimitiveType::kOcLinetype), L"Standard");
    // The host is changed between two calls for the same type, so a default remembered from the
    // first call would fail here.
    host_->SetDefaultLayerName(L"Base layer");
    host_->SetDefaultSymbolName(L"Continuous");
    EXPECT_EQ(Default(OcPrimitiveType::kOcLayer), L"Base layer");
    // These three types share the host's one default symbol name, while the layer has a default of
    // its own.
    for (Types type : {OcPrimitiveType::kOcLinetype, OcPrimitiveType::kOcTextstyle,
                       OcPrimitiveType::kOcPlotstyle})
        EXPECT_EQ(Default(type), L"Continuous") << type;
}

TEST_F(PrimitiveType, EnumerationDefaultIsItsFirstValue) {
    OcEnumType enumeration;
    const std::int32_t values[] = {-7, 3};
    const std::wstring names[] = {L"minus seven", L"three"};
    enumeration.Set(values, names, 2);
    // The first entry's value is written as a decimal number with its sign, not as its name. An
    // enumeration without entries and a null one both give an empty text.
    EXPECT_EQ(Default(OcPrimitiveType::kOcEnumType, &enumeration), L"-7");
    EXPECT_EQ(Default(OcPrimitiveType::kOcDynamicList, &enumeration), L"-7");
    OcEnumType empty;
    EXPECT_EQ(Default(OcPrimitiveType::kOcEnumType, &empty), L"");
    EXPECT_EQ(Default(OcPrimitiveType::kOcEnumType), L"");
    EXPECT_EQ(Default(OcPrimitiveType::kOcDynamicList), L"");
}

TEST_F(PrimitiveType, ColorDefaultIsTheCurrentEntityColorsIndex) {
    struct Case {
        const wchar_t* what;
        KvCmColor color;
        const wchar_t* text;
    };
    // By layer and by block are expected as the index numbers 256 and 0, next to ordinary palette
    // indexes such as 1 and 200.
    KvCmColor byLayer;
    byLayer.setByLayer();
    KvCmColor byBlock;
    byBlock.setByBlock();
    KvCmColor red;
    red.setColorIndex(1);
    KvCmColor index200;
    index200.setColorIndex(200);
    const Case cases[] = {
        {L"by layer", byLayer, L"256"},
        {L"by block", byBlock, L"0"},
        {L"index 1", red, L"1"},
        {L"index 200", index200, L"200"},
    };
    for (const Case& c : cases) {
        // The default is taken from the database at the time of the call, so the colour must be
        // set before Default runs. Both colour types give the index, even though OcTrueColor could
        // also write RGB.
        Db().SetCurrentColor(c.color);
        EXPECT_EQ(Default(OcPrimitiveType::kOcColor), c.text) << c.what;
        EXPECT_EQ(Default(OcPrimitiveType::kOcTrueColor), c.text) << c.what;
    }
    // An RGB colour gives the host's palette index for it.
    KvCmColor rgb;
    // The expected index is asked of the colour itself, so the test does not depend on what the
    // host's palette holds.
    rgb.setRGB(255, 0, 0);
    Db().SetCurrentColor(rgb);
    EXPECT_EQ(Default(OcPrimitiveType::kOcColor), std::to_wstring(rgb.colorIndex()));
}

TEST_F(PrimitiveType, ColorDefaultWithoutACurrentDrawingIsEmpty) {
    // Without a document there is no database to ask for the current colour, and the stale text
    // must be replaced by an empty one.
    host_->SetNoCurrentDocument();
    EXPECT_EQ(Default(OcPrimitiveType::kOcColor), L"");
    EXPECT_EQ(Default(OcPrimitiveType::kOcTrueColor), L"");
}

TEST_F(PrimitiveType, DimensionStyleDefaultIsTheFirstStyle) {
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"Standard");
    Db().RemoveAllDimStyles();
    // Metric is added before Imperial although it sorts after it, so the check tells the table's
    // order from alphabetical order.
    Db().AddDimStyle(L"Metric");
    Db().AddDimStyle(L"Imperial");
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"Metric");
    // Erased records are skipped.
    Db().EraseDimStyle(L"Metric");
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"Imperial");
    // The lookup opens objects in the database to read the name; a count above 0 would mean that
    // one was not closed again.
    EXPECT_EQ(Db().OpenObjectCount(), 0);
}

TEST_F(PrimitiveType, DimensionStyleDefaultFallsBackToBogus) {
    // The cases remove one thing after another that the lookup needs: the records, a record that
    // is not erased, the table, the database and at last the document.
    Db().RemoveAllDimStyles();
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"BOGUS");

    Db().AddDimStyle(L"Only");
    Db().EraseDimStyle(L"Only");
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"BOGUS");

    Db().SetDimStyleTableAvailable(false);
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"BOGUS");
    // Restored so that the next case fails for want of the database alone.
    Db().SetDimStyleTableAvailable(true);

    host_->CurrentDocument()->SetDatabaseAvailable(false);
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"BOGUS");
    // The database has to be back before the next line, which reaches it through Db().
    host_->CurrentDocument()->SetDatabaseAvailable(true);
    EXPECT_EQ(Db().OpenObjectCount(), 0);

    // Comes last because Db() needs a current document, so the open objects are counted before
    // this.
    host_->SetNoCurrentDocument();
    EXPECT_EQ(Default(OcPrimitiveType::kOcDimstyle), L"BOGUS");
}

// ---- Inspector entries ---------------------------------------------------------

std::unique_ptr<CPropertyCollectable> Entry(LONG marker, LONG kind, VARTYPE vartype,
                                            LONG unitsSubtype = 0, DISPID dispid = 1) {
    // The entry list is left empty; a test that needs enumeration entries adds them itself.
    auto entry = std::make_unique<CPropertyCollectable>();
    entry->m_marker = marker;
    entry->m_kindCode = kind;
    entry->m_vartype = vartype;
    entry->m_unitsSubtype = unitsSubtype;
    entry->m_dispid = dispid;
    return entry;
}

TEST_F(PrimitiveType, FindTypeReadsTheInspectorEntry) {
    // The marker is looked at first: with 1, only kind 100 gives a type. Otherwise the kind
    // selects a group, and the variant type, the units subtype or the dispid decides within it.
    // For example, kind 118 with VT_USERDEFINED and subtype 3 gives 6, but with VT_R8 it gives
    // none. Kind 120 with VT_I4 gives 21 for dispid 1280 and 16 for 1281.
    struct Case {
        LONG marker;
        LONG kind;
        VARTYPE vartype;
        LONG subtype;
        DISPID dispid;
        // The expected type number, where 0 means that the entry has no type and MakeType must
        // return null.
        int type;
    } cases[] = {
        {1, 100, VT_BSTR, 0, 1, 20},
        {1, 100, VT_EMPTY, 0, 1, 20},
        {1, 126, VT_R8, 0, 1, 0}, // marker 1 allows only the hyperlink
        {0, 100, VT_BSTR, 0, 1, 0},
        {0, 106, VT_R8, 0, 1, 9},
        {0, 106, VT_I4, 0, 1, 0},
        {0, 117, VT_BSTR, 0, 1, 10},
        {0, 118, VT_USERDEFINED, 2, 1, 7},
        {0, 118, VT_USERDEFINED, 3, 1, 6},
        {0, 118, VT_USERDEFINED, 4, 1, 8},
        {0, 118, VT_USERDEFINED, 5, 1, 0},
        {0, 118, VT_R8, 2, 1, 0},
        {0, 119, VT_USERDEFINED, 5, 1, 14},
        {0, 119, VT_USERDEFINED, 2, 1, 0},
        {0, 120, VT_I4, 0, 1280, 21},
        {0, 120, VT_I4, 0, 1281, 16},
        {0, 120, VT_PTR, 0, 7, 21},
        {0, 120, VT_BSTR, 0, 7, 16},
        {0, 121, VT_BSTR, 0, 1, 11},
        {0, 124, VT_BSTR, 0, 1, 5},
        {0, 124, VT_I4, 0, 1, 0},
        {0, 125, VT_I4, 0, 1, 15},
        {0, 125, VT_EMPTY, 0, 1, 15},
        {0, 126, VT_I4, 0, 1, 2},
        {0, 126, VT_R8, 0, 1, 1},
        {0, 126, VT_BSTR, 0, 1, 0},
        {0, 128, VT_VARIANT, 0, 1, 3},
        {0, 128, VT_ARRAY | VT_R8, 0, 1, 0},
        {0, 130, VT_BOOL, 0, 1, 4},
        {0, 131, VT_BSTR, 0, 1, 13},
        {0, 134, VT_BSTR, 0, 1, 19},
        {0, 139, VT_BSTR, 0, 1, 12},
        {0, 0, VT_BSTR, 0, 1, 0},
        {2, 130, VT_BOOL, 0, 1, 4}, // only marker 1 is the hyperlink marker
    };
    for (const Case& c : cases) {
        const auto entry = Entry(c.marker, c.kind, c.vartype, c.subtype, c.dispid);
        EXPECT_EQ(OcPrimitiveType::FindType(entry.get()), c.type)
            << "marker " << c.marker << " kind " << c.kind << " vt " << c.vartype << " subtype "
            << c.subtype << " dispid " << c.dispid;
        // Made from the same entry, so that the lookup and the factory cannot disagree about any
        // row.
        const std::unique_ptr<OcPrimitiveType> made(OcPrimitiveType::MakeType(entry.get()));
        if (c.type == 0) {
            EXPECT_EQ(made, nullptr) << "kind " << c.kind;
        } else {
            ASSERT_NE(made, nullptr) << "kind " << c.kind;
            EXPECT_EQ(made->Type(), c.type) << "kind " << c.kind;
        }
    }
    // A null entry is treated like one of an unknown kind: no type and no object.
    EXPECT_EQ(OcPrimitiveType::FindType(static_cast<CPropertyCollectable*>(nullptr)),
              OcPrimitiveType::kOcNoType);
    EXPECT_EQ(OcPrimitiveType::MakeType(static_cast<CPropertyCollectable*>(nullptr)), nullptr);
}

TEST_F(PrimitiveType, EnumerationEntryFillsTheEnumerationInListOrder) {
    const auto entry = Entry(0, 125, VT_I4);
    // The values run 2, 1, 2, so sorting the entries or dropping the repeated value would change
    // the result.
    entry->m_enumEntries.Add(new CCollectableObject(L"second", 2));
    entry->m_enumEntries.Add(new CCollectableObject(L"first", 1));
    entry->m_enumEntries.Add(new CCollectableObject(L"again", 2));

    const std::unique_ptr<OcPrimitiveType> made(OcPrimitiveType::MakeType(entry.get()));
    const auto* enumeration = dynamic_cast<const OcEnumType*>(made.get());
    ASSERT_NE(enumeration, nullptr);
    // Must hold before the loop, which reads the positions 0 to 2 without asking for the count
    // again.
    ASSERT_EQ(enumeration->GetCount(), 3);
    const struct {
        std::int32_t value;
        const wchar_t* name;
    } expected[] = {{2, L"second"}, {1, L"first"}, {2, L"again"}};
    for (int i = 0; i < 3; ++i) {
        std::int32_t value = 0;
        std::wstring name;
        enumeration->GetAt(i, value, name);
        EXPECT_EQ(value, expected[i].value) << i;
        EXPECT_EQ(name, expected[i].name) << i;
    }
    // The enumeration keeps its own copies.
    entry->m_enumEntries.RemoveAll();
    EXPECT_EQ(enumeration->GetIdentifier(1), L"first");
}

TEST_F(PrimitiveType, EnumerationEntryWithoutEntriesGivesAnEmptyEnumeration) {
    const auto entry = Entry(0, 125, VT_I4);
    // An empty list is still an enumeration: the result is an object with no entries, not the null
    // that an unknown kind gives.
    const std::unique_ptr<OcPrimitiveType> made(OcPrimitiveType::MakeType(entry.get()));
    const auto* enumeration = dynamic_cast<const OcEnumType*>(made.get());
    ASSERT_NE(enumeration, nullptr);
    EXPECT_EQ(enumeration->GetCount(), 0);
}

TEST_F(PrimitiveType, ExportedFunctionMakesTheEntrysType) {
    const auto entry = Entry(0, 126, VT_R8);
    // The exported function hands over ownership just as MakeType does, so the result goes
    // straight into a unique_ptr. Kind 126 with VT_R8 is the real number type.
    const std::unique_ptr<OcPrimitiveType> made(kvocMakePrimitiveType(entry.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Type(), OcPrimitiveType::kOcNumericR8);
    EXPECT_NE(dynamic_cast<OcNumericR8*>(made.get()), nullptr);
    EXPECT_EQ(kvocMakePrimitiveType(nullptr), nullptr);
    // Kind 999 belongs to no type, so the export returns null for it, as it does for a null entry.
    const auto none = Entry(0, 999, VT_R8);
    EXPECT_EQ(kvocMakePrimitiveType(none.get()), nullptr);
}

} // namespace
