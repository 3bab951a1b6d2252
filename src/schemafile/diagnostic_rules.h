// The rules a schema diagnostic can report, each with a stable code
// ("OC123"), a short title and a paragraph that explains it to the people
// who keep schema files: what the reader found, what the project holds
// instead, and how to mend the file. Codes never change meaning and are
// never reused; a new rule takes a new code.
#pragma once

#include "platform/export.h"
#include "schemafile/schema_diagnostics.h"

#include <span>
#include <string_view>

namespace kvoc {

struct DiagnosticRule {
    SchemaProblem problem;
    const char* code;        // "OC123"
    const char* title;       // a few words: "unknown attribute"
    const char* explanation; // one paragraph, plain text
};

// Every rule, in code order; one per SchemaProblem.
KVOC_API std::span<const DiagnosticRule> DiagnosticRules();
// The rule of a problem; every problem has one.
KVOC_API const DiagnosticRule& RuleOf(SchemaProblem problem);
// The rule with this code, ignoring case ("oc123"); null for none.
KVOC_API const DiagnosticRule* FindRule(std::string_view code);

} // namespace kvoc
