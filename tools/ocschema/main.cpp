// ocschema: the tool for people who keep schema files. All of it is in the
// tool's library (tool.h); main only hands over the arguments and streams.
#include "tools/ocschema/tool.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const kvoc::ocschema::Io io{std::cout, std::cerr, kvoc::ocschema::ColourWanted(STDOUT_FILENO)};
    return kvoc::ocschema::RunTool(args, io);
}
