// The reference host's side of the property inspector: automation objects of
// drawing objects, dynamic properties, hyperlinks of entities, property
// sources on the database class, and a property-inspector module whose
// collection builder lists what those give.
//
// Automation objects. Every entity of the host has one automation object,
// made on first request and kept for the host's lifetime, so the same object
// answers every KvAxGetIUnknownOfObject of its id. Its properties come from
// the table of its run-time class (the nearest class with a table):
//   KvDbEntity: Color (1, VT_I4, "General"), Layer (2, VT_BSTR, "General";
//     an empty name is refused with a description), Hyperlinks (1301,
//     VT_DISPATCH, "General": a hyperlink collection of the entity's
//     hyperlinks; written through the hyperlink extension only);
//   KvDbLine: + StartPoint (10), EndPoint (11) (VT_ARRAY | VT_R8 points,
//     "Geometry"), Length (12, VT_R8, read-only);
//   KvDbCircle: + Center (20, point), Radius (21, VT_R8, "Geometry");
//   KvDbPolyline: + Coordinates (30, VT_ARRAY | VT_R8: x, y per vertex,
//     "Geometry"), Closed (31, VT_BOOL, "Misc");
//   KvDbBlockReference: + InsertionPoint (40, point), Rotation (41, VT_R8)
//     ("Geometry"), Name (42, VT_BSTR, read-only, "Misc").
// AddAutomationClass adds tables (a benchmark's class of many properties).
// Each object offers IDispatch (late-bound and with type information),
// the property extension (every property editable unless set otherwise) and
// the property expander: a point has the element texts "<Name> X", "<Name>
// Y", "<Name> Z" and grouping 0; a polyline's coordinates "Vertex <n> X",
// "Vertex <n> Y" per vertex and grouping 2.
//
// The inspector module's builder (DllGetCollectionVector) makes, for the
// properties of the first object that every given object lists (same
// DISPID): a first category "All" that refers to every property entry, then
// one category per category name in table order, owning its entries, and a
// category "Custom" for the dynamic properties of the first object's
// sources. A point property gives three entries (its element texts), a
// polyline's coordinates 1 + grouping entries (the property's name, then
// the first vertex's texts), or two for a polyline without vertices (the
// name, then "Vertex 1", where the first vertex goes; its expander answers
// no texts and grouping 2); the entries of one property share its DISPID
// and value type. A dynamic property with elements gives one entry per
// element text of its expander.
//
// Failures on demand are the setters below. The host counts the references
// others hold to its automation objects, dynamic properties, sources and
// application object (OutstandingReferences), so a test can check that
// callers release what they take.
#pragma once

#include "host/sdk/kv_inspector_support.h"
#include "host/sdk/pvx_collections.h"
#include "platform/automation_class.h"
#include "platform/ole_handles.h"
#include "refhost/ref_automation.h"
#include "refhost/ref_documents.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kvoc::refhost {

class InspectorHost;

// How a property's value splits into elements.
enum class ElementKind { kNone, kPoint, kVertices };

// A property of an automation class, with what the builder and expander
// need besides the automation table.
struct PropertySpec {
    DISPID dispid;
    std::wstring name;
    VARTYPE type;
    std::wstring category;
    bool readOnly = false;
    ElementKind elements = ElementKind::kNone;
};

class EntityAutomation;

// The automation table of a class: its specs and the rows made from them.
struct ClassTable {
    std::vector<PropertySpec> specs;
    std::vector<AutomationProperty<EntityAutomation>> rows;
};

class EntityAutomation final
    : public AutomationObject<EntityAutomation, KvIPropertyExtension, KvIPropertyExpander> {
public:
    EntityAutomation(InspectorHost& host, KvDbObjectId id, const ClassTable& table,
                     std::wstring className);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Editable(DISPID dispid, BOOL* editable) override;
    HRESULT GetElementStrings(DISPID dispid, CALPOLESTR* strings, CADWORD* cookies) override;
    HRESULT GetElementGrouping(DISPID dispid, SHORT* grouping) override;

    KvDbObjectId Id() const { return id_; }
    const std::vector<PropertySpec>& Specs() const { return table_.specs; }
    const PropertySpec* Spec(DISPID dispid) const;

    // The stored value of a property (VT_EMPTY for one never set).
    const VARIANT& Value(DISPID dispid);
    void SetValue(DISPID dispid, const VARIANT& value);

    // ---- failures on demand ------------------------------------------------
    // The interface is not offered (IID_IDispatch, IID_KvIPropertyExtension...).
    void Refuse(const IID& iid) { refused_.push_back(iid); }
    // The editable answer of a property (true by default), or a failure.
    void SetEditable(DISPID dispid, bool editable) { editable_[dispid] = editable; }
    void SetEditableFails(bool fails) { editableFails_ = fails; }
    // The expander fails for a property, or answers extra texts beyond its
    // elements.
    void SetExpanderFails(DISPID dispid) { expanderFails_.insert(dispid); }
    void SetExtraElementStrings(DISPID dispid, int extra) { extraStrings_[dispid] = extra; }

private:
    static HRESULT Get(EntityAutomation& self, DISPID dispid, VARIANT* value);
    static HRESULT Put(EntityAutomation& self, DISPID dispid, const VARIANT& value,
                       std::wstring& error);

    friend class InspectorHost;
    InspectorHost& host_;
    KvDbObjectId id_;
    const ClassTable& table_;
    std::map<DISPID, UniqueVariant> values_;
    std::vector<IID> refused_;
    std::map<DISPID, bool> editable_;
    bool editableFails_ = false;
    std::set<DISPID> expanderFails_;
    std::map<DISPID, int> extraStrings_;
};

// A dynamic property of version 1 or 2 (it offers only its version's
// interface), with a value per object, and an expander when it has element
// texts.
class DynamicProperty final
    : public ComObject<KvIDynamicProperty, KvIDynamicProperty2, KvIDynamicPropertyExpander> {
public:
    DynamicProperty(int version, std::wstring name, VARTYPE type = VT_BSTR);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetGUID(GUID* id) override;
    HRESULT GetDisplayName(BSTR* name) override;
    HRESULT IsPropertyEnabled(LONGLONG objectId, BOOL* enabled) override;
    HRESULT IsPropertyEnabled(IUnknown* object, BOOL* enabled) override;
    HRESULT IsPropertyReadOnly(BOOL* readOnly) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT GetCurrentValueType(VARTYPE* type) override;
    HRESULT GetCurrentValueData(LONGLONG objectId, VARIANT* value) override;
    HRESULT SetCurrentValueData(LONGLONG objectId, const VARIANT value) override;
    HRESULT GetCurrentValueData(IUnknown* object, VARIANT* value) override;
    HRESULT SetCurrentValueData(IUnknown* object, const VARIANT value) override;
    HRESULT GetElementStrings(DISPID dispid, IUnknown* object, CALPOLESTR* strings,
                              CADWORD* cookies) override;

    int Version() const { return version_; }
    const std::wstring& Name() const { return name_; }
    VARTYPE Type() const { return type_; }
    const std::vector<std::wstring>& Elements() const { return elements_; }
    // The stored value for an object id (VT_EMPTY when never set).
    const VARIANT& ValueOf(LONGLONG objectId);

    // The read-only answer (0 by default; any number, to see what counts).
    void SetReadOnlyAnswer(BOOL answer) { readOnlyAnswer_ = answer; }
    // Element texts: the property then offers its expander.
    void SetElements(std::vector<std::wstring> elements) { elements_ = std::move(elements); }
    // Failures on demand, answered with E_FAIL or the given code.
    HRESULT getFails = S_OK, setFails = S_OK, readOnlyFails = S_OK, nameFails = S_OK;

private:
    HRESULT Get(LONGLONG objectId, VARIANT* value);
    HRESULT Set(LONGLONG objectId, const VARIANT& value);

    int version_;
    std::wstring name_;
    VARTYPE type_;
    BOOL readOnlyAnswer_ = 0;
    std::vector<std::wstring> elements_;
    std::map<LONGLONG, UniqueVariant> values_;
};

// The host's inspector side; the reference host owns one.
class InspectorHost {
public:
    InspectorHost(ClassDictionary& classes, ObjectRegistry& objects);
    ~InspectorHost();
    InspectorHost(const InspectorHost&) = delete;
    InspectorHost& operator=(const InspectorHost&) = delete;

    // ---- automation objects ------------------------------------------------
    // The automation object of an entity (made on first use); null for an id
    // that names no entity, for one made unavailable, or while the host has
    // no application object.
    EntityAutomation* AutomationOf(KvDbObjectId id);
    void SetAutomationUnavailable(KvDbObjectId id) { unavailable_.insert(id); }
    // Adds the table of a class (before any of its objects is made); false
    // when the dictionary has no such class or the class has a table.
    bool AddAutomationClass(const std::wstring& className, std::vector<PropertySpec> specs);
    // The table of the class or its nearest ancestor that has one.
    const ClassTable* TableOf(const KvRxClass* cls) const;
    // The element texts of a property of an object (without extras).
    static std::vector<std::wstring> ElementStrings(const PropertySpec& spec, const VARIANT& value);
    IDispatch* Application() const;
    void SetApplicationAvailable(bool available) { applicationAvailable_ = available; }

    // ---- hyperlinks of entities ---------------------------------------------
    KvDbHyperlinkCollection& Hyperlinks(KvDbObjectId id) { return hyperlinks_[id]; }
    bool hyperlinkReadFails = false;
    bool hyperlinkWriteFails = false;
    // Without it the hyperlink extension is not registered on KvDbEntity.
    void SetHyperlinkExtensionAvailable(bool available);

    // ---- property sources ------------------------------------------------------
    // The source that the property-extension factory gives for a class.
    void SetClassSource(const std::wstring& className, IUnknown* source);
    // A named per-instance source of a class.
    void AddInstanceSource(const std::wstring& className, const std::wstring& name,
                           IUnknown* source);
    // Without them the three extensions are not registered on KvDbDatabase.
    void SetSourceExtensionsAvailable(bool available);

    // ---- the inspector module ----------------------------------------------------
    // The builder answers this after filling the collection (S_OK by default).
    HRESULT buildAnswer = S_OK;
    // What the inspector module's builder does for this host: fills the
    // collection from the objects and their sources, then answers
    // buildAnswer.
    HRESULT BuildCollection(VARIANT* objects, VARIANT* sources, CCollectionVector& collection);

    // References held by others to the host's automation objects, dynamic
    // properties, sources and application object.
    long OutstandingReferences() const;
    // A new dynamic property that the host keeps (and counts) for its
    // lifetime; give it to SetClassSource or AddInstanceSource.
    DynamicProperty* MakeDynamicProperty(int version, std::wstring name, VARTYPE type = VT_BSTR);

private:
    friend class EntityAutomation;
    void Build(VARIANT* objects, VARIANT* sources, CCollectionVector& collection);
    ClassDictionary& classes_;
    ObjectRegistry& registry_;
    std::map<const KvRxClass*, std::unique_ptr<ClassTable>> tables_;
    std::map<KvDbObjectId, ComPtr<EntityAutomation>> objects_;
    std::set<KvDbObjectId> unavailable_;
    ComPtr<PlainObject> application_;
    bool applicationAvailable_ = true;
    std::map<KvDbObjectId, KvDbHyperlinkCollection> hyperlinks_;
    std::map<std::wstring, ComPtr<IUnknown>> classSources_;
    std::map<std::wstring, std::vector<std::pair<std::wstring, ComPtr<IUnknown>>>> instanceSources_;
    std::vector<ComPtr<DynamicProperty>> dynamicProperties_;
};

} // namespace kvoc::refhost
