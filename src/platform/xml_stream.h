// An XML file read as the sequence of what a reader building objects of its
// own walks, without a tree of the whole: each element's start (qualified
// name as written, attributes, line) and end, the text within elements,
// and processing instructions. Elements that a caller asks to keep (foreign
// content that must stay XML) come with a DOM subtree of their own, and
// none of their content is in the sequence.
//
// The file is parsed as xml_parse.h says, with the same options, guards and
// errors. A file without a document type declaration is parsed as a
// stream: no tree is built but the kept subtrees. A file with one has
// entities, whose references only a tree can expand as the DOM expands
// them: it is loaded into a DOM and the sequence read off the tree. Either
// way the events are exactly what a walk of the DOM's tree would meet.
//
// The events are collected whole before a caller sees one, so that a file
// that does not parse gives none: a reader never builds half a model.
//
// Main thread only, like every parse.
#pragma once

#include "platform/export.h"
#include "platform/xml_dom.h"
#include "platform/xml_parse.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc {

enum class XmlEventKind : std::uint8_t {
    // An element: name, line, attributes (namespace declarations first, as
    // "xmlns" or "xmlns:p", then the others in document order, each value as
    // the DOM reads it), and the kept subtree when it is one to keep.
    Start,
    // The end of the element started last and not ended yet.
    End,
    // Text of the element started last: a text node that is not white space
    // only (unless xml:space="preserve" is in force), a CDATA section, or the
    // replacement text of an entity reference.
    Text,
    // A processing instruction.
    Instruction,
};

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::End;
    std::int32_t kept = -1;     // the kept subtree's index, or -1
    long line = 0;              // of a start (where its tag ends) or instruction
    const char* text = nullptr; // a start's name or a text, UTF-8
    std::uint32_t length = 0;
    std::uint32_t attributes = 0;
};

struct XmlEventAttribute {
    std::string_view name;
    std::string_view value;
};

// The events of one file, held until they are drained: each is handed over
// once, in order, and what it held is freed behind it, so that a reader
// building from them holds at no time both all the events and all it built.
class KVOC_API XmlEventLog {
public:
    XmlEventLog() = default;
    XmlEventLog(const XmlEventLog&) = delete;
    XmlEventLog& operator=(const XmlEventLog&) = delete;

    // Hands each event in order to visit(event); the log is empty after.
    // An event's texts, attributes and kept element are valid during its
    // visit only (the element stays as long as a reference to it does).
    template <class Visit> void Drain(Visit&& visit) {
        while (!events_.empty()) {
            visit(static_cast<const XmlEvent&>(events_.front()));
            DropFront();
        }
    }
    bool Empty() const { return events_.empty(); }
    // Hands each event in order to visit(event), keeping them all.
    template <class Visit> void ForEach(Visit&& visit) const {
        for (const XmlEvent& event : events_)
            visit(event);
    }

    std::string_view Text(const XmlEvent& event) const { return {event.text, event.length}; }
    // The attribute of the event being visited.
    XmlEventAttribute Attribute(const XmlEvent& event, std::uint32_t index) const;
    // The kept element of the start being visited; null for one not kept.
    XmlElement* Kept(const XmlEvent& event) const;

    // Building. Throws std::bad_alloc.
    // A start; answers its qualified name as held.
    std::string_view AddStart(std::string_view prefix, std::string_view localName, long line);
    void AddAttribute(std::string_view prefix, std::string_view localName, std::string_view value);
    void AddEnd();
    void AddText(std::string_view text);
    // Lengthens the text added last.
    void AppendToText(std::string_view more);
    void AddInstruction(long line);
    // The start added last is kept, as the subtree given the next index.
    void MarkKept() { events_.back().kept = keptCount_++; }
    std::int32_t KeptCount() const { return keptCount_; }
    // The kept elements, in the order of their indexes, and the document
    // holding them.
    void SetKept(XmlPtr<XmlDocument> document, std::vector<XmlPtr<XmlElement>> kept);
    void Clear();

private:
    struct AttributeText {
        const char* name;
        const char* value;
        std::uint32_t nameLength;
        std::uint32_t valueLength;
    };
    // Texts are kept in blocks that never move; a block is freed once the
    // last event whose texts it holds is handed over.
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::uint64_t lastEvent = 0; // the index of the last event using it
    };
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    // Copies "prefix:localName" (or localName alone) into the blocks.
    const char* AppendName(std::string_view prefix, std::string_view localName,
                           std::uint32_t& length);
    const char* Append(std::string_view first, std::string_view second = {},
                       std::string_view third = {});
    static std::uint32_t Length(std::size_t size);
    void PushEvent(const XmlEvent& event);
    void DropFront();

    std::deque<XmlEvent> events_;
    std::deque<AttributeText> attributes_;
    std::deque<Block> blocks_;
    std::uint64_t added_ = 0;   // events added, ever
    std::uint64_t dropped_ = 0; // events handed over, ever
    std::int32_t keptCount_ = 0;
    XmlPtr<XmlDocument> keptDocument_;
    std::vector<XmlPtr<XmlElement>> kept_;
};

// Whether the element of that qualified name (UTF-8) is kept as a subtree.
using XmlKeepTest = std::function<bool(std::string_view qualifiedName)>;

// Reads the file at path into log (emptied first). S_OK; S_FALSE when the
// file did not parse (error tells why; log empty); E_OUTOFMEMORY. With
// bytes, the file's bytes are left there, as XmlDocument::Load leaves them.
KVOC_API HRESULT ReadXmlEvents(std::wstring_view path, const XmlKeepTest& keep, XmlEventLog& log,
                               XmlParseError& error, std::string* bytes = nullptr);

} // namespace kvoc
