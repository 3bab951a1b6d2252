// The diff subcommand: what changed between two schemas, by meaning rather
// than by text: classes added, removed and moved to another superclass;
// properties added, removed and retyped (enumerations by their entries);
// settings of roots and overrides changed. Order in the file is no change.
#include "tools/ocschema/commands.h"

#include "schema/class_def.h"
#include "schema/class_project.h"
#include "tools/ocschema/schema_view.h"

#include <nlohmann/json.hpp>

#include <map>

namespace kvoc::ocschema {

namespace {

struct Change {
    std::string kind; // "class-added", "property-retyped", "setting-changed", ...
    std::string className;
    std::string what; // property or setting label, empty for classes
    std::string before;
    std::string after;
};

using ClassIndex = std::map<std::wstring, OCClassDef*>;

ClassIndex IndexClasses(const OcClassProject& project) {
    ClassIndex index;
    for (OCClassDef* cls : BuildClassTree(project).DepthFirst())
        index.emplace(kvoc::FoldCase(cls->GetClassname()), cls);
    return index;
}

std::string SuperName(const OCClassDef& cls) {
    return cls.GetSuperclass() ? U8(cls.GetSuperclass()->GetClassname()) : "";
}

// Changes between two keyed maps of (label, text): added, removed, changed.
void CompareMaps(const std::map<std::wstring, std::pair<std::string, std::string>>& before,
                 const std::map<std::wstring, std::pair<std::string, std::string>>& after,
                 const std::string& className, const std::string& noun,
                 const std::string& changedKind, std::vector<Change>& changes) {
    for (const auto& [key, entry] : before) {
        const auto found = after.find(key);
        if (found == after.end())
            changes.push_back({noun + "-removed", className, entry.first, entry.second, ""});
        else if (found->second.second != entry.second)
            changes.push_back(
                {changedKind, className, entry.first, entry.second, found->second.second});
    }
    for (const auto& [key, entry] : after) {
        if (before.find(key) == before.end())
            changes.push_back({noun + "-added", className, entry.first, "", entry.second});
    }
}

std::vector<Change> Compare(const OcClassProject& before, const OcClassProject& after) {
    std::vector<Change> changes;
    const ClassIndex old = IndexClasses(before);
    const ClassIndex now = IndexClasses(after);
    for (const auto& [key, cls] : old) {
        if (now.find(key) == now.end())
            changes.push_back({"class-removed", U8(cls->GetClassname()), "", SuperName(*cls), ""});
    }
    for (const auto& [key, cls] : now) {
        const auto found = old.find(key);
        const std::string name = U8(cls->GetClassname());
        if (found == old.end()) {
            changes.push_back({"class-added", name, "", "", SuperName(*cls)});
            continue;
        }
        OCClassDef& was = *found->second;
        if (!kvoc::EqualsNoCase(W(SuperName(was)), W(SuperName(*cls))))
            changes.push_back({"class-moved", name, "superclass", SuperName(was), SuperName(*cls)});
        if (was.GetKvRxClassRange() != cls->GetKvRxClassRange())
            changes.push_back({"class-changed", name, "applies to", U8(was.GetKvRxClassRange()),
                               U8(cls->GetKvRxClassRange())});
        const ClassDeclarations a = DeclarationsOf(was);
        const ClassDeclarations b = DeclarationsOf(*cls);
        CompareMaps(a.properties, b.properties, name, "property", "property-retyped", changes);
        CompareMaps(a.settings, b.settings, name, "setting", "setting-changed", changes);
    }
    return changes;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void PrintChange(const Change& change, const Io& io) {
    const bool removed = change.kind.find("removed") != std::string::npos;
    const bool added = change.kind.find("added") != std::string::npos;
    const std::string mark = added     ? Painted(io, Paint::Added, "+")
                             : removed ? Painted(io, Paint::Removed, "-")
                                       : "~";
    io.out << mark << " " << change.kind << " " << change.className;
    if (!change.what.empty())
        io.out << " " << change.what;
    if (change.kind == "class-added" || change.kind == "class-removed") {
        const std::string& super = added ? change.after : change.before;
        io.out << (super.empty() ? " (root)" : " (superclass " + super + ")");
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
    const std::vector<Change> changes = Compare(*before, *after);
    if (options.json) {
        nlohmann::json items = nlohmann::json::array();
        for (const Change& change : changes) {
            items.push_back({{"kind", change.kind},
                             {"class", change.className},
                             {"what", change.what},
                             {"old", change.before},
                             {"new", change.after}});
        }
        io.out << nlohmann::json{{"changes", items}}.dump(2) << "\n";
    } else {
        for (const Change& change : changes)
            PrintChange(change, io);
    }
    return changes.empty() ? kClean : kProblems;
}

} // namespace kvoc::ocschema
