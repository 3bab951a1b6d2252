// value_tour: reads a file of value and range texts (examples/values.txt shows
// the format) and prints what the library makes of each line, running inside
// the reference host. It uses only the installed public API.
//
// Exit status: 0 when every line was understood, 1 otherwise.

#include "KvOcSchemaUtil.h"
#include "platform/text.h"
#include "refhost/reference_host.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Splits "<word> <rest>" at the first blank; the rest keeps its inner blanks.
std::pair<std::string, std::string> SplitWord(const std::string& line) {
    // Only spaces separate words, so a tab stays inside one. For "  range   T 1 2" this gives
    // "range" and "T 1 2", and calling it again on the second part gives "T" and "1 2". A blank
    // line gives two empty strings, a single word an empty rest.
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = line.find(' ', start);
    if (end == std::string::npos) {
        return {line.substr(start), {}};
    }
    const std::size_t rest = line.find_first_not_of(' ', end);
    return {line.substr(start, end - start), rest == std::string::npos ? "" : line.substr(rest)};
}

using RangePtr = std::unique_ptr<OcPrimitiveRange>;

// The caller owns the range, which is null for a type without one. No enumeration is passed, hence
// the nullptr.
RangePtr ReadRange(OcPrimitiveType::Types type, const std::string& text) {
    return RangePtr(OcPrimitiveRange::MakeRangeFromString(type, nullptr, kvoc::FromUtf8(text)));
}

// Returns true even for text the type rejects: a rejection is an answer, not a line that was not
// understood, so it leaves the exit status at 0.
bool ShowValue(OcPrimitiveType::Types type, const std::string& text) {
    std::wstring canonical;
    if (!OcPrimitiveType::NormalizeValue(type, nullptr, kvoc::FromUtf8(text), canonical)) {
        std::cout << "  not a value of the type\n";
        return true;
    }
    std::cout << "  canonical text \"" << kvoc::ToUtf8(canonical) << "\"\n";
    return true;
}

bool ShowRange(OcPrimitiveType::Types type, const std::string& text) {
    const RangePtr range = ReadRange(type, text);
    if (!range) {
        std::cout << "  the type has no range\n";
        return false;
    }
    std::wstring canonical;
    range->ToString(canonical);
    std::cout << "  canonical text \"" << kvoc::ToUtf8(canonical) << "\", ";
    const int count = range->Count();
    // A negative count means the range cannot be enumerated, not that it is empty; an empty one
    // prints "0 members".
    if (count < 0) {
        std::cout << "members not countable\n";
    } else {
        std::cout << count << (count == 1 ? " member\n" : " members\n");
    }
    return true;
}

bool ShowMember(OcPrimitiveType::Types type, const std::string& text) {
    // Splits at the last bar, so the range text may hold bars but the value may not: "a|b|c" asks
    // whether "c" is in "a|b". Blanks beside the bar are passed on untouched.
    const std::size_t bar = text.rfind('|');
    if (bar == std::string::npos) {
        std::cout << "  expected <range> | <value>\n";
        return false;
    }
    const RangePtr range = ReadRange(type, text.substr(0, bar));
    if (!range) {
        std::cout << "  the type has no range\n";
        return false;
    }
    const std::wstring value = kvoc::FromUtf8(text.substr(bar + 1));
    std::cout << "  " << (range->IsMember(value) ? "member" : "not a member") << "\n";
    return true;
}

bool RunLine(const std::string& line) {
    const auto [verb, rest] = SplitWord(line);
    const auto [typeName, text] = SplitWord(rest);
    const auto type = OcPrimitiveType::FindType(kvoc::FromUtf8(typeName));
    std::cout << line << "\n";
    // FindType answers 0 for a name it does not know, which also covers a line with a verb alone.
    if (type == 0) {
        std::cout << "  unknown type name \"" << typeName << "\"\n";
        return false;
    }
    if (verb == "value") {
        return ShowValue(type, text);
    }
    if (verb == "range") {
        return ShowRange(type, text);
    }
    if (verb == "member") {
        return ShowMember(type, text);
    }
    std::cout << "  unknown verb \"" << verb << "\"\n";
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: value_tour <file>\n";
        return 1;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::cerr << "value_tour: cannot read " << argv[1] << "\n";
        return 1;
    }
    // Declared ahead of the loop so that the host outlives every library call made for a line.
    kvoc::refhost::ScopedReferenceHost host;
    bool understood = true;
    std::string line;
    while (std::getline(input, line)) {
        // The blank test comes first, so line[0] is read only from a line with text. A "#" after
        // leading spaces does not start a comment.
        if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') {
            continue;
        }
        // RunLine stands on the left of && so that lines after a failed one still run; swapped,
        // the first failure would silence the rest.
        understood = RunLine(line) && understood;
    }
    return understood ? 0 : 1;
}
