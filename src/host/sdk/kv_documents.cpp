#include "host/sdk/kv_documents.h"

#include "host/sdk/host_services.h"

#include <memory>

KvDbObject::~KvDbObject() = default;
KvDbSymbolTableIterator::~KvDbSymbolTableIterator() = default;
KvDbDatabase::~KvDbDatabase() = default;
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

namespace {

// The name of the first record of an open dimension-style table; empty when
// there is none or an open fails.
std::wstring FirstRecordName(const KvDbDimStyleTable& table) {
    KvDbSymbolTableIterator* raw = nullptr;
    if (table.newIterator(raw, true, true) != Korv::eOk || raw == nullptr)
        return {};
    const std::unique_ptr<KvDbSymbolTableIterator> iterator(raw);
    KvDbObjectId id;
    if (iterator->done() || iterator->getRecordId(id) != Korv::eOk)
        return {};
    KvDbSymbolTableRecord* record = nullptr;
    if (kvdbOpenObject(record, id, Kv::kForRead) != Korv::eOk || record == nullptr)
        return {};
    std::wstring name;
    if (record->getName(name) != Korv::eOk)
        name.clear();
    record->close();
    return name;
}

} // namespace

std::wstring kvoc::FirstDimensionStyleName() {
    KvDbDatabase* database = CurrentDatabase();
    KvDbDimStyleTable* table = nullptr;
    if (database == nullptr || database->getSymbolTable(table, Kv::kForRead) != Korv::eOk ||
        table == nullptr)
        return {};
    std::wstring name = FirstRecordName(*table);
    table->close();
    return name;
}
