/*
 * Checks that named items hold private copies of XML nodes, and that a collection of such items
 * can be searched, copied and compared. An item clones the node it is given, and copying a
 * collection clones again, so the copies must stay intact after the source document is gone.
 * Results are mostly compared as serialized XML, which makes attribute order and namespace
 * declarations part of what is expected. Lookup by name and element comparison ignore case, while
 * text comparison does not.
 */
#include "records/app_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kvoc::XmlElement;
using kvoc::XmlNode;
using kvoc::XmlPtr;

// The only local reference to the document is dropped on return, so callers depend on the element
// staying usable without it. A parse failure is reported through EXPECT and does not stop the
// helper.
XmlPtr<XmlElement> ParseElement(std::wstring_view text) {
    XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    EXPECT_EQ(document->LoadXml(text), S_OK) << document->ParseError().reason;
    return document->DocumentElement();
}

TEST(AppDataTest, AnItemHoldsADeepCopyOfItsNode) {
    XmlPtr<XmlElement> source = ParseElement(L"<Pump vendor=\"acme\"><rating>5</rating></Pump>");
    XMLAppData item(L"Pump", source.get());
    EXPECT_EQ(item.Name(), L"Pump");
    ASSERT_TRUE(item.Node());
    EXPECT_NE(item.Node(), source.get());
    EXPECT_EQ(item.Node()->Xml(), source->Xml());

    // Changing either leaves the other as it was.
    source->SetAttribute(L"vendor", L"other");
    // Setting the text replaces the rating child, which is why the expected copy has no rating
    // element while the source still has one.
    item.Node()->AsElement()->SetTextContent(L"changed");
    EXPECT_EQ(item.Node()->Xml(), L"<Pump vendor=\"acme\">changed</Pump>");
    EXPECT_EQ(source->Xml(), L"<Pump vendor=\"other\"><rating>5</rating></Pump>");

    // A null node is accepted and gives an item with a name but no node; copying a collection that
    // holds such an item fails further down.
    XMLAppData empty(L"Nothing", nullptr);
    EXPECT_FALSE(empty.Node());
}

TEST(AppDataTest, AnItemOutlivesTheDocumentItWasCopiedFrom) {
    std::unique_ptr<XMLAppData> item;
    {
        XmlPtr<XmlElement> source = ParseElement(L"<root><Data x=\"1\"/></root>");
        // The source element goes out of scope at the end of this block, so the item's own copy is
        // what gets serialized below.
        item = std::make_unique<XMLAppData>(L"Data", source->ChildNodes().at(0).get());
    }
    EXPECT_EQ(item->Node()->Xml(), L"<Data x=\"1\"/>");
}

TEST(AppDataTest, AnItemsCopyLivesInADocumentOfItsOwnWithTheNamespacesItUses) {
    XmlPtr<kvoc::XmlDocument> source = kvoc::XmlDocument::Create();
    // The prefix x is declared on AppData, not on x:Pump, so a copy of the inner element has to
    // bring the declaration along to be complete by itself.
    ASSERT_EQ(source->LoadXml(L"<AppData xmlns:x=\"urn:x\"><x:Pump x:v=\"1\"><x:rating/></x:Pump>"
                              L"</AppData>"),
              S_OK);
    XmlPtr<XmlNode> node = source->DocumentElement()->ChildNodes().at(0);
    XMLAppData item(L"x:Pump", node.get());
    ASSERT_TRUE(item.Node());
    EXPECT_NE(item.Node()->OwnerDocument(), source.get());
    XMLAppDataCollection items;
    // The item name differs from the node name x:Pump; the comparison at the end looks at the
    // nodes and not at the item names.
    items.Add(new XMLAppData(L"other", node.get()));
    XMLAppDataCollection* copy = nullptr;
    ASSERT_TRUE(items.DeepCopy(&copy));
    const std::unique_ptr<XMLAppDataCollection> owned(copy);
    EXPECT_NE(copy->GetItem(0)->Node()->OwnerDocument(), items.GetItem(0)->Node()->OwnerDocument());
    // Both references go before the XML is compared; otherwise a copy still leaning on the source
    // could pass.
    node.reset();
    source.reset();
    const wchar_t* xml = L"<x:Pump xmlns:x=\"urn:x\" x:v=\"1\"><x:rating/></x:Pump>";
    EXPECT_EQ(item.Node()->Xml(), xml);
    EXPECT_EQ(copy->GetItem(0)->Node()->Xml(), xml);
    EXPECT_TRUE(kvoc::IsEquivalentAppDataNode(item.Node(), copy->GetItem(0)->Node()));
}

class AppDataCollectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = ParseElement(L"<AppData><Alpha n=\"1\"/><beta/><ALPHA n=\"2\"/></AppData>");
        for (const XmlPtr<XmlNode>& child : root_->ChildNodes())
            items_.Add(new XMLAppData(child->Name(), child.get()));
        // The insertion moves beta from 1 to 2 and ALPHA from 2 to 3, so the indexes expected by
        // the tests count the empty slot.
        items_.InsertAt(1, nullptr); // an empty slot: Alpha, -, beta, ALPHA
    }
    XmlPtr<XmlElement> root_;
    XMLAppDataCollection items_;
};

TEST_F(AppDataCollectionTest, FindsTheFirstItemOfANameIgnoringCase) {
    // Position decides, not spelling: ALPHA matches slot 3 exactly, yet slot 0 is expected because
    // Alpha comes first.
    struct Case {
        const wchar_t* name;
        INT_PTR index; // -1: none
    } const cases[] = {
        {L"alpha", 0}, {L"ALPHA", 0}, {L"Beta", 2}, {L"gamma", -1}, {L"", -1},
    };
    for (const Case& c : cases) {
        // 99 is no valid slot here, so finding it unchanged shows that a failed search does not
        // write the index.
        INT_PTR index = 99;
        XMLAppData* found = items_.FindAppData(c.name, &index);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr) << c.name;
            EXPECT_EQ(index, 99) << c.name;
            EXPECT_EQ(items_.GetAppDataNode(c.name), nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(found, items_.GetItem(c.index)) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(items_.GetAppDataNode(c.name), found->Node()) << c.name;
        EXPECT_EQ(items_.FindAppData(c.name), found) << c.name; // no index place
    }
    EXPECT_EQ(items_.GetAppDataNode(L"alpha")->Xml(), L"<Alpha n=\"1\"/>");
}

TEST_F(AppDataCollectionTest, DeepCopyFailsOnAnEmptySlotOrAnItemWithoutNode) {
    XMLAppDataCollection* copy = nullptr;
    EXPECT_FALSE(items_.DeepCopy(&copy)); // the empty slot
    EXPECT_EQ(copy, nullptr);

    // Without the empty slot the remaining three items have nodes, and the same call succeeds.
    items_.RemoveAt(1);
    ASSERT_TRUE(items_.DeepCopy(&copy));
    std::unique_ptr<XMLAppDataCollection> owned(copy);
    ASSERT_EQ(copy->GetSize(), 3);
    for (INT_PTR i = 0; i < copy->GetSize(); ++i) {
        EXPECT_EQ(copy->GetItem(i)->Name(), items_.GetItem(i)->Name());
        EXPECT_NE(copy->GetItem(i)->Node(), items_.GetItem(i)->Node());
        EXPECT_EQ(copy->GetItem(i)->Node()->Xml(), items_.GetItem(i)->Node()->Xml());
    }
    copy->GetItem(0)->Node()->AsElement()->SetAttribute(L"n", L"changed");
    EXPECT_EQ(items_.GetItem(0)->Node()->Xml(), L"<Alpha n=\"1\"/>");

    // The item without a node comes last, behind three that can be copied, so a partial result
    // must not be handed out. The non-null sentinel shows that the output pointer is left alone,
    // which a null start value could not tell from being cleared.
    items_.Add(new XMLAppData(L"NoNode", nullptr));
    XMLAppDataCollection sentinel;
    XMLAppDataCollection* untouched = &sentinel;
    EXPECT_FALSE(items_.DeepCopy(&untouched));
    EXPECT_EQ(untouched, &sentinel);
}

TEST(AppDataTest, EquivalentNodesShareNameAndValue) {
    XmlPtr<XmlElement> nodes = ParseElement(
        L"<r><Data a=\"1\"><x/></Data><DATA b=\"2\"/><Other/>"
        L"<t>Same</t><t>Same</t><t>same</t><t><!--Same--></t><t><![CDATA[Same]]></t></r>");
    auto child = [&](std::size_t i) { return nodes->ChildNodes().at(i); };
    // Children 0 to 2 are Data, DATA and Other; 3 to 7 are the t elements, whose first child is
    // the text, comment or CDATA node under test. So inner(6) is the comment and inner(7) the
    // CDATA section.
    auto inner = [&](std::size_t i) { return child(i)->ChildNodes().at(0); };

    struct Case {
        const char* what;
        XmlPtr<XmlNode> first;
        XmlPtr<XmlNode> second;
        bool equivalent;
    } const cases[] = {
        {"elements of one name, different content", child(0), child(1), true},
        {"elements of different names", child(0), child(2), false},
        {"a node and itself", child(2), child(2), true},
        {"equal texts", inner(3), inner(4), true},
        {"texts differing in case", inner(3), inner(5), false},
        {"text and comment of one value", inner(3), inner(6), false},
        {"text and CDATA of one value", inner(3), inner(7), false},
        {"an element and a text", child(3), inner(3), false},
        {"a node and none", child(0), nullptr, false},
        {"none and none", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoc::IsEquivalentAppDataNode(c.first.get(), c.second.get()), c.equivalent)
            << c.what;
        // The swapped call checks that the comparison is symmetric, including when one side is
        // null.
        EXPECT_EQ(kvoc::IsEquivalentAppDataNode(c.second.get(), c.first.get()), c.equivalent)
            << c.what;
    }
}

} // namespace
