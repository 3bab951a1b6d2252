// The reference host's automation objects: the colour object of the
// automation colour class, hyperlinks and hyperlink collections, and a plain
// object that offers nothing but IDispatch.
//
// None of them carries type information: GetTypeInfoCount answers 0 and the
// late-bound Invoke knows no member. A call without argument block is
// refused with E_POINTER (callers pass an empty one), so a caller that
// passes none is caught. Each object is counted (ComObject): its
// creator holds the first reference.
#pragma once

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_color.h"
#include "platform/com_object.h"

#include <functional>
#include <string>
#include <vector>

namespace kvoc::refhost {

// IDispatch without type information or late-bound members.
template <class... Interfaces> class PlainDispatch : public ComObject<Interfaces...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
        if (typeInfo != nullptr)
            *typeInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        return params == nullptr ? E_POINTER : DISP_E_MEMBERNOTFOUND;
    }
};

// An object of the automation colour class: one KvCmColor.
class AutomationColor final : public PlainDispatch<KvIKvCmColor> {
public:
    HRESULT get_EntityColor(ULONG* packed) override;
    // Sets the colour from the packed value; the names are dropped.
    HRESULT put_EntityColor(ULONG packed) override;
    HRESULT get_BookName(BSTR* name) override;
    HRESULT get_ColorName(BSTR* name) override;
    HRESULT SetNames(BSTR colorName, BSTR bookName) override;

    const KvCmColor& Color() const { return color_; }

private:
    KvCmColor color_;
};

// Registers the automation colour class for CoCreateInstance (replacing any
// factory registered for its class id) or takes it out again. While
// available answers false, creating answers REGDB_E_CLASSNOTREG.
void RegisterAutomationColorClass(std::function<bool()> available);
void UnregisterAutomationColorClass();

class Hyperlink final : public PlainDispatch<KvIHyperlink> {
public:
    explicit Hyperlink(std::wstring url, std::wstring description = {},
                       std::wstring namedLocation = {});

    HRESULT get_URL(BSTR* url) override;
    HRESULT put_URL(BSTR url) override;
    HRESULT get_URLDescription(BSTR* description) override;
    HRESULT put_URLDescription(BSTR description) override;
    HRESULT get_URLNamedLocation(BSTR* location) override;
    HRESULT put_URLNamedLocation(BSTR location) override;

private:
    std::wstring url_;
    std::wstring description_;
    std::wstring namedLocation_;
};

class HyperlinkCollection final : public PlainDispatch<KvIHyperlinks> {
public:
    explicit HyperlinkCollection(const std::vector<std::wstring>& urls = {});

    HRESULT get_Count(LONG* count) override;
    HRESULT Item(LONG index, KvIHyperlink** item) override;
    HRESULT Add(BSTR url, BSTR description, BSTR namedLocation, KvIHyperlink** item) override;
    HRESULT Remove(LONG index) override;

private:
    std::vector<ComPtr<KvIHyperlink>> items_;
};

class PlainObject final : public PlainDispatch<IDispatch> {};

} // namespace kvoc::refhost
