// The texts the schema file's reader and writer show and report: the
// caption of their message boxes, the names of override errors and link
// reasons, the message text of a failure code, and the judgement of default
// and range texts against a property's value type. Shared by the reader,
// the writer and the tools that print diagnostics.
#pragma once

#include "platform/export.h"
#include "platform/oleauto.h"
#include "schema/link_problem.h"
#include "schema/property_override.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OcBaseProperty;

namespace kvoc {

// The caption of the reader's and writer's message boxes.
inline constexpr const wchar_t* kSchemaFileCaption = L"Classification schema";

// The enumerator's name ("DefaultNotInRange"); "Error " and the number for
// a value outside the enumeration.
KVOC_API std::wstring OverrideErrorName(OcPropertyOverride::Error error);
// Why a link failed, in words, naming the refusal for Refused.
KVOC_API std::wstring LinkReasonText(const OcLinkProblem& problem);
// The operating system's message text for a code, trimmed, with the code in
// hexadecimal after it.
KVOC_API std::wstring HresultText(HRESULT code);

// The items of an applies-to text: split at commas, trimmed, empty ones
// left out.
KVOC_API std::vector<std::wstring> AppliesToItems(std::wstring_view text);

// What is wrong with a default text for the property's type, or none when
// the type reads it (or the property has no value type to judge it by).
KVOC_API std::optional<std::wstring> DefaultTextProblem(const OcBaseProperty& property,
                                                        const std::wstring& text);
// What is wrong with a range text for the property's type, or none when the
// type's range reads it. A text the range cannot read leaves the range as
// it was, which for an override being linked is the entire range: every
// value is allowed.
KVOC_API std::optional<std::wstring> RangeTextProblem(const OcBaseProperty& property,
                                                      const std::wstring& text);

} // namespace kvoc
