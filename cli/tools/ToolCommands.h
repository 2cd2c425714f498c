// The entry points of the tools in this folder, as the command table in
// cli/Commands.cpp lists them: the subcommands, the check before
// `mervane compile` and the summary that ends it.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"

namespace cli::tools {

// `mervane graph` and `mervane inspect`, with their --help.
int GraphCommand(const std::vector<std::string>& args, Io& io);
int InspectCommand(const std::vector<std::string>& args, Io& io);
// `mervane diff`, with its --help.
int DiffCommand(const std::vector<std::string>& args, Io& io);

// `mervane validate` and `mervane schema`, with their --help.
int ValidateCommand(const std::vector<std::string>& args, Io& io);
int SchemaCommand(const std::vector<std::string>& args, Io& io);

// Warns before the call when the topology already holds an analysis's results.
void WarnIfAnalysed(const CompileOutcome& outcome, Io& io);

// Prints what the call placed on each DSP, after the call's own messages.
int PrintDspSummary(const CompileOutcome& outcome, Io& io);

}  // namespace cli::tools
