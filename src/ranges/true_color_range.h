// The true-colour range: the allowed-value set of OcTrueColor values.
//
// Two kinds of member live side by side. Indexed colours (palette indexes 0
// to 256; 0 stands for by block and 256 for by layer) are held as the
// canonical interval list of OcColorRange, with its clipping to 0..256. RGB
// and colour-book colours are held as their normalised OcTrueColor texts,
// sorted ignoring case and unique ignoring case; a colour is a member when
// its own text form equals one of them, so an RGB colour that carries
// colour-book names is not a member of a set that holds only its plain RGB
// text.
//
// With no interval and no colour text the empty mark tells the empty set
// from the entire set (every colour); any other content is never entire, so
// unlike OcColorRange the one interval [0,256] is not the entire set here.
//
// Range text: "" empty, "--" entire, otherwise items joined by ", ":
// indexes ("7"), index intervals ("[5,7]") and quoted colour texts
// ("'10,20,30'", "'200,10,20:BOOK,RED 01'"). An unquoted RGB text is three
// indexes. Quotes have no escape: a colour text containing "'" is written
// as it is and does not read back.
//
// Ranges returned by operator* and makeEntire belong to the caller. The
// iteration cursors live in the object and restart whenever the content
// changes. Main thread only: reading texts and handing out VARIANT members
// call the host's colour parsers and its automation colour class.
#pragma once

#include "ranges/integer_ranges.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class KvCmColor;

class KVOC_API OcTrueColorRange : public OcColorRange {
public:
    // The entire set.
    OcTrueColorRange();
    // Copying takes the intervals, the empty mark and the colour texts and
    // restarts iteration.
    OcTrueColorRange(const OcTrueColorRange& other);
    OcTrueColorRange& operator=(const OcTrueColorRange& other);
    ~OcTrueColorRange() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise the intervals ascending
    // ("%u" or "[%u,%u]") and then the colour texts in order, each between
    // two "'", all joined by ", ".
    void ToString(std::wstring& text) override;
    // Trimmed "" empties the set and "--" makes it entire. Any other text is
    // read item by item. When an item cannot be read (a malformed interval,
    // an unclosed quote, a quoted text that is no colour, an unquoted item
    // that is no index) reading stops there: the interval list keeps what it
    // held before, and the colour texts are those read before the bad item
    // (the ones held before are gone). An entire set is therefore no longer
    // entire after a text that fails. Indexes above 256 are dropped and
    // intervals clipped to 0..256 without notice.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // A colour object (VT_DISPATCH) whose colour is a member; false for any
    // other VARIANT.
    bool IsMember(const VARIANT* value) override;
    // No colour is never a member. Indexed, by-layer (256) and by-block (0)
    // colours are members by their index; other colours by their text form,
    // compared ignoring case.
    bool IsMember(const KvCmColor& color) const;
    // -1 when entire, otherwise the indexes in the intervals plus the colour
    // texts.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // False for a range of another type number. Colour texts compare
    // ignoring case.
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // A new true-colour range (the caller deletes it): the index overlaps
    // and the colour texts of this set that the other holds too.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // False for the entire and the empty set.
    bool InitNext() override;
    // The next member as a new colour object (one reference, owned by
    // value): the indexes ascending, then the colour texts in order. False,
    // with value VT_EMPTY, once they are exhausted, before InitNext, or when
    // the host cannot make the colour object.
    bool Next(VARIANT* value) override;
    // The next member into color, which is reset to no colour first: as
    // Next(VARIANT*). False when the members are exhausted.
    bool Next(KvCmColor& color);
    // When entire, the colour index of the current drawing's current colour
    // ("0" without a drawing); otherwise the first colour text when there is
    // one, else the lowest index. False, text unchanged, when empty.
    bool ArbitraryMember(std::wstring& text) override;

    // The colour texts in order (sorted ignoring case); none when entire or
    // empty.
    const std::vector<std::wstring>& GetColorTexts() const { return colorTexts_; }

protected:
    // The inserts stay OcColorRange's: they clip to 0..256.
    OcTrueColorRange* makeEntire() const override;

private:
    // Restarts both iterations.
    void ResetIteration();
    // After the content changed to something that is not the entire set:
    // the empty mark is set whenever no interval is held, so that the empty
    // set is told apart from the entire one and the inherited inserts add
    // to the list instead of taking it for entire.
    void SettleEmptyMark();

    // Normalised OcTrueColor texts, ascending ignoring case, unique ignoring
    // case (the first of equal texts read is the one kept).
    std::vector<std::wstring> colorTexts_;
    // The next colour text to hand out; none when not iterating.
    std::optional<std::size_t> textCursor_;
    // Set only while FromString rebuilds the interval list: IsEmpty then
    // answers for the list alone, so that an insertion asking it sees the
    // list's own state rather than the colour texts already read.
    bool rebuilding_ = false;
};
