// The standard indexed palette: the colours a host answers for palette
// indexes 0 to 255 unless it has a palette of its own. The host services'
// default palette (HostServices::PaletteColor) and hosts that keep the
// standard one read it here; KvCmColor reads whatever palette the installed
// host answers, through kvcmEntityColorToRGB (kv_color.h).
#pragma once

#include "platform/export.h"

#include <cstdint>

namespace kvoc {

// Red, green and blue packed 0x00RRGGBB, the form of a palette entry and of
// an RGB colour's colour bits.
constexpr std::uint32_t PackRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
}

// The standard palette's entry for an index, packed 0x00RRGGBB: 1 to 9 the
// named colours and two greys; 10 to 249 24 hues in steps of 15 degrees,
// each in five brightness levels, full and half saturated; 250 to 255 six
// greys. 0 for any index above 255.
KVOC_API std::uint32_t StandardPaletteColor(std::uint16_t index);

} // namespace kvoc
