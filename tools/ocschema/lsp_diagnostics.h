// A load's schema diagnostics as the protocol's diagnostics of the document
// whose text was loaded: each error or warning at its place, with its rule's
// code, and the notes that follow it as its related information.
#pragma once

#include "schemafile/schema_diagnostics.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kvoc::ocschema {

// The array of a publishDiagnostics for uri, whose text is text.
nlohmann::json LspDiagnostics(const kvoc::SchemaDiagnostics& diagnostics, std::string_view text,
                              const std::string& uri);

} // namespace kvoc::ocschema
