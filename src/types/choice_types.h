// The choice value types: yes/no, colour index and line weight. Each picks
// from a small fixed set; none holds data.
//
// The yes/no words are the host's localized Yes and No texts (falling back
// to "Yes" and "No"); the schema file and the inspector use the same two.
#pragma once

#include "types/primitive_type.h"

#include <array>

namespace kvoc {

// The Yes text and the No text in force: the localized words loaded from the
// host's resources, or "Yes" / "No" when a word is empty.
KVOC_API std::wstring YesText();
KVOC_API std::wstring NoText();

} // namespace kvoc

// Yes or no: VT_BOOL, VARIANT_TRUE for yes and VARIANT_FALSE for no. Reads
// only the two texts in force, trimmed, ignoring case; anything else gives
// VT_EMPTY. A VT_BOOL other than VARIANT_TRUE is written as the No text.
class KVOC_API OcBool : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;
};

// An index of the host's indexed palette, VT_I4 in 0..256 (0 by block, 256
// by layer). FromString reads the text as a C integer (no digits give 0,
// trailing characters are ignored) and refuses a result outside 0..256.
class KVOC_API OcColor : public OcPrimitiveType {
public:
    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;
};

// A line weight, VT_I4: -1 "BYLAYER", -2 "BYBLOCK", -3 "BYDEFAULT", or one
// of the 24 standard weights 0 to 211. FromString accepts every text: the
// three names (whole text, ignoring case), else a C integer snapped to a
// weight.
class KVOC_API OcLineWeight : public OcPrimitiveType {
public:
    static constexpr int kByLayer = -1;
    static constexpr int kByBlock = -2;
    static constexpr int kByDefault = -3;

    // The 27 weights in list order: -3, -2, -1, then the standard weights
    // ascending. A weight's position here is what line-weight ranges index.
    static constexpr std::array<int, 27> kWeights = {-3, -2, -1,  0,   5,   9,   13,  15,  18,
                                                     20, 25, 30,  35,  40,  50,  53,  60,  70,
                                                     80, 90, 100, 106, 120, 140, 158, 200, 211};

    const std::wstring& Name() const override;
    Types Type() const override;
    void ToString(const VARIANT* value, std::wstring& text) const override;
    void FromString(const std::wstring& text, VARIANT* value) const override;
    bool IsUnitsAware() const override;

    // The weight n snaps to: below -3 BYLAYER, -3..-1 unchanged, 0 and above
    // the nearest standard weight (a tie goes up, except 7 which goes to 5).
    static int snapIntToLineWeight(int n);
};
