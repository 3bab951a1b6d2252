// Test support for the value-type tests: a VARIANT that is cleared when it
// goes out of scope, so that every case releases what a type put in it.
#pragma once

#include "platform/oleauto.h"

#include <initializer_list>

namespace kvoc::test {

class VariantGuard {
public:
    VariantGuard() { VariantInit(&value_); }
    ~VariantGuard() { VariantClear(&value_); }
    VariantGuard(const VariantGuard&) = delete;
    VariantGuard& operator=(const VariantGuard&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT* get() const { return &value_; }
    VARIANT* operator->() { return &value_; }
    const VARIANT* operator->() const { return &value_; }
    // Releases what the value holds and leaves it VT_EMPTY.
    void reset() { VariantClear(&value_); }

    static VariantGuard Real(double real) {
        VariantGuard v;
        v.value_.vt = VT_R8;
        v.value_.dblVal = real;
        return v;
    }
    static VariantGuard Int(int number) {
        VariantGuard v;
        v.value_.vt = VT_I4;
        v.value_.lVal = number;
        return v;
    }
    static VariantGuard Bool(VARIANT_BOOL flag) {
        VariantGuard v;
        v.value_.vt = VT_BOOL;
        v.value_.boolVal = flag;
        return v;
    }
    // A one-dimensional VT_R8 array with the given lower bound.
    static VariantGuard RealArray(std::initializer_list<double> elements, LONG lowerBound = 0) {
        VariantGuard v;
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_R8, lowerBound, static_cast<ULONG>(elements.size()));
        LONG index = lowerBound;
        for (double element : elements) {
            SafeArrayPutElement(array, &index, &element);
            ++index;
        }
        v.value_.vt = VT_ARRAY | VT_R8;
        v.value_.parray = array;
        return v;
    }

private:
    VariantGuard(VariantGuard&& other) noexcept : value_(other.value_) {
        VariantInit(&other.value_);
    }
    VARIANT value_;
};

} // namespace kvoc::test
