// Test support for the range tests: a range's text as ToString writes it.
#pragma once

#include "ranges/primitive_range.h"

#include <string>

namespace kvoc::test {

// The text starts out stale, so that a ToString that writes without emptying
// the text first shows in the result.
inline std::wstring Text(OcPrimitiveRange& range) {
    std::wstring text = L"stale";
    range.ToString(text);
    return text;
}

} // namespace kvoc::test
