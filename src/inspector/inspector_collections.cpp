/*
 * Builds the property collection of a selection of drawing objects and finds entries in a finished
 * one by property id. GetCollectionVector turns the object ids into two parallel arrays, one of
 * automation objects and one of property sources, and hands both to the builder that was set
 * beforehand. On request it then folds the entries that stand for single elements of a property
 * into one entry. The lookups work on the resulting collection and pass over its first category.
 * The builder pointer is shared by the whole process, so a build before it is set fails.
 */
#include "inspector/inspector_collections.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_inspector_support.h"
#include "host/sdk/pvx_collections.h"
#include "inspector/property_access.h"
#include "platform/ole_handles.h"
#include "platform/text.h"

#include <map>
#include <vector>

namespace kvoc {
namespace {

// Keeps the pointer in a function-local static and returns a reference, so the setter can assign
// through it and the readers see null until then.
KvGetCollectionVectorFunction& Builder() {
    static KvGetCollectionVectorFunction function = nullptr;
    return function;
}

// ---- the builder's inputs -----------------------------------------------------------

void Append(std::vector<ComPtr<IUnknown>>& sources, IUnknown* source) {
    // A source may be null although the call that gave it succeeded. Dropping it here keeps the
    // list free of nulls. Adopt takes over the reference the caller received, so nothing is added
    // or released.
    if (source != nullptr)
        sources.push_back(ComPtr<IUnknown>::Adopt(source));
}

// The property sources of a class and its ancestors, in the order found.
std::vector<ComPtr<IUnknown>> SourcesOf(const KvRxClass* cls) {
    // Any of the three may be missing. The tests in the loop then skip that kind of source and
    // still walk the ancestors for the other.
    auto* factory = DatabaseExtension<PVXPropertyExtensionFactory>();
    auto* instanceFactory = DatabaseExtension<PVXPerInstancePropertyExtensionFactory>();
    auto* instanceSources = DatabaseExtension<PVXPerInstancePropertySources>();
    std::vector<ComPtr<IUnknown>> sources;
    // The walk goes from the class itself up to its root, so sources of the derived class stand
    // before those of its ancestors.
    for (; cls != nullptr; cls = cls->myParent()) {
        if (PVXPropertyExtension* extension =
                factory != nullptr ? factory->CreateObjectPropertyExtension(cls) : nullptr) {
            IUnknown* source = nullptr;
            if (SUCCEEDED(extension->GetPropertySource(&source)))
                Append(sources, source);
        }
        PVXPerInstancePropertyExtension* perInstance =
            instanceFactory != nullptr ? instanceFactory->CreatePerInstanceExtension(cls) : nullptr;
        // Without names the loop goes on to the parent class, because an ancestor may still supply
        // some.
        SAFEARRAY* names = nullptr;
        if (perInstance == nullptr || FAILED(perInstance->GetObjectPropertySourceNames(&names)) ||
            names == nullptr)
            continue;
        LONG lower = 0;
        // Starting at 0 and -1 leaves the loop below with nothing to do if the bounds cannot be
        // read.
        LONG upper = -1;
        SafeArrayGetLBound(names, 1, &lower);
        SafeArrayGetUBound(names, 1, &upper);
        // Both bounds are inclusive: bounds 0 and 2 give three names. A name whose source cannot
        // be had is skipped and the others are still tried.
        for (LONG i = lower; i <= upper && instanceSources != nullptr; ++i) {
            UniqueBstr name;
            IUnknown* source = nullptr;
            if (SUCCEEDED(SafeArrayGetElement(names, &i, name.out())) &&
                SUCCEEDED(instanceSources->GetPropertySourceAt(name.get(), &source)))
                Append(sources, source);
        }
        // SafeArrayGetElement gave out copies of the strings, so the array can go with its own
        // strings as soon as the loop ends.
        SafeArrayDestroy(names);
    }
    return sources;
}

// A VT_ARRAY | VT_UNKNOWN array of exactly the sources, each with a
// reference of its own; null when memory runs out.
SAFEARRAY* SourceArray(const std::vector<ComPtr<IUnknown>>& sources) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(sources.size()));
    if (array == nullptr)
        return nullptr;
    auto* slots = static_cast<IUnknown**>(array->pvData);
    // The temporary ComPtr takes a reference and Detach leaves it to the slot, which releases it
    // when the array is destroyed. The list keeps its own, so one list can fill the arrays of many
    // objects.
    for (std::size_t i = 0; i < sources.size(); ++i)
        slots[i] = ComPtr<IUnknown>(sources[i].Get()).Detach();
    return array;
}

// Both inputs, held until the call ends: clearing them releases every
// reference they took, on success and on failure alike.
struct Inputs {
    UniqueVariant objects;
    UniqueVariant sources;
};

// Fills both arrays in step: element i of either one belongs to ids[i]. On failure the arrays made
// so far stay in inputs, whose owner releases them.
HRESULT BuildInputs(int count, const KvDbObjectId* ids, Inputs& inputs) {
    const ComPtr<IDispatch> application =
        ComPtr<IDispatch>::Adopt(kvedGetKorvWinApp()->GetIDispatch(true));
    if (!application)
        return E_FAIL;
    // Each array goes into its variant as soon as it exists, so a return on a later failure frees
    // it too.
    for (UniqueVariant* input : {&inputs.objects, &inputs.sources}) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
        if (array == nullptr)
            return E_FAIL;
        input->get().vt = VT_ARRAY | VT_VARIANT;
        input->get().parray = array;
    }
    // The elements are written in place. A new vector array is zeroed, so a slot that is not
    // filled below reads as VT_EMPTY.
    auto* objects = static_cast<VARIANT*>(inputs.objects->parray->pvData);
    auto* sources = static_cast<VARIANT*>(inputs.sources->parray->pvData);
    // Objects of one class share its sources: look them up once per class.
    std::map<const KvRxClass*, std::vector<ComPtr<IUnknown>>> sourcesByClass;
    for (int i = 0; i < count; ++i) {
        OpenedObject<KvDbObject> object;
        // One object that cannot be opened fails the whole build, unlike an object without an
        // automation object, which is passed over below.
        if (object.open(ids[i], Kv::kForRead) != Korv::eOk)
            return E_FAIL;
        const KvRxClass* cls = object->isA();
        // Only the class is needed from the open object. It is closed before the automation object
        // is asked for, so the read lock does not stand in the way of that call.
        object.reset();
        IUnknown* automation = nullptr;
        // The object keeps its place with both slots empty, so the later objects stay aligned in
        // the two arrays.
        if (FAILED(KvAxGetIUnknownOfObject(&automation, ids[i], application.Get())))
            continue;
        // The array takes over the reference just received, so there is no release here.
        objects[i].vt = VT_UNKNOWN;
        objects[i].punkVal = automation;
        auto found = sourcesByClass.find(cls);
        // A hundred objects of two classes cause two walks through the class ancestors, not a
        // hundred.
        if (found == sourcesByClass.end())
            found = sourcesByClass.emplace(cls, SourcesOf(cls)).first;
        // If memory runs out here the sources slot stays empty while the object itself remains
        // listed.
        if (SAFEARRAY* array = SourceArray(found->second)) {
            sources[i].vt = VT_ARRAY | VT_UNKNOWN;
            sources[i].parray = array;
        }
    }
    return S_OK;
}

// ---- the collapse step ------------------------------------------------------------------

bool HasElements(const CPropertyCollectable& entry) {
    // VT_VARIANT is compared as a whole value, but VT_ARRAY is a flag combined with the element
    // type: VT_ARRAY | VT_R8 counts, plain VT_R8 does not.
    return entry.m_vartype == VT_VARIANT || (entry.m_vartype & VT_ARRAY) != 0;
}

// Whether next is an entry of the same property as entry.
bool SameProperty(const CPropertyCollectable& entry, const CCollectableObject* next) {
    // The cast also gives null for a null next, so a run ends at the end of the list without a
    // test of its own.
    const auto* other = dynamic_cast<const CPropertyCollectable*>(next);
    if (other == nullptr || other->m_dispid != entry.m_dispid || other->Object() != entry.Object())
        return false;
    // Dynamic properties share one DISPID, so the id and the object cannot tell two of them apart.
    // Their interface pointers do.
    const auto* dynamic = dynamic_cast<const CDynamicPropertyCollectable*>(&entry);
    const auto* otherDynamic = dynamic_cast<const CDynamicPropertyCollectable*>(other);
    if ((dynamic == nullptr) != (otherDynamic == nullptr))
        return false;
    return dynamic == nullptr || (dynamic->Property() == otherDynamic->Property() &&
                                  dynamic->Property2() == otherDynamic->Property2());
}

// The entries after the first of a property whose expander answered these
// strings: the strings less one. No strings, no entry of its own follows,
// whatever the grouping says.
int FollowingEntries(const CALPOLESTR& strings, SHORT grouping = 0) {
    // Three strings without a grouping give 2, and one string gives 0. With a grouping of 1 the
    // answer is 1, however many strings there are.
    if (strings.cElems == 0)
        return 0;
    return grouping != 0 ? grouping : static_cast<int>(strings.cElems) - 1;
}

// The count the expander gives: strings less one, or the grouping; none
// when the expander fails.
std::optional<int> ElementsToRemove(CPropertyCollectable& entry, IDispatch* reference,
                                    KvIPropertyExpander* expander) {
    // Both start zeroed, so freeing them after a call that filled nothing has nothing to free.
    CALPOLESTR strings{};
    CADWORD cookies{};
    std::optional<int> count;
    if (auto* dynamic = dynamic_cast<CDynamicPropertyCollectable*>(&entry)) {
        // The entry's version picks the interface to ask. The casts give both branches the common
        // type IUnknown.
        IUnknown* property = dynamic->m_version == 2 ? static_cast<IUnknown*>(dynamic->Property2())
                                                     : static_cast<IUnknown*>(dynamic->Property());
        ComPtr<KvIDynamicPropertyExpander> dynamicExpander;
        if (property == nullptr || FAILED(property->QueryInterface(IID_KvIDynamicPropertyExpander,
                                                                   dynamicExpander.PutVoid())))
            return std::nullopt;
        if (SUCCEEDED(
                dynamicExpander->GetElementStrings(entry.m_dispid, reference, &strings, &cookies)))
            count = FollowingEntries(strings);
    } else if (expander != nullptr &&
               SUCCEEDED(expander->GetElementStrings(entry.m_dispid, &strings, &cookies))) {
        // Stays 0, meaning no grouping, if the expander does not supply one, and the count then
        // comes from the strings.
        SHORT grouping = 0;
        expander->GetElementGrouping(entry.m_dispid, &grouping);
        count = FollowingEntries(strings, grouping);
    }
    // Runs for both kinds of property and whether or not the call succeeded. The early return
    // above comes before anything was filled.
    FreeCountedArrays(strings, cookies);
    return count;
}

// Keeps the first entry of a property with elements and removes the ones that follow it. For
// entries P, P, P, Q and three strings the count is 2, so P and Q remain and the loop goes on with
// Q.
void CollapseCategory(CCategoryCollectable& category, IDispatch* reference,
                      KvIPropertyExpander* expander) {
    CCollectionVector& children = category.m_children;
    for (int i = 0; i < children.Count(); ++i) {
        auto* entry = dynamic_cast<CPropertyCollectable*>(children.Item(i));
        if (entry == nullptr || !HasElements(*entry))
            continue;
        // The kept entry now stands for the whole property and takes the property's name. It keeps
        // its old name if none can be found, and it is renamed even when nothing after it is
        // removed.
        if (std::optional<std::wstring> name = AutomationName(entry, reference))
            entry->m_name = *name;
        std::optional<int> remove = ElementsToRemove(*entry, reference, expander);
        // The expander's count is an upper limit. SameProperty stops the removal at the first
        // entry of another property or at the end of the list. The index stays at i + 1 because
        // the list closes up after each removal.
        for (int n = 0; remove && n < *remove && SameProperty(*entry, children.Item(i + 1)); ++n) {
            // Has to be asked before RemoveAt, since afterwards the index means the next entry. An
            // entry that belongs to another collection is taken out but not deleted.
            const bool owned = children.Owns(i + 1);
            CCollectableObject* removed = children.RemoveAt(i + 1);
            if (owned)
                delete removed;
        }
    }
}

// Takes the first automation object found in the first category as the reference for the whole
// collection. Names and element strings are then asked of that one object.
void Collapse(CCollectionVector& collection) {
    IDispatch* reference = nullptr;
    if (auto* first = dynamic_cast<CCategoryCollectable*>(collection.Item(0)))
        for (int i = 0; i < first->m_children.Count() && reference == nullptr; ++i)
            if (auto* entry = dynamic_cast<CPropertyCollectable*>(first->m_children.Item(i)))
                reference = entry->Object();
    // Keeps the object alive for the whole pass, whatever entries are deleted on the way.
    ComPtr<IDispatch> held(reference);
    // Null when the object has no expander. Ordinary properties with elements are then renamed but
    // keep all their entries, while dynamic ones bring their own expander.
    const ComPtr<KvIPropertyExpander> expander = held.As<KvIPropertyExpander>();
    for (int i = 0; i < collection.Count(); ++i)
        if (auto* category = dynamic_cast<CCategoryCollectable*>(collection.Item(i)))
            CollapseCategory(*category, reference, expander.Get());
}

// ---- finding entries ----------------------------------------------------------------------

bool IdIsUsable(const CCollectionVector* collection, const CStringArray& id) {
    // One string is enough. It then serves as both property name and category name, being first
    // and last at once.
    return collection != nullptr && id.GetSize() > 0;
}

// Each category after the first whose name is the id's category.
template <class Fn>
void ForEachCategory(const CCollectionVector& collection, const CStringArray& id, Fn fn) {
    const std::wstring& categoryName = id.GetAt(id.GetSize() - 1);
    // Categories of the same name are visited in turn until fn answers false.
    for (int i = 1; i < collection.Count(); ++i) {
        auto* category = dynamic_cast<CCategoryCollectable*>(collection.Item(i));
        if (category != nullptr && EqualsNoCase(category->m_name, categoryName) && !fn(*category))
            return;
    }
}

} // namespace

void SetCollectionVectorFunction(KvGetCollectionVectorFunction function) {
    Builder() = function;
}

KvGetCollectionVectorFunction GetCollectionVectorFunction() {
    return Builder();
}

HRESULT GetCollectionVector(int count, const KvDbObjectId* ids, CCollectionVector* collection,
                            bool collapse) {
    // No objects is a valid request even with null ids. The builder is then called with two empty
    // variants.
    if (Builder() == nullptr || collection == nullptr || (count > 0 && ids == nullptr))
        return E_FAIL;
    Inputs inputs;
    if (count > 0 && FAILED(BuildInputs(count, ids, inputs)))
        return E_FAIL;
    // Inputs still owns both variants and releases them on return, so the builder has to take
    // references of its own to what it keeps.
    const HRESULT result = Builder()(&inputs.objects.get(), &inputs.sources.get(), collection, 0);
    if (collapse)
        Collapse(*collection);
    return result;
}

CPropertyCollectable* GetAt(const CCollectionVector* collection, const CStringArray& id) {
    if (!IdIsUsable(collection, id))
        return nullptr;
    const std::wstring& name = id.GetAt(0);
    CPropertyCollectable* match = nullptr;
    ForEachCategory(*collection, id, [&](CCategoryCollectable& category) {
        for (int i = 0; i < category.m_children.Count() && match == nullptr; ++i) {
            auto* entry = dynamic_cast<CPropertyCollectable*>(category.m_children.Item(i));
            if (entry == nullptr)
                continue;
            // An entry with elements is matched by its automation name, which does not depend on
            // whether the collection was collapsed. If that name cannot be had the entry is passed
            // over, and m_name is not tried instead.
            if (entry->Object() != nullptr && HasElements(*entry)) {
                const std::optional<std::wstring> automationName = AutomationName(entry, nullptr);
                if (automationName && EqualsNoCase(*automationName, name))
                    match = entry;
            } else if (EqualsNoCase(entry->m_name, name)) {
                match = entry;
            }
        }
        // False ends the walk over the categories as soon as there is a match.
        return match == nullptr;
    });
    return match;
}

void GetAtExtended(const CCollectionVector* collection, const CStringArray& id,
                   CCollectionVector& out) {
    if (!IdIsUsable(collection, id))
        return;
    const std::wstring& name = id.GetAt(0);
    bool matched = false;
    ForEachCategory(*collection, id, [&](CCategoryCollectable& category) {
        for (int i = 0; i < category.m_children.Count(); ++i) {
            auto* entry = dynamic_cast<CPropertyCollectable*>(category.m_children.Item(i));
            // Unlike GetAt, this compares by automation name whatever the type of the property. An
            // entry without such a name counts as no match.
            const std::optional<std::wstring> automationName =
                entry != nullptr ? AutomationName(entry, nullptr) : std::nullopt;
            if (automationName && EqualsNoCase(*automationName, name)) {
                // The entry stays with the collection it came from, so that collection must
                // outlive the use of out.
                out.AddShared(entry);
                matched = true;
            } else if (matched) {
                // The first entry that does not match after a match ends the run and the search.
                return false;
            }
        }
        return true;
    });
}

// The search order of category texts.
constexpr int kCategorySearchOrder[] = {-1,  -2,  -3,  -4,  -5,  -6,  -7,  -8,  -9,  -10, -11, -12,
                                        -13, -14, -15, -16, -27, -17, -19, -20, -21, -22, -23, -25};

std::wstring CategoryIdToString(int categoryId) {
    return CategoryIdName(categoryId);
}

int StringToCategoryId(const std::wstring& text) {
    // The order matters if two ids have the same text: -27 is tried before -17 and would win.
    for (int id : kCategorySearchOrder)
        if (EqualsNoCase(CategoryIdToString(id), text))
            return id;
    // The ids in the list are all negative, so 1 cannot be mistaken for one of them.
    return 1;
}

} // namespace kvoc
