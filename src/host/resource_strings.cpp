/*
 * Copies user-interface words from the host's resource modules into one static array with a slot
 * for each ResourceEntry. kTable drives everything: LoadResourceStrings walks it in runs of rows
 * with the same module, and CategoryIdName searches it to turn a category id into a slot. The
 * accessors return references into the array, which read as empty until a load has filled them.
 * Only YesText and NoText replace an empty word at the time of asking.
 */
#include "host/resource_strings.h"

#include "host/sdk/kv_resources.h"

#include <array>

namespace kvoc {

namespace {

using E = ResourceEntry;

constexpr const wchar_t* kControls = kvPropertyExtensionControlsResources;
constexpr const wchar_t* kInspector = kvPropertyInspectorResources;
constexpr const wchar_t* kAutomation = kvAutomationResources;
constexpr const wchar_t* kFilledPolygon = kvFilledPolygonResources;

// Load order: module by module, each module's rows together.
constexpr ResourceStringRow kTable[] = {
    {kControls, 110, nullptr, E::kYes, 0},
    {kControls, 111, nullptr, E::kNo, 0},
    {kControls, 123, nullptr, E::kAreaFormat, 0},
    {kControls, 236, nullptr, E::kLanguageQuestion, 0},
    {kInspector, 45, nullptr, E::kGeneralCategory, -12},
    {kInspector, 58, L"Pattern", E::kPatternCategory, 0},
    {kInspector, 46, nullptr, E::kCategory1, -1},
    {kInspector, 47, nullptr, E::kCategory2, -2},
    {kInspector, 48, nullptr, E::kCategory3, -3},
    {kInspector, 49, nullptr, E::kCategory4, -4},
    {kInspector, 50, nullptr, E::kCategory5, -5},
    {kInspector, 51, nullptr, E::kCategory6, -6},
    {kInspector, 52, nullptr, E::kCategory7, -7},
    {kInspector, 53, nullptr, E::kCategory8, -8},
    {kInspector, 54, nullptr, E::kCategory9, -9},
    {kInspector, 55, nullptr, E::kCategory10, -10},
    {kInspector, 56, nullptr, E::kCategory11, -11},
    {kInspector, 57, nullptr, E::kCategory13, -13},
    {kInspector, 58, nullptr, E::kCategory14, -14},
    {kInspector, 59, nullptr, E::kCategory15, -15},
    {kInspector, 60, nullptr, E::kCategory16, -16},
    {kInspector, 61, nullptr, E::kCategory17, -17},
    {kInspector, 248, nullptr, E::kCategory27, -27},
    {kInspector, 62, nullptr, E::kCategory19, -19},
    {kInspector, 63, nullptr, E::kCategory20, -20},
    {kInspector, 64, nullptr, E::kCategory21, -21},
    {kInspector, 65, nullptr, E::kCategory22, -22},
    {kInspector, 68, nullptr, E::kCategory23, -23},
    {kInspector, 37, nullptr, E::kCategory25, -25},
    {kAutomation, 112, nullptr, E::kColorProperty, 0},
    {kFilledPolygon, 36, L"Pattern Fill Color", E::kPatternFillColorProperty, 0},
};

// Catches an entry added without a row, or the reverse. It compares counts only: a row that
// repeats one entry in place of another would still compile and leave the other's text empty.
static_assert(std::size(kTable) == static_cast<std::size_t>(E::kCount));

using Entries = std::array<std::wstring, static_cast<std::size_t>(E::kCount)>;

Entries& Texts() {
    static Entries texts;
    return texts;
}

// The index is not checked here; ResourceText checks its argument first, and the loader passes
// entries taken from the table.
std::wstring& Text(E entry) {
    return Texts()[static_cast<std::size_t>(entry)];
}

// Static, so the reference handed out stays valid after the call.
const std::wstring& Empty() {
    static const std::wstring empty;
    return empty;
}

// Fills the rows [first, last) that share one module, loading the module
// before them and releasing it after. An empty string counts as one the
// module lacks: string tables hold none, and a host's string loader
// answers an empty string as a failure.
void LoadModuleRows(const ResourceStringRow* first, const ResourceStringRow* last) {
    KvResourceModule* module = KvUtResource::loadDll(first->module);
    for (const ResourceStringRow* row = first; row != last; ++row) {
        // Declared inside the loop so that a failed load cannot carry over the previous row's
        // text.
        std::wstring text;
        // String 58 shows both outcomes: if the module lacks it, kPatternCategory gets "Pattern",
        // while kCategory14 has no fallback and becomes empty. A failed load therefore also
        // overwrites text from an earlier load.
        if (!KvUtResource::loadString(module, row->id, text) || text.empty())
            text = row->fallback != nullptr ? row->fallback : L"";
        Text(row->entry) = std::move(text);
    }
    // The stored strings own their characters, so the module can go once its rows are done.
    KvUtResource::freeDll(module);
}

std::wstring WordOrFallback(const std::wstring& word, const wchar_t* fallback) {
    return word.empty() ? std::wstring(fallback) : word;
}

} // namespace

std::span<const ResourceStringRow> ResourceStringTable() {
    // The span refers to constant static data, so callers may keep it.
    return kTable;
}

void LoadResourceStrings() {
    const ResourceStringRow* first = std::begin(kTable);
    while (first != std::end(kTable)) {
        const ResourceStringRow* last = first;
        // The view compares the characters of the names, not their addresses. The first comparison
        // is a row with itself, so a run has at least one row and the outer loop advances. The
        // first run covers the four kControls rows, and the next starts at index 4. Rows of one
        // module placed apart would load that module twice.
        while (last != std::end(kTable) && std::wstring_view(last->module) == first->module)
            ++last;
        LoadModuleRows(first, last);
        first = last;
    }
}

// The strings are emptied in place, so references handed out earlier stay valid and now read as
// empty.
void ResetResourceStrings() {
    for (std::wstring& text : Texts())
        text.clear();
}

const std::wstring& ResourceText(ResourceEntry entry) {
    // Keeps a number cast to ResourceEntry from indexing outside the array; such a value answers
    // the empty text.
    if (entry < E::kYes || entry >= E::kCount)
        return Empty();
    return Text(entry);
}

const std::wstring& YesWord() {
    return ResourceText(E::kYes);
}
const std::wstring& NoWord() {
    return ResourceText(E::kNo);
}
const std::wstring& AreaFormatText() {
    return ResourceText(E::kAreaFormat);
}
const std::wstring& LanguageQuestionText() {
    return ResourceText(E::kLanguageQuestion);
}
const std::wstring& GeneralCategoryName() {
    return ResourceText(E::kGeneralCategory);
}
const std::wstring& PatternCategoryName() {
    return ResourceText(E::kPatternCategory);
}
const std::wstring& ColorPropertyName() {
    return ResourceText(E::kColorProperty);
}
const std::wstring& PatternFillColorPropertyName() {
    return ResourceText(E::kPatternFillColorProperty);
}

const std::wstring& CategoryIdName(int categoryId) {
    // Zero marks rows that are no numbered category. Without this test, id 0 would match the first
    // row and answer the word for yes.
    if (categoryId == 0)
        return Empty();
    // The first matching row decides: -12 finds kGeneralCategory, while -18 has no row and ends in
    // the empty text.
    for (const ResourceStringRow& row : kTable)
        if (row.categoryId == categoryId)
            return ResourceText(row.entry);
    return Empty();
}

// Gives a usable word even before anything is loaded, and returns it by value, so a later reset or
// reload does not change what the caller holds.
std::wstring ResourceStrings::YesText() {
    return WordOrFallback(YesWord(), L"Yes");
}
std::wstring ResourceStrings::NoText() {
    return WordOrFallback(NoWord(), L"No");
}

} // namespace kvoc
