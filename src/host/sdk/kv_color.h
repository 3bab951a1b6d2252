// The host colour: KvCmColor, the host's colour-name parsers and the host's
// automation colour object.
//
// A colour is one of: no colour, by layer, by block, an index into the
// host's indexed palette (KCI, 1 to 255; 0 and 256 are by block and by
// layer), or a red-green-blue colour that may carry the name of a
// colour-book colour. KvCmColor is a plain value class of this library; the
// parsers and the palette forward to the installed host services
// (host_services.h).
//
// The packed 32-bit value holds the colour method in its top byte and the
// colour in the rest: 0x00RRGGBB for an RGB colour, the index in the low 16
// bits for an indexed colour.
#pragma once

#include "host/sdk/kv_status.h"
#include "platform/com_object.h"
#include "platform/oleauto.h"

#include <cstdint>
#include <string>

class KVOC_API KvCmColor {
public:
    enum ColorMethod : std::uint8_t {
        kByLayer = 0xC0,
        kByBlock = 0xC1,
        kByColor = 0xC2, // red, green, blue
        kByKCI = 0xC3,   // index into the indexed palette
        kForeground = 0xC5,
        kNone = 0xC8,
    };

    static constexpr std::uint16_t kKciByBlock = 0;
    static constexpr std::uint16_t kKciByLayer = 256;

    // No colour, no names.
    KvCmColor();

    ColorMethod colorMethod() const;
    // Sets the method, keeping the names. A colour that becomes RGB takes
    // the RGB of what it was (an index's palette entry; black for the
    // methods without a colour); one that becomes indexed takes the nearest
    // palette index of its RGB, or 7 (the foreground) from the methods
    // without a colour. The other methods drop the colour bits; a value that
    // is no method gives no colour.
    void setColorMethod(ColorMethod method);
    // Back to no colour; the names are dropped.
    void setNone();
    bool isNone() const;
    bool isByLayer() const;
    bool isByBlock() const;
    bool isByKCI() const;
    bool isByColor() const;
    bool isForeground() const;

    // Components of an RGB colour; an indexed colour answers its palette
    // entry's components; other methods answer 0.
    std::uint8_t red() const;
    std::uint8_t green() const;
    std::uint8_t blue() const;
    // The colour as an index: the index of an indexed colour, 256 for by
    // layer, 0 for by block, the nearest palette index of an RGB colour, 7
    // (the foreground) otherwise.
    std::uint16_t colorIndex() const;

    // The packed value. Setting it drops the names; an unknown method byte
    // gives no colour.
    std::uint32_t color() const;
    void setColor(std::uint32_t packed);

    // An RGB colour; drops the names.
    void setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // 0 gives by block, 256 by layer, 1 to 255 an indexed colour; any other
    // index leaves the colour unchanged and answers eInvalidInput. Drops the
    // names.
    Korv::ErrorStatus setColorIndex(std::uint16_t index);
    void setByLayer();
    void setByBlock();

    // The colour-book names. The setter takes the book name first and the
    // colour name second, the order of the written "book,name" text; null or
    // empty clears a name. eOk always.
    const std::wstring& colorName() const;
    const std::wstring& bookName() const;
    bool hasColorName() const;
    bool hasBookName() const;
    Korv::ErrorStatus setNames(const wchar_t* bookName, const wchar_t* colorName);

    // Same method, colour bits and names.
    friend KVOC_API bool operator==(const KvCmColor& a, const KvCmColor& b);

private:
    std::uint32_t packed_;
    std::wstring colorName_;
    std::wstring bookName_;
};

// The red, green and blue of a palette index 0 to 255 of the host's indexed
// palette, packed 0x00RRGGBB; 0 for any other index. Forwards to the
// installed host services; KvCmColor's components of an indexed colour and
// its nearest index of an RGB colour come from it.
KVOC_API std::uint32_t kvcmEntityColorToRGB(std::uint16_t index);

// The host's colour-name parsers. Each fills color and answers eOk, or
// leaves color unchanged and answers a failure status (eInvalidInput for a
// null text, eKeyNotFound for a text the host does not read).
// An indexed-colour name: a number 0 to 256 or a palette name such as "red",
// "BYLAYER".
KVOC_API Korv::ErrorStatus kvcmGetColorFromKCIName(const wchar_t* name, KvCmColor& color);
// "r,g,b", each 0 to 255.
KVOC_API Korv::ErrorStatus kvcmGetColorFromRGBName(const wchar_t* name, KvCmColor& color);
// A colour of a colour book: the book's RGB colour with the colour name and
// the book name attached.
KVOC_API Korv::ErrorStatus
kvcmGetColorFromColorBookName(const wchar_t* bookName, const wchar_t* colorName, KvCmColor& color);

// The host's automation colour object: class id and its colour interface.
inline constexpr CLSID CLSID_KvCmColorObject = {
    0xD97EB149, 0x1A3D, 0x46FD, {0x81, 0x3B, 0x59, 0xEF, 0xCE, 0x6E, 0x46, 0xB9}};
inline constexpr IID IID_KvIKvCmColor = {
    0x3C282526, 0xB9FD, 0x4131, {0x9B, 0x76, 0xCB, 0xCC, 0xE8, 0xB9, 0x4A, 0xCF}};

// The colour interface of the automation colour object. The packed value is
// KvCmColor's; the string getters give a new BSTR (the caller frees it; null
// for a name that is not set). The name readings come book first, as the
// host colour's setter takes them; SetNames takes the colour name first.
struct KvIKvCmColor : IDispatch {
    virtual HRESULT get_EntityColor(ULONG* packed) = 0;
    virtual HRESULT put_EntityColor(ULONG packed) = 0;
    virtual HRESULT get_BookName(BSTR* name) = 0;
    virtual HRESULT get_ColorName(BSTR* name) = 0;
    virtual HRESULT SetNames(BSTR colorName, BSTR bookName) = 0;
};

template <> struct kvoc::InterfaceTraits<KvIKvCmColor> {
    static constexpr IID iid = IID_KvIKvCmColor;
    using Base = IDispatch;
};
