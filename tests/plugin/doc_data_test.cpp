#include "plugin/doc_data.h"

#include "exports/host_exports.h"
#include "plugin/doc_list.h"
#include "refhost/reference_host.h"
#include "schema/class_project.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kvoc::test::ScratchFolder;

const wchar_t* const kOperationNames[] = {L"BeforeLoad", L"Loaded", L"LoadFailed",
                                          L"BeforeSave", L"Saved",  L"SaveFailed"};

// Records what it is told as "<doc> <operation>", vetoes one operation, and
// may ask its record for the project or remove itself while it is told.
class Listener final : public OcDocDataListener {
public:
    Listener(OcDocData& record, int doc, std::vector<std::wstring>& log)
        : record_(record), doc_(doc), log_(log) {}

    bool Notify(OcDocData::EOperation operation, const std::wstring&) override {
        log_.push_back(std::to_wstring(doc_) + L' ' + kOperationNames[operation]);
        if (operation == OcDocData::BeforeLoad && askDuringLoad)
            askedDuringLoad = record_.getConventions();
        if (removeSelf)
            record_.RemoveListener(this);
        return operation != veto;
    }

    int veto = -1;
    bool askDuringLoad = false;
    OcClassProject* askedDuringLoad = reinterpret_cast<OcClassProject*>(1);
    bool removeSelf = false;

private:
    OcDocData& record_;
    int doc_;
    std::vector<std::wstring>& log_;
};

enum class Op {
    Open,      // a new document (becomes current)
    Close,     // closes doc
    Activate,  // activates doc
    Name,      // stores text as doc's schema file name ('@' = below the scratch folder)
    Support,   // the host's file search finds text ('@'...) for every name
    Get,       // getConventions: status 1 for a project, 0 for none
    Load,      // Load, status
    Save,      // Save, status
    SaveAs,    // SaveAs, status
    Unload,    // Unload, status
    Replace,   // replaceConventions(a new project), status
    Share,     // replaceConventions(the project document `status` holds), answering 0
    NoProject, // replaceConventions(none), status
    Edit,      // sets the notes of doc's project to text
    Notes,     // doc's project has the notes text
    Listen,    // a recording listener on doc (status: operation vetoed, -1 none)
    Asking,    // doc's listener asks for the project during BeforeLoad
    Leaving,   // a listener on doc that removes itself when told
    Corrupt,   // overwrites the file text ('@'...) with text no reader accepts
    File,      // the file at text ('@'...): status 1 it loads with the notes, 0 it does not
    Write,     // writes a schema file at text ('@'...) with the notes
};

struct Step {
    Op op;
    int doc;
    const wchar_t* text;
    int status;
    // After the step: one letter per document in opening order, equal
    // letters sharing a project, '.' without one, '-' closed; null to skip.
    const char* sharing;
    const wchar_t* notes = L"";
};

struct Session {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::wstring> notifications;
    std::vector<std::wstring> schemaNames;
};

// One host session: a fresh reference host with the library started.
class SessionRunner {
public:
    SessionRunner() {
        documents_.push_back(host_->CurrentDocument());
        kvrxEntryPoint(kvocInitAppMsg, &handle_);
    }
    ~SessionRunner() { kvrxEntryPoint(kvocUnloadAppMsg, &handle_); }

    void Check(const Session& session);

private:
    std::wstring Path(const wchar_t* text) const {
        return text[0] == L'@' ? scratch_.Wide(text + 1) : std::wstring(text);
    }
    OcDocData& Record(int doc) {
        OcDocData* record = kvocGetDocData(documents_.at(doc));
        EXPECT_NE(record, nullptr) << "document " << doc;
        return *record;
    }
    std::string Sharing() {
        std::map<const OcClassProject*, char> letters;
        std::string sharing;
        for (KvApDocument* document : documents_) {
            OcDocData* record = document != nullptr ? kvocGetDocData(document) : nullptr;
            OcClassProject* project = record != nullptr ? record->conventions() : nullptr;
            if (document == nullptr)
                sharing += '-';
            else if (project == nullptr)
                sharing += '.';
            else
                sharing += letters.emplace(project, char('A' + letters.size())).first->second;
        }
        return sharing;
    }
    void Run(const Step& step);

    kvoc::refhost::ScopedReferenceHost host_;
    ScratchFolder scratch_{"doc_data"};
    int handle_ = 0;
    std::vector<KvApDocument*> documents_;
    std::vector<std::wstring> log_;
    std::vector<std::unique_ptr<Listener>> listeners_;
};

void SessionRunner::Run(const Step& step) {
    switch (step.op) {
    case Op::Open:
        documents_.push_back(
            &host_->OpenDocument(L"Drawing" + std::to_wstring(documents_.size() + 1) + L".dwg"));
        break;
    case Op::Close:
        EXPECT_TRUE(host_->CloseDocument(documents_.at(step.doc)));
        documents_.at(step.doc) = nullptr;
        break;
    case Op::Activate:
        EXPECT_TRUE(host_->ActivateDocument(documents_.at(step.doc)));
        break;
    case Op::Name:
        EXPECT_EQ(kvocSetSchemaFilename(documents_.at(step.doc)->database(), Path(step.text)),
                  step.status);
        break;
    case Op::Support: {
        const std::wstring path = Path(step.text);
        host_->AddSupportFile(std::filesystem::path(kvoc::ToUtf8(path)).filename().wstring(), path);
        break;
    }
    case Op::Get:
        EXPECT_EQ(Record(step.doc).getConventions() != nullptr, step.status == 1);
        break;
    case Op::Load:
        EXPECT_EQ(Record(step.doc).Load(), step.status);
        break;
    case Op::Save:
        EXPECT_EQ(Record(step.doc).Save(), step.status);
        break;
    case Op::SaveAs:
        EXPECT_EQ(Record(step.doc).SaveAs(L"elsewhere.xml"), step.status);
        break;
    case Op::Unload:
        EXPECT_EQ(Record(step.doc).Unload(), step.status);
        break;
    case Op::Replace: {
        auto project = std::make_unique<OcClassProject>();
        project->SetNotes(L"replacement");
        EXPECT_EQ(Record(step.doc).replaceConventions(project.get()), step.status);
        static_cast<void>(project.release()); // the list owns it now
        break;
    }
    case Op::Share:
        EXPECT_EQ(Record(step.doc).replaceConventions(Record(step.status).conventions()), 0);
        break;
    case Op::NoProject:
        EXPECT_EQ(Record(step.doc).replaceConventions(nullptr), step.status);
        break;
    case Op::Edit:
        ASSERT_NE(Record(step.doc).getConventions(), nullptr);
        Record(step.doc).getConventions()->SetNotes(step.text);
        break;
    case Op::Notes:
        ASSERT_NE(Record(step.doc).getConventions(), nullptr);
        EXPECT_EQ(Record(step.doc).getConventions()->GetNotes(), step.text);
        break;
    case Op::Listen:
    case Op::Asking:
    case Op::Leaving: {
        listeners_.push_back(std::make_unique<Listener>(Record(step.doc), step.doc, log_));
        Listener& listener = *listeners_.back();
        listener.veto = step.op == Op::Listen ? step.status : -1;
        listener.askDuringLoad = step.op == Op::Asking;
        listener.removeSelf = step.op == Op::Leaving;
        Record(step.doc).AddListener(&listener);
        Record(step.doc).AddListener(&listener); // listed once
        break;
    }
    case Op::Corrupt:
        std::ofstream(kvoc::ToUtf8(Path(step.text))) << "<not a schema";
        break;
    case Op::File: {
        OcClassProject project;
        const std::wstring path = Path(step.text);
        const bool loads = std::filesystem::exists(kvoc::ToUtf8(path)) && project.Load(path) == 1;
        EXPECT_EQ(loads, step.status == 1);
        if (loads) {
            EXPECT_EQ(project.GetNotes(), step.notes);
        }
        break;
    }
    case Op::Write: {
        const std::wstring path = Path(step.text);
        std::filesystem::create_directories(
            std::filesystem::path(kvoc::ToUtf8(path)).parent_path());
        OcClassProject project;
        project.SetNotes(step.notes);
        EXPECT_EQ(project.Save(path), 1);
        break;
    }
    }
}

void SessionRunner::Check(const Session& session) {
    for (std::size_t i = 0; i < session.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& step = session.steps[i];
        Run(step);
        if (step.sharing != nullptr) {
            EXPECT_EQ(Sharing(), step.sharing);
        }
    }
    EXPECT_EQ(log_, session.notifications);
    std::vector<std::wstring> names;
    for (const std::wstring& name : session.schemaNames)
        names.push_back(Path(name.c_str()));
    EXPECT_EQ(host_->Plugins().SchemaNameNotifications(), names);
    for (const auto& listener : listeners_) {
        if (listener->askDuringLoad) {
            EXPECT_EQ(listener->askedDuringLoad, nullptr) << "asked while loading";
        }
    }
}

TEST(DocDataSessionTest, HostSessions) {
    const Session sessions[] = {
        {"a drawing's schema loads on demand and is shared with a drawing finding the same file",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, "."},
          {Op::Open, 0, nullptr, -1, ".."},
          {Op::Name, 1, L"@a/s.xml", 0, ".."},
          {Op::Get, 0, nullptr, 1, "AA"},
          {Op::Open, 0, nullptr, -1, "AA."}},
         {},
         {L"@a/s.xml", L"@a/s.xml"}},
        {"files of one name in two folders are two projects, each saved to its own file",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Write, 0, L"@b/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@b/s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, nullptr},
          {Op::Get, 1, nullptr, 1, "AB"},
          {Op::Edit, 0, L"zero", -1, nullptr},
          {Op::Edit, 1, L"one", -1, nullptr},
          {Op::Save, 0, nullptr, 0, nullptr},
          {Op::Save, 1, nullptr, 0, "AB"},
          {Op::File, 0, L"@a/s.xml", 1, nullptr, L"zero"},
          {Op::File, 0, L"@b/s.xml", 1, nullptr, L"one"}},
         {},
         {L"@a/s.xml", L"@b/s.xml"}},
        {"names differing in letter case that find the same file share",
         {{Op::Write, 0, L"@sup/s.xml", -1, nullptr},
          {Op::Support, 0, L"@sup/s.xml", -1, nullptr},
          {Op::Name, 0, L"s.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"S.XML", 0, nullptr},
          {Op::Load, 1, nullptr, 0, "AA"}},
         {},
         {L"s.xml", L"S.XML"}},
        {"a failed reload leaves every sharer's edits",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@a/s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, "AA"},
          {Op::Listen, 0, nullptr, -1, nullptr},
          {Op::Edit, 1, L"edited", -1, nullptr},
          {Op::Corrupt, 0, L"@a/s.xml", -1, nullptr},
          {Op::Load, 0, nullptr, 53, "AA"},
          {Op::Notes, 0, L"edited", -1, nullptr}},
         {L"0 BeforeLoad", L"0 LoadFailed"},
         {L"@a/s.xml", L"@a/s.xml"}},
        {"a veto of the load answers 325 after LoadFailed and every listener is told",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Listen, 0, nullptr, OcDocData::BeforeLoad, nullptr},
          {Op::Listen, 0, nullptr, -1, nullptr},
          {Op::Load, 0, nullptr, 325, "."}},
         {L"0 BeforeLoad", L"0 BeforeLoad", L"0 LoadFailed", L"0 LoadFailed"},
         {L"@a/s.xml"}},
        {"a vetoed save writes nothing",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr, L"on disk"},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, nullptr},
          {Op::Listen, 0, nullptr, OcDocData::BeforeSave, nullptr},
          {Op::Edit, 0, L"unsaved", -1, nullptr},
          {Op::Save, 0, nullptr, 325, "A"},
          {Op::Unload, 0, nullptr, 0, "."},
          {Op::Notes, 0, L"on disk", -1, "A"}},
         {L"0 BeforeSave", L"0 SaveFailed", L"0 BeforeLoad", L"0 Loaded"},
         {L"@a/s.xml"}},
        {"without a project Save and replacing with none answer 3 and tell nobody",
         {{Op::Listen, 0, nullptr, -1, nullptr},
          {Op::Save, 0, nullptr, 3, "."},
          {Op::NoProject, 0, nullptr, 3, "."},
          {Op::SaveAs, 0, nullptr, 1, "."}},
         {},
         {}},
        {"replacing a shared project switches every sharer, saved where it came from",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@a/s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, "AA"},
          {Op::Replace, 1, nullptr, 0, "AA"},
          {Op::Notes, 0, L"replacement", -1, nullptr},
          {Op::Save, 0, nullptr, 0, nullptr},
          {Op::File, 0, L"@a/s.xml", 1, nullptr, L"replacement"}},
         {},
         {L"@a/s.xml", L"@a/s.xml"}},
        {"a reload gives the new project only to the drawings naming its file",
         {{Op::Write, 0, L"@a/one.xml", -1, nullptr, L"one"},
          {Op::Write, 0, L"@b/two.xml", -1, nullptr, L"two"},
          {Op::Name, 0, L"@a/one.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@a/one.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 2, L"@b/two.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, "AA."},
          {Op::Share, 2, nullptr, 0, "AAA"},
          {Op::Edit, 2, L"edited", -1, nullptr},
          {Op::Load, 0, nullptr, 0, "AA."},
          {Op::Notes, 1, L"one", -1, "AA."},
          {Op::Notes, 2, L"two", -1, "AAB"}},
         {},
         {L"@a/one.xml", L"@a/one.xml", L"@b/two.xml"}},
        {"a failed reload leaves a drawing of another file sharing the project as it was",
         {{Op::Write, 0, L"@a/one.xml", -1, nullptr},
          {Op::Write, 0, L"@b/two.xml", -1, nullptr},
          {Op::Name, 0, L"@a/one.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@b/two.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, "A."},
          {Op::Share, 1, nullptr, 0, "AA"},
          {Op::Edit, 1, L"edited", -1, nullptr},
          {Op::Corrupt, 0, L"@a/one.xml", -1, nullptr},
          {Op::Load, 0, nullptr, 53, "AA"},
          {Op::Notes, 1, L"edited", -1, "AA"}},
         {},
         {L"@a/one.xml", L"@b/two.xml"}},
        {"a save through a drawing of another file leaves the giver saving to its own file",
         {{Op::Write, 0, L"@a/one.xml", -1, nullptr, L"one"},
          {Op::Write, 0, L"@b/two.xml", -1, nullptr, L"two"},
          {Op::Name, 0, L"@a/one.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@b/two.xml", 0, nullptr},
          {Op::Replace, 0, nullptr, 0, "A."},
          {Op::Share, 1, nullptr, 0, "AA"},
          {Op::Save, 1, nullptr, 0, nullptr},
          {Op::Edit, 0, L"zero", -1, nullptr},
          {Op::Save, 0, nullptr, 0, "AA"},
          {Op::File, 0, L"@a/one.xml", 1, nullptr, L"zero"},
          {Op::File, 0, L"@b/two.xml", 1, nullptr, L"replacement"}},
         {},
         {L"@a/one.xml", L"@b/two.xml"}},
        {"naming another file for a drawing that is not current drops its project only",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Write, 0, L"@b/s.xml", -1, nullptr, L"b"},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@a/s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, "AA"},
          {Op::Edit, 0, L"old", -1, nullptr},
          {Op::Name, 0, L"@b/s.xml", 0, ".A"},
          {Op::Notes, 1, L"old", -1, nullptr},
          {Op::Notes, 0, L"b", -1, "AB"}},
         {},
         {L"@a/s.xml", L"@a/s.xml"}},
        {"a save writes the file the project came from, not one found later",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Support, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, nullptr},
          {Op::Support, 0, L"@b/s.xml", -1, nullptr},
          {Op::Edit, 0, L"mine", -1, nullptr},
          {Op::Save, 0, nullptr, 0, nullptr},
          {Op::File, 0, L"@b/s.xml", 0, nullptr},
          {Op::File, 0, L"@a/s.xml", 1, nullptr, L"mine"}},
         {},
         {L"s.xml"}},
        {"asking for the project while it loads starts no second load",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Asking, 0, nullptr, -1, nullptr},
          {Op::Get, 0, nullptr, 1, "A"}},
         {L"0 BeforeLoad", L"0 Loaded"},
         {L"@a/s.xml"}},
        {"a listener removing itself while told leaves the others told",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Leaving, 0, nullptr, -1, nullptr},
          {Op::Listen, 0, nullptr, -1, nullptr},
          {Op::Load, 0, nullptr, 0, "A"}},
         {L"0 BeforeLoad", L"0 BeforeLoad", L"0 Loaded"},
         {L"@a/s.xml"}},
        {"closing a drawing keeps the other records and the shared project",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Open, 0, nullptr, -1, nullptr},
          {Op::Name, 1, L"@a/s.xml", 0, nullptr},
          {Op::Get, 1, nullptr, 1, "AA"},
          {Op::Close, 1, nullptr, -1, "A-"},
          {Op::Open, 0, nullptr, -1, "A-."},
          {Op::Name, 2, L"@a/s.xml", 0, nullptr},
          {Op::Activate, 0, nullptr, -1, "A-."},
          {Op::Get, 2, nullptr, 1, "A-A"}},
         {},
         {L"@a/s.xml", L"@a/s.xml", L"@a/s.xml"}},
        {"a drawing naming no file answers the lookup's status without notifications",
         {{Op::Listen, 0, nullptr, -1, nullptr},
          {Op::Load, 0, nullptr, 2, "."},
          {Op::Get, 0, nullptr, 0, "."}},
         {},
         {}},
        {"a failed read is not retried by getConventions until the file is named again",
         {{Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Corrupt, 0, L"@a/s.xml", -1, nullptr},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Listen, 0, nullptr, -1, nullptr},
          {Op::Get, 0, nullptr, 0, nullptr},
          {Op::Get, 0, nullptr, 0, nullptr},
          {Op::Write, 0, L"@a/s.xml", -1, nullptr},
          {Op::Get, 0, nullptr, 0, "."},
          {Op::Name, 0, L"@a/s.xml", 0, nullptr},
          {Op::Get, 0, nullptr, 1, "A"}},
         {L"0 BeforeLoad", L"0 LoadFailed", L"0 BeforeLoad", L"0 Loaded"},
         {L"@a/s.xml", L"@a/s.xml"}},
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.name);
        SessionRunner().Check(session);
    }
}

// Drawings of one host in a document list of the test's own, naming a schema
// file "one.xml" that the host's file search finds whatever its letter case.
class DocDataSharingTest : public ::testing::Test {
protected:
    DocDataSharingTest() {
        OcClassProject onDisk;
        onDisk.SetNotes(L"on disk");
        EXPECT_EQ(onDisk.Save(file_), 1);
        host_->AddSupportFile(L"one.xml", file_);
    }

    OcDocData& Open(const wchar_t* schema) {
        kvoc::refhost::Document& document =
            host_->OpenDocument(L"Drawing" + std::to_wstring(++opened_) + L".dwg");
        document.Db().SetSchemaFilename(schema);
        OcDocData* record = list_.AddRecord(&document);
        EXPECT_NE(record, nullptr);
        return *record;
    }
    // Gives record a new project with the notes; the list owns it then.
    static OcClassProject* Give(OcDocData& record, const wchar_t* notes) {
        auto project = std::make_unique<OcClassProject>();
        project->SetNotes(notes);
        EXPECT_EQ(record.replaceConventions(project.get()), 0);
        return project.release();
    }
    std::wstring SavedNotes() const {
        OcClassProject saved;
        return saved.Load(file_) == 1 ? saved.GetNotes() : L"(unreadable)";
    }

    kvoc::refhost::ScopedReferenceHost host_;
    const ScratchFolder scratch_{"doc_data_sharing"};
    const std::wstring file_ = scratch_.Wide(L"one.xml");
    kvoc::OcDocList list_;
    int opened_ = 0;
};

// A project given to one drawing belongs to the file that drawing names: the
// drawings naming that file (in any letter case) share it, edits and all,
// both on their first request and when they open afterwards.
TEST_F(DocDataSharingTest, AGivenProjectIsSharedByTheDrawingsNamingItsFile) {
    OcDocData& a = Open(L"one.xml");
    OcDocData& b = Open(L"ONE.XML");
    OcClassProject* given = Give(a, L"given");
    given->SetNotes(L"edited");

    EXPECT_EQ(b.getConventions(), given);
    ASSERT_EQ(a.conventions(), given);
    EXPECT_EQ(a.conventions()->GetNotes(), L"edited");

    OcDocData& c = Open(L"one.xml");
    EXPECT_EQ(c.conventions(), given);
    EXPECT_EQ(c.Save(), 0);
    EXPECT_EQ(SavedNotes(), L"edited");
}

// Two projects given to two drawings naming one file: a third drawing's first
// request shares one of them and destroys neither.
TEST_F(DocDataSharingTest, AFirstRequestDestroysNoGivenProject) {
    OcDocData& a = Open(L"one.xml");
    OcDocData& b = Open(L"ONE.XML");
    OcDocData& c = Open(L"One.xml");
    OcClassProject* first = Give(a, L"first");
    OcClassProject* second = Give(b, L"second");

    const OcClassProject* shared = c.getConventions();
    EXPECT_TRUE(shared == first || shared == second);
    ASSERT_EQ(a.conventions(), first);
    ASSERT_EQ(b.conventions(), second);
    EXPECT_EQ(a.conventions()->GetNotes(), L"first");
    EXPECT_EQ(b.conventions()->GetNotes(), L"second");
}

// Where a drawing's schema file is found nowhere, the name it stores decides:
// a drawing naming the same file name in another letter case shares the
// project given to the first, one naming another file does not.
TEST_F(DocDataSharingTest, ANameFoundNowhereSharesByTheNameIgnoringCase) {
    OcDocData& a = Open(L"new.xml");
    OcClassProject* given = Give(a, L"given");

    EXPECT_EQ(Open(L"NEW.XML").conventions(), given);
    EXPECT_EQ(Open(L"other.xml").conventions(), nullptr);
    EXPECT_EQ(a.conventions(), given);
}

// A save through one sharer of a given project tells the other drawings
// naming that file where it is: a file of that name found later elsewhere is
// never written.
TEST_F(DocDataSharingTest, ASaveTellsTheSharersNamingItsFileWhereItIs) {
    OcDocData& a = Open(L"one.xml");
    OcDocData& b = Open(L"ONE.XML");
    Give(a, L"given");
    ASSERT_EQ(b.getConventions(), a.conventions());
    ASSERT_EQ(b.Save(), 0);

    const std::wstring elsewhere = scratch_.Wide(L"elsewhere/one.xml");
    host_->AddSupportFile(L"one.xml", elsewhere);
    a.conventions()->SetNotes(L"edited");
    EXPECT_EQ(a.Save(), 0);
    EXPECT_EQ(SavedNotes(), L"edited");
    EXPECT_FALSE(std::filesystem::exists(kvoc::ToUtf8(elsewhere)));
}

} // namespace
