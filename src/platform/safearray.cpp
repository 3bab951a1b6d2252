#include "platform/oleauto.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

// A descriptor is one block: a hidden header holding the element type, then
// the SAFEARRAY with its cDims bounds. The elements are a second block,
// zero-filled at creation, which is a valid empty value of every element
// type (VT_EMPTY, a null string, a null interface, 0).
namespace {

struct Header {
    VARTYPE vt;
};

// Keeps the descriptor after the header aligned as malloc aligns.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
static_assert(sizeof(Header) <= kHeaderSize);

// The element storage never exceeds what a LONG counts in bytes.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<LONG>::max();

struct ElementKind {
    VARTYPE vt;
    ULONG size;
    USHORT features;
};

constexpr ElementKind kElementKinds[] = {
    {VT_I1, 1, 0},
    {VT_UI1, 1, 0},
    {VT_I2, 2, 0},
    {VT_UI2, 2, 0},
    {VT_BOOL, sizeof(VARIANT_BOOL), 0},
    {VT_I4, 4, 0},
    {VT_UI4, 4, 0},
    {VT_INT, sizeof(INT), 0},
    {VT_UINT, sizeof(UINT), 0},
    {VT_ERROR, sizeof(SCODE), 0},
    {VT_R4, sizeof(FLOAT), 0},
    {VT_I8, 8, 0},
    {VT_UI8, 8, 0},
    {VT_R8, sizeof(DOUBLE), 0},
    {VT_CY, 8, 0},
    {VT_DATE, sizeof(DATE), 0},
    {VT_BSTR, sizeof(BSTR), FADF_BSTR},
    // The elements of these two are the interface pointers themselves.
    {VT_UNKNOWN, sizeof(IUnknown*), FADF_UNKNOWN},    // NOLINT(bugprone-sizeof-expression)
    {VT_DISPATCH, sizeof(IDispatch*), FADF_DISPATCH}, // NOLINT(bugprone-sizeof-expression)
    {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
};

const ElementKind* FindKind(VARTYPE vt) {
    for (const ElementKind& kind : kElementKinds)
        if (kind.vt == vt)
            return &kind;
    return nullptr;
}

Header* HeaderOf(SAFEARRAY* array) {
    return reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(array) - kHeaderSize);
}

// The bounds through a pointer: the descriptor holds cDims of them although
// the struct declares one.
SAFEARRAYBOUND* BoundsOf(SAFEARRAY* array) {
    return array->rgsabound;
}

std::uint64_t ElementCount(SAFEARRAY* array) {
    std::uint64_t count = 1;
    for (UINT dim = 0; dim < array->cDims; ++dim)
        count *= BoundsOf(array)[dim].cElements;
    return count;
}

unsigned char* ElementAt(SAFEARRAY* array, std::uint64_t position) {
    return static_cast<unsigned char*>(array->pvData) + position * array->cbElements;
}

// The position of the element at indices (first dimension fastest), or false
// when an index lies outside its dimension.
bool PositionOf(SAFEARRAY* array, const LONG* indices, std::uint64_t& position) {
    position = 0;
    std::uint64_t stride = 1;
    for (UINT dim = 0; dim < array->cDims; ++dim) {
        const SAFEARRAYBOUND& bound = BoundsOf(array)[dim];
        const LONGLONG offset = LONGLONG{indices[dim]} - bound.lLbound;
        if (offset < 0 || offset >= LONGLONG{bound.cElements})
            return false;
        position += static_cast<std::uint64_t>(offset) * stride;
        stride *= bound.cElements;
    }
    return true;
}

// Releases what one element owns and leaves it zero.
void ReleaseElement(VARTYPE vt, unsigned char* slot) {
    switch (vt) {
    case VT_BSTR: {
        BSTR& text = *reinterpret_cast<BSTR*>(slot);
        SysFreeString(text);
        text = nullptr;
        break;
    }
    case VT_UNKNOWN: {
        IUnknown*& object = *reinterpret_cast<IUnknown**>(slot);
        if (object != nullptr)
            object->Release();
        object = nullptr;
        break;
    }
    case VT_DISPATCH: {
        IDispatch*& object = *reinterpret_cast<IDispatch**>(slot);
        if (object != nullptr)
            object->Release();
        object = nullptr;
        break;
    }
    case VT_VARIANT: {
        auto* value = reinterpret_cast<VARIANT*>(slot);
        // A by-reference or plain element cannot fail to clear; a locked
        // array inside is left for its other holders.
        if (FAILED(VariantClear(value)))
            VariantInit(value);
        break;
    }
    default:
        break;
    }
}

template <class Interface> Interface* Referenced(Interface* object) {
    if (object != nullptr)
        object->AddRef();
    return object;
}

// Copies one element into an uninitialised destination of its type.
HRESULT CopyElement(VARTYPE vt, ULONG size, const unsigned char* slot, void* destination) {
    switch (vt) {
    case VT_BSTR:
        return kvoc::CopyBstr(*reinterpret_cast<const BSTR*>(slot),
                              *static_cast<BSTR*>(destination))
                   ? S_OK
                   : E_OUTOFMEMORY;
    case VT_UNKNOWN:
        *static_cast<IUnknown**>(destination) =
            Referenced(*reinterpret_cast<IUnknown* const*>(slot));
        return S_OK;
    case VT_DISPATCH:
        *static_cast<IDispatch**>(destination) =
            Referenced(*reinterpret_cast<IDispatch* const*>(slot));
        return S_OK;
    case VT_VARIANT: {
        auto* value = static_cast<VARIANT*>(destination);
        VariantInit(value);
        return VariantCopy(value, reinterpret_cast<const VARIANT*>(slot));
    }
    default:
        std::memcpy(destination, slot, size);
        return S_OK;
    }
}

// Stores value (see SafeArrayPutElement for its form) into an element,
// releasing what the element held once the copy is made.
HRESULT StoreElement(VARTYPE vt, ULONG size, unsigned char* slot, void* value) {
    // Each copy is made before the old element goes: they may be the same
    // string or object.
    switch (vt) {
    case VT_BSTR: {
        BSTR copy = nullptr;
        if (!kvoc::CopyBstr(static_cast<BSTR>(value), copy))
            return E_OUTOFMEMORY;
        ReleaseElement(vt, slot);
        *reinterpret_cast<BSTR*>(slot) = copy;
        return S_OK;
    }
    case VT_UNKNOWN: {
        IUnknown* copy = Referenced(static_cast<IUnknown*>(value));
        ReleaseElement(vt, slot);
        *reinterpret_cast<IUnknown**>(slot) = copy;
        return S_OK;
    }
    case VT_DISPATCH: {
        IDispatch* copy = Referenced(static_cast<IDispatch*>(value));
        ReleaseElement(vt, slot);
        *reinterpret_cast<IDispatch**>(slot) = copy;
        return S_OK;
    }
    case VT_VARIANT:
        return VariantCopy(reinterpret_cast<VARIANT*>(slot), static_cast<const VARIANT*>(value));
    default:
        std::memcpy(slot, value, size);
        return S_OK;
    }
}

// Validates the bounds and answers the number of bytes of element storage;
// false when they cannot be honoured.
bool DataBytes(ULONG elementSize, UINT dims, const SAFEARRAYBOUND* bounds, std::uint64_t& bytes) {
    bytes = elementSize;
    bool empty = false;
    for (UINT dim = 0; dim < dims; ++dim) {
        const SAFEARRAYBOUND& bound = bounds[dim];
        // The upper bound (one below the lower for an empty dimension) must
        // be a LONG.
        const LONGLONG upper = LONGLONG{bound.lLbound} + LONGLONG{bound.cElements} - 1;
        if (upper > std::numeric_limits<LONG>::max() || upper < std::numeric_limits<LONG>::min())
            return false;
        if (bound.cElements == 0)
            empty = true;
        else if (!empty && (bytes *= bound.cElements) > kMaxDataBytes)
            return false;
    }
    if (empty)
        bytes = 0;
    return true;
}

void FreeDescriptor(SAFEARRAY* array) {
    std::free(HeaderOf(array));
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    const ElementKind* kind = FindKind(vt);
    std::uint64_t bytes = 0;
    if (kind == nullptr || dims == 0 || dims > std::numeric_limits<USHORT>::max() ||
        bounds == nullptr || !DataBytes(kind->size, dims, bounds, bytes))
        return nullptr;

    const std::size_t descriptorSize =
        offsetof(SAFEARRAY, rgsabound) + std::size_t{dims} * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<unsigned char*>(std::calloc(1, kHeaderSize + descriptorSize));
    if (block == nullptr)
        return nullptr;
    void* data = nullptr;
    if (bytes != 0 && (data = std::calloc(1, static_cast<std::size_t>(bytes))) == nullptr) {
        std::free(block);
        return nullptr;
    }

    reinterpret_cast<Header*>(block)->vt = vt;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHeaderSize);
    array->cDims = static_cast<USHORT>(dims);
    array->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | kind->features);
    array->cbElements = kind->size;
    array->cLocks = 0;
    array->pvData = data;
    std::memcpy(BoundsOf(array), bounds, std::size_t{dims} * sizeof(SAFEARRAYBOUND));
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    const VARTYPE vt = HeaderOf(array)->vt;
    if (array->pvData != nullptr) {
        const std::uint64_t count = ElementCount(array);
        for (std::uint64_t position = 0; position < count; ++position)
            ReleaseElement(vt, ElementAt(array, position));
        std::free(array->pvData);
    }
    FreeDescriptor(array);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr)
        return E_INVALIDARG;
    *vt = HeaderOf(array)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    if (dim == 0 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = BoundsOf(array)[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    if (dim == 0 || dim > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = BoundsOf(array)[dim - 1];
    // Creation keeps this within the LONG range.
    *bound = static_cast<LONG>(LONGLONG{b.lLbound} + LONGLONG{b.cElements} - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (array == nullptr || indices == nullptr || value == nullptr)
        return E_INVALIDARG;
    std::uint64_t position = 0;
    if (!PositionOf(array, indices, position))
        return DISP_E_BADINDEX;
    return CopyElement(HeaderOf(array)->vt, array->cbElements, ElementAt(array, position), value);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    const bool pointerElement =
        array != nullptr && (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
    // A null string or interface is a value; a null pointer to a value is not.
    if (array == nullptr || indices == nullptr || (value == nullptr && !pointerElement))
        return E_INVALIDARG;
    std::uint64_t position = 0;
    if (!PositionOf(array, indices, position))
        return DISP_E_BADINDEX;
    return StoreElement(HeaderOf(array)->vt, array->cbElements, ElementAt(array, position), value);
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (copy == nullptr)
        return E_INVALIDARG;
    *copy = nullptr;
    if (array == nullptr)
        return S_OK;
    const VARTYPE vt = HeaderOf(array)->vt;
    SAFEARRAY* result = SafeArrayCreate(vt, array->cDims, BoundsOf(array));
    if (result == nullptr)
        return E_OUTOFMEMORY;
    if (array->pvData != nullptr) {
        const std::uint64_t count = ElementCount(array);
        for (std::uint64_t position = 0; position < count; ++position) {
            const HRESULT copied = CopyElement(vt, array->cbElements, ElementAt(array, position),
                                               ElementAt(result, position));
            if (FAILED(copied)) {
                SafeArrayDestroy(result);
                return copied;
            }
        }
    }
    *copy = result;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (array == nullptr)
        return E_INVALIDARG;
    if (array->cLocks == std::numeric_limits<ULONG>::max())
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (array == nullptr)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    if (HRESULT locked = SafeArrayLock(array); FAILED(locked))
        return locked;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return SafeArrayUnlock(array);
}
