/*
 * Builds hint elements that each live in a small document of their own, and searches a category's
 * hints by property name. XML text is parsed, marked at its root and copied out; a class name is
 * first wrapped in XML text and then takes the same path. An XMLStorageHint reads its markers from
 * the element once, at construction, so later changes to the element's attributes do not alter
 * them. Stored beneficiaries and looked-up property names go through the same splitter, so both
 * are cut and trimmed alike.
 */
#include "records/storage_hint.h"

#include "host/resource_strings.h"
#include "platform/text.h"

#include <new>

namespace kvoc {

std::optional<std::wstring> GetHintAttribute(const XmlNode* element, std::wstring_view name) {
    if (!element)
        return std::nullopt;
    std::optional<std::wstring> value = element->GetAttribute(name);
    // Only a missing attribute leads to the prefixed one. An unprefixed attribute that exists but
    // is empty ends the search, and the result is none even if the "koc:" attribute holds a value.
    if (!value) {
        constexpr std::wstring_view kPrefix = L"koc:";
        std::wstring qualified;
        qualified.reserve(kPrefix.size() + name.size());
        qualified.append(kPrefix).append(name);
        value = element->GetAttribute(qualified);
    }
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

XmlPtr<XmlElement> StorageHintFromText(std::wstring_view text) {
    try {
        XmlPtr<XmlDocument> document = XmlDocument::Create();
        // Compared with S_OK rather than tested with FAILED, so a success code such as S_FALSE
        // also counts as a failed parse.
        if (!document || document->LoadXml(text) != S_OK)
            return nullptr;
        XmlPtr<XmlElement> root = document->DocumentElement();
        if (!root || FAILED(root->SetAttribute(kHintAsBstrAttribute, ResourceStrings::YesText())))
            return nullptr;
        // The parse's document holds its string dictionary (kilobytes for
        // the shortest hint) and whatever else the text held: the hint is a
        // copy, the root of a small document of its own.
        return CopyStorageHint(*root);
    } catch (...) {
        // Out of memory while converting or parsing: no hint.
        return nullptr;
    }
}

XmlPtr<XmlElement> CopyStorageHint(const XmlElement& hint) {
    try {
        XmlPtr<XmlNode> copy = hint.CloneIntoNewDocument();
        // Appending makes the clone the root of its new document, so the document can also be
        // reached and written from its top.
        if (!copy || FAILED(copy->OwnerDocument()->AppendChild(copy.get())))
            return nullptr;
        return XmlPtr<XmlElement>(copy->AsElement());
    } catch (...) {
        return nullptr;
    }
}

std::wstring StorageHintTextFromClassName(std::wstring_view className) {
    std::wstring text = L"<Hint className=\"";
    text += className;
    text += L"\"/>";
    return text;
}

XmlPtr<XmlElement> StorageHintFromClassName(std::wstring_view className) {
    try {
        // The try is for building the text, which may throw when memory runs out;
        // StorageHintFromText handles its own exceptions.
        return StorageHintFromText(StorageHintTextFromClassName(className));
    } catch (...) {
        return nullptr;
    }
}

} // namespace kvoc

// ---- XMLStorageHintBeneficiaries ---------------------------------------------------

namespace {

// Calls fn on each name of a beneficiaries text in order: the text cut at
// every comma, each piece trimmed, empty pieces included; an empty text has
// none. fn answers whether to go on.
template <class Fn> void ForEachListedName(std::wstring_view text, Fn fn) {
    // Without this test an empty text would yield one empty name, because the loop calls fn before
    // it looks for an end.
    if (text.empty())
        return;
    for (;;) {
        const std::size_t comma = text.find(L',');
        // Without a comma, substr takes the whole rest, which is the last piece. "A, ,B" gives
        // "A", "" and "B"; "A," gives "A" and "".
        if (!fn(kvoc::Trim(text.substr(0, comma))) || comma == std::wstring_view::npos)
            return;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

XMLStorageHintBeneficiaries::XMLStorageHintBeneficiaries(std::wstring_view text) {
    SetText(text);
}

void XMLStorageHintBeneficiaries::SetText(std::wstring_view text) {
    text_ = text;
    ParseList();
}

XMLStorageHintBeneficiaries::~XMLStorageHintBeneficiaries() = default;

void XMLStorageHintBeneficiaries::ParseList() {
    // Emptying first lets ParseList run again on the kept text without doubling the names.
    RemoveAll();
    ForEachListedName(text_, [this](std::wstring_view name) {
        Add(std::wstring(name));
        return true;
    });
    parsed_ = 1;
}

bool XMLStorageHintBeneficiaries::Contains(std::wstring_view name) const {
    for (const std::wstring& beneficiary : *this)
        if (kvoc::EqualsNoCase(beneficiary, name))
            return true;
    return false;
}

// ---- XMLStorageHint ------------------------------------------------------------------

XMLStorageHint::XMLStorageHint(kvoc::XmlElement* element, std::wstring_view category,
                               std::wstring_view beneficiaries)
    : element_(kvoc::XmlPtr<kvoc::XmlElement>::Adopt(element)) {
    // Everything that may throw comes after the element is held.
    category_ = category;
    beneficiaries_.SetText(beneficiaries);
    // The flag comes from the element's attribute, while the list above comes from the caller's
    // text; neither is checked against the other.
    hasBeneficiaries_ = kvoc::GetHintAttribute(element, kvoc::kBeneficiariesAttribute).has_value();
    std::optional<std::wstring> marker =
        kvoc::GetHintAttribute(element, kvoc::kHintAsBstrAttribute);
    textForm_ = marker && *marker == kvoc::ResourceStrings::YesText();
    name_ = kvoc::GetHintAttribute(element, kvoc::kHintNameAttribute).value_or(std::wstring());
}

XMLStorageHint::~XMLStorageHint() = default;

bool XMLStorageHint::MoveToOwnDocument() {
    if (!element_)
        return true;
    kvoc::XmlPtr<kvoc::XmlNode> copy = element_->CloneIntoNewDocument();
    if (!copy || !copy->AsElement())
        return false;
    // The old element is let go only after the clone has proved usable. Raw pointers taken earlier
    // from Element() are no longer kept alive by this hint.
    element_ = kvoc::XmlPtr<kvoc::XmlElement>(copy->AsElement());
    return true;
}

// ---- XMLStorageHintCollection --------------------------------------------------------

XMLStorageHintCollection::~XMLStorageHintCollection() {
    // The array holds plain pointers, so the objects are deleted here; an empty slot is harmless
    // to delete.
    for (CObject* item : *this)
        delete item;
}

INT_PTR XMLStorageHintCollection::AddHint(XMLStorageHint* hint) {
    return Add(hint);
}

XMLStorageHint* XMLStorageHintCollection::GetHint(INT_PTR index) const {
    return dynamic_cast<XMLStorageHint*>(GetAt(index));
}

kvoc::XmlElement* XMLStorageHintCollection::FindHintNode(std::wstring_view categoryName,
                                                         std::wstring_view propertyNames) const {
    if (categoryName.empty() || propertyNames.empty())
        return nullptr;
    // The names are read where they are, not parsed into a list.
    kvoc::XmlElement* found = nullptr;
    // The order of the names outranks the order of the hints: for "B,A", with the first hint
    // serving A and the second serving B, the second one is found.
    ForEachListedName(propertyNames, [&](std::wstring_view name) {
        // An empty name must not reach Contains, where it would match an empty piece of a hint's
        // own beneficiaries.
        for (INT_PTR i = 0; !name.empty() && i < GetSize(); ++i) {
            const XMLStorageHint* hint = GetHint(i);
            if (hint && hint->Element() && kvoc::EqualsNoCase(hint->Category(), categoryName) &&
                hint->Beneficiaries().Contains(name)) {
                found = hint->Element();
                return false;
            }
        }
        return true;
    });
    return found;
}
