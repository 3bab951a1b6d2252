// Test support for the value-type tests: the text a type writes for what it
// reads, and the text it writes for a given VARIANT.
#pragma once

#include "tests/types/variant_guard.h"
#include "types/primitive_type.h"

#include <string>

namespace kvoc::test {

// What ReadWrite answers when FromString leaves the value VT_EMPTY.
inline constexpr const wchar_t* kEmpty = L"<empty>";

// Parses text with type and writes the result back; kEmpty for VT_EMPTY.
inline std::wstring ReadWrite(const OcPrimitiveType& type, const std::wstring& text) {
    VariantGuard value;
    type.FromString(text, value.get());
    if (value->vt == VT_EMPTY)
        return kEmpty;
    std::wstring written;
    type.ToString(value.get(), written);
    return written;
}

// What type writes for value, into a text that held something before.
inline std::wstring Written(const OcPrimitiveType& type, const VARIANT* value) {
    std::wstring text = L"stale";
    type.ToString(value, text);
    return text;
}

} // namespace kvoc::test
