#include "types/true_color.h"

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_color.h"
#include "platform/com_object.h"
#include "platform/number_text.h"
#include "platform/ole_handles.h"
#include "platform/text.h"

namespace {

// ---- the host's colour parsers, as success or failure ---------------------

bool ReadIndexName(const std::wstring& text, KvCmColor& color) {
    return kvcmGetColorFromKCIName(text.c_str(), color) == Korv::eOk;
}

bool ReadRgbName(const std::wstring& text, KvCmColor& color) {
    return kvcmGetColorFromRGBName(text.c_str(), color) == Korv::eOk;
}

bool ReadBookColor(const std::wstring& book, const std::wstring& name, KvCmColor& color) {
    return kvcmGetColorFromColorBookName(book.c_str(), name.c_str(), color) == Korv::eOk;
}

// Attaches the two parts of a "book,name" split that the colour books could
// not resolve, first part first: ToString writes them back in that order.
void AttachNames(KvCmColor& color, const std::wstring& book, const std::wstring& name) {
    if (!book.empty() && !name.empty())
        color.setNames(book.c_str(), name.c_str());
}

// When the colour books hold (book, name), color becomes that colour. The
// lookup fills a fresh colour, so a failed one leaves color as it was.
bool TakeBookColor(const std::wstring& book, const std::wstring& name, KvCmColor& color) {
    KvCmColor bookColor;
    if (!ReadBookColor(book, name, bookColor))
        return false;
    color = bookColor;
    return true;
}

// The reading of a lone colour field: an index name, an RGB name, or a
// "book,name" that the colour books hold; an unresolved book colour keeps
// its names on a colour that is still none.
void ReadSingleField(const std::wstring& field, KvCmColor& color) {
    if (ReadIndexName(field, color) || ReadRgbName(field, color))
        return;
    const auto [book, name] = kvoc::SplitColorBookName(field);
    if (ReadBookColor(book, name, color))
        return;
    AttachNames(color, book, name);
}

// Field 3 given: field 2 is the RGB colour and field 3 its book colour.
void ReadThreeFields(const std::array<std::wstring, 3>& fields, KvCmColor& color) {
    ReadRgbName(fields[1], color);
    const auto [book, name] = kvoc::SplitColorBookName(fields[2]);
    if (TakeBookColor(book, name, color))
        return;
    if (color.isNone()) {
        ReadSingleField(fields[0], color);
        return;
    }
    AttachNames(color, book, name);
}

// Field 2 given, field 3 empty: either field 2 is the colour, or field 1 is
// an RGB colour and field 2 its book colour.
void ReadTwoFields(const std::array<std::wstring, 3>& fields, KvCmColor& color) {
    if (ReadRgbName(fields[1], color))
        return;
    if (!ReadRgbName(fields[0], color)) {
        ReadSingleField(fields[0], color);
        return;
    }
    const auto [book, name] = kvoc::SplitColorBookName(fields[1]);
    if (book.empty() || name.empty() || TakeBookColor(book, name, color))
        return;
    AttachNames(color, book, name);
}

// The field after position: the text from position up to the next ':' (or
// the end). Returns the position after that ':', or npos at the end.
std::size_t ReadField(const std::wstring& text, std::size_t position, std::wstring& field) {
    const std::size_t colon = text.find(L':', position);
    const std::size_t end = colon == std::wstring::npos ? text.size() : colon;
    field = kvoc::Trim(std::wstring_view(text).substr(position, end - position));
    if (colon == std::wstring::npos || colon + 1 >= text.size())
        return std::wstring::npos;
    return colon + 1;
}

// The characters of a BSTR a getter handed over, up to its first null
// character; the empty text for none.
const wchar_t* TextOf(const kvoc::UniqueBstr& text) {
    return text ? text.get() : L"";
}

} // namespace

// ---- splitting ------------------------------------------------------------

namespace kvoc {

std::array<std::wstring, 3> SplitColorFields(const std::wstring& text) {
    std::array<std::wstring, 3> fields;
    std::size_t position = 0;
    for (std::wstring& field : fields) {
        position = ReadField(text, position, field);
        if (position == std::wstring::npos)
            break;
    }
    return fields;
}

std::pair<std::wstring, std::wstring> SplitColorBookName(const std::wstring& text) {
    const std::wstring_view trimmed = Trim(text);
    const std::size_t comma = trimmed.find(L',');
    if (comma == std::wstring::npos || comma + 1 >= trimmed.size())
        return {};
    std::wstring first(Trim(trimmed.substr(0, comma)));
    std::wstring second(Trim(trimmed.substr(comma + 1)));
    if (second.empty())
        return {};
    return {std::move(first), std::move(second)};
}

} // namespace kvoc

// ---- OcTrueColor ------------------------------------------------------------

const std::wstring& OcTrueColor::Name() const {
    static const std::wstring name = L"OcTrueColor";
    return name;
}

OcPrimitiveType::Types OcTrueColor::Type() const {
    return kOcTrueColor;
}

bool OcTrueColor::IsUnitsAware() const {
    return false;
}

void OcTrueColor::ToString(const VARIANT* value, std::wstring& text) const {
    text.clear();
    KvCmColor color;
    if (SUCCEEDED(VariantToColorHelper(value, color)))
        ToString(color, text);
}

void OcTrueColor::FromString(const std::wstring& text, VARIANT* value) const {
    if (value == nullptr)
        return;
    VariantInit(value);
    KvCmColor color;
    FromString(text, color);
    ColorToVariantHelper(value, color);
}

HRESULT OcTrueColor::VariantToColorHelper(const VARIANT* value, KvCmColor& color) {
    if (value == nullptr || value->vt != VT_DISPATCH || value->pdispVal == nullptr)
        return E_FAIL;
    kvoc::ComPtr<KvIKvCmColor> object;
    if (FAILED(value->pdispVal->QueryInterface(IID_KvIKvCmColor, object.PutVoid())) || !object)
        return E_FAIL;
    ULONG packed = 0;
    if (FAILED(object->get_EntityColor(&packed)))
        return E_FAIL;
    kvoc::UniqueBstr bookName;
    kvoc::UniqueBstr colorName;
    object->get_BookName(bookName.out());
    object->get_ColorName(colorName.out());
    color.setColor(packed);
    color.setNames(TextOf(bookName), TextOf(colorName));
    return S_OK;
}

HRESULT OcTrueColor::ColorToVariantHelper(VARIANT* value, const KvCmColor& color) {
    if (value == nullptr)
        return E_POINTER;
    kvoc::ComPtr<KvIKvCmColor> object;
    const HRESULT made = CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_ALL,
                                          IID_KvIKvCmColor, object.PutVoid());
    if (FAILED(made))
        return made;
    if (!object)
        return E_FAIL;
    object->put_EntityColor(color.color());
    const kvoc::UniqueBstr colorName(SysAllocString(color.colorName().c_str()));
    const kvoc::UniqueBstr bookName(SysAllocString(color.bookName().c_str()));
    object->SetNames(colorName.get(), bookName.get());
    value->vt = VT_DISPATCH;
    value->pdispVal = object.Detach();
    return S_OK;
}

void OcTrueColor::ToString(const KvCmColor& color, std::wstring& text) {
    text.clear();
    if (color.isNone())
        return;
    if (color.isByBlock()) {
        text = L"0";
    } else if (color.isByLayer()) {
        text = L"256";
    } else if (color.isByKCI()) {
        text = kvoc::FormatUnsigned(color.colorIndex());
    } else if (color.isByColor()) {
        text = kvoc::FormatUnsigned(color.red()) + L',' + kvoc::FormatUnsigned(color.green()) +
               L',' + kvoc::FormatUnsigned(color.blue());
        if (color.hasColorName() && color.hasBookName())
            text += L':' + color.bookName() + L',' + color.colorName();
    }
}

void OcTrueColor::FromString(const std::wstring& text, KvCmColor& color) {
    const std::array<std::wstring, 3> fields = kvoc::SplitColorFields(text);
    color.setNone();
    if (!fields[2].empty())
        ReadThreeFields(fields, color);
    else if (!fields[1].empty())
        ReadTwoFields(fields, color);
    else
        ReadSingleField(fields[0], color);
}

bool OcTrueColor::Missing(const std::wstring& text, std::wstring& bookName, std::wstring& colorName,
                          std::wstring& location) {
    KvCmColor color;
    FromString(text, color);
    if (!color.hasBookName() || !color.hasColorName())
        return false;
    KvCmColor probe;
    if (ReadBookColor(color.bookName(), color.colorName(), probe))
        return false;
    bookName = color.bookName();
    colorName = color.colorName();
    location = kvdbHostApplicationServices()->colorBookLocation();
    return true;
}
