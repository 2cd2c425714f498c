// The subcommands of the tool.
//
// Every command is one row of the table in Commands.cpp, with its help text,
// and --help lists them in the table's order, so the order is fixed and
// visible in one place. A new command declares its run function in a header
// (the tools in cli/tools/ declare theirs there) and adds its row to the
// table.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"
#include "support/Args.h"

namespace cli {

// A subcommand: gets the arguments after its name, returns the exit code.
// It reports usage errors through UsageError; --help never reaches it.
using CommandFunction = int (*)(const std::vector<std::string>& args, Io& io);

struct Command {
    const char* name;
    CommandFunction run;
    const char* summary;  // one line for the command list of --help
    // What `mervane NAME --help` prints (made when asked for: some name the
    // budget); null: the tool's help.
    std::string (*help)();
    // The options its parser takes (--help aside, which every command takes);
    // null: none (help).
    const std::vector<OptionSpec>& (*options)();
};

int RunCompile(const std::vector<std::string>& args, Io& io);
int RunProducts(const std::vector<std::string>& args, Io& io);
// `mervane help [COMMAND]`: the tool's help, or the help of COMMAND.
int RunHelp(const std::vector<std::string>& args, Io& io);
// `mervane completion bash|zsh|fish`: the shell's completion script, made
// from the command table.
int RunCompletion(const std::vector<std::string>& args, Io& io);

// Every command, in the order of the listing in --help.
const std::vector<Command>& CommandTable();
// The command of that name, or null.
const Command* FindCommand(const std::string& name);

}  // namespace cli
