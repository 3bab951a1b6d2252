#include "plugin/doc_data.h"

#include "host/sdk/kv_documents.h"
#include "host/sdk/kv_status.h"
#include "platform/text.h"
#include "plugin/doc_list.h"
#include "schema/class_project.h"
#include "schemafile/schema_location.h"

#include <algorithm>
#include <memory>
#include <utility>

OcDocDataListener::~OcDocDataListener() = default;

namespace {

KvDbDatabase* DatabaseOf(const KvApDocument* document) {
    return document != nullptr ? document->database() : nullptr;
}

// Sets a flag for the lifetime of the guard.
class Flag {
public:
    explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
    ~Flag() { flag_ = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& flag_;
};

} // namespace

OcDocData::OcDocData(kvoc::OcDocList& list, KvApDocument* document, OcDocData* next)
    : document_(document), next_(next), list_(list) {}

OcDocData::~OcDocData() = default;

OcClassProject* OcDocData::getConventions() {
    if (!loaded_ && !loading_ && !loadFailed_ && Load() == Korv::eFilerError && !loaded_)
        loadFailed_ = true;
    return conventions_;
}

void OcDocData::Attach(OcClassProject* project, std::wstring source) {
    conventions_ = project;
    loaded_ = true;
    loadFailed_ = false;
    source_ = std::move(source);
}

int OcDocData::replaceConventions(OcClassProject* project) {
    if (project == nullptr)
        return Korv::eInvalidInput;
    if (conventions_ == nullptr) {
        Attach(project, {});
        return Korv::eOk;
    }
    if (project == conventions_)
        return Korv::eOk;
    OcClassProject* former = conventions_;
    list_.ForEach([&](OcDocData& record) {
        if (record.conventions_ == former)
            record.Attach(project, std::move(record.source_));
    });
    list_.DestroyUnheld(former);
    return Korv::eOk;
}

std::wstring OcDocData::ConfiguredName() const {
    std::wstring name;
    if (GetSchemaFilename(name, true) != Korv::eOk)
        name.clear();
    return name;
}

OcDocData::NamedSchemaFile OcDocData::NamedFile() const {
    NamedSchemaFile named{ConfiguredName(), source_};
    if (named.path.empty() && GetSchemaFilename(named.path, false) != Korv::eOk)
        named.path.clear();
    return named;
}

bool OcDocData::SameNamedFile(const NamedSchemaFile& a, const NamedSchemaFile& b) {
    if (!a.path.empty() && !b.path.empty())
        return kvoc::SameSchemaFile(a.path, b.path);
    return !a.name.empty() && kvoc::EqualsNoCase(a.name, b.name);
}

OcClassProject* OcDocData::SharedProjectFor(const NamedSchemaFile& file,
                                            const OcClassProject* project) const {
    OcClassProject* shared = nullptr;
    list_.ForEach([&](const OcDocData& record) {
        if (shared == nullptr && &record != this && record.conventions_ != nullptr &&
            record.conventions_ != project && SameNamedFile(record.NamedFile(), file))
            shared = record.conventions_;
    });
    return shared;
}

int OcDocData::Load() {
    if (loading_)
        return Korv::eFilerError;
    std::wstring path;
    const Korv::ErrorStatus found = kvoc::FindActualSchemaFile(DatabaseOf(document_), path);
    if (found != Korv::eOk)
        return found;
    const Flag loading(loading_);
    if (!FireNotification(BeforeLoad, path)) {
        FireNotification(LoadFailed, path);
        return Korv::eVetoed;
    }
    // The new project is read before any record lets go of its own, so a
    // failed read leaves every record (and its unsaved edits) as it was.
    const NamedSchemaFile named{ConfiguredName(), path};
    OcClassProject* target = SharedProjectFor(named, conventions_);
    std::unique_ptr<OcClassProject> read;
    if (target == nullptr) {
        read = std::make_unique<OcClassProject>();
        if (read->Load(path) == 0) {
            FireNotification(LoadFailed, path);
            return Korv::eFilerError;
        }
        target = read.release();
    }
    // Every record loses the former project; of those and of the records
    // without one, the ones naming this file take the new project. A record
    // holding any other project keeps it: it may be a project given to it,
    // with edits no reload asked to drop.
    OcClassProject* former = conventions_;
    list_.ForEach([&](OcDocData& record) {
        if (record.conventions_ != nullptr && record.conventions_ != former)
            return;
        if (&record == this || SameNamedFile(record.NamedFile(), named))
            record.Attach(target, path);
        else if (record.conventions_ != nullptr)
            record.Release();
    });
    list_.DestroyUnheld(former);
    FireNotification(Loaded, path);
    return Korv::eOk;
}

void OcDocData::Release() {
    conventions_ = nullptr;
    loaded_ = false;
    loadFailed_ = false;
    source_.clear();
}

void OcDocData::LetGo() {
    OcClassProject* former = conventions_;
    Release();
    list_.DestroyUnheld(former);
}

int OcDocData::Unload() {
    LetGo();
    return Korv::eOk;
}

int OcDocData::Save() {
    if (conventions_ == nullptr)
        return Korv::eInvalidInput;
    // The file the project came from, so that a file of the same name found
    // elsewhere later is never overwritten.
    std::wstring path = source_;
    if (path.empty()) {
        const Korv::ErrorStatus found = kvoc::FindActualSchemaFile(DatabaseOf(document_), path);
        if (found != Korv::eOk)
            return found;
    }
    if (!FireNotification(BeforeSave, path)) {
        FireNotification(SaveFailed, path);
        return Korv::eVetoed;
    }
    // A listener may have let go of the project.
    if (conventions_ == nullptr || conventions_->Save(path) == 0) {
        FireNotification(SaveFailed, path);
        return conventions_ == nullptr ? Korv::eInvalidInput : Korv::eFilerError;
    }
    // The records sharing the project that name this file learn where it is
    // now; one naming another file goes on saving to its own.
    OcClassProject* saved = conventions_;
    const NamedSchemaFile named{ConfiguredName(), path};
    list_.ForEach([&](OcDocData& record) {
        if (record.conventions_ == saved && record.source_.empty() &&
            (&record == this || SameNamedFile(record.NamedFile(), named)))
            record.source_ = path;
    });
    FireNotification(Saved, path);
    return Korv::eOk;
}

int OcDocData::SaveAs(const std::wstring&) {
    return Korv::eNotImplementedYet;
}

int OcDocData::GetSchemaFilename(std::wstring& name, bool configured) const {
    KvDbDatabase* database = DatabaseOf(document_);
    return configured ? kvoc::GetSchemaFilename(database, name, true)
                      : kvoc::FindActualSchemaFile(database, name);
}

int OcDocData::SetSchemaFilename(const std::wstring& name) {
    return kvoc::StoreSchemaFilename(DatabaseOf(document_), name);
}

void OcDocData::AddListener(OcDocDataListener* listener) {
    if (listener != nullptr &&
        std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void OcDocData::RemoveListener(OcDocDataListener* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end())
        listeners_.erase(found);
}

bool OcDocData::FireNotification(EOperation operation, const std::wstring& path) {
    // A listener may add or remove listeners (itself included) while it is
    // told: the walk follows the list as it was, skipping those removed.
    const std::vector<OcDocDataListener*> snapshot = listeners_;
    bool all = true;
    for (OcDocDataListener* listener : snapshot)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            all = listener->Notify(operation, path) && all;
    return all;
}
