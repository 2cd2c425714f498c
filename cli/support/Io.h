// What every command of the tool works with: its exit codes, the streams and
// environment of the process, and the form of a usage error.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace cli {

// Exit codes of the tool.
enum ExitCode : int {
    kExitOk = 0,       // the work succeeded
    kExitFailure = 1,  // the work ran and failed (a call returned -1, an error-level message came)
    kExitUsage = 2,    // the command line was wrong; nothing ran
};

// What the tool learns from the process it runs in; the tests fill it in.
struct Environment {
    bool stdoutIsTerminal = false;  // and shows colour: on Windows a console with escape sequences on
    bool noColor = false;       // NO_COLOR is set to a non-empty value
    bool dumbTerminal = false;  // TERM is "dumb"
};

struct Io {
    std::ostream& out;  // results and messages
    std::ostream& err;  // usage errors and failures of the tool itself
    Environment environment;
    std::istream* in = nullptr;  // standard input, for `-`; null: none
};

// Reports a usage error on err in the form every subcommand uses and returns
// kExitUsage. command may be empty for the tool as a whole.
int UsageError(Io& io, const std::string& command, const std::string& problem);

}  // namespace cli
