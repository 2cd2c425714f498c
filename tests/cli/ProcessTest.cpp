// The built tool as a shell sees it: exit status, which stream gets what,
// and colour decided from the real process environment.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "support/TestSupport.h"

#ifdef MERVANE_CLI_PATH

namespace {

namespace fs = std::filesystem;

struct ProcessCase {
    const char* name;
    // The shell applies them to this one command, so NO_COLOR=1 does not leak into the next case.
    std::string environment;  // assignments put before the command
    // Goes to the shell without quotes, so spaces separate the arguments.
    std::string args;
    int status;
    bool stdoutEmpty;
    bool stderrEmpty;
    // Whether an escape byte is on stdout; stderr is not searched for one.
    bool coloured;
};

void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

// Must stay above kCompileExample and the tables: they are built from it at start-up, and objects
// of one source file are initialised in the order they are defined.
const std::string kExample = std::string(MERVANE_SOURCE_DIR) + "/examples/base-two-dsp";
const std::string kCompileExample =
    "compile " + kExample + "/topology.json --product 14 --resource " + kExample + "/dsp_resource.json -o out.json";

const ProcessCase kProcessCases[] = {
    {"Products", "", "products", 0, false, true, false},
    {"Version", "", "--version", 0, false, true, false},
    {"UsageError", "", "compile", 2, true, false, false},
    {"UsageErrorWithJson", "", "compile --json --product 14", 2, true, false, false},
    // Found before the call: the reason on standard error, nothing on standard output.
    {"FailedCall", "", "compile missing.json --product 14 --resource none.json", 1, true, false, false},
    {"CompileIntoAPipeHasNoColour", "TERM=xterm", kCompileExample, 0, false, true, false},
    {"AlwaysColoursDespiteNoColor", "NO_COLOR=1", kCompileExample + " -v --color=always", 0, false, true, true},
};

class ToolProcess : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ToolProcess, ExitStatusAndStreams) {
    testsupport::ScopedWorkDir dir;
    const ProcessCase& c = GetParam();
    // Each stream gets a file of its own, which also means that stdout is no terminal and
    // automatic colour stays off. Input comes from /dev/null, so the tool cannot wait for a
    // keyboard.
    const std::string command =
        c.environment + " '" + MERVANE_CLI_PATH + "' " + c.args + " >stdout.txt 2>stderr.txt </dev/null";
    // system() returns a wait status, not the exit code; WEXITSTATUS has a meaning only once
    // WIFEXITED holds, hence the ASSERT before it.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << command;
    const std::string out = testsupport::ReadFile("stdout.txt");
    const std::string err = testsupport::ReadFile("stderr.txt");
    EXPECT_EQ(out.empty(), c.stdoutEmpty) << out;
    EXPECT_EQ(err.empty(), c.stderrEmpty) << err;
    EXPECT_EQ(out.find('\x1b') != std::string::npos, c.coloured) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolProcess, ::testing::ValuesIn(kProcessCases),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) { return info.param.name; });

struct FullDiskCase {
    const char* name;
    std::string args;
    // Either a full device, a closed descriptor (>&-), or a plain file when the lost output is the
    // one named by -o.
    std::string redirect;  // where standard output goes
    std::string error;     // the line on stderr
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

// The words after the last colon are the system's text for ENOSPC; the closed stream gives the
// text for EBADF instead.
const char kStdoutLost[] = "mervane: cannot write to standard output: No space left on device";

// Output that never reached its file is a failure of the command, whatever
// it printed and however little: most of it fails only at the last flush.
const FullDiskCase kFullDiskCases[] = {
    {"Compile", kCompileExample, ">/dev/full", kStdoutLost},
    {"CompileJson", kCompileExample + " --json", ">/dev/full", kStdoutLost},
    {"Graph", "graph out.json", ">/dev/full", kStdoutLost},
    {"Inspect", "inspect flowchart.db", ">/dev/full", kStdoutLost},
    {"InspectJson", "inspect flowchart.db --json", ">/dev/full", kStdoutLost},
    {"Products", "products", ">/dev/full", kStdoutLost},
    {"Help", "help", ">/dev/full", kStdoutLost},
    {"Version", "--version", ">/dev/full", kStdoutLost},
    {"Closed", "--version", ">&-", "mervane: cannot write to standard output: Bad file descriptor"},
    {"GraphIntoAFile", "graph out.json -o /dev/full", ">stdout.txt", "mervane graph: cannot write /dev/full"},
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, ExitsOneNamingWhatFailed) {
    // The device exists on Linux but not on every system with a POSIX shell.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    testsupport::ScopedWorkDir dir;
    const std::string tool = std::string("'") + MERVANE_CLI_PATH + "' ";
    // Leaves out.json and flowchart.db for the graph and inspect cases to read. Its own output
    // goes to /dev/null, so this first compile has to succeed.
    ASSERT_EQ(std::system((tool + kCompileExample + " >/dev/null").c_str()), 0);
    const FullDiskCase& c = GetParam();
    const std::string command = tool + c.args + " " + c.redirect + " 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 1) << command;
    // The failure is the last word on stderr, after whatever the command said.
    const std::string err = testsupport::ReadFile("stderr.txt");
    const std::string last = c.error + "\n";
    // The sizes are compared first: for a shorter err the unsigned subtraction would wrap round to
    // a huge position, and compare would throw.
    EXPECT_TRUE(err.size() >= last.size() && err.compare(err.size() - last.size(), last.size(), last) == 0) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) { return info.param.name; });

}  // namespace

#endif  // MERVANE_CLI_PATH
