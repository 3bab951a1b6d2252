// The exported C functions through which other modules of the host make
// storage hints and hint collections (see records/storage_hint.h).
//
// Ownership crosses the API as each function says: an element answered by
// kvocBSTR2DOMNODE carries one reference for the caller (Release it, or hand
// it to kvocNewXMLStorageHint); a collection is deleted with
// kvocDeleteXMLStorageHintCollection; a hint added to a collection belongs to
// the collection, and one that was never added (or was refused) stays the
// caller's, deleted with kvocDeleteXMLStorageHint. No exception leaves these
// functions.
#pragma once

#include "platform/export.h"
#include "platform/oleauto.h"
#include "records/storage_hint.h"

// The hint element an XML text describes, in text form (its root element,
// marked hintAsBSTR = the Yes text), with one reference for the caller. Null
// for a null or malformed text, or on any failure.
KVOC_EXTERN_C kvoc::XmlElement* kvocBSTR2DOMNODE(BSTR text);

// A new empty collection for the caller, or null when memory runs out.
KVOC_EXTERN_C XMLStorageHintCollection* kvocNewXMLStorageHintCollection();
// Destroys a collection and its hints; null is ignored.
KVOC_EXTERN_C void kvocDeleteXMLStorageHintCollection(XMLStorageHintCollection* collection);

// A new hint for the element, with an empty category and no beneficiaries,
// taking over the caller's reference to the element; null for a null element
// or when memory runs out (the reference is then released).
KVOC_EXTERN_C XMLStorageHint* kvocNewXMLStorageHint(kvoc::XmlElement* element);
// Destroys a hint that is the caller's (one no collection holds), releasing
// its reference to the element; null is ignored. A hint a collection took
// over is destroyed with the collection, never here.
KVOC_EXTERN_C void kvocDeleteXMLStorageHint(XMLStorageHint* hint);

// Appends a hint that is not in text form to the collection, which takes it
// over, and answers its index. -1, with nothing changed and the hint still
// the caller's, when either is null or the hint is in text form.
KVOC_EXTERN_C INT_PTR kvocAddToStorageHintCollection(XMLStorageHintCollection* collection,
                                                     XMLStorageHint* hint);
