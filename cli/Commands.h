// The subcommands of the tool and the steps around `mervane compile`.
//
// Every command is one row of the table in Commands.cpp, and --help lists
// them in the table's order, so the order is fixed and visible in one place.
// A new command declares its run function in a header (the tools in
// cli/tools/ declare theirs in tools/ToolCommands.h) and adds its row to the
// table.
// The checks that run before the compile call and the steps that run after it
// are fixed lists in the same file, run in the order they are listed.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"
#include "topo/AnalysisReport.h"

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

// One library message, as the callback delivered it.
struct CompiledMessage {
    int level;
    int code;
    std::string text;
};

// Everything one `mervane compile` did, for the steps that run after it.
struct CompileOutcome {
    int productType = 0;
    int subtype = 0;
    // The paths as the library received them; made absolute when --dir was
    // given, since the call ran in that folder.
    std::string topologyPath;
    std::string resourcePath;
    std::string outputPath;
    std::string workDir;        // the folder the call ran in (absolute)
    std::string flowchartPath;  // workDir/flowchart.db
    std::string logPath;        // workDir/dsplog.txt
    int callResult = 0;         // what mervane returned
    // Whether this call wrote the analysed topology and flowchart.db; a file
    // the call did not write may be left from an earlier one.
    bool outputWritten = false;
    bool imageWritten = false;
    // flowchart.db was replaced, but from the output file's earlier content:
    // the call wrote no analysed topology.
    bool imageFromEarlierOutput = false;
    std::vector<CompiledMessage> messages;
    AnalysisReport report;  // what the call's analysis placed where
    int warnings = 0;
    int errors = 0;
    // How the user asked the output to look.
    bool json = false;
    bool quiet = false;
    bool color = false;
};

// A check that runs before the call, in the user's folder, with the paths and
// the options of the outcome set. It may warn on io.err; the call runs anyway.
using CompileCheck = void (*)(const CompileOutcome& outcome, Io& io);

const std::vector<CompileCheck>& CompileChecks();

// A step that runs after the call and its messages have been printed, with
// the current directory back where the user started. A result other than 0
// makes the tool exit with kExitFailure.
using CompileStep = int (*)(const CompileOutcome& outcome, Io& io);

const std::vector<CompileStep>& CompileSteps();

}  // namespace cli
