// What the language server answers about a schema document: hover, go to
// definition, completion and the outline. Each works on the document's
// text index (lsp_schema_index.h); hover also reads the project its text
// loaded into, for the settings the model gives each class.
#pragma once

#include "tools/ocschema/lsp_schema_index.h"
#include "tools/ocschema/lsp_text.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

class OcClassProject;

namespace kvoc::ocschema {

struct LspDocumentView {
    std::string uri;
    std::string_view text;
    const LspLines& lines;
    const LspSchemaIndex& index;
    // The project the text loaded into (as far as it loaded), or null.
    OcClassProject* project = nullptr;
};

// A Hover, or null where there is nothing to tell.
nlohmann::json LspHover(const LspDocumentView& document, std::size_t offset);
// A Location, or null.
nlohmann::json LspDefinition(const LspDocumentView& document, std::size_t offset);
// An array of CompletionItems (empty where nothing fits).
nlohmann::json LspCompletion(const LspDocumentView& document, std::size_t offset);
// An array of DocumentSymbols: classes holding categories holding
// properties and overrides.
nlohmann::json LspDocumentSymbols(const LspDocumentView& document);

} // namespace kvoc::ocschema
