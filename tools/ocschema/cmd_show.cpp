// The show subcommand: the class tree, or one class's effective properties
// with the class that sets each setting.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"

#include "platform/text.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/nearest_name.h"
#include "tools/ocschema/schema_view.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <vector>

namespace kvoc::ocschema {

namespace {

// Loads a schema and prints its class tree or one class's effective properties, each as indented
// text or as JSON. Without a class name, the tree from BuildClassTree goes to PrintTree or
// TreeJson; with one, FindClass picks the class and its EffectiveProperties rows go to
// PrintProperties or PropertyJson. The text form escapes names and values and groups the rows by
// category, while the JSON form hands over the strings as they are and keeps the rows in one flat
// list.
nlohmann::json SettingJson(const Setting& setting) {
    // Null keeps an unset setting apart from one set to an empty text, which is an object whose
    // value is "".
    if (!setting.set)
        return nullptr;
    return {{"value", setting.value}, {"from", setting.from}};
}

nlohmann::json PropertyJson(const EffectiveProperty& row) {
    return {{"category", row.category},
            {"name", row.name},
            {"type", row.type},
            {"introducedBy", row.introducedBy},
            {"default", SettingJson(row.defaultValue)},
            {"range", SettingJson(row.range)},
            {"readOnly", SettingJson(row.readOnly)},
            {"visible", SettingJson(row.visible)}};
}

// The source class is shown only where it differs from the introducing one: for a property
// introduced by Pipe, a value 5 set by Pipe prints as 5, and one set by Valve as 5  [Valve].
std::string SettingText(const Setting& setting, const std::string& introducedBy) {
    if (!setting.set)
        return "(unset)";
    // A set but empty value prints as a pair of quotes, so that it is neither blank nor taken for
    // "(unset)".
    const std::string value = setting.value.empty() ? "\"\"" : Escaped(setting.value);
    return setting.from == introducedBy ? value : value + "  [" + Escaped(setting.from) + "]";
}

// A depth-first walk with its own stack instead of recursion; each entry carries its depth, which
// gives two spaces of indent per level.
void PrintTree(const ClassTree& tree, const Io& io) {
    std::vector<std::pair<OCClassDef*, int>> stack;
    // Pushed last to first because the stack pops from the back: roots A, B go in as B, A and A
    // prints first.
    for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it)
        stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [cls, depth] = stack.back();
        stack.pop_back();
        io.out << std::string(static_cast<std::size_t>(depth) * 2, ' ')
               << Painted(io, Paint::Bold, Escaped(U8(cls->GetClassname()))) << "  (level "
               << cls->GetLevel() << "; applies to "
               << (cls->GetKvRxClassRange().empty() ? "--" : Escaped(U8(cls->GetKvRxClassRange())))
               << ")\n";
        // A class without an entry in children is a leaf.
        const auto found = tree.children.find(cls);
        if (found == tree.children.end())
            continue;
        // The children land above the waiting siblings, so a class's whole subtree prints before
        // its next sibling.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
}

// A flat array in DepthFirst order; the nesting is carried by superclass, which is null for a
// class that has none.
nlohmann::json TreeJson(const ClassTree& tree) {
    nlohmann::json classes = nlohmann::json::array();
    for (OCClassDef* cls : tree.DepthFirst()) {
        classes.push_back(
            {{"name", U8(cls->GetClassname())},
             {"superclass", cls->GetSuperclass()
                                ? nlohmann::json(U8(cls->GetSuperclass()->GetClassname()))
                                : nlohmann::json()},
             {"level", cls->GetLevel()},
             {"appliesTo", U8(cls->GetKvRxClassRange())}});
    }
    return classes;
}

// The rows of each category together, the categories in the order each is
// first met and named as first written; a category's name is compared
// ignoring case, as the model compares it. A class and its ancestors each
// hold their own node of a category, so the walk meets one category again
// after another.
std::vector<std::vector<const EffectiveProperty*>>
ByCategory(const std::vector<EffectiveProperty>& rows) {
    // The groups point into rows, so rows must outlive them and must not be resized meanwhile.
    std::vector<std::vector<const EffectiveProperty*>> groups;
    for (const EffectiveProperty& row : rows) {
        // No group is ever empty, since each starts with a row, so front() is valid. Rows in Data,
        // Flow, DATA give two groups: Data with the first and third row, then Flow.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& found) {
            return kvoc::EqualsNoCase(W(found.front()->category), W(row.category));
        });
        if (group == groups.end())
            groups.push_back({&row});
        else
            group->push_back(&row);
    }
    return groups;
}

void PrintProperty(const EffectiveProperty& row, const Io& io) {
    io.out << "  " << Escaped(row.name) << " : " << Escaped(row.type) << "  (from "
           << Escaped(row.introducedBy) << ")\n"
           << "    default   " << SettingText(row.defaultValue, row.introducedBy) << "\n"
           << "    range     " << SettingText(row.range, row.introducedBy) << "\n"
           << "    read-only " << SettingText(row.readOnly, row.introducedBy) << "\n"
           << "    visible   " << SettingText(row.visible, row.introducedBy) << "\n";
}

void PrintProperties(OCClassDef& cls, const std::vector<EffectiveProperty>& rows, const Io& io) {
    io.out << Painted(io, Paint::Bold, Escaped(U8(cls.GetClassname())));
    // The ancestors follow from the nearest up to the root, as in Valve < Fitting < Part.
    for (const OCClassDef* up = cls.GetSuperclass(); up != nullptr; up = up->GetSuperclass())
        io.out << " < " << Escaped(U8(up->GetClassname()));
    io.out << "\n";
    for (const auto& group : ByCategory(rows)) {
        io.out << "[" << Escaped(group.front()->category) << "]\n";
        for (const EffectiveProperty* row : group)
            PrintProperty(*row, io);
    }
}

// "; did you mean \"Name\"?" for the class name nearest to name, or empty.
std::string NearestClassHint(OcClassProject& project, const std::string& name) {
    std::vector<std::wstring> names;
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        if (const OCClassDef* cls = project.GetClassDefAt(i))
            names.push_back(cls->GetClassname());
    }
    // With no near name the hint is empty, and the caller's message ends after the class name.
    const std::optional<std::wstring> nearest = kvoc::NearestName(W(name), names);
    return nearest ? "; did you mean \"" + U8(*nearest) + "\"?" : std::string();
}

} // namespace

int RunShow(const ShowOptions& options, const Io& io) {
    Session session(options.language);
    const auto project = LoadInputOrReport(session, io, options.file, true);
    if (!project)
        return kUsage;
    if (options.className.empty()) {
        const ClassTree tree = BuildClassTree(*project);
        if (options.json)
            io.out << nlohmann::json{{"classes", TreeJson(tree)}}.dump(2) << "\n";
        else
            PrintTree(tree, io);
        return kClean;
    }
    // The class belongs to project, which must stay alive until the output is done.
    OCClassDef* cls = FindClass(*project, options.className);
    if (cls == nullptr)
        return Fail(io, kUsage,
                    options.file + ": no class named \"" + options.className + "\"" +
                        NearestClassHint(*project, options.className));
    const std::vector<EffectiveProperty> rows = EffectiveProperties(*cls);
    if (options.json) {
        nlohmann::json properties = nlohmann::json::array();
        for (const EffectiveProperty& row : rows)
            properties.push_back(PropertyJson(row));
        io.out << nlohmann::json{{"class", U8(cls->GetClassname())}, {"properties", properties}}
                      .dump(2)
               << "\n";
    } else {
        PrintProperties(*cls, rows, io);
    }
    return kClean;
}

} // namespace kvoc::ocschema
