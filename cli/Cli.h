// The command-line host. main() only gathers the process's streams and environment and
// hands them to RunCli, so that the tests can drive the whole tool in-process.
#pragma once

#include <string>
#include <vector>

#include "support/Io.h"

namespace cli {

// Runs the tool on the arguments after the program name; returns the exit code.
int RunCli(const std::vector<std::string>& args, Io& io);

// The version line of --version.
std::string VersionText();

// The lines of --version after it: the copyright and the licence.
std::string LicenceText();

}  // namespace cli
