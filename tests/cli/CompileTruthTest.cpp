// What `mervane compile` prints and how it exits: the same findings as
// `mervane validate`, a closing count that is the levels printed, --strict,
// the checks before the call, standard input and output, and the shell
// completion made from the command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Commands.h"
#include "support/CommandOptions.h"
#include "support/TestSupport.h"
#include "tools/ToolTestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using tooltest::Lines;
using tooltest::RunTool;
using tooltest::ToolRun;

namespace {

// examples/NAME copied into the current folder as NAME/.
void CopyExample(const std::string& name, const std::string& as) {
    fs::copy(testsupport::SourceDir() / "examples" / name, as, fs::copy_options::recursive);
}

// A copy of an example with one edit of its topology text.
void EditedCopy(const std::string& example, const std::string& as, const std::string& from, const std::string& to) {
    CopyExample(example, as);
    std::string text = ReadFile(fs::path(as) / "topology.json");
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFile(fs::path(as) / "topology.json", text);
}

// A copy of base-two-dsp with one fault put into its topology text.
void BrokenCopy(const std::string& as, const std::string& from, const std::string& to) {
    EditedCopy("base-two-dsp", as, from, to);
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The finding lines of an output: those that name a file of the folder.
std::vector<std::string> FindingLines(const std::string& out, const std::string& folder) {
    std::vector<std::string> findings;
    for (const std::string& line : Lines(out))
        if (StartsWith(line, folder + "/")) findings.push_back(line);
    return findings;
}

// Errors and warnings printed, by their level words.
std::pair<int, int> PrintedLevels(const std::vector<std::string>& lines) {
    static const std::regex error("^(error\\[|[^ ]+: error: )");
    static const std::regex warning("^(warning\\[|warning: |[^ ]+: warning: )");
    int errors = 0, warnings = 0;
    for (const std::string& line : lines) {
        errors += std::regex_search(line, error);
        warnings += std::regex_search(line, warning);
    }
    return {errors, warnings};
}

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

struct Folder {
    std::string name;
    int strictStatus;  // exit status of compile --strict
};

}  // namespace

// On every bundled example and on three broken copies: compile prints the
// findings that validate gives, at the same levels; its closing line, last,
// counts what it printed above; --strict fails on every warning.
TEST(CompileTruth, FindingsLevelsCountsAndStrict) {
    testsupport::ScopedWorkDir dir;
    std::vector<Folder> folders;
    for (const testsupport::BundledExample& example : testsupport::BundledExamples()) {
        CopyExample(example.name, example.name);
        folders.push_back({example.name, -1});
    }
    BrokenCopy("missing-module", R"("m_id": "out_limiter")", R"("m_id": "out_limitter")");
    BrokenCopy("misspelt-key", R"("list_next_port")", R"("list_next_prot")");
    BrokenCopy("text-number", R"("rx_num": 2,)", R"("rx_num": "2ch",)");
    for (const char* broken : {"missing-module", "misspelt-key", "text-number"}) folders.push_back({broken, 1});
    // Every bundled example: eskel, falun and halvern have notes only, for
    // what their products' own wiring cuts or leaves out; falun-gest's one
    // DSP is over budget.
    const std::vector<std::pair<std::string, int>> strict = {
        {"falun-gest", 1}, {"base-two-dsp", 0}, {"base-full", 0}, {"brask", 0},   {"corvel", 0},
        {"dunmer", 0},     {"corvel-nodsp", 0}, {"eskel", 0},     {"falun", 0}, {"halvern", 0}};
    for (Folder& folder : folders) {
        for (const auto& [name, status] : strict) {
            if (folder.name == name) folder.strictStatus = status;
        }
        EXPECT_GE(folder.strictStatus, 0) << folder.name << ": an example without its --strict status here";
    }

    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        const ToolRun validate = RunTool({"validate", folder.name + "/topology.json", "--resource",
                                          folder.name + "/dsp_resource.json"});
        // In the current folder, so that both name the files as given.
        const ToolRun compile = RunTool({"compile", folder.name, "--color=never"});
        EXPECT_EQ(FindingLines(compile.out, folder.name), FindingLines(validate.out, folder.name)) << compile.out;

        const std::vector<std::string> lines = Lines(compile.out);
        ASSERT_FALSE(lines.empty());
        const auto [errors, warnings] = PrintedLevels(std::vector<std::string>(lines.begin(), lines.end() - 1));
        const auto [errErrors, errWarnings] = PrintedLevels(Lines(compile.err));
        const std::string counts = Plural(errors + errErrors, "error") + ", " + Plural(warnings + errWarnings, "warning");
        EXPECT_TRUE(lines.back() == "done: " + counts || lines.back() == "failed: " + counts)
            << lines.back() << " for " << counts << "\n" << compile.out;

        const ToolRun strictRun = RunTool({"compile", folder.name, "--dir", "run-" + folder.name, "--strict", "-q"});
        EXPECT_EQ(strictRun.status, warnings + errWarnings > 0 || errors + errErrors > 0 ? 1 : 0) << compile.out;
        if (folder.strictStatus >= 0) {
            EXPECT_EQ(strictRun.status, folder.strictStatus) << compile.out;
        }
    }
}

// What follows from a product's own rules is a note, which --strict lets
// pass: the cut of the port list that one pipeline's AEC stage gives its
// dummy, and the modules that the Falun family's AEC wiring removes. A cut
// of a record the document wrote and a module that nothing explains stay
// warnings beside them. The library's message keeps its level in --json.
struct RuleCase {
    const char* name;
    std::string example;
    std::string from, to;  // the edit of its topology; none when from is empty
    std::vector<std::string> extra;  // further arguments
    int strictStatus;
    std::vector<std::string> lines;  // lines that compile prints, in this order
    std::vector<std::string> absent = {};  // lines it must not print
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

const char kAddedCutNote[] =
    "note[2]: module aecPreDummyInput: list_port_rx holds 12 ports for rx_num 8, flowchart record cut to fit. (the "
    "module is one that the product's own wiring adds, with these ports: the cut follows from its rules)";
const char kRef1Note[] =
    "note: 1 module(s) left out of the compiled topology by the product's own AEC wiring (AEC reference and source "
    "modules and what only they feed): ref1";
const char kEskelEq[] = R"("id": "eq1", "token": "eq1", "match_module_id": "", "type": 9, "tag_id": 0, "rx_num": 2)";
const char kLonely[] =
    R"({"id": "lonely", "type": 9, "rx_num": 2, "tx_num": 2, "list_port_rx": [{"id": 0}, {"id": 1}], )"
    R"("list_port_tx": [{"id": 0}, {"id": 1}]},)";

const RuleCase kRuleCases[] = {
    {"eskel", "eskel", "", "", {}, 0, {kAddedCutNote, "done: 0 errors, 0 warnings"}},
    {"falun", "falun", "", "", {}, 0, {kRef1Note, "done: 0 errors, 0 warnings"}},
    {"quiet leaves the notes out as it does the summary's", "eskel", "", "", {"-q"}, 0, {}, {kAddedCutNote}},
    {"eskel's json keeps the library's level",
     "eskel",
     "",
     "",
     {"--json"},
     0,
     {R"({"level":"warning","code":2,"text":"module aecPreDummyInput: list_port_rx holds 12 ports for rx_num 8, )"
      R"(flowchart record cut to fit.\n"})"}},
    {"a record the document wrote, cut beside the added one's",
     "eskel",
     kEskelEq,
     std::string(kEskelEq, sizeof kEskelEq - 2) + "1",
     {},
     1,
     {kAddedCutNote, "warning[2]: module eq1: list_port_rx holds 2 ports for rx_num 1, flowchart record cut to fit.",
      "failed: 0 errors, 1 warning (--strict)"}},
    {"a record the document wrote, where nothing is added",
     "base-two-dsp",
     R"("id": "out_peq", "token": "Room EQ", "type": 30, "tag_id": 4, "rx_num": 2)",
     R"("id": "out_peq", "token": "Room EQ", "type": 30, "tag_id": 4, "rx_num": 1)",
     {},
     1,
     {"warning[2]: module out_peq: list_port_rx holds 2 ports for rx_num 1, flowchart record cut to fit.",
      "failed: 0 errors, 1 warning (--strict)"}},
    {"a module that nothing explains, beside the ones the rules remove",
     "falun",
     R"("list_module": [)",
     std::string(R"("list_module": [)") + kLonely,
     {},
     1,
     {kRef1Note, "warning: 1 module(s) not reached from any start module, left out of the compiled topology: lonely",
      "failed: 0 errors, 1 warning (--strict)"}},
};

class CompileRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CompileRules, WhatTheProductsOwnRulesDoIsANote) {
    const RuleCase& c = GetParam();
    testsupport::ScopedWorkDir dir;
    if (c.from.empty()) {
        CopyExample(c.example, "ex");
    } else {
        EditedCopy(c.example, "ex", c.from, c.to);
    }
    std::vector<std::string> args{"compile", "ex", "--strict", "--color=never"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.strictStatus) << run.out << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    auto at = lines.begin();
    for (const std::string& expected : c.lines) {
        at = std::find(at, lines.end(), expected);
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << expected << "\n" << run.out;
    }
    for (const std::string& unwanted : c.absent)
        EXPECT_EQ(std::find(lines.begin(), lines.end(), unwanted), lines.end()) << unwanted << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Examples, CompileRules, ::testing::ValuesIn(kRuleCases));

TEST(CompileTruth, DefaultOutputIsShortAndVerboseAddsTheRest) {
    testsupport::ScopedWorkDir dir;
    CopyExample("base-two-dsp", "base-two-dsp");
    const ToolRun quietByDefault = RunTool({"compile", "base-two-dsp"});
    EXPECT_EQ(quietByDefault.status, 0);
    EXPECT_LE(Lines(quietByDefault.out).size(), 15u) << quietByDefault.out;
    EXPECT_TRUE(fs::exists("base-two-dsp.out.json"));
    EXPECT_FALSE(fs::exists("base-two-dsp/topology.out.json"));

    const ToolRun verbose = RunTool({"compile", "base-two-dsp", "-v"});
    EXPECT_TRUE(tooltest::HasLine(verbose.out, "info: Simulate the behavior of DSP.")) << verbose.out;
    EXPECT_TRUE(tooltest::HasLine(verbose.out, "Cross-DSP links:")) << verbose.out;
    const ToolRun quiet = RunTool({"compile", "base-two-dsp", "-q"});
    EXPECT_EQ(quiet.out, "");
    // dsplog.txt holds every message whatever is printed.
    EXPECT_NE(ReadFile("dsplog.txt").find("Simulate the behavior of DSP."), std::string::npos);
}

// `-` reads the topology from standard input; `-o -` writes the analysed
// topology to standard output and everything else to standard error.
TEST(CompileTruth, StandardInputAndOutput) {
    testsupport::ScopedWorkDir dir;
    CopyExample("base-two-dsp", "ex");
    std::istringstream in(ReadFile("ex/topology.json"));
    std::ostringstream out, err;
    cli::Io io{out, err, cli::Environment{}, &in};
    const int status =
        cli::RunCli({"compile", "-", "--product", "14", "--resource", "ex/dsp_resource.json", "-o", "-"}, io);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str().rfind("{", 0), 0u) << out.str().substr(0, 200);
    EXPECT_NE(out.str().find("\"dsp_index\":1"), std::string::npos);
    EXPECT_NE(err.str().find("done: 0 errors, 0 warnings"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("  analysed topology  (standard output)"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists("stdin.out.json"));
    EXPECT_TRUE(fs::exists("flowchart.db"));
}

TEST(CompileTruth, InputsThatCannotBeReadStopBeforeTheCall) {
    testsupport::ScopedWorkDir dir;
    CopyExample("base-two-dsp", "ex");
    const ToolRun run = RunTool({"compile", "ex/topology.json", "--product", "14", "--resource", "none.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "mervane: cannot read none.json: No such file or directory\n");
    EXPECT_FALSE(fs::exists("dsplog.txt"));
    // A folder's product file stands in for --product.
    WriteFile("ex/product", "x");
    const ToolRun noProduct = RunTool({"compile", "ex"});
    EXPECT_EQ(noProduct.status, cli::kExitUsage);
    EXPECT_NE(noProduct.err.find("give --product"), std::string::npos) << noProduct.err;
}

#ifndef _WIN32
// As a user who may not write the folder: one line with the system's reason,
// exit 1, and no call (nothing written, not even the log).
TEST(CompileTruth, FolderThatCannotBeWrittenStopsBeforeTheCall) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the compile as user 65534";
    testsupport::ScopedWorkDir dir;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory("locked");
    CopyExample("base-two-dsp", "locked/ex");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        int status = 99;
        if (chdir((dir.Path() / "locked").c_str()) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            const ToolRun run = RunTool({"compile", "ex"});
            const std::string report = std::to_string(run.status) + "\n" + run.out + "--\n" + run.err;
            if (write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size())) status = 0;
        }
        _exit(status);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    close(pipeEnds[0]);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    ASSERT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) << report;
    const std::string image = (fs::canonical(dir.Path()) / "locked" / "flowchart.db").string();
    EXPECT_EQ(report, "1\n--\nmervane: cannot write " + image + ": Permission denied\n");
    EXPECT_FALSE(fs::exists("locked/dsplog.txt"));
    EXPECT_FALSE(fs::exists("locked/flowchart.db"));
    EXPECT_FALSE(fs::exists("locked/ex.out.json"));
}
#endif

// Each shell's script offers every command, and in each command's part every
// option of the command table's row (and --help).
TEST(CompileTruth, CompletionOffersEveryCommandAndOption) {
    struct Shell {
        const char* name;
        std::string (*commandPart)(const std::string& script, const std::string& command);
        // How the script writes an option, as a pattern of its own.
        std::string (*optionForm)(const std::string& name, bool isShort);
    };
    const Shell shells[] = {
        {"bash",
         [](const std::string& script, const std::string& command) {
             const size_t at = script.find("\n        " + command + ")\n");
             return at == std::string::npos ? std::string() : script.substr(at, script.find("\n            ;;\n", at) - at);
         },
         [](const std::string& name, bool isShort) { return "[\\s\"|]" + std::string(isShort ? "-" : "--") + name + "[\\s\"|)]"; }},
        {"zsh",
         [](const std::string& script, const std::string& command) {
             const size_t at = script.find("\n        " + command + ")\n");
             return at == std::string::npos ? std::string() : script.substr(at, script.find("\n            ;;\n", at) - at);
         },
         [](const std::string& name, bool isShort) { return (isShort ? "'-" : "'--") + name + "[':]"; }},
        {"fish",
         [](const std::string& script, const std::string& command) {
             std::string part;
             for (const std::string& line : Lines(script))
                 if (line.find("'__fish_seen_subcommand_from " + command + "'") != std::string::npos)
                     part += line + "\n";
             return part;
         },
         [](const std::string& name, bool isShort) { return (isShort ? " -s " : " -l ") + name + "[ \\n]"; }},
    };
    for (const Shell& shell : shells) {
        SCOPED_TRACE(shell.name);
        const ToolRun run = RunTool({"completion", shell.name});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const cli::Command& command : cli::CommandTable()) {
            SCOPED_TRACE(command.name);
            EXPECT_NE(run.out.find(command.name), std::string::npos);
            const std::string part = shell.commandPart(run.out, command.name);
            ASSERT_FALSE(part.empty()) << run.out;
            std::vector<cli::OptionSpec> options = command.options ? command.options() : std::vector<cli::OptionSpec>{};
            options.push_back({"help", 'h', false});
            for (const cli::OptionSpec& option : options) {
                EXPECT_TRUE(std::regex_search(part, std::regex(shell.optionForm(option.name, false))))
                    << option.name << part;
                if (option.alias) {
                    EXPECT_TRUE(std::regex_search(part, std::regex(shell.optionForm(std::string(1, option.alias), true))))
                        << option.alias << part;
                }
            }
        }
    }
#ifndef _WIN32
    // The scripts parse in their shells, where the shell is installed.
    testsupport::ScopedWorkDir dir;
    for (const char* shell : {"bash", "zsh", "fish"}) {
        if (std::system((std::string("command -v ") + shell + " >/dev/null 2>&1").c_str()) != 0) continue;
        WriteFile("script", RunTool({"completion", shell}).out);
        EXPECT_EQ(std::system((std::string(shell) + " -n script").c_str()), 0) << shell;
    }
#endif
}
