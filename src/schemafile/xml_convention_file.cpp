/*
 * Reads a schema file's XML into an OcClassProject and reports what was ignored, cut or refused,
 * with its place. Load fills an event log; ReadDocument walks it, where StartElement makes each
 * model object and leaves it in a current member for ReadAttribute to fill. What needs later input
 * waits: enumerations and notes for their end tags, hint lookups for the end of the category,
 * default and range texts for their final type. ReportAfterResolving and ReportAfterLinking belong
 * after the load, once the project has its link problems, and use the places recorded while
 * reading.
 */
#include "schemafile/xml_convention_file.h"

#include "catalog/type_catalog.h"
#include "host/resource_strings.h"
#include "host/sdk/kv_resources.h"
#include "platform/number_text.h"
#include "platform/os_services.h"
#include "platform/text.h"
#include "platform/xml_stream.h"
#include "ranges/primitive_range.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/link_problem.h"
#include "schema/property_override.h"
#include "schemafile/nearest_name.h"
#include "schemafile/schema_diagnostics.h"
#include "schemafile/schema_format.h"
#include "schemafile/schema_text.h"
#include "schemafile/start_tag_scanner.h"
#include "types/enum_type.h"
#include "types/primitive_type.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using kvoc::SchemaKeyword;
using kvoc::SchemaProblem;
using kvoc::XmlNode;
using kvoc::XmlPtr;

XMLFileEnumerator::~XMLFileEnumerator() = default;

// The collection owns its entries: StartElement hands each one over with release(), and they are
// deleted here together with the XMLFileEnum that holds them.
XMLFileEnumeratorCollection::~XMLFileEnumeratorCollection() {
    for (CObject* entry : *this)
        delete entry;
}

XMLFileEnumerator* XMLFileEnumeratorCollection::GetEnumerator(INT_PTR index) const {
    return dynamic_cast<XMLFileEnumerator*>(GetAt(index));
}

XMLFileEnum::~XMLFileEnum() = default;

namespace {

constexpr int Code(SchemaKeyword keyword) {
    return static_cast<int>(keyword);
}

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
    // Nothing consumed means no number was read at all. Otherwise what follows the number must be
    // white space: with "12 x" and two characters consumed, the rest trims to "x" and the answer
    // is false.
    return consumed > 0 && kvoc::Trim(text.substr(consumed)).empty();
}

// The value of a hint marker attribute, without or with the schema prefix
// (the serializer spells the writer's unprefixed namespace attributes with
// the prefix bound where they are written).
const wchar_t* const kCreatedByOcPrefixed = L"koc:createdByOC";
const wchar_t* const kBeneficiariesPrefixed = L"koc:beneficiaries";

bool IsAutomationTrue(const std::wstring& text) {
    // Leaves the decision to the Automation conversion from text to boolean, which takes words
    // such as "True" as well as numbers. A text that does not convert counts as false, and so does
    // a failed allocation of the string. Both variants are cleared on every path, which frees the
    // string.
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
    // The marker is removed in either spelling, whatever its value. The beneficiaries attribute
    // goes only when the value means true: a marker of "False" is dropped and leaves the
    // beneficiaries in the hint.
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

// "; did you mean "X"?" when a candidate is near name; empty otherwise.
std::wstring DidYouMean(std::wstring_view name, std::span<const std::wstring> candidates) {
    const std::optional<std::wstring> near = kvoc::NearestName(name, candidates);
    return near ? L"; did you mean \"" + *near + L"\"?" : std::wstring();
}

// The names of the vocabulary's elements, or of its attributes, as the
// writer spells them.
const std::vector<std::wstring>& VocabularyNames(bool elements) {
    static const auto collect = [](bool wanted) {
        std::vector<std::wstring> names;
        // Relies on the keyword codes running without a break from Features to Version: a keyword
        // outside that range is never suggested. Codes without a name are passed over. Both lists
        // are built on the first call and then shared by all later ones.
        for (int code = Code(SchemaKeyword::Features); code <= Code(SchemaKeyword::Version);
             ++code) {
            const auto keyword = static_cast<SchemaKeyword>(code);
            const std::wstring_view name = kvoc::KeywordName(keyword);
            if (!name.empty() && kvoc::IsElementKeyword(keyword) == wanted)
                names.emplace_back(name);
        }
        return names;
    };
    static const std::vector<std::wstring> elementNames = collect(true);
    static const std::vector<std::wstring> attributeNames = collect(false);
    return elements ? elementNames : attributeNames;
}

// The names of the value types.
const std::vector<std::wstring>& TypeNames() {
    static const std::vector<std::wstring> names = [] {
        std::vector<std::wstring> found;
        for (const kvoc::TypeEntry& entry : kvoc::TypeCatalog())
            found.push_back(entry.name());
        return found;
    }();
    return names;
}

// The Yes/No word a value was probably meant to be: one it equals ignoring
// case, else the nearest; as "; did you mean ..." or empty.
std::wstring YesNoSuggestion(const std::wstring& value) {
    // The words of the current resources come first, and the fallback words are added where they
    // differ, so that no word is listed twice. The comparison ignoring case is tried before the
    // nearest name: "YES" is answered with "Yes" however NearestName measures distance.
    std::vector<std::wstring> words = {kvoc::ResourceStrings::YesText(),
                                       kvoc::ResourceStrings::NoText()};
    for (const wchar_t* fallback : {L"Yes", L"No"})
        if (std::find(words.begin(), words.end(), fallback) == words.end())
            words.emplace_back(fallback);
    const std::wstring folded = kvoc::FoldCase(value);
    for (const std::wstring& word : words)
        if (kvoc::FoldCase(word) == folded)
            return L"; did you mean \"" + word + L"\"?";
    return DidYouMean(value, words);
}

} // namespace

CXMLConventionFile::CXMLConventionFile() = default;

CXMLConventionFile::~CXMLConventionFile() = default;

// Shows the failure to the user in a message box. An error code left in the operating system,
// where it is not zero, takes the place of code both in the message and in the answer. Load does
// not use that answer: it returns the result it already has.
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

// Reads the file in stages: XML to events, start tags to columns, events to the model, then the
// language check. A null project or an empty path is answered with E_FAIL before anything is
// touched or reported. A failure later on takes nothing back from the project: what was read until
// then stays in it.
HRESULT CXMLConventionFile::Load(const std::wstring& path, OcClassProject* project) {
    if (!project || path.empty())
        return E_FAIL;
    path_ = path;
    HRESULT result = S_OK;
    try {
        schema_ = project;
        {
            // With diagnostics the text is kept: the places of its start
            // tags give the elements their columns.
            kvoc::XmlEventLog events;
            kvoc::XmlParseError error;
            result = kvoc::ReadXmlEvents(path, IsKeptElement, events, error,
                                         Diagnosing() ? &sourceText_ : nullptr);
            // Two kinds of failure are told apart here. A successful answer with an error code in
            // error is a text that does not parse, reported with the parser's own line and
            // position. A failing answer takes neither branch and is reported after the try block.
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
                // Has to come before ReadDocument, which drains the events that FindColumns steps
                // through and takes the places it records.
                if (Diagnosing())
                    FindColumns(events);
                // The columns are known: the text goes before the model grows.
                std::string().swap(sourceText_);
                result = ReadDocument(events);
                // Swapping with an empty container gives the memory back, which clear() need not
                // do. The index goes back to zero together with the places it counts.
                std::deque<kvoc::SourcePlace>().swap(tagPlaces_);
                nextTagPlace_ = 0;
                // The language comes from attributes that ReadDocument stores in the project, so
                // it can be judged only now. A refusal makes the load fail although the classes
                // have been read.
                if (SUCCEEDED(result))
                    result = CheckLanguage();
            }
        }
    } catch (const std::bad_alloc&) {
        return EndedEarly(L"the read ended early: memory ran out");
    } catch (...) {
        return EndedEarly(L"the read ended early: an unexpected failure");
    }
    // Covers the failures that have no diagnostic yet. A parse error was reported where it was
    // found, and is known again by the code kept in parseErrorCode_; a refused language is known
    // by the diagnostic CheckLanguage made.
    if (FAILED(result) && result != parseErrorCode_ && Diagnosing() &&
        !diagnostics_->Find(SchemaProblem::LanguageRefused))
        ReportAt({}, SchemaProblem::ReadFailed,
                 result == E_OUTOFMEMORY
                     ? L"memory ran out while the file was read: " + kvoc::HresultText(result)
                     : L"the file cannot be read: " + kvoc::HresultText(result),
                 true);
    ReportError(result);
    // The project is held only for the length of the load; EndedEarly drops it on the paths that
    // leave through an exception.
    schema_ = nullptr;
    return result;
}

// Ends a load that threw. The project pointer and a half-read enumeration are dropped first, so
// they are gone even when the report itself runs out of memory. Unlike the ordinary failures of
// Load, this path shows no message box.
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

bool CXMLConventionFile::IsKeptElement(std::string_view name) {
    // Foreign content is taken over whole by the application data and the
    // storage hints: it is kept as XML, not walked.
    const SchemaKeyword keyword = kvoc::FindKeyword(name);
    return keyword == SchemaKeyword::AppData || keyword == SchemaKeyword::StorageHints;
}

HRESULT CXMLConventionFile::ReadDocument(kvoc::XmlEventLog& events) {
    // Each open element: the context outside it, given back when it ends,
    // and what its end finishes.
    struct Open {
        ReadContext around;
        SchemaKeyword keyword;
        bool readsCategory; // the current category's element
    };
    std::vector<Open> open;
    std::wstring value;
    // The events are freed as they are read, so that the model grows while
    // they shrink.
    events.Drain([&](const kvoc::XmlEvent& event) {
        switch (event.kind) {
        case kvoc::XmlEventKind::Instruction:
            // The "xml" declaration or another instruction names no
            // element of the format.
            currentElementKind_ = Code(SchemaKeyword::None);
            break;
        case kvoc::XmlEventKind::Text:
            AddNotesText(events.Text(event));
            break;
        case kvoc::XmlEventKind::End: {
            // Each start pushed one entry, so the last entry belongs to the element that ends
            // here. It is used by reference, and must not be read again after the pop_back below.
            const Open& ended = open.back();
            if (ended.keyword == SchemaKeyword::Enum)
                FinishEnum();
            else if (ended.keyword == SchemaKeyword::Notes)
                FinishNotes();
            // Runs while currentCategory_ and currentHints_ are still those the waiting hints were
            // read under; a PendingHint does not record its category.
            if (ended.readsCategory)
                FinishCategoryHints();
            // Only the context used for diagnostics goes back to that of the enclosing element.
            // The current class, category, property and override stay as they are until a later
            // start element replaces or clears them.
            context_ = ended.around;
            open.pop_back();
            break;
        }
        case kvoc::XmlEventKind::Start: {
            const std::string_view name = events.Text(event);
            // Called for every start element, known or not, because FindColumns recorded one place
            // for each of them: leaving one out would shift the columns of all that follow.
            PlaceElement(event.line);
            const SchemaKeyword keyword = kvoc::FindKeyword(name);
            // A word that the vocabulary knows as an attribute only is no element either, and is
            // reported the same way.
            if (keyword == SchemaKeyword::None || !kvoc::IsElementKeyword(keyword)) {
                const std::wstring wide = kvoc::FromUtf8(name);
                Report(SchemaProblem::UnknownElement, L"unknown element '" + wide +
                                                          L"' is ignored (its attributes too)" +
                                                          DidYouMean(wide, VocabularyNames(true)));
            }
            currentElementKind_ = Code(keyword);
            elementIgnored_ = false;
            // Saved before StartElement and EnterContext run, so that the entry holds the context
            // outside the element. Whether it reads a category is filled in afterwards, as
            // StartElement leaves currentCategory_ null for a Category outside a Feature.
            open.push_back({context_, keyword, false});
            kvoc::XmlElement* kept = events.Kept(event);
            StartElement(kept, keyword);
            open.back().readsCategory = keyword == SchemaKeyword::Category && currentCategory_;
            if (Diagnosing())
                EnterContext(keyword);
            // Attributes are handled in the order of the event, after the element's object exists.
            // The one buffer is filled anew for each value, so whatever is to outlive the loop
            // step has to be copied out of it.
            for (std::uint32_t i = 0; i < event.attributes; ++i) {
                const kvoc::XmlEventAttribute attribute = events.Attribute(event, i);
                kvoc::AssignFromUtf8(attribute.value, value);
                ReadAttribute(attribute.name, value);
            }
            // Has to wait for the last attribute: a default may be written before the
            // primitivetype that says how to read it.
            if (rootCheckCount_ > 0)
                JudgeRootTexts();
            // The inside of a kept element is not walked and so brings no text events. Its text is
            // added here in one piece, for the case that it stands inside a Notes element.
            if (kept)
                AddNotesText(kvoc::ToUtf8(kept->TextContent()));
            break;
        }
        }
    });
    return S_OK;
}

void CXMLConventionFile::JudgeRootTexts() {
    // The Property's type is final once its attributes are read, and the
    // property is at hand: only the texts it cannot read are kept, to be
    // reported with the Overrides' after linking.
    OcPropertyOverride* root =
        currentProperty_ ? currentProperty_->GetRootPropertyOverride() : nullptr;
    // rootCheckCount_ says how many entries are in use; the vector itself does not shrink, so the
    // strings of earlier properties lend their storage to later ones. With no root at hand the
    // texts are dropped unjudged.
    for (std::size_t i = 0; i < rootCheckCount_; ++i) {
        const auto& [text, range] = rootChecks_[i];
        std::optional<std::wstring> own;
        if (root && JudgeText(*currentProperty_, text, range, own))
            textChecks_.push_back(TextCheck{root, currentPlace_,
                                            static_cast<std::uint32_t>(CurrentScope()),
                                            CheckTextIndex(text), range});
    }
    rootCheckCount_ = 0;
}

// Gives the reason why a text cannot be read for the property, or null when it can. The answer
// points either to own or into the stored judgements, where a later judgement may move it: use it
// before the next call, and while own still lives.
const std::optional<std::wstring>* CXMLConventionFile::JudgeText(const OcBaseProperty& property,
                                                                 const std::wstring& written,
                                                                 bool range,
                                                                 std::optional<std::wstring>& own) {
    const auto judge = [&] {
        return range ? kvoc::RangeTextProblem(property, written)
                     : kvoc::DefaultTextProblem(property, written);
    };
    // Each text is judged once per kind and type as written, and for an
    // enumeration per equal enumeration (each property has its own; the
    // ones of one id and size are told apart by their entries).
    const OcEnumType* enumeration = property.GetOcPrimitiveType() == OcPrimitiveType::kOcEnumType
                                        ? property.GetPropertyEnumType()
                                        : nullptr;
    // An enumeration type with no enumeration attached has nothing to be told apart by, so its
    // judgement is made anew each time and handed over in own instead of being stored.
    if (property.GetOcPrimitiveType() == OcPrimitiveType::kOcEnumType && !enumeration) {
        own = judge();
        return own ? &own : nullptr;
    }
    // Text and type alone do not settle the answer: the same text may read as a default and not as
    // a range, and it may name an entry of one enumeration and none of another. Types other than
    // enumerations use 0 and -1 in the last two places.
    JudgedText key{property.GetOcPrimitiveTypeName(), written, range,
                   enumeration ? enumeration->GetId() : 0,
                   enumeration ? enumeration->GetCount() : -1};
    auto found = judged_.find(key);
    if (found == judged_.end()) {
        // The key keeps the text where the checks keep theirs.
        key.text = checkTexts_[CheckTextIndex(written)];
        found = judged_.emplace(key, std::vector<Judgement>()).first;
    }
    std::vector<Judgement>& judgements = found->second;
    // Without an enumeration the first judgement under the key fits, so there is at most one. With
    // one, the key's id and count may be shared by enumerations of different entries, and each of
    // these gets a judgement of its own.
    auto same = std::find_if(judgements.begin(), judgements.end(), [&](const Judgement& made) {
        return !enumeration || made.enumeration == *enumeration;
    });
    // The judging itself happens here, once per new combination. A text without a problem is
    // stored too, with an empty problem, so that readable texts are not judged again either.
    if (same == judgements.end())
        same = judgements.insert(judgements.end(),
                                 Judgement{enumeration ? *enumeration : OcEnumType(), judge()});
    return same->problem ? &same->problem : nullptr;
}

void CXMLConventionFile::AddNotesText(std::string_view text) {
    // Every open Notes element receives the text, so an outer one also collects what stands in the
    // elements nested in it. With none open the text is dropped.
    for (NotesText& notes : openNotes_)
        notes.text += text;
}

// Takes the innermost open Notes, which is the one that ends. If an outer Notes is started as
// number 1 and one inside it as number 2, the inner ends first and sets the notes; the outer then
// ends with 1 below 2 and is discarded. A later Notes, number 3, replaces them.
void CXMLConventionFile::FinishNotes() {
    NotesText notes = std::move(openNotes_.back());
    openNotes_.pop_back();
    // Nested Notes elements: the one started last sets the notes, as a
    // reading at each start would leave them.
    if (notes.order < notesOrderSet_)
        return;
    notesOrderSet_ = notes.order;
    schema_->SetNotes(kvoc::FromUtf8(notes.text));
}

void CXMLConventionFile::FindColumns(const kvoc::XmlEventLog& events) {
    // The start tags of the text in step with the element starts; from the
    // first that differs (a name in an encoding the scanner does not read)
    // the rest has lines only.
    kvoc::StartTagScanner tags(sourceText_);
    bool inStep = true;
    events.ForEach([&](const kvoc::XmlEvent& event) {
        if (event.kind != kvoc::XmlEventKind::Start)
            return;
        // Stays empty once the two have fallen out of step, which keeps inStep false for all the
        // events that follow: a later name that happened to match could belong to another element.
        std::optional<kvoc::StartTag> tag;
        if (inStep)
            tag = tags.Next();
        inStep = tag && tag->name == events.Text(event);
        // A place is recorded out of step as well, an empty one, so that the list keeps one entry
        // per start event and PlaceElement can take them by position.
        tagPlaces_.push_back(inStep ? kvoc::SourcePlace{tag->line, tag->column}
                                    : kvoc::SourcePlace{});
        // The log has no events for what is inside a kept element, while the scanner would give
        // its start tags. They are skipped to keep both in step.
        if (inStep && event.kept >= 0)
            tags.SkipContent();
    });
}

void CXMLConventionFile::PlaceElement(long line) {
    // Column 0 stands for an unknown column. It stays so when diagnostics are off, as tagPlaces_
    // is then empty, and from the element on at which the scanner fell out of step.
    currentPlace_ = {line, 0};
    // Where the scanner found the tag, its "<" is the place; else the
    // parser's line alone.
    if (nextTagPlace_ < tagPlaces_.size()) {
        const kvoc::SourcePlace found = tagPlaces_[nextTagPlace_++];
        if (found.column > 0)
            currentPlace_ = found;
    }
}

// Records whose names the diagnostics should carry from here on. ReadDocument calls it after
// StartElement, so the pointers copied are those of the new element, or null where it was ignored.
// ReadDocument also restores the earlier context at the end tag.
void CXMLConventionFile::EnterContext(SchemaKeyword keyword) {
    switch (keyword) {
    case SchemaKeyword::Feature:
        // Replaces the whole context, so that no category, property or override of the class
        // before is named with this class.
        context_ = ReadContext{currentClass_};
        break;
    case SchemaKeyword::Category:
        context_.category = currentCategory_;
        context_.property = nullptr;
        context_.override = nullptr;
        break;
    case SchemaKeyword::Property:
        context_.property = currentProperty_;
        context_.override = nullptr;
        // A property is remembered by its root override. That way one table answers for properties
        // and overrides alike, and a note can point at whichever of them makes a setting.
        if (currentProperty_)
            nodePlaces_.emplace_back(currentProperty_->GetRootPropertyOverride(), currentPlace_);
        break;
    case SchemaKeyword::Override:
        context_.property = nullptr;
        context_.override = currentOverride_;
        if (currentOverride_)
            nodePlaces_.emplace_back(currentOverride_, currentPlace_);
        break;
    default:
        break;
    }
}

// Makes the model object an element stands for, or ignores the element when what should hold it is
// missing. The matching pointer is cleared before that check, so the attributes of an ignored
// element cannot reach the object read before it. The node is used for the two kinds that are kept
// as XML.
void CXMLConventionFile::StartElement(XmlNode* node, SchemaKeyword keyword) {
    switch (keyword) {
    case SchemaKeyword::Feature: {
        // Must run before the category and its hints are let go below: hints still waiting are
        // looked up through those members.
        FinishCategoryHints();
        auto cls = std::make_unique<OCClassDef>();
        currentClass_ = cls.get();
        // The project owns the class from here on and currentClass_ merely points to it.
        // Categories, properties and overrides are handed to their owners in the same way: made,
        // remembered by pointer, then released.
        schema_->AddConvention(cls.release());
        if (Diagnosing())
            classPlaces_[currentClass_] = currentPlace_;
        // What belonged to the previous class does not take this one's
        // elements.
        currentCategory_ = nullptr;
        currentProperty_ = nullptr;
        currentOverride_ = nullptr;
        currentHints_ = nullptr;
        readHintElements_.clear();
        hintsSearched_ = false;
        break;
    }
    case SchemaKeyword::Notes:
        // The notes are the element's whole text, known at its end.
        openNotes_.push_back(NotesText{{}, ++notesOrder_});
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
        // A new root's default and range are unset, so that they count as set only when this
        // Property's attributes set them. ReportRefusedLink depends on that distinction to find
        // out who sets a range.
        root->UnsetDefault();
        root->UnsetRange();
        break;
    }
    case SchemaKeyword::Enum:
        // There is room for one enumeration at a time. The inner Enum takes the place of the
        // enclosing one, is finished at its own end tag, and the end of the enclosing one then
        // finds nothing to finish.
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
        // Settles the hints of the category before while it is still current, in case a Category
        // starts before the end of that one was met.
        FinishCategoryHints();
        currentCategory_ = nullptr;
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
        // From here to the end tag storageHint attributes may be put off, as a hint element can
        // still follow.
        categoryElementOpen_ = true;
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
    // A Property's own settings live in its root override, so ApplySetting can treat Property and
    // Override alike. For any other element, or one that was ignored, the answer is null and the
    // setting finds no owner.
    if (currentElementKind_ == Code(SchemaKeyword::Property))
        return currentProperty_ ? currentProperty_->GetRootPropertyOverride() : nullptr;
    if (currentElementKind_ == Code(SchemaKeyword::Override))
        return currentOverride_;
    return nullptr;
}

bool CXMLConventionFile::ReadYesNo(std::wstring_view attribute, const std::wstring& value,
                                   bool& flag) {
    // A value that is neither word leaves flag as it was and is answered with false, so callers
    // skip the setting altogether instead of taking a misspelled value for No.
    const std::optional<bool> read = YesNoValue(value);
    if (!read) {
        Report(SchemaProblem::BadYesNo, std::wstring(attribute) + L"=\"" + value +
                                            L"\" is neither " + kvoc::ResourceStrings::YesText() +
                                            L" nor " + kvoc::ResourceStrings::NoText() +
                                            L": ignored" + YesNoSuggestion(value));
        return false;
    }
    flag = *read;
    return true;
}

bool CXMLConventionFile::ReadYesNo(std::string_view attribute, const std::wstring& value,
                                   bool& flag) {
    // Tries the value before anything else, so the attribute name is converted only when there is
    // something to report. The overload called below then reads the value a second time, fails in
    // the same way and writes the diagnostic.
    if (const std::optional<bool> read = YesNoValue(value)) {
        flag = *read;
        return true;
    }
    return ReadYesNo(kvoc::FromUtf8(attribute), value, flag);
}

void CXMLConventionFile::ApplySetting(SchemaKeyword keyword, const std::wstring& value) {
    OcPropertyOverride* target = TargetOverride();
    const auto name = [keyword] { return std::wstring(kvoc::KeywordName(keyword)); };
    if (!target) {
        Report(SchemaProblem::NoOwner,
               name() + L" has no Property or Override to apply to: ignored");
        return;
    }
    // Settings reach the target in the order written. Where a Property's default and range
    // contradict each other, the one that comes second is therefore the one refused, and the first
    // stays in force.
    OcPropertyOverride::Error error = OcPropertyOverride::NoError;
    bool flag = false;
    // A refused text is said once, with the refusal; one taken is judged
    // once the type it is read as is known: a Property's own once its
    // attributes are read, an Override's once it is linked to its property.
    const auto check = [&](bool range) {
        if (!Diagnosing() || error != OcPropertyOverride::NoError)
            return;
        if (currentElementKind_ == Code(SchemaKeyword::Property)) {
            // The element's few checks reuse their texts' storage.
            if (rootCheckCount_ == rootChecks_.size())
                rootChecks_.emplace_back();
            rootChecks_[rootCheckCount_].first = value;
            rootChecks_[rootCheckCount_++].second = range;
            return;
        }
        // An Override's text is kept with its place and scope until linking, as before that the
        // override has no property that could tell its type. The texts are stored by index, so
        // that one repeated over many overrides is held once.
        textChecks_.push_back(TextCheck{target, currentPlace_,
                                        static_cast<std::uint32_t>(CurrentScope()),
                                        CheckTextIndex(value), range});
    };
    switch (keyword) {
    case SchemaKeyword::Default:
        error = target->SetDefault(value);
        check(false);
        break;
    case SchemaKeyword::Range:
        error = target->SetRange(false, value);
        check(true);
        break;
    case SchemaKeyword::ReadOnly:
        // A value that is neither word was reported by ReadYesNo already. error is then still
        // NoError, and no second diagnostic follows below.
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
    if (error != OcPropertyOverride::NoError && Diagnosing())
        Report(SchemaProblem::RefusedSetting, RefusalText(keyword, value, error));
}

// Looks for the most telling reason first: a text the property's type cannot read, then a default
// and a range that contradict each other, and last the bare name of the error. The root still
// holds the setting accepted earlier, which is the other side of such a contradiction.
std::wstring CXMLConventionFile::RefusalText(SchemaKeyword keyword, const std::wstring& value,
                                             int error) const {
    // Only a property's root refuses while the file is read: its default
    // and range are judged against each other.
    const OcBaseProperty* property = currentProperty_;
    std::wstring range;
    std::wstring defaultText;
    const OcPropertyOverride* root = property ? property->FindRootPropertyOverride() : nullptr;
    if (root) {
        root->GetRange(range);
        root->GetDefault(defaultText);
    }
    if (property && keyword == SchemaKeyword::Default)
        if (const auto problem = kvoc::DefaultTextProblem(*property, value))
            return *problem + L", so it is refused";
    if (property && keyword == SchemaKeyword::Range)
        if (const auto problem = kvoc::RangeTextProblem(*property, value))
            return *problem + L", so it is refused";
    if (root && error == OcPropertyOverride::DefaultNotInRange) {
        if (keyword == SchemaKeyword::Default)
            return L"default " + value + L" is outside " + range +
                   L", the range this Property sets: refused";
        return L"range " + value + L" leaves out the default " + defaultText +
               L" this Property sets: refused";
    }
    return std::wstring(kvoc::KeywordName(keyword)) + L"=\"" + value + L"\" refused (" +
           kvoc::OverrideErrorName(static_cast<OcPropertyOverride::Error>(error)) + L")";
}

void CXMLConventionFile::ReadAttribute(std::string_view name, const std::wstring& value) {
    const SchemaKeyword keyword = kvoc::FindKeyword(name);
    // An attribute of a class, property or enumeration entry acts only on
    // the element it belongs to: on any other (an unknown element, an
    // Override) it would change the class or property read before.
    const auto owned = [&](SchemaKeyword element, const void* current, const wchar_t* owner) {
        // Both conditions are needed: the pointer may still be set from an earlier element, and
        // the right element may have been ignored and have no object.
        if (currentElementKind_ == Code(element) && current)
            return true;
        // The attributes of an unknown element were reported with it.
        if (currentElementKind_ != Code(SchemaKeyword::None))
            Report(SchemaProblem::NoOwner,
                   kvoc::FromUtf8(name) + L" has no " + owner + L" to apply to: ignored");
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
        // The stored text is compared with the written one after it was set, since what the class
        // left out shows only then.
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
        // Asked after the assignment: the property itself shows whether the name was recognized,
        // so there is no second list of type names here to keep in agreement.
        if (currentProperty_->GetOcPrimitiveType() == OcPrimitiveType::kOcNoType)
            Report(SchemaProblem::UnknownType,
                   L"primitivetype \"" + value + L"\" names no value type: the property has none" +
                       DidYouMean(value, TypeNames()));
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
        // The entry is still read, with whatever number ParseInt32 makes of the text; the message
        // names that number so that the effect can be seen.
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
    // The lookup uses the property's name as read so far, so name has to come before storageHint
    // in the element for a hint element to be found by it.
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
        if (name.starts_with("xmlns") || currentElementKind_ == Code(SchemaKeyword::None))
            return;
        const std::wstring wide = kvoc::FromUtf8(name);
        Report(SchemaProblem::UnknownAttribute, L"unknown attribute '" + wide + L"' is ignored" +
                                                    DidYouMean(wide, VocabularyNames(false)));
        return;
    }
}

// One attribute serves five kinds of element, so the open element decides what is named. An
// ignored element has no object; its case breaks out of the switch and ends in the report at the
// bottom, which is silent when the element was reported already.
void CXMLConventionFile::ReadName(const std::wstring& value) {
    const bool cut = value.size() > OCClassDef::kMaxNameLength;
    switch (static_cast<SchemaKeyword>(currentElementKind_)) {
    case SchemaKeyword::Feature:
        if (!currentClass_)
            break;
        if (cut)
            Report(SchemaProblem::NameCut, L"class name longer than 256 characters is cut");
        // Set before the check for repeated names, which compares the name as the class holds it
        // and not the longer text of the file.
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
        // An override is later looked up by class, category and name to find its place, so it is
        // recorded here, where all three are known. One without a name attribute has no record.
        if (Diagnosing())
            overridePlaces_.push_back(
                OverridePlace{CurrentScope(), value, currentPlace_, currentOverride_});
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

// Turns the id written in the file into the id the enumeration was stored under, which FinishEnum
// may have changed. If Enum 5 of the file equals the enumeration stored as 2, enumIds_ maps 5 to 2
// and enumName="5" looks up 2. An id without an entry is looked up as it is.
void CXMLConventionFile::ReadEnumName(const std::wstring& value) {
    std::int32_t id = kvoc::ParseInt32(value);
    if (const auto mapped = enumIds_.find(id); mapped != enumIds_.end())
        id = mapped->second;
    const INT_PTR index = schema_->FindEnum(id);
    // An unknown id sets null explicitly, so the property is left without an enumeration and not
    // with one from an earlier attribute.
    currentProperty_->SetPropertyEnumType(index >= 0 ? schema_->GetEnumAt(index) : nullptr);
    if (index >= 0)
        return;
    // The suggestions are the ids as the file writes them, not the stored ones, as only those
    // would be of use to someone editing the file.
    std::vector<std::wstring> ids;
    for (const auto& [fileId, stored] : enumIds_)
        ids.push_back(std::to_wstring(fileId));
    Report(SchemaProblem::UnknownEnumeration,
           L"enumName \"" + value +
               L"\" names no Enum read before it: the property has no enumeration" +
               DidYouMean(kvoc::Trim(value), ids));
}

// Turns the collected entries into a stored enumeration at the end tag of the Enum. Properties
// refer to it through ReadEnumName, so an Enum has to end before the first property that names it
// starts.
void CXMLConventionFile::FinishEnum() {
    if (!currentEnum_)
        return;
    // Moved out at the start, so that the members are clear on every way out and a later
    // enumerator element finds no Enum to join.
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
        // Compares the entry with all the earlier ones of the Enum. A repeat is reported, once per
        // earlier entry it collides with, and is still kept: the lists are extended below in any
        // case.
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
    // After FindEnum the enumeration carries the id it is stored under, whether an equal one was
    // found or a new one added. That id is what the message names and what enumIds_ records.
    if (found)
        ReportAt(place, SchemaProblem::DuplicateEnumeration,
                 L"Enum " + read->name + L" equals the stored enumeration " +
                     std::to_wstring(enumeration.GetId()) + L": stored once, both ids name it");
    // emplace leaves an existing entry alone, so the first Enum of an id keeps it. If two Enums
    // with different entries are both named 3, the second is stored under a new id, while
    // enumName="3" goes on giving the first.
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
    // A category's hint elements may follow the properties that name them.
    // When a property asks before any was read, the category's lookups wait
    // for the end of its element, by which every hint element in it is
    // read; a category of text-form hints alone waits once, however many
    // properties ask.
    if (!currentHints_ && categoryElementOpen_ && !hintsSearched_)
        hintsSearched_ = true;
    // Once one property waits, the later ones of the category wait as well, even when a hint
    // element has been read in between. The name, place and context are saved along, as all of
    // them will have moved on when the lookup is made.
    if (hintsSearched_ && categoryElementOpen_) {
        pendingHints_.push_back(PendingHint{currentProperty_, currentProperty_->GetName(), value,
                                            currentPlace_, context_});
        return;
    }
    // Reached when the category's hint elements came first, or when its element has ended: there
    // is nothing to wait for.
    ApplyStorageHint(value, currentProperty_->GetName());
}

XmlPtr<kvoc::XmlElement> CXMLConventionFile::TextFormHint(const std::wstring& text) {
    // A file repeats a few hint texts over many properties: each text is
    // parsed once, and each property gets a copy of its own.
    auto [known, isNew] = textFormHints_.try_emplace(text);
    // A text that gives no hint stays in the map as a null entry, so that it is not parsed again
    // for the next property that carries it.
    if (isNew)
        known->second = kvoc::StorageHintFromText(text);
    return known->second ? kvoc::CopyStorageHint(*known->second) : nullptr;
}

// Makes the lookups that were put off. It is called at the end of the category and again before a
// new Category or Feature starts; the second call finds the list empty and does nothing.
void CXMLConventionFile::FinishCategoryHints() {
    categoryElementOpen_ = false;
    if (pendingHints_.empty())
        return;
    // ApplyStorageHint and the reports it may lead to work on the current members, so each waiting
    // hint is put in their place for its turn. The real values come back afterwards, and reading
    // goes on as if nothing had happened.
    OcBaseProperty* const property = currentProperty_;
    const kvoc::SourcePlace place = currentPlace_;
    const ReadContext context = context_;
    for (const PendingHint& pending : pendingHints_) {
        currentProperty_ = pending.property;
        currentPlace_ = pending.place;
        context_ = pending.context;
        ApplyStorageHint(pending.value, pending.propertyName);
    }
    pendingHints_.clear();
    currentProperty_ = property;
    currentPlace_ = place;
    context_ = context;
}

void CXMLConventionFile::ApplyStorageHint(const std::wstring& value,
                                          const std::wstring& propertyName) {
    // A hint element that lists the property wins, and the attribute's value is then not looked
    // at. The name comes as an argument because it is the one saved when the attribute was read.
    if (currentHints_) {
        if (kvoc::XmlElement* hint =
                currentHints_->FindHintNode(currentCategory_->GetName(), propertyName)) {
            currentProperty_->SetStorageHint(hint);
            return;
        }
    }
    // No hint element serves the property: the attribute holds the hint's
    // XML text (the text form), also where the category has hint elements
    // for other properties.
    XmlPtr<kvoc::XmlElement> hint = TextFormHint(value);
    if (hint) {
        currentProperty_->SetStorageHint(hint.get());
        return;
    }
    if (Diagnosing())
        ReportLostHint(value, propertyName);
}

void CXMLConventionFile::ReportLostHint(const std::wstring& value, const std::wstring& property) {
    const std::wstring& category = currentCategory_->GetName();
    // The names of the properties the category's hints do serve: they feed the suggestion and the
    // list in the note. Without a hint collection the loop does not run and the list stays empty.
    std::vector<std::wstring> served;
    for (INT_PTR i = 0; currentHints_ && i < currentHints_->GetSize(); ++i)
        if (const XMLStorageHint* hint = currentHints_->GetHint(i))
            for (INT_PTR b = 0; b < hint->Beneficiaries().GetSize(); ++b)
                served.push_back(hint->Beneficiaries().GetAt(b));
    // Asks for the elements read and not for the collection: an element whose hints were all
    // dropped has still been there, and the note below can point to it.
    if (readHintElements_.empty()) {
        Report(SchemaProblem::HintLost,
               L"storageHint \"" + value + L"\" is no XML text, and category \"" + category +
                   L"\" has no koc:StorageHints element: the property keeps no hint");
        return;
    }
    Report(SchemaProblem::HintLost,
           L"storageHint \"" + value + L"\" is no XML text, and no hint element of category \"" +
               category + L"\" names \"" + property +
               L"\" among its beneficiaries: the property keeps no hint" +
               (served.empty() ? std::wstring() : DidYouMean(property, served)));
    std::wstring list;
    for (const std::wstring& name : served)
        list += (list.empty() ? L"\"" : L", \"") + name + L"\"";
    // The element was kept as XML, which knows its line but no column, hence the 0.
    ReportNote({readHintElements_.front()->Line(), 0}, SchemaProblem::HintLost,
               served.empty() ? std::wstring(L"the category's hint elements are here; they serve "
                                             L"no property")
                              : L"the category's hint elements are here; they serve " + list,
               ClassName(), category);
}

void CXMLConventionFile::ReadStorageHints(XmlNode* element) {
    if (!currentCategory_)
        return;
    // Compared by identity, so that the same element handed in twice does not add its hints twice.
    for (const XmlPtr<XmlNode>& read : readHintElements_)
        if (read.get() == element)
            return;
    // Remembered for ReportLostHint too, which points its note at the first of them.
    readHintElements_.emplace_back(element);
    // A second StorageHints element of the category adds to the collection of the first. The
    // collection is made when the first element is read, even if none of its hints turns out to be
    // usable.
    if (!currentHints_) {
        currentHints_ = currentCategory_->GetStorageHintCollection();
        if (!currentHints_)
            currentHints_ = new XMLStorageHintCollection();
        currentCategory_->SetStorageHintCollection(currentHints_);
    }
    for (const XmlPtr<XmlNode>& child : element->ChildNodes()) {
        kvoc::XmlElement* hint = child->AsElement();
        // Text and comments between the hints are nodes as well, and are passed over.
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
        // The record is given a plain pointer, and the reference added here goes with it.
        hint->AddRef();
        auto record =
            std::make_unique<XMLStorageHint>(hint, currentCategory_->GetName(), *beneficiaries);
        // Only after the record was made: it has taken its beneficiaries by then, and stripping
        // may remove that attribute from the element.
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

// Decides whether a file in another language may be used. A file that names no language is taken
// as being in the host's, and the project is given that name. A host locale without a language
// name fails the load, as there would be nothing to compare with.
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
    // The first two letters tell the language and the third the region: ENU and ENG agree in EN
    // and pass without a question, while DEU against ENU goes on to ask the user. An LCID without
    // a name is asked about as well.
    if (!fileName.empty() && fileName.compare(0, 2, hostName, 0, 2) == 0)
        return S_OK;
    // Yes accepts the file as it is, and its language and LCID stay in the project. Any other
    // answer refuses it.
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

std::uint32_t CXMLConventionFile::CheckTextIndex(const std::wstring& text) {
    // Stores each distinct text once and gives its position. The first text gets 0, as the index
    // is taken before the text is added. JudgeText looks texts up here as well, so its keys and
    // the checks share the same storage.
    if (const auto known = checkTextIndexes_.find(text); known != checkTextIndexes_.end())
        return known->second;
    const auto index = static_cast<std::uint32_t>(checkTexts_.size());
    checkTextIndexes_.emplace(checkTexts_.emplace_back(text), index);
    return index;
}

std::wstring CXMLConventionFile::ClassName() const {
    // Taken from the context and not from currentClass_, which stays set after its element has
    // ended. The names of the category and the property are found in the same way.
    return context_.cls ? context_.cls->GetClassname() : std::wstring();
}

std::wstring CXMLConventionFile::CategoryName() const {
    return context_.category ? context_.category->GetName() : std::wstring();
}

std::wstring CXMLConventionFile::PropertyName() const {
    // EnterContext clears one of the two when it sets the other, so at most one of them can
    // answer; inside an Override its own name stands in for the property's.
    if (context_.property)
        return context_.property->GetName();
    return context_.override ? context_.override->GetName() : std::wstring();
}

// Gives the index of the class and category names in force. A new entry is made only when they
// differ from the last one, so all the overrides of one category share an entry. The names are
// stored as text, and entries are only ever added, so an index handed out earlier stays good.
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

std::unordered_map<std::wstring, const CXMLConventionFile::OverridePlace*>
CXMLConventionFile::OverridePlaces() const {
    std::unordered_map<std::wstring, const OverridePlace*> places;
    // The first override of a key keeps its entry, as emplace replaces nothing. The map points
    // into overridePlaces_, so it may be used only while no further override is recorded, that is,
    // once reading is over.
    for (const OverridePlace& place : overridePlaces_) {
        const ReadScope& scope = scopes_[place.scope];
        places.emplace(OverrideKey(scope.className, scope.categoryName, place.name), &place);
    }
    return places;
}

kvoc::SourcePlace CXMLConventionFile::PlaceOf(const OCClassDef* cls) const {
    const auto found = classPlaces_.find(cls);
    // An unknown class gives an empty place instead of a failure; ReportRepeatedClassName words
    // its message differently for it.
    return found == classPlaces_.end() ? kvoc::SourcePlace() : found->second;
}

kvoc::SourcePlace CXMLConventionFile::PlaceOf(const OcPropertyOverride* node) const {
    // Indexed on first use: most loads place no note.
    if (nodePlaceIndex_.empty())
        nodePlaceIndex_.insert(nodePlaces_.begin(), nodePlaces_.end());
    const auto found = nodePlaceIndex_.find(node);
    return found == nodePlaceIndex_.end() ? kvoc::SourcePlace() : found->second;
}

void CXMLConventionFile::ReportNote(kvoc::SourcePlace place, SchemaProblem problem,
                                    std::wstring message, const std::wstring& className,
                                    const std::wstring& categoryName,
                                    const std::wstring& propertyName) {
    // Does not go through AtPlace: a note carries the names of the place it points to, which is
    // often another class than the one being read or reported on.
    kvoc::SchemaDiagnostic note;
    note.severity = kvoc::DiagnosticSeverity::Note;
    note.problem = problem;
    SetPlace(note, place);
    note.className = className;
    note.categoryName = categoryName;
    note.propertyName = propertyName;
    note.message = std::move(message);
    ReportFull(std::move(note));
}

void CXMLConventionFile::Report(SchemaProblem problem, std::wstring message, bool error) {
    // An ignored element is reported once. Its attributes would each find no owner as well, and
    // those reports are held back until the next start element clears the flag.
    if (!Diagnosing() || (problem == SchemaProblem::NoOwner && elementIgnored_))
        return;
    kvoc::SchemaDiagnostic diagnostic = AtPlace(currentPlace_, problem, std::move(message), error);
    diagnostic.propertyName = PropertyName();
    ReportFull(std::move(diagnostic));
}

void CXMLConventionFile::Ignore(std::wstring message) {
    // The order matters: with elementIgnored_ set first, Report would hold back this very message.
    Report(SchemaProblem::NoOwner, std::move(message));
    elementIgnored_ = true;
}

kvoc::SchemaDiagnostic CXMLConventionFile::AtPlace(kvoc::SourcePlace place, SchemaProblem problem,
                                                   std::wstring message, bool error) const {
    // Takes the class and category from the context, so it fits problems met while reading. The
    // reports made after the load fill in the names themselves.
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
    // Both texts are split by the same function, and an item counts as dropped when its exact text
    // is missing among those kept.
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
    // The first class of a folded name stays in the map, so a third one is again compared with the
    // first and not with the second. Names that differ only in case, such as "Part" and "PART",
    // count as repeated.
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
    // AtPlace filled in the class being read; the note is about the earlier one, so its name
    // replaces that and the category is emptied.
    note.className = earlier->GetClassname();
    note.categoryName.clear();
    ReportFull(std::move(note));
}

void CXMLConventionFile::ReportRepeatedProperty(const OCClassDef& cls, const OcCategory& category,
                                                const OcBaseProperty& property,
                                                const OcBaseProperty& earlier) {
    // The place of a property is kept under its root override, so both places are looked up
    // through the roots.
    const kvoc::SourcePlace earlierPlace = PlaceOf(earlier.FindRootPropertyOverride());
    const bool exact = earlier.GetName() == property.GetName();
    kvoc::SchemaDiagnostic diagnostic;
    diagnostic.severity = kvoc::DiagnosticSeverity::Warning;
    diagnostic.problem = SchemaProblem::RepeatedPropertyName;
    SetPlace(diagnostic, PlaceOf(property.FindRootPropertyOverride()));
    diagnostic.className = cls.GetClassname();
    diagnostic.categoryName = category.GetName();
    diagnostic.propertyName = property.GetName();
    diagnostic.message = L"property \"" + property.GetName() +
                         L"\" repeats the name of property \"" + earlier.GetName() + L"\" (line " +
                         std::to_wstring(earlierPlace.line) + L") in category \"" +
                         category.GetName() + L"\"" + (exact ? L"" : L", ignoring case") +
                         L": both are kept, a lookup by name finds the first, and an Override of "
                         L"the name cannot be linked";
    ReportFull(std::move(diagnostic));
    ReportNote(earlierPlace, SchemaProblem::RepeatedPropertyName, L"the first declaration",
               cls.GetClassname(), category.GetName(), earlier.GetName());
}

namespace {

// The classes of a project by name, each name's positions in index order:
// exactly as written, and folded (built on first use, as only a superclass
// name that matches no class exactly needs it). Keeps the superclass check
// linear in the number of classes.
class ClassNameIndex {
public:
    // Holds pointers to the project's classes and a reference to the project, so it must not
    // outlive the project, and the classes may not change while it is in use. Positions without a
    // class are left out.
    explicit ClassNameIndex(const OcClassProject& project) : project_(project) {
        for (INT_PTR i = 0; i < project.GetNumberOfClassDefs(); ++i)
            if (const OCClassDef* cls = project.GetClassDefAt(i))
                exact_[cls->GetClassname()].push_back(cls);
    }

    // Whether a class other than self is named exactly name.
    bool HasOther(const std::wstring& name, const OCClassDef* self) const {
        return Other(name, self) != nullptr;
    }

    // The first class other than self named exactly name (the one a
    // superclass name resolves to), or null.
    const OCClassDef* Other(const std::wstring& name, const OCClassDef* self) const {
        const auto found = exact_.find(name);
        return found == exact_.end() ? nullptr : OtherThan(found->second, self);
    }

    // Every class name, in index order.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (INT_PTR i = 0; i < project_.GetNumberOfClassDefs(); ++i)
            if (const OCClassDef* cls = project_.GetClassDefAt(i))
                names.push_back(cls->GetClassname());
        return names;
    }

    // The first class other than self whose name equals name ignoring case,
    // or null.
    const OCClassDef* OtherIgnoringCase(const std::wstring& name, const OCClassDef* self) {
        // An empty map stands for one not built yet. The building happens once for a project that
        // has classes, and is spared altogether when every superclass name finds its class
        // exactly.
        if (folded_.empty())
            for (INT_PTR i = 0; i < project_.GetNumberOfClassDefs(); ++i)
                if (const OCClassDef* cls = project_.GetClassDefAt(i))
                    folded_[kvoc::FoldCase(cls->GetClassname())].push_back(cls);
        const auto found = folded_.find(kvoc::FoldCase(name));
        return found == folded_.end() ? nullptr : OtherThan(found->second, self);
    }

private:
    using Classes = std::vector<const OCClassDef*>;

    // Leaves out the class itself, as a class that names itself must not count as its own
    // superclass. When several classes share the name, the first in index order is taken.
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
    ClassNameIndex names(project);
    std::vector<std::wstring> allNames;
    const INT_PTR count = project.GetNumberOfClassDefs();
    for (INT_PTR i = 0; i < count; ++i) {
        const OCClassDef* cls = project.GetClassDefAt(i);
        if (!cls || cls->GetSuperclassName().empty())
            continue;
        const std::wstring& wanted = cls->GetSuperclassName();
        // Another class bears the exact name, so it resolves. What follows explains names that do
        // not: first one that differs only in case, then the nearest name.
        if (names.HasOther(wanted, cls))
            continue;
        const OCClassDef* caseOnly = names.OtherIgnoringCase(wanted, cls);
        kvoc::SchemaDiagnostic diagnostic;
        SetPlace(diagnostic, PlaceOf(cls));
        diagnostic.className = cls->GetClassname();
        const OCClassDef* near = nullptr;
        if (caseOnly) {
            diagnostic.problem = SchemaProblem::SuperclassCase;
            diagnostic.message = L"superclass \"" + wanted + L"\" matches class \"" +
                                 caseOnly->GetClassname() +
                                 L"\" only ignoring case; superclass names match exactly";
            near = caseOnly;
        } else {
            // Collected for the first unresolved name and used again for the rest.
            if (allNames.empty())
                allNames = names.Names();
            const std::optional<std::wstring> nearName = kvoc::NearestName(wanted, allNames);
            // The nearest name may be the class's own. Other then looks for a different class of
            // that name, and without one there is neither a suggestion nor a note.
            near = nearName ? names.Other(*nearName, cls) : nullptr;
            diagnostic.problem = SchemaProblem::UnresolvedSuperclass;
            diagnostic.message = L"superclass \"" + wanted + L"\" names no class of the file" +
                                 (near ? L"; did you mean \"" + *nearName + L"\"?" : L"");
        }
        ReportFull(std::move(diagnostic));
        // A match that differs only in case has its class named in the message already, so the
        // extra note is for the nearest name alone.
        if (near && !caseOnly)
            ReportNote(PlaceOf(near), SchemaProblem::UnresolvedSuperclass,
                       L"class \"" + near->GetClassname() + L"\" is here", near->GetClassname());
    }
    ReportCycles(project);
}

void CXMLConventionFile::ReportCycles(const OcClassProject& project) {
    std::unordered_set<std::wstring> onCycles;
    // The link problems give the classes on cycles by name only. The order along the cycle is
    // worked out below by following the superclass names.
    for (const OcLinkProblem& problem : project.GetLinkProblems())
        if (problem.reason == OcLinkProblem::Reason::Cycle)
            onCycles.insert(problem.className);
    if (onCycles.empty())
        return;
    const ClassNameIndex names(project);
    // Classes already named in a reported cycle. Without it a cycle of three classes would be
    // reported three times, once from each of them.
    std::unordered_set<const OCClassDef*> said;
    const INT_PTR count = project.GetNumberOfClassDefs();
    for (INT_PTR i = 0; i < count; ++i) {
        const OCClassDef* start = project.GetClassDefAt(i);
        if (!start || said.count(start) || !onCycles.count(start->GetClassname()))
            continue;
        // Superclass names from the first class of the cycle in the file,
        // round to it again.
        std::vector<const OCClassDef*> cycle{start};
        // Follows the names until they lead back to start or to no class. The bound on the length
        // ends the walk also when the names run into a loop that does not pass through start.
        for (const OCClassDef* next = names.Other(start->GetSuperclassName(), start);
             next && next != start && cycle.size() <= std::size_t(count);
             next = names.Other(next->GetSuperclassName(), next))
            cycle.push_back(next);
        // For classes A and B that name each other this gives "A" -> "B" -> "A": the first name is
        // repeated at the end to show the cycle closed.
        std::wstring path;
        for (const OCClassDef* member : cycle) {
            said.insert(member);
            path += L"\"" + member->GetClassname() + L"\" -> ";
        }
        path += L"\"" + start->GetClassname() + L"\"";
        kvoc::SchemaDiagnostic diagnostic;
        diagnostic.problem = SchemaProblem::CyclicSuperclass;
        diagnostic.className = start->GetClassname();
        SetPlace(diagnostic, PlaceOf(start));
        diagnostic.message = L"the superclass names form a cycle: " + path +
                             L"; every class on it is left without superclass";
        ReportFull(std::move(diagnostic));
        // Starts at 1, as the diagnostic itself stands at the place of the first class.
        for (std::size_t m = 1; m < cycle.size(); ++m)
            ReportNote(PlaceOf(cycle[m]), SchemaProblem::CyclicSuperclass,
                       L"class \"" + cycle[m]->GetClassname() + L"\" names \"" +
                           cycle[m]->GetSuperclassName() + L"\" as its superclass here",
                       cycle[m]->GetClassname());
    }
}

namespace {

// The node a free override of cls would be linked below: the nearest
// ancestor's linked override of that name, else the root of the topmost
// ancestor's property (the first of a name is the one that applies).
const OcPropertyOverride* LinkParent(const OCClassDef* cls, const std::wstring& categoryName,
                                     const std::wstring& name) {
    // Overwritten on the way up, so that the topmost ancestor's declaration is left. A linked
    // override met on the way is nearer and ends the search at once.
    const OcPropertyOverride* top = nullptr;
    for (const OCClassDef* a = cls ? cls->GetSuperclass() : nullptr; a; a = a->GetSuperclass()) {
        const OcCategory* category = a->GetCategoryCollection().Find(categoryName);
        if (!category)
            continue;
        for (INT_PTR i = 0; i < category->OverrideCollGetSize(); ++i) {
            const OcPropertyOverride* node = category->OverrideCollGetAt(i);
            if (node && node->GetParent() && kvoc::EqualsNoCase(node->GetName(), name))
                return node;
        }
        if (const OcBaseProperty* property = category->FindBasePropertyByName(name))
            top = property->FindRootPropertyOverride();
    }
    return top;
}

// The nearest node at or above node that sets the setting.
const OcPropertyOverride* SetterOf(const OcPropertyOverride* node,
                                   bool (OcPropertyOverride::*sets)() const) {
    // Ends with null when no node up to the root sets it; callers then keep the general wording of
    // the problem.
    while (node && !(node->*sets)())
        node = node->GetParent();
    return node;
}

std::wstring ClassNameOf(const OcPropertyOverride* node) {
    return node && node->GetClassDef() ? node->GetClassDef()->GetClassname() : std::wstring();
}

// "; did you mean ..." for an override that finds nothing to override: a
// near name of a property the ancestors declare in that category, else a
// near name of their categories.
std::wstring NearInheritedName(const OCClassDef* cls, const std::wstring& categoryName,
                               const std::wstring& name) {
    std::vector<std::wstring> properties;
    std::vector<std::wstring> categories;
    for (const OCClassDef* a = cls ? cls->GetSuperclass() : nullptr; a; a = a->GetSuperclass()) {
        const OcCategoryCollection& all = a->GetCategoryCollection();
        for (INT_PTR k = 0; k < all.GetSize(); ++k) {
            const OcCategory* category = all.GetCategory(k);
            if (!category)
                continue;
            // Category names are collected from all ancestors, property names only from the
            // category in question. Should no property name be near, a misspelled category is the
            // next likely cause.
            categories.push_back(category->GetName());
            if (!kvoc::EqualsNoCase(category->GetName(), categoryName))
                continue;
            for (INT_PTR j = 0; j < category->PropertyCollGetSize(); ++j)
                if (const OcBaseProperty* property = category->PropertyCollGetAt(j))
                    properties.push_back(property->GetName());
        }
    }
    if (std::wstring near = DidYouMean(name, properties); !near.empty())
        return near;
    const std::optional<std::wstring> category = kvoc::NearestName(categoryName, categories);
    return category ? L"; did you mean category \"" + *category + L"\"?" : std::wstring();
}

} // namespace

CXMLConventionFile::TextCheck* CXMLConventionFile::FindTextCheck(const OcPropertyOverride* node,
                                                                 bool range) {
    // Indexed on the first refusal: most files have none.
    if (textCheckIndex_.empty())
        for (std::size_t i = 0; i < textChecks_.size(); ++i)
            textCheckIndex_.emplace(std::make_pair(textChecks_[i].node, textChecks_[i].range), i);
    const auto found = textCheckIndex_.find({node, range});
    return found == textCheckIndex_.end() ? nullptr : &textChecks_[found->second];
}

void CXMLConventionFile::ReportRefusedLink(kvoc::SchemaDiagnostic diagnostic,
                                           const OcLinkProblem& problem,
                                           const OverridePlace* record) {
    // The refused override is not linked and has no parent to ask, so LinkParent works out the
    // node it would have been placed below. Without a record there is neither node nor parent, and
    // the general reason text is left to stand.
    OcPropertyOverride* node = record ? record->node : nullptr;
    const OcPropertyOverride* parent =
        node ? LinkParent(node->GetClassDef(), problem.categoryName, problem.propertyName)
             : nullptr;
    const OcBaseProperty* property = parent ? parent->GetBaseProperty() : nullptr;
    const std::wstring& name = problem.propertyName;
    std::wstring facts = kvoc::LinkReasonText(problem);
    const OcPropertyOverride* noteAt = nullptr;
    std::wstring note;
    // The text as the file wrote it, else as the node holds it now.
    const auto written = [&](bool range) {
        TextCheck* check = node ? FindTextCheck(node, range) : nullptr;
        std::wstring text;
        if (check)
            text = checkTexts_[check->text];
        else if (node)
            range ? node->GetRange(text) : node->GetDefault(text);
        return std::make_pair(check, text);
    };
    const auto unreadable = [&](bool range) -> std::optional<std::wstring> {
        auto [check, text] = written(range);
        if (!property)
            return std::nullopt;
        std::optional<std::wstring> why = range ? kvoc::RangeTextProblem(*property, text)
                                                : kvoc::DefaultTextProblem(*property, text);
        // Marks the text as dealt with: ReportAfterLinking goes through the checks afterwards and
        // would otherwise report the same text a second time.
        if (why && check)
            check->reported = true;
        return why;
    };
    const auto rangeOf = [](const OcPropertyOverride* setter) {
        std::wstring text;
        if (setter)
            setter->GetRange(text);
        return text;
    };
    // The nearest node above that sets a range, which is the one the override has to fit. It may
    // be the root of the property or an override between.
    const OcPropertyOverride* rangeSetter = SetterOf(parent, &OcPropertyOverride::IsSetRange);
    switch (problem.error) {
    case OcPropertyOverride::DefaultNotInRange:
        // The cases go from the text itself outwards: a default that cannot be read at all, then
        // one outside the override's own range, then one outside the inherited range. In the last
        // case alone a note points to another class.
        if (const auto why = unreadable(false)) {
            facts = *why;
        } else if (node && node->IsSetRange()) {
            facts = L"default " + written(false).second + L" is outside " + written(true).second +
                    L", the range this Override sets";
        } else if (rangeSetter) {
            facts = L"default " + written(false).second + L" is outside " + rangeOf(rangeSetter) +
                    L", the range that " + ClassNameOf(rangeSetter) + L" sets for " + name;
            noteAt = rangeSetter;
            note = ClassNameOf(rangeSetter) + L" sets the range here";
        }
        break;
    case OcPropertyOverride::RangeNotInParentRange:
    case OcPropertyOverride::EmptyRange:
        // A range that cannot be read is named as such under either error. The comparison with the
        // inherited range is worded only for the error that stands for it.
        if (const auto why = unreadable(true)) {
            facts = *why;
        } else if (rangeSetter && problem.error == OcPropertyOverride::RangeNotInParentRange) {
            facts = L"range " + written(true).second + L" is not within " + rangeOf(rangeSetter) +
                    L", the range that " + ClassNameOf(rangeSetter) + L" sets for " + name;
            noteAt = rangeSetter;
            note = ClassNameOf(rangeSetter) + L" sets the range here";
        }
        break;
    case OcPropertyOverride::WritableUnderReadOnly:
        if (const auto* setter = SetterOf(parent, &OcPropertyOverride::IsSetReadOnly)) {
            facts = L"readOnly is refused: " + ClassNameOf(setter) + L" makes " + name +
                    L" read-only, and a class below cannot make it writable again";
            noteAt = setter;
            note = ClassNameOf(setter) + L" makes " + name + L" read-only here";
        }
        break;
    case OcPropertyOverride::VisibleUnderHidden:
        if (const auto* setter = SetterOf(parent, &OcPropertyOverride::IsSetVisible)) {
            facts = L"visible is refused: " + ClassNameOf(setter) + L" hides " + name +
                    L", and a class below cannot show it again";
            noteAt = setter;
            note = ClassNameOf(setter) + L" hides " + name + L" here";
        }
        break;
    default:
        break;
    }
    diagnostic.message = L"Override of \"" + name + L"\" cannot be linked: " + facts;
    ReportFull(std::move(diagnostic));
    // Comes after the diagnostic, so that the note follows the message it explains, and carries
    // the class that made the setting instead of the one refused.
    if (noteAt)
        ReportNote(PlaceOf(noteAt), SchemaProblem::LinkFailed, note, ClassNameOf(noteAt),
                   problem.categoryName, name);
}

void CXMLConventionFile::ReportClash(kvoc::SchemaDiagnostic diagnostic,
                                     const OcLinkProblem& problem, const OCClassDef* cls) {
    // Every declaration of the name that the class inherits, nearest last.
    std::vector<const OcBaseProperty*> declared;
    for (const OCClassDef* a = cls ? cls->GetSuperclass() : nullptr; a; a = a->GetSuperclass()) {
        const OcCategory* category = a->GetCategoryCollection().Find(problem.categoryName);
        // Walks the category backwards and inserts at the front, which leaves the properties of
        // one category in their own order and puts farther ancestors before nearer ones. If the
        // parent declares P1 and P2 and its own parent P0, the list reads P0, P1, P2.
        for (INT_PTR i = category ? category->PropertyCollGetSize() - 1 : -1; i >= 0; --i) {
            const OcBaseProperty* property = category->PropertyCollGetAt(i);
            if (property && kvoc::EqualsNoCase(property->GetName(), problem.propertyName))
                declared.insert(declared.begin(), property);
        }
    }
    const auto owner = [](const OcBaseProperty* property) {
        return ClassNameOf(property->FindRootPropertyOverride());
    };
    std::wstring facts = kvoc::LinkReasonText(problem);
    // With fewer than two declarations found there is no clash to spell out, and the general
    // reason is kept.
    if (declared.size() > 1) {
        facts = L"it names " + std::to_wstring(declared.size()) + L" inherited properties (";
        for (std::size_t i = 0; i < declared.size(); ++i)
            facts += (i ? L", " : L"") + owner(declared[i]) + L" declares \"" +
                     declared[i]->GetName() + L"\"";
        facts += L"), and an override can apply to one only";
    }
    diagnostic.message =
        L"Override of \"" + problem.propertyName + L"\" cannot be linked: " + facts;
    ReportFull(std::move(diagnostic));
    if (declared.size() > 1)
        for (const OcBaseProperty* property : declared)
            ReportNote(PlaceOf(property->FindRootPropertyOverride()), SchemaProblem::LinkFailed,
                       owner(property) + L" declares " + property->GetName() + L" here",
                       owner(property), problem.categoryName, property->GetName());
}

void CXMLConventionFile::ReportRepeatedProperties(const OcClassProject& project) {
    // One walk down from every root: the properties the path declares, by
    // the hash of their folded category and name, so that each class looks
    // its own up once. A name met again in the same class repeats a name of
    // one category (or of two categories of one name, which the project
    // treats as one).
    struct Declaration {
        const OcBaseProperty* property;
        const OcCategory* category;
        const OCClassDef* cls;
    };
    std::unordered_multimap<std::size_t, Declaration> declared;
    const auto find = [&declared](std::size_t hash, const OcCategory& category,
                                  const OcBaseProperty& property) -> const Declaration* {
        // Different names may share a hash, so the names themselves are compared as well, ignoring
        // case.
        for (auto [at, end] = declared.equal_range(hash); at != end; ++at)
            if (kvoc::EqualsNoCase(at->second.property->GetName(), property.GetName()) &&
                kvoc::EqualsNoCase(at->second.category->GetName(), category.GetName()))
                return &at->second;
        return nullptr;
    };
    struct Step {
        const OCClassDef* cls;
        // What to drop when leaving: each declaration added, by its hash.
        std::vector<std::pair<std::size_t, const OcBaseProperty*>> added;
        bool entered = false;
    };
    std::vector<Step> stack;
    // Classes without a superclass are where the walks start. They are pushed last to first, so
    // that the first one in the file comes off the stack first and the reports follow the file's
    // order.
    for (INT_PTR c = project.GetNumberOfClassDefs() - 1; c >= 0; --c)
        if (const OCClassDef* cls = project.GetClassDefAt(c); cls && !cls->GetSuperclass())
            stack.push_back({cls, {}});
    std::wstring key;
    while (!stack.empty()) {
        // Second visit: all the subclasses are done. The declarations this class added are taken
        // out again, so a sibling does not see them. If A has the subclasses B and C, the
        // properties of B are gone when C is read, while those of A are still there.
        if (stack.back().entered) {
            for (const auto& [hash, property] : stack.back().added)
                for (auto [at, end] = declared.equal_range(hash); at != end; ++at)
                    if (at->second.property == property) {
                        declared.erase(at);
                        // The iterator is no longer valid after the erase, and each declaration
                        // was added once, so the search ends here.
                        break;
                    }
            stack.pop_back();
            continue;
        }
        // Set through stack.back() before the subclasses are pushed: pushing may move the steps,
        // and the top is then another class.
        stack.back().entered = true;
        const OCClassDef* cls = stack.back().cls;
        const OcCategoryCollection& categories = cls->GetCategoryCollection();
        for (INT_PTR k = 0; k < categories.GetSize(); ++k) {
            const OcCategory* category = categories.GetCategory(k);
            if (!category)
                continue;
            key.clear();
            kvoc::AppendFoldCase(category->GetName(), key);
            // The separator keeps apart pairs that would join to the same text, such as "ab" with
            // "c" and "a" with "bc". The key is cut back to this length for each property, so the
            // category is folded only once.
            key += L'\0';
            const std::size_t categoryLength = key.size();
            for (INT_PTR j = 0; j < category->PropertyCollGetSize(); ++j) {
                const OcBaseProperty* property = category->PropertyCollGetAt(j);
                if (!property)
                    continue;
                key.resize(categoryLength);
                kvoc::AppendFoldCase(property->GetName(), key);
                const std::size_t hash = std::hash<std::wstring_view>{}(key);
                const Declaration* earlier = find(hash, *category, *property);
                // Only the first declaration on a path is entered. Later ones, in the same class
                // or below it, are all compared with that one and not added themselves.
                if (!earlier) {
                    declared.emplace(hash, Declaration{property, category, cls});
                    stack.back().added.emplace_back(hash, property);
                } else if (earlier->cls == cls) {
                    ReportRepeatedProperty(*cls, *category, *property, *earlier->property);
                } else {
                    ReportRedeclared(*cls, *category, *property, *earlier->property);
                }
            }
        }
        // The subclasses are gathered first so that they can be pushed in reverse, which makes the
        // first sibling the next one taken.
        std::vector<const OCClassDef*> subclasses;
        for (const OCClassDef* sub = cls->GetFirstSubclass(); sub; sub = sub->GetNextSibling())
            subclasses.push_back(sub);
        for (auto sub = subclasses.rbegin(); sub != subclasses.rend(); ++sub)
            stack.push_back({*sub, {}});
    }
}

void CXMLConventionFile::ReportRedeclared(const OCClassDef& cls, const OcCategory& category,
                                          const OcBaseProperty& property,
                                          const OcBaseProperty& earlier) {
    // The owner of the earlier declaration is found through its root override. It is named in the
    // message and in the note, as the cure may lie in either class.
    const std::wstring ancestor = ClassNameOf(earlier.FindRootPropertyOverride());
    kvoc::SchemaDiagnostic diagnostic;
    diagnostic.severity = kvoc::DiagnosticSeverity::Warning;
    diagnostic.problem = SchemaProblem::RedeclaredProperty;
    SetPlace(diagnostic, PlaceOf(property.FindRootPropertyOverride()));
    diagnostic.className = cls.GetClassname();
    diagnostic.categoryName = category.GetName();
    diagnostic.propertyName = property.GetName();
    diagnostic.message = L"Property \"" + property.GetName() + L"\" is declared again: " +
                         ancestor + L" declares \"" + earlier.GetName() + L"\" already, so " +
                         cls.GetClassname() +
                         L" has two properties of that name and an Override of it below cannot "
                         L"be linked; to change " +
                         ancestor + L"'s property here, write an Override";
    ReportFull(std::move(diagnostic));
    ReportNote(PlaceOf(earlier.FindRootPropertyOverride()), SchemaProblem::RedeclaredProperty,
               ancestor + L" declares " + earlier.GetName() + L" here", ancestor,
               category.GetName(), earlier.GetName());
}

// Reports what can be judged only once the overrides are linked: repeated properties, overrides
// that were refused, and texts their type cannot read. The order matters, as reporting the
// refusals marks texts that the last loop must then leave out.
void CXMLConventionFile::ReportAfterLinking(const OcClassProject& project) {
    if (!Diagnosing())
        return;
    ReportRepeatedProperties(project);
    // Made on the first failure: most files have none.
    std::unordered_map<std::wstring, const OverridePlace*> places;
    for (const OcLinkProblem& problem : project.GetLinkProblems()) {
        // Cycles and unknown superclasses are problems of whole classes, and ReportAfterResolving
        // covers them.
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
        // The key is built just as OverridePlaces builds it, with the name folded. An override
        // without a record is still reported, with its names but without a place.
        const auto found =
            places.find(OverrideKey(problem.className, problem.categoryName, problem.propertyName));
        const OverridePlace* record = found != places.end() ? found->second : nullptr;
        if (record)
            SetPlace(diagnostic, record->place);
        switch (problem.reason) {
        case OcLinkProblem::Reason::Refused:
            ReportRefusedLink(std::move(diagnostic), problem, record);
            break;
        case OcLinkProblem::Reason::Clash:
            ReportClash(std::move(diagnostic), problem,
                        record && record->node ? record->node->GetClassDef() : nullptr);
            break;
        default:
            diagnostic.message = L"Override of \"" + problem.propertyName +
                                 L"\" cannot be linked: " + kvoc::LinkReasonText(problem);
            if (problem.reason == OcLinkProblem::Reason::NoInheritedProperty && record &&
                record->node)
                diagnostic.message += NearInheritedName(record->node->GetClassDef(),
                                                        problem.categoryName, problem.propertyName);
            ReportFull(std::move(diagnostic));
            break;
        }
    }
    for (const TextCheck& check : textChecks_) {
        // An override that was not linked has no property, and so no type to judge its text by;
        // its own link problem has been reported above. Texts already explained with a refusal are
        // left out too.
        const OcBaseProperty* property = check.node->GetBaseProperty();
        if (!property || check.reported)
            continue;
        std::optional<std::wstring> own;
        // Texts of a Property were judged when its attributes ended, and those of many overrides
        // repeat, so JudgeText mostly answers from what it has stored. own has to stay alive until
        // the message is copied below.
        const std::optional<std::wstring>* problem =
            JudgeText(*property, checkTexts_[check.text], check.range, own);
        if (!problem)
            continue;
        kvoc::SchemaDiagnostic diagnostic;
        diagnostic.severity = kvoc::DiagnosticSeverity::Warning;
        diagnostic.problem =
            check.range ? SchemaProblem::UnreadableRange : SchemaProblem::UnreadableDefault;
        SetPlace(diagnostic, check.place);
        // The names come from the scope recorded with the check: the reader's context no longer
        // belongs to this element.
        diagnostic.className = scopes_[check.scope].className;
        diagnostic.categoryName = scopes_[check.scope].categoryName;
        diagnostic.propertyName = property->GetName();
        diagnostic.message = **problem;
        ReportFull(std::move(diagnostic));
    }
}
