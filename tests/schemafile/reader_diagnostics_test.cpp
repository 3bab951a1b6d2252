// What the reader's diagnostics say: the class, category and property each
// one is inside, the facts of a refusal with notes where they come from,
// near names, repeated declarations, and each fault said once.
#include "schemafile/xml_convention_file.h"

#include "tests/schemafile/schema_file_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kvoc::DiagnosticSeverity;
using kvoc::SchemaDiagnostic;
using kvoc::SchemaProblem;
using kvoc::test::Loaded;

// Every expected line number below counts from the text a test hands to Load or LoadText. Checks
// compare exact messages and positions in the order the diagnostics are listed, so rewording a
// message or moving an element in a test's XML means updating both together.
class ReaderDiagnostics : public kvoc::test::SchemaFileFixture {
protected:
    // A file of the given lines below its Features line (line 2), so that
    // the first line given is line 3.
    std::unique_ptr<Loaded> Load(const std::string& body) const {
        // These two lines are the offset behind the expected line numbers of the tests that call
        // Load. A line added to or taken from this header shifts all of them.
        return LoadText("<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" "
                        "version=\"2.0\">\n" +
                        body + "</Features>\n");
    }
};

// A diagnostic of that problem and severity (the first), or null.
const SchemaDiagnostic* Find(const Loaded& loaded, SchemaProblem problem,
                             DiagnosticSeverity severity = DiagnosticSeverity::Warning) {
    // Bound by reference, so the address returned is that of the element itself. NotesAfter
    // subtracts the start of the same list from it, which a pointer to a copy would break. The
    // pointer lasts only as long as the Loaded it came from. Severity is compared as well as
    // problem because a note can carry the same problem as the warning it explains.
    for (const SchemaDiagnostic& d : loaded.diagnostics.Items())
        if (d.problem == problem && d.severity == severity)
            return &d;
    return nullptr;
}

// The notes right after the diagnostic at index, as line and message.
std::vector<std::pair<long, std::wstring>> NotesAfter(const Loaded& loaded,
                                                      const SchemaDiagnostic* item) {
    // item must be non-null and point into this Loaded's own list, so callers assert the result of
    // Find first.
    std::vector<std::pair<long, std::wstring>> notes;
    const auto& items = loaded.diagnostics.Items();
    // The pointer difference gives the item's index, and the scan starts one past it and stops at
    // the first entry that is not a note. With warning, note, note, warning, note and the first
    // warning as item, two notes come back; the last one belongs to the second warning.
    for (std::size_t i = std::size_t(item - items.data()) + 1;
         i < items.size() && items[i].severity == DiagnosticSeverity::Note; ++i)
        notes.emplace_back(items[i].line, items[i].message);
    return notes;
}

bool Contains(const std::wstring& text, const wchar_t* words) {
    // The match is exact as to case, and words must not be null. Tests use it where only part of a
    // message matters.
    return text.find(words) != std::wstring::npos;
}

const char* const kPipe =
    "<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
    "name=\"General\"><Properties>\n"
    "<Property name=\"Diameter\" primitivetype=\"OcNumericI4\" readOnly=\"Yes\" visible=\"No\" "
    "default=\"50\" range=\"[10,600]\"/>\n"
    "</Properties></Category></Categories></Feature>\n";

// A subclass of Pipe (lines from 6 on) whose General category holds the
// given overrides, one per line.
std::string Sub(const std::string& name, const std::string& super, const std::string& overrides) {
    return "<Feature name=\"" + name + "\" superclass=\"" + super +
           "\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
           "name=\"General\"><Overrides>\n" +
           overrides + "</Overrides></Category></Categories></Feature>\n";
}

TEST_F(ReaderDiagnostics, EachNamesOnlyWhatItIsInside) {
    const auto loaded =
        Load("<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories>\n"        // 3
             "<Category name=\"General\"><Properties>\n"                                    // 4
             "<Property name=\"Diameter\" primitivetype=\"OcNumericI4\"><In/></Property>\n" // 5
             "<Stray/></Properties></Category>\n"                                           // 6
             "<Category name=\"Other\" colour=\"red\"/>\n"                                  // 7
             "</Categories>\n"                                                              // 8
             "<Comment>Galvanised</Comment>\n"                                              // 9
             "</Feature>\n"                                                                 // 10
             "<Extra/>\n");                                                                 // 11
    // Collected in list order and compared whole, so a missing, extra or reordered diagnostic of
    // these two problems fails the test.
    std::vector<std::tuple<long, std::wstring, std::wstring, std::wstring>> where;
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::UnknownElement ||
            d.problem == SchemaProblem::UnknownAttribute)
            where.emplace_back(d.line, d.className, d.categoryName, d.propertyName);
    const std::vector<std::tuple<long, std::wstring, std::wstring, std::wstring>> expected = {
        {5, L"Pipe", L"General", L"Diameter"},
        {6, L"Pipe", L"General", L""},
        {7, L"Pipe", L"Other", L""},
        {9, L"Pipe", L"", L""},
        {11, L"", L"", L""},
    };
    EXPECT_EQ(where, expected) << loaded->Report();
}

TEST_F(ReaderDiagnostics, TheLanguageRefusalNamesNoClass) {
    // The answer No has to be queued before the load starts, since the load is what asks. LoadText
    // is used directly here because Load would supply an English header.
    host_->MessageBoxes().Queue(IDNO);
    const auto loaded = LoadText("<Features LCID=\"1031\" Language=\"Deutsch\">"
                                 "<Feature name=\"Pipe\"><Categories><Category name=\"G\"/>"
                                 "</Categories></Feature></Features>");
    // The severity is passed because Find looks for warnings by default and would return null for
    // this error.
    const SchemaDiagnostic* refused =
        Find(*loaded, SchemaProblem::LanguageRefused, DiagnosticSeverity::Error);
    ASSERT_NE(refused, nullptr) << loaded->Report();
    EXPECT_EQ(refused->className, L"");
    EXPECT_EQ(refused->categoryName, L"");
}

// The blamed class is the nearest ancestor that sets the value, not the root: Steel's 900 is
// outside Pipe's [10,600] too, yet the message and the note must name Mid.
TEST_F(ReaderDiagnostics, ARefusedLinkSaysTheFactsWithANoteWhereTheAncestorSetsThem) {
    // Mid narrows the range to [20,100] at line 7; Steel's overrides go
    // below it.
    const auto loaded =
        Load(kPipe + Sub("Mid", "Pipe", "<Override name=\"Diameter\" range=\"[20,100]\"/>\n") +
             Sub("Steel", "Mid", "<Override name=\"Diameter\" default=\"900\"/>\n") +
             Sub("Iron", "Mid", "<Override name=\"Diameter\" range=\"[0,100]\"/>\n") +
             Sub("Lead", "Pipe", "<Override name=\"Diameter\" readOnly=\"No\"/>\n") +
             Sub("Zinc", "Pipe", "<Override name=\"Diameter\" visible=\"Yes\"/>\n") +
             Sub("Tin", "Pipe", "<Override name=\"Diameter\" default=\"x\"/>\n"));
    // A single class that cannot be linked is an error and makes the load give 0; the tests whose
    // files only earn warnings expect 1.
    EXPECT_EQ(loaded->result, 0);
    struct Case {
        const wchar_t* cls;
        const wchar_t* facts;
        long noteLine; // 0: no note
        const wchar_t* note;
    };
    const Case cases[] = {
        {L"Steel", L"default 900 is outside [20,100], the range that Mid sets for Diameter", 7,
         L"Mid sets the range here"},
        {L"Iron", L"range [0,100] is not within [20,100], the range that Mid sets for Diameter", 7,
         L"Mid sets the range here"},
        {L"Lead", L"readOnly is refused: Pipe makes Diameter read-only", 4,
         L"Pipe makes Diameter read-only here"},
        {L"Zinc", L"visible is refused: Pipe hides Diameter", 4, L"Pipe hides Diameter here"},
        {L"Tin", L"default \"x\" is not a value of OcNumericI4", 0, nullptr},
    };
    for (const Case& c : cases) {
        // Unlike Find, this search also matches the class, because all five classes fail with the
        // same problem.
        const SchemaDiagnostic* failed = nullptr;
        for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
            if (d.problem == SchemaProblem::LinkFailed && d.className == c.cls &&
                d.severity == DiagnosticSeverity::Error)
                failed = &d;
        // An ASSERT, since failed is dereferenced next; it ends the whole test, so the class name
        // is printed to show which case stopped it.
        ASSERT_NE(failed, nullptr) << kvoc::ToUtf8(c.cls) << "\n" << loaded->Report();
        EXPECT_TRUE(Contains(failed->message, c.facts)) << kvoc::ToUtf8(failed->message);
        const auto notes = NotesAfter(*loaded, failed);
        if (c.note) {
            // Exactly one note is required, and the size has to be established before notes[0] is
            // read.
            ASSERT_EQ(notes.size(), 1u) << loaded->Report();
            EXPECT_EQ(notes[0], std::make_pair(c.noteLine, std::wstring(c.note)));
        } else {
            EXPECT_TRUE(notes.empty()) << loaded->Report();
        }
    }
}

// Attributes take effect in the order written, so the later of two that conflict is the one
// refused. R sets default 9 first and loses its range [1,5]; S sets the range first and loses its
// default.
TEST_F(ReaderDiagnostics, ARefusalWhileReadingSaysTheFacts) {
    const auto loaded =
        Load("<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
             "name=\"G\"><Properties>\n"
             "<Property name=\"R\" primitivetype=\"OcNumericI4\" default=\"9\" range=\"[1,5]\"/>\n"
             "<Property name=\"S\" primitivetype=\"OcNumericI4\" range=\"[1,5]\" default=\"9\"/>\n"
             "</Properties></Category></Categories></Feature>\n");
    // Severity is not filtered, so a note of this problem would land here too and fail the
    // comparison: the two messages must be all that is said.
    std::vector<std::wstring> messages;
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::RefusedSetting)
            messages.push_back(d.message);
    const std::vector<std::wstring> expected = {
        L"range [1,5] leaves out the default 9 this Property sets: refused",
        L"default 9 is outside [1,5], the range this Property sets: refused",
    };
    EXPECT_EQ(messages, expected) << loaded->Report();
}

// Each misspelling is one small slip from a known word. The type OcNumericl4 has a lower-case L
// where the real name has a capital I, and the enumeration 3 is one character from 2, the only one
// the file declares.
TEST_F(ReaderDiagnostics, SuggestsTheNearestNameOfTheVocabularyTypesWordsEnumsAndClasses) {
    const auto loaded =
        Load("<Enums><Enum name=\"2\"><enumerator enumeratorId=\"a\" enumeratorInt=\"1\"/></Enum>"
             "</Enums>\n"
             "<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories>\n" // 4
             "<Categroy name=\"G\"/><Category name=\"G\"><Properties>\n"
             "<Property name=\"P\" primitivtype=\"OcNumericI4\"/>\n"
             "<Property name=\"Q\" primitivetype=\"OcNumericl4\"/>\n"
             "<Property name=\"R\" primitivetype=\"OcBool\" readOnly=\"yes\"/>\n"
             "<Property name=\"S\" primitivetype=\"OcBool\" readOnly=\"Noo\"/>\n"
             "<Property name=\"T\" primitivetype=\"OcEnumType\" enumName=\"3\"/>\n"
             "</Properties></Category></Categories></Feature>\n"
             "<Feature name=\"Steel\" superclass=\"Pipr\" kvrxclassrange=\"\" base=\"No\"/>\n");
    // Only the tail of each message is compared; the wording before the semicolon is free to
    // change.
    const std::pair<SchemaProblem, const wchar_t*> expected[] = {
        {SchemaProblem::UnknownElement, L"; did you mean \"Category\"?"},
        {SchemaProblem::UnknownAttribute, L"; did you mean \"primitivetype\"?"},
        {SchemaProblem::UnknownType, L"; did you mean \"OcNumericI4\"?"},
        {SchemaProblem::UnknownEnumeration, L"; did you mean \"2\"?"},
    };
    // Find is called with its default severity, so these four must be warnings; an error of the
    // same problem would not be found.
    for (const auto& [problem, words] : expected) {
        const SchemaDiagnostic* d = Find(*loaded, problem);
        ASSERT_NE(d, nullptr) << kvoc::ToUtf8(words) << "\n" << loaded->Report();
        EXPECT_TRUE(Contains(d->message, words)) << kvoc::ToUtf8(d->message);
    }
    // The value is compared with case, so "yes" is a bad value with "Yes" as its suggestion.
    std::vector<std::wstring> yesNo;
    // The text is cut at its first semicolon. A message without one makes find return npos and
    // substr throw, so a lost suggestion still fails the test.
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::BadYesNo)
            yesNo.push_back(d.message.substr(d.message.find(L';')));
    EXPECT_EQ(yesNo,
              (std::vector<std::wstring>{L"; did you mean \"Yes\"?", L"; did you mean \"No\"?"}))
        << loaded->Report();
    // An unknown superclass is an error, unlike the misspellings above.
    const SchemaDiagnostic* super =
        Find(*loaded, SchemaProblem::UnresolvedSuperclass, DiagnosticSeverity::Error);
    ASSERT_NE(super, nullptr) << loaded->Report();
    EXPECT_EQ(super->message, L"superclass \"Pipr\" names no class of the file; did you mean "
                              L"\"Pipe\"?");
    EXPECT_EQ(NotesAfter(*loaded, super),
              (std::vector<std::pair<long, std::wstring>>{{4, L"class \"Pipe\" is here"}}));
}

// The two classes separate the two slips: Steel names the right category and a wrong property,
// Iron the right property in a wrong category. The suggestion for Iron says the word category to
// tell them apart.
TEST_F(ReaderDiagnostics, AnOverrideOfNothingSuggestsANearInheritedPropertyOrCategory) {
    const auto loaded =
        Load(kPipe + Sub("Steel", "Pipe", "<Override name=\"Diamter\" default=\"60\"/>\n") +
             "<Feature name=\"Iron\" superclass=\"Pipe\" kvrxclassrange=\"\" base=\"No\">"
             "<Categories><Category name=\"Genral\"><Overrides>\n"
             "<Override name=\"Diameter\" default=\"60\"/>\n"
             "</Overrides></Category></Categories></Feature>\n");
    std::vector<std::pair<std::wstring, std::wstring>> failed;
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::LinkFailed)
            failed.emplace_back(d.className, d.message.substr(d.message.find(L';')));
    // Sorting by class name keeps the check free of the order in which classes are linked; Steel
    // comes first in the file but second here.
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::pair<std::wstring, std::wstring>>{
                          {L"Iron", L"; did you mean category \"General\"?"},
                          {L"Steel", L"; did you mean \"Diameter\"?"}}))
        << loaded->Report();
}

// An attribute, an element and a superclass are each unknown and unlike any known name, covering
// three of the places where a suggestion could appear.
TEST_F(ReaderDiagnostics, AFarNameGetsNoSuggestion) {
    const auto loaded = Load("<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"No\" "
                             "colour=\"red\"/>\n<Comment/>\n"
                             "<Feature name=\"Duct\" superclass=\"Valve\" kvrxclassrange=\"\" "
                             "base=\"No\"/>\n");
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        EXPECT_FALSE(Contains(d.message, L"did you mean")) << kvoc::ToUtf8(d.message);
    // A near superclass brings a note at the suggested class, so a count of zero shows that Valve
    // was not matched to Pipe or Duct.
    EXPECT_EQ(loaded->diagnostics.Count(DiagnosticSeverity::Note), 0u) << loaded->Report();
}

TEST_F(ReaderDiagnostics, PropertiesOfOneNameInACategoryAreReportedAtTheLaterWithANote) {
    const std::string file =
        "<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
        "name=\"G\"><Properties>\n"
        "<Property name=\"X\" primitivetype=\"OcNumericI4\"/>\n" // 4
        "<Property name=\"x\" primitivetype=\"OcText\"/>\n"      // 5
        "<Property name=\"X\" primitivetype=\"OcBool\"/>\n"      // 6
        // A second category of that name shares the first one's names.
        "</Properties></Category><Category name=\"g\"><Properties>\n"
        "<Property name=\"X\" primitivetype=\"OcBool\"/>\n" // 8
        "</Properties></Category></Categories></Feature>\n";
    const auto loaded = Load(file);
    // Repeated names are only warned about, so the load still succeeds.
    EXPECT_EQ(loaded->result, 1) << loaded->Report();
    std::vector<std::tuple<DiagnosticSeverity, long, std::wstring>> repeated;
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::RepeatedPropertyName)
            repeated.emplace_back(d.severity, d.line, d.propertyName);
    const std::vector<std::tuple<DiagnosticSeverity, long, std::wstring>> expected = {
        {DiagnosticSeverity::Warning, 5, L"x"}, {DiagnosticSeverity::Note, 4, L"X"},
        {DiagnosticSeverity::Warning, 6, L"X"}, {DiagnosticSeverity::Note, 4, L"X"},
        {DiagnosticSeverity::Warning, 8, L"X"}, {DiagnosticSeverity::Note, 4, L"X"}};
    EXPECT_EQ(repeated, expected) << loaded->Report();
    const SchemaDiagnostic* first = Find(*loaded, SchemaProblem::RepeatedPropertyName);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Contains(first->message, L"ignoring case"));
}

// Category and property are both spelled differently from Pipe's, general and DIAMETER, so the
// match with the ancestor must ignore case in both.
TEST_F(ReaderDiagnostics, ASubclassDeclaringAnAncestorsPropertyIsReportedAndAnOverrideOfItToo) {
    const std::string file =
        std::string(kPipe) +
        "<Feature name=\"Steel\" superclass=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"general\"><Properties>\n"
        "<Property name=\"DIAMETER\" primitivetype=\"OcText\"/>\n" // 7
        "</Properties></Category></Categories></Feature>\n";
    auto loaded = Load(file);
    EXPECT_EQ(loaded->result, 1) << loaded->Report();
    // This points into the first load's diagnostics and must not be used once loaded is assigned
    // again further down.
    const SchemaDiagnostic* again = Find(*loaded, SchemaProblem::RedeclaredProperty);
    ASSERT_NE(again, nullptr) << loaded->Report();
    EXPECT_EQ(again->line, 7);
    EXPECT_EQ(again->className, L"Steel");
    EXPECT_EQ(NotesAfter(*loaded, again),
              (std::vector<std::pair<long, std::wstring>>{{4, L"Pipe declares Diameter here"}}));

    // An override below both cannot be linked: it says which two it names.
    loaded = Load(file + Sub("Iron", "Steel", "<Override name=\"Diameter\" visible=\"No\"/>\n"));
    // The redeclaration alone loads with a warning; it is the override of the doubled name that
    // turns the result into a failure.
    EXPECT_EQ(loaded->result, 0);
    const SchemaDiagnostic* clash =
        Find(*loaded, SchemaProblem::LinkFailed, DiagnosticSeverity::Error);
    ASSERT_NE(clash, nullptr) << loaded->Report();
    EXPECT_TRUE(
        Contains(clash->message, L"Pipe declares \"Diameter\", Steel declares \"DIAMETER\""))
        << kvoc::ToUtf8(clash->message);
    // The notes run from the root downwards, Pipe and then Steel, and each keeps the spelling of
    // its own declaration.
    EXPECT_EQ(NotesAfter(*loaded, clash),
              (std::vector<std::pair<long, std::wstring>>{{4, L"Pipe declares Diameter here"},
                                                          {7, L"Steel declares DIAMETER here"}}));
}

TEST_F(ReaderDiagnostics, ACycleIsOneErrorNamingEachClassWithANoteAtEach) {
    const auto loaded =
        Load("<Feature name=\"A\" superclass=\"C\" kvrxclassrange=\"\" base=\"No\"/>\n"
             "<Feature name=\"B\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"/>\n"
             "<Feature name=\"C\" superclass=\"B\" kvrxclassrange=\"\" base=\"No\"/>\n");
    EXPECT_EQ(loaded->result, 0);
    // Counting errors of every problem makes sure that the other two classes of the cycle do not
    // add errors of their own.
    EXPECT_EQ(loaded->diagnostics.Count(DiagnosticSeverity::Error), 1u) << loaded->Report();
    const SchemaDiagnostic* cycle =
        Find(*loaded, SchemaProblem::CyclicSuperclass, DiagnosticSeverity::Error);
    ASSERT_NE(cycle, nullptr) << loaded->Report();
    // The error sits at A, the first class of the cycle in the file. The message then follows the
    // superclass links from there until it returns to A.
    EXPECT_EQ(cycle->line, 3);
    EXPECT_TRUE(Contains(cycle->message, L"\"A\" -> \"C\" -> \"B\" -> \"A\""))
        << kvoc::ToUtf8(cycle->message);
    EXPECT_EQ(NotesAfter(*loaded, cycle),
              (std::vector<std::pair<long, std::wstring>>{
                  {5, L"class \"C\" names \"B\" as its superclass here"},
                  {4, L"class \"B\" names \"A\" as its superclass here"}}));
}

TEST_F(ReaderDiagnostics, ARefusedTextIsSaidOnce) {
    // The root's default is refused as unreadable while the file is read;
    // the check after linking does not say it again.
    const auto loaded = Load(
        "<Feature name=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories><Category "
        "name=\"G\"><Properties>\n"
        "<Property name=\"P\" primitivetype=\"OcNumericI4\" range=\"[1,5]\" default=\"abc\"/>\n"
        "</Properties></Category></Categories></Feature>\n"
        "<Feature name=\"C\" superclass=\"A\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"G\"><Overrides>\n<Override name=\"P\" range=\"[1;;x\"/>\n"
        "</Overrides></Category></Categories></Feature>\n");
    // Every severity counts here, so a note or an error about the same property would also raise
    // the total above one.
    std::size_t aboutP = 0;
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        aboutP += d.className == L"A" && d.propertyName == L"P" ? 1 : 0;
    EXPECT_EQ(aboutP, 1u) << loaded->Report();
    // The range [1,5] is written before the default, yet the message must say that abc is
    // unreadable, not that it is out of range.
    const SchemaDiagnostic* refused = Find(*loaded, SchemaProblem::RefusedSetting);
    ASSERT_NE(refused, nullptr) << loaded->Report();
    EXPECT_TRUE(Contains(refused->message, L"default \"abc\" is not a value of OcNumericI4"));
    // The override's unreadable range is the reason its link fails: one
    // error, no second warning.
    std::size_t aboutC = 0;
    // Only the class is compared, so anything said about C counts, whichever property it names.
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        aboutC += d.className == L"C" ? 1 : 0;
    EXPECT_EQ(aboutC, 1u) << loaded->Report();
}

TEST_F(ReaderDiagnostics, ALostHintSaysWhatTheCategorysHintElementsServe) {
    // Without hints a category fills three lines, its property on the second. The hints given for
    // G begin with a newline, which pushes the hint element to a fourth line and moves H down by
    // one.
    const auto category = [](const std::string& name, const std::string& hints) {
        return "<Category name=\"" + name +
               "\"><Properties>\n"
               "<Property name=\"Diameter\" primitivetype=\"OcText\" storageHint=\"h\"/>\n"
               "</Properties>" +
               hints + "</Category>\n";
    };
    // The beneficiary is the misspelled side here and the property name is right, so the
    // suggestion must offer Diamter, the name found in the list.
    const auto loaded =
        Load("<Feature name=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories>\n" +    // 3
             category("G", "\n<koc:StorageHints xmlns:koc=\"urn:k\"><Hint name=\"H\" "    // 4-6
                           "koc:beneficiaries=\"Diamter,Length\"/></koc:StorageHints>") + // 7
             category("H", "") +
             "</Categories></Feature>\n"); // 8-10
    std::vector<std::tuple<DiagnosticSeverity, long, std::wstring>> lost;
    for (const SchemaDiagnostic& d : loaded->diagnostics.Items())
        if (d.problem == SchemaProblem::HintLost)
            lost.emplace_back(d.severity, d.line, d.message);
    // G has hint elements but none for Diameter, so its warning offers a near name and a note
    // lists whom they serve, the comma-separated text split into names. H has no such element,
    // leaving nothing to suggest or point at, hence no note.
    const std::vector<std::tuple<DiagnosticSeverity, long, std::wstring>> expected = {
        {DiagnosticSeverity::Warning, 5,
         L"storageHint \"h\" is no XML text, and no hint element of category \"G\" names "
         L"\"Diameter\" among its beneficiaries: the property keeps no hint; did you mean "
         L"\"Diamter\"?"},
        {DiagnosticSeverity::Note, 7,
         L"the category's hint elements are here; they serve \"Diamter\", \"Length\""},
        {DiagnosticSeverity::Warning, 9,
         L"storageHint \"h\" is no XML text, and category \"H\" has no koc:StorageHints "
         L"element: the property keeps no hint"},
    };
    EXPECT_EQ(lost, expected) << loaded->Report();
}

TEST_F(ReaderDiagnostics, WhatLoadsIsTheSameWithoutDiagnostics) {
    // The whole text is spelled out, header included, because the same string goes both to
    // LoadText and to a plain file. It holds a redeclared and a repeated property, so the reader
    // has something to report.
    const std::string file =
        "<?xml version=\"1.0\"?>\n<Features Language=\"English\" LCID=\"1033\" version=\"2.0\">\n" +
        std::string(kPipe) +
        "<Feature name=\"Steel\" superclass=\"Pipe\" kvrxclassrange=\"\" base=\"No\"><Categories>"
        "<Category name=\"General\"><Properties>\n"
        "<Property name=\"Diameter\" primitivetype=\"OcText\"/>\n"
        "<Property name=\"diameter\" primitivetype=\"OcText\"/>\n"
        "</Properties></Category></Categories></Feature></Features>\n";
    const auto loaded = LoadText(file);
    // Loaded with the path alone, so no diagnostics are collected; the result and the number of
    // classes must match those of the load that did collect them.
    OcClassProject quiet;
    EXPECT_EQ(quiet.Load(WriteFile(file, L"quiet.xml")), loaded->result);
    EXPECT_EQ(loaded->result, 1) << loaded->Report();
    EXPECT_EQ(quiet.GetNumberOfClassDefs(), loaded->project->GetNumberOfClassDefs());
    // Steel declares Diameter and diameter, and both are still there: reporting a repeated name
    // does not remove the property.
    EXPECT_EQ(quiet.FindClassDef(L"Steel")
                  ->GetCategoryCollection()
                  .Find(L"General")
                  ->PropertyCollGetSize(),
              2);
}

} // namespace
