/*
 * Tests the COM layer from its constants up: result and type codes, the class registry behind
 * CoCreateInstance, task memory, and the ComObject and ComPtr helpers. TestObject implements two
 * unrelated interfaces, so it has more than one IUnknown base and shows whether pointers are
 * adjusted properly. Its static live count is shared by the tests, and each of them has to bring
 * it back to zero for the next one to start right. The registry is shared in the same way, so its
 * fixture unregisters both class ids after every test.
 */
#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/oleauto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

// A test interface of our own, and one derived from IDispatch.
struct ITestCounter : IUnknown {
    // Returns the new count, so a call through a wrongly adjusted pointer would be likely to show.
    virtual LONG Next() = 0;
};
// Deriving from IDispatch gives a chain of three interfaces, ITestNamed, IDispatch and IUnknown,
// all of which a query must reach.
struct ITestNamed : IDispatch {
    virtual const wchar_t* Name() = 0;
};

// Ties the interface to its id and names its base, which lets a query be answered for inherited
// interfaces too. The specializations must come before TestObject, whose base class is
// instantiated with these interfaces.
template <> struct kvoc::InterfaceTraits<ITestCounter> {
    static constexpr IID iid = {
        0x6F1D2C3A, 0x1B2C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
    using Base = IUnknown;
};
// This id differs from the one above only in its first field, 3B against 3A at the end.
template <> struct kvoc::InterfaceTraits<ITestNamed> {
    static constexpr IID iid = {
        0x6F1D2C3B, 0x1B2C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
    using Base = IDispatch;
};

namespace {

constexpr CLSID kTestClass = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// Differs from kTestClass only in the last byte, 0x56 against 0x55, so a comparison that stops
// early would take one class for the other.
constexpr CLSID kOtherClass = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};

// Counts its live instances so tests see the last Release delete it.
class TestObject : public kvoc::ComObject<ITestCounter, ITestNamed> {
public:
    // Counts across all instances and stays readable after an object has deleted itself.
    static inline int live = 0;
    TestObject() { ++live; }
    ~TestObject() override { --live; }

    LONG Next() override { return ++count_; }
    const wchar_t* Name() override { return L"test object"; }
    // The four IDispatch members must be overridden for the class to be concrete. It offers no
    // type information, so the count is zero and the others answer E_NOTIMPL.
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    LONG count_ = 0;
};

// Registers the test class for one test and removes it afterwards.
class ComRegistryTest : public ::testing::Test {
protected:
    // Tests may already have removed a class or never registered it; the false this returns is
    // ignored. A leaked reference shows up here even if the test itself passed.
    void TearDown() override {
        kvoc::UnregisterComClass(kTestClass);
        kvoc::UnregisterComClass(kOtherClass);
        EXPECT_EQ(TestObject::live, 0) << "every object made was released";
    }
    // The object starts with one reference, held by this function. A successful query makes it two
    // and the Release leaves one for the caller. After a failed query the Release takes the count
    // from one to zero and deletes the object, so neither path leaks.
    static HRESULT MakeTestObject(REFIID riid, void** object) {
        TestObject* made = new TestObject;
        const HRESULT result = made->QueryInterface(riid, object);
        made->Release();
        return result;
    }
};

TEST(ComTest, ResultCodesCarryTheirStandardValues) {
    const struct {
        const char* name;
        HRESULT value;
        // Unsigned, because failure codes have the top bit set and are negative as HRESULT; the
        // loop casts before comparing. The MakeFailure row works out as 0x80000000 for failure,
        // plus facility 4 shifted left by 16, which is 0x40000, plus 0x200, giving 0x80040200.
        std::uint32_t expected;
    } codes[] = {
        {"S_OK", S_OK, 0},
        {"S_FALSE", S_FALSE, 1},
        {"E_NOTIMPL", E_NOTIMPL, 0x80004001},
        {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002},
        {"E_POINTER", E_POINTER, 0x80004003},
        {"E_ABORT", E_ABORT, 0x80004004},
        {"E_FAIL", E_FAIL, 0x80004005},
        {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFF},
        {"E_ACCESSDENIED", E_ACCESSDENIED, 0x80070005},
        {"E_HANDLE", E_HANDLE, 0x80070006},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000E},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057},
        {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION, 0x80040110},
        {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG, 0x80040154},
        {"DISP_E_UNKNOWNINTERFACE", DISP_E_UNKNOWNINTERFACE, 0x80020001},
        {"DISP_E_MEMBERNOTFOUND", DISP_E_MEMBERNOTFOUND, 0x80020003},
        {"DISP_E_PARAMNOTFOUND", DISP_E_PARAMNOTFOUND, 0x80020004},
        {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH, 0x80020005},
        {"DISP_E_UNKNOWNNAME", DISP_E_UNKNOWNNAME, 0x80020006},
        {"DISP_E_BADVARTYPE", DISP_E_BADVARTYPE, 0x80020008},
        {"DISP_E_EXCEPTION", DISP_E_EXCEPTION, 0x80020009},
        {"DISP_E_OVERFLOW", DISP_E_OVERFLOW, 0x8002000A},
        {"DISP_E_BADINDEX", DISP_E_BADINDEX, 0x8002000B},
        {"DISP_E_ARRAYISLOCKED", DISP_E_ARRAYISLOCKED, 0x8002000D},
        {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT, 0x8002000E},
        {"TYPE_E_ELEMENTNOTFOUND", TYPE_E_ELEMENTNOTFOUND, 0x8002802B},
        {"MakeFailure(FACILITY_ITF, 0x200)", MakeFailure(4, 0x200), 0x80040200},
        {"VARCMP_LT", VARCMP_LT, 0},
        {"VARCMP_EQ", VARCMP_EQ, 1},
        {"VARCMP_GT", VARCMP_GT, 2},
        {"VARCMP_NULL", VARCMP_NULL, 3},
    };
    for (const auto& code : codes)
        EXPECT_EQ(static_cast<std::uint32_t>(code.value), code.expected) << code.name;
    // S_FALSE is 1, yet counts as success: the macros look at the sign, so comparing with S_OK is
    // a stricter test.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_FALSE(FAILED(S_OK));
}

TEST(ComTest, TypeCodesCarryTheirStandardValues) {
    const struct {
        const char* name;
        // A wide signed type holds every constant here unchanged, both the negative ones such as
        // -1 for VARIANT_TRUE and the flags such as 0x4000. Flags combine with a base type by or:
        // 0x2000 and 8 make 0x2008.
        long long value;
        long long expected;
    } codes[] = {
        {"VT_EMPTY", VT_EMPTY, 0},
        {"VT_NULL", VT_NULL, 1},
        {"VT_I2", VT_I2, 2},
        {"VT_I4", VT_I4, 3},
        {"VT_R4", VT_R4, 4},
        {"VT_R8", VT_R8, 5},
        {"VT_CY", VT_CY, 6},
        {"VT_DATE", VT_DATE, 7},
        {"VT_BSTR", VT_BSTR, 8},
        {"VT_DISPATCH", VT_DISPATCH, 9},
        {"VT_ERROR", VT_ERROR, 10},
        {"VT_BOOL", VT_BOOL, 11},
        {"VT_VARIANT", VT_VARIANT, 12},
        {"VT_UNKNOWN", VT_UNKNOWN, 13},
        {"VT_DECIMAL", VT_DECIMAL, 14},
        {"VT_I1", VT_I1, 16},
        {"VT_UI1", VT_UI1, 17},
        {"VT_UI2", VT_UI2, 18},
        {"VT_UI4", VT_UI4, 19},
        {"VT_I8", VT_I8, 20},
        {"VT_UI8", VT_UI8, 21},
        {"VT_INT", VT_INT, 22},
        {"VT_UINT", VT_UINT, 23},
        {"VT_VOID", VT_VOID, 24},
        {"VT_HRESULT", VT_HRESULT, 25},
        {"VT_PTR", VT_PTR, 26},
        {"VT_SAFEARRAY", VT_SAFEARRAY, 27},
        {"VT_CARRAY", VT_CARRAY, 28},
        {"VT_USERDEFINED", VT_USERDEFINED, 29},
        {"VT_LPSTR", VT_LPSTR, 30},
        {"VT_LPWSTR", VT_LPWSTR, 31},
        {"VT_ARRAY", VT_ARRAY, 0x2000},
        {"VT_BYREF", VT_BYREF, 0x4000},
        {"VT_TYPEMASK", VT_TYPEMASK, 0x0FFF},
        {"VT_ARRAY | VT_BSTR", VT_ARRAY | VT_BSTR, 0x2008},
        {"VARIANT_TRUE", VARIANT_TRUE, -1},
        {"VARIANT_FALSE", VARIANT_FALSE, 0},
        {"VARIANT_NOVALUEPROP", VARIANT_NOVALUEPROP, 0x01},
        {"VARIANT_ALPHABOOL", VARIANT_ALPHABOOL, 0x02},
        {"VARIANT_NOUSEROVERRIDE", VARIANT_NOUSEROVERRIDE, 0x04},
        {"VARIANT_LOCALBOOL", VARIANT_LOCALBOOL, 0x10},
        {"NORM_IGNORECASE", NORM_IGNORECASE, 0x01},
        {"FADF_BSTR", FADF_BSTR, 0x0100},
        {"FADF_UNKNOWN", FADF_UNKNOWN, 0x0200},
        {"FADF_DISPATCH", FADF_DISPATCH, 0x0400},
        {"FADF_VARIANT", FADF_VARIANT, 0x0800},
        {"FADF_HAVEVARTYPE", FADF_HAVEVARTYPE, 0x0080},
        {"DISPATCH_METHOD", DISPATCH_METHOD, 1},
        {"DISPATCH_PROPERTYGET", DISPATCH_PROPERTYGET, 2},
        {"DISPATCH_PROPERTYPUT", DISPATCH_PROPERTYPUT, 4},
        {"DISPATCH_PROPERTYPUTREF", DISPATCH_PROPERTYPUTREF, 8},
        {"DISPID_UNKNOWN", DISPID_UNKNOWN, -1},
        {"DISPID_VALUE", DISPID_VALUE, 0},
        {"DISPID_PROPERTYPUT", DISPID_PROPERTYPUT, -3},
        {"LOCALE_USER_DEFAULT", LOCALE_USER_DEFAULT, 0x400},
        {"LOCALE_SYSTEM_DEFAULT", LOCALE_SYSTEM_DEFAULT, 0x800},
        {"CLSCTX_INPROC_SERVER", CLSCTX_INPROC_SERVER, 1},
        {"CLSCTX_LOCAL_SERVER", CLSCTX_LOCAL_SERVER, 4},
    };
    for (const auto& code : codes)
        EXPECT_EQ(code.value, code.expected) << code.name;

    // The three system interfaces share everything after the first field, so the table lists only
    // that field.
    const struct {
        const char* name;
        IID iid;
        std::uint32_t data1;
    } iids[] = {
        {"IID_IUnknown", IID_IUnknown, 0x00000000},
        {"IID_IDispatch", IID_IDispatch, 0x00020400},
        {"IID_ITypeInfo", IID_ITypeInfo, 0x00020401},
    };
    for (const auto& entry : iids) {
        // {xxxxxxxx-0000-0000-C000-000000000046}
        const IID expected = {entry.data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        EXPECT_TRUE(entry.iid == expected) << entry.name;
    }
    // Guards against an equality operator that ignores the one field in which these ids differ.
    EXPECT_FALSE(IID_IDispatch == IID_IUnknown);
    EXPECT_TRUE(IID_NULL == (IID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(ComRegistryTest, UnregisteredClassIsNotCreated) {
    // Starts as an invalid non-null pointer, so that the null expected below proves the call wrote
    // to it.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Unregistering reports whether there was anything to remove.
    EXPECT_FALSE(kvoc::UnregisterComClass(kTestClass));
}

TEST_F(ComRegistryTest, RegisteredClassIsCreatedWithTheAskedInterface) {
    kvoc::RegisterComClass(kTestClass, MakeTestObject);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, kvoc::IidOf<ITestNamed>,
                               &object),
              S_OK);
    // The cast from void pointer is valid only because exactly this interface was asked for; with
    // another id the address could belong to a different base.
    auto* named = static_cast<ITestNamed*>(object);
    EXPECT_STREQ(named->Name(), L"test object");
    EXPECT_EQ(TestObject::live, 1);
    EXPECT_EQ(named->Release(), 0u) << "the caller held the only reference";

    // The class is found, but the object it makes lacks this interface. The pointer still holds
    // the released object's address from above, so the null below shows it was cleared, and the
    // fixture confirms that the rejected object was deleted.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_ITypeInfo, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    EXPECT_TRUE(kvoc::UnregisterComClass(kTestClass));
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComRegistryTest, RegisteringAgainReplacesTheFactory) {
    int firstCalls = 0;
    // Captures a local by reference, which is fine because the next registration replaces this
    // factory before the test ends.
    kvoc::RegisterComClass(kTestClass, [&](REFIID riid, void** object) {
        ++firstCalls;
        return MakeTestObject(riid, object);
    });
    kvoc::RegisterComClass(kTestClass, [](REFIID, void**) { return E_ACCESSDENIED; });
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              E_ACCESSDENIED);
    // Zero calls shows that the old factory is dropped, not tried first or kept as a fallback.
    EXPECT_EQ(firstCalls, 0);
}

TEST_F(ComRegistryTest, BadArgumentsAndThrowingFactories) {
    kvoc::RegisterComClass(kTestClass, MakeTestObject);
    CoTaskMemFree(nullptr);
    TestObject* outer = new TestObject;
    void* object = nullptr;
    // The outer object would ask for aggregation, which is refused even though the class is
    // registered. The cast picks one of the two IUnknown bases; without it the conversion would be
    // ambiguous.
    EXPECT_EQ(CoCreateInstance(kTestClass, static_cast<ITestCounter*>(outer), CLSCTX_ALL,
                               IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    outer->Release();
    // With nowhere to store the result the call fails before it can lose an object.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    // Exceptions must not leave CoCreateInstance, whose callers look only at the result. Running
    // out of memory keeps its own code, and the runtime_error below becomes the general E_FAIL.
    kvoc::RegisterComClass(kOtherClass, [](REFIID, void**) -> HRESULT { throw std::bad_alloc(); });
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              E_OUTOFMEMORY);
    kvoc::RegisterComClass(kOtherClass,
                           [](REFIID, void**) -> HRESULT { throw std::runtime_error("no"); });
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), E_FAIL);
    // Registering an empty factory is accepted; the failure comes when an object is asked for.
    kvoc::RegisterComClass(kOtherClass, kvoc::ComClassFactory());
    EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
}

// The factory changes the registry while CoCreateInstance is calling it. The registry therefore
// cannot hold a lock that blocks re-entry during the call, and the running factory has to stay
// alive after its own entry is removed.
TEST_F(ComRegistryTest, FactoryMayUnregisterItsOwnClass) {
    kvoc::RegisterComClass(kTestClass, [](REFIID riid, void** object) {
        kvoc::UnregisterComClass(kTestClass);
        kvoc::RegisterComClass(kOtherClass, MakeTestObject);
        return MakeTestObject(riid, object);
    });
    kvoc::ComPtr<IUnknown> made;
    // PutVoid lets the pointer receive the reference directly, so it is released at the end of the
    // test.
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, made.PutVoid()),
              S_OK);
    EXPECT_TRUE(made);
    // The factory has already removed this class, while the one it added in its place is still
    // there to be removed.
    EXPECT_FALSE(kvoc::UnregisterComClass(kTestClass));
    EXPECT_TRUE(kvoc::UnregisterComClass(kOtherClass));
}

TEST(ComTest, TaskMemoryBlocks) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(16));
    ASSERT_NE(block, nullptr);
    // Writes all 16 bytes, so a block that is too small can be caught by a memory checker.
    std::memset(block, 'x', 16);
    CoTaskMemFree(block);
    // A request for zero bytes still gives a block that must be freed, so null can be kept for
    // failure.
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
    CoTaskMemFree(nullptr);
}

// ---- ComObject and ComPtr ---------------------------------------------------

TEST(ComObjectTest, CountsReferencesAndDeletesOnTheLastRelease) {
    // A new object already counts one reference, its creator's, so the AddRef below answers 2.
    auto* object = new TestObject;
    ASSERT_EQ(TestObject::live, 1);
    ITestCounter* counter = object;
    EXPECT_EQ(counter->AddRef(), 2u);
    EXPECT_EQ(counter->Release(), 1u);
    EXPECT_EQ(TestObject::live, 1);
    // After this the object is gone, and only the static count can still be read.
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(TestObject::live, 0);
}

TEST(ComObjectTest, AnswersEveryListedInterfaceAndItsBases) {
    auto* object = new TestObject;
    void* unknownFromCounter = nullptr;
    void* unknownFromNamed = nullptr;
    // Asks through two different bases. COM compares objects by their IUnknown pointer, so both
    // have to give the same address even though each base has an IUnknown of its own.
    ASSERT_EQ(static_cast<ITestCounter*>(object)->QueryInterface(IID_IUnknown, &unknownFromCounter),
              S_OK);
    ASSERT_EQ(static_cast<ITestNamed*>(object)->QueryInterface(IID_IUnknown, &unknownFromNamed),
              S_OK);
    EXPECT_EQ(unknownFromCounter, unknownFromNamed) << "one identity whatever the way in";

    void* named = nullptr;
    void* dispatch = nullptr;
    void* counter = nullptr;
    ASSERT_EQ(object->QueryInterface(kvoc::IidOf<ITestNamed>, &named), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(object->QueryInterface(kvoc::IidOf<ITestCounter>, &counter), S_OK);
    // The three interfaces are compared after a cast, because a base may lie at an offset inside
    // the object. Returning the object's plain address for each of them would give callers the
    // wrong function table.
    EXPECT_EQ(named, static_cast<ITestNamed*>(object));
    // The cast goes through ITestNamed, the only base that derives from IDispatch.
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(static_cast<ITestNamed*>(object)));
    EXPECT_EQ(counter, static_cast<ITestCounter*>(object));
    EXPECT_EQ(static_cast<ITestCounter*>(counter)->Next(), 1);

    // Preset to a non-null value, so the null below shows that a failed query clears its output.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(object->QueryInterface(IID_ITypeInfo, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // Five successful queries each added one reference to the creator's.
    EXPECT_EQ(object->AddRef(), 7u);
    for (int i = 0; i < 7; ++i)
        static_cast<ITestCounter*>(object)->Release();
    EXPECT_EQ(TestObject::live, 0);
}

TEST(ComPtrTest, HoldsOneReference) {
    {
        // Takes over the reference the new object was born with, so the count is one here, not
        // two.
        kvoc::ComPtr<TestObject> adopted = kvoc::MakeComObject<TestObject>();
        ASSERT_TRUE(adopted);
        {
            kvoc::ComPtr<TestObject> copy = adopted;
            // Constructing from a raw pointer adds a reference, unlike Adopt, which takes over an
            // existing one.
            kvoc::ComPtr<ITestCounter> fromRaw(adopted.Get());
            // The three holders adopted, copy and fromRaw make 3, and this call makes 4. It is
            // undone at once, since it serves just to read the count.
            EXPECT_EQ(adopted->AddRef(), 4u);
            adopted->Release();
            // Moving hands the reference over without changing the count, and leaves the source
            // empty so that it releases nothing.
            kvoc::ComPtr<TestObject> moved = std::move(copy);
            // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
            EXPECT_FALSE(copy);
            EXPECT_EQ(moved, adopted);
        }
        EXPECT_EQ(adopted->AddRef(), 2u) << "the inner holders released theirs";
        adopted->Release();

        // Asks the object for another interface and holds its own reference to it. An interface
        // the object lacks gives an empty pointer, as with ITypeInfo below.
        kvoc::ComPtr<ITestNamed> named = adopted.As<ITestNamed>();
        ASSERT_TRUE(named);
        EXPECT_STREQ(named->Name(), L"test object");
        EXPECT_FALSE(adopted.As<ITypeInfo>());

        // Gives up the pointer without releasing it, so the reference now has to be released by
        // hand. The object survives that because adopted still holds one.
        ITestNamed* raw = named.Detach();
        EXPECT_FALSE(named);
        raw->Release();
        EXPECT_EQ(TestObject::live, 1);
    }
    EXPECT_EQ(TestObject::live, 0);
}

TEST(ComPtrTest, PutReleasesWhatWasHeld) {
    kvoc::ComPtr<IUnknown> holder;
    // Adopt is needed because a new object already has its one reference; adding another would
    // keep it alive past the release below.
    holder = kvoc::ComPtr<IUnknown>::Adopt(static_cast<ITestCounter*>(new TestObject));
    EXPECT_EQ(TestObject::live, 1);
    // Releases the held object before giving out the address, so a call that writes through it
    // cannot overwrite, and thereby leak, a live reference.
    IUnknown** slot = holder.Put();
    EXPECT_EQ(TestObject::live, 0);
    EXPECT_EQ(*slot, nullptr);
    *slot = static_cast<ITestCounter*>(new TestObject);
    // The object was stored straight into the slot, without AddRef, so its first reference belongs
    // to the holder and this releases it.
    holder.Reset();
    EXPECT_FALSE(holder);
    EXPECT_EQ(TestObject::live, 0);
    EXPECT_TRUE(holder == nullptr);
}

} // namespace
