// mervane: the command-line host of the library.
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
#else
#include <unistd.h>
#define MERVANE_ISATTY isatty
#define MERVANE_FILENO fileno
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    cli::Io io{std::cout, std::cerr, ProcessEnvironment()};
    const int status = cli::RunCli(args, io);
    std::cout.flush();
    return status;
}
