#include "schemafile/xml_convention_file.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_resources.h"
#include "platform/number_text.h"
#include "platform/os_services.h"
#include "platform/text.h"
#include "ranges/primitive_range.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_override.h"
#include "schemafile/schema_diagnostics.h"
#include "schemafile/schema_format.h"
#include "schemafile/schema_text.h"
#include "schemafile/start_tag_scanner.h"
#include "types/enum_type.h"

#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

using kvoc::SchemaKeyword;
using kvoc::SchemaProblem;
using kvoc::XmlNode;
using kvoc::XmlPtr;

XMLFileEnumerator::~XMLFileEnumerator() = default;

XMLFileEnumeratorCollection::~XMLFileEnumeratorCollection() {
    for (CObject* entry : *this)
        delete entry;
}

XMLFileEnumerator* XMLFileEnumeratorCollection::GetEnumerator(INT_PTR index) const {
    return dynamic_cast<XMLFileEnumerator*>(GetAt(index));
}

XMLFileEnum::~XMLFileEnum() = default;

namespace {

// Whether a name of the tree is the name as the text writes it (UTF-8);
// ASCII names are compared without a conversion.
bool SameName(const std::wstring& name, std::string_view written) {
    if (name.size() != written.size())
        return kvoc::ToUtf8(name) == written;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const int byte = static_cast<unsigned char>(written[i]);
        if (byte >= 0x80)
            return kvoc::ToUtf8(name) == written;
        if (name[i] != static_cast<wchar_t>(byte))
            return false;
    }
    return true;
}

constexpr int Code(SchemaKeyword keyword) {
    return static_cast<int>(keyword);
}

// One node on the walk's explicit stack: its children and the next one to
// visit.
struct WalkFrame {
    std::vector<XmlPtr<XmlNode>> children;
    std::size_t next = 0;
    bool isEnum = false;
};

// A Yes/No value: the Yes or No text exactly, or the fallback words "Yes"
// and "No", so that a file written where the words differ still reads.
std::optional<bool> YesNoValue(const std::wstring& value) {
    if (value == kvoc::ResourceStrings::YesText() || value == L"Yes")
        return true;
    if (value == kvoc::ResourceStrings::NoText() || value == L"No")
        return false;
    return std::nullopt;
}

// Whether a text reads whole as a decimal integer (white space around it
// allowed).
bool IsWholeInteger(const std::wstring& text) {
    std::size_t consumed = 0;
    kvoc::ParseInt32(text, &consumed);
    return consumed > 0 && kvoc::Trim(text.substr(consumed)).empty();
}

// The value of a hint marker attribute, without or with the schema prefix
// (the serializer spells the writer's unprefixed namespace attributes with
// the prefix bound where they are written).
const wchar_t* const kCreatedByOcPrefixed = L"koc:createdByOC";
const wchar_t* const kBeneficiariesPrefixed = L"koc:beneficiaries";

bool IsAutomationTrue(const std::wstring& text) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    VARIANT converted;
    VariantInit(&converted);
    const bool isTrue = source.bstrVal &&
                        SUCCEEDED(VariantChangeType(&converted, &source, 0, VT_BOOL)) &&
                        converted.boolVal != VARIANT_FALSE;
    VariantClear(&converted);
    VariantClear(&source);
    return isTrue;
}

// Removes the writer's marker from a hint read from a file; when it says the
// library added the beneficiaries attribute (an Automation true, or the Yes
// text this library writes) that attribute goes too, so the hint reads back
// as it was given. The record keeps the beneficiaries it was made with.
void StripCreatedByOC(kvoc::XmlElement* element) {
    for (const wchar_t* marker : {kvoc::kCreatedByOcAttribute, kCreatedByOcPrefixed}) {
        const std::optional<std::wstring> value = element->GetAttribute(marker);
        if (!value)
            continue;
        element->RemoveAttribute(marker);
        if (*value == kvoc::ResourceStrings::YesText() || IsAutomationTrue(*value)) {
            element->RemoveAttribute(kvoc::kBeneficiariesAttribute);
            element->RemoveAttribute(kBeneficiariesPrefixed);
        }
    }
}

} // namespace

CXMLConventionFile::CXMLConventionFile() = default;

CXMLConventionFile::~CXMLConventionFile() = default;

HRESULT CXMLConventionFile::ReportError(HRESULT code) {
    if (SUCCEEDED(code))
        return S_OK;
    kvoc::OsServices& os = kvoc::osServices();
    const std::uint32_t last = os.LastErrorCode();
    const HRESULT used = last != 0 ? static_cast<HRESULT>(last) : code;
    os.MessageBox(os.MessageText(static_cast<std::uint32_t>(used)), kvoc::kSchemaFileCaption,
                  MB_OK | MB_ICONEXCLAMATION);
    return used;
}

HRESULT CXMLConventionFile::Load(const std::wstring& path, OcClassProject* project) {
    if (!project || path.empty())
        return E_FAIL;
    path_ = path;
    HRESULT result = S_OK;
    try {
        schema_ = project;
        if (!document_)
            document_ = kvoc::XmlDocument::Create();
        if (!document_) {
            result = E_OUTOFMEMORY;
        } else {
            // With diagnostics the text is kept: the places of its start
            // tags give the elements their columns.
            result = document_->Load(path, Diagnosing() ? &sourceText_ : nullptr);
            const kvoc::XmlParseError& error = document_->ParseError();
            if (SUCCEEDED(result) && error.code != S_OK) {
                parseErrorLine_ = static_cast<std::int32_t>(error.line);
                parseErrorColumn_ = static_cast<std::int32_t>(error.position);
                parseErrorCode_ = static_cast<std::int32_t>(error.code);
                result = error.code;
                kvoc::SchemaDiagnostic diagnostic;
                diagnostic.problem = SchemaProblem::ParseError;
                diagnostic.line = error.line;
                diagnostic.column = error.position;
                diagnostic.message = error.reason.empty() ? L"the file cannot be read as XML"
                                                          : kvoc::Trim(error.reason);
                ReportFull(std::move(diagnostic));
            } else if (SUCCEEDED(result)) {
                if (Diagnosing())
                    startTags_ = std::make_unique<kvoc::StartTagScanner>(sourceText_);
                result = ReadDocument();
                startTags_.reset();
                std::string().swap(sourceText_);
                if (SUCCEEDED(result))
                    result = CheckLanguage();
            }
        }
    } catch (const std::bad_alloc&) {
        return EndedEarly(L"the read ended early: memory ran out");
    } catch (...) {
        return EndedEarly(L"the read ended early: an unexpected failure");
    }
    if (FAILED(result) && result != parseErrorCode_ && Diagnosing() &&
        !diagnostics_->Find(SchemaProblem::LanguageRefused))
        ReportAt({}, SchemaProblem::ReadFailed,
                 result == E_OUTOFMEMORY
                     ? L"memory ran out while the file was read: " + kvoc::HresultText(result)
                     : L"the file cannot be read: " + kvoc::HresultText(result),
                 true);
    ReportError(result);
    schema_ = nullptr;
    return result;
}

HRESULT CXMLConventionFile::EndedEarly(const wchar_t* why) {
    schema_ = nullptr;
    currentEnum_.reset();
    try {
        Report(SchemaProblem::ReadFailed, why, true);
    } catch (const std::bad_alloc&) {
        // Reporting needs memory too: without it the answer alone tells.
        return E_UNEXPECTED;
    }
    return E_UNEXPECTED;
}

HRESULT CXMLConventionFile::ReadDocument() {
    // The walk of the document node itself: no element action, no
    // attributes; its children, and theirs, are walked depth first in
    // document order without recursion.
    std::vector<WalkFrame> stack;
    stack.push_back(WalkFrame{document_->ChildNodes(), 0, false});
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next == top.children.size()) {
            if (top.isEnum)
                FinishEnum();
            stack.pop_back();
            continue;
        }
        XmlPtr<XmlNode> node = std::move(top.children[top.next++]);
        if (node->Type() != kvoc::XmlNodeType::Element) {
            // Text, comments and CDATA have no action and leave the current
            // element kind; a processing instruction (the "xml" declaration)
            // names no element of the format.
            if (node->Type() == kvoc::XmlNodeType::ProcessingInstruction)
                currentElementKind_ = Code(SchemaKeyword::None);
            continue;
        }
        const std::wstring name = node->Name();
        PlaceElement(*node, name);
        const SchemaKeyword keyword = kvoc::FindKeyword(name);
        if (keyword == SchemaKeyword::None || !kvoc::IsElementKeyword(keyword))
            Report(SchemaProblem::UnknownElement,
                   L"unknown element '" + name + L"' is ignored (its attributes too)");
        currentElementKind_ = Code(keyword);
        elementIgnored_ = false;
        StartElement(node.get(), keyword);
        for (const kvoc::XmlAttribute& attribute : node->Attributes())
            ReadAttribute(node.get(), attribute.name, attribute.value);
        // Foreign content is taken over whole by the application data and
        // the storage hints: it is not walked.
        if (keyword == SchemaKeyword::AppData || keyword == SchemaKeyword::StorageHints) {
            if (startTags_)
                startTags_->SkipContent();
            continue;
        }
        stack.push_back(WalkFrame{node->ChildNodes(), 0, keyword == SchemaKeyword::Enum});
    }
    return S_OK;
}

void CXMLConventionFile::PlaceElement(const XmlNode& node, const std::wstring& name) {
    currentPlace_ = {node.Line(), 0};
    if (!startTags_)
        return;
    const std::optional<kvoc::StartTag> tag = startTags_->Next();
    if (!tag || !SameName(name, tag->name)) {
        // Out of step with the tree (a name in an encoding the scanner does
        // not read): lines only.
        startTags_.reset();
        return;
    }
    currentPlace_ = {tag->line, tag->column};
}

void CXMLConventionFile::StartElement(XmlNode* node, SchemaKeyword keyword) {
    switch (keyword) {
    case SchemaKeyword::Feature: {
        auto cls = std::make_unique<OCClassDef>();
        currentClass_ = cls.get();
        schema_->AddConvention(cls.release());
        if (Diagnosing())
            classPlaces_[currentClass_] = currentPlace_;
        // What belonged to the previous class does not take this one's
        // elements.
        currentCategory_ = nullptr;
        currentCategoryElement_.reset();
        currentProperty_ = nullptr;
        currentOverride_ = nullptr;
        currentHints_ = nullptr;
        readHintElements_.clear();
        hintsSearched_ = false;
        break;
    }
    case SchemaKeyword::Notes:
        schema_->SetNotes(node->TextContent());
        break;
    case SchemaKeyword::Property: {
        currentProperty_ = nullptr;
        if (!currentCategory_) {
            Ignore(L"Property outside a Category is ignored");
            break;
        }
        auto property = std::make_unique<OcBaseProperty>();
        currentProperty_ = property.get();
        currentCategory_->PropertyCollAdd(property.release(), true, currentClass_);
        OcPropertyOverride* root = currentProperty_->GetRootPropertyOverride();
        root->UnsetDefault();
        root->UnsetRange();
        break;
    }
    case SchemaKeyword::Enum:
        if (currentEnum_)
            Report(SchemaProblem::BadEnumeration,
                   L"Enum inside an Enum: the enclosing Enum (line " +
                       std::to_wstring(currentEnum_->place.line) + L") is discarded");
        currentEnumerator_ = nullptr;
        currentEnum_ = std::make_unique<XMLFileEnum>();
        currentEnum_->place = currentPlace_;
        break;
    case SchemaKeyword::Enumerator: {
        currentEnumerator_ = nullptr;
        if (!currentEnum_) {
            Ignore(L"enumerator outside an Enum is ignored");
            break;
        }
        auto entry = std::make_unique<XMLFileEnumerator>();
        entry->place = currentPlace_;
        currentEnumerator_ = entry.get();
        currentEnum_->entries.Add(entry.release());
        break;
    }
    case SchemaKeyword::Override: {
        currentOverride_ = nullptr;
        if (!currentCategory_) {
            Ignore(L"Override outside a Category is ignored");
            break;
        }
        auto node = std::make_unique<OcPropertyOverride>();
        currentOverride_ = node.get();
        currentCategory_->OverrideCollAdd(node.release());
        break;
    }
    case SchemaKeyword::Category: {
        currentCategory_ = nullptr;
        currentCategoryElement_.reset();
        currentProperty_ = nullptr;
        currentOverride_ = nullptr;
        currentHints_ = nullptr;
        readHintElements_.clear();
        hintsSearched_ = false;
        if (!currentClass_) {
            Ignore(L"Category outside a Feature is ignored");
            break;
        }
        auto category = std::make_unique<OcCategory>();
        currentCategory_ = category.get();
        currentClass_->GetCategoryCollection().Add(category.release());
        currentCategoryElement_ = XmlPtr<XmlNode>(node);
        break;
    }
    case SchemaKeyword::StorageHints:
        if (!currentCategory_) {
            Ignore(L"koc:StorageHints outside a Category is ignored, with its hints");
            break;
        }
        // Read when met, so that the hints do not depend on coming after the
        // first property that names one.
        ReadStorageHints(node);
        break;
    case SchemaKeyword::AppData:
        if (!currentClass_) {
            Ignore(L"AppData outside a Feature is ignored");
            break;
        }
        currentClass_->SetAppData(node);
        break;
    default:
        break;
    }
}

OcPropertyOverride* CXMLConventionFile::TargetOverride() const {
    if (currentElementKind_ == Code(SchemaKeyword::Property))
        return currentProperty_ ? currentProperty_->GetRootPropertyOverride() : nullptr;
    if (currentElementKind_ == Code(SchemaKeyword::Override))
        return currentOverride_;
    return nullptr;
}

bool CXMLConventionFile::ReadYesNo(std::wstring_view attribute, const std::wstring& value,
                                   bool& flag) {
    const std::optional<bool> read = YesNoValue(value);
    if (!read) {
        Report(SchemaProblem::BadYesNo, std::wstring(attribute) + L"=\"" + value +
                                            L"\" is neither " + kvoc::ResourceStrings::YesText() +
                                            L" nor " + kvoc::ResourceStrings::NoText() +
                                            L": ignored");
        return false;
    }
    flag = *read;
    return true;
}

void CXMLConventionFile::ApplySetting(SchemaKeyword keyword, const std::wstring& value) {
    OcPropertyOverride* target = TargetOverride();
    const auto name = [keyword] { return std::wstring(kvoc::KeywordName(keyword)); };
    if (!target) {
        Report(SchemaProblem::NoOwner,
               name() + L" has no Property or Override to apply to: ignored");
        return;
    }
    OcPropertyOverride::Error error = OcPropertyOverride::NoError;
    bool flag = false;
    switch (keyword) {
    case SchemaKeyword::Default:
        error = target->SetDefault(value);
        if (Diagnosing())
            textChecks_.push_back(TextCheck{target, false, value, currentPlace_, CurrentScope()});
        break;
    case SchemaKeyword::Range:
        error = target->SetRange(false, value);
        if (Diagnosing())
            textChecks_.push_back(TextCheck{target, true, value, currentPlace_, CurrentScope()});
        break;
    case SchemaKeyword::ReadOnly:
        if (ReadYesNo(kvoc::KeywordName(keyword), value, flag))
            error = target->SetReadOnly(false, flag);
        break;
    case SchemaKeyword::Visible:
        if (ReadYesNo(kvoc::KeywordName(keyword), value, flag))
            error = target->SetVisible(false, flag);
        break;
    default:
        break;
    }
    if (error != OcPropertyOverride::NoError)
        Report(SchemaProblem::RefusedSetting,
               name() + L"=\"" + value + L"\" refused (" + kvoc::OverrideErrorName(error) + L")");
}

void CXMLConventionFile::ReadAttribute(XmlNode* node, std::wstring_view name,
                                       const std::wstring& value) {
    (void)node;
    const SchemaKeyword keyword = kvoc::FindKeyword(name);
    // An attribute of a class, property or enumeration entry acts only on
    // the element it belongs to: on any other (an unknown element, an
    // Override) it would change the class or property read before.
    const auto owned = [&](SchemaKeyword element, const void* current, const wchar_t* owner) {
        if (currentElementKind_ == Code(element) && current)
            return true;
        // The attributes of an unknown element were reported with it.
        if (currentElementKind_ != Code(SchemaKeyword::None))
            Report(SchemaProblem::NoOwner,
                   std::wstring(name) + L" has no " + owner + L" to apply to: ignored");
        return false;
    };
    const auto onClass = [&] { return owned(SchemaKeyword::Feature, currentClass_, L"Feature"); };
    const auto onProperty = [&] {
        return owned(SchemaKeyword::Property, currentProperty_, L"Property");
    };
    const auto onEnumerator = [&] {
        return owned(SchemaKeyword::Enumerator, currentEnumerator_, L"enumerator");
    };
    bool flag = false;
    switch (keyword) {
    case SchemaKeyword::KvRxClassRange:
        if (!onClass())
            return;
        currentClass_->SetKvRxClassRange(value);
        if (Diagnosing())
            ReportDroppedAppliesTo(value, currentClass_->GetKvRxClassRange());
        return;
    case SchemaKeyword::PropSource:
        if (!onProperty())
            return;
        currentProperty_->SetPropSource(value);
        return;
    case SchemaKeyword::KorvaneLcid:
    case SchemaKeyword::Lcid:
        schema_->SetLCID(value);
        return;
    case SchemaKeyword::KorvaneLanguage:
    case SchemaKeyword::Language:
        schema_->SetLanguage(value);
        return;
    case SchemaKeyword::Superclass:
        if (!onClass())
            return;
        if (value.size() > OCClassDef::kMaxNameLength)
            Report(SchemaProblem::NameCut, L"superclass name longer than 256 characters is cut");
        currentClass_->SetSuperclassName(value);
        return;
    case SchemaKeyword::PrimitiveType:
        if (!onProperty())
            return;
        currentProperty_->SetOcPrimitiveType(value);
        if (currentProperty_->GetOcPrimitiveType() == OcPrimitiveType::kOcNoType)
            Report(SchemaProblem::UnknownType,
                   L"primitivetype \"" + value + L"\" names no value type: the property has none");
        return;
    case SchemaKeyword::EnumName:
        if (!onProperty())
            return;
        ReadEnumName(value);
        return;
    case SchemaKeyword::EnumeratorId:
        if (!onEnumerator())
            return;
        currentEnumerator_->identifier = value;
        return;
    case SchemaKeyword::EnumeratorInt:
        if (!onEnumerator())
            return;
        if (!IsWholeInteger(value))
            Report(SchemaProblem::BadEnumeration, L"enumeratorInt \"" + value +
                                                      L"\" is not a whole integer: read as " +
                                                      std::to_wstring(kvoc::ParseInt32(value)));
        currentEnumerator_->value = kvoc::ParseInt32(value);
        return;
    case SchemaKeyword::Default:
    case SchemaKeyword::Range:
    case SchemaKeyword::ReadOnly:
    case SchemaKeyword::Visible:
        ApplySetting(keyword, value);
        return;
    case SchemaKeyword::Name:
        ReadName(value);
        return;
    case SchemaKeyword::StorageHint:
        if (onProperty())
            ReadStorageHintAttribute(value);
        return;
    case SchemaKeyword::Creatable:
        if (!onProperty())
            return;
        if (ReadYesNo(name, value, flag))
            currentProperty_->SetCreatable(flag);
        return;
    case SchemaKeyword::Base:
        if (!onClass())
            return;
        if (ReadYesNo(name, value, flag))
            currentClass_->SetBaseOnly(flag);
        return;
    case SchemaKeyword::Desc:
        if (!onClass())
            return;
        currentClass_->SetDescription(value);
        return;
    case SchemaKeyword::Version:
        if (currentElementKind_ == Code(SchemaKeyword::Features))
            schema_->SetVersion(value);
        else
            Report(SchemaProblem::NoOwner, L"version counts only on Features: ignored");
        return;
    default:
        // Namespace declarations are not vocabulary; the attributes of an
        // unknown element were reported with it.
        if (name.starts_with(L"xmlns") || currentElementKind_ == Code(SchemaKeyword::None))
            return;
        Report(SchemaProblem::UnknownAttribute,
               L"unknown attribute '" + std::wstring(name) + L"' is ignored");
        return;
    }
}

void CXMLConventionFile::ReadName(const std::wstring& value) {
    const bool cut = value.size() > OCClassDef::kMaxNameLength;
    switch (static_cast<SchemaKeyword>(currentElementKind_)) {
    case SchemaKeyword::Feature:
        if (!currentClass_)
            break;
        if (cut)
            Report(SchemaProblem::NameCut, L"class name longer than 256 characters is cut");
        currentClass_->SetClassname(value);
        if (Diagnosing())
            ReportRepeatedClassName(cut);
        return;
    case SchemaKeyword::Property:
        if (!currentProperty_)
            break;
        currentProperty_->SetName(value);
        return;
    case SchemaKeyword::Enum:
        if (!currentEnum_)
            break;
        currentEnum_->name = value;
        return;
    case SchemaKeyword::Override:
        if (!currentOverride_)
            break;
        currentOverride_->SetName(value);
        if (Diagnosing())
            overridePlaces_.push_back(OverridePlace{CurrentScope(), value, currentPlace_});
        return;
    case SchemaKeyword::Category:
        if (!currentCategory_)
            break;
        currentCategory_->SetName(value);
        return;
    default:
        break;
    }
    Report(SchemaProblem::NoOwner, L"name has nothing to name here: ignored");
}

void CXMLConventionFile::ReadEnumName(const std::wstring& value) {
    std::int32_t id = kvoc::ParseInt32(value);
    if (const auto mapped = enumIds_.find(id); mapped != enumIds_.end())
        id = mapped->second;
    const INT_PTR index = schema_->FindEnum(id);
    currentProperty_->SetPropertyEnumType(index >= 0 ? schema_->GetEnumAt(index) : nullptr);
    if (index < 0)
        Report(SchemaProblem::UnknownEnumeration,
               L"enumName \"" + value +
                   L"\" names no Enum read before it: the property has no enumeration");
}

void CXMLConventionFile::FinishEnum() {
    if (!currentEnum_)
        return;
    std::unique_ptr<XMLFileEnum> read = std::move(currentEnum_);
    currentEnumerator_ = nullptr;
    const kvoc::SourcePlace place = read->place;
    const INT_PTR count = read->entries.GetSize();
    if (count == 0) {
        ReportAt(place, SchemaProblem::BadEnumeration,
                 L"Enum \"" + read->name + L"\" has no enumerator: it is dropped");
        return;
    }
    if (!IsWholeInteger(read->name))
        ReportAt(place, SchemaProblem::BadEnumeration,
                 L"Enum name \"" + read->name + L"\" is not a whole integer: read as " +
                     std::to_wstring(kvoc::ParseInt32(read->name)));
    std::vector<std::int32_t> values;
    std::vector<std::wstring> identifiers;
    for (INT_PTR i = 0; i < count; ++i) {
        const XMLFileEnumerator* entry = read->entries.GetEnumerator(i);
        for (std::size_t j = 0; j < identifiers.size(); ++j)
            if (identifiers[j] == entry->identifier || values[j] == entry->value)
                ReportAt(entry->place, SchemaProblem::BadEnumeration,
                         L"enumerator \"" + entry->identifier + L"\" = " +
                             std::to_wstring(entry->value) +
                             L" repeats an identifier or value of the same Enum");
        values.push_back(entry->value);
        identifiers.push_back(entry->identifier);
    }
    OcEnumType enumeration;
    enumeration.Set(values.data(), identifiers.data(), static_cast<int>(count));
    const std::int32_t fileId = kvoc::ParseInt32(read->name);
    enumeration.SetId(fileId);
    bool found = false;
    // One stored enumeration per id: an Enum whose id one has already is
    // kept under a new id, so that the id names the first Enum of it.
    schema_->FindEnum(&enumeration, found, true, schema_->FindEnum(fileId) < 0);
    if (found)
        ReportAt(place, SchemaProblem::DuplicateEnumeration,
                 L"Enum " + read->name + L" equals the stored enumeration " +
                     std::to_wstring(enumeration.GetId()) + L": stored once, both ids name it");
    if (!enumIds_.emplace(fileId, enumeration.GetId()).second)
        ReportAt(place, SchemaProblem::DuplicateEnumeration,
                 L"Enum id " + read->name +
                     L" is used twice: enumName names the first Enum of that id");
}

void CXMLConventionFile::ReadStorageHintAttribute(const std::wstring& value) {
    if (!currentCategory_ || !currentProperty_) {
        Report(SchemaProblem::NoOwner, L"storageHint has no Property to apply to: ignored");
        return;
    }
    // The category's hint elements are searched for once: a category of
    // text-form hints alone has none, however many properties ask.
    if (!currentHints_ && currentCategoryElement_ && !hintsSearched_) {
        hintsSearched_ = true;
        ReadStorageHintsBelow(currentCategoryElement_.get());
    }
    if (currentHints_) {
        if (kvoc::XmlElement* hint = currentHints_->FindHintNode(currentCategory_->GetName(),
                                                                 currentProperty_->GetName())) {
            currentProperty_->SetStorageHint(hint);
            return;
        }
    }
    // No hint element serves the property: the attribute holds the hint's
    // XML text (the text form), also where the category has hint elements
    // for other properties.
    XmlPtr<kvoc::XmlElement> hint = kvoc::StorageHintFromText(value);
    if (hint) {
        currentProperty_->SetStorageHint(hint.get());
        return;
    }
    Report(SchemaProblem::HintLost,
           L"storageHint \"" + value +
               L"\" names no hint element of the category and is no XML text: the property "
               L"keeps no hint");
}

void CXMLConventionFile::ReadStorageHintsBelow(XmlNode* categoryElement) {
    // Depth first in document order; the content of a found element is not
    // searched further.
    std::vector<WalkFrame> stack;
    stack.push_back(WalkFrame{categoryElement->ChildNodes(), 0, false});
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        XmlPtr<XmlNode> node = std::move(top.children[top.next++]);
        if (node->Type() != kvoc::XmlNodeType::Element)
            continue;
        if (kvoc::FindKeyword(node->Name()) == SchemaKeyword::StorageHints) {
            ReadStorageHints(node.get());
            continue;
        }
        stack.push_back(WalkFrame{node->ChildNodes(), 0, false});
    }
}

void CXMLConventionFile::ReadStorageHints(XmlNode* element) {
    if (!currentCategory_)
        return;
    for (const XmlPtr<XmlNode>& read : readHintElements_)
        if (read.get() == element)
            return;
    readHintElements_.emplace_back(element);
    if (!currentHints_) {
        currentHints_ = currentCategory_->GetStorageHintCollection();
        if (!currentHints_)
            currentHints_ = new XMLStorageHintCollection();
        currentCategory_->SetStorageHintCollection(currentHints_);
    }
    for (const XmlPtr<XmlNode>& child : element->ChildNodes()) {
        kvoc::XmlElement* hint = child->AsElement();
        if (!hint)
            continue;
        // Either spelling of the beneficiaries attribute: unprefixed (the
        // writer's attribute where no prefix is bound) or koc: (where it is).
        const std::optional<std::wstring> beneficiaries =
            kvoc::GetHintAttribute(hint, kvoc::kBeneficiariesAttribute);
        if (!beneficiaries) {
            ReportAt({child->Line(), 0}, SchemaProblem::HintLost,
                     L"hint element '" + child->Name() +
                         L"' names no beneficiaries: it serves no property and is dropped");
            continue;
        }
        hint->AddRef();
        auto record =
            std::make_unique<XMLStorageHint>(hint, currentCategory_->GetName(), *beneficiaries);
        StripCreatedByOC(hint);
        if (record->IsTextForm()) {
            ReportAt({child->Line(), 0}, SchemaProblem::HintLost,
                     L"hint element '" + child->Name() + L"' is marked as text form: dropped");
            continue;
        }
        // Copied once stripped, so that the copy declares only the
        // namespaces it still uses. Without memory for the copy the record
        // keeps the file's element (and with it the file's document).
        static_cast<void>(record->MoveToOwnDocument());
        currentHints_->AddHint(record.release());
    }
}

HRESULT CXMLConventionFile::CheckLanguage() {
    kvoc::OsServices& os = kvoc::osServices();
    const LCID hostLcid = KvLocaleService::getWinLCIDFromLocaleClass(kvrxProductLocale());
    const std::wstring hostName = os.AbbreviatedLanguageName(hostLcid);
    if (hostName.empty()) {
        ReportAt({}, SchemaProblem::LanguageRefused,
                 L"the host's locale " + std::to_wstring(hostLcid) + L" has no language name",
                 true);
        return E_FAIL;
    }
    if (schema_->GetLanguage().empty()) {
        schema_->SetLanguage(hostName);
        return S_OK;
    }
    const auto fileLcid = static_cast<std::uint32_t>(kvoc::ParseInt32(schema_->GetLCID()));
    const std::wstring fileName = os.AbbreviatedLanguageName(fileLcid);
    if (!fileName.empty() && fileName.compare(0, 2, hostName, 0, 2) == 0)
        return S_OK;
    if (os.MessageBox(kvoc::LanguageQuestionText(), kvoc::kSchemaFileCaption,
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        return S_OK;
    ReportAt({}, SchemaProblem::LanguageRefused,
             L"the file's language (LCID " + schema_->GetLCID() +
                 L") differs from the host's and was refused",
             true);
    return E_FAIL;
}

// Diagnostics.

std::wstring CXMLConventionFile::ClassName() const {
    return currentClass_ ? currentClass_->GetClassname() : std::wstring();
}

std::wstring CXMLConventionFile::CategoryName() const {
    return currentCategory_ ? currentCategory_->GetName() : std::wstring();
}

std::size_t CXMLConventionFile::CurrentScope() {
    static const std::wstring kNone;
    const std::wstring& className = currentClass_ ? currentClass_->GetClassname() : kNone;
    const std::wstring& categoryName = currentCategory_ ? currentCategory_->GetName() : kNone;
    if (scopes_.empty() || scopes_.back().className != className ||
        scopes_.back().categoryName != categoryName)
        scopes_.push_back(ReadScope{className, categoryName});
    return scopes_.size() - 1;
}

namespace {

void SetPlace(kvoc::SchemaDiagnostic& diagnostic, kvoc::SourcePlace place) {
    diagnostic.line = place.line;
    diagnostic.column = place.column;
}

// What an override's place is found by: its class, its category and its
// folded name (none of which holds U+0000).
std::wstring OverrideKey(const std::wstring& className, const std::wstring& categoryName,
                         const std::wstring& name) {
    return className + L'\0' + categoryName + L'\0' + kvoc::FoldCase(name);
}

} // namespace

std::unordered_map<std::wstring, kvoc::SourcePlace> CXMLConventionFile::OverridePlaces() const {
    std::unordered_map<std::wstring, kvoc::SourcePlace> places;
    for (const OverridePlace& place : overridePlaces_) {
        const ReadScope& scope = scopes_[place.scope];
        places.emplace(OverrideKey(scope.className, scope.categoryName, place.name), place.place);
    }
    return places;
}

void CXMLConventionFile::Report(SchemaProblem problem, std::wstring message, bool error) {
    if (!Diagnosing() || (problem == SchemaProblem::NoOwner && elementIgnored_))
        return;
    kvoc::SchemaDiagnostic diagnostic = AtPlace(currentPlace_, problem, std::move(message), error);
    const bool inProperty = currentElementKind_ == Code(SchemaKeyword::Property);
    const bool inOverride = currentElementKind_ == Code(SchemaKeyword::Override);
    if (inProperty && currentProperty_)
        diagnostic.propertyName = currentProperty_->GetName();
    else if (inOverride && currentOverride_)
        diagnostic.propertyName = currentOverride_->GetName();
    ReportFull(std::move(diagnostic));
}

void CXMLConventionFile::Ignore(std::wstring message) {
    Report(SchemaProblem::NoOwner, std::move(message));
    elementIgnored_ = true;
}

kvoc::SchemaDiagnostic CXMLConventionFile::AtPlace(kvoc::SourcePlace place, SchemaProblem problem,
                                                   std::wstring message, bool error) const {
    kvoc::SchemaDiagnostic diagnostic;
    diagnostic.severity =
        error ? kvoc::DiagnosticSeverity::Error : kvoc::DiagnosticSeverity::Warning;
    diagnostic.problem = problem;
    SetPlace(diagnostic, place);
    diagnostic.className = ClassName();
    diagnostic.categoryName = CategoryName();
    diagnostic.message = std::move(message);
    return diagnostic;
}

void CXMLConventionFile::ReportAt(kvoc::SourcePlace place, SchemaProblem problem,
                                  std::wstring message, bool error) {
    if (Diagnosing())
        ReportFull(AtPlace(place, problem, std::move(message), error));
}

void CXMLConventionFile::ReportFull(kvoc::SchemaDiagnostic diagnostic) {
    if (!Diagnosing())
        return;
    diagnostic.file = path_;
    diagnostics_->Report(std::move(diagnostic));
}

void CXMLConventionFile::ReportDroppedAppliesTo(const std::wstring& written,
                                                const std::wstring& kept) {
    const std::vector<std::wstring> keptItems = kvoc::AppliesToItems(kept);
    std::wstring dropped;
    for (const std::wstring& item : kvoc::AppliesToItems(written)) {
        bool isKept = false;
        for (const std::wstring& k : keptItems)
            isKept = isKept || k == item;
        if (!isKept)
            dropped += (dropped.empty() ? L"" : L", ") + item;
    }
    if (!dropped.empty())
        Report(SchemaProblem::AppliesToDropped,
               L"kvrxclassrange items dropped (unknown, invalid, repeated or covered by another "
               L"item): " +
                   dropped);
}

void CXMLConventionFile::ReportRepeatedClassName(bool cut) {
    const auto [first, isFirst] =
        classNames_.try_emplace(kvoc::FoldCase(currentClass_->GetClassname()), currentClass_);
    if (isFirst)
        return;
    const OCClassDef* earlier = first->second;
    const auto placed = classPlaces_.find(earlier);
    const kvoc::SourcePlace earlierPlace =
        placed == classPlaces_.end() ? kvoc::SourcePlace() : placed->second;
    const std::wstring where = earlierPlace.line > 0
                                   ? L"the class at line " + std::to_wstring(earlierPlace.line)
                                   : std::wstring(L"an earlier class");
    const std::wstring repeater = cut ? std::wstring(L"class name, cut to 256 characters,")
                                      : L"class name \"" + currentClass_->GetClassname() + L"\"";
    Report(SchemaProblem::RepeatedClassName,
           repeater + L" repeats the name of " + where + L" (\"" + earlier->GetClassname() +
               L"\"), ignoring case: both classes are kept, and a lookup by name finds the "
               L"first");
    kvoc::SchemaDiagnostic note = AtPlace(earlierPlace, SchemaProblem::RepeatedClassName,
                                          L"the first class of that name", false);
    note.severity = kvoc::DiagnosticSeverity::Note;
    note.className = earlier->GetClassname();
    note.categoryName.clear();
    ReportFull(std::move(note));
}

namespace {

// The classes of a project by name, each name's positions in index order:
// exactly as written, and folded (built on first use, as only a superclass
// name that matches no class exactly needs it). Keeps the superclass check
// linear in the number of classes.
class ClassNameIndex {
public:
    explicit ClassNameIndex(const OcClassProject& project) : project_(project) {
        for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i)
            if (const OCClassDef* cls = project.GetClassDefAt(i))
                exact_[cls->GetClassname()].push_back(cls);
    }

    // Whether a class other than self is named exactly name.
    bool HasOther(const std::wstring& name, const OCClassDef* self) const {
        const auto found = exact_.find(name);
        return found != exact_.end() && OtherThan(found->second, self) != nullptr;
    }

    // The first class other than self whose name equals name ignoring case,
    // or null.
    const OCClassDef* OtherIgnoringCase(const std::wstring& name, const OCClassDef* self) {
        if (folded_.empty())
            for (INT_PTR i = 0; i < project_.GetNumberOfClassDefs(); ++i)
                if (const OCClassDef* cls = project_.GetClassDefAt(i))
                    folded_[kvoc::FoldCase(cls->GetClassname())].push_back(cls);
        const auto found = folded_.find(kvoc::FoldCase(name));
        return found == folded_.end() ? nullptr : OtherThan(found->second, self);
    }

private:
    using Classes = std::vector<const OCClassDef*>;

    static const OCClassDef* OtherThan(const Classes& classes, const OCClassDef* self) {
        for (const OCClassDef* cls : classes)
            if (cls != self)
                return cls;
        return nullptr;
    }

    const OcClassProject& project_;
    std::unordered_map<std::wstring, Classes> exact_;
    std::unordered_map<std::wstring, Classes> folded_;
};

} // namespace

void CXMLConventionFile::ReportAfterResolving(const OcClassProject& project) {
    if (!Diagnosing())
        return;
    const auto placeOf = [&](const OCClassDef* cls) {
        const auto found = classPlaces_.find(cls);
        return found == classPlaces_.end() ? kvoc::SourcePlace() : found->second;
    };
    ClassNameIndex names(project);
    const INT_PTR count = project.GetNumberOfClassDefs();
    for (INT_PTR i = 0; i < count; ++i) {
        const OCClassDef* cls = project.GetClassDefAt(i);
        if (!cls || cls->GetSuperclassName().empty())
            continue;
        const std::wstring& wanted = cls->GetSuperclassName();
        if (names.HasOther(wanted, cls))
            continue;
        const OCClassDef* caseOnly = names.OtherIgnoringCase(wanted, cls);
        kvoc::SchemaDiagnostic diagnostic;
        SetPlace(diagnostic, placeOf(cls));
        diagnostic.className = cls->GetClassname();
        if (caseOnly) {
            diagnostic.problem = SchemaProblem::SuperclassCase;
            diagnostic.message = L"superclass \"" + wanted + L"\" matches class \"" +
                                 caseOnly->GetClassname() +
                                 L"\" only ignoring case; superclass names match exactly";
        } else {
            diagnostic.problem = SchemaProblem::UnresolvedSuperclass;
            diagnostic.message = L"superclass \"" + wanted + L"\" names no class of the file";
        }
        ReportFull(std::move(diagnostic));
    }
    for (const OcLinkProblem& problem : project.GetLinkProblems()) {
        if (problem.reason != OcLinkProblem::Reason::Cycle)
            continue;
        kvoc::SchemaDiagnostic diagnostic;
        diagnostic.problem = SchemaProblem::CyclicSuperclass;
        diagnostic.className = problem.className;
        const OCClassDef* cls = project.FindClassDef(problem.className);
        SetPlace(diagnostic, placeOf(cls));
        diagnostic.message = L"class \"" + problem.className +
                             L"\" is on a cycle of superclass names: it is left without superclass";
        ReportFull(std::move(diagnostic));
    }
}

void CXMLConventionFile::ReportAfterLinking(const OcClassProject& project) {
    if (!Diagnosing())
        return;
    // Made on the first failure: most files have none.
    std::unordered_map<std::wstring, kvoc::SourcePlace> places;
    for (const OcLinkProblem& problem : project.GetLinkProblems()) {
        if (problem.reason == OcLinkProblem::Reason::Cycle ||
            problem.reason == OcLinkProblem::Reason::UnknownSuperclass)
            continue;
        kvoc::SchemaDiagnostic diagnostic;
        diagnostic.problem = SchemaProblem::LinkFailed;
        diagnostic.className = problem.className;
        diagnostic.categoryName = problem.categoryName;
        diagnostic.propertyName = problem.propertyName;
        if (places.empty())
            places = OverridePlaces();
        const auto found =
            places.find(OverrideKey(problem.className, problem.categoryName, problem.propertyName));
        if (found != places.end())
            SetPlace(diagnostic, found->second);
        diagnostic.message = L"Override of \"" + problem.propertyName + L"\" cannot be linked: " +
                             kvoc::LinkReasonText(problem);
        ReportFull(std::move(diagnostic));
    }
    for (const TextCheck& check : textChecks_) {
        const OcBaseProperty* property = check.node->GetBaseProperty();
        if (!property)
            continue;
        const std::optional<std::wstring> problem =
            check.range ? kvoc::RangeTextProblem(*property, check.text)
                        : kvoc::DefaultTextProblem(*property, check.text);
        if (!problem)
            continue;
        kvoc::SchemaDiagnostic diagnostic;
        diagnostic.problem =
            check.range ? SchemaProblem::UnreadableRange : SchemaProblem::UnreadableDefault;
        SetPlace(diagnostic, check.place);
        diagnostic.className = scopes_[check.scope].className;
        diagnostic.categoryName = scopes_[check.scope].categoryName;
        diagnostic.propertyName = property->GetName();
        diagnostic.message = *problem;
        ReportFull(std::move(diagnostic));
    }
}
