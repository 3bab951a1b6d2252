#include "refhost/ref_inspector.h"

#include "host/sdk/host_services.h"
#include "platform/text.h"

#include <algorithm>

namespace kvoc::refhost {
namespace {

// The variant type of each array of doubles here, a polyline's flat coordinate list as well as a
// point. It says nothing about the shape; ElementKind in the spec tells the two apart.
constexpr VARTYPE kPoint = VT_ARRAY | VT_R8;
// Get treats this id apart from the stored values, so the spec and that test must use the same
// number.
constexpr DISPID kHyperlinks = 1301;

// The specs that each standard class starts with. Hyperlinks is marked read-only, which leaves its
// automation row without a put function; its value changes through HyperlinkExtension instead.
std::vector<PropertySpec> EntitySpecs() {
    return {{1, L"Color", VT_I4, L"General"},
            {2, L"Layer", VT_BSTR, L"General"},
            {kHyperlinks, L"Hyperlinks", VT_DISPATCH, L"General", true}};
}

// Puts the entity specs in front of a class's own. TableOf answers a single table and doesn't
// merge those of ancestors, so a class with its own table has to repeat the inherited properties.
// The order is also the order in which Build lists them.
std::vector<PropertySpec> With(std::vector<PropertySpec> more) {
    std::vector<PropertySpec> specs = EntitySpecs();
    specs.insert(specs.end(), more.begin(), more.end());
    return specs;
}

std::vector<std::pair<const wchar_t*, std::vector<PropertySpec>>> StandardTables() {
    using K = ElementKind;
    return {
        {L"KvDbEntity", EntitySpecs()},
        {L"KvDbLine", With({{10, L"StartPoint", kPoint, L"Geometry", false, K::kPoint},
                            {11, L"EndPoint", kPoint, L"Geometry", false, K::kPoint},
                            {12, L"Length", VT_R8, L"Geometry", true}})},
        {L"KvDbCircle", With({{20, L"Center", kPoint, L"Geometry", false, K::kPoint},
                              {21, L"Radius", VT_R8, L"Geometry"}})},
        {L"KvDbPolyline", With({{30, L"Coordinates", kPoint, L"Geometry", false, K::kVertices},
                                {31, L"Closed", VT_BOOL, L"Misc"}})},
        {L"KvDbBlockReference",
         With({{40, L"InsertionPoint", kPoint, L"Geometry", false, K::kPoint},
               {41, L"Rotation", VT_R8, L"Geometry"},
               {42, L"Name", VT_BSTR, L"Misc", true}})},
    };
}

// A VT_ARRAY | VT_R8 value of the given numbers.
void SetReals(VARIANT& value, std::initializer_list<double> numbers) {
    // A one-dimensional array with lower bound 0, which is what ElementCount and the index below
    // rely on.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(numbers.size()));
    LONG index = 0;
    for (double number : numbers) {
        // SafeArrayPutElement copies the double, so passing the address of the loop variable is
        // enough.
        SafeArrayPutElement(array, &index, &number);
        ++index;
    }
    value.vt = kPoint;
    value.parray = array;
}

// The count of numbers, not of points or vertices: 3 for a point, 8 for a polyline of four
// vertices. A value of another type or without an array counts as 0, so callers needn't test it
// first.
LONG ElementCount(const VARIANT& value) {
    if (value.vt != kPoint || value.parray == nullptr)
        return 0;
    return static_cast<LONG>(value.parray->rgsabound[0].cElements);
}

// A counted array of new strings, and cookies 0..n-1; false when memory
// runs out (nothing handed out).
bool HandOut(const std::vector<std::wstring>& texts, CALPOLESTR* strings, CADWORD* cookies) {
    // The two arrays are separate allocations of the same length, as the caller gets and frees
    // them separately.
    const std::size_t n = texts.size();
    auto* elements = static_cast<LPOLESTR*>(CoTaskMemAlloc(n * sizeof(LPOLESTR)));
    auto* numbers = static_cast<DWORD*>(CoTaskMemAlloc(n * sizeof(DWORD)));
    // Either allocation may have failed alone. CoTaskMemFree accepts null, so both can be freed
    // without asking which one it was.
    if (elements == nullptr || numbers == nullptr) {
        CoTaskMemFree(elements);
        CoTaskMemFree(numbers);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        elements[i] = NewBstr(texts[i]);
        numbers[i] = static_cast<DWORD>(i);
    }
    *strings = CALPOLESTR{static_cast<ULONG>(n), elements};
    *cookies = CADWORD{static_cast<ULONG>(n), numbers};
    return true;
}

// The entity id of an automation object of this host; none for another
// object.
std::optional<LONGLONG> EntityIdOf(IUnknown* object) {
    // Goes through QueryInterface for IDispatch before the cast, so an entity told to refuse
    // IID_IDispatch counts as no entity here, even though it is one of this host's objects.
    if (object == nullptr)
        return std::nullopt;
    ComPtr<IDispatch> dispatch;
    if (FAILED(object->QueryInterface(IID_IDispatch, dispatch.PutVoid())))
        return std::nullopt;
    // The run-time cast tells this host's objects from other objects that also offer IDispatch.
    // The raw pointer is used only while dispatch still holds its reference.
    auto* entity = dynamic_cast<EntityAutomation*>(dispatch.Get());
    if (entity == nullptr)
        return std::nullopt;
    return entity->Id().asOldId();
}

// ---- protocol extensions ------------------------------------------------------

class HyperlinkExtension final : public KvDbEntityHyperlinkPE {
public:
    explicit HyperlinkExtension(InspectorHost& host) : host_(host) {}
    KvRxClass* isA() const override { return desc(); }

    Korv::ErrorStatus getHyperlinkCollection(KvDbObject* object,
                                             std::unique_ptr<KvDbHyperlinkCollection>& collection,
                                             bool oneOnly, bool) override {
        // Emptied first, so a caller that passes in an old collection doesn't keep it when the
        // read fails.
        collection.reset();
        if (object == nullptr || host_.hyperlinkReadFails)
            return Korv::eInvalidInput;
        // The caller gets its own copy. Changing it has no effect on the entity until it comes
        // back through setHyperlinkCollection. An entity without hyperlinks gives an empty
        // collection and eOk, not an error.
        auto made = std::make_unique<KvDbHyperlinkCollection>(host_.Hyperlinks(object->objectId()));
        if (oneOnly && made->size() > 1)
            made->resize(1);
        collection = std::move(made);
        return Korv::eOk;
    }
    Korv::ErrorStatus setHyperlinkCollection(KvDbObject* object,
                                             const KvDbHyperlinkCollection& collection) override {
        // DbObject is a template, so its instances for entities and for block references are
        // separate types and each needs its own cast. Only an object of one of these two whose
        // state has a writer may be changed; null fails both casts and is refused too.
        const auto* entity = dynamic_cast<DbObject<KvDbEntity>*>(object);
        const auto* reference = dynamic_cast<DbObject<KvDbBlockReference>*>(object);
        const bool forWrite = (entity != nullptr && entity->State().writer) ||
                              (reference != nullptr && reference->State().writer);
        if (!forWrite)
            return Korv::eInvalidInput;
        if (host_.hyperlinkWriteFails)
            return Korv::eInvalidInput;
        // Replaces the whole list rather than adding to it, so an empty collection removes the
        // entity's hyperlinks. The automation property reads the same list and shows the change at
        // its next read.
        host_.Hyperlinks(object->objectId()) = collection;
        return Korv::eOk;
    }

private:
    InspectorHost& host_;
};

class ClassExtension final : public PVXPropertyExtension {
public:
    // The host's source list keeps source.
    explicit ClassExtension(IUnknown* source) : source_(source) {}
    HRESULT GetPropertySource(IUnknown** source) override {
        if (source == nullptr)
            return E_POINTER;
        *source = ComPtr<IUnknown>(source_).Detach();
        // A class can be registered with a null source; the extension then exists but answers
        // E_FAIL.
        return *source != nullptr ? S_OK : E_FAIL;
    }

private:
    IUnknown* source_;
};

class InstanceExtension final : public PVXPerInstancePropertyExtension {
public:
    // Holds a copy of the names as they were at the request. Sources added later appear only in an
    // extension made after that.
    explicit InstanceExtension(std::vector<std::wstring> names) : names_(std::move(names)) {}
    HRESULT GetObjectPropertySourceNames(SAFEARRAY** names) override {
        if (names == nullptr)
            return E_POINTER;
        *names = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names_.size()));
        if (*names == nullptr)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(names_.size()); ++i) {
            // SafeArrayPutElement stores its own copy of a BSTR, so this one still has to be
            // freed, which UniqueBstr does at the end of each pass.
            UniqueBstr name(NewBstr(names_[static_cast<std::size_t>(i)]));
            SafeArrayPutElement(*names, &i, name.get());
        }
        return S_OK;
    }

private:
    std::vector<std::wstring> names_;
};

// The factories make their extensions from the host's settings at each
// request and keep the last one of each class (the host keeps what it
// hands out).
class ClassSourceFactory final : public PVXPropertyExtensionFactory {
public:
    explicit ClassSourceFactory(std::map<std::wstring, ComPtr<IUnknown>>& sources)
        : sources_(sources) {}
    KvRxClass* isA() const override { return desc(); }
    PVXPropertyExtension* CreateObjectPropertyExtension(const KvRxClass* cls) override {
        // Looks up the exact class name, with no walk up to ancestors as in TableOf. A null class
        // becomes end(), so one test covers both a missing class and a class without a source.
        const auto found = cls != nullptr ? sources_.find(cls->name()) : sources_.end();
        if (found == sources_.end())
            return nullptr;
        // The slot is reused per class: a second request for the same class destroys the extension
        // given out for the first. Callers may use the returned pointer only until their next
        // request for that class, and must not delete it.
        auto& kept = made_[cls];
        kept = std::make_unique<ClassExtension>(found->second.Get());
        return kept.get();
    }

private:
    std::map<std::wstring, ComPtr<IUnknown>>& sources_;
    std::map<const KvRxClass*, std::unique_ptr<ClassExtension>> made_;
};

using InstanceSources =
    std::map<std::wstring, std::vector<std::pair<std::wstring, ComPtr<IUnknown>>>>;

class InstanceSourceFactory final : public PVXPerInstancePropertyExtensionFactory {
public:
    explicit InstanceSourceFactory(InstanceSources& sources) : sources_(sources) {}
    KvRxClass* isA() const override { return desc(); }
    PVXPerInstancePropertyExtension* CreatePerInstanceExtension(const KvRxClass* cls) override {
        const auto found = cls != nullptr ? sources_.find(cls->name()) : sources_.end();
        if (found == sources_.end())
            return nullptr;
        std::vector<std::wstring> names;
        // Only the names go into the extension. The caller turns each one into an object later
        // through InstanceSourceTable, which reads the same map.
        for (const auto& [name, source] : found->second)
            names.push_back(name);
        // As in ClassSourceFactory, a new request for the class ends the life of the extension
        // returned before.
        auto& kept = made_[cls];
        kept = std::make_unique<InstanceExtension>(std::move(names));
        return kept.get();
    }

private:
    InstanceSources& sources_;
    std::map<const KvRxClass*, std::unique_ptr<InstanceExtension>> made_;
};

// Resolves a source name to its object. The name comes without a class, so the tables of all
// classes are searched and the first match in map order wins: if two classes both have a source
// "A", the one whose class name sorts first is found for either.
class InstanceSourceTable final : public PVXPerInstancePropertySources {
public:
    explicit InstanceSourceTable(InstanceSources& sources) : sources_(sources) {}
    KvRxClass* isA() const override { return desc(); }
    HRESULT GetPropertySourceAt(BSTR name, IUnknown** source) override {
        if (source == nullptr)
            return E_POINTER;
        *source = nullptr;
        for (const auto& [cls, named] : sources_)
            for (const auto& [sourceName, object] : named)
                if (sourceName == BstrText(name)) {
                    *source = ComPtr<IUnknown>(object.Get()).Detach();
                    // The temporary ComPtr took a reference and Detach passed it on, so the caller
                    // must release the source.
                    return S_OK;
                }
        return E_INVALIDARG;
    }

private:
    InstanceSources& sources_;
};

} // namespace

// ---- EntityAutomation -----------------------------------------------------------

EntityAutomation::EntityAutomation(InspectorHost& host, KvDbObjectId id, const ClassTable& table,
                                   std::wstring className)
    : AutomationObject(table.rows, std::move(className)), host_(host), id_(id), table_(table) {
    // Each spec gets a stored value of its own type, so a first read already gives something
    // sensible. The table is held by reference, and the host's tables must therefore outlive the
    // object.
    for (const PropertySpec& spec : table.specs) {
        VARIANT& value = values_[spec.dispid].get();
        switch (spec.type) {
        case kPoint:
            // Four x, y pairs, the corners of a square of side 10. ElementStrings makes 8 / 2 = 4
            // vertices of them, and Put then accepts only arrays of 8 numbers.
            if (spec.elements == ElementKind::kVertices)
                SetReals(value, {0, 0, 10, 0, 10, 10, 0, 10});
            else
                SetReals(value, {0, 0, 0});
            break;
        // Reals start at 1.0 whatever they mean. A line's Length is such a stored number too: it
        // isn't worked out from the end points, which both start at the origin, and doesn't follow
        // them when they change.
        case VT_R8:
            value.vt = VT_R8;
            value.dblVal = 1.0;
            break;
        case VT_I4:
            value.vt = VT_I4;
            value.lVal = 256;
            break;
        case VT_BOOL:
            value.vt = VT_BOOL;
            value.boolVal = VARIANT_FALSE;
            break;
        case VT_BSTR:
            value.vt = VT_BSTR;
            // The layer starts with a name because Put refuses an empty one, so the initial value
            // is one that can be written back.
            value.bstrVal = NewBstr(spec.dispid == 2 ? L"0" : L"");
            break;
        // Hyperlinks ends here and stays VT_EMPTY, since Get builds its value at each read.
        default:
            break;
        }
    }
}

HRESULT EntityAutomation::QueryInterface(REFIID riid, void** object) {
    // The refusal list comes before the base class, so it can hide interfaces that the object
    // really implements. A null out pointer is left to the base class to answer.
    if (object != nullptr && std::find(refused_.begin(), refused_.end(), riid) != refused_.end()) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return AutomationObject::QueryInterface(riid, object);
}

// The returned pointer goes into the shared class table, so it's the same for all objects of the
// class. Null means the class doesn't list the property, which Build uses to find the common ones.
const PropertySpec* EntityAutomation::Spec(DISPID dispid) const {
    for (const PropertySpec& spec : table_.specs)
        if (spec.dispid == dispid)
            return &spec;
    return nullptr;
}

// Looking up an id that was never stored adds a VT_EMPTY entry for it, which is why this isn't
// const.
const VARIANT& EntityAutomation::Value(DISPID dispid) {
    return values_[dispid].get();
}

// Stores a copy without the checks of Put: type, element count and read-only are not looked at.
// That lets AutomationOf fill the read-only Name, and lets a caller change the number of vertices.
void EntityAutomation::SetValue(DISPID dispid, const VARIANT& value) {
    VariantCopy(values_[dispid].out(), &value);
}

HRESULT EntityAutomation::Get(EntityAutomation& self, DISPID dispid, VARIANT* value) {
    // Ordinary values are copied out, so the caller owns the result and must clear it.
    if (dispid != kHyperlinks)
        return VariantCopy(value, &self.Value(dispid));
    // Built from the host's current list at each read. The collection given out is a snapshot:
    // links written afterwards appear in the next one, not in this one.
    std::vector<std::wstring> urls;
    for (const KvDbHyperlink& link : self.host_.Hyperlinks(self.id_))
        urls.push_back(link.name);
    value->vt = VT_DISPATCH;
    value->pdispVal = MakeComObject<HyperlinkCollection>(urls).Detach();
    return S_OK;
}

HRESULT EntityAutomation::Put(EntityAutomation& self, DISPID dispid, const VARIANT& value,
                              std::wstring& error) {
    const PropertySpec* spec = self.Spec(dispid);
    // The type must match exactly; nothing is converted. An integer VT_I4 written to Radius, a
    // VT_R8, is a type mismatch.
    if (spec == nullptr || value.vt != spec->type)
        return DISP_E_TYPEMISMATCH;
    if (dispid == 2 && BstrText(value.bstrVal).empty()) {
        error = L"A layer needs a name.";
        return E_INVALIDARG;
    }
    // A point or coordinate list keeps its length: two numbers for a StartPoint of three give
    // DISP_E_BADINDEX, as do ten for a polyline that holds eight. This comes after the type test,
    // so both sides count real arrays.
    if (spec->elements != ElementKind::kNone &&
        ElementCount(value) != ElementCount(self.Value(dispid)))
        return DISP_E_BADINDEX;
    self.SetValue(dispid, value);
    return S_OK;
}

HRESULT EntityAutomation::Editable(DISPID dispid, BOOL* editable) {
    if (editable == nullptr)
        return E_POINTER;
    if (editableFails_)
        return E_FAIL;
    // An answer given by SetEditable wins over the spec. Without one, Length (12) is not editable
    // because it's read-only, Radius (21) is, and an id that the class doesn't list is reported as
    // editable.
    const PropertySpec* spec = Spec(dispid);
    const auto set = editable_.find(dispid);
    *editable = set != editable_.end() ? set->second : spec == nullptr || !spec->readOnly;
    return S_OK;
}

HRESULT EntityAutomation::GetElementStrings(DISPID dispid, CALPOLESTR* strings, CADWORD* cookies) {
    if (strings == nullptr || cookies == nullptr)
        return E_POINTER;
    *strings = CALPOLESTR{};
    *cookies = CADWORD{};
    const PropertySpec* spec = Spec(dispid);
    // The outputs were emptied above, so after a failure the caller finds zero counts and null
    // arrays and can free them as usual.
    if (spec == nullptr || spec->elements == ElementKind::kNone || expanderFails_.contains(dispid))
        return E_INVALIDARG;
    std::vector<std::wstring> texts = InspectorHost::ElementStrings(*spec, Value(dispid));
    const auto extra = extraStrings_.find(dispid);
    // Extras go after the real texts and get cookies like them: a StartPoint with 2 extras answers
    // five texts, ending in "Extra 1" and "Extra 2", with cookies 0 to 4. A property without
    // elements has already failed and gets none.
    for (int i = 0; extra != extraStrings_.end() && i < extra->second; ++i)
        texts.push_back(L"Extra " + std::to_wstring(i + 1));
    return HandOut(texts, strings, cookies) ? S_OK : E_OUTOFMEMORY;
}

HRESULT EntityAutomation::GetElementGrouping(DISPID dispid, SHORT* grouping) {
    if (grouping == nullptr)
        return E_POINTER;
    const PropertySpec* spec = Spec(dispid);
    // Unlike GetElementStrings, a listed property without elements succeeds here and answers 0.
    if (spec == nullptr || expanderFails_.contains(dispid))
        return E_INVALIDARG;
    *grouping = spec->elements == ElementKind::kVertices ? 2 : 0;
    return S_OK;
}

// ---- DynamicProperty ------------------------------------------------------------

DynamicProperty::DynamicProperty(int version, std::wstring name, VARTYPE type)
    : version_(version), name_(std::move(name)), type_(type) {}

HRESULT DynamicProperty::QueryInterface(REFIID riid, void** object) {
    // The class implements both property interfaces, so the one of the other version has to be
    // turned away by hand. Any version but 2 behaves as version 1. The expander depends on the
    // current element texts, so SetElements must come before a caller asks for it.
    const bool refused = (riid == IID_KvIDynamicProperty && version_ == 2) ||
                         (riid == IID_KvIDynamicProperty2 && version_ != 2) ||
                         (riid == IID_KvIDynamicPropertyExpander && elements_.empty());
    if (refused && object != nullptr) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, object);
}

HRESULT DynamicProperty::GetGUID(GUID* id) {
    if (id == nullptr)
        return E_POINTER;
    *id = GUID{static_cast<std::uint32_t>(version_), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    return S_OK;
}

HRESULT DynamicProperty::GetDisplayName(BSTR* name) {
    if (name == nullptr)
        return E_POINTER;
    *name = nullptr;
    // The name was set to null first, so a caller that frees it after a failure has nothing to
    // free. A success code in nameFails is ignored.
    if (FAILED(nameFails))
        return nameFails;
    *name = NewBstr(name_);
    return S_OK;
}

HRESULT DynamicProperty::IsPropertyEnabled(LONGLONG, BOOL* enabled) {
    // The answer doesn't depend on the object, so null can stand for the one that the id names.
    return IsPropertyEnabled(static_cast<IUnknown*>(nullptr), enabled);
}

HRESULT DynamicProperty::IsPropertyEnabled(IUnknown*, BOOL* enabled) {
    if (enabled == nullptr)
        return E_POINTER;
    *enabled = 1;
    return S_OK;
}

HRESULT DynamicProperty::IsPropertyReadOnly(BOOL* readOnly) {
    if (readOnly == nullptr)
        return E_POINTER;
    if (FAILED(readOnlyFails))
        return readOnlyFails;
    *readOnly = readOnlyAnswer_;
    return S_OK;
}

HRESULT DynamicProperty::GetDescription(BSTR* description) {
    if (description == nullptr)
        return E_POINTER;
    *description = NewBstr(name_);
    return S_OK;
}

HRESULT DynamicProperty::GetCurrentValueType(VARTYPE* type) {
    if (type == nullptr)
        return E_POINTER;
    *type = type_;
    return S_OK;
}

HRESULT DynamicProperty::GetCurrentValueData(LONGLONG objectId, VARIANT* value) {
    // The forms by id and by object meet in Get and Set on the same map, so a value written
    // through one is read through the other.
    return Get(objectId, value);
}

HRESULT DynamicProperty::SetCurrentValueData(LONGLONG objectId, const VARIANT value) {
    return Set(objectId, value);
}

HRESULT DynamicProperty::GetCurrentValueData(IUnknown* object, VARIANT* value) {
    const std::optional<LONGLONG> id = EntityIdOf(object);
    // An object that isn't an entity of this host, null included, gives E_INVALIDARG before
    // getFails is looked at.
    return id ? Get(*id, value) : E_INVALIDARG;
}

HRESULT DynamicProperty::SetCurrentValueData(IUnknown* object, const VARIANT value) {
    const std::optional<LONGLONG> id = EntityIdOf(object);
    return id ? Set(*id, value) : E_INVALIDARG;
}

HRESULT DynamicProperty::GetElementStrings(DISPID, IUnknown*, CALPOLESTR* strings,
                                           CADWORD* cookies) {
    if (strings == nullptr || cookies == nullptr)
        return E_POINTER;
    *strings = CALPOLESTR{};
    *cookies = CADWORD{};
    // The element texts are the same for each object and id, so neither argument is read.
    return HandOut(elements_, strings, cookies) ? S_OK : E_OUTOFMEMORY;
}

const VARIANT& DynamicProperty::ValueOf(LONGLONG objectId) {
    return values_[objectId].get();
}

HRESULT DynamicProperty::Get(LONGLONG objectId, VARIANT* value) {
    if (value == nullptr)
        return E_POINTER;
    if (FAILED(getFails))
        return getFails;
    return VariantCopy(value, &ValueOf(objectId));
}

HRESULT DynamicProperty::Set(LONGLONG objectId, const VARIANT& value) {
    if (FAILED(setFails))
        return setFails;
    // Takes a copy and doesn't compare its type with type_. A later read returns the type that was
    // written, while GetCurrentValueType goes on answering type_.
    return VariantCopy(values_[objectId].out(), &value);
}

// ---- InspectorHost ----------------------------------------------------------------

InspectorHost::InspectorHost(ClassDictionary& classes, ObjectRegistry& objects)
    : classes_(classes), registry_(objects), application_(MakeComObject<PlainObject>()) {
    // These protocol classes must exist before the two calls at the end, which look them up by
    // name and use the result without a null test.
    for (const wchar_t* name :
         {L"KvDbEntityHyperlinkPE", L"PVXPropertyExtensionFactory",
          L"PVXPerInstancePropertyExtensionFactory", L"PVXPerInstancePropertySources"})
        classes_.AddClass(name, L"KvRxObject");
    // A standard class that the dictionary lacks is passed over, since AddAutomationClass then
    // answers false and changes nothing.
    for (auto& [name, specs] : StandardTables())
        AddAutomationClass(name, std::move(specs));
    SetHyperlinkExtensionAvailable(true);
    SetSourceExtensionsAvailable(true);
}

InspectorHost::~InspectorHost() {
    // The dictionary outlives this object: take back what refers to it.
    SetHyperlinkExtensionAvailable(false);
    SetSourceExtensionsAvailable(false);
}

bool InspectorHost::AddAutomationClass(const std::wstring& className,
                                       std::vector<PropertySpec> specs) {
    const RuntimeClass* cls = classes_.Find(className);
    if (cls == nullptr || tables_.contains(cls))
        return false;
    auto table = std::make_unique<ClassTable>();
    table->specs = std::move(specs);
    // The rows point into the name strings of the specs. They are made only after the specs have
    // reached their final vector, and that vector must not change later, or the name pointers
    // would dangle.
    for (const PropertySpec& spec : table->specs)
        table->rows.push_back({spec.dispid, spec.name.c_str(), spec.type, &EntityAutomation::Get,
                               spec.readOnly ? nullptr : &EntityAutomation::Put});
    // The map owns the table through a pointer, so the reference that each EntityAutomation keeps
    // stays valid when more tables are added.
    tables_[cls] = std::move(table);
    return true;
}

const ClassTable* InspectorHost::TableOf(const KvRxClass* cls) const {
    // The search begins at the class itself and stops at the first table. A class derived from
    // KvDbLine without its own table gets the line's properties, not just those of KvDbEntity.
    for (; cls != nullptr; cls = cls->myParent())
        if (const auto found = tables_.find(cls); found != tables_.end())
            return found->second.get();
    return nullptr;
}

std::vector<std::wstring> InspectorHost::ElementStrings(const PropertySpec& spec,
                                                        const VARIANT& value) {
    std::vector<std::wstring> texts;
    // A point gives three texts whatever its value holds. Coordinates are counted: 8 numbers give
    // "Vertex 1 X" to "Vertex 4 Y", an odd last number is left out, and an empty value gives no
    // texts.
    if (spec.elements == ElementKind::kPoint) {
        for (const wchar_t* axis : {L" X", L" Y", L" Z"})
            texts.push_back(spec.name + axis);
    } else if (spec.elements == ElementKind::kVertices) {
        for (LONG vertex = 1; vertex <= ElementCount(value) / 2; ++vertex)
            for (const wchar_t* axis : {L" X", L" Y"})
                texts.push_back(L"Vertex " + std::to_wstring(vertex) + axis);
    }
    return texts;
}

EntityAutomation* InspectorHost::AutomationOf(KvDbObjectId id) {
    // Tested before the cache, so an entity made unavailable later is no longer answered, though
    // its object stays alive with the values it had.
    if (!applicationAvailable_ || unavailable_.contains(id))
        return nullptr;
    if (const auto found = objects_.find(id); found != objects_.end())
        return found->second.Get();
    const ObjectRegistry::Entry* entry = registry_.Find(id);
    if (entry == nullptr || dynamic_cast<KvDbEntity*>(entry->object) == nullptr)
        return nullptr;
    const KvRxClass* cls = entry->object->isA();
    const ClassTable* table = TableOf(cls);
    if (table == nullptr)
        return nullptr;
    auto made = MakeComObject<EntityAutomation>(*this, id, *table, cls->name());
    // The block's name is copied once, when the object is made; renaming the block afterwards
    // doesn't change it. If the block isn't found, Name keeps its empty default.
    if (auto* reference = dynamic_cast<KvDbBlockReference*>(entry->object)) {
        const ObjectRegistry::Entry* block = registry_.Find(reference->blockTableRecord());
        if (const auto* record = block ? dynamic_cast<BlockRecord*>(block->object) : nullptr) {
            VARIANT name;
            name.vt = VT_BSTR;
            name.bstrVal = NewBstr(record->Name());
            made->SetValue(42, name);
            // SetValue took its own copy, so the local string must be freed here.
            VariantClear(&name);
        }
    }
    // The host's reference stays in the map and the caller gets a borrowed pointer. Later calls
    // for the id return this same object with its stored values.
    return (objects_[id] = std::move(made)).Get();
}

IDispatch* InspectorHost::Application() const {
    if (!applicationAvailable_)
        return nullptr;
    // Unlike AutomationOf, this hands over a reference that the caller must release. One kept too
    // long shows up in OutstandingReferences.
    return ComPtr<IDispatch>(application_.Get()).Detach();
}

void InspectorHost::SetHyperlinkExtensionAvailable(bool available) {
    RuntimeClass* entity = classes_.Find(L"KvDbEntity");
    RuntimeClass* protocol = classes_.Find(L"KvDbEntityHyperlinkPE");
    // A null extension takes back the one registered before. KvDbEntity must be in the dictionary,
    // as the lookup isn't tested.
    entity->AddX(*protocol, available ? std::make_unique<HyperlinkExtension>(*this) : nullptr);
}

void InspectorHost::SetSourceExtensionsAvailable(bool available) {
    RuntimeClass* database = classes_.Find(L"KvDbDatabase");
    // The extensions are made even when they are being withdrawn; add then drops them and
    // registers null. They hold references to the host's maps, so they must be withdrawn before
    // the host goes.
    auto add = [&](const wchar_t* name, std::unique_ptr<KvRxObject> extension) {
        database->AddX(*classes_.Find(name), available ? std::move(extension) : nullptr);
    };
    add(L"PVXPropertyExtensionFactory", std::make_unique<ClassSourceFactory>(classSources_));
    add(L"PVXPerInstancePropertyExtensionFactory",
        std::make_unique<InstanceSourceFactory>(instanceSources_));
    add(L"PVXPerInstancePropertySources", std::make_unique<InstanceSourceTable>(instanceSources_));
}

void InspectorHost::SetClassSource(const std::wstring& className, IUnknown* source) {
    // A second call for the class replaces its source and releases the old one.
    classSources_[className] = ComPtr<IUnknown>(source);
}

void InspectorHost::AddInstanceSource(const std::wstring& className, const std::wstring& name,
                                      IUnknown* source) {
    // Instance sources add up instead. A repeated name is kept as well, but GetPropertySourceAt
    // finds only the first of them.
    instanceSources_[className].emplace_back(name, ComPtr<IUnknown>(source));
}

DynamicProperty* InspectorHost::MakeDynamicProperty(int version, std::wstring name, VARTYPE type) {
    // The vector may move its ComPtr elements as it grows, but not the objects they hold, so
    // pointers returned earlier stay valid.
    dynamicProperties_.push_back(MakeComObject<DynamicProperty>(version, std::move(name), type));
    return dynamicProperties_.back().Get();
}

long InspectorHost::OutstandingReferences() const {
    // Only what goes beyond the host's own holders is outstanding.
    long outstanding = static_cast<long>(application_->ReferenceCount()) - 1;
    for (const auto& [id, object] : objects_)
        outstanding += static_cast<long>(object->ReferenceCount()) - 1;
    for (const ComPtr<DynamicProperty>& property : dynamicProperties_) {
        // One holder is the list of dynamic properties, and each place in the source maps adds
        // one. A property set as one class source and one instance source has 3 holders, so a
        // count of 4 leaves 1 outstanding.
        long holders = 1;
        for (const auto& [cls, source] : classSources_)
            holders += source.Get() == static_cast<KvIDynamicProperty*>(property.Get()) ? 1 : 0;
        // The object has several interface bases, each with its own IUnknown address. The
        // comparison uses the one under KvIDynamicProperty, so a source is recognised when it was
        // registered through that base.
        for (const auto& [cls, named] : instanceSources_)
            for (const auto& [name, source] : named)
                holders += source.Get() == static_cast<KvIDynamicProperty*>(property.Get()) ? 1 : 0;
        outstanding += static_cast<long>(property->ReferenceCount()) - holders;
    }
    return outstanding;
}

// ---- the inspector module's builder ------------------------------------------------

namespace {

// The elements of a VT_ARRAY | VT_VARIANT input, each VT_EMPTY or as given.
std::vector<const VARIANT*> InputElements(const VARIANT* input) {
    // The pointers refer into the caller's array without copies, so they are good only while the
    // input lives. Input of another type gives an empty list, which Build treats as nothing given.
    std::vector<const VARIANT*> elements;
    if (input == nullptr || input->vt != (VT_ARRAY | VT_VARIANT) || input->parray == nullptr)
        return elements;
    const auto* data = static_cast<const VARIANT*>(input->parray->pvData);
    for (ULONG i = 0; i < input->parray->rgsabound[0].cElements; ++i)
        elements.push_back(&data[i]);
    return elements;
}

EntityAutomation* EntityOf(const VARIANT* element) {
    if (element->vt != VT_UNKNOWN || element->punkVal == nullptr)
        return nullptr;
    ComPtr<IDispatch> dispatch;
    // A failed query leaves dispatch null and the cast then gives null, so its result needs no
    // separate test. The returned pointer is borrowed: the input element still holds the object.
    element->punkVal->QueryInterface(IID_IDispatch, dispatch.PutVoid());
    return dynamic_cast<EntityAutomation*>(dispatch.Get());
}

// The categories of the collection by name, made in order of first use.
class Categories {
public:
    explicit Categories(CCollectionVector& collection) : collection_(collection) {
        // Made before any other category, so "All" comes first in the collection.
        all_ = new CCategoryCollectable(L"All");
        collection_.Add(all_);
    }
    void Add(const std::wstring& category, CPropertyCollectable* entry) {
        CCategoryCollectable*& found = byName_[category];
        if (found == nullptr) {
            found = new CCategoryCollectable(category);
            collection_.Add(found);
        }
        // The named category owns the entry and "All" only refers to it. Using Add for both would
        // give the entry two owners.
        found->m_children.Add(entry);
        all_->m_children.AddShared(entry);
    }

private:
    CCollectionVector& collection_;
    CCategoryCollectable* all_;
    std::map<std::wstring, CCategoryCollectable*> byName_;
};

void AddProperty(Categories& categories, EntityAutomation& lead, const PropertySpec& spec) {
    // The names come from the lead object's value alone; other selected objects may have more or
    // fewer vertices without changing the entries.
    std::vector<std::wstring> names = InspectorHost::ElementStrings(spec, lead.Value(spec.dispid));
    if (spec.elements == ElementKind::kVertices) {
        // Without vertices the inspector still offers the place of the
        // first one.
        if (names.empty())
            names.push_back(L"Vertex 1");
        // Only the first vertex is shown. Eight texts are cut to "Vertex 1 X" and "Vertex 1 Y",
        // and the property's name goes in front, giving three entries. With no vertices the lone
        // "Vertex 1" stays, giving two.
        names.resize(std::min<std::size_t>(names.size(), 2));
        names.insert(names.begin(), spec.name);
    }
    if (names.empty())
        names.push_back(spec.name);
    for (const std::wstring& name : names) {
        auto* entry = new CPropertyCollectable();
        entry->m_name = name;
        entry->m_vartype = spec.type;
        entry->m_dispid = spec.dispid;
        entry->m_readOnly = spec.readOnly ? 1 : 0;
        // The cast picks the IDispatch base among the object's interfaces. All entries refer to
        // the lead object, also when several objects are selected.
        entry->SetObject(static_cast<IDispatch*>(&lead));
        categories.Add(spec.category, entry);
    }
}

void AddDynamicProperty(Categories& categories, EntityAutomation& lead, IUnknown* source) {
    ComPtr<KvIDynamicProperty2> second;
    ComPtr<KvIDynamicProperty> first;
    // Version 2 is tried first and version 1 only when it's missing, so at most one of the two
    // pointers is set. A source with neither adds no entry.
    source->QueryInterface(IID_KvIDynamicProperty2, second.PutVoid());
    if (!second)
        source->QueryInterface(IID_KvIDynamicProperty, first.PutVoid());
    if (!second && !first)
        return;
    UniqueBstr name;
    VARTYPE type = VT_EMPTY;
    if (second) {
        second->GetDisplayName(name.out());
        second->GetCurrentValueType(&type);
    } else {
        first->GetDisplayName(name.out());
        first->GetCurrentValueType(&type);
    }
    std::vector<std::wstring> names{std::wstring(name.view())};
    if (ComPtr<KvIDynamicPropertyExpander> expander;
        SUCCEEDED(source->QueryInterface(IID_KvIDynamicPropertyExpander, expander.PutVoid()))) {
        CALPOLESTR strings{};
        CADWORD cookies{};
        // The display name is replaced only if the expander gives at least one text. If the call
        // fails or the list is empty, the property still gets its single entry.
        if (SUCCEEDED(expander->GetElementStrings(CDynamicPropertyCollectable::kDispid,
                                                  static_cast<IDispatch*>(&lead), &strings,
                                                  &cookies)) &&
            strings.cElems > 0) {
            names.clear();
            for (ULONG i = 0; i < strings.cElems; ++i)
                names.emplace_back(BstrText(strings.pElems[i]));
        }
        // Runs after a failure too; the structures started out zeroed, so there is always a
        // defined count and pointer to free.
        FreeCountedArrays(strings, cookies);
    }
    for (const std::wstring& text : names) {
        auto* entry = new CDynamicPropertyCollectable();
        entry->m_name = text;
        entry->m_vartype = type;
        entry->m_version = second ? 2 : 1;
        // One of the two pointers is null; m_version says which one to use.
        entry->SetProperty(first.Get());
        entry->SetProperty2(second.Get());
        entry->SetObject(static_cast<IDispatch*>(&lead));
        categories.Add(L"Custom", entry);
    }
}

} // namespace

void InspectorHost::Build(VARIANT* objects, VARIANT* sources, CCollectionVector& collection) {
    const std::vector<const VARIANT*> elements = InputElements(objects);
    std::vector<EntityAutomation*> entities;
    std::size_t leadIndex = elements.size();
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (EntityAutomation* entity = EntityOf(elements[i])) {
            // The index counts all given elements, including those that aren't entities, because
            // the source lists run parallel to the input. With an empty element, a line and a
            // circle, the lead is the line at index 1, and its sources are sourceLists[1].
            leadIndex = std::min(leadIndex, i);
            entities.push_back(entity);
        }
    if (entities.empty())
        return;
    EntityAutomation& lead = *entities.front();
    Categories categories(collection);
    for (const PropertySpec& spec : lead.Specs()) {
        // Only the id is compared. A line and a circle share 1, 2 and 1301, so StartPoint and
        // Radius are left out; a single object keeps all its properties.
        const bool everyObject = std::all_of(entities.begin(), entities.end(), [&](auto* entity) {
            return entity->Spec(spec.dispid) != nullptr;
        });
        if (everyObject)
            AddProperty(categories, lead, spec);
    }
    const std::vector<const VARIANT*> sourceLists = InputElements(sources);
    // Fewer source lists than objects is allowed: without one for the lead, the collection simply
    // has no "Custom" category.
    if (leadIndex >= sourceLists.size())
        return;
    const VARIANT& list = *sourceLists[leadIndex];
    if (list.vt != (VT_ARRAY | VT_UNKNOWN) || list.parray == nullptr)
        return;
    const auto* data = static_cast<IUnknown* const*>(list.parray->pvData);
    for (ULONG i = 0; i < list.parray->rgsabound[0].cElements; ++i)
        if (data[i] != nullptr)
            AddDynamicProperty(categories, lead, data[i]);
}

HRESULT InspectorHost::BuildCollection(VARIANT* objects, VARIANT* sources,
                                       CCollectionVector& collection) {
    // The collection is filled before the answer is given, so a failing buildAnswer still leaves
    // the entries in it.
    Build(objects, sources, collection);
    return buildAnswer;
}

} // namespace kvoc::refhost
