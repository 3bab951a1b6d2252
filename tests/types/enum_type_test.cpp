/*
 * Exercises OcEnumType as callers use it: through its text conversions, lookups, entry access,
 * copying and comparisons. MakeEnum builds an enumeration from a list of Entry and EntriesOf reads
 * one back, so most of the tests can compare whole lists instead of single fields. The fixture
 * installs the reference host around each test, since ordering by identifier goes through the
 * host's comparison. Output variables often start with a marker such as "stale", 77 or "kept",
 * which shows whether a call wrote to them or left them alone.
 */
#include "types/enum_type.h"

#include "refhost/reference_host.h"
#include "tests/types/variant_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kvoc::test::VariantGuard;

struct Entry {
    std::int32_t value;
    std::wstring identifier;
};

// Splits the entries into the two parallel arrays Set takes, where index i of both makes one
// entry. An empty list reaches Set with a count of 0, and its data pointers may then be null, so
// Set must not refuse null pointers for that count.
OcEnumType MakeEnum(const std::vector<Entry>& entries, std::int32_t id = 0) {
    std::vector<std::int32_t> values;
    std::vector<std::wstring> identifiers;
    for (const Entry& entry : entries) {
        values.push_back(entry.value);
        identifiers.push_back(entry.identifier);
    }
    OcEnumType enumeration;
    enumeration.Set(values.data(), identifiers.data(), static_cast<int>(entries.size()));
    enumeration.SetId(id);
    return enumeration;
}

// Reads the entries back in index order, so comparing two results checks order and duplicates as
// well as content.
std::vector<Entry> EntriesOf(const OcEnumType& enumeration) {
    std::vector<Entry> entries;
    for (int i = 0; i < enumeration.GetCount(); ++i) {
        // Given definite values because GetAt leaves its outputs untouched for an index it does
        // not accept.
        Entry entry{0, L""};
        enumeration.GetAt(i, entry.value, entry.identifier);
        entries.push_back(entry);
    }
    return entries;
}

// Lets vectors of Entry be compared in EXPECT_EQ; it must stay in Entry's own namespace, where
// argument-dependent lookup finds it. The identifiers are compared exactly, letter case included.
bool operator==(const Entry& a, const Entry& b) {
    return a.value == b.value && a.identifier == b.identifier;
}

class EnumTypeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the host is installed before the body runs
    // and goes when the fixture is destroyed.
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(EnumTypeTest, Identity) {
    OcEnumType enumeration;
    EXPECT_EQ(enumeration.Name(), L"OcEnumType");
    EXPECT_EQ(enumeration.Type(), OcPrimitiveType::kOcEnumType);
    EXPECT_FALSE(enumeration.IsUnitsAware());
    EXPECT_EQ(enumeration.GetCount(), 0);
    EXPECT_EQ(enumeration.GetId(), 0);
    // Every enumeration reports the one shared name.
    EXPECT_EQ(&enumeration.Name(), &MakeEnum({{1, L"a"}}).Name());
}

// Two conditions must hold for a text: the type is VT_I4 and the number is an entry's value. So
// VT_I4 with 3 gives an empty text because no entry has it, and VT_I2 with 2 gives one although 2
// is an entry.
TEST_F(EnumTypeTest, ToStringWritesOnlyEntryValues) {
    const OcEnumType enumeration = MakeEnum({{1, L"one"}, {2, L"two"}, {-7, L"minus"}});
    struct Case {
        VARTYPE vt;
        std::int32_t number;
        const wchar_t* expected;
    } cases[] = {
        {VT_I4, 2, L"2"}, {VT_I4, 1, L"1"}, {VT_I4, -7, L"-7"}, {VT_I4, 3, L""},  {VT_I4, 0, L""},
        {VT_I2, 2, L""},  {VT_R8, 2, L""},  {VT_EMPTY, 1, L""}, {VT_UI4, 2, L""}, {VT_BOOL, 1, L""},
    };
    for (const Case& c : cases) {
        VARIANT value;
        VariantInit(&value);
        value.vt = c.vt;
        // The members of a VARIANT share storage, so a double has to be written through dblVal,
        // while lVal serves the rest. The VT_UI4 case thus holds the same bits as the accepted
        // VT_I4 case with 2, and only vt tells them apart.
        if (c.vt == VT_R8)
            value.dblVal = c.number;
        else
            value.lVal = c.number;
        std::wstring text = L"stale";
        enumeration.ToString(&value, text);
        EXPECT_EQ(text, c.expected) << "vt " << c.vt << " number " << c.number;
    }
    // A null value must still replace the old text with an empty one.
    std::wstring text = L"stale";
    enumeration.ToString(nullptr, text);
    EXPECT_EQ(text, L"");
}

// The leading integer is read first and then has to be an entry's value. "-3.9" stops at the point
// and reads -3, which is an entry; "1 2" reads 1, which withZero lacks. Text without digits reads
// 0, so "abc" is refused by withoutZero but accepted by withZero.
TEST_F(EnumTypeTest, FromStringReadsADecimalIntegerOfAnEntry) {
    const OcEnumType withoutZero = MakeEnum({{1, L"one"}, {2, L"two"}, {-3, L"neg"}});
    const OcEnumType withZero = MakeEnum({{0, L"zero"}, {12, L"twelve"}});
    struct Case {
        const OcEnumType* enumeration;
        const wchar_t* text;
        bool accepted;
        std::int32_t number;
    } cases[] = {
        {&withoutZero, L"2", true, 2},
        {&withoutZero, L"2abc", true, 2},
        {&withoutZero, L" \t+1", true, 1},
        {&withoutZero, L"-3", true, -3},
        {&withoutZero, L"-3.9", true, -3},
        {&withoutZero, L"3", false, 0},
        {&withoutZero, L"abc", false, 0},
        {&withoutZero, L"", false, 0},
        {&withoutZero, L"two", false, 0}, // identifiers are not looked up
        {&withoutZero, L"0x2", false, 0}, // no hexadecimal form: reads 0
        {&withoutZero, L"99999999999", false, 0},
        {&withZero, L"abc", true, 0}, // no digits read as 0
        {&withZero, L"", true, 0},
        {&withZero, L"zero", true, 0},
        {&withZero, L"twelve", true, 0}, // identifiers read as the number 0
        {&withZero, L"12 monkeys", true, 12},
        {&withZero, L"0012", true, 12},
        {&withZero, L"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // A new guard for each case starts as VT_EMPTY, so a number from the case before cannot
        // pass for this one's result.
        VariantGuard value;
        c.enumeration->FromString(c.text, value.get());
        if (!c.accepted) {
            EXPECT_EQ(value->vt, VT_EMPTY) << "text '" << testing::PrintToString(c.text) << "'";
            continue;
        }
        // lVal means something only once the type is VT_I4, hence the assertion that ends the test
        // before the read.
        ASSERT_EQ(value->vt, VT_I4) << "text " << testing::PrintToString(c.text);
        EXPECT_EQ(value->lVal, c.number) << "text " << testing::PrintToString(c.text);
    }
}

// The entries include both ends of the 32-bit range. INT32_MIN is written as "-2147483648", whose
// digits without the sign do not fit in the type, so a reader that negates at the end in 32 bits
// would fail here.
TEST_F(EnumTypeTest, ValueTextsRoundTrip) {
    const OcEnumType enumeration =
        MakeEnum({{INT32_MIN, L"min"}, {-1, L"m"}, {0, L"z"}, {5, L"p"}, {INT32_MAX, L"max"}});
    for (const Entry& entry : EntriesOf(enumeration)) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = entry.value;
        std::wstring text;
        enumeration.ToString(&value, text);
        VariantGuard back;
        enumeration.FromString(text, back.get());
        ASSERT_EQ(back->vt, VT_I4) << "value " << entry.value;
        EXPECT_EQ(back->lVal, entry.value) << "text " << testing::PrintToString(text);
    }
}

// Very long, non-ASCII and oddly signed texts must end in a plain acceptance or refusal, with
// VT_EMPTY standing for refusal.
TEST_F(EnumTypeTest, MalformedTextsAreRefusedWithoutHarm) {
    const OcEnumType enumeration = MakeEnum({{1, L"one"}, {7, L"seven"}});
    // Two literals are split on purpose: joined, the 7 would become part of the hexadecimal escape
    // before it, and the 1 part of the octal one. The text with the embedded null is given its
    // length of 3, as the constructor would otherwise stop at the null.
    const std::wstring texts[] = {
        std::wstring(100000, L'9'),
        std::wstring(100000, L' ') + L"7",
        std::wstring(L"\x01\x02\x1f"
                     L"7"),
        std::wstring(L"7\0"
                     L"1",
                     3),
        L"\u00e9\u4e2d\U0001F600",
        L"\uFF17", // a fullwidth digit is not a digit here
        L"--7",
        L"+-7",
    };
    // Runs parallel to texts by index, so a text added above needs its answer at the same place
    // here. Case 3 is accepted because reading ends at the null character: 7 is an entry, while 71
    // would not be.
    const bool accepted[] = {false, true, false, true, false, false, false, false};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        VariantGuard value;
        enumeration.FromString(texts[i], value.get());
        EXPECT_EQ(value->vt, accepted[i] ? VT_I4 : VT_EMPTY) << "case " << i;
    }
}

// Values and identifiers may both repeat, and the earliest entry wins: "Red" gives 10 rather than
// 30, and 10 gives "Red" rather than "Crimson". Identifiers must match in letter case and in
// trailing spaces.
TEST_F(EnumTypeTest, LookupsFindTheFirstMatchExactly) {
    const OcEnumType enumeration =
        MakeEnum({{10, L"Red"}, {20, L"Green"}, {10, L"Crimson"}, {30, L"Red"}});
    EXPECT_TRUE(enumeration.IsInteger(10));
    EXPECT_TRUE(enumeration.IsInteger(30));
    EXPECT_FALSE(enumeration.IsInteger(0));
    EXPECT_TRUE(enumeration.IsIdentifier(L"Red"));
    EXPECT_TRUE(enumeration.IsIdentifier(L"Crimson"));
    EXPECT_FALSE(enumeration.IsIdentifier(L"red"));
    EXPECT_FALSE(enumeration.IsIdentifier(L"Red "));
    EXPECT_FALSE(enumeration.IsIdentifier(L""));
    EXPECT_EQ(enumeration.GetInteger(L"Red"), 10);
    EXPECT_EQ(enumeration.GetInteger(L"Crimson"), 10);
    // The number is spelled out here and named on the next line, so together the two checks pin
    // the value of kNoInteger.
    EXPECT_EQ(enumeration.GetInteger(L"RED"), -999999999);
    EXPECT_EQ(enumeration.GetInteger(L"Blue"), OcEnumType::kNoInteger);
    EXPECT_EQ(enumeration.GetIdentifier(10), L"Red");
    EXPECT_EQ(enumeration.GetIdentifier(30), L"Red");
    EXPECT_EQ(enumeration.GetIdentifier(40), L"");

    // With no entries, even 0 and the empty identifier are not found, though both are what
    // default-constructed variables hold.
    const OcEnumType empty;
    EXPECT_FALSE(empty.IsInteger(0));
    EXPECT_FALSE(empty.IsIdentifier(L""));
    EXPECT_EQ(empty.GetInteger(L""), OcEnumType::kNoInteger);
    EXPECT_EQ(empty.GetIdentifier(0), L"");
}

// With two entries the valid indexes are 0 and 1, so 2 is the first one past the end. Callers get
// no sign of a bad index other than their unchanged variables.
TEST_F(EnumTypeTest, GetAtOutsideTheEntriesLeavesOutputsAlone) {
    const OcEnumType enumeration = MakeEnum({{4, L"four"}, {5, L"five"}});
    for (int index : {-1, 2, 1000, INT32_MIN}) {
        std::int32_t value = 77;
        std::wstring identifier = L"kept";
        enumeration.GetAt(index, value, identifier);
        EXPECT_EQ(value, 77) << "index " << index;
        EXPECT_EQ(identifier, L"kept") << "index " << index;
    }
    std::int32_t value = 0;
    std::wstring identifier;
    enumeration.GetAt(1, value, identifier);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(identifier, L"five");
}

TEST_F(EnumTypeTest, SetReplacesEntriesAndKeepsTheId) {
    OcEnumType enumeration = MakeEnum({{1, L"a"}, {2, L"b"}}, 42);
    const std::int32_t values[] = {9, 8, 7};
    const std::wstring identifiers[] = {L"x", L"y", L"z"};
    // The arrays hold three elements but the count is 2, so the third must not be taken.
    enumeration.Set(values, identifiers, 2);
    EXPECT_EQ(EntriesOf(enumeration), (std::vector<Entry>{{9, L"x"}, {8, L"y"}}));
    EXPECT_EQ(enumeration.GetId(), 42);

    enumeration.Set(values, identifiers, 0);
    EXPECT_EQ(enumeration.GetCount(), 0);
    EXPECT_EQ(enumeration.GetId(), 42);

    // Filled again first, so that the emptying by the next call can be seen. A negative count acts
    // like 0, and the null pointers are then no error.
    enumeration.Set(values, identifiers, 3);
    enumeration.Set(nullptr, nullptr, -5);
    EXPECT_EQ(enumeration.GetCount(), 0);
    EXPECT_EQ(enumeration.GetId(), 42);

    // Null for either array is refused as soon as the count is positive, and the refusal must come
    // before any entry is dropped.
    enumeration.Set(values, identifiers, 3);
    EXPECT_THROW(enumeration.Set(nullptr, identifiers, 1), std::invalid_argument);
    EXPECT_THROW(enumeration.Set(values, nullptr, 1), std::invalid_argument);
    EXPECT_EQ(enumeration.GetCount(), 3) << "a refused Set keeps the entries";
}

TEST_F(EnumTypeTest, CopiesAreIndependentAndCarryTheId) {
    const OcEnumType original = MakeEnum({{1, L"one"}, {2, L"two"}}, 17);
    OcEnumType copy(original);
    EXPECT_EQ(EntriesOf(copy), EntriesOf(original));
    EXPECT_EQ(copy.GetId(), 17);

    OcEnumType assigned = MakeEnum({{5, L"five"}}, 3);
    assigned = original;
    EXPECT_EQ(EntriesOf(assigned), EntriesOf(original));
    EXPECT_EQ(assigned.GetId(), 17);

    // Changing the copy must not reach the original, neither its entries nor its id.
    const std::int32_t values[] = {100};
    const std::wstring identifiers[] = {L"hundred"};
    copy.Set(values, identifiers, 1);
    copy.SetId(1);
    EXPECT_EQ(EntriesOf(original), (std::vector<Entry>{{1, L"one"}, {2, L"two"}}));
    EXPECT_EQ(original.GetId(), 17);

    // Assigning an object to itself must keep its entries, which an assignment that clears the
    // target before copying would lose.
    OcEnumType& self = assigned;
    assigned = self;
    EXPECT_EQ(EntriesOf(assigned), EntriesOf(original));

    // Through the base, as the value-type interface hands it around.
    std::unique_ptr<OcPrimitiveType> base = std::make_unique<OcEnumType>(original);
    std::wstring text;
    VARIANT two;
    VariantInit(&two);
    two.vt = VT_I4;
    two.lVal = 2;
    // The call goes through the base class and must still reach the enumeration's own conversion,
    // which writes 2 because it is an entry's value.
    base->ToString(&two, text);
    EXPECT_EQ(text, L"2");
}

// The reverse direction of the test above: here the source changes, and both a copy-constructed
// and an assigned object must keep what they had.
TEST_F(EnumTypeTest, ChangingTheSourceOfCopiesLeavesThemAlone) {
    OcEnumType original = MakeEnum({{1, L"one"}, {2, L"two"}}, 17);
    const OcEnumType copy(original);
    OcEnumType assigned;
    assigned = original;

    const std::int32_t values[] = {100};
    const std::wstring identifiers[] = {L"hundred"};
    original.Set(values, identifiers, 1);
    original.SetId(1);
    EXPECT_EQ(EntriesOf(original), (std::vector<Entry>{{100, L"hundred"}}));
    const OcEnumType* const copies[] = {&copy, &assigned};
    for (const OcEnumType* kept : copies) {
        EXPECT_EQ(EntriesOf(*kept), (std::vector<Entry>{{1, L"one"}, {2, L"two"}}));
        EXPECT_EQ(kept->GetId(), 17);
        EXPECT_EQ(kept->GetInteger(L"two"), 2);
        EXPECT_FALSE(kept->IsInteger(100));
    }

    // Emptying is checked apart from replacing, since an implementation that shares entries
    // between copies could clear them in place.
    original.Set(values, identifiers, 0);
    EXPECT_EQ(original.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 2) << "emptying the source keeps the copy's entries";
    // A refused Set on one copy must disturb neither that copy nor the other.
    EXPECT_THROW(assigned.Set(nullptr, identifiers, 1), std::invalid_argument);
    EXPECT_EQ(EntriesOf(assigned), EntriesOf(copy)) << "a refused Set keeps the shared entries";
}

// Equality looks at the values and identifiers in sequence: the same two entries in another order
// are unequal, as are "two" and "Two". The differing ids 1 and 2 play no part.
TEST_F(EnumTypeTest, EqualityComparesEntriesExactlyAndIgnoresTheId) {
    const OcEnumType a = MakeEnum({{1, L"one"}, {2, L"two"}}, 1);
    EXPECT_TRUE(a == MakeEnum({{1, L"one"}, {2, L"two"}}, 2));
    EXPECT_FALSE(a != MakeEnum({{1, L"one"}, {2, L"two"}}, 2));
    EXPECT_TRUE(a != MakeEnum({{1, L"one"}, {2, L"Two"}}));
    EXPECT_TRUE(a != MakeEnum({{2, L"two"}, {1, L"one"}}));
    EXPECT_TRUE(a != MakeEnum({{1, L"one"}}));
    EXPECT_TRUE(OcEnumType() == OcEnumType());
    EXPECT_TRUE(OcEnumType() == MakeEnum({}, 9));
}

TEST_F(EnumTypeTest, OrderingFollowsCountThenValuesThenHostIdentifierOrder) {
    // Both directions are stated for each pair because neither may hold even for unequal sides, as
    // with "Alpha" and "alpha".
    struct Case {
        const char* label;
        std::vector<Entry> left;
        std::vector<Entry> right;
        bool less;    // left < right
        bool greater; // right < left
    } cases[] = {
        {"fewer entries first, whatever the values",
         {{100, L"z"}, {200, L"z"}},
         {{1, L"a"}, {2, L"a"}, {3, L"a"}},
         true,
         false},
        {"empty before one entry", {}, {{0, L""}}, true, false},
        {"both empty", {}, {}, false, false},
        {"first differing value decides",
         {{1, L"z"}, {5, L"z"}},
         {{1, L"a"}, {6, L"a"}},
         true,
         false},
        {"negative values", {{-5, L"a"}}, {{-4, L"a"}}, true, false},
        {"equal values, last identifier decides",
         {{1, L"a"}, {2, L"alpha"}},
         {{1, L"a"}, {2, L"beta"}},
         true,
         false},
        {"identifiers in other letter case are not ordered",
         {{1, L"Alpha"}},
         {{1, L"alpha"}},
         false,
         false},
        {"equal", {{1, L"a"}, {2, L"b"}}, {{1, L"a"}, {2, L"b"}}, false, false},
    };
    for (const Case& c : cases) {
        const OcEnumType left = MakeEnum(c.left);
        const OcEnumType right = MakeEnum(c.right);
        // Taken from the operator itself, so the checks below require <= to be true exactly when
        // the left side is less or equal in that sense, and >= likewise.
        const bool equal = left == right;
        EXPECT_EQ(left < right, c.less) << c.label;
        EXPECT_EQ(right < left, c.greater) << c.label;
        EXPECT_EQ(left > right, c.greater) << c.label;
        EXPECT_EQ(left <= right, c.less || equal) << c.label;
        EXPECT_EQ(left >= right, c.greater || equal) << c.label;
    }
    // Case-only differences: the host comparison ignores case, equality does
    // not, so the two are neither equal nor ordered.
    const OcEnumType upper = MakeEnum({{1, L"Alpha"}});
    const OcEnumType lower = MakeEnum({{1, L"alpha"}});
    // Since neither <= nor >= holds for this pair, code must not take "not less" to mean "greater
    // or equal".
    EXPECT_FALSE(upper == lower);
    EXPECT_FALSE(upper <= lower);
    EXPECT_FALSE(upper >= lower);
}

} // namespace
