/*
 * Tests the schema writer, mostly by closing a loop: a project built by hand, at random or from
 * file text is saved, loaded into a new project and saved again, and then the projects and the
 * files are compared. Other tests check what a save leaves out and reports, what becomes of the
 * old file when a save fails, and how the reader takes hostile input. A project built in code is
 * linked before it goes through the loop, because linking can change it. gtest makes a new fixture
 * for each test, so no test relies on another's files or message boxes.
 */
#include "schemafile/xml_convention_file.h"

#include "exports/schema_file_exports.h"
#include "records/app_data.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/property_override.h"
#include "schemafile/schema_format.h"
#include "tests/file_size_limit.h"
#include "tests/schema/random_project.h"
#include "tests/schemafile/schema_file_test.h"
#include "tests/schemafile/written_form.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <limits>
#include <random>
#include <string>
#include <utility>

namespace {

using kvoc::SchemaProblem;
using kvoc::test::FileSizeLimit;
using kvoc::testing::ProjectBuilder;

// RoundTrip uses EXPECT and not ASSERT because it returns a value, and gtest's ASSERT macros need
// a function returning void. A failed save or load is therefore recorded and the loop still runs
// to its end.
class Writer : public kvoc::test::SchemaFileFixture {
protected:
    // Saves, loads the file into a new project, and saves that one again.
    std::unique_ptr<kvoc::test::Loaded> RoundTrip(OcClassProject& project, std::string* first,
                                                  std::string* second) {
        // The names are fixed, so a second RoundTrip in one test overwrites the files of the
        // first. A test that needs further files beside these two picks other names, such as
        // c.xml.
        const std::wstring a = scratch_.Wide(L"a.xml");
        const std::wstring b = scratch_.Wide(L"b.xml");
        EXPECT_EQ(project.Save(a), 1);
        // LoadPath fills a project of its own, so whatever reaches b.xml has come through a.xml
        // and not from the project in memory.
        auto loaded = LoadPath(a);
        EXPECT_EQ(loaded->result, 1) << loaded->Report() << ReadFile(a);
        EXPECT_EQ(loaded->project->Save(b), 1);
        *first = ReadFile(a);
        *second = ReadFile(b);
        return loaded;
    }
};

TEST_F(Writer, ANewProjectIsTheDeclarationAndTheRootAlone) {
    // Here 0 means success and another number is the error, while Save answers 1 for success and 0
    // for failure.
    ASSERT_EQ(kvocCreateEmptySchemaFilename(scratch_.Wide(L"empty.xml")), 0);
    // Compared byte for byte, so the order of the attributes, the self-closed root and the final
    // newline are all held fixed.
    EXPECT_EQ(ReadFile(scratch_.Wide(L"empty.xml")),
              "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
              "version=\"2.0\"/>\n");
    // A folder that does not exist: 53, the project freed (LeakSanitizer).
    EXPECT_EQ(kvocCreateEmptySchemaFilename(scratch_.Wide(L"no/such/folder/x.xml")), 53);
}

TEST_F(Writer, RandomProjectsRoundTripToEquivalentProjectsAndTheSameBytes) {
    // A fixed seed gives the same projects on each run of the test. The generator is shared by the
    // eight rounds, so a round's project depends on what the rounds before it drew: to repeat
    // round 5, rounds 0 to 4 must be generated first.
    std::mt19937 random(20261225);
    for (int run = 0; run < 8; ++run) {
        auto project = kvoc::testing::MakeRandomProject(random, {60, 4, 30});
        // Linking can rewrite an override's default, as the enumeration test further down shows,
        // so it has to come before both the save and the comparison.
        ASSERT_TRUE(ProjectBuilder(*project).Link());
        // An override that sets nothing, and a category left with neither
        // properties nor overrides, is not written (and so not read back):
        // the project is compared without them.
        kvoc::test::DropUnwritten(*project);
        // The three markup characters make the writer escape the text and the reader undo it.
        // Round 0 has the notes "run 0 <&>", and they must come back exactly so.
        project->SetNotes(L"run " + std::to_wstring(run) + L" <&>");
        std::string first;
        std::string second;
        const auto loaded = RoundTrip(*project, &first, &second);
        // An empty text stands for no difference. Comparing the text, not a bool, makes gtest
        // print what differs.
        EXPECT_EQ(kvoc::test::ProjectDifference(*project, *loaded->project), "") << "run " << run;
        // Written as a bool on purpose in effect: EXPECT_EQ would print both whole files when they
        // differ.
        EXPECT_TRUE(first == second) << "run " << run;
        // A file the writer made itself must load without a single diagnostic, not just with
        // result 1.
        EXPECT_EQ(loaded->diagnostics.Items().size(), 0u) << loaded->Report();
    }
}

TEST_F(Writer, RandomProjectsWrittenWithWhatTheWriterLeavesOutReadBackWithoutIt) {
    // Saved as they are: overrides that set nothing are not written, so a
    // category of such overrides alone is written as a Category with an
    // empty Overrides element and reads back as a category with neither
    // properties nor overrides, which the next save leaves out. Apart from
    // that the file reads back as the project without what is left out.
    std::mt19937 random(4242);
    // Counts how often the special case came up over all rounds, so that the test cannot pass
    // without having met it.
    int emptyCategories = 0;
    for (int run = 0; run < 8; ++run) {
        auto project = kvoc::testing::MakeRandomProject(random, {60, 4, 30});
        ASSERT_TRUE(ProjectBuilder(*project).Link());
        std::string first;
        std::string second;
        // The second text goes unused here: a category that reads back empty is left out by the
        // next save, so the two files may rightly differ.
        const auto loaded = RoundTrip(*project, &first, &second);
        // Matches a category that closes straight after an empty Overrides element. The search
        // goes on one character past each hit, so each place is counted once.
        for (std::size_t at = first.find("<Overrides/></Category>"); at != std::string::npos;
             at = first.find("<Overrides/></Category>", at + 1))
            ++emptyCategories;
        // Both sides are trimmed, and only after the round trip: the original still holds the
        // overrides that set nothing, and the loaded project holds the categories they left empty.
        // Trimming before the save, as the test above does, would remove the very case looked for
        // here.
        kvoc::test::DropUnwritten(*project);
        kvoc::test::DropUnwritten(*loaded->project);
        EXPECT_EQ(kvoc::test::ProjectDifference(*project, *loaded->project), "") << "run " << run;
        // The read project, without them too, saves to a settled file.
        // (Saved with them, a class whose one category is left empty is
        // written with an empty Categories element, and without it the
        // next time.)
        ASSERT_EQ(loaded->project->Save(scratch_.Wide(L"c.xml")), 1);
        // A second loop, now from the trimmed project. From here on a load and a save must change
        // nothing, neither the bytes nor the project.
        auto again = LoadPath(scratch_.Wide(L"c.xml"));
        ASSERT_EQ(again->project->Save(scratch_.Wide(L"d.xml")), 1);
        EXPECT_TRUE(ReadFile(scratch_.Wide(L"c.xml")) == ReadFile(scratch_.Wide(L"d.xml")))
            << "run " << run;
        EXPECT_EQ(kvoc::test::ProjectDifference(*loaded->project, *again->project), "")
            << "run " << run;
    }
    // If the random projects stop producing such categories, this fails and tells the maintainer
    // that the seed or the sizes no longer reach the case.
    EXPECT_GT(emptyCategories, 0);
}

TEST_F(Writer, AnOverrideDefaultItsEnumerationRefusesReadsBackAsLinked) {
    // Linking turns a default the enumeration refuses ("59") into what the
    // empty text reads as: the saved file gives the same default, and saves
    // to the same bytes again. Found by the reader's fuzz target.
    struct Case {
        // Goes into the one Enum element of the file text below, the enumeration that property P
        // names as "2".
        const char* enumerators;
        // The default expected on B's override, both after the first load and after the round
        // trip.
        const wchar_t* linked;
    } const cases[] = {
        {"<enumerator enumeratorId=\"None\" enumeratorInt=\"0\"/><enumerator "
         "enumeratorId=\"EI30\" enumeratorInt=\"30\"/>",
         L"0"},
        // Repeated values: the empty text reads as the first entry of 0.
        {"<enumerator enumeratorId=\"None\" enumeratorInt=\"0\"/><enumerator "
         "enumeratorId=\"Zero\" enumeratorInt=\"0\"/>",
         L"0"},
        // Without 0 the empty text is refused too and stays.
        {"<enumerator enumeratorId=\"One\" enumeratorInt=\"1\"/><enumerator "
         "enumeratorId=\"EI30\" enumeratorInt=\"30\"/>",
         L""},
    };
    for (const Case& c : cases) {
        // Class A gives P the default 30, and its subclass B overrides that with 59, which none of
        // the three enumerations has. In the second case 30 is no enumerator either, and the load
        // is still expected to give 1.
        const auto loaded = LoadText(
            std::string("<Features LCID=\"1033\" Language=\"x\"><Enums><Enum name=\"2\">") +
            c.enumerators +
            "</Enum></Enums><Feature name=\"A\" kvrxclassrange=\"\" "
            "base=\"No\"><Categories><Category name=\"G\"><Properties><Property name=\"P\" "
            "primitivetype=\"OcEnumType\" enumName=\"2\" default=\"30\"/></Properties>"
            "</Category></Categories></Feature><Feature name=\"B\" superclass=\"A\" "
            "kvrxclassrange=\"\" base=\"No\"><Categories><Category name=\"G\"><Overrides>"
            "<Override name=\"P\" default=\"59\"/></Overrides></Category></Categories>"
            "</Feature></Features>");
        ASSERT_EQ(loaded->result, 1) << loaded->Report();
        std::string first;
        std::string second;
        const auto again = RoundTrip(*loaded->project, &first, &second);
        std::wstring before;
        std::wstring after;
        // GetDefault must say true even where the expected text is empty: in the third case the
        // default is still set, with an empty text, which is not the same as having none.
        ASSERT_TRUE(loaded->Override(L"B", L"G", L"P")->GetDefault(before)) << c.enumerators;
        ASSERT_TRUE(again->Override(L"B", L"G", L"P")->GetDefault(after)) << c.enumerators;
        // Traced for the first case: 59 is neither 0 nor 30, the empty text reads as 0, so linking
        // leaves "0". In the third case neither 1 nor 30 can stand for the empty text, so it stays
        // empty.
        EXPECT_EQ(before, c.linked) << c.enumerators;
        EXPECT_EQ(after, c.linked) << c.enumerators;
        // Saving the linked value and not the original 59 is what lets the two files agree.
        EXPECT_TRUE(first == second) << first << "\n" << second;
        EXPECT_EQ(kvoc::test::ProjectDifference(*loaded->project, *again->project), "")
            << c.enumerators;
    }
}

TEST_F(Writer, ARootWithoutDefaultKeepsItsRangeThroughARoundTrip) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    OcBaseProperty* property = ProjectBuilder::Property(cls, L"G", L"P");
    OcPropertyOverride* root = property->GetRootPropertyOverride();
    // Unset explicitly, so the test does not depend on whether the builder gives a new property a
    // default.
    root->UnsetDefault();
    // The range is set on the same root override that has just lost its default. The round trip
    // must carry the one without bringing back the other.
    ASSERT_EQ(root->SetRange(false, L"[1,5]"), OcPropertyOverride::NoError);
    ASSERT_TRUE(builder.Link());
    std::string first;
    std::string second;
    const auto loaded = RoundTrip(project, &first, &second);
    // The project has a single property, so a search of the whole file is enough to show that no
    // default was written for it.
    EXPECT_EQ(first.find("default="), std::string::npos) << first;
    OcPropertyOverride* read = loaded->Property(L"A", L"G", L"P")->GetRootPropertyOverride();
    std::wstring range;
    // Whether the range is set is asked separately from its text, so a range that was lost is told
    // apart from one that was changed.
    EXPECT_TRUE(read->IsSetRange());
    read->GetRange(range);
    EXPECT_EQ(range, L"[1,5]");
    // The reader must not make up a default where the file has none, or the next save would write
    // it.
    EXPECT_FALSE(read->IsSetDefault());
}

TEST_F(Writer, EnumNameNamesTheStoredEqualOfThePropertysEnumeration) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    const std::int32_t values[] = {1, 2};
    const std::wstring ids[] = {L"Low", L"High"};
    // The same values as the enumeration of P but other names, so only the names tell the two
    // apart.
    const std::wstring others[] = {L"Cold", L"Hot"};
    OcEnumType own;
    own.Set(values, ids, 2);
    // The property is handed this object with its id 5, so the writer cannot take that id as the
    // name in the file. It has to look for the stored enumeration that equals it.
    own.SetId(5); // a stale id: the project stores its equal under another
    OcEnumType stored = own;
    bool found = false;
    project.FindEnum(&stored, found, true, false);
    OcEnumType other;
    // Carries the same id 5 as the stale one. Going by the id could lead to Cold and Hot, where
    // the property means Low and High.
    other.Set(values, others, 2);
    other.SetId(5);
    project.FindEnum(&other, found, true, true);
    OcBaseProperty* property =
        ProjectBuilder::Property(cls, L"G", L"P", OcPrimitiveType::kOcEnumType);
    property->SetPropertyEnumType(&own);
    property->SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
    // A property whose enumeration the project does not store keeps it too.
    OcEnumType loose;
    const std::wstring looseIds[] = {L"A", L"B"};
    loose.Set(values, looseIds, 2);
    // An id that names no stored enumeration. Unlike the one of P, this enumeration is not passed
    // to FindEnum, so the save itself has to find a place for it in the file.
    loose.SetId(-1);
    OcBaseProperty* second =
        ProjectBuilder::Property(cls, L"G", L"Q", OcPrimitiveType::kOcEnumType);
    second->SetPropertyEnumType(&loose);
    second->SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
    ASSERT_TRUE(builder.Link());
    std::string first;
    std::string again;
    // Both properties go through the same save, so the looked-up enumeration and the one added for
    // Q must not end up under the same name.
    const auto loaded = RoundTrip(project, &first, &again);
    const OcEnumType* read = loaded->Property(L"A", L"G", L"P")->GetPropertyEnumType();
    ASSERT_NE(read, nullptr) << first;
    // Property P must come back with Low and High. Reading Cold and Hot here would mean that
    // enumName pointed at the wrong entry.
    EXPECT_TRUE(*read == own) << first;
    const OcEnumType* readLoose = loaded->Property(L"A", L"G", L"Q")->GetPropertyEnumType();
    ASSERT_NE(readLoose, nullptr) << first;
    EXPECT_TRUE(*readLoose == loose);
}

TEST_F(Writer, AnEnumerationWrittenAfterTheLargestIdTakesTheLowestFree) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    const std::int32_t values[] = {1, 2};
    const std::wstring ids[] = {L"Low", L"High"};
    const std::wstring looseIds[] = {L"A", L"B"};
    OcEnumType largest;
    largest.Set(values, ids, 2);
    // The top of the 32-bit range, 2147483647. Taking the largest id in use and adding one would
    // leave the range, and signed overflow is undefined in C++.
    largest.SetId(std::numeric_limits<std::int32_t>::max());
    bool found = false;
    project.FindEnum(&largest, found, true, true);
    // Not stored: the writer gives it an id of its own, which one above the
    // largest would overflow (UBSan stops the test there).
    OcEnumType loose;
    loose.Set(values, looseIds, 2);
    OcBaseProperty* property =
        ProjectBuilder::Property(cls, L"G", L"P", OcPrimitiveType::kOcEnumType);
    property->SetPropertyEnumType(&loose);
    property->SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
    ASSERT_TRUE(builder.Link());
    std::string first;
    std::string again;
    const auto loaded = RoundTrip(project, &first, &again);
    // The stored enumeration keeps its id as its name in the file, even at the very end of the
    // range.
    EXPECT_NE(first.find("<Enum name=\"2147483647\">"), std::string::npos) << first;
    // The unstored enumeration gets the name 2. A change to how free ids are chosen shows up here
    // first, even if the file still reads back correctly.
    EXPECT_NE(first.find("<Enum name=\"2\">"), std::string::npos) << first;
    const OcEnumType* read = loaded->Property(L"A", L"G", L"P")->GetPropertyEnumType();
    ASSERT_NE(read, nullptr) << first;
    // Finding the name in the file is not enough: the property must also refer to it, and so read
    // back A and B and not Low and High.
    EXPECT_TRUE(*read == loose) << first;
}

TEST_F(Writer, StorageHintsOfBothFormsSurviveTwoRoundTrips) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    OcBaseProperty* text = ProjectBuilder::Property(cls, L"G", L"T");
    text->SetCreatable(true);
    // The first form: a hint made from a class name alone, checked after loading by its className
    // attribute.
    text->SetKORV_OPCStorageHintFromClassname(L"KvDbBlockReference");
    OcBaseProperty* collected = ProjectBuilder::Property(cls, L"G", L"C");
    collected->SetCreatable(true);
    kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    // The second form: a hint given as XML with a child element, so that a copy of the outer
    // element alone would be noticed. Its propname already matches the property C that takes it.
    ASSERT_EQ(document->LoadXml(L"<Hint name=\"Hint\" propname=\"C\"><x/></Hint>"), S_OK);
    collected->SetStorageHint(document->DocumentElement().get());
    // Gets the same hint as C but is not made creatable, which is what keeps its hint out of the
    // file.
    OcBaseProperty* hidden = ProjectBuilder::Property(cls, L"G", L"H");
    hidden->SetStorageHint(document->DocumentElement().get()); // not creatable
    ASSERT_TRUE(builder.Link());
    // Taken before the save and used twice: to show that saving leaves the source hint alone, and
    // as the text that C's hint must have after each load.
    const std::wstring before = document->DocumentElement()->Xml();

    kvoc::SchemaDiagnostics diagnostics;
    ASSERT_EQ(kvoc::SaveSchemaFile(project, scratch_.Wide(L"a.xml"), &diagnostics), 1);
    // T and C are creatable and their hints are written, so the one report belongs to H. The save
    // still succeeds, since a hint left out is a warning and not a failure.
    EXPECT_EQ(diagnostics.Count(SchemaProblem::HintNotWritten), 1u);
    // Saving changes no hint of the project.
    EXPECT_EQ(document->DocumentElement()->Xml(), before);
    auto loaded = LoadPath(scratch_.Wide(L"a.xml"));
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    kvoc::XmlPtr<kvoc::XmlNode> hint;
    loaded->Property(L"A", L"G", L"T")->GetStorageHint(hint);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->GetAttribute(L"className"), L"KvDbBlockReference");
    loaded->Property(L"A", L"G", L"C")->GetStorageHint(hint);
    ASSERT_TRUE(hint) << ReadFile(scratch_.Wide(L"a.xml"));
    // The whole XML is compared, so anything the file adds to the hint for its own use has to be
    // taken off again on loading.
    EXPECT_EQ(hint->Xml(), before);

    ASSERT_EQ(loaded->project->Save(scratch_.Wide(L"b.xml")), 1);
    // The sizes are compared first, which gives a short message ahead of the two full texts.
    EXPECT_EQ(ReadFile(scratch_.Wide(L"a.xml")).size(), ReadFile(scratch_.Wide(L"b.xml")).size());
    EXPECT_EQ(ReadFile(scratch_.Wide(L"a.xml")), ReadFile(scratch_.Wide(L"b.xml")));
    auto again = LoadPath(scratch_.Wide(L"b.xml"));
    again->Property(L"A", L"G", L"C")->GetStorageHint(hint);
    ASSERT_TRUE(hint);
    // The second load must give the same hint as the first, so nothing builds up on it from one
    // save to the next.
    EXPECT_EQ(hint->Xml(), before);
}

TEST_F(Writer, HintsASaveLeavesOutAreTakenFromTheirOwnClassAmongClassesOfOneName) {
    // Pipe's hint is written, PIPE's (not creatable) is not; the save's
    // report names "PIPE", which a lookup by name finds as Pipe.
    const std::string property = "<Category name=\"G\"><Properties><Property name=\"P\" "
                                 "primitivetype=\"OcText\" storageHint=\"&lt;Hint "
                                 "className=&quot;KvDbLine&quot;/&gt;\" creatable=";
    // Builds one class with the given name. The shared text ends in "creatable=", so the opening
    // quote is added here and the value follows it. The hint itself stands as escaped XML in the
    // storageHint attribute and not in a hint container.
    const auto feature = [&](const char* name, const char* creatable) {
        return std::string("<Feature name=\"") + name +
               "\" kvrxclassrange=\"\" base=\"No\"><Categories>" + property + "\"" + creatable +
               "\"/></Properties></Category></Categories></Feature>";
    };
    // The order matters: the checks below rely on Pipe being class 0 and PIPE class 1.
    const auto read = LoadText("<Features Language=\"English\" LCID=\"1033\" version=\"2.0\">" +
                               feature("Pipe", "Yes") + feature("PIPE", "No") + "</Features>");
    ASSERT_EQ(read->result, 1) << read->Report();
    // Done before the save so that the project holds only what the file can hold, apart from the
    // hint that the save is about to report.
    kvoc::test::DropUnwritten(*read->project);
    kvoc::SchemaDiagnostics saved;
    ASSERT_EQ(kvoc::SaveSchemaFile(*read->project, scratch_.Wide(L"a.xml"), &saved), 1);
    ASSERT_EQ(saved.Count(SchemaProblem::HintNotWritten), 1u);
    // Works from the diagnostics of this very save. After it the project in memory should match
    // the saved file, hints included.
    kvoc::test::DropUnwrittenHints(*read->project, saved, scratch_.Wide(L"positions.xml"));
    // Looks the class up by index because a lookup by name would give Pipe for both. The class
    // must have category G with property P, as the chain of calls does not test for null.
    const auto hintOf = [](const kvoc::test::Loaded& loaded, INT_PTR index) {
        kvoc::XmlPtr<kvoc::XmlNode> hint;
        loaded.project->GetClassDefAt(index)
            ->GetCategoryCollection()
            .Find(L"G")
            ->FindBasePropertyByName(L"P")
            ->GetStorageHint(hint);
        return static_cast<bool>(hint);
    };
    // Had the report been resolved by name, Pipe would have lost its hint and PIPE kept one, and
    // this line and the next would both fail.
    EXPECT_TRUE(hintOf(*read, 0));
    EXPECT_FALSE(hintOf(*read, 1));
    // Confirms that index 1 really is the class in capitals, so the two checks above looked at the
    // classes they were meant for.
    EXPECT_EQ(read->project->GetClassDefAt(1)->GetClassname(), L"PIPE");
    const auto again = LoadPath(scratch_.Wide(L"a.xml"));
    ASSERT_EQ(again->result, 1) << again->Report();
    EXPECT_EQ(kvoc::test::ProjectDifference(*read->project, *again->project), "");
}

TEST_F(Writer, AppDataAndHintsUsingTheRootsNamespacesReadCompareAndSaveAsBefore) {
    const std::string ns = kvoc::ToUtf8(kvoc::kSchemaNamespace);
    // Both prefixes are declared on the root alone, far from where they are used. The hint of P
    // carries the marker koc:createdByOC, the hint of Q does not, and the AppData mixes an element
    // with a prefix and one without.
    const std::string file =
        "<?xml version=\"1.0\"?>\n<Features xmlns:x=\"urn:x\" xmlns:koc=\"" + ns +
        "\" Language=\"English\" LCID=\"1033\" version=\"2.0\"><Feature name=\"A\" "
        "kvrxclassrange=\"\" base=\"No\"><Categories><Category name=\"G\"><Properties><Property "
        "name=\"P\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" storageHint=\"Hint\"/>"
        "<Property name=\"Q\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" "
        "storageHint=\"Own\"/></Properties><koc:StorageHints><Hint name=\"Hint\" propname=\"P\" "
        "koc:beneficiaries=\"P\" koc:createdByOC=\"Yes\"><x:Slot x:c=\"7\"/></Hint><Own "
        "name=\"Own\" koc:beneficiaries=\"Q\"><x:Q/></Own></koc:StorageHints></Category>"
        "</Categories><AppData><x:Item x:k=\"v\"><x:Sub>t</x:Sub></x:Item><Plain a=\"1\"/>"
        "</AppData></Feature></Features>\n";
    // The same text is loaded twice into separate projects, so the comparisons below are between
    // different nodes with equal content and cannot pass because both sides are one object.
    const auto first = LoadText(file);
    const auto second = LoadText(file);
    ASSERT_EQ(first->result, 1) << first->Report();
    ASSERT_EQ(second->result, 1) << second->Report();

    const kvoc::XmlNode* item = first->Class(L"A")->GetAppData(L"x:Item");
    ASSERT_NE(item, nullptr);
    // The declaration of x stood on the root of the file. It now appears on the item itself, so
    // the item can be read without the file around it.
    EXPECT_EQ(item->Xml(), L"<x:Item xmlns:x=\"urn:x\" x:k=\"v\"><x:Sub>t</x:Sub></x:Item>");
    EXPECT_TRUE(kvoc::IsEquivalentAppDataNode(item, second->Class(L"A")->GetAppData(L"x:Item")));
    // The counterpart to the line above: without it, a comparison that accepted anything would
    // pass as well.
    EXPECT_FALSE(kvoc::IsEquivalentAppDataNode(item, second->Class(L"A")->GetAppData(L"Plain")));
    EXPECT_TRUE(first->Class(L"A")->IsEquivalent(second->Class(L"A")));
    // The file's marker and the beneficiaries it marks are taken off.
    const std::pair<const wchar_t*, std::wstring> hints[] = {
        {L"P", L"<Hint name=\"Hint\" propname=\"P\"><x:Slot xmlns:x=\"urn:x\" x:c=\"7\"/></Hint>"},
        {L"Q", L"<Own xmlns:koc=\"" + std::wstring(kvoc::kSchemaNamespace) +
                   L"\" name=\"Own\" koc:beneficiaries=\"Q\"><x:Q xmlns:x=\"urn:x\"/></Own>"},
    };
    // P's hint had the marker, so the marker and the beneficiaries are gone and no koc declaration
    // is needed. Q's hint had no marker, so its beneficiaries stay as foreign content, and with
    // them the declaration that their prefix needs.
    for (const auto& [property, xml] : hints) {
        kvoc::XmlPtr<kvoc::XmlNode> hint;
        first->Property(L"A", L"G", property)->GetStorageHint(hint);
        ASSERT_TRUE(hint) << property;
        EXPECT_EQ(hint->Xml(), xml) << property;
    }

    ASSERT_EQ(first->project->Save(scratch_.Wide(L"a.xml")), 1);
    // Not expected to equal the input: the root loses its two declarations, each property gains
    // readOnly and visible, and P's hint gets its marker and beneficiaries back.
    const std::string saved = ReadFile(scratch_.Wide(L"a.xml"));
    // The declarations each copy needs on it, the schema namespace on the
    // containers: a hint copied out of the file says no prefix its container
    // declares.
    EXPECT_EQ(
        saved,
        "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
        "version=\"2.0\"><Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Properties><Property name=\"P\" primitivetype=\"OcNumericI4\" "
        "creatable=\"Yes\" storageHint=\"Hint\" readOnly=\"No\" visible=\"Yes\"/><Property "
        "name=\"Q\" primitivetype=\"OcNumericI4\" creatable=\"Yes\" storageHint=\"Own\" "
        "readOnly=\"No\" visible=\"Yes\"/></Properties><koc:StorageHints xmlns:koc=\"" +
            ns +
            "\"><Hint name=\"Hint\" propname=\"P\" koc:beneficiaries=\"P\" koc:createdByOC=\"Yes\">"
            "<x:Slot xmlns:x=\"urn:x\" x:c=\"7\"/></Hint><Own name=\"Own\" "
            "koc:beneficiaries=\"Q\"><x:Q xmlns:x=\"urn:x\"/></Own>"
            "</koc:StorageHints></Category></Categories><AppData xmlns=\"" +
            ns +
            "\"><x:Item xmlns:x=\"urn:x\" x:k=\"v\"><x:Sub>t</x:Sub></x:Item><Plain xmlns=\"\" "
            "a=\"1\"/></AppData></Feature></Features>\n");
    const auto again = LoadPath(scratch_.Wide(L"a.xml"));
    ASSERT_EQ(again->result, 1) << again->Report();
    EXPECT_TRUE(again->Class(L"A")->IsEquivalent(first->Class(L"A")));
    ASSERT_EQ(again->project->Save(scratch_.Wide(L"b.xml")), 1);
    // The writer's own form is stable: once a file has been through one save, loading and saving
    // it again gives the same bytes.
    EXPECT_EQ(ReadFile(scratch_.Wide(L"b.xml")), saved);
}

TEST_F(Writer, AForeignHintSaysItsPrefixOnceAndSavesSettleAtOnce) {
    // A hint kept out of its file declares the prefix it used there; written
    // under the hint container, which declares it, it does not say it again
    // (a declaration the file itself gives the hint stays).
    const std::string head = "<?xml version=\"1.0\"?><Features><Feature name=\"A\"><Categories>"
                             "<Category name=\"G\"><Properties><Property name=\"P\" "
                             "primitivetype=\"OcNumericI4\" creatable=\"Yes\" "
                             "storageHint=\"h\"/></Properties>";
    const std::string ns = kvoc::ToUtf8(kvoc::kSchemaNamespace);
    const struct {
        std::string hints;
        // How many times "xmlns:koc=" is expected in the whole saved file. One is the container's
        // own; the case with 2 has a second because its hint declares the prefix itself in the
        // input.
        std::size_t declarations;
    } cases[] = {
        {"<koc:StorageHints xmlns:koc=\"" + ns +
             "\"><h name=\"h\" koc:beneficiaries=\"P\" koc:note=\"1\"><h "
             "propname=\"P\"/></h></koc:StorageHints>",
         1},
        {"<koc:StorageHints xmlns:koc=\"" + ns + "\"><h xmlns:koc=\"" + ns +
             "\" name=\"h\" koc:beneficiaries=\"P\"><h propname=\"P\"/></h></koc:StorageHints>",
         2},
        // Bound nowhere: the saved file binds it.
        {"<koc:StorageHints><h name=\"h\" koc:beneficiaries=\"Q\"><h "
         "propname=\"P\"/></h></koc:StorageHints>",
         1},
        // The prefix used below the hint alone (the library's beneficiaries
        // taken off), bound on the container or nowhere.
        {"<koc:StorageHints xmlns:koc=\"" + ns +
             "\"><h name=\"h\" koc:beneficiaries=\"P\" koc:createdByOC=\"Yes\"><h "
             "propname=\"P\" koc:note=\"1\"/></h></koc:StorageHints>",
         1},
        {"<koc:StorageHints><h name=\"h\" koc:beneficiaries=\"P\" koc:createdByOC=\"Yes\"><h "
         "propname=\"P\" koc:note=\"1\"/></h></koc:StorageHints>",
         1},
    };
    for (const auto& c : cases) {
        // The head stops after Properties, so each case's container lands inside category G, and
        // the tail closes what the head opened.
        auto loaded = LoadText(head + c.hints + "</Category></Categories></Feature></Features>");
        ASSERT_EQ(loaded->result, 1) << loaded->Report();
        std::string first;
        std::string second;
        // The returned project is not needed here, only the two texts. The first must already be
        // settled, so that a file changes at most once.
        RoundTrip(*loaded->project, &first, &second);
        EXPECT_EQ(first, second) << c.hints;
        // Counted in the first file, where a needless declaration would first appear. For the
        // first case the container gives 1, and the hint must add none although it uses
        // koc:beneficiaries and koc:note.
        std::size_t declarations = 0;
        for (std::size_t at = first.find("xmlns:koc="); at != std::string::npos;
             at = first.find("xmlns:koc=", at + 1))
            ++declarations;
        EXPECT_EQ(declarations, c.declarations) << c.hints << "\n" << first;
    }
}

TEST_F(Writer, AFailedSaveLeavesTheOldFileByteForByteAndSaysWhy) {
    // The target exists beforehand with content that is no schema at all, so any write to it would
    // show.
    const std::wstring path = WriteFile("old bytes\n", L"kept.xml");
    OcClassProject project;
    // XML 1.0 does not allow the character 1 even when escaped, so this name cannot be written.
    // The escape in the literal ends after 01 because N is not a hex digit; a letter from A to F
    // there would be taken into it.
    ProjectBuilder(project).Class(std::wstring(L"Bad\x01Name"));
    kvoc::SchemaDiagnostics diagnostics;
    EXPECT_EQ(kvoc::SaveSchemaFile(project, path, &diagnostics), 0);
    EXPECT_EQ(ReadFile(path), "old bytes\n");
    const kvoc::SchemaDiagnostic* failed = diagnostics.Find(SchemaProblem::SaveFailed);
    ASSERT_NE(failed, nullptr);
    // The message must name the file that could not be saved.
    EXPECT_NE(failed->message.find(path), std::wstring::npos);
    // Exactly one box: the failure is shown to the user and not repeated by another layer.
    EXPECT_EQ(host_->MessageBoxes().Shown().size(), 1u);
}

TEST_F(Writer, AnEnumerationThatCannotBeWrittenFailsTheSaveBeforeAnyClassWarns) {
    // The Enums element comes before the classes: when it cannot be written
    // the save fails with no warning of a class, wherever the enumeration's
    // property is; a class that fails keeps the warnings of those before it.
    struct Case {
        // Classes are added in the order A, this one, C. The one that may fail thus comes after
        // the class that warns and before the one holding the enumeration.
        const wchar_t* failingClass; // between the warning class and the last
        bool badEnumeration;         // the last class's enumeration
        std::size_t hintWarnings;
    };
    const Case cases[] = {
        {L"B", true, 0},
        {L"Bad\x01Name", true, 0},
        {L"Bad\x01Name", false, 1},
    };
    // Traced: with a bad enumeration the save stops at Enums, before class A is reached, so there
    // are 0 warnings even if the second class is bad too. With a good enumeration A is written and
    // warns once, and then the bad name stops the save, which gives 1.
    for (const Case& c : cases) {
        OcClassProject project;
        ProjectBuilder builder(project);
        kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
        ASSERT_EQ(document->LoadXml(L"<Hint name=\"Hint\" propname=\"H\"/>"), S_OK);
        ProjectBuilder::Property(builder.Class(L"A"), L"G", L"H")
            ->SetStorageHint(document->DocumentElement().get()); // not creatable
        builder.Class(c.failingClass);
        const std::int32_t values[] = {1, 2};
        // The character 2 is as unwritable as the 1 in the class name. The g after it is no hex
        // digit, so the escape ends where it should.
        const std::wstring ids[] = {L"Low", c.badEnumeration ? L"Hi\x02gh" : L"High"};
        // Handed to the property of the last class and not stored in the project through FindEnum,
        // so the writer can learn of it only by way of that class.
        OcEnumType loose;
        loose.Set(values, ids, 2);
        OcBaseProperty* property =
            ProjectBuilder::Property(builder.Class(L"C"), L"G", L"E", OcPrimitiveType::kOcEnumType);
        property->SetPropertyEnumType(&loose);
        property->SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
        ASSERT_TRUE(builder.Link());
        kvoc::SchemaDiagnostics diagnostics;
        EXPECT_EQ(kvoc::SaveSchemaFile(project, scratch_.Wide(L"a.xml"), &diagnostics), 0);
        EXPECT_EQ(diagnostics.Count(SchemaProblem::HintNotWritten), c.hintWarnings)
            << c.badEnumeration;
        ASSERT_FALSE(diagnostics.Items().empty());
        // The failure is the last entry, after any warnings that came before it, so the list reads
        // in the order in which things happened.
        EXPECT_EQ(diagnostics.Items().back().problem, SchemaProblem::SaveFailed);
    }
}

TEST_F(Writer, AWriteThatFailsPartWayLeavesTheOldFileByteForByte) {
    // A larger project than in the round trips, since the file has to grow well past the size
    // limit set below.
    std::mt19937 random(7);
    auto project = kvoc::testing::MakeRandomProject(random, {200, 4, 30});
    ASSERT_TRUE(ProjectBuilder(*project).Link());
    ASSERT_EQ(project->Save(scratch_.Wide(L"unlimited.xml")), 1);
    const std::string bytes = ReadFile(scratch_.Wide(L"unlimited.xml"));
    constexpr rlim_t kLimit = 4096;
    // With more than 8192 bytes to write and a limit of 4096, the write is bound to fail part way
    // and not at its last few bytes.
    ASSERT_GT(bytes.size(), 2 * kLimit);
    const std::string old = "old bytes\n";
    const std::wstring kept = WriteFile(old, L"kept.xml");
    const std::wstring inPlace = WriteFile(old, L"in_place.xml");
    // Neither of Save's answers, so the check after the block cannot pass on a value that was
    // never set.
    int saved = -1;
    {
        // The inner block ends the life of the limit, so both writes run under it and the checks
        // and reads that follow do not.
        FileSizeLimit limit(kLimit);
        saved = project->Save(kept);
        // The same bytes written over the file itself, as an in-place save
        // would: the old content is gone before the write fails.
        std::ofstream(kvoc::ToUtf8(inPlace), std::ios::binary | std::ios::trunc) << bytes;
    }
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFile(kept), old);
    const std::string damaged = ReadFile(inPlace);
    // Shows that the limit was really in force: the plain overwrite stopped at exactly 4096 bytes
    // and the old content was lost. Without this the test could pass on a save that never failed.
    EXPECT_EQ(damaged.size(), kLimit);
    EXPECT_NE(damaged, old);
    // The failure was shown, and no temporary file stays behind.
    EXPECT_EQ(host_->MessageBoxes().Shown().size(), 1u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kvoc::ToUtf8(scratch_.Wide())))
        files += entry.is_regular_file() ? 1 : 0;
    // The three are unlimited.xml, kept.xml and in_place.xml. A fourth would be something the
    // failed save left in the folder, so a file added to this test must be counted here too.
    EXPECT_EQ(files, 3);
}

TEST_F(Writer, AppendElementAndAppendSchemaElementCheckTheirArguments) {
    // Freshly constructed and not yet used to open or create anything, which is the state the
    // E_UNEXPECTED checks below need.
    CXMLConventionFile file;
    kvoc::XmlPtr<kvoc::XmlNode> out;
    kvoc::XmlPtr<kvoc::XmlDocument> other = kvoc::XmlDocument::Create();
    EXPECT_EQ(file.AppendElement(nullptr, L"x", &out), E_POINTER);
    EXPECT_EQ(file.AppendElement(other.get(), L"x", nullptr), E_POINTER);
    // Both pointers are valid here, so the refusal comes from the state of the file object and not
    // from a null argument.
    EXPECT_EQ(file.AppendElement(other.get(), L"x", &out), E_UNEXPECTED);
    kvoc::XmlPtr<kvoc::XmlElement> schemaOut;
    EXPECT_EQ(file.AppendSchemaElement(other.get(), &schemaOut, L"koc:x"), E_UNEXPECTED);
    EXPECT_FALSE(CXMLConventionFile::CloneNode(nullptr));
    // An attribute, an empty child and a text node: a copy that missed the attributes or stopped
    // at the first child would give a different text.
    ASSERT_EQ(other->LoadXml(L"<a b=\"1\"><c/>text</a>"), S_OK);
    kvoc::XmlPtr<kvoc::XmlNode> copy =
        CXMLConventionFile::CloneNode(other->DocumentElement().get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Xml(), other->DocumentElement()->Xml());
}

TEST_F(Writer, TheBuildingExampleIsInTheWritersOwnForm) {
    // KVOC_EXAMPLES_DIR must be defined by the build as a string literal, since it is joined to
    // the file name at compile time.
    const std::wstring path = kvoc::FromUtf8(KVOC_EXAMPLES_DIR "/building.xml");
    const auto loaded = LoadPath(path);
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    EXPECT_EQ(loaded->diagnostics.Items().size(), 0u) << loaded->Report();
    // A level of 2 shows that the superclasses were connected while loading, and not just that the
    // elements were read.
    EXPECT_EQ(loaded->Class(L"FireWall")->GetLevel(), 2);
    ASSERT_EQ(loaded->project->Save(scratch_.Wide(L"again.xml")), 1);
    // The example is both input and expected output. Anyone who edits it by hand must keep to the
    // writer's layout and attribute order, or this fails although the file still loads.
    EXPECT_EQ(ReadFile(scratch_.Wide(L"again.xml")), ReadFile(path));
}

// ---- hostile files ---------------------------------------------------------------

TEST_F(Writer, HostileFilesFailCleanlyOrLoadWithoutWhatTheyReachFor) {
    // A real, readable file, so that an entity naming it could be resolved if the parser tried.
    // The words in it are what the checks look for in the notes.
    const std::wstring secret = WriteFile("TOP SECRET", L"secret.txt");
    const std::string secretUri = kvoc::ToUtf8(L"file://" + secret);
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Features [<!ENTITY a0 \"lol\">";
    // Each entity is four times the one before: a1 holds 4 copies of "lol", a11 holds 4194304,
    // which makes 12582912 characters from a file of a few lines.
    for (int i = 1; i < 12; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"&a" + std::to_string(i - 1) + ";&a" +
                  std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" +
                  std::to_string(i - 1) + ";\">";
    laughs += "]><Features LCID=\"1033\" Language=\"x\"><Notes>&a11;</Notes></Features>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"an external entity naming a local file",
         "<?xml version=\"1.0\"?><!DOCTYPE Features [<!ENTITY s SYSTEM \"" + secretUri +
             "\">]><Features LCID=\"1033\" Language=\"x\"><Notes>&s;</Notes></Features>"},
        {"an external DTD", "<?xml version=\"1.0\"?><!DOCTYPE Features SYSTEM \"" + secretUri +
                                "\"><Features LCID=\"1033\" Language=\"x\"/>"},
        {"billion laughs", laughs},
        {"invalid UTF-8", "<Features LCID=\"1033\" Language=\"\xC3\x28\"/>"},
        {"not XML at all", std::string("\0\x01\x02", 3)},
    };
    // The last case passes its length 3 because the text begins with a zero byte, which would
    // otherwise end it at once and leave an empty file.
    for (const auto& c : cases) {
        const auto loaded = LoadText(c.text);
        // Either outcome is accepted, so the test does not tie the parser to one policy: a refusal
        // must give a reason, and a successful load must not contain the file's words.
        if (loaded->result == 0)
            EXPECT_GT(loaded->diagnostics.Items().size(), 0u) << c.what;
        else
            EXPECT_EQ(loaded->project->GetNotes().find(L"SECRET"), std::wstring::npos) << c.what;
        // Checked after both outcomes. Fully expanded notes would be over 12 million characters,
        // so the bound of 100000 catches an expansion even when the load is then refused.
        EXPECT_LT(loaded->project->GetNotes().size(), 100000u) << c.what;
    }
}

TEST_F(Writer, AHundredMegabyteFileFailsCleanlyInBoundedMemory) {
    // Notes of 100 MB in one text node.
    const std::wstring path = scratch_.Wide(L"huge.xml");
    {
        // The stream lives in its own block so that it is flushed and closed before the child
        // process opens the file.
        std::ofstream out(kvoc::ToUtf8(path), std::ios::binary);
        out << "<?xml version=\"1.0\"?><Features LCID=\"1033\" Language=\"x\"><Notes>";
        // One chunk is 1048576 bytes, and a hundred of them make 104857600, the same number as
        // 100u << 20 in the child's check.
        const std::string chunk(1 << 20, 'a');
        for (int i = 0; i < 100; ++i)
            out << chunk;
        out << "</Notes></Features>";
    }
    // Loaded in a child process, whose peak resident size the kernel reports.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into gtest, or it would run the remaining tests a second time. It
    // leaves by _exit, which skips the fixture's destructors and the exit handlers, so cleaning up
    // stays with the parent.
    if (child == 0) {
        kvoc::SchemaDiagnostics diagnostics;
        OcClassProject project;
        // Either it fails and says why, or the notes are read whole.
        const bool clean = kvoc::LoadSchemaFile(project, path, &diagnostics) == 1
                               ? project.GetNotes().size() == 100u << 20
                               : diagnostics.Find(SchemaProblem::ParseError) != nullptr;
        ::_exit(clean ? 0 : 1);
    }
    int status = 0;
    // On Linux ru_maxrss counts in KiB, so the bound checked below, 2 * 1024 * 1024, is 2 GiB. As
    // wchar_t takes four bytes there, the wide notes alone need about 400 MiB.
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    // The exit code means something only after a normal exit. A child that crashed or was killed
    // for want of memory stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "neither failed with a parse error nor read the notes";
    // A few copies of the text at most (bytes, tree, wide notes), not a
    // growth without bound.
    EXPECT_LT(usage.ru_maxrss, 2L * 1024 * 1024) << "peak KiB";
}

TEST_F(Writer, AFifoIsRefusedWithoutBlocking) {
    const std::wstring path = scratch_.Wide(L"pipe.xml");
    // Nothing ever opens the writing end. A plain blocking open for reading would wait for a
    // writer that does not come, so the test would hang and not fail.
    ASSERT_EQ(::mkfifo(kvoc::ToUtf8(path).c_str(), 0600), 0);
    const auto loaded = LoadPath(path);
    // Getting here at all is half of the check; the other half is that the refusal counts as a
    // failed load and leaves a diagnostic.
    EXPECT_EQ(loaded->result, 0);
    EXPECT_GT(loaded->diagnostics.Items().size(), 0u);
}

} // namespace
