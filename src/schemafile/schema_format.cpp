#include "schemafile/schema_format.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kvoc {
namespace {

struct KeywordEntry {
    std::wstring_view name;
    SchemaKeyword code;
    bool element;
};

// In lookup order: the first entry that matches wins.
constexpr std::array kKeywords = {
    KeywordEntry{L"Features", SchemaKeyword::Features, true},
    KeywordEntry{L"Feature", SchemaKeyword::Feature, true},
    KeywordEntry{L"Notes", SchemaKeyword::Notes, true},
    KeywordEntry{L"Property", SchemaKeyword::Property, true},
    KeywordEntry{L"Properties", SchemaKeyword::Properties, true},
    KeywordEntry{L"kvrxclassrange", SchemaKeyword::KvRxClassRange, false},
    KeywordEntry{L"psrc", SchemaKeyword::PropSource, false},
    KeywordEntry{L"KorvaneLCID", SchemaKeyword::KorvaneLcid, false},
    KeywordEntry{L"LCID", SchemaKeyword::Lcid, false},
    KeywordEntry{L"KorvaneLanguage", SchemaKeyword::KorvaneLanguage, false},
    KeywordEntry{L"Language", SchemaKeyword::Language, false},
    KeywordEntry{L"superclass", SchemaKeyword::Superclass, false},
    KeywordEntry{L"primitivetype", SchemaKeyword::PrimitiveType, false},
    KeywordEntry{L"Enums", SchemaKeyword::Enums, true},
    KeywordEntry{L"Enum", SchemaKeyword::Enum, true},
    KeywordEntry{L"enumName", SchemaKeyword::EnumName, false},
    KeywordEntry{L"enumerator", SchemaKeyword::Enumerator, true},
    KeywordEntry{L"enumeratorId", SchemaKeyword::EnumeratorId, false},
    KeywordEntry{L"enumeratorInt", SchemaKeyword::EnumeratorInt, false},
    KeywordEntry{L"default", SchemaKeyword::Default, false},
    KeywordEntry{L"readOnly", SchemaKeyword::ReadOnly, false},
    KeywordEntry{L"visible", SchemaKeyword::Visible, false},
    KeywordEntry{L"name", SchemaKeyword::Name, false},
    KeywordEntry{L"range", SchemaKeyword::Range, false},
    KeywordEntry{L"Overrides", SchemaKeyword::Overrides, true},
    KeywordEntry{L"Override", SchemaKeyword::Override, true},
    KeywordEntry{L"Categories", SchemaKeyword::Categories, true},
    KeywordEntry{L"Category", SchemaKeyword::Category, true},
    KeywordEntry{L"storageHint", SchemaKeyword::StorageHint, false},
    KeywordEntry{L"koc:StorageHints", SchemaKeyword::StorageHints, true},
    KeywordEntry{L"creatable", SchemaKeyword::Creatable, false},
    KeywordEntry{L"base", SchemaKeyword::Base, false},
    KeywordEntry{L"desc", SchemaKeyword::Desc, false},
    KeywordEntry{L"AppData", SchemaKeyword::AppData, true},
    KeywordEntry{L"version", SchemaKeyword::Version, false},
};

constexpr std::size_t kMaxKeywordLength = [] {
    std::size_t longest = 0;
    for (const KeywordEntry& entry : kKeywords)
        longest = std::max(longest, entry.name.size());
    return longest;
}();

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

// Every table name is ASCII, so a name equal to one ignoring case either
// matches letter for letter ignoring ASCII case or holds a character whose
// folding is outside ASCII (the Kelvin sign folds to k): only those go to
// the full comparison.
bool SameIgnoringCase(std::wstring_view name, std::wstring_view keyword) {
    if (name.size() != keyword.size())
        return false;
    bool ascii = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] > 0x7F) {
            ascii = false;
            continue;
        }
        if (AsciiLower(name[i]) != AsciiLower(keyword[i]))
            return false;
    }
    return ascii || EqualsNoCase(name, keyword);
}

} // namespace

std::wstring_view KeywordName(SchemaKeyword keyword) {
    for (const KeywordEntry& entry : kKeywords)
        if (entry.code == keyword)
            return entry.name;
    return {};
}

SchemaKeyword FindKeyword(std::wstring_view name) {
    // The entries by name length, in table order: a lookup compares only
    // the few of its length whose first letter matches ignoring ASCII case
    // (a name starting outside ASCII may still fold onto one: it is
    // compared with each of its length).
    static const auto byLength = [] {
        std::array<std::vector<const KeywordEntry*>, kMaxKeywordLength + 1> lists;
        for (const KeywordEntry& entry : kKeywords)
            lists[entry.name.size()].push_back(&entry);
        return lists;
    }();
    if (name.empty() || name.size() > kMaxKeywordLength)
        return SchemaKeyword::None;
    const wchar_t first = AsciiLower(name[0]);
    for (const KeywordEntry* entry : byLength[name.size()])
        if ((first > 0x7F || AsciiLower(entry->name[0]) == first) &&
            SameIgnoringCase(name, entry->name))
            return entry->code;
    return SchemaKeyword::None;
}

SchemaKeyword FindKeyword(std::string_view utf8Name) {
    // An ASCII name is its own wide text; one beyond ASCII (rare) is
    // converted and looked up as such.
    wchar_t ascii[kMaxKeywordLength];
    if (utf8Name.size() > kMaxKeywordLength)
        return FromUtf8(utf8Name).size() > kMaxKeywordLength ? SchemaKeyword::None
                                                             : FindKeyword(FromUtf8(utf8Name));
    for (std::size_t i = 0; i < utf8Name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8Name[i]);
        if (byte >= 0x80)
            return FindKeyword(FromUtf8(utf8Name));
        ascii[i] = static_cast<wchar_t>(byte);
    }
    return FindKeyword(std::wstring_view(ascii, utf8Name.size()));
}

bool IsElementKeyword(SchemaKeyword keyword) {
    for (const KeywordEntry& entry : kKeywords)
        if (entry.code == keyword)
            return entry.element;
    return false;
}

} // namespace kvoc
