/*
 * Forwards document and object access to the installed host services and builds small read-only
 * lookups on top. A lookup goes from the document manager through the current document to its
 * database, then through a table or record id to a name, and gives up with an empty result or
 * false at the first step that fails. Opened objects sit in OpenedObject holders, so an early
 * return still closes them.
 */
#include "host/sdk/kv_documents.h"

#include "host/sdk/host_services.h"

#include <memory>

KvDbObject::~KvDbObject() = default;
KvDbSymbolTableIterator::~KvDbSymbolTableIterator() = default;
KvDbDatabase::~KvDbDatabase() = default;

KvDbUndoController* KvDbDatabase::undoController() const {
    return nullptr;
}

KvRxClass* KvDbDatabase::desc() {
    return kvoc::FindRuntimeClass(L"KvDbDatabase");
}
KvApDocument::~KvApDocument() = default;
KvApDocumentIterator::~KvApDocumentIterator() = default;
KvApDocManagerReactor::~KvApDocManagerReactor() = default;
KvApDocManager::~KvApDocManager() = default;

void KvApDocManagerReactor::documentCreated(KvApDocument*) {}
void KvApDocManagerReactor::documentToBeDestroyed(KvApDocument*) {}
void KvApDocManagerReactor::documentActivated(KvApDocument*) {}

KvApDocManager* kvDocManagerPtr() {
    return kvoc::InstalledHostServices().DocumentManager();
}

Korv::ErrorStatus kvdbOpenObject(KvDbObject*& object, KvDbObjectId id, Kv::OpenMode mode,
                                 bool openErased) {
    object = nullptr;
    if (id.isNull())
        return Korv::eNullObjectId;
    // The host fills a local pointer, so whatever it leaves there on a failure never reaches the
    // caller, who sees null.
    KvDbObject* opened = nullptr;
    const Korv::ErrorStatus status =
        kvoc::InstalledHostServices().OpenObject(opened, id, mode, openErased);
    if (status == Korv::eOk)
        object = opened;
    return status;
}

KvDbDatabase* kvoc::CurrentDatabase() {
    KvApDocManager* manager = kvDocManagerPtr();
    KvApDocument* document = manager != nullptr ? manager->curDocument() : nullptr;
    return document != nullptr ? document->database() : nullptr;
}

namespace kvoc {
namespace {

// The name of the first record of an open dimension-style table; empty when
// there is none or an open fails.
std::wstring FirstRecordName(const KvDbDimStyleTable& table) {
    KvDbSymbolTableIterator* raw = nullptr;
    if (table.newIterator(raw, true, true) != Korv::eOk || raw == nullptr)
        return {};
    // From here each return deletes the iterator, which belongs to the caller of newIterator.
    const std::unique_ptr<KvDbSymbolTableIterator> iterator(raw);
    KvDbObjectId id;
    // A table with no records, or only erased ones, is done at once and has no id to read.
    if (iterator->done() || iterator->getRecordId(id) != Korv::eOk)
        return {};
    OpenedObject<KvDbSymbolTableRecord> record;
    if (record.open(id, Kv::kForRead) != Korv::eOk || !record)
        return {};
    std::wstring name;
    // A failed read may have left text behind; clearing it keeps the empty result for failures.
    if (record->getName(name) != Korv::eOk)
        name.clear();
    return name;
}

} // namespace
} // namespace kvoc

std::wstring kvoc::FirstDimensionStyleName() {
    KvDbDatabase* database = CurrentDatabase();
    if (database == nullptr)
        return {};
    OpenedObject<KvDbDimStyleTable> table;
    // The lambda's parameter type makes this the dimension-style overload of getSymbolTable.
    if (table.openWith([&](KvDbDimStyleTable*& opened) {
            return database->getSymbolTable(opened, Kv::kForRead);
        }) != Korv::eOk ||
        !table)
        return {};
    // The table stays open while its first record is read and closes when the holder goes out of
    // scope.
    return FirstRecordName(*table);
}

bool kvoc::BlockNameOf(const KvDbBlockReference& reference, std::wstring& name) {
    OpenedObject<KvDbBlockTableRecord> record;
    // A null id fails here with eNullObjectId, and a record of another class is closed again by
    // the typed open.
    if (record.open(reference.blockTableRecord(), Kv::kForRead) != Korv::eOk || !record)
        return false;
    std::wstring recordName;
    if (record->getName(recordName) != Korv::eOk)
        return false;
    name = std::move(recordName);
    return true;
}
