/*
 * Builds a synthetic class project from index arithmetic alone, with no random input, then saves
 * it and hands back the file's bytes. MakeBenchmarkProject registers the enumerations first,
 * because enumeration properties look them up by id, and then fills one class at a time:
 * categories, properties, overrides, application data. Superclasses and overridden properties are
 * given by name only, so the links are made in one pass after the last class is in the project.
 * MakeBenchmarkSchemaFile runs that build, saves the result and reads the file back.
 */
#include "bench/schema_file_generator.h"

#include "platform/text.h"
#include "platform/xml_dom.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_override.h"
#include "types/enum_type.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace kvoc::bench {
namespace {

constexpr int kPropertiesPerClass = 40;
// Levels run from 0 to 4. AddOverrides takes 100 per level off an upper bound of 1000, so a chain
// of 11 or more would shrink a range to [0,0] or below, under its own default.
constexpr int kChainLength = 5;
constexpr int kEnumerations = 16;
const wchar_t* const kCategories[] = {L"General", L"Size", L"Data", L"Cost"};

// Property k of every class: its type, by k modulo 5.
OcPrimitiveType::Types TypeOf(int k) {
    // Types repeat every 5 properties and categories every 4, so the 40 properties of a class
    // cover each of the 20 pairings twice.
    static const OcPrimitiveType::Types kTypes[] = {
        OcPrimitiveType::kOcNumericI4, OcPrimitiveType::kOcNumericR8, OcPrimitiveType::kOcText,
        OcPrimitiveType::kOcEnumType, OcPrimitiveType::kOcBool};
    return kTypes[k % 5];
}

std::wstring PropertyName(int cls, int k) {
    return L"P" + std::to_wstring(cls) + L"_" + std::to_wstring(k);
}

void AddEnumerations(OcClassProject& project) {
    for (int e = 1; e <= kEnumerations; ++e) {
        std::vector<int> values;
        std::vector<std::wstring> names;
        // Between 4 and 8 values, spaced by ten and offset by the id: enumeration 1 gets 1, 11,
        // 21, 31 and 41.
        for (int v = 0; v < 4 + e % 5; ++v) {
            values.push_back(v * 10 + e);
            names.push_back(L"Value" + std::to_wstring(e) + L"_" + std::to_wstring(v));
        }
        OcEnumType enumeration;
        enumeration.Set(values.data(), names.data(), static_cast<int>(values.size()));
        // Ids run from 1 to 16, the same span that AddProperty computes when it picks an
        // enumeration.
        enumeration.SetId(e);
        bool found = false;
        project.FindEnum(&enumeration, found, true, true);
    }
}

// A collection-form hint for property name: its element names itself and
// holds an element of that name for the property.
XmlPtr<XmlElement> CollectionHint(XmlDocument& document, const std::wstring& name) {
    // The name goes into the markup unescaped, which holds because PropertyName yields only
    // letters, digits and underscores.
    if (document.LoadXml(L"<Hint name=\"Slot\" propname=\"" + name + L"\"><Slot propname=\"" +
                         name + L"\" column=\"7\"/></Hint>") != S_OK)
        return nullptr;
    return document.DocumentElement();
}

void AddProperty(OcClassProject& project, OCClassDef& cls, int index, int k) {
    auto property = std::make_unique<OcBaseProperty>();
    OcBaseProperty* made = property.get();
    made->SetName(PropertyName(index, k));
    const OcPrimitiveType::Types type = TypeOf(k);
    if (type == OcPrimitiveType::kOcEnumType) {
        // Adding index shifts the choice from class to class: property 3 takes id 4 in class 0 and
        // id 5 in class 1.
        const INT_PTR found = project.FindEnum((index + k) % kEnumerations + 1);
        made->SetPropertyEnumType(project.GetEnumAt(found));
    }
    made->SetOcPrimitiveType(type);
    if (k % 10 == 2)
        made->SetPropSource(L"Source" + std::to_wstring(k));
    OcCategory* category = cls.GetCategoryCollection().Find(kCategories[k % 4]);
    // The unique_ptr gives up the property here, so the steps below reach it through made.
    category->PropertyCollAdd(property.release(), true, &cls);
    OcPropertyOverride* root = made->GetRootPropertyOverride();
    switch (type) {
    case OcPrimitiveType::kOcNumericI4:
        root->SetDefaultAndRange(false, L"10", L"[0,1000]");
        break;
    case OcPrimitiveType::kOcNumericR8:
        root->SetDefaultAndRange(false, L"1.5", L"[0,100]");
        break;
    case OcPrimitiveType::kOcText:
        root->SetDefault(L"Text of " + made->GetName());
        break;
    case OcPrimitiveType::kOcBool:
        // The second argument is true for k = 9, 24 and 39.
        root->SetReadOnly(false, k % 3 == 0);
        break;
    default:
        break;
    }
    // Every tenth property is creatable with a storage hint, of the text
    // form and the collection form in turn.
    if (k % 10 == 4) {
        made->SetCreatable(true);
        // All four creatable properties are of the yes/no type: 4 and 24 take the class name form,
        // 14 and 34 the collection form.
        if (k % 20 == 4) {
            made->SetKORV_OPCStorageHintFromClassname(L"KvDbBlockReference");
        } else {
            // The hint's document lives as long as the property keeps it.
            XmlPtr<XmlDocument> document = XmlDocument::Create();
            if (XmlPtr<XmlElement> hint = CollectionHint(*document, made->GetName()))
                made->SetStorageHint(hint.get());
        }
    }
}

// Class index at a level below its chain's root overrides every fifth
// integer property of each ancestor: the deeper the class, the narrower.
void AddOverrides(OCClassDef& cls, int index, int level) {
    // level is index modulo 5 and so at most index, which keeps every ancestor number at zero or
    // above and inside the same chain.
    for (int up = 1; up <= level; ++up) {
        const int ancestor = index - up;
        for (int k = 0; k < kPropertiesPerClass; k += 5) {
            // Takes alternate integer properties, four per ancestor: 5, 15, 25 and 35 of the
            // superclass, then 0, 10, 20 and 30 of the class above it.
            if (TypeOf(k) != OcPrimitiveType::kOcNumericI4 || (k / 5 + up) % 2 != 0)
                continue;
            auto node = std::make_unique<OcPropertyOverride>();
            node->SetName(PropertyName(ancestor, k));
            // At level 3 this gives [0,700] with a default of 13, inside the [0,1000] set on the
            // property's root.
            node->SetRange(false, L"[0," + std::to_wstring(1000 - 100 * level) + L"]");
            node->SetDefault(std::to_wstring(10 + level));
            if (level == kChainLength - 1)
                node->SetReadOnly(false, true);
            // Uses the same k % 4 as AddProperty, so the override sits under the category name its
            // property has in the ancestor.
            cls.GetCategoryCollection().Find(kCategories[k % 4])->OverrideCollAdd(node.release());
        }
    }
}

void AddAppData(OCClassDef& cls, int index, XmlDocument& scratch) {
    if (scratch.LoadXml(L"<AppData><Catalogue supplier=\"Supplier " + std::to_wstring(index % 17) +
                        L"\" page=\"" + std::to_wstring(index) + L"\"/></AppData>") == S_OK)
        cls.SetAppData(scratch.DocumentElement().get());
}

} // namespace

std::unique_ptr<OcClassProject> MakeBenchmarkProject(int classes) {
    auto project = std::make_unique<OcClassProject>();
    project->SetNotes(L"Benchmark schema of " + std::to_wstring(classes) + L" classes");
    AddEnumerations(*project);
    XmlPtr<XmlDocument> scratch = XmlDocument::Create();
    for (int i = 0; i < classes; ++i) {
        auto cls = std::make_unique<OCClassDef>();
        const int level = i % kChainLength;
        cls->SetClassname(L"Class" + std::to_wstring(i));
        if (level > 0)
            cls->SetSuperclassName(L"Class" + std::to_wstring(i - 1));
        cls->SetKvRxClassRange(level == 0 ? L"KvDbEntity" : L"KvDbLine,KvDbCircle");
        if (i % 3 == 0)
            cls->SetDescription(L"Benchmark class " + std::to_wstring(i));
        // Categories must exist before the properties and overrides, which use the result of Find
        // without a null check.
        for (const wchar_t* name : kCategories) {
            auto category = std::make_unique<OcCategory>();
            category->SetName(name);
            cls->GetCategoryCollection().Add(category.release());
        }
        for (int k = 0; k < kPropertiesPerClass; ++k)
            AddProperty(*project, *cls, i, k);
        AddOverrides(*cls, i, level);
        AddAppData(*cls, i, *scratch);
        project->AddConvention(cls.release());
    }
    // Superclass names are resolved before overrides are connected, and a failure in the first
    // skips the second.
    if (!project->ResolveClassHierarchy() || !project->ConnectOverrides())
        return nullptr;
    return project;
}

std::string MakeBenchmarkSchemaFile(int classes, const std::wstring& path) {
    const std::unique_ptr<OcClassProject> project = MakeBenchmarkProject(classes);
    if (!project || project->Save(path) != 1)
        return {};
    // Binary mode keeps the bytes exactly as saved, since the benchmark compares them with a later
    // save. A file that cannot be opened also yields an empty string.
    std::ifstream in(ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kvoc::bench
