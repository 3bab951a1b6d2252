/*
 * Builds a table of 256 packed colours on the first lookup and answers every later lookup from it.
 * Ten fixed colours come first, then 240 computed from hue, saturation and brightness, then six
 * greys.
 */
#include "host/sdk/standard_palette.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace kvoc {

namespace {

// One hue step of the palette's body at a value (brightness, 0 to 1) and a
// saturation.
std::uint32_t FromHsv(double hueDegrees, double saturation, double value) {
    const double chroma = value * saturation;
    // The hue circle is cut into six sectors of 60 degrees. Hue 30 at full saturation and value
    // gives sector 0.5 and second 0.5, so case 0 yields (255, 128, 0).
    const double sector = hueDegrees / 60.0;
    const double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector) % 6) {
    case 0:
        r = chroma;
        g = second;
        break;
    case 1:
        r = second;
        g = chroma;
        break;
    case 2:
        g = chroma;
        b = second;
        break;
    case 3:
        g = second;
        b = chroma;
        break;
    case 4:
        r = second;
        b = chroma;
        break;
    default:
        r = chroma;
        b = second;
        break;
    }
    // The floor is added to all three channels and lifts them towards grey when saturation is
    // below 1. Hue 0 at saturation 0.5 and value 1 has chroma 0.5 and floor 0.5, giving (255, 128,
    // 128).
    const double floor = value - chroma;
    auto byte = [floor](double part) {
        return static_cast<std::uint8_t>(std::lround((part + floor) * 255.0));
    };
    return PackRgb(byte(r), byte(g), byte(b));
}

const std::array<std::uint32_t, 256>& Palette() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::array<std::uint32_t, 256> palette = [] {
        std::array<std::uint32_t, 256> entries{};
        constexpr std::uint32_t named[] = {PackRgb(0, 0, 0),       PackRgb(255, 0, 0),
                                           PackRgb(255, 255, 0),   PackRgb(0, 255, 0),
                                           PackRgb(0, 255, 255),   PackRgb(0, 0, 255),
                                           PackRgb(255, 0, 255),   PackRgb(255, 255, 255),
                                           PackRgb(128, 128, 128), PackRgb(192, 192, 192)};
        for (std::size_t i = 0; i < std::size(named); ++i)
            entries[i] = named[i];
        constexpr double levels[] = {1.0, 0.74, 0.51, 0.41, 0.31};
        for (int index = 10; index < 250; ++index) {
            // Ten entries per hue: five levels, each full then half saturated.
            const int hue = (index - 10) / 10;
            // Index 137 has hue 12 and step 7, so it is 180 degrees, half saturated, at level
            // 0.41. The last index, 249, reaches 345 degrees, so the hue stays below 360.
            const int step = (index - 10) % 10;
            entries[index] = FromHsv(15.0 * hue, step % 2 == 0 ? 1.0 : 0.5, levels[step / 2]);
        }
        constexpr std::uint8_t greys[] = {51, 91, 132, 173, 214, 255};
        for (int i = 0; i < 6; ++i)
            entries[250 + i] = PackRgb(greys[i], greys[i], greys[i]);
        return entries;
    }();
    return palette;
}

} // namespace

std::uint32_t StandardPaletteColor(std::uint16_t index) {
    // An index out of range answers the same 0 as entry 0, black, so a caller cannot tell the two
    // apart by the result.
    return index < 256 ? Palette()[index] : 0u;
}

} // namespace kvoc
