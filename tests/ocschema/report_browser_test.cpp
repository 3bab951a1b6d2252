// The report page in a real browser: headless Chromium, driven over the
// DevTools protocol on a pipe (fds 3 and 4, NUL-terminated JSON messages),
// renders the report of the building example and of a generated schema of
// 4,000 classes; the tests read the rendered document, type into the search
// box, follow the address and the back button, and leave screenshots in
// the build folder. Without Chromium, or when it cannot start, they skip.
#include "tests/ocschema/ocschema_test_support.h"

#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schemafile/diagnostic_rules.h"
#include "tools/ocschema/schema_view.h"
#include "tools/ocschema/session.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

namespace kvoc::ocschema::test {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The first of the names that is an executable on PATH, or empty.
std::string FindProgram(const std::vector<std::string>& names) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        for (const std::string& name : names) {
            std::string candidate = folder;
            candidate += '/';
            candidate += name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

std::string Base64Decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string::npos)
            continue;
        buffer = (buffer << 6U) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> static_cast<unsigned>(bits)) & 0xFFU);
        }
    }
    return bytes;
}

// One headless Chromium with one page, spoken to over the DevTools pipe.
// Every wait has a deadline, so a browser that hangs fails the test rather
// than the run.
class Browser {
public:
    Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser() { Stop(); }

    // Starts the browser; empty on success, otherwise why it could not.
    std::string Start(const std::string& program, const std::string& profile) {
        std::array<int, 2> toBrowser{};
        std::array<int, 2> fromBrowser{};
        if (pipe2(toBrowser.data(), O_CLOEXEC) != 0 || pipe2(fromBrowser.data(), O_CLOEXEC) != 0)
            return "no pipes";
        const std::vector<std::string> args = {program,
                                               "--headless",
                                               "--no-sandbox",
                                               "--disable-gpu",
                                               "--remote-debugging-pipe",
                                               "--no-first-run",
                                               "--disable-extensions",
                                               "--hide-scrollbars",
                                               "--user-data-dir=" + profile,
                                               "about:blank"};
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own, so that stopping it stops its helpers too.
            setpgid(0, 0);
            // The browser reads fd 3 and writes fd 4. The pipe's ends are
            // moved above them first, since they may be 3 or 4 themselves
            // (and dup2 onto itself would keep close-on-exec).
            const int reading = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
            const int writing = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
            dup2(reading, 3);
            dup2(writing, 4);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (pid_ > 0)
            setpgid(pid_, pid_); // as the child does, whichever runs first
        close(toBrowser[0]);
        close(fromBrowser[1]);
        write_ = toBrowser[1];
        read_ = fromBrowser[0];
        if (pid_ < 0)
            return "cannot fork";
        const std::optional<Json> version = Call("Browser.getVersion", Json::object(), false);
        if (!version)
            return "Chromium did not answer on the DevTools pipe";
        return {};
    }

    // Opens url in a new page of 1280 by 900 pixels and waits for the
    // page's script to have run (without scripts, for the page to load);
    // false when it never did.
    bool Open(const std::string& url, bool scripts = true) {
        const auto target = Call("Target.createTarget", {{"url", "about:blank"}}, false);
        if (!target)
            return false;
        const auto attached = Call("Target.attachToTarget",
                                   {{"targetId", (*target)["targetId"]}, {"flatten", true}}, false);
        if (!attached)
            return false;
        session_ = (*attached)["sessionId"].get<std::string>();
        Call("Emulation.setDeviceMetricsOverride",
             {{"width", 1280}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}});
        Call("Page.enable", Json::object());
        if (!scripts)
            Call("Emulation.setScriptExecutionDisabled", {{"value", true}});
        if (!Call("Page.navigate", {{"url", url}}))
            return false;
        return WaitFor(scripts ? "document.documentElement.getAttribute('data-ready') === '1'"
                               : "document.readyState === 'complete' && "
                                 "document.getElementById('diagnostics') !== null");
    }

    // The value of a JavaScript expression (returned by value), or null.
    Json Evaluate(const std::string& expression) {
        const auto result =
            Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
        if (!result || result->contains("exceptionDetails"))
            return nullptr;
        return (*result)["result"].value("value", Json());
    }

    // Waits until the expression is true; false after the deadline.
    bool WaitFor(const std::string& expression) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (Evaluate(expression) == Json(true))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Types text into the focused element as a keyboard would.
    void Type(const std::string& text) { Call("Input.insertText", {{"text", text}}); }

    // Writes a PNG of the page's viewport; false when none came.
    bool Screenshot(const std::filesystem::path& path) {
        const auto shot = Call("Page.captureScreenshot", {{"format", "png"}});
        if (!shot || !shot->contains("data"))
            return false;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << Base64Decode((*shot)["data"].get<std::string>());
        return std::filesystem::file_size(path) > 0;
    }

    // Ends the browser and its helper processes and waits for it.
    void Stop() {
        if (write_ >= 0)
            close(write_);
        if (read_ >= 0)
            close(read_);
        write_ = read_ = -1;
        if (pid_ > 0) {
            if (kill(-pid_, SIGTERM) != 0)
                kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    // Sends a command (to the page's session unless toBrowser) and waits
    // for its answer; null on an error answer, a closed pipe or timeout.
    std::optional<Json> Call(const std::string& method, const Json& params, bool toPage = true) {
        Json message = {{"id", ++lastId_}, {"method", method}, {"params", params}};
        if (toPage && !session_.empty())
            message["sessionId"] = session_;
        std::string bytes = message.dump();
        bytes.push_back('\0');
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = write(write_, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0)
                return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (true) {
            const std::optional<Json> answer = NextMessage(deadline);
            if (!answer)
                return std::nullopt;
            if (answer->value("id", -1) != lastId_)
                continue; // an event, or the answer to an earlier command
            if (answer->contains("error"))
                return std::nullopt;
            return (*answer)["result"];
        }
    }

    std::optional<Json> NextMessage(Clock::time_point deadline) {
        while (true) {
            const std::size_t end = received_.find('\0');
            if (end != std::string::npos) {
                Json message = Json::parse(received_.substr(0, end), nullptr, false);
                received_.erase(0, end + 1);
                return message;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd ready{read_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            std::array<char, 65536> chunk{};
            const ssize_t n = read(read_, chunk.data(), chunk.size());
            if (n <= 0)
                return std::nullopt;
            received_.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int write_ = -1;
    int read_ = -1;
    int lastId_ = 0;
    std::string session_;
    std::string received_;
};

std::filesystem::path ScreenshotFolder() {
    return KVOC_SCREENSHOT_DIR;
}

class ReportInBrowser : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        const std::string program = FindProgram({"chromium", "chromium-browser"});
        if (program.empty())
            GTEST_SKIP() << "Chromium is not installed (scripts/setup installs it)";
        const std::string reason = browser_.Start(program, Path("profile"));
        if (!reason.empty())
            GTEST_SKIP() << "Chromium cannot start: " << reason;
    }

    // The browser ends before its profile in the scratch folder goes; a
    // helper still closing may write there a moment longer.
    void TearDown() override {
        browser_.Stop();
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::error_code error;
            std::filesystem::remove_all(Path("profile"), error);
            if (!error)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ScratchTest::TearDown();
    }

    // Writes the report of schema and opens it at the address fragment.
    void OpenReport(const std::string& schema, const std::string& fragment = "",
                    bool scripts = true) {
        page_ = Path("report.html");
        const RunResult result = Tool({"report", schema, "-o", page_});
        ASSERT_NE(result.code, 2) << result.err;
        ASSERT_TRUE(browser_.Open("file://" + page_ + fragment, scripts))
            << "the page never loaded or its script never ran";
    }

    // Sets the address fragment and waits for the view of that class.
    void Go(const std::string& id, const std::string& name) {
        browser_.Evaluate("location.hash = " + Json("#" + id).dump());
        ASSERT_TRUE(browser_.WaitFor("document.getElementById('view').dataset.class === " +
                                     Json(name).dump()))
            << name;
    }

    // The names of the tree's classes that are shown.
    std::vector<std::string> ShownClasses() {
        const Json names = browser_.Evaluate(
            "Array.from(document.querySelectorAll('ul.tree li')).filter(li => "
            "li.offsetParent !== null).map(li => li.querySelector(':scope > a, :scope > .name')"
            ".textContent)");
        return names.is_array() ? names.get<std::vector<std::string>>()
                                : std::vector<std::string>{};
    }

    void Search(const std::string& text) {
        browser_.Evaluate("document.getElementById('search').focus(); "
                          "document.getElementById('search').select()");
        browser_.Type(text);
    }

    Browser browser_;
    std::string page_;
};

// The rendered view's property rows: per row the category, the property
// and per setting [value, whether this class sets it, the class a link
// names as the setter or ""].
const char* const kRenderedRows = R"js(
Array.from(document.querySelectorAll('#view table.props')).map(table =>
  Array.from(table.querySelectorAll('tbody tr')).map(tr => {
    const cells = Array.from(tr.children).slice(2, 6).map(td => {
      const value = td.querySelector('.value');
      const from = td.querySelector('.from a');
      return [value ? (value.classList.contains('empty') ? '' : value.textContent) : null,
              td.classList.contains('own'), from ? from.textContent : ''];
    });
    return [table.dataset.category, tr.dataset.property, cells];
  })).flat()
)js";

// The rows the view should show for cls: its effective properties as
// schema_view computes them, grouped by category in the order categories
// first come.
Json ExpectedRows(OCClassDef& cls) {
    const std::vector<EffectiveProperty> rows = EffectiveProperties(cls);
    std::vector<std::string> categories;
    for (const EffectiveProperty& row : rows) {
        if (std::find(categories.begin(), categories.end(), row.category) == categories.end())
            categories.push_back(row.category);
    }
    const std::string self = U8(cls.GetClassname());
    Json expected = Json::array();
    for (const std::string& category : categories) {
        for (const EffectiveProperty& row : rows) {
            if (row.category != category)
                continue;
            Json cells = Json::array();
            for (const Setting* setting :
                 {&row.defaultValue, &row.range, &row.readOnly, &row.visible}) {
                const bool own = setting->set && setting->from == self;
                const bool named = setting->set && !own && setting->from != row.introducedBy;
                cells.push_back(Json::array({setting->set ? Json(setting->value) : Json(nullptr),
                                             own, named ? setting->from : ""}));
            }
            expected.push_back(Json::array({row.category, row.name, cells}));
        }
    }
    return expected;
}

TEST_F(ReportInBrowser, TheAddressOpensDuctWithTheSettingsItsOverridesMakeMarkedAsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(OpenReport(Example("building.xml"), "#class-Duct"));
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('ul.tree li > a').length"), 44);
    ASSERT_EQ(browser_.Evaluate("document.getElementById('view').dataset.class"), "Duct");
    // Duct's overrides set the defaults of System, ServiceLayer and Colour.
    const Json own = browser_.Evaluate(
        "Array.from(document.querySelectorAll('#view table[data-category=General] tr')).filter("
        "tr => tr.querySelector('td.own')).map(tr => [tr.dataset.property, "
        "tr.querySelector('td.own .value').textContent])");
    EXPECT_EQ(own, Json::parse(R"([["System","1"],["ServiceLayer","M-DUCT"],)"
                               R"(["Colour","0,128,255"]])"));
    // One block per category, each once.
    EXPECT_EQ(browser_.Evaluate("Array.from(document.querySelectorAll('#view h4')).map(h => "
                                "h.textContent)"),
              Json::parse(R"(["General","Maintenance","Size","Air"])"));
    EXPECT_EQ(browser_.Evaluate("Array.from(document.querySelectorAll('#view .crumbs a')).map("
                                "a => a.textContent)"),
              Json::parse(R"(["ServiceElement"])"));
    EXPECT_EQ(browser_.Evaluate("Array.from(document.querySelectorAll('#view .subclasses a'))"
                                ".map(a => a.textContent)"),
              Json::parse(R"(["RectangularDuct","RoundDuct","FlexibleDuct"])"));
    // The neighbourhood: the superclass, Duct, three subclasses and the four
    // below them, each a link to its class.
    EXPECT_EQ(browser_.Evaluate("Array.from(document.querySelectorAll('#view .neighbourhood svg "
                                "a')).map(a => a.getAttribute('href'))"),
              Json::parse(R"(["#class-ServiceElement","#class-Duct","#class-RectangularDuct",)"
                          R"("#class-RoundDuct","#class-FlexibleDuct","#class-InsulatedRectDuct",)"
                          R"("#class-FireRatedRectDuct","#class-SpiralDuct",)"
                          R"("#class-FlexibleConnector"])"));
    EXPECT_TRUE(browser_.Screenshot(ScreenshotFolder() / "building-Duct.png"));
}

// The script's effective settings are schema_view's, class by class.
TEST_F(ReportInBrowser, EveryClassShowsTheSettingsSchemaViewComputes) {
    ASSERT_NO_FATAL_FAILURE(OpenReport(Example("building.xml")));
    Session session;
    const LoadedSchema schema = session.Load(Example("building.xml"));
    ASSERT_TRUE(schema.loaded);
    const ClassTree tree = BuildClassTree(*schema.project);
    const Json ids =
        browser_.Evaluate("Array.from(document.querySelectorAll('ul.tree li > a')).map(a => a.id)");
    const std::vector<OCClassDef*> classes = tree.DepthFirst();
    ASSERT_EQ(ids.size(), classes.size());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const std::string name = U8(classes[i]->GetClassname());
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Go(ids[i].get<std::string>(), name));
        EXPECT_EQ(browser_.Evaluate(kRenderedRows), ExpectedRows(*classes[i]));
    }
}

TEST_F(ReportInBrowser, SearchNarrowsTheTreeAndTheBackButtonReturns) {
    ASSERT_NO_FATAL_FAILURE(OpenReport(Example("building.xml")));
    EXPECT_TRUE(browser_.Screenshot(ScreenshotFolder() / "building.png"));
    EXPECT_EQ(ShownClasses().size(), 44u);
    EXPECT_EQ(browser_.Evaluate("document.querySelector('#view > p.hint') !== null"), true);
    Search("spiral");
    EXPECT_EQ(ShownClasses(),
              (std::vector<std::string>{"ServiceElement", "Duct", "RoundDuct", "SpiralDuct"}));
    // A property name finds the classes that declare or set it.
    Search("releasetemp");
    EXPECT_EQ(ShownClasses(), (std::vector<std::string>{"ServiceElement", "Fitting", "Damper",
                                                        "FireDamper", "MotorisedFireDamper"}));
    EXPECT_TRUE(browser_.Screenshot(ScreenshotFolder() / "building-search.png"));
    Search("no class is named so");
    EXPECT_TRUE(ShownClasses().empty());
    Search("");
    browser_.Evaluate("document.getElementById('search').dispatchEvent(new Event('input'))");
    EXPECT_EQ(ShownClasses().size(), 44u);
    // Folding to one level leaves the roots.
    browser_.Evaluate("document.querySelector('#levels button[data-levels=\"1\"]').click()");
    EXPECT_EQ(ShownClasses(), (std::vector<std::string>{"ServiceElement", "BuildingElement"}));
    ASSERT_NO_FATAL_FAILURE(Go("class-Duct", "Duct"));
    ASSERT_NO_FATAL_FAILURE(Go("class-SpiralDuct", "SpiralDuct"));
    browser_.Evaluate("history.back()");
    EXPECT_TRUE(browser_.WaitFor("document.getElementById('view').dataset.class === 'Duct'"));
    browser_.Evaluate("history.back()");
    EXPECT_TRUE(browser_.WaitFor("document.querySelector('#view > p.hint') !== null"));
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('ul.tree li.selected').length"), 0);
    // A class's name alone opens it too, whatever its case.
    ASSERT_NO_FATAL_FAILURE(Go("rounDduct", "RoundDuct"));
}

// Without scripts the page shows the tree and the diagnostics, and the
// search box it could not work is not shown.
TEST_F(ReportInBrowser, WithoutScriptsTheTreeAndDiagnosticsShow) {
    ASSERT_NO_FATAL_FAILURE(OpenReport(Example("mistakes.xml"), "", false));
    EXPECT_EQ(browser_.Evaluate("document.documentElement.getAttribute('data-ready')"), nullptr);
    EXPECT_FALSE(ShownClasses().empty());
    EXPECT_EQ(browser_.Evaluate("Array.from(document.querySelectorAll('table.diagnostics tbody "
                                "tr td:first-child')).map(td => td.textContent)"),
              Json::parse(R"(["10","11","12","21","9","25","27"])"));
    EXPECT_EQ(browser_.Evaluate("document.getElementById('search').offsetParent"), nullptr);
    EXPECT_TRUE(browser_.Screenshot(ScreenshotFolder() / "mistakes-without-scripts.png"));
}

// A schema that did not load has no classes to show; the script still
// runs, and the address of a class shows nothing.
TEST_F(ReportInBrowser, ASchemaThatDidNotLoadShowsNoClass) {
    ASSERT_NO_FATAL_FAILURE(OpenReport(Example("mistakes.xml"), "#class-Duct"));
    EXPECT_EQ(browser_.Evaluate("document.getElementById('view').hidden"), true);
    // Six diagnostics and the error's note.
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('table.diagnostics tbody tr').length"),
              7);
    EXPECT_FALSE(ShownClasses().empty());
}

TEST_F(ReportInBrowser, AClassShowsTheDiagnosticsConcerningIt) {
    const std::string schema = Write(
        "warned.xml", Schema("<Feature name=\"Base\" kvrxclassrange=\"KvDbLine\" base=\"Yes\"/>\n"
                             "<Feature name=\"Sub\" superclass=\"Base\" "
                             "kvrxclassrange=\"KvDbLine\" bogus=\"1\"/>\n"));
    ASSERT_NO_FATAL_FAILURE(OpenReport(schema, "#class-Sub"));
    EXPECT_EQ(browser_.Evaluate(
                  "Array.from(document.querySelectorAll('#view .class-diagnostics tbody td'))"
                  ".slice(0, 4).map(td => td.textContent)"),
              Json::array(
                  {"4", "1", "warning", kvoc::RuleOf(kvoc::SchemaProblem::UnknownAttribute).code}));
    ASSERT_NO_FATAL_FAILURE(Go("class-Base", "Base"));
    EXPECT_EQ(browser_.Evaluate("document.querySelector('#view .class-diagnostics p.none') !== "
                                "null"),
              true);
}

TEST_F(ReportInBrowser, AGeneratedSchemaOf4000ClassesRendersAndSearches) {
#ifndef KVOC_SCHEMA_GENERATOR
    GTEST_SKIP() << "the schema generator is built with the benchmarks (KVOC_BUILD_BENCH)";
#else
    const std::string schema = Path("schema-4000.xml");
    const std::string command =
        std::string(KVOC_SCHEMA_GENERATOR) + " --generate 4000 " + schema + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenReport(schema, "#class-Class4"));
    EXPECT_LT(std::filesystem::file_size(page_), 10'000'000u);
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('ul.tree li').length"), 4000);
    EXPECT_TRUE(browser_.Screenshot(ScreenshotFolder() / "generated-4000-Class4.png"));
    // Class4 is the fifth of its chain: 200 properties; its own 40 and the
    // 16 it overrides (every fifth integer property of each of its four
    // ancestors) have settings marked as its own.
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('#view table.props tbody tr').length"),
              200);
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('#view table.props tbody "
                                "tr:has(td.own)').length"),
              56);
    Search("Class3999");
    EXPECT_EQ(ShownClasses(), (std::vector<std::string>{"Class3995", "Class3996", "Class3997",
                                                        "Class3998", "Class3999"}));
    browser_.Evaluate("location.hash = ''");
    Search("");
    browser_.Evaluate("document.getElementById('search').dispatchEvent(new Event('input'))");
    EXPECT_TRUE(browser_.Screenshot(ScreenshotFolder() / "generated-4000.png"));
#endif
}

} // namespace
} // namespace kvoc::ocschema::test
