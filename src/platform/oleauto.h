// The OLE Automation subset: BSTR, SAFEARRAY, VARIANT, their conversion and
// comparison, IDispatch and type information.
//
// Standard names and numeric values. Ownership follows the platform's rules:
// a VARIANT owns the BSTR, SAFEARRAY or interface reference it holds (unless
// VT_BYREF is set) and VariantClear releases it; a SAFEARRAY owns its
// elements and SafeArrayDestroy releases them; a BSTR is freed with
// SysFreeString. BSTRs are length-prefixed and may hold null characters;
// kvoc::NewBstr makes one from a text, kvoc::CopyBstr copies one keeping null
// as null, kvoc::BstrText views its characters (none for null).
#pragma once

#include "platform/com.h"

#include <string_view>

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;
using BSTR = OLECHAR*;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// ---- BSTR ----------------------------------------------------------------

// A new BSTR copying text up to its null; null text gives null.
KVOC_EXTERN_C BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of length characters copied from text (which may hold nulls);
// null text gives a string of length characters, zero-filled.
KVOC_EXTERN_C BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR; null is ignored.
KVOC_EXTERN_C void SysFreeString(BSTR text);
// Length in characters, nulls included; 0 for null.
KVOC_EXTERN_C UINT SysStringLen(BSTR text);
// Length in bytes (characters times sizeof(OLECHAR)); 0 for null.
KVOC_EXTERN_C UINT SysStringByteLen(BSTR text);
// Replaces *target by a new copy of text (up to its null), then frees the old
// string; text may point into *target. Answers 1, or 0 when target is null or
// memory runs out (then *target is unchanged).
KVOC_EXTERN_C INT SysReAllocString(BSTR* target, const OLECHAR* text);
// As SysReAllocString, with length characters of text (zero-filled when text
// is null).
KVOC_EXTERN_C INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);

namespace kvoc {
// A new BSTR holding text, null characters included; the caller frees it.
// Null when memory runs out or the text is too long for a BSTR.
KVOC_API BSTR NewBstr(std::wstring_view text);
// A new copy of a BSTR, null characters included, where a null BSTR copies
// as null (SysAllocStringLen would make it empty). False when memory runs
// out; copy is then null.
KVOC_API bool CopyBstr(BSTR text, BSTR& copy);
// The characters of a BSTR, null characters included; empty for null. The
// view is valid while the string is.
inline std::wstring_view BstrText(BSTR text) {
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, SysStringLen(text));
}
} // namespace kvoc

// ---- SAFEARRAY -----------------------------------------------------------

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// Element storage: the first dimension varies fastest. Only arrays made by
// SafeArrayCreate, SafeArrayCreateVector or SafeArrayCopy may be passed to
// the functions below (the descriptor carries hidden bookkeeping).
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1]; // cDims entries, the first dimension first
};

constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_RECORD = 0x0020;
constexpr USHORT FADF_HAVEIID = 0x0040;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Creates an array of dims dimensions (bounds[0] is the first dimension),
// zero-filled (VARIANT elements VT_EMPTY, strings and interfaces null).
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT,
// VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR,
// VT_BSTR, VT_VARIANT, VT_UNKNOWN and VT_DISPATCH. Null for another element
// type, no dimension, null bounds, a dimension whose upper bound would pass
// the LONG range, more than 2^31 - 1 bytes of elements, or no memory.
// The caller owns the array (SafeArrayDestroy).
KVOC_EXTERN_C SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
// A one-dimensional array, as SafeArrayCreate.
KVOC_EXTERN_C SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Releases the elements (BSTRs, VARIANTs, interface references) and the
// array. DISP_E_ARRAYISLOCKED while locked; null answers S_OK.
KVOC_EXTERN_C HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Number of dimensions and bytes per element; 0 for null.
KVOC_EXTERN_C UINT SafeArrayGetDim(SAFEARRAY* array);
KVOC_EXTERN_C UINT SafeArrayGetElemsize(SAFEARRAY* array);
// The element type. E_INVALIDARG for a null argument.
KVOC_EXTERN_C HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Bounds of dimension dim, counted from 1. DISP_E_BADINDEX for a bad dim,
// E_INVALIDARG for a null argument. An empty dimension has an upper bound one
// below its lower bound.
KVOC_EXTERN_C HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
KVOC_EXTERN_C HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
// indices has one entry per dimension, the first dimension first.
// GetElement copies the element out into value, which points to a variable
// of the element type (a BSTR*, a VARIANT*, an IUnknown**...); what that
// variable held is overwritten, not released. It receives a new BSTR, a
// VariantCopy or an AddRef'd interface, which the caller owns.
// PutElement copies value in and releases what the slot held. For VT_BSTR,
// VT_UNKNOWN and VT_DISPATCH, value is the string or interface pointer
// itself; for every other type it points to the value.
// DISP_E_BADINDEX for an index outside the bounds, E_INVALIDARG for a null
// argument, E_OUTOFMEMORY when a string copy fails (the slot is unchanged).
KVOC_EXTERN_C HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
KVOC_EXTERN_C HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
// A deep copy (strings copied, variants VariantCopy'd, interfaces AddRef'd)
// that the caller owns; a null array copies as null. E_INVALIDARG for a null
// copy pointer, E_OUTOFMEMORY (with *copy null) when memory runs out.
KVOC_EXTERN_C HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
// A locked array cannot be destroyed. Unlock answers E_UNEXPECTED when the
// array is not locked.
KVOC_EXTERN_C HRESULT SafeArrayLock(SAFEARRAY* array);
KVOC_EXTERN_C HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and gives its element storage; UnaccessData unlocks.
KVOC_EXTERN_C HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
KVOC_EXTERN_C HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// ---- VARIANT ---------------------------------------------------------------

struct IDispatch;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        DATE* pdate;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
    };
};
using VARIANTARG = VARIANT;

// Sets VT_EMPTY without releasing anything.
KVOC_EXTERN_C void VariantInit(VARIANT* value);
// Releases what the value owns and sets VT_EMPTY; VT_BYREF values are left
// alone (nothing released). DISP_E_BADVARTYPE for a type code that a VARIANT
// cannot hold, E_INVALIDARG for null, DISP_E_ARRAYISLOCKED for a locked
// array; on failure the value is unchanged.
KVOC_EXTERN_C HRESULT VariantClear(VARIANT* value);
// Copies source deeply into dest (a new BSTR, a copied SAFEARRAY, an AddRef'd
// interface), releasing what dest held. By-reference values are copied as
// references. DISP_E_BADVARTYPE for a bad source type, E_INVALIDARG for null,
// E_OUTOFMEMORY; on failure dest is unchanged. dest may be source.
KVOC_EXTERN_C HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// As VariantCopy, with one level of VT_BYREF resolved: dest receives a copy
// of the value referred to. E_INVALIDARG for a VT_VARIANT reference to
// another reference.
KVOC_EXTERN_C HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source);

constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Converts source into dest (which may be source itself) among VT_EMPTY,
// VT_NULL, the integer types (VT_I1 to VT_UI8, VT_INT, VT_UINT), VT_R4, VT_R8,
// VT_BOOL and VT_BSTR, with the Automation rules:
// - reals round half to even on the way to an integer; a value outside the
//   target's range (or a NaN) answers DISP_E_OVERFLOW;
// - VT_EMPTY reads as 0, false or the empty string; every value converts to
//   VT_EMPTY; VT_NULL converts only to VT_NULL and VT_EMPTY;
// - a boolean is -1 or 0 as a number (all bits set for the unsigned types)
//   and as a string "-1" or "0", or "True" or "False" with
//   VARIANT_ALPHABOOL; a number is true when it is not zero;
// - a string converts to a number when, trimmed of white space, it is a
//   decimal number (sign, digits, point, exponent); to a boolean when it is
//   such a number or the word "True" or "False" in any letter case; anything
//   else, "Yes" among them, answers DISP_E_TYPEMISMATCH;
// - numbers are written and read locale-free: integers in decimal, VT_R8
//   with 15 and VT_R4 with 7 significant digits.
// A value of the target type is copied as VariantCopy does, and VT_UNKNOWN
// and VT_DISPATCH convert into each other through QueryInterface. Other
// conversions answer DISP_E_TYPEMISMATCH, a type code that a VARIANT cannot
// hold DISP_E_BADVARTYPE. On failure dest is unchanged. One level of
// VT_BYREF in source is resolved; VARIANT_NOVALUEPROP and the other flags are
// accepted and have no further effect.
KVOC_EXTERN_C HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags,
                                        VARTYPE vt);

constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;

constexpr ULONG NORM_IGNORECASE = 0x00000001;

// Compares two values: numbers of the integer and real types and booleans
// (-1, 0) by value, a NaN below every number and equal to another NaN;
// strings code point by code point, or ignoring case (kvoc::CompareNoCase)
// with NORM_IGNORECASE; a number orders before a string; VT_EMPTY is 0 beside a
// number and the empty string beside a string; VT_NULL on either side gives
// VARCMP_NULL. One level of VT_BYREF is resolved. The locale takes no part
// (comparison is locale-free). DISP_E_TYPEMISMATCH for values that cannot
// be compared (arrays, interfaces, VT_CY, VT_DATE, VT_ERROR),
// DISP_E_BADVARTYPE for a bad type code, E_INVALIDARG for null.
KVOC_EXTERN_C HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID locale, ULONG flags);

// ---- IDispatch and type information --------------------------------------

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

struct DISPPARAMS {
    VARIANTARG* rgvarg; // arguments in reverse order, as the platform passes them
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// What the library reads of a type: its function count.
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    ULONG cbSizeInstance;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
};

// The type of a value, as a function description gives its result's.
struct TYPEDESC {
    VARTYPE vt;
};
struct ELEMDESC {
    TYPEDESC tdesc;
};

constexpr WORD INVOKE_FUNC = 0x1;
constexpr WORD INVOKE_PROPERTYGET = 0x2;
constexpr WORD INVOKE_PROPERTYPUT = 0x4;
constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
// The member can be read but not written.
constexpr WORD FUNCFLAG_FREADONLY = 0x8000;

// What the library reads of a function: its member id (and for a property
// getter the type of the value).
struct FUNCDESC {
    MEMBERID memid;
    WORD invkind;
    SHORT cParams;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};

struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** description) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* description) = 0;
    // Name, documentation and help file of a member; each out pointer may be
    // null, and each string given is the caller's to free.
    virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* documentation,
                                     DWORD* helpContext, BSTR* helpFile) = 0;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
};

// Counted arrays that a callee allocates and the caller frees: the block
// with CoTaskMemFree and, for strings, each element first.
struct CALPOLESTR {
    ULONG cElems;
    LPOLESTR* pElems;
};
struct CADWORD {
    ULONG cElems;
    DWORD* pElems;
};

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
