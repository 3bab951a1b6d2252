// The writer's half of CXMLConventionFile: Save, which writes the file's
// text as it goes (SchemaStreamWriter) and replaces the file with it, the DOM
// helpers that build the kept subtrees (application data, storage hints),
// and the storage-hint writing.
#include "host/resource_strings.h"
#include "platform/file_bytes.h"
#include "platform/os_services.h"
#include "platform/text.h"
#include "records/app_data.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/enum_ids.h"
#include "schema/property_override.h"
#include "schemafile/schema_diagnostics.h"
#include "schemafile/schema_format.h"
#include "schemafile/schema_stream_writer.h"
#include "schemafile/schema_text.h"
#include "schemafile/xml_convention_file.h"
#include "types/enum_type.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using kvoc::SchemaKeyword;
using kvoc::SchemaProblem;
using kvoc::XmlElement;
using kvoc::XmlNode;
using kvoc::XmlPtr;

namespace {

std::wstring_view Word(SchemaKeyword keyword) {
    return kvoc::KeywordName(keyword);
}

// A keyword's name in UTF-8, as the text is written.
std::string_view Utf8Word(SchemaKeyword keyword) {
    static const auto names = [] {
        std::array<std::string, 64> table;
        for (std::size_t code = 0; code < table.size(); ++code)
            table[code] = kvoc::ToUtf8(kvoc::KeywordName(static_cast<SchemaKeyword>(code)));
        return table;
    }();
    return names.at(static_cast<std::size_t>(keyword));
}

// Ends the building at the first failure, keeping its code.
#define KVOC_RETURN_IF_FAILED(expression)                                                          \
    do {                                                                                           \
        const HRESULT result_ = (expression);                                                      \
        if (FAILED(result_))                                                                       \
            return result_;                                                                        \
    } while (false)

// Whether element, or an element inside it (depth first in document order),
// is named name and has propname = property (both exact).
bool HasNamedPropnameElement(const XmlNode* element, const std::wstring& name,
                             const std::wstring& property) {
    // An explicit stack instead of recursion, so the depth of a hint does not use up the call
    // stack. The element itself is the first entry and can match too.
    std::vector<XmlPtr<XmlNode>> pending{XmlPtr<XmlNode>(const_cast<XmlNode*>(element))};
    while (!pending.empty()) {
        XmlPtr<XmlNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->Type() != kvoc::XmlNodeType::Element)
            continue;
        if (node->Name() == name && node->GetAttribute(kvoc::kPropNameAttribute) == property)
            return true;
        std::vector<XmlPtr<XmlNode>> children = node->ChildNodes();
        // Pushed last child first, so that the first child is popped next and the search keeps
        // document order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(std::move(*child));
    }
    return false;
}

// Whether a name of an element or attribute may be written as it stands:
// no prefix, no namespace declaration.
bool IsPlainName(std::wstring_view name) {
    return name.find(L':') == std::wstring_view::npos && !name.starts_with(L"xmlns");
}

// Appends the element's text as XmlNode::Xml gives it, leaving out the
// root's attribute named skipped, for an element of the plainest kind:
// names without prefix, no namespace declaration, elements alone inside.
// The namespaces in scope are then none, so that the text is its names and
// attributes alone. False, with xml unfinished, for any other element.
bool AppendPlainElementXml(const XmlNode& element, std::wstring_view skipped, std::wstring& xml) {
    const std::wstring name = element.Name();
    if (!IsPlainName(name))
        return false;
    xml += L'<';
    xml += name;
    bool skippedOnce = false;
    for (const kvoc::XmlAttribute& attribute : element.Attributes()) {
        if (!IsPlainName(attribute.name))
            return false;
        if (attribute.name == skipped) {
            if (std::exchange(skippedOnce, true))
                return false;
            continue;
        }
        xml += L' ';
        xml += attribute.name;
        xml += L"=\"";
        kvoc::AppendEscapedAttributeValue(xml, attribute.value);
        xml += L'"';
    }
    const std::vector<XmlPtr<XmlNode>> children = element.ChildNodes();
    if (children.empty()) {
        xml += L"/>";
        return true;
    }
    xml += L'>';
    for (const XmlPtr<XmlNode>& child : children)
        if (child->Type() != kvoc::XmlNodeType::Element || !AppendPlainElementXml(*child, {}, xml))
            return false;
    xml += L"</";
    xml += name;
    xml += L'>';
    return true;
}

// The text of a text-form hint, its hintAsBSTR marker left out, as the DOM
// serializes a copy without it. A hint that is the root of a document of its
// own (as reading one from its text makes it) and of the plainest kind is
// written here; any other is copied and serialized.
std::optional<std::wstring> TextFormHintXml(XmlElement& hint) {
    std::wstring xml;
    if (hint.OwnerDocument()->DocumentElement().get() == &hint &&
        AppendPlainElementXml(hint, kvoc::kHintAsBstrAttribute, xml))
        return xml;
    XmlPtr<XmlNode> copy = CXMLConventionFile::CloneNode(&hint);
    if (!copy || !copy->AsElement())
        return std::nullopt;
    copy->AsElement()->RemoveAttribute(kvoc::kHintAsBstrAttribute);
    return copy->Xml();
}

// kvoc::GetHintAttribute for a name known here, its "koc:" form spelt out
// rather than made at each call: the value of the attribute of that name,
// else of the prefixed one; none when absent or empty.
std::optional<std::wstring> KnownHintAttribute(const XmlNode& element, std::wstring_view name,
                                               std::wstring_view prefixedName) {
    std::optional<std::wstring> value = element.GetAttribute(name);
    if (!value)
        value = element.GetAttribute(prefixedName);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

constexpr std::wstring_view kPrefixedAsBstr = L"koc:hintAsBSTR";
constexpr std::wstring_view kPrefixedBeneficiaries = L"koc:beneficiaries";

// A hash of an enumeration's values (equal enumerations hash alike; the
// identifiers are left to the comparison). identifier is room to read them
// into.
std::size_t ValuesHash(const OcEnumType& enumeration, std::wstring& identifier) {
    std::size_t hash = static_cast<std::size_t>(enumeration.GetCount());
    for (int e = 0; e < enumeration.GetCount(); ++e) {
        std::int32_t value = 0;
        enumeration.GetAt(e, value, identifier);
        hash = hash * 31 + static_cast<std::uint32_t>(value);
    }
    return hash;
}

} // namespace

// The state of one Save: the text written so far, the project's
// enumerations as written (met while the classes are written, their Enums
// element put in its place before the classes at the end), and the hint records of the category
// being written (copies: the project's hint elements are not changed). The kept subtrees are built
// under a holder element of the file's document, as the DOM tree of the whole file built them, each
// container followed by a marker, and serialized together at the end, each then put in its place.
class CXMLConventionFile::Writer {
public:
    Writer(CXMLConventionFile& file, OcClassProject& project)
        : file_(file), project_(project), yes_(kvoc::ResourceStrings::YesText()),
          no_(kvoc::ResourceStrings::NoText()) {}

    HRESULT WriteDocument();
    // Puts the text made apart in its places, once the document is written.
    HRESULT Finish();
    // The file's bytes, once finished.
    std::string_view Bytes() const { return out_.Bytes(); }
    // Room for the text of a file about the size of the one at path, if
    // any: a save most often replaces the previous save of the same
    // project, and the text then need not grow step by step.
    void ExpectSizeOf(const std::wstring& path);

private:
    // Whether the file can have an Enums element: the project stores
    // enumerations, or has a class whose properties may have one.
    bool MayHaveEnums() const;
    HRESULT WriteClasses();
    HRESULT WriteEnums();
    HRESULT WriteClass(OCClassDef& cls);
    HRESULT WriteAppData(const XMLAppDataCollection& appData);
    HRESULT WriteCategory(OCClassDef& cls, OcCategory& category);
    HRESULT WriteProperty(OCClassDef& cls, OcCategory& category, OcBaseProperty& property);
    HRESULT WriteOverride(OcPropertyOverride& node);
    HRESULT WriteHint(OCClassDef& cls, OcCategory& category, OcBaseProperty& property);
    void AddStorageHint(XmlElement* hint, OCClassDef& cls, OcCategory& category,
                        OcBaseProperty& property);
    HRESULT WriteStorageHints(const std::wstring& categoryName);
    // Puts the container built under the holder in the open element.
    HRESULT WriteKept(const XmlPtr<XmlElement>& container);
    // The serialized containers, in order (views of keptText_ or
    // keptAlone_); false on failure.
    bool KeptTexts(std::vector<std::string_view>& texts);
    // The holder's content as saving the document serializes it: text holds
    // the document's, content views the holder's part of it.
    bool HolderText(std::string& text, std::string_view& content);

    void Start(SchemaKeyword keyword) { out_.Start(Utf8Word(keyword)); }
    HRESULT Set(SchemaKeyword keyword, std::wstring_view value) {
        return out_.Attribute(Utf8Word(keyword), value);
    }
    void Set(SchemaKeyword keyword, std::int32_t value) {
        out_.Attribute(Utf8Word(keyword), value);
    }
    HRESULT SetYesNo(SchemaKeyword keyword, bool value) { return Set(keyword, value ? yes_ : no_); }

    // The id written for an enumeration: that of the project's stored equal,
    // else of an equal one added to the written list under a new id.
    std::int32_t EnumIdFor(OcEnumType* enumeration);
    std::int32_t LookUpEnumId(OcEnumType* enumeration);
    void StartEnumIds();
    void CollectEnums();
    // The warnings held while the classes are written: the Enums element
    // comes before them in the file, and when it cannot be written Save
    // fails before any class, with none of their warnings.
    void ReportHeldWarnings();

    void Warn(SchemaProblem problem, const OCClassDef& cls, const OcCategory* category,
              const std::wstring& property, std::wstring message);

    CXMLConventionFile& file_;
    OcClassProject& project_;
    kvoc::SchemaStreamWriter out_;
    XmlPtr<XmlNode> holder_;
    // The containers under the holder and their places in the text.
    std::vector<XmlPtr<XmlElement>> kept_;
    std::vector<std::size_t> keptAt_;
    // Their serialized text: the holder's, or each container's alone.
    std::string keptText_;
    std::vector<std::string> keptAlone_;
    // The Enums element and its place in the text (none: no place kept).
    kvoc::SchemaStreamWriter enumsOut_;
    std::optional<std::size_t> enumsAt_;
    std::vector<kvoc::SchemaDiagnostic> heldWarnings_;
    const std::wstring yes_;
    const std::wstring no_;
    std::vector<std::unique_ptr<OcEnumType>> extraEnums_;
    // The ids given so far, by a hash of the enumeration's values: an
    // enumeration's id depends on its entries alone, and a project read from
    // a file has an enumeration object of its own for every property (each
    // met once, in the classes' pass, unless writing them stopped early).
    std::unordered_multimap<std::size_t, std::pair<const OcEnumType*, std::int32_t>> enumIds_;
    // The highest enumeration id written so far (1: none).
    std::int32_t highestEnumId_ = 1;
    std::unique_ptr<XMLStorageHintCollection> hints_;
    // Room for a value read from the project before it is written: one
    // string kept across values, so that reading them allocates no more
    // once it is as long as the longest.
    std::wstring text_;
};

void CXMLConventionFile::Writer::Warn(SchemaProblem problem, const OCClassDef& cls,
                                      const OcCategory* category, const std::wstring& property,
                                      std::wstring message) {
    if (!file_.Diagnosing())
        return;
    kvoc::SchemaDiagnostic diagnostic;
    diagnostic.severity = kvoc::DiagnosticSeverity::Warning;
    diagnostic.problem = problem;
    diagnostic.className = cls.GetClassname();
    if (category)
        diagnostic.categoryName = category->GetName();
    diagnostic.propertyName = property;
    diagnostic.message = std::move(message);
    heldWarnings_.push_back(std::move(diagnostic));
}

void CXMLConventionFile::Writer::ReportHeldWarnings() {
    for (kvoc::SchemaDiagnostic& diagnostic : heldWarnings_)
        file_.ReportFull(std::move(diagnostic));
    heldWarnings_.clear();
}

void CXMLConventionFile::Writer::StartEnumIds() {
    for (INT_PTR i = 0; i < project_.GetCountOfEnums(); ++i)
        if (const OcEnumType* stored = project_.GetEnumAt(i))
            highestEnumId_ = std::max(highestEnumId_, stored->GetId());
}

bool CXMLConventionFile::Writer::MayHaveEnums() const {
    for (INT_PTR i = 0; i < project_.GetCountOfEnums(); ++i)
        if (project_.GetEnumAt(i))
            return true;
    for (INT_PTR c = 0; c < project_.GetNumberOfClassDefs(); ++c)
        if (project_.GetClassDefAt(c))
            return true;
    return false;
}

// Every property's enumeration, in the order the classes are written: when
// writing them stopped early, the enumerations of the rest are given their
// ids as they would have been.
void CXMLConventionFile::Writer::CollectEnums() {
    for (INT_PTR c = 0; c < project_.GetNumberOfClassDefs(); ++c) {
        const OCClassDef* cls = project_.GetClassDefAt(c);
        if (!cls)
            continue;
        const OcCategoryCollection& categories = cls->GetCategoryCollection();
        for (INT_PTR k = 0; k < categories.GetSize(); ++k) {
            const OcCategory* category = categories.GetCategory(k);
            for (INT_PTR p = 0; category && p < category->PropertyCollGetSize(); ++p)
                if (const OcBaseProperty* property = category->PropertyCollGetAt(p))
                    EnumIdFor(property->GetPropertyEnumType());
        }
    }
}

std::int32_t CXMLConventionFile::Writer::EnumIdFor(OcEnumType* enumeration) {
    if (!enumeration)
        return -1;
    const std::size_t hash = ValuesHash(*enumeration, text_);
    const auto [first, last] = enumIds_.equal_range(hash);
    auto known = std::find_if(first, last, [enumeration](const auto& entry) {
        return entry.second.first == enumeration || *entry.second.first == *enumeration;
    });
    const std::int32_t id = known != last ? known->second.second : LookUpEnumId(enumeration);
    if (known == last)
        enumIds_.emplace(hash, std::pair(enumeration, id));
    return id;
}

std::int32_t CXMLConventionFile::Writer::LookUpEnumId(OcEnumType* enumeration) {
    bool found = false;
    const INT_PTR index = project_.FindEnum(enumeration, found, false, false);
    if (found && index >= 0)
        return project_.GetEnumAt(index)->GetId();
    for (const auto& extra : extraEnums_)
        if (*extra == *enumeration)
            return extra->GetId();
    const std::int32_t id = kvoc::NewEnumId(highestEnumId_, [this](std::int32_t taken) {
        return project_.FindEnum(taken) >= 0 ||
               std::any_of(extraEnums_.begin(), extraEnums_.end(),
                           [taken](const auto& extra) { return extra->GetId() == taken; });
    });
    highestEnumId_ = std::max(highestEnumId_, id);
    auto copy = std::make_unique<OcEnumType>(*enumeration);
    copy->SetId(id);
    extraEnums_.push_back(std::move(copy));
    return extraEnums_.back()->GetId();
}

HRESULT CXMLConventionFile::Writer::WriteEnums() {
    std::vector<const OcEnumType*> written;
    for (INT_PTR i = 0; i < project_.GetCountOfEnums(); ++i)
        if (const OcEnumType* stored = project_.GetEnumAt(i))
            written.push_back(stored);
    for (const auto& extra : extraEnums_)
        written.push_back(extra.get());
    if (written.empty())
        return S_OK;
    kvoc::SchemaStreamWriter& out = enumsOut_;
    out.Start(Utf8Word(SchemaKeyword::Enums));
    for (const OcEnumType* enumeration : written) {
        out.Start(Utf8Word(SchemaKeyword::Enum));
        out.Attribute(Utf8Word(SchemaKeyword::Name), enumeration->GetId());
        for (int e = 0; e < enumeration->GetCount(); ++e) {
            std::int32_t value = 0;
            enumeration->GetAt(e, value, text_);
            out.Start(Utf8Word(SchemaKeyword::Enumerator));
            KVOC_RETURN_IF_FAILED(out.Attribute(Utf8Word(SchemaKeyword::EnumeratorId), text_));
            out.Attribute(Utf8Word(SchemaKeyword::EnumeratorInt), value);
            out.End();
        }
        out.End();
    }
    out.End();
    return S_OK;
}

void CXMLConventionFile::Writer::ExpectSizeOf(const std::wstring& path) {
    // A file far larger than any schema is no guide.
    constexpr std::uintmax_t kMostExpected = std::uintmax_t{1} << 30;
    const std::optional<std::string> name = kvoc::NativePath(path);
    std::error_code error;
    const std::uintmax_t size = name ? std::filesystem::file_size(*name, error) : 0;
    if (name && !error && size <= kMostExpected)
        out_.Expect(static_cast<std::size_t>(size + size / 16));
}

HRESULT CXMLConventionFile::Writer::WriteDocument() {
    KVOC_RETURN_IF_FAILED(
        file_.AppendElement(file_.document_.get(), Word(SchemaKeyword::Features), &holder_));
    out_.Declaration(kvoc::ToUtf8(kvoc::kDeclarationData));
    Start(SchemaKeyword::Features);
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Language, project_.GetLanguage()));
    Set(SchemaKeyword::Lcid, project_.GetLCID());
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Version, project_.GetVersion()));
    if (!project_.GetNotes().empty()) {
        Start(SchemaKeyword::Notes);
        KVOC_RETURN_IF_FAILED(out_.Text(project_.GetNotes()));
        out_.End();
    }
    StartEnumIds();
    if (MayHaveEnums())
        enumsAt_ = out_.ContentPlace();
    HRESULT classes = S_OK;
    try {
        classes = WriteClasses();
    } catch (...) {
        // Out of memory: the warnings go as far as the classes went, unless
        // the Enums element before them could not have been written.
        CollectEnums();
        if (SUCCEEDED(WriteEnums()))
            ReportHeldWarnings();
        throw;
    }
    if (FAILED(classes))
        CollectEnums();
    KVOC_RETURN_IF_FAILED(WriteEnums());
    ReportHeldWarnings();
    KVOC_RETURN_IF_FAILED(classes);
    out_.End();
    out_.EndDocument();
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteClasses() {
    for (INT_PTR c = 0; c < project_.GetNumberOfClassDefs(); ++c)
        if (OCClassDef* cls = project_.GetClassDefAt(c))
            KVOC_RETURN_IF_FAILED(WriteClass(*cls));
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteClass(OCClassDef& cls) {
    Start(SchemaKeyword::Feature);
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Name, cls.GetClassname()));
    if (!cls.GetSuperclassName().empty())
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Superclass, cls.GetSuperclassName()));
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::KvRxClassRange, cls.GetKvRxClassRange()));
    cls.GetDescription(text_);
    if (!text_.empty())
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Desc, text_));
    bool baseOnly = false;
    cls.GetBaseOnly(baseOnly);
    KVOC_RETURN_IF_FAILED(SetYesNo(SchemaKeyword::Base, baseOnly));

    OcCategoryCollection& categories = cls.GetCategoryCollection();
    if (categories.GetSize() > 0) {
        Start(SchemaKeyword::Categories);
        for (INT_PTR k = 0; k < categories.GetSize(); ++k)
            if (OcCategory* category = categories.GetCategory(k))
                KVOC_RETURN_IF_FAILED(WriteCategory(cls, *category));
        out_.End();
    }

    if (const XMLAppDataCollection* appData = cls.GetAppDataCollection();
        appData && appData->GetSize() > 0)
        KVOC_RETURN_IF_FAILED(WriteAppData(*appData));
    out_.End();
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteAppData(const XMLAppDataCollection& appData) {
    XmlPtr<XmlElement> element;
    KVOC_RETURN_IF_FAILED(
        file_.AppendSchemaElement(holder_.get(), &element, Word(SchemaKeyword::AppData)));
    for (INT_PTR i = 0; i < appData.GetSize(); ++i) {
        const XMLAppData* item = appData.GetItem(i);
        // The item is the project's, of another document: appending copies
        // it into the file's document.
        if (item && item->Node())
            KVOC_RETURN_IF_FAILED(element->AppendChild(item->Node()));
    }
    return WriteKept(element);
}

// Between two containers under the holder; a processing instruction, so
// that it can only be taken for another processing instruction alike (the
// text is then cut container by container instead).
constexpr std::wstring_view kKeptMarkerTarget = L"kvoc-kept";
constexpr std::string_view kKeptMarker = "<?kvoc-kept?>";

HRESULT CXMLConventionFile::Writer::WriteKept(const XmlPtr<XmlElement>& container) {
    XmlPtr<XmlNode> marker = file_.document_->CreateProcessingInstruction(kKeptMarkerTarget, {});
    if (!marker)
        return E_OUTOFMEMORY;
    KVOC_RETURN_IF_FAILED(holder_->AppendChild(marker.get()));
    kept_.push_back(container);
    keptAt_.push_back(out_.ContentPlace());
    return S_OK;
}

bool CXMLConventionFile::Writer::HolderText(std::string& text, std::string_view& content) {
    // The document's text is the holder with its content, serialized as
    // saving the document serializes it (an element's own text would be
    // that of a copy).
    text = kvoc::ToUtf8(file_.document_->Xml());
    const std::string holder(Utf8Word(SchemaKeyword::Features));
    const std::string open = "<" + holder + ">";
    const std::string close = "</" + holder + ">\n";
    if (!text.starts_with(open) || !text.ends_with(close))
        return false;
    content = std::string_view(text).substr(open.size(), text.size() - open.size() - close.size());
    return true;
}

bool CXMLConventionFile::Writer::KeptTexts(std::vector<std::string_view>& texts) {
    std::string_view content;
    if (!HolderText(keptText_, content))
        return false;
    for (std::size_t from = 0, at = 0;
         (at = content.find(kKeptMarker, from)) != std::string_view::npos;
         from = at + kKeptMarker.size())
        texts.push_back(content.substr(from, at - from));
    if (texts.size() == kept_.size())
        return true;
    // A container holds a marker of its own: each is serialized alone.
    texts.clear();
    if (FAILED(holder_->SetTextContent({})))
        return false;
    std::string text;
    for (const XmlPtr<XmlElement>& container : kept_) {
        if (FAILED(holder_->AppendChild(container.get())) || !HolderText(text, content) ||
            FAILED(holder_->SetTextContent({})))
            return false;
        keptAlone_.emplace_back(content);
    }
    texts.assign(keptAlone_.begin(), keptAlone_.end());
    return true;
}

HRESULT CXMLConventionFile::Writer::Finish() {
    std::vector<std::string_view> texts;
    if (!kept_.empty() && !KeptTexts(texts))
        return E_OUTOFMEMORY;
    // The text made apart, with its places, in the order of the file.
    std::vector<std::pair<std::size_t, std::string_view>> pieces;
    if (!enumsOut_.Bytes().empty())
        pieces.emplace_back(enumsAt_.value(), enumsOut_.Bytes());
    for (std::size_t i = 0; i < texts.size(); ++i)
        pieces.emplace_back(keptAt_[i], texts[i]);
    out_.InsertAt(pieces);
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteCategory(OCClassDef& cls, OcCategory& category) {
    const INT_PTR propertyCount = category.PropertyCollGetSize();
    const INT_PTR overrideCount = category.OverrideCollGetSize();
    if (propertyCount == 0 && overrideCount == 0)
        return S_OK;
    Start(SchemaKeyword::Category);
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Name, category.GetName()));
    if (propertyCount > 0) {
        // The category's hints as the writer's own records, on the project's
        // elements: what is written is the copy appending one makes.
        hints_ = std::make_unique<XMLStorageHintCollection>();
        if (const XMLStorageHintCollection* kept = category.GetStorageHintCollection())
            for (INT_PTR h = 0; h < kept->GetSize(); ++h)
                if (const XMLStorageHint* hint = kept->GetHint(h); hint && hint->Element())
                    hints_->AddHint(new XMLStorageHint(XmlPtr(hint->Element()).Detach(),
                                                       hint->Category(),
                                                       hint->Beneficiaries().Text()));
        Start(SchemaKeyword::Properties);
        for (INT_PTR p = 0; p < propertyCount; ++p)
            if (OcBaseProperty* property = category.PropertyCollGetAt(p))
                KVOC_RETURN_IF_FAILED(WriteProperty(cls, category, *property));
        out_.End();
        KVOC_RETURN_IF_FAILED(WriteStorageHints(category.GetName()));
        hints_.reset();
    }
    if (overrideCount > 0) {
        Start(SchemaKeyword::Overrides);
        for (INT_PTR o = 0; o < overrideCount; ++o)
            if (OcPropertyOverride* node = category.OverrideCollGetAt(o);
                node && node->GetFlags() != 0)
                KVOC_RETURN_IF_FAILED(WriteOverride(*node));
        out_.End();
    }
    out_.End();
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteProperty(OCClassDef& cls, OcCategory& category,
                                                  OcBaseProperty& property) {
    OcPropertyOverride* root = property.GetRootPropertyOverride();
    Start(SchemaKeyword::Property);
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Name, property.GetName()));
    if (!property.GetPropSource().empty())
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::PropSource, property.GetPropSource()));
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::PrimitiveType, property.GetOcPrimitiveTypeName()));
    if (const std::int32_t id = EnumIdFor(property.GetPropertyEnumType()); id >= 0)
        Set(SchemaKeyword::EnumName, id);
    bool creatable = false;
    property.GetCreatable(creatable);
    KVOC_RETURN_IF_FAILED(SetYesNo(SchemaKeyword::Creatable, creatable));
    XmlPtr<XmlNode> hint;
    property.GetStorageHint(hint);
    if (hint && hint->AsElement() && creatable)
        KVOC_RETURN_IF_FAILED(WriteHint(cls, category, property));
    else if (hint)
        Warn(SchemaProblem::HintNotWritten, cls, &category, property.GetName(),
             L"the storage hint of a property that is not creatable is not written");
    // A root without a setting of its own is written with the root defaults,
    // which a Property without the attribute reads back as.
    bool readOnly = false;
    bool visible = true;
    root->GetReadOnly(readOnly);
    root->GetVisible(visible);
    KVOC_RETURN_IF_FAILED(SetYesNo(SchemaKeyword::ReadOnly, readOnly));
    KVOC_RETURN_IF_FAILED(SetYesNo(SchemaKeyword::Visible, visible));
    // An empty default would read back as a default set to "", and make the
    // range that follows it refused: a setting the root does not make is
    // left out.
    if (root->IsSetDefault() && root->GetDefault(text_))
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Default, text_));
    if (root->IsSetRange() && root->GetRange(text_))
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Range, text_));
    out_.End();
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteOverride(OcPropertyOverride& node) {
    Start(SchemaKeyword::Override);
    KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Name, node.GetName()));
    bool flag = false;
    if (node.IsSetReadOnly() && node.GetReadOnly(flag))
        KVOC_RETURN_IF_FAILED(SetYesNo(SchemaKeyword::ReadOnly, flag));
    if (node.IsSetVisible() && node.GetVisible(flag))
        KVOC_RETURN_IF_FAILED(SetYesNo(SchemaKeyword::Visible, flag));
    if (node.IsSetDefault() && node.GetDefault(text_))
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Default, text_));
    if (node.IsSetRange() && node.GetRange(text_))
        KVOC_RETURN_IF_FAILED(Set(SchemaKeyword::Range, text_));
    out_.End();
    return S_OK;
}

HRESULT CXMLConventionFile::Writer::WriteHint(OCClassDef& cls, OcCategory& category,
                                              OcBaseProperty& property) {
    XmlPtr<XmlNode> hint;
    property.GetStorageHint(hint);
    XmlElement* hintElement = hint->AsElement();
    const bool textForm =
        KnownHintAttribute(*hintElement, kvoc::kHintAsBstrAttribute, kPrefixedAsBstr) == yes_;
    if (textForm) {
        // In no namespace: the serializer writes it without a prefix, as the
        // reader looks it up.
        const std::optional<std::wstring> xml = TextFormHintXml(*hintElement);
        return xml ? Set(SchemaKeyword::StorageHint, *xml) : E_OUTOFMEMORY;
    }
    AddStorageHint(hintElement, cls, category, property);
    return Set(SchemaKeyword::StorageHint, hintElement->Name());
}

void CXMLConventionFile::Writer::AddStorageHint(XmlElement* hint, OCClassDef& cls,
                                                OcCategory& category, OcBaseProperty& property) {
    const std::wstring& categoryName = category.GetName();
    const std::wstring& propertyName = property.GetName();
    if (categoryName.empty() || propertyName.empty()) {
        Warn(SchemaProblem::HintNotWritten, cls, &category, propertyName,
             L"a storage hint needs a category and property name: it is not written");
        return;
    }
    if (hints_->FindHintNode(categoryName, propertyName))
        return;
    const std::optional<std::wstring> beneficiaries =
        kvoc::GetHintAttribute(hint, kvoc::kBeneficiariesAttribute);
    std::wstring served = propertyName;
    if (beneficiaries) {
        // The hint names the properties it serves itself: kept, with this
        // property added when it is missing, so that the hint reads back.
        served = *beneficiaries;
        if (!XMLStorageHintBeneficiaries(*beneficiaries).Contains(propertyName))
            served += L"," + propertyName;
    } else {
        const std::optional<std::wstring> name =
            kvoc::GetHintAttribute(hint, kvoc::kHintNameAttribute);
        if (!name || !HasNamedPropnameElement(hint, *name, propertyName)) {
            Warn(SchemaProblem::HintNotWritten, cls, &category, propertyName,
                 L"the storage hint has no name, or no element of that name whose propname is "
                 L"the property: only its name is written, and reading finds no hint");
            return;
        }
    }
    auto record = std::make_unique<XMLStorageHint>(XmlPtr(hint).Detach(), categoryName, served);
    if (!record->IsTextForm())
        hints_->AddHint(record.release());
}

HRESULT CXMLConventionFile::Writer::WriteStorageHints(const std::wstring& categoryName) {
    const std::wstring ns(kvoc::kSchemaNamespace);
    std::vector<std::wstring> written;
    XmlPtr<XmlElement> container;
    for (INT_PTR h = 0; h < hints_->GetSize(); ++h) {
        XMLStorageHint* hint = hints_->GetHint(h);
        if (!hint || !hint->Element())
            break;
        if (hint->Category() != categoryName)
            continue;
        const std::wstring& served = hint->Beneficiaries().Text();
        if (std::find(written.begin(), written.end(), served) != written.end())
            continue;
        written.push_back(served);
        if (!container)
            KVOC_RETURN_IF_FAILED(file_.AppendSchemaElement(holder_.get(), &container,
                                                            Word(SchemaKeyword::StorageHints)));
        // The record's element is the project's, of another document:
        // appending copies it into the file's document, and the copy alone
        // is changed.
        XmlPtr<XmlNode> appended;
        KVOC_RETURN_IF_FAILED(container->AppendChild(hint->Element(), &appended));
        XmlElement* element = appended ? appended->AsElement() : nullptr;
        if (!element)
            return E_FAIL;
        const std::optional<std::wstring> own =
            KnownHintAttribute(*element, kvoc::kBeneficiariesAttribute, kPrefixedBeneficiaries);
        if (!own || *own != served) {
            // The library's list: marked as the library's, so that reading
            // takes it off again.
            element->RemoveAttribute(kvoc::kBeneficiariesAttribute);
            element->RemoveAttribute(kPrefixedBeneficiaries);
            KVOC_RETURN_IF_FAILED(
                element->SetAttributeNS(ns, kvoc::kBeneficiariesAttribute, served));
            KVOC_RETURN_IF_FAILED(element->SetAttributeNS(ns, kvoc::kCreatedByOcAttribute, yes_));
        }
    }
    return container ? WriteKept(container) : S_OK;
}

// Appends to parent either a new element called name, when *node is empty, or a deep clone of
// *node. On success *node is the node now in the tree, no longer the one passed in; on failure it
// is unchanged. An empty name is refused in both cases, though a clone keeps its source's name.
// Parent may be the document itself.
HRESULT CXMLConventionFile::AppendElement(XmlNode* parent, std::wstring_view name,
                                          XmlPtr<XmlNode>* node) {
    if (!parent || !node)
        return E_POINTER;
    if (!document_)
        return E_UNEXPECTED;
    if (name.empty())
        return E_INVALIDARG;
    XmlPtr<XmlNode> made =
        *node ? CloneNode(node->get()) : XmlPtr<XmlNode>(document_->CreateElement(name));
    if (!made)
        return E_FAIL;
    XmlPtr<XmlNode> appended;
    KVOC_RETURN_IF_FAILED(parent->AppendChild(made.get(), &appended));
    *node = appended ? appended : made;
    return S_OK;
}

// Appends a new element in the schema namespace. In contrast to AppendElement, what *node held
// before is ignored and replaced, nothing is cloned, and a null argument answers E_UNEXPECTED. On
// failure *node is unchanged.
HRESULT CXMLConventionFile::AppendSchemaElement(XmlNode* parent, XmlPtr<XmlElement>* node,
                                                std::wstring_view qualifiedName) {
    if (!document_ || !parent || !node)
        return E_UNEXPECTED;
    XmlPtr<XmlElement> made = document_->CreateElementNS(kvoc::kSchemaNamespace, qualifiedName);
    if (!made)
        return E_FAIL;
    XmlPtr<XmlNode> appended;
    KVOC_RETURN_IF_FAILED(parent->AppendChild(made.get(), &appended));
    *node = appended && appended->AsElement() ? XmlPtr<XmlElement>(appended->AsElement()) : made;
    return S_OK;
}

// Answers a detached copy of the whole subtree. The DOM's own deep clone is tried first; when it
// gives nothing, the tree is copied node by node. Null comes back for a null node or when the top
// node itself cannot be copied.
XmlPtr<XmlNode> CXMLConventionFile::CloneNode(const XmlNode* node) {
    if (!node)
        return nullptr;
    if (XmlPtr<XmlNode> deep = node->CloneNode(true))
        return deep;
    // Node by node, with an explicit stack of (source, copy) pairs.
    XmlPtr<XmlNode> top = node->CloneNode(false);
    if (!top)
        return nullptr;
    std::vector<std::pair<XmlPtr<XmlNode>, XmlPtr<XmlNode>>> pending;
    pending.emplace_back(XmlPtr<XmlNode>(const_cast<XmlNode*>(node)), top);
    while (!pending.empty()) {
        // Both pointers are moved out before the pop, since the entry is destroyed by it and the
        // pushes below may move the vector's storage.
        auto [source, copy] = std::move(pending.back());
        pending.pop_back();
        // The children of a node are appended in order in this one loop, so siblings keep their
        // order even though the pending pairs are taken last first.
        for (const XmlPtr<XmlNode>& child : source->ChildNodes()) {
            XmlPtr<XmlNode> childCopy = child->CloneNode(false);
            XmlPtr<XmlNode> appended;
            // A child that cannot be copied or appended is passed over together with everything
            // below it, and the copying goes on with the next one.
            if (!childCopy || FAILED(copy->AppendChild(childCopy.get(), &appended)))
                continue;
            // The appended node, when the DOM returns one, is the one in the tree, so the
            // grandchildren must be attached to it rather than to childCopy.
            pending.emplace_back(child, appended ? appended : childCopy);
        }
    }
    return top;
}

HRESULT CXMLConventionFile::Save(const std::wstring& path, OcClassProject* project) {
    if (!project || path.empty())
        return E_FAIL;
    path_ = path;
    HRESULT result = S_OK;
    try {
        schema_ = project;
        document_ = kvoc::XmlDocument::Create();
        if (!document_) {
            result = E_OUTOFMEMORY;
        } else {
            Writer writer(*this, *project);
            writer.ExpectSizeOf(path);
            result = writer.WriteDocument();
            if (SUCCEEDED(result))
                result = writer.Finish();
            // On failure the file at the path is left as it was.
            if (SUCCEEDED(result))
                result = kvoc::SaveBytesAtomically(path, writer.Bytes());
        }
    } catch (...) {
        // Out of memory while building: the file is not touched, and the
        // host gets a failure code rather than an exception.
        result = E_OUTOFMEMORY;
    }
    if (FAILED(result)) {
        kvoc::SchemaDiagnostic diagnostic;
        diagnostic.problem = SchemaProblem::SaveFailed;
        diagnostic.message = L"the schema file cannot be saved to " + path + L": " +
                             kvoc::HresultText(result) + L"; the file there is left as it was";
        ReportFull(std::move(diagnostic));
        ReportError(result);
    }
    schema_ = nullptr;
    return result;
}
