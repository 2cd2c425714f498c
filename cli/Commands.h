// The subcommands of the tool and the places where further tools plug in.
//
// Where tools register: every .cpp file in cli/tools/ is built into the tool
// (cli/CMakeLists.txt globs the folder) and into the test executable. A tool
// adds a subcommand, a check before compile or a step after it with one
// object at namespace scope in its own file, without touching this folder:
//
//     static const cli::CommandRegistrar graphCommand{
//         {"graph", RunGraph, "draw an analysed topology as a Graphviz graph"}};
//     static const cli::CompileCheckRegistrar analysedCheck{WarnIfAnalysed};
//     static const cli::CompileStepRegistrar summaryStep{PrintDspSummary};
//
// The built-in commands come first in the listing of --help, registered
// ones follow in the order the linker initialises their files.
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

// Built-in commands followed by the registered ones.
const std::vector<Command>& CommandTable();
// The command of that name, or null.
const Command* FindCommand(const std::string& name);

class CommandRegistrar {
public:
    explicit CommandRegistrar(const Command& command);
};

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

class CompileCheckRegistrar {
public:
    explicit CompileCheckRegistrar(CompileCheck check);
};

// A step that runs after the call and its messages have been printed, with
// the current directory back where the user started. A result other than 0
// makes the tool exit with kExitFailure.
using CompileStep = int (*)(const CompileOutcome& outcome, Io& io);

const std::vector<CompileStep>& CompileSteps();

class CompileStepRegistrar {
public:
    explicit CompileStepRegistrar(CompileStep step);
};

}  // namespace cli
