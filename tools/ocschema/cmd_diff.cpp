// The diff subcommand: what changed between two schemas, by meaning rather
// than by text, one line per change, a count per class, or as JSON.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"

#include "schema/class_project.h"
#include "tools/ocschema/schema_compare.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace kvoc::ocschema {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Changes of the schema itself rather than of one of its classes.
bool OfTheSchema(const SchemaChange& change) {
    return StartsWith(change.kind, "schema-") || StartsWith(change.kind, "enum-");
}

bool IsClassAddedOrRemoved(const SchemaChange& change) {
    return change.kind == "class-added" || change.kind == "class-removed";
}

// "Category.Property", "Category", or empty for a change outside a category.
std::string Place(const SchemaChange& change) {
    const bool inCategory = StartsWith(change.kind, "property-") ||
                            StartsWith(change.kind, "setting-") ||
                            StartsWith(change.kind, "category-");
    if (!inCategory)
        return {};
    return change.property.empty() ? change.category : change.category + "." + change.property;
}

// Whether the line names the setting: a property's type and an added or
// removed class's superclass go without saying, and so do an enumeration's
// entries.
bool NamesSetting(const SchemaChange& change) {
    return !IsClassAddedOrRemoved(change) && !StartsWith(change.kind, "enum-") &&
           change.kind != "property-added" && change.kind != "property-removed" &&
           change.kind != "property-retyped";
}

// The words between the kind and the values.
std::string Subject(const SchemaChange& change) {
    std::vector<std::string> words;
    if (!OfTheSchema(change))
        words.push_back(Escaped(change.className));
    if (const std::string place = Place(change); !place.empty())
        words.push_back(Escaped(place));
    if (StartsWith(change.kind, "enum-"))
        words.push_back("enumeration " + Escaped(change.item));
    if (NamesSetting(change))
        words.push_back(change.setting);
    if (StartsWith(change.kind, "app-data-"))
        words.push_back(Escaped(change.item));
    std::string subject;
    for (const std::string& word : words)
        subject += (subject.empty() ? "" : " ") + word;
    return subject;
}

// A value as the line shows it: quoted, "2 (Medium)" for an enumeration's
// value, "none" for no value.
std::string Shown(const std::optional<std::string>& value,
                  const std::optional<std::string>& names) {
    if (!value)
        return "none";
    if (names)
        return Escaped(*value) + " (" + Escaped(*names) + ")";
    return Quoted(*value);
}

void PrintChange(const SchemaChange& change, const Io& io) {
    const std::string mark = change.IsAddition()  ? Painted(io, Paint::Added, "+")
                             : change.IsRemoval() ? Painted(io, Paint::Removed, "-")
                                                  : "~";
    io.out << mark << " " << change.kind << " " << Subject(change);
    if (IsClassAddedOrRemoved(change)) {
        const std::optional<std::string>& super =
            change.IsAddition() ? change.after : change.before;
        io.out << (super ? " (superclass " + Escaped(*super) + ")" : " (root)");
    } else if (change.IsAddition()) {
        io.out << " = " << Shown(change.after, change.afterNames);
    } else if (change.IsRemoval()) {
        io.out << " (was " << Shown(change.before, change.beforeNames) << ")";
    } else {
        io.out << ": " << Shown(change.before, change.beforeNames) << " -> "
               << Shown(change.after, change.afterNames);
    }
    io.out << "\n";
}

nlohmann::json OrNull(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json OrNull(const std::string& text, bool present) {
    return present ? nlohmann::json(text) : nlohmann::json(nullptr);
}

nlohmann::json ChangeJson(const SchemaChange& change) {
    const std::string place = Place(change);
    const bool inCategory = !place.empty();
    std::string what = place;
    if (NamesSetting(change))
        what += (what.empty() ? "" : " ") + change.setting;
    const bool hasItem = StartsWith(change.kind, "enum-") || StartsWith(change.kind, "app-data-");
    return {{"kind", change.kind},
            {"class", OrNull(change.className, !OfTheSchema(change))},
            {"category", OrNull(change.category, inCategory)},
            {"property", OrNull(change.property, inCategory && !change.property.empty())},
            {"item", OrNull(change.item, hasItem)},
            {"setting", change.setting},
            {"what", what},
            {"old", OrNull(change.before)},
            {"new", OrNull(change.after)},
            {"oldName", OrNull(change.beforeNames)},
            {"newName", OrNull(change.afterNames)}};
}

// What changed in one class, or in the schema itself, for --stat.
struct Tally {
    std::string name;
    bool schema = false;
    bool added = false;
    bool removed = false;
    int settings = 0;
    int propertiesAdded = 0;
    int propertiesRemoved = 0;
};

// The settings of a property added or removed come with it: they are no
// changes of their own in the count. A class lists its property changes
// before its setting changes.
std::vector<Tally> TallyByClass(const std::vector<SchemaChange>& changes) {
    std::vector<Tally> tallies;
    std::map<std::pair<bool, std::string>, std::size_t> index;
    std::set<std::tuple<std::string, std::string, std::string>> addedOrRemoved;
    for (const SchemaChange& change : changes) {
        const auto property = std::make_tuple(change.className, change.category, change.property);
        if (change.kind == "property-added" || change.kind == "property-removed")
            addedOrRemoved.insert(property);
        else if (StartsWith(change.kind, "setting-") && addedOrRemoved.count(property) != 0)
            continue;
        const bool schema = OfTheSchema(change);
        const auto [at, fresh] =
            index.emplace(std::make_pair(schema, change.className), tallies.size());
        if (fresh)
            tallies.push_back({schema ? "(schema)" : Escaped(change.className), schema});
        Tally& tally = tallies[at->second];
        if (change.kind == "class-added")
            tally.added = true;
        else if (change.kind == "class-removed")
            tally.removed = true;
        else if (change.kind == "property-added")
            ++tally.propertiesAdded;
        else if (change.kind == "property-removed")
            ++tally.propertiesRemoved;
        else
            ++tally.settings;
    }
    return tallies;
}

std::string Counted(int count, const char* one, const char* many, const char* what) {
    return std::to_string(count) + " " + (count == 1 ? one : many) + " " + what;
}

// "2 settings changed, 1 property added": the counts that are not zero.
std::string Counts(int settings, int added, int removed) {
    std::vector<std::string> parts;
    if (settings != 0)
        parts.push_back(Counted(settings, "setting", "settings", "changed"));
    if (added != 0)
        parts.push_back(Counted(added, "property", "properties", "added"));
    if (removed != 0)
        parts.push_back(Counted(removed, "property", "properties", "removed"));
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Characters, not bytes, so that names line up.
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void PrintStat(const std::vector<SchemaChange>& changes, const Io& io) {
    const std::vector<Tally> tallies = TallyByClass(changes);
    std::size_t width = 0;
    for (const Tally& tally : tallies)
        width = std::max(width, Width(tally.name));
    int classes = 0;
    int added = 0;
    int removed = 0;
    int settings = 0;
    int propertiesAdded = 0;
    int propertiesRemoved = 0;
    for (const Tally& tally : tallies) {
        io.out << " " << tally.name << std::string(width - Width(tally.name), ' ') << " | "
               << (tally.added ? "class added"
                   : tally.removed
                       ? "class removed"
                       : Counts(tally.settings, tally.propertiesAdded, tally.propertiesRemoved))
               << "\n";
        classes += tally.schema ? 0 : 1;
        added += tally.added ? 1 : 0;
        removed += tally.removed ? 1 : 0;
        settings += tally.settings;
        propertiesAdded += tally.propertiesAdded;
        propertiesRemoved += tally.propertiesRemoved;
    }
    std::string total = Counted(classes, "class", "classes", "changed");
    if (added != 0)
        total += ", " + Counted(added, "class", "classes", "added");
    if (removed != 0)
        total += ", " + Counted(removed, "class", "classes", "removed");
    if (const std::string counts = Counts(settings, propertiesAdded, propertiesRemoved);
        !counts.empty())
        total += ", " + counts;
    io.out << " " << total << "\n";
}

// True when both paths name one file (the same path, or two paths of one
// file through links): a schema compared with itself is loaded once, which
// also reports its warnings once.
bool NameOneFile(const std::string& first, const std::string& second) {
    if (first == kStandardInputPath || second == kStandardInputPath)
        return false;
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int RunDiff(const DiffOptions& options, const Io& io) {
    // Standard input can be read once.
    if (options.oldFile == kStandardInputPath && options.newFile == kStandardInputPath)
        return Fail(io, kUsage, "only one of OLD and NEW can be - (standard input)");
    Session session(options.language);
    const auto before = LoadInputOrReport(session, io, options.oldFile, true);
    if (!before)
        return kUsage;
    LoadedProject newLoad;
    if (!NameOneFile(options.oldFile, options.newFile)) {
        newLoad = LoadInputOrReport(session, io, options.newFile, true);
        if (!newLoad)
            return kUsage;
    }
    const OcClassProject& after = newLoad ? *newLoad : *before;
    const std::vector<SchemaChange> changes = CompareSchemas(*before, after);
    if (options.json) {
        nlohmann::json items = nlohmann::json::array();
        for (const SchemaChange& change : changes)
            items.push_back(ChangeJson(change));
        io.out << nlohmann::json{{"changes", items}}.dump(2) << "\n";
    } else if (options.stat) {
        if (!changes.empty())
            PrintStat(changes, io);
    } else {
        for (const SchemaChange& change : changes)
            PrintChange(change, io);
    }
    return changes.empty() ? kClean : kProblems;
}

} // namespace kvoc::ocschema
