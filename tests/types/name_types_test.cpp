/*
 * Tests how symbol names, free texts and hyperlinks pass between a std::wstring and a VARIANT, and
 * which names the host lets through. FromString fills a guarded VARIANT and ToString turns one
 * back into text; many outputs start as "stale", so a conversion that leaves them untouched is
 * noticed. The fixture puts the reference host in force, and some tests install a recording host
 * over it to see the calls themselves. Host and operating-system services are swapped through free
 * functions, so the scoped objects that install them must end in reverse order.
 */
#include "types/name_types.h"

#include "host/sdk/host_services.h"
#include "platform/os_services.h"
#include "refhost/reference_host.h"
#include "tests/types/variant_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kvoc::test::VariantGuard;

// The length is passed explicitly, so a null inside text is copied and does not end it: the 11
// characters of L"Walls\0*junk" give a BSTR of length 11.
void PutBstr(VariantGuard& value, const std::wstring& text) {
    value.reset();
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The guard takes over the one reference of object.
void PutDispatch(VariantGuard& value, IDispatch* object) {
    // Tag and pointer are written without an AddRef, so the count that came with object is the
    // only one to give back. A null object still gets the VT_DISPATCH tag, a case the hyperlink
    // test relies on.
    value.reset();
    value->vt = VT_DISPATCH;
    value->pdispVal = object;
}

// Takes the length from the BSTR itself, so embedded nulls survive. Check for VT_BSTR before
// calling: under another tag, bstrVal would read unrelated union content.
std::wstring BstrOf(const VariantGuard& value) {
    return std::wstring(value->bstrVal, SysStringLen(value->bstrVal));
}

// The six symbol-name types, as the type factory hands them out.
std::vector<std::unique_ptr<OcPrimitiveType>> SymbolNameTypes() {
    // OcSymbolTableName is not in the list; Identity covers it, with kOcNoType as its number.
    std::vector<std::unique_ptr<OcPrimitiveType>> types;
    types.push_back(std::make_unique<OcLayer>());
    types.push_back(std::make_unique<OcLinetype>());
    types.push_back(std::make_unique<OcTextstyle>());
    types.push_back(std::make_unique<OcPlotstyle>());
    types.push_back(std::make_unique<OcDynamicList>());
    types.push_back(std::make_unique<OcDimstyle>());
    return types;
}

// A host that records every name check and answers by a rule of the test,
// to watch the two calls of Valid.
class RecordingNameHost final : public kvoc::HostServices {
public:
    using Rule = std::function<bool(bool preExtended, bool verticalBar, bool anonymous)>;
    // Installs itself in the body, once accepts_ is set, so a check can find its rule from the
    // first moment. The host it displaces is kept for the destructor.
    explicit RecordingNameHost(Rule accepts) : accepts_(std::move(accepts)) {
        previous_ = kvoc::InstallHostServices(this);
    }
    // Puts the displaced host back. Two of these objects must therefore end in the reverse order
    // of their creation, or a destroyed host would be reinstalled.
    ~RecordingNameHost() override { kvoc::InstallHostServices(previous_); }

    Korv::ErrorStatus ValidateSymbolName(std::wstring_view name, bool preExtendedNames,
                                         bool allowVerticalBar, bool allowAnonymous) override {
        // The name is copied because a string_view need not stay valid after the call, while the
        // tests read the record later.
        calls.emplace_back(std::wstring(name), preExtendedNames, allowVerticalBar, allowAnonymous);
        return accepts_(preExtendedNames, allowVerticalBar, allowAnonymous)
                   ? Korv::eOk
                   : Korv::eInvalidSymbolTableName;
    }

    // One entry for each check, oldest first: the name, then the three flags in parameter order.
    std::vector<std::tuple<std::wstring, bool, bool, bool>> calls;

private:
    Rule accepts_;
    HostServices* previous_ = nullptr;
};

class NameTypesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so host settings do not carry over. As a
    // member it outlives a recording host declared in a test body, which is what makes restoring
    // the previous host work.
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(NameTypesTest, Identity) {
    struct Case {
        std::unique_ptr<OcPrimitiveType> type;
        const wchar_t* name;
        OcPrimitiveType::Types number;
    };
    Case cases[] = {
        {std::make_unique<OcSymbolTableName>(), L"OcSymbolTableName", OcPrimitiveType::kOcNoType},
        {std::make_unique<OcLayer>(), L"OcLayer", OcPrimitiveType::kOcLayer},
        {std::make_unique<OcLinetype>(), L"OcLinetype", OcPrimitiveType::kOcLinetype},
        {std::make_unique<OcTextstyle>(), L"OcTextstyle", OcPrimitiveType::kOcTextstyle},
        {std::make_unique<OcPlotstyle>(), L"OcPlotstyle", OcPrimitiveType::kOcPlotstyle},
        {std::make_unique<OcDynamicList>(), L"OcDynamicList", OcPrimitiveType::kOcDynamicList},
        {std::make_unique<OcDimstyle>(), L"OcDimstyle", OcPrimitiveType::kOcDimstyle},
        {std::make_unique<OcText>(), L"OcText", OcPrimitiveType::kOcText},
        {std::make_unique<OcHyperlink>(), L"OcHyperlink", OcPrimitiveType::kOcHyperlink},
    };
    // Taken by reference because the unique_ptr makes Case impossible to copy.
    for (const Case& c : cases) {
        EXPECT_EQ(c.type->Name(), c.name);
        EXPECT_EQ(c.type->Type(), c.number) << testing::PrintToString(c.name);
        EXPECT_FALSE(c.type->IsUnitsAware()) << testing::PrintToString(c.name);
    }
    // The name text is made once and shared by every object of a class.
    EXPECT_EQ(&OcLayer().Name(), &OcLayer().Name());
    EXPECT_EQ(OcPrimitiveType::FindType(OcDimstyle().Name()), OcPrimitiveType::kOcDimstyle);
}

// The reference host's rules (refhost/reference_host.h): strict names under
// the first flag set, extended ones under the second, '|' and '*' allowed
// in both.
TEST_F(NameTypesTest, ValidFollowsTheHostRulesInTwoCalls) {
    // Each row gives the outcome after both calls. L"Walls" already passes the strict one, L"My
    // Walls" only the extended one. The length limit is bracketed by 255 characters accepted and
    // 256 refused, and the bar is accepted between two parts but not at the start.
    struct Case {
        std::wstring name;
        bool valid;
    } cases[] = {
        {L"", false},
        {L"Walls", true},
        {L"0", true},
        {L"My Walls", true},       // extended only: the second call accepts
        {L"Mauer-\u00d6st", true}, // a non-ASCII letter, extended only
        {L"xref|Walls", true},
        {L"*U2", true},
        {L"|Walls", false},
        {L"a<b", false},
        {L"a:b", false},
        {L"a,b", false},
        {L"a?b", false},
        {L" Walls", false}, // not trimmed, so a leading blank is refused
        {L"Walls ", false},
        {L"tab\tname", false},
        {std::wstring(255, L'x'), true},
        {std::wstring(256, L'x'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OcSymbolTableName::Valid(c.name), c.valid) << testing::PrintToString(c.name);
}

// Each rule gets its own block, so one recording host is uninstalled before the next is installed.
// The first flag is what changes between the two calls, true and then false; the other two stay
// true.
TEST_F(NameTypesTest, ValidAsksTheStrictRulesFirstAndTheExtendedOnesOnRefusal) {
    {
        // Accepts on the strict call, so the extended rules must not be asked: exactly one record.
        RecordingNameHost host([](bool preExtended, bool, bool) { return preExtended; });
        EXPECT_TRUE(OcSymbolTableName::Valid(L"Walls"));
        // An assertion that stops the test, because the next line indexes the vector.
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0], std::make_tuple(std::wstring(L"Walls"), true, true, true));
    }
    {
        // The opposite rule refuses the first call and accepts the second. The blanks around the
        // name must reach the host in both, which shows that nothing is trimmed on the way.
        RecordingNameHost host([](bool preExtended, bool, bool) { return !preExtended; });
        EXPECT_TRUE(OcSymbolTableName::Valid(L" as given "));
        ASSERT_EQ(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[0], std::make_tuple(std::wstring(L" as given "), true, true, true));
        EXPECT_EQ(host.calls[1], std::make_tuple(std::wstring(L" as given "), false, true, true));
    }
    {
        RecordingNameHost host([](bool, bool, bool) { return false; });
        EXPECT_FALSE(OcSymbolTableName::Valid(L"Walls"));
        EXPECT_EQ(host.calls.size(), 2u);
        // Drops the two records of L"Walls", so that an empty list afterwards speaks for the empty
        // name alone.
        host.calls.clear();
        EXPECT_FALSE(OcSymbolTableName::Valid(L""));
        EXPECT_TRUE(host.calls.empty()) << "the empty name is refused without asking the host";
    }
}

TEST_F(NameTypesTest, SymbolNameFromString) {
    // An asterisk inside a name is refused, although the leading one of L"*U2" is accepted. The
    // last row is five characters long with a null as the fourth, so the whole text is judged and
    // not just the part before the null.
    struct Case {
        std::wstring text;
        bool accepted;
    } cases[] = {
        {L"Walls", true},       {L"My Walls", true},
        {L"xref|Walls", true},  {L"", false},
        {L" Walls", false},     {L"Wa*lls", false},
        {L"Wa\"lls", false},    {L"a=b", false},
        {L"line\nfeed", false}, {std::wstring(L"nul\0x", 5), false},
    };
    for (const auto& type : SymbolNameTypes()) {
        for (const Case& c : cases) {
            VariantGuard value;
            type->FromString(c.text, value.get());
            if (!c.accepted) {
                // A refused text leaves no value at all, rather than an empty string.
                EXPECT_EQ(value->vt, VT_EMPTY)
                    << testing::PrintToString(type->Name()) << testing::PrintToString(c.text);
                continue;
            }
            ASSERT_EQ(value->vt, VT_BSTR) << testing::PrintToString(c.text);
            EXPECT_EQ(BstrOf(value), c.text) << "the text is kept unchanged";
        }
    }
}

TEST_F(NameTypesTest, SymbolNameToString) {
    struct Case {
        const char* label;
        std::wstring name;
        const wchar_t* expected;
    } cases[] = {
        {"valid name", L"Walls", L"Walls"},
        {"extended name", L"My Walls", L"My Walls"},
        {"code-page letters survive", L"Caf\u00e9 \u20ac", L"Caf\u00e9 \u20ac"},
        {"refused name", L"Wa*lls", L""},
        {"empty", L"", L""},
        {"up to the first null", std::wstring(L"Walls\0*junk", 11), L"Walls"},
        {"outside the code page: replaced, then refused", L"\u4e2d\u6587", L""},
        {"one character outside the code page", L"\u0108apo", L""},
    };
    OcLayer layer;
    for (const Case& c : cases) {
        VariantGuard value;
        PutBstr(value, c.name);
        std::wstring text = L"stale";
        layer.ToString(value.get(), text);
        EXPECT_EQ(text, c.expected) << c.label;
    }

    // A null BSTR is by convention an empty string, so it has to be read without being
    // dereferenced.
    VariantGuard nullString;
    nullString->vt = VT_BSTR;
    nullString->bstrVal = nullptr;
    std::wstring text = L"stale";
    layer.ToString(nullString.get(), text);
    EXPECT_EQ(text, L"");

    // Integers are not turned into text. 0 and -1 are included so that no number is mistaken for a
    // special name.
    for (int number : {0, 1, -1, 42}) {
        VariantGuard value = VariantGuard::Int(number);
        text = L"stale";
        layer.ToString(value.get(), text);
        EXPECT_EQ(text, L"") << "VT_I4 " << number;
    }
    text = L"stale";
    layer.ToString(nullptr, text);
    EXPECT_EQ(text, L"");
}

TEST_F(NameTypesTest, ToStringPassesTheNameThroughTheAnsiCodePage) {
    // A host that accepts everything shows what the code page makes of a
    // name: characters it cannot hold become its default character.
    RecordingNameHost host([](bool, bool, bool) { return true; });
    OcDimstyle dimstyle;
    VariantGuard value;
    // Two characters outside the code page, a hyphen and one character inside it: the first two
    // become one '?' each and the rest stays.
    PutBstr(value, L"\u4e2d\u6587-\u00e9");
    std::wstring text;
    dimstyle.ToString(value.get(), text);
    // The literal is split because two question marks followed by a hyphen form a trigraph, which
    // would turn into a tilde where trigraphs are enabled.
    EXPECT_EQ(text, L"?"
                    L"?-\u00e9");
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(std::get<0>(host.calls.back()), L"?"
                                              L"?-\u00e9")
        << "the converted name is checked";
}

// Operating-system services whose ANSI code page is another one, in force
// while the object lives.
class ScopedCodePage {
public:
    // The code page is set before the services are installed, so no conversion can see them half
    // prepared.
    explicit ScopedCodePage(std::uint32_t codePage) {
        services_.SetAnsiCodePage(codePage);
        kvoc::SetOsServices(&services_);
    }
    // Passes null instead of an earlier setting, so these objects must not be nested: the end of
    // an inner one would not bring the outer one back.
    ~ScopedCodePage() { kvoc::SetOsServices(nullptr); }
    // SetOsServices was given the address of services_, which a copy would not share, and the
    // copy's destructor would end the setting early.
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

private:
    kvoc::DefaultOsServices services_;
};

TEST_F(NameTypesTest, ToStringUsesTheCodePageInForce) {
    const std::wstring greek = L"\u039f\u03b4\u03bf\u03af";
    const std::wstring latin = L"Caf\u00e9";
    struct Case {
        std::uint32_t codePage;
        // Refers to the two strings above, which outlive the table.
        const std::wstring& name;
        bool survives;
    } cases[] = {
        {1252, greek, false},
        {1252, latin, true},
        {1253, greek, true},
        {1253, latin, false}, // the Greek code page has no e with acute
    };
    // One layer object serves all four cases, so a code page remembered inside the object would
    // show up as a failure.
    OcLayer layer;
    for (const Case& c : cases) {
        // Lives for one iteration, covering the conversion and ending before the next case
        // installs its own.
        ScopedCodePage codePage(c.codePage);
        VariantGuard value;
        PutBstr(value, c.name);
        std::wstring text = L"stale";
        layer.ToString(value.get(), text);
        EXPECT_EQ(text, c.survives ? c.name : L"")
            << "code page " << c.codePage << " " << testing::PrintToString(c.name);
    }
}

TEST_F(NameTypesTest, SymbolNamesRoundTrip) {
    // Each name is both accepted by the host and representable in the code page, the two
    // conditions for coming back unchanged. The last one has the greatest accepted length.
    const std::wstring names[] = {L"Walls", L"My Walls",  L"xref|Walls",
                                  L"*U2",   L"Caf\u00e9", std::wstring(255, L'n')};
    for (const auto& type : SymbolNameTypes()) {
        for (const std::wstring& name : names) {
            VariantGuard value;
            type->FromString(name, value.get());
            std::wstring text;
            type->ToString(value.get(), text);
            EXPECT_EQ(text, name) << testing::PrintToString(type->Name());
        }
    }
}

TEST_F(NameTypesTest, TextAcceptsEveryText) {
    OcText type;
    // Blanks, characters that names may not contain, letters outside the code page and control
    // characters must all come back, so neither the name check nor the code page takes part here.
    const std::wstring texts[] = {L"",
                                  L" padded ",
                                  L"a<b>*?|\"",
                                  L"\u4e2d\u6587 \U0001F600",
                                  L"\x01\x02\x1f\x7f",
                                  std::wstring(100000, L'z')};
    for (const std::wstring& text : texts) {
        VariantGuard value;
        type.FromString(text, value.get());
        // The message shows at most 20 characters, since one of the texts has 100000.
        ASSERT_EQ(value->vt, VT_BSTR) << testing::PrintToString(text.substr(0, 20));
        ASSERT_NE(value->bstrVal, nullptr);
        EXPECT_EQ(BstrOf(value), text);
        std::wstring back = L"stale";
        type.ToString(value.get(), back);
        EXPECT_EQ(back, text);
    }

    // A text with a null character is kept whole in the BSTR; reading stops
    // at the null.
    const std::wstring withNull(L"ab\0cd", 5);
    VariantGuard value;
    type.FromString(withNull, value.get());
    EXPECT_EQ(SysStringLen(value->bstrVal), 5u);
    std::wstring back;
    type.ToString(value.get(), back);
    EXPECT_EQ(back, L"ab");

    // A real number is not converted to text; only the stale content is cleared.
    VariantGuard number = VariantGuard::Real(1.5);
    back = L"stale";
    type.ToString(number.get(), back);
    EXPECT_EQ(back, L"");
}

TEST_F(NameTypesTest, HyperlinkReadsAStringOrTheFirstLinkOfACollection) {
    using kvoc::refhost::ReferenceHost;
    OcHyperlink type;
    struct Case {
        const char* label;
        // Fills the guard when the case runs, so that each BSTR or object is created for, and
        // owned by, the guard of that iteration.
        std::function<void(VariantGuard&)> fill;
        const wchar_t* expected;
    } cases[] = {
        {"string", [](VariantGuard& v) { PutBstr(v, L"https://example.org/a"); },
         L"https://example.org/a"},
        {"string up to its null",
         [](VariantGuard& v) { PutBstr(v, std::wstring(L"http://x\0y", 10)); }, L"http://x"},
        {"collection: item 0",
         [](VariantGuard& v) {
             PutDispatch(v, ReferenceHost::MakeHyperlinkCollection(
                                {L"https://first.example", L"https://second.example"}));
         },
         L"https://first.example"},
        {"empty collection",
         [](VariantGuard& v) { PutDispatch(v, ReferenceHost::MakeHyperlinkCollection({})); }, L""},
        {"not a collection",
         [](VariantGuard& v) { PutDispatch(v, ReferenceHost::MakePlainAutomationObject()); }, L""},
        {"null object", [](VariantGuard& v) { PutDispatch(v, nullptr); }, L""},
        {"integer",
         [](VariantGuard& v) {
             v->vt = VT_I4;
             v->lVal = 20;
         },
         L""},
        {"empty", [](VariantGuard&) {}, L""},
    };
    for (const Case& c : cases) {
        VariantGuard value;
        c.fill(value);
        std::wstring text = L"stale";
        type.ToString(value.get(), text);
        EXPECT_EQ(text, c.expected) << c.label;
    }
}

TEST_F(NameTypesTest, HyperlinkReleasesWhatItTakes) {
    IDispatch* collection =
        kvoc::refhost::ReferenceHost::MakeHyperlinkCollection({L"https://example.org"});
    // A bare VARIANT without a guard, so that the test itself holds the single reference and can
    // look at the count.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = collection;
    std::wstring text;
    OcHyperlink().ToString(&value, text);
    // Reads a second time from the same VARIANT, which shows that the first call did not release
    // the object it was only lent.
    OcHyperlink().ToString(&value, text);
    EXPECT_EQ(text, L"https://example.org");
    // Release returns the remaining count. Zero means the test held the last reference; value now
    // points to a destroyed object and must not be cleared.
    EXPECT_EQ(collection->Release(), 0u) << "ToString kept a reference";
}

TEST_F(NameTypesTest, HyperlinkFromStringKeepsEveryText) {
    OcHyperlink type;
    // No check for a well-formed link is made. The empty text gives a VT_BSTR too, whereas a
    // symbol-name type leaves VT_EMPTY for it.
    for (const std::wstring& text : {std::wstring(), std::wstring(L"not a url"),
                                     std::wstring(L"https://example.org/\u00e4?q=1")}) {
        VariantGuard value;
        type.FromString(text, value.get());
        ASSERT_EQ(value->vt, VT_BSTR);
        std::wstring back = L"stale";
        type.ToString(value.get(), back);
        EXPECT_EQ(back, text);
    }
}

TEST_F(NameTypesTest, MalformedTextsNeitherCrashNorLeak) {
    std::wstring everyControl;
    // Collects the characters 1 to 31; null is left out because it would end the text on reading
    // and has a case of its own.
    for (wchar_t c = 1; c < 32; ++c)
        everyControl += c;
    const std::wstring texts[] = {
        std::wstring(100000, L'a'),       std::wstring(100000, L'\u4e2d'), everyControl,
        std::wstring(L"\0\0\0", 3),       L"\uFFFD\uFEFF\u200B",           L"\U0010FFFF",
        std::wstring(1, wchar_t(0xD800)), // a lone surrogate value
    };
    auto types = SymbolNameTypes();
    types.push_back(std::make_unique<OcText>());
    types.push_back(std::make_unique<OcHyperlink>());
    for (const auto& type : types) {
        for (const std::wstring& text : texts) {
            VariantGuard value;
            type->FromString(text, value.get());
            // Names may refuse these texts while the two text types keep them, so either tag is
            // allowed, but no third one.
            ASSERT_TRUE(value->vt == VT_EMPTY || value->vt == VT_BSTR);
            std::wstring back;
            type->ToString(value.get(), back);
            if (value->vt == VT_EMPTY) {
                EXPECT_EQ(back, L"");
            }
        }
    }
}

} // namespace
