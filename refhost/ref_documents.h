// The reference host's documents and drawing databases.
//
// Every database object has an id from the host's ObjectRegistry, unique
// for the host's lifetime, and an open state: any number of reads, or one
// write. kvdbOpenObject refuses an erased object (unless asked for it), a
// write while the object is open, and a read while it is open for write;
// close() ends one open. Every object answers isA() with its class from the
// host's class dictionary (ref_classes.h). A database owns its
// dimension-style table and records, its block definitions and its
// entities; the document manager owns its documents, and a document its
// database.
#pragma once

#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_inspector_support.h"
#include "refhost/ref_classes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvoc::refhost {

// The open state of one object.
struct OpenState {
    int readers = 0;
    bool writer = false;
    bool erased = false;

    bool IsOpen() const { return readers > 0 || writer; }
    // eOk (and the open counted) or the reason the open is refused.
    Korv::ErrorStatus Open(Kv::OpenMode mode, bool openErased);
    Korv::ErrorStatus Close();
};

// The objects of a host by id, each with its open state.
class ObjectRegistry {
public:
    struct Entry {
        KvDbObject* object;
        OpenState* state;
    };

    KvDbObjectId Add(KvDbObject* object, OpenState& state);
    void Remove(KvDbObjectId id);
    // Null for an id that names no object (any more).
    const Entry* Find(KvDbObjectId id) const;

private:
    std::uint64_t lastHandle_ = 0;
    std::map<std::uint64_t, Entry> objects_;
};

class Database;

// A database object of a run-time class with its id and open state: the
// common part of the host's entities and block definitions.
template <class Base> class DbObject : public Base {
public:
    DbObject(KvDbDatabase& database, ObjectRegistry& registry, KvRxClass* cls)
        : database_(database), registry_(registry), class_(cls), id_(registry.Add(this, state_)) {}
    ~DbObject() override { registry_.Remove(id_); }

    KvDbObjectId objectId() const override { return id_; }
    KvDbDatabase* database() const override { return &database_; }
    bool isErased() const override { return state_.erased; }
    Korv::ErrorStatus close() override { return state_.Close(); }
    KvRxClass* isA() const override { return class_; }

    OpenState& State() { return state_; }
    const OpenState& State() const { return state_; }

private:
    KvDbDatabase& database_;
    ObjectRegistry& registry_;
    KvRxClass* class_;
    OpenState state_;
    KvDbObjectId id_;
};

// A drawing object that is no block reference.
class Entity final : public DbObject<KvDbEntity> {
public:
    using DbObject::DbObject;
};

// A block reference; its block id may name a record that is gone.
class BlockReference final : public DbObject<KvDbBlockReference> {
public:
    BlockReference(KvDbDatabase& database, ObjectRegistry& registry, KvRxClass* cls,
                   KvDbObjectId block)
        : DbObject(database, registry, cls), block_(block) {}

    KvDbObjectId blockTableRecord() const override { return block_; }

private:
    KvDbObjectId block_;
};

// A block definition.
class BlockRecord final : public DbObject<KvDbBlockTableRecord> {
public:
    BlockRecord(KvDbDatabase& database, ObjectRegistry& registry, KvRxClass* cls, std::wstring name)
        : DbObject(database, registry, cls), name_(std::move(name)) {}

    // eInvalidInput unless the record is open.
    Korv::ErrorStatus getName(std::wstring& name) const override;
    const std::wstring& Name() const { return name_; }

private:
    std::wstring name_;
};

// A dimension style.
class DimStyleRecord final : public KvDbDimStyleTableRecord {
public:
    DimStyleRecord(Database& database, std::wstring name);
    ~DimStyleRecord() override;

    KvDbObjectId objectId() const override { return id_; }
    KvDbDatabase* database() const override;
    bool isErased() const override { return state_.erased; }
    Korv::ErrorStatus close() override { return state_.Close(); }
    KvRxClass* isA() const override;
    Korv::ErrorStatus getName(std::wstring& name) const override;

    const std::wstring& Name() const { return name_; }
    OpenState& State() { return state_; }

private:
    Database& database_;
    std::wstring name_;
    OpenState state_;
    KvDbObjectId id_;
};

class DimStyleTable final : public KvDbDimStyleTable {
public:
    explicit DimStyleTable(Database& database);
    ~DimStyleTable() override;

    KvDbObjectId objectId() const override { return id_; }
    KvDbDatabase* database() const override;
    bool isErased() const override { return false; }
    Korv::ErrorStatus close() override { return state_.Close(); }
    KvRxClass* isA() const override;
    Korv::ErrorStatus newIterator(KvDbSymbolTableIterator*& iterator, bool atBeginning,
                                  bool skipErased) const override;
    Korv::ErrorStatus getAt(const wchar_t* name, KvDbObjectId& id) const override;

    OpenState& State() { return state_; }
    // Records in table order (erased ones included).
    const std::vector<std::unique_ptr<DimStyleRecord>>& Records() const { return records_; }
    std::vector<std::unique_ptr<DimStyleRecord>>& Records() { return records_; }

private:
    Database& database_;
    std::vector<std::unique_ptr<DimStyleRecord>> records_;
    OpenState state_;
    KvDbObjectId id_;
};

// A database's undo recording: each bracket is written to the log it is
// given ("undo begin", "undo end") and counted.
class UndoRecorder final : public KvDbUndoController {
public:
    void undoGroupBegin() override;
    void undoGroupEnd() override;

    void SetLog(std::vector<std::wstring>* log) { log_ = log; }
    // Begins not yet ended.
    int OpenGroups() const { return openGroups_; }
    int Begins() const { return begins_; }

private:
    std::vector<std::wstring>* log_ = nullptr;
    int openGroups_ = 0;
    int begins_ = 0;
};

// A fresh database: current colour by layer, the dimension style
// "Standard", the block definitions "Door" and "Window", no entities.
class Database final : public KvDbDatabase {
public:
    Database(ObjectRegistry& registry, const ClassDictionary& classes);
    ~Database() override;

    KvCmColor cecolor() const override { return currentColor_; }
    Korv::ErrorStatus getSymbolTable(KvDbDimStyleTable*& table, Kv::OpenMode mode) override;
    // The database's recorder; null while SetUndoAvailable(false).
    KvDbUndoController* undoController() const override;
    UndoRecorder& Undo() { return undo_; }
    void SetUndoAvailable(bool available) { undoAvailable_ = available; }

    void SetCurrentColor(const KvCmColor& color) { currentColor_ = color; }
    // Adds a dimension style at the end of the table and answers its id; a
    // name the table holds already (ignoring case) answers that record's id.
    KvDbObjectId AddDimStyle(std::wstring name);
    // Sets or clears the erased flag of a record; false when no record has
    // that name.
    bool EraseDimStyle(std::wstring_view name, bool erase = true);
    // Takes a record out of the table; false when no record has that name
    // or the record is open.
    bool RemoveDimStyle(std::wstring_view name);
    void RemoveAllDimStyles();
    // Names of the records that are not erased, in table order.
    std::vector<std::wstring> DimStyleNames() const;
    // Without the table getSymbolTable answers eKeyNotFound.
    void SetDimStyleTableAvailable(bool available) { tableAvailable_ = available; }
    // Objects of this database open now (a test checks that callers close
    // what they open).
    int OpenObjectCount() const;

    // ---- drawing objects ----------------------------------------------------
    // A new entity of the run-time class of that name: KvDbEntity or a class
    // derived from it (a block-reference class makes a reference that
    // inserts no block). Null id, nothing made, for any other name.
    KvDbObjectId AddEntity(std::wstring_view className);
    // A new block reference of className (KvDbBlockReference or a class
    // derived from it) that inserts the block definition named blockName
    // (ignoring case). Null id when there is no such definition or class.
    KvDbObjectId AddBlockReference(std::wstring_view blockName,
                                   std::wstring_view className = L"KvDbBlockReference");
    // Adds a block definition at the end of the block table and answers its
    // id; a name the table holds already (ignoring case) answers that
    // record's id.
    KvDbObjectId AddBlockDefinition(std::wstring name);
    // Names of the block definitions, in table order.
    std::vector<std::wstring> BlockNames() const;
    // Sets or clears the erased flag of an entity or block definition; false
    // when id names neither.
    bool EraseObject(KvDbObjectId id, bool erase = true);
    // Destroys an entity or block definition; false when id names neither or
    // the object is open. References to a removed definition keep its id,
    // which then opens nothing.
    bool RemoveObject(KvDbObjectId id);

    ObjectRegistry& Registry() { return registry_; }
    const ClassDictionary& Classes() const { return classes_; }

    // The schema file name the drawing stores (empty for a fresh database:
    // the drawing names none), as KvDbOcImpDefaultStorageUtil reads and
    // writes it.
    const std::wstring& SchemaFilename() const { return schemaFilename_; }
    void SetSchemaFilename(std::wstring name) { schemaFilename_ = std::move(name); }
    // When set, reading the stored name answers this status and gives no
    // text, eOk included (a host that says yes and hands nothing over);
    // none, the start, reads the name.
    void SetSchemaFilenameReadAnswer(std::optional<Korv::ErrorStatus> status) {
        schemaFilenameReadAnswer_ = status;
    }
    const std::optional<Korv::ErrorStatus>& SchemaFilenameReadAnswer() const {
        return schemaFilenameReadAnswer_;
    }

private:
    // The entity or block definition of id; null when it is neither.
    OpenState* DrawingObjectState(KvDbObjectId id);

    ObjectRegistry& registry_;
    const ClassDictionary& classes_;
    std::vector<std::unique_ptr<KvDbObject>> entities_;
    std::vector<std::unique_ptr<BlockRecord>> blocks_;
    KvCmColor currentColor_;
    std::unique_ptr<DimStyleTable> dimStyles_;
    bool tableAvailable_ = true;
    std::wstring schemaFilename_;
    std::optional<Korv::ErrorStatus> schemaFilenameReadAnswer_;
    mutable UndoRecorder undo_;
    bool undoAvailable_ = true;
};

class Document final : public KvApDocument {
public:
    Document(ObjectRegistry& registry, const ClassDictionary& classes, std::wstring fileName);
    ~Document() override;

    KvDbDatabase* database() const override;
    std::wstring fileName() const override { return fileName_; }

    Database& Db() { return *database_; }
    // A document whose database is not (yet) there answers null.
    void SetDatabaseAvailable(bool available) { databaseAvailable_ = available; }

private:
    std::wstring fileName_;
    std::unique_ptr<Database> database_;
    bool databaseAvailable_ = true;
};

class DocumentManager final : public KvApDocManager {
public:
    DocumentManager(ObjectRegistry& registry, const ClassDictionary& classes);
    ~DocumentManager() override;

    KvApDocument* curDocument() const override { return current_; }
    KvApDocument* mdiActiveDocument() const override { return active_; }
    int documentCount() const override { return static_cast<int>(documents_.size()); }
    KvApDocumentIterator* newKvApDocumentIterator() override;
    void addReactor(KvApDocManagerReactor* reactor) override;
    void removeReactor(KvApDocManagerReactor* reactor) override;

    Document& Open(std::wstring fileName);
    bool Close(KvApDocument* document);
    bool Activate(KvApDocument* document);
    void SetNone();
    Document* Current() const { return current_; }
    Document* Find(const KvApDocument* document) const;
    // The database of an open document, found by address only (a pointer
    // to a closed document's database is never followed); null otherwise.
    Database* FindDatabase(const KvDbDatabase* database) const;
    int ReactorCount() const { return static_cast<int>(reactors_.size()); }

private:
    // Calls fn on each reactor; reactors added or removed by a notification
    // take effect for the next one.
    template <class Fn> void Notify(Fn fn);

    ObjectRegistry& registry_;
    const ClassDictionary& classes_;
    std::vector<std::unique_ptr<Document>> documents_;
    std::vector<KvApDocManagerReactor*> reactors_;
    Document* current_ = nullptr;
    Document* active_ = nullptr;
};

} // namespace kvoc::refhost
