// The property inspector's collection of a selection of drawing objects:
// building it through the inspector module's builder from the objects'
// automation objects and the property sources of their classes, collapsing
// the element entries of properties with elements into one entry each,
// finding the entries of a property id, and the category ids' texts.
//
// The collection and its entries are the caller's. The builder is the
// function the host's property-inspector module exports
// (KvGetCollectionVectorFunction); the plug-in life cycle finds it at start
// and sets it here (SetCollectionVectorFunction), and forgets it at unload.
#pragma once

#include "host/sdk/kv_services.h"
#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <string>

class CCollectionVector;
class CPropertyCollectable;
class KvDbObjectId;

namespace kvoc {

// Sets (null: forgets) the builder; whoever sets it keeps its module loaded
// while it is set.
KVOC_API void SetCollectionVectorFunction(KvGetCollectionVectorFunction function);
// The builder set; null before the first set and after it was forgotten.
KVOC_API KvGetCollectionVectorFunction GetCollectionVectorFunction();

// Builds the collection of count objects. E_FAIL without a builder, without
// a collection, or when an object cannot be opened or the host gives no
// application interface (the builder is not called then); otherwise the
// builder's answer. With collapse the element entries are collapsed
// afterwards, whatever the builder answered: only entries of the same
// property that follow an entry are removed, and only entries the category
// owns are destroyed.
KVOC_API HRESULT GetCollectionVector(int count, const KvDbObjectId* ids,
                                     CCollectionVector* collection, bool collapse);

// The first property entry of a property id (name first, category last),
// searched in the categories after the first; null when none matches.
KVOC_API CPropertyCollectable* GetAt(const CCollectionVector* collection, const CStringArray& id);

// Appends to out (which only refers to them) every entry of the property:
// the run of entries whose automation name is the id's name, in the first
// category of that name after the first that holds one.
KVOC_API void GetAtExtended(const CCollectionVector* collection, const CStringArray& id,
                            CCollectionVector& out);

// The text of a category id; empty for an id without one.
KVOC_API std::wstring CategoryIdToString(int categoryId);
// The category id of a text (ignoring case), in the inspector's search
// order; 1 when no category has it.
KVOC_API int StringToCategoryId(const std::wstring& text);

} // namespace kvoc
