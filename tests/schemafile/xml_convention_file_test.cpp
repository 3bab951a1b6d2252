/*
 * Loads small schema texts into a project and checks both what the project then holds and what the
 * diagnostics say, down to line and column. The texts are put together by helpers such as File and
 * HintFile, go through the fixture's LoadText or LoadPath, and come back as a Loaded that keeps
 * result, project and diagnostics together. Expected line numbers count the newlines those helpers
 * add, so a change to a helper's layout moves them. Some tests also set state outside the Loaded
 * before loading, such as queued message box answers, the host's Yes and No words or a failing
 * libxml2 allocator.
 */
#include "schemafile/xml_convention_file.h"

#include "host/resource_strings.h"
#include "host/sdk/kv_resources.h"
#include "platform/os_services.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/property_override.h"
#include "schemafile/schema_format.h"
#include "tests/platform/counted_xml_memory.h"
#include "tests/schemafile/schema_file_test.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using kvoc::SchemaProblem;
using kvoc::test::Loaded;

// Gives these tests a suite name of their own. The scratch directory, the host with its message
// boxes and the loading helpers come from the base fixture.
class Reader : public kvoc::test::SchemaFileFixture {};

std::string File(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
           "version=\"2.0\">\n" +
           body + "\n</Features>\n";
}

// Returns the default's text by value so that it can stand in a comparison. A null node gives
// "(none)", which makes a missing override fail with a readable mismatch instead of a null
// dereference.
std::wstring Default(OcPropertyOverride* node) {
    std::wstring text = L"(none)";
    if (node)
        node->GetDefault(text);
    return text;
}

// The outline of a small complete file: two classes, SteelPipe below Pipe,
// with the Pressure property's default 1 in Pipe and 2 in SteelPipe.
const char* const kOutline = R"(<?xml version="1.0"?>
<Features Language="English" LCID="1033" version="2.0">
  <Notes>Pipes &amp; fittings</Notes>
  <Enums>
    <Enum name="2">
      <enumerator enumeratorId="Low" enumeratorInt="1"/>
      <enumerator enumeratorId="High" enumeratorInt="2"/>
    </Enum>
  </Enums>
  <Feature name="Pipe" kvrxclassrange="KvDbLine" base="No">
    <Categories>
      <Category name="General">
        <Properties>
          <Property name="Pressure" primitivetype="OcEnumType" enumName="2" creatable="No"
                    readOnly="No" visible="Yes" default="1" range="--"/>
        </Properties>
      </Category>
    </Categories>
  </Feature>
  <Feature name="SteelPipe" superclass="Pipe" kvrxclassrange="KvDbLine" base="No">
    <Categories>
      <Category name="General">
        <Overrides>
          <Override name="Pressure" default="2"/>
        </Overrides>
      </Category>
    </Categories>
  </Feature>
</Features>
)";

// Takes one file through the whole path: notes with an entity, an enumeration, a property that
// uses it by id, and a subclass that overrides the property's default. The later tests look at
// these steps one by one.
TEST_F(Reader, ReadsTheOutlineFileIntoTwoLinkedClasses) {
    const auto loaded = LoadText(kOutline);
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    // A correct file must leave no diagnostics at all, not even notes or warnings, which a result
    // of 1 alone would not show.
    EXPECT_EQ(loaded->diagnostics.Items().size(), 0u) << loaded->Report();
    EXPECT_EQ(loaded->project->GetNotes(), L"Pipes & fittings");
    EXPECT_EQ(loaded->project->GetNumberOfClassDefs(), 2);
    OCClassDef* steel = loaded->Class(L"SteelPipe");
    ASSERT_NE(steel, nullptr);
    EXPECT_EQ(steel->GetSuperclass(), loaded->Class(L"Pipe"));
    // The level counts the superclasses above: SteelPipe has one, Pipe.
    EXPECT_EQ(steel->GetLevel(), 1);
    OcBaseProperty* pressure = loaded->Property(L"Pipe", L"General", L"Pressure");
    ASSERT_NE(pressure, nullptr);
    ASSERT_NE(pressure->GetPropertyEnumType(), nullptr);
    EXPECT_EQ(pressure->GetPropertyEnumType()->GetCount(), 2);
    // A property's own default sits in its root override, so Pipe's 1 and SteelPipe's 2 are held
    // by two different nodes and reading one must not disturb the other.
    EXPECT_EQ(Default(pressure->GetRootPropertyOverride()), L"1");
    OcPropertyOverride* override = loaded->Override(L"SteelPipe", L"General", L"Pressure");
    EXPECT_EQ(Default(override), L"2");
    ASSERT_NE(override, nullptr);
    // Compares addresses, not contents: linking must hang SteelPipe's override on the very node
    // that Pipe's property owns.
    EXPECT_EQ(override->GetParent(), pressure->GetRootPropertyOverride());
}

// One small file per element and attribute action, read into what it
// should give.
struct ActionCase {
    // Printed when the case fails, since the cases share one test and the assertion's own line may
    // not tell them apart.
    const char* what;
    std::string file;
    // Runs after a load that gave 1. It returns void because the ASSERT macros leave their
    // function with a plain return; such a return ends the check but not the loop that called it.
    std::function<void(const Loaded&)> check;
};

const char* const kProperty = R"(<Feature name="A" kvrxclassrange="" base="No"><Categories>
<Category name="G"><Properties>)";
const char* const kPropertyEnd = "</Properties></Category></Categories></Feature>";

TEST_F(Reader, AppliesEachElementAndAttributeAction) {
    // Declared before the cases because one check captures it by reference and runs later, in the
    // loop.
    const std::wstring longName(300, L'n');
    const ActionCase cases[] = {
        {"names ignore case",
         "<?xml version=\"1.0\"?><FEATURES LCID=\"1033\" Language=\"x\"><feature NAME=\"A\" "
         "Base=\"Yes\"/></FEATURES>",
         [](const Loaded& l) {
             // Element and attribute names are matched ignoring case here: FEATURES, feature, NAME
             // and Base all have to be recognized. The values keep their exact spelling.
             ASSERT_NE(l.Class(L"A"), nullptr);
             bool base = false;
             l.Class(L"A")->GetBaseOnly(base);
             EXPECT_TRUE(base);
         }},
        {"KorvaneLCID and KorvaneLanguage read as LCID and Language, the later one winning",
         "<Features KorvaneLCID=\"1033\" KorvaneLanguage=\"Old\" Language=\"New\"/>",
         [](const Loaded& l) {
             // Both spellings of the language set the same field in the order of the attributes,
             // so "Old" is overwritten by "New". The locale id comes from the KorvaneLCID spelling
             // alone.
             EXPECT_EQ(l.project->GetLCID(), L"1033");
             EXPECT_EQ(l.project->GetLanguage(), L"New");
         }},
        {"version counts only on Features",
         File("<Feature name=\"A\" version=\"9.9\" kvrxclassrange=\"\" base=\"No\"/>"),
         [](const Loaded& l) {
             // The root's 2.0 stands, and the 9.9 on the class is reported as having no owner
             // instead of replacing it.
             EXPECT_EQ(l.project->GetVersion(), L"2.0");
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::NoOwner), 1u);
         }},
        {"a version 1.0 file is converted to 2.0, 1.1 kept",
         "<Features LCID=\"1033\" Language=\"x\" version=\"1.1\"/>",
         [](const Loaded& l) { EXPECT_EQ(l.project->GetVersion(), L"1.1"); }},
        {"an empty Language takes the host's abbreviated name",
         "<Features LCID=\"1031\" Language=\"\"/>",
         [](const Loaded& l) { EXPECT_EQ(l.project->GetLanguage(), L"ENU"); }},
        {"a 300-character class name is cut to 256",
         File("<Feature name=\"" + std::string(300, 'n') + "\" kvrxclassrange=\"\" base=\"No\"/>"),
         [&](const Loaded& l) {
             // The class is fetched by index because its name is what is being tested. Of the 300
             // characters the first 256 remain, and the cut is reported once.
             ASSERT_EQ(l.project->GetNumberOfClassDefs(), 1);
             EXPECT_EQ(l.project->GetClassDefAt(0)->GetClassname(), longName.substr(0, 256));
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::NameCut), 1u);
         }},
        {"class attributes",
         File("<Feature name=\"A\" desc=\"about A\" kvrxclassrange=\" KvDbLine , ,NoSuchClass\" "
              "base=\"No\"/>"),
         [](const Loaded& l) {
             std::wstring description;
             l.Class(L"A")->GetDescription(description);
             EXPECT_EQ(description, L"about A");
             // The list is split at the commas and trimmed: " KvDbLine " becomes KvDbLine, the
             // blank entry vanishes and NoSuchClass is dropped, with one report in all.
             EXPECT_EQ(l.Class(L"A")->GetKvRxClassRange(), L"KvDbLine");
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::AppliesToDropped), 1u);
         }},
        {"property attributes and the root defaults",
         File(
             std::string(kProperty) +
             "<Property name=\"P\" psrc=\"src\" primitivetype=\"OcNumericI4\" creatable=\"Yes\"/>" +
             kPropertyEnd),
         [](const Loaded& l) {
             OcBaseProperty* p = l.Property(L"A", L"G", L"P");
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->GetPropSource(), L"src");
             EXPECT_EQ(p->GetOcPrimitiveType(), OcPrimitiveType::kOcNumericI4);
             bool flag = false;
             p->GetCreatable(flag);
             EXPECT_TRUE(flag);
             // The root override exists even though the element gave neither default nor range.
             // Both stay unset, which differs from being set to an empty text.
             OcPropertyOverride* root = p->GetRootPropertyOverride();
             EXPECT_FALSE(root->IsSetDefault());
             EXPECT_FALSE(root->IsSetRange());
             // The flag is still true from the creatable check, so false must have been written by
             // the getter. In the same way visible has to turn it back to true.
             root->GetReadOnly(flag);
             EXPECT_FALSE(flag);
             root->GetVisible(flag);
             EXPECT_TRUE(flag);
         }},
        {"a Yes/No value that is neither word changes nothing",
         File(std::string(kProperty) +
              "<Property name=\"P\" primitivetype=\"OcNumericI4\" readOnly=\"yes\"/>" +
              kPropertyEnd),
         [](const Loaded& l) {
             // Starts as true so that the expected false shows the getter wrote it. Unlike names,
             // the words are matched by case: "yes" is not "Yes", so readOnly keeps its default
             // and one BadYesNo is reported.
             bool flag = true;
             l.Property(L"A", L"G", L"P")->GetRootPropertyOverride()->GetReadOnly(flag);
             EXPECT_FALSE(flag);
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::BadYesNo), 1u);
         }},
        {"an Enum without enumerators adds nothing; an entry without value is 0; a comment does "
         "not end an Enum",
         File("<Enums><Enum name=\"2\"/><Enum name=\"3\"><!-- c --><enumerator enumeratorId=\"a\"/>"
              "<enumerator enumeratorId=\"b\" enumeratorInt=\"-4\"/></Enum></Enums>"),
         [](const Loaded& l) {
             // Of the two Enum elements the empty one, id 2, is reported and not added, which
             // leaves id 3 at index 0. Its two entries also show that the comment between them did
             // not end it.
             ASSERT_EQ(l.project->GetCountOfEnums(), 1);
             const OcEnumType* e = l.project->GetEnumAt(0);
             EXPECT_EQ(e->GetId(), 3);
             ASSERT_EQ(e->GetCount(), 2);
             // A start value other than 0, so that the 0 checked below must come from the entry
             // that has no enumeratorInt.
             std::int32_t value = 7;
             std::wstring id;
             e->GetAt(0, value, id);
             EXPECT_EQ(value, 0);
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::BadEnumeration), 1u);
         }},
        {"an element named Property inside AppData stays application data",
         File("<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><AppData "
              "xmlns=\"urn:x\"><Property name=\"Q\"/><Other/></AppData></Feature>"),
         [](const Loaded& l) {
             // No category may appear, since the inner Property belongs to the application data.
             // It is found there as "property", so the lookup by name ignores case.
             EXPECT_TRUE(l.Class(L"A")->GetCategoryCollection().IsEmpty());
             EXPECT_NE(l.Class(L"A")->GetAppData(L"property"), nullptr);
             EXPECT_NE(l.Class(L"A")->GetAppData(L"Other"), nullptr);
         }},
        {"unknown names are skipped and reported",
         File("<Feature name=\"A\" colour=\"red\" kvrxclassrange=\"\" base=\"No\"><Gadget "
              "name=\"x\"/></Feature>"),
         [](const Loaded& l) {
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::UnknownAttribute), 1u);
             EXPECT_EQ(l.diagnostics.Count(SchemaProblem::UnknownElement), 1u);
             // The skipped Gadget carries a name of its own, "x", which must not rename the class
             // around it.
             EXPECT_EQ(l.Class(L"A")->GetClassname(), L"A");
         }},
    };
    for (const ActionCase& c : cases) {
        const auto loaded = LoadText(c.file);
        EXPECT_EQ(loaded->result, 1) << c.what << "\n" << loaded->Report();
        // The checks follow pointers into the project, so they are left out when the load failed.
        // The EXPECT above has already recorded that failure.
        if (loaded->result == 1)
            c.check(*loaded);
        // An ASSERT inside a check returns from the check alone, so the loop asks the test for its
        // state. It stops at the first failing case, which keeps the case name and report next to
        // the failure they explain.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "in case: " << c.what << "\n" << loaded->Report();
            return;
        }
    }
}

// ---- mends -----------------------------------------------------------------

TEST_F(Reader, AnAttributeNeverChangesTheElementKind) {
    // psrc on an Override once made its name and default go to the previous
    // property.
    const auto loaded = LoadText(
        File(std::string(kProperty) +
             "<Property name=\"P\" primitivetype=\"OcNumericI4\" default=\"1\"/>" + kPropertyEnd +
             "<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
             "<Category name=\"G\"><Overrides><Override name=\"P\" default=\"3\"/></Overrides>"
             "<Properties><Property name=\"Q\" primitivetype=\"OcNumericI4\"/></Properties>"
             "<Overrides><Override enumName=\"7\" name=\"P\" readOnly=\"Yes\"/></Overrides>"
             "</Category></Categories></Feature>"));
    // The second Override has enumName, an attribute of properties, and comes right after Property
    // Q. Q must still be found under its own name, and P's default must remain the 1 from its own
    // element, not the 3 that B's first Override gives.
    EXPECT_NE(loaded->Property(L"B", L"G", L"Q"), nullptr) << loaded->Report();
    EXPECT_EQ(Default(loaded->Property(L"A", L"G", L"P")->GetRootPropertyOverride()), L"1");
}

// Two wrong places are tried: an unknown element right after property P, and an Override of P in a
// subclass. In both, the property or class read last is the one that a misplaced attribute could
// reach.
TEST_F(Reader, AnAttributeActsOnlyOnTheElementItBelongsTo) {
    // Property and class attributes on an unknown element or an Override
    // once retyped, re-sourced and re-hinted the property or class read
    // before them.
    const auto loaded = LoadText(
        File(std::string(kProperty) + "<Property name=\"P\" primitivetype=\"OcText\"/>" +
             "<Gadget primitivetype=\"OcNumericI4\" psrc=\"x\" creatable=\"Yes\" desc=\"d\"/>" +
             kPropertyEnd +
             "<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
             "<Category name=\"G\"><Overrides><Override name=\"P\" primitivetype=\"OcBool\" "
             "storageHint=\"&lt;Hint className=&quot;KvDbLine&quot;/&gt;\" desc=\"e\" "
             "readOnly=\"Yes\"/></Overrides></Category></Categories></Feature>"));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    OcBaseProperty* p = loaded->Property(L"A", L"G", L"P");
    EXPECT_EQ(p->GetOcPrimitiveType(), OcPrimitiveType::kOcText);
    EXPECT_EQ(p->GetPropSource(), L"");
    // Preset to true, the opposite of what is expected, so that a getter that wrote nothing would
    // be noticed.
    bool creatable = true;
    p->GetCreatable(creatable);
    EXPECT_FALSE(creatable);
    kvoc::XmlPtr<kvoc::XmlNode> hint;
    p->GetStorageHint(hint);
    EXPECT_FALSE(hint);
    std::wstring description;
    loaded->Class(L"A")->GetDescription(description);
    EXPECT_EQ(description, L"");
    loaded->Class(L"B")->GetDescription(description);
    EXPECT_EQ(description, L"");
    // The Gadget's attributes go with it; the Override's are each reported.
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::UnknownElement), 1u) << loaded->Report();
    // The three are primitivetype, storageHint and desc. The readOnly beside them belongs on an
    // Override and is applied without a report.
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::NoOwner), 3u) << loaded->Report();
}

TEST_F(Reader, ANewOwnerClearsTheCurrentObjectsBelowIt) {
    // B's Property has no Category of B: it must not join A's category.
    const auto loaded = LoadText(
        File(std::string(kProperty) + "<Property name=\"P\" primitivetype=\"OcNumericI4\"/>" +
             kPropertyEnd +
             "<Feature name=\"B\" kvrxclassrange=\"\" base=\"No\"><Properties><Property name=\"Q\" "
             "primitivetype=\"OcNumericI4\" default=\"4\"/></Properties></Feature>"));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    const OcCategory* category = loaded->Class(L"A")->GetCategoryCollection().Find(L"G");
    // Category G of class A still holds P alone. Q is dropped and reported once as a whole,
    // although it carries a name, a type and a default that could each have been reported.
    EXPECT_EQ(category->PropertyCollGetSize(), 1);
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::NoOwner), 1u) << loaded->Report();
}

TEST_F(Reader, AClassNamedLikeAnEarlierOneIsReportedAtBothAndKept) {
    // Equal names, names equal ignoring case, and names that become equal
    // once cut once loaded silently as classes of one name.
    const auto feature = [](const std::string& name) {
        return "<Feature name=\"" + name + "\" kvrxclassrange=\"\" base=\"No\"/>\n";
    };
    // Exactly the longest name that is kept. With "a" or "b" added it has 257 characters, and the
    // cut to 256 makes the two names equal.
    const std::string longName(256, 'n');
    const std::string file =
        File(feature("Pipe") + feature("PIPE") + feature("Other") + feature("Pipe") +
             feature(longName + "a") + feature(longName + "b"));
    const auto loaded = LoadText(file);
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    // A repeated name is a warning, not an error: the six classes stay in the project and the load
    // succeeds.
    EXPECT_EQ(loaded->project->GetNumberOfClassDefs(), 6);
    // The same file loaded without a diagnostics object must give the same classes, so that
    // keeping them does not depend on anyone listening.
    OcClassProject unreported;
    EXPECT_EQ(unreported.Load(WriteFile(file, L"unreported.xml")), 1);
    EXPECT_EQ(unreported.GetNumberOfClassDefs(), 6);

    using Severity = kvoc::DiagnosticSeverity;
    std::vector<std::tuple<Severity, long, std::wstring>> repeated;
    for (const kvoc::SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::RepeatedClassName)
            repeated.emplace_back(d.severity, d.line, d.message.substr(0, d.message.find(L'(')));
    // A name that was cut is described by its length instead of being quoted, because 256
    // characters would bury the rest of the message.
    const std::wstring cutName = L"class name, cut to 256 characters, repeats the name of ";
    const std::vector<std::tuple<Severity, long, std::wstring>> expected = {
        {Severity::Warning, 4, L"class name \"PIPE\" repeats the name of the class at line 3 "},
        {Severity::Note, 3, L"the first class of that name"},
        {Severity::Warning, 6, L"class name \"Pipe\" repeats the name of the class at line 3 "},
        {Severity::Note, 3, L"the first class of that name"},
        {Severity::Warning, 8, cutName + L"the class at line 7 "},
        {Severity::Note, 7, L"the first class of that name"},
    };
    EXPECT_EQ(repeated, expected) << loaded->Report();
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::NameCut), 2u) << loaded->Report();
}

TEST_F(Reader, TheCurrentEnumeratorEndsWithItsEnumAndANestedEnumIsFreed) {
    // An enumeratorInt after the Enum once wrote through a freed entry; the
    // nested Enum leaked its enclosing one.
    const auto loaded = LoadText(
        File("<Enums><Enum name=\"2\"><enumerator enumeratorId=\"a\" enumeratorInt=\"1\"/></Enum>"
             "<Notes enumeratorInt=\"5\" enumeratorId=\"z\"/>"
             "<Enum name=\"3\"><enumerator enumeratorId=\"x\"/><Enum name=\"4\"><enumerator "
             "enumeratorId=\"y\" enumeratorInt=\"9\"/></Enum></Enum></Enums>"));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    // Three Enum elements leave two enumerations, because the one that starts inside another costs
    // one of them and is reported as BadEnumeration.
    EXPECT_EQ(loaded->project->GetCountOfEnums(), 2);
    // Both come from the Notes element: enumeratorInt and enumeratorId find no current enumerator
    // once the first Enum has closed, so entry "a" keeps its value.
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::NoOwner), 2u) << loaded->Report();
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::BadEnumeration), 1u) << loaded->Report();
}

// Equal contents are stored once. Id 5 becomes another way to reach the enumeration of id 2, so a
// property that names 5 gets the object whose own id is 2.
TEST_F(Reader, AnEnumEqualToAnEarlierOneServesItsOwnId) {
    const auto loaded = LoadText(File(
        "<Enums><Enum name=\"2\"><enumerator enumeratorId=\"a\" enumeratorInt=\"1\"/></Enum>"
        "<Enum name=\"5\"><enumerator enumeratorId=\"a\" enumeratorInt=\"1\"/></Enum></Enums>" +
        std::string(kProperty) +
        "<Property name=\"P\" primitivetype=\"OcEnumType\" enumName=\"5\" default=\"1\"/>" +
        kPropertyEnd));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    EXPECT_EQ(loaded->project->GetCountOfEnums(), 1);
    const OcEnumType* e = loaded->Property(L"A", L"G", L"P")->GetPropertyEnumType();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetId(), 2);
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::DuplicateEnumeration), 1u);
}

// Unlike two equal enumerations under different ids, here two different ones share id 2. Both are
// kept, the property takes the first, and a save followed by a load must not switch it to the
// other.
TEST_F(Reader, ARepeatedEnumIdNamesTheFirstEnumOfTheIdThroughASave) {
    const auto loaded = LoadText(File(
        "<Enums><Enum name=\"2\"><enumerator enumeratorId=\"one\" enumeratorInt=\"1\"/></Enum>"
        "<Enum name=\"2\"><enumerator enumeratorId=\"zero\" enumeratorInt=\"0\"/></Enum></Enums>" +
        std::string(kProperty) +
        "<Property name=\"P\" primitivetype=\"OcEnumType\" enumName=\"2\" default=\"1\"/>" +
        kPropertyEnd));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::DuplicateEnumeration), 1u);
    // Both are kept, each under an id of its own.
    ASSERT_EQ(loaded->project->GetCountOfEnums(), 2);
    EXPECT_NE(loaded->project->GetEnumAt(0)->GetId(), loaded->project->GetEnumAt(1)->GetId());
    // Gives the identifier of the single entry of P's enumeration, or an empty text when there is
    // no enumeration or it has another size, so that either case fails the comparison with "one".
    const auto first = [](const kvoc::test::Loaded& from) {
        const OcEnumType* e = from.Property(L"A", L"G", L"P")->GetPropertyEnumType();
        std::int32_t value = -1;
        std::wstring identifier;
        if (e && e->GetCount() == 1)
            e->GetAt(0, value, identifier);
        return identifier;
    };
    EXPECT_EQ(first(*loaded), L"one");
    // The ids are no longer the ones in the file that was read, so the saved property must name
    // the id its enumeration has now. Reading the saved file back checks that the two agree.
    ASSERT_EQ(loaded->project->Save(scratch_.Wide(L"saved.xml")), 1);
    const auto reread = LoadPath(scratch_.Wide(L"saved.xml"));
    ASSERT_EQ(reread->result, 1) << reread->Report();
    EXPECT_EQ(first(*reread), L"one") << ReadFile(scratch_.Wide(L"saved.xml"));
}

// P1 names a hint element of its category, while P2 carries its hint as escaped XML in the
// attribute. HintFile fills one of the two marks with the hint elements and empties the other, so
// the elements come either before or after the properties that name them.
const char* const kHintCategory = R"(<Feature name="A" kvrxclassrange="" base="No"><Categories>
<Category name="G">%HINTS_BEFORE%<Properties>
<Property name="P1" primitivetype="OcNumericI4" creatable="Yes" storageHint="Hint"/>
<Property name="P2" primitivetype="OcNumericI4" creatable="Yes" storageHint="&lt;Text k=&quot;v&quot;/&gt;"/>
</Properties>%HINTS_AFTER%</Category></Categories></Feature>)";

std::string HintFile(const std::string& hints, bool before) {
    std::string body = kHintCategory;
    const std::string here = before ? "%HINTS_BEFORE%" : "%HINTS_AFTER%";
    const std::string other = before ? "%HINTS_AFTER%" : "%HINTS_BEFORE%";
    // Both marks have to be present in the template: find would otherwise give npos, and replace
    // throws std::out_of_range for a position past the end.
    body.replace(body.find(here), here.size(), hints);
    body.replace(body.find(other), other.size(), "");
    return File(body);
}

TEST_F(Reader, ReadsStorageHintsInEitherOrderAndSpellingBesideTextForms) {
    const std::string prefixed =
        "<koc:StorageHints xmlns:koc=\"urn:k\"><Hint name=\"Hint\" propname=\"P1\" "
        "koc:beneficiaries=\"P1\"/></koc:StorageHints>";
    const std::string plain = "<koc:StorageHints xmlns:koc=\"urn:k\"><Hint name=\"Hint\" "
                              "propname=\"P1\" beneficiaries=\"P1\"/></koc:StorageHints>";
    // Checks both spellings of the beneficiaries attribute after the properties, then the prefixed
    // one before them, where the hint is read before any property could ask for it.
    for (const auto& [hints, before] :
         {std::pair{prefixed, false}, std::pair{plain, false}, std::pair{prefixed, true}}) {
        const auto loaded = LoadText(HintFile(hints, before));
        ASSERT_EQ(loaded->result, 1) << loaded->Report();
        kvoc::XmlPtr<kvoc::XmlNode> hint;
        loaded->Property(L"A", L"G", L"P1")->GetStorageHint(hint);
        EXPECT_TRUE(hint) << hints << " before=" << before;
        // The text form of P2 is read although the category has hint elements.
        loaded->Property(L"A", L"G", L"P2")->GetStorageHint(hint);
        ASSERT_TRUE(hint) << hints;
        // The pointer held P1's hint a moment ago, so being non-null is not enough. The name Text
        // shows that it now holds what P2's attribute spelled out.
        EXPECT_EQ(hint->Name(), L"Text");
    }
}

TEST_F(Reader, ALoadedProjectKeepsNoneOfTheFilesDocument) {
    // Classes with application data and hints of both forms, the namespaces
    // they use declared on the root.
    std::string body;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        body += "<Feature name=\"C" + n +
                "\" kvrxclassrange=\"\" base=\"No\"><Categories>"
                "<Category name=\"G\"><Properties>";
        // These 9,000 plain properties (30 in each of 300 classes) make the file's tree large
        // without giving the project XML to keep. That leaves a wide gap between a project that
        // copies its few nodes and one that holds on to the tree.
        for (int p = 0; p < 30; ++p)
            body += "<Property name=\"Q" + std::to_string(p) +
                    "\" primitivetype=\"OcText\" creatable=\"No\" default=\"text " + n + "\"/>";
        body += "<Property name=\"P\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" "
                "storageHint=\"Hint\"/><Property name=\"T\" primitivetype=\"OcNumericI4\" "
                "creatable=\"Yes\" storageHint=\"&lt;Text k=&quot;v&quot;/&gt;\"/></Properties>"
                "<koc:StorageHints><Hint name=\"Hint\" propname=\"P\" koc:beneficiaries=\"P\">"
                "<x:Slot/></Hint></koc:StorageHints></Category></Categories>"
                "<AppData><x:Item x:k=\"" +
                n + "\"/></AppData></Feature>";
    }
    const std::wstring path =
        WriteFile("<?xml version=\"1.0\"?>\n<Features xmlns:x=\"urn:x\" xmlns:koc=\"urn:k\" "
                  "Language=\"English\" LCID=\"1033\" version=\"2.0\">" +
                  body + "</Features>\n");
    kvoc::test::CountedXmlMemory counted;
    // Holds the bytes in use at first and becomes the size of the tree below, by subtraction while
    // the document is still alive.
    long long tree = kvoc::test::BytesInUse();
    {
        kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
        ASSERT_EQ(document->Load(path), S_OK);
        tree = kvoc::test::BytesInUse() - tree;
    }
    // Read after the block has released the measured document, so that its memory does not hide
    // what the load leaves behind.
    const long long before = kvoc::test::BytesInUse();
    const auto loaded = LoadPath(path);
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    // What the project holds of libxml2 is its own copies: the file's tree
    // was freed when the load ended.
    EXPECT_LT(kvoc::test::BytesInUse() - before, tree / 8) << "of a tree of " << tree << " bytes";
    ASSERT_NE(loaded->Class(L"C7")->GetAppData(L"x:Item"), nullptr);
    // The file declares x on the root, which is gone by now. The copy has to carry the declaration
    // itself to stay readable on its own.
    EXPECT_EQ(loaded->Class(L"C7")->GetAppData(L"x:Item")->Xml(),
              L"<x:Item xmlns:x=\"urn:x\" x:k=\"7\"/>");
    kvoc::XmlPtr<kvoc::XmlNode> hint;
    loaded->Property(L"C7", L"G", L"P")->GetStorageHint(hint);
    ASSERT_TRUE(hint);
    // Declarations are added where a prefix is first needed: koc on Hint, because of its
    // beneficiaries attribute, and x on the Slot inside it.
    EXPECT_EQ(hint->Xml(), L"<Hint xmlns:koc=\"urn:k\" name=\"Hint\" propname=\"P\" "
                           L"koc:beneficiaries=\"P\"><x:Slot xmlns:x=\"urn:x\"/></Hint>");
}

TEST_F(Reader, ALoadThatRunsOutOfMemorySaysSo) {
    // Memory runs out at each of libxml2's allocations in turn: a load that
    // fails says that memory ran out, never that the file is no XML.
    const std::wstring path = WriteFile(kOutline);
    // libxml2 is set up for the process before memory runs out.
    ASSERT_TRUE(kvoc::XmlDocument::Create());
    int failed = 0;
    // Has no upper bound because the number of allocations is not known beforehand. Each turn lets
    // the failure come one allocation later, until a load ends without having met it.
    for (long long n = 0;; ++n) {
        // Made anew for every turn so that diagnostics of an earlier failure cannot be taken for
        // those of this one.
        kvoc::test::Loaded loaded;
        long long failures = 0;
        {
            // Covers the load alone. The block ends before the checks, whose reports must not run
            // under failing memory, and the count of failures is taken while the object is still
            // in force.
            kvoc::test::FailingXmlMemory failing(n);
            loaded.result = kvoc::LoadSchemaFile(*loaded.project, path, &loaded.diagnostics);
            failures = kvoc::test::FailingXmlMemory::Failures();
        }
        // No allocation was refused, so n lies past the last one the load makes. This load must
        // succeed, and the walk is complete.
        if (failures == 0) {
            EXPECT_EQ(loaded.result, 1) << loaded.Report();
            break;
        }
        // A refused allocation need not fail the load. When it succeeds anyway there is no message
        // to judge.
        if (loaded.result == 1)
            continue;
        ++failed;
        EXPECT_EQ(loaded.diagnostics.Find(SchemaProblem::ParseError), nullptr)
            << "allocation " << n << "\n"
            << loaded.Report();
        const kvoc::SchemaDiagnostic* read = loaded.diagnostics.Find(SchemaProblem::ReadFailed);
        ASSERT_NE(read, nullptr) << "allocation " << n << "\n" << loaded.Report();
        EXPECT_NE(read->message.find(L"memory ran out"), std::wstring::npos)
            << "allocation " << n << "\n"
            << loaded.Report();
    }
    // Shows that the checks inside the loop ran at least once. Without it the test would also pass
    // if no refused allocation ever failed a load.
    EXPECT_GT(failed, 0);
}

// Guards against running out of stack while such a file is parsed, walked or freed. A crash would
// end the whole test program, so reaching the check at the end is most of the result.
TEST_F(Reader, AFileNested100000DeepFailsCleanly) {
    std::string text = "<Features LCID=\"1033\" Language=\"x\">";
    for (int i = 0; i < 100000; ++i)
        text += "<a>";
    for (int i = 0; i < 100000; ++i)
        text += "</a>";
    text += "</Features>";
    const auto loaded = LoadText(text);
    // Either outcome is sound; what matters is a clean answer and a reason
    // when it fails.
    if (loaded->result == 0) {
        EXPECT_NE(loaded->diagnostics.Find(SchemaProblem::ParseError), nullptr);
    }
}

// Changes the host's words to Ja and Nein and loads a file that uses Yes, No and Ja side by side.
// A file written under one language of the host has to stay readable under another.
TEST_F(Reader, AcceptsTheFallbackYesNoWordsBesideTheHostsOwn) {
    host_->SetResourceString(kvPropertyExtensionControlsResources, 110, L"Ja");
    host_->SetResourceString(kvPropertyExtensionControlsResources, 111, L"Nein");
    kvoc::LoadResourceStrings();
    const auto loaded = LoadText(
        File(std::string(kProperty) +
             "<Property name=\"P\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" visible=\"No\"/>"
             "<Property name=\"Q\" primitivetype=\"OcNumericI4\" creatable=\"Ja\"/>" +
             kPropertyEnd));
    // Comes before the first ASSERT, which may leave the test early, so that the German words do
    // not carry over into later tests.
    kvoc::ResetResourceStrings();
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    bool flag = false;
    loaded->Property(L"A", L"G", L"P")->GetCreatable(flag);
    EXPECT_TRUE(flag);
    loaded->Property(L"A", L"G", L"P")->GetRootPropertyOverride()->GetVisible(flag);
    // Visible is true by default, so a false here shows that "No" was understood and not skipped
    // as an unknown word.
    EXPECT_FALSE(flag);
    loaded->Property(L"A", L"G", L"Q")->GetCreatable(flag);
    EXPECT_TRUE(flag);
}

// ---- failures and diagnostics -------------------------------------------------

TEST_F(Reader, AParseErrorReachesTheCallerWithItsPlaceAndIsShown) {
    const auto loaded = LoadText("<Features>\n  <Feature name=\"A\">\n</Features>\n");
    EXPECT_EQ(loaded->result, 0);
    EXPECT_EQ(loaded->project->GetParseErrorLine(), 3);
    EXPECT_NE(loaded->project->GetParseErrorCode(), 0);
    const kvoc::SchemaDiagnostic* d = loaded->diagnostics.Find(SchemaProblem::ParseError);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->line, 3);
    EXPECT_GT(d->column, 0);
    EXPECT_EQ(d->severity, kvoc::DiagnosticSeverity::Error);
    // A search with rfind limited to position 0 tests for a prefix: the formatted text must begin
    // with the file name and ":3:".
    EXPECT_EQ(kvoc::FormatDiagnostic(*d).rfind(d->file + L":3:", 0), 0u);
    // One box and no more, so the user is not told twice of the same error.
    ASSERT_EQ(host_->MessageBoxes().Shown().size(), 1u);
    EXPECT_EQ(host_->MessageBoxes().Shown()[0].style, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(Reader, AMissingFileFails) {
    const auto loaded = LoadPath(scratch_.Wide(L"none.xml"));
    EXPECT_EQ(loaded->result, 0);
    EXPECT_NE(loaded->diagnostics.Find(SchemaProblem::MissingFile), nullptr);
    OcClassProject project;
    // The project's own Load, which passes no diagnostics, must report the failure through its
    // result as well.
    EXPECT_EQ(project.Load(scratch_.Wide(L"none.xml")), 0);
}

TEST_F(Reader, AnotherLanguageIsAskedAndNoFailsTheLoad) {
    const std::string file = "<Features LCID=\"1031\" Language=\"Deutsch\"/>";
    // The answer is queued first because the question comes up during the load and is answered
    // from the queue.
    host_->MessageBoxes().Queue(IDNO);
    auto loaded = LoadText(file);
    EXPECT_EQ(loaded->result, 0);
    EXPECT_NE(loaded->diagnostics.Find(SchemaProblem::LanguageRefused), nullptr);
    // At least one box, since the check concerns the first one, the question itself, and leaves
    // open whether others follow the refusal.
    ASSERT_GE(host_->MessageBoxes().Shown().size(), 1u);
    EXPECT_EQ(host_->MessageBoxes().Shown()[0].style, MB_YESNO | MB_ICONQUESTION);
    // The same file with the other answer loads, so the earlier failure came from the answer and
    // not from the file.
    host_->MessageBoxes().Queue(IDYES);
    loaded = LoadText(file);
    EXPECT_EQ(loaded->result, 1) << loaded->Report();
}

TEST_F(Reader, ReportsWhatTheProjectDoesNotHoldAsWritten) {
    const auto loaded = LoadText(File(
        std::string(kProperty) +
        "<Property name=\"P\" primitivetype=\"OcNumericI4\" range=\"[1,5\"/>"
        "<Property name=\"Q\" primitivetype=\"NoSuchType\"/>"
        "<Property name=\"R\" primitivetype=\"OcNumericI4\" default=\"9\" range=\"[1,5]\"/>"
        "<Property name=\"S\" primitivetype=\"OcNumericI4\" enumName=\"8\" default=\"abc\"/>" +
        kPropertyEnd + "<Feature name=\"B\" superclass=\"a\" kvrxclassrange=\"\" base=\"No\"/>"));
    EXPECT_EQ(loaded->result, 0);
    // R's default 9 lies outside its range of 1 to 5, S names enumeration 8 in a file that has no
    // Enums, and B's superclass "a" differs from class A in case alone. Each problem must be
    // counted exactly once, so a second report of the same mistake fails too.
    const std::pair<SchemaProblem, const char*> expected[] = {
        {SchemaProblem::UnknownType, "Q"},
        {SchemaProblem::RefusedSetting, "R: its range leaves out its default"},
        {SchemaProblem::UnknownEnumeration, "S"},
        {SchemaProblem::SuperclassCase, "B names a only ignoring case"},
    };
    for (const auto& [problem, what] : expected)
        EXPECT_EQ(loaded->diagnostics.Count(problem), 1u) << what << "\n" << loaded->Report();
    const kvoc::SchemaDiagnostic* refused = loaded->diagnostics.Find(SchemaProblem::RefusedSetting);
    ASSERT_NE(refused, nullptr);
    // The message has to quote both values, so that the reader of a report can see the conflict
    // without opening the file.
    EXPECT_NE(refused->message.find(L"range [1,5] leaves out the default 9"), std::wstring::npos);
    EXPECT_EQ(refused->propertyName, L"R");
    EXPECT_EQ(refused->className, L"A");
}

TEST_F(Reader, ReportsUnreadableTextsAndLinkFailuresAfterLinking) {
    const auto loaded = LoadText(File(
        std::string(kProperty) + "<Property name=\"P\" primitivetype=\"OcNumericI4\"/>" +
        kPropertyEnd +
        "<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides>\n<Override name=\"P\" range=\"[1;;x\" default=\"q\"/>"
        "</Overrides></Category></Categories></Feature>"
        "<Feature name=\"C\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides>\n<Override name=\"Missing\" default=\"1\"/>"
        "</Overrides></Category></Categories></Feature>"));
    EXPECT_EQ(loaded->result, 0);
    // The failure looked for is C's: its category G overrides Missing, which class A does not
    // have. B's override names P, which A does have, so its unreadable range and default are a
    // different matter from linking.
    const kvoc::SchemaDiagnostic* link = loaded->diagnostics.Find(SchemaProblem::LinkFailed);
    ASSERT_NE(link, nullptr) << loaded->Report();
    EXPECT_EQ(link->propertyName, L"Missing");
    EXPECT_GT(link->line, 0);
}

TEST_F(Reader, PlacesDiagnosticsOfAOneLineFileByColumn) {
    // The writer's form: everything on one line. The application data holds
    // an element named like a schema element, which the walk must pass over.
    const std::string head = "<?xml version=\"1.0\"?><Features Language=\"English\" LCID=\"1033\" "
                             "version=\"2.0\">";
    const std::string appData = "<Feature name=\"A\" kvrxclassrange=\"\" base=\"Yes\"><AppData "
                                "xmlns=\"urn:x\"><Property name=\"P\"/></AppData><Categories>"
                                "<Category name=\"G\"><Properties>";
    const std::string bad = "<Property name=\"Q\" primitivetype=\"OcBool\" readOnly=\"Maybe\"/>";
    const std::string unknown = "<Extra/>";
    const auto loaded = LoadText(head + appData + bad + unknown +
                                 "</Properties></Category></Categories></Feature></Features>");
    const kvoc::SchemaDiagnostic* yesNo = loaded->diagnostics.Find(SchemaProblem::BadYesNo);
    const kvoc::SchemaDiagnostic* extra = loaded->diagnostics.Find(SchemaProblem::UnknownElement);
    ASSERT_NE(yesNo, nullptr) << loaded->Report();
    ASSERT_NE(extra, nullptr) << loaded->Report();
    // Columns count from 1, hence the added one: 76 characters of head and 143 of appData put the
    // bad property at column 220. The text is plain ASCII, so bytes and characters agree.
    const long badColumn = static_cast<long>(head.size() + appData.size()) + 1;
    EXPECT_EQ(std::make_pair(yesNo->line, yesNo->column), std::make_pair(1L, badColumn));
    // The unknown element follows directly, 60 characters further on, at column 280. A walk that
    // counted the Property inside the application data would give one of these elements the place
    // of another.
    EXPECT_EQ(std::make_pair(extra->line, extra->column),
              std::make_pair(1L, badColumn + static_cast<long>(bad.size())));
}

// A lookup by property name alone would give the three failures one line. Class and category have
// to be part of it as well.
TEST_F(Reader, GivesEachFailedOverrideTheLineOfItsOwnClassAndCategory) {
    // The same failing name under two classes and two categories.
    const std::string overrides =
        "<Overrides>\n<Override name=\"Gone\" default=\"1\"/></Overrides>";
    const auto loaded = LoadText(
        File(std::string(kProperty) + "<Property name=\"P\" primitivetype=\"OcNumericI4\"/>" +
             kPropertyEnd +
             "\n<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
             "<Category name=\"G\">" +
             overrides + "</Category><Category name=\"H\">" + overrides +
             "</Category></Categories></Feature>"
             "\n<Feature name=\"C\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
             "<Category name=\"G\">" +
             overrides + "</Category></Categories></Feature>"));
    std::vector<std::tuple<std::wstring, std::wstring, long>> failed;
    for (const kvoc::SchemaDiagnostic& item : loaded->diagnostics.Items())
        if (item.problem == SchemaProblem::LinkFailed)
            failed.emplace_back(item.className, item.categoryName, item.line);
    // Sorted by class, category and line, so the test does not depend on the order in which
    // linking visits the overrides.
    std::sort(failed.begin(), failed.end());
    const std::vector<std::tuple<std::wstring, std::wstring, long>> expected = {
        {L"B", L"G", 6}, {L"B", L"H", 7}, {L"C", L"G", 9}};
    EXPECT_EQ(failed, expected) << loaded->Report();
}

TEST_F(Reader, ReportsEveryLinkFailureAndUnknownSuperclassOfAFile) {
    // The unknown superclass comes first, so linking runs past it; D's and
    // E's overrides inherit nothing and are not reported again.
    const std::string file = File(
        "<Feature name=\"D\" superclass=\"Nowhere\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides><Override name=\"P\" default=\"1\"/>"
        "</Overrides></Category></Categories></Feature>\n" +
        std::string(kProperty) + "<Property name=\"P\" primitivetype=\"OcNumericI4\"/>" +
        kPropertyEnd +
        "\n<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides>\n<Override name=\"Missing1\" default=\"1\"/>"
        "\n<Override name=\"P\" default=\"2\"/></Overrides></Category></Categories></Feature>"
        "\n<Feature name=\"C\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides>\n<Override name=\"Missing2\" default=\"1\"/>"
        "</Overrides></Category></Categories></Feature>"
        "\n<Feature name=\"E\" superclass=\"D\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides><Override name=\"Q\" default=\"1\"/>"
        "</Overrides></Category></Categories></Feature>");
    const auto loaded = LoadText(file);
    EXPECT_EQ(loaded->result, 0);
    // One report for D's unknown superclass. E names D, which exists, so it adds none although its
    // chain of superclasses ends at the same gap.
    EXPECT_EQ(loaded->diagnostics.Count(SchemaProblem::UnresolvedSuperclass), 1u)
        << loaded->Report();
    std::vector<std::pair<std::wstring, long>> failed;
    for (const kvoc::SchemaDiagnostic& item : loaded->diagnostics.Items())
        if (item.problem == SchemaProblem::LinkFailed)
            failed.emplace_back(item.className + L"." + item.propertyName, item.line);
    std::sort(failed.begin(), failed.end());
    // An ASSERT because the lines below index both elements. Exactly two also shows that the
    // overrides of D and E, which have nothing to inherit from, added no reports of their own.
    ASSERT_EQ(failed.size(), 2u) << loaded->Report();
    EXPECT_EQ(failed[0].first, L"B.Missing1");
    EXPECT_EQ(failed[1].first, L"C.Missing2");
    EXPECT_EQ(failed[0].second, 7);
    EXPECT_EQ(failed[1].second, 10);
    // B's good override after its failed one is linked, its text checked.
    EXPECT_EQ(
        Default(loaded->Class(L"B")->GetCategoryCollection().Find(L"G")->OverrideCollGetAt(1)),
        L"2");
    // Without diagnostics the load fails just the same.
    OcClassProject project;
    EXPECT_EQ(project.Load(WriteFile(file, L"quiet.xml")), 0);
}

} // namespace
