// The true-colour value type: a host colour (no colour, by layer, by block,
// an indexed palette colour, or an RGB colour that may carry the name of a
// colour-book colour) with its text form and its VARIANT form.
//
// Text form, written by ToString and read back by FromString:
//   no colour ""            by block "0"          by layer "256"
//   indexed n "n"           RGB "r,g,b"           book colour "r,g,b:book,name"
// Reading relies on the host's colour-name parsers, so it also accepts what
// they accept (colour names, other spellings of an RGB text).
//
// VARIANT form: VT_DISPATCH holding the host's automation colour object,
// which carries the packed colour value and the two names. A VARIANT filled
// here owns one reference to the object; the caller releases it with
// VariantClear.
#pragma once

#include "host/sdk/kv_color.h"
#include "types/primitive_type.h"

#include <array>
#include <string>
#include <utility>

class KVOC_API OcTrueColor : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    // The text form of the colour that VariantToColorHelper reads from value;
    // empty text when it cannot read one.
    void ToString(const VARIANT* value, std::wstring& text) const override;
    // A colour object holding the colour read from text. Every text gives
    // one, unreadable texts holding no colour; VT_EMPTY only when the host
    // cannot make the object.
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;

    // Fills color from a VT_DISPATCH colour object: the packed value, then
    // the object's two names through the colour's name setter. E_FAIL, with
    // color unchanged, for any other VARIANT, a null object, an object
    // without the colour interface or one that cannot give its packed value
    // (a colour made up from nothing would pass for the object's); S_OK
    // otherwise.
    static HRESULT VariantToColorHelper(const VARIANT* value, KvCmColor& color);
    // Makes a new automation colour object holding color and stores it in
    // value as VT_DISPATCH (one reference, owned by value). When the object
    // cannot be made its failure code is returned and value is unchanged.
    // E_POINTER for a null value.
    static HRESULT ColorToVariantHelper(VARIANT* value, const KvCmColor& color);

    // The text form of color (table above); empty for no colour and for any
    // colour method other than by layer, by block, indexed and RGB.
    static void ToString(const KvCmColor& color, std::wstring& text);
    // Reads text into color, which is reset first; a text that no host
    // parser accepts leaves no colour.
    static void FromString(const std::wstring& text, KvCmColor& color);

    // Whether text names a colour-book colour that the host cannot resolve:
    // when the colour read from text carries both a book name and a colour
    // name and the host's colour books do not hold that colour, the three
    // outputs receive the book name, the colour name and the host's text for
    // where colour books are looked for, and the result is true. Otherwise
    // false, outputs unchanged.
    static bool Missing(const std::wstring& text, std::wstring& bookName, std::wstring& colorName,
                        std::wstring& location);
};

namespace kvoc {

// The two splitting rules of the colour text, on copies of the text.
//
// SplitColorFields: up to three fields separated by ':'. A field is read only
// when at least one character follows the ':' before it; fields past the end
// are empty, fields after the third ignored, each field trimmed.
KVOC_API std::array<std::wstring, 3> SplitColorFields(const std::wstring& text);
// SplitColorBookName: "first,second" of the trimmed text, both parts
// trimmed. Both parts are empty when there is no ',' with something after
// it, or when the second part is empty.
KVOC_API std::pair<std::wstring, std::wstring> SplitColorBookName(const std::wstring& text);

} // namespace kvoc
