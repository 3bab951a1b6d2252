// Name-set ranges: the allowed-value sets of the name and text value types.
//
// OcSymbolTableNameRange holds a finite set of names, the entire set or the
// empty set. Its six symbol-name subclasses (layers, linetypes, text styles,
// plot styles, dynamic lists, dimension styles) keep their names sorted and
// unique in the host's symbol-name order and accept only names the host's
// name check accepts; OcTextRange keeps free texts in exact, case-sensitive
// order and reads a quoted list grammar (StringValuesParser). The seven
// classes are one kind: a layer set compares with, contains and intersects a
// linetype or text set as it would a layer set. OcHyperlinkRange is separate
// and simpler: one address, the entire set or the empty set.
//
// A range owns its names. Ranges returned by operator* and makeEntire belong
// to the caller. The iteration position is an index into the names and is
// reset whenever they change.
#pragma once

#include "ranges/primitive_range.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads a comma-separated list of values, each either bare (no "'" inside,
// running to the next comma) or quoted ('...', with '' standing for one "'",
// commas ordinary). White space before a value is skipped; only white space
// may follow a closing quote. A trailing comma, a missing closing quote and
// text after a closing quote are errors.
class KVOC_API StringValuesParser {
public:
    explicit StringValuesParser(bool trimValues = false, bool allowEmptyValues = false)
        : trimValues(trimValues), allowEmptyValues(allowEmptyValues) {}
    virtual ~StringValuesParser();

    // The number of values read into values, in text order; 0 with values
    // emptied when text is empty or does not follow the grammar. values is
    // emptied before parsing.
    int Parse(const std::wstring& text, std::vector<std::wstring>& values) const;

    // text with every "'" doubled; the empty text for null.
    static std::wstring EscapeQuotes(const wchar_t* text);
    static std::wstring EscapeQuotes(const std::wstring& text);

    // Remove the white space around each value, bare or quoted (what the
    // quotes enclose); a value that is then empty needs allowEmptyValues.
    // Without it a bare value keeps its trailing white space and a quoted
    // value what its quotes enclose.
    bool trimValues;
    // Accept values of length zero ('' or nothing between two commas).
    bool allowEmptyValues;
};

// The shared base of the name sets (abstract). States: names present (that
// set), no names with the empty mark (the empty set), no names without it
// (the entire set: every valid name).
class KVOC_API OcSymbolTableNameRange : public OcPrimitiveRange {
public:
    ~OcSymbolTableNameRange() override;

    // The names, sorted in the class's name order, without duplicates under
    // it; none when empty or entire.
    const std::vector<std::wstring>& GetSymbols() const { return names_; }

    // "" when empty, "--" when entire, otherwise the names in order joined by
    // ", " (a set of the one name "--" as "--,", so that it reads back as
    // that name). The empty set's "" reads back as the entire set: the text
    // form has no empty symbol-name set.
    void ToString(std::wstring& text) override;
    // Trimmed "--" gives the entire set. Otherwise the names between commas
    // (each trimmed) that the host's name check accepts; duplicates under the
    // host's order keep the one written first. A text with no acceptable name
    // (the empty text included) gives the entire set.
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // A VT_BSTR whose name, after the trip through the ANSI code page, the
    // host accepts: every such name is a member of the entire set, and of a
    // set when the host's order finds it there. Nothing is a member of the
    // empty set.
    bool IsMember(const VARIANT* value) override;
    // -1 when entire, 0 when empty, otherwise the number of names.
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // Other must be a name set (types 5, 10, 11, 12, 13, 17, 19). Equal when
    // both are empty, both entire, or both hold the same names: two text sets
    // compare their values exactly, any other pair by the host's order.
    bool operator==(OcPrimitiveRange& other) override;
    // Other must be a name set. The empty set is in every set and every set
    // is in the entire set; otherwise every name of this set must be found
    // among other's names in this class's order. Linear in the two lists
    // when both are kept in the same order.
    bool operator<=(OcPrimitiveRange& other) override;
    // A new range of this class (the caller deletes it): a copy of the
    // contained one when one contains the other, otherwise the names of this
    // set that other holds (the empty set when there are none, or when other
    // is no name set). Names taken from a set of another order are re-sorted
    // into this class's; a symbol-name result keeps only names the host
    // accepts.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // Starts at the first name; false for the entire set.
    bool InitNext() override;
    // The next name as VT_BSTR and true (VT_EMPTY and true for a name the
    // host's check rejects); false, value untouched, when the names are
    // exhausted or InitNext was not called since they last changed.
    bool Next(VARIANT* value) override;
    // False for the empty set; the first name for a set; for the entire set
    // the class's choice (see each subclass). True otherwise.
    bool ArbitraryMember(std::wstring& text) override = 0;

protected:
    // The entire set.
    OcSymbolTableNameRange() = default;
    // Copying takes the names and the empty mark and restarts iteration.
    OcSymbolTableNameRange(const OcSymbolTableNameRange& other);
    OcSymbolTableNameRange& operator=(const OcSymbolTableNameRange& other);

    // Virtual slots after the sixteen of the base, in this order.
    //
    // Walks list from its first element comparing name in the class's name
    // order: the position of an equal element (nothing inserted); otherwise
    // -1, and with insert the name goes before the first element it sorts
    // before (or at the end). Without insert the whole list is walked, so an
    // equal element is found even in a list kept in another order.
    virtual int FindName(std::vector<std::wstring>& list, const std::wstring& name,
                         bool insert) const;
    // A new entire range of this class; the caller deletes it.
    virtual OcSymbolTableNameRange* makeEntire() const = 0;

    // For subclasses.
    //
    // Whether this class orders names exactly (ordinal) rather than by the
    // host's symbol-name order; decided by the type number.
    bool OrdersExactly();
    // Replaces the names by names sorted in this class's order, keeping the
    // first written of names that compare equal; the empty set when there
    // are none. Restarts iteration.
    void SetNames(std::vector<std::wstring> names);
    // Restarts iteration: Next answers false until InitNext.
    void ResetCursor() { cursor_ = kNoCursor; }

    // ArbitraryMember of a set that is not entire: false for the empty set,
    // otherwise the first name and true.
    bool FirstName(std::wstring& text) const;
    // Whether FindName (without insert) finds name among the names.
    bool Holds(const std::wstring& name);
    // The name at the iteration position, which moves on; false when the
    // names are exhausted or InitNext was not called since they changed.
    bool NextName(std::wstring& name);

private:
    static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);

    // Takes source's names into this set: kept as they are when source is
    // ordered as this class is, otherwise re-sorted, made unique and (for a
    // symbol-name class) filtered by the host's check.
    void AssignFrom(OcSymbolTableNameRange& source);
    // For each name of this set, whether other's names hold it in this
    // class's order.
    std::vector<bool> FoundIn(OcSymbolTableNameRange& other);
    // range's names in the exact order (exact) or the host's: its own list
    // when it is kept in that order, otherwise a sorted copy in scratch.
    static const std::vector<std::wstring>& InOrder(OcSymbolTableNameRange& range, bool exact,
                                                    std::vector<std::wstring>& scratch);

    std::vector<std::wstring> names_;
    // Meaningful only while names_ is empty: true empty, false entire.
    bool empty_ = false;
    // Index of the next name Next hands out; kNoCursor before InitNext.
    std::size_t cursor_ = kNoCursor;
};

// Layers. The entire set offers the host's default layer name.
class KVOC_API OcLayerRange : public OcSymbolTableNameRange {
public:
    OcLayerRange();
    OcLayerRange(const OcLayerRange& other);
    OcLayerRange& operator=(const OcLayerRange& other);
    ~OcLayerRange() override;

    OcPrimitiveType::Types primitiveType() override;
    bool ArbitraryMember(std::wstring& text) override;

protected:
    OcLayerRange* makeEntire() const override;
};

// Linetypes. The entire set offers the host's one default name of
// linetypes, text styles and plot styles.
class KVOC_API OcLinetypeRange : public OcSymbolTableNameRange {
public:
    OcLinetypeRange();
    OcLinetypeRange(const OcLinetypeRange& other);
    OcLinetypeRange& operator=(const OcLinetypeRange& other);
    ~OcLinetypeRange() override;

    OcPrimitiveType::Types primitiveType() override;
    bool ArbitraryMember(std::wstring& text) override;

protected:
    OcLinetypeRange* makeEntire() const override;
};

// Text styles. The entire set offers the host's one default symbol name.
class KVOC_API OcTextstyleRange : public OcSymbolTableNameRange {
public:
    OcTextstyleRange();
    OcTextstyleRange(const OcTextstyleRange& other);
    OcTextstyleRange& operator=(const OcTextstyleRange& other);
    ~OcTextstyleRange() override;

    OcPrimitiveType::Types primitiveType() override;
    bool ArbitraryMember(std::wstring& text) override;

protected:
    OcTextstyleRange* makeEntire() const override;
};

// Plot styles. The entire set offers the host's one default symbol name.
class KVOC_API OcPlotstyleRange : public OcSymbolTableNameRange {
public:
    OcPlotstyleRange();
    OcPlotstyleRange(const OcPlotstyleRange& other);
    OcPlotstyleRange& operator=(const OcPlotstyleRange& other);
    ~OcPlotstyleRange() override;

    OcPrimitiveType::Types primitiveType() override;
    bool ArbitraryMember(std::wstring& text) override;

protected:
    OcPlotstyleRange* makeEntire() const override;
};

// Names of a dynamic list. The entire set leaves the text as it was (and
// answers true): no name is known to be in every list.
class KVOC_API OcDynamicListRange : public OcSymbolTableNameRange {
public:
    OcDynamicListRange();
    OcDynamicListRange(const OcDynamicListRange& other);
    OcDynamicListRange& operator=(const OcDynamicListRange& other);
    ~OcDynamicListRange() override;

    OcPrimitiveType::Types primitiveType() override;
    bool ArbitraryMember(std::wstring& text) override;

protected:
    OcDynamicListRange* makeEntire() const override;
};

// Dimension styles. The entire set offers the current drawing's first
// dimension style; when none can be read the text is left as it was, or
// becomes "BOGUS" when it was empty.
class KVOC_API OcDimstyleRange : public OcSymbolTableNameRange {
public:
    OcDimstyleRange();
    OcDimstyleRange(const OcDimstyleRange& other);
    OcDimstyleRange& operator=(const OcDimstyleRange& other);
    ~OcDimstyleRange() override;

    OcPrimitiveType::Types primitiveType() override;
    bool ArbitraryMember(std::wstring& text) override;

protected:
    OcDimstyleRange* makeEntire() const override;
};

// Free texts, compared exactly (case-sensitive, character by character).
// Any text is a value, the empty text included.
class KVOC_API OcTextRange : public OcSymbolTableNameRange {
public:
    OcTextRange();
    OcTextRange(const OcTextRange& other);
    OcTextRange& operator=(const OcTextRange& other);
    ~OcTextRange() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise the values in order joined
    // by ", ". A value that is empty or holds "'" or "," is quoted ('...',
    // with "'" doubled) so that it reads back as one value.
    void ToString(std::wstring& text) override;
    // Trimmed "" gives the empty set and "--" the entire set. Otherwise the
    // values of the quoted list grammar, each trimmed and stripped of one
    // pair of enclosing "'"; exact duplicates are dropped. A text that does
    // not follow the grammar gives the empty set.
    void FromString(const std::wstring& text) override;
    using OcPrimitiveRange::IsMember;
    // A VT_BSTR (its string up to the first null character) that is a value
    // of the set, compared exactly.
    bool IsMember(const VARIANT* value) override;
    // The next value as VT_BSTR and true, whatever its text; false, value
    // untouched, when exhausted or before InitNext.
    bool Next(VARIANT* value) override;
    // False for the empty set; the empty text for the entire set; otherwise
    // the first value.
    bool ArbitraryMember(std::wstring& text) override;

protected:
    // As the base's, in exact (ordinal) order of the characters.
    int FindName(std::vector<std::wstring>& list, const std::wstring& name,
                 bool insert) const override;
    OcTextRange* makeEntire() const override;
};

// Hyperlink addresses: the empty set, one address, or the entire set.
// Addresses compare ignoring case.
class KVOC_API OcHyperlinkRange : public OcPrimitiveRange {
public:
    enum State : std::int32_t { kEmpty = 0, kOneAddress = 1, kEntire = 2 };

    // The entire set.
    OcHyperlinkRange();
    // Copying takes the state and the address and restarts iteration.
    OcHyperlinkRange(const OcHyperlinkRange& other);
    OcHyperlinkRange& operator=(const OcHyperlinkRange& other);
    ~OcHyperlinkRange() override;

    OcPrimitiveType::Types primitiveType() override;
    // "" when empty, "--" when entire, otherwise the address.
    void ToString(std::wstring& text) override;
    // Trimmed "--" gives the entire set, trimmed "" the empty set, any other
    // text the one address (the whole trimmed text, commas included).
    void FromString(const std::wstring& text) override;
    void Empty() override;
    void Entire() override;
    using OcPrimitiveRange::IsMember;
    // Only VT_BSTR, VT_DISPATCH and VT_PTR values can be members, of the
    // entire set always; of a one-address set when the value's hyperlink text
    // is not empty and equals the address ignoring case.
    bool IsMember(const VARIANT* value) override;
    // 0, 1 or -1 (entire).
    int Count() override;
    bool IsEntire() const override;
    bool IsEmpty() const override;
    // Other must be an OcHyperlinkRange in the same state, with an address
    // equal ignoring case when it holds one.
    bool operator==(OcPrimitiveRange& other) override;
    bool operator<=(OcPrimitiveRange& other) override;
    // Always a new OcHyperlinkRange (the caller deletes it); empty unless
    // other is a hyperlink range and the two have members in common.
    OcPrimitiveRange* operator*(OcPrimitiveRange& other) override;
    // False for the entire set.
    bool InitNext() override;
    // The address as VT_BSTR and true, once, for a one-address set; false
    // otherwise (value untouched). A new, copied or re-read range stands
    // where InitNext puts it, so its first Next also gives the address.
    bool Next(VARIANT* value) override;
    // False for the empty set; the address; for the entire set a fixed web
    // address.
    bool ArbitraryMember(std::wstring& text) override;

    State GetState() const { return static_cast<State>(state_); }
    // The address; empty unless the state is kOneAddress.
    const std::wstring& GetAddress() const { return address_; }

private:
    std::int32_t state_ = kEntire;
    // -1 until Next has handed out the address.
    std::int32_t iterator_ = -1;
    std::wstring address_;
};
