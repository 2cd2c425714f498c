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
        out << "  " << name << std::string(width - name.size() + 2, ' ') << command.summary << "\n";
    }
    out << "\n"
           "Run 'mervane COMMAND --help' for the options of a command.\n"
           "\n"
           "Exit status: 0 success, 1 the work ran and failed, 2 usage error.\n";
}

// The help of a command, for `mervane COMMAND --help` and `mervane help
// COMMAND` alike; the help command's is the tool's.
int PrintCommandHelp(const Command& command, Io& io) {
    if (command.help) {
        io.out << command.help();
    } else {
        PrintHelp(io.out);
    }
    return kExitOk;
}

// --help or -h among the arguments, before any "--".
bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

}  // namespace

int RunHelp(const std::vector<std::string>& args, Io& io) {
    // `mervane help --help` asks for the help of help: the tool's.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintHelp(io.out);
        return kExitOk;
    }
    const Command* command = FindCommand(args[0]);
    if (!command) return UsageError(io, "", "unknown command '" + args[0] + "'");
    return PrintCommandHelp(*command, io);
}

std::string VersionText() { return std::string("mervane ") + MERVANE_VERSION; }

std::string LicenceText() {
    return std::string(MERVANE_COPYRIGHT) +
           "\n"
           "Licence: MIT. You may use, copy, modify and distribute it under the terms\n"
           "of the licence file that comes with it. There is NO WARRANTY.\n";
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
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The help command reads its arguments itself: `help compile --help` is
    // the help of compile.
    if (command->help && AsksForHelp(rest)) return PrintCommandHelp(*command, io);
    return command->run(rest, io);
}

}  // namespace cli
