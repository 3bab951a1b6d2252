// The edit subcommand: one override made or changed through the model's
// validated operations. A refusal names the error and the rule and leaves the
// file alone; success saves atomically (or, dry, only says what it would be).
// The file is locked from before it is read until it is replaced, so that
// concurrent edits of one file take turns and none is lost.
//
// What is saved is the file's own text with only the changed settings
// patched in (source_patch.h), once the patched text is shown to load to the
// same schema as the writer's save of the edited model would; a text that
// cannot be patched in place is saved in the writer's form, with a warning.
#include "tools/ocschema/commands.h"

#include "platform/file_bytes.h"
#include "platform/os_services.h"
#include "platform/text.h"
#include "ranges/primitive_range.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/nearest_name.h"
#include "schemafile/schema_diagnostics.h"
#include "schemafile/xml_convention_file.h"
#include "tools/ocschema/output_text.h"
#include "tools/ocschema/private_folder.h"
#include "tools/ocschema/schema_compare.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/source_patch.h"
#include "tools/ocschema/target_file.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kvoc::ocschema {

namespace {

// The platform's code for memory that ran out, which a save answers for
// ENOMEM.
constexpr std::uint32_t kOutOfMemory = 14;

// The class's effective property named so, in the category named so when
// category is not empty (both ignoring case, as the model compares names),
// or none. The model's own lookup compares the names exactly, so the edit
// goes on with the names as the file writes them.
std::optional<EffectiveProperty> FindEffective(OCClassDef& cls, const std::string& name,
                                               const std::string& category) {
    for (EffectiveProperty& row : EffectiveProperties(cls)) {
        if (kvoc::EqualsNoCase(W(row.name), W(name)) &&
            (category.empty() || kvoc::EqualsNoCase(W(row.category), W(category))))
            return std::move(row);
    }
    return std::nullopt;
}

std::string NotThere(const EditOptions& options) {
    std::string text = "no property \"" + options.property + "\"";
    if (!options.category.empty())
        text += " in category \"" + options.category + "\" of";
    else
        text += " in";
    return options.file + ": " + text + " class " + options.className;
}

// Whether the property's type reads text as a range. A text the type
// rejects leaves a range as it was, so that it reads differently into an
// empty and into an entire range; a text with no item of the type (other
// than the empty text itself) reads as the empty range, which no edit can
// keep, and is not a range either. A type without a range class leaves the
// text unchecked, as the model does.
bool ReadsAsRange(const OcBaseProperty& property, const std::wstring& text) {
    using RangePtr = std::unique_ptr<OcPrimitiveRange>;
    const RangePtr fromEntire(
        OcPrimitiveRange::MakeRange(property.GetOcPrimitiveType(), property.GetPropertyEnumType()));
    const RangePtr fromEmpty(
        OcPrimitiveRange::MakeRange(property.GetOcPrimitiveType(), property.GetPropertyEnumType()));
    if (!fromEntire || !fromEmpty)
        return true;
    fromEntire->FromString(text);
    fromEmpty->Empty();
    fromEmpty->FromString(text);
    if (!(*fromEntire == *fromEmpty))
        return false;
    return !fromEntire->IsEmpty() || kvoc::Trim(text).empty();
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

// The refusal of a range text the property's type cannot read.
int RefuseRange(const Io& io, const std::string& range, const std::string& type) {
    io.err << "ocschema: edit refused: the range " << Quoted(range)
           << " cannot be read as a range of " << Escaped(type) << "\n";
    return kProblems;
}

// The errno value a failed save's code was made from: the platform error
// codes that stand for one, in the platform's error facility.
std::optional<int> ErrnoOf(HRESULT code) {
    constexpr std::pair<std::uint32_t, int> kFromErrno[] = {
        {kvoc::kErrorFileNotFound, ENOENT},
        {kvoc::kErrorPathNotFound, ENOTDIR},
        {kvoc::kErrorTooManyOpenFiles, EMFILE},
        {kvoc::kErrorAccessDenied, EACCES},
        {kvoc::kErrorNotEnoughMemory, ENOMEM},
        {kOutOfMemory, ENOMEM},
        {kvoc::kErrorWriteProtect, EROFS},
        {kvoc::kErrorSharingViolation, ETXTBSY},
        {kvoc::kErrorFileExists, EEXIST},
        {kvoc::kErrorInvalidParameter, EINVAL},
        {kvoc::kErrorDiskFull, ENOSPC},
        {kvoc::kErrorDirectoryNotEmpty, ENOTEMPTY},
        {kvoc::kErrorBusy, EBUSY},
        {kvoc::kErrorFilenameTooLong, ENAMETOOLONG},
        {kvoc::kErrorFileTooLarge, EFBIG},
        {kvoc::kErrorIoDevice, EIO},
    };
    const auto bits = static_cast<std::uint32_t>(code);
    if ((bits & 0xFFFF0000U) != 0x80070000U)
        return std::nullopt;
    for (const auto& [platform, error] : kFromErrno) {
        if (platform == (bits & 0xFFFFU))
            return error;
    }
    return std::nullopt;
}

// The system's words for a failed save: the C library's for a code made
// from an errno value, the platform's message text for any other.
std::string SaveFailureText(HRESULT code) {
    if (const std::optional<int> error = ErrnoOf(code))
        return std::generic_category().message(*error);
    return U8(
        std::wstring(kvoc::Trim(kvoc::osServices().MessageText(static_cast<std::uint32_t>(code)))));
}

// Saves the project over the file. kClean, or kUsage after one line with the
// system's words for the failure (the writer's own report of it says the
// same in the platform's words, so only the other diagnostics are shown).
int SaveOver(const Io& io, OcClassProject& project, const std::string& file) {
    kvoc::SchemaDiagnostics diagnostics;
    CXMLConventionFile writer;
    writer.SetDiagnostics(&diagnostics);
    const HRESULT result = writer.Save(W(file), &project);
    if (SUCCEEDED(result))
        return kClean;
    for (const auto& diagnostic : diagnostics.Items()) {
        if (diagnostic.problem != kvoc::SchemaProblem::SaveFailed)
            io.err << DiagnosticLine(io, diagnostic) << "\n";
    }
    return Fail(io, kUsage,
                file + ": cannot write the schema file: " + SaveFailureText(result) +
                    "; it is unchanged");
}

// "; did you mean "NAME"?" with the candidate nearest name, or nothing.
std::string Suggestion(const std::string& name, const std::vector<std::wstring>& candidates) {
    const std::optional<std::wstring> nearest = kvoc::NearestName(W(name), candidates);
    return nearest ? "; did you mean \"" + U8(*nearest) + "\"?" : std::string();
}

std::vector<std::wstring> ClassNames(const OcClassProject& project) {
    std::vector<std::wstring> names;
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i)
        if (const OCClassDef* cls = project.GetClassDefAt(i))
            names.push_back(cls->GetClassname());
    return names;
}

// The class's effective property names, in the category when one is named.
std::vector<std::wstring> PropertyNames(OCClassDef& cls, const std::string& category) {
    std::vector<std::wstring> names;
    for (const EffectiveProperty& row : EffectiveProperties(cls))
        if (category.empty() || kvoc::EqualsNoCase(W(row.category), W(category)))
            names.push_back(W(row.name));
    return names;
}

// Loads the file with every diagnostic on the error stream (an edit keeps
// what the load warns about, so the user sees it); none after saying why
// when it did not load.
std::optional<LoadedSchema> LoadForEdit(Session& session, const Io& io, const std::string& file) {
    LoadedSchema schema = session.Load(file);
    for (const auto& diagnostic : schema.diagnostics.Items())
        io.err << DiagnosticLine(io, diagnostic) << "\n";
    if (!schema.loaded) {
        Fail(io, kUsage, file + ": the schema did not load (see `ocschema check " + file + "`)");
        return std::nullopt;
    }
    return schema;
}

// What the check of a patched text found.
enum class Check { Same, Differs, Failed };
struct CheckResult {
    Check result = Check::Same;
    std::string why;
};

// Whether the patched text loads to the same schema as the writer's save of
// the edited project does: both are saved in a scratch folder and loaded.
CheckResult CheckPatched(Session& session, OcClassProject& project, const std::string& patched) {
    const PrivateFolder folder("ocschema-edit");
    if (!folder.Made())
        return {Check::Failed, folder.Reason()};
    const std::string saved = folder.File("saved.xml");
    const std::string mine = folder.File("patched.xml");
    CXMLConventionFile writer;
    if (const HRESULT result = writer.Save(W(saved), &project); FAILED(result))
        return {Check::Failed, "cannot write a temporary file: " + SaveFailureText(result)};
    if (const std::error_code error = kvoc::ReplaceFileAtomically(W(mine), patched))
        return {Check::Failed, "cannot write a temporary file: " + error.message()};
    const LoadedSchema expected = session.Load(saved);
    if (!expected.loaded)
        return {Check::Failed, "the writer's save of the edited schema does not load"};
    const LoadedSchema got = session.Load(mine);
    if (!got.loaded)
        return {Check::Differs, "it does not load"};
    const std::vector<SchemaChange> changes = CompareSchemas(*expected.project, *got.project);
    if (changes.empty())
        return {};
    const SchemaChange& first = changes.front();
    std::string where = first.kind;
    for (const std::string* part :
         {&first.className, &first.category, &first.property, &first.setting}) {
        if (!part->empty())
            where += " " + *part;
    }
    return {Check::Differs, "it differs: " + where};
}

int WriteBytes(const Io& io, const std::string& file, const std::string& bytes) {
    if (const std::error_code error = kvoc::ReplaceFileAtomically(W(file), bytes))
        return Fail(io, kUsage,
                    file + ": cannot write the schema file: " + error.message() +
                        "; it is unchanged");
    return kClean;
}

// How the edit is saved: the patched text, or (reason set) the writer's form.
struct SavePlan {
    std::string text;
    std::string fallbackReason;
};

// Patches the edit into the file's text and checks the result; kClean with
// the plan, or the exit code after saying why nothing may be written.
int PlanSave(Session& session, const Io& io, const std::string& file, OcClassProject& project,
             const std::vector<NodeEdit>& edits, bool warned, SavePlan& plan) {
    std::string original;
    if (const std::error_code error = kvoc::ReadWholeFile(W(file), original))
        return Fail(io, kUsage, file + ": cannot be read (" + error.message() + ")");
    SourcePatch patch = PatchSource(original, edits);
    if (!patch.reason.empty()) {
        plan.fallbackReason = patch.reason;
        io.err << "ocschema: warning: " << Escaped(file) << ": the layout is not kept ("
               << Escaped(patch.reason) << "): the edit saves the file in the writer's form"
               << (warned ? ", without what the load warned about" : "") << "\n";
        return kClean;
    }
    const CheckResult check = CheckPatched(session, project, patch.text);
    if (check.result == Check::Failed)
        return Fail(io, kUsage,
                    file + ": cannot check the edit before saving it (" + check.why +
                        "); it is unchanged");
    if (check.result == Check::Differs) {
        io.err << "ocschema: edit refused: " << Escaped(file)
               << ": the text patched in place does not load as the edited schema ("
               << Escaped(check.why) << "); nothing written\n";
        return kProblems;
    }
    if (warned)
        io.err << "ocschema: warning: " << Escaped(file)
               << ": what the load warned about is kept as the file writes it (the writer's "
                  "form would drop or change it)\n";
    plan.text = std::move(patch.text);
    return kClean;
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
    std::optional<LoadedSchema> loaded = LoadForEdit(session, io, options.file);
    if (!loaded)
        return kUsage;
    OcClassProject* project = loaded->project.get();
    const bool warned = loaded->diagnostics.Count(kvoc::DiagnosticSeverity::Warning) > 0;
    OCClassDef* cls = FindClass(*project, options.className);
    if (cls == nullptr)
        return Fail(io, kUsage,
                    options.file + ": no class named \"" + options.className + "\"" +
                        Suggestion(options.className, ClassNames(*project)));
    const std::optional<EffectiveProperty> target =
        FindEffective(*cls, options.property, options.category);
    if (!target)
        return Fail(io, kUsage,
                    NotThere(options) +
                        Suggestion(options.property, PropertyNames(*cls, options.category)));
    const SettingsSnapshot before(*project);
    CStringArray id;
    id.Add(W(target->name));
    id.Add(W(target->category));
    OcPropertyOverride* node = nullptr;
    OcPropertyOverride::Error error = cls->InsertOverride(id, &node);
    if (error == OcPropertyOverride::NoError && options.range && node->GetBaseProperty() &&
        !ReadsAsRange(*node->GetBaseProperty(), W(*options.range)))
        return RefuseRange(io, *options.range, target->type);
    if (error == OcPropertyOverride::NoError)
        error = Apply(*node, options);
    if (error != OcPropertyOverride::NoError) {
        io.err << "ocschema: edit refused: " << ErrorName(error) << ": " << ErrorReason(error)
               << "\n";
        return kProblems;
    }
    std::string settings;
    for (const EffectiveProperty& row : EffectiveProperties(*cls)) {
        if (row.name != target->name || row.category != target->category)
            continue;
        settings += Escaped(U8(cls->GetClassname()) + " " + row.category + "." + row.name) +
                    ": default " + Quoted(row.defaultValue.value) + ", range " +
                    Quoted(row.range.value) + ", read-only " + row.readOnly.value + ", visible " +
                    row.visible.value + "\n";
    }
    SavePlan plan;
    if (const int planned = PlanSave(session, io, options.file, *project,
                                     before.ChangesTo(SettingsSnapshot(*project)), warned, plan);
        planned != kClean)
        return planned;
    if (options.dryRun) {
        io.out << settings << "dry run: " << Escaped(options.file) << " not changed\n";
        return kClean;
    }
    if (!LinksAllowWrite(io, options.file, lock->Links(), options.breakLinks))
        return kUsage;
    if (!lock->UnchangedSinceLocked())
        return Fail(io, kUsage,
                    options.file + ": changed on disk since it was read; nothing written");
    const int saved = plan.fallbackReason.empty() ? WriteBytes(io, options.file, plan.text)
                                                  : SaveOver(io, *project, options.file);
    if (saved != kClean)
        return saved;
    io.out << settings << "saved " << Escaped(options.file) << "\n";
    return kClean;
}

} // namespace kvoc::ocschema
