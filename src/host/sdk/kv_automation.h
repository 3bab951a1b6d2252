// The host's automation objects that the library reads: the hyperlink
// collection of a drawing object (item 0's address is a hyperlink value),
// the host application's services (the colour-book location), and the
// dynamic-property interfaces that the property inspector lists.
//
// Interfaces follow the COM rules: a getter that gives a BSTR gives a new
// one that the caller frees; one that gives an interface gives a reference
// that the caller releases.
#pragma once

#include "platform/com_object.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <string>

// ---- hyperlinks ------------------------------------------------------------

inline constexpr IID IID_KvIHyperlinks = {
    0x5175757D, 0x927E, 0x47BD, {0x8F, 0x7A, 0x17, 0xB9, 0xA4, 0xC6, 0x9E, 0x0B}};
inline constexpr IID IID_KvIHyperlink = {
    0x6A2E3C14, 0x58B1, 0x4F0E, {0x9D, 0x21, 0x3B, 0x7C, 0x5E, 0x80, 0x1A, 0x42}};

// One hyperlink: its address, its description and a named location inside
// the target.
struct KvIHyperlink : IDispatch {
    virtual HRESULT get_URL(BSTR* url) = 0;
    virtual HRESULT put_URL(BSTR url) = 0;
    virtual HRESULT get_URLDescription(BSTR* description) = 0;
    virtual HRESULT put_URLDescription(BSTR description) = 0;
    virtual HRESULT get_URLNamedLocation(BSTR* location) = 0;
    virtual HRESULT put_URLNamedLocation(BSTR location) = 0;
};

// The hyperlinks of a drawing object.
struct KvIHyperlinks : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // The hyperlink at index (from 0); E_INVALIDARG (item null) outside.
    virtual HRESULT Item(LONG index, KvIHyperlink** item) = 0;
    // Appends a hyperlink of that address and gives it (one reference;
    // item may be null when the caller does not want it).
    virtual HRESULT Add(BSTR url, BSTR description, BSTR namedLocation, KvIHyperlink** item) = 0;
    virtual HRESULT Remove(LONG index) = 0;
};

template <> struct kvoc::InterfaceTraits<KvIHyperlink> {
    static constexpr IID iid = IID_KvIHyperlink;
    using Base = IDispatch;
};
template <> struct kvoc::InterfaceTraits<KvIHyperlinks> {
    static constexpr IID iid = IID_KvIHyperlinks;
    using Base = IDispatch;
};

// ---- host application services ---------------------------------------------

class KVOC_API KvDbHostApplicationServices {
public:
    // The location the host names for a colour-book colour it cannot
    // resolve: where it looks for colour books.
    std::wstring colorBookLocation() const;
    // The product's own registry key below a registry root (kv_registry.h),
    // such as "Software\Maker\Product\R1"; empty when the host names none.
    std::wstring getRegistryProductRootKey() const;
};

// Never null; lives as long as the program.
KVOC_API KvDbHostApplicationServices* kvdbHostApplicationServices();

// ---- dynamic properties -------------------------------------------------------

// The dynamic-property interfaces of the inspector: version 1 names the
// object by its id's 64-bit value, version 2 by its IUnknown. Both list the
// same operations in the same order.
inline constexpr IID IID_KvIDynamicProperty = {
    0x8B384028, 0xACA9, 0x4E8D, {0x9F, 0x40, 0x61, 0x3B, 0x2E, 0x0C, 0x17, 0x05}};
inline constexpr IID IID_KvIDynamicProperty2 = {
    0x9CAF41E2, 0x2F45, 0x4A1B, {0xB6, 0x0D, 0x7E, 0x52, 0x9A, 0x33, 0xC4, 0x18}};

struct KvIDynamicProperty : IUnknown {
    virtual HRESULT GetGUID(GUID* id) = 0;
    virtual HRESULT GetDisplayName(BSTR* name) = 0;
    virtual HRESULT IsPropertyEnabled(LONGLONG objectId, BOOL* enabled) = 0;
    virtual HRESULT IsPropertyReadOnly(BOOL* readOnly) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetCurrentValueType(VARTYPE* type) = 0;
    virtual HRESULT GetCurrentValueData(LONGLONG objectId, VARIANT* value) = 0;
    virtual HRESULT SetCurrentValueData(LONGLONG objectId, const VARIANT value) = 0;
};

struct KvIDynamicProperty2 : IUnknown {
    virtual HRESULT GetGUID(GUID* id) = 0;
    virtual HRESULT GetDisplayName(BSTR* name) = 0;
    virtual HRESULT IsPropertyEnabled(IUnknown* object, BOOL* enabled) = 0;
    virtual HRESULT IsPropertyReadOnly(BOOL* readOnly) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetCurrentValueType(VARTYPE* type) = 0;
    virtual HRESULT GetCurrentValueData(IUnknown* object, VARIANT* value) = 0;
    virtual HRESULT SetCurrentValueData(IUnknown* object, const VARIANT value) = 0;
};

template <> struct kvoc::InterfaceTraits<KvIDynamicProperty> {
    static constexpr IID iid = IID_KvIDynamicProperty;
    using Base = IUnknown;
};
template <> struct kvoc::InterfaceTraits<KvIDynamicProperty2> {
    static constexpr IID iid = IID_KvIDynamicProperty2;
    using Base = IUnknown;
};
