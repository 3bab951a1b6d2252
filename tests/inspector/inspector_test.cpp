/*
 * Exercises the inspector exports against a reference host: a property collection is built for
 * some objects, entries are looked up by name and category, and values are then read, written and
 * queried through them. The fixture starts the library by message, adds four objects and two
 * dynamic properties, and keeps one collection that Collect refills. An entry pointer from Find
 * therefore holds only until the next Collect. After a test the fixture empties the collection and
 * checks that no reference or open object is left. The last two tests use no fixture and cover the
 * conversion of property ids and of category texts.
 */
#include "exports/host_exports.h"
#include "exports/inspector_exports.h"
#include "host/resource_strings.h"
#include "host/sdk/kv_inspector_support.h"
#include "host/sdk/kv_resources.h"
#include "host/sdk/pvx_collections.h"
#include "inspector/inspector_collections.h"
#include "platform/ole_handles.h"
#include "platform/text.h"
#include "plugin/plugin_lifecycle.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvoc {
namespace {

using refhost::DynamicProperty;
using refhost::EntityAutomation;

// The order matters: element 0 is the property name and element 1 the category. The lookups and
// the id conversions below both take the pair this way round.
CStringArray Id(std::wstring name, std::wstring category) {
    CStringArray id;
    id.Add(std::move(name));
    id.Add(std::move(category));
    return id;
}

// SysAllocString copies the characters, and for L"" it gives a zero-length string rather than
// null. The tests that write an empty text therefore pass a real VT_BSTR.
UniqueVariant Text(const wchar_t* text) {
    UniqueVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(text);
    return value;
}

// Tests change the host's answers freely, because host, database and objects are made anew for
// each test. What outlives a test is the library's own state, which SetUp and TearDown start and
// end by message.
class InspectorTest : public ::testing::Test {
protected:
    // The library starts as a host starts it: its texts loaded and the
    // inspector module's builder found.
    void SetUp() override {
        // Must come before any Collect: without this message the library has no builder and
        // kvocGetCollectionVector answers E_FAIL, as the test without the inspector module shows.
        kvrxEntryPoint(kvocInitAppMsg, &handle);
        database = &host->CurrentDocument()->Db();
        line = db().AddEntity(L"KvDbLine");
        circle = db().AddEntity(L"KvDbCircle");
        polyline = db().AddEntity(L"KvDbPolyline");
        block = db().AddBlockReference(L"Door");
        dynamic1 = inspector().MakeDynamicProperty(1, L"Cost", VT_BSTR);
        dynamic2 = inspector().MakeDynamicProperty(2, L"Owner", VT_BSTR);
        // The two sources differ in reach. Cost hangs on KvDbEntity as a class source, Owner on
        // KvDbCurve as an instance source. The line gets both, while the block reference, which is
        // no curve, gets no Owner.
        inspector().SetClassSource(L"KvDbEntity", static_cast<KvIDynamicProperty*>(dynamic1));
        inspector().AddInstanceSource(L"KvDbCurve", L"owner",
                                      static_cast<KvIDynamicProperty*>(dynamic2));
    }
    void TearDown() override {
        // Emptied before the counts below, so that references held through the entries are given
        // back first and do not show up as outstanding.
        collection.RemoveAll();
        // Every reference taken is given back and every object closed.
        EXPECT_EQ(inspector().OutstandingReferences(), 0);
        EXPECT_EQ(db().OpenObjectCount(), 0);
        // Unloading and dropping the texts return the library's process-wide state to its start,
        // so the next test does not depend on this one.
        kvrxEntryPoint(kvocUnloadAppMsg, &handle);
        ResetResourceStrings();
    }

    refhost::Database& db() { return *database; }
    refhost::InspectorHost& inspector() { return host->Inspector(); }
    // Dereferences the looked-up pointer unchecked, so id must be an object that has an automation
    // object.
    EntityAutomation& automation(KvDbObjectId id) { return *inspector().AutomationOf(id); }

    // Empties the collection first, which ends the life of entries found earlier. An empty ids
    // list passes a count of 0. A test that needs to see what the export does to a filled
    // collection has to call the export directly.
    HRESULT Collect(std::vector<KvDbObjectId> ids, bool collapse) {
        collection.RemoveAll();
        return kvocGetCollectionVector(static_cast<int>(ids.size()), ids.data(), &collection,
                                       collapse);
    }
    // Gives null when nothing matches. The entry still belongs to the collection, so callers must
    // not delete it or keep it past the next Collect.
    CPropertyCollectable* Find(const wchar_t* name, const wchar_t* category) {
        return kvocGetAt(&collection, Id(name, category));
    }

    refhost::ScopedReferenceHost host;
    int handle = 0;
    refhost::Database* database = nullptr;
    KvDbObjectId line, circle, polyline, block;
    DynamicProperty* dynamic1 = nullptr;
    DynamicProperty* dynamic2 = nullptr;
    // Declared last and so destroyed first, while host is still alive.
    CCollectionVector collection;
};

// Names and categories match without regard to case, so "startpoint" in "geometry" finds dispatch
// id 10. Both dynamic properties carry -23, so that number alone does not tell them apart.
// "StartPoint X" is not found, because the collapsed entry goes by the automation name StartPoint.
TEST_F(InspectorTest, CollapsedCollectionsNameElementPropertiesByAutomationName) {
    struct Case {
        KvDbObjectId* object;
        const wchar_t* name;
        const wchar_t* category;
        DISPID dispid; // 0: not listed
    } cases[] = {
        {&line, L"startpoint", L"geometry", 10},
        {&line, L"EndPoint", L"Geometry", 11},
        {&line, L"Length", L"Geometry", 12},
        {&line, L"Layer", L"General", 2},
        {&line, L"Cost", L"Custom", -23},
        {&line, L"Owner", L"Custom", -23},
        {&circle, L"Center", L"Geometry", 20},
        {&polyline, L"Coordinates", L"Geometry", 30},
        {&block, L"InsertionPoint", L"Geometry", 40},
        {&block, L"Owner", L"Custom", 0}, // the curve source is not a block's
        {&line, L"Layer", L"All", 0},     // the first category is never searched
        {&line, L"StartPoint X", L"Geometry", 0},
    };
    // The collection is rebuilt for every row because the rows use different objects. A dispid of
    // 0 marks a row whose lookup must give null.
    for (const Case& c : cases) {
        ASSERT_EQ(Collect({*c.object}, true), S_OK) << c.name;
        CPropertyCollectable* entry = Find(c.name, c.category);
        if (c.dispid == 0) {
            EXPECT_EQ(entry, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->m_dispid, c.dispid) << c.name;
        EXPECT_TRUE(EqualsNoCase(entry->m_name, c.name)) << c.name;
    }
    // The point's three element entries became one; the polyline's four.
    ASSERT_EQ(Collect({line}, true), S_OK);
    CCollectionVector found;
    // Unlike kvocGetAt, which answers one entry, this gathers every match, so the count shows
    // whether element entries were left behind.
    kvocGetAtExtended(&collection, Id(L"StartPoint", L"Geometry"), found);
    EXPECT_EQ(found.Count(), 1);
}

// The id is "startPOINT" while the entries are still called "StartPoint X", "Y" and "Z". The
// lookup therefore goes by the property's automation name and not by the entry's displayed name.
TEST_F(InspectorTest, WithoutTheCollapseEveryElementEntryIsFoundInOrder) {
    ASSERT_EQ(Collect({line}, false), S_OK);
    CCollectionVector found;
    kvocGetAtExtended(&collection, Id(L"startPOINT", L"Geometry"), found);
    ASSERT_EQ(found.Count(), 3);
    const wchar_t* names[] = {L"StartPoint X", L"StartPoint Y", L"StartPoint Z"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CPropertyCollectable*>(found.Item(i))->m_name, names[i]) << i;
    // out only refers to the entries: the collection still owns them.
    EXPECT_FALSE(found.Owns(0));
}

TEST_F(InspectorTest, TheCollapseRemovesOnlyEntriesOfTheSameProperty) {
    // The expander claims more elements than the inspector listed: the
    // entry that follows (EndPoint's) must survive.
    automation(line).SetExtraElementStrings(10, 5);
    // Dispatch id 10 is StartPoint's. The inspector lists three entries for it, so removing as
    // many as the expander claims would run on into EndPoint, dispatch id 11.
    ASSERT_EQ(Collect({line}, true), S_OK);
    EXPECT_NE(Find(L"EndPoint", L"Geometry"), nullptr);
    EXPECT_NE(Find(L"StartPoint", L"Geometry"), nullptr);
    // A failing expander leaves the entries, renamed for the first only.
    automation(circle).SetExpanderFails(20);
    ASSERT_EQ(Collect({circle}, true), S_OK);
    CCollectionVector found;
    kvocGetAtExtended(&collection, Id(L"Center", L"Geometry"), found);
    // All three are still found under "Center", where a working expander would have left one.
    EXPECT_EQ(found.Count(), 3);
}

TEST_F(InspectorTest, APolylineWithoutVerticesKeepsEveryEntryThroughTheCollapse) {
    // Its expander answers no texts with grouping 2: no entry is the
    // collapsed entry's to remove.
    UniqueVariant noVertices;
    noVertices->vt = VT_ARRAY | VT_R8;
    // A vector of zero elements is a valid array and not a null pointer, so the property has a
    // value with no vertices in it.
    noVertices->parray = SafeArrayCreateVector(VT_R8, 0, 0);
    automation(polyline).SetValue(30, noVertices.get());
    // Both settings must give the same result, since the collapse has nothing to remove here.
    for (const bool collapse : {false, true}) {
        ASSERT_EQ(Collect({polyline}, collapse), S_OK) << collapse;
        const CCategoryCollectable* geometry = nullptr;
        // Starts at 1 because item 0 is the category that lookups skip. The loop ends at the first
        // category named Geometry; anything else puts geometry back to null.
        for (int i = 1; i < collection.Count() && geometry == nullptr; ++i) {
            const auto* category = dynamic_cast<CCategoryCollectable*>(collection.Item(i));
            geometry = category != nullptr && category->m_name == L"Geometry" ? category : nullptr;
        }
        ASSERT_NE(geometry, nullptr) << collapse;
        // The name entry and the entry where the first vertex goes.
        ASSERT_EQ(geometry->m_children.Count(), 2) << collapse;
        for (int i = 0; i < 2; ++i) {
            const auto* entry = dynamic_cast<CPropertyCollectable*>(geometry->m_children.Item(i));
            ASSERT_NE(entry, nullptr) << collapse << i;
            EXPECT_EQ(entry->m_dispid, 30) << collapse << i;
        }
        CCollectionVector found;
        kvocGetAtExtended(&collection, Id(L"Coordinates", L"Geometry"), found);
        EXPECT_EQ(found.Count(), 2) << collapse;
        // Closed sits in another category, so finding it shows that the collapse did not reach
        // beyond Coordinates.
        EXPECT_NE(Find(L"Closed", L"Misc"), nullptr) << collapse;
    }
}

TEST_F(InspectorTest, WithoutTheInspectorModuleNoCollectionIsBuilt) {
    struct Case {
        const char* name;
        bool modulePresent;
        bool builderExported;
    } cases[] = {{"the module is absent", false, true},
                 {"the module lacks the builder", true, false}};
    for (const Case& c : cases) {
        // Unloading makes the library forget the builder that SetUp found. The host's answers are
        // changed next and the init message is sent last, because that message is what makes the
        // library look for the module.
        kvrxEntryPoint(kvocUnloadAppMsg, &handle);
        EXPECT_EQ(Collect({line}, true), E_FAIL) << c.name << ": after unloading";
        host->Plugins().SetInspectorModulePresent(c.modulePresent);
        host->Plugins().SetInspectorBuilderExported(c.builderExported);
        kvrxEntryPoint(kvocInitAppMsg, &handle);
        collection.Add(new CCategoryCollectable(L"Kept"));
        // Called directly because Collect would empty the collection first, and the entry added
        // above would then prove nothing about a failed build.
        EXPECT_EQ(kvocGetCollectionVector(1, &line, &collection, true), E_FAIL) << c.name;
        EXPECT_EQ(collection.Count(), 1) << c.name << ": the collection is left as it was";
        // A later message 3 finds the module once it is there.
        host->Plugins().SetInspectorModulePresent(true);
        host->Plugins().SetInspectorBuilderExported(true);
        kvrxEntryPoint(kvocLoadDrawingMsg, &handle);
        ASSERT_EQ(Collect({line}, true), S_OK) << c.name;
        EXPECT_NE(Find(L"StartPoint", L"Geometry"), nullptr) << c.name;
    }
}

TEST_F(InspectorTest, BuildFailuresAndTheirInputs) {
    // An object that cannot be opened fails the whole build; nothing leaks.
    db().EraseObject(circle);
    // The line comes first and could be built, yet the count stays 0: one object that cannot be
    // opened leaves no partial result.
    EXPECT_EQ(Collect({line, circle}, true), E_FAIL);
    EXPECT_EQ(collection.Count(), 0);
    // An object without automation object leaves its elements empty.
    inspector().SetAutomationUnavailable(polyline);
    // The polyline without automation object stands first, so finding StartPoint afterwards shows
    // that the objects behind it are still handled.
    EXPECT_EQ(Collect({polyline, line}, true), S_OK);
    EXPECT_NE(Find(L"StartPoint", L"Geometry"), nullptr);
    // The builder's failure is answered and the collapse still runs.
    inspector().buildAnswer = E_ACCESSDENIED;
    // A failure code does not mean an empty collection here: the entries are present and can be
    // looked up.
    EXPECT_EQ(Collect({line}, true), E_ACCESSDENIED);
    EXPECT_NE(Find(L"StartPoint", L"Geometry"), nullptr);
    inspector().buildAnswer = S_OK;
    // No objects is not an error: the answer is S_OK and the collection is empty.
    EXPECT_EQ(Collect({}, true), S_OK);
    EXPECT_EQ(collection.Count(), 0);
    inspector().SetApplicationAvailable(false);
    EXPECT_EQ(Collect({line}, true), E_FAIL);
}

// The rows take three routes: Layer is an ordinary automation property, Cost comes from the class
// source and Owner from the instance source. All must log the same steps and read back the text
// just written.
TEST_F(InspectorTest, ValuesReadAndWriteThroughEachPath) {
    ASSERT_EQ(Collect({line}, true), S_OK);
    struct Case {
        const wchar_t* name;
        const wchar_t* category;
        const wchar_t* text;
    } cases[] = {{L"Layer", L"General", L"Walls"},
                 {L"Cost", L"Custom", L"12 EUR"},
                 {L"Owner", L"Custom", L"Facilities"}};
    for (const Case& c : cases) {
        CPropertyCollectable* entry = Find(c.name, c.category);
        ASSERT_NE(entry, nullptr) << c.name;
        UniqueVariant value = Text(c.text), read;
        // Cleared right before the write, so the log holds the steps of this one call. The undo
        // group must lie inside the change notice: notice start, undo begin, undo end, notice end.
        host->OperationLog().clear();
        EXPECT_EQ(kvocSetPropertyValue(entry, &line, &value.get(), true), S_OK) << c.name;
        EXPECT_EQ(host->OperationLog(),
                  (std::vector<std::wstring>{L"modeless start PVX_CHGPROP", L"undo begin",
                                             L"undo end", L"modeless end PVX_CHGPROP"}))
            << c.name;
        ASSERT_EQ(kvocGetPropertyValue(entry, &line, read.out()), S_OK) << c.name;
        EXPECT_EQ(BstrText(read->bstrVal), c.text) << c.name;
    }
}

TEST_F(InspectorTest, OrdinaryValuesAreReadWithAnEmptyArgumentBlock) {
    ASSERT_EQ(Collect({line}, true), S_OK);
    const struct {
        const wchar_t* name;
        const wchar_t* category;
        VARTYPE type;
    } cases[] = {{L"Color", L"General", VT_I4},
                 {L"Layer", L"General", VT_BSTR},
                 {L"Length", L"Geometry", VT_R8},
                 {L"StartPoint", L"Geometry", VT_ARRAY | VT_R8}};
    for (const auto& c : cases) {
        CPropertyCollectable* entry = Find(c.name, c.category);
        ASSERT_NE(entry, nullptr) << c.name;
        // The host's object answers a get without argument block with E_POINTER.
        UniqueVariant direct;
        // The fifth argument, the argument block, is null here and the object refuses. The
        // successful read below therefore depends on kvocGetPropertyValue passing a block, even an
        // empty one.
        ASSERT_EQ(entry->Object()->Invoke(entry->m_dispid, IID_NULL, LOCALE_USER_DEFAULT,
                                          DISPATCH_PROPERTYGET, nullptr, direct.out(), nullptr,
                                          nullptr),
                  E_POINTER)
            << c.name;
        UniqueVariant read;
        ASSERT_EQ(kvocGetPropertyValue(entry, &line, read.out()), S_OK) << c.name;
        EXPECT_EQ(read->vt, c.type) << c.name;
        const VARIANT& stored = automation(line).Value(entry->m_dispid);
        // VarCmp does not compare arrays, so for the point only the element counts are compared.
        if ((c.type & VT_ARRAY) != 0) {
            ASSERT_NE(read->parray, nullptr) << c.name;
            EXPECT_EQ(read->parray->rgsabound[0].cElements, stored.parray->rgsabound[0].cElements)
                << c.name;
        } else {
            EXPECT_EQ(VarCmp(&read.get(), &stored, LOCALE_USER_DEFAULT, 0), VARCMP_EQ) << c.name;
        }
    }
}

TEST_F(InspectorTest, FailedWritesStillEndTheirNoticeAndBracket) {
    ASSERT_EQ(Collect({line}, true), S_OK);
    CPropertyCollectable* layer = Find(L"Layer", L"General");
    CPropertyCollectable* cost = Find(L"Cost", L"Custom");
    ASSERT_TRUE(layer && cost);
    const std::vector<std::wstring> bracketed{L"modeless start PVX_CHGPROP", L"undo begin",
                                              L"undo end", L"modeless end PVX_CHGPROP"};
    // A refused put: its exception strings are freed (LeakSanitizer).
    UniqueVariant empty = Text(L"");
    host->OperationLog().clear();
    EXPECT_EQ(kvocSetPropertyValue(layer, &line, &empty.get(), true), DISP_E_EXCEPTION);
    EXPECT_EQ(host->OperationLog(), bracketed);
    dynamic1->setFails = E_ACCESSDENIED;
    UniqueVariant value = Text(L"1");
    host->OperationLog().clear();
    // The dynamic property fails with E_ACCESSDENIED, but the caller sees E_FAIL. The refused
    // automation put above keeps its own code, DISP_E_EXCEPTION.
    EXPECT_EQ(kvocSetPropertyValue(cost, &line, &value.get(), true), E_FAIL);
    EXPECT_EQ(host->OperationLog(), bracketed);
    // Without undo group, or without a current document, no bracket.
    host->OperationLog().clear();
    EXPECT_EQ(kvocSetPropertyValue(layer, &line, &value.get(), false), S_OK);
    // The two failed writes above opened one undo group each; the write with false as its last
    // argument adds none.
    EXPECT_EQ(db().Undo().Begins(), 2);
    host->SetNoCurrentDocument();
    EXPECT_EQ(kvocSetPropertyValue(layer, &line, &value.get(), true), S_OK);
    // The log was not cleared between the last two writes, so it holds two notice pairs: one for
    // the write without undo group and one for the write without a current document.
    EXPECT_EQ(
        host->OperationLog(),
        (std::vector<std::wstring>{L"modeless start PVX_CHGPROP", L"modeless end PVX_CHGPROP",
                                   L"modeless start PVX_CHGPROP", L"modeless end PVX_CHGPROP"}));
    // No object: nothing is announced.
    inspector().SetApplicationAvailable(false);
    host->OperationLog().clear();
    EXPECT_EQ(kvocSetPropertyValue(layer, &line, &value.get(), true), E_FAIL);
    EXPECT_TRUE(host->OperationLog().empty());
    EXPECT_EQ(kvocSetPropertyValue(nullptr, &line, &value.get(), true), E_FAIL);
}

TEST_F(InspectorTest, TheHyperlinkIsWrittenThroughTheExtension) {
    ASSERT_EQ(Collect({line}, true), S_OK);
    CPropertyCollectable* link = Find(L"Hyperlinks", L"General");
    ASSERT_NE(link, nullptr);
    UniqueVariant empty = Text(L""), url = Text(L"https://example.org/a");
    // An empty text is refused before anything is stored, so the line still has no hyperlink. A
    // good text becomes both the name and the description of one new hyperlink.
    EXPECT_EQ(kvocSetPropertyValue(link, &line, &empty.get(), true), E_FAIL);
    EXPECT_TRUE(inspector().Hyperlinks(line).empty());
    ASSERT_EQ(kvocSetPropertyValue(link, &line, &url.get(), true), S_OK);
    ASSERT_EQ(inspector().Hyperlinks(line).size(), 1u);
    EXPECT_EQ(inspector().Hyperlinks(line)[0].name, L"https://example.org/a");
    EXPECT_EQ(inspector().Hyperlinks(line)[0].description, L"https://example.org/a");
    // Read like any property: the hyperlink collection.
    UniqueVariant read;
    ASSERT_EQ(kvocGetPropertyValue(link, &line, read.out()), S_OK);
    EXPECT_EQ(read->vt, VT_DISPATCH);
    inspector().hyperlinkWriteFails = true;
    EXPECT_EQ(kvocSetPropertyValue(link, &line, &url.get(), true), E_FAIL);
    inspector().SetHyperlinkExtensionAvailable(false);
    EXPECT_EQ(kvocSetPropertyValue(link, &line, &url.get(), true), E_FAIL);
}

TEST_F(InspectorTest, ReadOnlyAnswers) {
    ASSERT_EQ(Collect({line}, true), S_OK);
    CPropertyCollectable* layer = Find(L"Layer", L"General");
    CPropertyCollectable* length = Find(L"Length", L"Geometry");
    CPropertyCollectable* cost = Find(L"Cost", L"Custom");
    ASSERT_TRUE(layer && length && cost);
    bool readOnly = false;
    EXPECT_EQ(kvocGetPropertyReadOnly(length, &line, &readOnly), S_OK);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(kvocGetPropertyReadOnly(layer, &line, &readOnly), S_OK);
    EXPECT_FALSE(readOnly);
    // Dispatch id 2 is Layer's, which was editable a moment ago.
    automation(line).SetEditable(2, false);
    EXPECT_EQ(kvocGetPropertyReadOnly(layer, &line, &readOnly), S_OK);
    EXPECT_TRUE(readOnly);
    automation(line).SetEditableFails(true);
    // When the editable query fails, the property counts as writable and the call still succeeds,
    // although it was just marked not editable.
    EXPECT_EQ(kvocGetPropertyReadOnly(layer, &line, &readOnly), S_OK);
    EXPECT_FALSE(readOnly);
    automation(line).Refuse(IID_KvIPropertyExtension);
    // Set to true first, so that false below must have been written by the call.
    readOnly = true;
    EXPECT_EQ(kvocGetPropertyReadOnly(layer, &line, &readOnly), S_OK);
    EXPECT_FALSE(readOnly);
    // A dynamic property's answer counts only when it is exactly 1.
    const struct {
        BOOL answer;
        bool readOnly;
    } answers[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& a : answers) {
        dynamic1->SetReadOnlyAnswer(a.answer);
        ASSERT_EQ(kvocGetPropertyReadOnly(cost, &line, &readOnly), S_OK) << a.answer;
        EXPECT_EQ(readOnly, a.readOnly) << a.answer;
    }
    dynamic1->readOnlyFails = E_ACCESSDENIED;
    readOnly = false;
    // A failing dynamic property has its own code passed on here, unlike a failing write, which
    // gives E_FAIL.
    EXPECT_EQ(kvocGetPropertyReadOnly(cost, &line, &readOnly), E_ACCESSDENIED);
    // The entry's own flag settles the answer: the dynamic property is still set to fail, yet the
    // call returns S_OK with true.
    cost->m_readOnly = 1;
    EXPECT_EQ(kvocGetPropertyReadOnly(cost, &line, &readOnly), S_OK);
    EXPECT_TRUE(readOnly);
}

TEST_F(InspectorTest, DynamicInterfacesAndNames) {
    ASSERT_EQ(Collect({line}, true), S_OK);
    CPropertyCollectable* owner = Find(L"Owner", L"Custom");
    CPropertyCollectable* layer = Find(L"Layer", L"General");
    ASSERT_TRUE(owner && layer);
    KvIDynamicProperty* first = nullptr;
    KvIDynamicProperty2* second = nullptr;
    EXPECT_EQ(kvocGetDynamicProperty(owner, &first), E_FAIL); // a version-2 entry
    EXPECT_EQ(kvocGetDynamicProperty2(owner, &second), S_OK);
    // The pointer is borrowed. The test never releases it, and TearDown still expects no
    // outstanding reference.
    EXPECT_EQ(second, static_cast<KvIDynamicProperty2*>(dynamic2));
    EXPECT_EQ(kvocGetDynamicProperty2(layer, &second), E_FAIL);
    // A marker text: it tells a call that wrote nothing apart from one that wrote an empty name.
    std::wstring name = L"unchanged";
    kvocGetOriginalName(owner, nullptr, name);
    EXPECT_EQ(name, L"Owner");
    layer->m_dispid = 77; // a DISPID the type information does not list
    name = L"unchanged";
    kvocGetOriginalName(layer, nullptr, name);
    EXPECT_EQ(name, L"unchanged");
}

// Each name is two Cyrillic letters. In a code page without them both could turn into the same
// replacement characters, and the collapse would then take properties 50 and 51 for one. Finding
// 51 by its own name shows that they stay apart, and the id conversion must keep the letters too.
TEST_F(InspectorTest, NamesTheCodePageCannotHoldStayDistinct) {
    inspector().AddAutomationClass(
        L"KvDbText",
        {{50, L"\u0410\u0411", VT_ARRAY | VT_R8, L"Text", false, refhost::ElementKind::kPoint},
         {51, L"\u0412\u0413", VT_ARRAY | VT_R8, L"Text", false, refhost::ElementKind::kPoint}});
    const KvDbObjectId text = db().AddEntity(L"KvDbText");
    ASSERT_EQ(Collect({text}, true), S_OK);
    CPropertyCollectable* second = Find(L"\u0412\u0413", L"Text");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_dispid, 51);
    CStringArray id = Id(L"\u0412\u0413", L"Text");
    UniqueVariant value;
    kvocConvertPropertyId(id, value.out());
    CStringArray back;
    kvocConvertPropertyId2(&value.get(), back);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back.GetAt(0), L"\u0412\u0413");
}

TEST(PropertyIdTest, ConvertsBothWaysAndRefusesOtherValues) {
    CStringArray id = Id(L"Cost", L"Custom");
    UniqueVariant value;
    kvocConvertPropertyId(id, value.out());
    ASSERT_EQ(value->vt, VT_ARRAY | VT_BSTR);
    CStringArray back;
    kvocConvertPropertyId2(&value.get(), back);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back.GetAt(0), L"Cost");
    EXPECT_EQ(back.GetAt(1), L"Custom");
    // An id without strings becomes VT_EMPTY and not an array of no elements.
    kvocConvertPropertyId(CStringArray(), value.out());
    EXPECT_EQ(value->vt, VT_EMPTY);
    UniqueVariant variants;
    variants->vt = VT_ARRAY | VT_VARIANT;
    variants->parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    // back still holds the two strings from above, so a size of 0 shows that a refused value
    // empties the output. An array of VARIANTs is refused even though it is an array.
    kvocConvertPropertyId2(&variants.get(), back);
    EXPECT_EQ(back.GetSize(), 0);
}

TEST(CategoryIdTest, TextsWithAndWithoutResources) {
    refhost::ScopedReferenceHost host;
    // The texts are process-wide, so they are dropped first in case something ran earlier in the
    // same process.
    ResetResourceStrings();
    // Nothing loaded: every text is empty, the empty text is -1's.
    EXPECT_EQ(kvocStringToCategoryId(L""), -1);
    std::wstring general, yes, no;
    kvocGetGeneralResourceString(general);
    // General comes back even with no texts loaded, while the text for category -12 is empty.
    EXPECT_EQ(general, L"General");
    UniqueBstr minus12(kvocCategoryIdToString(-12));
    EXPECT_TRUE(minus12.view().empty());
    // Has to precede LoadResourceStrings, so that the load already meets the missing text.
    host->RemoveResourceString(kvPropertyExtensionControlsResources, 111);
    LoadResourceStrings();
    kvocGetYesNoResourceString(yes, no);
    EXPECT_EQ(yes, ResourceText(ResourceEntry::kYes));
    EXPECT_EQ(no, L"No");
    for (int categoryId : {-1, -12, -14, -27, -25}) {
        UniqueBstr text(kvocCategoryIdToString(categoryId));
        // An empty text must be ruled out before the way back is tested, since empty texts are
        // also what ids without a category text give.
        EXPECT_FALSE(text.view().empty()) << categoryId;
        EXPECT_EQ(kvocStringToCategoryId(text.get()), categoryId) << categoryId;
    }
    for (int none : {-18, -24, -26, 5, 0}) {
        UniqueBstr text(kvocCategoryIdToString(none));
        EXPECT_TRUE(text.view().empty()) << none;
    }
    // An unknown text gives 1, not -1: here -1 is a category with a text of its own.
    EXPECT_EQ(kvocStringToCategoryId(L"No such category"), 1);
    ResetResourceStrings();
}

} // namespace
} // namespace kvoc
