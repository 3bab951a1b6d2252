/*
 * Moves storage hints and their collections across the C boundary as raw pointers, with exceptions
 * and failed allocations turned into null or -1. A caller typically parses text into an element,
 * wraps it in a hint and adds that to a collection, passing ownership on at each step.
 */
#include "exports/storage_hint_exports.h"

#include <new>
#include <string_view>

kvoc::XmlElement* kvocBSTR2DOMNODE(BSTR text) {
    try {
        if (!text)
            return nullptr;
        // SysStringLen takes the length stored with the BSTR, so an embedded null character does
        // not cut the text. Detach gives up the reference without releasing it.
        return kvoc::StorageHintFromText(std::wstring_view(text, SysStringLen(text))).Detach();
    } catch (...) {
        return nullptr;
    }
}

XMLStorageHintCollection* kvocNewXMLStorageHintCollection() {
    return new (std::nothrow) XMLStorageHintCollection();
}

void kvocDeleteXMLStorageHintCollection(XMLStorageHintCollection* collection) {
    delete collection;
}

XMLStorageHint* kvocNewXMLStorageHint(kvoc::XmlElement* element) {
    if (!element)
        return nullptr;
    try {
        auto* hint =
            new (std::nothrow) XMLStorageHint(element, std::wstring_view(), std::wstring_view());
        // No memory for the record: the reference handed over goes here. (A
        // constructor that throws has released it already.)
        if (!hint)
            element->Release();
        return hint;
    } catch (...) {
        return nullptr;
    }
}

void kvocDeleteXMLStorageHint(XMLStorageHint* hint) {
    delete hint;
}

INT_PTR kvocAddToStorageHintCollection(XMLStorageHintCollection* collection, XMLStorageHint* hint) {
    if (!collection || !hint || hint->IsTextForm())
        return -1;
    try {
        return collection->AddHint(hint);
    } catch (...) {
        return -1;
    }
}
