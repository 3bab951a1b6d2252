// The document list: the records (doc_data.h) of every open document, newest
// first, the current record (the record of the host's current document, or
// none) and the document-manager reactor that follows the host's document
// events; with the library's functions that find a document's record and
// store a drawing's schema file name.
//
// Ownership: the list owns its records and the projects they hold; a project
// is destroyed once, when no record holds it any more or when the list is
// destroyed. The reactor refers to the list; whoever registers it with the
// host's document manager removes it before destroying the list. The
// library's list is the one the plug-in life cycle installs
// (SetDocumentList); the caller keeps it. Main thread only.
#pragma once

#include "host/sdk/kv_documents.h"
#include "platform/export.h"
#include "plugin/doc_data.h"

#include <string>

class KvDbDatabase;

namespace kvoc {

class KVOC_API OcDocList {
public:
    OcDocList();
    // Destroys every record, newest first, and every project they hold, once.
    ~OcDocList();
    OcDocList(const OcDocList&) = delete;
    OcDocList& operator=(const OcDocList&) = delete;

    OcDocData* head() const { return head_; }
    OcDocData* current() const { return current_; }

    // A new record for document at the head of the list. When another record
    // naming the same schema file (doc_data.h) holds a project, the new
    // record shares the first such. Null for a null document.
    OcDocData* AddRecord(KvApDocument* document);
    // Takes the document's record out (no current record when it was
    // current), lets go of its project and destroys it; false when the
    // document has none.
    bool RemoveRecord(const KvApDocument* document);
    // The current record becomes the record of the host's current document,
    // or none.
    void FollowCurrentDocument();
    // The current record when it belongs to document, else the first record
    // that does; null when none does.
    OcDocData* RecordOf(const KvApDocument* document) const;

    // Whether a record other than except holds project.
    bool IsHeld(const OcClassProject* project, const OcDocData* except = nullptr) const;
    // Destroys project unless a record holds it.
    void DestroyUnheld(OcClassProject* project);
    // Calls fn(record) on every record, newest first.
    template <class Fn> void ForEach(Fn fn) const {
        for (OcDocData* record = head_; record != nullptr; record = record->next())
            fn(*record);
    }

private:
    OcDocData* head_ = nullptr;
    OcDocData* current_ = nullptr;
};

// The library's document list; null until the life cycle makes one.
KVOC_API OcDocList* DocumentList();
// Installs (or, with null, forgets) the library's list; the caller keeps it.
KVOC_API void SetDocumentList(OcDocList* list);

// Whether two schema file paths name the same file: the same file on disk,
// or, when either is missing, the same normalised path.
KVOC_API bool SameSchemaFile(const std::wstring& a, const std::wstring& b);

// The record of document in the library's list: the current record when it
// belongs to document, else the document's first record; null without a
// list or a record.
KVOC_API OcDocData* GetDocData(const KvApDocument* document);
// Stores name as database's schema file name. 3 without a database; else the
// host's answer. When it is stored, every record of the database's drawing
// lets go of its project (a record sharing it keeps it), so the next request
// loads the newly named file; for the host's current drawing the host's
// schema-name notification component is then told the name.
KVOC_API int StoreSchemaFilename(KvDbDatabase* database, const std::wstring& name);

} // namespace kvoc

// Follows the host's document events into a document list: a created
// document gets a record, a document about to be destroyed loses its record,
// and every creation and activation makes the current document's record the
// current record.
class KVOC_API ObjClassImpDocReactor : public KvApDocManagerReactor {
public:
    explicit ObjClassImpDocReactor(kvoc::OcDocList& list) : list_(list) {}

    void documentCreated(KvApDocument* document) override;
    void documentToBeDestroyed(KvApDocument* document) override;
    void documentActivated(KvApDocument* document) override;

private:
    kvoc::OcDocList& list_;
};
