#include "plugin/doc_list.h"

#include "host/sdk/kv_schema_storage.h"
#include "host/sdk/kv_services.h"
#include "host/sdk/kv_status.h"
#include "platform/com_object.h"
#include "platform/ole_handles.h"
#include "platform/text.h"
#include "schema/class_project.h"

#include <filesystem>
#include <system_error>

namespace kvoc {

namespace {

OcDocList*& Installed() {
    static OcDocList* list = nullptr;
    return list;
}

// The first record of document; null when none.
OcDocData* FirstRecordOf(const OcDocList& list, const KvApDocument* document) {
    for (OcDocData* record = list.head(); record != nullptr; record = record->next())
        if (record->document() == document)
            return record;
    return nullptr;
}

// Tells the host's schema-name notification component; failures and its
// answer are ignored.
void NotifySchemaName(const std::wstring& name) {
    KvISchemaNameNotify* raw = nullptr;
    if (FAILED(CoCreateInstance(CLSID_KvSchemaNameNotifier, nullptr, CLSCTX_INPROC_SERVER,
                                IID_KvISchemaNameNotify, reinterpret_cast<void**>(&raw))) ||
        raw == nullptr)
        return;
    const ComPtr<KvISchemaNameNotify> notifier = ComPtr<KvISchemaNameNotify>::Adopt(raw);
    const UniqueBstr text(NewBstr(name));
    if (text)
        notifier->SchemaNameChanged(text.get());
}

} // namespace

OcDocList::OcDocList() = default;

OcDocList::~OcDocList() {
    // Each record lets go once it is out of the list, so the last holder of
    // a project destroys it, and every project is destroyed once.
    while (OcDocData* record = head_) {
        head_ = record->next();
        record->LetGo();
        delete record;
    }
}

OcDocData* OcDocList::AddRecord(KvApDocument* document) {
    if (document == nullptr)
        return nullptr;
    head_ = new OcDocData(*this, document, head_);
    const OcDocData::NamedSchemaFile named = head_->NamedFile();
    if (OcClassProject* shared = head_->SharedProjectFor(named, nullptr))
        head_->Attach(shared, named.path);
    return head_;
}

bool OcDocList::RemoveRecord(const KvApDocument* document) {
    OcDocData** link = &head_;
    while (*link != nullptr && (*link)->document() != document)
        link = &(*link)->next_;
    OcDocData* record = *link;
    if (record == nullptr)
        return false;
    *link = record->next();
    if (current_ == record)
        current_ = nullptr;
    record->LetGo();
    delete record;
    return true;
}

void OcDocList::FollowCurrentDocument() {
    KvApDocManager* manager = kvDocManagerPtr();
    KvApDocument* document = manager != nullptr ? manager->curDocument() : nullptr;
    current_ = document != nullptr ? FirstRecordOf(*this, document) : nullptr;
}

OcDocData* OcDocList::RecordOf(const KvApDocument* document) const {
    if (current_ != nullptr && current_->document() == document)
        return current_;
    return FirstRecordOf(*this, document);
}

bool OcDocList::IsHeld(const OcClassProject* project, const OcDocData* except) const {
    for (const OcDocData* record = head_; record != nullptr; record = record->next())
        if (record != except && record->conventions_ == project)
            return true;
    return false;
}

void OcDocList::DestroyUnheld(OcClassProject* project) {
    if (project != nullptr && !IsHeld(project))
        delete project;
}

OcDocList* DocumentList() {
    return Installed();
}

void SetDocumentList(OcDocList* list) {
    Installed() = list;
}

bool SameSchemaFile(const std::wstring& a, const std::wstring& b) {
    const std::filesystem::path first(ToUtf8(a));
    const std::filesystem::path second(ToUtf8(b));
    std::error_code error;
    if (std::filesystem::equivalent(first, second, error))
        return true;
    return first.lexically_normal() == second.lexically_normal();
}

OcDocData* GetDocData(const KvApDocument* document) {
    const OcDocList* list = DocumentList();
    return list != nullptr && document != nullptr ? list->RecordOf(document) : nullptr;
}

int StoreSchemaFilename(KvDbDatabase* database, const std::wstring& name) {
    if (database == nullptr)
        return Korv::eInvalidInput;
    const Korv::ErrorStatus stored =
        KvDbOcImpDefaultStorageUtil::setSchemaFilename(database, name.c_str());
    if (stored != Korv::eOk)
        return stored;
    // Every record of the drawing lets go, current or not, so that no record
    // keeps a project that its next Save would write into the newly named
    // file.
    if (OcDocList* list = DocumentList())
        list->ForEach([database](OcDocData& record) {
            if (record.document()->database() == database)
                record.Unload();
        });
    if (database == CurrentDatabase())
        NotifySchemaName(name);
    return stored;
}

} // namespace kvoc

void ObjClassImpDocReactor::documentCreated(KvApDocument* document) {
    list_.AddRecord(document);
    list_.FollowCurrentDocument();
}

void ObjClassImpDocReactor::documentToBeDestroyed(KvApDocument* document) {
    list_.RemoveRecord(document);
}

void ObjClassImpDocReactor::documentActivated(KvApDocument*) {
    list_.FollowCurrentDocument();
}
