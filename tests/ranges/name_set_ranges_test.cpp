/*
 * Tests the ranges whose members are texts: sets of symbol names, sets of free texts and the
 * single hyperlink address, together with the parser that splits quoted lists. The fixture
 * supplies a reference host, which decides which symbol names are valid and in what order they
 * sort. Values pass in and out as VARIANTs held by an owning wrapper, and most checks are tables
 * comparing what FromString read with what ToString, Count or GetSymbols report. Entire and empty
 * are separate states, and which of them an empty text means depends on the class. The last tests
 * read long, malformed and random texts and require that the written form is stable.
 */
#include "ranges/name_set_ranges.h"

#include "platform/text.h"
#include "ranges/integer_ranges.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::wstring>;
using kvoc::refhost::ReferenceHost;

// A VARIANT released when it goes out of scope.
class Value {
public:
    Value() { VariantInit(&v_); }
    // Frees the string or releases the object that the VARIANT holds, according to its type tag.
    ~Value() { VariantClear(&v_); }
    // A plain copy would share the BSTR or the object reference, and both destructors would then
    // release it.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    static Value Text(const std::wstring& text) {
        Value value;
        value.v_.vt = VT_BSTR;
        // The length is passed explicitly, so a null character inside the text stays part of the
        // BSTR. The membership test for text ranges depends on this.
        value.v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return value;
    }
    static Value Int(int number) {
        Value value;
        value.v_.vt = VT_I4;
        value.v_.lVal = number;
        return value;
    }
    // Takes the one reference of object.
    static Value Dispatch(IDispatch* object) {
        Value value;
        value.v_.vt = VT_DISPATCH;
        value.v_.pdispVal = object;
        return value;
    }
    // The pointer inside is null, so a range that accepts this value can go by the type tag alone
    // and must not follow the pointer.
    static Value Pointer() {
        Value value;
        value.v_.vt = VT_PTR;
        value.v_.byref = nullptr;
        return value;
    }

    // Hands out a writable pointer so that Next can fill the VARIANT. Whatever lies in it
    // afterwards is released by this object.
    VARIANT* get() { return &v_; }
    VARIANT* operator->() { return &v_; }

private:
    // Takes over the contents and resets the source to VT_EMPTY, so that the source's destructor
    // releases nothing. It is private because the static functions above are what need it to
    // return their local object.
    Value(Value&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    VARIANT v_;
};

// FromString acts on a default-constructed range, which for the name sets and the hyperlink starts
// out entire.
template <class Range> std::unique_ptr<Range> Read(const std::wstring& text) {
    auto range = std::make_unique<Range>();
    range->FromString(text);
    return range;
}

std::wstring Write(OcPrimitiveRange& range) {
    // The text starts as "stale" so that a ToString which appended to it, or left it alone for an
    // empty range, would show up in the comparison.
    std::wstring text = L"stale";
    range.ToString(text);
    return text;
}

// The members Next hands out, as texts; "<empty>" for a VT_EMPTY member.
Names Iterate(OcPrimitiveRange& range) {
    Names members;
    Value value;
    while (range.Next(value.get())) {
        // The length comes from the BSTR itself, so a null character inside a member does not cut
        // the text short.
        members.push_back(value->vt == VT_BSTR
                              ? std::wstring(value->bstrVal, SysStringLen(value->bstrVal))
                              : std::wstring(L"<empty>"));
        // Frees the member's string before the next call to Next writes into the same VARIANT.
        // Without this, each round could leave a string behind.
        VariantClear(value.get());
        if (members.size() > 1000)
            break; // a runaway iteration fails the comparison below
    }
    return members;
}

// Opens the protected operations to the tests.
template <class Range> class Exposed : public Range {
public:
    using Range::FindName;
    using Range::makeEntire;
};

// The seven name-set classes, made entire.
struct NameSetClass {
    // Used in failure messages to tell which class of the loop went wrong.
    const char* name;
    OcPrimitiveType::Types type;
    // Each call gives a new entire range. The base-class pointer lets one loop run over classes
    // that share no other handle.
    std::function<std::unique_ptr<OcSymbolTableNameRange>()> make;
};

template <class Range> NameSetClass Class(const char* name, OcPrimitiveType::Types type) {
    return {name, type, [] { return std::make_unique<Range>(); }};
}

// The tests that loop over the whole kind take their classes from this list, so a new name-set
// class has to be added here to be covered by them.
std::vector<NameSetClass> NameSetClasses() {
    using T = OcPrimitiveType;
    return {
        Class<OcLayerRange>("OcLayerRange", T::kOcLayer),
        Class<OcLinetypeRange>("OcLinetypeRange", T::kOcLinetype),
        Class<OcTextstyleRange>("OcTextstyleRange", T::kOcTextstyle),
        Class<OcPlotstyleRange>("OcPlotstyleRange", T::kOcPlotstyle),
        Class<OcDynamicListRange>("OcDynamicListRange", T::kOcDynamicList),
        Class<OcDimstyleRange>("OcDimstyleRange", T::kOcDimstyle),
        Class<OcTextRange>("OcTextRange", T::kOcText),
    };
}

class NameSetRangesTest : public ::testing::Test {
protected:
    ReferenceHost& host() { return host_.host(); }
    // GoogleTest builds a new fixture object for each test, so default names, dimension styles or
    // a missing document set up in one test do not carry over into the next.
    kvoc::refhost::ScopedReferenceHost host_;
};

// ---- StringValuesParser ------------------------------------------------------

TEST(StringValuesParser, Grammar) {
    // Two details decide many rows. A blank after the last comma counts as the start of one more
    // value, so "a, " gives "a" and an empty value where "a," fails. Trimming comes after the
    // quotes are removed, so "'  '" gives two blanks untrimmed, but trimmed it becomes empty and
    // passes only if empty values are allowed.
    struct Case {
        const wchar_t* text;
        bool trim;
        bool allowEmpty;
        // Failure has its own marker here, so that a failed parse cannot be confused with a list
        // holding one empty value, which "   " produces when empty values are allowed.
        std::optional<Names> values; // none: the parse fails
    } cases[] = {
        {L"", false, true, std::nullopt},
        {L"a", false, false, Names{L"a"}},
        {L"a,b", false, false, Names{L"a", L"b"}},
        {L"  a ,  b  ", false, false,
         Names{L"a ", L"b  "}}, // leading blanks skipped, trailing kept
        {L"  a ,  b  ", true, false, Names{L"a", L"b"}},
        {L"'it''s', x", false, false, Names{L"it's", L"x"}},
        {L"'a,b'", false, false, Names{L"a,b"}},
        {L"'a' , 'b'  ", false, false, Names{L"a", L"b"}},
        {L"'''a'''", false, false, Names{L"'a'"}},
        {L"''''", false, false, Names{L"'"}},
        {L"'  '", false, false, Names{L"  "}},
        {L"' a ', b ", true, false, Names{L"a", L"b"}}, // quoted values are trimmed too
        {L"' a ', b ", false, false, Names{L" a ", L"b "}},
        {L"'  '", true, true, Names{L""}},
        {L"'  '", true, false, std::nullopt}, // empty once trimmed
        {L"'', x", false, false, std::nullopt},
        {L"'', x", false, true, Names{L"", L"x"}},
        {L"a,,b", false, false, std::nullopt},
        {L"a,,b", false, true, Names{L"a", L"", L"b"}},
        {L",a", false, true, Names{L"", L"a"}},
        {L"   ", false, true, Names{L""}},
        {L"   ", false, false, std::nullopt},
        {L"a,", false, true, std::nullopt},   // trailing comma
        {L"'a',", false, true, std::nullopt}, // trailing comma after a quoted value
        {L"a, ", false, true, Names{L"a", L""}},
        {L"a, ", false, false, std::nullopt},
        {L"'abc", false, true, std::nullopt},   // unterminated
        {L"'abc''", false, true, std::nullopt}, // the last quote is doubled, not closing
        {L"'abc'x", false, true, std::nullopt}, // text after the closing quote
        {L"'abc' x, y", false, true, std::nullopt},
        {L"ab'c", false, true, std::nullopt}, // quote inside a bare value
        {L"a 'b'", false, true, std::nullopt},
        {L"x\ty,\x00e9\x2126", false, false, Names{L"x\ty", L"\x00e9\x2126"}},
    };
    for (const Case& c : cases) {
        StringValuesParser parser(c.trim, c.allowEmpty);
        // The list is not empty before the call, so the test notices a parser that appends to it
        // or that leaves old values behind after a failure.
        Names values{L"left over"};
        const int count = parser.Parse(c.text, values);
        const std::string label = testing::PrintToString(std::wstring(c.text)) +
                                  (c.trim ? " trim" : "") + (c.allowEmpty ? " allowEmpty" : "");
        if (c.values) {
            EXPECT_EQ(values, *c.values) << label;
            EXPECT_EQ(count, static_cast<int>(c.values->size())) << label;
        } else {
            // A failed parse returns 0 and also clears the list, so values read before the error,
            // such as the "a" of "a,", are not handed out.
            EXPECT_EQ(count, 0) << label;
            EXPECT_TRUE(values.empty()) << label;
        }
    }
}

// Doubles each single quote, so that a text put between quotes reads back as the same value.
// "a'b''" has three quotes and comes out with six. A null pointer gives an empty text.
TEST(StringValuesParser, EscapeQuotes) {
    EXPECT_EQ(StringValuesParser::EscapeQuotes(nullptr), L"");
    EXPECT_EQ(StringValuesParser::EscapeQuotes(L""), L"");
    EXPECT_EQ(StringValuesParser::EscapeQuotes(L"plain"), L"plain");
    EXPECT_EQ(StringValuesParser::EscapeQuotes(L"a'b''"), L"a''b''''");
    // Both lengths are given because the text goes on after a null character: four characters go
    // in, and five come out with the quote doubled.
    EXPECT_EQ(StringValuesParser::EscapeQuotes(std::wstring(L"x'\0y", 4)),
              std::wstring(L"x''\0y", 5));
}

// ---- symbol-name ranges: text ---------------------------------------------------

TEST_F(NameSetRangesTest, SymbolNameText) {
    // For symbol names, a text that leaves no valid name means the entire set: empty, blanks,
    // commas, or names which the host rejects. Names equal to the host are kept once, in the
    // spelling met first, so "Walls, WALLS, doors" keeps "Walls". The single name "--" is written
    // as "--," because without the comma it would read back as the entire set.
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
        int count;
    } cases[] = {
        {L"", L"--", -1},         // the empty text is the entire set
        {L" , ,, \t", L"--", -1}, // so is a text without a name
        {L"--", L"--", -1},
        {L"  --  ", L"--", -1},
        {L"b, a", L"a, b", 2},
        {L"b,a,c", L"a, b, c", 3},
        {L" a ,b  ", L"a, b", 2},
        {L"Walls, WALLS, doors", L"doors, Walls", 2}, // equal to the host: the first written stays
        {L"WALLS, doors, Walls", L"doors, WALLS", 2},
        {L"a<b, ok", L"ok", 1},  // a name the host rejects is dropped
        {L"a<b, *?", L"--", -1}, // only rejected names: entire
        {L"xref|Walls, *U2, two words", L"*U2, two words, xref|Walls", 3},
        {L"--, a", L"--, a", 2}, // "--" among others is a name
        {L"--,", L"--,", 1},     // and alone, written so that it stays one
        {L"a,,,b,", L"a, b", 2},
    };
    for (const Case& c : cases) {
        auto range = Read<OcLayerRange>(c.text);
        EXPECT_EQ(Write(*range), c.written) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(range->Count(), c.count) << testing::PrintToString(std::wstring(c.text));
        // A negative count marks the entire set, so one column of the table serves both checks.
        EXPECT_EQ(range->IsEntire(), c.count < 0) << testing::PrintToString(std::wstring(c.text));
        // None of these texts gives the empty set; the tests below reach that state through
        // Empty().
        EXPECT_FALSE(range->IsEmpty()) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST_F(NameSetRangesTest, SymbolNameStates) {
    OcLayerRange range;
    EXPECT_TRUE(range.IsEntire());
    EXPECT_EQ(Write(range), L"--");

    // A fresh range is entire, so the empty state has to be requested explicitly.
    range.Empty();
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_FALSE(range.IsEntire());
    EXPECT_EQ(range.Count(), 0);
    EXPECT_EQ(Write(range), L"");
    // The empty set's text reads back as the entire set.
    range.FromString(Write(range));
    // The round trip loses the difference: the empty set writes "", and for symbol names that text
    // stands for the entire set. Code that has to keep an empty name set cannot store it as text
    // alone.
    EXPECT_TRUE(range.IsEntire());

    range.FromString(L"a, b");
    range.Entire();
    EXPECT_TRUE(range.IsEntire());
    // Entire() must drop the old names as well as change the state, or GetSymbols would go on
    // reporting "a" and "b".
    EXPECT_TRUE(range.GetSymbols().empty());
}

TEST_F(NameSetRangesTest, SymbolNameMembership) {
    auto set = Read<OcLayerRange>(L"a, b");
    OcLayerRange entire;
    OcLayerRange empty;
    empty.Empty();
    struct Case {
        const char* label;
        // A factory instead of a stored Value, because Value cannot be copied and each check
        // should get a VARIANT of its own.
        std::function<Value()> value;
        bool inSet;
        // Even the entire set refuses some values: those that are no string, and those which the
        // host does not accept as a symbol name.
        bool inEntire;
    } cases[] = {
        {"a name of the set", [] { return Value::Text(L"b"); }, true, true},
        {"in another case", [] { return Value::Text(L"A"); }, true, true},
        {"another name", [] { return Value::Text(L"c"); }, false, true},
        {"a rejected name", [] { return Value::Text(L"a<b"); }, false, false},
        {"the empty name", [] { return Value::Text(L""); }, false, false},
        // Outside the ANSI code page the name comes back as "?", which the
        // host rejects.
        {"beyond the code page", [] { return Value::Text(L"\x03a9"); }, false, false},
        {"an integer", [] { return Value::Int(1); }, false, false},
        {"VT_EMPTY", [] { return Value(); }, false, false},
    };
    for (const Case& c : cases) {
        // The temporary Value lives until the end of the full statement, so the pointer from get()
        // stays valid while IsMember runs.
        EXPECT_EQ(set->IsMember(c.value().get()), c.inSet) << c.label;
        EXPECT_EQ(entire.IsMember(c.value().get()), c.inEntire) << c.label;
        EXPECT_FALSE(empty.IsMember(c.value().get())) << c.label;
    }
    EXPECT_FALSE(entire.IsMember(static_cast<const VARIANT*>(nullptr)));
    // The text form reads the name with the layer type.
    EXPECT_TRUE(set->IsMember(std::wstring(L"B")));
    // The text overload follows the same rules as the VARIANT one. "B" above is found because the
    // host ignores case, and "c" is not in the set.
    EXPECT_FALSE(set->IsMember(std::wstring(L"c")));
    EXPECT_FALSE(entire.IsMember(std::wstring(L"a<b")));
}

// ---- the kind rule --------------------------------------------------------------

TEST_F(NameSetRangesTest, SevenTypesAreOneKind) {
    // The seven name-set classes compare with each other by their names, not by their type. The
    // nested loops take 7 x 7 = 49 pairs, including each class with itself.
    const auto classes = NameSetClasses();
    for (const NameSetClass& a : classes) {
        auto range = a.make();
        EXPECT_EQ(range->primitiveType(), a.type) << a.name;
        EXPECT_TRUE(range->IsEntire()) << a.name;
        range->FromString(L"a, b");
        for (const NameSetClass& b : classes) {
            auto same = b.make();
            same->FromString(L"a, b");
            // One name more than the other set, so containment holds in one direction and equality
            // fails.
            auto wider = b.make();
            wider->FromString(L"a, b, c");
            const std::string label = std::string(a.name) + " vs " + b.name;
            EXPECT_TRUE(*range == *same) << label;
            EXPECT_TRUE(*range <= *same) << label;
            EXPECT_TRUE(*range <= *wider) << label;
            EXPECT_FALSE(*range == *wider) << label;
            EXPECT_FALSE(*wider <= *range) << label;
            // The wider set stands on the left. The names come from the smaller set, yet the
            // result has the class of the left operand, even where the whole right operand is
            // contained in it.
            std::unique_ptr<OcPrimitiveRange> common(*wider * *range);
            EXPECT_EQ(common->primitiveType(), b.type)
                << label << ": the result is of the left class";
            EXPECT_EQ(Write(*common), L"a, b") << label;
        }

        // No other range is of the kind.
        OcHyperlinkRange hyperlink;
        hyperlink.FromString(L"a");
        OcNumericI4Range integers;
        // The casts give both pointers the same base type, which the braced list in the loop
        // needs.
        for (OcPrimitiveRange* other : {static_cast<OcPrimitiveRange*>(&hyperlink),
                                        static_cast<OcPrimitiveRange*>(&integers)}) {
            // An entire range is used so that a refusal cannot be due to a missing name. Even
            // "everything" does not contain a range of another kind, and the intersection is empty
            // although the hyperlink range holds an address that is also a name of the set.
            auto entire = a.make();
            EXPECT_FALSE(*range == *other) << a.name;
            EXPECT_FALSE(*range <= *other) << a.name;
            EXPECT_FALSE(*entire <= *other) << a.name;
            std::unique_ptr<OcPrimitiveRange> common(*entire * *other);
            EXPECT_EQ(common->primitiveType(), a.type) << a.name;
            EXPECT_TRUE(common->IsEmpty()) << a.name;
        }
        EXPECT_FALSE(hyperlink == *range) << a.name;
        EXPECT_FALSE(integers <= *range) << a.name;
    }
}

// Covers the pairs of the three states empty, entire and listed names. The empty set lies within
// the others, while the entire set is contained in nothing but another entire set.
TEST_F(NameSetRangesTest, EqualityAndContainmentByState) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
        bool contained; // a <= b
    } cases[] = {
        {nullptr, nullptr, true, true}, // nullptr: the empty set
        {nullptr, L"--", false, true},    {nullptr, L"a", false, true},
        {L"a", nullptr, false, false},    {L"--", nullptr, false, false},
        {L"--", L"--", true, true},       {L"a", L"--", false, true},
        {L"--", L"a", false, false},      {L"a", L"A", true, true}, // the host's order ignores case
        {L"a, c", L"a, b", false, false}, {L"a", L"a, b", false, true},
        {L"b, a", L"a, b", true, true},
    };
    for (const Case& c : cases) {
        // The empty set has no text of its own for a symbol-name range, so a null pointer in the
        // table selects Empty() instead of FromString.
        const auto make = [](const wchar_t* text) {
            auto range = std::make_unique<OcDimstyleRange>();
            if (text == nullptr)
                range->Empty();
            else
                range->FromString(text);
            return range;
        };
        auto a = make(c.a);
        auto b = make(c.b);
        // The null marker is replaced by a printable word, because building a std::wstring from a
        // null pointer is undefined.
        const std::string label = testing::PrintToString(std::wstring(c.a ? c.a : L"(empty)")) +
                                  " / " +
                                  testing::PrintToString(std::wstring(c.b ? c.b : L"(empty)"));
        EXPECT_EQ(*a == *b, c.equal) << label;
        EXPECT_EQ(*a <= *b, c.contained) << label;
        EXPECT_EQ(*b >= *a, c.contained) << label;
    }
}

TEST_F(NameSetRangesTest, TextSetsCompareExactly) {
    // Two text sets are equal only with the same values, letter case included;
    // a text set against a symbol-name set compares by the host's order.
    auto upper = Read<OcTextRange>(L"A");
    auto lower = Read<OcTextRange>(L"a");
    auto layer = Read<OcLayerRange>(L"a");
    EXPECT_FALSE(*upper == *lower);
    EXPECT_FALSE(*upper <= *lower);
    // The order used for lookups is that of the set on the right: the layer set finds "A" when
    // asked for "a", the text set does not. That makes equality hold in both directions between
    // the two classes while containment does not.
    EXPECT_TRUE(*layer == *upper);
    EXPECT_TRUE(*upper == *layer);
    EXPECT_TRUE(*layer <= *upper);  // the layer's order finds "A"
    EXPECT_FALSE(*upper <= *layer); // the text's order does not find "a"

    // Lists kept in different orders: "B" sorts before "a" exactly, after it
    // for the host.
    auto text = Read<OcTextRange>(L"a, B");
    auto names = Read<OcLayerRange>(L"B, a");
    EXPECT_EQ(text->GetSymbols(), (Names{L"B", L"a"}));
    EXPECT_EQ(names->GetSymbols(), (Names{L"a", L"B"}));
    // The two lists hold the same names at different positions, so equality cannot compare them
    // place by place. It has to find the names under an order that suits both sets.
    EXPECT_TRUE(*text == *names);
    EXPECT_TRUE(*names == *text);
    EXPECT_TRUE(*text <= *names);
    EXPECT_TRUE(*names <= *text);
}

// ---- intersection ---------------------------------------------------------------

TEST_F(NameSetRangesTest, Intersection) {
    // Three routes lead to a result: a contained operand is copied whole, otherwise the common
    // names are collected, and without a common name the set is empty. The route decides the
    // spelling. "a, B, c" with "b, C, d" collects "B, c" from the left set, whereas with "b, C"
    // the right set is contained and its spelling is taken over.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* common; // nullptr: the empty set
    } cases[] = {
        {L"a, b", L"--", L"a, b"},
        {L"--", L"a, b", L"a, b"},
        {L"--", L"--", L"--"},
        {L"a, b", L"c, d", nullptr},
        {L"a, b, c", L"b, c, d", L"b, c"},
        {L"a, B, c", L"b, C, d", L"B, c"}, // this set's spelling
        {L"a, B, c", L"b, C", L"b, C"},    // other is contained: a copy of other
        {L"b, C", L"a, B, c", L"b, C"},    // this is contained: a copy of this
        {L"a", L"a", L"a"},
    };
    for (const Case& c : cases) {
        auto a = Read<OcLayerRange>(c.a);
        // The right operand is of another class of the same kind, so the type check below shows
        // that the result follows the left operand in all three routes.
        auto b = Read<OcLinetypeRange>(c.b);
        std::unique_ptr<OcPrimitiveRange> common(*a * *b);
        const std::string label = testing::PrintToString(std::wstring(c.a)) + " * " +
                                  testing::PrintToString(std::wstring(c.b));
        ASSERT_NE(common, nullptr) << label;
        EXPECT_EQ(common->primitiveType(), OcPrimitiveType::kOcLayer) << label;
        // The empty result is checked by its state. Written out it would be "", which a
        // symbol-name range reads as entire.
        if (c.common == nullptr) {
            EXPECT_TRUE(common->IsEmpty()) << label;
        } else {
            EXPECT_EQ(Write(*common), c.common) << label;
        }
    }

    // Empty operands are built here because the table describes its ranges by text, and a layer
    // text cannot express the empty set.
    OcLayerRange empty;
    empty.Empty();
    auto set = Read<OcLayerRange>(L"a");
    std::unique_ptr<OcPrimitiveRange> none(*set * empty);
    EXPECT_TRUE(none->IsEmpty());
    std::unique_ptr<OcPrimitiveRange> none2(empty * *set);
    EXPECT_TRUE(none2->IsEmpty());
}

TEST_F(NameSetRangesTest, IntersectionAcrossOrders) {
    // A layer set kept as b, C, d (host order) against a text set kept as C,
    // b, x (exact order): neither contains the other, and the common names
    // are found whatever order the other set keeps.
    auto layers = Read<OcLayerRange>(L"d, C, b");
    auto texts = Read<OcTextRange>(L"x, b, C");
    // A merge that walked both lists in step by the host's order would compare "b" with "C" first,
    // move past "b" and lose it, because the text set keeps "b" after "C". The search must not
    // assume that the other list is sorted in this set's order.
    std::unique_ptr<OcPrimitiveRange> common(*layers * *texts);
    EXPECT_EQ(Write(*common), L"b, C");
    std::unique_ptr<OcPrimitiveRange> common2(*texts * *layers);
    EXPECT_EQ(common2->primitiveType(), OcPrimitiveType::kOcText);
    // The same names in the text set's exact order, where the capital "C" sorts before "b".
    EXPECT_EQ(Write(*common2), L"C, b");

    // Texts taken into a symbol-name set: only names the host accepts, in
    // the host's order; none gives the empty set.
    OcLayerRange entire;
    // The mixed set holds an empty value and "a<b", neither of which the host accepts as a name.
    // The entire layer set must filter them out instead of copying the other list as it is.
    auto mixed = Read<OcTextRange>(L"'', a<b, ok, B, a");
    std::unique_ptr<OcPrimitiveRange> valid(entire * *mixed);
    // The cast gives access to GetSymbols, while valid keeps ownership of the object.
    auto* names = dynamic_cast<OcLayerRange*>(valid.get());
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->GetSymbols(), (Names{L"a", L"B", L"ok"}));
    auto invalid = Read<OcTextRange>(L"'', a<b");
    std::unique_ptr<OcPrimitiveRange> none(entire * *invalid);
    // If filtering leaves nothing, the result is empty. This differs from reading a text with
    // nothing but rejected names, which gives the entire set.
    EXPECT_TRUE(none->IsEmpty());
    // And a symbol-name set taken into a text set is sorted exactly.
    OcTextRange anyText;
    auto layerSet = Read<OcLayerRange>(L"a, B");
    std::unique_ptr<OcPrimitiveRange> copied(anyText * *layerSet);
    // The cast to a reference throws std::bad_cast if the result has the wrong class, so the type
    // is checked along the way.
    EXPECT_EQ(dynamic_cast<OcTextRange&>(*copied).GetSymbols(), (Names{L"B", L"a"}));
}

// ---- iteration and the arbitrary member --------------------------------------

TEST_F(NameSetRangesTest, Iteration) {
    OcLayerRange entire;
    // The entire set has no list to walk, so InitNext refuses it. The empty set below can be
    // started and simply has nothing to give.
    EXPECT_FALSE(entire.InitNext());
    EXPECT_TRUE(Iterate(entire).empty());

    OcLayerRange empty;
    empty.Empty();
    EXPECT_TRUE(empty.InitNext());
    EXPECT_TRUE(Iterate(empty).empty());

    auto set = Read<OcLayerRange>(L"c, a, b");
    EXPECT_TRUE(Iterate(*set).empty()) << "Next before InitNext";
    EXPECT_TRUE(set->InitNext());
    // Members come in the order of the sorted list, not in the order of the text "c, a, b".
    EXPECT_EQ(Iterate(*set), (Names{L"a", L"b", L"c"}));
    EXPECT_TRUE(Iterate(*set).empty()) << "exhausted";

    // Copying, assigning and re-reading restart the iteration.
    set->InitNext();
    OcLayerRange copy(*set);
    // The source was started just before the copy, so a copied cursor would give members here.
    EXPECT_TRUE(Iterate(copy).empty());
    copy.InitNext();
    // Both ranges have been started at this point, so the empty result shows that assignment
    // resets the target's cursor instead of keeping its own or taking the source's.
    copy = *set;
    EXPECT_TRUE(Iterate(copy).empty());
    set->FromString(L"x, y");
    // The iteration started before the copy was still unused, and reading new members has to
    // cancel it. A cursor kept from the old list would point into the new one.
    EXPECT_TRUE(Iterate(*set).empty());
    EXPECT_TRUE(set->InitNext());
    EXPECT_EQ(Iterate(*set), (Names{L"x", L"y"}));
}

TEST_F(NameSetRangesTest, TextIterationGivesEveryValue) {
    // The empty text and texts that are no symbol names are values too.
    auto set = Read<OcTextRange>(L"'', a<b, plain");
    EXPECT_TRUE(set->InitNext());
    EXPECT_EQ(Iterate(*set), (Names{L"", L"a<b", L"plain"}));
    set->InitNext();
    Value value;
    // Each value that Next gives must be accepted by IsMember, so that code which iterates and
    // then checks gets consistent answers, even for the empty text.
    while (set->Next(value.get())) {
        EXPECT_TRUE(set->IsMember(value.get()));
        VariantClear(value.get());
    }
}

// A set with names gives the first of its sorted list, so "b, a" yields "a". The empty set returns
// false and leaves the caller's text as it was. For the entire set the answer depends on the
// class, and the dynamic list reports success without touching the text.
TEST_F(NameSetRangesTest, ArbitraryMember) {
    struct Case {
        const char* name;
        std::unique_ptr<OcSymbolTableNameRange> range;
        const wchar_t* entireMember; // what the entire set gives from "keep"
    };
    // The array is not const because each range is changed in the loop: first entire, then with
    // names, then empty.
    Case cases[] = {
        {"layer", std::make_unique<OcLayerRange>(), L"0"},
        {"linetype", std::make_unique<OcLinetypeRange>(), L"Standard"},
        {"text style", std::make_unique<OcTextstyleRange>(), L"Standard"},
        {"plot style", std::make_unique<OcPlotstyleRange>(), L"Standard"},
        {"dynamic list", std::make_unique<OcDynamicListRange>(), L"keep"},
        {"dimension style", std::make_unique<OcDimstyleRange>(), L"Standard"},
        {"text", std::make_unique<OcTextRange>(), L""},
    };
    for (Case& c : cases) {
        std::wstring text = L"keep";
        EXPECT_TRUE(c.range->ArbitraryMember(text)) << c.name;
        EXPECT_EQ(text, c.entireMember) << c.name;

        c.range->FromString(L"b, a");
        // The text still holds the previous answer at this point, so a class that reported success
        // without writing would fail the next check.
        EXPECT_TRUE(c.range->ArbitraryMember(text)) << c.name;
        EXPECT_EQ(text, L"a") << c.name;

        c.range->Empty();
        text = L"keep";
        EXPECT_FALSE(c.range->ArbitraryMember(text)) << c.name;
        EXPECT_EQ(text, L"keep") << c.name;
    }

    // The layer range takes its name from the host's default layer and the plot style range from
    // the default symbol name. Changing both shows that neither is a fixed text in the class.
    host().SetDefaultLayerName(L"Base");
    host().SetDefaultSymbolName(L"Continuous");
    std::wstring text;
    EXPECT_TRUE(OcLayerRange().ArbitraryMember(text));
    EXPECT_EQ(text, L"Base");
    EXPECT_TRUE(OcPlotstyleRange().ArbitraryMember(text));
    EXPECT_EQ(text, L"Continuous");
}

TEST_F(NameSetRangesTest, DimensionStyleOfTheEntireSet) {
    // The reference is used to the end of the test, after the host has been told that it has no
    // current document. The lambda still counts open objects through it then.
    kvoc::refhost::Database& database = host().CurrentDocument()->Db();
    OcDimstyleRange entire;
    // Takes the text by value so that a call can choose the starting text, which matters for the
    // fallback. After each call the count of open objects must be back at zero, on the paths that
    // find no style as well.
    const auto member = [&](std::wstring text) {
        EXPECT_TRUE(entire.ArbitraryMember(text));
        EXPECT_EQ(database.OpenObjectCount(), 0) << "an open was left";
        return text;
    };

    EXPECT_EQ(member(L""), L"Standard");
    database.AddDimStyle(L"Second");
    database.EraseDimStyle(L"Standard");
    EXPECT_EQ(member(L"keep"), L"Second"); // erased records are skipped

    database.RemoveAllDimStyles();
    EXPECT_EQ(member(L""), L"BOGUS");
    // The fallback name is supplied only when the caller's text is empty. With an erased table the
    // text "keep" survives, so the result depends on what the caller passed in.
    EXPECT_EQ(member(L"keep"), L"keep"); // not cleared first

    database.AddDimStyle(L"Third");
    // A usable style exists, but its table cannot be reached, which has to lead to the same
    // fallback as a table without records.
    database.SetDimStyleTableAvailable(false);
    EXPECT_EQ(member(L""), L"BOGUS");
    database.SetDimStyleTableAvailable(true);
    host().SetNoCurrentDocument();
    EXPECT_EQ(member(L""), L"BOGUS");
}

// ---- FindName and makeEntire ----------------------------------------------------

TEST_F(NameSetRangesTest, FindName) {
    // FindName returns the position where the name already stood, or -1 if it was missing, and it
    // returns -1 even when it has just inserted the name. A caller that needs the new position
    // cannot take it from the result.
    struct Case {
        const char* label;
        Names list;
        const wchar_t* name;
        bool insert;
        int position;
        Names after;
    };
    // An insertion keeps the list in the range's own order. The last row holds an unsorted list: a
    // search that stopped at "c", the first entry greater than "a", would miss the name at
    // position 1.
    const Case exact[] = {
        {"found", {L"a", L"c"}, L"c", false, 1, {L"a", L"c"}},
        {"found, not inserted", {L"a", L"c"}, L"a", true, 0, {L"a", L"c"}},
        {"missing", {L"a", L"c"}, L"b", false, -1, {L"a", L"c"}},
        {"inserted between", {L"a", L"c"}, L"b", true, -1, {L"a", L"b", L"c"}},
        {"inserted first", {L"b"}, L"a", true, -1, {L"a", L"b"}},
        {"appended", {L"a"}, L"b", true, -1, {L"a", L"b"}},
        {"into nothing", {}, L"a", true, -1, {L"a"}},
        {"case counts", {L"a"}, L"A", false, -1, {L"a"}},
        {"the whole list is walked", {L"c", L"a"}, L"a", false, 1, {L"c", L"a"}},
    };
    Exposed<OcTextRange> text;
    for (const Case& c : exact) {
        // Works on a copy because FindName may insert into the list it is given, and the table is
        // const.
        Names list = c.list;
        EXPECT_EQ(text.FindName(list, c.name, c.insert), c.position) << c.label;
        EXPECT_EQ(list, c.after) << c.label;
    }

    const Case host[] = {
        {"case ignored", {L"a", L"c"}, L"A", false, 0, {L"a", L"c"}},
        {"inserted in host order", {L"a", L"C"}, L"B", true, -1, {L"a", L"B", L"C"}},
    };
    // The layer class supplies the host's order, so "A" matches "a", and "B" goes between "a" and
    // "C". An exact comparison would have placed "B" in front of "a".
    Exposed<OcLayerRange> layer;
    for (const Case& c : host) {
        Names list = c.list;
        EXPECT_EQ(layer.FindName(list, c.name, c.insert), c.position) << c.label;
        EXPECT_EQ(list, c.after) << c.label;
    }
}

TEST_F(NameSetRangesTest, MakeEntireAndCopies) {
    for (const NameSetClass& c : NameSetClasses()) {
        auto range = c.make();
        range->FromString(L"a, b");
        // Every class exposes makeEntire through a derived test class only,
        // so reach it through the intersection: its result is makeEntire's.
        std::unique_ptr<OcPrimitiveRange> fresh(*range * *range);
        EXPECT_EQ(fresh->primitiveType(), c.type) << c.name;
        EXPECT_EQ(Write(*fresh), L"a, b") << c.name;
    }
    Exposed<OcDimstyleRange> dimstyles;
    dimstyles.FromString(L"a");
    // The range holds a name when makeEntire is called, so the result has to be a new entire range
    // of the same class and not a copy. The caller owns the returned pointer.
    std::unique_ptr<OcSymbolTableNameRange> made(dimstyles.makeEntire());
    EXPECT_TRUE(made->IsEntire());
    EXPECT_NE(dynamic_cast<OcDimstyleRange*>(made.get()), nullptr);

    auto original = Read<OcTextRange>(L"x, y");
    OcTextRange copy(*original);
    EXPECT_EQ(copy.GetSymbols(), original->GetSymbols());
    OcTextRange assigned;
    // Emptied first, so that the names compared below can have come only from the assignment.
    assigned.Empty();
    assigned = *original;
    EXPECT_TRUE(assigned == *original);
    OcTextRange emptyCopy;
    emptyCopy.Empty();
    // The name list is empty in the entire state too, so copying the list alone would not be
    // enough. The state has to be assigned along with it.
    assigned = emptyCopy;
    EXPECT_TRUE(assigned.IsEmpty());
}

// ---- text ranges ---------------------------------------------------------------

TEST_F(NameSetRangesTest, TextRangeText) {
    // An empty text gives the empty set here, not the entire one, and so does a text that fails to
    // parse. Reading takes off one more layer of quotes after parsing: "'''x'''" parses to 'x' and
    // is stored as x. Ten quotes parse to four and are stored as two, so writing has to add both
    // layers again. A lone quote is not stripped, since it cannot be both the opening and the
    // closing one.
    struct Case {
        const wchar_t* text;
        std::optional<Names> values; // none: the entire set
        const wchar_t* written;
    } cases[] = {
        {L"", Names{}, L""},
        {L"   ", Names{}, L""},
        {L"--", std::nullopt, L"--"},
        {L"'it''s',  two words  , '', plain", Names{L"", L"it's", L"plain", L"two words"},
         L"'', 'it''s', plain, two words"},
        {L"b, a, b", Names{L"a", L"b"}, L"a, b"},
        {L"b, B, a", Names{L"B", L"a", L"b"}, L"B, a, b"},
        {L"'abc", Names{}, L""},    // unterminated quote
        {L"a, b,", Names{}, L""},   // trailing comma
        {L"ab'c, d", Names{}, L""}, // quote inside a bare value
        {L"' a ', b", Names{L"a", L"b"}, L"a, b"},
        {L"'''x'''", Names{L"x"}, L"x"}, // enclosing quotes left after parsing are stripped
        {L"''''", Names{L"'"}, L"''''"},
        {L"a,,b", Names{L"", L"a", L"b"}, L"'', a, b"},
        // Written back so that each reads as the one value it is.
        {L"'a,b', c", Names{L"a,b", L"c"}, L"'a,b', c"},
        {L"'--'", Names{L"--"}, L"'--'"},
        {L"''''''''''", Names{L"''"}, L"''''''''''"}, // quotes at both ends survive the stripping
        {L"'''''a''''', b", Names{L"'a'", L"b"}, L"'''''a''''', b"},
        {L"''' a ''', b", Names{L" a ", L"b"},
         L"''' a ''', b"}, // blanks at the ends survive the trim
        {L"'''x ''', b", Names{L"b", L"x "}, L"b, '''x '''"},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(std::wstring(c.text));
        auto range = Read<OcTextRange>(c.text);
        // A list of values, possibly empty, is compared exactly. A missing list stands for the
        // entire set, whose GetSymbols could not be told apart from that of an empty set.
        if (c.values) {
            EXPECT_EQ(range->GetSymbols(), *c.values) << label;
            EXPECT_EQ(range->IsEmpty(), c.values->empty()) << label;
            EXPECT_EQ(range->Count(), static_cast<int>(c.values->size())) << label;
        } else {
            EXPECT_TRUE(range->IsEntire()) << label;
        }
        const std::wstring written = Write(*range);
        EXPECT_EQ(written, c.written) << label;
        auto again = Read<OcTextRange>(written);
        // Blanks at the ends, commas, quotes and the value "--" would each change meaning if
        // written bare, so this comparison fails if the writer leaves out the quoting they need.
        EXPECT_TRUE(*again == *range)
            << label << " does not read back from " << testing::PrintToString(written);
    }
}

// Text sets compare exactly and without the host's name rules, so the empty text and "a<b" can be
// members and "alpha" does not match "Alpha". Values that are no string are refused, even by the
// entire set.
TEST_F(NameSetRangesTest, TextRangeMembership) {
    auto set = Read<OcTextRange>(L"Alpha, '', a<b");
    OcTextRange entire;
    OcTextRange empty;
    empty.Empty();
    struct Case {
        const char* label;
        std::function<Value()> value;
        bool inSet;
        bool inEntire;
    } cases[] = {
        {"a value", [] { return Value::Text(L"Alpha"); }, true, true},
        {"in another case", [] { return Value::Text(L"alpha"); }, false, true},
        {"the empty value", [] { return Value::Text(L""); }, true, true},
        {"no symbol name", [] { return Value::Text(L"a<b"); }, true, true},
        {"up to the null", [] { return Value::Text(std::wstring(L"Alpha\0x", 7)); }, true, true},
        {"an integer", [] { return Value::Int(0); }, false, false},
        {"VT_EMPTY", [] { return Value(); }, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set->IsMember(c.value().get()), c.inSet) << c.label;
        EXPECT_EQ(entire.IsMember(c.value().get()), c.inEntire) << c.label;
        EXPECT_FALSE(empty.IsMember(c.value().get())) << c.label;
    }
    EXPECT_TRUE(set->IsMember(std::wstring(L"Alpha")));
    // The text overload must keep the same exact comparison as the VARIANT one.
    EXPECT_FALSE(set->IsMember(std::wstring(L"ALPHA")));
}

// ---- hyperlink ranges -------------------------------------------------------------

TEST_F(NameSetRangesTest, HyperlinkText) {
    // A hyperlink range does not split its text: after trimming, whatever is left is one address,
    // so "a, b" counts as 1. The empty text gives the empty set, as with text ranges and unlike
    // symbol names.
    struct Case {
        const wchar_t* text;
        OcHyperlinkRange::State state;
        const wchar_t* written;
        int count;
    } cases[] = {
        {L"--", OcHyperlinkRange::kEntire, L"--", -1},
        {L" -- ", OcHyperlinkRange::kEntire, L"--", -1},
        {L"", OcHyperlinkRange::kEmpty, L"", 0},
        {L" \t ", OcHyperlinkRange::kEmpty, L"", 0},
        {L"  https://a.example/x?p=1,2  ", OcHyperlinkRange::kOneAddress,
         L"https://a.example/x?p=1,2", 1},
        {L"a, b", OcHyperlinkRange::kOneAddress, L"a, b", 1},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(std::wstring(c.text));
        OcHyperlinkRange range;
        // The range starts with an old address, so that reading "--" or blanks has to replace an
        // address and not merely leave a fresh range alone.
        range.FromString(L"https://old.example");
        range.FromString(c.text);
        EXPECT_EQ(range.GetState(), c.state) << label;
        EXPECT_EQ(Write(range), c.written) << label;
        EXPECT_EQ(range.Count(), c.count) << label;
        EXPECT_EQ(range.IsEmpty(), c.state == OcHyperlinkRange::kEmpty) << label;
        EXPECT_EQ(range.IsEntire(), c.state == OcHyperlinkRange::kEntire) << label;
        EXPECT_EQ(range.primitiveType(), OcPrimitiveType::kOcHyperlink);
    }
    OcHyperlinkRange range;
    range.FromString(L"x");
    range.Empty();
    // Both state changes have to discard the address, or GetAddress would report one that no
    // longer belongs to the set.
    EXPECT_TRUE(range.GetAddress().empty());
    range.FromString(L"x");
    range.Entire();
    EXPECT_TRUE(range.GetAddress().empty());
}

TEST_F(NameSetRangesTest, HyperlinkMembership) {
    OcHyperlinkRange one;
    one.FromString(L"https://a.example/Page, 2");
    OcHyperlinkRange entire;
    OcHyperlinkRange empty;
    empty.Empty();
    // A string is compared with the address without regard to case, and a collection matches
    // through the address it holds. The entire range accepts strings, automation objects and
    // pointers by their type alone, even a collection with nothing in it, but not an integer or
    // VT_EMPTY.
    struct Case {
        const char* label;
        std::function<Value()> value;
        bool inOne;
        bool inEntire;
    } cases[] = {
        {"the address", [] { return Value::Text(L"https://a.example/Page, 2"); }, true, true},
        {"in another case", [] { return Value::Text(L"HTTPS://A.EXAMPLE/page, 2"); }, true, true},
        {"another address", [] { return Value::Text(L"https://b.example"); }, false, true},
        {"the empty text", [] { return Value::Text(L""); }, false, true},
        {"a collection holding it",
         [] {
             // The new collection comes with one reference, which passes to the Value and is
             // released with it.
             return Value::Dispatch(
                 ReferenceHost::MakeHyperlinkCollection({L"https://A.example/page, 2"}));
         },
         true, true},
        {"an empty collection",
         [] { return Value::Dispatch(ReferenceHost::MakeHyperlinkCollection({})); }, false, true},
        {"no collection",
         [] { return Value::Dispatch(ReferenceHost::MakePlainAutomationObject()); }, false, true},
        {"a pointer", [] { return Value::Pointer(); }, false, true},
        {"an integer", [] { return Value::Int(1); }, false, false},
        {"VT_EMPTY", [] { return Value(); }, false, false},
    };
    // The factory runs three times per row, so each range sees a new object and no check depends
    // on what an earlier one did with it.
    for (const Case& c : cases) {
        EXPECT_EQ(one.IsMember(c.value().get()), c.inOne) << c.label;
        EXPECT_EQ(entire.IsMember(c.value().get()), c.inEntire) << c.label;
        EXPECT_FALSE(empty.IsMember(c.value().get())) << c.label;
    }
    EXPECT_FALSE(entire.IsMember(static_cast<const VARIANT*>(nullptr)));
    EXPECT_TRUE(one.IsMember(std::wstring(L"HTTPS://a.example/page, 2")));
}

TEST_F(NameSetRangesTest, HyperlinkComparison) {
    const auto make = [](const wchar_t* text) {
        auto range = std::make_unique<OcHyperlinkRange>();
        range->FromString(text);
        return range;
    };
    // Here "" does stand for the empty set, both as an operand and as the expected intersection,
    // because a hyperlink range reads and writes it that way.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
        bool contained;
        const wchar_t* common;
    } cases[] = {
        {L"", L"", true, true, L""},
        {L"", L"--", false, true, L""},
        {L"--", L"", false, false, L""},
        {L"--", L"--", true, true, L"--"},
        {L"--", L"http://x", false, false, L"http://x"},
        {L"http://x", L"--", false, true, L"http://x"},
        {L"http://x", L"HTTP://X", true, true, L"http://x"},
        {L"http://x", L"http://y", false, false, L""},
        {L"http://x", L"", false, false, L""},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(std::wstring(c.a)) + " / " +
                                  testing::PrintToString(std::wstring(c.b));
        auto a = make(c.a);
        auto b = make(c.b);
        EXPECT_EQ(*a == *b, c.equal) << label;
        EXPECT_EQ(*a <= *b, c.contained) << label;
        std::unique_ptr<OcPrimitiveRange> common(*a * *b);
        ASSERT_NE(dynamic_cast<OcHyperlinkRange*>(common.get()), nullptr) << label;
        EXPECT_EQ(Write(*common), c.common) << label;
    }

    // Ranges of another type: never equal or contained, the intersection empty.
    OcHyperlinkRange entire;
    OcTextRange texts;
    EXPECT_FALSE(entire == texts);
    EXPECT_FALSE(entire <= texts);
    // Both ranges are entire, and still the intersection is empty: a type mismatch outweighs the
    // states.
    std::unique_ptr<OcPrimitiveRange> common(entire * texts);
    EXPECT_TRUE(common->IsEmpty());
    EXPECT_EQ(common->primitiveType(), OcPrimitiveType::kOcHyperlink);
}

TEST_F(NameSetRangesTest, HyperlinkIterationAndMember) {
    OcHyperlinkRange range;
    EXPECT_FALSE(range.InitNext());
    EXPECT_TRUE(Iterate(range).empty());
    std::wstring text = L"keep";
    EXPECT_TRUE(range.ArbitraryMember(text));
    // The exact address which the entire range offers is left open. The test requires that the
    // text was replaced and, on the next line, that the new text is itself a member.
    EXPECT_NE(text, L"keep");
    EXPECT_TRUE(range.IsMember(std::wstring(text)));

    range.FromString(L"http://x");
    EXPECT_TRUE(range.InitNext());
    EXPECT_EQ(Iterate(range), (Names{L"http://x"}));
    EXPECT_TRUE(Iterate(range).empty()) << "the address is given once";
    // InitNext makes the single address available again after it was given out.
    EXPECT_TRUE(range.InitNext());
    EXPECT_EQ(Iterate(range), (Names{L"http://x"}));
    EXPECT_TRUE(range.ArbitraryMember(text));
    EXPECT_EQ(text, L"http://x");
    OcHyperlinkRange copy(range);
    EXPECT_TRUE(copy == range);
    // The source's iteration has already run out and the copy gets no InitNext, yet it gives its
    // address. A copied hyperlink range starts afresh, while a copied name set gives nothing until
    // it is started.
    EXPECT_EQ(Iterate(copy), (Names{L"http://x"}));

    range.Empty();
    EXPECT_TRUE(range.InitNext());
    EXPECT_TRUE(Iterate(range).empty());
    text = L"keep";
    EXPECT_FALSE(range.ArbitraryMember(text));
    EXPECT_EQ(text, L"keep");
}

// ---- any text -----------------------------------------------------------------

std::vector<std::unique_ptr<OcPrimitiveRange>> EveryClass() {
    // The order is the same on each call, so two results can be paired by index, which the test
    // below relies on. Seven name-set classes and the hyperlink range make eight entries.
    std::vector<std::unique_ptr<OcPrimitiveRange>> ranges;
    for (const NameSetClass& c : NameSetClasses())
        ranges.push_back(c.make());
    ranges.push_back(std::make_unique<OcHyperlinkRange>());
    return ranges;
}

std::vector<std::wstring> HostileTexts() {
    // The texts with null characters are built with an explicit length, since a plain literal
    // would end at the first null. The others mix unbalanced quotes and brackets, misplaced "--",
    // control characters, a lone surrogate and blanks beyond ASCII.
    std::vector<std::wstring> texts = {
        L"",
        L"'",
        L"''",
        L"'''",
        L",",
        L",,,",
        L"', '",
        L"[",
        L"]",
        L"[a, b",
        L"a]",
        L"\"a, b",
        L"--,",
        L",--",
        L"- -",
        std::wstring(L"a\0b, c", 6),
        std::wstring(1, L'\0'),
        L"\x0001\x001f,\x007f",
        L"\x00e9t\x00e9, \x03a9, \x4e2d\x6587, \xd800",
        L"\x2028\x00a0 a \x3000",
        L"\t\r\n",
    };
    texts.push_back(std::wstring(100000, L'\''));
    texts.push_back(std::wstring(100000, L','));
    // An opening quote that is not closed within 100,000 characters, so the reader has to reach
    // the end of the text before it can tell that the value is unterminated.
    texts.push_back(L"'" + std::wstring(100000, L'x'));
    std::wstring many;
    // 7919 has no common factor with 20000, so the remainders run through each number from 0 to
    // 19999 once, in scrambled order. The names are therefore distinct and arrive unsorted.
    for (int i = 0; i < 20000; ++i)
        many += L"n" + std::to_wstring(i * 7919 % 20000) + L", ";
    texts.push_back(many);

    // Random texts over an alphabet of the characters the grammars care about.
    const std::wstring alphabet = L"ab ,'\"[]-|*<\t\x00e9\x03a9\x2028";
    // A fixed seed repeats the same texts on one standard library, so a failure can be reproduced
    // there.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 3000; ++i) {
        std::wstring text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        texts.push_back(text);
    }
    return texts;
}

TEST_F(NameSetRangesTest, AnyTextReadsAndWritesBackStably) {
    // Whatever the text, reading gives a range whose written text reads back
    // to the same range and the same text.
    auto ranges = EveryClass();
    // A second set of ranges receives the written texts, so the originals stay unchanged for the
    // comparison.
    auto again = EveryClass();
    for (const std::wstring& text : HostileTexts()) {
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            OcPrimitiveRange& range = *ranges[k];
            // The same objects are reused for all the texts, so a reader that kept something of
            // the previous text would be noticed.
            range.FromString(text);
            const std::wstring written = Write(range);
            again[k]->FromString(written);
            const std::string label = "class " + std::to_string(k) + ", text of length " +
                                      std::to_string(text.size()) + ": " +
                                      testing::PrintToString(text.substr(0, 40));
            ASSERT_TRUE(Write(*again[k]) == written) << label; // no huge texts in the message
            // Equal text is not enough: two ranges in different states might write the same thing,
            // so the sets are compared as well.
            ASSERT_TRUE(*again[k] == range) << label;
            ASSERT_TRUE(range <= *again[k]) << label;
            // The first member of a set is a member, unless a null
            // character cuts its value short or (for a symbol name) the
            // ANSI code page cannot hold it.
            std::wstring member;
            // A positive count leaves out the empty set and the entire one, whose count is -1.
            if (range.Count() > 0 && range.ArbitraryMember(member) &&
                member.find(L'\0') == std::wstring::npos && kvoc::RoundTripAnsi(member) == member) {
                EXPECT_TRUE(range.IsMember(member)) << label;
            }
        }
    }
}

TEST_F(NameSetRangesTest, LargeSets) {
    // 20,000 names, each written twice in another case: the first spelling
    // stays, and containment and intersection walk the sorted lists.
    std::wstring text;
    // Holds the same names in capitals, in the same scrambled order.
    std::wstring other;
    for (int i = 0; i < 20000; ++i) {
        // 7919 and 20000 share no factor, so the 20,000 names are distinct and arrive unsorted.
        const std::wstring name = L"Name" + std::to_wstring((i * 7919) % 20000);
        text += name + L", ";
        other += L"NAME" + std::to_wstring((i * 7919) % 20000) + L",";
    }
    // The capital spellings come second, so the 40,000 names must collapse to 20,000 and keep the
    // mixed-case form. The text ends in a comma and a blank, so the two lists join cleanly.
    auto a = Read<OcLayerRange>(text + other);
    EXPECT_EQ(a->Count(), 20000);
    EXPECT_EQ(a->GetSymbols().front().substr(0, 4), L"Name");
    auto b = Read<OcLinetypeRange>(other);
    // The sets differ in the spelling of each name and in their class, yet they are equal by the
    // host's order.
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(*a <= *b);
    auto half = Read<OcTextRange>(L"Name1, Name3, Name19999, nothing");
    std::unique_ptr<OcPrimitiveRange> common(*a * *half);
    // "nothing" is not in the large set, so the smaller set is not contained and the common names
    // have to be collected. They sort as texts and not as numbers: "Name19999" comes before
    // "Name3" because "1" sorts before "3".
    EXPECT_EQ(Write(*common), L"Name1, Name19999, Name3");
}

} // namespace
