// The diff subcommand: what changed between two schemas, by meaning rather
// than by text, one line per change or as JSON.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"

#include "schema/class_project.h"
#include "tools/ocschema/schema_compare.h"

#include <nlohmann/json.hpp>

namespace kvoc::ocschema {

namespace {

void PrintChange(const SchemaChange& change, const Io& io) {
    const bool removed = change.kind.find("removed") != std::string::npos;
    const bool added = change.kind.find("added") != std::string::npos;
    const std::string mark = added     ? Painted(io, Paint::Added, "+")
                             : removed ? Painted(io, Paint::Removed, "-")
                                       : "~";
    io.out << mark << " " << change.kind << " " << Escaped(change.className);
    if (!change.what.empty())
        io.out << " " << Escaped(change.what);
    if (change.kind == "class-added" || change.kind == "class-removed") {
        const std::string& super = added ? change.after : change.before;
        io.out << (super.empty() ? " (root)" : " (superclass " + Escaped(super) + ")");
    } else if (added) {
        io.out << " = " << Quoted(change.after);
    } else if (removed) {
        io.out << " (was " << Quoted(change.before) << ")";
    } else {
        io.out << ": " << Quoted(change.before) << " -> " << Quoted(change.after);
    }
    io.out << "\n";
}

} // namespace

int RunDiff(const DiffOptions& options, const Io& io) {
    Session session(options.language);
    const auto before = LoadOrReport(session, io, options.oldFile);
    if (!before)
        return kUsage;
    const auto after = LoadOrReport(session, io, options.newFile);
    if (!after)
        return kUsage;
    const std::vector<SchemaChange> changes = CompareSchemas(*before, *after);
    if (options.json) {
        nlohmann::json items = nlohmann::json::array();
        for (const SchemaChange& change : changes) {
            items.push_back({{"kind", change.kind},
                             {"class", change.className},
                             {"what", change.what},
                             {"old", change.before},
                             {"new", change.after}});
        }
        io.out << nlohmann::json{{"changes", items}}.dump(2) << "\n";
    } else {
        for (const SchemaChange& change : changes)
            PrintChange(change, io);
    }
    return changes.empty() ? kClean : kProblems;
}

} // namespace kvoc::ocschema
