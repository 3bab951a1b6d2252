// The text of a schema file, written as it goes: UTF-8 into one growing
// buffer, with the escaping the DOM's serializer gives the same content, so
// that a file written this way is byte for byte the file saving the DOM tree
// of the same elements gave.
//
// Names are UTF-8, written as given (the writer's keywords); values are
// checked:
// a character XML 1.0 cannot carry (a control character but tab, line feed
// and carriage return, a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF) is
// refused with E_INVALIDARG, as the DOM refuses it, and nothing of it is
// written. In attribute values & < > " tab, line feed and carriage return
// are escaped (as &amp; &lt; &gt; &quot; &#9; &#10; &#13;), in text & < > and
// carriage return; every other character is written as itself.
#pragma once

#include "platform/com.h"
#include "schemafile/byte_buffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvoc {

// Appends value to xml (wide text, not UTF-8) with the escaping an attribute
// value gets, as the DOM's serializer escapes it; nothing is refused.
void AppendEscapedAttributeValue(std::wstring& xml, std::wstring_view value);

class SchemaStreamWriter {
public:
    // The declaration with its data as given, on a line of its own.
    void Declaration(std::string_view data);
    // Starts an element inside the open one (or the document's); its
    // attributes follow.
    void Start(std::string_view name);
    HRESULT Attribute(std::string_view name, std::wstring_view value);
    void Attribute(std::string_view name, std::int32_t value);
    HRESULT Text(std::wstring_view text);
    // Where content made elsewhere goes in the open element: the offset in
    // Bytes() (the start tag closed).
    std::size_t ContentPlace();
    // Ends the open element: "/>" when nothing was put in it.
    void End();
    // After the document element: the line feed that ends the file.
    void EndDocument();

    std::string_view Bytes() const { return bytes_.View(); }
    // Room for the text's expected size, made before it is written.
    void Expect(std::size_t bytes) { bytes_.ReserveTotal(bytes); }
    // Puts texts made elsewhere at their places (offsets in Bytes(), in
    // order), moving what follows each.
    void InsertAt(std::span<const std::pair<std::size_t, std::string_view>> pieces) {
        bytes_.InsertAt(pieces);
    }

private:
    // Closes the open start tag before content goes in.
    void EnterContent();
    // ' name="'
    void AppendName(std::string_view name);

    ByteBuffer bytes_;
    // The names of the open elements, innermost last (views of the
    // caller's names, which outlive the element).
    std::vector<std::string_view> open_;
    bool inStartTag_ = false;
};

} // namespace kvoc
