/*
 * Keeps a list of owned classes and a sorted list of enumerations, and turns the superclass names
 * in the classes into links. A loaded or copied project becomes usable in two steps:
 * ResolveClassHierarchy builds the forest from the names, then ConnectOverrides walks down from
 * the classes left without superclass, so it must run second. Both steps write to one shared
 * problem list, and each clears its own kind of record first. Deletion works on the same links:
 * classes are detached, taken off the list and then destroyed in one call. DeepCopy runs the whole
 * sequence on fresh copies, with the enumeration list rebuilt in between.
 */
#include "schema/class_project.h"

#include "host/sdk/kv_resources.h"
#include "platform/number_text.h"
#include "platform/os_services.h"
#include "platform/text.h"
#include "schema/base_property.h"
#include "schema/enum_ids.h"
#include "types/enum_type.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

using Reason = OcLinkProblem::Reason;

// Splits the reasons into those of resolving and those of linking. A new reason that resolving
// records must be added here, or ConnectOverrides would erase it as one of its own.
bool IsHierarchyProblem(const OcLinkProblem& problem) {
    return problem.reason == Reason::Cycle || problem.reason == Reason::UnknownSuperclass;
}

// Calls fn on every filled class slot, in order.
template <class Fn> void ForEachClass(const CClassDefCollection& classes, Fn fn) {
    // The slots are read by index while fn runs, so fn must not add or remove classes.
    for (INT_PTR i = 0; i < classes.GetSize(); ++i)
        if (OCClassDef* cls = classes.GetClassDef(i))
            fn(*cls);
}

// Calls fn on every filled property slot of every category of cls.
template <class Fn> void ForEachProperty(const OCClassDef& cls, Fn fn) {
    const OcCategoryCollection& categories = cls.GetCategoryCollection();
    for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
        const OcCategory* category = categories.GetCategory(i);
        if (category == nullptr)
            continue;
        for (INT_PTR j = 0; j < category->PropertyCollGetSize(); ++j)
            if (OcBaseProperty* property = category->PropertyCollGetAt(j))
                fn(*property);
    }
}

// The classes of the listed ones whose superclass chain closes on itself,
// in list order; the classes merely hanging below such a cycle are not on
// it. One pass: each class is walked up once.
std::vector<OCClassDef*> ClassesOnCycles(const CClassDefCollection& classes) {
    // A class missing from the map has not been visited. Walking means it is on the current path,
    // Done that an earlier walk passed it.
    enum class State { Walking, Done };
    std::unordered_map<const OCClassDef*, State> state;
    std::unordered_set<const OCClassDef*> onCycle;
    std::vector<const OCClassDef*> path;
    ForEachClass(classes, [&](OCClassDef& start) {
        path.clear();
        const OCClassDef* cls = &start;
        for (; cls != nullptr && !state.contains(cls); cls = cls->GetSuperclass()) {
            state[cls] = State::Walking;
            path.push_back(cls);
        }
        // The walk ended on a class seen before. If that class is on the current path, the cycle
        // runs from it to the path's end. With D below A, and A, B, C in a ring, the path is D, A,
        // B, C and the walk stops at A again: A, B and C are on the cycle, D is not.
        if (cls != nullptr && state[cls] == State::Walking)
            onCycle.insert(std::find(path.begin(), path.end(), cls), path.end());
        // Without this a later walk that runs into these classes would find them Walking and
        // search its own path for a class that is not there.
        for (const OCClassDef* walked : path)
            state[walked] = State::Done;
    });
    std::vector<OCClassDef*> members;
    ForEachClass(classes, [&](OCClassDef& cls) {
        if (onCycle.contains(&cls))
            members.push_back(&cls);
    });
    return members;
}

} // namespace

// ---- CClassDefCollection ---------------------------------------------------------

CClassDefCollection::~CClassDefCollection() {
    // The array holds plain pointers, so the classes must be destroyed here, before the base class
    // releases its slots.
    Cleanup();
}

OCClassDef* CClassDefCollection::GetClassDef(INT_PTR index) const {
    return dynamic_cast<OCClassDef*>(GetAt(index));
}

// Case is ignored here, while ResolveClassHierarchy matches superclass names exactly: a name can
// find a class here and still fail to resolve as a superclass.
INT_PTR CClassDefCollection::FindName(const std::wstring& name) const {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (const OCClassDef* cls = GetClassDef(i);
            cls && kvoc::EqualsNoCase(cls->GetClassname(), name))
            return i;
    return -1;
}

INT_PTR CClassDefCollection::DeleteConvention(const std::wstring& name) {
    const INT_PTR index = FindName(name);
    if (index < 0)
        return -1;
    OCClassDef* cls = GetClassDef(index);
    // The subclasses are gathered before the first Detach, because detaching one changes the
    // sibling chain this loop follows.
    std::vector<OCClassDef*> subclasses;
    for (OCClassDef* sub = cls->GetFirstSubclass(); sub != nullptr; sub = sub->GetNextSibling())
        subclasses.push_back(sub);
    for (OCClassDef* sub : subclasses)
        sub->Detach();
    cls->Detach();
    RemoveAt(index);
    OCClassDef::DestroyTogether({cls});
    return index;
}

void CClassDefCollection::Cleanup() {
    std::vector<OCClassDef*> classes;
    classes.reserve(static_cast<std::size_t>(GetSize()));
    for (INT_PTR i = 0; i < GetSize(); ++i)
        classes.push_back(GetClassDef(i));
    // The pointers are saved above and the list emptied before anything is destroyed, so the list
    // never holds a destroyed class.
    RemoveAll();
    OCClassDef::DestroyTogether(classes);
}

// ---- OcClassProject ----------------------------------------------------------------

OcClassProject::OcClassProject() {
    const LCID lcid = KvLocaleService::getWinLCIDFromLocaleClass(kvrxProductLocale());
    language_ = kvoc::osServices().NativeLanguageName(lcid);
    lcid_ = kvoc::FormatUnsigned(lcid);
}

OcClassProject::~OcClassProject() = default;

void OcClassProject::SetParseError(std::int32_t line, std::int32_t column, std::int32_t code) {
    parseErrorLine_ = line;
    parseErrorColumn_ = column;
    parseErrorCode_ = code;
}

OCClassDef* OcClassProject::GetClassDefAt(INT_PTR index) const {
    if (index < 0)
        throw std::invalid_argument("OcClassProject::GetClassDefAt: negative index");
    return index < classes_.GetSize() ? classes_.GetClassDef(index) : nullptr;
}

OCClassDef* OcClassProject::FindClassDef(const std::wstring& name) const {
    const INT_PTR index = FindName(name);
    return index >= 0 ? classes_.GetClassDef(index) : nullptr;
}

void OcClassProject::AddConvention(OCClassDef* cls) {
    if (cls != nullptr)
        classes_.Add(cls);
}

int OcClassProject::DeleteConvention(OCClassDef* cls) {
    if (cls == nullptr)
        return 0;
    bool listed = false;
    // Compares addresses alone, so cls is not dereferenced until it is known to be in the project.
    ForEachClass(classes_, [&](OCClassDef& each) { listed = listed || &each == cls; });
    if (!listed)
        return 0;
    // The class and the project's classes below it.
    std::unordered_set<const OCClassDef*> subtree;
    // An explicit stack replaces recursion, so a deep chain cannot exhaust the call stack. It
    // follows subclass links, not names: a class that merely names cls as superclass, without
    // having been resolved, is not collected. The walk ends because resolving leaves no cycles.
    std::vector<const OCClassDef*> stack{cls};
    while (!stack.empty()) {
        const OCClassDef* current = stack.back();
        stack.pop_back();
        subtree.insert(current);
        for (const OCClassDef* sub = current->GetFirstSubclass(); sub; sub = sub->GetNextSibling())
            stack.push_back(sub);
    }
    cls->Detach();
    std::vector<OCClassDef*> deleted;
    // Runs from the end because RemoveAt moves the later slots down. Removing index 3 leaves 0 to
    // 2 in place, so no class is skipped.
    for (INT_PTR i = classes_.GetSize() - 1; i >= 0; --i) {
        OCClassDef* each = classes_.GetClassDef(i);
        if (each != nullptr && subtree.contains(each)) {
            classes_.RemoveAt(i);
            deleted.push_back(each);
        }
    }
    OCClassDef::DestroyTogether(deleted);
    return 1;
}

int OcClassProject::DeleteConvention(const std::wstring& name) {
    OCClassDef* cls = FindClassDef(name);
    return cls != nullptr ? DeleteConvention(cls) : 0;
}

INT_PTR OcClassProject::GetUserConventionList(CStringArray& list) const {
    list.SetSize(classes_.GetSize());
    for (INT_PTR i = 0; i < classes_.GetSize(); ++i) {
        const OCClassDef* cls = classes_.GetClassDef(i);
        // An empty slot yields an empty string, so index i in list stays index i in the project.
        list.SetAt(i, cls != nullptr ? cls->GetClassname() : std::wstring());
    }
    return classes_.GetSize();
}

INT_PTR OcClassProject::GetKvDbConventionList(CStringArray& list) const {
    list.SetSize(classes_.GetSize());
    for (INT_PTR i = 0; i < classes_.GetSize(); ++i) {
        const OCClassDef* cls = classes_.GetClassDef(i);
        list.SetAt(i, cls != nullptr ? cls->GetKvRxClassRange() : std::wstring());
    }
    return classes_.GetSize();
}

void OcClassProject::ClearProblems(bool hierarchy) {
    // Erases the records whose kind matches the flag and leaves the other kind, so linking does
    // not lose what resolving reported.
    std::erase_if(linkProblems_, [hierarchy](const OcLinkProblem& problem) {
        return IsHierarchyProblem(problem) == hierarchy;
    });
}

bool OcClassProject::ResolveClassHierarchy(bool collectAll) {
    ClearProblems(true);
    // Exact names; the first two classes of each name are all that "the
    // first other class" can need. The keys view the class names, which
    // resolving does not change.
    std::unordered_map<std::wstring_view, std::array<OCClassDef*, 2>> byName;
    byName.reserve(static_cast<std::size_t>(classes_.GetSize()));
    ForEachClass(classes_, [&](OCClassDef& cls) {
        // A new entry starts with two null slots; an existing one is returned unchanged. The slots
        // therefore fill in project order.
        auto& named = byName.try_emplace(cls.GetClassname()).first->second;
        if (named[0] == nullptr)
            named[0] = &cls;
        else if (named[1] == nullptr)
            named[1] = &cls;
    });
    bool resolved = true;
    for (INT_PTR i = 0; (resolved || collectAll) && i < classes_.GetSize(); ++i) {
        OCClassDef* cls = classes_.GetClassDef(i);
        if (cls == nullptr || cls->superclassName_.empty())
            continue;
        const auto named = byName.find(cls->superclassName_);
        // A class is never its own superclass. If two classes are named X and both give X as
        // superclass name, the first finds the second and the second finds the first, which the
        // cycle step below then cuts. A single such X finds nothing and counts as unknown.
        OCClassDef* found = nullptr;
        if (named != byName.end())
            for (OCClassDef* candidate : named->second)
                if (candidate != nullptr && candidate != cls && found == nullptr)
                    found = candidate;
        if (found == nullptr) {
            linkProblems_.push_back({cls->GetClassname(), {}, {}, Reason::UnknownSuperclass});
            resolved = false;
            continue;
        }
        if (cls->superclass_ == found)
            continue; // a linked class is in its superclass's list
        // Must come before superclass_ is overwritten: afterwards the old superclass could not be
        // reached from cls and would still list it.
        if (cls->superclass_ != nullptr)
            cls->superclass_->UnlinkSubclass(cls);
        cls->superclass_ = found;
        cls->superclassName_ = found->className_;
        found->LinkSubclassFront(cls);
    }
    // A cycle is cut open at every class on it, so the hierarchy stays a
    // forest that every walk can finish.
    for (OCClassDef* member : ClassesOnCycles(classes_)) {
        linkProblems_.push_back({member->GetClassname(), {}, {}, Reason::Cycle});
        // The members were all collected before the first cut. One cut opens the whole ring, so
        // searching again after it would miss the other classes. For A and B naming each other,
        // both are recorded and both are cut.
        member->superclass_->UnlinkSubclass(member);
        resolved = false;
    }
    // Levels in one pass from the roots: every class gets its depth
    // whatever the order of linking.
    ForEachClass(classes_, [](OCClassDef& cls) {
        if (cls.superclass_ == nullptr)
            cls.SetLevel(0);
    });
    return resolved;
}

bool OcClassProject::ConnectOverrides(bool collectAll) {
    ClearProblems(false);
    bool connected = true;
    // A class without superclass inherits nothing, so each tree starts from this empty collection.
    // Being const, it carries nothing from one tree to the next.
    const OcCategoryCollection working;
    for (INT_PTR i = 0; (connected || collectAll) && i < classes_.GetSize(); ++i) {
        OCClassDef* cls = classes_.GetClassDef(i);
        if (cls == nullptr || cls->GetSuperclass() != nullptr)
            continue;
        // Below a class whose superclass is unknown or on a cycle nothing
        // is inherited: its failures say nothing the resolving did not.
        const bool unresolved = collectAll && !cls->GetSuperclassName().empty();
        // Passing null silences the records alone: the subtree is still linked, and a failure in
        // it still makes the answer false.
        if (!cls->ConnectOverrides(working, unresolved ? nullptr : &linkProblems_, collectAll))
            connected = false;
    }
    ForEachClass(classes_, [](OCClassDef& cls) { cls.ConnectPropertiesToCategories(); });
    return connected;
}

void OcClassProject::ConvertV1ToV2() {
    ForEachClass(classes_, [](OCClassDef& cls) { cls.ConvertV1ToV2(); });
    version_ = L"2.0";
}

// ---- enumerations --------------------------------------------------------------------

INT_PTR OcClassProject::FindEnum(OcEnumType* enumeration, bool& found, bool insert, bool keepId) {
    found = false;
    if (enumeration == nullptr)
        return -1;
    INT_PTR position = 0;
    if (!enums_.empty()) {
        // Low is -1 or the index of an entry below the given one; high is the last index or an
        // entry not below it. The loop ends with the two adjacent. Seeking 25 in 10, 20, 30: low
        // goes from -1 to 0 to 1, high stays 2.
        INT_PTR low = -1;
        INT_PTR high = GetCountOfEnums() - 1;
        while (high - low > 1) {
            const INT_PTR middle = (low + high) / 2;
            if (*enumeration <= *enums_[middle])
                high = middle;
            else
                low = middle;
        }
        found = *enumeration == *enums_[high];
        // High can also be a last entry that is smaller than the given one, which then belongs
        // behind it. In 10, 20, 30, the value 25 gets position 2 and 35 gets position 3.
        position = found || *enumeration < *enums_[high] ? high : high + 1;
    }
    if (found) {
        if (insert)
            enumeration->SetId(enums_[position]->GetId());
        return position;
    }
    if (!insert)
        return -1;
    auto stored = std::make_unique<OcEnumType>(*enumeration);
    if (keepId) {
        stored->SetId(enumeration->GetId());
        // Keeps later new ids clear of the kept one. With last id 4, keeping 9 makes it 9 and the
        // next new id 10; keeping 3 leaves it at 4.
        lastEnumId_ = std::max(lastEnumId_, enumeration->GetId());
    } else {
        const std::int32_t id = kvoc::NewEnumId(
            lastEnumId_, [this](std::int32_t taken) { return FindEnum(taken) >= 0; });
        // Once the last id is the largest 32-bit integer, NewEnumId may answer a low id such as 2.
        // The maximum keeps the last id at the top, so the next call searches for a free id again.
        lastEnumId_ = std::max(lastEnumId_, id);
        enumeration->SetId(id);
        stored->SetId(id);
    }
    // Inserting at the sorted place keeps the order the bisection relies on. Later entries move up
    // by one, so indexes obtained earlier may no longer fit, while pointers from GetEnumAt stay
    // valid.
    enums_.insert(enums_.begin() + position, std::move(stored));
    return position;
}

INT_PTR OcClassProject::FindEnum(std::int32_t id) const {
    for (std::size_t i = 0; i < enums_.size(); ++i)
        if (enums_[i]->GetId() == id)
            return static_cast<INT_PTR>(i);
    return -1;
}

OcEnumType* OcClassProject::GetEnumAt(INT_PTR index) const {
    return index >= 0 && index < GetCountOfEnums() ? enums_[index].get() : nullptr;
}

void OcClassProject::PurgeEnums() {
    // Destroys the stored enumerations, so pointers from GetEnumAt are invalid afterwards.
    enums_.clear();
    lastEnumId_ = 1;
    ForEachClass(classes_, [this](OCClassDef& cls) {
        ForEachProperty(cls, [this](OcBaseProperty& property) {
            bool found = false;
            // Properties with equal enumerations end up sharing an id: first uses E, F, E give ids
            // 2, 3, 2. A property without enumeration is passed over.
            if (OcEnumType* enumeration = property.GetPropertyEnumType())
                FindEnum(enumeration, found, true, false);
        });
    });
}

// ---- copy ------------------------------------------------------------------------------

bool OcClassProject::DeepCopy(OcClassProject** copy) const {
    if (copy == nullptr)
        return false;
    // A failure destroys the partial copy whole, classes and free nodes.
    auto made = std::make_unique<OcClassProject>();
    made->SetParseError(parseErrorLine_, parseErrorColumn_, parseErrorCode_);
    made->notes_ = notes_;
    made->version_ = version_;
    made->language_ = language_;
    made->lcid_ = lcid_;
    made->lastEnumId_ = lastEnumId_;
    for (INT_PTR i = 0; i < classes_.GetSize(); ++i) {
        const OCClassDef* cls = classes_.GetClassDef(i);
        // Empty slots are not copied, so classes behind one have a lower index in the copy.
        if (cls == nullptr)
            continue;
        OCClassDef* copied = nullptr;
        if (!cls->DeepCopy(&copied))
            return false;
        // Ownership passes to the new project at once, so a later failure destroys this copy too.
        made->AddConvention(copied);
    }
    made->PurgeEnums();
    // Linking is skipped when resolving fails, since it descends from the classes that resolving
    // left without superclass.
    if (!made->ResolveClassHierarchy() || !made->ConnectOverrides())
        return false;
    *copy = made.release();
    return true;
}
