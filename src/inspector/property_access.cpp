/*
 * Reads, writes and names one property of a drawing object, given its inspector entry and the
 * object's id. The entry's DISPID picks the route: a dynamic-property interface, the hyperlink
 * extension for writing a hyperlink, or plain automation calls for the rest. The automation object
 * is looked up again from the id in each call that needs it. A write runs between a start and an
 * end notice and, on request, inside an undo group. Two further functions convert a property id to
 * and from an array of strings.
 */
#include "inspector/property_access.h"

#include "host/sdk/kv_inspector_support.h"
#include "host/sdk/pvx_collections.h"
#include "platform/automation_class.h"
#include "platform/ole_handles.h"
#include "types/name_types.h"

#include <type_traits>

namespace kvoc {
namespace {

// The automation object of a drawing object, with one reference; null when
// the application interface or the object's automation object is missing.
ComPtr<IUnknown> ReachUnknown(const KvDbObjectId& id) {
    ComPtr<IDispatch> application =
        ComPtr<IDispatch>::Adopt(kvedGetKorvWinApp()->GetIDispatch(true));
    ComPtr<IUnknown> object;
    if (!application || FAILED(KvAxGetIUnknownOfObject(object.Put(), id, application.Get())))
        return {};
    return object;
}

// An object without IDispatch gives null just as a missing object does, so callers have one
// pointer to test.
ComPtr<IDispatch> ReachDispatch(const KvDbObjectId& id) {
    return ReachUnknown(id).As<IDispatch>();
}

// The DISPID and the run-time class must agree. An entry with the dynamic DISPID but another class
// gives null, and the callers answer failure instead of passing that DISPID to Invoke.
CDynamicPropertyCollectable* AsDynamic(CPropertyCollectable* entry) {
    return entry->m_dispid == kDynamicPropertyDispid
               ? dynamic_cast<CDynamicPropertyCollectable*>(entry)
               : nullptr;
}

// Calls op on the entry's dynamic interface of its version (a
// KvIDynamicProperty& or a KvIDynamicProperty2&). E_FAIL when that
// interface is absent.
template <class Op> HRESULT WithDynamic(CDynamicPropertyCollectable& entry, Op op) {
    // There is no fallback from one version to the other. Op has to accept both interfaces, which
    // is why the callers pass generic lambdas.
    if (entry.m_version == 2)
        return entry.Property2() != nullptr ? op(*entry.Property2()) : E_FAIL;
    return entry.Property() != nullptr ? op(*entry.Property()) : E_FAIL;
}

// Whether a dynamic interface is of version 2, which names objects by their
// IUnknown instead of their old id.
template <class Dynamic>
constexpr bool kNamesObjects = std::is_same_v<std::remove_cvref_t<Dynamic>, KvIDynamicProperty2>;

HRESULT GetDynamic(CDynamicPropertyCollectable& entry, const KvDbObjectId& id, VARIANT* value) {
    return WithDynamic(entry, [&](auto& dynamic) -> HRESULT {
        // The two versions take different types for the object, so the branch is chosen at compile
        // time. The other one would not compile for this interface.
        if constexpr (kNamesObjects<decltype(dynamic)>) {
            const ComPtr<IUnknown> object = ReachUnknown(id);
            return object ? dynamic.GetCurrentValueData(object.Get(), value) : E_FAIL;
        } else {
            return dynamic.GetCurrentValueData(id.asOldId(), value);
        }
    });
}

HRESULT SetDynamic(CDynamicPropertyCollectable& entry, const KvDbObjectId& id,
                   const VARIANT& value) {
    const HRESULT result = WithDynamic(entry, [&](auto& dynamic) -> HRESULT {
        if constexpr (kNamesObjects<decltype(dynamic)>) {
            const ComPtr<IUnknown> object = ReachUnknown(id);
            return object ? dynamic.SetCurrentValueData(object.Get(), value) : E_FAIL;
        } else {
            return dynamic.SetCurrentValueData(id.asOldId(), value);
        }
    });
    // Failure codes become E_FAIL, while a success code such as S_FALSE is passed on unchanged.
    return FAILED(result) ? E_FAIL : result;
}

// A get passes an empty argument block, as every automation caller does:
// an object may read it without looking for null.
HRESULT GetAutomation(IDispatch& object, DISPID dispid, VARIANT* value) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object.Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                         nullptr, nullptr);
}

HRESULT PutAutomation(IDispatch& object, DISPID dispid, const VARIANT& value) {
    // The copy is shallow and must not be cleared here: its string or array still belongs to
    // value.
    VARIANT argument = value; // Invoke does not change or free its arguments
    // Automation requires the new value of a property put to be a named argument with this id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    EXCEPINFO exception{};
    const HRESULT result =
        object.Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                      &exception, nullptr);
    // Done after success and failure alike, because the object may have left strings in the
    // structure that are the caller's to free.
    ClearException(&exception);
    return result;
}

HRESULT WriteHyperlink(const KvDbObjectId& id, const VARIANT& value) {
    std::wstring text;
    OcHyperlink().ToString(&value, text);
    // Checked before the object is opened. An empty text is refused, so this route cannot remove a
    // link.
    if (text.empty())
        return E_FAIL;
    OpenedObject<KvDbObject> object;
    if (object.open(id, Kv::kForWrite) != Korv::eOk)
        return E_FAIL;
    KvRxClass* protocol = KvDbEntityHyperlinkPE::desc();
    KvRxClass* cls = object->isA();
    // The extension is looked up through the object's class, and the checks below make sure that
    // what was found really implements the hyperlink protocol before it is used.
    auto* extension = protocol != nullptr && cls != nullptr
                          ? dynamic_cast<KvDbEntityHyperlinkPE*>(cls->queryX(protocol))
                          : nullptr;
    if (extension == nullptr || extension->isA() == nullptr ||
        !extension->isA()->isDerivedFrom(protocol))
        return E_FAIL;
    std::unique_ptr<KvDbHyperlinkCollection> links;
    if (extension->getHyperlinkCollection(object.get(), links, false, true) != Korv::eOk || !links)
        return E_FAIL;
    // Only the first link is replaced. With links A, B and C, writing D gives D, B and C, and the
    // whole list is handed back below.
    if (links->empty())
        links->push_back({text, text, {}});
    else
        links->front() = {text, text, {}};
    return extension->setHyperlinkCollection(object.get(), *links) == Korv::eOk ? S_OK : E_FAIL;
}

// The undo controller of the current document's database, or null.
KvDbUndoController* CurrentUndoController() {
    KvDbDatabase* database = CurrentDatabase();
    return database != nullptr ? database->undoController() : nullptr;
}

// Opens the modeless notice and (when given) the undo bracket; closes both
// when it goes away.
class ChangeBracket {
public:
    // The start notice goes out before the undo group opens, and the destructor closes them in the
    // reverse order.
    explicit ChangeBracket(bool undoGroup) {
        kvedSendModelessOperationStart(kChangePropertyContext);
        // The controller is remembered, so the group is ended on the one that began it even if the
        // current document changes in between. Null means that no group was opened.
        undo_ = undoGroup ? CurrentUndoController() : nullptr;
        if (undo_ != nullptr)
            undo_->undoGroupBegin();
    }
    ~ChangeBracket() {
        if (undo_ != nullptr)
            undo_->undoGroupEnd();
        kvedSendModelessOperationEnded(kChangePropertyContext);
    }
    ChangeBracket(const ChangeBracket&) = delete;
    ChangeBracket& operator=(const ChangeBracket&) = delete;

private:
    KvDbUndoController* undo_ = nullptr;
};

std::optional<std::wstring> TypeInfoName(IDispatch& dispatch, DISPID dispid) {
    ComPtr<ITypeInfo> info;
    if (FAILED(dispatch.GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.Put())) || !info)
        return std::nullopt;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)) || attributes == nullptr)
        return std::nullopt;
    std::optional<std::wstring> name;
    // A property with a get and a put function has two descriptions with the same id. The first
    // that yields a name ends the loop, and if its name cannot be read the next one is tried.
    for (UINT i = 0; i < attributes->cFuncs && !name; ++i) {
        FUNCDESC* description = nullptr;
        if (FAILED(info->GetFuncDesc(i, &description)) || description == nullptr)
            continue;
        if (description->memid == dispid) {
            UniqueBstr found, documentation, helpFile;
            if (SUCCEEDED(info->GetDocumentation(description->memid, found.out(),
                                                 documentation.out(), nullptr, helpFile.out())))
                name = std::wstring(found.view());
        }
        // Runs for matching and other descriptions alike, since GetFuncDesc hands each one out
        // until it is released.
        info->ReleaseFuncDesc(description);
    }
    info->ReleaseTypeAttr(attributes);
    return name;
}

} // namespace

HRESULT GetPropertyValue(CPropertyCollectable* entry, const KvDbObjectId* id, VARIANT* value) {
    if (entry == nullptr || id == nullptr || value == nullptr)
        return E_FAIL;
    // Needed for dynamic properties too: an object without an automation object fails here before
    // any route is chosen.
    const ComPtr<IDispatch> object = ReachDispatch(*id);
    if (!object)
        return E_FAIL;
    HRESULT result = E_FAIL;
    // An entry with the dynamic DISPID but another class takes neither branch and keeps E_FAIL.
    if (CDynamicPropertyCollectable* dynamic = AsDynamic(entry))
        result = GetDynamic(*dynamic, *id, value);
    else if (entry->m_dispid != kDynamicPropertyDispid)
        result = GetAutomation(*object, entry->m_dispid, value);
    // A success code other than S_OK is evened out to S_OK, while failure codes reach the caller
    // as they are.
    return FAILED(result) ? result : S_OK;
}

HRESULT SetPropertyValue(CPropertyCollectable* entry, const KvDbObjectId* id, const VARIANT* value,
                         bool undoGroup) {
    if (entry == nullptr || id == nullptr || value == nullptr)
        return E_FAIL;
    const ComPtr<IDispatch> object = ReachDispatch(*id);
    if (!object)
        return E_FAIL;
    // Opened after the checks, so a call that cannot reach the object sends no notices and opens
    // no undo group. It closes on return from any of the routes below, also after a failed write.
    const ChangeBracket bracket(undoGroup);
    // Must come before the general route, which would otherwise send the hyperlink's DISPID to
    // Invoke.
    if (entry->m_dispid == kHyperlinkDispid)
        return WriteHyperlink(*id, *value);
    if (entry->m_dispid != kDynamicPropertyDispid)
        return PutAutomation(*object, entry->m_dispid, *value);
    CDynamicPropertyCollectable* dynamic = AsDynamic(entry);
    return dynamic != nullptr ? SetDynamic(*dynamic, *id, *value) : E_FAIL;
}

HRESULT GetPropertyReadOnly(CPropertyCollectable* entry, const KvDbObjectId* id, bool* readOnly) {
    if (entry == nullptr || readOnly == nullptr)
        return E_FAIL;
    // The entry's own mark settles the question without the object. For this and for dynamic
    // properties id may be null.
    if (entry->m_readOnly != 0) {
        *readOnly = true;
        return S_OK;
    }
    if (entry->m_dispid == kDynamicPropertyDispid) {
        CDynamicPropertyCollectable* dynamic = AsDynamic(entry);
        if (dynamic == nullptr)
            return E_FAIL;
        BOOL answer = 0;
        // Both versions have this call in the same form, so one lambda serves them without a
        // compile-time choice.
        const HRESULT result = WithDynamic(
            *dynamic, [&](auto& property) { return property.IsPropertyReadOnly(&answer); });
        if (FAILED(result))
            return result;
        // Only the documented true answer counts; another number is no
        // statement that the property is read-only.
        *readOnly = answer == 1;
        return S_OK;
    }
    if (id == nullptr)
        return E_FAIL;
    const ComPtr<IDispatch> object = ReachDispatch(*id);
    if (!object)
        return E_FAIL;
    const ComPtr<KvIPropertyExtension> extension = object.As<KvIPropertyExtension>();
    // Starts as editable, so an object without the extension, or one whose call fails, is reported
    // as not read-only.
    BOOL editable = 1;
    *readOnly =
        extension && SUCCEEDED(extension->Editable(entry->m_dispid, &editable)) && editable == 0;
    return S_OK;
}

std::optional<std::wstring> AutomationName(CPropertyCollectable* entry, IDispatch* dispatch) {
    if (entry == nullptr)
        return std::nullopt;
    // A dynamic property names itself, and the dispatch argument plays no part.
    if (entry->m_dispid == kDynamicPropertyDispid) {
        CDynamicPropertyCollectable* dynamic = AsDynamic(entry);
        if (dynamic == nullptr)
            return std::nullopt;
        UniqueBstr name;
        const HRESULT result = WithDynamic(
            *dynamic, [&](auto& property) { return property.GetDisplayName(name.out()); });
        if (FAILED(result))
            return std::nullopt;
        return std::wstring(name.view());
    }
    // The caller's object takes precedence over the entry's own. The entry holds the reference to
    // its object, so the plain pointer is enough here.
    if (dispatch == nullptr)
        dispatch = entry->Object();
    return dispatch != nullptr ? TypeInfoName(*dispatch, entry->m_dispid) : std::nullopt;
}

void PropertyIdToVariant(const CStringArray& id, VARIANT* value) {
    if (value == nullptr)
        return;
    // VariantInit does not free what the variant held, so the caller has to pass an empty or new
    // one. It stays VT_EMPTY if the id is empty or memory runs out.
    VariantInit(value);
    if (id.GetSize() == 0)
        return;
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(id.GetSize()));
    if (array == nullptr)
        return;
    for (LONG i = 0; i < static_cast<LONG>(id.GetSize()); ++i) {
        // SafeArrayPutElement stores a copy, so this string is freed at the end of each pass.
        const UniqueBstr text(NewBstr(id.GetAt(i)));
        if (!text || FAILED(SafeArrayPutElement(array, &i, text.get()))) {
            SafeArrayDestroy(array);
            return;
        }
    }
    // Set after the last element is in place, so the caller gets a complete array or none.
    value->vt = VT_ARRAY | VT_BSTR;
    value->parray = array;
}

void VariantToPropertyId(const VARIANT* value, CStringArray& id) {
    // Cleared before the checks, so a value of another type leaves an empty id and not the
    // previous one.
    id.RemoveAll();
    if (value == nullptr || value->vt != (VT_ARRAY | VT_BSTR) || value->parray == nullptr)
        return;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(value->parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(value->parray, 1, &upper)))
        return;
    // Starts at the array's own lower bound, which need not be 0: bounds 1 and 2 give two strings.
    // If an element cannot be read, the strings before it stay in id.
    for (LONG i = lower; i <= upper; ++i) {
        UniqueBstr text;
        if (FAILED(SafeArrayGetElement(value->parray, &i, text.out())))
            return;
        id.Add(std::wstring(text.view()));
    }
}

} // namespace kvoc
