// The reference host's colour-name parsers.
//
// Indexed-colour names, ignoring case and surrounding blanks: a number 0 to
// 256 (0 is by block, 256 by layer), "red" 1, "yellow" 2, "green" 3, "cyan"
// 4, "blue" 5, "magenta" 6, "white" 7, "bylayer", "byblock".
// RGB names: "r,g,b", three numbers 0 to 255, blanks allowed around each.
// Colour books are the host's (ReferenceHost::AddColorBook); book and colour
// names ignore case, and a found colour carries the names as the book
// writes them.
#pragma once

#include "host/sdk/kv_color.h"

#include <string_view>

namespace kvoc::refhost {

// eOk with color set, or eKeyNotFound (color untouched).
Korv::ErrorStatus ParseIndexColorName(std::wstring_view name, KvCmColor& color);
Korv::ErrorStatus ParseRgbColorName(std::wstring_view name, KvCmColor& color);

} // namespace kvoc::refhost
