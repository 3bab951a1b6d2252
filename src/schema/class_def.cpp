#include "schema/class_def.h"

#include "platform/text.h"
#include "records/app_data.h"
#include "schema/applies_to.h"
#include "schema/base_property.h"
#include "schema/property_iterator.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// A name shorter than the limit comes back whole. Class and superclass names are both cut here, so
// a long name still matches its counterpart.
std::wstring Cut(const std::wstring& name) {
    return name.substr(0, OCClassDef::kMaxNameLength);
}

// A name's code unit as the simple case folding gives it (what
// kvoc::EqualsNoCase compares): ASCII in place, any other unit folded alone,
// its one-unit text held inline.
wchar_t FoldedUnit(wchar_t c) {
    if (static_cast<std::uint32_t>(c) < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return kvoc::FoldCase(std::wstring_view(&c, 1)).front();
}

// Names as keys ignoring case, hashed through their folding without building
// the folded text: names equal ignoring case hash alike.
struct NoCaseHash {
    std::size_t operator()(std::wstring_view name) const noexcept {
        // FNV-1a over the folded units.
        std::size_t hash = 14695981039346656037ULL;
        for (wchar_t c : name) {
            hash ^= static_cast<std::size_t>(FoldedUnit(c));
            hash *= 1099511628211ULL;
        }
        return hash;
    }
};
struct NoCaseEqual {
    bool operator()(std::wstring_view a, std::wstring_view b) const {
        return kvoc::EqualsNoCase(a, b);
    }
};

// Calls fn on cls and every class below it, parents before children,
// subclasses in list order.
template <class Fn> void ForEachInSubtree(OCClassDef* cls, Fn fn) {
    // An explicit stack instead of recursion keeps deep class trees from using up the call stack.
    std::vector<OCClassDef*> stack{cls};
    while (!stack.empty()) {
        OCClassDef* current = stack.back();
        stack.pop_back();
        // The callback runs before the subclass links are read, so it must leave the class alive
        // and its subclass list intact.
        fn(*current);
        const std::size_t first = stack.size();
        for (OCClassDef* sub = current->GetFirstSubclass(); sub; sub = sub->GetNextSibling())
            stack.push_back(sub);
        // The stack pops from its end, so the new part is turned round: subclasses B, C are stored
        // as C, B and B is visited first.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
}

// What applies just above the class being linked: per category name and
// property name (ignoring case), the nodes in working-list order (the first
// is the one overrides attach to; more than one means a re-introduced name).
// Every change is logged, so that leaving a class puts back what applied
// above it: a subclass sees its ancestors' state without a copy of it.
// Keys view the names of the categories and nodes they were made for, which
// outlive the index and do not change while classes are linked.
class LinkIndex {
public:
    struct Entries {
        OcPropertyOverride* first = nullptr;
        std::vector<OcPropertyOverride*> more; // the later ones, in order
    };
    using ByName = std::unordered_map<std::wstring_view, Entries, NoCaseHash, NoCaseEqual>;

    // The working categories: the first of each name counts.
    explicit LinkIndex(const OcCategoryCollection& working) {
        std::unordered_set<std::wstring_view, NoCaseHash, NoCaseEqual> seen;
        for (INT_PTR i = 0; i < working.GetSize(); ++i) {
            const OcCategory* category = working.GetCategory(i);
            if (category == nullptr || !seen.insert(category->GetName()).second)
                continue;
            auto& byProperty = Category(category->GetName());
            for (INT_PTR j = 0; j < category->OverrideCollGetSize(); ++j)
                if (OcPropertyOverride* node = category->OverrideCollGetAt(j))
                    Append(byProperty[node->GetName()], node);
        }
    }

    // Notes the names the overrides of the classes below top look up: only
    // those need the properties of their name pushed.
    void CollectLookedUp(OCClassDef& top) {
        for (OCClassDef* sub = top.GetFirstSubclass(); sub; sub = sub->GetNextSibling())
            ForEachInSubtree(sub, [this](const OCClassDef& cls) {
                const OcCategoryCollection& categories = cls.GetCategoryCollection();
                for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
                    const OcCategory* category = categories.GetCategory(i);
                    for (INT_PTR j = 0; category && j < category->OverrideCollGetSize(); ++j)
                        if (const OcPropertyOverride* node = category->OverrideCollGetAt(j))
                            lookedUp_.insert(node->GetName());
                }
            });
    }
    // Whether an override below the top class looks up name.
    bool IsLookedUp(const std::wstring& name) const { return lookedUp_.count(name) != 0; }

    ByName& Category(const std::wstring& name) { return categories_[name]; }
    // Makes node apply for name, after the entries already there.
    void Push(ByName& byName, const std::wstring& name, OcPropertyOverride* node) {
        auto& [key, entries] = *byName.try_emplace(name).first;
        Append(entries, node);
        log_.push_back({&entries, -1, nullptr, &byName, key});
    }
    void ReplaceFirst(Entries& entries, OcPropertyOverride* node) {
        log_.push_back({&entries, 0, std::exchange(entries.first, node), nullptr, {}});
    }
    // The entries of a name as one list, in a buffer the index reuses: valid
    // until the next call. Empty when the name has none.
    const std::vector<OcPropertyOverride*>& AsList(const Entries* entries) {
        list_.clear();
        if (entries != nullptr) {
            list_.push_back(entries->first);
            list_.insert(list_.end(), entries->more.begin(), entries->more.end());
        }
        return list_;
    }
    std::size_t Mark() const { return log_.size(); }
    void UndoTo(std::size_t mark) {
        for (; log_.size() > mark; log_.pop_back()) {
            const Change& change = log_.back();
            if (change.index >= 0) {
                change.entries->first = change.old;
                continue;
            }
            if (!change.entries->more.empty()) {
                change.entries->more.pop_back();
                continue;
            }
            // An emptied entry is dropped, so that the index holds the
            // names of one line of ancestors, not of every class linked so
            // far. No earlier change refers to it: it was empty before.
            change.byName->erase(change.key);
        }
    }

private:
    struct Change {
        Entries* entries;
        std::ptrdiff_t index; // -1: an entry was pushed
        OcPropertyOverride* old;
        ByName* byName;        // where a pushed entry lives
        std::wstring_view key; // and its key
    };

    static void Append(Entries& entries, OcPropertyOverride* node) {
        if (entries.first == nullptr)
            entries.first = node;
        else
            entries.more.push_back(node);
    }

    // unordered_map keeps its elements in place, so Entries pointers stay
    // valid as the maps grow.
    std::unordered_map<std::wstring_view, ByName, NoCaseHash, NoCaseEqual> categories_;
    std::vector<Change> log_;
    std::vector<OcPropertyOverride*> list_;
    std::unordered_set<std::wstring_view, NoCaseHash, NoCaseEqual> lookedUp_;
};

// Links one override below what applies for its name through the one
// linking step categories use; false (reported) when it cannot be. A node
// that is linked below the first entry applies in its place, also when the
// step failed because other entries have its name.
bool LinkOverride(OCClassDef& cls, OcCategory& category, OcPropertyOverride& node, LinkIndex& index,
                  LinkIndex::ByName& byName, std::vector<OcLinkProblem>* problems) {
    const auto found = byName.find(node.GetName());
    LinkIndex::Entries* entries = found != byName.end() ? &found->second : nullptr;
    const bool linked =
        OcCategory::LinkOverride(node, &cls, category.GetName(), index.AsList(entries), problems);
    if (linked || (entries != nullptr && node.GetParent() == entries->first))
        index.ReplaceFirst(*entries, &node);
    return linked;
}

// Links the overrides of one class and makes its properties' roots apply
// below it, category by category. False at the first failure, or with
// collectAll after going on to the end.
bool LinkClass(OCClassDef& cls, LinkIndex& index, std::vector<OcLinkProblem>* problems,
               bool collectAll) {
    bool linked = true;
    // What the class's properties apply to is asked only by the overrides
    // of its subclasses: a class without any (most of a schema) leaves the
    // index alone, its pushes being undone as soon as it is left, and a
    // property no override below names is not pushed.
    const bool asked = cls.GetFirstSubclass() != nullptr;
    const OcCategoryCollection& categories = cls.GetCategoryCollection();
    for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
        OcCategory* category = categories.GetCategory(i);
        if (category == nullptr)
            continue;
        auto& byName = index.Category(category->GetName());
        for (INT_PTR j = 0; j < category->OverrideCollGetSize(); ++j) {
            OcPropertyOverride* node = category->OverrideCollGetAt(j);
            if (node == nullptr || LinkOverride(cls, *category, *node, index, byName, problems))
                continue;
            if (!collectAll)
                return false;
            linked = false;
        }
        for (INT_PTR j = 0; j < category->PropertyCollGetSize(); ++j) {
            OcBaseProperty* property = category->PropertyCollGetAt(j);
            if (property == nullptr)
                continue;
            OcPropertyOverride* root = property->GetRootPropertyOverride();
            root->SetClassDef(&cls);
            if (asked && index.IsLookedUp(property->GetName()))
                index.Push(byName, property->GetName(), root);
        }
    }
    return linked;
}

// Order does not matter, since items are looked up by name. A null collection equals only another
// null one, not an empty one, and an item without a name makes the result false.
bool SameAppData(const XMLAppDataCollection* a, const XMLAppDataCollection* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->GetSize() != b->GetSize())
        return false;
    for (INT_PTR i = 0; i < a->GetSize(); ++i) {
        const XMLAppData* item = a->GetItem(i);
        if (item == nullptr || item->Name().empty())
            return false;
        const XMLAppData* match = b->FindAppData(item->Name());
        if (match == nullptr || !kvoc::IsEquivalentAppDataNode(item->Node(), match->Node()))
            return false;
    }
    return true;
}

} // namespace

OCClassDef::OCClassDef() = default;

OCClassDef::~OCClassDef() {
    Cleanup();
}

void OCClassDef::SetClassname(const std::wstring& name) {
    className_ = Cut(name);
}

// A linked class first leaves its superclass's list, which clears the pointer and resets the
// levels of its subtree. Afterwards only the name says which superclass is meant, until
// SetSuperclass links one.
void OCClassDef::SetSuperclassName(const std::wstring& name) {
    if (superclass_ != nullptr)
        superclass_->RemoveSubclass(this);
    superclassName_ = Cut(name);
}

void OCClassDef::SetSuperclass(OCClassDef* cls) {
    // Refuses, without changing anything, a superclass that is this class or lies below it. Such a
    // link would close a ring, and the walks up and down the tree would not end.
    for (const OCClassDef* up = cls; up != nullptr; up = up->superclass_)
        if (up == this)
            return;
    if (superclass_ != nullptr)
        superclass_->RemoveSubclass(this);
    // Must follow RemoveSubclass, which sets this pointer to null, and must be done here because
    // AddSubclass sets only the list link and the level.
    superclass_ = cls;
    superclassName_ = cls != nullptr ? cls->className_ : std::wstring();
    if (cls != nullptr)
        cls->AddSubclass(this);
}

// Leaves the superclass pointer of cls to the caller. A class already in the list keeps its
// position and level.
void OCClassDef::AddSubclass(OCClassDef* cls) {
    if (cls == nullptr || cls == this)
        return;
    for (const OCClassDef* sub = firstSubclass_; sub != nullptr; sub = sub->nextSibling_)
        if (sub == cls)
            return;
    LinkSubclassFront(cls);
    cls->SetLevel(level_ + 1);
}

// Walking by the address of each link lets the first subclass be removed like any other. A null or
// unlisted cls is never found, so the function returns before touching it; otherwise cls becomes a
// root at level 0 and its whole subtree is renumbered.
void OCClassDef::RemoveSubclass(OCClassDef* cls) {
    bool found = false;
    for (OCClassDef** link = &firstSubclass_; *link != nullptr;) {
        if (*link == cls) {
            *link = cls->nextSibling_;
            found = true;
        } else {
            link = &(*link)->nextSibling_;
        }
    }
    if (!found)
        return;
    cls->superclass_ = nullptr;
    cls->nextSibling_ = nullptr;
    cls->SetLevel(0);
}

// The newest subclass comes first in sibling order. Neither the superclass pointer nor the level
// is set here.
void OCClassDef::LinkSubclassFront(OCClassDef* cls) {
    cls->nextSibling_ = firstSubclass_;
    firstSubclass_ = cls;
}

// Clears the same links as RemoveSubclass but leaves the levels of cls and its subtree as they
// were, which spares the walk through the subtree.
void OCClassDef::UnlinkSubclass(OCClassDef* cls) {
    for (OCClassDef** link = &firstSubclass_; *link != nullptr; link = &(*link)->nextSibling_) {
        if (*link == cls) {
            *link = cls->nextSibling_;
            cls->nextSibling_ = nullptr;
            cls->superclass_ = nullptr;
            return;
        }
    }
}

void OCClassDef::SetLevel(int level) {
    level_ = level;
    // Each class numbers its direct subclasses, which works because the walk visits parents first:
    // a class already has its new level when its own subclasses are numbered from it.
    ForEachInSubtree(this, [](OCClassDef& cls) {
        for (OCClassDef* sub = cls.firstSubclass_; sub != nullptr; sub = sub->nextSibling_)
            sub->level_ = cls.level_ + 1;
    });
}

// ---- application data and applies-to ------------------------------------------

kvoc::XmlNode* OCClassDef::GetAppData(const std::wstring& name) const {
    if (name.empty() || !appData_)
        return nullptr;
    return appData_->GetAppDataNode(name);
}

// A node named AppData, or one without a name, is taken as a wrapper and gives one item per named
// child; any other node becomes a single item. A wrapper with children X and Y thus adds X and Y,
// not AppData.
void OCClassDef::SetAppData(const kvoc::XmlNode* node) {
    if (node == nullptr)
        return;
    const std::wstring name = node->Name();
    if (!appData_)
        appData_ = std::make_unique<XMLAppDataCollection>();
    const auto add = [this](const std::wstring& itemName, const kvoc::XmlNode* itemNode) {
        auto item = std::make_unique<XMLAppData>(itemName, itemNode);
        // The pointer is released only after Add has returned, so an exception in Add does not
        // leak the item.
        appData_->Add(item.get());
        static_cast<void>(item.release()); // the collection owns it now
    };
    if (name != L"AppData" && !name.empty()) {
        add(name, node);
        return;
    }
    for (const auto& child : node->ChildNodes()) {
        const std::wstring childName = child->Name();
        if (!childName.empty())
            add(childName, child.get());
    }
}

bool OCClassDef::AppDataExistsFor(const std::wstring& name) const {
    return GetAppData(name) != nullptr;
}

HRESULT OCClassDef::RemoveAppData(const std::wstring& name) {
    if (name.empty() || !appData_)
        return E_UNEXPECTED;
    INT_PTR index = -1;
    XMLAppData* item = appData_->FindAppData(name, &index);
    if (item == nullptr)
        return E_UNEXPECTED;
    // The slot goes before the object, so the collection never holds a pointer to a destroyed
    // item.
    appData_->RemoveAt(index);
    delete item;
    return S_OK;
}

// Stores the text as OcAppliesTo writes it, not as it was given, because IsEquivalent compares
// these texts exactly.
void OCClassDef::SetKvRxClassRange(const std::wstring& text) {
    OcAppliesTo appliesTo;
    appliesTo.FromString(text);
    appliesTo.ToString(appliesTo_);
}

// ---- class order ---------------------------------------------------------------

bool OCClassDef::operator<(const OCClassDef& other) const {
    // Ancestors have smaller levels: the walk stops below other's level.
    for (const OCClassDef* up = superclass_; up != nullptr && up->level_ >= other.level_;
         up = up->superclass_)
        if (up == &other)
            return true;
    // Less means strictly below in the tree. Two unrelated classes are not less in either
    // direction, so this is a partial order, and a class is not less than itself.
    return false;
}

// The deeper side climbs until the levels match, then both climb together. From levels 3 and 1,
// the first side goes to 2 and then to 1 while the other waits. The result is null for a null
// other or for classes of separate trees.
OCClassDef* OCClassDef::LeastUpperBound(const OCClassDef* other) const {
    const OCClassDef* a = this;
    const OCClassDef* b = other;
    while (a != nullptr && b != nullptr && a != b) {
        // Both levels are read before either side moves; otherwise the second test would use the
        // class already climbed to, or a null pointer past the root.
        const int levelA = a->level_;
        const int levelB = b->level_;
        if (levelA >= levelB)
            a = a->superclass_;
        if (levelB >= levelA)
            b = b->superclass_;
    }
    return a != nullptr && a == b ? const_cast<OCClassDef*>(a) : nullptr;
}

// ---- contents --------------------------------------------------------------------

void OCClassDef::TakeFreeOverrides(std::span<OCClassDef* const> classes,
                                   std::vector<OcPropertyOverride*>& nodes) {
    std::unordered_set<OcPropertyOverride*> seen(nodes.begin(), nodes.end());
    for (OCClassDef* cls : classes) {
        for (INT_PTR i = 0; cls != nullptr && i < cls->categories_.GetSize(); ++i) {
            OcCategory* category = cls->categories_.GetCategory(i);
            if (category == nullptr)
                continue;
            for (INT_PTR j = 0; j < category->OverrideCollGetSize(); ++j) {
                OcPropertyOverride* node = category->OverrideCollGetAt(j);
                if (node != nullptr && node->IsFree() && seen.insert(node).second)
                    nodes.push_back(node);
            }
            category->GetOverrideCollection().Cleanup();
        }
    }
}

void OCClassDef::DestroyTogether(const std::vector<OCClassDef*>& classes) {
    std::vector<OcPropertyOverride*> freeNodes;
    TakeFreeOverrides(classes, freeNodes);
    for (OCClassDef* cls : classes)
        delete cls; // null entries included: deleting null does nothing
    for (OcPropertyOverride* node : freeNodes)
        delete node;
}

void OCClassDef::CleanupCategoryList() {
    std::vector<OcPropertyOverride*> freeNodes;
    OCClassDef* const self = this;
    TakeFreeOverrides({&self, 1}, freeNodes);
    for (INT_PTR i = 0; i < categories_.GetSize(); ++i) {
        OcCategory* category = categories_.GetCategory(i);
        if (category == nullptr)
            continue;
        category->Cleanup();
        delete category;
    }
    categories_.Cleanup();
    for (OcPropertyOverride* node : freeNodes)
        delete node;
}

// Names, tree links and the applies-to text are kept; only the contents go.
void OCClassDef::Cleanup() {
    CleanupCategoryList();
    appData_.reset();
}

// ---- schema operations ---------------------------------------------------------

void OCClassDef::ConnectPropertiesToCategories() {
    for (INT_PTR i = 0; i < categories_.GetSize(); ++i)
        if (OcCategory* category = categories_.GetCategory(i))
            category->ConnectPropertiesToSelf();
}

bool OCClassDef::ConnectOverrides(const OcCategoryCollection& working,
                                  std::vector<OcLinkProblem>* problems, bool collectAll) {
    bool linked = true;
    LinkIndex index(working);
    index.CollectLookedUp(*this);
    // A class is entered (its overrides linked), then its subclasses run,
    // then it is left (what it changed in the index is undone).
    struct Step {
        OCClassDef* cls;
        std::size_t leaveTo; // entering when SIZE_MAX
    };
    constexpr std::size_t kEnter = static_cast<std::size_t>(-1);
    std::vector<Step> stack{{this, kEnter}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (step.leaveTo != kEnter) {
            index.UndoTo(step.leaveTo);
            continue;
        }
        const std::size_t mark = index.Mark();
        if (!LinkClass(*step.cls, index, problems, collectAll)) {
            if (!collectAll)
                return false;
            linked = false;
        }
        stack.push_back({step.cls, mark});
        const std::size_t first = stack.size();
        for (OCClassDef* sub = step.cls->firstSubclass_; sub; sub = sub->nextSibling_)
            stack.push_back({sub, kEnter});
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    return linked;
}

// Answers the node by which this class itself sets the property, making one only when the applying
// node belongs to another class. On failure the caller's pointer is left untouched.
OcPropertyOverride::Error OCClassDef::InsertOverride(const CStringArray& id,
                                                     OcPropertyOverride** node) {
    if (node == nullptr || id.IsEmpty())
        return OcPropertyOverride::NotInHierarchy;
    OcPropertyIterator iterator;
    iterator.Init(this);
    OcPropertyOverride* applying = iterator.GetAt(id);
    if (applying == nullptr)
        return OcPropertyOverride::NotInHierarchy;
    if (applying->GetClassDef() == this) {
        *node = applying;
        return OcPropertyOverride::NoError;
    }
    OcPropertyOverride* made = nullptr;
    if (applying->NewChildFor(this, &made) != OcPropertyOverride::NoError || made == nullptr)
        return OcPropertyOverride::NotInHierarchy;
    const std::wstring& categoryName = id.GetAt(id.GetUpperBound());
    // Looked up only once the new node exists, so a refusal does not leave an empty category
    // behind.
    OcCategory* category = categories_.Find(categoryName);
    if (category == nullptr) {
        auto added = std::make_unique<OcCategory>();
        added->SetName(categoryName);
        categories_.Add(added.get());
        category = added.release();
    }
    category->OverrideCollAdd(made);
    *node = made;
    return OcPropertyOverride::NoError;
}

void OCClassDef::Detach() {
    if (superclass_ == nullptr)
        return;
    // Comes first, while the class still has its superclass and level; RemoveSubclass clears both.
    DetachOverrides(this);
    superclass_->RemoveSubclass(this);
}

void OCClassDef::DetachOverrides(OCClassDef* cls) {
    // Subclasses are included because their overrides may also hang in trees that begin above this
    // class.
    ForEachInSubtree(this, [cls](OCClassDef& current) {
        const OcCategoryCollection& categories = current.categories_;
        for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
            const OcCategory* category = categories.GetCategory(i);
            if (category == nullptr)
                continue;
            for (INT_PTR j = 0; j < category->OverrideCollGetSize(); ++j)
                if (OcPropertyOverride* node = category->OverrideCollGetAt(j))
                    node->Detach(cls);
        }
    });
}

void OCClassDef::Purge() {
    for (INT_PTR i = 0; i < categories_.GetSize(); ++i)
        if (OcCategory* category = categories_.GetCategory(i))
            category->PurgeOverrides();
}

// The copy stands outside the class tree: superclass, subclasses and level are not copied, only
// the superclass's name, and its overrides are unlinked until ConnectOverrides runs. On failure
// the caller's pointer is unchanged and the partial copy is destroyed.
bool OCClassDef::DeepCopy(OCClassDef** copy) const {
    if (copy == nullptr)
        return false;
    auto made = std::make_unique<OCClassDef>();
    made->appliesTo_ = appliesTo_;
    made->className_ = className_;
    made->superclassName_ = superclassName_;
    made->baseOnly_ = baseOnly_;
    made->description_ = description_;
    if (appData_) {
        XMLAppDataCollection* appData = nullptr;
        if (!appData_->DeepCopy(&appData))
            return false;
        made->appData_.reset(appData);
    }
    // Categories copied before a failure are already in the new class's list, so its destructor
    // frees them.
    if (!made->categories_.DeepCopy(categories_, made.get()))
        return false;
    *copy = made.release();
    return true;
}

bool OCClassDef::IsEquivalent(const OCClassDef* other) const {
    // The superclass test is a walk up both chains, not a recursion.
    for (const OCClassDef* a = this; other != nullptr;
         a = a->superclass_, other = other->superclass_) {
        // Once both chains reach the same class, everything above is shared and needs no
        // comparing.
        if (a == other)
            return true;
        if (!kvoc::EqualsNoCase(a->className_, other->className_) ||
            !kvoc::EqualsNoCase(a->superclassName_, other->superclassName_) ||
            (a->superclass_ == nullptr) != (other->superclass_ == nullptr) ||
            a->level_ != other->level_ || a->appliesTo_ != other->appliesTo_ ||
            a->baseOnly_ != other->baseOnly_ ||
            !SameAppData(a->appData_.get(), other->appData_.get()) ||
            !a->categories_.IsEquivalent(other->categories_))
            return false;
        // Both chains end together, because the test above requires that either both or neither
        // have a superclass. The return after the loop is therefore reached only for a null other.
        if (a->superclass_ == nullptr)
            return true;
    }
    return false;
}

void OCClassDef::ConvertV1ToV2() {
    for (INT_PTR i = 0; i < categories_.GetSize(); ++i)
        if (OcCategory* category = categories_.GetCategory(i))
            category->ConvertV1ToV2();
}
