#include "schemafile/schema_stream_writer.h"

#include <charconv>

namespace kvoc {

namespace {

// Whether XML 1.0 can carry the character (the DOM's own test).
bool IsXmlCharacter(wchar_t c) {
    const auto code = static_cast<char32_t>(c);
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool IsXmlText(std::wstring_view text) {
    for (wchar_t c : text)
        if (!IsXmlCharacter(c))
            return false;
    return true;
}

void AppendUtf8(std::string& out, wchar_t c) {
    const auto code = static_cast<char32_t>(c);
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The reference a character is escaped as: in attribute values, or also in
// text; none for a character written as itself.
std::string_view EscapeOf(wchar_t c, bool attribute) {
    switch (c) {
    case L'&':
        return "&amp;";
    case L'<':
        return "&lt;";
    case L'>':
        return "&gt;";
    case L'\r':
        return "&#13;";
    case L'"':
        return attribute ? "&quot;" : std::string_view();
    case L'\t':
        return attribute ? "&#9;" : std::string_view();
    case L'\n':
        return attribute ? "&#10;" : std::string_view();
    default:
        return {};
    }
}

void AppendEscaped(std::string& out, std::wstring_view text, bool attribute) {
    for (wchar_t c : text) {
        if (const std::string_view escaped = EscapeOf(c, attribute); !escaped.empty())
            out += escaped;
        else
            AppendUtf8(out, c);
    }
}

} // namespace

void SchemaStreamWriter::Declaration(std::wstring_view data) {
    bytes_ += "<?xml ";
    Name(data);
    bytes_ += "?>\n";
}

void SchemaStreamWriter::Name(std::wstring_view name) {
    for (wchar_t c : name)
        AppendUtf8(bytes_, c);
}

void SchemaStreamWriter::EnterContent() {
    if (inStartTag_)
        bytes_ += '>';
    inStartTag_ = false;
}

void SchemaStreamWriter::Start(std::wstring_view name) {
    EnterContent();
    bytes_ += '<';
    Name(name);
    open_.push_back(name);
    inStartTag_ = true;
}

HRESULT SchemaStreamWriter::Attribute(std::wstring_view name, std::wstring_view value) {
    if (!IsXmlText(value))
        return E_INVALIDARG;
    bytes_ += ' ';
    Name(name);
    bytes_ += "=\"";
    AppendEscaped(bytes_, value, true);
    bytes_ += '"';
    return S_OK;
}

void SchemaStreamWriter::Attribute(std::wstring_view name, std::int32_t value) {
    bytes_ += ' ';
    Name(name);
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(error); // an int32 always fits
    bytes_ += "=\"";
    bytes_.append(digits, end);
    bytes_ += '"';
}

HRESULT SchemaStreamWriter::Text(std::wstring_view text) {
    if (!IsXmlText(text))
        return E_INVALIDARG;
    if (text.empty())
        return S_OK;
    EnterContent();
    AppendEscaped(bytes_, text, false);
    return S_OK;
}

void SchemaStreamWriter::Serialized(std::string_view bytes) {
    EnterContent();
    bytes_ += bytes;
}

void SchemaStreamWriter::End() {
    if (inStartTag_) {
        bytes_ += "/>";
        inStartTag_ = false;
    } else {
        bytes_ += "</";
        Name(open_.back());
        bytes_ += '>';
    }
    open_.pop_back();
}

void SchemaStreamWriter::EndDocument() {
    bytes_ += '\n';
}

} // namespace kvoc
