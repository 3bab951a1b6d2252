// Safe parsing of XML for the DOM (and any reader of untrusted XML): the
// parser options, the guards against input that would make the parse or
// the reading of its tree take unbounded time or memory, and the first
// error of a failed parse.
//
// What a parse refuses or leaves out:
// - no network, no external entity or DTD is ever read, no entity is
//   substituted (references stay references in the tree), libxml2's size
//   limits and entity amplification guard stay in force, and a document
//   whose references would expand to more than a million bytes and five
//   times its own size is refused (error number XML_ERR_ENTITY_LOOP);
// - a reference in content to an entity whose text holds "]]>" outside
//   markup is refused (XML_ERR_MISPLACED_CDATA_END, the line of the element
//   holding it, position 0), also where the parser let it pass because an
//   attribute value or namespace declaration referred to the entity first;
// - an element with thousands of attributes or namespace declarations
//   (libxml2 2.9 checks them for duplicates in quadratic time) is refused
//   (XML_ERR_USER_STOP): elements of up to 5,000 are read, none of 20,000;
// - the character U+0000 anywhere, which libxml2 takes for the end of the
//   input, is refused (XML_ERR_INVALID_CHAR with its line and position);
// - parser messages are captured, never printed;
// - whitespace-only text is dropped (except inside xml:space="preserve");
//   comments, CDATA and processing instructions are kept.
//
// Parse failure codes form a family of our own, marked by the severity and
// customer bits (0xA0000000), so that they never collide with a system code:
//   bits 31, 29   1 (failure, not a system code)
//   bits 28..16   the parser's error number (a libxml2 xmlParserErrors value)
//   bits 15..8    the line of the error, 255 for lines beyond 254
//   bits 7..0     the position in the line, 255 beyond 254
// The exact line and position are in XmlParseError. A file that cannot be
// read gives libxml2's I/O error number with line and position 0.
//
// Main thread only: a parse borrows libxml2's process-wide handlers (error
// handlers, entity loader, and its reallocation function, which it forwards
// to the one in force) and puts back the ones it found.
#pragma once

#include "platform/export.h"
#include "platform/oleauto.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct _xmlDoc;        // NOLINT(bugprone-reserved-identifier): libxml2's name for its document
struct _xmlSAXHandler; // NOLINT(bugprone-reserved-identifier): libxml2's parser callbacks

namespace kvoc {

// The parse error of the last load: code 0 and line 0 after a successful
// load. line and position count from 1; 0 when the error has no place (a
// file that cannot be read; the position of a refused entity expansion or
// entity text, whose line is that of the element holding the reference).
struct XmlParseError {
    HRESULT code = S_OK;
    long line = 0;
    long position = 0;
    std::wstring reason; // the parser's message, for diagnostics
};

KVOC_API HRESULT MakeXmlParseFailure(int errorNumber, long line, long position);
KVOC_API bool IsXmlParseFailure(HRESULT code);
// The parser's error number of a code of the family; 0 for any other code.
KVOC_API int XmlParseErrorNumber(HRESULT code);

// Initialises libxml2 once for the process; it is never cleaned up, as the
// host process or other libraries may use it too.
void EnsureLibxml();

// Deeper nesting of entities than libxml2 itself accepts (40) means a cycle.
constexpr int kMaxXmlEntityDepth = 64;

// Appends the replacement text of an entity referenced in an attribute
// value, read as XML 1.0 reads attribute values: each white space character
// (tab, line break, carriage return) becomes a space, character references
// stand for their character, and nested references are read alike. An
// external entity (never read), an unknown one or nesting beyond the bound
// append nothing. False when out would grow past limit bytes (it then
// holds a part).
bool AppendAttributeEntity(_xmlDoc* doc, const unsigned char* name, std::string& out,
                           std::size_t limit = SIZE_MAX);

struct XmlDocFree {
    void operator()(_xmlDoc* doc) const;
};
// A parsed libxml2 document, freed with the holder.
using XmlDocHolder = std::unique_ptr<_xmlDoc, XmlDocFree>;

// Parses the bytes of a file: UTF-8, or UTF-16 with a byte-order mark, or
// the encoding its declaration names. The tree, or null with error telling
// why; error is reset first. When memory ran out (libxml2 failed to
// allocate, even where it went on, or an allocation threw), error.code is
// E_OUTOFMEMORY, without place: never a parse error; nothing is thrown.
XmlDocHolder ParseXmlBytes(std::string_view bytes, XmlParseError& error);
// Parses a text as it stands: an encoding in its declaration is ignored. A
// lone surrogate or a code beyond U+10FFFF is refused
// (XML_ERR_INVALID_CHAR with its line and position): it has no UTF-8 form.
XmlDocHolder ParseXmlText(std::wstring_view text, XmlParseError& error);
// Callbacks that take over some of the tree building of one parse: install
// replaces entries of the parser's handler (made with libxml2's tree
// building ones), and the parser context that every callback is given
// carries user in its _private field. The guards and the checks after the
// parse stay as they are, on whatever tree the callbacks leave.
struct XmlSaxHooks {
    void (*install)(_xmlSAXHandler* handler) = nullptr;
    void* user = nullptr;
};

// Reads a file whole (see ReadWholeFile) and parses its bytes. A file that
// cannot be read, one that is no regular file, or a path that names no file
// is a parse error of libxml2's I/O numbers (XML_IO_ENOENT, XML_IO_EACCES,
// XML_IO_EISDIR, XML_IO_LOAD_ERROR for the others). With bytes, the bytes
// read are left there (empty when the file could not be read).
XmlDocHolder ParseXmlFile(std::wstring_view path, XmlParseError& error,
                          std::string* bytes = nullptr, const XmlSaxHooks* hooks = nullptr);

// While one lives, libxml2 prints no message and loads no external entity
// (for the serializer, which may complain too); the handlers it found are
// put back when it goes.
class XmlQuietScope {
public:
    XmlQuietScope();
    ~XmlQuietScope();
    XmlQuietScope(const XmlQuietScope&) = delete;
    XmlQuietScope& operator=(const XmlQuietScope&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace kvoc
