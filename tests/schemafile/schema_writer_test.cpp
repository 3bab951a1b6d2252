#include "schemafile/xml_convention_file.h"

#include "exports/schema_file_exports.h"
#include "records/storage_hint.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/property_override.h"
#include "tests/schema/random_project.h"
#include "tests/schemafile/schema_file_test.h"
#include "types/enum_type.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <string>

namespace {

using kvoc::SchemaProblem;
using kvoc::testing::ProjectBuilder;

class Writer : public kvoc::test::SchemaFileFixture {
protected:
    static void DropEmpty(OCClassDef& cls) {
        cls.Purge();
        OcCategoryCollection& categories = cls.GetCategoryCollection();
        for (INT_PTR k = categories.GetSize() - 1; k >= 0; --k) {
            OcCategory* category = categories.GetCategory(k);
            if (category->PropertyCollGetSize() == 0 && category->OverrideCollGetSize() == 0) {
                categories.RemoveAt(k);
                delete category;
            }
        }
    }
    // Saves, loads the file into a new project, and saves that one again.
    std::unique_ptr<kvoc::test::Loaded> RoundTrip(OcClassProject& project, std::string* first,
                                                  std::string* second) {
        const std::wstring a = scratch_.Wide(L"a.xml");
        const std::wstring b = scratch_.Wide(L"b.xml");
        EXPECT_EQ(project.Save(a), 1);
        auto loaded = LoadPath(a);
        EXPECT_EQ(loaded->result, 1) << loaded->Report() << ReadFile(a);
        EXPECT_EQ(loaded->project->Save(b), 1);
        *first = ReadFile(a);
        *second = ReadFile(b);
        return loaded;
    }
    static void ExpectEquivalent(const OcClassProject& a, const OcClassProject& b) {
        ASSERT_EQ(a.GetNumberOfClassDefs(), b.GetNumberOfClassDefs());
        for (INT_PTR i = 0; i < a.GetNumberOfClassDefs(); ++i)
            EXPECT_TRUE(a.GetClassDefAt(i)->IsEquivalent(b.GetClassDefAt(i)))
                << kvoc::ToUtf8(a.GetClassDefAt(i)->GetClassname());
        EXPECT_EQ(a.GetNotes(), b.GetNotes());
        EXPECT_EQ(a.GetLCID(), b.GetLCID());
        EXPECT_EQ(a.GetVersion(), b.GetVersion());
    }
};

TEST_F(Writer, ANewProjectIsTheDeclarationAndTheRootAlone) {
    ASSERT_EQ(kvocCreateEmptySchemaFilename(scratch_.Wide(L"empty.xml")), 0);
    EXPECT_EQ(ReadFile(scratch_.Wide(L"empty.xml")),
              "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
              "version=\"2.0\"/>\n");
    // A folder that does not exist: 53, the project freed (LeakSanitizer).
    EXPECT_EQ(kvocCreateEmptySchemaFilename(scratch_.Wide(L"no/such/folder/x.xml")), 53);
}

TEST_F(Writer, RandomProjectsRoundTripToEquivalentProjectsAndTheSameBytes) {
    std::mt19937 random(20261225);
    for (int run = 0; run < 8; ++run) {
        auto project = kvoc::testing::MakeRandomProject(random, {60, 4, 30});
        ASSERT_TRUE(ProjectBuilder(*project).Link());
        // An override that sets nothing, and a category left with neither
        // properties nor overrides, is not written (and so not read back):
        // the project is compared without them.
        for (INT_PTR i = 0; i < project->GetNumberOfClassDefs(); ++i)
            DropEmpty(*project->GetClassDefAt(i));
        project->SetNotes(L"run " + std::to_wstring(run) + L" <&>");
        std::string first;
        std::string second;
        const auto loaded = RoundTrip(*project, &first, &second);
        ExpectEquivalent(*project, *loaded->project);
        EXPECT_TRUE(first == second) << "run " << run;
        EXPECT_EQ(loaded->diagnostics.Items().size(), 0u) << loaded->Report();
    }
}

TEST_F(Writer, ARootWithoutDefaultKeepsItsRangeThroughARoundTrip) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    OcBaseProperty* property = ProjectBuilder::Property(cls, L"G", L"P");
    OcPropertyOverride* root = property->GetRootPropertyOverride();
    root->UnsetDefault();
    ASSERT_EQ(root->SetRange(false, L"[1,5]"), OcPropertyOverride::NoError);
    ASSERT_TRUE(builder.Link());
    std::string first;
    std::string second;
    const auto loaded = RoundTrip(project, &first, &second);
    EXPECT_EQ(first.find("default="), std::string::npos) << first;
    OcPropertyOverride* read = loaded->Property(L"A", L"G", L"P")->GetRootPropertyOverride();
    std::wstring range;
    EXPECT_TRUE(read->IsSetRange());
    read->GetRange(range);
    EXPECT_EQ(range, L"[1,5]");
    EXPECT_FALSE(read->IsSetDefault());
}

TEST_F(Writer, EnumNameNamesTheStoredEqualOfThePropertysEnumeration) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    const std::int32_t values[] = {1, 2};
    const std::wstring ids[] = {L"Low", L"High"};
    const std::wstring others[] = {L"Cold", L"Hot"};
    OcEnumType own;
    own.Set(values, ids, 2);
    own.SetId(5); // a stale id: the project stores its equal under another
    OcEnumType stored = own;
    bool found = false;
    project.FindEnum(&stored, found, true, false);
    OcEnumType other;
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
    loose.SetId(-1);
    OcBaseProperty* second =
        ProjectBuilder::Property(cls, L"G", L"Q", OcPrimitiveType::kOcEnumType);
    second->SetPropertyEnumType(&loose);
    second->SetOcPrimitiveType(OcPrimitiveType::kOcEnumType);
    ASSERT_TRUE(builder.Link());
    std::string first;
    std::string again;
    const auto loaded = RoundTrip(project, &first, &again);
    const OcEnumType* read = loaded->Property(L"A", L"G", L"P")->GetPropertyEnumType();
    ASSERT_NE(read, nullptr) << first;
    EXPECT_TRUE(*read == own) << first;
    const OcEnumType* readLoose = loaded->Property(L"A", L"G", L"Q")->GetPropertyEnumType();
    ASSERT_NE(readLoose, nullptr) << first;
    EXPECT_TRUE(*readLoose == loose);
}

TEST_F(Writer, StorageHintsOfBothFormsSurviveTwoRoundTrips) {
    OcClassProject project;
    ProjectBuilder builder(project);
    OCClassDef* cls = builder.Class(L"A");
    OcBaseProperty* text = ProjectBuilder::Property(cls, L"G", L"T");
    text->SetCreatable(true);
    text->SetKORV_OPCStorageHintFromClassname(L"KvDbBlockReference");
    OcBaseProperty* collected = ProjectBuilder::Property(cls, L"G", L"C");
    collected->SetCreatable(true);
    kvoc::XmlPtr<kvoc::XmlDocument> document = kvoc::XmlDocument::Create();
    ASSERT_EQ(document->LoadXml(L"<Hint name=\"Hint\" propname=\"C\"><x/></Hint>"), S_OK);
    collected->SetStorageHint(document->DocumentElement().get());
    OcBaseProperty* hidden = ProjectBuilder::Property(cls, L"G", L"H");
    hidden->SetStorageHint(document->DocumentElement().get()); // not creatable
    ASSERT_TRUE(builder.Link());
    const std::wstring before = document->DocumentElement()->Xml();

    kvoc::SchemaDiagnostics diagnostics;
    ASSERT_EQ(kvoc::SaveSchemaFile(project, scratch_.Wide(L"a.xml"), &diagnostics), 1);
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
    EXPECT_EQ(hint->Xml(), before);

    ASSERT_EQ(loaded->project->Save(scratch_.Wide(L"b.xml")), 1);
    EXPECT_EQ(ReadFile(scratch_.Wide(L"a.xml")).size(), ReadFile(scratch_.Wide(L"b.xml")).size());
    EXPECT_EQ(ReadFile(scratch_.Wide(L"a.xml")), ReadFile(scratch_.Wide(L"b.xml")));
    auto again = LoadPath(scratch_.Wide(L"b.xml"));
    again->Property(L"A", L"G", L"C")->GetStorageHint(hint);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->Xml(), before);
}

TEST_F(Writer, AFailedSaveLeavesTheOldFileByteForByteAndSaysWhy) {
    const std::wstring path = WriteFile("old bytes\n", L"kept.xml");
    OcClassProject project;
    ProjectBuilder(project).Class(std::wstring(L"Bad\x01Name"));
    kvoc::SchemaDiagnostics diagnostics;
    EXPECT_EQ(kvoc::SaveSchemaFile(project, path, &diagnostics), 0);
    EXPECT_EQ(ReadFile(path), "old bytes\n");
    const kvoc::SchemaDiagnostic* failed = diagnostics.Find(SchemaProblem::SaveFailed);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->message.find(path), std::wstring::npos);
    EXPECT_EQ(host_->MessageBoxes().Shown().size(), 1u);
}

TEST_F(Writer, AppendElementAndAppendSchemaElementCheckTheirArguments) {
    CXMLConventionFile file;
    kvoc::XmlPtr<kvoc::XmlNode> out;
    kvoc::XmlPtr<kvoc::XmlDocument> other = kvoc::XmlDocument::Create();
    EXPECT_EQ(file.AppendElement(nullptr, L"x", &out), E_POINTER);
    EXPECT_EQ(file.AppendElement(other.get(), L"x", nullptr), E_POINTER);
    EXPECT_EQ(file.AppendElement(other.get(), L"x", &out), E_UNEXPECTED);
    kvoc::XmlPtr<kvoc::XmlElement> schemaOut;
    EXPECT_EQ(file.AppendSchemaElement(other.get(), &schemaOut, L"koc:x"), E_UNEXPECTED);
    EXPECT_FALSE(CXMLConventionFile::CloneNode(nullptr));
    ASSERT_EQ(other->LoadXml(L"<a b=\"1\"><c/>text</a>"), S_OK);
    kvoc::XmlPtr<kvoc::XmlNode> copy =
        CXMLConventionFile::CloneNode(other->DocumentElement().get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Xml(), other->DocumentElement()->Xml());
}

TEST_F(Writer, TheBuildingExampleIsInTheWritersOwnForm) {
    const std::wstring path = kvoc::FromUtf8(KVOC_EXAMPLES_DIR "/building.xml");
    const auto loaded = LoadPath(path);
    ASSERT_EQ(loaded->result, 1) << loaded->Report();
    EXPECT_EQ(loaded->diagnostics.Items().size(), 0u) << loaded->Report();
    EXPECT_EQ(loaded->Class(L"FireWall")->GetLevel(), 2);
    ASSERT_EQ(loaded->project->Save(scratch_.Wide(L"again.xml")), 1);
    EXPECT_EQ(ReadFile(scratch_.Wide(L"again.xml")), ReadFile(path));
}

// ---- hostile files ---------------------------------------------------------------

TEST_F(Writer, HostileFilesFailCleanlyOrLoadWithoutWhatTheyReachFor) {
    const std::wstring secret = WriteFile("TOP SECRET", L"secret.txt");
    const std::string secretUri = kvoc::ToUtf8(L"file://" + secret);
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Features [<!ENTITY a0 \"lol\">";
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
    for (const auto& c : cases) {
        const auto loaded = LoadText(c.text);
        if (loaded->result == 0)
            EXPECT_GT(loaded->diagnostics.Items().size(), 0u) << c.what;
        else
            EXPECT_EQ(loaded->project->GetNotes().find(L"SECRET"), std::wstring::npos) << c.what;
        EXPECT_LT(loaded->project->GetNotes().size(), 100000u) << c.what;
    }
}

TEST_F(Writer, AFifoIsRefusedWithoutBlocking) {
    const std::wstring path = scratch_.Wide(L"pipe.xml");
    ASSERT_EQ(::mkfifo(kvoc::ToUtf8(path).c_str(), 0600), 0);
    const auto loaded = LoadPath(path);
    EXPECT_EQ(loaded->result, 0);
    EXPECT_GT(loaded->diagnostics.Items().size(), 0u);
}

} // namespace
