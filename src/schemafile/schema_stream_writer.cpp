#include "schemafile/schema_stream_writer.h"

#include <array>
#include <charconv>
#include <optional>

namespace kvoc {

namespace {

// What an ASCII character is written as, in text or in an attribute value.
struct AsciiForm {
    bool refused = false;    // a control character XML cannot carry
    std::string_view escape; // empty: written as itself
    bool plain = true;       // neither refused nor escaped: one byte, itself
};

constexpr std::array<AsciiForm, 0x80> AsciiForms(bool attribute) {
    std::array<AsciiForm, 0x80> forms{};
    for (char32_t c = 0; c < 0x20; ++c)
        forms[c].refused = c != '\t' && c != '\n' && c != '\r';
    forms['&'].escape = "&amp;";
    forms['<'].escape = "&lt;";
    forms['>'].escape = "&gt;";
    forms['\r'].escape = "&#13;";
    if (attribute) {
        forms['"'].escape = "&quot;";
        forms['\t'].escape = "&#9;";
        forms['\n'].escape = "&#10;";
    }
    for (AsciiForm& form : forms)
        form.plain = !form.refused && form.escape.empty();
    return forms;
}

constexpr std::array<AsciiForm, 0x80> kTextForms = AsciiForms(false);
constexpr std::array<AsciiForm, 0x80> kAttributeForms = AsciiForms(true);

} // namespace

void AppendEscapedAttributeValue(std::wstring& xml, std::wstring_view value) {
    for (const wchar_t c : value) {
        const auto code = static_cast<char32_t>(c);
        const std::string_view escape = code < 0x80 ? kAttributeForms[code].escape : "";
        if (escape.empty())
            xml += c;
        else
            xml.append(escape.begin(), escape.end());
    }
}

namespace {

// The UTF-8 length of a character beyond ASCII; 0 for one XML cannot carry
// (a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF).
std::size_t Utf8Length(char32_t code) {
    if (code < 0x800)
        return 2;
    if (code < 0x10000)
        return (code >= 0xD800 && code <= 0xDFFF) || code >= 0xFFFE ? 0 : 3;
    return code <= 0x10FFFF ? 4 : 0;
}

char* PutUtf8(char* out, char32_t code, std::size_t length) {
    switch (length) {
    case 2:
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        break;
    case 3:
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        break;
    default:
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        break;
    }
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
    return out;
}

// The escaped UTF-8 size of the text; none when it holds a character XML
// cannot carry.
std::optional<std::size_t> EscapedSize(std::wstring_view text,
                                       const std::array<AsciiForm, 0x80>& forms) {
    std::size_t size = 0;
    for (wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code < 0x80) {
            const AsciiForm& form = forms[code];
            if (form.refused)
                return std::nullopt;
            size += form.escape.empty() ? 1 : form.escape.size();
        } else if (const std::size_t length = Utf8Length(code); length > 0) {
            size += length;
        } else {
            return std::nullopt;
        }
    }
    return size;
}

// Writes the text escaped at out, which has room for its escaped size.
void PutEscaped(char* out, std::wstring_view text, const std::array<AsciiForm, 0x80>& forms) {
    for (wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code >= 0x80) {
            out = PutUtf8(out, code, Utf8Length(code));
        } else if (const std::string_view escape = forms[code].escape; escape.empty()) {
            *out++ = static_cast<char>(code);
        } else {
            out += escape.copy(out, escape.size());
        }
    }
}

bool IsPlain(char32_t code, const std::array<AsciiForm, 0x80>& forms) {
    return code < 0x80 && forms[code].plain;
}

// Appends the text escaped; false, with nothing appended, when it holds a
// character XML cannot carry. Most values are plain ASCII, a byte each:
// they are written in one pass, and the rest, from the first character
// written otherwise, is sized before it is written.
bool AppendEscaped(ByteBuffer& bytes, std::wstring_view text,
                   const std::array<AsciiForm, 0x80>& forms) {
    char* out = bytes.Reserve(text.size());
    std::size_t plain = 0;
    for (; plain < text.size() && IsPlain(static_cast<char32_t>(text[plain]), forms); ++plain)
        out[plain] = static_cast<char>(text[plain]);
    if (plain == text.size()) {
        bytes.Commit(plain);
        return true;
    }
    const std::wstring_view rest = text.substr(plain);
    const std::optional<std::size_t> size = EscapedSize(rest, forms);
    if (!size)
        return false;
    bytes.Commit(plain);
    PutEscaped(bytes.Reserve(*size), rest, forms);
    bytes.Commit(*size);
    return true;
}

} // namespace

void SchemaStreamWriter::Declaration(std::string_view data) {
    bytes_.Append("<?xml ");
    bytes_.Append(data);
    bytes_.Append("?>\n");
}

void SchemaStreamWriter::EnterContent() {
    if (inStartTag_)
        bytes_.Append('>');
    inStartTag_ = false;
}

void SchemaStreamWriter::Start(std::string_view name) {
    EnterContent();
    bytes_.Append('<');
    bytes_.Append(name);
    open_.push_back(name);
    inStartTag_ = true;
}

HRESULT SchemaStreamWriter::Attribute(std::string_view name, std::wstring_view value) {
    const std::size_t at = bytes_.size();
    AppendName(name);
    if (!AppendEscaped(bytes_, value, kAttributeForms)) {
        bytes_.Truncate(at);
        return E_INVALIDARG;
    }
    bytes_.Append('"');
    return S_OK;
}

void SchemaStreamWriter::AppendName(std::string_view name) {
    char* out = bytes_.Reserve(name.size() + 3);
    *out++ = ' ';
    out += name.copy(out, name.size());
    *out++ = '=';
    *out = '"';
    bytes_.Commit(name.size() + 3);
}

void SchemaStreamWriter::Attribute(std::string_view name, std::int32_t value) {
    AppendName(name);
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(error); // an int32 always fits
    bytes_.Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    bytes_.Append('"');
}

HRESULT SchemaStreamWriter::Text(std::wstring_view text) {
    const std::optional<std::size_t> size = EscapedSize(text, kTextForms);
    if (!size)
        return E_INVALIDARG;
    if (*size > 0) {
        EnterContent();
        AppendEscaped(bytes_, text, kTextForms);
    }
    return S_OK;
}

std::size_t SchemaStreamWriter::ContentPlace() {
    EnterContent();
    return bytes_.size();
}

void SchemaStreamWriter::End() {
    if (inStartTag_) {
        bytes_.Append("/>");
        inStartTag_ = false;
    } else {
        bytes_.Append("</");
        bytes_.Append(open_.back());
        bytes_.Append('>');
    }
    open_.pop_back();
}

void SchemaStreamWriter::EndDocument() {
    bytes_.Append('\n');
}

} // namespace kvoc
