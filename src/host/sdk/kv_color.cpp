/*
 * Keeps a colour as one packed word, the method in the top byte and an RGB value or palette index
 * below, plus optional book and colour names. Reading a component of an indexed colour, or the
 * index of an RGB one, converts through the installed host's palette, so the result can change
 * with the host. Setting an RGB value or an index clears the names, so setNames has to come
 * afterwards. Parsing colour text is left to the host.
 */
#include "host/sdk/kv_color.h"

#include "host/sdk/host_services.h"
#include "host/sdk/standard_palette.h"

#include <limits>

namespace {

using kvoc::PackRgb;

constexpr std::uint32_t kColorBits = 0x00FFFFFFu;
constexpr std::uint16_t kForegroundIndex = 7;

// One byte of a packed 0x00RRGGBB: red at shift 16, green at 8, blue at 0.
std::uint8_t Component(std::uint32_t packed, int shift) {
    return static_cast<std::uint8_t>(packed >> shift);
}

// Picks the smallest squared distance over red, green and blue. Entry 0 is not tried, and the
// strict comparison keeps the lowest index among equals. Each call asks for 255 palette entries,
// so colorIndex() on an RGB colour is not a cheap getter.
std::uint16_t NearestIndex(std::uint32_t rgb) {
    std::uint16_t best = 1;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::uint16_t index = 1; index < 256; ++index) {
        long distance = 0;
        const std::uint32_t entry = kvcmEntityColorToRGB(index);
        for (int shift : {16, 8, 0}) {
            // Both bytes widen to int first, so the difference can be negative; the largest sum, 3
            // * 255 * 255 = 195075, fits a 32-bit long.
            const long d = Component(rgb, shift) - Component(entry, shift);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

std::wstring TextOrEmpty(const wchar_t* text) {
    return text != nullptr ? text : L"";
}

// Runs a host parser on a scratch colour, so that a failure leaves the
// caller's colour as it was whatever the host did to the scratch one.
template <class Parse> Korv::ErrorStatus ParseInto(KvCmColor& color, Parse parse) {
    // Starts as none, so a host that answers eOk without filling it turns the caller's colour into
    // none.
    KvCmColor parsed;
    const Korv::ErrorStatus status = parse(kvoc::InstalledHostServices(), parsed);
    if (status == Korv::eOk)
        color = parsed;
    return status;
}

// The packed 0x00RRGGBB a colour shows: its own for an RGB colour, its
// palette entry's for an indexed one, black for the methods without a colour.
std::uint32_t RgbOf(const KvCmColor& color) {
    if (color.isByColor())
        return color.color() & kColorBits;
    return color.isByKCI() ? kvcmEntityColorToRGB(color.colorIndex()) : 0u;
}

} // namespace

KvCmColor::KvCmColor() : packed_(std::uint32_t(kNone) << 24) {}

KvCmColor::ColorMethod KvCmColor::colorMethod() const {
    return static_cast<ColorMethod>(packed_ >> 24);
}

// Carries the shown colour over where the new method can hold it: an indexed colour becomes its
// palette RGB, an RGB one its nearest index. Coming from a method without a colour, the result is
// black or index 7. Asking for the current method changes nothing, and a value outside the listed
// methods ends in setNone(), which also clears the names.
void KvCmColor::setColorMethod(ColorMethod method) {
    if (method == colorMethod())
        return;
    switch (method) {
    case kByColor:
        // Before the method changes: red() and friends read the old form.
        packed_ = (std::uint32_t(kByColor) << 24) | PackRgb(red(), green(), blue());
        return;
    case kByKCI:
        // The bits of any other method are no palette index; an index above
        // 255 would be one no colour can hold.
        packed_ = (std::uint32_t(kByKCI) << 24) | (isByColor() ? colorIndex() : kForegroundIndex);
        return;
    case kByLayer:
    case kByBlock:
    case kForeground:
    case kNone:
        packed_ = std::uint32_t(method) << 24;
        return;
    }
    setNone();
}

void KvCmColor::setNone() {
    packed_ = std::uint32_t(kNone) << 24;
    colorName_.clear();
    bookName_.clear();
}

bool KvCmColor::isNone() const {
    return colorMethod() == kNone;
}
bool KvCmColor::isByLayer() const {
    return colorMethod() == kByLayer;
}
bool KvCmColor::isByBlock() const {
    return colorMethod() == kByBlock;
}
bool KvCmColor::isByKCI() const {
    return colorMethod() == kByKCI;
}
bool KvCmColor::isByColor() const {
    return colorMethod() == kByColor;
}
bool KvCmColor::isForeground() const {
    return colorMethod() == kForeground;
}

std::uint8_t KvCmColor::red() const {
    return Component(RgbOf(*this), 16);
}
std::uint8_t KvCmColor::green() const {
    return Component(RgbOf(*this), 8);
}
std::uint8_t KvCmColor::blue() const {
    return Component(RgbOf(*this), 0);
}

std::uint16_t KvCmColor::colorIndex() const {
    switch (colorMethod()) {
    case kByKCI:
        return static_cast<std::uint16_t>(packed_ & 0xFFFFu);
    case kByLayer:
        return kKciByLayer;
    case kByBlock:
        return kKciByBlock;
    case kByColor:
        return NearestIndex(packed_ & kColorBits);
    default:
        return kForegroundIndex;
    }
}

std::uint32_t KvCmColor::color() const {
    return packed_;
}

void KvCmColor::setColor(std::uint32_t packed) {
    colorName_.clear();
    bookName_.clear();
    switch (static_cast<ColorMethod>(packed >> 24)) {
    case kByColor:
        packed_ = packed;
        return;
    case kByKCI:
        // Goes through setColorIndex so that the two special indexes become by-layer and by-block
        // rather than palette entries; an index it refuses makes the colour none instead of
        // leaving the old one.
        if (setColorIndex(static_cast<std::uint16_t>(packed & 0xFFFFu)) != Korv::eOk)
            setNone();
        return;
    case kByLayer:
    case kByBlock:
    case kForeground:
    case kNone:
        // These methods carry no value, so stray low bits are dropped; operator== compares the
        // whole word and would otherwise tell equal colours apart.
        packed_ = packed & 0xFF000000u;
        return;
    }
    setNone();
}

void KvCmColor::setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    packed_ = (std::uint32_t(kByColor) << 24) | PackRgb(red, green, blue);
    colorName_.clear();
    bookName_.clear();
}

// The range check comes first, so a refused index leaves both the colour and its names untouched.
Korv::ErrorStatus KvCmColor::setColorIndex(std::uint16_t index) {
    if (index > kKciByLayer)
        return Korv::eInvalidInput;
    colorName_.clear();
    bookName_.clear();
    if (index == kKciByLayer)
        packed_ = std::uint32_t(kByLayer) << 24;
    else if (index == kKciByBlock)
        packed_ = std::uint32_t(kByBlock) << 24;
    else
        packed_ = (std::uint32_t(kByKCI) << 24) | index;
    return Korv::eOk;
}

void KvCmColor::setByLayer() {
    setColorIndex(kKciByLayer);
}
void KvCmColor::setByBlock() {
    setColorIndex(kKciByBlock);
}

const std::wstring& KvCmColor::colorName() const {
    return colorName_;
}
const std::wstring& KvCmColor::bookName() const {
    return bookName_;
}
bool KvCmColor::hasColorName() const {
    return !colorName_.empty();
}
bool KvCmColor::hasBookName() const {
    return !bookName_.empty();
}

Korv::ErrorStatus KvCmColor::setNames(const wchar_t* bookName, const wchar_t* colorName) {
    bookName_ = TextOrEmpty(bookName);
    colorName_ = TextOrEmpty(colorName);
    return Korv::eOk;
}

// Compares the stored form, not the shown colour: index 1 and an RGB colour with the same
// components are unequal, as are equal colours with different names.
bool operator==(const KvCmColor& a, const KvCmColor& b) {
    return a.packed_ == b.packed_ && a.colorName_ == b.colorName_ && a.bookName_ == b.bookName_;
}

// The mask drops whatever a host puts in the top byte, so callers get plain 0x00RRGGBB. Indexes
// from 256 up do not reach the host and give black.
std::uint32_t kvcmEntityColorToRGB(std::uint16_t index) {
    return index < 256 ? kvoc::InstalledHostServices().PaletteColor(index) & kColorBits : 0u;
}

// Null is refused before the host is asked, because building a wstring_view from a null pointer is
// undefined; the colour stays as it was.
Korv::ErrorStatus kvcmGetColorFromKCIName(const wchar_t* name, KvCmColor& color) {
    if (name == nullptr)
        return Korv::eInvalidInput;
    return ParseInto(color, [name](kvoc::HostServices& host, KvCmColor& parsed) {
        return host.ColorFromIndexName(name, parsed);
    });
}

Korv::ErrorStatus kvcmGetColorFromRGBName(const wchar_t* name, KvCmColor& color) {
    if (name == nullptr)
        return Korv::eInvalidInput;
    return ParseInto(color, [name](kvoc::HostServices& host, KvCmColor& parsed) {
        return host.ColorFromRgbName(name, parsed);
    });
}

Korv::ErrorStatus kvcmGetColorFromColorBookName(const wchar_t* bookName, const wchar_t* colorName,
                                                KvCmColor& color) {
    if (bookName == nullptr || colorName == nullptr)
        return Korv::eInvalidInput;
    return ParseInto(color, [bookName, colorName](kvoc::HostServices& host, KvCmColor& parsed) {
        return host.ColorFromBookName(bookName, colorName, parsed);
    });
}
