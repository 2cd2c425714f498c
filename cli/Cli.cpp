#include "Cli.h"

#include <algorithm>

#include "Commands.h"

// The project version, handed in by cli/CMakeLists.txt from project(), and
// the copyright line, read there from LICENSE.
#if !defined(MERVANE_VERSION) || !defined(MERVANE_COPYRIGHT)
#error "MERVANE_VERSION or MERVANE_COPYRIGHT is not defined: build the tool through CMake"
#endif

namespace cli {

namespace {

void PrintHelp(std::ostream& out) {
    out << "Usage: mervane COMMAND [OPTIONS] [ARGS]\n"
           "       mervane --help | --version\n"
           "\n"
           "Compiles the signal-processing topology of an audio DSP product for its\n"
           "hardware, through the same single call that a host tool makes.\n"
           "\n"
           "Commands:\n";
    size_t width = 0;
    for (const Command& command : CommandTable()) width = std::max(width, std::string(command.name).size());
    for (const Command& command : CommandTable()) {
        const std::string name = command.name;
        out << "  " << name << std::string(width - name.size() + 2, ' ') << command.help << "\n";
    }
    out << "\n"
           "Run 'mervane COMMAND --help' for the options of a command.\n"
           "\n"
           "Exit status: 0 success, 1 the work ran and failed, 2 usage error.\n";
}

}  // namespace

int RunHelp(const std::vector<std::string>& args, Io& io) {
    // `mervane help help` comes here with "--help", and gets the tool's help.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintHelp(io.out);
        return kExitOk;
    }
    const Command* command = FindCommand(args[0]);
    if (!command) return UsageError(io, "", "unknown command '" + args[0] + "'");
    return command->run({"--help"}, io);
}

std::string VersionText() { return std::string("mervane ") + MERVANE_VERSION; }

std::string LicenceText() {
    return std::string(MERVANE_COPYRIGHT) +
           "\n"
           "Licence: MIT. You may use, copy, modify and distribute it under the terms\n"
           "of the licence file that comes with it. There is NO WARRANTY.\n";
}

int UsageError(Io& io, const std::string& command, const std::string& problem) {
    const std::string who = command.empty() ? "mervane" : "mervane " + command;
    io.err << who << ": " << problem << "\n"
           << "Try '" << who << " --help' for more information.\n";
    return kExitUsage;
}

int RunCli(const std::vector<std::string>& args, Io& io) {
    if (args.empty()) return UsageError(io, "", "no command given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        PrintHelp(io.out);
        return kExitOk;
    }
    if (first == "--version") {
        io.out << VersionText() << "\n" << LicenceText();
        return kExitOk;
    }
    if (!first.empty() && first[0] == '-') return UsageError(io, "", "unknown option '" + first + "'");

    const Command* command = FindCommand(first);
    if (!command) return UsageError(io, "", "unknown command '" + first + "'");
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()), io);
}

}  // namespace cli
