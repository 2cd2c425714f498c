// The entry points of the tools in this folder, as the command table in
// cli/Commands.cpp lists them: the subcommands, the warning on an analysed
// topology given to `mervane compile` and the summary that ends it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/Io.h"
#include "api/Session.h"

namespace cli::tools {

// `mervane graph`, with the system's Graphviz dot (`mervane inspect` and
// `mervane diff` are tools::RunInspect and tools::RunDiff).
int GraphCommand(const std::vector<std::string>& args, Io& io);

// `mervane validate` and `mervane schema`.
int ValidateCommand(const std::vector<std::string>& args, Io& io);
int SchemaCommand(const std::vector<std::string>& args, Io& io);

// Warns on err when the topology, as the call read it, already holds an
// analysis's results, and says whether it did; ...File reads the topology
// itself, for a call that stopped before it read it.
bool WarnIfAnalysed(const std::string& topologyPath, const TopoDocument& document, std::ostream& err);
bool WarnIfAnalysedFile(const std::string& topologyPath, std::ostream& err);

}  // namespace cli::tools
