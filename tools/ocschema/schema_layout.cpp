#include "tools/ocschema/schema_layout.h"

#include "platform/xml_dom.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/tool_io.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kvoc::ocschema {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsSpace);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

LayoutError Refusal(std::string message, long line = 0, long column = 0) {
    return LayoutError{line, column, std::move(message)};
}

// ---- encoding ----------------------------------------------------------------------

// The name of the wide encoding the bytes start in, by its byte-order mark
// or by how a '<' looks in it; none for a byte-wide encoding.
std::optional<std::string_view> WideEncoding(std::string_view bytes) {
    using namespace std::string_view_literals;
    static const std::pair<std::string_view, std::string_view> kStarts[] = {
        {"\x00\x00\xFE\xFF"sv, "UTF-32"},
        {"\xFF\xFE\x00\x00"sv, "UTF-32"},
        {"\x00\x00\x00<"sv, "UTF-32"},
        {"<\x00\x00\x00"sv, "UTF-32"},
        {"\xFE\xFF"sv, "UTF-16"},
        {"\xFF\xFE"sv, "UTF-16"},
        {"\x00<"sv, "UTF-16"},
        {"<\x00"sv, "UTF-16"},
    };
    for (const auto& [start, name] : kStarts)
        if (bytes.substr(0, start.size()) == start)
            return name;
    return std::nullopt;
}

// The encoding the XML declaration at the start of text names, or empty.
std::string_view DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsSpace(text[5]))
        return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return {};
    const std::size_t end = declaration.find(declaration[at], at + 1);
    return end == std::string_view::npos ? std::string_view{}
                                         : declaration.substr(at + 1, end - at - 1);
}

// The first line of text that is not valid UTF-8, or 0.
long FirstLineNotUtf8(std::string_view text) {
    long line = 1;
    for (std::size_t start = 0; start < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (!IsCarried(text.substr(start, end - start)))
            return line;
        start = end + 1;
    }
    return 0;
}

// Why text (the file without its UTF-8 mark) is not laid out as UTF-8, or
// none.
std::optional<LayoutError> EncodingRefusal(std::string_view text) {
    if (const auto wide = WideEncoding(text))
        return Refusal("the file is in " + std::string(*wide) + "; only UTF-8 files are laid out");
    if (const std::string_view declared = DeclaredEncoding(text);
        !declared.empty() && !SameIgnoringCase(declared, "UTF-8") &&
        !SameIgnoringCase(declared, "UTF8"))
        return Refusal("the file declares the encoding " + std::string(declared) +
                       "; only UTF-8 files are laid out");
    if (const long line = FirstLineNotUtf8(text))
        return Refusal("bytes that are not UTF-8 (the file declares no other encoding)", line);
    return std::nullopt;
}

// Whether the reader's parser takes text: none, or its message and place.
std::optional<LayoutError> ParseRefusal(std::string_view text) {
    const XmlPtr<XmlDocument> document = XmlDocument::Create();
    if (!document)
        return Refusal("out of memory");
    const HRESULT loaded = document->LoadXml(W(text));
    if (loaded == S_OK)
        return std::nullopt;
    if (loaded == E_OUTOFMEMORY)
        return Refusal("out of memory");
    const XmlParseError& error = document->ParseError();
    return Refusal(U8(error.reason), error.line, error.position);
}

// ---- tokens ------------------------------------------------------------------------

enum class Kind {
    Declaration, // the XML declaration
    Markup,      // a comment, a processing instruction, a document type declaration
    CData,
    Text,
    Start, // a start tag
    Empty, // an empty-element tag
    End,   // an end tag
};

struct Attribute {
    std::string_view name;
    std::string_view value; // as written, between its quotes
};

struct Token {
    Kind kind = Kind::Text;
    std::string_view raw;
    std::string_view name;
    std::vector<Attribute> attributes;
    std::size_t end = 0; // of a start tag: the index of its end tag
};

// Cuts a document the reader's parser took into tokens. The parser has
// checked the syntax; a surprise here (a fault of this cutter) ends the
// cutting rather than lay out what was not understood.
class Cutter {
public:
    explicit Cutter(std::string_view text) : text_(text) {}

    bool Cut(std::vector<Token>& tokens) {
        while (at_ < text_.size()) {
            Token token;
            const std::size_t start = at_;
            if (!Next(token))
                return false;
            token.raw = text_.substr(start, at_ - start);
            if (start == 0 && token.kind == Kind::Markup && IsDeclaration(token.raw))
                token.kind = Kind::Declaration;
            tokens.push_back(std::move(token));
        }
        return true;
    }

private:
    static bool IsDeclaration(std::string_view raw) {
        return raw.size() > 5 && raw.substr(0, 5) == "<?xml" && IsSpace(raw[5]);
    }

    bool Next(Token& token) {
        if (!Here("<")) {
            token.kind = Kind::Text;
            at_ = std::min(text_.find('<', at_), text_.size());
            return true;
        }
        token.kind = Kind::Markup;
        if (Here("<!--"))
            return SkipPast("-->");
        if (Here("<![CDATA[")) {
            token.kind = Kind::CData;
            return SkipPast("]]>");
        }
        if (Here("<?"))
            return SkipPast("?>");
        if (Here("<!"))
            return SkipDoctype();
        if (Here("</")) {
            token.kind = Kind::End;
            at_ += 2;
            token.name = Name();
            return SkipPast(">");
        }
        return Tag(token);
    }

    bool Here(std::string_view what) const { return text_.substr(at_, what.size()) == what; }

    bool SkipPast(std::string_view what) {
        const std::size_t found = text_.find(what, at_);
        if (found == std::string_view::npos)
            return false;
        at_ = found + what.size();
        return true;
    }

    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_]))
            ++at_;
    }

    std::string_view Name() {
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '>' &&
               text_[at_] != '/' && text_[at_] != '=')
            ++at_;
        return text_.substr(start, at_ - start);
    }

    // The rest of a quoted literal, the quote at at_.
    bool SkipQuoted() {
        const char quote = text_[at_++];
        return SkipPast(std::string_view(&quote, 1));
    }

    // A document type declaration, with an internal subset whose
    // declarations, literals, comments and processing instructions may hold
    // brackets and '>'.
    bool SkipDoctype() {
        at_ += 2;
        int depth = 0;
        while (at_ < text_.size()) {
            if (depth > 0 && Here("<!--")) {
                if (!SkipPast("-->"))
                    return false;
                continue;
            }
            if (depth > 0 && Here("<?")) {
                if (!SkipPast("?>"))
                    return false;
                continue;
            }
            const char c = text_[at_];
            if (c == '"' || c == '\'') {
                if (!SkipQuoted())
                    return false;
                continue;
            }
            ++at_;
            if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (c == '>' && depth == 0)
                return true;
        }
        return false;
    }

    bool Tag(Token& token) {
        ++at_;
        token.name = Name();
        for (;;) {
            SkipSpace();
            if (Here("/>")) {
                token.kind = Kind::Empty;
                at_ += 2;
                return true;
            }
            if (Here(">")) {
                token.kind = Kind::Start;
                ++at_;
                return true;
            }
            Attribute attribute;
            attribute.name = Name();
            SkipSpace();
            if (attribute.name.empty() || !Here("="))
                return false;
            ++at_;
            SkipSpace();
            if (!Here("\"") && !Here("'"))
                return false;
            const std::size_t start = at_ + 1;
            if (!SkipQuoted())
                return false;
            attribute.value = text_.substr(start, at_ - 1 - start);
            token.attributes.push_back(attribute);
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Gives each start tag the index of its end tag. False when they do not
// pair (a fault of the cutter).
bool PairTags(std::vector<Token>& tokens) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Start)
            open.push_back(i);
        if (tokens[i].kind != Kind::End)
            continue;
        if (open.empty() || tokens[open.back()].name != tokens[i].name)
            return false;
        tokens[open.back()].end = i;
        open.pop_back();
    }
    return open.empty();
}

// ---- attribute values --------------------------------------------------------------

// One character of a value, in the value's one written form.
void AppendEscaped(std::string& out, std::uint32_t code) {
    switch (code) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '"':
        out += "&quot;";
        return;
    case '\t':
        out += "&#9;";
        return;
    case '\n':
        out += "&#10;";
        return;
    case '\r':
        out += "&#13;";
        return;
    default:
        AppendUtf8(out, code);
    }
}

// The character a character reference (between & and ;) stands for.
std::uint32_t ReferencedCharacter(std::string_view reference) {
    const bool hex = reference.size() > 1 && reference[1] == 'x';
    std::uint32_t code = 0;
    for (const char digit : reference.substr(hex ? 2 : 1)) {
        const std::uint32_t value = digit <= '9'   ? static_cast<std::uint32_t>(digit - '0')
                                    : digit <= 'F' ? static_cast<std::uint32_t>(digit - 'A' + 10)
                                                   : static_cast<std::uint32_t>(digit - 'a' + 10);
        code = code * (hex ? 16 : 10) + value;
    }
    return code;
}

// The character a predefined entity (between & and ;) stands for, or 0.
char PredefinedCharacter(std::string_view name) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : kEntities)
        if (name == entity)
            return character;
    return 0;
}

// An attribute value as written, in the one form that reads back as the
// same value: what a parser reads (a literal line break, carriage return or
// tab is a space, a CR LF one space, a reference its character) written
// with the fewest escapes. A reference to an entity of the document's own
// declarations stays as written: its text is read the same there.
std::string Reescaped(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '&') {
            const std::size_t semicolon = std::min(raw.find(';', i), raw.size());
            const std::string_view reference = raw.substr(i + 1, semicolon - i - 1);
            if (!reference.empty() && reference[0] == '#')
                AppendEscaped(out, ReferencedCharacter(reference));
            else if (const char predefined = PredefinedCharacter(reference))
                AppendEscaped(out, static_cast<unsigned char>(predefined));
            else
                out += raw.substr(i, semicolon + 1 - i);
            i = semicolon + 1;
        } else if (c == '\r') {
            out += ' ';
            i += raw.substr(i, 2) == "\r\n" ? 2 : 1;
        } else if (c == '\n' || c == '\t') {
            out += ' ';
            ++i;
        } else if (c == '"' || c == '<') {
            AppendEscaped(out, static_cast<unsigned char>(c));
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---- attribute order ---------------------------------------------------------------

// The attributes the schema writer writes on an element of a parent, in its
// order (schemafile/schema_writer.cpp); the root's parent is empty.
struct WriterOrder {
    std::string_view element;
    std::string_view parent;
    std::string_view names; // separated by spaces
};

constexpr WriterOrder kWriterOrders[] = {
    {"Features", "", "Language LCID version"},
    {"Enum", "Enums", "name"},
    {"enumerator", "Enum", "enumeratorId enumeratorInt"},
    {"Feature", "Features", "name superclass kvrxclassrange desc base"},
    {"Category", "Categories", "name"},
    {"Property", "Properties",
     "name psrc primitivetype enumName creatable storageHint readOnly visible default range"},
    {"Override", "Overrides", "name readOnly visible default range"},
};

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::vector<std::string_view> KnownAttributes(std::string_view element, std::string_view parent) {
    for (const WriterOrder& order : kWriterOrders)
        if (order.element == element && order.parent == parent)
            return Words(order.names);
    return {};
}

// The element's attributes: the writer's in its order, then the others in
// the order of the file.
std::vector<const Attribute*> Ordered(const Token& token, std::string_view parent) {
    const std::vector<std::string_view> known = KnownAttributes(token.name, parent);
    std::vector<const Attribute*> ordered;
    for (const std::string_view name : known)
        for (const Attribute& attribute : token.attributes)
            if (attribute.name == name)
                ordered.push_back(&attribute);
    for (const Attribute& attribute : token.attributes)
        if (std::find(known.begin(), known.end(), attribute.name) == known.end())
            ordered.push_back(&attribute);
    return ordered;
}

// ---- the layout --------------------------------------------------------------------

class Layout {
public:
    Layout(const std::vector<Token>& tokens, const LayoutOptions& options)
        : tokens_(tokens), indent_(std::max(0, options.indent)) {}

    // Lines end as the first white space that the layout replaces breaks
    // its line (LF when none does), which is known once the content has
    // been walked. A laid-out file has its own line breaks there, so a
    // second layout ends its lines alike.
    std::string Run() {
        Walk();
        if (crlf_) {
            out_.clear();
            newline_ = "\r\n";
            Walk();
        }
        return std::move(out_);
    }

private:
    void Walk() {
        for (std::size_t i = 0; i < tokens_.size();) {
            const Token& token = tokens_[i];
            if (token.kind == Kind::Start || token.kind == Kind::Empty) {
                i = Element(i, 0, {}, false);
                continue;
            }
            // Between the top's markup there is only white space.
            if (token.kind == Kind::Text)
                NoteLineBreak(token.raw);
            else
                Line(0, token.raw);
            ++i;
        }
    }

    // Notes whether the first white space replaced that breaks a line
    // does so with CR LF.
    void NoteLineBreak(std::string_view space) {
        const std::size_t at = space.find_first_of("\r\n");
        if (brokeLine_ || at == std::string_view::npos)
            return;
        brokeLine_ = true;
        crlf_ = space.substr(at, 2) == "\r\n";
    }

    void Line(int depth, std::string_view text) {
        out_.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent_), ' ');
        out_ += text;
        out_ += newline_;
    }

    // Lays out the element whose tag is at index, nested depth deep in
    // parent, with xml:space="preserve" in force or not from above, and
    // answers the index after it. The nesting is bounded by the parser's
    // own limit on depth.
    std::size_t Element(std::size_t index, int depth, std::string_view parent, bool preserve) {
        const Token& token = tokens_[index];
        preserve = SpacePreserved(token, preserve);
        if (token.kind == Kind::Empty) {
            Line(depth, StartTag(token, parent, true));
            return index + 1;
        }
        const std::size_t end = token.end;
        if (OnlyBlankText(index, end) && (!preserve || end == index + 1)) {
            Line(depth, StartTag(token, parent, true));
        } else if (preserve || HoldsText(index, end)) {
            const char* inner = token.raw.data() + token.raw.size();
            const std::string_view content(
                inner, static_cast<std::size_t>(tokens_[end].raw.data() - inner));
            std::string line = StartTag(token, parent, false);
            line += content;
            line += EndTag(token);
            Line(depth, line);
        } else {
            Line(depth, StartTag(token, parent, false));
            Children(index, depth + 1, preserve);
            Line(depth, EndTag(token));
        }
        return end + 1;
    }

    void Children(std::size_t index, int depth, bool preserve) {
        const Token& parent = tokens_[index];
        for (std::size_t i = index + 1; i < parent.end;) {
            const Token& child = tokens_[i];
            if (child.kind == Kind::Start || child.kind == Kind::Empty) {
                i = Element(i, depth, parent.name, preserve);
                continue;
            }
            if (child.kind == Kind::Text)
                NoteLineBreak(child.raw);
            else
                Line(depth, child.raw);
            ++i;
        }
    }

    // The index of the token after the child at i.
    std::size_t After(std::size_t i) const {
        return tokens_[i].kind == Kind::Start ? tokens_[i].end + 1 : i + 1;
    }

    bool OnlyBlankText(std::size_t index, std::size_t end) const {
        for (std::size_t i = index + 1; i < end; ++i)
            if (tokens_[i].kind != Kind::Text || !IsBlank(tokens_[i].raw))
                return false;
        return true;
    }

    // Whether the element's own content holds text that is not white space,
    // or a CDATA section: text content, or content mixed of text and
    // elements, whose every byte is meaning.
    bool HoldsText(std::size_t index, std::size_t end) const {
        for (std::size_t i = index + 1; i < end; i = After(i)) {
            const Token& child = tokens_[i];
            if (child.kind == Kind::CData || (child.kind == Kind::Text && !IsBlank(child.raw)))
                return true;
        }
        return false;
    }

    static bool SpacePreserved(const Token& token, bool inherited) {
        for (const Attribute& attribute : token.attributes) {
            if (attribute.name != "xml:space")
                continue;
            const std::string value = Reescaped(attribute.value);
            if (value == "preserve")
                return true;
            if (value == "default")
                return false;
        }
        return inherited;
    }

    static std::string StartTag(const Token& token, std::string_view parent, bool empty) {
        std::string tag = "<";
        tag += token.name;
        for (const Attribute* attribute : Ordered(token, parent)) {
            tag += ' ';
            tag += attribute->name;
            tag += "=\"";
            tag += Reescaped(attribute->value);
            tag += '"';
        }
        tag += empty ? "/>" : ">";
        return tag;
    }

    static std::string EndTag(const Token& token) {
        std::string tag = "</";
        tag += token.name;
        tag += '>';
        return tag;
    }

    const std::vector<Token>& tokens_;
    int indent_;
    std::string newline_ = "\n";
    bool brokeLine_ = false;
    bool crlf_ = false;
    std::string out_;
};

} // namespace

LayoutResult LayOutSchemaFile(std::string_view bytes, const LayoutOptions& options) {
    LayoutResult result;
    const bool marked = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    const std::string_view text = marked ? bytes.substr(kUtf8Mark.size()) : bytes;
    std::optional<LayoutError> refusal = EncodingRefusal(text);
    if (!refusal)
        refusal = ParseRefusal(text);
    std::vector<Token> tokens;
    if (!refusal && !(Cutter(text).Cut(tokens) && PairTags(tokens)))
        refusal = Refusal("the file parses, but its layout could not be followed");
    if (refusal) {
        result.error = std::move(*refusal);
        return result;
    }
    result.bytes = marked ? std::string(kUtf8Mark) : std::string();
    result.bytes += Layout(tokens, options).Run();
    result.ok = true;
    return result;
}

std::optional<std::string> FmtLayout(std::string_view text) {
    LayoutResult result = LayOutSchemaFile(text, LayoutOptions{});
    if (!result.ok)
        return std::nullopt;
    return std::move(result.bytes);
}

} // namespace kvoc::ocschema
