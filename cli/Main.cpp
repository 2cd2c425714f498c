// mervane: the command-line host of the library.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"

#ifdef _WIN32
#include <io.h>
#define MERVANE_ISATTY _isatty
#define MERVANE_FILENO _fileno
#define MERVANE_CLOSE _close
#else
#include <unistd.h>
#define MERVANE_ISATTY isatty
#define MERVANE_FILENO fileno
#define MERVANE_CLOSE close
#endif

namespace {

bool SetAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

cli::Environment ProcessEnvironment() {
    cli::Environment environment;
    environment.stdoutIsTerminal = MERVANE_ISATTY(MERVANE_FILENO(stdout)) != 0;
    environment.noColor = SetAndNotEmpty("NO_COLOR");
    const char* term = std::getenv("TERM");
    environment.dumbTerminal = term && std::strcmp(term, "dumb") == 0;
    return environment;
}

// Whether everything written to standard output reached it; `reason` tells
// why not when the system said. Much of the output waits in the stdio buffer
// until the end (a full disk or /dev/full shows only then), so the last flush
// and the close are checked too. The descriptor is closed rather than the
// stream: the streams are still flushed once more at exit, with nothing left
// in them.
bool StdoutWritten(std::string& reason) {
    int error = 0;
    const auto failed = [&error](bool failure) {
        if (failure && !error) error = errno;
        return failure;
    };
    errno = 0;
    bool anyFailed = failed(!std::cout.flush());
    anyFailed |= failed(std::ferror(stdout) != 0);
    anyFailed |= failed(std::fflush(stdout) != 0);
    anyFailed |= failed(MERVANE_CLOSE(MERVANE_FILENO(stdout)) != 0);
    if (error) reason = std::strerror(error);
    return !anyFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    cli::Io io{std::cout, std::cerr, ProcessEnvironment()};
    const int status = cli::RunCli(args, io);
    std::string reason;
    if (StdoutWritten(reason)) return status;
    std::cerr << "mervane: cannot write to standard output" << (reason.empty() ? "" : ": " + reason) << "\n";
    return cli::kExitFailure;
}
