// The DOM frees what no handle refers into: libxml2's allocations are counted
// through its memory hooks while a document is loaded or edited many times.
#include "platform/xml_dom.h"

#include "tests/platform/counted_xml_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kvoc::XmlDocument;
using kvoc::XmlElement;
using kvoc::XmlNode;
using kvoc::XmlPtr;
using kvoc::test::BytesInUse;
using kvoc::test::CountedXmlMemory;

const wchar_t* kSchema =
    L"<!DOCTYPE Features [<!ENTITY co \"Acme\">]><Features Language=\"ENU\">"
    L"<Class name=\"a\" by=\"&co;\"><Property name=\"p\" type=\"OcText\"/></Class>"
    L"<Class name=\"b\"><!--note--><?pi data?><Property name=\"q\">text</Property></Class>"
    L"</Features>";

TEST(XmlDomMemoryTest, AReplacedContentIsFreedWithTheLastHandleIntoIt) {
    CountedXmlMemory counted;
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    XmlPtr<XmlNode> kept; // a handle into the content before, as a reader keeps one
    long long settled = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(document->LoadXml(kSchema), S_OK);
        kept = document->DocumentElement()->ChildNodes().at(i % 2);
        if (i == 10)
            settled = BytesInUse();
    }
    EXPECT_LE(BytesInUse(), settled + 4096) << "after 10,000 loads";
    // The last handle into the old contents keeps its tree, and no more.
    EXPECT_EQ(kept->GetAttribute(L"name"), L"b");
    kept.reset();
    ASSERT_EQ(document->LoadXml(L"<r/>"), S_OK);
    EXPECT_LT(BytesInUse(), settled);
}

TEST(XmlDomMemoryTest, DetachedNodesAreFreedWithTheLastHandleIntoThem) {
    CountedXmlMemory counted;
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    ASSERT_EQ(document->LoadXml(kSchema), S_OK);
    XmlPtr<XmlElement> root = document->DocumentElement();
    XmlPtr<XmlElement> spare = document->CreateElement(L"Spare");
    long long settled = 0;
    for (int i = 0; i < 100000; ++i) {
        // Made, moved between trees, copied, set aside and dropped.
        XmlPtr<XmlElement> item = document->CreateElement(L"Item");
        ASSERT_EQ(item->SetAttribute(L"n", i), S_OK);
        XmlPtr<XmlNode> child = document->CreateElement(L"Child");
        ASSERT_EQ(item->AppendChild(child.get()), S_OK);
        ASSERT_EQ(spare->AppendChild(item.get()), S_OK);
        ASSERT_EQ(root->AppendChild(item->CloneNode(true).get()), S_OK);
        XmlPtr<XmlNode> last = root->ChildNodes().back();
        ASSERT_EQ(last->SetTextContent(L"edited"), S_OK);
        ASSERT_EQ(spare->SetTextContent(L""), S_OK);
        if (i % 100 == 99) {
            ASSERT_EQ(root->SetTextContent(L""), S_OK);
        }
        if (i == 1000)
            settled = BytesInUse();
    }
    EXPECT_LE(BytesInUse(), settled + 65536) << "after 100,000 edits";
}

TEST(XmlDomMemoryTest, ACopyIntoANewDocumentKeepsNothingOfItsSourceAlive) {
    std::wstring text = L"<!DOCTYPE r [<!ENTITY e \"v\">]><r xmlns:x=\"urn:x\">";
    for (int i = 0; i < 2000; ++i)
        text += L"<x:item n=\"" + std::to_wstring(i) + L"\">&e;<x:part/></x:item>";
    text += L"</r>";
    CountedXmlMemory counted;
    const long long before = BytesInUse();
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    ASSERT_EQ(document->LoadXml(text), S_OK);
    XmlPtr<XmlNode> item = document->DocumentElement()->ChildNodes().at(7);
    XmlPtr<XmlNode> reference = item->ChildNodes().at(0);
    const long long tree = BytesInUse() - before;
    XmlPtr<XmlNode> copies[] = {item->CloneIntoNewDocument(), reference->CloneIntoNewDocument()};
    document.reset();
    item.reset();
    reference.reset();
    // The source's tree is gone; the copies hold a few kilobytes (most of
    // it the table of the entity the second one declares).
    EXPECT_LT(BytesInUse() - before, tree / 50) << "of a tree of " << tree << " bytes";
    EXPECT_EQ(copies[0]->Xml(), L"<x:item xmlns:x=\"urn:x\" n=\"7\">v<x:part/></x:item>");
    EXPECT_EQ(copies[1]->TextContent(), L"v");
}

} // namespace
