// The ocschema command line: git-style subcommands over the schema files
// people keep, each with its own --help, run inside the reference host.
// RunTool is all of the program but the process: main passes its arguments
// and the standard streams, tests pass their own.
#pragma once

#include "tools/ocschema/tool_io.h"

#include <string>
#include <vector>

namespace kvoc::ocschema {

// Parses args (without the program name) and runs the subcommand: 0, 1 or 2
// as tool_io.h says. --help and --version write to io.out and answer 0; a
// usage error writes the reason and a hint to io.err and answers 2.
int RunTool(const std::vector<std::string>& args, const Io& io);

// Whether output to the stream of fd should be coloured: a terminal, and
// NO_COLOR unset or empty.
bool ColourWanted(int fd);

} // namespace kvoc::ocschema
