/*
 * Checks what a property keeps for itself and what it shares: its type, enumeration, storage hint,
 * id, category and tree of overrides. The type depends on the enumeration, so tests set the
 * enumeration first and the type second. Enumerations and hints are copied into each property,
 * while the category is a plain link that a copy doesn't inherit. Tests that work with hints
 * create a reference host before the properties, so the host is destroyed last.
 */
#include "schema/base_property.h"

#include "platform/ole_handles.h"
#include "refhost/reference_host.h"
#include "schema/category.h"
#include "schema/property_override.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Types = OcPrimitiveType::Types;

// Builds an id from its parts in order: the property's name first, then the category's.
CStringArray Id(std::initializer_list<const wchar_t*> parts) {
    CStringArray id;
    for (const wchar_t* part : parts)
        id.Add(part);
    return id;
}

// Each call builds an equal enumeration with id 7, so tests can use a new one as the expected
// value after others were changed.
OcEnumType TwoValues() {
    OcEnumType enumeration;
    const std::int32_t values[] = {1, 2};
    const std::wstring names[] = {L"One", L"Two"};
    enumeration.Set(values, names, 2);
    enumeration.SetId(7);
    return enumeration;
}

TEST(BaseProperty, TypesByNumberAndName) {
    // An enumeration type counts only while the property has an enumeration; without one it reads
    // back as no type with an empty name. Numbers that name no type end the same way.
    struct Case {
        const char* name;
        Types type;
        bool withEnumeration;
        Types expected;
        const wchar_t* typeName;
    };
    const Case cases[] = {
        {"integer", OcPrimitiveType::kOcNumericI4, false, OcPrimitiveType::kOcNumericI4,
         L"OcNumericI4"},
        {"enumeration with one", OcPrimitiveType::kOcEnumType, true, OcPrimitiveType::kOcEnumType,
         L"OcEnumType"},
        {"enumeration without one", OcPrimitiveType::kOcEnumType, false, OcPrimitiveType::kOcNoType,
         L""},
        {"unassigned 18", static_cast<Types>(18), false, OcPrimitiveType::kOcNoType, L""},
        {"outside", static_cast<Types>(99), false, OcPrimitiveType::kOcNoType, L""},
    };
    for (const Case& c : cases) {
        OcBaseProperty property;
        if (c.withEnumeration) {
            // This local is gone before the type is set and read, so the property must have kept
            // its own copy.
            const OcEnumType enumeration = TwoValues();
            property.SetPropertyEnumType(&enumeration);
        }
        property.SetOcPrimitiveType(c.type);
        EXPECT_EQ(property.GetOcPrimitiveType(), c.expected) << c.name;
        EXPECT_EQ(property.GetOcPrimitiveTypeName(), c.typeName) << c.name;
    }

    OcBaseProperty byName;
    byName.SetOcPrimitiveType(std::wstring(L"OcTrueColor"));
    EXPECT_EQ(byName.GetOcPrimitiveType(), OcPrimitiveType::kOcTrueColor);
    // The property holds a valid type at this point, which shows that an unknown name resets the
    // type instead of leaving the old one.
    byName.SetOcPrimitiveType(std::wstring(L"octruecolor")); // names are exact
    EXPECT_EQ(byName.GetOcPrimitiveType(), OcPrimitiveType::kOcNoType);
    EXPECT_EQ(byName.GetOcPrimitiveTypeName(), L"");
}

TEST(BaseProperty, RenamingRenamesTheWholeTree) {
    OcBaseProperty property;
    property.SetName(L"Width");
    OcPropertyOverride* root = property.GetRootPropertyOverride();
    auto* child = new OcPropertyOverride(&property);
    auto* grandchild = new OcPropertyOverride(&property);
    // The test deletes neither override after AddChild and leaves both to the property's tree.
    ASSERT_EQ(root->AddChild(child), OcPropertyOverride::NoError);
    ASSERT_EQ(child->AddChild(grandchild), OcPropertyOverride::NoError);
    // The new name has to reach two levels below the root, so renaming only the root or its direct
    // children would fail.
    property.SetName(L"Breadth");
    EXPECT_EQ(root->GetName(), L"Breadth");
    EXPECT_EQ(child->GetName(), L"Breadth");
    EXPECT_EQ(grandchild->GetName(), L"Breadth");
}

TEST(BaseProperty, IdsAndCategories) {
    OcCategory category;
    category.SetName(L"General");
    OcBaseProperty property;
    property.SetName(L"Width");
    // The stale element shows that GetId replaces the array's contents rather than appending to
    // them.
    CStringArray id = Id({L"stale"});
    property.GetId(id);
    ASSERT_EQ(id.GetSize(), 1);
    EXPECT_EQ(id.GetAt(0), L"Width");
    // Without a category only the first element is compared, so the second may be anything. Case
    // counts, and an empty id matches nothing.
    EXPECT_TRUE(property.IsId(Id({L"Width", L"Anything"})));
    EXPECT_FALSE(property.IsId(Id({L"width"})));
    EXPECT_FALSE(property.IsId(CStringArray()));

    property.SetCategory(&category);
    // With a category the id gains a second element, and from now on both must match exactly.
    property.GetId(id);
    ASSERT_EQ(id.GetSize(), 2);
    EXPECT_EQ(id.GetAt(1), L"General");
    EXPECT_TRUE(property.IsId(Id({L"Width", L"General"})));
    EXPECT_FALSE(property.IsId(Id({L"Width", L"general"})));
    // One element is both the property's name and the category's.
    EXPECT_FALSE(property.IsId(Id({L"Width"})));
}

TEST(BaseProperty, StorageHintAsNodeAndText) {
    // Declared before the property, so it is destroyed after the property and its hint.
    kvoc::refhost::ScopedReferenceHost host;
    OcBaseProperty property;
    BSTR untouched = SysAllocString(L"kept");
    // Both variables point to the same string, which is why it is freed just once below.
    BSTR text = untouched;
    property.GetStorageHint(&text);
    EXPECT_EQ(text, untouched); // no hint: the caller's string stays
    SysFreeString(untouched);

    kvoc::UniqueBstr xml(SysAllocString(L"<Hint a=\"1\"/>"));
    property.SetStorageHint(xml.get());
    BSTR written = nullptr;
    property.GetStorageHint(&written);
    // The getter allocates the text for the caller, and the UniqueBstr frees it.
    kvoc::UniqueBstr owned(written);
    ASSERT_TRUE(owned);
    // Looks only for the attribute, so the test doesn't fix how the rest of the XML is written
    // out.
    EXPECT_NE(std::wstring(owned.view()).find(L"a=\"1\""), std::wstring::npos);

    // The cast selects the text overload, where null means no change. The node overload at the end
    // of this test treats null as a request to remove the hint.
    property.SetStorageHint(static_cast<BSTR>(nullptr)); // none: unchanged
    kvoc::XmlPtr<kvoc::XmlNode> node;
    property.GetStorageHint(node);
    EXPECT_TRUE(node);

    // Replaces the earlier hint with one that carries the class name as an attribute.
    property.SetKORV_OPCStorageHintFromClassname(L"KvDbLine");
    property.GetStorageHint(node);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetAttribute(L"className"), std::optional<std::wstring>(L"KvDbLine"));

    property.SetStorageHint(static_cast<kvoc::XmlNode*>(nullptr));
    // The node still holds the former hint, so this getter must clear it. That differs from the
    // text getter, which leaves the caller's string alone when there is no hint.
    property.GetStorageHint(node);
    EXPECT_FALSE(node);
}

TEST(BaseProperty, EachPropertyChangesOnlyItsOwnEnumeration) {
    kvoc::refhost::ScopedReferenceHost host;
    OcEnumType stored = TwoValues();
    OcBaseProperty first;
    OcBaseProperty second;
    first.SetPropertyEnumType(&stored);
    second.SetPropertyEnumType(&stored);
    // Copied before the change below, so an enumeration shared between copies would show up here.
    const OcBaseProperty copied(first);

    const std::int32_t values[] = {5};
    const std::wstring names[] = {L"Five"};
    // Changes the enumeration in place through the pointer the property hands out. Neither the
    // source, the second property nor the copy may see it.
    first.GetPropertyEnumType()->Set(values, names, 1);
    first.GetPropertyEnumType()->SetId(9);
    EXPECT_EQ(first.GetPropertyEnumType()->GetCount(), 1);
    const OcEnumType* const others[] = {&stored, second.GetPropertyEnumType(),
                                        copied.GetPropertyEnumType()};
    for (const OcEnumType* kept : others) {
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(*kept, TwoValues());
        EXPECT_EQ(kept->GetId(), 7);
    }

    // A count of 0 empties the source enumeration; the property that was given it keeps both
    // values.
    stored.Set(values, names, 0);
    EXPECT_EQ(*second.GetPropertyEnumType(), TwoValues())
        << "changing the enumeration a property was given leaves the property's";
}

TEST(BaseProperty, CopyAndEquivalence) {
    kvoc::refhost::ScopedReferenceHost host;
    OcCategory category;
    OcBaseProperty property;
    property.SetName(L"Width");
    const OcEnumType enumeration = TwoValues();
    property.SetPropertyEnumType(&enumeration);
    // Has to follow SetPropertyEnumType, since the enumeration type reads as no type without an
    // enumeration.
    property.SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
    property.SetPropSource(L"Source");
    property.SetCreatable(true);
    property.SetCategory(&category);
    kvoc::UniqueBstr xml(SysAllocString(L"<Hint a=\"1\"/>"));
    property.SetStorageHint(xml.get());
    OcPropertyOverride* root = property.GetRootPropertyOverride();
    // Gives the root a child, so the checks on the copy can show that overrides below the root are
    // left behind.
    ASSERT_EQ(root->AddChild(new OcPropertyOverride), OcPropertyOverride::NoError);

    OcBaseProperty copy(property);
    EXPECT_EQ(copy.GetCategory(), nullptr);
    ASSERT_NE(copy.GetPropertyEnumType(), nullptr);
    EXPECT_NE(copy.GetPropertyEnumType(), property.GetPropertyEnumType());
    EXPECT_EQ(copy.GetPropertyEnumType()->GetId(), 7);
    OcPropertyOverride* copiedRoot = copy.FindRootPropertyOverride();
    ASSERT_NE(copiedRoot, nullptr);
    // The copied root must refer to the copy; a pointer back to the original would dangle once
    // that is deleted.
    EXPECT_EQ(copiedRoot->GetBaseProperty(), &copy);
    EXPECT_EQ(copiedRoot->GetFirstChild(), nullptr);
    EXPECT_EQ(copiedRoot->GetParent(), nullptr);
    kvoc::XmlPtr<kvoc::XmlNode> mine, theirs;
    property.GetStorageHint(mine);
    copy.GetStorageHint(theirs);
    EXPECT_NE(mine, theirs); // a clone, not a shared node
    // The two differ in category and in child overrides, so neither takes part in equivalence.
    // Both directions are checked because the comparison should be symmetric.
    EXPECT_TRUE(copy.IsEquivalent(&property));
    EXPECT_TRUE(property.IsEquivalent(&property));

    // Name and source are compared ignoring case, and a missing enumeration doesn't count. The
    // type name in other case does make a difference, since type names are exact and "ocenumtype"
    // therefore sets no type.
    struct Change {
        const char* name;
        void (*apply)(OcBaseProperty&);
        bool equivalent;
    };
    const Change changes[] = {
        {"name in other case", [](OcBaseProperty& p) { p.SetName(L"WIDTH"); }, true},
        {"source in other case", [](OcBaseProperty& p) { p.SetPropSource(L"SOURCE"); }, true},
        {"enumeration differs", [](OcBaseProperty& p) { p.SetPropertyEnumType(nullptr); }, true},
        {"other name", [](OcBaseProperty& p) { p.SetName(L"Height"); }, false},
        {"type name in other case",
         [](OcBaseProperty& p) { p.SetOcPrimitiveType(std::wstring(L"ocenumtype")); }, false},
        {"creatable", [](OcBaseProperty& p) { p.SetCreatable(false); }, false},
        {"no hint",
         [](OcBaseProperty& p) { p.SetStorageHint(static_cast<kvoc::XmlNode*>(nullptr)); }, false},
        {"root setting",
         [](OcBaseProperty& p) { p.GetRootPropertyOverride()->SetReadOnly(true, true); }, false},
    };
    for (const Change& c : changes) {
        // Starts each round from a new copy, which was shown above to be equivalent, so a
        // difference can come only from the one change applied.
        OcBaseProperty changed(property);
        c.apply(changed);
        EXPECT_EQ(changed.IsEquivalent(&property), c.equivalent) << c.name;
    }

    // Two properties without hints and without roots: roots made on demand.
    OcBaseProperty a, b;
    a.SetOcPrimitiveType(OcPrimitiveType::kOcText);
    b.SetOcPrimitiveType(OcPrimitiveType::kOcText);
    EXPECT_TRUE(a.IsEquivalent(&b));
    // The comparison has a lasting effect: it leaves a root override on a property that had none.
    EXPECT_NE(a.FindRootPropertyOverride(), nullptr);
    b.SetOcPrimitiveType(std::wstring(L"OcNumericI4"));
    EXPECT_FALSE(a.IsEquivalent(&b));
}

TEST(BaseProperty, VersionConversions) {
    // Both conversions run one after the other on the same property, so afterList is the state
    // after the two together. A plain colour becomes a true colour in the first step and stays so
    // in the second. A dynamic list becomes an enumeration only if it has one; otherwise it ends
    // with no type.
    struct Case {
        Types type;
        bool withEnumeration;
        Types afterColor;
        Types afterList;
    };
    const Case cases[] = {
        {OcPrimitiveType::kOcColor, false, OcPrimitiveType::kOcTrueColor,
         OcPrimitiveType::kOcTrueColor},
        {OcPrimitiveType::kOcTrueColor, false, OcPrimitiveType::kOcTrueColor,
         OcPrimitiveType::kOcTrueColor},
        {OcPrimitiveType::kOcNumericI4, false, OcPrimitiveType::kOcNumericI4,
         OcPrimitiveType::kOcNumericI4},
        {OcPrimitiveType::kOcDynamicList, true, OcPrimitiveType::kOcDynamicList,
         OcPrimitiveType::kOcEnumType},
        {OcPrimitiveType::kOcDynamicList, false, OcPrimitiveType::kOcDynamicList,
         OcPrimitiveType::kOcNoType},
    };
    for (const Case& c : cases) {
        OcBaseProperty property;
        if (c.withEnumeration) {
            const OcEnumType enumeration = TwoValues();
            property.SetPropertyEnumType(&enumeration);
        }
        property.SetOcPrimitiveType(c.type);
        property.ColorToTrueColor();
        EXPECT_EQ(property.GetOcPrimitiveType(), c.afterColor) << c.type;
        property.DynamicListToEnum();
        EXPECT_EQ(property.GetOcPrimitiveType(), c.afterList) << c.type;
    }
}

TEST(BaseProperty, DetachTakesThePropertyOutOfItsCategoryOnly) {
    OcCategory category;
    auto* listed = new OcBaseProperty;
    category.PropertyCollAdd(listed, true, nullptr);
    OcBaseProperty unlisted;
    // Sets only the link to the category without entering the property in its list, so Detach has
    // nothing to take out.
    unlisted.SetCategory(&category);
    unlisted.Detach(); // not listed: nothing
    EXPECT_EQ(category.PropertyCollGetSize(), 1);
    listed->Detach();
    EXPECT_EQ(category.PropertyCollGetSize(), 0);
    // Detach changes the category's list but keeps the property's link, so GetCategory() doesn't
    // tell whether the property is listed.
    EXPECT_EQ(listed->GetCategory(), &category);
    // Once detached, the property is no longer in the category's list, so the test deletes it
    // itself.
    delete listed;

    OcBasePropertyCollection collection;
    collection.Add(new OcBaseProperty);
    // Growing from 1 to 3 leaves slots 1 and 2 null, between the first property and the one added
    // next. Cleanup must pass over them and still empty the collection.
    collection.SetSize(3); // empty slots are skipped
    collection.Add(new OcBaseProperty);
    EXPECT_EQ(collection.GetProperty(1), nullptr);
    collection.Cleanup();
    EXPECT_EQ(collection.GetSize(), 0);
}

} // namespace
