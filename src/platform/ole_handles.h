// Owning holders for the two OLE Automation values that are released by
// hand: a VARIANT (VariantClear) and a BSTR (SysFreeString).
//
// Both are move-only and release what they hold on every path out of a
// scope. get() and out() hand the raw value to a function that fills it;
// release() gives ownership back to the caller, who then clears or frees it.
#pragma once

#include "platform/oleauto.h"

#include <string_view>
#include <utility>

namespace kvoc {

// A VARIANT that is cleared when the holder goes away or is reset.
class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&value_); }
    ~UniqueVariant() { VariantClear(&value_); }

    UniqueVariant(UniqueVariant&& other) noexcept : value_(other.value_) {
        VariantInit(&other.value_);
    }
    UniqueVariant& operator=(UniqueVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(&value_);
            value_ = other.value_;
            VariantInit(&other.value_);
        }
        return *this;
    }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    VARIANT& get() { return value_; }
    const VARIANT& get() const { return value_; }
    VARIANT* operator->() { return &value_; }
    const VARIANT* operator->() const { return &value_; }

    // Clears what is held and hands the empty VARIANT out to be filled.
    VARIANT* out() {
        VariantClear(&value_);
        return &value_;
    }
    // Clears what is held; the holder is VT_EMPTY again.
    void reset() { VariantClear(&value_); }
    // The value, now the caller's to clear; the holder is VT_EMPTY again.
    VARIANT release() {
        VARIANT value = value_;
        VariantInit(&value_);
        return value;
    }

private:
    VARIANT value_;
};

// A BSTR that is freed when the holder goes away or is reset; null when it
// holds none.
class UniqueBstr {
public:
    UniqueBstr() = default;
    // Takes ownership of text, which may be null.
    explicit UniqueBstr(BSTR text) : text_(text) {}
    ~UniqueBstr() { SysFreeString(text_); }

    UniqueBstr(UniqueBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.text_, nullptr));
        return *this;
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;

    BSTR get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    // The characters held, null characters included; empty for null.
    std::wstring_view view() const { return BstrText(text_); }

    // Frees what is held and hands the null slot out to be filled.
    BSTR* out() {
        reset();
        return &text_;
    }
    // Frees what is held and takes text instead.
    void reset(BSTR text = nullptr) { SysFreeString(std::exchange(text_, text)); }
    // The string, now the caller's to free; the holder is null again.
    BSTR release() { return std::exchange(text_, nullptr); }

private:
    BSTR text_ = nullptr;
};

} // namespace kvoc
