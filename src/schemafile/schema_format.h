// The schema file's vocabulary: the element and attribute names, the schema
// namespace, and the keyword table that maps a name as written to its code.
// The reader (xml_convention_file.h) dispatches on these codes; the writer
// spells its elements and attributes with the same names, so the two can
// never drift apart.
//
// Names are matched ignoring letter case and without namespace processing:
// the qualified name as written, prefix included, is compared with the
// table's names, so the storage-hints element is recognised only with the
// prefix "koc" (in any case).
#pragma once

#include "platform/export.h"

#include <string_view>

namespace kvoc {

// The schema namespace: the default namespace of AppData, bound to the prefix
// "koc" on koc:StorageHints, and the namespace of the attributes the writer
// puts on storage hints. The reader never compares it.
inline constexpr std::wstring_view kSchemaNamespace = L"http://kvoc.invalid/schema/wd/KOC";
inline constexpr std::wstring_view kSchemaPrefix = L"koc";

// The keyword codes. Gaps are codes of names that take no part in reading.
enum class SchemaKeyword : int {
    None = -1,
    Features = 0,
    Feature = 1,
    Notes = 3,
    Property = 4,
    Properties = 5,
    KvRxClassRange = 8,
    PropSource = 9,
    KorvaneLcid = 13,
    Lcid = 14,
    KorvaneLanguage = 15,
    Language = 16,
    Superclass = 18,
    PrimitiveType = 19,
    Enums = 20,
    Enum = 21,
    EnumName = 22,
    Enumerator = 23,
    EnumeratorId = 24,
    EnumeratorInt = 25,
    Default = 27,
    ReadOnly = 28,
    Visible = 29,
    Name = 30,
    Range = 31,
    Overrides = 32,
    Override = 33,
    Categories = 34,
    Category = 35,
    StorageHint = 36,
    StorageHints = 37,
    Creatable = 38,
    Base = 39,
    Desc = 40,
    AppData = 41,
    Version = 42,
};

// The name a code stands for, as the writer spells it; empty for None.
KVOC_API std::wstring_view KeywordName(SchemaKeyword keyword);

// The code of the first table entry whose name equals name ignoring case;
// None when no entry does.
KVOC_API SchemaKeyword FindKeyword(std::wstring_view name);
// The same for a name in UTF-8.
KVOC_API SchemaKeyword FindKeyword(std::string_view utf8Name);

// Whether the code names an element of the format (as opposed to an
// attribute).
KVOC_API bool IsElementKeyword(SchemaKeyword keyword);

// The version text of a new schema, and of the schemas converted on reading.
inline constexpr std::wstring_view kCurrentSchemaVersion = L"2.0";
inline constexpr std::wstring_view kVersion1 = L"1.0";

// The declaration the writer puts first: target and data of the "xml"
// processing instruction.
inline constexpr std::wstring_view kDeclarationTarget = L"xml";
inline constexpr std::wstring_view kDeclarationData = L"version=\"1.0\"";

} // namespace kvoc
