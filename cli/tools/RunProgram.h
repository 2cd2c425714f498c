// Runs another program with an argument vector, no shell in between, so that
// no character of an argument (a space, a quote, `$(...)`, `;`) means
// anything but itself.
#pragma once

#include <string>
#include <vector>

namespace cli::tools {

struct ProgramRun {
    enum class Outcome {
        kExited,    // the program ran and exited with exitCode
        kMissing,   // no such program
        kFailed,    // it could not be started or did not end normally; see problem
    };
    Outcome outcome = Outcome::kFailed;
    int exitCode = 0;
    std::string problem;
};

// Runs program (a path, or a name looked up in PATH) with the arguments after
// its own name and waits for it. Its standard error goes to errorFile
// (created or truncated); standard input and output are the tool's own.
// All text is UTF-8.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& errorFile);

// The command line that hands argv to a Windows program as its C runtime
// splits it again: each argument in quotes where it needs them, with the
// backslashes before a quote doubled.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace cli::tools
