#include "host/sdk/kv_documents.h"

#include "host/sdk/host_services.h"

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
