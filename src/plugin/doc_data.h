// One record per open drawing document: the document's class project (its
// schema), loaded on first demand from the schema file the drawing names,
// shared with every other record whose drawing finds the same file, saved
// back to the file it came from, and the listeners told before and after
// each load and save (a "before" listener may veto).
//
// Ownership: the document list (doc_list.h) makes and destroys records and
// owns the projects they hold; a project is destroyed when the last record
// lets go of it. Records only refer to their document and to their
// listeners (the caller keeps each listener alive while it is added).
//
// Statuses are host statuses (Korv::ErrorStatus): 0 success, 1 (SaveAs),
// 3 (no project), 53 (loading or saving failed), 325 (vetoed by a
// listener), or a status of the schema file lookup passed on. Main thread
// only.
#pragma once

#include "platform/export.h"

#include <string>
#include <vector>

class KvApDocument;
class OcClassProject;
class OcDocDataListener;

namespace kvoc {
class OcDocList;
}

class KVOC_API OcDocData {
public:
    enum EOperation {
        BeforeLoad = 0,
        Loaded = 1,
        LoadFailed = 2,
        BeforeSave = 3,
        Saved = 4,
        SaveFailed = 5,
    };

    OcDocData(const OcDocData&) = delete;
    OcDocData& operator=(const OcDocData&) = delete;

    KvApDocument* document() const { return document_; }
    OcDocData* next() const { return next_; }
    void setNext(OcDocData* next) { next_ = next; }

    // The document's project, loading it first when the record has none; none
    // when loading fails. A record that is loading answers the project it has
    // (none before its first load) without loading again. A load that
    // getConventions started and that failed is not tried again here until
    // the record is told to (Load, Unload, replaceConventions or a new schema
    // file name).
    OcClassProject* getConventions();
    // The project held now, without loading; none when there is none.
    OcClassProject* conventions() const { return conventions_; }
    // Whether a project is attached.
    bool IsLoaded() const { return loaded_; }
    // The schema file the record's project was loaded from (or last saved
    // to); empty when it has none.
    const std::wstring& SourcePath() const { return source_; }

    // Puts project in place of the record's: a record without project takes
    // it (0); none answers 3; the project it has answers 0; otherwise every
    // record holding the record's project switches to the given one, which
    // the list owns from then on, and the former project is destroyed (0).
    int replaceConventions(OcClassProject* project);
    // Reads the schema file the drawing finds into a new project. The lookup's
    // status is answered at once, without notifications; a BeforeLoad veto
    // answers 325 after LoadFailed; a failed read answers 53 after LoadFailed
    // and leaves every record as it was. On success this record, every record
    // that held its former project and every record whose drawing finds the
    // same file take the new project (or the project another record already
    // loaded from that file), projects no record holds any more are destroyed,
    // Loaded is sent and the answer is 0. A Load started while this record is
    // loading answers 53 and does nothing.
    int Load();
    // Lets go of the project (destroyed unless another record holds it); the
    // next getConventions loads again; 0.
    int Unload();
    // Writes the project to the file it was loaded from (found by the lookup
    // when it has none). 3 without a project (no notification); the lookup's
    // status; 325 after SaveFailed on a veto; 53 after SaveFailed when writing
    // fails; 0 after Saved.
    int Save();
    // Does nothing; 1.
    int SaveAs(const std::wstring& path);

    // With configured, the schema file name the drawing stores; otherwise the
    // path of the file found for it. The status of that lookup.
    int GetSchemaFilename(std::wstring& name, bool configured) const;
    // kvocSetSchemaFilename on the document's database.
    int SetSchemaFilename(const std::wstring& name);

    // Appends a listener unless it is listed; null is ignored.
    void AddListener(OcDocDataListener* listener);
    // Removes its first occurrence; one not listed is ignored.
    void RemoveListener(OcDocDataListener* listener);

private:
    friend class kvoc::OcDocList;

    OcDocData(kvoc::OcDocList& list, KvApDocument* document, OcDocData* next);
    virtual ~OcDocData();

    // Notify on every listener listed when the walk starts and still listed
    // when its turn comes; true when every one answered true.
    bool FireNotification(EOperation operation, const std::wstring& path);
    // The project another record loaded from the file at path (not
    // project); null when none has.
    OcClassProject* SharedProjectFor(const std::wstring& path, const OcClassProject* project) const;
    // Holds project, loaded from source (empty when unknown).
    void Attach(OcClassProject* project, std::wstring source);
    // Lets go of the project: destroyed unless another record holds it.
    void LetGo();

    KvApDocument* document_;
    OcClassProject* conventions_ = nullptr;
    bool loaded_ = false;
    OcDocData* next_;
    std::vector<OcDocDataListener*> listeners_;
    kvoc::OcDocList& list_;
    std::wstring source_;
    bool loading_ = false;
    bool loadFailed_ = false;
};

// Told of a record's loads and saves; implemented by callers.
class KVOC_API OcDocDataListener {
public:
    // operation happened (or is about to) on the schema file at path. For
    // BeforeLoad and BeforeSave, false vetoes; other answers are ignored.
    virtual bool Notify(OcDocData::EOperation operation, const std::wstring& path) = 0;
    virtual ~OcDocDataListener();
};
