/*
 * Checks that range texts read through ReadSharedRange are shared while a ScopedRangeCache is
 * alive and parsed apart when none is. Sharing is judged by comparing raw pointers, and the number
 * of kept entries by the cache's Size. The later tests put the same questions to a kept range and
 * to one made directly by MakeRangeFromString, which must answer alike even after it is changed in
 * place. Each test runs under the fixture's reference host.
 */
#include "schema/range_cache.h"

#include "ranges/primitive_range.h"
#include "refhost/reference_host.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvoc::ReadSharedRange;
using kvoc::ScopedRangeCache;
using Types = OcPrimitiveType::Types;

// Each entry's name follows from its value, so 2 becomes "E2". Two enumerations made from the same
// values therefore have equal entries, whatever their ids.
OcEnumType MakeEnum(std::vector<int> values, int id) {
    std::vector<std::wstring> names;
    names.reserve(values.size());
    for (int value : values)
        names.push_back(L"E" + std::to_wstring(value));
    OcEnumType enumeration;
    enumeration.Set(values.data(), names.data(), static_cast<int>(values.size()));
    enumeration.SetId(id);
    return enumeration;
}

// Dereferences the range, so a test asserts that it is not null before printing it.
std::wstring Printed(const kvoc::SharedRange& range) {
    std::wstring text;
    range->ToString(text);
    return text;
}

class RangeCacheTest : public ::testing::Test {
protected:
    // A fixture member outlives the locals of the test body, so scopes and ranges are gone before
    // the host is.
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(RangeCacheTest, InsideAScopeEqualKeysShareOneParse) {
    const ScopedRangeCache scope;
    const kvoc::SharedRange first =
        ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[0,10]");
    const kvoc::SharedRange again =
        ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[0,10]");
    const kvoc::SharedRange other =
        ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[0,20]");
    const kvoc::SharedRange real =
        ReadSharedRange(OcPrimitiveType::kOcNumericR8, nullptr, L"[0,10]");
    ASSERT_TRUE(first && other && real);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_NE(first.get(), other.get());
    EXPECT_NE(first.get(), real.get());
    EXPECT_EQ(real->primitiveType(), OcPrimitiveType::kOcNumericR8);
    EXPECT_EQ(Printed(other), L"[0,20]");
    // Four reads leave three entries: integer [0,10], integer [0,20] and real [0,10]. The repeated
    // read adds none.
    EXPECT_EQ(scope.Cache().Size(), 3U);
}

// With no scope alive, two equal reads give two objects that still print the same.
TEST_F(RangeCacheTest, WithoutAScopeEveryReadIsItsOwn) {
    const kvoc::SharedRange first =
        ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[0,10]");
    const kvoc::SharedRange again =
        ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[0,10]");
    ASSERT_TRUE(first && again);
    EXPECT_NE(first.get(), again.get());
    EXPECT_EQ(Printed(first), Printed(again));
}

TEST_F(RangeCacheTest, EnumerationRangesAreSharedOnlyBetweenEqualEntries) {
    const ScopedRangeCache scope;
    OcEnumType a = MakeEnum({1, 2, 3}, 1);
    // The ids are crossed on purpose: this one has a's entries under another id, while
    // otherEntries has a's id but ends in 4. Sharing must follow the entries and not the id.
    OcEnumType sameEntries = MakeEnum({1, 2, 3}, 7);
    OcEnumType otherEntries = MakeEnum({1, 2, 4}, 1);
    const kvoc::SharedRange ofA = ReadSharedRange(OcPrimitiveType::kOcEnumType, &a, L"1,2");
    const kvoc::SharedRange ofSame =
        ReadSharedRange(OcPrimitiveType::kOcEnumType, &sameEntries, L"1,2");
    const kvoc::SharedRange ofOther =
        ReadSharedRange(OcPrimitiveType::kOcEnumType, &otherEntries, L"1,2");
    ASSERT_TRUE(ofA && ofOther);
    EXPECT_EQ(ofA.get(), ofSame.get());
    EXPECT_NE(ofA.get(), ofOther.get());
    // The cached range keeps its own copy: the enumeration it was read for
    // may go.
    a = MakeEnum({9}, 1);
    EXPECT_EQ(ofA->Count(), 2);
    EXPECT_EQ(Printed(ofA), L"1, 2");
    // An enumeration range read without an enumeration gives null and adds no entry, so the count
    // below stays at the two ranges ofA and ofOther.
    EXPECT_EQ(ReadSharedRange(OcPrimitiveType::kOcEnumType, nullptr, L"1,2"), nullptr);
    EXPECT_EQ(scope.Cache().Size(), 2U);
}

TEST_F(RangeCacheTest, ATypeWithoutRangeClassKeepsNothing) {
    const ScopedRangeCache scope;
    EXPECT_EQ(ReadSharedRange(OcPrimitiveType::kOcNoType, nullptr, L"[0,10]"), nullptr);
    EXPECT_EQ(scope.Cache().Size(), 0U);
}

TEST_F(RangeCacheTest, AnInnerScopeUsesTheOuterCacheAndLeavesItOpen) {
    const ScopedRangeCache outer;
    kvoc::SharedRange inside;
    {
        const ScopedRangeCache inner;
        inside = ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[1,2]");
        EXPECT_EQ(&inner.Cache(), &outer.Cache());
    }
    // Read after the inner scope has ended: the same pointer shows that its end neither emptied
    // nor closed the outer cache.
    EXPECT_EQ(ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[1,2]").get(),
              inside.get());
    EXPECT_EQ(outer.Cache().Size(), 1U);
}

TEST_F(RangeCacheTest, MembershipIsAnsweredForKeptAndOtherRangesAlike) {
    const ScopedRangeCache scope;
    const kvoc::SharedRange kept =
        ReadSharedRange(OcPrimitiveType::kOcNumericI4, nullptr, L"[0,10]");
    ASSERT_TRUE(kept);
    // The second round repeats both questions, so a remembered answer is held against the first
    // one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(kvoc::RangeHolds(*kept, L"5"));
        EXPECT_FALSE(kvoc::RangeHolds(*kept, L"11"));
    }
    // Past the texts a range remembers, it is still asked: the same text
    // twice running, and texts in and out of it in turn.
    for (int value = 0; value < 200; ++value) {
        EXPECT_EQ(kvoc::RangeHolds(*kept, std::to_wstring(value)), value <= 10) << value;
        EXPECT_EQ(kvoc::RangeHolds(*kept, std::to_wstring(value)), value <= 10) << value;
        // Goes back to texts asked before: value 25 asks for 5, which is inside, and value 35 asks
        // for 15, which is not.
        EXPECT_EQ(kvoc::RangeHolds(*kept, std::to_wstring(value % 20)), value % 20 <= 10) << value;
    }
    const std::unique_ptr<OcPrimitiveRange> own(
        OcPrimitiveRange::MakeRangeFromString(OcPrimitiveType::kOcNumericI4, nullptr, L"[20,30]"));
    EXPECT_TRUE(kvoc::RangeHolds(*own, L"25"));
    EXPECT_FALSE(kvoc::RangeHolds(*own, L"5"));
    // "5" was refused just above. Once the range is widened in place it must be accepted, so an
    // answer given before the change may not be reused.
    own->Entire();
    EXPECT_TRUE(kvoc::RangeHolds(*own, L"5"));
}

TEST_F(RangeCacheTest, APrintedFormIsTheRangesOwnForKeptAndOtherRangesAlike) {
    const ScopedRangeCache scope;
    const kvoc::SharedRange kept =
        ReadSharedRange(OcPrimitiveType::kOcNumericR8, nullptr, L"[ 0 , 1.50 ]");
    ASSERT_TRUE(kept);
    std::wstring expected;
    kept->ToString(expected);
    for (int round = 0; round < 2; ++round) {
        // Text already in the string must be replaced, not appended to.
        std::wstring text = L"left over";
        kvoc::PrintRange(*kept, text);
        EXPECT_EQ(text, expected);
    }
    const std::unique_ptr<OcPrimitiveRange> own(
        OcPrimitiveRange::MakeRangeFromString(OcPrimitiveType::kOcNumericI4, nullptr, L"[1,2]"));
    std::wstring text;
    kvoc::PrintRange(*own, text);
    EXPECT_EQ(text, L"[1,2]");
    // The range was printed as [1,2] a moment ago; after the change the new form must come out.
    own->Entire();
    kvoc::PrintRange(*own, text);
    EXPECT_EQ(text, L"--");
}

} // namespace
