// One record per open drawing document: the document's class project (its
// schema), loaded on first demand from the schema file the drawing names,
// shared with every other record whose drawing names the same file, saved
// back to the file it came from, and the listeners told before and after
// each load and save (a "before" listener may veto).
//
// Two records name the same file when the files they stand for are the same
// file (kvoc::SameSchemaFile); a record stands for the file its project came
// from, or else for the file its drawing finds. When either has no such file,
// they name the same file when the file names their drawings store are equal
// ignoring case. Names equal ignoring case that find two different files are
// two projects, each saved to its own file.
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
    // Reads the schema file the drawing finds into a new project, or shares
    // the project another record naming the same file holds. The lookup's
    // status is answered at once, without notifications; a BeforeLoad veto
    // answers 325 after LoadFailed; a failed read answers 53 after LoadFailed
    // and leaves every record as it was. On success every record loses the
    // record's former project, which is destroyed; this record and, of the
    // records left without a project, those naming the same file take the
    // new one; records holding another project keep it; Loaded is sent and
    // the answer is 0. A Load started while this record is loading answers 53
    // and does nothing.
    int Load();
    // Lets go of the project (destroyed unless another record holds it); the
    // next getConventions loads again; 0.
    int Unload();
    // Writes the project to the file it was loaded from (found by the lookup
    // when it has none). 3 without a project (no notification); the lookup's
    // status; 325 after SaveFailed on a veto; 53 after SaveFailed when writing
    // fails; 0 after Saved. A saved project's records naming this file that
    // had no source take this file as theirs.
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
    // The schema file a record names: the file name its drawing stores and
    // the file it stands for; each empty when there is none.
    struct NamedSchemaFile {
        std::wstring name;
        std::wstring path;
    };
    // The file name the drawing stores; empty when it cannot be read.
    std::wstring ConfiguredName() const;
    // The file this record names: its project's source, or else the file its
    // drawing finds.
    NamedSchemaFile NamedFile() const;
    // Whether a and b name the same schema file (see the top of this header).
    static bool SameNamedFile(const NamedSchemaFile& a, const NamedSchemaFile& b);
    // The project (not project) of the first other record naming file; null
    // when none has one.
    OcClassProject* SharedProjectFor(const NamedSchemaFile& file,
                                     const OcClassProject* project) const;
    // Holds project, loaded from source (empty when unknown).
    void Attach(OcClassProject* project, std::wstring source);
    // Holds no project any more; the project is left to the caller.
    void Release();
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
