// Declaring an automation class from a table of its properties instead of
// writing IDispatch by hand: each row gives a property's DISPID, its name,
// the type of its value, a getter and (for a writable property) a setter.
//
// AutomationObject<Object, Interfaces...> implements IDispatch over such a
// table: late-bound Invoke of the getters (DISPATCH_PROPERTYGET, no
// arguments) and setters (DISPATCH_PROPERTYPUT, one argument named
// DISPID_PROPERTYPUT), GetIDsOfNames by name ignoring case, and type
// information (GetTypeInfo index 0) listing one property per row in table
// order, which GetDocumentation names. The table is the caller's and must
// outlive every object made with it (a static array serves). Invoke
// without an argument block (DISPPARAMS) answers E_POINTER: a get passes
// an empty one.
//
// A setter that refuses a value may give a description of why: Invoke then
// fills the caller's EXCEPINFO (source, description, scode; the strings are
// the caller's to free) and answers DISP_E_EXCEPTION. Without a description,
// or when the caller gives no EXCEPINFO, the setter's result is answered
// unchanged.
#pragma once

#include "platform/com_object.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc {

// What type information tells of one property.
struct AutomationMemberInfo {
    DISPID dispid;
    std::wstring name;
    VARTYPE type;
    bool readOnly;
};

// Type information listing members in order: GetTypeAttr gives their count
// (cFuncs), GetFuncDesc(i) the i-th as a property getter (memid, the value's
// type in elemdescFunc, FUNCFLAG_FREADONLY for a read-only one),
// GetDocumentation the name of a member id (TYPE_E_ELEMENTNOTFOUND for an id
// none has). Blocks and strings handed out are the caller's to release and
// free. The caller holds the one reference.
KVOC_API ComPtr<ITypeInfo> MakeTableTypeInfo(std::vector<AutomationMemberInfo> members);

// Fills an exception record: scode, source and description as new BSTRs
// (the record's owner frees them); wCode 0. Nothing for a null record.
KVOC_API void FillException(EXCEPINFO* exception, HRESULT scode, std::wstring_view source,
                            std::wstring_view description);

// Frees the strings of an exception record and zero-fills it; nothing for
// null.
KVOC_API void ClearException(EXCEPINFO* exception);

// The argument checks of a table's Invoke: S_OK when params fit the flags
// (a get takes no argument; a put takes exactly one, named
// DISPID_PROPERTYPUT), otherwise DISP_E_PARAMNOTFOUND or
// DISP_E_BADPARAMCOUNT; E_POINTER without params (a caller passes an empty
// block, never none).
KVOC_API HRESULT CheckPropertyArguments(WORD flags, const DISPPARAMS* params);

template <class Object> struct AutomationProperty {
    DISPID dispid;
    const wchar_t* name;
    VARTYPE type;
    // Fills value (VT_EMPTY on entry); a failure is answered unchanged. One
    // function may serve several rows: it is told the row's DISPID.
    HRESULT (*get)(Object& object, DISPID dispid, VARIANT* value);
    // Stores value; on failure it may set error to say why. Null for a
    // read-only property.
    HRESULT (*put)(Object& object, DISPID dispid, const VARIANT& value, std::wstring& error);
};

template <class Object, ComInterface... Interfaces>
class AutomationObject : public ComObject<IDispatch, Interfaces...> {
public:
    using Table = std::span<const AutomationProperty<Object>>;

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) override {
        if (typeInfo == nullptr)
            return E_POINTER;
        *typeInfo = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        if (!typeInfo_) {
            std::vector<AutomationMemberInfo> members;
            members.reserve(table_.size());
            for (const AutomationProperty<Object>& row : table_)
                members.push_back({row.dispid, row.name, row.type, row.put == nullptr});
            typeInfo_ = MakeTableTypeInfo(std::move(members));
        }
        *typeInfo = ComPtr<ITypeInfo>(typeInfo_.Get()).Detach();
        return S_OK;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0)
            return E_INVALIDARG;
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            const AutomationProperty<Object>* row = i == 0 ? FindByName(names[0]) : nullptr;
            ids[i] = row != nullptr ? row->dispid : DISPID_UNKNOWN;
            if (row == nullptr)
                result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }

    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
        if (params == nullptr)
            return E_POINTER;
        if (!(riid == IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        const AutomationProperty<Object>* row = FindById(member);
        if (row == nullptr)
            return DISP_E_MEMBERNOTFOUND;
        if (const HRESULT checked = CheckPropertyArguments(flags, params); FAILED(checked))
            return checked;
        Object& self = static_cast<Object&>(*this);
        if ((flags & DISPATCH_PROPERTYPUT) != 0) {
            if (row->put == nullptr)
                return DISP_E_MEMBERNOTFOUND;
            std::wstring error;
            const HRESULT stored = row->put(self, member, params->rgvarg[0], error);
            if (FAILED(stored) && exception != nullptr && !error.empty()) {
                FillException(exception, stored, className_, error);
                return DISP_E_EXCEPTION;
            }
            return stored;
        }
        if (result == nullptr)
            return E_POINTER;
        VariantInit(result);
        return row->get(self, member, result);
    }

    // The rows this object answers for.
    Table Properties() const { return table_; }

protected:
    // className names the object in exception records.
    AutomationObject(Table table, std::wstring className)
        : table_(table), className_(std::move(className)) {}

    const AutomationProperty<Object>* FindById(DISPID dispid) const {
        for (const AutomationProperty<Object>& row : table_)
            if (row.dispid == dispid)
                return &row;
        return nullptr;
    }

private:
    const AutomationProperty<Object>* FindByName(LPCOLESTR name) const;

    Table table_;
    std::wstring className_;
    ComPtr<ITypeInfo> typeInfo_;
};

// Whether a name equals a row's name ignoring case (kvoc::EqualsNoCase).
KVOC_API bool MemberNameMatches(LPCOLESTR name, const wchar_t* rowName);

template <class Object, ComInterface... Interfaces>
const AutomationProperty<Object>*
AutomationObject<Object, Interfaces...>::FindByName(LPCOLESTR name) const {
    for (const AutomationProperty<Object>& row : table_)
        if (MemberNameMatches(name, row.name))
            return &row;
    return nullptr;
}

} // namespace kvoc
