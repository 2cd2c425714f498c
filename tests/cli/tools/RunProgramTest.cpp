// dot runs without a shell: every argument reaches it as written, whatever
// characters the paths hold, and its failures (not there, not runnable, a
// non-zero exit, a signal) give one clear line and leave the user's file
// alone. A shell script stands in for dot and records what it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/tools/ToolTestSupport.h"
#include "tools/Graph.h"
#include "tools/RunProgram.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

namespace fs = std::filesystem;

// Characters that a shell would act on: command substitution, a command
// separator, both quotes, a glob and a space.
const char kShellBait[] = "a $(touch pwned) `touch pwned2`; touch pwned3 'q' \"d\" *";

// An analysed topology of two modules, enough to draw.
const char kTwoModules[] = R"({"contents":{"list_topo":[{"id":"t","list_module":[
{"id":"in","type":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
{"id":"out","type":16,"list_port_rx":[{"id":0}]}]}]}})";

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (previous) {
            setenv(name, previous->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

fs::path WriteScript(const fs::path& path, const std::string& body, mode_t mode = 0755) {
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), mode);
    return fs::absolute(path);
}

struct GraphRun {
    int status = -1;
    std::string err;
};

GraphRun Graph(const std::string& dotProgram, const std::string& output) {
    std::ostringstream out, err;
    cli::Io io{out, err, cli::Environment{}};
    GraphRun run;
    run.status = cli::tools::RunGraph({"analysed.json", "--format", "svg", "-o", output}, io, dotProgram);
    run.err = err.str();
    return run;
}

bool NoBaitTaken(const fs::path& folder) {
    for (const char* name : {"pwned", "pwned2", "pwned3"})
        if (fs::exists(folder / name)) return false;
    return true;
}

TEST(RunDot, PathsWithShellCharactersReachDotVerbatim) {
    testsupport::ScopedWorkDir dir;
    WriteFile("analysed.json", kTwoModules);
    const fs::path temp = fs::absolute(kShellBait);
    fs::create_directory(temp);
    const ScopedVariable tmpdir("TMPDIR", temp.string());
    const fs::path argsFile = fs::absolute("args.txt");
    const fs::path dot = WriteScript("fake-dot", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >'" +
                                                     argsFile.string() + "'\nprintf '<svg/>' >\"$3\"\n");
    const std::string output = std::string(kShellBait) + ".svg";

    const GraphRun run = Graph(dot.string(), output);
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_EQ(ReadFile(output), "<svg/>");
    const std::vector<std::string> args = tooltest::Lines(ReadFile(argsFile));
    ASSERT_EQ(args.size(), 4u) << ReadFile(argsFile);
    EXPECT_EQ(args[0], "-Tsvg");
    EXPECT_EQ(args[1], "-o");
    // dot writes into a scratch folder under TMPDIR, named as the system gives it.
    EXPECT_EQ(fs::path(args[2]).parent_path().parent_path(), temp);
    EXPECT_EQ(fs::path(args[2]).filename(), "graph.svg");
    EXPECT_EQ(fs::path(args[3]).parent_path(), fs::path(args[2]).parent_path());
    EXPECT_EQ(fs::path(args[3]).filename(), "graph.dot");
    EXPECT_TRUE(NoBaitTaken(dir.Path()));
    EXPECT_TRUE(NoBaitTaken(temp));
    EXPECT_TRUE(fs::is_empty(temp)) << "the scratch folder is left behind";
}

struct DotFailureCase {
    const char* name;
    const char* script;  // nullptr: no program at that path
    mode_t mode;
    std::string firstErrorLine;  // with PROGRAM for the path of the script
};

void PrintTo(const DotFailureCase& c, std::ostream* out) { *out << c.name; }

class DotFails : public ::testing::TestWithParam<DotFailureCase> {};

TEST_P(DotFails, WithOneLineAndTheOutputUntouched) {
    const DotFailureCase& c = GetParam();
    testsupport::ScopedWorkDir dir;
    WriteFile("analysed.json", kTwoModules);
    WriteFile("picture.svg", "earlier picture");
    const fs::path dot = c.script ? WriteScript("fake-dot", c.script, c.mode) : fs::absolute("no-such-dot");

    const GraphRun run = Graph(dot.string(), "picture.svg");
    EXPECT_EQ(run.status, cli::kExitFailure);
    std::string expected = c.firstErrorLine;
    const size_t program = expected.find("PROGRAM");
    if (program != std::string::npos) expected.replace(program, 7, dot.string());
    EXPECT_EQ(run.err, expected + "\n");
    EXPECT_EQ(ReadFile("picture.svg"), "earlier picture");
}

INSTANTIATE_TEST_SUITE_P(
    Graph, DotFails,
    ::testing::Values(
        DotFailureCase{"NotThere", nullptr, 0,
                       "mervane graph: " + cli::tools::DotMissingText(cli::tools::GraphFormat::kSvg)},
        DotFailureCase{"NotRunnable", "exit 0\n", 0644,
                       "mervane graph: dot failed: cannot run PROGRAM: Permission denied"},
        DotFailureCase{"ExitsWithAnError", "printf 'Error: syntax error in line 3\\nmore\\n' >&2\nexit 3\n", 0755,
                       "mervane graph: dot failed: Error: syntax error in line 3"},
        DotFailureCase{"EndsItsLinesInCrLf", "printf 'Error: bad graph\\r\\nmore\\r\\n' >&2\nexit 1\n", 0755,
                       "mervane graph: dot failed: Error: bad graph"},
        DotFailureCase{"ExitsSilently", "printf '<svg/>' >\"$3\"\nexit 1\n", 0755, "mervane graph: dot failed"},
        DotFailureCase{"Killed", "kill -9 $$\n", 0755, "mervane graph: dot failed: PROGRAM killed by signal 9 (Killed)"}),
    [](const ::testing::TestParamInfo<DotFailureCase>& info) { return std::string(info.param.name); });

TEST(RunProgram, BareNameIsLookedUpInPath) {
    testsupport::ScopedWorkDir dir;
    fs::create_directory("bin");
    WriteScript("bin/mervane-test-tool", "printf '%s' \"$1\" >&2\nexit 7\n");
    const ScopedVariable path("PATH", fs::absolute("bin").string());
    const cli::tools::ProgramRun run = cli::tools::RunProgram("mervane-test-tool", {kShellBait}, "errors.txt");
    EXPECT_EQ(run.outcome, cli::tools::ProgramRun::Outcome::kExited) << run.problem;
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(ReadFile("errors.txt"), kShellBait);
    EXPECT_TRUE(NoBaitTaken(dir.Path()));
}

// How a Windows program's C runtime splits its command line back into
// arguments decides each case: quotes around what holds a space, tab or
// quote (or is empty); backslashes doubled only before a quote.
TEST(RunProgram, WindowsCommandLineQuotesAsTheRuntimeSplits) {
    const struct {
        std::vector<std::string> argv;
        std::string line;
    } cases[] = {
        {{"C:\\Program Files\\Graphviz\\bin\\dot.exe", "-Tsvg"}, "\"C:\\Program Files\\Graphviz\\bin\\dot.exe\" -Tsvg"},
        {{"dot", "plain", "C:\\dir\\file"}, "dot plain C:\\dir\\file"},
        {{"dot", ""}, "dot \"\""},
        {{"dot", "say \"hi\""}, "dot \"say \\\"hi\\\"\""},
        {{"dot", "a\\\"b"}, "dot \"a\\\\\\\"b\""},
        {{"dot", "C:\\some dir\\"}, "dot \"C:\\some dir\\\\\""},
        {{"dot", "tab\there"}, "dot \"tab\there\""},
        {{"dot", "$(x);&|<>^%"}, "dot $(x);&|<>^%"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::tools::WindowsCommandLine(c.argv), c.line) << c.line;
}

}  // namespace
