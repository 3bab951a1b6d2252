// What the host offers its property inspector, as far as the library reads
// and writes the properties of drawing objects:
// - the host application's automation interface and the automation object
//   of a drawing object (kvedGetKorvWinApp, KvAxGetIUnknownOfObject);
// - the notices around a modeless change (kvedSendModelessOperationStart,
//   kvedSendModelessOperationEnded) and the database's undo controller;
// - the interfaces an automation object may offer besides IDispatch: the
//   property extension (is a property editable now) and the property
//   expander (the element texts of a property with elements), and the
//   expander of a dynamic property;
// - the hyperlink protocol extension of entities with its hyperlink
//   collection;
// - the property sources registered on the database's run-time class: the
//   protocol extensions PVXPropertyExtensionFactory,
//   PVXPerInstancePropertyExtensionFactory and PVXPerInstancePropertySources.
//
// The host owns every protocol extension and factory it hands out.
// Interfaces follow the COM rules (kv_automation.h). The counted arrays of
// the expanders are the caller's: each string is freed with SysFreeString,
// each block with CoTaskMemFree.
#pragma once

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_classes.h"
#include "host/sdk/kv_documents.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <memory>
#include <string>
#include <vector>

// ---- the host application and drawing objects' automation objects ---------

// The host application object.
class KVOC_API KvWinApp {
public:
    // The application's automation interface: with addRef one reference
    // that the caller releases, else a borrowed pointer; null when the host
    // has none.
    IDispatch* GetIDispatch(bool addRef);
};

// Never null; lives as long as the program.
KVOC_API KvWinApp* kvedGetKorvWinApp();

// The automation object of a drawing object: S_OK with *object holding one
// reference, or a failure with *object null (E_POINTER for a null object).
// application is the host application's automation interface.
KVOC_EXTERN_C HRESULT KvAxGetIUnknownOfObject(IUnknown** object, KvDbObjectId id,
                                              IDispatch* application);

// Tell the host that a change of properties outside a command starts or has
// ended; every start is followed by its end.
KVOC_API void kvedSendModelessOperationStart(const wchar_t* context);
KVOC_API void kvedSendModelessOperationEnded(const wchar_t* context);

// The undo recording of a database: changes between a begin and its end
// undo as one step.
class KVOC_API KvDbUndoController {
public:
    virtual ~KvDbUndoController();
    virtual void undoGroupBegin() = 0;
    virtual void undoGroupEnd() = 0;
};

// ---- interfaces of automation objects and dynamic properties ---------------

// Whether a property can be edited now.
inline constexpr IID IID_KvIPropertyExtension = {
    0x1236EAA4, 0x7715, 0x11D1, {0xA2, 0xDA, 0x00, 0x60, 0xB0, 0x6B, 0x2D, 0x46}};
struct KvIPropertyExtension : IUnknown {
    // *editable set to the answer; a failure leaves it as it was.
    virtual HRESULT Editable(DISPID dispid, BOOL* editable) = 0;
};

// The elements of a property with elements (a point's coordinates, a
// polyline's vertices): their texts and cookies, and how many entries the
// inspector shows for one element group (0: one per text).
inline constexpr IID IID_KvIPropertyExpander = {
    0x5D535710, 0xD49A, 0x11D1, {0xB6, 0x16, 0x00, 0x60, 0xB0, 0x87, 0xE2, 0x35}};
struct KvIPropertyExpander : IUnknown {
    virtual HRESULT GetElementStrings(DISPID dispid, CALPOLESTR* strings, CADWORD* cookies) = 0;
    virtual HRESULT GetElementGrouping(DISPID dispid, SHORT* grouping) = 0;
};

// The elements of a dynamic property of an object.
inline constexpr IID IID_KvIDynamicPropertyExpander = {
    0xD0F45FEB, 0x71D5, 0x44EA, {0xB1, 0xA0, 0x6E, 0x2F, 0x27, 0xB2, 0x08, 0x5D}};
struct KvIDynamicPropertyExpander : IUnknown {
    virtual HRESULT GetElementStrings(DISPID dispid, IUnknown* object, CALPOLESTR* strings,
                                      CADWORD* cookies) = 0;
};

template <> struct kvoc::InterfaceTraits<KvIPropertyExtension> {
    static constexpr IID iid = IID_KvIPropertyExtension;
    using Base = IUnknown;
};
template <> struct kvoc::InterfaceTraits<KvIPropertyExpander> {
    static constexpr IID iid = IID_KvIPropertyExpander;
    using Base = IUnknown;
};
template <> struct kvoc::InterfaceTraits<KvIDynamicPropertyExpander> {
    static constexpr IID iid = IID_KvIDynamicPropertyExpander;
    using Base = IUnknown;
};

namespace kvoc {
// Frees the strings and blocks of two counted arrays and empties them.
KVOC_API void FreeCountedArrays(CALPOLESTR& strings, CADWORD& cookies);
} // namespace kvoc

// ---- hyperlinks of entities ---------------------------------------------------

struct KvDbHyperlink {
    std::wstring name; // the address
    std::wstring description;
    std::wstring subLocation;
};

using KvDbHyperlinkCollection = std::vector<KvDbHyperlink>;

// The hyperlink protocol extension, registered on the entity classes.
class KVOC_API KvDbEntityHyperlinkPE : public KvRxObject {
public:
    // The class "KvDbEntityHyperlinkPE" of the class dictionary; null when
    // the host has none.
    static KvRxClass* desc();

    // The hyperlinks of an open object (with oneOnly only the first; with
    // ignoreBlockDefinition not those of a block reference's definition):
    // eOk with collection set, or a failure with collection null.
    virtual Korv::ErrorStatus
    getHyperlinkCollection(KvDbObject* object, std::unique_ptr<KvDbHyperlinkCollection>& collection,
                           bool oneOnly, bool ignoreBlockDefinition) = 0;
    // Replaces the hyperlinks of an object open for write; eOk or why not.
    virtual Korv::ErrorStatus setHyperlinkCollection(KvDbObject* object,
                                                     const KvDbHyperlinkCollection& collection) = 0;
};

// ---- property sources -----------------------------------------------------------

// The property extension of one class: the object that supplies the class's
// extra properties.
class KVOC_API PVXPropertyExtension {
public:
    virtual ~PVXPropertyExtension();
    // S_OK with *source holding one reference, or a failure (null).
    virtual HRESULT GetPropertySource(IUnknown** source) = 0;
};

class KVOC_API PVXPropertyExtensionFactory : public KvRxObject {
public:
    // The class "PVXPropertyExtensionFactory"; null when the host has none.
    static KvRxClass* desc();
    // The extension of cls (the host keeps it); null when cls has none.
    virtual PVXPropertyExtension* CreateObjectPropertyExtension(const KvRxClass* cls) = 0;
};

// The per-instance extension of one class: the names of its sources.
class KVOC_API PVXPerInstancePropertyExtension {
public:
    virtual ~PVXPerInstancePropertyExtension();
    // S_OK with *names a SAFEARRAY of VT_BSTR (the caller destroys it), or a
    // failure (null).
    virtual HRESULT GetObjectPropertySourceNames(SAFEARRAY** names) = 0;
};

class KVOC_API PVXPerInstancePropertyExtensionFactory : public KvRxObject {
public:
    static KvRxClass* desc();
    virtual PVXPerInstancePropertyExtension* CreatePerInstanceExtension(const KvRxClass* cls) = 0;
};

// The per-instance sources by name.
class KVOC_API PVXPerInstancePropertySources : public KvRxObject {
public:
    static KvRxClass* desc();
    // S_OK with *source holding one reference, or a failure (null).
    virtual HRESULT GetPropertySourceAt(BSTR name, IUnknown** source) = 0;
};

namespace kvoc {
// The protocol extension of class T (T::desc()) registered on the host's
// database class or an ancestor; null when none is, or when what is
// registered is not a T.
template <class T> T* DatabaseExtension() {
    KvRxClass* database = KvDbDatabase::desc();
    if (database == nullptr || T::desc() == nullptr)
        return nullptr;
    return dynamic_cast<T*>(database->queryX(T::desc()));
}
} // namespace kvoc
