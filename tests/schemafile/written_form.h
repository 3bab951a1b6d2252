// Test support: what a schema file keeps of a project, for round trips.
//
// The writer leaves out overrides that set nothing and categories with
// neither properties nor overrides, so a project read back from its own file
// lacks them. DropUnwritten takes them out of a linked project first, so that
// it can be compared with what reading its file gives, and DropUnwrittenHints
// takes out the storage hints a save said it left out; ProjectDifference compares
// two projects class by class in both directions (a category list's
// equivalence looks only for its own categories in the other).
#pragma once

#include "platform/text.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/schema_diagnostics.h"

#include <string>

namespace kvoc::test {

// Purges every class (overrides that set nothing, linked in a tree) and
// destroys the categories left with neither properties nor overrides.
inline void DropUnwritten(OcClassProject& project) {
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        OCClassDef* cls = project.GetClassDefAt(i);
        cls->Purge();
        OcCategoryCollection& categories = cls->GetCategoryCollection();
        for (INT_PTR k = categories.GetSize() - 1; k >= 0; --k) {
            OcCategory* category = categories.GetCategory(k);
            if (category->PropertyCollGetSize() == 0 && category->OverrideCollGetSize() == 0) {
                categories.RemoveAt(k);
                delete category;
            }
        }
    }
}

// Takes from the project the storage hints that a save reported it did not
// write (HintNotWritten: a property that is not creatable, a category or
// property without name, a collection-form hint the writer cannot attach).
inline void DropUnwrittenHints(OcClassProject& project, const SchemaDiagnostics& saved) {
    for (const SchemaDiagnostic& d : saved.Items()) {
        if (d.problem != SchemaProblem::HintNotWritten)
            continue;
        OCClassDef* cls = project.FindClassDef(d.className);
        OcCategory* category = cls ? cls->GetCategoryCollection().Find(d.categoryName) : nullptr;
        if (OcBaseProperty* property =
                category ? category->FindBasePropertyByName(d.propertyName) : nullptr)
            property->SetStorageHint(static_cast<XmlNode*>(nullptr));
    }
}

// Empty when a and b agree: the same number of classes, each equivalent to
// its counterpart at the same index both ways, and the same notes,
// language, locale id and version. Otherwise what differs first.
inline std::string ProjectDifference(const OcClassProject& a, const OcClassProject& b) {
    if (a.GetNumberOfClassDefs() != b.GetNumberOfClassDefs())
        return "class counts differ";
    if (a.GetNotes() != b.GetNotes() || a.GetLanguage() != b.GetLanguage() ||
        a.GetLCID() != b.GetLCID() || a.GetVersion() != b.GetVersion())
        return "notes, language, locale id or version differ";
    for (INT_PTR i = 0; i < a.GetNumberOfClassDefs(); ++i) {
        const OCClassDef* x = a.GetClassDefAt(i);
        const OCClassDef* y = b.GetClassDefAt(i);
        if (!x->IsEquivalent(y) || !y->IsEquivalent(x))
            return "class " + ToUtf8(x->GetClassname()) + " differs";
    }
    return {};
}

} // namespace kvoc::test
