// The ocschema subcommands, each a function that does one job and answers
// its exit code (tool_io.h). The command line (tool.h) fills the options;
// tests call these directly with small files. Every function makes its own
// Session (the reference host) for the time it runs.
#pragma once

#include "tools/ocschema/graphviz.h"
#include "tools/ocschema/session.h"
#include "tools/ocschema/tool_io.h"

#include <optional>
#include <string>
#include <vector>

namespace kvoc::ocschema {

struct UnitsOptions {
    std::optional<int> lunits;
    std::optional<int> aunits;
};

// value TYPE TEXT: the value's canonical text.
struct ValueOptions {
    std::string type;
    std::string text;
    UnitsOptions units;
    bool json = false;
};
int RunValue(const ValueOptions& options, const Io& io);

// range TYPE TEXT [VALUE...]: the range's canonical text, its count and
// whether each value is a member.
struct RangeOptions {
    std::string type;
    std::string text;
    std::vector<std::string> values;
    UnitsOptions units;
    bool json = false;
};
int RunRange(const RangeOptions& options, const Io& io);

// check FILE...: every diagnostic of each load and a summary line per file
// (and one for all when several were checked); 1 when any file has an error
// or a counted warning. A folder stands for the *.xml files below it
// (sorted, in folders below too, a linked folder not entered); "-" for
// standard input.
enum class CheckFormat { Text, Json, Sarif };
struct CheckOptions {
    std::vector<std::string> files;
    LanguagePolicy language = LanguagePolicy::Refuse;
    CheckFormat format = CheckFormat::Text;
    // --severity error: warnings are neither printed nor counted.
    bool errorsOnly = false;
    // --werror: every warning is reported, and counted, as an error.
    bool warningsAsErrors = false;
    // No summary lines, only the diagnostics.
    bool quiet = false;
    // The source line and a caret after each diagnostic with a line (also
    // whenever output is coloured).
    bool showSource = false;
};
int RunCheck(const CheckOptions& options, const Io& io);

// explain [CODE]: a diagnostic code's title and explanation, or every code
// with its title; 2 for a code no rule has.
struct ExplainOptions {
    std::string code;
};
int RunExplain(const ExplainOptions& options, const Io& io);

// show FILE [CLASS]: the class tree, or a class's effective properties.
struct ShowOptions {
    std::string file;
    std::string className;
    LanguagePolicy language = LanguagePolicy::Refuse;
    bool json = false;
};
int RunShow(const ShowOptions& options, const Io& io);

// diff OLD NEW: the semantic changes, or with stat a count of them per
// class; 1 when there are any. The warnings of either load go to the error
// stream.
struct DiffOptions {
    std::string oldFile;
    std::string newFile;
    LanguagePolicy language = LanguagePolicy::Refuse;
    bool json = false;
    bool stat = false;
};
int RunDiff(const DiffOptions& options, const Io& io);

// Every subcommand that writes a file refuses a target with other hard links
// (the replaced name would leave them with the old contents) unless
// breakLinks is set.

// edit FILE --class C --property P ...: one validated override edit, saved
// atomically unless refused or dry, with the file locked from the read to the
// write; a file changed since the read by a program that takes no lock is
// not written.
struct EditOptions {
    std::string file;
    std::string className;
    std::string property;
    std::string category;
    std::optional<std::string> defaultValue;
    std::optional<std::string> range;
    std::optional<bool> readOnly;
    std::optional<bool> visible;
    bool force = false;
    bool dryRun = false;
    bool breakLinks = false;
    LanguagePolicy language = LanguagePolicy::Refuse;
};
int RunEdit(const EditOptions& options, const Io& io);

// convert IN OUT: read (a version "1.0" file is converted) and write in the
// writer's form; with an indent, in fmt's layout (schema_layout.h).
struct ConvertOptions {
    std::string in;
    std::string out;
    std::optional<int> indent;
    LanguagePolicy language = LanguagePolicy::Refuse;
    bool breakLinks = false;
};
int RunConvert(const ConvertOptions& options, const Io& io);

// new FILE: an empty schema as the host's empty-schema function writes it;
// a file already there is kept unless force is set.
struct NewOptions {
    std::string file;
    bool force = false;
    bool breakLinks = false;
};
int RunNew(const NewOptions& options, const Io& io);

// fmt FILE...: each file (a folder: the *.xml files below it, input_files.h)
// rewritten in the readable layout (schema_layout.h),
// with the file locked from the read to the write; a file already in it is
// not written. With check nothing is written, and 1 when a file is not in
// the layout. A file that cannot be laid out is an error (2), left as it is.
struct FmtOptions {
    std::vector<std::string> files;
    bool check = false;
    int indent = 2;
    bool breakLinks = false;
};
int RunFmt(const FmtOptions& options, const Io& io);

// graph FILE [-o OUT]: the class hierarchy as DOT, or rendered by Graphviz
// for an .svg, .png or .pdf output; a file is written whole or not at all.
// With a root, the neighbourhood of that class (GraphScope); without, every
// class, which a schema of more than kReadableGraphClasses classes draws only
// when all is set.
struct GraphOptions {
    std::string file;
    std::string output;
    std::string root;
    int depth = kDefaultGraphDepth;
    GraphDirection direction = GraphDirection::TopToBottom;
    bool all = false;
    LanguagePolicy language = LanguagePolicy::Refuse;
    bool breakLinks = false;
};
int RunGraph(const GraphOptions& options, const Io& io);

// report FILE -o OUT.html: one self-contained page, written whole or not at
// all.
struct ReportOptions {
    std::string file;
    std::string output;
    LanguagePolicy language = LanguagePolicy::Refuse;
    bool breakLinks = false;
};
int RunReport(const ReportOptions& options, const Io& io);

// lsp: a language server for schema files over standard input and output
// (the reader's diagnostics as the text is typed, hover, go to definition,
// completion, outline); the exit code is the protocol's.
struct LspOptions {
    LanguagePolicy language = LanguagePolicy::Refuse;
};
int RunLsp(const LspOptions& options, const Io& io);

} // namespace kvoc::ocschema
