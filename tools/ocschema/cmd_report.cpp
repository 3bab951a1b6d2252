// The report subcommand: writes the report page (report_page.h) for a
// schema file.
#include "tools/ocschema/commands.h"

#include "tools/ocschema/output_text.h"
#include "tools/ocschema/report_page.h"
#include "tools/ocschema/target_file.h"

namespace kvoc::ocschema {

// Turns one load of the schema into a page and replaces the output with it. A missing output name,
// an unreadable input or an output that is the input ends the run before anything is loaded or
// written.
int RunReport(const ReportOptions& options, const Io& io) {
    if (options.output.empty())
        return Fail(io, kUsage, "report: give the page to write with -o OUT.html");
    if (!RequireReadable(io, options.file) || OutputIsInput(io, options.file, options.output))
        return kUsage;
    Session session(options.language);
    const LoadedSchema schema = session.Load(options.file);
    if (const int code =
            WriteTarget(io, options.output, ReportPage(options.file, schema), options.breakLinks);
        code != kClean)
        return code;
    io.out << "wrote " << Escaped(options.output) << "\n";
    // The page is already written here, so kProblems still comes with a page.
    return schema.diagnostics.Items().empty() && schema.loaded ? kClean : kProblems;
}

} // namespace kvoc::ocschema
