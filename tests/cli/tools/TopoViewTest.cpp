// What the tools recognise of an earlier analysis in a topology document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tools/ToolTestSupport.h"
#include "tools/TopoView.h"

using cli::tools::AnalysisTraces;
using cli::tools::FindAnalysisTraces;

namespace {

AnalysisTraces TracesOf(const std::string& modules) {
    TopoDocument document;
    EXPECT_TRUE(document.fromString(R"({"contents":{"list_topo":[{"list_module":[)" + modules + "]}]}}"));
    const jTopo* topo = api::FirstTopology(document);
    return topo ? FindAnalysisTraces(*topo) : AnalysisTraces{};
}

TEST(AnalysisTraces, HandWrittenDocuments) {
    const struct {
        const char* name;
        std::string modules;
        std::vector<std::string> added;
        std::vector<std::string> missing;
        size_t marked;
    } cases[] = {
        {"Original",
         R"({"id":"a","type":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"b"}]}]},
            {"id":"b","type":30,"list_port_rx":[{"id":0,"loop_checked":0}]})",
         {}, {}, 0},
        {"LoopMarks", R"({"id":"b","type":30,"list_port_rx":[{"id":0,"loop_checked":1},{"id":1,"loop_checked":1}]})",
         {}, {}, 2},
        {"AecDummies", R"({"id":"aecDummyInput2","type":1},{"id":"aecDummyOutput2","type":21})",
         {"aecDummyInput2", "aecDummyOutput2"}, {}, 0},
        // A module of the document may bear such an id with a type of its own;
        // only ids of the analysis' own form count when their module is gone.
        {"LookalikesAndLostDummies",
         R"({"id":"dummy_input1","type":30},{"id":"x","type":1,"list_port_tx":[{"id":0,"list_next_port":[
              {"id":0,"m_id":"dummy_input1"},{"id":0,"m_id":"dummy_outputs"},{"id":0,"m_id":"dummy_output7"},
              {"id":1,"m_id":"dummy_output7"},{"id":0,"m_id":"aecDummyOutput0"}]}]})",
         {}, {"dummy_output7", "aecDummyOutput0"}, 0},
        // Exactly the ids the analysis gives (added_ids::IsAddedModuleId): the
        // fixed ids around an AEC stage and negative tags count, numbers that
        // the analysis never writes so (a leading zero, beyond an int) do not.
        {"TheAnalysisOwnIdsOnly",
         R"({"id":"x","type":1,"list_port_tx":[{"id":0,"list_next_port":[
              {"id":0,"m_id":"aecPreDummyOutput"},{"id":0,"m_id":"aecDummyInput-2"},
              {"id":0,"m_id":"dummy_output01"},{"id":0,"m_id":"dummy_input4294967296"}]}]})",
         {}, {"aecPreDummyOutput", "aecDummyInput-2"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalysisTraces traces = TracesOf(c.modules);
        EXPECT_EQ(traces.addedModules, c.added);
        EXPECT_EQ(traces.missingTargets, c.missing);
        EXPECT_EQ(traces.markedInputs, c.marked);
        EXPECT_EQ(traces.Any(), !c.added.empty() || !c.missing.empty() || c.marked > 0);
    }
}

// The library's own output of a loop across two DSPs carries both kinds.
TEST(AnalysisTraces, AnalysedDocumentOfALoop) {
    tooltest::CompiledTopology compiled{tooltest::kLoopTopology, tooltest::kLoopResource};
    TopoDocument document;
    std::string problem;
    ASSERT_TRUE(api::LoadTopologyFile("out.json", document, problem)) << problem;
    const AnalysisTraces traces = FindAnalysisTraces(*api::FirstTopology(document));
    EXPECT_EQ(traces.markedInputs, 1u);
    EXPECT_FALSE(traces.addedModules.empty());
    for (const std::string& id : traces.addedModules) EXPECT_EQ(id.rfind("dummy_", 0), 0u) << id;
    EXPECT_TRUE(traces.missingTargets.empty());

    TopoDocument original;
    ASSERT_TRUE(original.fromString(tooltest::kLoopTopology));
    EXPECT_FALSE(FindAnalysisTraces(*api::FirstTopology(original)).Any());
}

}  // namespace
