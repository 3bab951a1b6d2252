/*
 * Keeps named private copies of XML nodes in an owning list, finds them by name, duplicates the
 * whole list and compares two nodes. Searches and copying go through GetItem, so they have to
 * allow for its null result. Node pointers handed out are borrowed and last only as long as the
 * item that holds them. The comparison works on bare nodes and looks at name and value alone.
 */
#include "records/app_data.h"

#include "platform/ole_handles.h"
#include "platform/oleauto.h"
#include "platform/text.h"

#include <memory>

// ---- XMLAppData ------------------------------------------------------------------------

XMLAppData::XMLAppData(std::wstring_view name, const kvoc::XmlNode* node)
    : name_(name), node_(node ? node->CloneIntoNewDocument() : nullptr) {}

XMLAppData::~XMLAppData() = default;

// ---- XMLAppDataCollection --------------------------------------------------------------

XMLAppDataCollection::~XMLAppDataCollection() {
    // Deletes through the base class, so objects that GetItem would report as null are freed too.
    for (CObject* item : *this)
        delete item;
}

XMLAppData* XMLAppDataCollection::GetItem(INT_PTR index) const {
    return dynamic_cast<XMLAppData*>(GetAt(index));
}

XMLAppData* XMLAppDataCollection::FindAppData(std::wstring_view name, INT_PTR* index) const {
    if (name.empty())
        return nullptr;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        XMLAppData* item = GetItem(i);
        if (item && kvoc::EqualsNoCase(item->Name(), name)) {
            if (index)
                *index = i;
            return item;
        }
    }
    return nullptr;
}

kvoc::XmlNode* XMLAppDataCollection::GetAppDataNode(std::wstring_view name) const {
    XMLAppData* item = FindAppData(name);
    return item ? item->Node() : nullptr;
}

bool XMLAppDataCollection::DeepCopy(XMLAppDataCollection** copy) const {
    auto result = std::make_unique<XMLAppDataCollection>();
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const XMLAppData* item = GetItem(i);
        if (!item || !item->Node())
            return false;
        auto duplicate = std::make_unique<XMLAppData>(item->Name(), item->Node());
        // The constructor signals a failed clone only by a null node. Leaving here destroys the
        // partial list, and *copy stays untouched.
        if (!duplicate->Node())
            return false;
        // Added before it is released: if Add throws, duplicate still owns the item and frees it.
        result->Add(duplicate.get());
        static_cast<void>(duplicate.release()); // the collection owns it now
    }
    if (copy)
        *copy = result.release();
    return true;
}

namespace kvoc {

namespace {

bool EqualValues(const VARIANT& a, const VARIANT& b) {
    // No coercion: a VT_I2 5 and a VT_I4 5 differ. Past this check both sides hold the same union
    // member.
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    // Types the variant comparison does not order by value.
    case VT_I1:
        return a.cVal == b.cVal;
    case VT_UI2:
        return a.uiVal == b.uiVal;
    case VT_UI4:
        return a.ulVal == b.ulVal;
    case VT_UI8:
        return a.ullVal == b.ullVal;
    default:
        // An error code from VarCmp is not VARCMP_EQ, so values it cannot compare count as
        // different.
        return VarCmp(&a, &b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    }
}

} // namespace

bool IsEquivalentAppDataNode(const XmlNode* first, const XmlNode* second) {
    if (!first || !second)
        return first == second;
    if (!EqualsNoCase(first->Name(), second->Name()))
        return false;
    UniqueVariant a;
    UniqueVariant b;
    if (FAILED(first->GetValue(a.out())) || FAILED(second->GetValue(b.out())))
        return false;
    return EqualValues(a.get(), b.get());
}

} // namespace kvoc
