/*
 * Checks storage hints from attribute lookup and name lists through records and collections to the
 * exported functions that create and delete them. A record takes over one reference to its element
 * when constructed, which is why elements are passed in with Detach. Hints made from text carry a
 * hintAsBSTR attribute holding the Yes text in force; the exported add function refuses such hints
 * and leaves them with the caller. Searches in a collection match category first and then
 * beneficiary names, both ignoring case.
 */
#include "records/storage_hint.h"

#include "exports/storage_hint_exports.h"
#include "host/resource_strings.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kvoc::XmlElement;
using kvoc::XmlPtr;

// Parses into a new document per call and returns one counted reference, which the tests either
// keep or hand to a record with Detach.
XmlPtr<XmlElement> ParseElement(std::wstring_view text) {
    XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    EXPECT_EQ(document->LoadXml(text), S_OK) << document->ParseError().reason;
    return document->DocumentElement();
}

// Copies the list into a standard vector so that whole lists can be compared in one expectation.
std::vector<std::wstring> Names(const CStringArray& list) {
    return std::vector<std::wstring>(list.begin(), list.end());
}

// A BSTR freed when it goes out of scope.
struct Bstr {
    BSTR value;
    // Allocating by length keeps NUL characters inside the text, which the test for embedded NULs
    // relies on.
    explicit Bstr(std::wstring_view text)
        : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(value); }
    // A copied wrapper would free the same string twice.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

TEST(StorageHintTest, GetHintAttributeTriesTheNameThenTheKocName) {
    XmlPtr<XmlElement> hint =
        ParseElement(L"<h a=\"1\" koc:a=\"2\" koc:b=\"3\" c=\"\" koc:c=\"4\" koc:d=\"\"/>");
    // The attribute c shows that presence decides, not content: it exists but is empty, so the
    // lookup fails and the 4 under koc:c is not used. For b there is no plain attribute, so koc:b
    // supplies 3.
    struct Case {
        const wchar_t* name;
        std::optional<std::wstring> value;
    } const cases[] = {
        {L"a", L"1"},         // the exact name wins
        {L"b", L"3"},         // then the koc: name
        {L"c", std::nullopt}, // an empty value fails; no second try
        {L"d", std::nullopt}, // empty under koc: too
        {L"e", std::nullopt}, // neither exists
        {L"koc:b", L"3"},     // a qualified name is looked up as it stands
        {L"A", std::nullopt}, // exact comparison
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvoc::GetHintAttribute(hint.get(), c.name), c.value) << c.name;
    // A null element is allowed and gives no value.
    EXPECT_FALSE(kvoc::GetHintAttribute(nullptr, L"a"));
}

TEST(StorageHintTest, ParseListCutsAtCommasAndTrims) {
    // A text with n commas gives n + 1 names, empty ones included: "Size,Weight," has two commas
    // and gives Size, Weight and an empty name. The wholly empty text is the exception with no
    // names, whereas a single blank gives one empty name.
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> names;
    } const cases[] = {
        {L"", {}},
        {L"Size", {L"Size"}},
        {L"  Size \t", {L"Size"}},
        {L" ", {L""}},
        {L"Size, Weight ,Colour", {L"Size", L"Weight", L"Colour"}},
        {L"  Size ,\tWeight,  Colour  ", {L"Size", L"Weight", L"Colour"}},
        {L"Size,Weight,", {L"Size", L"Weight", L""}},
        {L",Size", {L"", L"Size"}},
        {L",", {L"", L""}},
        {L"a,,b", {L"a", L"", L"b"}},
    };
    for (const Case& c : cases) {
        XMLStorageHintBeneficiaries list(c.text);
        EXPECT_EQ(Names(list), c.names) << c.text;
        // An empty text also counts as parsed, so this flag says that a text was given, not that
        // names were found.
        EXPECT_TRUE(list.IsParsed()) << c.text;
        // The original text is kept untrimmed beside the trimmed names.
        EXPECT_EQ(list.Text(), c.text);
    }
    XMLStorageHintBeneficiaries empty;
    EXPECT_FALSE(empty.IsParsed());
    // Setting the text is enough to fill the list; no separate parse call is made.
    empty.SetText(L"x, y");
    EXPECT_EQ(Names(empty), (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(StorageHintTest, ARecordReadsItsMarkersWhenMade) {
    // The two flags and the name come from the element's attributes. The list passed to the
    // constructor has no say in them: the third case gets "A, B" as well and still reports no
    // beneficiaries.
    struct Case {
        const wchar_t* element;
        bool hasBeneficiaries;
        bool textForm;
        const wchar_t* name;
    } const cases[] = {
        {L"<h beneficiaries=\"A,B\" name=\"N\" hintAsBSTR=\"Yes\"/>", true, true, L"N"},
        {L"<h koc:beneficiaries=\"A\" koc:name=\"K\"/>", true, false, L"K"},
        {L"<h hintAsBSTR=\"yes\"/>", false, false, L""}, // the Yes text exactly
        {L"<h hintAsBSTR=\"Yes \"/>", false, false, L""},
        {L"<h beneficiaries=\"\" name=\"\"/>", false, false, L""},
    };
    for (const Case& c : cases) {
        // Detach gives up the pointer's reference without releasing it, and the record becomes its
        // owner.
        XMLStorageHint hint(ParseElement(c.element).Detach(), L"General", L"A, B");
        EXPECT_EQ(hint.HasBeneficiaries(), c.hasBeneficiaries) << c.element;
        EXPECT_EQ(hint.IsTextForm(), c.textForm) << c.element;
        EXPECT_EQ(hint.Name(), c.name) << c.element;
        EXPECT_EQ(hint.Category(), L"General");
        // The names come from the constructor argument, not from the attribute, so A and B are
        // expected even where the element lists only A or nothing.
        EXPECT_EQ(Names(hint.Beneficiaries()), (std::vector<std::wstring>{L"A", L"B"}));
        EXPECT_TRUE(hint.Element());
    }
    // A record without an element is valid and reports its markers as unset.
    XMLStorageHint none(nullptr, L"", L"");
    EXPECT_FALSE(none.Element());
    EXPECT_FALSE(none.HasBeneficiaries());
    EXPECT_FALSE(none.IsTextForm());
}

TEST(StorageHintTest, ARecordKeepsItsElementAlive) {
    XmlElement* raw = ParseElement(L"<h name=\"kept\"/>").Detach();
    auto hint = std::make_unique<XMLStorageHint>(raw, L"General", L"A");
    // The record holds the very element it was given, unlike an XMLAppData item, which clones its
    // node.
    EXPECT_EQ(hint->Element(), raw);
    EXPECT_EQ(hint->Element()->Xml(), L"<h name=\"kept\"/>");
    hint.reset(); // releases the only reference: clean under the leak checker
}

TEST(StorageHintTest, MovedToItsOwnDocumentARecordKeepsItsMarkersAndNothingOfTheSource) {
    XmlPtr<kvoc::XmlDocument> source = kvoc::XmlDocument::Create();
    ASSERT_EQ(source->LoadXml(L"<koc:StorageHints xmlns:koc=\"urn:k\"><Hint name=\"N\" "
                              L"koc:beneficiaries=\"A\"><koc:part/></Hint></koc:StorageHints>"),
              S_OK);
    XmlPtr<kvoc::XmlNode> element = source->DocumentElement()->ChildNodes().at(0);
    // Building a second pointer adds a reference, and Detach hands that one to the record. The
    // variable element keeps its own, so both may release theirs.
    XMLStorageHint hint(XmlPtr<XmlElement>(element->AsElement()).Detach(), L"General", L"A");
    // Taken before the move so that the result can be compared after the source is gone. It
    // already shows the koc declaration, which stands on the parent in the source text.
    const std::wstring xml = element->Xml();
    ASSERT_TRUE(hint.MoveToOwnDocument());
    // The move puts a new element in place of the old one, so a pointer obtained from Element()
    // beforehand no longer refers to the record's element.
    EXPECT_NE(hint.Element(), element.get());
    EXPECT_NE(hint.Element()->OwnerDocument(), source.get());
    // With both source references dropped, the checks below read only what the record itself
    // holds.
    element.reset();
    source.reset();
    EXPECT_EQ(hint.Element()->Xml(), xml);
    EXPECT_EQ(xml,
              L"<Hint xmlns:koc=\"urn:k\" name=\"N\" koc:beneficiaries=\"A\"><koc:part/></Hint>");
    EXPECT_TRUE(hint.HasBeneficiaries());
    EXPECT_EQ(hint.Name(), L"N");
    EXPECT_EQ(Names(hint.Beneficiaries()), (std::vector<std::wstring>{L"A"}));
    XMLStorageHint none(nullptr, L"", L"");
    // Having no element to move counts as success.
    EXPECT_TRUE(none.MoveToOwnDocument());
    EXPECT_FALSE(none.Element());
}

class FindHintNodeTest : public ::testing::Test {
protected:
    // Adds a hint serving the names, answering its element.
    XmlElement* Add(const wchar_t* category, const wchar_t* beneficiaries) {
        // The new hint is handed to the collection, and the element returned is a plain pointer
        // that the tests compare by address without owning it.
        auto* hint = new XMLStorageHint(ParseElement(L"<h/>").Detach(), category, beneficiaries);
        const INT_PTR before = hints_.GetSize();
        EXPECT_EQ(hints_.AddHint(hint), before); // the number of hints before it
        return hint->Element();
    }
    XMLStorageHintCollection hints_;
};

TEST_F(FindHintNodeTest, TakesTheNamesInOrderThenTheHints) {
    XmlElement* servesB = Add(L"General", L"B");
    XmlElement* servesA = Add(L"General", L"Other, A");
    XmlElement* elsewhere = Add(L"Dimensions", L"C");
    XmlElement* uncategorised = Add(L"", L"D");
    // Four hints precede this slot, so it has index 4, which the last check reads back as null.
    hints_.Add(nullptr); // an empty slot is skipped

    // The outer loop runs over the wanted names. For "A, B" the name A is tried against the hints
    // first and matches slot 1, although slot 0 serves B; "B, A" gives slot 0. The text " , ,b"
    // yields two empty names that are passed over before b matches.
    struct Case {
        const wchar_t* category;
        const wchar_t* names;
        XmlElement* found;
    } const cases[] = {
        {L"General", L"A, B", servesA}, // the first name first, whatever the hints' order
        {L"General", L"B, A", servesB},
        {L"GENERAL", L"a", servesA},     // both compared ignoring
                                         // case
        {L"general", L" , ,b", servesB}, // empty names skipped
        {L"General", L"C", nullptr},     // C is served in another category
        {L"dimensions", L"c", elsewhere},
        {L"", L"D", nullptr}, // an empty category finds nothing
        {L"General", L"D", nullptr},
        {L"General", L"", nullptr},
        {L"Unknown", L"A", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hints_.FindHintNode(c.category, c.names), c.found)
            << c.category << " / " << c.names;
    // The hint for D does exist, so the two failed searches for D come from its empty category and
    // not from a missing hint.
    EXPECT_TRUE(uncategorised);
    EXPECT_EQ(hints_.GetHint(4), nullptr);
}

TEST(StorageHintExportsTest, Bstr2DomNodeParsesTextFormHints) {
    // The marker is appended after the attributes already present, and a leading XML declaration
    // does not show up, since the result is the root element. Unclosed, empty or plain text and a
    // second root give no hint.
    struct Case {
        const wchar_t* text;
        const wchar_t* xml; // nullptr: no hint
    } const cases[] = {
        {L"<Hint a='1'/>", L"<Hint a=\"1\" hintAsBSTR=\"Yes\"/>"},
        {L"<?xml version=\"1.0\"?><h><part/></h>", L"<h hintAsBSTR=\"Yes\"><part/></h>"},
        {L"<Hint>", nullptr},
        {L"", nullptr},
        {L"not xml", nullptr},
        {L"<a/><b/>", nullptr},
    };
    for (const Case& c : cases) {
        Bstr text(c.text);
        // The export returns a reference that the caller owns; Adopt takes it over without adding
        // another.
        XmlPtr<XmlElement> hint = XmlPtr<XmlElement>::Adopt(kvocBSTR2DOMNODE(text.value));
        if (!c.xml) {
            EXPECT_FALSE(hint) << c.text;
            continue;
        }
        ASSERT_TRUE(hint) << c.text;
        EXPECT_EQ(hint->Xml(), c.xml);
        // The record gets a reference of its own through a temporary copy, so hint stays valid
        // beside it.
        XMLStorageHint record(XmlPtr<XmlElement>(hint).Detach(), L"", L"");
        EXPECT_TRUE(record.IsTextForm()) << c.text;
    }
    // A null string is refused like an unreadable one.
    EXPECT_EQ(kvocBSTR2DOMNODE(nullptr), nullptr);
}

// Everything after a NUL would be silently dropped: such a text is no hint.
TEST(StorageHintExportsTest, Bstr2DomNodeRefusesANulCharacter) {
    // The lengths are explicit because a view built from the bare literal would end at the NUL.
    // The first text is a complete element up to that point, so it would parse if the rest were
    // ignored.
    for (std::wstring_view text :
         {std::wstring_view(L"<Hint/>\n\0<junk", 14), std::wstring_view(L"<Hint>\0</Hint>", 14)}) {
        Bstr bstr(text);
        EXPECT_EQ(kvocBSTR2DOMNODE(bstr.value), nullptr) << text.size();
    }
}

TEST(StorageHintTest, TheHintOfAHostClassName) {
    // The name goes into a double-quoted attribute as it stands. An apostrophe is legal there,
    // while a double quote, a less-than sign or an ampersand breaks the XML, so no hint is made.
    struct Case {
        const wchar_t* className;
        bool made;
    } const cases[] = {
        {L"KvDbBlockReference", true}, {L"", true}, // an empty name stays empty
        {L"Kv'Quote", true},           {L"Kv\"Quote", false},
        {L"Kv<Less", false},           {L"Kv&Amp", false},
    };
    for (const Case& c : cases) {
        // The text is built even for names that make it unparsable; only the parsing step below
        // tells them apart.
        EXPECT_EQ(kvoc::StorageHintTextFromClassName(c.className),
                  std::wstring(L"<Hint className=\"") + c.className + L"\"/>");
        XmlPtr<XmlElement> hint = kvoc::StorageHintFromClassName(c.className);
        ASSERT_EQ(static_cast<bool>(hint), c.made) << c.className;
        if (!hint)
            continue;
        EXPECT_EQ(hint->Name(), L"Hint");
        EXPECT_EQ(hint->GetAttribute(L"className"), c.className);
        EXPECT_EQ(hint->GetAttribute(L"hintAsBSTR"), L"Yes");
    }
}

TEST(StorageHintExportsTest, CollectionsTakeOnlyHintsNotInTextForm) {
    XMLStorageHintCollection* collection = kvocNewXMLStorageHintCollection();
    ASSERT_TRUE(collection);
    // Without an element the export makes no record, although the constructor itself accepts null.
    EXPECT_EQ(kvocNewXMLStorageHint(nullptr), nullptr);

    XMLStorageHint* element = kvocNewXMLStorageHint(ParseElement(L"<h name=\"n\"/>").Detach());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->Category(), L"");
    EXPECT_EQ(element->Beneficiaries().GetSize(), 0);

    Bstr text(L"<h/>");
    // The reference returned by the parsing export passes straight to the new record.
    XMLStorageHint* textForm = kvocNewXMLStorageHint(kvocBSTR2DOMNODE(text.value));
    ASSERT_TRUE(textForm && textForm->IsTextForm());

    // The accepted case comes last. Its index 0 shows that the refused calls before it stored
    // nothing.
    struct Case {
        const char* what;
        XMLStorageHintCollection* collection;
        XMLStorageHint* hint;
        INT_PTR index;
    } const cases[] = {
        {"no collection", nullptr, element, -1},
        {"no hint", collection, nullptr, -1},
        {"text form", collection, textForm, -1},
        {"element", collection, element, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvocAddToStorageHintCollection(c.collection, c.hint), c.index) << c.what;
    EXPECT_EQ(collection->GetSize(), 1);
    EXPECT_EQ(collection->GetHint(0), element);
    // An empty category is never found.
    EXPECT_EQ(collection->FindHintNode(L"General", L"n"), nullptr);

    delete textForm; // still the caller's
    // The accepted hint is not deleted separately, because it went to the collection.
    kvocDeleteXMLStorageHintCollection(collection);
    kvocDeleteXMLStorageHintCollection(nullptr);
}

// A hint the collection refuses stays the caller's, who deletes it through
// the exports: the hint's reference to its element goes with it.
TEST(StorageHintExportsTest, ARefusedHintIsDeletedThroughTheExports) {
    Bstr text(L"<h/>");
    XmlElement* element = kvocBSTR2DOMNODE(text.value);
    ASSERT_TRUE(element);
    // The parsing export gives the first reference and this pointer the second. The record takes
    // over the first, so deleting the record leaves one, and the AddRef below then returns 2.
    const XmlPtr<XmlElement> kept(element); // a second reference, to watch the count
    XMLStorageHint* hint = kvocNewXMLStorageHint(element);
    ASSERT_TRUE(hint);
    XMLStorageHintCollection* collection = kvocNewXMLStorageHintCollection();
    ASSERT_EQ(kvocAddToStorageHintCollection(collection, hint), -1);

    kvocDeleteXMLStorageHint(hint);
    EXPECT_EQ(element->AddRef(), 2u); // ours and the one just taken: the hint's is gone
    // Takes back the extra reference from the check, leaving the last one to kept.
    element->Release();
    kvocDeleteXMLStorageHint(nullptr);
    kvocDeleteXMLStorageHintCollection(collection);
}

// The text form is marked with the Yes text in force, and only that text
// marks it.
TEST(StorageHintTest, TheMarkerIsTheLocalizedYesText) {
    kvoc::refhost::ScopedReferenceHost host;
    // The row supplies the module and id under which the host looks up the Yes text, so the test
    // need not know them.
    for (const kvoc::ResourceStringRow& row : kvoc::ResourceStringTable())
        if (row.entry == kvoc::ResourceEntry::kYes)
            host->SetResourceString(row.module, row.id, L"Ja");
    // Loading has to follow the replacement in the host, and the hint has to be made after
    // loading, or the marker would still be the old text.
    kvoc::LoadResourceStrings();

    XmlPtr<XmlElement> hint = kvoc::StorageHintFromText(L"<h/>");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->GetAttribute(L"hintAsBSTR"), L"Ja");
    XMLStorageHint marked(hint.Detach(), L"", L"");
    EXPECT_TRUE(marked.IsTextForm());
    XMLStorageHint english(ParseElement(L"<h hintAsBSTR=\"Yes\"/>").Detach(), L"", L"");
    EXPECT_FALSE(english.IsTextForm());

    // Puts the strings back, as other tests here expect the marker Yes.
    kvoc::ResetResourceStrings();
}

} // namespace
