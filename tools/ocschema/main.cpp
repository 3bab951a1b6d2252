// ocschema: the tool for people who keep schema files. All of it is in the
// tool's library (tool.h); main only hands over the arguments and streams.
#include "platform/file_bytes.h"
#include "tools/ocschema/session.h"
#include "tools/ocschema/tool.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

namespace {

// A signal that ends the tool first removes the temporary file of a save in
// progress, then ends it as the signal would have.
extern "C" void RemoveTemporaryAndDie(int signal) {
    kvoc::RemovePendingTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A save past the file size limit fails with its message (the old file
// kept) rather than ending the tool silently. Signals a caller has set to
// be ignored (a job started in the background) stay ignored.
void InstallSignalHandlers() {
    std::signal(SIGXFSZ, SIG_IGN);
    for (int ending : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        sigaction(ending, nullptr, &action);
        if (action.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = RemoveTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(ending, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    InstallSignalHandlers();
    // The process ends when the command is done: its schemas' memory goes
    // back with the process rather than object by object.
    kvoc::ocschema::Session::LeaveProjectsToProcessEnd();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const kvoc::ocschema::Io io{std::cout, std::cerr, kvoc::ocschema::ColourWanted(STDOUT_FILENO),
                                &std::cin};
    return kvoc::ocschema::RunTool(args, io);
}
