/*
 * Implements the colour object, the hyperlink and the hyperlink collection that the reference host
 * hands out through COM, and registers the factory for the colour class. Text leaves through
 * GiveText, which allocates a new BSTR for the caller, and comes in by copying the caller's BSTR
 * into a std::wstring, so no string is shared across the interface. The collection holds one
 * counted reference to each hyperlink and adds another for every pointer it gives out. Colours can
 * be created through COM only between the register and unregister calls, and only while the
 * supplied predicate agrees.
 */
#include "refhost/ref_automation.h"

#include <utility>

namespace kvoc::refhost {

namespace {

// A new BSTR of text for an out parameter; null for the empty text when
// emptyAsNull.
HRESULT GiveText(const std::wstring& text, BSTR* out, bool emptyAsNull = false) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // The out pointer is already null here, so success with a null BSTR stands for "no text".
    // Without emptyAsNull an empty text still goes through NewBstr.
    if (text.empty() && emptyAsNull)
        return S_OK;
    *out = kvoc::NewBstr(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// ---- AutomationColor ---------------------------------------------------------

HRESULT AutomationColor::get_EntityColor(ULONG* packed) {
    if (packed == nullptr)
        return E_POINTER;
    *packed = color_.color();
    return S_OK;
}

HRESULT AutomationColor::put_EntityColor(ULONG packed) {
    color_.setColor(packed);
    return S_OK;
}

// An unnamed colour gives S_OK with a null BSTR, unlike the hyperlink getters, which allocate even
// for empty text.
HRESULT AutomationColor::get_ColorName(BSTR* name) {
    return GiveText(color_.colorName(), name, true);
}

HRESULT AutomationColor::get_BookName(BSTR* name) {
    return GiveText(color_.bookName(), name, true);
}

HRESULT AutomationColor::SetNames(BSTR colorName, BSTR bookName) {
    // The copies provide the terminated strings that c_str() needs. Note the order: this method
    // takes the colour name first, setNames the book name first.
    const std::wstring colorText = std::wstring(kvoc::BstrText(colorName));
    const std::wstring bookText = std::wstring(kvoc::BstrText(bookName));
    color_.setNames(bookText.c_str(), colorText.c_str());
    return S_OK;
}

void RegisterAutomationColorClass(std::function<bool()> available) {
    auto make = [available = std::move(available)](REFIID riid, void** object) -> HRESULT {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // Asked at each creation, not at registration, so the class can come and go without being
        // registered again.
        if (!available())
            return REGDB_E_CLASSNOTREG;
        // The smart pointer holds the creator's reference and drops it on return. QueryInterface
        // adds the caller's own; if it refuses riid, the new object is destroyed here.
        ComPtr<AutomationColor> color = MakeComObject<AutomationColor>();
        return color->QueryInterface(riid, object);
    };
    RegisterComClass(CLSID_KvCmColorObject, std::move(make));
}

void UnregisterAutomationColorClass() {
    UnregisterComClass(CLSID_KvCmColorObject);
}

// ---- hyperlinks ----------------------------------------------------------------

Hyperlink::Hyperlink(std::wstring url, std::wstring description, std::wstring namedLocation)
    : url_(std::move(url)), description_(std::move(description)),
      namedLocation_(std::move(namedLocation)) {}

HRESULT Hyperlink::get_URL(BSTR* url) {
    return GiveText(url_, url);
}
HRESULT Hyperlink::put_URL(BSTR url) {
    url_ = std::wstring(kvoc::BstrText(url));
    return S_OK;
}
HRESULT Hyperlink::get_URLDescription(BSTR* description) {
    return GiveText(description_, description);
}
HRESULT Hyperlink::put_URLDescription(BSTR description) {
    description_ = std::wstring(kvoc::BstrText(description));
    return S_OK;
}
HRESULT Hyperlink::get_URLNamedLocation(BSTR* location) {
    return GiveText(namedLocation_, location);
}
HRESULT Hyperlink::put_URLNamedLocation(BSTR location) {
    namedLocation_ = std::wstring(kvoc::BstrText(location));
    return S_OK;
}

HyperlinkCollection::HyperlinkCollection(const std::vector<std::wstring>& urls) {
    // Adopt takes over the reference the new object is born with; adding one instead would leak
    // each hyperlink.
    for (const std::wstring& url : urls)
        items_.push_back(ComPtr<KvIHyperlink>::Adopt(new Hyperlink(url)));
}

HRESULT HyperlinkCollection::get_Count(LONG* count) {
    if (count == nullptr)
        return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
}

HRESULT HyperlinkCollection::Item(LONG index, KvIHyperlink** item) {
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    // Indexes start at 0: with two items, 0 and 1 are valid, while -1 and 2 answer E_INVALIDARG
    // and leave *item null.
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        return E_INVALIDARG;
    *item = items_[static_cast<std::size_t>(index)].Get();
    (*item)->AddRef();
    return S_OK;
}

HRESULT HyperlinkCollection::Add(BSTR url, BSTR description, BSTR namedLocation,
                                 KvIHyperlink** item) {
    auto added = ComPtr<KvIHyperlink>::Adopt(
        new Hyperlink(std::wstring(kvoc::BstrText(url)), std::wstring(kvoc::BstrText(description)),
                      std::wstring(kvoc::BstrText(namedLocation))));
    // The out pointer is optional here, unlike in Item. It must be filled before the move below,
    // which empties added.
    if (item != nullptr) {
        *item = added.Get();
        (*item)->AddRef();
    }
    items_.push_back(std::move(added));
    return S_OK;
}

HRESULT HyperlinkCollection::Remove(LONG index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        return E_INVALIDARG;
    // Later items move down one, so after removing 0 the former item 1 is item 0. A hyperlink that
    // a caller still references lives on.
    items_.erase(items_.begin() + index);
    return S_OK;
}

} // namespace kvoc::refhost
