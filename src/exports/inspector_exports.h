// The exported C functions of the host's property-inspector extension:
// property values, read-only states, automation names and property ids of
// inspector entries, building and searching the inspector's collection, and
// the category ids' texts. Each forwards to the inspector component and lets
// no exception out (a failure inside answers E_FAIL, or nothing).
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <string>

class CCollectionVector;
class CPropertyCollectable;
class KvDbObjectId;
struct KvIDynamicProperty;
struct KvIDynamicProperty2;

KVOC_EXTERN_C HRESULT kvocGetPropertyValue(CPropertyCollectable* entry, KvDbObjectId* id,
                                           VARIANT* value);
KVOC_EXTERN_C HRESULT kvocSetPropertyValue(CPropertyCollectable* entry, KvDbObjectId* id,
                                           VARIANT* value, bool undoGroup);
KVOC_EXTERN_C HRESULT kvocGetPropertyReadOnly(CPropertyCollectable* entry, KvDbObjectId* id,
                                              bool* readOnly);
// name is left as it was when no automation name is found.
KVOC_API void kvocGetOriginalName(CPropertyCollectable* entry, IDispatch* dispatch,
                                  std::wstring& name);
// value becomes VT_ARRAY | VT_BSTR (the caller clears it) or VT_EMPTY.
KVOC_API void kvocConvertPropertyId(const CStringArray& id, VARIANT* value);
KVOC_API void kvocConvertPropertyId2(const VARIANT* value, CStringArray& id);
// The entry's version-1 (version-2) interface, without a reference added;
// E_FAIL for an entry that is no dynamic property or lacks it.
KVOC_EXTERN_C HRESULT kvocGetDynamicProperty(CPropertyCollectable* entry,
                                             KvIDynamicProperty** property);
KVOC_EXTERN_C HRESULT kvocGetDynamicProperty2(CPropertyCollectable* entry,
                                              KvIDynamicProperty2** property);
// Kept for hosts that call it; does nothing.
KVOC_EXTERN_C void kvocGetPropertyId();

KVOC_EXTERN_C HRESULT kvocGetCollectionVector(int count, KvDbObjectId* ids,
                                              CCollectionVector* collection, bool collapse);
// The entry found (the collection keeps it), or null.
KVOC_API CPropertyCollectable* kvocGetAt(CCollectionVector* collection, const CStringArray& id);
// out refers to the entries found; the collection keeps them.
KVOC_API void kvocGetAtExtended(CCollectionVector* collection, const CStringArray& id,
                                CCollectionVector& out);
// A new BSTR (the caller frees it): the category id's text, empty for none.
KVOC_EXTERN_C BSTR kvocCategoryIdToString(int categoryId);
KVOC_EXTERN_C int kvocStringToCategoryId(const wchar_t* text);
KVOC_API void kvocGetGeneralResourceString(std::wstring& text);
KVOC_API void kvocGetYesNoResourceString(std::wstring& yes, std::wstring& no);
