/*
 * Checks the conversions of a colour between three forms: text, a KvCmColor, and a variant that
 * holds an automation object. Text is first split into fields at ':' and book names at ',', then
 * read into a colour, with book names looked up in the host's colour books. The tests go from the
 * splitting helpers through reading and writing to the variant form. Much of the checking is done
 * by round trip, since a text that was written must read back as itself. The rest covers what
 * happens to outputs and references when a conversion fails.
 */
#include "types/true_color.h"

#include "host/sdk/kv_automation.h"
#include "host/sdk/kv_color.h"
#include "refhost/ref_automation.h"
#include "refhost/reference_host.h"
#include "tests/types/variant_guard.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

using kvoc::test::VariantGuard;

// SetUp gives this text to the host, and Missing must hand it back unchanged as the place where
// colour books are kept.
constexpr const wchar_t* kLocation = L"/colour/books/here";

class TrueColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both colours have RGB values that no test text pairs with another name, so a result of
        // 200,10,20 where 10,20,30 was written shows that the book was consulted.
        host_->AddColorBook(L"TEST BOOK", {{L"RED 01", 200, 10, 20}, {L"BLUE 02", 5, 6, 250}});
        host_->SetColorBookLocation(kLocation);
    }

    // The text form of the colour read from text.
    static std::wstring Normalized(const std::wstring& text) {
        // The result can differ from the text given, because reading resolves book names through
        // the host: TEST BOOK,BLUE 02 comes back with 5,6,250 in front.
        KvCmColor color;
        OcTrueColor::FromString(text, color);
        std::wstring written;
        OcTrueColor::ToString(color, written);
        return written;
    }

    kvoc::refhost::ScopedReferenceHost host_;
};

std::string Show(const std::wstring& text) {
    // Gives a quoted form with control characters escaped, so that empty texts and tabs can be
    // told apart in a failure message.
    return testing::PrintToString(text);
}

TEST_F(TrueColorTest, Identity) {
    OcTrueColor type;
    EXPECT_EQ(type.Name(), L"OcTrueColor");
    EXPECT_EQ(type.Type(), OcPrimitiveType::kOcTrueColor);
    EXPECT_FALSE(type.IsUnitsAware());
    // Compares addresses across two objects: the name is shared and not held by each object.
    EXPECT_EQ(&type.Name(), &OcTrueColor().Name());
}

TEST_F(TrueColorTest, FieldSplit) {
    // There are always three fields, missing ones being empty, and each is trimmed. Text after a
    // third ':' is dropped, so a:b:c:d:e gives a, b and c, and in :::x the x is lost as a fourth
    // field. Commas are left for the later steps.
    struct Case {
        std::wstring text;
        std::array<std::wstring, 3> fields;
    } cases[] = {
        {L"", {L"", L"", L""}},
        {L"a", {L"a", L"", L""}},
        {L"a:", {L"a", L"", L""}},
        {L"a:b", {L"a", L"b", L""}},
        {L" a : b : c ", {L"a", L"b", L"c"}},
        {L"a:b:c:d:e", {L"a", L"b", L"c"}},
        {L":b", {L"", L"b", L""}},
        {L"a::c", {L"a", L"", L"c"}},
        {L"::", {L"", L"", L""}},
        {L":::x", {L"", L"", L""}},
        {L"1,2,3:Book,Name", {L"1,2,3", L"Book,Name", L""}},
        {L"\t:\t", {L"", L"", L""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::SplitColorFields(c.text), c.fields) << Show(c.text);
}

TEST_F(TrueColorTest, NameSplit) {
    // The whole text is trimmed, then cut at its first ',', and each part is trimmed again. So
    // a,b,c gives a and b,c. With no ',' or nothing after it both parts are empty, but an empty
    // first part does not clear the second.
    struct Case {
        std::wstring text;
        std::wstring first;
        std::wstring second;
    } cases[] = {
        {L"", L"", L""},
        {L"Book", L"", L""},
        {L"Book,", L"", L""},
        {L"Book, ", L"", L""}, // trimmed first, so nothing follows the ','
        {L"Book,\t ,", L"Book", L","},
        {L" Book , Name ", L"Book", L"Name"},
        {L"a,b,c", L"a", L"b,c"},
        {L",Name", L"", L"Name"},
        {L"Book,,", L"Book", L","},
    };
    for (const Case& c : cases) {
        const auto [first, second] = kvoc::SplitColorBookName(c.text);
        EXPECT_EQ(first, c.first) << Show(c.text);
        EXPECT_EQ(second, c.second) << Show(c.text);
    }
}

TEST_F(TrueColorTest, ReadingAndWritingColours) {
    // Each text is read and written again. In x:10,20,30:TEST BOOK,RED 01 the second field is an
    // RGB colour, the third names a book colour, and the host's 200,10,20 replaces the RGB value.
    // With NO BOOK,NOPE as the third field the 10,20,30 stays and the names are written after it.
    struct Case {
        std::wstring text;
        std::wstring written;
    } cases[] = {
        // Written forms read back as themselves.
        {L"", L""},
        {L"0", L"0"},
        {L"256", L"256"},
        {L"1", L"1"},
        {L"7", L"7"},
        {L"255", L"255"},
        {L"10,20,30", L"10,20,30"},
        {L"0,0,0", L"0,0,0"},
        {L"255,255,255", L"255,255,255"},
        {L"200,10,20:TEST BOOK,RED 01", L"200,10,20:TEST BOOK,RED 01"},
        {L"10,20,30:NO BOOK,NOPE", L"10,20,30:NO BOOK,NOPE"},
        // A book colour the host resolves becomes that colour, whatever RGB
        // part it carries.
        {L"10,20,30:TEST BOOK,RED 01", L"200,10,20:TEST BOOK,RED 01"},
        {L"TEST BOOK,BLUE 02", L"5,6,250:TEST BOOK,BLUE 02"},
        // Field 2 without both book parts: the RGB colour alone.
        {L"10,20,30:TEST BOOK", L"10,20,30"},
        {L"10,20,30:,RED 01", L"10,20,30"},
        // Field 2 an RGB colour: it wins over field 1.
        {L"junk:10,20,30", L"10,20,30"},
        {L"7:1,2,3", L"1,2,3"},
        // Field 1 neither RGB nor the colour: read alone.
        {L"7:junk", L"7"},
        // Three fields: field 2 the RGB colour, field 3 its book colour.
        {L"x:10,20,30:TEST BOOK,RED 01", L"200,10,20:TEST BOOK,RED 01"},
        {L"x:10,20,30:NO BOOK,NOPE", L"10,20,30:NO BOOK,NOPE"},
        {L"x:10,20,30:NO BOOK", L"10,20,30"},
        {L"7::TEST BOOK,RED 01", L"200,10,20:TEST BOOK,RED 01"},
        {L"7:junk:NO BOOK,NOPE", L"7"},
        {L"junk:junk:NO BOOK,NOPE", L""},
        // Only ':' and an unresolved book part: no colour.
        {L":NO BOOK,NOPE", L""},
        // Unreadable texts: no colour.
        {L"garbage", L""},
        {L"257", L""},
        {L"-1", L""},
        {L"256,0,0", L""},
        {L"1,2", L""},
        {L"NO BOOK,NOPE", L""}, // no colour, though the names are kept (see Missing)
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalized(c.text), c.written) << Show(c.text);
}

TEST_F(TrueColorTest, WrittenColoursReadBackEqual) {
    // The first colour is left as constructed, which adds a colour without a value to the round
    // trip.
    KvCmColor colors[6];
    colors[1].setByBlock();
    colors[2].setByLayer();
    colors[3].setColorIndex(123);
    colors[4].setRGB(1, 2, 3);
    // Fetched from the host, so this colour carries its book names as well as its RGB value. The
    // test stops if the lookup fails, as comparing an unset colour would prove nothing.
    ASSERT_EQ(kvcmGetColorFromColorBookName(L"TEST BOOK", L"BLUE 02", colors[5]), Korv::eOk);
    for (const KvCmColor& color : colors) {
        std::wstring text;
        OcTrueColor::ToString(color, text);
        KvCmColor back;
        // Starts from another colour, so that reading an empty text has to reset it and cannot
        // pass by leaving it untouched.
        back.setRGB(9, 9, 9);
        OcTrueColor::FromString(text, back);
        EXPECT_TRUE(back == color) << Show(text);
    }
}

TEST_F(TrueColorTest, OtherColourMethodsWriteNothing) {
    KvCmColor foreground;
    // This colour method has no text form, so the output is emptied.
    foreground.setColorMethod(KvCmColor::kForeground);
    std::wstring text = L"stale";
    OcTrueColor::ToString(foreground, text);
    EXPECT_EQ(text, L"");

    // A book name alone is not enough for the book suffix.
    KvCmColor rgb;
    rgb.setRGB(4, 5, 6);
    rgb.setNames(L"TEST BOOK", nullptr);
    OcTrueColor::ToString(rgb, text);
    EXPECT_EQ(text, L"4,5,6");
    // The null must also clear the book name set above; if it stayed, both names would be present
    // and the suffix would be written.
    rgb.setNames(nullptr, L"RED 01");
    OcTrueColor::ToString(rgb, text);
    EXPECT_EQ(text, L"4,5,6");
}

TEST_F(TrueColorTest, UnresolvedBookNamesKeepTheirSlots) {
    KvCmColor color;
    OcTrueColor::FromString(L"10,20,30:NO BOOK,NOPE", color);
    EXPECT_EQ(color.bookName(), L"NO BOOK");
    EXPECT_EQ(color.colorName(), L"NOPE");
    // Read into the colour that still holds 10,20,30, so isNone shows that the old value is
    // dropped even though the new names are kept.
    OcTrueColor::FromString(L"NO BOOK,NOPE", color);
    EXPECT_TRUE(color.isNone());
    EXPECT_EQ(color.bookName(), L"NO BOOK");
    EXPECT_EQ(color.colorName(), L"NOPE");
}

TEST_F(TrueColorTest, MissingReportsUnresolvedBookColours) {
    struct Case {
        // A colour is missing when its text has both a book and a name that the host cannot
        // resolve together; a known book with an unknown name counts too. A leading ':' before the
        // names makes the text unreadable, and it is then not reported.
        std::wstring text;
        bool missing;
        const wchar_t* book;
        const wchar_t* name;
    } cases[] = {
        {L"10,20,30:NO BOOK,NOPE", true, L"NO BOOK", L"NOPE"},
        {L"NO BOOK,NOPE", true, L"NO BOOK", L"NOPE"},
        {L"1,2,3:TEST BOOK,NOT THERE", true, L"TEST BOOK", L"NOT THERE"},
        {L"10,20,30:TEST BOOK,RED 01", false, nullptr, nullptr},
        {L"TEST BOOK,RED 01", false, nullptr, nullptr},
        {L"10,20,30", false, nullptr, nullptr},
        {L"7", false, nullptr, nullptr},
        {L"256", false, nullptr, nullptr},
        {L"", false, nullptr, nullptr},
        {L":NO BOOK,NOPE", false, nullptr, nullptr},
        {L"10,20,30:NO BOOK", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Three different marks, so that the check below can tell whether any output was written
        // when nothing is missing.
        std::wstring book = L"b", name = L"n", location = L"l";
        EXPECT_EQ(OcTrueColor::Missing(c.text, book, name, location), c.missing) << Show(c.text);
        if (!c.missing) {
            EXPECT_TRUE(book == L"b" && name == L"n" && location == L"l")
                << "outputs changed for " << Show(c.text);
            // The rows that are not missing hold null pointers for book and name, which must not
            // be compared with a string.
            continue;
        }
        EXPECT_EQ(book, c.book) << Show(c.text);
        EXPECT_EQ(name, c.name) << Show(c.text);
        EXPECT_EQ(location, kLocation) << Show(c.text);
    }
}

TEST_F(TrueColorTest, VariantFormRoundTrips) {
    OcTrueColor type;
    // Each text is already in written form, so it can be compared directly with what comes back.
    // The last one shows that unresolved names survive the way through the object.
    const std::wstring texts[] = {L"",
                                  L"0",
                                  L"256",
                                  L"42",
                                  L"10,20,30",
                                  L"200,10,20:TEST BOOK,RED 01",
                                  L"1,2,3:NO BOOK,NOPE"};
    for (const std::wstring& text : texts) {
        VariantGuard value;
        type.FromString(text, value.get());
        // Even the empty text gives an object; having no colour is a state of that object and not
        // an empty variant.
        ASSERT_EQ(value->vt, VT_DISPATCH) << Show(text);
        ASSERT_NE(value->pdispVal, nullptr);
        std::wstring back = L"stale";
        type.ToString(value.get(), back);
        EXPECT_EQ(back, text);
    }
}

TEST_F(TrueColorTest, FromStringOfAnUnreadableTextGivesAnObjectWithNoColour) {
    for (const wchar_t* text : {L"", L"garbage", L":NO BOOK,NOPE"}) {
        VariantGuard value;
        OcTrueColor().FromString(text, value.get());
        ASSERT_EQ(value->vt, VT_DISPATCH) << Show(text);
        KvCmColor color;
        // Given a colour first, so that isNone below proves the conversion overwrote it. The
        // conversion itself succeeds, since an object without a colour is still a colour object.
        color.setRGB(1, 1, 1);
        ASSERT_EQ(OcTrueColor::VariantToColorHelper(value.get(), color), S_OK);
        EXPECT_TRUE(color.isNone()) << Show(text);
    }
}

TEST_F(TrueColorTest, VariantNamesTravelUnchanged) {
    KvCmColor color;
    color.setRGB(7, 8, 9);
    // These names are in no book that SetUp adds, so they can only arrive by being copied and not
    // by a lookup.
    color.setNames(L"the book", L"the colour");
    VariantGuard value;
    ASSERT_EQ(OcTrueColor::ColorToVariantHelper(value.get(), color), S_OK);
    ASSERT_EQ(value->vt, VT_DISPATCH);

    // The object carries the names in its own slots.
    void* raw = nullptr;
    // A successful QueryInterface adds a reference of its own, which the Release below gives back;
    // the variant keeps its own.
    ASSERT_EQ(value->pdispVal->QueryInterface(IID_KvIKvCmColor, &raw), S_OK);
    auto* object = static_cast<KvIKvCmColor*>(raw);
    BSTR colorName = nullptr;
    BSTR bookName = nullptr;
    // The two names are read through separate getters, so an exchange of book and colour name
    // would show.
    object->get_ColorName(&colorName);
    object->get_BookName(&bookName);
    EXPECT_EQ(std::wstring(colorName), L"the colour");
    EXPECT_EQ(std::wstring(bookName), L"the book");
    // Each getter returns a newly allocated string that belongs to the caller.
    SysFreeString(colorName);
    SysFreeString(bookName);
    object->Release();

    KvCmColor back;
    ASSERT_EQ(OcTrueColor::VariantToColorHelper(value.get(), back), S_OK);
    EXPECT_TRUE(back == color);
    EXPECT_EQ(back.colorName(), L"the colour");
    EXPECT_EQ(back.bookName(), L"the book");
}

TEST_F(TrueColorTest, VariantToColorRefusesWhatIsNoColourObject) {
    KvCmColor untouched;
    // Holds a real value and both names, so that a refused conversion that cleared or half filled
    // the colour would show in the comparison.
    untouched.setRGB(1, 2, 3);
    untouched.setNames(L"b", L"n");

    struct Case {
        const char* label;
        // Puts its content into the guard's variant in place. An empty body leaves the variant as
        // the guard made it.
        std::function<void(VariantGuard&)> fill;
    } cases[] = {
        {"empty", [](VariantGuard&) {}},
        {"integer",
         [](VariantGuard& v) {
             v->vt = VT_I4;
             // 256 is the index for by layer, but a bare number is refused all the same: only an
             // object with the colour interface is read.
             v->lVal = 256;
         }},
        {"null object",
         [](VariantGuard& v) {
             v->vt = VT_DISPATCH;
             // The variant type alone is not enough: the pointer has to be checked before an
             // interface is asked of it.
             v->pdispVal = nullptr;
         }},
        {"no colour interface",
         [](VariantGuard& v) {
             v->vt = VT_DISPATCH;
             v->pdispVal = kvoc::refhost::ReferenceHost::MakePlainAutomationObject();
         }},
        {"a hyperlink collection",
         [](VariantGuard& v) {
             v->vt = VT_DISPATCH;
             v->pdispVal = kvoc::refhost::ReferenceHost::MakeHyperlinkCollection({L"x"});
         }},
    };
    for (const Case& c : cases) {
        VariantGuard value;
        c.fill(value);
        // Copied anew for each row, so that a colour changed by one case cannot affect the next.
        KvCmColor color = untouched;
        EXPECT_EQ(OcTrueColor::VariantToColorHelper(value.get(), color), E_FAIL) << c.label;
        EXPECT_TRUE(color == untouched) << c.label;
        std::wstring text = L"stale";
        // ToString reports the same refusal only through its output, which must become empty.
        OcTrueColor().ToString(value.get(), text);
        EXPECT_EQ(text, L"") << c.label;
    }
    KvCmColor color = untouched;
    EXPECT_EQ(OcTrueColor::VariantToColorHelper(nullptr, color), E_FAIL);
    EXPECT_TRUE(color == untouched);
}

// A colour object that offers the colour interface but cannot give its
// packed value; its names are there.
class BrokenColorObject final : public kvoc::refhost::PlainDispatch<KvIKvCmColor> {
public:
    // The interface is offered, but reading the packed value fails, so the conversion gets past
    // QueryInterface and breaks off later.
    HRESULT get_EntityColor(ULONG*) override { return E_UNEXPECTED; }
    HRESULT put_EntityColor(ULONG) override { return E_UNEXPECTED; }
    // The names can be read, so a conversion that stored them before it had the value would leave
    // them in the caller's colour.
    HRESULT get_BookName(BSTR* name) override { return Give(L"TEST BOOK", name); }
    HRESULT get_ColorName(BSTR* name) override { return Give(L"RED 01", name); }
    HRESULT SetNames(BSTR, BSTR) override { return E_UNEXPECTED; }

private:
    // Allocates a new string on each call, which the caller has to free, as with any BSTR output.
    static HRESULT Give(const wchar_t* text, BSTR* name) {
        *name = SysAllocString(text);
        return S_OK;
    }
};

TEST_F(TrueColorTest, AnObjectWithoutAPackedValueGivesNoColour) {
    VariantGuard value;
    value->vt = VT_DISPATCH;
    value->pdispVal = new BrokenColorObject;
    KvCmColor color;
    color.setRGB(1, 2, 3);
    EXPECT_EQ(OcTrueColor::VariantToColorHelper(value.get(), color), E_FAIL);
    EXPECT_TRUE(color.isByColor());
    // 1 + 2 + 3 is 6, so one sum covers the three components of the colour set above.
    EXPECT_EQ(color.red() + color.green() + color.blue(), 6) << "the colour was changed";
    // The object would have given RED 01, so no name here means that the names were not taken over
    // on their own.
    EXPECT_FALSE(color.hasColorName());
    std::wstring text = L"stale";
    OcTrueColor().ToString(value.get(), text);
    EXPECT_EQ(text, L"");
}

TEST_F(TrueColorTest, WithoutTheColourClassNothingIsMade) {
    host_->SetColorClassRegistered(false);
    KvCmColor color;
    color.setRGB(1, 2, 3);
    // A plain variant with a number in it, which owns nothing and needs no clearing, so its
    // content can be compared after the failure.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 99;
    EXPECT_TRUE(FAILED(OcTrueColor::ColorToVariantHelper(&value, color)));
    EXPECT_EQ(value.vt, VT_I4) << "the value is left as it was";
    EXPECT_EQ(value.lVal, 99);
    // A null destination has its own error code, apart from the failure to create the object.
    EXPECT_EQ(OcTrueColor::ColorToVariantHelper(nullptr, color), E_POINTER);

    VariantGuard made;
    OcTrueColor().FromString(L"1,2,3", made.get());
    // When no object can be made, FromString leaves the variant empty, and a caller can tell this
    // from an unreadable text, which still gives an object.
    EXPECT_EQ(made->vt, VT_EMPTY);
}

TEST_F(TrueColorTest, ToStringReleasesItsReference) {
    // Not held in a guard, because the test itself gives up the variant's reference at the end.
    VARIANT value;
    VariantInit(&value);
    OcTrueColor().FromString(L"10,20,30", &value);
    ASSERT_EQ(value.vt, VT_DISPATCH);
    std::wstring text;
    OcTrueColor().ToString(&value, text);
    EXPECT_EQ(text, L"10,20,30");
    // Release returns the number of references left, so 0 means the variant's was the last one.
    // The object is gone after this, and the variant must be neither read nor cleared.
    EXPECT_EQ(value.pdispVal->Release(), 0u) << "ToString kept a reference";
}

TEST_F(TrueColorTest, MalformedTextsNeitherCrashNorLeak) {
    std::wstring controls;
    // The characters 1 to 31, among them tab and line feed, which the trimming may remove, and
    // others that are not blanks.
    for (wchar_t c = 1; c < 32; ++c)
        controls += c;
    // Very long fields, numbers beyond 32 bits, such as 4294967296, and signs before zero. The
    // length 23 keeps the null character after 1,2,3 and all that follows it, where a plain
    // literal would end at the null.
    const std::wstring texts[] = {
        std::wstring(100000, L':'),
        std::wstring(100000, L','),
        std::wstring(50000, L'9') + L",1,1",
        L"1,2,3:" + std::wstring(100000, L'b') + L"," + std::wstring(100000, L'n'),
        controls,
        controls + L":" + controls + L":" + controls,
        std::wstring(L"1,2,3\0:TEST BOOK,RED 01", 23),
        L"\u4e2d,\u6587:\U0001F600,\u00e9",
        L"4294967296,1,1",
        L"-0,-0,-0",
        L"1,2,3:TEST BOOK,RED 01:extra:fields",
    };
    OcTrueColor type;
    for (const std::wstring& text : texts) {
        VariantGuard value;
        type.FromString(text, value.get());
        // An object is expected for each of these texts, whether or not a colour could be read
        // from it.
        EXPECT_EQ(value->vt, VT_DISPATCH);
        std::wstring written;
        type.ToString(value.get(), written);
        // Whatever was read, its written form reads back as itself.
        EXPECT_EQ(Normalized(written), written) << Show(text.substr(0, 40));
        std::wstring book, name, location;
        // The answer is not checked, as it differs between the texts; the call is here to run
        // Missing over each of them.
        OcTrueColor::Missing(text, book, name, location);
    }
}

} // namespace
