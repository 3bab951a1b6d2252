#include "tools/ocschema/source_patch.h"

#include "tools/ocschema/output_text.h"

#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_override.h"
#include "tools/ocschema/tool_io.h"
#include "types/choice_types.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <utility>

namespace kvoc::ocschema {

namespace {

using kvoc::SchemaKeyword;

constexpr std::size_t kNone = std::string_view::npos;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// One attribute of a start tag, by byte offsets into the text.
struct Attribute {
    std::string_view name;
    std::size_t start = 0;      // its name's first byte
    std::size_t valueStart = 0; // just after the opening quote
    std::size_t valueEnd = 0;   // at the closing quote
    char quote = '"';
};

// One element: its start tag, its content and its end tag, by byte offsets.
// An empty-element tag has its content and end at the tag's end.
struct Element {
    std::string_view name;
    std::size_t start = 0;      // the "<"
    std::size_t tagEnd = 0;     // just after the start tag's ">"
    std::size_t contentEnd = 0; // the "<" of the end tag
    std::size_t end = 0;        // just after the end tag
    bool empty = false;
    int parent = -1;
    std::vector<Attribute> attributes;
    std::vector<int> children;
};

// The elements of a well-formed text in document order, or none when the
// lexer cannot follow it (or it has a document type with declarations,
// which could add attributes or entities the bytes do not show).
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // The elements, or none with the reason.
    std::optional<std::vector<Element>> Run(std::string& reason) {
        for (std::size_t at = text_.find('<'); at != kNone; at = text_.find('<', at)) {
            at = Markup(at);
            if (at == kNone)
                break;
        }
        if (declarations_)
            reason = "the file's document type has declarations";
        else if (!open_.empty() || elements_.empty())
            reason = "the file's markup cannot be followed";
        else
            return std::move(elements_);
        return std::nullopt;
    }

private:
    // Reads the markup at the "<" at; the offset after it, or kNone.
    std::size_t Markup(std::size_t at) {
        const auto past = [this](std::size_t from, std::string_view terminator) {
            const std::size_t found = text_.find(terminator, from);
            return found == kNone ? kNone : found + terminator.size();
        };
        if (StartsWith(text_, at, "<!--"))
            return past(at + 4, "-->");
        if (StartsWith(text_, at, "<![CDATA["))
            return past(at + 9, "]]>");
        if (StartsWith(text_, at, "<?"))
            return past(at + 2, "?>");
        if (StartsWith(text_, at, "<!"))
            return DocumentType(at);
        if (StartsWith(text_, at, "</"))
            return EndTag(at);
        return StartTag(at);
    }

    // A document type without an internal subset; kNone for one with it.
    std::size_t DocumentType(std::size_t at) {
        char quote = 0;
        for (std::size_t i = at + 2; i < text_.size(); ++i) {
            const char c = text_[i];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[') {
                declarations_ = true;
                return kNone;
            } else if (c == '>')
                return i + 1;
        }
        return kNone;
    }

    std::size_t EndTag(std::size_t at) {
        const std::size_t close = text_.find('>', at);
        if (close == kNone || open_.empty())
            return kNone;
        std::string_view name = text_.substr(at + 2, close - at - 2);
        while (!name.empty() && IsSpace(name.back()))
            name.remove_suffix(1);
        Element& element = elements_[static_cast<std::size_t>(open_.back())];
        if (name != element.name)
            return kNone;
        element.contentEnd = at;
        element.end = close + 1;
        open_.pop_back();
        return close + 1;
    }

    std::size_t SkipSpace(std::size_t at) const {
        while (at < text_.size() && IsSpace(text_[at]))
            ++at;
        return at;
    }

    std::size_t NameEnd(std::size_t at) const {
        while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '/' && text_[at] != '>' &&
               text_[at] != '=')
            ++at;
        return at;
    }

    // An attribute at at: the offset after its closing quote, or kNone.
    std::size_t ReadAttribute(std::size_t at, Element& element) const {
        Attribute attribute;
        attribute.start = at;
        const std::size_t nameEnd = NameEnd(at);
        attribute.name = text_.substr(at, nameEnd - at);
        std::size_t pos = SkipSpace(nameEnd);
        if (attribute.name.empty() || pos >= text_.size() || text_[pos] != '=')
            return kNone;
        pos = SkipSpace(pos + 1);
        if (pos >= text_.size() || (text_[pos] != '"' && text_[pos] != '\''))
            return kNone;
        attribute.quote = text_[pos];
        attribute.valueStart = pos + 1;
        attribute.valueEnd = text_.find(attribute.quote, attribute.valueStart);
        if (attribute.valueEnd == kNone)
            return kNone;
        element.attributes.push_back(attribute);
        return attribute.valueEnd + 1;
    }

    std::size_t StartTag(std::size_t at) {
        Element element;
        element.start = at;
        const std::size_t nameEnd = NameEnd(at + 1);
        element.name = text_.substr(at + 1, nameEnd - at - 1);
        if (element.name.empty())
            return kNone;
        std::size_t pos = nameEnd;
        for (;;) {
            pos = SkipSpace(pos);
            if (pos >= text_.size())
                return kNone;
            if (StartsWith(text_, pos, "/>")) {
                element.empty = true;
                pos += 2;
                break;
            }
            if (text_[pos] == '>') {
                ++pos;
                break;
            }
            pos = ReadAttribute(pos, element);
            if (pos == kNone)
                return kNone;
        }
        element.tagEnd = pos;
        element.contentEnd = element.empty ? pos : kNone;
        element.end = element.empty ? pos : kNone;
        const int index = static_cast<int>(elements_.size());
        if (!open_.empty()) {
            element.parent = open_.back();
            elements_[static_cast<std::size_t>(open_.back())].children.push_back(index);
        }
        elements_.push_back(std::move(element));
        if (!elements_.back().empty)
            open_.push_back(index);
        return pos;
    }

    std::string_view text_;
    std::vector<Element> elements_;
    std::vector<int> open_;
    bool declarations_ = false;
};

// The encoding the XML declaration names, upper case; empty without one.
std::string DeclaredEncoding(std::string_view text) {
    if (!StartsWith(text, 0, "<?xml"))
        return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == kNone)
        return {};
    const std::size_t quote = declaration.find_first_of("\"'", key);
    if (quote == kNone)
        return {};
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == kNone)
        return {};
    return Upper(declaration.substr(quote + 1, end - quote - 1));
}

// The character a reference names ("amp", "#38", "#x26"); none for an
// entity the text does not predefine.
std::optional<std::uint32_t> Referenced(std::string_view name) {
    constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kPredefined)
        if (name == entity)
            return static_cast<std::uint32_t>(c);
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        code > 0x10FFFF)
        return std::nullopt;
    return code;
}

// An attribute value as the parser gives it: references replaced, and each
// literal white-space character (a CR LF pair as one) read as a space. None
// for a reference to an entity the text does not predefine.
std::optional<std::string> Decoded(std::string_view raw) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&') {
            const std::size_t semicolon = raw.find(';', i);
            if (semicolon == kNone)
                return std::nullopt;
            const std::optional<std::uint32_t> code =
                Referenced(raw.substr(i + 1, semicolon - i - 1));
            if (!code)
                return std::nullopt;
            AppendUtf8(value, *code);
            i = semicolon;
        } else if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            value += ' ';
            ++i;
        } else {
            value += IsSpace(c) ? ' ' : c;
        }
    }
    return value;
}

// text as an attribute value between quote characters; outside ASCII as
// character references when the file is declared ASCII.
std::string AttributeText(std::string_view text, char quote, bool asciiOnly) {
    std::string out;
    if (asciiOnly) {
        for (const wchar_t c : W(text)) {
            if (c > 0x7F)
                out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
            else
                out += AttributeText(std::string(1, static_cast<char>(c)), quote, false);
        }
        return out;
    }
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (c == quote)
                out += quote == '"' ? "&quot;" : "&apos;";
            else
                out += c;
        }
    }
    return out;
}

SchemaKeyword KeywordOf(std::string_view name) {
    return kvoc::FindKeyword(W(name));
}

// A replacement of the bytes [at, at + length) by text.
struct Splice {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
};

// A text to insert with a nesting of new elements: the opening tags from
// the outside in, and the innermost element (empty-element tag).
struct NewBlock {
    std::vector<std::string> opens;
    std::vector<std::string> closes;
    std::string leaf;
};

// A failure to patch, with its reason.
struct Refusal {
    std::string reason;
};

class Patcher {
public:
    Patcher(std::string_view text, std::vector<Element> elements, bool asciiOnly)
        : text_(text), elements_(std::move(elements)), asciiOnly_(asciiOnly) {
        newline_ = text_.find("\r\n") != kNone ? "\r\n" : "\n";
        FindIndentUnit();
        FindQuote();
        MapReaderOwners();
    }

    void Apply(const NodeEdit& edit) {
        if (edit.isNew)
            AddOverride(edit);
        else
            ChangeNode(edit);
    }

    std::string Result() {
        std::stable_sort(splices_.begin(), splices_.end(),
                         [](const Splice& a, const Splice& b) { return a.at < b.at; });
        std::string out;
        std::size_t copied = 0;
        for (const Splice& splice : splices_) {
            if (splice.at < copied)
                throw Refusal{"two changes fall on the same place"};
            out.append(text_.substr(copied, splice.at - copied));
            out += splice.text;
            copied = splice.at + splice.length;
        }
        out.append(text_.substr(copied));
        return out;
    }

private:
    // A Property or Override with the Category the reader gives it.
    struct Node {
        int element = -1;
        int category = -1;
    };

    const Element& At(int index) const { return elements_[static_cast<std::size_t>(index)]; }

    // The index of the attribute that reads as keyword, or -1; a keyword
    // written twice (in two letter cases) is refused.
    int AttributeOf(const Element& element, SchemaKeyword keyword) const {
        int found = -1;
        for (std::size_t i = 0; i < element.attributes.size(); ++i) {
            if (KeywordOf(element.attributes[i].name) != keyword)
                continue;
            if (found >= 0)
                throw Refusal{"an element writes its " + U8(kvoc::KeywordName(keyword)) + " twice"};
            found = static_cast<int>(i);
        }
        return found;
    }

    // Whether the element's name attribute may read as name: it does, or it
    // holds a reference the patcher cannot read.
    bool MayBeNamed(int index, const std::wstring& name) const {
        const Element& element = At(index);
        const int attribute = AttributeOf(element, SchemaKeyword::Name);
        if (attribute < 0)
            return name.empty();
        const Attribute& a = element.attributes[static_cast<std::size_t>(attribute)];
        const std::optional<std::string> value =
            Decoded(text_.substr(a.valueStart, a.valueEnd - a.valueStart));
        return !value || W(*value) == name;
    }

    // The reader's walk: a Category belongs to the Feature before it, a
    // Property or Override to the Category before it (since that Feature);
    // the content of AppData and koc:StorageHints is not walked.
    void MapReaderOwners() {
        int feature = -1;
        int category = -1;
        std::size_t skipUntil = 0;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const Element& element = elements_[i];
            if (element.start < skipUntil)
                continue;
            const SchemaKeyword keyword = KeywordOf(element.name);
            const int index = static_cast<int>(i);
            if (!kvoc::IsElementKeyword(keyword))
                continue;
            if (keyword == SchemaKeyword::AppData || keyword == SchemaKeyword::StorageHints) {
                skipUntil = element.end;
            } else if (keyword == SchemaKeyword::Feature) {
                feature = index;
                category = -1;
                features_.push_back(index);
            } else if (keyword == SchemaKeyword::Category) {
                category = feature >= 0 ? index : -1;
                if (category >= 0)
                    categoryOwner_.emplace_back(index, feature);
            } else if ((keyword == SchemaKeyword::Property || keyword == SchemaKeyword::Override) &&
                       category >= 0) {
                nodes_.push_back(Node{index, category});
            }
        }
    }

    // The one Feature of the class; refused when none or more than one may
    // be it.
    int FeatureOf(const std::wstring& className) const {
        int found = -1;
        for (const int feature : features_) {
            if (!MayBeNamed(feature, className))
                continue;
            if (found >= 0)
                throw Refusal{"class " + U8(className) + " is written more than once"};
            found = feature;
        }
        if (found < 0)
            throw Refusal{"class " + U8(className) + " is not found in the text"};
        return found;
    }

    std::vector<int> CategoriesOf(int feature, const std::wstring& name) const {
        std::vector<int> found;
        for (const auto& [category, owner] : categoryOwner_)
            if (owner == feature && MayBeNamed(category, name))
                found.push_back(category);
        return found;
    }

    // The elements of the node in the categories given.
    std::vector<int> NodesIn(const std::vector<int>& categories, const NodeEdit& edit) const {
        const SchemaKeyword kind =
            edit.kind == NodeKind::Property ? SchemaKeyword::Property : SchemaKeyword::Override;
        std::vector<int> found;
        for (const Node& node : nodes_)
            if (std::find(categories.begin(), categories.end(), node.category) !=
                    categories.end() &&
                KeywordOf(At(node.element).name) == kind && MayBeNamed(node.element, edit.name))
                found.push_back(node.element);
        return found;
    }

    std::string Place(const NodeEdit& edit) const {
        return (edit.kind == NodeKind::Property ? "the Property " : "the Override ") +
               U8(edit.name) + " of class " + U8(edit.className) + " in category " +
               U8(edit.categoryName);
    }

    void ChangeNode(const NodeEdit& edit) {
        const int feature = FeatureOf(edit.className);
        const std::vector<int> found = NodesIn(CategoriesOf(feature, edit.categoryName), edit);
        if (found.size() != 1)
            throw Refusal{Place(edit) + (found.empty() ? " is not found in the text"
                                                       : " is written more than once")};
        for (const SettingEdit& setting : edit.settings)
            ChangeSetting(At(found.front()), setting);
    }

    std::string Value(const SettingEdit& setting, char quote) const {
        return AttributeText(U8(*setting.value), quote, asciiOnly_);
    }

    void ChangeSetting(const Element& element, const SettingEdit& setting) {
        const int index = AttributeOf(element, setting.setting);
        if (index >= 0) {
            const Attribute& attribute = element.attributes[static_cast<std::size_t>(index)];
            if (setting.value)
                splices_.push_back(Splice{attribute.valueStart,
                                          attribute.valueEnd - attribute.valueStart,
                                          Value(setting, attribute.quote)});
            else
                RemoveAttribute(element, static_cast<std::size_t>(index));
        } else if (setting.value) {
            AppendAttribute(element, setting);
        }
    }

    // Takes the attribute with the white space between it and the next one
    // on its line, or else with the white space before it.
    void RemoveAttribute(const Element& element, std::size_t index) {
        const Attribute& attribute = element.attributes[index];
        const std::size_t end = attribute.valueEnd + 1;
        std::size_t after = end;
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t'))
            ++after;
        if (index + 1 < element.attributes.size() && after > end &&
            after == element.attributes[index + 1].start) {
            splices_.push_back(Splice{attribute.start, after - attribute.start, {}});
            return;
        }
        std::size_t before = attribute.start;
        while (before > element.start && IsSpace(text_[before - 1]))
            --before;
        splices_.push_back(Splice{before, end - before, {}});
    }

    // After the last attribute: on a line of its own when the last one is
    // on its own line, else after a space.
    void AppendAttribute(const Element& element, const SettingEdit& setting) {
        std::size_t at = element.start + 1 + element.name.size();
        std::string separator = " ";
        char quote = quote_;
        if (!element.attributes.empty()) {
            const Attribute& last = element.attributes.back();
            at = last.valueEnd + 1;
            quote = last.quote;
            if (StartsLine(last.start))
                separator = newline_ + std::string(IndentOf(last.start));
        }
        splices_.push_back(Splice{at, 0,
                                  separator + U8(kvoc::KeywordName(setting.setting)) + "=" + quote +
                                      Value(setting, quote) + quote});
    }

    std::string Attr(SchemaKeyword keyword, const std::string& value) const {
        return " " + U8(kvoc::KeywordName(keyword)) + "=" + quote_ + value + quote_;
    }

    std::string OverrideTag(const NodeEdit& edit) const {
        std::string tag =
            "<" + U8(kvoc::KeywordName(SchemaKeyword::Override)) +
            Attr(SchemaKeyword::Name, AttributeText(U8(edit.name), quote_, asciiOnly_));
        for (const SettingEdit& setting : edit.settings)
            if (setting.value)
                tag += Attr(setting.setting, Value(setting, quote_));
        return tag + "/>";
    }

    void Wrap(NewBlock& block, SchemaKeyword keyword, const std::string& attributes = {}) const {
        const std::string name = U8(kvoc::KeywordName(keyword));
        block.opens.insert(block.opens.begin(), "<" + name + attributes + ">");
        block.closes.push_back("</" + name + ">");
    }

    // The last child of parent that reads as keyword, or -1.
    int LastChild(int parent, SchemaKeyword keyword) const {
        const std::vector<int>& children = At(parent).children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (KeywordOf(At(*it).name) == keyword)
                return *it;
        return -1;
    }

    void AddOverride(const NodeEdit& edit) {
        const int feature = FeatureOf(edit.className);
        const std::vector<int> categories = CategoriesOf(feature, edit.categoryName);
        if (categories.size() > 1)
            throw Refusal{"category " + U8(edit.categoryName) + " of class " + U8(edit.className) +
                          " is written more than once"};
        if (!NodesIn(categories, edit).empty())
            throw Refusal{Place(edit) + " is in the text but not in the schema"};
        NewBlock block;
        block.leaf = OverrideTag(edit);
        if (!categories.empty()) {
            const int overrides = LastChild(categories.front(), SchemaKeyword::Overrides);
            if (overrides >= 0)
                return Insert(overrides, block);
            Wrap(block, SchemaKeyword::Overrides);
            return Insert(categories.front(), block);
        }
        Wrap(block, SchemaKeyword::Overrides);
        Wrap(block, SchemaKeyword::Category,
             Attr(SchemaKeyword::Name, AttributeText(U8(edit.categoryName), quote_, asciiOnly_)));
        const int holder = LastChild(feature, SchemaKeyword::Categories);
        if (holder >= 0)
            return Insert(holder, block);
        Wrap(block, SchemaKeyword::Categories);
        Insert(feature, block);
    }

    // The block as lines, each with its indentation and a line end.
    std::string Lines(const NewBlock& block, const std::string& indent) const {
        std::string out;
        std::string depth = indent;
        for (const std::string& open : block.opens) {
            out += depth + open + newline_;
            depth += unit_;
        }
        out += depth + block.leaf + newline_;
        for (const std::string& close : block.closes) {
            depth.resize(depth.size() - unit_.size());
            out += depth + close + newline_;
        }
        return out;
    }

    static std::string Inline(const NewBlock& block) {
        std::string out;
        for (const std::string& open : block.opens)
            out += open;
        out += block.leaf;
        for (const std::string& close : block.closes)
            out += close;
        return out;
    }

    // The indentation of parent's children: that of its last child on a
    // line of its own, or one step more than parent's own; none when the
    // content is written inline.
    std::optional<std::string> ChildIndent(const Element& parent) const {
        for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it)
            if (StartsLine(At(*it).start))
                return std::string(IndentOf(At(*it).start));
        if (StartsLine(parent.start))
            return std::string(IndentOf(parent.start)) + unit_;
        return std::nullopt;
    }

    // Inserts the block as parent's last content: on lines of their own
    // where parent's content (or parent itself, while it has none) is laid
    // out on lines, inline otherwise.
    void Insert(int parentIndex, const NewBlock& block) {
        const Element& parent = At(parentIndex);
        const std::optional<std::string> indent = ChildIndent(parent);
        if (parent.tagEnd == parent.contentEnd) {
            // No content yet: an empty-element tag, or an end tag right
            // after the start tag.
            const std::string content =
                indent ? newline_ + Lines(block, *indent) + std::string(IndentOf(parent.start))
                       : Inline(block);
            if (parent.empty)
                splices_.push_back(Splice{parent.tagEnd - 2, 2,
                                          ">" + content + "</" + std::string(parent.name) + ">"});
            else
                splices_.push_back(Splice{parent.contentEnd, 0, content});
            return;
        }
        if (indent && StartsLine(parent.contentEnd)) {
            splices_.push_back(Splice{LineStart(parent.contentEnd), 0, Lines(block, *indent)});
            return;
        }
        if (indent && !parent.children.empty() && StartsLine(At(parent.children.back()).start)) {
            std::string lines = Lines(block, *indent);
            lines.resize(lines.size() - newline_.size());
            splices_.push_back(Splice{At(parent.children.back()).end, 0, newline_ + lines});
            return;
        }
        splices_.push_back(Splice{parent.contentEnd, 0, Inline(block)});
    }

    std::size_t LineStart(std::size_t at) const {
        const std::size_t newline = text_.rfind('\n', at == 0 ? 0 : at - 1);
        return at == 0 || newline == kNone ? 0 : newline + 1;
    }

    // Whether only spaces and tabs come before at on its line.
    bool StartsLine(std::size_t at) const {
        const std::size_t start = LineStart(at);
        return text_.substr(start, at - start).find_first_not_of(" \t") == kNone;
    }

    std::string_view IndentOf(std::size_t at) const {
        const std::size_t start = LineStart(at);
        return text_.substr(start, at - start);
    }

    // The step between an element on its own line and its parent on its
    // own, where the text shows one; two spaces otherwise.
    void FindIndentUnit() {
        for (const Element& element : elements_) {
            if (element.parent < 0 || !StartsLine(element.start) ||
                !StartsLine(At(element.parent).start))
                continue;
            const std::string_view inner = IndentOf(element.start);
            const std::string_view outer = IndentOf(At(element.parent).start);
            if (inner.size() > outer.size() && inner.starts_with(outer)) {
                unit_ = std::string(inner.substr(outer.size()));
                return;
            }
        }
    }

    // The quote the file's first attribute uses.
    void FindQuote() {
        for (const Element& element : elements_)
            if (!element.attributes.empty()) {
                quote_ = element.attributes.front().quote;
                return;
            }
    }

    std::string_view text_;
    std::vector<Element> elements_;
    bool asciiOnly_ = false;
    std::string newline_ = "\n";
    std::string unit_ = "  ";
    char quote_ = '"';
    std::vector<int> features_;
    std::vector<std::pair<int, int>> categoryOwner_; // Category, Feature
    std::vector<Node> nodes_;
    std::vector<Splice> splices_;
};

// Why a text is not one the patcher writes in: empty for UTF-8 or ASCII.
std::string EncodingProblem(std::string_view text, bool& asciiOnly) {
    if (StartsWith(text, 0, "\xFE\xFF") || StartsWith(text, 0, "\xFF\xFE") ||
        text.substr(0, 4).find('\0') != kNone)
        return "the file is in UTF-16 or UTF-32";
    const std::size_t bom = StartsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    const std::string encoding = DeclaredEncoding(text.substr(bom));
    asciiOnly = encoding == "US-ASCII" || encoding == "ASCII";
    if (encoding.empty() || encoding == "UTF-8" || encoding == "UTF8" || asciiOnly)
        return {};
    return "the file is in the encoding " + encoding;
}

} // namespace

SourcePatch PatchSource(std::string_view original, const std::vector<NodeEdit>& edits) {
    bool asciiOnly = false;
    if (std::string reason = EncodingProblem(original, asciiOnly); !reason.empty())
        return SourcePatch{{}, std::move(reason)};
    std::string reason;
    std::optional<std::vector<Element>> elements = Lexer(original).Run(reason);
    if (!elements)
        return SourcePatch{{}, reason};
    try {
        Patcher patcher(original, std::move(*elements), asciiOnly);
        for (const NodeEdit& edit : edits)
            patcher.Apply(edit);
        return SourcePatch{patcher.Result(), {}};
    } catch (const Refusal& refusal) {
        return SourcePatch{{}, refusal.reason};
    }
}

namespace {

// The settings in the writer's order, with their flags.
constexpr std::pair<SchemaKeyword, std::uint32_t> kSettings[] = {
    {SchemaKeyword::ReadOnly, OcPropertyOverride::FlagReadOnly},
    {SchemaKeyword::Visible, OcPropertyOverride::FlagVisible},
    {SchemaKeyword::Default, OcPropertyOverride::FlagDefault},
    {SchemaKeyword::Range, OcPropertyOverride::FlagRange},
};

std::wstring SettingText(const OcPropertyOverride& node, std::uint32_t flag) {
    std::wstring text;
    bool value = false;
    switch (flag) {
    case OcPropertyOverride::FlagDefault:
        node.GetDefault(text);
        return text;
    case OcPropertyOverride::FlagRange:
        node.GetRange(text);
        return text;
    case OcPropertyOverride::FlagReadOnly:
        node.GetReadOnly(value);
        break;
    default:
        node.GetVisible(value);
        break;
    }
    return value ? kvoc::YesText() : kvoc::NoText();
}

} // namespace

SettingsSnapshot::SettingsSnapshot(const OcClassProject& project) {
    int rank = 0;
    const auto add = [&](const OCClassDef& cls, const OcCategory& category, NodeKind kind,
                         const std::wstring& name, const OcPropertyOverride& node) {
        State state;
        state.className = cls.GetClassname();
        state.flags = node.GetFlags();
        for (std::size_t i = 0; i < std::size(kSettings); ++i)
            if ((state.flags & kSettings[i].second) != 0)
                state.texts[i] = SettingText(node, kSettings[i].second);
        state.rank = rank++;
        for (int alike = 0;; ++alike)
            if (nodes_.emplace(Key{&cls, category.GetName(), kind, name, alike}, state).second)
                return;
    };
    for (INT_PTR c = 0; c < project.GetNumberOfClassDefs(); ++c) {
        const OCClassDef* cls = project.GetClassDefAt(c);
        if (cls == nullptr)
            continue;
        const OcCategoryCollection& categories = cls->GetCategoryCollection();
        for (INT_PTR k = 0; k < categories.GetSize(); ++k) {
            const OcCategory* category = categories.GetCategory(k);
            if (category == nullptr)
                continue;
            for (INT_PTR p = 0; p < category->PropertyCollGetSize(); ++p)
                if (OcBaseProperty* property = category->PropertyCollGetAt(p);
                    property && property->GetRootPropertyOverride())
                    add(*cls, *category, NodeKind::Property, property->GetName(),
                        *property->GetRootPropertyOverride());
            for (INT_PTR o = 0; o < category->OverrideCollGetSize(); ++o)
                if (const OcPropertyOverride* node = category->OverrideCollGetAt(o))
                    add(*cls, *category, NodeKind::Override, node->GetName(), *node);
        }
    }
}

std::vector<NodeEdit> SettingsSnapshot::ChangesTo(const SettingsSnapshot& later) const {
    std::vector<std::pair<int, NodeEdit>> ranked;
    const auto compare = [&](const Key& key, const State* before, const State& after) {
        NodeEdit edit{after.className,  std::get<1>(key),  std::get<3>(key),
                      std::get<2>(key), before == nullptr, {}};
        for (std::size_t i = 0; i < std::size(kSettings); ++i) {
            const bool was = before && (before->flags & kSettings[i].second) != 0;
            const bool is = (after.flags & kSettings[i].second) != 0;
            if (is && (!was || before->texts[i] != after.texts[i]))
                edit.settings.push_back(SettingEdit{kSettings[i].first, after.texts[i]});
            else if (was && !is)
                edit.settings.push_back(SettingEdit{kSettings[i].first, std::nullopt});
        }
        if (!edit.settings.empty())
            ranked.emplace_back(after.rank, std::move(edit));
    };
    for (const auto& [key, after] : later.nodes_) {
        const auto before = nodes_.find(key);
        compare(key, before == nodes_.end() ? nullptr : &before->second, after);
    }
    // A node the edit took away keeps its element, without its settings.
    for (const auto& [key, before] : nodes_)
        if (!later.nodes_.contains(key)) {
            State gone = before;
            gone.flags = 0;
            compare(key, &before, gone);
        }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NodeEdit> edits;
    edits.reserve(ranked.size());
    for (auto& [rank, edit] : ranked)
        edits.push_back(std::move(edit));
    return edits;
}

} // namespace kvoc::ocschema
