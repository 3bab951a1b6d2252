/*
 * Wraps the inspector component's functions for callers across the C boundary, where an exception
 * may not pass. Calls with an HRESULT run inside one guard that turns an exception into a failure
 * code. Calls without one run inside a second guard that drops it, so their outputs or preset
 * answers show what happened.
 */
#include "exports/inspector_exports.h"

#include "host/resource_strings.h"
#include "host/sdk/pvx_collections.h"
#include "inspector/inspector_collections.h"
#include "inspector/property_access.h"

namespace {

// The HRESULT of fn passes through unchanged, failure codes included; only an exception is
// replaced by E_FAIL.
template <class Fn> HRESULT Guarded(Fn fn) {
    try {
        return fn();
    } catch (...) {
        return E_FAIL;
    }
}

// The caller learns nothing of a failure here, so functions that return a value set their fallback
// before the guarded call.
template <class Fn> void GuardedVoid(Fn fn) {
    try {
        fn();
    } catch (...) {
    }
}

// Keeps a label from being blank when the resource text is empty.
std::wstring OrFallback(const std::wstring& text, const wchar_t* fallback) {
    return text.empty() ? std::wstring(fallback) : text;
}

template <class Interface, class Getter>
HRESULT HandOutDynamic(CPropertyCollectable* entry, Interface** property, Getter getter) {
    // Every failure leaves *property as the caller passed it, since it is written only once an
    // interface has been found.
    if (property == nullptr || entry == nullptr || entry->m_dispid != kvoc::kDynamicPropertyDispid)
        return E_FAIL;
    // The dispid alone does not prove the class, so the cast is checked as well; an entry of
    // another class gives null and ends in E_FAIL.
    auto* dynamic = dynamic_cast<CDynamicPropertyCollectable*>(entry);
    Interface* found = dynamic != nullptr ? (dynamic->*getter)() : nullptr;
    if (found == nullptr)
        return E_FAIL;
    *property = found;
    return S_OK;
}

} // namespace

HRESULT kvocGetPropertyValue(CPropertyCollectable* entry, KvDbObjectId* id, VARIANT* value) {
    return Guarded([&] { return kvoc::GetPropertyValue(entry, id, value); });
}

HRESULT kvocSetPropertyValue(CPropertyCollectable* entry, KvDbObjectId* id, VARIANT* value,
                             bool undoGroup) {
    return Guarded([&] { return kvoc::SetPropertyValue(entry, id, value, undoGroup); });
}

HRESULT kvocGetPropertyReadOnly(CPropertyCollectable* entry, KvDbObjectId* id, bool* readOnly) {
    return Guarded([&] { return kvoc::GetPropertyReadOnly(entry, id, readOnly); });
}

void kvocGetOriginalName(CPropertyCollectable* entry, IDispatch* dispatch, std::wstring& name) {
    GuardedVoid([&] {
        // The name is moved in only when one was found, so an empty optional leaves the caller's
        // text alone.
        if (std::optional<std::wstring> found = kvoc::AutomationName(entry, dispatch))
            name = std::move(*found);
    });
}

void kvocConvertPropertyId(const CStringArray& id, VARIANT* value) {
    GuardedVoid([&] { kvoc::PropertyIdToVariant(id, value); });
}

void kvocConvertPropertyId2(const VARIANT* value, CStringArray& id) {
    GuardedVoid([&] { kvoc::VariantToPropertyId(value, id); });
}

HRESULT kvocGetDynamicProperty(CPropertyCollectable* entry, KvIDynamicProperty** property) {
    return HandOutDynamic(entry, property, &CDynamicPropertyCollectable::Property);
}

HRESULT kvocGetDynamicProperty2(CPropertyCollectable* entry, KvIDynamicProperty2** property) {
    return HandOutDynamic(entry, property, &CDynamicPropertyCollectable::Property2);
}

void kvocGetPropertyId() {}

HRESULT kvocGetCollectionVector(int count, KvDbObjectId* ids, CCollectionVector* collection,
                                bool collapse) {
    return Guarded([&] { return kvoc::GetCollectionVector(count, ids, collection, collapse); });
}

CPropertyCollectable* kvocGetAt(CCollectionVector* collection, const CStringArray& id) {
    // Set outside the guard, so an exception during the search answers null.
    CPropertyCollectable* found = nullptr;
    GuardedVoid([&] { found = kvoc::GetAt(collection, id); });
    return found;
}

void kvocGetAtExtended(CCollectionVector* collection, const CStringArray& id,
                       CCollectionVector& out) {
    GuardedVoid([&] { kvoc::GetAtExtended(collection, id, out); });
}

BSTR kvocCategoryIdToString(int categoryId) {
    BSTR text = nullptr;
    GuardedVoid([&] { text = kvoc::NewBstr(kvoc::CategoryIdToString(categoryId)); });
    return text;
}

int kvocStringToCategoryId(const wchar_t* text) {
    // The answer when the conversion throws is 1. Null text is no failure: it is converted as an
    // empty string.
    int id = 1;
    GuardedVoid([&] { id = kvoc::StringToCategoryId(text != nullptr ? text : L""); });
    return id;
}

void kvocGetGeneralResourceString(std::wstring& text) {
    GuardedVoid([&] { text = OrFallback(kvoc::GeneralCategoryName(), L"General"); });
}

void kvocGetYesNoResourceString(std::wstring& yes, std::wstring& no) {
    // Each word falls back separately: an empty yes resource beside a no resource of "Nein" gives
    // "Yes" and "Nein".
    GuardedVoid([&] {
        yes = OrFallback(kvoc::YesWord(), L"Yes");
        no = OrFallback(kvoc::NoWord(), L"No");
    });
}
