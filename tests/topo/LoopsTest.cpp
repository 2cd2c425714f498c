#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "entry/ITopo.h"
#include "support/TestSupport.h"
#include "topo/GraphFixture.h"

using graphfixture::Graph;
using graphfixture::Ids;
using graphfixture::MakeGraph;
using testsupport::MessageRecorder;
using testsupport::Recorded;
using testsupport::ScopedWorkDir;

namespace {

struct OrderingCase {
    const char* name;
    const char* edges;
    IdList start;
    std::map<std::string, int> inputCounts;  // cut a module's inputs to this many
    std::vector<std::string> absent;         // named by connections, not in the map
    std::vector<std::pair<std::string, int>> premarked;
    IdList expectedOrder;
    std::vector<std::pair<std::string, int>> expectedMarks;
    std::vector<Recorded> expectedMessages;
};

std::vector<std::pair<std::string, int>> Marks(Graph& graph) {
    std::vector<std::pair<std::string, int>> marks;
    for (const auto& entry : graph.modules) {
        const auto& inputs = entry.second->list_port_rx.getVec();
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i]->loop_checked) marks.emplace_back(entry.first, static_cast<int>(i));
        }
    }
    return marks;
}

class OrderingTest : public ::testing::TestWithParam<OrderingCase> {
protected:
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    void SetUp() override { topo.SetCallback(MessageRecorder::Callback); }
};

TEST_P(OrderingTest, DetectThenResort) {
    const OrderingCase& c = GetParam();
    Graph graph = MakeGraph(c.edges);
    for (const auto& cut : c.inputCounts) graph[cut.first].list_port_rx.getVec().resize(static_cast<size_t>(cut.second));
    for (const auto& id : c.absent) graph.modules.erase(id);
    for (const auto& mark : c.premarked) graph.Input(mark.first, mark.second).loop_checked = 1;

    IdList start = c.start;
    IdList mlist;
    topo.DetectLoops(graph.modules, start);
    EXPECT_EQ(start, c.start) << "the detection walk works on its own copy";
    EXPECT_EQ(topo.ResortModules(graph.modules, start, mlist), 0);

    EXPECT_TRUE(start.empty());
    EXPECT_EQ(mlist, c.expectedOrder);
    EXPECT_EQ(Marks(graph), c.expectedMarks);
    EXPECT_EQ(recorder.messages, c.expectedMessages);
}

const Recorded kUnfoundX{1, 3, "module X unfound.\n"};

INSTANTIATE_TEST_SUITE_P(
    Loops, OrderingTest,
    ::testing::Values(
        OrderingCase{"Chain", "A>B B>C", Ids({"A"}), {}, {}, {}, Ids({"A", "B", "C"}), {}, {}},
        OrderingCase{"Diamond", "A>B A.1>C B>D C>D.1", Ids({"A"}), {}, {}, {}, Ids({"A", "B", "C", "D"}), {}, {}},
        OrderingCase{"Cycle", "A>B B>C C>B.1", Ids({"A"}), {}, {}, {}, Ids({"A", "B", "C"}), {{"B", 1}},
                     {{0, 0, "Detected a loop in module input B#1.\n"}}},
        OrderingCase{"SelfLoop", "A>B B>B.1", Ids({"A"}), {}, {}, {}, Ids({"A", "B"}), {{"B", 1}},
                     {{0, 0, "Detected a loop in module input B#1.\n"}}},
        OrderingCase{"InputOverflow", "A>B.5", Ids({"A"}), {{"B", 3}}, {}, {}, Ids({"A"}), {},
                     {{1, 4, "module:B id:5 overflow\n"}}},
        OrderingCase{"PremarkedInputNotFollowed", "A>B B>C", Ids({"A"}), {}, {}, {{"B", 0}}, Ids({"A"}), {{"B", 0}},
                     {}},
        OrderingCase{"EmptyStartList", "A>B", IdList{}, {}, {}, {}, IdList{}, {}, {}},
        OrderingCase{"StartIdUnfound", "A>B", Ids({"X", "A"}), {}, {}, {}, Ids({"A", "B"}), {},
                     {kUnfoundX, kUnfoundX}},
        OrderingCase{"ConnectionToMissingModuleSkipped", "A>Z A.1>B", Ids({"A"}), {}, {"Z"}, {}, Ids({"A", "B"}), {},
                     {}},
        // A second path into a module pulls it behind the longer branch.
        OrderingCase{"LateFeeder", "A>B A.1>D B>C C>D.1", Ids({"A"}), {}, {}, {}, Ids({"A", "B", "C", "D"}), {}, {}},
        // Two start modules sharing a successor.
        OrderingCase{"TwoStarts", "A>C S>C.1 C>D", Ids({"A", "S"}), {}, {}, {}, Ids({"A", "S", "C", "D"}), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoopMarks, ResetClearsReachedModulesOnly) {
    ScopedWorkDir dir;
    ITopo topo;
    Graph graph = MakeGraph("A>B.1 X>Y");
    graph.Input("B", 0).loop_checked = 1;  // reached module, unused input
    graph.Input("Y", 0).loop_checked = 1;  // module outside the walk
    IdList start = Ids({"A"});
    IdList mlist;
    topo.DetectLoops(graph.modules, start);
    topo.ResortModules(graph.modules, start, mlist);
    ASSERT_EQ(mlist, Ids({"A", "B"}));
    ASSERT_FALSE(topo.UpstreamIds().empty());

    EXPECT_EQ(topo.ResetLoopMarks(graph.modules, mlist), 0);
    EXPECT_EQ(graph.Input("B", 0).loop_checked, 0);
    EXPECT_EQ(graph.Input("Y", 0).loop_checked, 1);
    EXPECT_TRUE(mlist.empty());
    EXPECT_TRUE(topo.UpstreamIds().empty());
}

TEST(LoopMarks, UpstreamSetsHoldEveryFeederOnTheWay) {
    ScopedWorkDir dir;
    ITopo topo;
    Graph graph = MakeGraph("A>B B>C S>C.1");
    topo.DetectLoops(graph.modules, Ids({"A", "S"}));
    const auto& upstream = topo.UpstreamIds();
    std::set<std::string> ofC;
    for (const auto& entry : upstream.at("C")) ofC.insert(entry.first);
    EXPECT_EQ(ofC, (std::set<std::string>{"A", "B", "S"}));
    EXPECT_EQ(upstream.count("A"), 0u) << "nothing feeds a start module";
}

// Records every ResortModules call and the list front it starts with.
class CountingOrder : public ITopo {
public:
    std::vector<std::string> fronts;
    int ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) override {
        fronts.push_back(work.empty() ? "" : work.front());
        return ITopo::ResortModules(modules, work, mlist);
    }
};

TEST(Resort, ContinuationsGoThroughTheVariant) {
    ScopedWorkDir dir;
    CountingOrder topo;
    Graph graph = MakeGraph("A>B B>C");
    IdList work = Ids({"A"});
    IdList mlist;
    topo.ResortModules(graph.modules, work, mlist);
    EXPECT_EQ(topo.fronts, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(mlist, Ids({"A", "B", "C"}));
    EXPECT_TRUE(work.empty());
}

TEST(Resort, ExtendsAGivenListAndKeepsItsIdsOnce) {
    ScopedWorkDir dir;
    ITopo topo;
    Graph graph = MakeGraph("A>B B>C");
    IdList work = Ids({"B"});
    IdList mlist = Ids({"C", "Q"});
    topo.ResortModules(graph.modules, work, mlist);
    EXPECT_EQ(mlist, Ids({"Q", "B", "C"}));
}

TEST(Resort, UnmarkedLoopIsStoppedAndReported) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    topo.SetCallback(MessageRecorder::Callback);
    Graph graph = MakeGraph("A>B B>C C>B.1");
    IdList work = Ids({"A"});
    IdList mlist;
    topo.ResortModules(graph.modules, work, mlist);  // no detection walk first
    EXPECT_TRUE(work.empty());
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].level, 1);
    EXPECT_EQ(recorder.messages[0].code, 13);
    EXPECT_NE(recorder.messages[0].text.find("walk stopped"), std::string::npos);
}

TEST(Resort, LongChainNeedsNoDeepStack) {
    ScopedWorkDir dir;
    ITopo topo;
    constexpr int kLength = 20000;
    std::string edges;
    for (int i = 0; i + 1 < kLength; ++i) edges += "m" + std::to_string(i) + ">m" + std::to_string(i + 1) + " ";
    Graph graph = MakeGraph(edges);
    IdList work = Ids({"m0"});
    IdList mlist;
    topo.ResortModules(graph.modules, work, mlist);
    ASSERT_EQ(mlist.size(), static_cast<size_t>(kLength));
    EXPECT_EQ(mlist.back(), "m" + std::to_string(kLength - 1));
}

// Random graphs: both walks end, the order puts every module behind all its
// feeders through unmarked inputs, and nothing reachable is left out.
TEST(Resort, RandomGraphsEndInDependencyOrder) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        ITopo topo;
        topo.SetCallback(MessageRecorder::Callback);
        const int nodes = 2 + static_cast<int>(random() % 10);
        const int edgeCount = static_cast<int>(random() % 25);
        std::string edges;
        for (int e = 0; e < edgeCount; ++e) {
            edges += "n" + std::to_string(random() % nodes) + "." + std::to_string(random() % 2) + ">n" +
                     std::to_string(random() % nodes) + "." + std::to_string(random() % 3) + " ";
        }
        Graph graph = MakeGraph(edges.empty() ? "n0>n1" : edges);
        IdList start{graph.records.front()->id};
        IdList mlist;
        recorder.messages.clear();
        topo.DetectLoops(graph.modules, start);
        topo.ResortModules(graph.modules, start, mlist);

        std::map<std::string, size_t> position;
        size_t index = 0;
        for (const auto& id : mlist) {
            ASSERT_TRUE(position.emplace(id, index++).second) << "twice in the order: " << id << " / " << edges;
        }
        for (const auto& record : graph.records) {
            if (!position.count(record->id)) continue;
            for (const auto& port : record->list_port_tx.getVec()) {
                for (const auto& next : port->list_next_port.getVec()) {
                    if (graph.Input(next->m_id, next->id).loop_checked) continue;
                    ASSERT_TRUE(position.count(next->m_id)) << next->m_id << " not reached / " << edges;
                    ASSERT_LT(position[record->id], position[next->m_id]) << edges;
                }
            }
        }
        for (const auto& m : recorder.messages) ASSERT_NE(m.code, 13) << edges;
    }
}

}  // namespace
