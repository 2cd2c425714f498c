// The analysis report: what a compile's analysis fills in (costs, loads,
// links, cut loops with their paths, modules left out), that the in-memory
// analysis fills in the same and writes no file, and its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/InMemoryAnalysis.h"
#include "entry/Entry.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// in -> a -> b -> a#1 closes a loop; b -> out; orphan is reached from
// nowhere. Costs 1, 50, 45, 1 on two DSPs: b does not fit beside in and a.
const char kTopology[] = R"({"contents":{"version":3,"list_topo":[{"id":"t","list_module":[
{"id":"in","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"a"}]}]},
{"id":"a","type":30,"rx_num":2,"tx_num":1,"list_port_rx":[{"id":0},{"id":1}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"b"}]}]},
{"id":"b","type":31,"rx_num":1,"tx_num":2,"list_port_rx":[{"id":0}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":1,"m_id":"a"}]},{"id":1,"list_next_port":[{"id":0,"m_id":"out"}]}]},
{"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]},
{"id":"orphan","type":30,"rx_num":1,"tx_num":1,"list_port_rx":[{"id":0}],"list_port_tx":[{"id":0}]}
]}]}})";

const char kResource[] = R"({"modules":[
{"module_type":1,"cpu_ulitity":1,"level_num":1},{"module_type":30,"cpu_ulitity":50,"level_num":1},
{"module_type":31,"cpu_ulitity":45,"level_num":1},{"module_type":16,"cpu_ulitity":1,"level_num":1},
{"module_type":6,"cpu_ulitity":0},{"module_type":21,"cpu_ulitity":0}]})";

// Everything the report holds, one line per entry, for comparisons.
std::string Listing(const AnalysisReport& report) {
    std::ostringstream out;
    out << "analysed " << report.analysed << ", DSPs " << report.dspCount << "\n";
    for (const ReportedModule& m : report.modules)
        out << "module " << m.id << " type " << m.type << " nid " << m.nid << " dsp " << m.dsp << " cpu " << m.cpu
            << (m.costed ? "" : " uncosted") << (m.linkDummy ? " link" : "") << "\n";
    for (const DspLoad& load : report.loads) out << "load " << load.dsp << " " << load.cpu << "\n";
    for (const ReportedLink& link : report.links) {
        out << "link " << link.fromModule << ":" << link.fromPort << "@" << link.fromDsp << " -> " << link.toModule
            << "#" << link.toInput << "@" << link.toDsp << " via";
        for (const auto& id : link.via) out << " " << id;
        out << "\n";
    }
    for (const ReportedLoopCut& cut : report.loopsCut) {
        out << "cut " << cut.module << "#" << cut.input << " from " << cut.source << ":" << cut.sourceOutput << " path";
        for (const auto& id : cut.path) out << " " << id;
        out << "\n";
    }
    for (const auto& id : report.leftOut) out << "left out " << id << "\n";
    for (const auto& id : report.uncosted) out << "uncosted " << id << "\n";
    return out.str();
}

AnalysisReport Compiled(const std::string& topology, const std::string& resource, int type = 14, int subtype = 0,
                        LoopPaths loopPaths = LoopPaths::kTraced) {
    testsupport::ScopedWorkDir dir;
    WriteFile("topology.json", topology);
    WriteFile("resource.json", resource);
    AnalysisReport report;
    EXPECT_EQ(RunMervaneReporting(type, subtype, nullptr, "topology.json", "resource.json", "out.json", report,
                                  loopPaths),
              0);
    return report;
}

TEST(AnalysisReport, CompileFillsCostsLoadsLinksLoopsAndLeftOut) {
    const AnalysisReport report = Compiled(kTopology, kResource);
    ASSERT_TRUE(report.analysed);
    EXPECT_EQ(report.dspCount, 2);
    ASSERT_EQ(report.loads.size(), 2u);
    EXPECT_FLOAT_EQ(report.loads[0].cpu, 51.0f);
    EXPECT_FLOAT_EQ(report.loads[1].cpu, 46.0f);
    ASSERT_EQ(report.loopsCut.size(), 1u);
    const ReportedLoopCut& cut = report.loopsCut[0];
    EXPECT_EQ(cut.module, "a");
    EXPECT_EQ(cut.input, 1);
    // b runs on DSP 1: the cut input is fed through the link dummies, and the
    // report names b as the source with the dummies passed.
    EXPECT_EQ(cut.source, "b");
    EXPECT_EQ(cut.sourceOutput, 0);
    EXPECT_EQ(cut.via.size(), 2u);
    // The path of the loop as the second detection found it, from the cut
    // module back round to the feeder that closes it (a dummy by then).
    EXPECT_EQ(cut.path, (std::vector<std::string>{"a", "dummy_output0", "dummy_input1", "b", "dummy_output1",
                                                   "dummy_input0"}));
    EXPECT_EQ(report.leftOut, std::vector<std::string>{"orphan"});
    // Link dummies cost nothing and are not counted as missing from the
    // resource file; both directions of the loop cross DSPs.
    EXPECT_TRUE(report.uncosted.empty());
    const std::string listing = Listing(report);
    EXPECT_NE(listing.find("link a:0@0 -> b#0@1 via dummy_output0 dummy_input1\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("link b:0@1 -> a#1@0 via dummy_output1 dummy_input0\n"), std::string::npos) << listing;
}

TEST(AnalysisReport, UntracedLoopPathsLeaveTheRestOfTheReportAsItIs) {
    // The compile's summary asks for no paths: each is a search per cut.
    AnalysisReport traced = Compiled(kTopology, kResource);
    const AnalysisReport untraced = Compiled(kTopology, kResource, 14, 0, LoopPaths::kUntraced);
    ASSERT_EQ(traced.loopsCut.size(), 1u);
    EXPECT_FALSE(traced.loopsCut[0].path.empty());
    ASSERT_EQ(untraced.loopsCut.size(), 1u);
    EXPECT_TRUE(untraced.loopsCut[0].path.empty());
    traced.loopsCut[0].path.clear();
    EXPECT_EQ(Listing(untraced), Listing(traced));
}

TEST(AnalysisReport, LoopOnOneDspHasThePlainPath) {
    // Cheap modules: everything stays on DSP 0, no dummy joins the loop.
    const std::string resource = R"({"modules":[{"module_type":1,"cpu_ulitity":1},{"module_type":30,"cpu_ulitity":1},
{"module_type":31,"cpu_ulitity":1},{"module_type":16,"cpu_ulitity":1}]})";
    const AnalysisReport report = Compiled(kTopology, resource);
    ASSERT_EQ(report.loopsCut.size(), 1u);
    EXPECT_EQ(report.loopsCut[0].path, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(report.loopsCut[0].via.empty());
    EXPECT_TRUE(report.links.empty());
}

TEST(AnalysisReport, InMemoryGivesTheCompilesReportAndWritesNothing) {
    for (const auto& entry : fs::directory_iterator(testsupport::SourceDir() / "examples")) {
        const fs::path example = entry.path();
        if (!fs::exists(example / "product")) continue;
        SCOPED_TRACE(example.filename().string());
        std::istringstream product(ReadFile(example / "product"));
        int type = 0, subtype = 0;
        product >> type >> subtype;
        const std::string topology = ReadFile(example / "topology.json");
        const std::string resource = ReadFile(example / "dsp_resource.json");
        const AnalysisReport compiled = Compiled(topology, resource, type, subtype);

        testsupport::ScopedWorkDir dir;
        WriteFile("resource.json", resource);
        AnalysisReport inMemory;
        ASSERT_TRUE(AnalyseInMemory(type, subtype, topology, "resource.json", inMemory));
        EXPECT_EQ(Listing(inMemory), Listing(compiled));
        std::vector<std::string> files;
        for (const auto& written : fs::directory_iterator(dir.Path())) files.push_back(written.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"resource.json"});
    }
}

TEST(AnalysisReport, InMemoryFailures) {
    testsupport::ScopedWorkDir dir;
    WriteFile("resource.json", kResource);
    AnalysisReport report;
    report.analysed = true;
    EXPECT_FALSE(AnalyseInMemory(99, 0, kTopology, "resource.json", report));  // no such product
    EXPECT_FALSE(report.analysed);
    EXPECT_FALSE(AnalyseInMemory(14, 0, kTopology, "missing.json", report));
    EXPECT_FALSE(AnalyseInMemory(14, 0, "not json", "resource.json", report));
    EXPECT_FALSE(AnalyseInMemory(14, 0, R"({"contents":{"list_topo":[]}})", "resource.json", report));
    EXPECT_FALSE(report.analysed);
    EXPECT_TRUE(AnalyseInMemory(14, 0, kTopology, "resource.json", report));
    EXPECT_TRUE(report.analysed);
}

// An analyser whose cost rule is its own: twice the base cost, plus one.
class OwnCostRule : public ITopo {
public:
    OwnCostRule() : ITopo(WithoutLogFile{}) {}
    float CalcModuleCpu(jModule& module, float cpu, bool multiChannel) override {
        return 2.0f * ITopo::CalcModuleCpu(module, cpu, multiChannel) + 1.0f;
    }
};

// "in" and "out" as above, and a matrix of 200 x 100 channels, beyond what the
// base rule costs: it logs "upperlimit" and costs 0, 1 by the rule below.
const char kBeyondTheRule[] = R"({"contents":{"version":3,"list_topo":[{"id":"t","list_module":[
{"id":"in","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"big"}]}]},
{"id":"big","type":36,"rx_num":200,"tx_num":100,"list_port_rx":[{"id":0}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
{"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]}
]}]}})";

// The report costs what the allocation did not with the analyser's own rule,
// not with the base rule, and the rule's messages stay out of the call's.
TEST(AnalysisReport, CostsComeFromTheRunningAnalysersRule) {
    testsupport::ScopedWorkDir dir;
    WriteFile("resource.json", R"({"modules":[{"module_type":1,"cpu_ulitity":1},{"module_type":36,"cpu_ulitity":0.5},
{"module_type":16,"cpu_ulitity":3}]})");
    ExportModules catalogue;
    ASSERT_GT(catalogue.LoadFile("resource.json"), 0);
    for (int dsps : {0, 1}) {
        SCOPED_TRACE("DSPs " + std::to_string(dsps));
        testsupport::MessageRecorder recorder;
        OwnCostRule analyser;
        analyser.SetCallback(testsupport::MessageRecorder::Callback);
        analyser.SetDspMode(dsps, 1, 0);
        analyser.SetCatalogue(&catalogue);
        AnalysisReport report;
        analyser.SetAnalysisReport(&report);
        ASSERT_EQ(analyser.AnalyseText(kBeyondTheRule), 0);
        ASSERT_TRUE(report.analysed);
        std::map<std::string, float> costs;
        for (const ReportedModule& module : report.modules)
            if (module.costed) costs[module.id] = module.cpu;
        // With no DSP nothing is allocated: every cost is the report's own.
        EXPECT_EQ(costs, (std::map<std::string, float>{{"in", 3.0f}, {"big", 1.0f}, {"out", 7.0f}}));
        size_t upperLimits = 0;
        for (const std::string& text : recorder.Texts())
            if (text.rfind("DSP module big is upperlimit ", 0) == 0) ++upperLimits;
        // The allocation's own question logs once; the report's adds none.
        EXPECT_EQ(upperLimits, dsps == 0 ? 0u : 1u);
        if (dsps > 0) {
            EXPECT_TRUE(recorder.Contains("DSP 0 resource 11.000000.\n"));
        }
    }
}

TEST(AnalysisReport, TheExportedCallFillsNone) {
    // RunMervane hands the analyser no report: the same call with one gives
    // the same messages, output and image.
    testsupport::ScopedWorkDir dir;
    WriteFile("topology.json", kTopology);
    WriteFile("resource.json", kResource);
    ASSERT_EQ(RunMervane(14, 0, nullptr, "topology.json", "resource.json", "plain.json"), 0);
    const std::string plainImage = ReadFile("flowchart.db");
    const std::string plainLog = ReadFile("dsplog.txt");
    AnalysisReport report;
    ASSERT_EQ(RunMervaneReporting(14, 0, nullptr, "topology.json", "resource.json", "reported.json", report), 0);
    EXPECT_EQ(ReadFile("plain.json"), ReadFile("reported.json"));
    EXPECT_EQ(plainImage, ReadFile("flowchart.db"));
    EXPECT_EQ(plainLog, ReadFile("dsplog.txt"));
}

}  // namespace
