/*
 * Pins down how BSTR strings behave: allocation, length, copying, viewing, replacing and freeing.
 * The rule behind most tests is that a BSTR carries its own length, so null characters inside it
 * count, while a terminator still follows the last character. Null and the empty string are kept
 * apart where strings are made or copied, though both have length zero. Each string allocated here
 * is freed by the test, directly or by the reallocating call that replaces it.
 */
#include "platform/oleauto.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Builds from the stored length, so embedded nulls reach the comparison.
std::wstring Contents(BSTR text) {
    return std::wstring(text, SysStringLen(text));
}

// The source has no length of its own, so the copy ends at its first null: "layer" gives 5
// characters, and "hidden" is lost.
TEST(BstrTest, AllocStringCopiesUpToTheNull) {
    const wchar_t source[] = L"layer\0hidden";
    BSTR text = SysAllocString(source);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text, source);
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(SysStringByteLen(text), 5u * sizeof(OLECHAR));
    EXPECT_EQ(Contents(text), L"layer");
    EXPECT_EQ(text[5], L'\0');
    SysFreeString(text);
}

// With an explicit length the nulls are ordinary characters, and all five of a, null, b, null, c
// are kept.
TEST(BstrTest, AllocStringLenKeepsEmbeddedNulls) {
    const wchar_t source[] = L"a\0b\0c";
    BSTR text = SysAllocStringLen(source, 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(Contents(text), std::wstring(source, 5));
    EXPECT_EQ(text[5], L'\0') << "a BSTR is null-terminated beyond its length";
    SysFreeString(text);
}

TEST(BstrTest, CopyKeepsNullsAndANullString) {
    const wchar_t source[] = L"a\0b";
    BSTR original = SysAllocStringLen(source, 3);
    ASSERT_NE(original, nullptr);
    BSTR copy = nullptr;
    ASSERT_TRUE(kvoc::CopyBstr(original, copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(Contents(copy), std::wstring(source, 3));
    SysFreeString(copy);
    SysFreeString(original);

    copy = original; // stale, so that the null result shows
    // The target still holds a freed pointer here, so the call may only overwrite it, not free it.
    EXPECT_TRUE(kvoc::CopyBstr(nullptr, copy));
    EXPECT_EQ(copy, nullptr) << "a null string copies as null, not as an empty one";
}

TEST(BstrTest, NewFromATextKeepsNulls) {
    // The explicit 3 is needed: built from the literal alone, the string would end after "a".
    const std::wstring source(L"a\0b", 3);
    BSTR text = kvoc::NewBstr(source);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Contents(text), source);
    SysFreeString(text);
}

TEST(BstrTest, TextViewsEveryCharacterAndNullAsEmpty) {
    const wchar_t source[] = L"a\0b";
    BSTR text = SysAllocStringLen(source, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(kvoc::BstrText(text), std::wstring_view(source, 3));
    // Since the view shares the BSTR's memory, it must not be used after the string is freed.
    EXPECT_EQ(kvoc::BstrText(text).data(), text) << "a view, not a copy";
    SysFreeString(text);
    EXPECT_TRUE(kvoc::BstrText(nullptr).empty());
}

TEST(BstrTest, AllocStringLenWithoutTextIsZeroFilled) {
    // A null source with a length asks for a buffer to be filled in later.
    BSTR text = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(Contents(text), std::wstring(4, L'\0'));
    SysFreeString(text);
}

TEST(BstrTest, EmptyAndNullStrings) {
    BSTR empty = SysAllocString(L"");
    ASSERT_NE(empty, nullptr) << "the empty string is a string, not null";
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], L'\0');
    SysFreeString(empty);

    // Null is accepted throughout: it allocates to null, measures zero and is freed without
    // effect.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(BstrTest, ImpossibleLengthGivesNull) {
    EXPECT_EQ(SysAllocStringLen(nullptr, UINT_MAX), nullptr);
    // The characters alone just fit in 32 bits, but the terminator brings the total to 4294967296
    // bytes, one more than UINT_MAX. A size computed in 32 bits would wrap to zero.
    EXPECT_EQ(SysAllocStringLen(nullptr, UINT_MAX / sizeof(OLECHAR)), nullptr);
}

TEST(BstrTest, ReAllocReplacesAndMayReadFromTheOldString) {
    BSTR text = SysAllocString(L"dimension style");
    // Offset 10 is the "s" of "style" inside the string being replaced, so the new copy has to be
    // made before the old one is freed.
    ASSERT_EQ(SysReAllocString(&text, text + 10), 1);
    EXPECT_EQ(Contents(text), L"style");

    ASSERT_EQ(SysReAllocStringLen(&text, L"x\0y", 3), 1);
    EXPECT_EQ(Contents(text), std::wstring(L"x\0y", 3));

    // A null source leaves an empty string in the target, not a null one.
    ASSERT_EQ(SysReAllocString(&text, nullptr), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);

    BSTR none = nullptr;
    ASSERT_EQ(SysReAllocString(&none, L"new"), 1) << "a null target is simply allocated";
    EXPECT_EQ(Contents(none), L"new");
    SysFreeString(none);
}

TEST(BstrTest, ReAllocFailureKeepsTheOldString) {
    BSTR text = SysAllocString(L"kept");
    // The failure is reported as 0 and the old string stays valid, so the caller still owns it and
    // frees it below.
    EXPECT_EQ(SysReAllocStringLen(&text, nullptr, UINT_MAX), 0);
    EXPECT_EQ(Contents(text), L"kept");
    SysFreeString(text);
    // Here the address of the target itself is missing, which also gives 0.
    EXPECT_EQ(SysReAllocString(nullptr, L"x"), 0);
}

} // namespace
