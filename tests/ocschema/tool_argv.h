// The argument vector of a run of the ocschema program the tests start as a
// process of its own (OCSCHEMA_PROGRAM, which the build defines).
#pragma once

#include <string>
#include <vector>

namespace kvoc::ocschema::test {

// args with the program in front, as exec and posix_spawn take them: the
// pointers lead into args, which must outlive the vector; null-terminated.
inline std::vector<char*> ToolArgv(std::vector<std::string>& args) {
    args.insert(args.begin(), OCSCHEMA_PROGRAM);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace kvoc::ocschema::test
