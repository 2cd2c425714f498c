// The options of each command, one list a command: its parser reads them,
// and the command table (cli/Commands.cpp) names them beside its help, so
// that the shell completion offers exactly what the parser takes.
#pragma once

#include <vector>

#include "support/Args.h"

namespace cli {

const std::vector<OptionSpec>& CompileOptionSpecs();
const std::vector<OptionSpec>& GraphOptionSpecs();
const std::vector<OptionSpec>& InspectOptionSpecs();
const std::vector<OptionSpec>& DiffOptionSpecs();
const std::vector<OptionSpec>& ValidateOptionSpecs();
const std::vector<OptionSpec>& SchemaOptionSpecs();
const std::vector<OptionSpec>& ProductsOptionSpecs();
const std::vector<OptionSpec>& CompletionOptionSpecs();

}  // namespace cli
