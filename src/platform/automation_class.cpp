/*
 * Backs the table-driven automation objects with the parts that need no template.
 * MakeTableTypeInfo wraps a row list in an ITypeInfo that AutomationObject builds on the first
 * GetTypeInfo and then keeps. Callers walk it by index through GetFuncDesc, then pass the memid
 * found there to GetDocumentation for the name. The remaining functions serve Invoke and
 * GetIDsOfNames: argument checks before a row's getter or setter runs, exception records when a
 * setter refuses, and name matching.
 */
#include "platform/automation_class.h"

#include "platform/text.h"

#include <memory>

namespace kvoc {
namespace {

class TableTypeInfo final : public ComObject<ITypeInfo> {
public:
    explicit TableTypeInfo(std::vector<AutomationMemberInfo> members)
        : members_(std::move(members)) {}

    HRESULT GetTypeAttr(TYPEATTR** attributes) override {
        if (attributes == nullptr)
            return E_POINTER;
        // make_unique zero-fills the block, so fields not set below read as 0. It must go back
        // through ReleaseTypeAttr, whose delete matches this allocation.
        auto made = std::make_unique<TYPEATTR>();
        made->lcid = LOCALE_SYSTEM_DEFAULT;
        made->memidConstructor = MEMBERID_NIL;
        made->memidDestructor = MEMBERID_NIL;
        made->cFuncs = static_cast<WORD>(members_.size());
        *attributes = made.release();
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** description) override {
        if (description == nullptr)
            return E_POINTER;
        *description = nullptr;
        // Indexes run from 0 to cFuncs - 1; with 3 members, index 3 answers TYPE_E_ELEMENTNOTFOUND
        // and leaves the output null.
        if (index >= members_.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const AutomationMemberInfo& member = members_[index];
        auto made = std::make_unique<FUNCDESC>();
        made->memid = member.dispid;
        // Writable properties are listed as getters too, with no second entry for the put; only
        // the flag below tells them apart.
        made->invkind = INVOKE_PROPERTYGET;
        made->elemdescFunc.tdesc.vt = member.type;
        made->wFuncFlags = member.readOnly ? FUNCFLAG_FREADONLY : 0;
        *description = made.release();
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* description) override { delete description; }

    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* documentation, DWORD* helpContext,
                             BSTR* helpFile) override {
        const AutomationMemberInfo* member = Find(id);
        if (member == nullptr)
            return TYPE_E_ELEMENTNOTFOUND;
        // An empty name still yields a non-null BSTR of length 0, so null here means the
        // allocation failed.
        if (name != nullptr && (*name = NewBstr(member->name)) == nullptr)
            return E_OUTOFMEMORY;
        if (documentation != nullptr)
            *documentation = SysAllocString(L"");
        if (helpContext != nullptr)
            *helpContext = 0;
        if (helpFile != nullptr)
            *helpFile = SysAllocString(L"");
        return S_OK;
    }

private:
    const AutomationMemberInfo* Find(MEMBERID id) const {
        // If two rows share a DISPID the first one wins, as in AutomationObject::FindById.
        for (const AutomationMemberInfo& member : members_)
            if (member.dispid == id)
                return &member;
        return nullptr;
    }

    std::vector<AutomationMemberInfo> members_;
};

} // namespace

ComPtr<ITypeInfo> MakeTableTypeInfo(std::vector<AutomationMemberInfo> members) {
    return ComPtr<ITypeInfo>::Adopt(new TableTypeInfo(std::move(members)));
}

void FillException(EXCEPINFO* exception, HRESULT scode, std::wstring_view source,
                   std::wstring_view description) {
    if (exception == nullptr)
        return;
    *exception = EXCEPINFO{};
    exception->scode = scode;
    exception->bstrSource = NewBstr(source);
    exception->bstrDescription = NewBstr(description);
}

void ClearException(EXCEPINFO* exception) {
    if (exception == nullptr)
        return;
    SysFreeString(exception->bstrSource);
    SysFreeString(exception->bstrDescription);
    // SysFreeString ignores null, and the zero-fill below lets a cleared record be cleared again
    // without a double free.
    SysFreeString(exception->bstrHelpFile);
    *exception = EXCEPINFO{};
}

HRESULT CheckPropertyArguments(WORD flags, const DISPPARAMS* params) {
    if (params == nullptr)
        return E_POINTER;
    const UINT arguments = params->cArgs;
    // The put bit decides: flags combining get and put are checked as a put, and flags without it
    // must come with no arguments.
    if ((flags & DISPATCH_PROPERTYPUT) == 0)
        return arguments == 0 ? S_OK : DISP_E_BADPARAMCOUNT;
    // Invoke reads rgvarg[0] right after this check succeeds, so a null array has to be refused
    // here.
    if (arguments != 1 || params->rgvarg == nullptr)
        return DISP_E_BADPARAMCOUNT;
    // One unnamed argument (cArgs 1, cNamedArgs 0) passes the count check but ends in
    // DISP_E_PARAMNOTFOUND.
    const bool named = params->cNamedArgs == 1 && params->rgdispidNamedArgs != nullptr &&
                       params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    return named ? S_OK : DISP_E_PARAMNOTFOUND;
}

bool MemberNameMatches(LPCOLESTR name, const wchar_t* rowName) {
    return name != nullptr && EqualsNoCase(name, rowName);
}

} // namespace kvoc
