#include "platform/xml_stream.h"

#include "platform/text.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using kvoc::XmlEventKind;

// Elements named "Keep" (with any prefix) are kept.
bool KeepsKeep(std::string_view name) {
    return name == "Keep" || name.ends_with(":Keep");
}

// Appends the parts to out.
template <class... Parts> void Append(std::string& out, const Parts&... parts) {
    (out.append(parts), ...);
}

// The log as one line per event, kept subtrees by their XML text.
std::string Listing(kvoc::XmlEventLog& log) {
    std::string out;
    log.Drain([&](const kvoc::XmlEvent& event) {
        switch (event.kind) {
        case XmlEventKind::Start:
            Append(out, "start ", log.Text(event), " @", std::to_string(event.line));
            for (std::uint32_t i = 0; i < event.attributes; ++i) {
                const kvoc::XmlEventAttribute attribute = log.Attribute(event, i);
                Append(out, " ", attribute.name, "=[", attribute.value, "]");
            }
            if (const kvoc::XmlElement* kept = log.Kept(event))
                Append(out, " kept ", kvoc::ToUtf8(kept->Xml()), " line ",
                       std::to_string(kept->Line()));
            break;
        case XmlEventKind::End:
            out += "end";
            break;
        case XmlEventKind::Text:
            Append(out, "text [", log.Text(event), "]");
            break;
        case XmlEventKind::Instruction:
            Append(out, "instruction @", std::to_string(event.line));
            break;
        }
        out += "\n";
    });
    EXPECT_TRUE(log.Empty());
    return out;
}

class XmlStreamTest : public ::testing::Test {
protected:
    // The listing of a file holding text; parsed tells whether it parsed.
    std::string Read(const std::string& text, HRESULT* answer = nullptr) {
        std::ofstream(folder_.Root() / "file.xml", std::ios::binary) << text;
        kvoc::XmlEventLog log;
        kvoc::XmlParseError error;
        const HRESULT result =
            kvoc::ReadXmlEvents(folder_.Wide(L"file.xml"), KeepsKeep, log, error);
        if (answer)
            *answer = result;
        return Listing(log);
    }

    kvoc::test::ScratchFolder folder_{"xml_stream_test"};
};

// A document type declaration sends the file through the DOM; the same
// content without one is streamed. Both must give the same events.
TEST_F(XmlStreamTest, TheStreamMeetsWhatAWalkOfTheTreeMeets) {
    const std::string kKeptWithContext =
        std::string("<a xmlns='urn:d' xmlns:k='urn:k' xml:space='preserve'><b xmlns:q='urn:q'>") +
        "<k:Keep k:n='1'> <q:item xmlns:r='urn:r' r:v='&amp;'>text</q:item><!--c--><?p d?>" +
        "</k:Keep></b><Keep/></a>";
    const char* const bodies[] = {
        // Names, attributes and lines; namespace declarations first.
        "<a x='1'\n y=\"two\" xmlns:p='urn:p'><p:b p:z='3'/>\n<c/></a>",
        // Ampersands and character references in values and text.
        "<a v='&amp;&#38;&lt;&#x41;' w='a&#10;b'>x &amp; y&#65;</a>",
        // White space: dropped alone, kept within text, kept under
        // xml:space="preserve" and dropped again under "default".
        "<a> <b xml:space='preserve'> <c> </c><d xml:space='default'> </d></b> t </a>",
        // CDATA, comments split text, instructions; adjacent CDATA sections
        // are one text, a blank between keeps them two.
        "<a>one<!-- c -->two<![CDATA[ <three> ]]><?pi data?></a>",
        "<a><![CDATA[x]]><![CDATA[y]]> <![CDATA[z]]></a>",
        // Kept subtrees with the namespaces and xml:space of their place.
        kKeptWithContext.c_str(),
        // An unbound prefix is kept as written.
        "<u:a u:x='1'><u:Keep/></u:a>",
        // A default namespace undeclared below.
        "<a xmlns='urn:d'><b xmlns=''><Keep><c/></Keep></b></a>",
    };
    for (const char* body : bodies) {
        HRESULT streamed = E_FAIL;
        HRESULT walked = E_FAIL;
        const std::string stream = Read(std::string("<?xml version='1.0'?>") + body, &streamed);
        const std::string tree =
            Read(std::string("<?xml version='1.0'?><!DOCTYPE a>") + body, &walked);
        EXPECT_EQ(streamed, S_OK) << body;
        EXPECT_EQ(walked, S_OK) << body;
        EXPECT_FALSE(stream.empty()) << body;
        EXPECT_EQ(stream, tree) << body;
    }
}

TEST_F(XmlStreamTest, EventsNameWhatTheyHold) {
    EXPECT_EQ(Read("<a x='1'>\n<b>t</b><?pi?><Keep><c/></Keep></a>"),
              "start a @1 x=[1]\n"
              "start b @2\n"
              "text [t]\n"
              "end\n"
              "instruction @2\n"
              "start Keep @2 kept <Keep><c/></Keep> line 2\n"
              "end\n"
              "end\n");
}

TEST_F(XmlStreamTest, AFileThatDoesNotParseGivesNoEvents) {
    HRESULT answer = S_OK;
    EXPECT_EQ(Read("<a><b x='1'></b><c></a>", &answer), "");
    EXPECT_EQ(answer, S_FALSE);
    EXPECT_EQ(Read("<!DOCTYPE a><a>&undeclared;<b></a>", &answer), "");
    EXPECT_EQ(answer, S_FALSE);
}

} // namespace
