// The explain subcommand: what a diagnostic code means, as the rules of the
// library give it, or the list of every code with its title.
#include "tools/ocschema/commands.h"
#include "tools/ocschema/output_text.h"

#include "schemafile/diagnostic_rules.h"
#include "schemafile/nearest_name.h"

#include <sstream>
#include <vector>

namespace kvoc::ocschema {

namespace {

constexpr std::size_t kParagraphWidth = 78;

// text broken between words into lines of at most kParagraphWidth
// characters (a longer word stands on a line of its own).
std::string Wrapped(const std::string& text) {
    std::istringstream words(text);
    std::string wrapped;
    std::size_t lineLength = 0;
    for (std::string word; words >> word;) {
        if (lineLength > 0 && lineLength + 1 + word.size() > kParagraphWidth) {
            wrapped += "\n";
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += " ";
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
    }
    return wrapped + "\n";
}

int ListRules(const Io& io) {
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules())
        io.out << rule.code << "  " << rule.title << "\n";
    return kClean;
}

int UnknownCode(const Io& io, const std::string& code) {
    std::vector<std::wstring> codes;
    for (const kvoc::DiagnosticRule& rule : kvoc::DiagnosticRules())
        codes.push_back(W(rule.code));
    const std::optional<std::wstring> nearest = kvoc::NearestName(W(code), codes);
    const std::string suggestion = nearest ? "; did you mean " + U8(*nearest) + "?" : "";
    return Fail(io, kUsage,
                "unknown diagnostic code \"" + code + "\"" + suggestion +
                    " (`ocschema explain` lists every code)");
}

} // namespace

int RunExplain(const ExplainOptions& options, const Io& io) {
    if (options.code.empty())
        return ListRules(io);
    const kvoc::DiagnosticRule* rule = kvoc::FindRule(options.code);
    if (rule == nullptr)
        return UnknownCode(io, options.code);
    io.out << Painted(io, Paint::Bold, std::string(rule->code) + ": " + rule->title) << "\n\n"
           << Wrapped(rule->explanation);
    return kClean;
}

} // namespace kvoc::ocschema
