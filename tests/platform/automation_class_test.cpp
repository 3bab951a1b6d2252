/*
 * Checks an IDispatch object whose properties are rows of a table: DISPID, name and type with a
 * getter and an optional setter. Gauge hands such a table to AutomationObject, and the tests reach
 * its rows through Invoke, GetTypeInfo and GetIDsOfNames. Put and Get build the usual argument
 * blocks, while the test of refusals builds its faulty ones by hand. Each test makes its own
 * Gauge, so level starts at 7.
 */
#include "platform/automation_class.h"

#include "platform/ole_handles.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kvoc {
namespace {

// A small declared class: a writable number that refuses negatives with a
// description, a read-only text, and a writable number that fails without
// one.
class Gauge final : public AutomationObject<Gauge> {
public:
    Gauge() : AutomationObject(kTable, L"Gauge") {}

    // Public so that a test can see what a put stored without going through a get.
    LONG level = 7;

private:
    static HRESULT GetLevel(Gauge& self, DISPID, VARIANT* value) {
        value->vt = VT_I4;
        value->lVal = self.level;
        return S_OK;
    }
    // The type is checked before lVal is read, as that union member holds a number only for VT_I4.
    // Only the refusal of a negative number fills error; a type mismatch leaves it empty. level is
    // assigned last, so a refused put of -1 leaves the old value.
    static HRESULT PutLevel(Gauge& self, DISPID, const VARIANT& value, std::wstring& error) {
        if (value.vt != VT_I4)
            return DISP_E_TYPEMISMATCH;
        if (value.lVal < 0) {
            error = L"The level cannot be negative.";
            return E_INVALIDARG;
        }
        self.level = value.lVal;
        return S_OK;
    }
    // The string is allocated for the caller, who owns it once the get returns and frees it by
    // clearing the VARIANT.
    static HRESULT GetLabel(Gauge&, DISPID, VARIANT* value) {
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(L"gauge");
        return S_OK;
    }
    static HRESULT PutStuck(Gauge&, DISPID, const VARIANT&, std::wstring&) {
        return E_ACCESSDENIED;
    }

    // The order of the rows is the order of the functions in the type information. A null setter
    // makes a row read-only: a put to 11 answers DISP_E_MEMBERNOTFOUND, and its function carries
    // FUNCFLAG_FREADONLY.
    static constexpr std::array<AutomationProperty<Gauge>, 3> kTable{{
        {10, L"Level", VT_I4, &GetLevel, &PutLevel},
        {11, L"Label", VT_BSTR, &GetLabel, nullptr},
        {12, L"Stuck", VT_I4, &GetLevel, &PutStuck},
    }};
};

// A property put passes its value as an argument named DISPID_PROPERTYPUT, hence one argument of
// which one is named. Both are locals, valid until Invoke returns.
HRESULT Put(IDispatch& object, DISPID id, VARIANT value, EXCEPINFO* exception = nullptr) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                         exception, nullptr);
}

// A get's argument block: no arguments.
HRESULT Get(IDispatch& object, DISPID id, VARIANT* result, REFIID riid = IID_NULL) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object.Invoke(id, riid, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result,
                         nullptr, nullptr);
}

VARIANT Long(LONG v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = v;
    return value;
}

TEST(AutomationClassTest, GetsAndPutsThroughTheTable) {
    ComPtr<Gauge> gauge = MakeComObject<Gauge>();
    UniqueVariant value;
    ASSERT_EQ(Get(*gauge, 10, value.out()), S_OK);
    EXPECT_EQ(value->vt, VT_I4);
    EXPECT_EQ(value->lVal, 7);
    EXPECT_EQ(Put(*gauge, 10, Long(3)), S_OK);
    EXPECT_EQ(gauge->level, 3);
    ASSERT_EQ(Get(*gauge, 11, value.out()), S_OK);
    EXPECT_EQ(BstrText(value->bstrVal), L"gauge");
}

TEST(AutomationClassTest, RefusesWhatTheTableDoesNotAllow) {
    ComPtr<Gauge> gauge = MakeComObject<Gauge>();
    VARIANT argument = Long(1);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Serves two cases: a put lacks the name it needs, and a get has one argument too many.
    DISPPARAMS positionalOnly{&argument, nullptr, 1, 0};
    // The count says 2 but the pointer leads to one VARIANT, so the call has to be refused by the
    // count before a second one is read.
    DISPPARAMS twoArguments{&argument, &named, 2, 1};
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        DISPPARAMS* params;
        HRESULT expected;
    } cases[] = {
        {"unknown member", 99, DISPATCH_PROPERTYGET, &none, DISP_E_MEMBERNOTFOUND},
        {"put without arguments", 10, DISPATCH_PROPERTYPUT, &none, DISP_E_BADPARAMCOUNT},
        {"get without argument block", 10, DISPATCH_PROPERTYGET, nullptr, E_POINTER},
        {"put without argument block", 10, DISPATCH_PROPERTYPUT, nullptr, E_POINTER},
        {"unknown member without argument block", 99, DISPATCH_PROPERTYGET, nullptr, E_POINTER},
        {"put without the named argument", 10, DISPATCH_PROPERTYPUT, &positionalOnly,
         DISP_E_PARAMNOTFOUND},
        {"put with two arguments", 10, DISPATCH_PROPERTYPUT, &twoArguments, DISP_E_BADPARAMCOUNT},
        {"get with an argument", 10, DISPATCH_PROPERTYGET, &positionalOnly, DISP_E_BADPARAMCOUNT},
    };
    // The cases also fix the order of the checks: unknown member 99 without an argument block
    // answers E_POINTER, so the block is looked at before the member.
    for (const Case& c : cases) {
        UniqueVariant result;
        EXPECT_EQ(gauge->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, c.flags, c.params,
                                result.out(), nullptr, nullptr),
                  c.expected)
            << c.what;
    }
    EXPECT_EQ(Put(*gauge, 11, Long(1)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(gauge->level, 7);
    UniqueVariant result;
    // Invoke's riid is reserved and must be IID_NULL, so even a get that is otherwise right fails
    // with another one.
    EXPECT_EQ(Get(*gauge, 10, result.out(), IID_IUnknown), DISP_E_UNKNOWNINTERFACE);
}

TEST(AutomationClassTest, AFailedPutFillsTheExceptionRecordOnlyWithADescription) {
    ComPtr<Gauge> gauge = MakeComObject<Gauge>();
    EXCEPINFO exception{};
    // With a record and a description, the setter's E_INVALIDARG moves to scode and the call
    // itself answers DISP_E_EXCEPTION.
    ASSERT_EQ(Put(*gauge, 10, Long(-1), &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    EXPECT_EQ(BstrText(exception.bstrSource), L"Gauge");
    EXPECT_EQ(BstrText(exception.bstrDescription), L"The level cannot be negative.");
    // Frees the strings and empties the record, which is used again below; otherwise the check for
    // a null bstrSource would meet the old text.
    ClearException(&exception);
    EXPECT_EQ(exception.bstrDescription, nullptr);
    // Without a record the setter's own answer comes back.
    EXPECT_EQ(Put(*gauge, 10, Long(-1)), E_INVALIDARG);
    // A setter that gives no description answers its failure unchanged.
    EXPECT_EQ(Put(*gauge, 12, Long(1), &exception), E_ACCESSDENIED);
    EXPECT_EQ(exception.bstrSource, nullptr);
    EXPECT_EQ(gauge->level, 7);
}

TEST(AutomationClassTest, TypeInformationListsTheRowsInOrder) {
    ComPtr<Gauge> gauge = MakeComObject<Gauge>();
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(gauge->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.Put()), S_OK);
    EXPECT_EQ(gauge->GetTypeInfo(1, LOCALE_SYSTEM_DEFAULT, ComPtr<ITypeInfo>().Put()),
              DISP_E_BADINDEX);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // One function for each row: a writable property does not get a second one for its put.
    ASSERT_EQ(attributes->cFuncs, 3);
    info->ReleaseTypeAttr(attributes);
    const struct {
        MEMBERID id;
        const wchar_t* name;
        VARTYPE type;
        WORD flags;
    } expected[] = {{10, L"Level", VT_I4, 0},
                    {11, L"Label", VT_BSTR, FUNCFLAG_FREADONLY},
                    {12, L"Stuck", VT_I4, 0}};
    for (UINT i = 0; i < 3; ++i) {
        FUNCDESC* description = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &description), S_OK) << i;
        EXPECT_EQ(description->memid, expected[i].id) << i;
        EXPECT_EQ(description->elemdescFunc.tdesc.vt, expected[i].type) << i;
        EXPECT_EQ(description->wFuncFlags, expected[i].flags) << i;
        info->ReleaseFuncDesc(description);
        UniqueBstr name, documentation, helpFile;
        // GetDocumentation takes the member's DISPID, whereas GetFuncDesc above takes the index
        // from 0.
        ASSERT_EQ(info->GetDocumentation(expected[i].id, name.out(), documentation.out(), nullptr,
                                         helpFile.out()),
                  S_OK);
        EXPECT_EQ(name.view(), expected[i].name) << i;
    }
    FUNCDESC* none = nullptr;
    EXPECT_EQ(info->GetFuncDesc(3, &none), TYPE_E_ELEMENTNOTFOUND);
    UniqueBstr name;
    EXPECT_EQ(info->GetDocumentation(42, name.out(), nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);
    // The object keeps one reference to its type information besides ours.
    ComPtr<ITypeInfo> again;
    ASSERT_EQ(gauge->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, again.Put()), S_OK);
    EXPECT_EQ(again, info);
}

TEST(AutomationClassTest, NamesResolveIgnoringCase) {
    ComPtr<Gauge> gauge = MakeComObject<Gauge>();
    std::wstring name = L"lEVEL";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_EQ(gauge->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 10);
    std::wstring unknown = L"Depth";
    names[0] = unknown.data();
    EXPECT_EQ(gauge->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);
    // id still held 10 from the lookup before, so this shows that a failed lookup overwrites it.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

} // namespace
} // namespace kvoc
