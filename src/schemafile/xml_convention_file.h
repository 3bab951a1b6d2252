// The schema file's reader and writer: CXMLConventionFile reads a schema
// file into a class project (Load) and writes a project as a schema file
// (Save), through the XML DOM (platform/xml_dom.h). One object serves one
// Load or one Save.
//
// Reading walks the parsed tree depth first in document order with an
// explicit stack (a file nested any depth deep never overflows the call
// stack), dispatching every element and attribute name on the keyword table
// (schema_format.h). Names outside the vocabulary, settings the overrides
// refuse, elements with no owner and attributes with no target are
// tolerated: nothing is made and the read goes on. Each such case, and every
// failure, also goes to the diagnostics sink when one is set
// (SetDiagnostics); without one nothing else changes. A diagnostic names the
// class, category and property its element is inside by the file's nesting,
// says what the file wrote and what it met, suggests the nearest known name
// for a misspelt one, and is followed by notes at the places it refers to.
//
// The reader only adds to the project (and overwrites its notes, version,
// language and locale id when the file carries them); what it added stays
// after a failure, and the caller discards the project. The writer changes
// the project only by giving a property without root override one with the
// root defaults; the storage hints it writes are copies, so the project's
// hint elements are left as they were.
//
// Failures answer COM result codes and are shown to the user by the error
// reporter (a message box through the operating-system services), as the
// host expects; no exception leaves Load or Save.
#pragma once

#include "platform/collections.h"
#include "platform/export.h"
#include "platform/oleauto.h"
#include "platform/xml_dom.h"
#include "types/enum_type.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class OCClassDef;
class OcBaseProperty;
class OcCategory;
class OcClassProject;
class OcPropertyOverride;
class XMLStorageHintCollection;
struct OcLinkProblem;

namespace kvoc {
class SchemaDiagnostics;
struct SchemaDiagnostic;
enum class SchemaProblem;
enum class SchemaKeyword : int;
class StartTagScanner;
class XmlEventLog;

// Where an element was read: 1-based line and column of its start tag; 0
// where the file gives none (the column of an element the reader could not
// place in the text).
struct SourcePlace {
    long line = 0;
    long column = 0;
};
} // namespace kvoc

// One entry of an Enum element while it is read.
class KVOC_API XMLFileEnumerator : public CObject {
public:
    XMLFileEnumerator() = default;
    ~XMLFileEnumerator() override;

    std::wstring identifier;
    std::int32_t value = 0;
    kvoc::SourcePlace place; // where the entry was read, for diagnostics
};

// The entries of one Enum element while it is read; owns them.
class KVOC_API XMLFileEnumeratorCollection : public CObArray {
public:
    XMLFileEnumeratorCollection() = default;
    // Destroys every entry.
    ~XMLFileEnumeratorCollection() override;
    XMLFileEnumerator* GetEnumerator(INT_PTR index) const;
};

// One Enum element while it is read: its name as written and its entries.
class KVOC_API XMLFileEnum : public CObject {
public:
    XMLFileEnum() = default;
    ~XMLFileEnum() override;

    std::wstring name;
    XMLFileEnumeratorCollection entries;
    kvoc::SourcePlace place;
};

class KVOC_API CXMLConventionFile {
public:
    // No document, no links; parse error fields 0; current element kind 1
    // (Feature).
    CXMLConventionFile();
    CXMLConventionFile(const CXMLConventionFile&) = delete;
    CXMLConventionFile& operator=(const CXMLConventionFile&) = delete;
    // Releases the DOM document.
    virtual ~CXMLConventionFile();

    // Diagnostics for the next Load or Save; null (the start) asks for none.
    // The caller keeps the sink alive while it is set.
    void SetDiagnostics(kvoc::SchemaDiagnostics* diagnostics) { diagnostics_ = diagnostics; }

    // Reads the file at path into project. S_OK; E_FAIL without a project
    // or with an empty path (nothing reported); a parse error's code, with
    // its line, position and code kept in the parse error fields; E_FAIL
    // when the host's locale has no language name or the user refuses the
    // file's language; E_UNEXPECTED when an exception ended the read (not
    // reported). Every failure but the first and the last is shown by the
    // error reporter.
    HRESULT Load(const std::wstring& path, OcClassProject* project);

    // Writes project as a schema file at path, replacing the file there
    // atomically: on any failure the old file is left byte for byte. S_OK;
    // E_FAIL without a project or with an empty path (not reported); the
    // DOM's failure code when the tree cannot be built or saved;
    // E_OUTOFMEMORY when memory runs out. Every failure but the first is
    // shown by the error reporter.
    HRESULT Save(const std::wstring& path, OcClassProject* project);

    // Appends under parent a deep copy of *node when *node is given, else a
    // new element named name in no namespace; *node becomes the appended
    // element. E_POINTER without parent or node; E_UNEXPECTED without a
    // document; E_INVALIDARG for an empty name (also when *node is given);
    // E_FAIL when no element can be made; the DOM's code when appending
    // fails.
    HRESULT AppendElement(kvoc::XmlNode* parent, std::wstring_view name,
                          kvoc::XmlPtr<kvoc::XmlNode>* node);
    // Appends under parent a new element of that qualified name in the
    // schema namespace; *node becomes it. E_UNEXPECTED without a document,
    // parent or node; E_FAIL when no element can be made; the DOM's code
    // when appending fails.
    HRESULT AppendSchemaElement(kvoc::XmlNode* parent, kvoc::XmlPtr<kvoc::XmlElement>* node,
                                std::wstring_view qualifiedName);
    // A deep copy of node: the DOM's deep clone, or, when that gives none, a
    // shallow clone with each child copied the same way and appended in
    // order (a child whose copy fails is left out). None for none, or when
    // not even the shallow clone can be made.
    static kvoc::XmlPtr<kvoc::XmlNode> CloneNode(const kvoc::XmlNode* node);

    // The parse error of a failed Load: 0 until then.
    std::int32_t ParseErrorLine() const { return parseErrorLine_; }
    std::int32_t ParseErrorColumn() const { return parseErrorColumn_; }
    std::int32_t ParseErrorCode() const { return parseErrorCode_; }

    // Shows the message text of a failure code in a message box (the
    // thread's last system error code in its place when that is not 0) and
    // answers the code shown; 0, nothing shown, for a code that is no
    // failure.
    static HRESULT ReportError(HRESULT code);

private:
    class Writer;

    // Reading.
    // Whether an element of that name is kept as XML rather than walked.
    static bool IsKeptElement(std::string_view name);
    HRESULT ReadDocument(kvoc::XmlEventLog& events);
    // An exception ended the read: reported (with diagnostics), and the
    // read's links cleared. E_UNEXPECTED.
    HRESULT EndedEarly(const wchar_t* why);
    void StartElement(kvoc::XmlNode* node, kvoc::SchemaKeyword keyword);
    void ReadAttribute(std::string_view name, const std::wstring& value);
    void ReadName(const std::wstring& value);
    void ReadEnumName(const std::wstring& value);
    void FinishEnum();
    void ReadStorageHintAttribute(const std::wstring& value);
    // The context of the element being started: what it is inside, and
    // itself once it is a Feature, Category, Property or Override.
    void EnterContext(kvoc::SchemaKeyword keyword);
    void ReadStorageHints(kvoc::XmlNode* element);
    // Gives the current property the hint the category's hint elements
    // hold for propertyName, else the one value writes as text.
    void ApplyStorageHint(const std::wstring& value, const std::wstring& propertyName);
    // The end of the current category's element: the lookups that waited
    // for its hint elements are made.
    void FinishCategoryHints();
    // The hint a storageHint attribute's text describes (the text form), or
    // none; a copy of the one read from that text before.
    kvoc::XmlPtr<kvoc::XmlElement> TextFormHint(const std::wstring& text);
    // The text of a Notes element goes to each Notes element open.
    void AddNotesText(std::string_view text);
    void FinishNotes();
    // A storageHint that gives the property no hint: what the category's
    // hint elements serve instead, with a note at them.
    void ReportLostHint(const std::wstring& value, const std::wstring& property);
    HRESULT CheckLanguage();
    OcPropertyOverride* TargetOverride() const;
    void ApplySetting(kvoc::SchemaKeyword keyword, const std::wstring& value);
    bool ReadYesNo(std::wstring_view attribute, const std::wstring& value, bool& flag);
    // The same for an attribute named in UTF-8.
    bool ReadYesNo(std::string_view attribute, const std::wstring& value, bool& flag);

    // Diagnostics: a problem at the element being read (line of node, class,
    // category and property current) or without a place.
    bool Diagnosing() const { return diagnostics_ != nullptr; }
    void Report(kvoc::SchemaProblem problem, std::wstring message, bool error = false);
    // An element refused for want of an owner: reported once, its
    // attributes then silently without target.
    void Ignore(std::wstring message);
    void ReportAt(kvoc::SourcePlace place, kvoc::SchemaProblem problem, std::wstring message,
                  bool error = false);
    // With diagnostics: the place of each element start in the text, found
    // before the events are read (so that the text can go first).
    void FindColumns(const kvoc::XmlEventLog& events);
    // Sets the current place to the element's: line and column from the
    // text while the events and the text agree, the parser's line otherwise.
    void PlaceElement(long line);
    // A diagnostic at place with the current class and category.
    kvoc::SchemaDiagnostic AtPlace(kvoc::SourcePlace place, kvoc::SchemaProblem problem,
                                   std::wstring message, bool error) const;
    void ReportFull(kvoc::SchemaDiagnostic diagnostic);
    void ReportDroppedAppliesTo(const std::wstring& written, const std::wstring& kept);
    // The current class's name, as kept (cut), equals an earlier class's
    // ignoring case: a warning at this class and a note at the first.
    void ReportRepeatedClassName(bool cut);
    // A property named like an earlier one of the same category (exactly
    // or ignoring case): a warning here and a note at the first.
    void ReportRepeatedProperty(const OCClassDef& cls, const OcCategory& category,
                                const OcBaseProperty& property, const OcBaseProperty& earlier);
    // The refusal of a setting on a property's root while it is read.
    std::wstring RefusalText(kvoc::SchemaKeyword keyword, const std::wstring& value,
                             int error) const;
    void ReportNote(kvoc::SourcePlace place, kvoc::SchemaProblem problem, std::wstring message,
                    const std::wstring& className, const std::wstring& categoryName = {},
                    const std::wstring& propertyName = {});
    kvoc::SourcePlace PlaceOf(const OCClassDef* cls) const;
    kvoc::SourcePlace PlaceOf(const OcPropertyOverride* node) const;
    std::wstring ClassName() const;
    std::wstring CategoryName() const;
    std::wstring PropertyName() const;

    std::int32_t parseErrorLine_ = 0;
    std::int32_t parseErrorColumn_ = 0;
    std::int32_t parseErrorCode_ = 0;
    kvoc::XmlPtr<kvoc::XmlDocument> document_;
    int currentElementKind_ = 1;
    OcClassProject* schema_ = nullptr;
    OCClassDef* currentClass_ = nullptr;
    OcCategory* currentCategory_ = nullptr;
    OcBaseProperty* currentProperty_ = nullptr;
    std::unique_ptr<XMLFileEnum> currentEnum_;
    XMLFileEnumerator* currentEnumerator_ = nullptr;
    OcPropertyOverride* currentOverride_ = nullptr;
    XMLStorageHintCollection* currentHints_ = nullptr;

    // The file's Enum ids, mapped to the ids of the stored enumerations they
    // equal (an Enum equal to an earlier one under another id is stored
    // once; properties naming either id get it).
    std::map<std::int32_t, std::int32_t> enumIds_;
    // The koc:StorageHints elements of the current category already read;
    // the references keep each node's one handle, so handles compare.
    std::vector<kvoc::XmlPtr<kvoc::XmlNode>> readHintElements_;
    // The current category's lookups of hint elements wait for its
    // element's end (or, once it ended, find every hint element in it).
    bool hintsSearched_ = false;
    // The element of the current category has not ended.
    bool categoryElementOpen_ = false;
    // The element being read was refused for want of an owner (and said
    // so): its attributes are not reported again.
    bool elementIgnored_ = false;
    kvoc::SchemaDiagnostics* diagnostics_ = nullptr;
    std::wstring path_;
    kvoc::SourcePlace currentPlace_;
    // What the element being read is inside, by the file's nesting (the
    // current objects above outlive their elements): the names diagnostics
    // carry.
    struct ReadContext {
        const OCClassDef* cls = nullptr;
        const OcCategory* category = nullptr;
        const OcBaseProperty* property = nullptr;
        const OcPropertyOverride* override = nullptr;
    };
    ReadContext context_;
    // A storageHint attribute waiting for its category's hint elements: the
    // property, its name then, and where it was read.
    struct PendingHint {
        OcBaseProperty* property;
        std::wstring propertyName;
        std::wstring value;
        kvoc::SourcePlace place;
        ReadContext context;
    };
    std::vector<PendingHint> pendingHints_;
    std::unordered_map<std::wstring, kvoc::XmlPtr<kvoc::XmlElement>> textFormHints_;
    // The text of each Notes element open, and the order of its start; the
    // order of the one whose text the notes hold.
    struct NotesText {
        std::string text;
        std::size_t order;
    };
    std::vector<NotesText> openNotes_;
    std::size_t notesOrder_ = 0;
    std::size_t notesOrderSet_ = 0;
    // With diagnostics: the file's text while its start tags are found,
    // and where each element start's tag is (no column from the first
    // element the text and the events disagree on).
    std::string sourceText_;
    std::deque<kvoc::SourcePlace> tagPlaces_;
    std::size_t nextTagPlace_ = 0;

    // With diagnostics only: where each class and override was read, and
    // the default and range texts as written: the texts can be judged only
    // once the overrides are linked to their properties (ReportAfterLinking).
    // The class and category names a record was read under are kept once
    // per category element, in scopes_.
    struct ReadScope {
        std::wstring className;
        std::wstring categoryName;
    };
    struct TextCheck {
        OcPropertyOverride* node;
        kvoc::SourcePlace place;
        std::uint32_t scope;
        std::uint32_t text; // in checkTexts_
        bool range;
        // Said already (by the refusal that it caused).
        bool reported = false;
    };
    // The texts of the checks, each distinct text once (a file repeats a
    // few over many properties), and their indexes by text.
    std::deque<std::wstring> checkTexts_;
    std::unordered_map<std::wstring_view, std::uint32_t> checkTextIndexes_;
    std::uint32_t CheckTextIndex(const std::wstring& text);
    // The texts a Property element's own settings wrote (and whether a
    // range), judged once its attributes are read: the first count.
    std::vector<std::pair<std::wstring, bool>> rootChecks_;
    std::size_t rootCheckCount_ = 0;
    void JudgeRootTexts();
    // Why the property's type cannot read the text (a default, or a range),
    // or null when it can; own holds an answer that is not kept.
    const std::optional<std::wstring>* JudgeText(const OcBaseProperty& property,
                                                 const std::wstring& text, bool range,
                                                 std::optional<std::wstring>& own);
    // A text judged for a kind of setting and a type as written (the type
    // name's case shows in the judgement). A kept key views the judged
    // property's type name, which outlives the reader's use of it, and the
    // text among checkTexts_.
    struct JudgedText {
        std::wstring_view typeName;
        std::wstring_view text;
        bool range;
        // An enumeration's id and size (0 and -1 for other types).
        std::int32_t enumerationId;
        int enumerationSize;
        friend bool operator==(const JudgedText&, const JudgedText&) = default;
        struct Hash {
            std::size_t operator()(const JudgedText& key) const {
                const std::hash<std::wstring_view> hash;
                return hash(key.typeName) ^ (hash(key.text) * 0x9E3779B97F4A7C15u) ^
                       std::size_t{key.range} ^ (static_cast<std::size_t>(key.enumerationId) << 1) ^
                       (static_cast<std::size_t>(key.enumerationSize) << 33);
            }
        };
    };
    // The answer for a judged text, with the enumeration it was judged for
    // (an empty one for other types).
    struct Judgement {
        OcEnumType enumeration;
        std::optional<std::wstring> problem;
    };
    std::unordered_map<JudgedText, std::vector<Judgement>, JudgedText::Hash> judged_;
    struct OverridePlace {
        std::size_t scope;
        std::wstring name;
        kvoc::SourcePlace place;
        OcPropertyOverride* node;
    };
    // The index in scopes_ of the names current now.
    std::size_t CurrentScope();
    // The place of the first override read under each class, category and
    // name (ignoring case), by OverrideKey.
    std::unordered_map<std::wstring, const OverridePlace*> OverridePlaces() const;
    // The facts of a link refusal, with notes at the places they come from;
    // marks the text checks it reports for.
    void ReportRefusedLink(kvoc::SchemaDiagnostic diagnostic, const OcLinkProblem& problem,
                           const OverridePlace* record);
    void ReportClash(kvoc::SchemaDiagnostic diagnostic, const OcLinkProblem& problem,
                     const OCClassDef* cls);
    void ReportCycles(const OcClassProject& project);
    // Properties declared twice in a category of one class, or again by a
    // subclass in a category of the same name.
    void ReportRepeatedProperties(const OcClassProject& project);
    void ReportRedeclared(const OCClassDef& cls, const OcCategory& category,
                          const OcBaseProperty& property, const OcBaseProperty& earlier);
    TextCheck* FindTextCheck(const OcPropertyOverride* node, bool range);
    std::vector<ReadScope> scopes_;
    // Deques: a record for each setting or element grows without copies
    // and without twice the room.
    std::deque<TextCheck> textChecks_;
    // The first text check of each node and kind, by (node, range).
    std::map<std::pair<const OcPropertyOverride*, bool>, std::size_t> textCheckIndex_;
    std::vector<OverridePlace> overridePlaces_;
    std::map<const OCClassDef*, kvoc::SourcePlace> classPlaces_;
    // Where each Property (by its root) and Override element was read, in
    // file order, and indexed by node once a note needs one.
    std::deque<std::pair<const OcPropertyOverride*, kvoc::SourcePlace>> nodePlaces_;
    mutable std::unordered_map<const OcPropertyOverride*, kvoc::SourcePlace> nodePlaceIndex_;
    // The first class of each folded class name.
    std::unordered_map<std::wstring, const OCClassDef*> classNames_;

public:
    // With diagnostics, after the project resolved and linked what Load
    // read: reports superclass names that match no class, or only ignoring
    // case (with the nearest class name), each superclass cycle once, the
    // properties a subclass declares again, the project's link problems at
    // the lines of their overrides with the facts of each refusal and a
    // note where an ancestor sets what refused it, and default and range
    // texts that the linked property's type cannot read (unless a refusal
    // said so already). Call it before the project changes; nothing
    // without a sink.
    void ReportAfterResolving(const OcClassProject& project);
    void ReportAfterLinking(const OcClassProject& project);
};
