// The host's documents and drawing databases, as far as the library reads
// them: the document manager with its current and active documents, a
// document iterator and reactors; a document's database with its current
// entity colour and its dimension-style table; opening database objects by
// id and closing them again; entities, block references and the
// block-definition records they insert. Every database object is a run-time
// object (kv_classes.h) whose isA() the host answers.
//
// The classes here are interfaces that the host implements: the host owns
// every document, database and database object, and an object opened with
// kvdbOpenObject stays valid until its close(). Iterators made by the host
// (newKvApDocumentIterator, newIterator) are the caller's to delete.
// kvDocManagerPtr and kvdbOpenObject forward to the installed host services
// (host_services.h).
#pragma once

#include "host/sdk/kv_classes.h"
#include "host/sdk/kv_color.h"
#include "host/sdk/kv_status.h"
#include "platform/export.h"

#include <compare>
#include <cstdint>
#include <string>
#include <utility>

namespace Kv {

enum OpenMode : int {
    kForRead = 0,
    kForWrite = 1,
    kForNotify = 2,
};

} // namespace Kv

// The id of a database object: a number unique in the process, 0 for none.
class KvDbObjectId {
public:
    constexpr KvDbObjectId() = default;
    constexpr explicit KvDbObjectId(std::uint64_t handle) : handle_(handle) {}

    constexpr bool isNull() const { return handle_ == 0; }
    constexpr std::uint64_t handle() const { return handle_; }
    // The id as the 64-bit value that automation interfaces carry.
    constexpr std::int64_t asOldId() const { return static_cast<std::int64_t>(handle_); }

    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted comparison
    friend constexpr auto operator<=>(KvDbObjectId a, KvDbObjectId b) = default;

    static const KvDbObjectId kNull;

private:
    std::uint64_t handle_ = 0;
};

inline constexpr KvDbObjectId KvDbObjectId::kNull{};

class KvDbDatabase;
class KvDbUndoController;

// An object of a drawing database, opened by kvdbOpenObject.
class KVOC_API KvDbObject : public KvRxObject {
public:
    ~KvDbObject() override;

    virtual KvDbObjectId objectId() const = 0;
    virtual KvDbDatabase* database() const = 0;
    virtual bool isErased() const = 0;
    // Ends one open; the object pointer must not be used after it.
    // eOk, or eInvalidInput when the object is not open.
    virtual Korv::ErrorStatus close() = 0;
};

class KVOC_API KvDbSymbolTableRecord : public KvDbObject {
public:
    // The record's name; eOk always for a record that is open.
    virtual Korv::ErrorStatus getName(std::wstring& name) const = 0;
};

class KVOC_API KvDbDimStyleTableRecord : public KvDbSymbolTableRecord {};

// A block-definition record of the block table.
class KVOC_API KvDbBlockTableRecord : public KvDbSymbolTableRecord {};

// A drawing object of a model or block space.
class KVOC_API KvDbEntity : public KvDbObject {};

// An insertion of a block definition.
class KVOC_API KvDbBlockReference : public KvDbEntity {
public:
    // The id of the block-definition record the reference inserts; null
    // when it inserts none.
    virtual KvDbObjectId blockTableRecord() const = 0;
};

// Walks the records of a symbol table, in the table's order.
class KVOC_API KvDbSymbolTableIterator {
public:
    virtual ~KvDbSymbolTableIterator();

    // Back to the first (or past the last) record.
    virtual void start(bool atBeginning = true, bool skipErased = true) = 0;
    virtual bool done() const = 0;
    virtual void step(bool forward = true, bool skipErased = true) = 0;
    // The id of the record at the iterator; eInvalidInput when done().
    virtual Korv::ErrorStatus getRecordId(KvDbObjectId& id) const = 0;
};

class KVOC_API KvDbSymbolTable : public KvDbObject {
public:
    // A new iterator positioned as start() says; the caller deletes it.
    // eOk, or a failure with iterator null.
    virtual Korv::ErrorStatus newIterator(KvDbSymbolTableIterator*& iterator,
                                          bool atBeginning = true,
                                          bool skipErased = true) const = 0;
    // Whether the table holds a record of that name (the host's name
    // comparison), and its id; eKeyNotFound otherwise.
    virtual Korv::ErrorStatus getAt(const wchar_t* name, KvDbObjectId& id) const = 0;
};

class KVOC_API KvDbDimStyleTable : public KvDbSymbolTable {};

class KVOC_API KvDbDatabase {
public:
    virtual ~KvDbDatabase();

    // The current entity colour (what new objects are drawn with).
    virtual KvCmColor cecolor() const = 0;
    // Opens the database's dimension-style table; the caller closes it.
    // eOk, or a failure with table null.
    virtual Korv::ErrorStatus getSymbolTable(KvDbDimStyleTable*& table, Kv::OpenMode mode) = 0;
    // Overloads for further tables follow the same pattern.
    // The database's undo recording (the database keeps it); null by
    // default.
    virtual KvDbUndoController* undoController() const;

    // The run-time class "KvDbDatabase" of the class dictionary, on which
    // the host registers its database-wide protocol extensions; null when
    // the host has none.
    static KvRxClass* desc();
};

class KVOC_API KvApDocument {
public:
    virtual ~KvApDocument();

    // The document's drawing database; null while it has none.
    virtual KvDbDatabase* database() const = 0;
    // The drawing's file path; empty for a drawing not yet saved.
    virtual std::wstring fileName() const = 0;
};

// Walks the open documents in the order the host opened them.
class KVOC_API KvApDocumentIterator {
public:
    virtual ~KvApDocumentIterator();

    virtual bool done() const = 0;
    virtual void step() = 0;
    // The document at the iterator; null when done().
    virtual KvApDocument* document() const = 0;
};

// Told of document events; the host calls it on its main thread. Each
// notification does nothing by default.
class KVOC_API KvApDocManagerReactor {
public:
    virtual ~KvApDocManagerReactor();

    virtual void documentCreated(KvApDocument* document);
    virtual void documentToBeDestroyed(KvApDocument* document);
    virtual void documentActivated(KvApDocument* document);
};

class KVOC_API KvApDocManager {
public:
    virtual ~KvApDocManager();

    // The document that commands work on; null when none is open.
    virtual KvApDocument* curDocument() const = 0;
    // The document whose window is active; null when none is open.
    virtual KvApDocument* mdiActiveDocument() const = 0;
    virtual int documentCount() const = 0;
    // A new iterator at the first document; the caller deletes it.
    virtual KvApDocumentIterator* newKvApDocumentIterator() = 0;
    // Reactors are the caller's; the manager only refers to them. Adding a
    // reactor twice, or removing one that was not added, does nothing.
    virtual void addReactor(KvApDocManagerReactor* reactor) = 0;
    virtual void removeReactor(KvApDocManagerReactor* reactor) = 0;
};

// The host's document manager; null when the host has none.
KVOC_API KvApDocManager* kvDocManagerPtr();

// Opens the object of id in mode. eOk with object set; otherwise object is
// null and the status says why (eNullObjectId, eInvalidObjectId, eWasErased
// for an erased object unless openErased, eWasOpenForWrite when it is open
// for write). The object is the host's; end the open with its close().
KVOC_API Korv::ErrorStatus kvdbOpenObject(KvDbObject*& object, KvDbObjectId id, Kv::OpenMode mode,
                                          bool openErased = false);

// Opens an object of a given class: as above, and eNotThatKindOfClass (with
// nothing left open) when the object is not a T.
template <class T>
Korv::ErrorStatus kvdbOpenObject(T*& object, KvDbObjectId id, Kv::OpenMode mode,
                                 bool openErased = false) {
    object = nullptr;
    KvDbObject* opened = nullptr;
    const Korv::ErrorStatus status = kvdbOpenObject(opened, id, mode, openErased);
    if (status != Korv::eOk)
        return status;
    object = dynamic_cast<T*>(opened);
    if (object != nullptr)
        return Korv::eOk;
    opened->close();
    return Korv::eNotThatKindOfClass;
}

namespace kvoc {

// An opened database object that is closed when the holder goes away or is
// reset. Move-only; empty when it holds none. open() ends any open it holds,
// then opens id as a T with the kvdbOpenObject above and answers its status.
template <class T> class OpenedObject {
public:
    OpenedObject() = default;
    // Takes over one open of object, which may be null.
    explicit OpenedObject(T* object) : object_(object) {}
    ~OpenedObject() { reset(); }

    OpenedObject(OpenedObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    OpenedObject& operator=(OpenedObject&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    OpenedObject(const OpenedObject&) = delete;
    OpenedObject& operator=(const OpenedObject&) = delete;

    Korv::ErrorStatus open(KvDbObjectId id, Kv::OpenMode mode, bool openErased = false) {
        reset();
        return kvdbOpenObject(object_, id, mode, openErased);
    }
    // Fills the holder through a function that opens an object into a T*&,
    // such as KvDbDatabase::getSymbolTable; answers that function's status.
    template <class Opener> Korv::ErrorStatus openWith(Opener&& opener) {
        reset();
        return opener(object_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Closes what is held and takes object instead.
    void reset(T* object = nullptr) {
        if (T* old = std::exchange(object_, object))
            old->close();
    }

private:
    T* object_ = nullptr;
};

// The current drawing's database; null when the host has no document
// manager, no current document, or the document no database.
KVOC_API KvDbDatabase* CurrentDatabase();

// The name of the block definition that an open block reference inserts:
// its record is opened for read and closed again. False (name untouched)
// when the record cannot be opened or is no block-definition record.
KVOC_API bool BlockNameOf(const KvDbBlockReference& reference, std::wstring& name);

// The name of the first dimension style of the current drawing (erased
// records skipped); empty when there is no drawing, no table, no record, or
// an open fails. Every open is closed again and the iterator deleted.
KVOC_API std::wstring FirstDimensionStyleName();

} // namespace kvoc
