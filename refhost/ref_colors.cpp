/*
 * Turns colour names into KvCmColor values: an index from digits or a fixed word table, or an RGB
 * triple from comma-separated text. Both parsers share one strict digit reader and set the
 * caller's colour only as their last step, once every part has passed.
 */
#include "refhost/ref_colors.h"

#include "platform/text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kvoc::refhost {

namespace {

struct NamedIndex {
    const wchar_t* name;
    std::uint16_t index;
};

constexpr NamedIndex kNamedIndexes[] = {
    {L"red", 1},     {L"yellow", 2}, {L"green", 3},     {L"cyan", 4},    {L"blue", 5},
    {L"magenta", 6}, {L"white", 7},  {L"bylayer", 256}, {L"byblock", 0},
};

// A whole text of one to three digits as a number; none otherwise.
std::optional<int> SmallNumber(std::wstring_view text) {
    // Three digits cap the value at 999, so the sum below cannot overflow; callers apply their own
    // upper limit.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return value;
}

} // namespace

Korv::ErrorStatus ParseIndexColorName(std::wstring_view name, KvCmColor& color) {
    const std::wstring_view trimmed = Trim(name);
    std::optional<int> index = SmallNumber(trimmed);
    // Digits win: words are compared only while index is empty.
    for (const NamedIndex& named : kNamedIndexes)
        if (!index && EqualsNoCase(trimmed, named.name))
            index = named.index;
    if (!index || *index > KvCmColor::kKciByLayer)
        return Korv::eKeyNotFound;
    color.setColorIndex(static_cast<std::uint16_t>(*index));
    return Korv::eOk;
}

Korv::ErrorStatus ParseRgbColorName(std::wstring_view name, KvCmColor& color) {
    int components[3] = {};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = name.find(L',', start);
        // A comma must follow the first two parts and none the third: "1,2" fails at i = 1 and
        // "1,2,3,4" at i = 2.
        if ((comma == std::wstring_view::npos) != (i == 2))
            return Korv::eKeyNotFound;
        // For the last part comma is npos, and the huge count makes substr run to the end.
        const std::optional<int> value = SmallNumber(Trim(name.substr(start, comma - start)));
        if (!value || *value > 255)
            return Korv::eKeyNotFound;
        components[i] = *value;
        start = comma + 1;
    }
    color.setRGB(static_cast<std::uint8_t>(components[0]), static_cast<std::uint8_t>(components[1]),
                 static_cast<std::uint8_t>(components[2]));
    return Korv::eOk;
}

} // namespace kvoc::refhost
