// The localized texts the library takes from the host's resource modules:
// the yes and no words, the area format, the schema-language question, the
// names of the inspector's categories and the names the version conversion
// looks for.
//
// LoadResourceStrings fills every entry once, at start, module by module: a
// module is loaded just before its rows and released right after them. An
// entry whose module cannot be loaded, or that the module lacks (or holds
// empty), takes its row's fallback text, or the empty text when the row has
// none; nothing is reported. The entries are kept until the next load or reset.
#pragma once

#include <span>
#include <string>

namespace kvoc {

// The entries, one per row of the table (string 58 of the inspector's
// resources fills two: kPatternCategory and the name of category id -14).
enum class ResourceEntry : int {
    kYes,              // the word for yes
    kNo,               // the word for no
    kAreaFormat,       // "%s ... %s": square inches, then square feet
    kLanguageQuestion, // asked when a schema file's language differs
    kGeneralCategory,  // the general category name (category id -12)
    kPatternCategory,  // the pattern category name; falls back to "Pattern"
    kCategory1,        // names of the inspector's category ids -1 to -11,
    kCategory2,
    kCategory3,
    kCategory4,
    kCategory5,
    kCategory6,
    kCategory7,
    kCategory8,
    kCategory9,
    kCategory10,
    kCategory11,
    kCategory13, // -13 to -17,
    kCategory14,
    kCategory15,
    kCategory16,
    kCategory17,
    kCategory27, // -27,
    kCategory19, // -19 to -23,
    kCategory20,
    kCategory21,
    kCategory22,
    kCategory23,
    kCategory25,               // -25
    kColorProperty,            // the colour property name
    kPatternFillColorProperty, // falls back to "Pattern Fill Color"
    kCount
};

// One row of the table, in load order.
struct ResourceStringRow {
    const wchar_t* module;   // file name of the host's resource module
    unsigned id;             // string id in that module
    const wchar_t* fallback; // null: the entry is empty when not loaded
    ResourceEntry entry;
    int categoryId; // the inspector category id the row names, or 0
};

// The whole table, in the order the rows are loaded.
std::span<const ResourceStringRow> ResourceStringTable();

// Fills every entry from the host's resource modules (KvUtResource), in
// table order. Calling it again reloads every entry.
void LoadResourceStrings();
// Empties every entry, as before the first load (for tests and tear-down).
void ResetResourceStrings();

// The text of an entry; empty before the first load and for kCount.
const std::wstring& ResourceText(ResourceEntry entry);

// Shorthands for the entries that other components read by name.
const std::wstring& YesWord();
const std::wstring& NoWord();
const std::wstring& AreaFormatText();
const std::wstring& LanguageQuestionText();
const std::wstring& GeneralCategoryName();
const std::wstring& PatternCategoryName();
const std::wstring& ColorPropertyName();
const std::wstring& PatternFillColorPropertyName();
// The name of an inspector category id (-1 to -27 where the table has a
// row); empty for an id without a row.
const std::wstring& CategoryIdName(int categoryId);

// The yes and no words with their fallbacks: the loaded word, or "Yes" /
// "No" when it is empty.
struct ResourceStrings {
    static std::wstring YesText();
    static std::wstring NoText();
};

} // namespace kvoc
