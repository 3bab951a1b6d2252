/*
 * Checks the SAFEARRAY functions declared by platform/oleauto.h through their results, their
 * HRESULTs and, for owned elements, the reference counts of CountingObject. Each test creates its
 * own array, stores and reads elements, then destroys it, either through ArrayGuard or by hand
 * when the state after destruction matters. The tests share no state. The rules that recur are
 * that elements go in and out as copies the receiver owns, that the first dimension varies fastest
 * in memory, and that a locked array can't be destroyed.
 */
#include "platform/oleauto.h"

#include "tests/platform/counting_object.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using kvoc::test::CountingObject;

// The extremes of LONG, used as indices and as lower bounds where a sum or difference could leave
// the type's range.
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

// Destroys the array at the end of a test that does not destroy it itself.
struct ArrayGuard {
    // Owned by the guard. A test that holds a guard must not call SafeArrayDestroy on the same
    // array, or it would be destroyed twice. It must also undo its locks first, since a locked
    // array answers DISP_E_ARRAYISLOCKED and fails the check in the destructor.
    SAFEARRAY* array;
    ~ArrayGuard() { EXPECT_EQ(SafeArrayDestroy(array), S_OK); }
};

// Takes the length from the BSTR and not from a terminator, so that an embedded null character and
// what follows it take part in the comparison.
std::wstring Contents(BSTR text) {
    return std::wstring(text, SysStringLen(text));
}

TEST(SafeArrayTest, VectorReportsItsShape) {
    // SafeArrayCreateVector takes the lower bound first, then the count: 3 elements from 5 have
    // the indices 5, 6 and 7, so the upper bound is 5 + 3 - 1 = 7.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 5, 3);
    ASSERT_NE(array, nullptr);
    ArrayGuard guard{array};
    LONG lower = 0;
    LONG upper = 0;
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), sizeof(double));
    ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    ASSERT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 5);
    EXPECT_EQ(upper, 7);
    // Dimensions are counted from 1, so with a single dimension both 0 and 2 name none.
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(array, 1, nullptr), E_INVALIDARG);
}

TEST(SafeArrayTest, ElementsStartZeroAndRoundTrip) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, -1, 3);
    ASSERT_NE(array, nullptr);
    ArrayGuard guard{array};
    for (LONG index = -1; index <= 1; ++index) {
        // Starts at 99 so that a read that succeeds without writing the value doesn't pass for a
        // zero element.
        LONG value = 99;
        ASSERT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
        EXPECT_EQ(value, 0) << "index " << index;
        value = index * 10 + 7;
        ASSERT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
    }
    // Reads back only after all three writes, so an element that overlapped its neighbour would
    // show. The values are -3, 7 and 17 for the indices -1, 0 and 1.
    for (LONG index = -1; index <= 1; ++index) {
        LONG value = 0;
        ASSERT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
        EXPECT_EQ(value, index * 10 + 7) << "index " << index;
    }
}

TEST(SafeArrayTest, IndicesOutsideTheBoundsAreRejected) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
    ArrayGuard guard{array};
    double value = 1.5;
    // Valid indices are 0..2. The values -1 and 3 lie just outside, and the extremes of LONG would
    // expose a bounds check that wraps around.
    for (LONG index : {LONG{-1}, LONG{3}, kLongMin, kLongMax}) {
        EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX) << index;
        EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX) << index;
    }
    // A valid index, so that the null argument alone is the reason for each E_INVALIDARG.
    LONG index = 0;
    EXPECT_EQ(SafeArrayGetElement(array, &index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(array, nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &value), E_INVALIDARG);
}

TEST(SafeArrayTest, TwoDimensionsWithTheFirstVaryingFastest) {
    // A SAFEARRAYBOUND gives the count first and the lower bound second, the reverse of the
    // arguments of SafeArrayCreateVector.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}}; // rows 1..2, columns 10..12
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array, nullptr);
    ArrayGuard guard{array};
    LONG lower = 0;
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetLBound(array, 2, &lower), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(array, 2, &upper), S_OK);
    EXPECT_EQ(lower, 10);
    EXPECT_EQ(upper, 12);
    for (LONG row = 1; row <= 2; ++row) {
        for (LONG column = 10; column <= 12; ++column) {
            // The index for the first dimension comes first in the array passed to the element
            // functions.
            LONG indices[2] = {row, column};
            LONG value = row * 100 + column;
            ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
        }
    }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    const auto* cells = static_cast<const LONG*>(data);
    // A value sits in cell (row - 1) + 2 * (column - 10). Row 2, column 11 gives 1 + 2 * 1 = 3,
    // and cell 3 holds 2 * 100 + 11 = 211.
    const LONG expected[6] = {110, 210, 111, 211, 112, 212};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cells[i], expected[i]) << "cell " << i;
    // Gives back the lock taken by SafeArrayAccessData; without this the guard's SafeArrayDestroy
    // would be refused.
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);

    // Row 3 is past the end while column 10 is valid. The flat offset would be 2 + 2 * 0 = 2, a
    // cell inside the array that belongs to row 1, column 11, so each index has to be checked
    // against its own bound.
    LONG outside[2] = {3, 10};
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, outside, &value), DISP_E_BADINDEX);
}

TEST(SafeArrayTest, StringElementsAreCopiedInAndOut) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    ArrayGuard guard{array};
    EXPECT_NE(array->fFeatures & FADF_BSTR, 0);

    // The explicit length keeps all 7 characters: five letters, the null and the x. SysAllocString
    // would stop at the null.
    BSTR name = SysAllocStringLen(L"Width\0x", 7);
    LONG index = 0;
    // For VT_BSTR the string itself is passed, not the address of the variable that holds it.
    // Reading does take an address, which receives a new string for the caller to free.
    ASSERT_EQ(SafeArrayPutElement(array, &index, name), S_OK);
    SysFreeString(name); // the array keeps its own copy

    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(Contents(out), std::wstring(L"Width\0x", 7));
    BSTR again = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &again), S_OK);
    EXPECT_NE(out, again) << "each read hands out a new string";
    SysFreeString(out);
    SysFreeString(again);

    // Overwriting frees the old string; a null string is a value.
    BSTR other = SysAllocString(L"Height");
    ASSERT_EQ(SafeArrayPutElement(array, &index, other), S_OK);
    SysFreeString(other);
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, nullptr), S_OK);
    // out still holds the pointer freed above, so a null afterwards shows that the call stored it.
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(out, nullptr);
}

TEST(SafeArrayTest, InterfaceElementsHoldOneReferenceEach) {
    for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
        CountingObject first;
        CountingObject second;
        SAFEARRAY* array = SafeArrayCreateVector(vt, 0, 2);
        ASSERT_NE(array, nullptr) << vt;
        // The pointer travels as void*, which loses its type, so it's first cast to the interface
        // that the element type promises.
        void* firstPointer = vt == VT_DISPATCH ? static_cast<void*>(static_cast<IDispatch*>(&first))
                                               : static_cast<void*>(static_cast<IUnknown*>(&first));
        LONG index = 0;
        ASSERT_EQ(SafeArrayPutElement(array, &index, firstPointer), S_OK);
        EXPECT_EQ(first.references, 2u) << vt;
        // The slot gains a reference and gives up the one it held for the same object, so the
        // count stays at 2: one for the local object, one for the array.
        ASSERT_EQ(SafeArrayPutElement(array, &index, firstPointer), S_OK);
        EXPECT_EQ(first.references, 2u) << "storing the same object again " << vt;

        void* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
        EXPECT_EQ(out, firstPointer);
        EXPECT_EQ(first.references, 3u) << vt;
        // Returns the reference handed out by the read, 3 back to 2. The array's own is then the
        // only one left for the overwrite below to release.
        first.Release();

        ASSERT_EQ(SafeArrayPutElement(array, &index, static_cast<IDispatch*>(&second)), S_OK);
        EXPECT_EQ(first.references, 1u) << "overwriting releases " << vt;
        EXPECT_EQ(second.references, 2u) << vt;
        // Destroyed by hand instead of by a guard, because the count has to be read afterwards
        // while the object still exists.
        ASSERT_EQ(SafeArrayDestroy(array), S_OK);
        EXPECT_EQ(second.references, 1u) << "destroying releases " << vt;
    }
}

TEST(SafeArrayTest, VariantElementsAreCopiedAndCleared) {
    CountingObject object;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(array, nullptr);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"Layer");
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
    // Frees the local string, so reading "Layer" below works only if the array made its own copy.
    VariantClear(&value);

    // The variant borrows the object without adding a reference. It must not be cleared later,
    // since that would release a reference it never took.
    value.vt = VT_UNKNOWN;
    value.punkVal = &object;
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
    EXPECT_EQ(object.references, 2u);

    // Left uninitialised on purpose: the read has to fill it without first clearing what it seems
    // to contain.
    VARIANT out;
    index = 0;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(Contents(out.bstrVal), L"Layer");
    VariantClear(&out);

    ASSERT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(object.references, 1u);
}

TEST(SafeArrayTest, CopyIsDeep) {
    CountingObject object;
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    ASSERT_NE(array, nullptr);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"original");
    // Index (0, 1) is cell 0, and (1, 2) below is cell 1 + 2 * (2 - 1) = 3. The two cells between
    // them are never written.
    LONG text[2] = {0, 1};
    ASSERT_EQ(SafeArrayPutElement(array, text, &value), S_OK);
    VariantClear(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = &object;
    LONG dispatch[2] = {1, 2};
    ASSERT_EQ(SafeArrayPutElement(array, dispatch, &value), S_OK);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    // One reference each for the local object, the array and the copy.
    EXPECT_EQ(object.references, 3u) << "the copy holds its own reference";
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    LONG bound = 0;
    ASSERT_EQ(SafeArrayGetUBound(copy, 2, &bound), S_OK);
    EXPECT_EQ(bound, 2);

    auto* original = static_cast<VARIANT*>(array->pvData);
    auto* copied = static_cast<VARIANT*>(copy->pvData);
    const int textCell = 0 + 2 * (1 - 1); // first dimension fastest
    EXPECT_NE(original[textCell].bstrVal, copied[textCell].bstrVal);
    EXPECT_EQ(Contents(copied[textCell].bstrVal), L"original");

    // The original goes first, so that the string read next can only belong to the copy.
    ASSERT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(Contents(copied[textCell].bstrVal), L"original") << "the copy outlives the original";
    ASSERT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(object.references, 1u);

    // Copying no array succeeds and yields null. copy still holds the destroyed array's address
    // here, so the null must have been written by the call.
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(SafeArrayCopy(nullptr, nullptr), E_INVALIDARG);
}

TEST(SafeArrayTest, LockedArrayIsNotDestroyed) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_EQ(data, array->pvData);
    // Locks are counted: SafeArrayAccessData took the first and this is the second. Destruction is
    // refused at 2 and again at 1, and each refusal leaves the array usable.
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    // With the count at 0 there is nothing to unlock. The destruction that follows shows that the
    // failed call left the count at 0.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArrayTest, EmptyVector) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 0);
    ASSERT_NE(array, nullptr);
    ArrayGuard guard{array};
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    // An empty dimension ends one below its lower bound, 0 + 0 - 1 = -1, so even index 0 is
    // outside.
    EXPECT_EQ(upper, -1);
    LONG index = 0;
    BSTR out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &out), DISP_E_BADINDEX);
}

TEST(SafeArrayTest, CreateRejectsWhatItCannotHold) {
    // One element at lower bound 0 is valid in itself, so in the rows that use it the type or the
    // number of dimensions is what gets refused.
    SAFEARRAYBOUND bound{1, 0};
    struct Case {
        const char* what;
        VARTYPE vt;
        UINT dims;
        SAFEARRAYBOUND bound;
    } cases[] = {
        {"VT_EMPTY elements", VT_EMPTY, 1, bound},
        {"VT_NULL elements", VT_NULL, 1, bound},
        {"VT_DECIMAL elements", VT_DECIMAL, 1, bound},
        {"by-reference elements", VT_I4 | VT_BYREF, 1, bound},
        {"no dimension", VT_I4, 0, bound},
        {"upper bound beyond LONG", VT_I4, 1, {2, kLongMax}},
        {"empty dimension at the lowest bound", VT_I4, 1, {0, kLongMin}},
        {"more than 2^31 bytes", VT_R8, 1, {0x10000000u, 0}},
    };
    // The numeric rows fail by one: kLongMax + 2 - 1 and kLongMin + 0 - 1 both leave the range of
    // LONG, and 0x10000000 elements of 8 bytes make 2^31 bytes, one more than kLongMax.
    for (Case& c : cases)
        EXPECT_EQ(SafeArrayCreate(c.vt, c.dims, &c.bound), nullptr) << c.what;
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);

    // The largest upper bound that can be expressed: kLongMax + 1 - 1 = kLongMax.
    SAFEARRAYBOUND last{1, kLongMax};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 1, &last);
    ASSERT_NE(array, nullptr) << "a single element at kLongMax fits";
    SafeArrayDestroy(array);
}

} // namespace
