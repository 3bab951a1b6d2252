/*
 * Writes a class project as an XML document built node by node, saves it to a path and returns the
 * saved bytes. DomSchemaFileBytes makes the document and its declaration, then DomWriter goes down
 * from the root through enumerations, classes and categories to properties and overrides.
 * Enumerations come first because their ids must be settled before a property refers to one.
 * Storage hints are gathered while a category's properties are written and follow them in one
 * container. Failed HRESULTs from appending nodes or setting attributes end the writing at once
 * and are passed up to the caller.
 */
#include "tests/schemafile/dom_schema_writer.h"

#include "host/resource_strings.h"
#include "platform/file_bytes.h"
#include "platform/xml_dom.h"
#include "records/app_data.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/enum_ids.h"
#include "schema/property_override.h"
#include "schemafile/schema_format.h"
#include "schemafile/schema_text.h"
#include "schemafile/xml_convention_file.h"
#include "types/enum_type.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kvoc::test {

namespace {

std::wstring_view Word(SchemaKeyword keyword) {
    return KeywordName(keyword);
}

// The words come from the resource strings. WriteHint compares a hint's text-form mark with the
// same YesText.
std::wstring YesNo(bool value) {
    return value ? ResourceStrings::YesText() : ResourceStrings::NoText();
}

// Evaluates the expression once and returns its HRESULT from the enclosing function when it
// failed. The do-while makes it a single statement, so it can stand under an if or for without
// braces, as it does throughout the writer.
#define KVOC_RETURN_IF_FAILED(expression)                                                          \
    do {                                                                                           \
        const HRESULT result_ = (expression);                                                      \
        if (FAILED(result_))                                                                       \
            return result_;                                                                        \
    } while (false)

// Looks for an element of this name whose propname attribute is the property, testing the given
// element itself as well as everything below it. An explicit stack takes the place of recursion,
// so deep nesting does not use up the call stack.
bool HasNamedPropnameElement(const XmlNode* element, const std::wstring& name,
                             const std::wstring& property) {
    // The const_cast is there for XmlPtr, which holds a non-const node; the search changes
    // nothing.
    std::vector<XmlPtr<XmlNode>> pending{XmlPtr<XmlNode>(const_cast<XmlNode*>(element))};
    while (!pending.empty()) {
        XmlPtr<XmlNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->Type() != XmlNodeType::Element)
            continue;
        if (node->Name() == name && node->GetAttribute(kPropNameAttribute) == property)
            return true;
        std::vector<XmlPtr<XmlNode>> children = node->ChildNodes();
        // Pushed last to first, so that the first child is popped next and the nodes are visited
        // in document order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(std::move(*child));
    }
    return false;
}

// CXMLConventionFile::AppendElement and AppendSchemaElement over a document.
HRESULT AppendElement(XmlDocument& document, XmlNode* parent, std::wstring_view name,
                      XmlPtr<XmlNode>* node) {
    // The name is required even when a node is passed in and cloned, although it is then not used
    // to create anything.
    if (name.empty())
        return E_INVALIDARG;
    // A node passed in is a template: its clone is appended and the original stays in its own
    // tree. With an empty pointer a new element of that name is made. On success the caller's
    // pointer is moved to the node in the document.
    XmlPtr<XmlNode> made = *node ? CXMLConventionFile::CloneNode(node->get())
                                 : XmlPtr<XmlNode>(document.CreateElement(name));
    if (!made)
        return E_FAIL;
    XmlPtr<XmlNode> appended;
    KVOC_RETURN_IF_FAILED(parent->AppendChild(made.get(), &appended));
    *node = appended ? appended : made;
    return S_OK;
}

HRESULT AppendSchemaElement(XmlDocument& document, XmlNode* parent, XmlPtr<XmlElement>* node,
                            std::wstring_view qualifiedName) {
    // Unlike AppendElement, this always makes a new element and puts it in the schema namespace.
    // What the pointer held before is not looked at, and it is replaced on success.
    XmlPtr<XmlElement> made = document.CreateElementNS(kSchemaNamespace, qualifiedName);
    if (!made)
        return E_FAIL;
    XmlPtr<XmlNode> appended;
    KVOC_RETURN_IF_FAILED(parent->AppendChild(made.get(), &appended));
    *node = appended && appended->AsElement() ? XmlPtr<XmlElement>(appended->AsElement()) : made;
    return S_OK;
}

// The state of one Save: the project's enumerations as written, and the
// hint records of the category being written (copies: the project's hint
// elements are not changed).
class DomWriter {
public:
    DomWriter(XmlDocument& document, OcClassProject& project)
        : document_(document), project_(project) {}

    // Meant to be called once per writer: the added enumerations and the highest id are not reset
    // between calls.
    HRESULT WriteDocument();

private:
    HRESULT WriteEnums(XmlNode* root);
    HRESULT WriteClass(XmlNode* root, OCClassDef& cls);
    HRESULT WriteCategory(XmlNode* categories, OcCategory& category);
    HRESULT WriteProperty(XmlNode* properties, OcCategory& category, OcBaseProperty& property);
    HRESULT WriteOverride(XmlNode* overrides, OcPropertyOverride& node);
    HRESULT WriteHint(XmlElement* element, OcCategory& category, OcBaseProperty& property);
    void AddStorageHint(XmlElement* hint, OcCategory& category, OcBaseProperty& property);
    HRESULT WriteStorageHints(XmlNode* categoryElement, const std::wstring& categoryName);
    HRESULT AppendNamed(XmlNode* parent, SchemaKeyword keyword, XmlPtr<XmlElement>& element);

    // The id written for an enumeration: that of the project's stored equal,
    // else of an equal one added to the written list under a new id.
    std::int32_t EnumIdFor(OcEnumType* enumeration);
    void CollectEnums();

    XmlDocument& document_;
    OcClassProject& project_;
    // Copies owned by the writer, for enumerations that properties use but the project does not
    // list. Held by pointer, so their addresses stay the same when the vector grows.
    std::vector<std::unique_ptr<OcEnumType>> extraEnums_;
    // The highest enumeration id written so far (1: none).
    std::int32_t highestEnumId_ = 1;
    // Set while WriteCategory writes a category that has properties, and empty otherwise.
    // AddStorageHint and WriteStorageHints use it unchecked, so they may run only in that time.
    std::unique_ptr<XMLStorageHintCollection> hints_;
};

HRESULT DomWriter::AppendNamed(XmlNode* parent, SchemaKeyword keyword,
                               XmlPtr<XmlElement>& element) {
    // Left empty so that AppendElement creates a new element instead of cloning one.
    XmlPtr<XmlNode> node;
    KVOC_RETURN_IF_FAILED(AppendElement(document_, parent, Word(keyword), &node));
    element = XmlPtr<XmlElement>(node->AsElement());
    return element ? S_OK : E_FAIL;
}

// Finds the highest stored id before asking for any new one, since EnumIdFor starts from it: with
// stored ids 3 and 8, highestEnumId_ is 8 when the first new id is chosen. The ids returned in the
// loop are dropped; what counts is that missing enumerations end up in extraEnums_.
void DomWriter::CollectEnums() {
    for (INT_PTR i = 0; i < project_.GetCountOfEnums(); ++i)
        if (const OcEnumType* stored = project_.GetEnumAt(i))
            highestEnumId_ = std::max(highestEnumId_, stored->GetId());
    // Every property's enumeration must be in the written list, so that its
    // enumName names an Enum of the file.
    for (INT_PTR c = 0; c < project_.GetNumberOfClassDefs(); ++c) {
        const OCClassDef* cls = project_.GetClassDefAt(c);
        if (!cls)
            continue;
        const OcCategoryCollection& categories = cls->GetCategoryCollection();
        for (INT_PTR k = 0; k < categories.GetSize(); ++k) {
            const OcCategory* category = categories.GetCategory(k);
            // A null category ends the loop before its size is asked for.
            for (INT_PTR p = 0; category && p < category->PropertyCollGetSize(); ++p)
                if (const OcBaseProperty* property = category->PropertyCollGetAt(p))
                    EnumIdFor(property->GetPropertyEnumType());
        }
    }
}

// Looks in the project first, then among the copies already added, and adds a copy only when both
// fail. An equal enumeration met again therefore gets the same id, which lets WriteProperty ask
// again after CollectEnums. A null enumeration gives -1, for which WriteProperty leaves out the
// attribute.
std::int32_t DomWriter::EnumIdFor(OcEnumType* enumeration) {
    if (!enumeration)
        return -1;
    bool found = false;
    const INT_PTR index = project_.FindEnum(enumeration, found, false, false);
    if (found && index >= 0)
        return project_.GetEnumAt(index)->GetId();
    for (const auto& extra : extraEnums_)
        if (*extra == *enumeration)
            return extra->GetId();
    // An id counts as taken when either the project or an added copy has it. Looking in the
    // project alone could give two written enumerations the same id.
    const std::int32_t id = NewEnumId(highestEnumId_, [this](std::int32_t taken) {
        return project_.FindEnum(taken) >= 0 ||
               std::any_of(extraEnums_.begin(), extraEnums_.end(),
                           [taken](const auto& extra) { return extra->GetId() == taken; });
    });
    highestEnumId_ = std::max(highestEnumId_, id);
    // The new id goes on a copy, so the enumeration the property uses keeps its own.
    auto copy = std::make_unique<OcEnumType>(*enumeration);
    copy->SetId(id);
    extraEnums_.push_back(std::move(copy));
    return extraEnums_.back()->GetId();
}

// Writes the project's enumerations in their order, then the added copies. CollectEnums has to
// come first: a copy added after this list was built would give a property an id that no Enum
// element has.
HRESULT DomWriter::WriteEnums(XmlNode* root) {
    CollectEnums();
    std::vector<const OcEnumType*> written;
    for (INT_PTR i = 0; i < project_.GetCountOfEnums(); ++i)
        if (const OcEnumType* stored = project_.GetEnumAt(i))
            written.push_back(stored);
    for (const auto& extra : extraEnums_)
        written.push_back(extra.get());
    // Without any enumeration the Enums element is left out altogether.
    if (written.empty())
        return S_OK;
    XmlPtr<XmlElement> enums;
    KVOC_RETURN_IF_FAILED(AppendNamed(root, SchemaKeyword::Enums, enums));
    for (const OcEnumType* enumeration : written) {
        XmlPtr<XmlElement> element;
        KVOC_RETURN_IF_FAILED(AppendNamed(enums.get(), SchemaKeyword::Enum, element));
        // The Name attribute of an Enum holds its numeric id, the number WriteProperty puts in
        // EnumName.
        KVOC_RETURN_IF_FAILED(
            element->SetAttribute(Word(SchemaKeyword::Name), enumeration->GetId()));
        for (int e = 0; e < enumeration->GetCount(); ++e) {
            std::int32_t value = 0;
            std::wstring identifier;
            enumeration->GetAt(e, value, identifier);
            XmlPtr<XmlElement> entry;
            KVOC_RETURN_IF_FAILED(AppendNamed(element.get(), SchemaKeyword::Enumerator, entry));
            KVOC_RETURN_IF_FAILED(
                entry->SetAttribute(Word(SchemaKeyword::EnumeratorId), identifier));
            KVOC_RETURN_IF_FAILED(entry->SetAttribute(Word(SchemaKeyword::EnumeratorInt), value));
        }
    }
    return S_OK;
}

// Attributes of the root come first, then the notes if there are any, the enumerations, and the
// classes in the project's order. That order need not put a superclass before its subclasses, as a
// class refers to it by name.
HRESULT DomWriter::WriteDocument() {
    XmlPtr<XmlElement> root;
    KVOC_RETURN_IF_FAILED(AppendNamed(&document_, SchemaKeyword::Features, root));
    KVOC_RETURN_IF_FAILED(
        root->SetAttribute(Word(SchemaKeyword::Language), project_.GetLanguage()));
    KVOC_RETURN_IF_FAILED(root->SetAttribute(Word(SchemaKeyword::Lcid), project_.GetLCID()));
    KVOC_RETURN_IF_FAILED(root->SetAttribute(Word(SchemaKeyword::Version), project_.GetVersion()));
    if (!project_.GetNotes().empty()) {
        XmlPtr<XmlElement> notes;
        KVOC_RETURN_IF_FAILED(AppendNamed(root.get(), SchemaKeyword::Notes, notes));
        KVOC_RETURN_IF_FAILED(notes->SetTextContent(project_.GetNotes()));
    }
    KVOC_RETURN_IF_FAILED(WriteEnums(root.get()));
    for (INT_PTR c = 0; c < project_.GetNumberOfClassDefs(); ++c)
        if (OCClassDef* cls = project_.GetClassDefAt(c))
            KVOC_RETURN_IF_FAILED(WriteClass(root.get(), *cls));
    return S_OK;
}

// Superclass and description are left out when empty, while the class range and the base mark are
// written for every class. Categories go before the application data.
HRESULT DomWriter::WriteClass(XmlNode* root, OCClassDef& cls) {
    XmlPtr<XmlElement> feature;
    KVOC_RETURN_IF_FAILED(AppendNamed(root, SchemaKeyword::Feature, feature));
    KVOC_RETURN_IF_FAILED(feature->SetAttribute(Word(SchemaKeyword::Name), cls.GetClassname()));
    if (!cls.GetSuperclassName().empty())
        KVOC_RETURN_IF_FAILED(
            feature->SetAttribute(Word(SchemaKeyword::Superclass), cls.GetSuperclassName()));
    KVOC_RETURN_IF_FAILED(
        feature->SetAttribute(Word(SchemaKeyword::KvRxClassRange), cls.GetKvRxClassRange()));
    std::wstring description;
    cls.GetDescription(description);
    if (!description.empty())
        KVOC_RETURN_IF_FAILED(feature->SetAttribute(Word(SchemaKeyword::Desc), description));
    bool baseOnly = false;
    cls.GetBaseOnly(baseOnly);
    KVOC_RETURN_IF_FAILED(feature->SetAttribute(Word(SchemaKeyword::Base), YesNo(baseOnly)));

    OcCategoryCollection& categories = cls.GetCategoryCollection();
    // Decided by the number of categories, not by what they hold: a class whose categories are all
    // empty still gets a Categories element, with nothing in it.
    if (categories.GetSize() > 0) {
        XmlPtr<XmlElement> element;
        KVOC_RETURN_IF_FAILED(AppendNamed(feature.get(), SchemaKeyword::Categories, element));
        for (INT_PTR k = 0; k < categories.GetSize(); ++k)
            if (OcCategory* category = categories.GetCategory(k))
                KVOC_RETURN_IF_FAILED(WriteCategory(element.get(), *category));
    }

    // A missing collection and an empty one are treated alike, and neither leaves an AppData
    // element.
    const XMLAppDataCollection* appData = cls.GetAppDataCollection();
    if (!appData || appData->GetSize() == 0)
        return S_OK;
    XmlPtr<XmlElement> element;
    KVOC_RETURN_IF_FAILED(
        AppendSchemaElement(document_, feature.get(), &element, Word(SchemaKeyword::AppData)));
    for (INT_PTR i = 0; i < appData->GetSize(); ++i) {
        const XMLAppData* item = appData->GetItem(i);
        if (!item || !item->Node())
            continue;
        // Passing the item's node makes AppendElement clone it, so the project keeps its own tree
        // and the variable ends up at the copy.
        XmlPtr<XmlNode> node(item->Node());
        KVOC_RETURN_IF_FAILED(AppendElement(document_, element.get(), item->Node()->Name(), &node));
    }
    return S_OK;
}

// A category with neither properties nor overrides is not written, so its name does not appear in
// the document.
HRESULT DomWriter::WriteCategory(XmlNode* categories, OcCategory& category) {
    const INT_PTR propertyCount = category.PropertyCollGetSize();
    const INT_PTR overrideCount = category.OverrideCollGetSize();
    if (propertyCount == 0 && overrideCount == 0)
        return S_OK;
    XmlPtr<XmlElement> element;
    KVOC_RETURN_IF_FAILED(AppendNamed(categories, SchemaKeyword::Category, element));
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Name), category.GetName()));
    // The kept hints are loaded before any property is written, so that AddStorageHint can see
    // which properties already have one.
    if (propertyCount > 0) {
        // The category's hints as the writer's own records, on copies.
        hints_ = std::make_unique<XMLStorageHintCollection>();
        if (const XMLStorageHintCollection* kept = category.GetStorageHintCollection())
            for (INT_PTR h = 0; h < kept->GetSize(); ++h) {
                const XMLStorageHint* hint = kept->GetHint(h);
                // Records without an element are not taken over. WriteStorageHints stops at the
                // first such record, so one let in here would cut off those after it.
                if (!hint || !hint->Element())
                    continue;
                XmlPtr<XmlNode> copy = CXMLConventionFile::CloneNode(hint->Element());
                if (!copy || !copy->AsElement())
                    continue;
                // Detach gives up the smart pointer's hold on the clone, which is passed on to the
                // new record.
                hints_->AddHint(new XMLStorageHint(copy.Detach()->AsElement(), hint->Category(),
                                                   hint->Beneficiaries().Text()));
            }
        XmlPtr<XmlElement> properties;
        KVOC_RETURN_IF_FAILED(AppendNamed(element.get(), SchemaKeyword::Properties, properties));
        for (INT_PTR p = 0; p < propertyCount; ++p)
            if (OcBaseProperty* property = category.PropertyCollGetAt(p))
                KVOC_RETURN_IF_FAILED(WriteProperty(properties.get(), category, *property));
        // Must follow the properties, because writing them may add records to hints_ through
        // WriteHint.
        KVOC_RETURN_IF_FAILED(WriteStorageHints(element.get(), category.GetName()));
        hints_.reset();
    }
    if (overrideCount > 0) {
        XmlPtr<XmlElement> overrides;
        KVOC_RETURN_IF_FAILED(AppendNamed(element.get(), SchemaKeyword::Overrides, overrides));
        // An override with no flags sets nothing and is skipped. The Overrides element is already
        // there, so it stays empty when every override is skipped.
        for (INT_PTR o = 0; o < overrideCount; ++o)
            if (OcPropertyOverride* node = category.OverrideCollGetAt(o);
                node && node->GetFlags() != 0)
                KVOC_RETURN_IF_FAILED(WriteOverride(overrides.get(), *node));
    }
    return S_OK;
}

// Writes the property's own attributes, then the settings of its root override. Read-only and
// visible are written for every property, default and range only when the root sets them.
HRESULT DomWriter::WriteProperty(XmlNode* properties, OcCategory& category,
                                 OcBaseProperty& property) {
    OcPropertyOverride* root = property.GetRootPropertyOverride();
    XmlPtr<XmlElement> element;
    KVOC_RETURN_IF_FAILED(AppendNamed(properties, SchemaKeyword::Property, element));
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Name), property.GetName()));
    if (!property.GetPropSource().empty())
        KVOC_RETURN_IF_FAILED(
            element->SetAttribute(Word(SchemaKeyword::PropSource), property.GetPropSource()));
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::PrimitiveType),
                                                property.GetOcPrimitiveTypeName()));
    // CollectEnums has already been through this property, so the id found here belongs to an Enum
    // that has been written. A property without an enumeration gives -1 and gets no attribute.
    if (const std::int32_t id = EnumIdFor(property.GetPropertyEnumType()); id >= 0)
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::EnumName), id));
    bool creatable = false;
    property.GetCreatable(creatable);
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Creatable), YesNo(creatable)));
    XmlPtr<XmlNode> hint;
    property.GetStorageHint(hint);
    // A hint is written only for a creatable property. WriteHint relies on this check, as it uses
    // the hint and its element without testing them again.
    if (hint && hint->AsElement() && creatable)
        KVOC_RETURN_IF_FAILED(WriteHint(element.get(), category, property));
    // A root without a setting of its own is written with the root defaults,
    // which a Property without the attribute reads back as.
    bool readOnly = false;
    bool visible = true;
    root->GetReadOnly(readOnly);
    root->GetVisible(visible);
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::ReadOnly), YesNo(readOnly)));
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Visible), YesNo(visible)));
    // An empty default would read back as a default set to "", and make the
    // range that follows it refused: a setting the root does not make is
    // left out.
    std::wstring text;
    if (root->IsSetDefault() && root->GetDefault(text))
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Default), text));
    if (root->IsSetRange() && root->GetRange(text))
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Range), text));
    return S_OK;
}

// Writes just the settings the override makes itself. A missing attribute stands for a setting not
// made, so unlike WriteProperty this does not fill in read-only or visible with a default value.
HRESULT DomWriter::WriteOverride(XmlNode* overrides, OcPropertyOverride& node) {
    XmlPtr<XmlElement> element;
    KVOC_RETURN_IF_FAILED(AppendNamed(overrides, SchemaKeyword::Override, element));
    KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Name), node.GetName()));
    bool flag = false;
    std::wstring text;
    if (node.IsSetReadOnly() && node.GetReadOnly(flag))
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::ReadOnly), YesNo(flag)));
    if (node.IsSetVisible() && node.GetVisible(flag))
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Visible), YesNo(flag)));
    if (node.IsSetDefault() && node.GetDefault(text))
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Default), text));
    if (node.IsSetRange() && node.GetRange(text))
        KVOC_RETURN_IF_FAILED(element->SetAttribute(Word(SchemaKeyword::Range), text));
    return S_OK;
}

// A hint takes one of two forms. In text form its whole XML goes into the property's attribute.
// Otherwise the attribute holds the name of the hint element, and the element itself is recorded
// for the category's StorageHints container.
HRESULT DomWriter::WriteHint(XmlElement* element, OcCategory& category, OcBaseProperty& property) {
    XmlPtr<XmlNode> hint;
    property.GetStorageHint(hint);
    XmlElement* hintElement = hint->AsElement();
    const bool textForm =
        GetHintAttribute(hintElement, kHintAsBstrAttribute) == ResourceStrings::YesText();
    if (textForm) {
        // The mark is taken off a clone, so the project's hint keeps it and a later save still
        // chooses the text form.
        XmlPtr<XmlNode> copy = CXMLConventionFile::CloneNode(hintElement);
        if (!copy || !copy->AsElement())
            return E_OUTOFMEMORY;
        copy->AsElement()->RemoveAttribute(kHintAsBstrAttribute);
        // In no namespace: the serializer writes it without a prefix, as the
        // reader looks it up.
        return element->SetAttribute(Word(SchemaKeyword::StorageHint), copy->Xml());
    }
    AddStorageHint(hintElement, category, property);
    return element->SetAttribute(Word(SchemaKeyword::StorageHint), hintElement->Name());
}

// Adds a record for the property's hint unless the category already has one for it. The names it
// serves come from the hint's own list, or else from a matching element inside the hint. With
// neither, no record is added, and the caller is not told.
void DomWriter::AddStorageHint(XmlElement* hint, OcCategory& category, OcBaseProperty& property) {
    const std::wstring& categoryName = category.GetName();
    const std::wstring& propertyName = property.GetName();
    if (categoryName.empty() || propertyName.empty()) {
        return;
    }
    if (hints_->FindHintNode(categoryName, propertyName))
        return;
    const std::optional<std::wstring> beneficiaries =
        GetHintAttribute(hint, kBeneficiariesAttribute);
    std::wstring served = propertyName;
    if (beneficiaries) {
        // The hint names the properties it serves itself: kept, with this
        // property added when it is missing, so that the hint reads back.
        served = *beneficiaries;
        // A list "A,B" met while writing property C becomes "A,B,C"; for property B it stays as it
        // is.
        if (!XMLStorageHintBeneficiaries(*beneficiaries).Contains(propertyName))
            served += L"," + propertyName;
    } else {
        // Without a list, the hint must carry a name and contain an element of that name whose
        // propname is this property. It then serves this property alone.
        const std::optional<std::wstring> name = GetHintAttribute(hint, kHintNameAttribute);
        if (!name || !HasNamedPropnameElement(hint, *name, propertyName)) {
            return;
        }
    }
    // Cloned because WriteStorageHints may change the beneficiaries attributes of the element it
    // is given.
    XmlPtr<XmlNode> copy = CXMLConventionFile::CloneNode(hint);
    if (!copy || !copy->AsElement())
        return;
    auto record =
        std::make_unique<XMLStorageHint>(copy.Detach()->AsElement(), categoryName, served);
    // A text-form record is not released to the collection, so the unique_ptr deletes it on
    // return.
    if (!record->IsTextForm())
        hints_->AddHint(record.release());
}

// Appends the gathered hints of the category, one for each distinct list of names served. Where
// that list is not the hint's own, it is written onto the element and marked as added.
HRESULT DomWriter::WriteStorageHints(XmlNode* categoryElement, const std::wstring& categoryName) {
    const std::wstring ns(kSchemaNamespace);
    std::vector<std::wstring> written;
    XmlPtr<XmlElement> container;
    for (INT_PTR h = 0; h < hints_->GetSize(); ++h) {
        XMLStorageHint* hint = hints_->GetHint(h);
        // Both places that fill hints_ check for an element first, so this stop is not expected to
        // be reached.
        if (!hint || !hint->Element())
            break;
        if (hint->Category() != categoryName)
            continue;
        XmlElement* element = hint->Element();
        const std::wstring& served = hint->Beneficiaries().Text();
        // Lists are compared as plain text: a second "A,B" is skipped, while "B,A" counts as
        // another list.
        if (std::find(written.begin(), written.end(), served) != written.end())
            continue;
        written.push_back(served);
        // A hint whose own list is already "A,B" is left untouched when it serves "A,B". If C was
        // added, the lists differ and the attribute is replaced by "A,B,C" with the mark.
        const std::optional<std::wstring> own = GetHintAttribute(element, kBeneficiariesAttribute);
        if (!own || *own != served) {
            // The library's list: marked as the library's, so that reading
            // takes it off again.
            element->RemoveAttribute(kBeneficiariesAttribute);
            // The prefixed spelling is removed as well, so that no earlier list is left beside the
            // one set next.
            element->RemoveAttribute(L"koc:beneficiaries");
            KVOC_RETURN_IF_FAILED(element->SetAttributeNS(ns, kBeneficiariesAttribute, served));
            KVOC_RETURN_IF_FAILED(element->SetAttributeNS(ns, kCreatedByOcAttribute, YesNo(true)));
        }
        // Created at the first hint that is really written, so a category without hints gets no
        // empty container.
        if (!container)
            KVOC_RETURN_IF_FAILED(AppendSchemaElement(document_, categoryElement, &container,
                                                      Word(SchemaKeyword::StorageHints)));
        // AppendElement clones the element once more, so the record in hints_ still has its own
        // when the collection is reset.
        XmlPtr<XmlNode> node(element);
        KVOC_RETURN_IF_FAILED(AppendElement(document_, container.get(), element->Name(), &node));
    }
    return S_OK;
}

} // namespace

// The file at path is written as a side effect, and bytes is read back from it rather than taken
// from the document in memory. Each step runs only if those before it succeeded, so after a failed
// build nothing is saved.
HRESULT DomSchemaFileBytes(OcClassProject& project, const std::wstring& path, std::string& bytes) {
    XmlPtr<XmlDocument> document = XmlDocument::Create();
    if (!document)
        return E_OUTOFMEMORY;
    // Appended before the root, since an XML declaration has to come first in a document.
    XmlPtr<XmlNode> declaration =
        document->CreateProcessingInstruction(kDeclarationTarget, kDeclarationData);
    HRESULT result = declaration ? document->AppendChild(declaration.get()) : E_FAIL;
    if (SUCCEEDED(result))
        result = DomWriter(*document, project).WriteDocument();
    if (SUCCEEDED(result))
        result = document->Save(path);
    // A true result from ReadWholeFile is taken as failure here and turned into E_FAIL.
    if (SUCCEEDED(result) && ReadWholeFile(path, bytes))
        result = E_FAIL;
    return result;
}

} // namespace kvoc::test
