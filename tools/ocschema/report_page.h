// The report page: one self-contained HTML file (nothing fetched, no
// external script, font or style) that people open to find a class and see
// why it has the settings it has.
//
// The schema is embedded once, as compact JSON (texts interned, rows as
// arrays) in a <script type="application/json">: the classes with their
// superclass, level, applies-to and description, each class's own override
// nodes in the property iterator's order with what each sets, the declared
// properties, and the diagnostics. A small script of our own renders the
// class a link or the address (#class-...) names. Without scripts the page
// still shows the class tree as nested lists and the diagnostics table.
#pragma once

#include "schemafile/schema_diagnostics.h"
#include "tools/ocschema/session.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kvoc::ocschema {

// Whole-schema Graphviz graphs are drawn for schemas up to this many
// classes; larger ones are unreadable as one picture.
constexpr long kMaxGraphClasses = 150;

// The page for the schema loaded from file (its name as the user gave it).
std::string ReportPage(const std::string& file, const LoadedSchema& schema);

} // namespace kvoc::ocschema
