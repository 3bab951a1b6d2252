// The manual page against the command line it describes: an entry for every
// subcommand the tool has (and none it has not), each entry's synopsis with
// exactly the long options that subcommand's --help lists, the global options
// in OPTIONS, every name an edit refusal can print, and every diagnostic
// code. A new subcommand, option or code cannot go undocumented, nor a
// removed one stay in the page.
#include "tests/ocschema/ocschema_test_support.h"
#include "tools/ocschema/schema_view.h"

#include "schemafile/diagnostic_rules.h"

#include <map>
#include <regex>
#include <set>

namespace kvoc::ocschema::test {
namespace {

// The roff text as a reader sees it: font changes, zero-width marks and
// continuations taken out, escaped dashes and quotes as their characters.
std::string PlainText(const std::string& roff) {
    static const std::pair<std::regex, const char*> kEscapes[] = {
        {std::regex(R"(\\f[BIRP])"), ""}, {std::regex(R"(\\[&c])"), ""},
        {std::regex(R"(\\-)"), "-"},      {std::regex(R"(\\\(aq)"), "'"},
        {std::regex(R"(\\\(dq)"), "\""},
    };
    std::string text = roff;
    for (const auto& [escape, replacement] : kEscapes)
        text = std::regex_replace(text, escape, replacement);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The lines of the page's section (after ".SH name", up to the next .SH).
std::vector<std::string> PageSection(const std::vector<std::string>& page,
                                     const std::string& name) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : page) {
        if (line.rfind(".SH ", 0) == 0) {
            inside = line == ".SH " + name;
            continue;
        }
        if (inside)
            section.push_back(line);
    }
    return section;
}

// The COMMANDS section's entries: the first word of each .TP tag, with the
// tag line (the entry's synopsis).
std::map<std::string, std::string> CommandEntries(const std::vector<std::string>& page) {
    const std::vector<std::string> section = PageSection(page, "COMMANDS");
    std::map<std::string, std::string> entries;
    for (std::size_t i = 0; i + 1 < section.size(); ++i) {
        if (section[i] != ".TP")
            continue;
        const std::string tag = PlainText(section[i + 1]);
        entries[tag.substr(0, tag.find(' '))] = tag;
    }
    return entries;
}

// The lines of a --help section ("Subcommands:", "Options:"): those after
// its heading up to the next empty line.
std::vector<std::string> HelpSection(const std::string& help, const std::string& heading) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : Lines(help)) {
        if (line == heading)
            inside = true;
        else if (inside && line.empty())
            break;
        else if (inside)
            section.push_back(line);
    }
    return section;
}

// The long options a --help lists ("--lunits" of "  --lunits INT:INT in
// [1 - 5] ..."), without --help itself when withHelp is false.
std::set<std::string> HelpLongOptions(const std::string& help, bool withHelp) {
    std::set<std::string> options;
    for (const std::string& line : HelpSection(help, "Options:")) {
        if (line.rfind("  -", 0) != 0)
            continue; // a wrapped description
        std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
        for (std::string name; std::getline(names, name, ',');) {
            if (name.rfind("--", 0) == 0 && (withHelp || name != "--help"))
                options.insert(name);
        }
    }
    return options;
}

// Every long option named in text.
std::set<std::string> NamedLongOptions(const std::string& text) {
    static const std::regex kOption(R"(--[a-z][a-z-]*)");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

std::string Joined(const std::set<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

class ManualPage : public ::testing::Test {
protected:
    void SetUp() override {
        roff_ = ReadFile(OCSCHEMA_MANUAL_PAGE);
        ASSERT_FALSE(roff_.empty()) << OCSCHEMA_MANUAL_PAGE;
        page_ = Lines(roff_);
    }

    std::string roff_;
    std::vector<std::string> page_;
};

TEST_F(ManualPage, HasAnEntryWithTheOptionsOfEverySubcommand) {
    const RunResult top = Tool({"--help"});
    ASSERT_EQ(top.code, 0) << top.err;
    std::set<std::string> subcommands;
    for (const std::string& line : HelpSection(top.out, "Subcommands:")) {
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            subcommands.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    ASSERT_GE(subcommands.size(), 10u) << top.out;

    const std::map<std::string, std::string> entries = CommandEntries(page_);
    std::set<std::string> documented;
    for (const auto& [name, synopsis] : entries)
        documented.insert(name);
    EXPECT_EQ(Joined(documented), Joined(subcommands)) << "COMMANDS against ocschema --help";

    for (const std::string& name : subcommands) {
        const auto entry = entries.find(name);
        if (entry == entries.end())
            continue;
        const RunResult help = Tool({name, "--help"});
        ASSERT_EQ(help.code, 0) << name;
        EXPECT_EQ(Joined(NamedLongOptions(entry->second)), Joined(HelpLongOptions(help.out, false)))
            << "the synopsis of " << name << ": " << entry->second;
    }
}

TEST_F(ManualPage, DescribesTheGlobalOptionsAndEveryEditRefusal) {
    const RunResult top = Tool({"--help"});
    ASSERT_EQ(top.code, 0) << top.err;
    std::string options;
    for (const std::string& line : PageSection(page_, "OPTIONS"))
        options += PlainText(line) + "\n";
    const std::set<std::string> global = HelpLongOptions(top.out, true);
    ASSERT_FALSE(global.empty()) << top.out;
    for (const std::string& option : global)
        EXPECT_NE(options.find(option), std::string::npos) << option << " in OPTIONS";

    // The override errors are numbered down from -1; the first number the
    // tool has no name for ends them.
    int named = 0;
    for (int code = -1;; --code) {
        const auto error = static_cast<OcPropertyOverride::Error>(code);
        const std::string name = ErrorName(error);
        if (name == "Error" + std::to_string(code))
            break;
        ++named;
        EXPECT_NE(roff_.find(name), std::string::npos) << name << " is not in the page";
    }
    EXPECT_GT(named, 0);
}

// DIAGNOSTICS has an entry for every rule's code, tagged with the code and
// its title and followed by its paragraph, and none for a code no rule has.
TEST_F(ManualPage, ListsEveryDiagnosticCodeWithItsTitle) {
    const std::vector<std::string> section = PageSection(page_, "DIAGNOSTICS");
    std::map<std::string, std::string> entries;
    for (std::size_t i = 0; i + 2 < section.size(); ++i) {
        if (section[i] != ".TP")
            continue;
        const std::string tag = PlainText(section[i + 1]);
        entries[tag.substr(0, tag.find(' '))] = tag;
        EXPECT_NE(section[i + 2].rfind('.', 0), 0u) << tag << " has no paragraph";
    }
    std::set<std::string> codes;
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules()) {
        codes.insert(rule.code);
        const auto entry = entries.find(rule.code);
        ASSERT_NE(entry, entries.end()) << rule.code << " is not in DIAGNOSTICS";
        EXPECT_EQ(entry->second, std::string(rule.code) + " " + rule.title);
    }
    for (const auto& [code, tag] : entries)
        EXPECT_EQ(codes.count(code), 1u) << tag << " is no rule's code";
}

} // namespace
} // namespace kvoc::ocschema::test
