// The DOM frees what no handle refers into: libxml2's allocations are counted
// through its memory hooks while a document is loaded or edited many times.
#include "platform/xml_dom.h"

#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kvoc::XmlDocument;
using kvoc::XmlElement;
using kvoc::XmlNode;
using kvoc::XmlPtr;

// Bytes libxml2 holds, counted by the allocator's own block sizes, so that
// blocks allocated before the hooks were installed can be freed through them.
long long& BytesInUse() {
    static long long bytes = 0;
    return bytes;
}

void* CountedMalloc(std::size_t size) {
    void* block = std::malloc(size);
    BytesInUse() += static_cast<long long>(malloc_usable_size(block));
    return block;
}
void* CountedRealloc(void* block, std::size_t size) {
    long long before = static_cast<long long>(malloc_usable_size(block));
    void* moved = std::realloc(block, size);
    if (moved)
        BytesInUse() += static_cast<long long>(malloc_usable_size(moved)) - before;
    return moved;
}
void CountedFree(void* block) {
    BytesInUse() -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}
char* CountedStrdup(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Counts libxml2's allocations while it lives.
class CountedXmlMemory {
public:
    CountedXmlMemory() {
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        xmlMemSetup(&CountedFree, &CountedMalloc, &CountedRealloc, &CountedStrdup);
    }
    ~CountedXmlMemory() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }

private:
    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
};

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

} // namespace
