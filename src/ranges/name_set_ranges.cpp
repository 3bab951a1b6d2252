/*
 * Keeps sets of allowed texts for symbol names and free texts, and a hyperlink set that is empty,
 * entire or one address. A name set is a sorted list plus a mark that tells empty from entire
 * while the list has no names. Text is split into values, SetNames puts them in the order that
 * primitiveType selects, and lookup, comparison and intersection rely on that order. When two sets
 * are kept in different orders, InOrder supplies a re-sorted copy before they are walked together.
 * Iteration runs through InitNext and then Next, and changing a set resets its position.
 */
#include "ranges/name_set_ranges.h"

#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_symbols.h"
#include "platform/text.h"
#include "ranges/sorted_texts.h"
#include "types/name_types.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>

namespace {

using Names = std::vector<std::wstring>;
// A three-way order of two names: negative, zero or positive.
using NameOrder = int (*)(const std::wstring&, const std::wstring&);

int HostOrder(const std::wstring& a, const std::wstring& b) {
    return kvoc::CompareSymbolNames(a, b);
}

// Compares character by character, so texts that differ only in case are two different values.
int ExactOrder(const std::wstring& a, const std::wstring& b) {
    return a.compare(b);
}

NameOrder OrderOf(bool exact) {
    return exact ? ExactOrder : HostOrder;
}

// other as a name set: the seven name-set classes, and only they, derive
// from OcSymbolTableNameRange, so the class is the kind. Null otherwise.
OcSymbolTableNameRange* AsNameSet(OcPrimitiveRange& other) {
    return dynamic_cast<OcSymbolTableNameRange*>(&other);
}

// Clamps instead of wrapping: a negative result would read as "not found" from FindName, or as
// "entire" from Count.
int ToPosition(std::size_t index) {
    return index > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(index);
}

// The linear walk of FindName under order.
int WalkFind(Names& list, const std::wstring& name, bool insert, NameOrder order) {
    // The result is -1 both when the name is absent and when it was just inserted. With the list
    // A, C and the name B, the walk passes A, meets C as the first larger name, inserts B at index
    // 1 and returns -1.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int c = order(name, list[i]);
        if (c == 0)
            return ToPosition(i);
        // Inserting before the first larger name keeps a sorted list sorted. Without insert the
        // walk goes on to the end of the list.
        if (c < 0 && insert) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), name);
            return -1;
        }
    }
    if (insert)
        list.push_back(name);
    return -1;
}

const KvDbSymbolUtilities::Services& SymbolServices() {
    return *KvDbSymbolUtilities::servicesPtr106();
}

// The member that the entire set of a table without a default record of its
// own offers: the host's default symbol name. Always true.
bool DefaultSymbolName(std::wstring& text) {
    text = SymbolServices().getDefaultSymbolName();
    return true;
}

// The size test keeps a lone quote from counting as both the opening and the closing one.
bool QuotedAtBothEnds(const std::wstring& value) {
    return value.size() > 1 && value.front() == L'\'' && value.back() == L'\'';
}

// Appends a text value so that reading gives it back as one value. Bare
// unless it is empty, holds a quote or a comma, is "--" (the entire set) or
// has white space at an end; otherwise quoted with its quotes doubled.
// Reading trims each parsed value and then strips one pair of quotes left at
// both ends, so a value with quotes or white space at its ends is written
// inside one more pair.
void AppendTextValue(std::wstring& text, const std::wstring& value) {
    const bool blankAtAnEnd = kvoc::Trim(value).size() != value.size();
    const bool needsQuotes = value.empty() || value == L"--" || blankAtAnEnd ||
                             value.find_first_of(L"',") != std::wstring::npos;
    if (!needsQuotes) {
        text += value;
        return;
    }
    // The value 'a', quotes included, is wrapped to ''a'', doubled to ''''a'''' and enclosed to
    // '''''a'''''. Parsing gives ''a'' back, and FromString strips one pair to recover 'a'. A
    // value with a quote only inside, such as it's, needs no extra pair and becomes 'it''s'.
    const bool wrap = blankAtAnEnd || QuotedAtBothEnds(value);
    text += L'\'';
    text += StringValuesParser::EscapeQuotes(wrap ? L"'" + value + L"'" : value);
    text += L'\'';
}

} // namespace

// ---- StringValuesParser ----------------------------------------------------

StringValuesParser::~StringValuesParser() = default;

// Returns the number of values, or 0 with values empty on a syntax error. A success has read at
// least one value, so 0 means failure only. Empty text fails even when empty values are allowed.
int StringValuesParser::Parse(const std::wstring& text, std::vector<std::wstring>& values) const {
    values.clear();
    // Clears what was read so far, so that a failed parse does not hand out the values before the
    // error.
    const auto fail = [&values] {
        values.clear();
        return 0;
    };
    if (text.empty())
        return fail();
    const std::size_t n = text.size();
    const auto skipBlanks = [&](std::size_t pos) {
        while (pos < n && kvoc::IsWhiteSpace(text[pos]))
            ++pos;
        return pos;
    };

    std::size_t pos = 0;
    // Each turn reads one value and leaves pos either at the end of the text or on the comma after
    // the value.
    for (;;) {
        pos = skipBlanks(pos);
        std::wstring value;
        if (pos < n && text[pos] == L'\'') {
            // Quoted: up to the next single quote; '' is one quote.
            bool closed = false;
            for (++pos; pos < n; ++pos) {
                if (text[pos] != L'\'') {
                    value += text[pos];
                } else if (pos + 1 < n && text[pos + 1] == L'\'') {
                    value += L'\'';
                    // Steps onto the second quote of the pair, and the loop's own step then passes
                    // it. Otherwise that quote would be examined again, as a closing quote or as
                    // the start of another pair.
                    ++pos;
                } else {
                    closed = true;
                    // The break skips the loop's own step, so the closing quote is passed here.
                    ++pos;
                    break;
                }
            }
            if (!closed)
                return fail();
            // Only blanks may stand between a closing quote and the next comma: 'a' , b is two
            // values, while 'a' b is an error.
            pos = skipBlanks(pos);
            if (pos < n && text[pos] != L',')
                return fail();
        } else {
            // The last value has no comma after it; min turns the npos of the search into the end
            // of the text.
            const std::size_t end = std::min(text.find(L',', pos), n);
            value.assign(text, pos, end - pos);
            // A bare value cannot hold a quote anywhere, so it's must be written as 'it''s'.
            if (value.find(L'\'') != std::wstring::npos)
                return fail();
            pos = end;
        }
        // Applies to quoted values as well, and comes before the test for emptiness, so a value of
        // blanks alone counts as empty when trimming is on.
        if (trimValues)
            value = kvoc::Trim(value);
        if (value.empty() && !allowEmptyValues)
            return fail();
        values.push_back(std::move(value));

        // With empty values allowed, "a,,b" gives three values and "a, " gives two, but "a," fails
        // because nothing at all follows its comma.
        if (pos == n)
            break;
        // text[pos] is a comma, which must be followed by another value.
        if (++pos == n)
            return fail();
    }
    return ToPosition(values.size());
}

// A null pointer gives the empty text.
std::wstring StringValuesParser::EscapeQuotes(const wchar_t* text) {
    return text != nullptr ? EscapeQuotes(std::wstring(text)) : std::wstring();
}

// Doubles the quotes inside the text only; the caller adds the enclosing pair.
std::wstring StringValuesParser::EscapeQuotes(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        escaped += c;
        if (c == L'\'')
            escaped += L'\'';
    }
    return escaped;
}

// ---- OcSymbolTableNameRange ------------------------------------------------

OcSymbolTableNameRange::~OcSymbolTableNameRange() = default;

OcSymbolTableNameRange::OcSymbolTableNameRange(const OcSymbolTableNameRange& other)
    : OcPrimitiveRange(other), names_(other.names_), empty_(other.empty_) {}

// Assigning a set to itself keeps its names but still resets the iteration.
OcSymbolTableNameRange& OcSymbolTableNameRange::operator=(const OcSymbolTableNameRange& other) {
    if (this != &other) {
        names_ = other.names_;
        empty_ = other.empty_;
    }
    ResetCursor();
    return *this;
}

void OcSymbolTableNameRange::ToString(std::wstring& text) {
    if (WriteStateText(text))
        return;
    for (const std::wstring& name : names_) {
        // Uses the text written so far to tell whether a separator is due, so text must be empty
        // when WriteStateText returns false.
        if (!text.empty())
            text += L", ";
        text += name;
    }
    // The one name "--" would read back as the entire set; a comma after it
    // keeps it a name.
    if (text == L"--")
        text += L',';
}

// Blank text means the entire set here. Tokens that are not valid names are dropped one by one
// without rejecting the rest, and a text that leaves no valid name also gives the entire set.
void OcSymbolTableNameRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed, BlankText::kEntire))
        return;
    // Tokens run from the first character that is neither blank nor comma
    // to the next comma, trimmed at their right end.
    Names tokens;
    const std::size_t n = trimmed.size();
    std::size_t pos = 0;
    while (pos < n) {
        while (pos < n && (trimmed[pos] == L',' || kvoc::IsWhiteSpace(trimmed[pos])))
            ++pos;
        if (pos == n)
            break;
        const std::size_t end = std::min(trimmed.find(L',', pos), n);
        std::wstring token(kvoc::TrimRight(std::wstring_view(trimmed).substr(pos, end - pos)));
        if (OcSymbolTableName::Valid(token))
            tokens.push_back(std::move(token));
        // Leaves pos on the comma, which the skipping loop of the next turn passes together with
        // blanks and further commas.
        pos = end;
    }
    // Needs its own branch because SetNames turns a list without names into the empty set, not the
    // entire one.
    if (tokens.empty()) {
        Entire();
        return;
    }
    SetNames(std::move(tokens));
}

void OcSymbolTableNameRange::Empty() {
    names_.clear();
    // With no names stored, this mark alone separates the empty set from the entire one, so both
    // have to be set together.
    empty_ = true;
    ResetCursor();
}

void OcSymbolTableNameRange::Entire() {
    names_.clear();
    empty_ = false;
    ResetCursor();
}

bool OcSymbolTableNameRange::IsMember(const VARIANT* value) {
    if (value == nullptr)
        return false;
    // The type's ToString gives empty text for a name the host rejects.
    std::wstring name;
    OcSymbolTableName().ToString(value, name);
    // The name is tested before the entire state, so even an entire set refuses a value that gives
    // no acceptable name.
    if (IsEmpty() || name.empty())
        return false;
    if (IsEntire())
        return true;
    return Holds(name);
}

// Gives -1 for the entire set, which InitNext takes as "cannot be iterated".
int OcSymbolTableNameRange::Count() {
    if (names_.empty())
        return empty_ ? 0 : -1;
    return ToPosition(names_.size());
}

bool OcSymbolTableNameRange::IsEntire() const {
    return names_.empty() && !empty_;
}

bool OcSymbolTableNameRange::IsEmpty() const {
    return names_.empty() && empty_;
}

bool OcSymbolTableNameRange::operator==(OcPrimitiveRange& other) {
    OcSymbolTableNameRange* set = AsNameSet(other);
    if (set == nullptr)
        return false;
    if (const auto byState = EqualByState(*set))
        return *byState;
    // Also needed for the comparison below: std::equal gets no end for the second list and reads
    // as many names from it as the first one has.
    if (names_.size() != set->names_.size())
        return false;

    // Two text sets hold the same values only when they match exactly; any
    // other pair compares by the host's order. A list kept in the other
    // order is compared through a copy sorted in the one used.
    const bool exact = OrdersExactly() && set->OrdersExactly();
    const NameOrder order = OrderOf(exact);
    // InOrder may return a reference to one of these, so they must live until the comparison is
    // done. At most one is filled, because only a text set compared with a symbol-name set needs
    // re-sorting.
    Names mineSorted;
    Names theirsSorted;
    const Names& mine = InOrder(*this, exact, mineSorted);
    const Names& theirs = InOrder(*set, exact, theirsSorted);
    return std::equal(
        mine.begin(), mine.end(), theirs.begin(),
        [order](const std::wstring& a, const std::wstring& b) { return order(a, b) == 0; });
}

// The left set's order decides which names count as the same, so between a text set and a
// symbol-name set the two directions are tested under different orders.
bool OcSymbolTableNameRange::operator<=(OcPrimitiveRange& other) {
    OcSymbolTableNameRange* set = AsNameSet(other);
    if (set == nullptr)
        return false;
    if (const auto byState = ContainedByState(*set))
        return *byState;
    const std::vector<bool> found = FoundIn(*set);
    return std::all_of(found.begin(), found.end(), [](bool f) { return f; });
}

// The result has this set's class, whatever the class of other, and belongs to the caller. The
// unique_ptr holds it until release, so an exception on the way does not leak it. An operand that
// is not a name set gives an empty result.
OcPrimitiveRange* OcSymbolTableNameRange::operator*(OcPrimitiveRange& other) {
    std::unique_ptr<OcSymbolTableNameRange> result(makeEntire());
    OcSymbolTableNameRange* set = AsNameSet(other);
    if (set == nullptr) {
        result->Empty();
    } else if (*this <= *set) {
        result->AssignFrom(*this);
    } else if (*set <= *this) {
        // The other set may be of a class with the other order; AssignFrom then filters and
        // re-sorts its names as this class requires.
        result->AssignFrom(*set);
    } else {
        // Neither is empty or entire here. The common names keep this
        // set's order, which is the result's.
        const std::vector<bool> found = FoundIn(*set);
        Names common;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (found[i])
                common.push_back(names_[i]);
        }
        result->names_ = std::move(common);
        // Without a common name the mark must be set, or the result would stand for the entire
        // set.
        result->empty_ = result->names_.empty();
        result->ResetCursor();
    }
    return result.release();
}

// An empty set succeeds and then gives nothing; only the entire set is refused.
bool OcSymbolTableNameRange::InitNext() {
    cursor_ = 0;
    return Count() >= 0;
}

bool OcSymbolTableNameRange::Next(VARIANT* value) {
    std::wstring name;
    // The null test comes first, so a call without a destination does not use up a name.
    if (value == nullptr || !NextName(name))
        return false;
    VariantInit(value);
    // A name that fails the check still counts as given: value stays VT_EMPTY, the result is true
    // and the cursor has moved on.
    if (OcSymbolTableName::Valid(name))
        OcText().FromString(name, value);
    return true;
}

// Has to use the same order that OrdersExactly reports for the class, since the list is sorted by
// that one; OcTextRange overrides both sides of this pairing.
int OcSymbolTableNameRange::FindName(std::vector<std::wstring>& list, const std::wstring& name,
                                     bool insert) const {
    return WalkFind(list, name, insert, HostOrder);
}

bool OcSymbolTableNameRange::OrdersExactly() {
    return primitiveType() == OcPrimitiveType::kOcText;
}

// Takes names in any order. An empty list gives the empty set, so callers that mean the entire set
// must call Entire instead.
void OcSymbolTableNameRange::SetNames(std::vector<std::wstring> names) {
    kvoc::SortUnique(names, OrderOf(OrdersExactly()));
    names_ = std::move(names);
    empty_ = names_.empty();
    ResetCursor();
}

// Leaves text alone when there is no name to give, which is the case for the entire set too;
// callers deal with that state first.
bool OcSymbolTableNameRange::FirstName(std::wstring& text) const {
    if (names_.empty())
        return false;
    text = names_.front();
    return true;
}

bool OcSymbolTableNameRange::Holds(const std::wstring& name) {
    return FindName(names_, name, false) >= 0;
}

bool OcSymbolTableNameRange::NextName(std::wstring& name) {
    if (cursor_ >= names_.size())
        return false;
    name = names_[cursor_++];
    return true;
}

void OcSymbolTableNameRange::AssignFrom(OcSymbolTableNameRange& source) {
    // Copies the state directly, because SetNames would turn an entire source into an empty set.
    if (source.names_.empty()) {
        names_.clear();
        empty_ = source.empty_;
        ResetCursor();
        return;
    }
    // A source kept in the same order is already sorted as needed and is copied as it stands.
    if (source.OrdersExactly() == OrdersExactly()) {
        names_ = source.names_;
        empty_ = false;
        ResetCursor();
        return;
    }
    // Texts taken into a symbol-name set keep only the acceptable names.
    Names names = source.names_;
    if (!OrdersExactly())
        std::erase_if(names,
                      [](const std::wstring& name) { return !OcSymbolTableName::Valid(name); });
    // Sorts again under this class's order. If the filter removed every name, the set becomes
    // empty, not entire.
    SetNames(std::move(names));
}

// The result runs parallel to names_: entry i tells whether names_[i] is in other. For A, B, D
// against B, D, E it is false, true, true.
std::vector<bool> OcSymbolTableNameRange::FoundIn(OcSymbolTableNameRange& other) {
    // Both lists sorted in this class's order: one merge walk. A list kept
    // in the other order is walked through a sorted copy.
    const bool exact = OrdersExactly();
    const NameOrder order = OrderOf(exact);
    Names sorted;
    const Names* theirs = &InOrder(other, exact, sorted);
    std::vector<bool> found(names_.size(), false);
    kvoc::ForEachCommon(names_, *theirs, order, [&found](std::size_t i) { found[i] = true; });
    return found;
}

// Returns either the range's own list or scratch, so the reference is good only while both live
// and the range is unchanged.
const std::vector<std::wstring>&
OcSymbolTableNameRange::InOrder(OcSymbolTableNameRange& range, bool exact,
                                std::vector<std::wstring>& scratch) {
    if (range.OrdersExactly() == exact)
        return range.names_;
    scratch = range.names_;
    const NameOrder order = OrderOf(exact);
    kvoc::SortTexts(scratch, order);
    return scratch;
}

// ---- the six symbol-name ranges --------------------------------------------

// ClassName is a class name, which cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KVOC_DEFINE_SYMBOL_NAME_RANGE(ClassName, TypeNumber)                                       \
    ClassName::ClassName() = default;                                                              \
    ClassName::ClassName(const ClassName& other) = default;                                        \
    ClassName& ClassName::operator=(const ClassName& other) {                                      \
        OcSymbolTableNameRange::operator=(other);                                                  \
        return *this;                                                                              \
    }                                                                                              \
    ClassName::~ClassName() = default;                                                             \
    OcPrimitiveType::Types ClassName::primitiveType() {                                            \
        return OcPrimitiveType::TypeNumber;                                                        \
    }                                                                                              \
    ClassName* ClassName::makeEntire() const {                                                     \
        return new ClassName;                                                                      \
    }
// NOLINTEND(bugprone-macro-parentheses)

KVOC_DEFINE_SYMBOL_NAME_RANGE(OcLayerRange, kOcLayer)
KVOC_DEFINE_SYMBOL_NAME_RANGE(OcLinetypeRange, kOcLinetype)
KVOC_DEFINE_SYMBOL_NAME_RANGE(OcTextstyleRange, kOcTextstyle)
KVOC_DEFINE_SYMBOL_NAME_RANGE(OcPlotstyleRange, kOcPlotstyle)
KVOC_DEFINE_SYMBOL_NAME_RANGE(OcDynamicListRange, kOcDynamicList)
KVOC_DEFINE_SYMBOL_NAME_RANGE(OcDimstyleRange, kOcDimstyle)

#undef KVOC_DEFINE_SYMBOL_NAME_RANGE

bool OcLayerRange::ArbitraryMember(std::wstring& text) {
    if (!IsEntire())
        return FirstName(text);
    text = SymbolServices().getDefaultLayerName();
    return true;
}

bool OcLinetypeRange::ArbitraryMember(std::wstring& text) {
    return IsEntire() ? DefaultSymbolName(text) : FirstName(text);
}

bool OcTextstyleRange::ArbitraryMember(std::wstring& text) {
    return IsEntire() ? DefaultSymbolName(text) : FirstName(text);
}

bool OcPlotstyleRange::ArbitraryMember(std::wstring& text) {
    return IsEntire() ? DefaultSymbolName(text) : FirstName(text);
}

bool OcDynamicListRange::ArbitraryMember(std::wstring& text) {
    // For the entire set there is no name to offer: the result is true and text keeps what the
    // caller put there.
    return IsEntire() || FirstName(text);
}

bool OcDimstyleRange::ArbitraryMember(std::wstring& text) {
    if (!IsEntire())
        return FirstName(text);
    // The first dimension style wins. Without one, a text the caller passed in is kept, and the
    // fallback name is used only when that text is empty.
    std::wstring first = kvoc::FirstDimensionStyleName();
    if (!first.empty())
        text = std::move(first);
    else if (text.empty())
        text = OcDimstyle::kFallbackName;
    return true;
}

// ---- OcTextRange -----------------------------------------------------------

OcTextRange::OcTextRange() = default;
OcTextRange::OcTextRange(const OcTextRange& other) = default;

OcTextRange& OcTextRange::operator=(const OcTextRange& other) {
    OcSymbolTableNameRange::operator=(other);
    return *this;
}

OcTextRange::~OcTextRange() = default;

OcPrimitiveType::Types OcTextRange::primitiveType() {
    return OcPrimitiveType::kOcText;
}

void OcTextRange::ToString(std::wstring& text) {
    if (WriteStateText(text))
        return;
    bool first = true;
    for (const std::wstring& value : GetSymbols()) {
        if (!first)
            text += L", ";
        first = false;
        // The values a and b,c are written as a, 'b,c', so the comma inside the second does not
        // split it on reading.
        AppendTextValue(text, value);
    }
}

void OcTextRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return;
    const StringValuesParser parser(/*trimValues=*/false, /*allowEmptyValues=*/true);
    Names values;
    // The result is not needed: a syntax error leaves values empty, and SetNames then makes the
    // range empty instead of keeping its former members.
    parser.Parse(trimmed, values);
    for (std::wstring& value : values) {
        // Trimming must come before the quotes are stripped. The written form ''' a''' parses to '
        // a' with its quotes, which protect the blank here, and stripping them then gives the
        // value with its leading blank.
        value = kvoc::Trim(value);
        if (QuotedAtBothEnds(value))
            value = value.substr(1, value.size() - 2);
    }
    SetNames(std::move(values));
}

// Accepts VT_BSTR only, and an entire set takes any such value unread. Otherwise the lookup is
// exact, through this class's FindName.
bool OcTextRange::IsMember(const VARIANT* value) {
    if (value == nullptr || value->vt != VT_BSTR || IsEmpty())
        return false;
    if (IsEntire())
        return true;
    std::wstring text;
    OcText().ToString(value, text);
    return Holds(text);
}

bool OcTextRange::Next(VARIANT* value) {
    // Every text is a value of the type: no name check here.
    std::wstring text;
    if (value == nullptr || !NextName(text))
        return false;
    OcText().FromString(text, value);
    return true;
}

bool OcTextRange::ArbitraryMember(std::wstring& text) {
    if (!IsEntire())
        return FirstName(text);
    // The entire set offers the empty text, which is itself a valid value of this type.
    text.clear();
    return true;
}

int OcTextRange::FindName(std::vector<std::wstring>& list, const std::wstring& name,
                          bool insert) const {
    return WalkFind(list, name, insert, ExactOrder);
}

OcTextRange* OcTextRange::makeEntire() const {
    return new OcTextRange;
}

// ---- OcHyperlinkRange ------------------------------------------------------

OcHyperlinkRange::OcHyperlinkRange() = default;

OcHyperlinkRange::OcHyperlinkRange(const OcHyperlinkRange& other)
    : OcPrimitiveRange(other), state_(other.state_), address_(other.address_) {}

OcHyperlinkRange& OcHyperlinkRange::operator=(const OcHyperlinkRange& other) {
    if (this != &other) {
        state_ = other.state_;
        address_ = other.address_;
    }
    iterator_ = -1;
    return *this;
}

OcHyperlinkRange::~OcHyperlinkRange() = default;

OcPrimitiveType::Types OcHyperlinkRange::primitiveType() {
    return OcPrimitiveType::kOcHyperlink;
}

void OcHyperlinkRange::ToString(std::wstring& text) {
    if (!WriteStateText(text))
        text = address_;
}

void OcHyperlinkRange::FromString(const std::wstring& text) {
    std::wstring trimmed;
    if (ReadStateText(text, trimmed))
        return;
    state_ = kOneAddress;
    // The whole trimmed text becomes the address; commas in it do not separate items.
    address_ = std::move(trimmed);
    iterator_ = -1;
}

void OcHyperlinkRange::Empty() {
    state_ = kEmpty;
    address_.clear();
    iterator_ = -1;
}

void OcHyperlinkRange::Entire() {
    state_ = kEntire;
    address_.clear();
    iterator_ = -1;
}

bool OcHyperlinkRange::IsMember(const VARIANT* value) {
    if (value == nullptr)
        return false;
    if (value->vt != VT_BSTR && value->vt != VT_DISPATCH && value->vt != VT_PTR)
        return false;
    // The empty and entire states answer without converting the value, so an entire range accepts
    // anything of the three variant types above.
    if (state_ != kOneAddress)
        return state_ == kEntire;
    std::wstring text;
    OcHyperlink().ToString(value, text);
    // A value that converts to empty text is not a member, and letter case does not matter.
    return !text.empty() && kvoc::EqualsNoCase(text, address_);
}

int OcHyperlinkRange::Count() {
    switch (state_) {
    case kEmpty:
        return 0;
    case kOneAddress:
        return 1;
    default:
        return -1;
    }
}

bool OcHyperlinkRange::IsEntire() const {
    return state_ == kEntire;
}

bool OcHyperlinkRange::IsEmpty() const {
    return state_ == kEmpty;
}

bool OcHyperlinkRange::operator==(OcPrimitiveRange& other) {
    const auto* link = SameKind<OcHyperlinkRange>(other, OcPrimitiveType::kOcHyperlink);
    if (link == nullptr || link->state_ != state_)
        return false;
    return state_ != kOneAddress || kvoc::EqualsNoCase(address_, link->address_);
}

bool OcHyperlinkRange::operator<=(OcPrimitiveRange& other) {
    if (other.primitiveType() != OcPrimitiveType::kOcHyperlink)
        return false;
    if (IsEmpty() || other.IsEntire())
        return true;
    if (IsEntire())
        return false;
    // This range holds one address here. Another single address contains it only when equal, and
    // an empty other fails because the states differ.
    return *this == other;
}

OcPrimitiveRange* OcHyperlinkRange::operator*(OcPrimitiveRange& other) {
    auto result = std::make_unique<OcHyperlinkRange>();
    // The result starts empty, so the early return and the case of two different addresses need
    // nothing more.
    result->Empty();
    const auto* link = SameKind<OcHyperlinkRange>(other, OcPrimitiveType::kOcHyperlink);
    if (link == nullptr || IsEmpty() || link->IsEmpty())
        return result.release();
    // Intersecting with an entire range gives the other operand. When both hold the same address
    // in different letter case, this range's spelling is kept.
    if (IsEntire()) {
        *result = *link; // entire when both are
    } else if (link->IsEntire() || *this == other) {
        *result = *this;
    }
    return result.release();
}

bool OcHyperlinkRange::InitNext() {
    iterator_ = -1;
    return state_ != kEntire;
}

bool OcHyperlinkRange::Next(VARIANT* value) {
    // An iterator_ of -1 means the address has not been given yet, and 0 that it has. Setting an
    // address also leaves -1, so Next gives it even without InitNext.
    if (value == nullptr || state_ != kOneAddress || iterator_ != -1)
        return false;
    OcHyperlink().FromString(address_, value);
    iterator_ = 0;
    return true;
}

bool OcHyperlinkRange::ArbitraryMember(std::wstring& text) {
    switch (state_) {
    case kOneAddress:
        text = address_;
        return true;
    case kEntire:
        text = OcHyperlink::kDefaultAddress;
        return true;
    // An empty range has nothing to offer and leaves text unchanged.
    default:
        return false;
    }
}
