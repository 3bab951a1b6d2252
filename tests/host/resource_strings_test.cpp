/*
 * Checks how texts are taken from the host's resource modules, looked up and emptied again, with a
 * reference host standing in for the real one. A test first shapes the modules (absent, or with a
 * string removed or replaced), then calls LoadResourceStrings, and then reads the result through
 * the text functions or the host's log. The loaded texts are shared by the whole process, since
 * the text functions take no host or context. What a test changes in the host therefore shows up
 * at the next load, not before.
 */
#include "host/resource_strings.h"

#include "host/sdk/kv_resources.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using kvoc::ResourceEntry;

// Members are built before the constructor's body runs and destroyed after the destructor's body,
// so both resets happen while host_ exists. The reset on entry drops texts that another test in
// the same process may have loaded; the one on exit keeps this test's texts from reaching the
// next.
class ResourceStringsTest : public ::testing::Test {
protected:
    ResourceStringsTest() { kvoc::ResetResourceStrings(); }
    ~ResourceStringsTest() override { kvoc::ResetResourceStrings(); }

    kvoc::refhost::ReferenceHost& Host() { return host_.host(); }

    // Has to run before LoadResourceStrings to have an effect on that load. The four names are the
    // distinct modules of the 31 table rows; a module added to the table must be added here too,
    // or the tests for a host without modules would still load it.
    void AllModulesAbsent() {
        for (const wchar_t* module :
             {kvPropertyExtensionControlsResources, kvPropertyInspectorResources,
              kvAutomationResources, kvFilledPolygonResources})
            Host().SetModuleAbsent(module);
    }

    kvoc::refhost::ScopedReferenceHost host_;
};

// Order counts as well as content: rows of one module stand together, which is what lets the
// loader handle a module once. Id 58 of the inspector's module is listed twice on purpose, because
// two entries take the same string.
TEST_F(ResourceStringsTest, TheTableAsksForEveryIdInOrder) {
    struct Row {
        const wchar_t* module;
        unsigned id;
    };
    const wchar_t* const controls = kvPropertyExtensionControlsResources;
    const wchar_t* const inspector = kvPropertyInspectorResources;
    const Row expected[] = {
        {controls, 110},
        {controls, 111},
        {controls, 123},
        {controls, 236},
        {inspector, 45},
        {inspector, 58},
        {inspector, 46},
        {inspector, 47},
        {inspector, 48},
        {inspector, 49},
        {inspector, 50},
        {inspector, 51},
        {inspector, 52},
        {inspector, 53},
        {inspector, 54},
        {inspector, 55},
        {inspector, 56},
        {inspector, 57},
        {inspector, 58},
        {inspector, 59},
        {inspector, 60},
        {inspector, 61},
        {inspector, 248},
        {inspector, 62},
        {inspector, 63},
        {inspector, 64},
        {inspector, 65},
        {inspector, 68},
        {inspector, 37},
        {kvAutomationResources, 112},
        {kvFilledPolygonResources, 36},
    };
    const auto table = kvoc::ResourceStringTable();
    // An ASSERT, because the loop below indexes expected by the table's size and would read past
    // its end if the table were longer.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Turning one side into a std::wstring compares the characters; two plain pointers would
        // be compared by address.
        EXPECT_EQ(std::wstring(table[i].module), expected[i].module) << "row " << i;
        EXPECT_EQ(table[i].id, expected[i].id) << "row " << i;
    }
}

TEST_F(ResourceStringsTest, EveryEntryTakesItsModulesString) {
    kvoc::LoadResourceStrings();
    const auto& tables = kvoc::refhost::ReferenceHost::EnglishTables();
    for (const kvoc::ResourceStringRow& row : kvoc::ResourceStringTable()) {
        // at() throws for a module or id that the English tables lack, so a table row with no
        // string behind it fails the test instead of being skipped.
        const std::wstring& expected = tables.at(row.module).at(row.id);
        EXPECT_EQ(kvoc::ResourceText(row.entry), expected) << row.id;
    }
    // The functions with fixed names are checked against literal texts, which catches one that
    // reads the wrong entry even though the loop above passes.
    EXPECT_EQ(kvoc::YesWord(), L"Yes");
    EXPECT_EQ(kvoc::AreaFormatText(), L"%s sq. in. (%s sq. ft.)");
    EXPECT_EQ(kvoc::GeneralCategoryName(), L"General");
    EXPECT_EQ(kvoc::ColorPropertyName(), L"Color");
}

// The host's log shows each module loaded, its strings read in table order
// (string 58 of the inspector's module twice) and the module released.
TEST_F(ResourceStringsTest, EachModuleIsLoadedJustBeforeItsRowsAndReleasedAfter) {
    kvoc::LoadResourceStrings();
    std::vector<std::wstring> expected;
    // Builds the log lines expected for one module. For the automation module and {112} it adds
    // three: "load", "read" with 112, and "free". The four calls below give 31 reads, 4 loads and
    // 4 frees, 39 lines in all.
    const auto read = [&expected](const wchar_t* module, std::initializer_list<unsigned> ids) {
        expected.push_back(std::wstring(L"load ") + module);
        for (unsigned id : ids)
            expected.push_back(std::wstring(L"read ") + module + L" " + std::to_wstring(id));
        expected.push_back(std::wstring(L"free ") + module);
    };
    read(kvPropertyExtensionControlsResources, {110, 111, 123, 236});
    read(kvPropertyInspectorResources, {45, 58, 46, 47, 48, 49,  50, 51, 52, 53, 54, 55, 56,
                                        57, 58, 59, 60, 61, 248, 62, 63, 64, 65, 68, 37});
    read(kvAutomationResources, {112});
    read(kvFilledPolygonResources, {36});
    EXPECT_EQ(Host().ModuleLog(), expected);
    EXPECT_EQ(Host().LoadedModuleCount(), 0);
}

// A module that fails to load is neither read nor released.
TEST_F(ResourceStringsTest, AModuleThatFailsToLoadIsNotReleased) {
    AllModulesAbsent();
    kvoc::LoadResourceStrings();
    const std::vector<std::wstring> expected = {
        std::wstring(L"load ") + kvPropertyExtensionControlsResources + L" failed",
        std::wstring(L"load ") + kvPropertyInspectorResources + L" failed",
        std::wstring(L"load ") + kvAutomationResources + L" failed",
        std::wstring(L"load ") + kvFilledPolygonResources + L" failed",
    };
    // Comparing the whole log also proves what is missing from it: a read or free line after a
    // failed load would make the vectors differ.
    EXPECT_EQ(Host().ModuleLog(), expected);
}

TEST_F(ResourceStringsTest, WithoutAnyModuleOnlyTheFallbacksAreThere) {
    AllModulesAbsent();
    kvoc::LoadResourceStrings();
    for (const kvoc::ResourceStringRow& row : kvoc::ResourceStringTable()) {
        // Two entries carry a fallback of their own. The yes and no rows come out empty here,
        // while YesText and NoText below still answer, because their fallback is applied in those
        // functions and not in the stored entry.
        if (row.entry == ResourceEntry::kPatternCategory)
            EXPECT_EQ(kvoc::ResourceText(row.entry), L"Pattern");
        else if (row.entry == ResourceEntry::kPatternFillColorProperty)
            EXPECT_EQ(kvoc::ResourceText(row.entry), L"Pattern Fill Color");
        else
            EXPECT_EQ(kvoc::ResourceText(row.entry), L"") << row.id;
    }
    EXPECT_EQ(kvoc::ResourceStrings::YesText(), L"Yes");
    EXPECT_EQ(kvoc::ResourceStrings::NoText(), L"No");
    EXPECT_EQ(Host().LoadedModuleCount(), 0);
}

TEST_F(ResourceStringsTest, String58FillsTwoEntriesOnlyOneWithAFallback) {
    // The removed string feeds both the pattern category entry and the one behind category id -14.
    // The first turns to its fallback, the second stays empty.
    Host().RemoveResourceString(kvPropertyInspectorResources, 58);
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::PatternCategoryName(), L"Pattern");
    EXPECT_EQ(kvoc::CategoryIdName(-14), L"");
    EXPECT_EQ(kvoc::CategoryIdName(-13), L"3D Visualization"); // the rest of the module loads

    // No reset stands between the two loads, so this also shows that a load replaces the texts of
    // the one before, the fallback "Pattern" included.
    Host().SetResourceString(kvPropertyInspectorResources, 58, L"Schraffur");
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::PatternCategoryName(), L"Schraffur");
    EXPECT_EQ(kvoc::CategoryIdName(-14), L"Schraffur");
}

TEST_F(ResourceStringsTest, AModuleThatIsAbsentLeavesOnlyItsRows) {
    Host().SetModuleAbsent(kvPropertyInspectorResources);
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::PatternCategoryName(), L"Pattern");
    EXPECT_EQ(kvoc::GeneralCategoryName(), L"");
    // Covers the whole span of category ids, gaps included: with the inspector's module absent,
    // none of them has a text, not even -14, whose string the pattern category shares.
    for (int id = -27; id <= -1; ++id)
        EXPECT_EQ(kvoc::CategoryIdName(id), L"") << id;
    EXPECT_EQ(kvoc::YesWord(), L"Yes");
    EXPECT_EQ(kvoc::ColorPropertyName(), L"Color");
    EXPECT_EQ(Host().LoadedModuleCount(), 0);
}

// YesWord and NoWord give the loaded text as it is, while YesText and NoText replace an empty one.
// Each word is decided alone: with 110 missing and 111 set to "Nein", the pair becomes "Yes" and
// "Nein".
TEST_F(ResourceStringsTest, TheYesAndNoTextsFallBackOneByOne) {
    Host().RemoveResourceString(kvPropertyExtensionControlsResources, 110);
    Host().SetResourceString(kvPropertyExtensionControlsResources, 111, L"Nein");
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::YesWord(), L"");
    EXPECT_EQ(kvoc::ResourceStrings::YesText(), L"Yes");
    EXPECT_EQ(kvoc::NoWord(), L"Nein");
    EXPECT_EQ(kvoc::ResourceStrings::NoText(), L"Nein");
}

// A string table holds no empty strings: a host answers an empty one as a
// string it lacks.
TEST_F(ResourceStringsTest, AnEmptyStringTakesTheFallback) {
    Host().SetResourceString(kvPropertyInspectorResources, 58, L"");
    Host().SetResourceString(kvFilledPolygonResources, 36, L"");
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::PatternCategoryName(), L"Pattern");
    EXPECT_EQ(kvoc::CategoryIdName(-14), L"");
    EXPECT_EQ(kvoc::PatternFillColorPropertyName(), L"Pattern Fill Color");
}

TEST_F(ResourceStringsTest, ALoadedFallbackTextIsTheModulesNotTheFallback) {
    // A text unlike the fallback is needed to tell which of the two was used.
    Host().SetResourceString(kvFilledPolygonResources, 36, L"Couleur de remplissage");
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::PatternFillColorPropertyName(), L"Couleur de remplissage");
}

// The empty answers are of two kinds: -18, -24 and -26 are gaps between ids that have a text,
// while 0, 1 and -28 lie outside the span from -27 to -1. Both kinds must give an empty text and
// not a neighbour's.
TEST_F(ResourceStringsTest, CategoryIdsMapToTheirRows) {
    kvoc::LoadResourceStrings();
    struct Case {
        int id;
        const wchar_t* name;
    } const cases[] = {
        {-1, L"Nil"},
        {-2, L"Misc"},
        {-11, L"DDE"},
        {-12, L"General"},
        {-14, L"Pattern"},
        {-17, L"Cell"},
        {-27, L"Data Link"},
        {-19, L"Miscellaneous"},
        {-23, L"Attributes"},
        {-25, L"Lines & Arrows"},
        {-18, L""},
        {-24, L""},
        {-26, L""},
        {0, L""},
        {1, L""},
        {-28, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::CategoryIdName(c.id), c.name) << c.id;
}

TEST_F(ResourceStringsTest, ResetEmptiesAndALaterLoadSeesTheHostsChanges) {
    kvoc::LoadResourceStrings();
    kvoc::ResetResourceStrings();
    EXPECT_EQ(kvoc::YesWord(), L"");
    // Empty even though this entry has a fallback: fallbacks are filled in by the load, so before
    // a load or after a reset there is nothing to read.
    EXPECT_EQ(kvoc::PatternCategoryName(), L"");
    // kCount names no entry, and asking for it must still give an empty text.
    EXPECT_EQ(kvoc::ResourceText(ResourceEntry::kCount), L"");

    Host().SetResourceString(kvPropertyExtensionControlsResources, 110, L"Oui");
    kvoc::LoadResourceStrings();
    EXPECT_EQ(kvoc::ResourceStrings::YesText(), L"Oui");
}

} // namespace
