/*
 * Converts names, free texts and hyperlink addresses between VT_BSTR values and text. Reading a
 * text goes through StoreBstr, which makes the new BSTR, and writing one goes through BstrText,
 * which stops at the first null character; OcHyperlink can also take its address from a host
 * object. OcSymbolTableName adds the Valid check in both directions, and its six derived types
 * change only the name and type they report. The methods keep no state between calls beyond
 * constant static names.
 */
#include "types/name_types.h"

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_symbols.h"
#include "platform/com_object.h"
#include "platform/ole_handles.h"
#include "platform/text.h"

#include <cwchar>
#include <new>

namespace {

// The string of a VT_BSTR up to its first null character; empty for any
// other value. A null BSTR is the empty string.
std::wstring BstrText(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_BSTR || value->bstrVal == nullptr)
        return {};
    const BSTR text = value->bstrVal;
    // A BSTR carries its own length and may hold null characters, so the scan is bounded by
    // SysStringLen as well as by the first null: "ab", a null and "cd" give "ab".
    const UINT length = SysStringLen(text);
    std::size_t end = 0;
    while (end < length && text[end] != L'\0')
        ++end;
    return std::wstring(text, end);
}

// VT_BSTR holding a new copy of text, null characters included.
void StoreBstr(const std::wstring& text, VARIANT* value) {
    if (value == nullptr)
        return;
    // The old content is overwritten, not released. Setting VT_EMPTY before the allocation leaves
    // value a valid empty VARIANT if bad_alloc is thrown, and the type changes only once the copy
    // exists.
    VariantInit(value);
    BSTR copy = kvoc::NewBstr(text);
    if (copy == nullptr)
        throw std::bad_alloc();
    value->vt = VT_BSTR;
    value->bstrVal = copy;
}

// The address of item 0 of a host hyperlink collection; empty when the
// object is no collection, holds no item or gives no address.
std::wstring FirstHyperlinkAddress(IDispatch* object) {
    if (object == nullptr)
        return {};
    kvoc::ComPtr<KvIHyperlinks> collection;
    // QueryInterface decides whether the object is a collection at all; the object itself stays
    // borrowed from the VARIANT. Here and in the steps below, a success code that comes with a
    // null pointer counts as a failure.
    if (FAILED(object->QueryInterface(IID_KvIHyperlinks, collection.PutVoid())) || !collection)
        return {};
    kvoc::ComPtr<KvIHyperlink> item;
    if (FAILED(collection->Item(0, item.Put())) || !item)
        return {};
    kvoc::UniqueBstr url;
    if (FAILED(item->get_URL(url.out())) || !url)
        return {};
    return std::wstring(url.get(), std::wcslen(url.get()));
}

} // namespace

// ---- OcSymbolTableName ---------------------------------------------------

bool OcSymbolTableName::Valid(const std::wstring& name) {
    if (name.empty())
        return false;
    // The strict rules first; a name they refuse may still pass the extended
    // ones.
    return kvoc::ValidateSymbolName(name, true, true, true) ||
           kvoc::ValidateSymbolName(name, false, true, true);
}

const std::wstring& OcSymbolTableName::Name() const {
    static const std::wstring name = L"OcSymbolTableName";
    return name;
}

// Marks the base as no type of its own; the six derived types override this.
OcPrimitiveType::Types OcSymbolTableName::Type() const {
    return kOcNoType;
}

bool OcSymbolTableName::IsUnitsAware() const {
    return false;
}

void OcSymbolTableName::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (value == nullptr || value->vt != VT_BSTR)
        return;
    // The code-page trip comes before the check, so Valid judges the text that will be returned
    // and not the one that was stored. A null BSTR enters it as an empty string.
    std::wstring name = kvoc::RoundTripAnsi(BstrText(value));
    if (Valid(name))
        text = std::move(name);
}

// Unlike ToString, this makes no code-page trip: a name is stored with the characters given, and
// one that the code page lacks is lost only when the name is written out again.
void OcSymbolTableName::FromString(const std::wstring& text, VARIANT* value) const {
    if (value == nullptr)
        return;
    // Needed for the refused case, where StoreBstr is not reached and value must still end as
    // VT_EMPTY.
    VariantInit(value);
    if (Valid(text))
        StoreBstr(text, value);
}

// ---- the six symbol-name types -------------------------------------------

const std::wstring& OcLayer::Name() const {
    static const std::wstring name = L"OcLayer";
    return name;
}

OcPrimitiveType::Types OcLayer::Type() const {
    return kOcLayer;
}

const std::wstring& OcLinetype::Name() const {
    static const std::wstring name = L"OcLinetype";
    return name;
}

OcPrimitiveType::Types OcLinetype::Type() const {
    return kOcLinetype;
}

const std::wstring& OcTextstyle::Name() const {
    static const std::wstring name = L"OcTextstyle";
    return name;
}

OcPrimitiveType::Types OcTextstyle::Type() const {
    return kOcTextstyle;
}

const std::wstring& OcPlotstyle::Name() const {
    static const std::wstring name = L"OcPlotstyle";
    return name;
}

OcPrimitiveType::Types OcPlotstyle::Type() const {
    return kOcPlotstyle;
}

const std::wstring& OcDynamicList::Name() const {
    static const std::wstring name = L"OcDynamicList";
    return name;
}

OcPrimitiveType::Types OcDynamicList::Type() const {
    return kOcDynamicList;
}

const std::wstring& OcDimstyle::Name() const {
    static const std::wstring name = L"OcDimstyle";
    return name;
}

OcPrimitiveType::Types OcDimstyle::Type() const {
    return kOcDimstyle;
}

// ---- OcText --------------------------------------------------------------

const std::wstring& OcText::Name() const {
    static const std::wstring name = L"OcText";
    return name;
}

OcPrimitiveType::Types OcText::Type() const {
    return kOcText;
}

bool OcText::IsUnitsAware() const {
    return false;
}

void OcText::ToString(const VARIANT* value, std::wstring& text) const {
    text = BstrText(value);
}

void OcText::FromString(const std::wstring& text, VARIANT* value) const {
    StoreBstr(text, value);
}

// ---- OcHyperlink ---------------------------------------------------------

const std::wstring& OcHyperlink::Name() const {
    static const std::wstring name = L"OcHyperlink";
    return name;
}

OcPrimitiveType::Types OcHyperlink::Type() const {
    return kOcHyperlink;
}

bool OcHyperlink::IsUnitsAware() const {
    return false;
}

// The type is compared whole, so a by-reference VARIANT, which has VT_BYREF set, gives empty text;
// so does a VT_DISPATCH with a null object pointer.
void OcHyperlink::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    if (value == nullptr)
        return;
    if (value->vt == VT_BSTR)
        text = BstrText(value);
    else if (value->vt == VT_DISPATCH)
        text = FirstHyperlinkAddress(value->pdispVal);
}

void OcHyperlink::FromString(const std::wstring& text, VARIANT* value) const {
    StoreBstr(text, value);
}
