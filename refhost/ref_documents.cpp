/*
 * Keeps the host's documents and their drawing databases in memory, with objects found by id and
 * guarded by open counts. DocumentManager makes a Document, which makes a Database, which fills
 * itself with its starting records. Each database object enters itself and its OpenState in the
 * shared ObjectRegistry when constructed and takes itself out when destroyed, so the registry must
 * outlive the databases. Callers end each successful open with a close; removing a single object
 * is refused while it is open, but closing a document destroys its database whatever is open.
 * Reactors hear of document changes through Notify, inside the call that makes the change.
 */
#include "refhost/ref_documents.h"

#include "platform/text.h"

#include <algorithm>

namespace kvoc::refhost {

// ---- ObjectRegistry ----------------------------------------------------------

KvDbObjectId ObjectRegistry::Add(KvDbObject* object, OpenState& state) {
    // Handles start at 1 and are not reused after Remove, so an id kept longer than its object
    // finds nothing instead of a newer object.
    const KvDbObjectId id(++lastHandle_);
    // Only addresses are kept, so object and state must stay in place until Remove. Objects call
    // this from their constructors; nothing may be called on object here.
    objects_[id.handle()] = Entry{object, &state};
    return id;
}

void ObjectRegistry::Remove(KvDbObjectId id) {
    objects_.erase(id.handle());
}

const ObjectRegistry::Entry* ObjectRegistry::Find(KvDbObjectId id) const {
    const auto found = objects_.find(id.handle());
    return found != objects_.end() ? &found->second : nullptr;
}

// ---- OpenState ---------------------------------------------------------------

Korv::ErrorStatus OpenState::Open(Kv::OpenMode mode, bool openErased) {
    // The order decides the answer when several reasons hold: an erased object reports eWasErased
    // even while open for write. A refused open changes no count and needs no Close.
    if (erased && !openErased)
        return Korv::eWasErased;
    if (writer)
        return Korv::eWasOpenForWrite;
    if (mode == Kv::kForWrite) {
        if (readers > 0)
            return Korv::eWasOpenForRead;
        writer = true;
        return Korv::eOk;
    }
    ++readers;
    return Korv::eOk;
}

Korv::ErrorStatus OpenState::Close() {
    // Open never lets a writer and readers coexist, so a set writer is the one open to end. With
    // two readers, two calls succeed and a third answers eInvalidInput.
    if (writer) {
        writer = false;
        return Korv::eOk;
    }
    if (readers == 0)
        return Korv::eInvalidInput;
    --readers;
    return Korv::eOk;
}

// ---- dimension styles ----------------------------------------------------------

DimStyleRecord::DimStyleRecord(Database& database, std::wstring name)
    : database_(database), name_(std::move(name)), id_(database.Registry().Add(this, state_)) {}

DimStyleRecord::~DimStyleRecord() {
    // Without this the registry would keep pointers to a destroyed record and its state.
    database_.Registry().Remove(id_);
}

KvDbDatabase* DimStyleRecord::database() const {
    return &database_;
}

KvRxClass* DimStyleRecord::isA() const {
    return database_.Classes().Find(L"KvDbDimStyleTableRecord");
}

Korv::ErrorStatus DimStyleRecord::getName(std::wstring& name) const {
    // Callers must hold an open to read the name here; the host's own code uses Name(), which asks
    // for none.
    if (!state_.IsOpen())
        return Korv::eInvalidInput;
    name = name_;
    return Korv::eOk;
}

namespace {

// Walks a table's records by position, so that records added or taken out
// meanwhile never leave it pointing at a destroyed record.
class DimStyleIterator final : public KvDbSymbolTableIterator {
public:
    DimStyleIterator(const DimStyleTable& table, bool atBeginning, bool skipErased)
        : table_(table) {
        start(atBeginning, skipErased);
    }

    void start(bool atBeginning, bool skipErased) override {
        // Starting at the end stores the size, which already counts as done; a backward step from
        // there reaches the last record first.
        position_ = atBeginning ? 0 : Size();
        if (atBeginning)
            Skip(skipErased);
    }
    // Records taken out during a walk can leave position_ beyond the size, which == would miss.
    bool done() const override { return position_ >= Size(); }
    void step(bool forward, bool skipErased) override {
        if (!forward) {
            // Backwards from past the end or from a record: the one before,
            // or done when there is none.
            while (position_ > 0) {
                // With three records, the last one erased, skipErased moves from position 3 to 1.
                --position_;
                if (!skipErased || !Record().isErased())
                    return;
            }
            // Running off the front parks at the end, so another backward step starts again from
            // the last record.
            position_ = Size();
            return;
        }
        if (!done())
            ++position_;
        Skip(skipErased);
    }
    Korv::ErrorStatus getRecordId(KvDbObjectId& id) const override {
        if (done())
            return Korv::eInvalidInput;
        id = Record().objectId();
        return Korv::eOk;
    }

private:
    std::size_t Size() const { return table_.Records().size(); }
    const DimStyleRecord& Record() const { return *table_.Records()[position_]; }
    void Skip(bool skipErased) {
        // done() must be tested before Record(), which indexes without a bounds check.
        while (skipErased && !done() && Record().isErased())
            ++position_;
    }

    const DimStyleTable& table_;
    std::size_t position_ = 0;
};

} // namespace

DimStyleTable::DimStyleTable(Database& database)
    : database_(database), id_(database.Registry().Add(this, state_)) {}

DimStyleTable::~DimStyleTable() {
    // Each record's destructor reaches the registry through the database, so the records must go
    // while the database still exists.
    records_.clear();
    database_.Registry().Remove(id_);
}

KvDbDatabase* DimStyleTable::database() const {
    return &database_;
}

KvRxClass* DimStyleTable::isA() const {
    return database_.Classes().Find(L"KvDbDimStyleTable");
}

Korv::ErrorStatus DimStyleTable::newIterator(KvDbSymbolTableIterator*& iterator, bool atBeginning,
                                             bool skipErased) const {
    iterator = nullptr;
    if (!state_.IsOpen())
        return Korv::eInvalidInput;
    // The caller owns the iterator, which refers to this table and must not outlive it. The open
    // is checked here only, not at each step.
    iterator = new DimStyleIterator(*this, atBeginning, skipErased);
    return Korv::eOk;
}

Korv::ErrorStatus DimStyleTable::getAt(const wchar_t* name, KvDbObjectId& id) const {
    if (name == nullptr)
        return Korv::eInvalidInput;
    for (const auto& record : records_) {
        // An erased style is not found here, although AddDimStyle still treats its name as taken.
        // The table need not be open for this lookup.
        if (!record->isErased() && EqualsNoCase(record->Name(), name)) {
            id = record->objectId();
            return Korv::eOk;
        }
    }
    return Korv::eKeyNotFound;
}

// ---- Database ------------------------------------------------------------------

Database::Database(ObjectRegistry& registry, const ClassDictionary& classes)
    : registry_(registry), classes_(classes), dimStyles_(std::make_unique<DimStyleTable>(*this)) {
    currentColor_.setByLayer();
    // The table took its id while dimStyles_ was initialised, so on a fresh registry the table,
    // "Standard", "Door" and "Window" get handles 1, 2, 3 and 4.
    AddDimStyle(L"Standard");
    AddBlockDefinition(L"Door");
    AddBlockDefinition(L"Window");
}

Database::~Database() = default;

Korv::ErrorStatus Database::getSymbolTable(KvDbDimStyleTable*& table, Kv::OpenMode mode) {
    table = nullptr;
    if (!tableAvailable_)
        return Korv::eKeyNotFound;
    // Success counts one open that the caller ends with close() on the table; on refusal table
    // stays null.
    const Korv::ErrorStatus status = dimStyles_->State().Open(mode, false);
    if (status == Korv::eOk)
        table = dimStyles_.get();
    return status;
}

namespace {

using DimStyleRecords = std::vector<std::unique_ptr<DimStyleRecord>>;

// The record of that name ignoring case, erased or not; end() when none.
DimStyleRecords::iterator FindDimStyle(DimStyleRecords& records, std::wstring_view name) {
    return std::find_if(records.begin(), records.end(),
                        [name](const auto& record) { return EqualsNoCase(record->Name(), name); });
}

} // namespace

KvDbObjectId Database::AddDimStyle(std::wstring name) {
    auto& records = dimStyles_->Records();
    // Erased records count too: adding "standard" after "Standard" was erased answers the old id
    // and leaves the record erased.
    if (const auto found = FindDimStyle(records, name); found != records.end())
        return (*found)->objectId();
    records.push_back(std::make_unique<DimStyleRecord>(*this, std::move(name)));
    return records.back()->objectId();
}

// The flag changes even while the record is open: opens already given stay counted, and later ones
// are refused unless they ask for erased objects.
bool Database::EraseDimStyle(std::wstring_view name, bool erase) {
    auto& records = dimStyles_->Records();
    const auto found = FindDimStyle(records, name);
    if (found == records.end())
        return false;
    (*found)->State().erased = erase;
    return true;
}

bool Database::RemoveDimStyle(std::wstring_view name) {
    auto& records = dimStyles_->Records();
    const auto found = FindDimStyle(records, name);
    // An open record stays, since a caller may still hold its pointer and has yet to call close()
    // on it.
    if (found == records.end() || (*found)->State().IsOpen())
        return false;
    records.erase(found);
    return true;
}

void Database::RemoveAllDimStyles() {
    auto& records = dimStyles_->Records();
    // Open records survive this, so the table may not be empty afterwards.
    std::erase_if(records, [](const auto& record) { return !record->State().IsOpen(); });
}

std::vector<std::wstring> Database::DimStyleNames() const {
    std::vector<std::wstring> names;
    for (const auto& record : dimStyles_->Records())
        if (!record->isErased())
            names.push_back(record->Name());
    return names;
}

int Database::OpenObjectCount() const {
    // Counts objects, not opens: a record with three readers adds one.
    int open = dimStyles_->State().IsOpen() ? 1 : 0;
    for (const auto& record : dimStyles_->Records())
        open += record->State().IsOpen() ? 1 : 0;
    // entities_ holds different types behind KvDbObject pointers, so their state comes from the
    // registry. An owned entity is registered for its whole life, so Find has an entry for it.
    for (const auto& entity : entities_)
        open += registry_.Find(entity->objectId())->state->IsOpen() ? 1 : 0;
    for (const auto& block : blocks_)
        open += block->State().IsOpen() ? 1 : 0;
    return open;
}

// ---- drawing objects -------------------------------------------------------------

Korv::ErrorStatus BlockRecord::getName(std::wstring& name) const {
    if (!State().IsOpen())
        return Korv::eInvalidInput;
    name = name_;
    return Korv::eOk;
}

namespace {

// The class of that name when it is base or derives from it; null otherwise.
RuntimeClass* ClassDerivedFrom(const ClassDictionary& classes, std::wstring_view name,
                               std::wstring_view base) {
    RuntimeClass* cls = classes.Find(name);
    return cls != nullptr && cls->isDerivedFrom(classes.Find(base)) ? cls : nullptr;
}

} // namespace

KvDbObjectId Database::AddEntity(std::wstring_view className) {
    RuntimeClass* cls = ClassDerivedFrom(classes_, className, L"KvDbEntity");
    if (cls == nullptr)
        return KvDbObjectId::kNull;
    // Block-reference classes derive from KvDbEntity too, so they are picked out here; a plain
    // Entity has no blockTableRecord() to answer.
    if (cls->isDerivedFrom(classes_.Find(L"KvDbBlockReference")))
        entities_.push_back(
            std::make_unique<BlockReference>(*this, registry_, cls, KvDbObjectId::kNull));
    else
        entities_.push_back(std::make_unique<Entity>(*this, registry_, cls));
    return entities_.back()->objectId();
}

KvDbObjectId Database::AddBlockReference(std::wstring_view blockName, std::wstring_view className) {
    RuntimeClass* cls = ClassDerivedFrom(classes_, className, L"KvDbBlockReference");
    const auto block = std::find_if(blocks_.begin(), blocks_.end(), [blockName](const auto& b) {
        return EqualsNoCase(b->Name(), blockName);
    });
    // Both lookups finish before anything is made. An erased definition still matches, as only
    // names are compared.
    if (cls == nullptr || block == blocks_.end())
        return KvDbObjectId::kNull;
    entities_.push_back(
        std::make_unique<BlockReference>(*this, registry_, cls, (*block)->objectId()));
    return entities_.back()->objectId();
}

KvDbObjectId Database::AddBlockDefinition(std::wstring name) {
    // The search must end before name is moved into the new record. Erased definitions hold their
    // names as well.
    for (const auto& block : blocks_)
        if (EqualsNoCase(block->Name(), name))
            return block->objectId();
    blocks_.push_back(std::make_unique<BlockRecord>(
        *this, registry_, classes_.Find(L"KvDbBlockTableRecord"), std::move(name)));
    return blocks_.back()->objectId();
}

std::vector<std::wstring> Database::BlockNames() const {
    std::vector<std::wstring> names;
    for (const auto& block : blocks_)
        names.push_back(block->Name());
    return names;
}

// Ids are shared by the whole host, so ownership is checked first: the id of a dimension style or
// of another database's object answers null, although the registry would find it.
OpenState* Database::DrawingObjectState(KvDbObjectId id) {
    const auto owns = [id](const auto& object) { return object->objectId() == id; };
    if (std::none_of(entities_.begin(), entities_.end(), owns) &&
        std::none_of(blocks_.begin(), blocks_.end(), owns))
        return nullptr;
    return registry_.Find(id)->state;
}

bool Database::EraseObject(KvDbObjectId id, bool erase) {
    OpenState* state = DrawingObjectState(id);
    if (state == nullptr)
        return false;
    // This is the object's own state, so isErased() and later opens see the change at once.
    state->erased = erase;
    return true;
}

bool Database::RemoveObject(KvDbObjectId id) {
    const OpenState* state = DrawingObjectState(id);
    // state points into the object, so it must be read before the object is destroyed below.
    if (state == nullptr || state->IsOpen())
        return false;
    const auto owns = [id](const auto& object) { return object->objectId() == id; };
    // Ids are unique, so only one of the two lists holds it.
    std::erase_if(entities_, owns);
    std::erase_if(blocks_, owns);
    return true;
}

// ---- documents -----------------------------------------------------------------

Document::Document(ObjectRegistry& registry, const ClassDictionary& classes, std::wstring fileName)
    : fileName_(std::move(fileName)), database_(std::make_unique<Database>(registry, classes)) {}

Document::~Document() = default;

KvDbDatabase* Document::database() const {
    // The flag only hides the database: it goes on existing, and Db() and FindDatabase still reach
    // it.
    return databaseAvailable_ ? database_.get() : nullptr;
}

namespace {

// Walks a list of documents fixed when the iterator is made: ones opened later are not visited,
// and a document must stay open while its pointer is used.
class DocumentIterator final : public KvApDocumentIterator {
public:
    explicit DocumentIterator(std::vector<KvApDocument*> documents)
        : documents_(std::move(documents)) {}

    bool done() const override { return position_ >= documents_.size(); }
    void step() override {
        if (!done())
            ++position_;
    }
    KvApDocument* document() const override { return done() ? nullptr : documents_[position_]; }

private:
    std::vector<KvApDocument*> documents_;
    std::size_t position_ = 0;
};

} // namespace

DocumentManager::DocumentManager(ObjectRegistry& registry, const ClassDictionary& classes)
    : registry_(registry), classes_(classes) {}

DocumentManager::~DocumentManager() = default;

KvApDocumentIterator* DocumentManager::newKvApDocumentIterator() {
    std::vector<KvApDocument*> documents;
    for (const auto& document : documents_)
        documents.push_back(document.get());
    // The caller owns the iterator, but not the documents it answers.
    return new DocumentIterator(std::move(documents));
}

void DocumentManager::addReactor(KvApDocManagerReactor* reactor) {
    // Refusing duplicates gives a reactor one call per event. Reactors are not owned, so one must
    // be removed before it is destroyed.
    if (reactor != nullptr &&
        std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end())
        reactors_.push_back(reactor);
}

void DocumentManager::removeReactor(KvApDocManagerReactor* reactor) {
    std::erase(reactors_, reactor);
}

template <class Fn> void DocumentManager::Notify(Fn fn) {
    // A copy is walked because fn may add or remove reactors, which would invalidate iterators
    // over reactors_.
    const std::vector<KvApDocManagerReactor*> reactors = reactors_;
    for (KvApDocManagerReactor* reactor : reactors)
        if (std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end())
            fn(*reactor);
}

Document& DocumentManager::Open(std::wstring fileName) {
    documents_.push_back(std::make_unique<Document>(registry_, classes_, std::move(fileName)));
    // The pointer is to the Document itself, so it stays good when a reactor opens more documents
    // and the vector reallocates.
    Document* document = documents_.back().get();
    // During documentCreated the previous document is still the current one; Activate changes that
    // afterwards.
    Notify([document](KvApDocManagerReactor& reactor) { reactor.documentCreated(document); });
    Activate(document);
    return *document;
}

Document* DocumentManager::Find(const KvApDocument* document) const {
    // Addresses are compared without following document, so null matches nothing. Close and
    // Activate check their argument this way.
    for (const auto& open : documents_)
        if (open.get() == document)
            return open.get();
    return nullptr;
}

Database* DocumentManager::FindDatabase(const KvDbDatabase* database) const {
    for (const auto& open : documents_)
        if (&open->Db() == database)
            return &open->Db();
    return nullptr;
}

bool DocumentManager::Close(KvApDocument* document) {
    Document* closing = Find(document);
    if (closing == nullptr)
        return false;
    // Reactors are told while the document and its database are still whole and still listed, so
    // they can read them a last time.
    Notify([closing](KvApDocManagerReactor& reactor) { reactor.documentToBeDestroyed(closing); });
    // This must be noted before the pointers are cleared, as clearing loses the answer.
    const bool wasCurrent = current_ == closing || active_ == closing;
    if (current_ == closing)
        current_ = nullptr;
    if (active_ == closing)
        active_ = nullptr;
    // Destroys the document and its database, whose objects then leave the registry.
    std::erase_if(documents_, [closing](const auto& open) { return open.get() == closing; });
    // The earliest opened document left takes over: closing a current B among A, B and C activates
    // A. With none left, both pointers stay null and no activation is reported.
    if (wasCurrent && !documents_.empty())
        Activate(documents_.front().get());
    return true;
}

bool DocumentManager::Activate(KvApDocument* document) {
    Document* activated = Find(document);
    if (activated == nullptr)
        return false;
    // Both pointers are set first, so a reactor asking for the current document gets the new one.
    // Activating the current document again notifies again.
    current_ = activated;
    active_ = activated;
    Notify([activated](KvApDocManagerReactor& reactor) { reactor.documentActivated(activated); });
    return true;
}

// Documents stay open and no reactor is told; Activate can pick one again.
void DocumentManager::SetNone() {
    current_ = nullptr;
    active_ = nullptr;
}

} // namespace kvoc::refhost

namespace kvoc::refhost {

void UndoRecorder::undoGroupBegin() {
    // openGroups_ follows the nesting while begins_ only grows: after begin, begin, end they read
    // 1 and 2.
    ++openGroups_;
    ++begins_;
    // Counting goes on without a log. The log is not owned and must outlive its use here.
    if (log_ != nullptr)
        log_->push_back(L"undo begin");
}

void UndoRecorder::undoGroupEnd() {
    // There is no floor at zero: an end without a begin leaves -1 in OpenGroups().
    --openGroups_;
    if (log_ != nullptr)
        log_->push_back(L"undo end");
}

KvDbUndoController* Database::undoController() const {
    // undo_ is mutable so that this const method can hand out a pointer callers change it through.
    // Switching availability off keeps the counts.
    return undoAvailable_ ? &undo_ : nullptr;
}

} // namespace kvoc::refhost
