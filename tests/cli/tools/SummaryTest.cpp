// The per-DSP summary after a compile: what it counts for a real compile,
// that its CPU load is the allocation's, the warnings a person acts on, the
// image it counts from, and its text and JSON forms.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/tools/ToolTestSupport.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "flowchart/FlowchartImage.h"
#include "tools/Summary.h"

using cli::tools::CompileSummary;
using cli::tools::DspRole;
using cli::tools::DspSummary;
using testsupport::ReadFile;
using testsupport::WriteFile;
using tooltest::CompiledTopology;

namespace {

// Takes the summary from the in-memory result of the compile the helper holds, with the output
// name out.json. A failure here is recorded with the reason in problem, but does not stop the
// test: the caller then goes on with whatever summary was filled in, so its own checks may fail as
// well.
CompileSummary Summarise(const CompiledTopology& compiled) {
    CompileSummary summary;
    std::string problem;
    EXPECT_TRUE(cli::tools::SummariseCompile(compiled.Call(), "out.json", summary, problem)) << problem;
    return summary;
}


// Keeps the order of the summary, so a test that compares the result also checks in what order the
// modules of a DSP are listed.
std::vector<std::string> ModuleIds(const DspSummary& dsp) {
    std::vector<std::string> ids;
    for (const auto& module : dsp.modules) ids.push_back(module.id);
    return ids;
}

// The texts in the order the summary gives them. WarningsNameTheModules compares them as a whole,
// so an extra, missing or moved warning fails it.
std::vector<std::string> WarningTexts(const CompileSummary& summary) {
    std::vector<std::string> texts;
    for (const auto& warning : summary.warnings) texts.push_back(warning.text);
    return texts;
}

// The "DSP %d resource %f." lines of the allocation, by DSP.
std::map<int, double> AllocatedLoads(const std::string& log) {
    // Keyed by DSP number, so if the log names a DSP more than once the last line stands.
    std::map<int, double> loads;
    for (const std::string& line : tooltest::Lines(log)) {
        int dsp = 0;
        double load = 0;
        // sscanf returns the number of values it converted, so only a line that yields both the
        // DSP and the load counts; other log lines give less than 2. For "DSP 1 resource
        // 91.000000." the number ends at the second point. The closing point in the format does
        // not add to the count, so its absence would go unnoticed.
        if (std::sscanf(line.c_str(), "DSP %d resource %lf.", &dsp, &load) == 2) loads[dsp] = load;
    }
    return loads;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test below has a compile of its
// own and cannot see files that another test changed.
class LoopSummary : public ::testing::Test {
protected:
    CompiledTopology compiled{tooltest::kLoopTopology, tooltest::kLoopResource};
};

// One loop topology with known results: the orphan module is in neither list, and the link dummies
// stand among the real modules. The numbers checked here come back in the text form, the JSON form
// and the image tests, so a change to the topology has to be carried through all of them.
TEST_F(LoopSummary, CountsPerDsp) {
    ASSERT_EQ(compiled.Result(), 0);
    const CompileSummary summary = Summarise(compiled);
    ASSERT_EQ(summary.dsps.size(), 2u);
    const DspSummary& first = summary.dsps[0];
    const DspSummary& second = summary.dsps[1];
    EXPECT_EQ(ModuleIds(first), (std::vector<std::string>{"in", "a", "dummy_output0", "dummy_input0", "meter"}));
    EXPECT_EQ(ModuleIds(second), (std::vector<std::string>{"dummy_input1", "b", "c", "dummy_output1", "out"}));
    // On DSP 0 in costs 1 and a costs 50, which makes 51. The link dummies add nothing, and meter
    // adds nothing because the resource file does not list its type.
    EXPECT_FLOAT_EQ(first.cpuLoad, 51.0f);
    EXPECT_FLOAT_EQ(second.cpuLoad, 91.0f);
    EXPECT_EQ(first.buffers, 4);
    EXPECT_EQ(second.buffers, 4);
    // TDM: in's output and dummy_input0's two outputs come in on DSP 0,
    // dummy_output0's input leaves it; DSP 1 the other way round plus out.
    EXPECT_EQ(first.phy[0].inputs, 3);
    EXPECT_EQ(first.phy[0].outputs, 1);
    EXPECT_EQ(second.phy[0].inputs, 1);
    EXPECT_EQ(second.phy[0].outputs, 3);
    EXPECT_EQ(second.phy[0].highestOutput, 3);
    // One sum stands for four checks: it is 0 when DSP 0 has no inputs and DSP 1 no outputs on the
    // two other interfaces. TextForm covers the remaining directions with its 0/0 columns.
    EXPECT_EQ(first.phy[1].inputs + first.phy[2].inputs + second.phy[1].outputs + second.phy[2].outputs, 0);
    // Three links cross in all: a to b leaves DSP 0, while b to a and c to meter enter it. DSP 1
    // must show the same figures swapped.
    EXPECT_EQ(first.linksOut, 1);
    EXPECT_EQ(first.linksIn, 2);
    EXPECT_EQ(second.linksOut, 2);
    EXPECT_EQ(second.linksIn, 1);
}

// Compares two separate paths to the same number: the load in the summary and the load the
// allocation wrote to dsplog.txt during the compile. If the summary worked out costs by other
// rules than the allocation, they would drift apart here.
TEST_F(LoopSummary, CpuLoadIsTheAllocations) {
    const CompileSummary summary = Summarise(compiled);
    const std::map<int, double> allocated = AllocatedLoads(ReadFile(compiled.Dir() / "dsplog.txt"));
    // Checked first because at() below throws for a DSP that the log does not name.
    ASSERT_EQ(allocated.size(), 2u);
    for (const DspSummary& dsp : summary.dsps) EXPECT_FLOAT_EQ(dsp.cpuLoad, allocated.at(dsp.dsp)) << dsp.dsp;
}

// The log is read before and after the summary is made. Anything the summary's own work appended
// to or rewrote in dsplog.txt would show as a difference.
TEST_F(LoopSummary, LeavesTheLogOfTheCallAlone) {
    const std::string log = ReadFile(compiled.Dir() / "dsplog.txt");
    // Without this, two empty logs would compare equal and the test would prove nothing.
    ASSERT_FALSE(log.empty());
    Summarise(compiled);
    EXPECT_EQ(ReadFile(compiled.Dir() / "dsplog.txt"), log);
}

// A link runs from real module to real module, and the dummies in between are listed in via in the
// order they are passed. The last two links share the same pair of dummies, so only their end
// points tell them apart.
TEST_F(LoopSummary, LinksAreFollowedThroughTheDummies) {
    const CompileSummary summary = Summarise(compiled);
    std::vector<std::string> links;
    for (const auto& link : summary.links) {
        // Written as module:output@DSP -> module#input@DSP, so "b:0@1 -> a#1@0" is output 0 of b
        // on DSP 1 feeding input 1 of a on DSP 0.
        std::string text = link.fromModule + ":" + std::to_string(link.fromPort) + "@" + std::to_string(link.fromDsp) +
                           " -> " + link.toModule + "#" + std::to_string(link.toInput) + "@" +
                           std::to_string(link.toDsp) + " via";
        for (const auto& id : link.via) text += " " + id;
        links.push_back(text);
    }
    const std::vector<std::string> expected = {
        "a:0@0 -> b#0@1 via dummy_output0 dummy_input1",
        "b:0@1 -> a#1@0 via dummy_output1 dummy_input0",
        "c:0@1 -> meter#0@0 via dummy_output1 dummy_input0",
    };
    EXPECT_EQ(links, expected);
}

// The order is part of what is checked, and other checks rely on it: the lines below and JsonForm
// pick warnings by position.
TEST_F(LoopSummary, WarningsNameTheModules) {
    const CompileSummary summary = Summarise(compiled);
    const std::vector<std::string> expected = {
        "1 module(s) of a type the resource file does not list, counted with no CPU cost: meter",
        "DSP 1 CPU load 91.00 is above the budget of 82",
        "1 module(s) not reached from any start module, left out of the compiled topology: orphan",
        "loop cut at input a#1, fed by b output 0 via dummy_output1, dummy_input0: the processing order does not "
        "wait for this input",
    };
    EXPECT_EQ(WarningTexts(summary), expected);
    std::vector<std::string> kinds;
    for (const auto& warning : summary.warnings) kinds.push_back(warning.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"not_in_resource_file", "cpu_over_budget", "left_out", "loop_cut"}));
    // A cut loop names the module whose input was cut first, then the module that feeds it.
    EXPECT_EQ(summary.warnings[3].modules, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(summary.warnings[1].dsp, 1);
}

// The table is compared to the character, so a change of column width or heading has to be made
// here too. The order of the figures differs between columns: physical ports read in/out, links
// read out/in. So DSP 0 shows 3/1 for TDM but 1/2 for its links.
TEST_F(LoopSummary, TextForm) {
    const std::string text = cli::tools::SummaryText(Summarise(compiled), true);
    const std::vector<std::string> lines = tooltest::Lines(text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Summary: 2 DSP(s), CPU budget 82 per DSP");
    EXPECT_EQ(lines[1],
              "         modules           CPU load  buffers  TDM in/out  LP0 in/out  LP1 in/out  links out/in");
    // The percentage is the share of the budget: 51 / 82 is 62.2, shown as 62%, and on the next
    // row 91 / 82 is 110.98, shown as 111% and marked "over".
    EXPECT_EQ(lines[2],
              "  DSP 0        5        51.00 (62%)        4         3/1         0/0         0/0           1/2");
    EXPECT_EQ(lines[3],
              "  DSP 1        5  91.00 (111%) over        4         1/3         0/0         0/0           2/1");
    EXPECT_TRUE(tooltest::HasLine(text, "Cross-DSP links:"));
    EXPECT_TRUE(tooltest::HasLine(text, "  b:0 (DSP 1) -> a#1 (DSP 0) via dummy_output1, dummy_input0"));
    EXPECT_TRUE(tooltest::HasLine(text, "warning: DSP 1 CPU load 91.00 is above the budget of 82"));
    EXPECT_NE(text.find("DSP 0: in (type 1, nid 1, cpu 1.00), a (type 30, nid 2, cpu 50.00),"), std::string::npos);
    // A dummy shows the word link where the other modules show their CPU cost.
    EXPECT_NE(text.find("dummy_output0 (type 21, nid 3, link)"), std::string::npos);
}

TEST_F(LoopSummary, JsonForm) {
    const std::string text = cli::tools::SummaryJson(Summarise(compiled));
    // The deleter frees the whole tree. The pointers taken from it below are borrowed: they are
    // valid only while root lives and must not be deleted on their own.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    ASSERT_TRUE(root) << text;
    const cJSON* summary = cJSON_GetObjectItem(root.get(), "summary");
    EXPECT_EQ(cJSON_GetObjectItem(summary, "dsp_count")->valueint, 2);
    const cJSON* second = cJSON_GetArrayItem(cJSON_GetObjectItem(summary, "dsps"), 1);
    // An exact comparison of doubles works here because 91 is a whole number and survives printing
    // and parsing unchanged.
    EXPECT_EQ(cJSON_GetObjectItem(second, "cpu_load")->valuedouble, 91.0);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(second, "over_budget")));
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(second, "physical"), "TDM"), "outputs")
                  ->valueint,
              3);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(summary, "links")), 3);
    // Position 2 is the left-out warning, in the same order as WarningsNameTheModules expects.
    const cJSON* leftOut = cJSON_GetArrayItem(cJSON_GetObjectItem(summary, "warnings"), 2);
    EXPECT_STREQ(cJSON_GetObjectItem(leftOut, "kind")->valuestring, "left_out");
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetObjectItem(leftOut, "modules"), 0)->valuestring, "orphan");
}

// flowchart.db as the compile wrote it, spoiled afterwards, or not written:
// the summary reads no file, so only an image the compile did not write is
// said.
struct ImageCase {
    // Also becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char* name;
    void (*before)(const std::filesystem::path& dir);  // before the compile
    void (*after)(const std::filesystem::path& dir);   // after it
    std::string warning;  // the flowchart warning, empty for none
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ImageCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class SummaryImage : public ::testing::TestWithParam<ImageCase> {};

// Each case runs before, the compile, after and then the summary, in that order. The first hook
// can hinder the writing of flowchart.db, the second can only touch the file once the compile is
// over. The inputs are written by full path but named relatively in the request, so the scratch
// folder has to be the current one.
TEST_P(SummaryImage, CountsFromTheImageTheCompileBuilt) {
    const ImageCase& c = GetParam();
    testsupport::ScopedWorkDir dir;
    c.before(dir.Path());
    WriteFile(dir.Path() / "topology.json", tooltest::kLoopTopology);
    WriteFile(dir.Path() / "resource.json", tooltest::kLoopResource);
    api::CompileRequest request;
    request.topology = api::Source::File("topology.json");
    request.resource = api::Source::File("resource.json");
    request.output = "out.json";
    request.productType = 14;
    const api::CompileResult result = api::Compile(request);
    // Holds for NotWritten as well: an image that cannot be written does not fail the compile,
    // which is why the summary has to mention it.
    ASSERT_EQ(result.result, 0);
    c.after(dir.Path());
    CompileSummary summary;
    std::string problem;
    ASSERT_TRUE(cli::tools::SummariseCompile(result, "out.json", summary, problem)) << problem;
    std::vector<std::string> warnings;
    // The loop topology brings warnings of its own, such as the budget and the cut loop, so only
    // those of this kind are compared.
    for (const auto& warning : summary.warnings)
        if (warning.kind == "flowchart") warnings.push_back(warning.text);
    // An empty text in the case means no warning at all, so it has to become an empty list rather
    // than a list holding one empty string.
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    // The counts come from the image of the analysed topology either way.
    EXPECT_EQ(summary.dsps[0].buffers, 4);
    EXPECT_EQ(summary.dsps[1].phy[0].outputs, 3);
}

// Stands in for a hook with nothing to do, so the test can call both hooks without checking for
// null.
void Nothing(const std::filesystem::path&) {}

// The hooks written as lambdas must capture nothing, since only then do they convert to the plain
// function pointers in ImageCase.
INSTANTIATE_TEST_SUITE_P(
    Summary, SummaryImage,
    ::testing::Values(
        ImageCase{"AsWritten", Nothing, Nothing, ""},
        ImageCase{"RemovedAfterwards", Nothing,
                  [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "flowchart.db"); }, ""},
        ImageCase{"ChangedAfterwards", Nothing,
                  [](const std::filesystem::path& dir) {
                      std::string bytes = ReadFile(dir / "flowchart.db");
                      // Flips one bit and keeps the length, so the file still looks whole but is
                      // no longer what the compile wrote. A summary that read it back could notice
                      // the change; the case expects no warning.
                      bytes[40] ^= 1;
                      WriteFile(dir / "flowchart.db", bytes);
                  },
                  ""},
        // A folder in its place: the compile cannot write it.
        ImageCase{"NotWritten",
                  [](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "flowchart.db"); },
                  Nothing,
                  "flowchart.db not read (the compile did not write it); buffers and physical ports are those of "
                  "the image the analysed topology gives"}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// An analysed topology put together by hand: two DSPs, an AEC chain on DSP
// 3 (DSP count 2 + tag 1 of its source), and a module on a number that is
// neither.
const char kRolesTopology[] = R"({"contents":{"list_topo":[{"id":"roles","buffer_num":[0,0,0,0],"list_module":[
{"id":"src","type":1,"dsp_index":0},
{"id":"eq","type":30,"dsp_index":1},
{"id":"far","type":5,"tag_id":1,"dsp_index":3},
{"id":"aec","type":100,"tag_id":100,"tx_num":2,"dsp_index":3},
{"id":"stray","type":30,"dsp_index":7}]}]}})";

// Builds the summary straight from an analysed document, with no compile, to reach DSP numbers
// outside the product's range. With a DSP count of 2, numbers 0 and 1 are real DSPs, 3 is the
// chain of tag 1, and 7 fits neither.
TEST(Summary, DspRolesAndTheBudgetOfRealDspsOnly) {
    TopoDocument document;
    ASSERT_TRUE(document.fromString(kRolesTopology));
    ExportModules catalogue;
    ASSERT_TRUE(catalogue.fromString(R"({"modules":[{"module_type":100,"cpu_ulitity":60}]})"));
    cli::tools::SummaryInput input;
    input.analysed = api::FirstTopology(document);
    const AnalysisReport report = ReportOfAnalysed(*input.analysed, &catalogue, 2);
    // Only the address is stored, so the report has to outlive the call of BuildSummary.
    input.report = &report;
    input.dspCount = 2;
    const CompileSummary summary = cli::tools::BuildSummary(input);

    std::vector<std::pair<int, DspRole>> roles;
    for (const DspSummary& dsp : summary.dsps) roles.emplace_back(dsp.dsp, dsp.role);
    const std::vector<std::pair<int, DspRole>> expected = {
        {0, DspRole::kDsp}, {1, DspRole::kDsp}, {3, DspRole::kAecChain}, {7, DspRole::kOutside}};
    EXPECT_EQ(roles, expected);
    // Type 100: tx_num 2 x (60 + (100 / 100) x 4 - 4) x 0.84, above 82 on a
    // chain DSP, which the budget does not bind.
    EXPECT_FLOAT_EQ(summary.dsps[2].cpuLoad, 100.8f);
    for (const auto& warning : summary.warnings) EXPECT_NE(warning.kind, "cpu_over_budget") << warning.text;
    const std::string text = cli::tools::SummaryText(summary, true);
    // The line break in front ties the label to the start of a row, and the two spaces after it
    // show that the label ends there.
    EXPECT_NE(text.find("\n  AEC chain DSP 3  "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  DSP 7 (not a DSP of the product)  "), std::string::npos) << text;
}

// Runs the same command in three ways: plain output shows the table, --json ends with the summary
// as one line, and --quiet drops the table but still prints the warnings.
TEST(Summary, CompileEndsWithIt) {
    testsupport::ScopedWorkDir dir;
    WriteFile(dir.Path() / "topology.json", tooltest::kLoopTopology);
    WriteFile(dir.Path() / "resource.json", tooltest::kLoopResource);
    const std::vector<std::string> compile = {"compile", "topology.json", "--product", "14", "--resource",
                                              "resource.json", "-o", "out.json"};

    const tooltest::ToolRun human = tooltest::RunTool(compile);
    EXPECT_EQ(human.status, cli::kExitOk) << human.err;
    EXPECT_TRUE(tooltest::HasLine(human.out, "Summary: 2 DSP(s), CPU budget 82 per DSP")) << human.out;

    std::vector<std::string> json = compile;
    json.push_back("--json");
    const tooltest::ToolRun scripted = tooltest::RunTool(json);
    const std::vector<std::string> lines = tooltest::Lines(scripted.out);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 looks only at the start of the line, so a result of 0 means the line
    // begins with this text. The parse below then shows that this last line is a complete JSON
    // document by itself.
    EXPECT_EQ(lines.back().rfind("{\"summary\":{\"dsp_count\":2,", 0), 0u) << lines.back();
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(lines.back().c_str()), cJSON_Delete);
    EXPECT_TRUE(root);

    std::vector<std::string> quiet = compile;
    quiet.push_back("--quiet");
    const tooltest::ToolRun terse = tooltest::RunTool(quiet);
    EXPECT_FALSE(tooltest::HasLine(terse.out, "Summary: 2 DSP(s), CPU budget 82 per DSP"));
    EXPECT_TRUE(tooltest::HasLine(terse.out, "warning: DSP 1 CPU load 91.00 is above the budget of 82")) << terse.out;
}

// Link dummies wired into themselves, as no analysis makes them: the walk
// through them ends and still finds the module on the other DSP.
TEST(Summary, DummiesWiredInACircleEndTheLinkWalk) {
    TopoDocument document;
    // dummy_output0 feeds itself and dummy_input1, and dummy_input1 feeds dummy_output0 again as
    // well as sink. A walk that did not remember where it had been would go round for good.
    ASSERT_TRUE(document.fromString(R"({"contents":{"list_topo":[{"list_module":[
{"id":"src","type":1,"dsp_index":0,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"dummy_output0"}]}]},
{"id":"dummy_output0","type":21,"dsp_index":0,"list_port_rx":[{"id":0}],"list_port_tx":[{"id":0,"list_next_port":[
  {"id":0,"m_id":"dummy_output0"},{"id":0,"m_id":"dummy_input1"}]}]},
{"id":"dummy_input1","type":6,"dsp_index":1,"list_port_rx":[{"id":0}],"list_port_tx":[{"id":0,"list_next_port":[
  {"id":0,"m_id":"dummy_output0"},{"id":0,"m_id":"sink"}]}]},
{"id":"sink","type":16,"dsp_index":1,"list_port_rx":[{"id":0}]}]}]}})"));
    cli::tools::SummaryInput input;
    input.analysed = api::FirstTopology(document);
    const AnalysisReport report = ReportOfAnalysed(*input.analysed, nullptr, 2);
    input.report = &report;
    input.dspCount = 2;
    const CompileSummary summary = cli::tools::BuildSummary(input);
    // Going round the circle must not report sink twice, and via below names each dummy once, in
    // the order of the direct way from src.
    ASSERT_EQ(summary.links.size(), 1u);
    EXPECT_EQ(summary.links[0].toModule, "sink");
    EXPECT_EQ(summary.links[0].via, (std::vector<std::string>{"dummy_output0", "dummy_input1"}));
}

// The modules left out that the product's own rules remove are one note;
// the rest, which nothing explains, stay one warning.
TEST(Summary, ModulesLeftOutByTheProductsOwnRulesAreANote) {
    // One row: the modules left out, those of them the product's rules account for, and the
    // entries expected in the summary, with modules matching kinds by position.
    struct Case {
        std::vector<std::string> leftOut;
        std::vector<std::string> byOwnRules;
        std::vector<std::string> kinds;  // of the left-out entries, in order
        std::vector<std::vector<std::string>> modules;
    };
    // The second row shows the split: of ref1, lonely and far, the rules cover ref1 and far, so
    // the note comes first with those two and the warning follows with lonely alone. When the
    // rules cover everything there is no warning, and when nothing is left out there is neither.
    const Case cases[] = {
        {{"ref1", "lonely"}, {}, {"left_out"}, {{"ref1", "lonely"}}},
        {{"ref1", "lonely", "far"},
         {"ref1", "far"},
         {"left_out_by_own_rules", "left_out"},
         {{"ref1", "far"}, {"lonely"}}},
        {{"ref1"}, {"ref1"}, {"left_out_by_own_rules"}, {{"ref1"}}},
        {{}, {}, {}, {}},
    };
    TopoDocument document;
    ASSERT_TRUE(document.fromString(kRolesTopology));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.leftOut));
        cli::tools::SummaryInput input;
        input.analysed = api::FirstTopology(document);
        AnalysisReport report = ReportOfAnalysed(*input.analysed, nullptr, 2);
        // Replaces what the report found, so the names need not be modules of the document; ref1
        // and lonely are not.
        report.leftOut = c.leftOut;
        input.report = &report;
        input.dspCount = 2;
        input.leftOutByOwnRules = &c.byOwnRules;
        const CompileSummary summary = cli::tools::BuildSummary(input);
        std::vector<std::string> kinds;
        std::vector<std::vector<std::string>> modules;
        for (const cli::tools::SummaryWarning& warning : summary.warnings) {
            // Matches by prefix, so it lets through both left_out and left_out_by_own_rules and
            // skips the other warnings of this topology.
            if (warning.kind.rfind("left_out", 0) != 0) continue;
            kinds.push_back(warning.kind);
            modules.push_back(warning.modules);
            EXPECT_EQ(warning.note, warning.kind == "left_out_by_own_rules") << warning.text;
            // The flag also decides how the printed line begins.
            EXPECT_EQ(cli::tools::SummaryWarningLine(warning).rfind(warning.note ? "note: " : "warning: ", 0), 0u);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(modules, c.modules);
    }
}

// The first compile leaves a good out.json with two DSPs. The second writes no output, and the
// summary must say so instead of describing the file that still lies there under the same name.
TEST(Summary, NoneFromAnOutputLeftByAnEarlierCompile) {
    testsupport::ScopedWorkDir dir;
    WriteFile(dir.Path() / "topology.json", tooltest::kLoopTopology);
    WriteFile(dir.Path() / "resource.json", tooltest::kLoopResource);
    ASSERT_EQ(tooltest::RunTool({"compile", "topology.json", "--product", "14", "--resource", "resource.json", "-o",
                                 "out.json"})
                  .status,
              cli::kExitOk);
    // The library reads no topology, so out.json stays as it was.
    WriteFile(dir.Path() / "empty.json", "");
    const tooltest::ToolRun run = tooltest::RunTool(
        {"compile", "empty.json", "--product", "14", "--resource", "resource.json", "-o", "out.json"});
    EXPECT_TRUE(tooltest::HasLine(run.out, "no summary: the call wrote no analysed topology")) << run.out;
    EXPECT_FALSE(tooltest::HasLine(run.out, "Summary: 2 DSP(s), CPU budget 82 per DSP"));
}

// A document analysed before holds buffer_num, and the numbering starts from
// it: from 65 530 the buffers of DSP 0 pass 65 535. The image keeps the low
// 16 bits, as its format has them, and the image phase says so; the summary
// counts what the analysis gave, where buffer 65 536 is a buffer (in the
// image it reads 0, no buffer).
TEST(Summary, BufferNumbersPastSixteenBitsAreCountedAsTheAnalysisGaveThem) {
    const std::filesystem::path example = testsupport::SourceDir() / "examples" / "base-two-dsp";
    std::string topology = ReadFile(example / "topology.json");
    // Has to match the example file to the character, space included. The check below catches a
    // reformatted example before replace is called with a position that does not exist.
    const std::string empty = "\"buffer_num\": []";
    ASSERT_NE(topology.find(empty), std::string::npos);
    topology.replace(topology.find(empty), empty.size(), "\"buffer_num\": [65530]");
    const CompiledTopology compiled(topology, ReadFile(example / "dsp_resource.json"));
    ASSERT_EQ(compiled.Result(), 0);
    const testsupport::Recorded warning{0, 2, "DSP 0 buffer count 65545 does not fit the flowchart's 16 bits, held as 9.\n"};
    // The text searched for ends in a line break, so the message must also end its line in the
    // log.
    const std::string log = ReadFile(compiled.Dir() / "dsplog.txt");
    EXPECT_NE(log.find(warning.text), std::string::npos);
    const std::string image = ReadFile(compiled.Dir() / "flowchart.db");
    // Makes sure the header is there before a field is read at an offset within it.
    ASSERT_GE(image.size(), flowchart::kHeaderSize);
    // 65545 is 65536 + 9, so its low 16 bits hold 9.
    EXPECT_EQ(flowchart::ReadLe16(reinterpret_cast<const uint8_t*>(image.data()) + flowchart::kBufferCountOffset), 9);

    const CompileSummary summary = Summarise(compiled);
    ASSERT_FALSE(summary.dsps.empty());
    const DspSummary& first = summary.dsps.front();
    // The full number, 15 above the starting point of 65530, where a count taken from the image
    // would give 9.
    EXPECT_EQ(first.buffers, 65545);
    EXPECT_EQ(first.phy[0].inputs, 6);
    EXPECT_EQ(first.phy[0].outputs, 3);
}

}  // namespace
