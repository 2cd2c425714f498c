// The subcommands of the tool.
//
// Every command is one row of the table in Commands.cpp, and --help lists
// them in the table's order, so the order is fixed and visible in one place.
// A new command declares its run function in a header (the tools in
// cli/tools/ declare theirs in tools/ToolCommands.h) and adds its row to the
// table.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"

namespace cli {

// A subcommand: gets the arguments after its name, returns the exit code.
// It prints its own --help and reports usage errors through UsageError.
using CommandFunction = int (*)(const std::vector<std::string>& args, Io& io);

struct Command {
    const char* name;
    CommandFunction run;
    const char* help;  // one line for the command list of --help
};

int RunCompile(const std::vector<std::string>& args, Io& io);
int RunProducts(const std::vector<std::string>& args, Io& io);
// `mervane help [COMMAND]`: the tool's help, or the help of COMMAND.
int RunHelp(const std::vector<std::string>& args, Io& io);

// Every command, in the order of the listing in --help.
const std::vector<Command>& CommandTable();
// The command of that name, or null.
const Command* FindCommand(const std::string& name);

}  // namespace cli
