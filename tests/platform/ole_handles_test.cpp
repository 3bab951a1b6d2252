/*
 * Follows ownership through UniqueVariant and UniqueBstr: scope exit, reset, move and release. For
 * variants the evidence is the count of a CountingObject, which starts at 1 for the test itself,
 * so 2 means that one variant holds it and 1 that nobody else does. A BSTR has no such count, so
 * those tests check the contents and the emptied source, and rely on LeakSanitizer for the
 * freeing.
 */
#include "platform/ole_handles.h"

#include "counting_object.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using kvoc::UniqueBstr;
using kvoc::UniqueVariant;
using kvoc::test::CountingObject;

// A VT_DISPATCH variant holding one reference to object.
void HoldReference(VARIANT& value, CountingObject& object) {
    // The variant needs a reference of its own, because clearing a VT_DISPATCH variant calls
    // Release once.
    object.AddRef();
    value.vt = VT_DISPATCH;
    value.pdispVal = &object;
}

TEST(UniqueVariantTest, ReleasesOnScopeExitResetAndMoveAssignment) {
    CountingObject first;
    CountingObject second;
    {
        UniqueVariant held;
        HoldReference(*held.out(), first);
        EXPECT_EQ(first.references, 2u);
        UniqueVariant other;
        HoldReference(other.get(), second);
        held = std::move(other); // drops first, takes second
        EXPECT_EQ(first.references, 1u);
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
        EXPECT_EQ(other->vt, VT_EMPTY);
        // Still 2: a move hands the reference over without AddRef or Release.
        EXPECT_EQ(second.references, 2u);
        UniqueVariant moved(std::move(held));
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
        EXPECT_EQ(held->vt, VT_EMPTY);
        EXPECT_EQ(moved->pdispVal, &second);
        moved.reset();
        EXPECT_EQ(moved->vt, VT_EMPTY);
        EXPECT_EQ(second.references, 1u);
        // Filled again after the reset, so that the end of the scope has a reference to drop,
        // taking the count from 2 back to 1.
        HoldReference(*moved.out(), second);
    }
    EXPECT_EQ(second.references, 1u);
}

TEST(UniqueVariantTest, ReleaseHandsOwnershipToTheCaller) {
    CountingObject object;
    VARIANT taken;
    {
        UniqueVariant held;
        HoldReference(held.get(), object);
        taken = held.release();
        EXPECT_EQ(held->vt, VT_EMPTY);
    }
    // The holder is gone but its reference lives on in taken, which now has to be cleared by hand.
    EXPECT_EQ(object.references, 2u);
    EXPECT_EQ(VariantClear(&taken), S_OK);
    EXPECT_EQ(object.references, 1u);
}

// LeakSanitizer reports any string these paths fail to free.
TEST(UniqueBstrTest, FreesOnScopeExitResetMoveAndOut) {
    UniqueBstr held(kvoc::NewBstr(L"first"));
    ASSERT_TRUE(held);
    EXPECT_EQ(held.view(), L"first");
    // The explicit length of 3 keeps the null inside the text; a BSTR stores its length, so view()
    // must not stop at the null.
    held.reset(kvoc::NewBstr(std::wstring_view(L"a\0b", 3)));
    EXPECT_EQ(held.view().size(), 3u);
    UniqueBstr other(kvoc::NewBstr(L"other"));
    held = std::move(other);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
    EXPECT_FALSE(other);
    EXPECT_EQ(held.view(), L"other");
    *held.out() = kvoc::NewBstr(L"filled");
    EXPECT_EQ(held.view(), L"filled");
    UniqueBstr moved(std::move(held));
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
    EXPECT_FALSE(held);
    EXPECT_TRUE(held.view().empty());
    EXPECT_EQ(moved.view(), L"filled");
}

TEST(UniqueBstrTest, ReleaseHandsOwnershipToTheCaller) {
    BSTR taken = nullptr;
    {
        UniqueBstr held(kvoc::NewBstr(L"kept"));
        taken = held.release();
        EXPECT_FALSE(held);
    }
    // Readable after the holder's end, because release() left the freeing to the caller.
    EXPECT_EQ(kvoc::BstrText(taken), L"kept");
    SysFreeString(taken);
}

} // namespace
