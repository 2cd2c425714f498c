/*
 * Exercises the loop handling of ITopo on graphs written as text. DetectLoops walks from the start
 * ids and marks the inputs that close a loop, ResortModules builds the module order and passes
 * over marked inputs, and ResetLoopMarks clears the marks again. The marks live in the graph's
 * input ports, so on a graph with loops detection has to run before the ordering. Tables give
 * exact orders, marks and messages, ReferenceWalks supplies the expected result for random graphs,
 * and large graphs check that a work limit shared by the walks of one ITopo ends them with a
 * single message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>

#include "entry/ITopo.h"
#include "support/TestSupport.h"
#include "topo/GraphFixture.h"

using graphfixture::FanIntoChain;
using graphfixture::Graph;
using graphfixture::Ids;
using graphfixture::MakeGraph;
using testsupport::MessageRecorder;
using testsupport::Recorded;
using testsupport::ScopedWorkDir;

namespace {

// The test applies inputCounts, then absent, then premarked. A premarked input must therefore
// survive the cut and its module must not be absent, since Input looks both up with at(), which
// throws.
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

void PrintTo(const OrderingCase& c, std::ostream* out) { *out << c.name << " {" << c.edges << "}"; }

// Lists (module id, input index) in the iteration order of the module map, then by index;
// expectedMarks has to follow the same order.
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
    // Declared before topo, so the folder exists when topo is constructed and is still there when
    // topo is destroyed.
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    void SetUp() override { topo.SetCallback(MessageRecorder::Callback); }
};

TEST_P(OrderingTest, DetectThenResort) {
    const OrderingCase& c = GetParam();
    Graph graph = MakeGraph(c.edges);
    // The ports are cut after the connections were made, so a connection can point past the end:
    // in InputOverflow B keeps 3 inputs while A still names input 5.
    for (const auto& cut : c.inputCounts) graph[cut.first].list_port_rx.getVec().resize(static_cast<size_t>(cut.second));
    // Only the map entry goes. Connections that name the id stay, which is how a connection to a
    // missing module comes about.
    for (const auto& id : c.absent) graph.modules.erase(id);
    for (const auto& mark : c.premarked) graph.Input(mark.first, mark.second).loop_checked = 1;

    IdList start = c.start;
    IdList mlist;
    topo.DetectLoops(graph.modules, start);
    EXPECT_EQ(start, c.start) << "the detection walk works on its own copy";
    // Unlike the detection walk, this one uses up its start list and leaves it empty.
    EXPECT_EQ(topo.ResortModules(graph.modules, start, mlist), 0);

    EXPECT_TRUE(start.empty());
    EXPECT_EQ(mlist, c.expectedOrder);
    EXPECT_EQ(Marks(graph), c.expectedMarks);
    // Holds the messages of both walks. An unknown start id is reported by each of them, hence
    // twice; an input out of range only by the detection walk, hence once.
    EXPECT_EQ(recorder.messages, c.expectedMessages);
}

const Recorded kUnfoundX{1, 3, "module X unfound.\n"};

// In the Cycle case the walk goes A, B, C. When C connects back to B, B already lies upstream of
// C, so the input that closes the loop, B#1, is marked and not B#0, through which the walk came
// in.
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
        // The loop is closed three modules below where it starts, after a
        // second start has fed into it: what lies upstream travels along.
        OrderingCase{"LongLoopEnteredTwice", "A>B B>C C>D D>B.1 S>C.1", Ids({"A", "S"}), {}, {}, {},
                     Ids({"A", "S", "B", "C", "D"}), {{"B", 1}}, {{0, 0, "Detected a loop in module input B#1.\n"}}},
        // Two start modules sharing a successor.
        OrderingCase{"TwoStarts", "A>C S>C.1 C>D", Ids({"A", "S"}), {}, {}, {}, Ids({"A", "S", "C", "D"}), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoopMarks, ResetClearsReachedModulesOnly) {
    ScopedWorkDir dir;
    ITopo topo;
    // The highest input used on B is 2, so B gets three inputs and input 0 exists without a
    // connection. C>B.2 closes the loop, and X>Y cannot be reached from A.
    Graph graph = MakeGraph("A>B.1 B>C C>B.2 X>Y");
    graph.Input("B", 0).loop_checked = 1;  // reached module, unused input
    graph.Input("Y", 0).loop_checked = 1;  // module outside the walk
    IdList start = Ids({"A"});
    IdList mlist;
    topo.DetectLoops(graph.modules, start);
    topo.ResortModules(graph.modules, start, mlist);
    ASSERT_EQ(mlist, Ids({"A", "B", "C"}));
    ASSERT_EQ(graph.Input("B", 2).loop_checked, 1);
    ASSERT_FALSE(topo.UpstreamIds().empty()) << "B and C lie on a loop and keep sets";

    // The order list decides what is cleared: the inputs of the modules in it, whether or not
    // detection set the mark. The list and the upstream sets are emptied too, so a new pass starts
    // fresh.
    EXPECT_EQ(topo.ResetLoopMarks(graph.modules, mlist), 0);
    EXPECT_EQ(graph.Input("B", 0).loop_checked, 0);
    EXPECT_EQ(graph.Input("B", 2).loop_checked, 0);
    EXPECT_EQ(graph.Input("Y", 0).loop_checked, 1);
    EXPECT_TRUE(mlist.empty());
    EXPECT_TRUE(topo.UpstreamIds().empty());
}

// Records every ResortModules call and the list front it starts with.
class CountingOrder : public ITopo {
public:
    std::vector<std::string> fronts;
    // ResortModules is virtual, so a base walk that called itself again for its next step would
    // come through here and add another front.
    int ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) override {
        fronts.push_back(work.empty() ? "" : work.front());
        return ITopo::ResortModules(modules, work, mlist);
    }
};

// An override that hands over to the base gets the whole walk in that call.
TEST(Resort, OneCallWalksToTheEnd) {
    ScopedWorkDir dir;
    CountingOrder topo;
    Graph graph = MakeGraph("A>B B>C");
    IdList work = Ids({"A"});
    IdList mlist;
    topo.ResortModules(graph.modules, work, mlist);
    EXPECT_EQ(topo.fronts, (std::vector<std::string>{"A"}));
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
    // C stood ahead of Q but moves behind B once B's connection reaches it. Q is not reached and
    // keeps its place.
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
    // With B#1 unmarked, B and C keep sending each other to the back, so only the work limit can
    // end this walk. The work list is emptied even then.
    topo.ResortModules(graph.modules, work, mlist);  // no detection walk first
    EXPECT_TRUE(work.empty());
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].level, 1);
    EXPECT_EQ(recorder.messages[0].code, 13);
    EXPECT_NE(recorder.messages[0].text.find("walk stopped"), std::string::npos);
}

TEST(Resort, LongChainNeedsNoDeepStack) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    topo.SetCallback(MessageRecorder::Callback);
    // Long enough that a walk recursing once per module would need 20000 nested calls.
    constexpr int kLength = 20000;
    std::string edges;
    for (int i = 0; i + 1 < kLength; ++i) edges += "m" + std::to_string(i) + ">m" + std::to_string(i + 1) + " ";
    Graph graph = MakeGraph(edges);
    IdList work = Ids({"m0"});
    IdList mlist;
    topo.DetectLoops(graph.modules, work);
    topo.ResortModules(graph.modules, work, mlist);
    ASSERT_EQ(mlist.size(), static_cast<size_t>(kLength));
    EXPECT_EQ(mlist.back(), "m" + std::to_string(kLength - 1));
    EXPECT_TRUE(topo.UpstreamIds().empty()) << "no module of a chain lies on a loop, so none keeps a set";
    EXPECT_TRUE(recorder.messages.empty()) << "a long chain is no graph made to make the walks revisit";
}

// The loop walks in their plainest form, with plain lists and
// sets of ids: the reference for the indexed lists and bit rows.
struct ReferenceWalks {
    // For each id, the ids found above it so far. The sets last from one Detect call to the next,
    // so they must be cleared together with the marks before a new pass.
    std::map<std::string, std::set<std::string>> upstream;
    std::vector<Recorded> messages;

    // Takes work by value, so the caller's start list is left for Resort. A target is queued again
    // whenever a feeder hands down its set, so ids found upstream late still travel down to the
    // modules below.
    void Detect(ModuleMap& modules, IdList work) {
        while (!work.empty()) {
            const std::string x = work.front();
            work.pop_front();
            auto found = modules.find(x);
            if (found == modules.end()) {
                messages.push_back({1, 3, "module " + x + " unfound.\n"});
                continue;
            }
            const auto ports = found->second->list_port_tx.getVec();
            for (const auto& port : ports) {
                for (const auto& c : port->list_next_port.getVec()) {
                    auto target = modules.find(c->m_id);
                    if (target == modules.end()) continue;
                    const auto& inputs = target->second->list_port_rx.getVec();
                    // Reported on each visit of x, so a revisited module repeats the message, and
                    // the library has to give the same number of them.
                    if (c->id < 0 || c->id >= static_cast<int>(inputs.size())) {
                        messages.push_back({1, 4, "module:" + c->m_id + " id:" + std::to_string(c->id) + " overflow\n"});
                        continue;
                    }
                    jInPort& input = *inputs[static_cast<size_t>(c->id)];
                    // Tested before the loop check, so a loop is reported once however often x is
                    // revisited, and an input marked beforehand cuts the path without a message.
                    if (input.loop_checked != 0) continue;
                    // The target already lies above x, so this connection closes a loop. A self
                    // connection is caught on the second visit: the first puts x into its own set
                    // and queues it again.
                    if (upstream[x].count(c->m_id)) {
                        messages.push_back(
                            {0, 0, "Detected a loop in module input " + c->m_id + "#" + std::to_string(c->id) + ".\n"});
                        input.loop_checked = 1;
                        continue;
                    }
                    work.remove(c->m_id);
                    work.push_back(c->m_id);
                    // A copy, because for a self connection both sets are the same object, and a
                    // std::set must not be given a range of its own elements to insert.
                    const std::set<std::string> above = upstream[x];
                    upstream[c->m_id].insert(x);
                    upstream[c->m_id].insert(above.begin(), above.end());
                }
            }
        }
    }

    // Needs the marks that Detect sets: it has no limit of its own, and an uncut loop would keep
    // it running. It empties work and extends order, in which an id already present moves to the
    // end instead of appearing twice.
    void Resort(ModuleMap& modules, IdList& work, IdList& order) {
        while (!work.empty()) {
            const std::string x = work.front();
            auto found = modules.find(x);
            if (found == modules.end()) {
                messages.push_back({1, 3, "module " + x + " unfound.\n"});
                work.pop_front();
                continue;
            }
            order.remove(found->second->id);
            order.push_back(found->second->id);
            const auto ports = found->second->list_port_tx.getVec();
            for (const auto& port : ports) {
                for (const auto& c : port->list_next_port.getVec()) {
                    auto target = modules.find(c->m_id);
                    if (target == modules.end()) continue;
                    const auto& inputs = target->second->list_port_rx.getVec();
                    // Skipped without a message, as Detect has already reported it.
                    if (c->id < 0 || c->id >= static_cast<int>(inputs.size())) continue;
                    if (inputs[static_cast<size_t>(c->id)]->loop_checked != 0) continue;
                    const std::string d = c->m_id;
                    // Takes the target out of the order until its next visit, so it ends up behind
                    // its last feeder. For "A>B A.1>D B>C C>D.1" the order first reads A, B, D;
                    // then C is added and takes D out, and the result is A, B, C, D.
                    order.remove(d);
                    work.remove(d);
                    work.push_back(d);
                }
            }
            // x stays at the front while its targets are handled. This relies on self connections
            // being marked, since an unmarked one would already have moved x to the back.
            work.pop_front();
        }
    }
};

// A random graph with the awkward parts: dangling connections, inputs out of
// range, marked inputs, self connections; and a start list with repeated
// and unknown ids.
struct RandomCase {
    std::string edges;
    std::vector<std::pair<std::string, int>> inputCuts;
    std::vector<std::string> absent;
    std::vector<std::pair<std::string, int>> premarked;
    IdList start;

    // Each call gives a separate graph, because the walks write marks into the modules and the two
    // sides must not share them. Marks are set before ids are erased, as Input needs the module to
    // be in the map.
    Graph Build() const {
        Graph graph = MakeGraph(edges);
        for (const auto& cut : inputCuts) graph[cut.first].list_port_rx.getVec().resize(static_cast<size_t>(cut.second));
        for (const auto& mark : premarked) graph.Input(mark.first, mark.second).loop_checked = 1;
        for (const auto& id : absent) graph.modules.erase(id);
        return graph;
    }
};

RandomCase MakeRandomCase(std::mt19937& random) {
    RandomCase c;
    const int nodes = 2 + static_cast<int>(random() % 11);
    const int edgeCount = static_cast<int>(random() % 30);
    auto node = [&] { return "n" + std::to_string(random() % nodes); };
    for (int e = 0; e < edgeCount; ++e)
        c.edges += node() + "." + std::to_string(random() % 3) + ">" + node() + "." + std::to_string(random() % 4) + " ";
    // A graph without records would make the modulo by records.size() below divide by zero.
    if (c.edges.empty()) c.edges = "n0>n1";
    const Graph graph = MakeGraph(c.edges);
    for (const auto& record : graph.records) {
        const int inputs = static_cast<int>(record->list_port_rx.getVec().size());
        // Cuts one input off, and only where at least one remains. A module that is only a source
        // has no inputs, so the next line tests inputs > 0 before it takes the modulo.
        if (inputs > 1 && random() % 5 == 0) c.inputCuts.emplace_back(record->id, inputs - 1);
        if (inputs > 0 && random() % 6 == 0) c.premarked.emplace_back(record->id, static_cast<int>(random() % inputs));
    }
    // A mark on an input that is cut off would make Build throw. With three inputs cut to two, a
    // mark on input 2 moves to input 0, which each cut module still has.
    for (auto& mark : c.premarked) {
        for (const auto& cut : c.inputCuts)
            if (cut.first == mark.first && mark.second >= cut.second) mark.second = 0;
    }
    // The absent id can also be drawn as a start below, which then counts as unknown, just as "X"
    // does.
    if (random() % 4 == 0) c.absent.push_back(graph.records[random() % graph.records.size()]->id);
    const int starts = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < starts; ++i) c.start.push_back(graph.records[random() % graph.records.size()]->id);
    if (random() % 5 == 0) c.start.push_back("X");
    return c;
}

TEST(LoopWalks, MatchTheirPlainFormOnRandomGraphs) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    std::mt19937 random(20261222);
    for (int round = 0; round < 1000; ++round) {
        const RandomCase c = MakeRandomCase(random);
        Graph graph = c.Build();
        Graph reference = c.Build();
        ITopo topo;
        topo.SetCallback(MessageRecorder::Callback);
        // The recorder serves all rounds while expected is new in each, so earlier messages have
        // to go. Within a round both sides gather messages over the two passes.
        recorder.messages.clear();
        ReferenceWalks expected;

        // Two passes, as the analysis runs them.
        IdList order;
        IdList expectedOrder;
        // The second pass checks the reset as well: marks set beforehand on ordered modules are
        // gone by then, so it can follow connections that the first pass skipped.
        for (int pass = 0; pass < 2; ++pass) {
            IdList work = c.start;
            IdList expectedWork = c.start;
            topo.DetectLoops(graph.modules, work);
            expected.Detect(reference.modules, expectedWork);
            topo.ResortModules(graph.modules, work, order);
            expected.Resort(reference.modules, expectedWork, expectedOrder);
            ASSERT_EQ(order, expectedOrder) << c.edges;
            ASSERT_EQ(Marks(graph), Marks(reference)) << c.edges;
            ASSERT_EQ(recorder.messages, expected.messages) << c.edges;
            if (pass == 0) {
                // Also empties order, which the next pass would otherwise extend. The plain side
                // has no such call, so its marks, sets and order are cleared by hand.
                topo.ResetLoopMarks(graph.modules, order);
                for (const auto& id : expectedOrder)
                    if (reference.modules.count(id))
                        for (const auto& input : reference[id].list_port_rx.getVec()) input->loop_checked = 0;
                expected.upstream.clear();
                expectedOrder.clear();
            }
        }
    }
}

// A source that feeds every module of a chain (FanIntoChain) makes the
// detection walk revisit each module once for each module before it. Small,
// the result is that of the plain walks; large, the walk is stopped with a
// message instead of running for minutes.

TEST(LoopWalks, FanIntoAChainMatchesThePlainWalks) {
    ScopedWorkDir dir;
    ITopo topo;
    Graph graph = FanIntoChain(60);
    Graph reference = FanIntoChain(60);
    ReferenceWalks expected;
    IdList work = Ids({"s"});
    IdList expectedWork = Ids({"s"});
    IdList order;
    IdList expectedOrder;
    topo.DetectLoops(graph.modules, work);
    expected.Detect(reference.modules, expectedWork);
    topo.ResortModules(graph.modules, work, order);
    expected.Resort(reference.modules, expectedWork, expectedOrder);
    EXPECT_EQ(order, expectedOrder);
    // The source and the 60 modules of the chain.
    EXPECT_EQ(order.size(), 61u);
}

// Every walk of the call shares the work limit: once one walk has stopped,
// the later ones stop at once, and only the first reports.
TEST(LoopWalks, HugeRevisitingGraphIsStopped) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    topo.SetCallback(MessageRecorder::Callback);
    Graph graph = FanIntoChain(3000);
    IdList work = Ids({"s"});
    // An id that is not in the graph, so that anything the stopped ordering did to the list would
    // show.
    IdList order = Ids({"q"});
    const auto begin = std::chrono::steady_clock::now();
    topo.DetectLoops(graph.modules, work);
    topo.ResortModules(graph.modules, work, order);
    // Begins from a new list, since the ordering has emptied work. It has to stop without adding a
    // second message.
    topo.DetectLoops(graph.modules, Ids({"m5"}));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 30.0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].level, 1);
    EXPECT_EQ(recorder.messages[0].code, 13);
    // Only the start of the text is compared, as the module named depends on how far the limit let
    // the walk go.
    EXPECT_EQ(recorder.messages[0].text.rfind("loop detection stopped at module m", 0), 0u) << recorder.messages[0].text;
    EXPECT_TRUE(work.empty());
    EXPECT_EQ(order, Ids({"q"})) << "the ordering after the stop changes nothing";
}

// Without a cycle the ordering is charged at most a fixed multiple of what
// it reaches, however often the walk would revisit a module: a source into
// every module of a chain is ordered along the chain, where the step-by-step
// walk would pass the limit.
TEST(LoopWalks, RevisitingOrderingOverAnAcyclicGraphCompletes) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    topo.SetCallback(MessageRecorder::Callback);
    Graph graph = FanIntoChain(20000);
    IdList work = Ids({"s"});
    IdList order;
    const auto begin = std::chrono::steady_clock::now();
    // No detection walk runs first: the graph has no cycle, so there is no input to mark.
    topo.ResortModules(graph.modules, work, order);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(work.empty());
    // Each m feeds the next one, so the chain order is the only one that keeps feeders in front,
    // although s connects to all of them directly.
    IdList expected = Ids({"s"});
    for (int i = 0; i < 20000; ++i) expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(order, expected);
}

// An uncut loop below leaves the walk to run step by step: revisiting, it
// is stopped by the work limit.
TEST(LoopWalks, HugeRevisitingOrderingIsStopped) {
    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
    topo.SetCallback(MessageRecorder::Callback);
    Graph graph = FanIntoChain(3000);
    // Leads from the end of the chain back to its middle, so m1500 to m2999 form a loop. Detection
    // is not run here, so the loop stays uncut.
    AppendConnection(AppendOutput(*graph.modules.at("m2999"), 1), "m1500", 0);
    IdList work = Ids({"s"});
    IdList order;
    const auto begin = std::chrono::steady_clock::now();
    topo.ResortModules(graph.modules, work, order);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 30.0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text.rfind("module ordering stopped at module m", 0), 0u)
        << recorder.messages[0].text;
    EXPECT_TRUE(work.empty());
    // s has no feeder, so nothing moves it from the first place. How the rest is ordered depends
    // on where the walk was stopped, so it is not checked.
    EXPECT_EQ(order.front(), "s");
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
        // With no edge drawn there would be no record, and records.front() below needs one.
        Graph graph = MakeGraph(edges.empty() ? "n0>n1" : edges);
        IdList start{graph.records.front()->id};
        IdList mlist;
        recorder.messages.clear();
        topo.DetectLoops(graph.modules, start);
        topo.ResortModules(graph.modules, start, mlist);

        std::map<std::string, size_t> position;
        size_t index = 0;
        for (const auto& id : mlist) {
            // emplace refuses an id it already holds, so filling the positions also proves that no
            // id appears twice.
            ASSERT_TRUE(position.emplace(id, index++).second) << "twice in the order: " << id << " / " << edges;
        }
        for (const auto& record : graph.records) {
            // There is a single start, so modules it does not reach are rightly missing from the
            // order and are passed over.
            if (!position.count(record->id)) continue;
            for (const auto& port : record->list_port_tx.getVec()) {
                for (const auto& next : port->list_next_port.getVec()) {
                    // A marked input closes a loop, so its feeder may stand behind the module.
                    // Input cannot throw here, because these graphs have no ports cut and no ids
                    // erased.
                    if (graph.Input(next->m_id, next->id).loop_checked) continue;
                    ASSERT_TRUE(position.count(next->m_id)) << next->m_id << " not reached / " << edges;
                    // Strictly less, so an unmarked self connection would fail as well.
                    ASSERT_LT(position[record->id], position[next->m_id]) << edges;
                }
            }
        }
        // Loop messages are expected on these graphs; code 13 would mean that the work limit
        // stopped a walk and the order is incomplete.
        for (const auto& m : recorder.messages) ASSERT_NE(m.code, 13) << edges;
    }
}

}  // namespace
