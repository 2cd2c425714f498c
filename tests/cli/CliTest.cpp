#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cJson/json/JsonText.h"
#include "Cli.h"
#include "Commands.h"
#include "entry/ProductTable.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The status starts at -1, a value no test expects, so a run that never set it cannot pass for a
// success.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The arguments leave out the program name, so the command comes first. The streams are local and
// must outlive the call, as the Io value only refers to them; their text is copied into the result
// once RunCli has returned.
ToolRun RunTool(const std::vector<std::string>& args, cli::Environment environment = {}) {
    std::ostringstream out, err;
    cli::Io io{out, err, environment};
    ToolRun run;
    run.status = cli::RunCli(args, io);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// A final line break adds no empty line, but blank lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b". Tests that count lines rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares the whole line, leading spaces and column padding included, so a text that is only part
// of a longer line does not count.
bool HasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : Lines(text))
        if (l == line) return true;
    return false;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string problem;  // first line of stderr
};

// GoogleTest finds this function through the namespace of UsageCase, so both must stay in the same
// one. Without it, a failing case would be printed as raw bytes instead of its name.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

const UsageCase kUsageCases[] = {
    {"NoCommand", {}, "mervane: no command given"},
    {"UnknownCommand", {"frobnicate"}, "mervane: unknown command 'frobnicate'"},
    {"UnknownGlobalOption", {"--bogus"}, "mervane: unknown option '--bogus'"},
    {"HelpForUnknownCommand", {"help", "frobnicate"}, "mervane: unknown command 'frobnicate'"},
    {"NoTopology", {"compile", "--product", "14", "--resource", "r.json"}, "mervane compile: no topology file given"},
    {"TwoTopologies", {"compile", "a.json", "b.json", "--product", "14", "--resource", "r.json"},
     "mervane compile: one topology file only, got also 'b.json'"},
    {"NoProduct", {"compile", "t.json", "--resource", "r.json"}, "mervane compile: --product TYPE is required"},
    {"ProductNotANumber", {"compile", "t.json", "--product", "base", "--resource", "r.json"},
     "mervane compile: --product wants an integer, got 'base'"},
    {"ProductBeyondInt", {"compile", "t.json", "--product=4294967310", "--resource", "r.json"},
     "mervane compile: --product wants an integer, got '4294967310'"},
    {"SubtypeNotANumber", {"compile", "t.json", "--product", "14", "--subtype", "1.5", "--resource", "r.json"},
     "mervane compile: --subtype wants an integer, got '1.5'"},
    {"NoResource", {"compile", "t.json", "--product", "14"}, "mervane compile: --resource FILE is required"},
    {"MissingValue", {"compile", "t.json", "--resource", "r.json", "--product"},
     "mervane compile: option '--product' needs a value"},
    {"OptionTwice", {"compile", "t.json", "--product", "14", "--product", "21", "--resource", "r.json"},
     "mervane compile: option '--product' given twice"},
    {"ValueForAFlag", {"compile", "t.json", "--product", "14", "--resource", "r.json", "--json=yes"},
     "mervane compile: option '--json' takes no value"},
    {"UnknownColour", {"compile", "t.json", "--product", "14", "--resource", "r.json", "--color=sometimes"},
     "mervane compile: --color wants auto, always or never, got 'sometimes'"},
    {"UnknownCompileOption", {"compile", "t.json", "-x"}, "mervane compile: unknown option '-x'"},
    {"EmptyDir", {"compile", "t.json", "--product", "14", "--resource", "r.json", "--dir="},
     "mervane compile: --dir wants a folder"},
    {"ProductsTakesNoArgument", {"products", "14"}, "mervane products: unexpected argument '14'"},
    // An output that would destroy a file the command reads or the call writes itself.
    {"OutputIsTheResource", {"compile", "t.json", "--product", "14", "--resource", "r.json", "-o", "./r.json"},
     "mervane compile: output './r.json' is the same file as the resource file 'r.json'"},
    {"OutputIsTheImage", {"compile", "t.json", "--product", "14", "--resource", "r.json", "-o", "flowchart.db"},
     "mervane compile: output 'flowchart.db' is the same file as the call's image 'flowchart.db'"},
    {"OutputIsTheLog", {"compile", "t.json", "--product", "14", "--resource", "r.json", "-o", "dsplog.txt"},
     "mervane compile: output 'dsplog.txt' is the same file as the call's log 'dsplog.txt'"},
    {"OutputIsTheImageOfDir",
     {"compile", "t.json", "--product", "14", "--resource", "r.json", "--dir", "work", "-o", "work/x/../flowchart.db"},
     "mervane compile: output 'work/x/../flowchart.db' is the same file as the call's image 'work/flowchart.db'"},
    {"TopologyIsTheLog", {"compile", "dsplog.txt", "--product", "14", "--resource", "r.json"},
     "mervane compile: the topology 'dsplog.txt' is the call's log 'dsplog.txt'"},
    {"TopologyIsTheLogWithAnotherOutput", {"compile", "dsplog.txt", "--product", "14", "--resource", "r.json", "-o", "o.json"},
     "mervane compile: the topology 'dsplog.txt' is the call's log 'dsplog.txt'"},
    {"ResourceIsTheImageOfDir",
     {"compile", "t.json", "--product", "14", "--resource", "work/flowchart.db", "--dir", "work"},
     "mervane compile: the resource file 'work/flowchart.db' is the call's image 'work/flowchart.db'"},
    {"GraphOutputIsItsInput", {"graph", "a.json", "-o", "./a.json"},
     "mervane graph: output './a.json' is the same file as the analysed topology 'a.json'"},
};

class UsageError : public ::testing::TestWithParam<UsageCase> {};

// A usage error runs nothing, prints nothing on stdout and explains itself
// on stderr.
TEST_P(UsageError, ExitsTwoWithTheProblemOnStderr) {
    // Starts out empty, so the last check can take any entry in it as something the refused call
    // made.
    testsupport::ScopedWorkDir dir;
    const ToolRun run = RunTool(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // Exactly two lines are allowed, the problem and a hint. This is an assertion because both are
    // indexed below.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], GetParam().problem);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. The hint is compared only up to the tool's name, as the rest may differ between
    // commands.
    EXPECT_EQ(lines[1].rfind("Try 'mervane", 0), 0u) << lines[1];
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "a usage error made files";
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UsageError, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(CliHelp, HelpAndVersionGoToStdout) {
    // Only the beginning of the output is fixed here, so the wording further down a help text can
    // change without touching these rows.
    const struct {
        std::vector<std::string> args;
        std::string starts;
    } cases[] = {
        {{"--help"}, "Usage: mervane COMMAND"},
        {{"-h"}, "Usage: mervane COMMAND"},
        {{"help"}, "Usage: mervane COMMAND"},
        {{"help", "compile"}, "Usage: mervane compile TOPOLOGY"},
        {{"compile", "--help"}, "Usage: mervane compile TOPOLOGY"},
        // Help wins over anything else on the line.
        {{"compile", "--bogus", "-h"}, "Usage: mervane compile TOPOLOGY"},
        {{"products", "--help"}, "Usage: mervane products"},
        {{"--version"}, "mervane "},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0];
        EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // The two leading spaces tie the match to a row of the command listing; "compile" in running
    // text would not be enough.
    EXPECT_NE(RunTool({"--help"}).out.find("  compile "), std::string::npos);
    EXPECT_TRUE(HasLine(RunTool({"--version"}).out, cli::VersionText()));
}

// --version names the licence and carries the copyright line of LICENSE as
// it stands, so that the two cannot drift apart.
TEST(Cli, VersionNamesTheLicenceAndTheCopyrightOfLicenseFile) {
    const std::vector<std::string> licence = Lines(ReadFile(testsupport::SourceDir() / "LICENSE"));
    ASSERT_GE(licence.size(), 3u) << "LICENSE is missing or cut";
    ASSERT_EQ(licence[0], "MIT License");
    const std::vector<std::string> lines = Lines(RunTool({"--version"}).out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], cli::VersionText());
    EXPECT_EQ(lines[1], licence[2]);
    EXPECT_EQ(lines[2].rfind("Licence: MIT.", 0), 0u) << lines[2];
}

// The listing of --help is the command table, in its order, and every row
// answers `help NAME` and `NAME --help` with its own usage.
TEST(CliHelp, ListsTheCommandTableInItsOrder) {
    const std::vector<std::string> lines = Lines(RunTool({"--help"}).out);
    const auto first = std::find(lines.begin(), lines.end(), "Commands:");
    ASSERT_NE(first, lines.end());
    std::vector<std::string> listed;
    // Rows run from the heading to the first blank line. Each starts with two spaces, and the name
    // ends at the next space: for "  compile  ..." that space is at index 9, so 9 - 2 = 7
    // characters are taken from index 2.
    for (auto line = first + 1; line != lines.end() && !line->empty(); ++line)
        listed.push_back(line->substr(2, line->find(' ', 2) - 2));
    std::vector<std::string> table;
    for (const cli::Command& command : cli::CommandTable()) table.push_back(command.name);
    EXPECT_EQ(listed, table);
    // The comparison above holds for whatever order the table has, so the first and last entries
    // are pinned separately.
    EXPECT_EQ(table.front(), "compile");
    EXPECT_EQ(table.back(), "help");

    for (const std::string& name : table) {
        // The usage of help begins with "Usage: mervane COMMAND" and not with its own name, so it
        // would fail the check in this loop; it is compared with the tool's help after it.
        if (name == "help") continue;
        for (const std::vector<std::string>& args : {std::vector<std::string>{"help", name}, {name, "--help"}}) {
            const ToolRun run = RunTool(args);
            EXPECT_EQ(run.status, 0) << name;
            EXPECT_EQ(run.out.rfind("Usage: mervane " + name, 0), 0u) << run.out;
        }
    }
    // Help about help is the tool's help.
    EXPECT_EQ(RunTool({"help", "help"}).out, RunTool({"--help"}).out);
}

// The listing is read from the product selection itself: every supported
// type has a row, no unsupported one has.
TEST(CliProducts, ListsEverySupportedTypeAndNoOther) {
    const ToolRun table = RunTool({"products"});
    ASSERT_EQ(table.status, 0);
    EXPECT_TRUE(HasLine(table.out,
                        "27    any      ITopo_Falun       2     1         1              0            0         4/4"));
    EXPECT_TRUE(HasLine(table.out,
                        "50    2,3      ITopo_Falun       2     1         1              0            0         8/8"));

    const ToolRun json = RunTool({"products", "--json"});
    ASSERT_EQ(json.status, 0);
    std::vector<int> listed;
    for (const std::string& line : Lines(json.out)) {
        cJSON* row = cJSON_Parse(line.c_str());
        ASSERT_NE(row, nullptr) << line;
        listed.push_back(cJSON_GetObjectItem(row, "type")->valueint);
        cJSON_Delete(row);
    }
    // Subtypes as numbers; the row that takes every subtype not listed says so.
    EXPECT_TRUE(HasLine(json.out, R"({"type":19,"subtypes":[1],"analyser":"ITopo_Corvel","dspNum":2,"modeFlag":1,)"
                                  R"("standaloneDsp":0,"channelBase":96,"linkMode":0,"inputPhyStride":8,)"
                                  R"("outputPhyStride":8})"));
    EXPECT_TRUE(HasLine(json.out, R"({"type":19,"subtypes":[],"others":true,"analyser":"ITopo_Corvel","dspNum":0,)"
                                  R"("modeFlag":1,"standaloneDsp":0,"channelBase":96,"linkMode":0,)"
                                  R"("inputPhyStride":8,"outputPhyStride":8})"));
    EXPECT_TRUE(HasLine(json.out, R"({"type":50,"subtypes":[2,3],"analyser":"ITopo_Falun","dspNum":2,"modeFlag":1,)"
                                  R"("standaloneDsp":1,"channelBase":0,"linkMode":0,"inputPhyStride":8,)"
                                  R"("outputPhyStride":8})"))
        << json.out;
    for (int type = -1; type <= 60; ++type) {
        const bool supported = SelectProduct(type, 0).analyser != AnalyserClass::None;
        const bool shown = std::find(listed.begin(), listed.end(), type) != listed.end();
        EXPECT_EQ(shown, supported) << "type " << type;
    }
}

// Compiles in a private folder holding a copy of the bundled example.
class CliCompile : public ::testing::Test {
protected:
    // As a fixture member it is constructed before SetUp runs and destroyed after the test, so
    // each test gets its own folder and the relative paths in SetUp land in it.
    testsupport::ScopedWorkDir dir;

    // The tests change the resource file and write over the topology, so they work on copies and
    // leave the bundled example as it is.
    void SetUp() override {
        const fs::path example = testsupport::SourceDir() / "examples" / "base-two-dsp";
        fs::create_directory("example");
        for (const char* name : {"topology.json", "dsp_resource.json"})
            fs::copy_file(example / name, fs::path("example") / name);
    }

    // The extra arguments are added after a complete command line, so they can only supplement it.
    // A test that needs another product or resource writes out its own list, because giving an
    // option twice is a usage error.
    static std::vector<std::string> Compile(std::vector<std::string> extra) {
        std::vector<std::string> args = {"compile", "example/topology.json", "--product", "14", "--resource",
                                         "example/dsp_resource.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The log without its product and build lines, which the callback never sees.
    static std::string LogBody(const fs::path& log) {
        // Each pass moves start just behind the next line break: for "product\nbuild\nA\n" it goes
        // from 0 to 8 to 14, which leaves "A\n". A log with fewer than two line breaks has no body
        // and gives an empty string.
        const std::string text = ReadFile(log);
        size_t start = 0;
        for (int line = 0; line < 2 && start != std::string::npos; ++line) {
            start = text.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        return start == std::string::npos ? "" : text.substr(start);
    }
};

// Quiet by default: no info line, the summary table without the module
// lists, the files written, and the closing count last; the analysed
// topology in the call folder, never next to the input.
TEST_F(CliCompile, ExampleCompilesCleanlyWithTheOutputInTheCallFolder) {
    const ToolRun run = RunTool(Compile({}));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("error["), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("warning["), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("info:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Cross-DSP links:"), std::string::npos) << run.out;
    const std::string output = "topology.out.json";
    EXPECT_FALSE(fs::exists("example/topology.out.json"));
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "done: 0 errors, 0 warnings") << run.out;
    EXPECT_LE(lines.size(), 15u) << run.out;
    EXPECT_TRUE(HasLine(run.out, "  analysed topology  " + output)) << run.out;
    EXPECT_TRUE(HasLine(run.out, "  flowchart image    " + (dir.Path() / "flowchart.db").string())) << run.out;
    EXPECT_TRUE(HasLine(run.out, "  log                " + (dir.Path() / "dsplog.txt").string())) << run.out;
    EXPECT_NE(ReadFile(output).find("\"dsp_index\":1"), std::string::npos);
}

// As the process runs it, with leftovers to take what the command no longer
// needs: the same lines, status and output, and the compile's results left
// there rather than freed.
TEST_F(CliCompile, LeftoversChangeNothingTheCompileGives) {
    const ToolRun freed = RunTool(Compile({"-o", "out.json"}));
    const std::string freedOutput = ReadFile("out.json");
    std::ostringstream out, err;
    cli::Leftovers leftovers;
    cli::Io io{out, err, cli::Environment{}, nullptr, &leftovers};
    EXPECT_EQ(cli::RunCli(Compile({"-o", "out.json"}), io), freed.status);
    EXPECT_EQ(out.str(), freed.out);
    EXPECT_EQ(err.str(), freed.err);
    EXPECT_EQ(ReadFile("out.json"), freedOutput);
    EXPECT_FALSE(leftovers.Empty());
}

// Every message is one line holding one object with exactly the keys level,
// code and text, and their texts are the messages of the log in order. (Steps
// that run after the call may add objects of their own, without a level.)
TEST_F(CliCompile, JsonPrintsOneObjectPerMessage) {
    // Colour is forced on to prove that the JSON form ignores it: the escape character must not
    // appear anywhere in the output, nor may the closing note.
    const ToolRun run = RunTool(Compile({"--json", "-o", "out.json", "--color=always"}));
    EXPECT_EQ(run.status, 0);
    std::string texts;
    for (const std::string& line : Lines(run.out)) {
        cJSON* object = cJSON_Parse(line.c_str());
        ASSERT_TRUE(cJSON_IsObject(object)) << line;
        if (cJSON_GetObjectItem(object, "level")) {
            std::vector<std::string> keys;
            // The children are linked in the order in which they were parsed, so the comparison
            // fixes the order of the keys as well as their number.
            for (cJSON* item = object->child; item; item = item->next) keys.push_back(item->string);
            EXPECT_EQ(keys, (std::vector<std::string>{"level", "code", "text"})) << line;
            EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(object, "level")), "info") << line;
            EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(object, "code"))) << line;
            const char* text = cJSON_GetStringValue(cJSON_GetObjectItem(object, "text"));
            // A plain expectation together with the test for null lets the loop go on to the
            // delete below, where an assertion would leave the function first.
            EXPECT_NE(text, nullptr) << line;
            if (text) texts += text;
        }
        // Deleted last, because text points into this object; the keys and texts collected above
        // are copies.
        cJSON_Delete(object);
    }
    // The texts are joined without a separator, so each must bring its own line break to equal the
    // log. A message that is missing, doubled or out of order makes the two differ.
    EXPECT_EQ(texts, LogBody("dsplog.txt"));
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find("done: "), std::string::npos);
}

// The message lines of a human-form run.
std::vector<std::string> MessageLines(const std::string& out) {
    std::vector<std::string> messages;
    for (const std::string& line : Lines(out))
        if (line.rfind("info:", 0) == 0 || line.rfind("warning[", 0) == 0 || line.rfind("error[", 0) == 0)
            messages.push_back(line);
    return messages;
}

// A module type the catalogue lacks is a warning: shown under --quiet, where
// the progress lines and the closing note are not, and the exit stays 0.
TEST_F(CliCompile, QuietShowsWarningsOnly) {
    std::string resource = ReadFile("example/dsp_resource.json");
    const std::string lineInput = "\"module_type\": 4,";
    // If the example no longer held this exact text, find would return npos and replace would
    // throw, so the test cannot go on with an unchanged resource file. Type 444 takes the place of
    // 4, which is the type line_in uses.
    resource.replace(resource.find(lineInput), lineInput.size(), "\"module_type\": 444,");
    WriteFile("example/dsp_resource.json", resource);
    const ToolRun run = RunTool(Compile({"--quiet"}));
    EXPECT_EQ(run.status, 0);
    // Equality with a list of one also shows that no info line got through.
    EXPECT_EQ(MessageLines(run.out),
              (std::vector<std::string>{"warning[3]: module id line_in is not int the dsp resource file."}))
        << run.out;
    EXPECT_EQ(run.out.find("done: "), std::string::npos);
}

// The closing note names only files this call wrote: never the untouched
// output of an earlier run, nor a log that an unsupported product leaves alone.
TEST_F(CliCompile, FailedCallsExitOne) {
    WriteFile("stale.json", "result of an earlier run");
    const std::string logLine = "  log                " + (dir.Path() / "dsplog.txt").string();
    WriteFile("empty.json", "");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // in this order
        bool logWritten;
    } cases[] = {
        {"UnsupportedProduct",
         {"compile", "example/topology.json", "--product", "15", "--resource", "example/dsp_resource.json"},
         {"error[1]: device type error."}, false},
        {"EmptyTopology",
         {"compile", "empty.json", "--product", "14", "--resource", "example/dsp_resource.json", "-o", "stale.json"},
         {"error[6]: read file empty.json empty."}, true},
        // The library names no path: the tool adds it, with what it found.
        {"EmptyResource", {"compile", "example/topology.json", "--product", "14", "--resource", "empty.json"},
         {"error[10]: dsp resource file unfound.", "note: the resource file is empty.json: empty"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> lines = Lines(run.out);
        const auto first = std::find(lines.begin(), lines.end(), c.lines[0]);
        ASSERT_NE(first, lines.end()) << run.out;
        ASSERT_GE(static_cast<size_t>(lines.end() - first), c.lines.size()) << run.out;
        EXPECT_TRUE(std::equal(c.lines.begin(), c.lines.end(), first)) << run.out;
        EXPECT_EQ(lines.back().rfind("failed: ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.find("  analysed topology"), std::string::npos) << run.out;
        EXPECT_EQ(HasLine(run.out, logLine), c.logWritten) << run.out;
    }
    EXPECT_EQ(ReadFile("stale.json"), "result of an earlier run");
}

// Without a new analysed topology (here the topology is empty), the image
// phase builds flowchart.db from what the output file held before: the
// closing note says so, and lists it as no result of this call.
TEST_F(CliCompile, ImageOfTheEarlierOutputIsNoResultOfTheCall) {
    ASSERT_EQ(RunTool(Compile({"-o", "out.json"})).status, 0);
    const std::string earlier = ReadFile("out.json");
    fs::remove("flowchart.db");
    WriteFile("empty.json", "");
    const ToolRun run = RunTool(
        {"compile", "empty.json", "--product", "14", "--resource", "example/dsp_resource.json", "-o", "out.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(HasLine(run.out, "error[6]: read file empty.json empty.")) << run.out;
    EXPECT_TRUE(fs::exists("flowchart.db"));
    EXPECT_EQ(ReadFile("out.json"), earlier);
    EXPECT_EQ(run.out.find("  analysed topology"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("  flowchart image"), std::string::npos) << run.out;
    const std::string image = (dir.Path() / "flowchart.db").string();
    EXPECT_TRUE(HasLine(run.out, "note: " + image +
                                     " was built from the earlier content of out.json, which this call did not "
                                     "replace; it is no result of this call"))
        << run.out;
}

// With --dir the call runs there: the fixed files land in it, the paths
// typed relative to the user's folder still work, and the user's folder is
// current again afterwards.
TEST_F(CliCompile, DirHoldsTheFixedFilesAndIsCreated) {
    // Neither "work" nor "work/call" exists yet, so both levels have to be created. The output is
    // relative to the user's folder, so it must end up beside "work" and not inside it.
    const ToolRun run = RunTool(Compile({"--dir", "work/call", "--output", "result.json"}));
    EXPECT_EQ(run.status, 0) << run.out;
    // The current folder belongs to the whole process, and the relative paths checked below
    // resolve correctly only if the call has put it back.
    EXPECT_EQ(fs::current_path(), dir.Path());
    EXPECT_TRUE(fs::exists("work/call/flowchart.db"));
    EXPECT_TRUE(fs::exists("work/call/dsplog.txt"));
    EXPECT_TRUE(fs::exists("result.json"));
    EXPECT_FALSE(fs::exists("flowchart.db"));
    EXPECT_FALSE(fs::exists("dsplog.txt"));
    EXPECT_TRUE(HasLine(run.out, "  analysed topology  " + (dir.Path() / "result.json").string())) << run.out;
}

// A regular file stands where a parent folder is needed, so the creation fails whatever the
// permissions are. The command line itself is well formed, which is why the status is 1 and not 2,
// and the problem is reported on stderr before any message reaches stdout.
TEST_F(CliCompile, DirThatCannotBeMadeIsAFailure) {
    WriteFile("plain-file", "x");
    const ToolRun run = RunTool(Compile({"--dir", "plain-file/sub"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("mervane compile: cannot use folder 'plain-file/sub'", 0), 0u) << run.err;
    EXPECT_EQ(fs::current_path(), dir.Path());
}

// The refusal of an output that names another file of the call comes before
// anything runs: the file keeps its bytes, and no log or image is started.
TEST_F(CliCompile, OutputNamingAnotherFileOfTheCallLeavesItWhole) {
    WriteFile("flowchart.db", "image of an earlier run");
    // The link has a different name and folder from the resource, so only following it reveals the
    // same file. The second output reaches the image through "example/..". Unlike in the usage
    // table, the files compared here exist.
    fs::create_symlink("example/dsp_resource.json", "resource-link.json");
    const std::string resource = ReadFile("example/dsp_resource.json");
    for (const char* output : {"resource-link.json", "example/../flowchart.db"}) {
        SCOPED_TRACE(output);
        const ToolRun run = RunTool(Compile({"-o", output}));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("is the same file as"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile("example/dsp_resource.json"), resource);
    EXPECT_EQ(ReadFile("flowchart.db"), "image of an earlier run");
    EXPECT_FALSE(fs::exists("dsplog.txt"));
}

// A buffer_num that is not 0 is the one trace of an earlier analysis that
// the numbering itself carries on: the compile warns of it alone too.
TEST_F(CliCompile, NonZeroBufferNumWarnsFirst) {
    std::string topology = ReadFile("example/topology.json");
    const jsontext::Tree tree = jsontext::Parse(topology);
    cJSON* topo = cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetObjectItem(tree.get(), "contents"), "list_topo"), 0);
    cJSON_DeleteItemFromObject(topo, "buffer_num");
    cJSON_AddItemToObject(topo, "buffer_num", cJSON_Parse("[65530]"));
    char* printed = cJSON_PrintUnformatted(tree.get());
    WriteFile("example/topology.json", printed);
    cJSON_free(printed);
    const ToolRun run = RunTool(Compile({"-o", "out.json"}));
    EXPECT_EQ(run.err.rfind("mervane compile: warning: example/topology.json already holds the results of an analysis "
                            "(buffer_num not 0 (DSP 0: 65530), where the buffer numbering starts): ",
                            0),
              0u)
        << run.err;
}

// An in-place compile replaces the topology with the analysed document;
// compiling that again loses modules, so every run after the first warns
// before the call, on stderr, where it leaves the JSON lines alone.
TEST_F(CliCompile, CompilingAnAnalysedDocumentAgainWarnsFirst) {
    const std::string warning =
        "mervane compile: warning: example/topology.json already holds the results of an analysis (";
    const struct {
        const char* name;
        std::vector<std::string> extra;
        std::string traces;  // what the warning names; empty: no warning
    } runs[] = {
        {"Original", {}, ""},
        // The buffer numbering goes on from the buffer_num of the run before.
        {"Analysed", {"--json"},
         "2 added modules (dummy_output0, dummy_input1); buffer_num not 0 (DSP 0: 15, DSP 1: 9), where the buffer "
         "numbering starts"},
        {"AnalysedTwice", {},
         "connections to dummy_output0, which the document lacks; buffer_num not 0 (DSP 0: 30, DSP 1: 9), where the "
         "buffer numbering starts"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> extra = {"-o", "example/topology.json"};
        extra.insert(extra.end(), r.extra.begin(), r.extra.end());
        const ToolRun run = RunTool(Compile(extra));
        if (r.traces.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err.rfind(warning + r.traces + "): compiling it again can drop modules", 0), 0u)
                << run.err;
            EXPECT_NE(run.err.find("Compile the original topology instead"), std::string::npos) << run.err;
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        }
        if (r.extra.empty()) continue;
        for (const std::string& line : Lines(run.out)) {
            cJSON* object = cJSON_Parse(line.c_str());
            EXPECT_TRUE(cJSON_IsObject(object)) << line;
            cJSON_Delete(object);
        }
    }
}

}  // namespace
