/*
 * Checks how VARIANTs are cleared, copied, converted and compared, looking at both the returned
 * HRESULT and what the VARIANT holds afterwards. Scalars and strings are written as Value entries
 * in tables: Make turns an entry into a live VARIANT, the function under test runs on it, and
 * Holds compares the outcome with another Value. Ownership shows in the reference count of a
 * CountingObject, which is expected to be 1 while just the test holds the object. A VARIANT that
 * owns a string, an array or a reference has to be cleared before its test ends, while one that
 * borrows a pointer is left uncleared or overwritten.
 */
#include "platform/oleauto.h"

#include "tests/platform/counting_object.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

using kvoc::test::CountingObject;

// Takes the length stored with the BSTR instead of stopping at a terminator, so a string such as
// L"a\0b" comes back with all three characters.
std::wstring Contents(BSTR text) {
    return std::wstring(text, SysStringLen(text));
}

// A value of a scalar type or a string, as the tables write it.
struct Value {
    // Decides which field below counts: text for VT_BSTR, real for VT_R4 and VT_R8, integer for
    // the other scalar types, and none for VT_EMPTY and VT_NULL.
    VARTYPE vt;
    // Carries booleans and unsigned values as well. With VT_UI8, -1 stands for
    // 18446744073709551615, which does not fit in a signed 64-bit integer.
    long long integer = 0;
    double real = 0.0;
    // Borrowed from a literal and ended by a NUL. Make allocates a BSTR from it, so a Value owns
    // nothing and can be copied freely.
    const wchar_t* text = nullptr;
};

Value Empty() {
    return {VT_EMPTY};
}
Value Null() {
    return {VT_NULL};
}
Value Int(VARTYPE vt, long long integer) {
    return {vt, integer};
}
Value Real(VARTYPE vt, double real) {
    return {vt, 0, real};
}
Value Bool(bool flag) {
    // VARIANT_TRUE is -1, not 1, so a true entry has integer -1, and Holds compares against that.
    return {VT_BOOL, flag ? VARIANT_TRUE : VARIANT_FALSE};
}
Value Text(const wchar_t* text) {
    return {VT_BSTR, 0, 0.0, text};
}

// Narrows the entry's integer or real into the union member that vt selects. For VT_BSTR the
// result owns a new string, which the caller releases with VariantClear. A type without a case,
// such as VT_EMPTY or 0x0FFF, gets its vt and no payload; the comparison table uses this to pass
// in an invalid type.
VARIANT Make(const Value& value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = value.vt;
    switch (value.vt) {
    case VT_I1:
        v.cVal = static_cast<CHAR>(value.integer);
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(value.integer);
        break;
    case VT_I2:
        v.iVal = static_cast<SHORT>(value.integer);
        break;
    case VT_UI2:
        v.uiVal = static_cast<USHORT>(value.integer);
        break;
    case VT_I4:
        v.lVal = static_cast<LONG>(value.integer);
        break;
    case VT_UI4:
        v.ulVal = static_cast<ULONG>(value.integer);
        break;
    case VT_I8:
        v.llVal = value.integer;
        break;
    case VT_UI8:
        v.ullVal = static_cast<ULONGLONG>(value.integer);
        break;
    case VT_BOOL:
        v.boolVal = static_cast<VARIANT_BOOL>(value.integer);
        break;
    case VT_R4:
        // Rounds to the nearest float, so 0.1 is stored as roughly 0.100000001. Holds applies the
        // same cast to the expected value before it compares.
        v.fltVal = static_cast<FLOAT>(value.real);
        break;
    case VT_R8:
        v.dblVal = value.real;
        break;
    case VT_BSTR:
        v.bstrVal = SysAllocString(value.text);
        break;
    default:
        break;
    }
    return v;
}

// Whether v holds exactly value; the integer of an unsigned type is its bit
// pattern.
::testing::AssertionResult Holds(const VARIANT& v, const Value& value) {
    // The type comes first because it decides which union member may be read below. Once it
    // matches, switching on v.vt or on value.vt is the same.
    if (v.vt != value.vt)
        return ::testing::AssertionFailure() << "type " << v.vt << ", expected " << value.vt;
    bool same = true;
    switch (v.vt) {
    case VT_I1:
        // Plain char is unsigned on some platforms; without the cast a stored -3 would compare
        // there as 253.
        same = static_cast<signed char>(v.cVal) == value.integer;
        break;
    case VT_UI1:
        // In the unsigned cases the expected integer is cut to the member's width, so an entry of
        // -1 matches 255 here and 2^64 - 1 for VT_UI8.
        same = v.bVal == static_cast<BYTE>(value.integer);
        break;
    case VT_I2:
        same = v.iVal == value.integer;
        break;
    case VT_UI2:
        same = v.uiVal == static_cast<USHORT>(value.integer);
        break;
    case VT_I4:
        same = v.lVal == value.integer;
        break;
    case VT_UI4:
        same = v.ulVal == static_cast<ULONG>(value.integer);
        break;
    case VT_I8:
        same = v.llVal == value.integer;
        break;
    case VT_UI8:
        same = v.ullVal == static_cast<ULONGLONG>(value.integer);
        break;
    case VT_BOOL:
        same = v.boolVal == value.integer;
        break;
    case VT_R4:
        same = v.fltVal == static_cast<FLOAT>(value.real);
        break;
    case VT_R8:
        same = v.dblVal == value.real;
        break;
    case VT_BSTR:
        // The BSTR takes part with its full length and the expected text up to its terminator, so
        // a string with an embedded NUL does not match a text that merely equals its beginning.
        if (Contents(v.bstrVal) != value.text)
            return ::testing::AssertionFailure()
                   << "string \"" << testing::PrintToString(Contents(v.bstrVal)) << "\"";
        break;
    // VT_EMPTY and VT_NULL have no payload to compare, so the matching vt is enough.
    default:
        break;
    }
    if (!same)
        return ::testing::AssertionFailure() << "value differs";
    return ::testing::AssertionSuccess();
}

// ---- VariantClear and VariantCopy -------------------------------------------

TEST(VariantTest, InitEmpties) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 5;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

// In each round the VARIANT is given a reference of its own, and VariantClear has to return
// exactly that one: the count goes from 2 back to 1, the test's own.
TEST(VariantTest, ClearReleasesWhatTheValueOwns) {
    CountingObject object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    object.AddRef(); // the value's reference
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.references, 1u);

    // The clear before has left v empty, so a new type and payload can be written over it without
    // losing anything it owned.
    v.vt = VT_DISPATCH;
    v.pdispVal = &object;
    object.AddRef();
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.references, 1u);

    // A string and an array of interfaces: LeakSanitizer sees any leftover.
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"freed");
    ASSERT_EQ(VariantClear(&v), S_OK);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    LONG index = 0;
    // The array takes its own reference to the element, which makes the count 2. Destroying the
    // array along with the VARIANT has to give it back.
    SafeArrayPutElement(array, &index, static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.references, 2u);
    v.vt = VT_ARRAY | VT_UNKNOWN;
    v.parray = array;
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.references, 1u);
}

// With VT_BYREF the VARIANT points at a variable of the caller and owns nothing behind it.
// Clearing resets vt but leaves the string and the object's count as they are, which is why the
// test still frees text itself.
TEST(VariantTest, ClearLeavesReferencesAlone) {
    CountingObject object;
    IUnknown* pointer = &object;
    BSTR text = SysAllocString(L"still mine");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR | VT_BYREF;
    v.pbstrVal = &text;
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(Contents(text), L"still mine");
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.ppunkVal = &pointer;
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.references, 1u);
    SysFreeString(text);
}

TEST(VariantTest, ClearRefusesBadTypesAndLockedArrays) {
    VARIANT v;
    VariantInit(&v);
    // None of these types describes a payload that could be released: VT_VARIANT needs VT_ARRAY or
    // VT_BYREF with it, and VT_EMPTY takes neither of them. A refused clear leaves vt standing, so
    // the next round simply writes over it.
    for (VARTYPE bad : {VARTYPE{0x0FFF}, VARTYPE{VT_VARIANT}, VARTYPE{VT_EMPTY | VT_BYREF},
                        VARTYPE{VT_ARRAY | VT_EMPTY}, VARTYPE{0x1000 | VT_I4}}) {
        v.vt = bad;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << bad;
        EXPECT_EQ(v.vt, bad) << "left unchanged";
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);

    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    // A lock means that someone may be holding a pointer into the array's data. The refused clear
    // leaves v as the owner, so the array is freed by the second VariantClear, after the unlock.
    SafeArrayLock(v.parray);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    SafeArrayUnlock(v.parray);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(VariantTest, CopyIsDeepAndReleasesTheOldDestination) {
    CountingObject held;
    CountingObject copied;
    VARIANT dest;
    VariantInit(&dest);
    dest.vt = VT_UNKNOWN;
    dest.punkVal = &held;
    // This reference belongs to dest. The count of held is 2 until the copy below replaces the
    // value, and 1 after that.
    held.AddRef();

    VARIANT source = Make(Text(L"x"));
    // SysAllocString stops at the first NUL, so the string is set again with an explicit length of
    // 3. A copy that went by the terminator would keep just "a".
    SysReAllocStringLen(&source.bstrVal, L"a\0b", 3);
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
    EXPECT_EQ(held.references, 1u) << "what dest held is released";
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_NE(dest.bstrVal, source.bstrVal);
    EXPECT_EQ(Contents(dest.bstrVal), std::wstring(L"a\0b", 3));
    VariantClear(&source);

    // source borrows the object without an AddRef. The count of 2 after the copy is therefore the
    // test's reference plus the one dest took, and source is overwritten later instead of being
    // cleared.
    source.vt = VT_DISPATCH;
    source.pdispVal = &copied;
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK); // frees the string copy
    EXPECT_EQ(copied.references, 2u);
    // Source and destination are one VARIANT here. Releasing the destination first would take away
    // the very value that is about to be copied.
    ASSERT_EQ(VariantCopy(&dest, &dest), S_OK);
    EXPECT_EQ(copied.references, 2u) << "copying onto itself changes nothing";
    VariantClear(&dest);
    EXPECT_EQ(copied.references, 1u);

    source.vt = VT_ARRAY | VT_BSTR;
    source.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    BSTR element = SysAllocString(L"element");
    // The array stores its own copy of the string, so element can be freed at once.
    SafeArrayPutElement(source.parray, &index, element);
    SysFreeString(element);
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
    EXPECT_NE(dest.parray, source.parray);
    // Clearing the source before reading shows that dest has an array with elements of its own; a
    // shared one would be gone by the time SafeArrayGetElement runs.
    VariantClear(&source);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(dest.parray, &index, &out), S_OK);
    EXPECT_EQ(Contents(out), L"element");
    SysFreeString(out);
    VariantClear(&dest);
}

// A plain copy does not follow the pointer: dest ends up referring to the same LONG as source.
// Neither owns it, so neither is cleared.
TEST(VariantTest, CopyKeepsReferencesAsReferences) {
    LONG number = 7;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &number;
    VARIANT dest;
    VariantInit(&dest);
    ASSERT_EQ(VariantCopy(&dest, &source), S_OK);
    EXPECT_EQ(dest.vt, VT_I4 | VT_BYREF);
    EXPECT_EQ(dest.plVal, &number);
}

// The invalid source has to be found before the destination is released, otherwise a failed copy
// would lose the string that dest held.
TEST(VariantTest, FailedCopyLeavesTheDestination) {
    VARIANT dest = Make(Text(L"kept"));
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
    EXPECT_TRUE(Holds(dest, Text(L"kept")));
    EXPECT_EQ(VariantCopy(nullptr, &dest), E_INVALIDARG);
    VariantClear(&dest);
}

// Follows a single VT_BYREF to the value behind it and copies that value. One dest is used
// throughout, so each successful copy also has to release what the step before left there; the
// originals stay with the test, which frees them at the end.
TEST(VariantTest, CopyIndResolvesOneReference) {
    CountingObject object;
    LONG number = 42;
    BSTR text = SysAllocString(L"referred");
    IUnknown* pointer = &object;
    VARIANT inner = Make(Real(VT_R8, 2.5));
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 2);

    VARIANT source;
    VariantInit(&source);
    VARIANT dest;
    VariantInit(&dest);

    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &number;
    ASSERT_EQ(VariantCopyInd(&dest, &source), S_OK);
    EXPECT_TRUE(Holds(dest, Int(VT_I4, 42)));

    source.vt = VT_BSTR | VT_BYREF;
    source.pbstrVal = &text;
    ASSERT_EQ(VariantCopyInd(&dest, &source), S_OK);
    EXPECT_TRUE(Holds(dest, Text(L"referred")));
    EXPECT_NE(dest.bstrVal, text) << "the string is copied";

    source.vt = VT_VARIANT | VT_BYREF;
    source.pvarVal = &inner;
    ASSERT_EQ(VariantCopyInd(&dest, &source), S_OK);
    EXPECT_TRUE(Holds(dest, Real(VT_R8, 2.5)));

    source.vt = VT_ARRAY | VT_R8 | VT_BYREF;
    source.pparray = &array;
    ASSERT_EQ(VariantCopyInd(&dest, &source), S_OK);
    EXPECT_EQ(dest.vt, VT_ARRAY | VT_R8);
    EXPECT_NE(dest.parray, array);

    source.vt = VT_UNKNOWN | VT_BYREF;
    source.ppunkVal = &pointer;
    ASSERT_EQ(VariantCopyInd(&dest, &source), S_OK);
    EXPECT_EQ(dest.punkVal, pointer);
    // One reference is the test's and the other belongs to dest; the variable pointer adds none.
    EXPECT_EQ(object.references, 2u);

    // A reference to a reference is refused; dest is unchanged.
    VARIANT twice;
    VariantInit(&twice);
    twice.vt = VT_I4 | VT_BYREF;
    twice.plVal = &number;
    source.vt = VT_VARIANT | VT_BYREF;
    source.pvarVal = &twice;
    EXPECT_EQ(VariantCopyInd(&dest, &source), E_INVALIDARG);
    // dest still holds the object from the step before, so an unchanged type shows that the
    // refusal came before any release.
    EXPECT_EQ(dest.vt, VT_UNKNOWN);

    // In place.
    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &number;
    // With both arguments the same VARIANT, the referenced number has to be read before the
    // pointer to it is overwritten in the union.
    ASSERT_EQ(VariantCopyInd(&source, &source), S_OK);
    EXPECT_TRUE(Holds(source, Int(VT_I4, 42)));

    VariantClear(&dest);
    EXPECT_EQ(object.references, 1u);
    SafeArrayDestroy(array);
    SysFreeString(text);
}

// ---- VariantChangeType ------------------------------------------------------

struct ChangeCase {
    Value from;
    VARTYPE to;
    HRESULT result;
    Value expected; // when the result is S_OK
    // Comes last and has a default, so rows without flags can leave it out.
    USHORT flags = 0;
};

// Has the name and signature that GoogleTest looks for when it prints a value, and is also called
// directly to label table rows. The text is left out when null, because a std::wstring cannot be
// made from a null pointer.
void PrintTo(const Value& value, std::ostream* os) {
    *os << "vt " << value.vt << " (" << value.integer << ", " << value.real;
    if (value.text != nullptr)
        *os << ", \"" << testing::PrintToString(std::wstring(value.text)) << "\"";
    *os << ")";
}

// Labels a row in failure messages. The first row reads: vt 8 (0, 0, "L"true"") to vt 11 flags 0.
std::string Describe(const ChangeCase& c) {
    std::ostringstream os;
    PrintTo(c.from, &os);
    os << " to vt " << c.to << " flags " << c.flags;
    return os.str();
}

// The tables use it as input and not as an expected value: Holds compares with ==, which NaN fails
// even against itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows that fail give {} as the expected value, which is not looked at. Fractions round half to
// even before the range check: 255.4 becomes 255 and fits VT_UI1, while 255.5 becomes 256 and
// overflows. The integer 9007199254740993 is 2^53 + 1, which no double can hold, so it lands on
// 2^53. A double is written with up to 15 significant digits, hence the fifteen threes for 1.0 /
// 3.0. The value 1e39 is a valid double but lies beyond the largest float, about 3.4e38.
const ChangeCase kChangeCases[] = {
    // Strings to booleans: numbers and the Automation words, nothing else.
    {Text(L"true"), VT_BOOL, S_OK, Bool(true)},
    {Text(L"TRUE"), VT_BOOL, S_OK, Bool(true)},
    {Text(L" False "), VT_BOOL, S_OK, Bool(false)},
    {Text(L"-1"), VT_BOOL, S_OK, Bool(true)},
    {Text(L"0"), VT_BOOL, S_OK, Bool(false)},
    {Text(L"2.5"), VT_BOOL, S_OK, Bool(true)},
    {Text(L"0.0"), VT_BOOL, S_OK, Bool(false)},
    {Text(L"Yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Text(L"No"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Text(L"truex"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Text(L""), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Text(L"1e999"), VT_BOOL, DISP_E_OVERFLOW, {}},
    // Strings to integers: whole decimal numbers, rounded half to even.
    {Text(L"2.5"), VT_I4, S_OK, Int(VT_I4, 2)},
    {Text(L"3.5"), VT_I4, S_OK, Int(VT_I4, 4)},
    {Text(L"-2.5"), VT_I4, S_OK, Int(VT_I4, -2)},
    {Text(L" 42 "), VT_I4, S_OK, Int(VT_I4, 42)},
    {Text(L"+7"), VT_I2, S_OK, Int(VT_I2, 7)},
    {Text(L"1e3"), VT_I2, S_OK, Int(VT_I2, 1000)},
    {Text(L"-2147483648"), VT_I4, S_OK, Int(VT_I4, -2147483647LL - 1)},
    {Text(L"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
    {Text(L"9223372036854775807"), VT_I8, S_OK, Int(VT_I8, 9223372036854775807LL)},
    {Text(L"18446744073709551615"), VT_UI8, S_OK, Int(VT_UI8, -1)},
    {Text(L"18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, {}},
    // Past the 64-bit ranges a whole number overflows every integer type,
    // though its nearest double, -2^63, would fit.
    {Text(L"-9223372036854775809"), VT_I8, DISP_E_OVERFLOW, {}},
    {Text(L"-9223372036854775809"), VT_R8, S_OK, Real(VT_R8, -9223372036854775808.0)},
    {Text(L"-99999999999999999999"), VT_I4, DISP_E_OVERFLOW, {}},
    {Text(L"99999999999999999999"), VT_BOOL, S_OK, Bool(true)},
    {Text(L"-1"), VT_UI4, DISP_E_OVERFLOW, {}},
    {Text(L"42abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(L"0x1A"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(L"1 2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Text(L"True"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    // Strings to reals, locale-free.
    {Text(L"2.5"), VT_R8, S_OK, Real(VT_R8, 2.5)},
    {Text(L"-1.5e-3"), VT_R8, S_OK, Real(VT_R8, -1.5e-3)},
    {Text(L".5"), VT_R4, S_OK, Real(VT_R4, 0.5)},
    {Text(L"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Text(L"abc"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Text(L"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Text(L"-nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {Text(L"Infinity"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {Text(L"1e999"), VT_R8, DISP_E_OVERFLOW, {}},
    {Text(L"1e39"), VT_R4, DISP_E_OVERFLOW, {}},
    // Reals to integers.
    {Real(VT_R8, 2.5), VT_I4, S_OK, Int(VT_I4, 2)},
    {Real(VT_R8, -0.5), VT_I4, S_OK, Int(VT_I4, 0)},
    {Real(VT_R8, 1.5), VT_I4, S_OK, Int(VT_I4, 2)},
    {Real(VT_R8, 2.6), VT_I4, S_OK, Int(VT_I4, 3)},
    {Real(VT_R8, 255.4), VT_UI1, S_OK, Int(VT_UI1, 255)},
    {Real(VT_R8, 255.5), VT_UI1, DISP_E_OVERFLOW, {}},
    {Real(VT_R8, -1.0), VT_UI1, DISP_E_OVERFLOW, {}},
    {Real(VT_R8, 1e10), VT_I4, DISP_E_OVERFLOW, {}},
    {Real(VT_R8, kNaN), VT_I4, DISP_E_OVERFLOW, {}},
    {Real(VT_R8, 1e39), VT_R4, DISP_E_OVERFLOW, {}},
    {Real(VT_R4, 0.25), VT_R8, S_OK, Real(VT_R8, 0.25)},
    // Integers among themselves.
    {Int(VT_I4, 127), VT_I1, S_OK, Int(VT_I1, 127)},
    {Int(VT_I4, 128), VT_I1, DISP_E_OVERFLOW, {}},
    {Int(VT_I4, -1), VT_UI2, DISP_E_OVERFLOW, {}},
    {Int(VT_I4, 70000), VT_I2, DISP_E_OVERFLOW, {}},
    {Int(VT_UI4, 4294967295LL), VT_I4, DISP_E_OVERFLOW, {}},
    {Int(VT_UI4, 4294967295LL), VT_I8, S_OK, Int(VT_I8, 4294967295LL)},
    {Int(VT_I8, 9007199254740993LL), VT_R8, S_OK, Real(VT_R8, 9007199254740992.0)},
    // Numbers to strings.
    {Int(VT_I4, -5), VT_BSTR, S_OK, Text(L"-5")},
    {Int(VT_UI8, -1), VT_BSTR, S_OK, Text(L"18446744073709551615")},
    {Real(VT_R8, 0.1), VT_BSTR, S_OK, Text(L"0.1")},
    {Real(VT_R8, 2.5), VT_BSTR, S_OK, Text(L"2.5")},
    {Real(VT_R8, 1.0 / 3.0), VT_BSTR, S_OK, Text(L"0.333333333333333")},
    {Real(VT_R8, 1e20), VT_BSTR, S_OK, Text(L"1E+20")},
    {Real(VT_R4, 0.1), VT_BSTR, S_OK, Text(L"0.1")},
    // Booleans.
    {Bool(true), VT_I4, S_OK, Int(VT_I4, -1)},
    {Bool(true), VT_UI1, S_OK, Int(VT_UI1, 255)},
    {Bool(false), VT_R8, S_OK, Real(VT_R8, 0.0)},
    {Bool(true), VT_BSTR, S_OK, Text(L"-1")},
    {Bool(false), VT_BSTR, S_OK, Text(L"0")},
    {Bool(true), VT_BSTR, S_OK, Text(L"True"), VARIANT_ALPHABOOL},
    {Bool(false), VT_BSTR, S_OK, Text(L"False"), VARIANT_ALPHABOOL},
    {Int(VT_I4, 0), VT_BOOL, S_OK, Bool(false)},
    {Int(VT_I4, 7), VT_BOOL, S_OK, Bool(true)},
    {Real(VT_R8, 0.5), VT_BOOL, S_OK, Bool(true)},
    // Empty and null.
    {Empty(), VT_I4, S_OK, Int(VT_I4, 0)},
    {Empty(), VT_BSTR, S_OK, Text(L"")},
    {Empty(), VT_BOOL, S_OK, Bool(false)},
    {Int(VT_I4, 5), VT_EMPTY, S_OK, Empty()},
    {Null(), VT_NULL, S_OK, Null()},
    {Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
    {Text(L"x"), VT_NULL, DISP_E_TYPEMISMATCH, {}},
    // Same type, and types outside the conversions.
    {Text(L"copy"), VT_BSTR, S_OK, Text(L"copy")},
    {Int(VT_I4, 1), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    {Int(VT_I4, 1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, {}},
    {Int(VT_I4, 1), 0x0FFF, DISP_E_BADVARTYPE, {}},
    {Int(VT_I4, 1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
};

TEST(VariantChangeTypeTest, Conversions) {
    for (const ChangeCase& c : kChangeCases) {
        VARIANT source = Make(c.from);
        VARIANT dest;
        // An empty dest makes failures checkable: after an error its type must still be VT_EMPTY.
        VariantInit(&dest);
        EXPECT_EQ(VariantChangeType(&dest, &source, c.flags, c.to), c.result) << Describe(c);
        if (c.result == S_OK)
            EXPECT_TRUE(Holds(dest, c.expected)) << Describe(c);
        else
            EXPECT_EQ(dest.vt, VT_EMPTY) << Describe(c);
        VariantClear(&dest);
        VariantClear(&source);
    }
}

// The string has to be parsed before its memory is released, since source and destination are the
// same VARIANT. The value goes from text to LONG and back, so each direction replaces its own
// input.
TEST(VariantChangeTypeTest, InPlaceReleasesTheSource) {
    VARIANT v = Make(Text(L"12"));
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(Holds(v, Int(VT_I4, 12)));
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(v, Text(L"12")));
    VariantClear(&v);
}

// "Yes" is not among the accepted boolean words, so the conversion fails while dest owns a string.
// That string must survive, and so must the source when it is its own destination.
TEST(VariantChangeTypeTest, FailureLeavesTheDestination) {
    VARIANT source = Make(Text(L"Yes"));
    VARIANT dest = Make(Text(L"kept"));
    EXPECT_EQ(VariantChangeType(&dest, &source, 0, VT_BOOL), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Holds(dest, Text(L"kept")));
    EXPECT_EQ(VariantChangeType(&source, &source, 0, VT_BOOL), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Holds(source, Text(L"Yes")));
    EXPECT_EQ(VariantChangeType(nullptr, &source, 0, VT_I4), E_INVALIDARG);
    VariantClear(&dest);
    VariantClear(&source);
}

// The conversion looks through VT_BYREF to the double. source just borrows it, so only dest, which
// owns a new string, is cleared.
TEST(VariantChangeTypeTest, ResolvesReferences) {
    double real = 2.5;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_R8 | VT_BYREF;
    source.pdblVal = &real;
    VARIANT dest;
    VariantInit(&dest);
    ASSERT_EQ(VariantChangeType(&dest, &source, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(dest, Text(L"2.5")));
    VariantClear(&dest);
}

// Whether an IUnknown can become an IDispatch is answered by the object and not by the VARIANT's
// type: the same call succeeds for dispatching and gives E_NOINTERFACE for plain. source borrows
// both objects, so the counts show what dest alone has taken.
TEST(VariantChangeTypeTest, InterfacesConvertThroughQueryInterface) {
    CountingObject dispatching;
    CountingObject plain(/*offersDispatch=*/false);
    VARIANT source;
    VariantInit(&source);
    VARIANT dest;
    VariantInit(&dest);

    source.vt = VT_UNKNOWN;
    source.punkVal = &dispatching;
    ASSERT_EQ(VariantChangeType(&dest, &source, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(dest.vt, VT_DISPATCH);
    // Compared as an IDispatch pointer, because an object's interface pointers need not equal the
    // address of the object itself.
    EXPECT_EQ(dest.pdispVal, static_cast<IDispatch*>(&dispatching));
    EXPECT_EQ(dispatching.references, 2u);
    VariantClear(&dest);
    EXPECT_EQ(dispatching.references, 1u);

    source.punkVal = &plain;
    EXPECT_EQ(VariantChangeType(&dest, &source, 0, VT_DISPATCH), E_NOINTERFACE);
    EXPECT_EQ(dest.vt, VT_EMPTY);
    EXPECT_EQ(plain.references, 1u);
    EXPECT_EQ(VariantChangeType(&dest, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// The process locale writes a decimal comma; conversions do not follow it.
TEST(VariantChangeTypeTest, NumberTextsIgnoreTheProcessLocale) {
    // The pointer from setlocale may be invalidated by a later call, so the name is copied into a
    // string before the locale changes.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup makes it)";
    VARIANT real = Make(Real(VT_R8, 2.5));
    VARIANT text = Make(Text(L"0.25"));
    VARIANT dest;
    VariantInit(&dest);
    // These are EXPECT checks on purpose: an ASSERT would leave the function before the locale is
    // put back, and later tests in the process would run with the German one.
    EXPECT_EQ(VariantChangeType(&dest, &real, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(dest, Text(L"2.5")));
    EXPECT_EQ(VariantChangeType(&dest, &text, 0, VT_R8), S_OK);
    EXPECT_TRUE(Holds(dest, Real(VT_R8, 0.25)));
    VariantClear(&dest);
    VariantClear(&text);
    std::setlocale(LC_ALL, previous.c_str());
}

// ---- VarCmp -----------------------------------------------------------------

struct CompareCase {
    Value left;
    Value right;
    ULONG flags;
    // Either one of the VARCMP_ answers or an error such as DISP_E_BADVARTYPE; both arrive through
    // the same return value.
    HRESULT result;
};

// Numbers compare by value across types: VT_UI8 with -1 is 2^64 - 1 and so greater than VT_I8 with
// -1, and 2^53 + 1 is greater than 2^53 although converting it to double would make them equal.
// NaN equals itself and ranks below the numbers tried here. A number ranks below a string without
// the string being parsed, so 5 is less than "1". Empty acts as 0 beside a number and as "" beside
// a string, and a null on either side gives VARCMP_NULL.
const CompareCase kCompareCases[] = {
    {Int(VT_I4, 1), Real(VT_R8, 1.0), 0, VARCMP_EQ},
    {Int(VT_I4, 2), Real(VT_R8, 2.5), 0, VARCMP_LT},
    {Real(VT_R4, 0.5), Int(VT_I2, 0), 0, VARCMP_GT},
    {Int(VT_UI8, -1), Int(VT_I8, -1), 0, VARCMP_GT},
    {Int(VT_I8, -1), Int(VT_UI1, 0), 0, VARCMP_LT},
    {Int(VT_I8, 9007199254740993LL), Real(VT_R8, 9007199254740992.0), 0, VARCMP_GT},
    {Int(VT_I1, -3), Int(VT_UI4, 2), 0, VARCMP_LT},
    {Bool(true), Int(VT_I4, -1), 0, VARCMP_EQ},
    {Empty(), Int(VT_I4, 0), 0, VARCMP_EQ},
    {Empty(), Empty(), 0, VARCMP_EQ},
    {Real(VT_R8, kNaN), Real(VT_R8, kNaN), 0, VARCMP_EQ},
    {Real(VT_R8, kNaN), Real(VT_R8, -1e300), 0, VARCMP_LT},
    {Int(VT_I4, 0), Real(VT_R8, kNaN), 0, VARCMP_GT},
    {Text(L"abc"), Text(L"abd"), 0, VARCMP_LT},
    {Text(L"abc"), Text(L"abc"), 0, VARCMP_EQ},
    {Text(L"b"), Text(L"abc"), 0, VARCMP_GT},
    {Text(L"ABC"), Text(L"abc"), 0, VARCMP_LT},
    {Text(L"ABC"), Text(L"abc"), NORM_IGNORECASE, VARCMP_EQ},
    {Text(L"\u00C9cole"), Text(L"\u00E9cole"), NORM_IGNORECASE, VARCMP_EQ},
    {Text(L"ab"), Text(L"abc"), 0, VARCMP_LT},
    {Empty(), Text(L""), 0, VARCMP_EQ},
    {Empty(), Text(L"a"), 0, VARCMP_LT},
    {Int(VT_I4, 5), Text(L"1"), 0, VARCMP_LT},
    {Text(L"1"), Int(VT_I4, 5), 0, VARCMP_GT},
    {Null(), Int(VT_I4, 1), 0, VARCMP_NULL},
    {Text(L"a"), Null(), 0, VARCMP_NULL},
    {Int(VT_I4, 1), {0x0FFF}, 0, DISP_E_BADVARTYPE},
};

TEST(VarCmpTest, Comparisons) {
    for (const CompareCase& c : kCompareCases) {
        VARIANT left = Make(c.left);
        VARIANT right = Make(c.right);
        std::ostringstream what;
        PrintTo(c.left, &what);
        what << " with ";
        PrintTo(c.right, &what);
        what << " flags " << c.flags;
        EXPECT_EQ(VarCmp(&left, &right, LOCALE_USER_DEFAULT, c.flags), c.result) << what.str();
        // VariantClear refuses this type, and Make gave such a VARIANT nothing to own.
        if (c.right.vt != 0x0FFF)
            VariantClear(&right);
        VariantClear(&left);
    }
}

// Up to the first NUL both strings read "a" and would be equal. By their full lengths, 1 and 3,
// left is a proper prefix of right and therefore less.
TEST(VarCmpTest, StringsWithNullsCompareWhole) {
    VARIANT left = Make(Text(L"a"));
    VARIANT right = Make(Text(L"a"));
    SysReAllocStringLen(&right.bstrVal, L"a\0b", 3);
    EXPECT_EQ(VarCmp(&left, &right, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    VariantClear(&left);
    VariantClear(&right);
}

TEST(VarCmpTest, ReferencesResolveAndObjectsDoNotCompare) {
    CountingObject object;
    LONG number = 3;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &number;
    VARIANT three = Make(Int(VT_I4, 3));
    EXPECT_EQ(VarCmp(&byRef, &three, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);

    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &object;
    // Even an object compared with itself is a type mismatch; identity is not used as equality.
    EXPECT_EQ(VarCmp(&unknown, &unknown, LOCALE_USER_DEFAULT, 0), DISP_E_TYPEMISMATCH);
    VARIANT text = Make(Text(L"x"));
    EXPECT_EQ(VarCmp(&unknown, &text, LOCALE_USER_DEFAULT, 0), DISP_E_TYPEMISMATCH);
    VariantClear(&text);

    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_R8;
    array.parray = SafeArrayCreateVector(VT_R8, 0, 1);
    EXPECT_EQ(VarCmp(&array, &three, LOCALE_USER_DEFAULT, 0), DISP_E_TYPEMISMATCH);
    VariantClear(&array);
    EXPECT_EQ(VarCmp(nullptr, &three, LOCALE_USER_DEFAULT, 0), E_INVALIDARG);
    // unknown borrowed the object, so a count of 1 shows that no comparison kept a reference.
    EXPECT_EQ(object.references, 1u);
}

} // namespace
