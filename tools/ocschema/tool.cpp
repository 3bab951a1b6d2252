/*
 * Turns a command line into one call of a subcommand's Run function and returns its exit status.
 * RunTool refuses arguments that are not UTF-8, declares the options of each subcommand with the
 * Add helpers, and parses. Parsing only fills the option structs and stores the chosen call in a
 * function object; the call is made after the parse, once --color has settled the colour of the
 * shared Io. A parse error is printed with a hint where one fits, and gives the usage status. The
 * option structs, the Io and the stored call are locals of RunTool, bound by reference, so they
 * must live until the call returns.
 */
#include "tools/ocschema/tool.h"

#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#ifndef OCSCHEMA_VERSION
// Used when the build defines no version. A definition from the build must be a quoted string,
// since RunTool appends it to a std::string.
#define OCSCHEMA_VERSION "0"
#endif

namespace kvoc::ocschema {

namespace {

// The keys must be lower case and the same words as in AddLanguage's IsMember list. A word in the
// list but not here would make at() throw std::out_of_range, which RunTool does not catch, as it
// catches only CLI::ParseError.
const std::map<std::string, LanguagePolicy> kLanguagePolicies = {
    {"refuse", LanguagePolicy::Refuse}, {"accept", LanguagePolicy::Accept}};

// Binds the option to a policy the caller owns, which must outlive the parse. When the option is
// not given the callback does not run, so the default is whatever the options struct starts with,
// and a change of default belongs there and in this help text.
void AddLanguage(CLI::App& command, LanguagePolicy& policy) {
    // The transform puts the list's own spelling in place of the word before the callback sees it:
    // "Accept" becomes "accept", which at() then finds. With a plain check the map lookup would
    // get the user's capitals and throw.
    command
        .add_option_function<std::string>(
            "--language-mismatch",
            [&policy](const std::string& word) { policy = kLanguagePolicies.at(word); },
            "Answer to a file whose language differs from the host's: refuse (the default; "
            "reported as an error) or accept")
        ->transform(CLI::IsMember({"refuse", "accept"}, CLI::ignore_case));
}

// Shared by value and range, so that both take a drawing's units alike. Values outside the limits
// end the parse with an error, and the fields keep their initial values when the options are left
// out.
void AddUnits(CLI::App& command, UnitsOptions& units) {
    // Both ends of CLI::Range are allowed, and the two scales start differently: --lunits 0 is
    // refused while --aunits 0 means degrees.
    command
        .add_option("--lunits", units.lunits,
                    "Linear units of the drawing: 1 scientific, 2 decimal, 3 engineering, "
                    "4 architectural, 5 fractional")
        ->check(CLI::Range(1, 5));
    command
        .add_option("--aunits", units.aunits,
                    "Angular units of the drawing: 0 degrees, 1 degrees/minutes/seconds, "
                    "2 grads, 3 radians, 4 surveyor's units")
        ->check(CLI::Range(0, 4));
}

// One definition for the subcommands that write files, so the flag has the same name and meaning
// in each. The flag only sets the bool; the links themselves are looked at when the target is
// written.
void AddBreakLinks(CLI::App& command, bool& breakLinks) {
    command.add_flag("--break-links", breakLinks,
                     "Write even over a file with other hard links (they keep the old contents)");
}

// The most spaces per level fmt and convert lay out with.
constexpr int kMaxIndent = 16;

// A template so that indent fields of different types can share the option and its limit. A field
// is written only when --indent is given: 0 and 16 are taken, 17 is a parse error.
template <class Target> void AddIndent(CLI::App& command, Target& indent, const std::string& help) {
    command.add_option("--indent", indent, help)->check(CLI::Range(0, kMaxIndent));
}

// Keeps three states apart: the target stays empty when the option is absent, and otherwise holds
// true or false. That lets an edit tell "set to no" from "leave as it is". Comparing with "yes"
// alone is enough because the transform has already refused other words and lowered the case, so
// "YES" gives true and "No" gives false.
void AddYesNo(CLI::App& command, const std::string& name, std::optional<bool>& target,
              const std::string& help) {
    command
        .add_option_function<std::string>(
            name, [&target](const std::string& word) { target = word == "yes"; }, help)
        ->transform(CLI::IsMember({"yes", "no"}, CLI::ignore_case));
}

// Lower-case keys again, though the help shows capitals: "TB" is lowered by the transform in
// AddGraphScope before the lookup. A new direction needs an entry here and in that list.
const std::map<std::string, GraphDirection> kGraphDirections = {
    {"tb", GraphDirection::TopToBottom},
    {"lr", GraphDirection::LeftToRight},
    {"bt", GraphDirection::BottomToTop},
    {"rl", GraphDirection::RightToLeft}};

// graph's choice of classes (--root, --depth, --all) and --rankdir.
void AddGraphScope(CLI::App& command, GraphOptions& graph) {
    // Kept as a pointer because the two options below are tied to it, so it has to be added before
    // them.
    CLI::Option* root = command.add_option(
        "--root", graph.root,
        "Draw this class's neighbourhood: its superclasses, itself and its subclasses");
    // Without --root a depth has nothing to count from, so --depth alone is a parse error. --root
    // A --depth 0 draws A without its subclasses.
    command
        .add_option("--depth", graph.depth,
                    "Levels of subclasses below --root (0: none; the default is " +
                        std::to_string(kDefaultGraphDepth) + ")")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()))
        ->needs(root);
    // Asking for every class contradicts asking for one neighbourhood, so --root and --all
    // together are refused in the parse and the graph code need not choose between them.
    command
        .add_flag("--all", graph.all,
                  "Draw every class even when there are more than " +
                      std::to_string(kReadableGraphClasses))
        ->excludes(root);
    command
        .add_option_function<std::string>(
            "--rankdir",
            [&graph](const std::string& word) { graph.direction = kGraphDirections.at(word); },
            "Where the superclasses stand: TB at the top (the default), LR on the left, BT at "
            "the bottom, RL on the right")
        ->transform(CLI::IsMember({"tb", "lr", "bt", "rl"}, CLI::ignore_case));
}

// These words must match the --format list in AddCheckOutput, for the same reason as the language
// words above.
const std::map<std::string, CheckFormat> kCheckFormats = {
    {"text", CheckFormat::Text}, {"json", CheckFormat::Json}, {"sarif", CheckFormat::Sarif}};

// Collects what shapes check's report, apart from which files are read and the language answer.
// Each option writes one field of the caller's CheckOptions and leaves it alone when not given.
void AddCheckOutput(CLI::App& command, CheckOptions& check) {
    command
        .add_option_function<std::string>(
            "--format",
            [&check](const std::string& word) { check.format = kCheckFormats.at(word); },
            "Output: text (the default), json or sarif (SARIF 2.1.0, for code-scanning tools)")
        ->transform(CLI::IsMember({"text", "json", "sarif"}, CLI::ignore_case));
    // A shorthand that writes the same field as --format, so the code that prints has one format
    // to look at. It also gives check the --json spelling that value, range, show and diff have.
    command.add_flag_callback(
        "--json", [&check] { check.format = CheckFormat::Json; }, "Write JSON (--format json)");
    // Two words reduced to one bool: "error" sets errorsOnly, "warning" clears it. A third level
    // would need another type for the field, as any other word would count as "warning" here.
    command
        .add_option_function<std::string>(
            "--severity", [&check](const std::string& word) { check.errorsOnly = word == "error"; },
            "The least severity reported: warning (the default) or error (warnings are neither "
            "printed nor counted)")
        ->transform(CLI::IsMember({"warning", "error"}, CLI::ignore_case));
    command.add_flag("-q,--quiet", check.quiet, "Print the diagnostics only, no summary lines");
    command.add_flag("--werror", check.warningsAsErrors,
                     "Report and count every warning as an error");
    command.add_flag("--show-source", check.showSource,
                     "Print the source line and a caret under the column after each diagnostic "
                     "(the default when the output is coloured)");
}

// A word that the command line read as an option the command does not have,
// or empty: a file or value that starts with '-' is such a word.
std::string RefusedOptionWord(const CLI::App& app) {
    // The search goes into the subcommands as well, since a word nobody took may be kept by the
    // command that met it rather than by the top level.
    for (const std::string& word : app.remaining(true)) {
        // A lone "-" is left out by the size test, because it stands for standard input and is no
        // option; "--" is left out as the end-of-options mark. The first word that remains is the
        // one reported.
        if (word.size() > 1 && word[0] == '-' && word != "--")
            return word;
    }
    return {};
}

// A line on how to give what a parse error was most likely meant to be, or
// empty. A missing or unexpected argument is often a file or value taken
// for an option, or a "--" meant as a value but read as the end of options.
std::string ParseErrorHint(const CLI::App& app, const CLI::ParseError& error,
                           const std::vector<std::string>& args) {
    // The error's name is not its kind (an extras error carries the
    // command's name there), so the kind is told by its type.
    const bool missing = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
    // Other errors, such as a number out of range or a word not in a list, already say what is
    // wrong, so they get no hint.
    if (!missing && dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr)
        return {};
    // Tried first because it explains both kinds of error: in "show -x.xml" the file is taken for
    // an option, so FILE is also missing. The hint then offers "-- -x.xml" and "./-x.xml".
    if (const std::string word = RefusedOptionWord(app); !word.empty())
        return "note: \"" + Escaped(word) +
               "\" was read as an option, and the command has none of that name; an argument "
               "that starts with '-' goes after --, as in -- " +
               Escaped(word) + " (or, for a file, ./" + Escaped(word) + ")\n";
    // Covers "value OcNumericR8 --", where TEXT is missing because the -- was used up as a mark.
    // The empty test must come before back(), which is undefined on an empty vector.
    if (missing && !args.empty() && args.back() == "--")
        return "note: a -- ends the options and is itself no value; to give -- as a value, "
               "write -- --\n";
    return {};
}

} // namespace

// An empty NO_COLOR counts as not set; any other content, even "0", turns colour off. RunTool does
// not ask this itself: under "auto" it keeps the colour it was given.
bool ColourWanted(int fd) {
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(fd) == 1 && (noColour == nullptr || *noColour == '\0');
}

// args holds the words after the program name, in the order typed. The answer is the exit status,
// and output goes only to the streams in the Io given.
int RunTool(const std::vector<std::string>& args, const Io& given) {
    // The subcommands write through io, its colour decided by --color.
    Io io = given;
    // Every path and text argument goes to the library as wide text; bytes
    // that are not UTF-8 would name another file or give another text there.
    if (const std::optional<std::string> refused = FirstUncarried(args))
        return Fail(io, kUsage,
                    "argument \"" + *refused +
                        "\" is not valid UTF-8: paths and texts are read as UTF-8, and these "
                        "bytes would name another file or give another text");
    CLI::App app{"ocschema: check, show, compare, edit, convert and draw object-classification "
                 "schema files.\nExit status: 0 clean or no difference, 1 problems found or "
                 "differences, 2 usage error or unreadable file.",
                 "ocschema"};
    app.set_version_flag("--version", std::string("ocschema ") + OCSCHEMA_VERSION);
    // Exactly one subcommand must be named; none at all is a parse error, so a successful parse
    // has run one of the callbacks below.
    app.require_subcommand(1);
    // Set by the chosen subcommand's callback during the parse and called at the very end. Running
    // the command inside the callback would start it before --color is applied and inside the try
    // block meant for parse errors.
    std::function<int()> run;
    std::string colourWord = "auto";
    app.add_option("--color", colourWord,
                   "Colour the output: auto (the default: on a terminal, unless NO_COLOR is "
                   "set), always or never")
        ->transform(CLI::IsMember({"auto", "always", "never"}, CLI::ignore_case));
    // --color is also taken after the command, where people write it.
    app.fallthrough();

    // From here on each subcommand follows one pattern: a struct, its options, a callback.
    // Subcommands take over the fallthrough setting when they are created, so they must be added
    // after it is set. Positionals are filled in the order they are added, so swapping two such
    // lines changes the command's syntax.
    ValueOptions value;
    CLI::App* valueCommand = app.add_subcommand("value", "A value's canonical text for its type");
    valueCommand->add_option("TYPE", value.type, "Type name, such as OcNumericR8")->required();
    valueCommand->add_option("TEXT", value.text, "The value text")->required();
    AddUnits(*valueCommand, value.units);
    valueCommand->add_flag("--json", value.json, "Write JSON");
    // The outer lambda runs in the parse and only stores the inner one. Both hold references to
    // the locals, so the inner one sees the option values and io.colour as they stand when it is
    // called.
    valueCommand->callback([&] { run = [&] { return RunValue(value, io); }; });

    RangeOptions range;
    CLI::App* rangeCommand =
        app.add_subcommand("range", "A range's canonical text, its count and membership of values");
    rangeCommand->add_option("TYPE", range.type, "Type name, such as OcNumericI4")->required();
    rangeCommand->add_option("TEXT", range.text, "The range text, such as [1,10]")->required();
    // Added last and not required, so it takes what follows TYPE and TEXT; with no values the
    // command still has a range to print.
    rangeCommand->add_option("VALUE", range.values, "Values to test for membership");
    AddUnits(*rangeCommand, range.units);
    rangeCommand->add_flag("--json", range.json, "Write JSON");
    rangeCommand->callback([&] { run = [&] { return RunRange(range, io); }; });

    CheckOptions check;
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Load schema files and print every diagnostic as FILE:LINE:COLUMN: "
                 "error|warning: message [CODE], then a summary line per file");
    checkCommand
        ->add_option("FILE", check.files,
                     "Schema files; a folder for the .xml files below it, - for standard input")
        ->required();
    AddLanguage(*checkCommand, check.language);
    AddCheckOutput(*checkCommand, check);
    checkCommand->callback([&] { run = [&] { return RunCheck(check, io); }; });

    ExplainOptions explain;
    CLI::App* explainCommand = app.add_subcommand(
        "explain", "What a diagnostic code (OC101, as check prints it) means and how to mend "
                   "it; without a code, every code and its title");
    explainCommand->add_option("CODE", explain.code, "A diagnostic code");
    explainCommand->callback([&] { run = [&] { return RunExplain(explain, io); }; });

    ShowOptions show;
    CLI::App* showCommand = app.add_subcommand(
        "show", "The class tree, or a class's effective properties with the class that sets "
                "each setting");
    showCommand->add_option("FILE", show.file, "Schema file")->required();
    showCommand->add_option("CLASS", show.className, "Class to show");
    AddLanguage(*showCommand, show.language);
    showCommand->add_flag("--json", show.json, "Write JSON");
    showCommand->callback([&] { run = [&] { return RunShow(show, io); }; });

    DiffOptions diff;
    CLI::App* diffCommand = app.add_subcommand(
        "diff", "What changed between two schemas: every setting of the schema, its classes "
                "and their properties (not a text diff; the order of classes and attributes is "
                "no change)");
    diffCommand->add_option("OLD", diff.oldFile, "The older schema file")->required();
    diffCommand->add_option("NEW", diff.newFile, "The newer schema file")->required();
    AddLanguage(*diffCommand, diff.language);
    CLI::Option* diffJson = diffCommand->add_flag("--json", diff.json, "Write JSON");
    // The counts are a form of the text output, so --stat with --json is refused in the parse.
    diffCommand
        ->add_flag("--stat", diff.stat,
                   "Count the changes per class: settings changed, properties added and "
                   "removed, and a total line")
        ->excludes(diffJson);
    diffCommand->callback([&] { run = [&] { return RunDiff(diff, io); }; });

    EditOptions edit;
    CLI::App* editCommand = app.add_subcommand(
        "edit", "Make or change a class's override of a property through the model's checks; "
                "a refusal changes nothing, success saves atomically");
    editCommand->add_option("FILE", edit.file, "Schema file")->required();
    editCommand->add_option("--class", edit.className, "The class")->required();
    editCommand->add_option("--property", edit.property, "The property")->required();
    editCommand->add_option("--category", edit.category,
                            "The property's category (found from the property when left out)");
    editCommand->add_option("--default", edit.defaultValue, "New default value");
    editCommand->add_option("--range", edit.range, "New range text");
    AddYesNo(*editCommand, "--read-only", edit.readOnly, "yes or no");
    AddYesNo(*editCommand, "--visible", edit.visible, "yes or no");
    editCommand->add_flag("--force", edit.force,
                          "Clear conflicting settings below, and cut ranges below to a new range");
    editCommand->add_flag("--dry-run", edit.dryRun, "Check and print, but do not save");
    AddBreakLinks(*editCommand, edit.breakLinks);
    AddLanguage(*editCommand, edit.language);
    editCommand->callback([&] { run = [&] { return RunEdit(edit, io); }; });

    ConvertOptions convert;
    CLI::App* convertCommand = app.add_subcommand(
        "convert", "Read a schema (a version 1.0 file is converted) and write it as version 2.0 "
                   "in the writer's form");
    convertCommand->add_option("IN", convert.in, "Schema file to read")->required();
    convertCommand->add_option("OUT", convert.out, "Schema file to write")->required();
    AddIndent(*convertCommand, convert.indent,
              "Write in fmt's layout with N spaces per level (by default, the writer's one-line "
              "form)");
    AddBreakLinks(*convertCommand, convert.breakLinks);
    AddLanguage(*convertCommand, convert.language);
    convertCommand->callback([&] { run = [&] { return RunConvert(convert, io); }; });

    NewOptions newSchema;
    CLI::App* newCommand = app.add_subcommand("new", "Write an empty schema file");
    newCommand->add_option("FILE", newSchema.file, "Schema file to write")->required();
    newCommand->add_flag("--force", newSchema.force,
                         "Replace a file already there (by default it is kept)");
    AddBreakLinks(*newCommand, newSchema.breakLinks);
    newCommand->callback([&] { run = [&] { return RunNew(newSchema, io); }; });

    FmtOptions fmt;
    CLI::App* fmtCommand = app.add_subcommand(
        "fmt", "Rewrite schema files in a readable layout (one element per line, indented, "
               "attributes in the writer's order) without changing what they mean");
    fmtCommand->add_option("FILE", fmt.files, "Schema files")->required();
    fmtCommand->add_flag("--check", fmt.check,
                         "Write nothing; name each file not in the layout and exit 1 if any");
    AddIndent(*fmtCommand, fmt.indent, "Spaces per level of nesting (default 2)");
    AddBreakLinks(*fmtCommand, fmt.breakLinks);
    fmtCommand->callback([&] { run = [&] { return RunFmt(fmt, io); }; });

    GraphOptions graph;
    CLI::App* graphCommand = app.add_subcommand(
        "graph",
        "The class hierarchy as Graphviz DOT; -o x.svg, x.png or x.pdf renders it with dot");
    graphCommand->add_option("FILE", graph.file, "Schema file")->required();
    graphCommand->add_option("-o,--output", graph.output,
                             "Output file (.dot or .gv, or .svg, .png or .pdf)");
    AddGraphScope(*graphCommand, graph);
    AddBreakLinks(*graphCommand, graph.breakLinks);
    AddLanguage(*graphCommand, graph.language);
    graphCommand->callback([&] { run = [&] { return RunGraph(graph, io); }; });

    ReportOptions report;
    CLI::App* reportCommand = app.add_subcommand(
        "report", "One self-contained HTML page: class tree, effective properties, diagnostics, "
                  "class graph");
    reportCommand->add_option("FILE", report.file, "Schema file")->required();
    reportCommand->add_option("-o,--output", report.output, "The HTML page to write")->required();
    AddBreakLinks(*reportCommand, report.breakLinks);
    AddLanguage(*reportCommand, report.language);
    reportCommand->callback([&] { run = [&] { return RunReport(report, io); }; });

    LspOptions lsp;
    CLI::App* lspCommand = app.add_subcommand(
        "lsp", "A language server for schema files over standard input and output, for editors");
    // Editors' clients often pass --stdio; standard input and output is the
    // only channel there is.
    lspCommand->add_flag_callback(
        "--stdio", [] {}, "Talk over standard input and output (the default)");
    AddLanguage(*lspCommand, lsp.language);
    lspCommand->callback([&] { run = [&] { return RunLsp(lsp, io); }; });

    // This overload of parse takes its words from the back of the vector, so they are handed over
    // reversed: {"show", "a.xml"} becomes {"a.xml", "show"}. The original args stay in order for
    // ParseErrorHint, which looks at the last word typed.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // The library also reports --help and --version by throwing, with exit code 0. They are
        // told apart here so that their text goes to the output stream and the status is kClean.
        if (error.get_exit_code() == 0) {
            app.exit(error, io.out, io.err); // --help, --version
            return kClean;
        }
        // The message repeats the argument it could not take, which may
        // hold a line break of its own.
        io.err << Escaped(error.what()) << "\n"
               << ParseErrorHint(app, error, args) << "Run with --help for more information.\n";
        // Returned in place of the library's own code, which differs by kind of error, so callers
        // see one status for every usage error.
        return kUsage;
    }
    // Must come before run(), which reads io. The word is already in lower case here, and "auto"
    // leaves the caller's choice in place.
    if (colourWord != "auto")
        io.colour = colourWord == "always";
    // The test guards against calling an empty std::function, which would throw
    // std::bad_function_call, should a subcommand be added without a callback.
    return run ? run() : kUsage;
}

} // namespace kvoc::ocschema
