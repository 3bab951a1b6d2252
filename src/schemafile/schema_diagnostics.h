// Diagnostics of one schema file load or save: every problem the reader or
// the writer meets, with its place in the file, the class, category and
// property concerned, a severity and a plain message, for the people who
// keep schema files.
//
// Asking is optional: a caller that wants them passes a SchemaDiagnostics to
// LoadSchemaFile or SaveSchemaFile (project_file.h), or to
// CXMLConventionFile::SetDiagnostics; a caller that does not gets exactly the
// answers, message boxes and results it would get without them. Reporting
// changes nothing the reader or writer does.
//
// Severity: an error is a problem that makes the load or save fail (a parse
// error, a missing file, an unresolved superclass, an override that cannot be
// linked, a failed save); a warning is something the file asked for that the
// project does not hold as written (an unknown name, a refused setting, a
// dropped item, a name cut short); a note adds detail to the item before it.
//
// Ownership: the caller owns the sink; the reader only appends to it.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kvoc {

enum class DiagnosticSeverity { Error, Warning, Note };

// What a diagnostic is about, for callers that sort or count them; the
// message says the same in words.
enum class SchemaProblem {
    ParseError,           // the file is not well-formed XML (or cannot be read)
    MissingFile,          // no file at the path
    UnknownElement,       // an element name outside the vocabulary
    UnknownAttribute,     // an attribute name outside the vocabulary
    NoOwner,              // an element or attribute with nothing to apply to
    UnknownType,          // a primitivetype that names no value type
    UnreadableDefault,    // a default text the property's type cannot read
    UnreadableRange,      // a range text the property's type cannot read
    BadYesNo,             // a Yes/No value that is neither word
    BadEnumeration,       // an Enum without entries, nested, or a bad entry
    DuplicateEnumeration, // an Enum equal to an earlier one, or an id used twice
    UnknownEnumeration,   // an enumName that names no stored enumeration
    RefusedSetting,       // a setting the override refused (its Error)
    NameCut,              // a name longer than 256 characters, cut
    AppliesToDropped,     // applies-to items the host does not know
    UnresolvedSuperclass, // a superclass name no class has
    SuperclassCase,       // a superclass name that matches only ignoring case
    CyclicSuperclass,     // the superclass names form a cycle
    LinkFailed,           // an override that could not be linked into its tree
    HintLost,             // a storage hint the project does not keep
    HintNotWritten,       // a storage hint the writer cannot write
    LanguageRefused,      // the file's language was refused, or has no name
    ReadFailed,           // the reader failed for another reason
    SaveFailed,           // the writer could not build or save the file
    RepeatedClassName,    // a class named like an earlier one (ignoring case, once cut)
    RepeatedPropertyName, // a property named like an earlier one of its category
    RedeclaredProperty,   // a Property an ancestor class declares already
};

struct SchemaDiagnostic {
    DiagnosticSeverity severity = DiagnosticSeverity::Error;
    SchemaProblem problem = SchemaProblem::ReadFailed;
    std::wstring file;
    long line = 0;   // 1-based; 0 when the problem has no place in the file
    long column = 0; // 1-based, in characters; 0 where the file gives none
    std::wstring className;
    std::wstring categoryName;
    std::wstring propertyName;
    std::wstring message;
};

class KVOC_API SchemaDiagnostics {
public:
    void Report(SchemaDiagnostic diagnostic);

    const std::vector<SchemaDiagnostic>& Items() const { return items_; }
    std::size_t Count(DiagnosticSeverity severity) const;
    std::size_t Count(SchemaProblem problem) const;
    // The first diagnostic about problem, or null.
    const SchemaDiagnostic* Find(SchemaProblem problem) const;
    void Clear() { items_.clear(); }

private:
    std::vector<SchemaDiagnostic> items_;
};

// "FILE:LINE:COLUMN: error: message", the form compilers use; LINE and
// COLUMN are left out when unknown (FILE:LINE: or FILE: alone), and the
// class, category and property, when given, follow the message in
// parentheses.
KVOC_API std::wstring FormatDiagnostic(const SchemaDiagnostic& diagnostic);
// "error", "warning" or "note".
KVOC_API const wchar_t* SeverityName(DiagnosticSeverity severity);

} // namespace kvoc
