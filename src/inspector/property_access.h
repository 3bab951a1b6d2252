// Reading and writing the properties that the host's property inspector
// lists for drawing objects: through the object's automation interface, the
// entry's dynamic-property interface, or (for writing the hyperlink
// property) the host's hyperlink extension; the read-only state and the
// automation name of an entry; property ids as automation arrays.
//
// Nothing here owns an entry, an object or an interface it is given. Every
// reference taken is released and every drawing object opened is closed
// before a function returns, on every path. Results are HRESULTs: S_OK,
// E_FAIL for the failures each function names, or a host interface's own
// failure passed on.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"

#include <optional>
#include <string>

class CPropertyCollectable;
class KvDbObjectId;

namespace kvoc {

// DISPIDs with a meaning of their own.
inline constexpr DISPID kDynamicPropertyDispid = -23;
inline constexpr DISPID kHyperlinkDispid = 1301;
// The context of the modeless notices around a write.
inline constexpr const wchar_t* kChangePropertyContext = L"PVX_CHGPROP";

// The value of an entry's property for an object into value (which the
// caller clears). E_FAIL without an entry or object id, when the object's
// automation object cannot be reached, or for a dynamic entry without its
// version's interface; a negative answer of the host is passed on.
KVOC_API HRESULT GetPropertyValue(CPropertyCollectable* entry, const KvDbObjectId* id,
                                  VARIANT* value);

// Writes value. Once the object is reached, the write is announced
// ("PVX_CHGPROP" start and end notices) and, with undoGroup, bracketed by
// the current document's undo controller; both are closed on every path.
// The hyperlink property (1301) is written through the hyperlink extension
// (E_FAIL for an empty text or any step that fails); a failed dynamic set
// answers E_FAIL; an automation put answers Invoke's result (its exception
// strings are freed).
KVOC_API HRESULT SetPropertyValue(CPropertyCollectable* entry, const KvDbObjectId* id,
                                  const VARIANT* value, bool undoGroup);

// Whether the property is read-only now: the entry's flag, then the dynamic
// interface's answer (exactly 1 counts), then the object's property
// extension (a missing extension or a failed query: editable). E_FAIL
// without an entry or read-only pointer, for a dynamic entry without its
// interface, or when the object cannot be reached.
KVOC_API HRESULT GetPropertyReadOnly(CPropertyCollectable* entry, const KvDbObjectId* id,
                                     bool* readOnly);

// The automation name of an entry: the dynamic property's display name, or
// the name that dispatch's type information (the entry's object when
// dispatch is null) gives the entry's DISPID; none when it cannot be found.
// Wide text throughout: names the ANSI code page cannot hold stay distinct.
KVOC_API std::optional<std::wstring> AutomationName(CPropertyCollectable* entry,
                                                    IDispatch* dispatch);

// A property id list as a VT_ARRAY | VT_BSTR value (lower bound 0); an empty
// list, or an element that cannot be stored, leaves value VT_EMPTY.
KVOC_API void PropertyIdToVariant(const CStringArray& id, VARIANT* value);
// The elements of a VT_ARRAY | VT_BSTR value into id (emptied first), from
// the lower to the upper bound, stopping at the first that cannot be read;
// a null string is an empty element. Any other value gives an empty list.
KVOC_API void VariantToPropertyId(const VARIANT* value, CStringArray& id);

} // namespace kvoc
