// The edit subcommand: one override made or changed through the model's
// validated operations. A refusal names the error and the rule and leaves the
// file alone; success saves atomically (or, dry, only says what it would be).
// The file is locked from before it is read until it is replaced, so that
// concurrent edits of one file take turns and none is lost.
#include "tools/ocschema/commands.h"

#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/target_file.h"

namespace kvoc::ocschema {

namespace {

// The category of the class's effective property named so (ignoring case),
// or empty; name becomes the property's name as written.
std::string CategoryOf(OCClassDef& cls, std::string& name) {
    for (const EffectiveProperty& row : EffectiveProperties(cls)) {
        if (kvoc::EqualsNoCase(W(row.name), W(name))) {
            name = row.name;
            return row.category;
        }
    }
    return {};
}

// Applies the requested settings in a fixed order, stopping at the first
// refusal.
OcPropertyOverride::Error Apply(OcPropertyOverride& node, const EditOptions& options) {
    using Error = OcPropertyOverride::Error;
    if (options.readOnly) {
        if (const Error error = node.SetReadOnly(options.force, *options.readOnly))
            return error;
    }
    if (options.visible) {
        if (const Error error = node.SetVisible(options.force, *options.visible))
            return error;
    }
    if (options.range && options.defaultValue)
        return node.SetDefaultAndRange(options.force, W(*options.defaultValue), W(*options.range));
    if (options.range)
        return node.SetRange(options.force, W(*options.range));
    if (options.defaultValue)
        return node.SetDefault(W(*options.defaultValue));
    return OcPropertyOverride::NoError;
}

} // namespace

int RunEdit(const EditOptions& options, const Io& io) {
    if (!options.defaultValue && !options.range && !options.readOnly && !options.visible)
        return Fail(io, kUsage,
                    "edit: nothing to change (give --default, --range, --read-only or "
                    "--visible)");
    if (!RequireReadable(io, options.file))
        return kUsage;
    std::string reason;
    const std::unique_ptr<FileLock> lock = FileLock::Acquire(options.file, reason);
    if (!lock)
        return Fail(io, kUsage, options.file + ": " + reason);
    Session session(options.language);
    const auto project = LoadOrReport(session, io, options.file);
    if (!project)
        return kUsage;
    OCClassDef* cls = FindClass(*project, options.className);
    if (cls == nullptr)
        return Fail(io, kUsage, options.file + ": no class named \"" + options.className + "\"");
    std::string property = options.property;
    const std::string category =
        options.category.empty() ? CategoryOf(*cls, property) : options.category;
    CStringArray id;
    id.Add(W(property));
    id.Add(W(category));
    OcPropertyOverride* node = nullptr;
    OcPropertyOverride::Error error = cls->InsertOverride(id, &node);
    if (error == OcPropertyOverride::NoError)
        error = Apply(*node, options);
    if (error != OcPropertyOverride::NoError) {
        io.err << "ocschema: edit refused: " << ErrorName(error) << ": " << ErrorReason(error)
               << "\n";
        return kProblems;
    }
    for (const EffectiveProperty& row : EffectiveProperties(*cls)) {
        if (row.name != property || !kvoc::EqualsNoCase(W(row.category), W(category)))
            continue;
        io.out << Escaped(U8(cls->GetClassname()) + " " + row.category + "." + row.name)
               << ": default " << Quoted(row.defaultValue.value) << ", range "
               << Quoted(row.range.value) << ", read-only " << row.readOnly.value << ", visible "
               << row.visible.value << "\n";
    }
    if (options.dryRun) {
        io.out << "dry run: " << Escaped(options.file) << " not changed\n";
        return kClean;
    }
    if (!LinksAllowWrite(io, options.file, lock->Links(), options.breakLinks))
        return kUsage;
    if (!lock->UnchangedSinceLocked())
        return Fail(io, kUsage,
                    options.file + ": changed on disk since it was read; nothing written");
    kvoc::SchemaDiagnostics diagnostics;
    if (kvoc::SaveSchemaFile(*project, W(options.file), &diagnostics) != 1) {
        for (const auto& diagnostic : diagnostics.Items())
            io.err << DiagnosticLine(io, diagnostic) << "\n";
        return Fail(io, kUsage, options.file + ": cannot write the schema file; it is unchanged");
    }
    io.out << "saved " << Escaped(options.file) << "\n";
    return kClean;
}

} // namespace kvoc::ocschema
