/*
 * Reads a schema text into a flat list of elements with their byte spans, and answers questions
 * about them by element number. Lexer makes the list in one pass and accepts any text, since text
 * in an editor is often half typed; its stack of open elements gives each new one its parent. Link
 * then notes the class and category around each element and fills the name tables, which relies on
 * parents coming before their children. The lookups afterwards read these tables, with -1 for not
 * found and letter case ignored in names.
 */
#include "tools/ocschema/lsp_schema_index.h"

#include "tools/ocschema/tool_io.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace kvoc::ocschema {

using kvoc::SchemaKeyword;

namespace {

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whatever does not end a name belongs to it, so the bytes of a UTF-8 letter count as well. This
// is looser than XML's rule.
bool NameChar(char c) {
    return !Space(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

kvoc::SchemaKeyword KeywordOf(std::string_view name) {
    return kvoc::FindKeyword(W(name));
}

// A character reference's code point as UTF-8, or empty for a bad one.
std::string CharacterReference(std::string_view digits) {
    // The digits come without "&#" and ";", so "x41" is hexadecimal and gives 65, the letter A.
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex)
        digits.remove_prefix(1);
    // Eight digits are at most 0xFFFFFFFF, which just fits 32 bits, so the sum below cannot
    // overflow.
    if (digits.empty() || digits.size() > 8)
        return {};
    char32_t code = 0;
    for (const char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0)
            return {};
        code = code * (hex ? 16U : 10U) + static_cast<char32_t>(digit);
    }
    // Zero, values past the end of Unicode and the surrogate halves are not characters.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return U8(std::wstring(1, static_cast<wchar_t>(code)));
}

// Replaces the character references and the five entities XML predefines, and keeps whatever it
// does not know as typed.
std::string Decoded(std::string_view raw) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            text.push_back(raw[i]);
            continue;
        }
        // In "a&lt;b" the ampersand is at 1 and the semicolon at 4, so the entity is the two
        // characters from 2, "lt". Setting i to 4 then lets the loop go on at "b".
        const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
        std::string replacement;
        if (!entity.empty() && entity[0] == '#')
            replacement = CharacterReference(entity.substr(1));
        for (const auto& [name, character] : kEntities) {
            if (entity == name)
                replacement = std::string(1, character);
        }
        // Just the ampersand is copied, and reading goes on right after it. So in "a & b &lt;" the
        // first ampersand, whose search ends at the same semicolon, does not swallow the real
        // entity.
        if (replacement.empty()) {
            text.push_back(raw[i]);
            continue;
        }
        text += replacement;
        i = semicolon;
    }
    return text;
}

// Lexes the text into elements, one pass, never failing.
class Lexer {
public:
    // Keeps a view, so the text must outlive the lexer.
    explicit Lexer(std::string_view text) : text_(text) {}

    // To be called once, as it moves the elements out. Every branch of Markup moves at_ forward by
    // at least one character, which is what ends the loop.
    std::vector<IndexedElement> Run() {
        while (at_ < text_.size()) {
            const std::size_t open = text_.find('<', at_);
            if (open == std::string_view::npos)
                break;
            at_ = open;
            Markup();
        }
        // Elements that were never closed reach to the end of the text.
        for (const int open : stack_)
            elements_[static_cast<std::size_t>(open)].span.end = text_.size();
        return std::move(elements_);
    }

private:
    bool StartsWith(std::string_view prefix) const {
        return text_.substr(at_, prefix.size()) == prefix;
    }

    // A missing terminator takes the rest of the text, so at_ never passes its end and substr
    // stays within range.
    void SkipPast(std::string_view terminator) {
        const std::size_t found = text_.find(terminator, at_);
        at_ = found == std::string_view::npos ? text_.size() : found + terminator.size();
    }

    // The order matters: comments and CDATA also start with "<!", so they must be tested before
    // Doctype.
    void Markup() {
        if (StartsWith("<!--"))
            return SkipPast("-->");
        if (StartsWith("<![CDATA["))
            return SkipPast("]]>");
        if (StartsWith("<?"))
            return SkipPast("?>");
        if (StartsWith("<!"))
            return Doctype();
        if (StartsWith("</"))
            return EndTag();
        if (at_ + 1 < text_.size() && NameChar(text_[at_ + 1]))
            return StartTag();
        // A "<" with no name after it, as when a tag has just been begun, is stepped over as plain
        // text.
        ++at_;
    }

    // Declarations in the bracketed part have a ">" of their own. When a "[" comes before the
    // first ">", the part up to "]" is skipped first, and the next ">" is the one that ends the
    // doctype.
    void Doctype() {
        const std::size_t close = text_.find('>', at_);
        const std::size_t subset = text_.substr(0, close).find('[', at_);
        if (subset != std::string_view::npos) {
            at_ = subset;
            SkipPast("]");
        }
        SkipPast(">");
    }

    std::size_t NameEnd(std::size_t from) const {
        while (from < text_.size() && NameChar(text_[from]))
            ++from;
        return from;
    }

    void EndTag() {
        const std::size_t nameEnd = NameEnd(at_ + 2);
        const std::string_view name = text_.substr(at_ + 2, nameEnd - at_ - 2);
        SkipPast(">");
        // Closes the nearest open element of that name and any left open
        // inside it; an end tag that matches none closes nothing (and is
        // told from the count, not by a search of every open element).
        const auto count = openNames_.find(std::string(name));
        if (count == openNames_.end() || count->second == 0)
            return;
        const auto match = std::ranges::find_if(stack_.rbegin(), stack_.rend(), [&](int open) {
            return elements_[static_cast<std::size_t>(open)].name == name;
        });
        if (match == stack_.rend())
            return;
        // With A, B and C open, an end tag for B gives a keep of 1: B and C are closed and A stays
        // open. The closed elements share the same end, just past the end tag.
        const auto keep = static_cast<std::size_t>(stack_.rend() - match - 1);
        for (std::size_t i = keep; i < stack_.size(); ++i) {
            IndexedElement& closed = elements_[static_cast<std::size_t>(stack_[i])];
            closed.span.end = at_;
            --openNames_[closed.name];
        }
        stack_.resize(keep);
    }

    void SkipSpace() {
        while (at_ < text_.size() && Space(text_[at_]))
            ++at_;
    }

    // Records the element even when its tag is unfinished, so that hover and completion work while
    // it is being typed.
    void StartTag() {
        IndexedElement element;
        element.tag.begin = element.span.begin = at_;
        element.nameSpan = {at_ + 1, NameEnd(at_ + 1)};
        element.name = std::string(
            text_.substr(element.nameSpan.begin, element.nameSpan.end - element.nameSpan.begin));
        element.keyword = KeywordOf(element.name);
        element.parent = stack_.empty() ? -1 : stack_.back();
        at_ = element.nameSpan.end;
        bool empty = false;
        for (;;) {
            SkipSpace();
            // A "<" here means that the tag lacks its ">". Stopping leaves the next tag to be read
            // as an element of its own.
            if (at_ >= text_.size() || text_[at_] == '<')
                break;
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            if (StartsWith("/>")) {
                at_ += 2;
                empty = true;
                break;
            }
            // A character that starts no attribute, such as a stray quote, is skipped; otherwise
            // the loop would stay on it.
            if (!Attribute(element))
                ++at_;
        }
        element.tag.end = at_;
        // Final for an element closed by "/>"; for others EndTag or Run sets the real end later.
        element.span.end = at_;
        // Added at its start tag and not at its end tag, which gives every parent a lower number
        // than its children. Link and the outline depend on this.
        elements_.push_back(std::move(element));
        if (!empty) {
            stack_.push_back(static_cast<int>(elements_.size() - 1));
            ++openNames_[elements_.back().name];
        }
    }

    // Reads name="value" at the cursor; false when there is no name there.
    bool Attribute(IndexedElement& element) {
        const std::size_t nameEnd = NameEnd(at_);
        if (nameEnd == at_)
            return false;
        IndexedAttribute attribute;
        attribute.nameSpan = {at_, nameEnd};
        attribute.name = std::string(text_.substr(at_, nameEnd - at_));
        attribute.keyword = KeywordOf(attribute.name);
        at_ = nameEnd;
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == '=') {
            ++at_;
            SkipSpace();
            if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
                const char quote = text_[at_];
                const std::size_t begin = at_ + 1;
                std::size_t end = text_.find(quote, begin);
                const bool closed = end != std::string_view::npos;
                // An unclosed quote ends its value at the line's end, so that it does not swallow
                // the tags below. When there is no further line, find gives npos, the largest
                // value, and min picks the text's size.
                if (!closed)
                    end = std::min(text_.find('\n', begin), text_.size());
                attribute.valueSpan = {begin, end};
                // The decoded value can be shorter than its span, so places in the text must be
                // taken from valueSpan.
                attribute.value = Decoded(text_.substr(begin, end - begin));
                at_ = closed ? end + 1 : end;
            } else {
                // A value without quotes gets an empty span. In a=5 the 5 is then read as an
                // attribute name by the next round of StartTag.
                attribute.valueSpan = {at_, at_};
            }
        }
        element.attributes.push_back(std::move(attribute));
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<IndexedElement> elements_;
    // Numbers of the open elements, outermost first; pointers would not survive the growth of
    // elements_.
    std::vector<int> stack_;
    // How many elements of each name are open.
    std::map<std::string, long> openNames_;
};

} // namespace

// The unsigned char parameters matter: tolower is undefined for the negative values a plain char
// may hold.
bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The first one wins when an attribute is repeated. The pointer goes into the element's own list,
// so it lives no longer than that.
const IndexedAttribute* IndexedElement::Find(kvoc::SchemaKeyword wanted) const {
    const auto found = std::ranges::find(attributes, wanted, &IndexedAttribute::keyword);
    return found == attributes.end() ? nullptr : &*found;
}

// Gives an empty string both for a missing attribute and for an empty one; Find tells them apart.
std::string IndexedElement::Value(kvoc::SchemaKeyword wanted) const {
    const IndexedAttribute* attribute = Find(wanted);
    return attribute ? attribute->value : std::string();
}

// The size is kept for PlaceAt, which must recognise a tag that runs up to the end of the text.
LspSchemaIndex::LspSchemaIndex(std::string_view text)
    : elements_(Lexer(text).Run()), textSize_(text.size()) {
    Link();
}

// Elements are in the order of their tags, so the search can stop at the first tag that begins
// after the offset. An offset between tags keeps the default place.
IndexPlace LspSchemaIndex::PlaceAt(std::size_t offset) const {
    IndexPlace place;
    for (std::size_t e = 0; e < elements_.size() && elements_[e].tag.begin <= offset; ++e) {
        const IndexedElement& element = elements_[e];
        // A tag the text's end cut short holds the end too.
        if (offset >= element.tag.end && element.tag.end != textSize_)
            continue;
        // Inside the tag but on no attribute, unless the loop below finds one.
        place = {static_cast<int>(e), -1, false};
        for (std::size_t a = 0; a < element.attributes.size(); ++a) {
            const IndexedAttribute& attribute = element.attributes[a];
            // A value span starts after its quote, past the name's end.
            const bool quoted = attribute.valueSpan.begin > attribute.nameSpan.end;
            if (quoted && attribute.valueSpan.Holds(offset))
                place = {static_cast<int>(e), static_cast<int>(a), true};
            else if (attribute.nameSpan.Holds(offset))
                place = {static_cast<int>(e), static_cast<int>(a), false};
        }
    }
    return place;
}

namespace {

// Must fold as SameName compares, or the name tables and the direct comparisons would disagree.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

} // namespace

// Needs the elements in document order, and runs once, from the constructor.
void LspSchemaIndex::Link() {
    for (std::size_t e = 0; e < elements_.size(); ++e) {
        IndexedElement& element = elements_[e];
        const auto self = static_cast<int>(e);
        // A parent comes before its children, so its links are made.
        element.feature =
            element.keyword == SchemaKeyword::Feature ? self : FeatureOf(element.parent);
        element.category =
            element.keyword == SchemaKeyword::Category ? self : CategoryOf(element.parent);
        const std::string name = Folded(element.Value(SchemaKeyword::Name));
        if (element.keyword == SchemaKeyword::Feature)
            classes_.emplace(name, self);
        else if (element.keyword == SchemaKeyword::Enum)
            enums_.emplace(name, self);
        else if (element.keyword == SchemaKeyword::Property && element.feature >= 0)
            properties_[element.feature].push_back(self);
    }
}

int LspSchemaIndex::Find(const NameMap& names, std::string_view name) {
    const auto found = names.find(Folded(name));
    return found == names.end() ? -1 : found->second;
}

int LspSchemaIndex::FindClass(std::string_view name) const {
    return Find(classes_, name);
}

int LspSchemaIndex::FindEnum(std::string_view name) const {
    return Find(enums_, name);
}

// Starts with the class itself and follows the Superclass values upwards. It stops at a class that
// is not in the text or is already in the chain, so A and B naming each other give A, B.
std::vector<int> LspSchemaIndex::Chain(int feature) const {
    std::vector<int> chain;
    while (feature >= 0 && std::ranges::find(chain, feature) == chain.end()) {
        chain.push_back(feature);
        const IndexedAttribute* superclass = At(feature).Find(kvoc::SchemaKeyword::Superclass);
        feature = superclass ? FindClass(superclass->value) : -1;
    }
    return chain;
}

const std::vector<int>& LspSchemaIndex::PropertiesOf(int feature) const {
    // Shared by all classes without properties, so that a reference can be returned without adding
    // an entry.
    static const std::vector<int> kNone;
    const auto found = properties_.find(feature);
    return found == properties_.end() ? kNone : found->second;
}

// Looks at the class's own declarations; a caller that wants inherited ones walks Chain.
int LspSchemaIndex::FindProperty(int feature, std::string_view name) const {
    for (const int property : PropertiesOf(feature)) {
        if (SameName(At(property).Value(kvoc::SchemaKeyword::Name), name))
            return property;
    }
    return -1;
}

std::vector<std::string> LspSchemaIndex::Names(kvoc::SchemaKeyword element,
                                               kvoc::SchemaKeyword attribute) const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const IndexedElement& each : elements_) {
        const IndexedAttribute* found = each.keyword == element ? each.Find(attribute) : nullptr;
        // Empty names are left out, and names that differ in letter case alone count once, in the
        // first spelling: "Wall" and then "WALL" give "Wall".
        if (found != nullptr && !found->value.empty() && seen.insert(Folded(found->value)).second)
            names.push_back(found->value);
    }
    return names;
}

} // namespace kvoc::ocschema
