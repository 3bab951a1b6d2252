// Test support: what a schema file keeps of a project, for round trips.
//
// The writer leaves out overrides that set nothing and categories with
// neither properties nor overrides, so a project read back from its own file
// lacks them. DropUnwritten takes them out of a linked project first, so that
// it can be compared with what reading its file gives, and DropUnwrittenHints
// takes out the storage hints a save said it left out. An application-data
// collection without items is not written either: GiveEmptyAppData puts one
// back on the project read from the file. RepeatsAName and
// HintUsesUnboundPrefix tell the projects whose round trip equivalence cannot
// judge. ProjectDifference compares two projects class by class in both
// directions (a category list's equivalence looks only for its own
// categories in the other).
#pragma once

#include "platform/text.h"
#include "platform/xml_dom.h"
#include "records/app_data.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/project_file.h"
#include "schemafile/schema_diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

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

// Whether two classes of the project share a name ignoring case.
inline bool RepeatsAClassName(const OcClassProject& project) {
    std::unordered_set<std::wstring> seen;
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i)
        if (!seen.insert(FoldCase(project.GetClassDefAt(i)->GetClassname())).second)
            return true;
    return false;
}

// Takes from the project the storage hints that a save reported it did not
// write (HintNotWritten: a property that is not creatable, a category or
// property without name, a collection-form hint the writer cannot attach).
// A report names its class, which does not tell classes of one name apart:
// where names repeat, the project is saved once more, to scratch, with each
// class named by its position (the writer's judgement of a hint does not
// depend on the class's name), the names are put back, and each report of
// that save goes to the class at its position.
inline void DropUnwrittenHints(OcClassProject& project, const SchemaDiagnostics& saved,
                               const std::wstring& scratch) {
    SchemaDiagnostics byPosition;
    const bool repeats = RepeatsAClassName(project);
    if (repeats) {
        std::vector<std::wstring> names;
        for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
            OCClassDef* cls = project.GetClassDefAt(i);
            names.push_back(cls->GetClassname());
            cls->SetClassname(std::to_wstring(i));
        }
        SaveSchemaFile(project, scratch, &byPosition);
        for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i)
            project.GetClassDefAt(i)->SetClassname(names[static_cast<std::size_t>(i)]);
    }
    for (const SchemaDiagnostic& d : (repeats ? byPosition : saved).Items()) {
        if (d.problem != SchemaProblem::HintNotWritten)
            continue;
        OCClassDef* cls = repeats ? project.GetClassDefAt(std::stoi(d.className))
                                  : project.FindClassDef(d.className);
        OcCategory* category = cls ? cls->GetCategoryCollection().Find(d.categoryName) : nullptr;
        if (OcBaseProperty* property =
                category ? category->FindBasePropertyByName(d.propertyName) : nullptr)
            property->SetStorageHint(static_cast<XmlNode*>(nullptr));
    }
}

// Gives each class of read, the project read back from written's file, an
// empty application-data collection where its counterpart at the same index
// in written has one and it has none: the writer leaves such a collection
// out, and a class with none is not equivalent to one with an empty one.
inline void GiveEmptyAppData(const OcClassProject& written, OcClassProject& read) {
    const XmlPtr<XmlDocument> document = XmlDocument::Create();
    const XmlPtr<XmlElement> empty = document ? document->CreateElement(L"AppData") : nullptr;
    for (INT_PTR i = 0;
         empty && i < written.GetNumberOfClassDefs() && i < read.GetNumberOfClassDefs(); ++i) {
        const XMLAppDataCollection* had = written.GetClassDefAt(i)->GetAppDataCollection();
        OCClassDef* cls = read.GetClassDefAt(i);
        if (had && had->GetSize() == 0 && !cls->GetAppDataCollection())
            cls->SetAppData(empty.get());
    }
}

// Whether a class holds two categories, or a category two properties or two
// overrides, of one name ignoring case, or two application-data items of one
// name whose nodes differ (two texts, say). Equivalence pairs each of them
// with the first of its name on the other side, so such a project is not
// equivalent even to an exact copy of itself, and ProjectDifference cannot
// judge its round trip.
inline bool RepeatsAName(const OcClassProject& project) {
    const auto repeats = [](INT_PTR count, const auto& nameAt) {
        std::unordered_set<std::wstring> seen;
        for (INT_PTR i = 0; i < count; ++i)
            if (const std::wstring* name = nameAt(i); name && !seen.insert(FoldCase(*name)).second)
                return true;
        return false;
    };
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        const OCClassDef* cls = project.GetClassDefAt(i);
        if (const XMLAppDataCollection* appData = cls->GetAppDataCollection()) {
            for (INT_PTR n = 0; n < appData->GetSize(); ++n) {
                const XMLAppData* item = appData->GetItem(n);
                const XMLAppData* first = item ? appData->FindAppData(item->Name()) : nullptr;
                if (first && !IsEquivalentAppDataNode(item->Node(), first->Node()))
                    return true;
            }
        }
        const OcCategoryCollection& categories = cls->GetCategoryCollection();
        const auto categoryName = [&](INT_PTR k) {
            const OcCategory* category = categories.GetCategory(k);
            return category ? &category->GetName() : nullptr;
        };
        if (repeats(categories.GetSize(), categoryName))
            return true;
        for (INT_PTR k = 0; k < categories.GetSize(); ++k) {
            const OcCategory* category = categories.GetCategory(k);
            if (!category)
                continue;
            const auto propertyName = [&](INT_PTR n) {
                const OcBaseProperty* property = category->PropertyCollGetAt(n);
                return property ? &property->GetName() : nullptr;
            };
            const auto overrideName = [&](INT_PTR n) {
                const OcPropertyOverride* node = category->OverrideCollGetAt(n);
                return node ? &node->GetName() : nullptr;
            };
            if (repeats(category->PropertyCollGetSize(), propertyName) ||
                repeats(category->OverrideCollGetSize(), overrideName))
                return true;
        }
    }
    return false;
}

// Whether an element of the subtree at node, or an attribute of one, has a
// prefix that no declaration in the subtree binds (bound: the prefixes bound
// above node). The DOM keeps such a name as written, in no namespace.
inline bool UsesUnboundPrefix(const XmlNode& node, std::vector<std::wstring> bound = {}) {
    if (!node.AsElement())
        return false;
    const std::vector<XmlAttribute> attributes = node.Attributes();
    for (const XmlAttribute& attribute : attributes)
        if (attribute.name.starts_with(L"xmlns:"))
            bound.push_back(attribute.name.substr(6));
    const auto unbound = [&bound](const std::wstring& name) {
        const std::size_t colon = name.find(L':');
        if (colon == std::wstring::npos)
            return false;
        const std::wstring prefix = name.substr(0, colon);
        return prefix != L"xml" && prefix != L"xmlns" &&
               std::find(bound.begin(), bound.end(), prefix) == bound.end();
    };
    if (unbound(node.Name()))
        return true;
    for (const XmlAttribute& attribute : attributes)
        if (unbound(attribute.name))
            return true;
    for (const XmlPtr<XmlNode>& child : node.ChildNodes())
        if (UsesUnboundPrefix(*child, bound))
            return true;
    return false;
}

// Whether a property's storage hint uses a prefix it does not bind. Written
// under the hint container, which binds koc, such a name is in that
// namespace when the file is read back, and the hint's text then declares
// it: the round trip changes the text that equivalence compares, though not
// the names the reader looks up.
inline bool HintUsesUnboundPrefix(const OcClassProject& project) {
    for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i) {
        const OcCategoryCollection& categories = project.GetClassDefAt(i)->GetCategoryCollection();
        for (INT_PTR k = 0; k < categories.GetSize(); ++k) {
            const OcCategory* category = categories.GetCategory(k);
            for (INT_PTR n = 0; category && n < category->PropertyCollGetSize(); ++n) {
                const OcBaseProperty* property = category->PropertyCollGetAt(n);
                XmlPtr<XmlNode> hint;
                if (property)
                    property->GetStorageHint(hint);
                if (hint && UsesUnboundPrefix(*hint))
                    return true;
            }
        }
    }
    return false;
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
