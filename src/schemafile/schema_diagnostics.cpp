/*
 * Keeps diagnostics in the order they are reported and renders a single one as text. Counting and
 * finding scan the list anew on each call, so there is no tally to keep in step with it.
 */
#include "schemafile/schema_diagnostics.h"

#include <algorithm>
#include <utility>

namespace kvoc {

void SchemaDiagnostics::Report(SchemaDiagnostic diagnostic) {
    items_.push_back(std::move(diagnostic));
}

std::size_t SchemaDiagnostics::Count(DiagnosticSeverity severity) const {
    return std::size_t(std::count_if(items_.begin(), items_.end(), [&](const SchemaDiagnostic& d) {
        return d.severity == severity;
    }));
}

std::size_t SchemaDiagnostics::Count(SchemaProblem problem) const {
    return std::size_t(std::count_if(items_.begin(), items_.end(), [&](const SchemaDiagnostic& d) {
        return d.problem == problem;
    }));
}

const SchemaDiagnostic* SchemaDiagnostics::Find(SchemaProblem problem) const {
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const SchemaDiagnostic& d) {
        return d.problem == problem;
    });
    // The pointer leads into the vector: a later Report may reallocate it and Clear empties it, so
    // use the result before either.
    return found == items_.end() ? nullptr : &*found;
}

const wchar_t* SeverityName(DiagnosticSeverity severity) {
    switch (severity) {
    case DiagnosticSeverity::Error:
        return L"error";
    case DiagnosticSeverity::Warning:
        return L"warning";
    case DiagnosticSeverity::Note:
        return L"note";
    }
    // Reached only by a value outside the enumeration, which then reads as the gravest severity.
    return L"error";
}

std::wstring FormatDiagnostic(const SchemaDiagnostic& diagnostic) {
    std::wstring text = diagnostic.file + L":";
    if (diagnostic.line > 0) {
        text += std::to_wstring(diagnostic.line) + L":";
        if (diagnostic.column > 0)
            text += std::to_wstring(diagnostic.column) + L":";
    }
    text += L" ";
    text += SeverityName(diagnostic.severity);
    text += L": " + diagnostic.message;
    std::wstring where;
    // The first non-empty name opens the parenthesis and later ones follow a comma: class A and
    // property B, without a category, give " (class A, property B".
    const auto add = [&](const wchar_t* label, const std::wstring& name) {
        if (name.empty())
            return;
        where += where.empty() ? L" (" : L", ";
        where += label + name;
    };
    add(L"class ", diagnostic.className);
    add(L"category ", diagnostic.categoryName);
    add(L"property ", diagnostic.propertyName);
    // With no names no parenthesis was opened, so none is closed.
    if (!where.empty())
        text += where + L")";
    return text;
}

} // namespace kvoc
