/*
 * Checks the type catalogue against a table written by hand and against the factories that make
 * types, ranges and default texts. The main test walks the numbers -1 to 23, which takes in the
 * assigned numbers, the gap among them and values just outside. For each number every source must
 * agree: either all give a result or none does. The fixture keeps a reference host installed,
 * loads the resource strings and fills the enumeration that an enumerated range cannot be made
 * without.
 */
#include "catalog/type_catalog.h"

#include "host/resource_strings.h"
#include "platform/ole_handles.h"
#include "ranges/name_set_ranges.h"
#include "ranges/primitive_range.h"
#include "refhost/reference_host.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using Types = OcPrimitiveType::Types;

// What the catalogue must say of each assigned number, written out here
// rather than taken from the code: the VARIANT form and the kinds.
struct Expected {
    int number;
    VARTYPE form;
    bool nameSet;
    bool enumerated;
};

// Rows stand in rising number order because the first test compares them with the catalogue index
// by index. There is no row for 18, so the catalogue must have no entry for it and the factories
// must refuse it.
constexpr Expected kExpected[] = {
    {1, VT_R8, false, false},
    {2, VT_I4, false, false},
    {3, VT_ARRAY | VT_R8, false, false},
    {4, VT_BOOL, false, false},
    {5, VT_BSTR, true, false},
    {6, VT_R8, false, false},
    {7, VT_R8, false, false},
    {8, VT_R8, false, false},
    {9, VT_R8, false, false},
    {10, VT_BSTR, true, false},
    {11, VT_BSTR, true, false},
    {12, VT_BSTR, true, false},
    {13, VT_BSTR, true, false},
    {14, VT_I4, false, false},
    {15, VT_I4, false, true},
    {16, VT_I4, false, false},
    {17, VT_BSTR, true, false},
    {19, VT_BSTR, true, false},
    {20, VT_BSTR, false, false},
    {21, VT_DISPATCH, false, false},
};

// Null means the number is not assigned. In the range the main test walks, that is the answer for
// -1, 0, 18, 22 and 23.
const Expected* ExpectedFor(int number) {
    for (const Expected& expected : kExpected) {
        if (expected.number == number)
            return &expected;
    }
    return nullptr;
}

class TypeCatalog : public testing::Test {
protected:
    // Runs after the members are constructed, so the host is already installed when the strings
    // are loaded. TearDown in turn resets the strings before the host goes away.
    void SetUp() override {
        kvoc::LoadResourceStrings();
        const std::int32_t values[] = {4};
        const std::wstring names[] = {L"four"};
        enumeration_.Set(values, names, 1);
    }
    void TearDown() override { kvoc::ResetResourceStrings(); }

    std::wstring Default(Types type) {
        // Starts with text no type would give, so that a call leaving the output alone is noticed:
        // an unassigned number must give empty text, not "stale".
        std::wstring out = L"stale";
        OcPrimitiveType::MakeDefaultDefault(type, &enumeration_, out);
        return out;
    }

    kvoc::refhost::ScopedReferenceHost host_;
    OcEnumType enumeration_;
};

TEST_F(TypeCatalog, RowsAreTheTwentyTypesInNumberOrder) {
    const auto rows = kvoc::TypeCatalog();
    ASSERT_EQ(rows.size(), std::size(kExpected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].number, kExpected[i].number) << i;
        // Compares addresses: the lookup must hand out the row of the table itself, not an equal
        // copy.
        EXPECT_EQ(&rows[i], kvoc::FindTypeEntry(rows[i].number)) << i;
    }
}

TEST_F(TypeCatalog, EveryNumberAgreesWithTheFactories) {
    for (int number = -1; number <= 23; ++number) {
        const auto type = static_cast<Types>(number);
        const kvoc::TypeEntry* entry = kvoc::FindTypeEntry(type);
        const Expected* expected = ExpectedFor(number);
        const std::unique_ptr<OcPrimitiveType> made(OcPrimitiveType::MakeType(type));
        const std::unique_ptr<OcPrimitiveRange> range(
            OcPrimitiveRange::MakeRange(type, &enumeration_));
        const std::wstring defaultText = Default(type);
        // Must come back empty for an unassigned number, so a refusal has to clear the output as
        // well as answer false.
        std::wstring normalized = L"stale";
        const bool normalizes =
            OcPrimitiveType::NormalizeValue(type, &enumeration_, defaultText, normalized);

        // Has to end the test on a mismatch, because the lines below read through both pointers
        // once entry is known to be non-null.
        ASSERT_EQ(entry != nullptr, expected != nullptr) << number;
        if (entry == nullptr) {
            EXPECT_EQ(made, nullptr) << number;
            EXPECT_EQ(range, nullptr) << number;
            EXPECT_EQ(defaultText, L"") << number;
            EXPECT_FALSE(normalizes) << number;
            EXPECT_EQ(normalized, L"") << number;
            continue;
        }
        EXPECT_EQ(entry->number, type) << number;
        EXPECT_EQ(entry->form, expected->form) << number;
        EXPECT_EQ(entry->Is(kvoc::kNameSetKind), expected->nameSet) << number;
        EXPECT_EQ(entry->Is(kvoc::kEnumeratedKind), expected->enumerated) << number;

        // The type: its class answers the row's number and is the row's name.
        ASSERT_NE(made, nullptr) << number;
        EXPECT_EQ(made->Type(), type) << number;
        // Compares addresses again: the type and its row must share one name string, so the two
        // cannot drift apart.
        EXPECT_EQ(&made->Name(), &entry->name()) << number;
        EXPECT_EQ(OcPrimitiveType::FindType(entry->name()), type) << number;
        EXPECT_EQ(kvoc::FindTypeEntry(std::wstring_view(entry->name())), entry) << number;

        // The range: entire, of the same number, of the name-set kind when the
        // row says so; an enumerated range needs the enumeration.
        ASSERT_NE(range, nullptr) << number;
        EXPECT_EQ(range->primitiveType(), type) << number;
        EXPECT_TRUE(range->IsEntire()) << number;
        EXPECT_EQ(dynamic_cast<OcSymbolTableNameRange*>(range.get()) != nullptr, expected->nameSet)
            << number;
        // Without an enumeration only the enumerated type may fail. For 15 the range is null and
        // enumerated is true, for 2 both sides are false. The temporary owner frees the ranges
        // that do get made.
        EXPECT_EQ(std::unique_ptr<OcPrimitiveRange>(OcPrimitiveRange::MakeRange(type, nullptr)) ==
                      nullptr,
                  expected->enumerated)
            << number;

        // The default: the row's text, a value of the type in the row's form.
        EXPECT_EQ(defaultText, entry->defaultText(&enumeration_)) << number;
        EXPECT_TRUE(normalizes) << number << L" " << defaultText;
        // Reads the default text back through a type made by the row itself, which ties the row's
        // text, maker and VARIANT form together.
        const std::unique_ptr<OcPrimitiveType> reader(entry->makeType(&enumeration_));
        kvoc::UniqueVariant value;
        reader->FromString(defaultText, value.out());
        EXPECT_EQ(value->vt, expected->form) << number;
    }
}

TEST_F(TypeCatalog, NamesAreFoundExactly) {
    EXPECT_EQ(kvoc::FindTypeEntry(std::wstring_view(L"OcLayer")),
              kvoc::FindTypeEntry(OcPrimitiveType::kOcLayer));
    // Near misses of a real name: wrong letter case, a trailing space and a bare prefix must find
    // nothing.
    for (const wchar_t* name : {L"", L"oclayer", L"OcLayer ", L"OcSymbolTableName", L"Oc"})
        EXPECT_EQ(kvoc::FindTypeEntry(std::wstring_view(name)), nullptr) << name;
}

} // namespace
