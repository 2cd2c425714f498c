/*
 * Writes a usage problem and a --help hint to err and returns the exit code for it.
 */
#include "support/Io.h"

namespace cli {

int UsageError(Io& io, const std::string& command, const std::string& problem) {
    const std::string who = command.empty() ? "mervane" : "mervane " + command;
    io.err << who << ": " << problem << "\n"
           << "Try '" << who << " --help' for more information.\n";
    return kExitUsage;
}

}  // namespace cli
