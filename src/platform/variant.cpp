/*
 * Implements the lifetime, copying, conversion and comparison of VARIANT values. An operation that
 * writes a destination first builds an owning result in a local VARIANT and hands it to Replace
 * last, so a failure on the way leaves the destination as it was. Where references are to be
 * followed, Dereference first produces a view that borrows the source's pointers; such a view must
 * not be cleared. Conversions and comparisons of numbers pass through Number, which keeps 64-bit
 * integers exact until a real is really needed. No state is kept between calls; the one shared
 * object is the constant table of integer ranges.
 */
#include "platform/oleauto.h"

#include "platform/number_text.h"
#include "platform/text.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// ---- Type codes ------------------------------------------------------------

bool IsScalar(VARTYPE base) {
    // VT_EMPTY, VT_NULL, VT_VARIANT and VT_DECIMAL are left out on purpose: IsValidType admits
    // each of them in some forms and not in others.
    switch (base) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return true;
    default:
        return false;
    }
}

// These are the types whose plain value owns something, a string or a counted reference, so
// DeepCopy and VariantClear treat them specially.
bool IsPointerType(VARTYPE base) {
    return base == VT_BSTR || base == VT_UNKNOWN || base == VT_DISPATCH;
}

// Whether a VARIANT can hold the type code: a plain value, an array of an
// element type SAFEARRAY supports, or a reference to either.
bool IsValidType(VARTYPE vt) {
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE modifiers = vt & ~VT_TYPEMASK;
    // A modifier bit other than VT_ARRAY and VT_BYREF makes the code invalid, whatever the base
    // type is.
    if ((modifiers & ~(VT_ARRAY | VT_BYREF)) != 0)
        return false;
    // Tested before VT_BYREF, so a reference to an array is held to the element types of an array:
    // VT_ARRAY with VT_DECIMAL is refused with or without VT_BYREF.
    if ((modifiers & VT_ARRAY) != 0)
        return IsScalar(base) || IsPointerType(base) || base == VT_VARIANT;
    // VT_VARIANT and VT_DECIMAL are valid behind a reference but not as plain values, which the
    // last line leaves out.
    if ((modifiers & VT_BYREF) != 0)
        return IsScalar(base) || IsPointerType(base) || base == VT_VARIANT || base == VT_DECIMAL;
    return base == VT_EMPTY || base == VT_NULL || IsScalar(base) || IsPointerType(base);
}

// ---- Copies ----------------------------------------------------------------

// Makes copy an owning copy of source; copy holds nothing on failure.
HRESULT DeepCopy(const VARIANT& source, VARIANT& copy) {
    // The caller may pass uninitialised memory, so copy is emptied before the first return and is
    // written again only once everything has succeeded.
    VariantInit(&copy);
    if (!IsValidType(source.vt))
        return DISP_E_BADVARTYPE;
    // A bitwise copy that still shares the source's pointers; the branches below replace or count
    // the shared one. On an early return it is simply dropped, as clearing it would free what
    // source owns.
    VARIANT result = source;
    if ((source.vt & VT_BYREF) != 0) {
        // References are copied as references.
    } else if ((source.vt & VT_ARRAY) != 0) {
        if (HRESULT copied = SafeArrayCopy(source.parray, &result.parray); FAILED(copied))
            return copied;
    } else if (source.vt == VT_BSTR) {
        if (!kvoc::CopyBstr(source.bstrVal, result.bstrVal))
            return E_OUTOFMEMORY;
    } else if (source.vt == VT_UNKNOWN && source.punkVal != nullptr) {
        // The pointer itself stays shared between source and copy; the added reference is what the
        // later VariantClear of the copy gives back.
        source.punkVal->AddRef();
    } else if (source.vt == VT_DISPATCH && source.pdispVal != nullptr) {
        source.pdispVal->AddRef();
    }
    copy = result;
    return S_OK;
}

// Replaces what dest holds by result, which it takes over. When dest cannot
// be cleared, result is released instead and dest is unchanged.
HRESULT Replace(VARIANT* dest, VARIANT& result) {
    // Clearing comes after the result is complete, because source may live in something dest owns,
    // such as an element of its array, and would be gone after this call.
    if (HRESULT cleared = VariantClear(dest); FAILED(cleared)) {
        VariantClear(&result);
        return cleared;
    }
    *dest = result;
    // Ownership has moved into dest bit by bit, so the caller must not clear result after this,
    // nor after a failure, where it has been released already.
    return S_OK;
}

// A view of the value that source holds or refers to (one level of VT_BYREF
// resolved), sharing what source refers to: it owns nothing.
HRESULT Dereference(const VARIANT& source, VARIANT& view) {
    // view stays VT_EMPTY on each failure below, since its type is set or copied over only at the
    // point of success.
    VariantInit(&view);
    if (!IsValidType(source.vt))
        return DISP_E_BADVARTYPE;
    if ((source.vt & VT_BYREF) == 0) {
        view = source;
        return S_OK;
    }
    // One test covers all reference types, as the typed pointers such as plVal and pbstrVal share
    // their storage with byref.
    if (source.byref == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = source.vt & ~VT_BYREF;
    if ((vt & VT_ARRAY) != 0) {
        // The element type needs no look here: view shares the array's descriptor, and its type
        // code keeps VT_ARRAY with the base type.
        view.parray = *source.pparray;
    } else {
        switch (vt) {
        case VT_VARIANT:
            // A referenced VARIANT that is itself a reference is refused, which keeps the
            // resolution to one level and guarantees that a view never carries VT_BYREF.
            if ((source.pvarVal->vt & VT_BYREF) != 0)
                return E_INVALIDARG;
            if (!IsValidType(source.pvarVal->vt))
                return DISP_E_BADVARTYPE;
            // Returns at once because the view takes the inner type code; falling through to the
            // end would overwrite it with VT_VARIANT.
            view = *source.pvarVal;
            return S_OK;
        case VT_DECIMAL:
            // A VARIANT here has no room for a decimal value.
            return DISP_E_TYPEMISMATCH;
        case VT_BSTR:
            view.bstrVal = *source.pbstrVal;
            break;
        case VT_UNKNOWN:
            view.punkVal = *source.ppunkVal;
            break;
        case VT_DISPATCH:
            view.pdispVal = *source.ppdispVal;
            break;
        case VT_I1:
            view.cVal = *source.pcVal;
            break;
        case VT_UI1:
            view.bVal = *source.pbVal;
            break;
        case VT_I2:
            view.iVal = *source.piVal;
            break;
        case VT_UI2:
            view.uiVal = *source.puiVal;
            break;
        case VT_BOOL:
            view.boolVal = *source.pboolVal;
            break;
        case VT_I4:
            view.lVal = *source.plVal;
            break;
        case VT_UI4:
            view.ulVal = *source.pulVal;
            break;
        case VT_INT:
            view.intVal = *source.pintVal;
            break;
        case VT_UINT:
            view.uintVal = *source.puintVal;
            break;
        case VT_ERROR:
            view.scode = *source.pscode;
            break;
        case VT_R4:
            view.fltVal = *source.pfltVal;
            break;
        case VT_I8:
        case VT_CY:
            // VT_CY is carried as its raw 64 bits, like VT_I8; the type code set at the end keeps
            // the two apart.
            view.llVal = *source.pllVal;
            break;
        case VT_UI8:
            view.ullVal = *source.pullVal;
            break;
        case VT_R8:
            view.dblVal = *source.pdblVal;
            break;
        case VT_DATE:
            view.date = *source.pdate;
            break;
        default:
            return DISP_E_BADVARTYPE;
        }
    }
    view.vt = vt;
    return S_OK;
}

// ---- Numbers ---------------------------------------------------------------

// A number read from a VARIANT or a string, in the widest form of its kind.
struct Number {
    // Selects the one field that counts: integer for Signed, natural for Unsigned, real for Real.
    // Signed does not imply negative: 5 is Signed when read from VT_I4 and Unsigned from VT_UI1,
    // so code that takes two numbers must cope with mixed kinds.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    long long integer = 0;
    unsigned long long natural = 0;
    double real = 0.0;
    // A whole-number text beyond the 64-bit ranges: its real value may round
    // back into them, but no integer type holds it.
    bool beyondIntegers = false;
};

Number SignedNumber(long long value) {
    return {Number::Signed, value, 0, 0.0, false};
}
Number UnsignedNumber(unsigned long long value) {
    return {Number::Unsigned, 0, value, 0.0, false};
}
Number RealNumber(double value) {
    return {Number::Real, 0, 0, value, false};
}

// The number a value stands for: VT_EMPTY is 0, a boolean its -1 or 0.
bool ReadNumber(const VARIANT& value, Number& number) {
    // Strings are not read here; callers parse them with ParseNumber. VT_NULL, VT_ERROR, VT_CY,
    // VT_DATE, interfaces and arrays give false, which callers turn into DISP_E_TYPEMISMATCH.
    switch (value.vt) {
    case VT_EMPTY:
        number = SignedNumber(0);
        return true;
    case VT_BOOL:
        number = SignedNumber(value.boolVal);
        return true;
    case VT_I1:
        // The cast fixes the sign where CHAR is an unsigned type: the byte 0xFF must read as -1,
        // not as 255.
        number = SignedNumber(static_cast<signed char>(value.cVal));
        return true;
    case VT_I2:
        number = SignedNumber(value.iVal);
        return true;
    case VT_I4:
        number = SignedNumber(value.lVal);
        return true;
    case VT_INT:
        number = SignedNumber(value.intVal);
        return true;
    case VT_I8:
        number = SignedNumber(value.llVal);
        return true;
    case VT_UI1:
        number = UnsignedNumber(value.bVal);
        return true;
    case VT_UI2:
        number = UnsignedNumber(value.uiVal);
        return true;
    case VT_UI4:
        number = UnsignedNumber(value.ulVal);
        return true;
    case VT_UINT:
        number = UnsignedNumber(value.uintVal);
        return true;
    case VT_UI8:
        number = UnsignedNumber(value.ullVal);
        return true;
    case VT_R4:
        number = RealNumber(value.fltVal);
        return true;
    case VT_R8:
        number = RealNumber(value.dblVal);
        return true;
    default:
        return false;
    }
}

// Rounds to the nearest integer, a half to the even neighbour, as Automation
// does on the way from a real to an integer.
double RoundHalfEven(double value) {
    // std::round takes halves away from zero, so they are handled by rounding half the value and
    // doubling it: 2.5 gives 1.25, 1 and then 2, while 3.5 gives 1.75, 2 and then 4. The result
    // does not depend on the current floating-point rounding mode.
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

// The real as an integer Number; false when it has no integer value in the
// 64-bit ranges.
bool IntegerOfReal(double real, Number& number) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    // NaN has to go first: every comparison with it is false, so the range check below would let
    // it through to a cast that is undefined.
    if (std::isnan(real))
        return false;
    const double rounded = RoundHalfEven(real);
    // The bounds differ in strictness because -2^63 is itself a valid integer, while 2^64 is the
    // first value too large; 2^64 - 1 has no exact double to compare with. Infinities fail here
    // too.
    if (rounded < -kTwoTo63 || rounded >= kTwoTo64)
        return false;
    // Negative values need the signed form and the rest the unsigned one, which reaches up to
    // 2^64. A value such as -0.4 rounds to negative zero, is not below 0, and becomes Unsigned 0.
    number = rounded < 0 ? SignedNumber(static_cast<long long>(rounded))
                         : UnsignedNumber(static_cast<unsigned long long>(rounded));
    return true;
}

struct IntegerType {
    // min is signed and max unsigned, so one record can describe both ends of every type from
    // VT_I1 to VT_UI8 without loss.
    VARTYPE vt;
    long long min;
    unsigned long long max;
    bool isUnsigned;
};

template <class T> constexpr IntegerType IntegerTypeOf(VARTYPE vt) {
    return {vt, static_cast<long long>(std::numeric_limits<T>::min()),
            static_cast<unsigned long long>(std::numeric_limits<T>::max()), std::is_unsigned_v<T>};
}

// The single list of integer targets: Convert sends a type to ToNumber on the strength of it, and
// StoreInteger needs a matching case for each entry.
constexpr IntegerType kIntegerTypes[] = {
    IntegerTypeOf<std::int8_t>(VT_I1),  IntegerTypeOf<std::uint8_t>(VT_UI1),
    IntegerTypeOf<std::int16_t>(VT_I2), IntegerTypeOf<std::uint16_t>(VT_UI2),
    IntegerTypeOf<std::int32_t>(VT_I4), IntegerTypeOf<std::uint32_t>(VT_UI4),
    IntegerTypeOf<INT>(VT_INT),         IntegerTypeOf<UINT>(VT_UINT),
    IntegerTypeOf<std::int64_t>(VT_I8), IntegerTypeOf<std::uint64_t>(VT_UI8),
};

// A null result means that vt is not an integer type; Convert relies on that as its test.
const IntegerType* FindIntegerType(VARTYPE vt) {
    for (const IntegerType& type : kIntegerTypes)
        if (type.vt == vt)
            return &type;
    return nullptr;
}

bool Fits(const Number& number, const IntegerType& type) {
    // Expects an integer kind; a Real must have gone through IntegerOfReal. An unsigned number
    // needs no lower check, as no type's minimum is above 0.
    if (number.kind == Number::Unsigned)
        return number.natural <= type.max;
    // The upper bound is compared unsigned, and negative numbers skip it because the cast would
    // turn -1 into 2^64 - 1. So -1 fits VT_I1 (-1 >= -128) but not VT_UI1 (-1 < 0).
    return number.integer >= type.min &&
           (number.integer < 0 || static_cast<unsigned long long>(number.integer) <= type.max);
}

template <class T> T ValueAs(const Number& number) {
    // Narrowing keeps the low bits, so -1 as a BYTE is 255. A Real must not come here: its integer
    // field is just 0.
    return number.kind == Number::Unsigned ? static_cast<T>(number.natural)
                                           : static_cast<T>(number.integer);
}

// Stores an integer Number (which the caller has checked, or means to wrap)
// as the integer type vt.
void StoreInteger(VARIANT& out, VARTYPE vt, const Number& number) {
    switch (vt) {
    case VT_I1:
        out.cVal = static_cast<CHAR>(ValueAs<signed char>(number));
        break;
    case VT_UI1:
        out.bVal = ValueAs<BYTE>(number);
        break;
    case VT_I2:
        out.iVal = ValueAs<SHORT>(number);
        break;
    case VT_UI2:
        out.uiVal = ValueAs<USHORT>(number);
        break;
    case VT_I4:
        out.lVal = ValueAs<LONG>(number);
        break;
    case VT_UI4:
        out.ulVal = ValueAs<ULONG>(number);
        break;
    case VT_INT:
        out.intVal = ValueAs<INT>(number);
        break;
    case VT_UINT:
        out.uintVal = ValueAs<UINT>(number);
        break;
    case VT_I8:
        out.llVal = ValueAs<LONGLONG>(number);
        break;
    case VT_UI8:
        out.ullVal = ValueAs<ULONGLONG>(number);
        break;
    default:
        break;
    }
    out.vt = vt;
}

HRESULT ToInteger(Number number, const IntegerType& type, VARIANT& out) {
    // The text "-9223372036854775809" is one below the VT_I8 range, but as a double it rounds to
    // exactly -2^63, which the checks below would accept.
    if (number.beyondIntegers)
        return DISP_E_OVERFLOW;
    // The real is passed by value, so IntegerOfReal can overwrite number through its reference;
    // from here on number is Signed or Unsigned.
    if (number.kind == Number::Real && !IntegerOfReal(number.real, number))
        return DISP_E_OVERFLOW;
    if (!Fits(number, type))
        return DISP_E_OVERFLOW;
    StoreInteger(out, type.vt, number);
    return S_OK;
}

// The number as a real: a double for conversion, a long double (which holds
// every 64-bit integer exactly) for comparison.
template <class Real = double> Real RealOf(const Number& number) {
    switch (number.kind) {
    case Number::Signed:
        return static_cast<Real>(number.integer);
    case Number::Unsigned:
        return static_cast<Real>(number.natural);
    case Number::Real:
        break;
    }
    return number.real;
}

HRESULT ToReal(const Number& number, VARTYPE vt, VARIANT& out) {
    const double real = RealOf(number);
    if (vt == VT_R4) {
        // Checked before the cast, which is undefined for a finite value beyond the float range.
        // Infinity and NaN pass and stay what they are.
        if (std::isfinite(real) && std::fabs(real) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out.fltVal = static_cast<FLOAT>(real);
    } else {
        out.dblVal = real;
    }
    out.vt = vt;
    return S_OK;
}

// No integer but 0 converts to a real 0.
bool IsZero(const Number& number) {
    // Negative zero counts as zero; NaN does not, and so converts to True.
    return RealOf(number) == 0.0;
}

// ---- Strings ---------------------------------------------------------------

enum class IntegerText { NotInteger, Exact, Beyond };

// Reads the whole text as a plain decimal integer (sign and digits only):
// Exact with number set, Beyond for a magnitude past the 64-bit ranges,
// NotInteger for any other form.
IntegerText ParseExactInteger(std::wstring_view text, Number& number) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+'))
        at = 1;
    // Covers both an empty text and a sign with nothing after it.
    if (at == text.size())
        return IntegerText::NotInteger;
    unsigned long long magnitude = 0;
    // Once set, beyond stays set and magnitude means nothing, but the scan goes on: a later
    // character that is no digit still makes the text NotInteger, as in "99999999999999999999.5".
    bool beyond = false;
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        if (c < L'0' || c > L'9')
            return IntegerText::NotInteger;
        const auto digit = static_cast<unsigned long long>(c - L'0');
        // Tests for overflow before it happens. With 1844674407370955161 read so far, a digit 5
        // gives a limit of the same value and yields 2^64 - 1; a digit 6 lowers the limit to
        // ...160 and sets beyond.
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10)
            beyond = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // The magnitude of the lowest long long. It has no positive counterpart in that type, so below
    // it is mapped directly instead of being negated.
    constexpr unsigned long long kLowestMagnitude = 1ULL << 63;
    if (beyond || (negative && magnitude > kLowestMagnitude))
        return IntegerText::Beyond;
    if (!negative)
        number = UnsignedNumber(magnitude);
    else
        number = magnitude == kLowestMagnitude ? SignedNumber(std::numeric_limits<long long>::min())
                                               : SignedNumber(-static_cast<long long>(magnitude));
    return IntegerText::Exact;
}

// Reads a string already trimmed of white space as a number: it must be a
// decimal number as a whole. DISP_E_TYPEMISMATCH when it is not one,
// DISP_E_OVERFLOW when it lies beyond the double range.
HRESULT ParseNumber(std::wstring_view trimmed, Number& number) {
    // Tried before the real conversion, as a double would lose digits: 9007199254740993 would come
    // back as 9007199254740992.
    const IntegerText integer = ParseExactInteger(trimmed, number);
    if (integer == IntegerText::Exact)
        return S_OK;
    // Only the decimal form is a number here; the real conversion would also
    // read the names "inf" and "nan".
    const std::size_t first =
        !trimmed.empty() && (trimmed[0] == L'+' || trimmed[0] == L'-') ? 1 : 0;
    // An empty or blank string ends here, so it is a type mismatch and not 0, unlike VT_EMPTY.
    if (first >= trimmed.size() || !(std::iswdigit(trimmed[first]) || trimmed[first] == L'.'))
        return DISP_E_TYPEMISMATCH;
    std::size_t consumed = 0;
    const double real = kvoc::ParseReal(trimmed, &consumed);
    // Trailing characters make the whole text no number; a valid prefix is not enough.
    if (consumed != trimmed.size())
        return DISP_E_TYPEMISMATCH;
    if (!std::isfinite(real))
        return DISP_E_OVERFLOW;
    number = RealNumber(real);
    // Remembers that the text was a whole number even though only a rounded real is kept;
    // ToInteger refuses it, while ToReal and IsZero use the real as usual.
    number.beyondIntegers = integer == IntegerText::Beyond;
    return S_OK;
}

HRESULT ParseBoolean(BSTR text, VARIANT_BOOL& flag) {
    const std::wstring_view trimmed = kvoc::Trim(kvoc::BstrText(text));
    if (kvoc::EqualsNoCase(trimmed, L"True")) {
        flag = VARIANT_TRUE;
        return S_OK;
    }
    if (kvoc::EqualsNoCase(trimmed, L"False")) {
        flag = VARIANT_FALSE;
        return S_OK;
    }
    Number number;
    // Any number will do after the two words: "0.0" is False and "0.5" is True, since the real is
    // tested without rounding it to an integer.
    if (HRESULT parsed = ParseNumber(trimmed, number); FAILED(parsed))
        return parsed;
    flag = IsZero(number) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

// A real in the Automation form: significant digits as printf's %g, with an
// upper-case exponent mark.
std::wstring FormatAutomationReal(double value, int digits) {
    std::wstring text = kvoc::FormatReal(value, digits);
    for (wchar_t& c : text)
        if (c == L'e')
            c = L'E';
    return text;
}

// The text of a scalar value, or false when the type has none here.
bool TextOfValue(const VARIANT& value, USHORT flags, std::wstring& text) {
    switch (value.vt) {
    case VT_EMPTY:
        text.clear();
        return true;
    case VT_BOOL:
        // Without the flag a boolean becomes its number, so True reads "-1".
        if ((flags & VARIANT_ALPHABOOL) != 0)
            text = value.boolVal != VARIANT_FALSE ? L"True" : L"False";
        else
            text = kvoc::FormatInt(value.boolVal);
        return true;
    case VT_R4:
        // Seven digits hide the noise of widening a float: 0.1 held as VT_R4 prints as 0.1, where
        // 15 digits would show 0.100000001490116.
        text = FormatAutomationReal(value.fltVal, 7);
        return true;
    case VT_R8:
        text = FormatAutomationReal(value.dblVal, 15);
        return true;
    default:
        break;
    }
    // VT_R4 and VT_R8 have returned above, so a number read here is an integer, and choosing
    // between natural and integer is enough.
    Number number;
    if (!ReadNumber(value, number))
        return false;
    text = number.kind == Number::Unsigned ? kvoc::FormatUnsigned(number.natural)
                                           : kvoc::FormatInt(number.integer);
    return true;
}

// ---- Conversion ------------------------------------------------------------

HRESULT ToString(const VARIANT& value, USHORT flags, VARIANT& out) {
    std::wstring text;
    if (!TextOfValue(value, flags, text))
        return DISP_E_TYPEMISMATCH;
    out.bstrVal = kvoc::NewBstr(text);
    if (out.bstrVal == nullptr)
        return E_OUTOFMEMORY;
    // The type is set only once the string exists; until then out is VT_EMPTY, and clearing it
    // after a failure frees nothing.
    out.vt = VT_BSTR;
    return S_OK;
}

HRESULT ToBoolean(const VARIANT& value, VARIANT& out) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (value.vt == VT_BSTR) {
        if (HRESULT parsed = ParseBoolean(value.bstrVal, flag); FAILED(parsed))
            return parsed;
    } else {
        Number number;
        if (!ReadNumber(value, number))
            return DISP_E_TYPEMISMATCH;
        flag = IsZero(number) ? VARIANT_FALSE : VARIANT_TRUE;
    }
    out.boolVal = flag;
    out.vt = VT_BOOL;
    return S_OK;
}

HRESULT ToNumber(const VARIANT& value, VARTYPE vt, VARIANT& out) {
    Number number;
    if (value.vt == VT_BSTR) {
        const std::wstring_view trimmed = kvoc::Trim(kvoc::BstrText(value.bstrVal));
        if (HRESULT parsed = ParseNumber(trimmed, number); FAILED(parsed))
            return parsed;
    } else if (!ReadNumber(value, number)) {
        return DISP_E_TYPEMISMATCH;
    }
    if (vt == VT_R4 || vt == VT_R8)
        return ToReal(number, vt, out);
    // The result is not tested for null: Convert calls this function only for VT_R4, VT_R8 and
    // types that the table holds.
    const IntegerType& type = *FindIntegerType(vt);
    // True is all bits set in the unsigned types.
    if (value.vt == VT_BOOL && type.isUnsigned) {
        // Skips the range check, which would refuse -1 as below 0. The value wraps instead, so
        // True becomes 255 in VT_UI1 and 65535 in VT_UI2.
        StoreInteger(out, vt, number);
        return S_OK;
    }
    return ToInteger(number, type, out);
}

HRESULT ToInterface(const VARIANT& value, VARTYPE vt, VARIANT& out) {
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    void* found = nullptr;
    // A null interface converts to a null pointer of the other type and succeeds. Otherwise
    // QueryInterface returns a counted reference, which out takes over without another AddRef.
    if (object != nullptr) {
        const HRESULT asked =
            object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &found);
        if (FAILED(asked))
            return asked;
    }
    // found must be cast to exactly the interface that was asked for, as a void pointer carries no
    // adjustment between base and derived class.
    if (vt == VT_DISPATCH)
        out.pdispVal = static_cast<IDispatch*>(found);
    else
        out.punkVal = static_cast<IUnknown*>(found);
    out.vt = vt;
    return S_OK;
}

// Converts a resolved value into out (VT_EMPTY on entry), which then owns
// what it holds.
HRESULT Convert(const VARIANT& value, USHORT flags, VARTYPE vt, VARIANT& out) {
    if (vt == VT_EMPTY)
        return S_OK;
    // Comes before the conversions, so types with no conversion of their own, such as VT_DATE,
    // VT_CY, VT_ERROR and arrays, can still be changed to themselves.
    if (value.vt == vt)
        return DeepCopy(value, out);
    // VT_NULL can be reached from VT_EMPTY alone. In the other direction, a VT_NULL value converts
    // to VT_EMPTY or itself, and fails in each of the helpers below.
    if (vt == VT_NULL) {
        if (value.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (vt == VT_BSTR)
        return ToString(value, flags, out);
    if (vt == VT_BOOL)
        return ToBoolean(value, out);
    if (vt == VT_R4 || vt == VT_R8 || FindIntegerType(vt) != nullptr)
        return ToNumber(value, vt, out);
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
        return ToInterface(value, vt, out);
    return DISP_E_TYPEMISMATCH;
}

// ---- Comparison ------------------------------------------------------------

HRESULT Order(int sign) {
    // The VARCMP codes are success values, not a sign: a caller of VarCmp has to compare with them
    // and cannot test for below or above zero.
    return sign < 0 ? VARCMP_LT : sign > 0 ? VARCMP_GT : VARCMP_EQ;
}

HRESULT CompareNumbers(const Number& a, const Number& b) {
    // 64-bit integers compare exactly with each other; a real against an
    // integer through long double, which holds both exactly here.
    if (a.kind != Number::Real && b.kind != Number::Real) {
        if (a.kind == Number::Signed && b.kind == Number::Signed)
            return Order((a.integer > b.integer) - (a.integer < b.integer));
        // With mixed kinds, a negative number is settled before both sides are read as unsigned;
        // otherwise -1 would become 2^64 - 1 and order above everything.
        if (a.kind == Number::Signed && a.integer < 0)
            return VARCMP_LT;
        if (b.kind == Number::Signed && b.integer < 0)
            return VARCMP_GT;
        const unsigned long long x = ValueAs<unsigned long long>(a);
        const unsigned long long y = ValueAs<unsigned long long>(b);
        return Order((x > y) - (x < y));
    }
    const auto x = RealOf<long double>(a);
    const auto y = RealOf<long double>(b);
    // NaN orders below every number and equal to another NaN. For a NaN on the left only, this is
    // 0 - 1, so VARCMP_LT.
    if (std::isnan(x) || std::isnan(y))
        return Order(static_cast<int>(!std::isnan(x)) - static_cast<int>(!std::isnan(y)));
    return Order((x > y) - (x < y));
}

HRESULT CompareTexts(std::wstring_view a, std::wstring_view b, ULONG flags) {
    // The only flag looked at. Without it texts order by character value, so "B" comes before "a";
    // with it "a" comes before "B".
    if ((flags & NORM_IGNORECASE) != 0)
        return Order(kvoc::CompareNoCase(a, b));
    return Order(a.compare(b));
}

} // namespace

void VariantInit(VARIANT* value) {
    if (value == nullptr)
        return;
    // Overwrites without releasing, so it suits fresh memory or a value whose contents have been
    // handed on; use VariantClear for one that still owns something.
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr)
        return E_INVALIDARG;
    if (!IsValidType(value->vt))
        return DISP_E_BADVARTYPE;
    // Keeps the pointer at hand after value itself has been emptied.
    const VARIANT held = *value;
    // A reference owns nothing, so clearing it forgets the pointer and leaves its target alone.
    if ((held.vt & VT_BYREF) == 0) {
        if ((held.vt & VT_ARRAY) != 0) {
            // On failure value keeps its array and type, which is what lets Replace promise an
            // unchanged destination.
            if (HRESULT destroyed = SafeArrayDestroy(held.parray); FAILED(destroyed))
                return destroyed;
        } else if (held.vt == VT_BSTR) {
            SysFreeString(held.bstrVal);
        } else if (held.vt == VT_UNKNOWN || held.vt == VT_DISPATCH) {
            IUnknown* object = held.vt == VT_DISPATCH ? held.pdispVal : held.punkVal;
            // Emptied first: the release may run code that looks at value.
            VariantInit(value);
            if (object != nullptr)
                object->Release();
        }
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (dest == nullptr || source == nullptr)
        return E_INVALIDARG;
    // Copying a value onto itself leaves it untouched; only its type is checked, to give the same
    // answer for a bad one as the normal path.
    if (dest == source)
        return IsValidType(source->vt) ? S_OK : DISP_E_BADVARTYPE;
    VARIANT copy;
    if (HRESULT copied = DeepCopy(*source, copy); FAILED(copied))
        return copied;
    return Replace(dest, copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) {
    if (dest == nullptr || source == nullptr)
        return E_INVALIDARG;
    VARIANT view;
    // The view is always free of VT_BYREF, so dest ends up with a value of its own. dest may be
    // source, which turns a reference into the value it refers to.
    if (HRESULT resolved = Dereference(*source, view); FAILED(resolved))
        return resolved;
    VARIANT copy;
    if (HRESULT copied = DeepCopy(view, copy); FAILED(copied))
        return copied;
    return Replace(dest, copy);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
    if (dest == nullptr || source == nullptr)
        return E_INVALIDARG;
    // An array type passes this test, but Convert can satisfy it only from an array of the same
    // type.
    if (!IsValidType(vt) || (vt & VT_BYREF) != 0)
        return DISP_E_BADVARTYPE;
    VARIANT view;
    if (HRESULT resolved = Dereference(*source, view); FAILED(resolved))
        return resolved;
    // Built apart from dest, since dest may be source: changing the string "12" to VT_I4 in place
    // reads the string through view, and Replace frees it only afterwards.
    VARIANT result;
    VariantInit(&result);
    if (HRESULT converted = Convert(view, flags, vt, result); FAILED(converted)) {
        VariantClear(&result);
        return converted;
    }
    return Replace(dest, result);
}

HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID /*locale*/, ULONG flags) {
    if (left == nullptr || right == nullptr)
        return E_INVALIDARG;
    // Both are borrowed views, so no return below has anything to release.
    VARIANT a;
    VARIANT b;
    if (HRESULT resolved = Dereference(*left, a); FAILED(resolved))
        return resolved;
    if (HRESULT resolved = Dereference(*right, b); FAILED(resolved))
        return resolved;
    // Decided before the types are looked at: two VT_NULL values are not equal, and VT_NULL beside
    // an array gives VARCMP_NULL, not a mismatch.
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return VARCMP_NULL;

    if (a.vt == VT_BSTR || b.vt == VT_BSTR) {
        // Beside a string, VT_EMPTY is the empty string and a number orders
        // first.
        const auto textual = [](const VARIANT& v) { return v.vt == VT_BSTR || v.vt == VT_EMPTY; };
        const auto textOf = [](const VARIANT& v) {
            return v.vt == VT_BSTR ? kvoc::BstrText(v.bstrVal) : std::wstring_view();
        };
        if (textual(a) && textual(b))
            return CompareTexts(textOf(a), textOf(b), flags);
        // Only whether the other side is a number matters, not its value: the string "1" orders
        // above the number 5. Anything that is no number is a mismatch.
        Number ignored;
        if (!ReadNumber(a.vt == VT_BSTR ? b : a, ignored))
            return DISP_E_TYPEMISMATCH;
        return a.vt == VT_BSTR ? VARCMP_GT : VARCMP_LT;
    }
    Number x;
    Number y;
    // VT_EMPTY reads as 0 and True as -1 here, so VT_EMPTY equals a zero of any numeric type, and
    // True orders below False.
    if (!ReadNumber(a, x) || !ReadNumber(b, y))
        return DISP_E_TYPEMISMATCH;
    return CompareNumbers(x, y);
}
