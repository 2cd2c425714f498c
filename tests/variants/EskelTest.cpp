/*
 * Checks how ITopo_Eskel turns a topology into an ordered, wired and numbered module graph,
 * comparing the results with literal expectations. Document tests parse JSON, pass it to
 * AnalyseTopos, which edits the document in place, and read the modules back through small lookup
 * helpers. The other tests build a Graph by hand and call a single stage: dummy insertion,
 * physical id numbering or module ordering. The fixture supplies both the analyser and the
 * recorder of its messages, so many tests compare the exact message list as well as the graph.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "variants/VariantFixture.h"

namespace {

using namespace varianttest;
using testsupport::Recorded;

using EskelTest = VariantTest<ITopo_Eskel>;

// A source feeding inputs 0 and 1 of an AEC module with two outputs, which
// feed a speaker.
const char kAecTopologies[] = R"("list_topo":[{"id":"t","buffer_num":[0,0],"list_module":[
    {"id":"src","type":1,"tag_id":0,"tx_num":2,"list_port_tx":[
        {"id":0,"list_next_port":[{"id":0,"m_id":"aec"}]},{"id":1,"list_next_port":[{"id":1,"m_id":"aec"}]}]},
    {"id":"aec","type":100,"rx_num":4,"tx_num":2,"list_port_rx":[{"id":0},{"id":1},{"id":2},{"id":3}],"list_port_tx":[
        {"id":0,"list_next_port":[{"id":0,"m_id":"speaker"}]},{"id":1,"list_next_port":[{"id":1,"m_id":"speaker"}]}]},
    {"id":"speaker","type":16,"rx_num":2,"list_port_rx":[{"id":0},{"id":1}]}]}]}})";

// Neither half is valid JSON alone: this prefix opens the root and contents objects, and the last
// two braces of kAecTopologies close them. Version 2 gives "version":2,"list_topo":[... as an
// unquoted number.
std::string AecDocument(int version) {
    return R"({"contents":{"ipaddr":"10.0.0.1","version":)" + std::to_string(version) + "," + kAecTopologies;
}

// Returns a reference into the document, so changes made through it are changes to the document.
// The topology list must not be empty, because front() on an empty vector is undefined.
jTopo& FirstTopo(TopoDocument& document) { return *document.contents.list_topo.getVec().front(); }

// Searches the first topology in list order, so the first of two equal ids wins. An unknown id
// throws instead of returning null, which gtest by default reports as a failure of the running
// test.
jModule& ModuleOf(TopoDocument& document, const std::string& id) {
    for (const auto& module : FirstTopo(document).list_module.getVec())
        if (module->id == id) return *module;
    throw std::runtime_error("no module " + id);
}

TEST_F(EskelTest, VersionOneDocumentIsRefusedUnchanged) {
    TopoDocument document;
    ASSERT_TRUE(document.fromString(AecDocument(1)));
    // The text is taken from the parsed document, not from the input string, so differences in
    // layout or key order cannot fail the comparison below.
    const std::string before = document.toString();
    EXPECT_EQ(topo->AnalyseTopos(document), -1);
    EXPECT_EQ(document.toString(), before);
    // Comparing the whole list also proves that no later stage announced itself after the version
    // message.
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{2, 0, "Topo version 1.\n"}}));
}

// The shorter pipeline: no CPU allocation, loop detection, interface classes
// or routing. The AEC module moves to DSP index 1 between the four dummies.
TEST_F(EskelTest, VersionTwoDocumentRunsTheShortPipeline) {
    TopoDocument document;
    ASSERT_TRUE(document.fromString(AecDocument(2)));
    EXPECT_EQ(topo->AnalyseTopos(document), 0);

    const Strings progress = Messages(2, 0);
    // Must be an ASSERT: the next check forms begin() + 3, which is undefined on a shorter list.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(Strings(progress.begin(), progress.begin() + 3),
              (Strings{"Topo version 2.\n", "resort module...\n", "add dummy...\n"}));
    for (const std::string& text : progress) {
        EXPECT_NE(text, "alloc resource...\n");
        // With position 0, rfind can only match at the start, so this rejects messages that begin
        // with FPGA and accepts the word further on.
        EXPECT_EQ(text.rfind("FPGA", 0), std::string::npos) << text;
    }
    EXPECT_TRUE(Errors().empty());

    jTopo& result = FirstTopo(document);
    EXPECT_TRUE(result.list_route.getVec().empty());
    // The document supplies only two entries, so the analysis itself has to bring the list to
    // twelve.
    EXPECT_EQ(result.buffer_num.getVec().size(), 12u);
    Strings order;
    std::vector<int> dsps;
    for (const auto& module : result.list_module.getVec()) {
        order.push_back(module->id);
        dsps.push_back(module->dsp_index);
    }
    EXPECT_EQ(order, (Strings{"src", "aecPreDummyOutput", "aecPreDummyInput", "aec", "aecPostDummyOutput",
                              "aecPostDummyInput", "speaker"}));
    // Read together with the order above: the signal crosses from DSP index 0 to 1 between the two
    // pre dummies, and back from 1 to 0 between the two post dummies.
    EXPECT_EQ(dsps, (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));

    // Physical ids from the fixed tables: input card sockets 3, 4; output
    // card sockets 2, 1; link ports p + 41 on DSP index 0, p + 1 on 1.
    jModule& src = ModuleOf(document, "src");
    EXPECT_EQ(src.list_port_tx.getVec()[0]->phy_id, 3);
    EXPECT_EQ(src.list_port_tx.getVec()[1]->phy_id, 4);
    jModule& speaker = ModuleOf(document, "speaker");
    EXPECT_EQ(speaker.list_port_rx.getVec()[0]->phy_id, 2);
    EXPECT_EQ(speaker.list_port_rx.getVec()[1]->phy_id, 1);
    // Port 1 on DSP index 0 gives 1 + 41 = 42; the post dummy's port 1 on DSP index 1 gives 1 + 1
    // = 2.
    EXPECT_EQ(ModuleOf(document, "aecPreDummyOutput").list_port_rx.getVec()[1]->phy_id, 42);
    EXPECT_EQ(ModuleOf(document, "aecPostDummyOutput").list_port_rx.getVec()[1]->phy_id, 2);
}

// There is no type 100 module, so the document's DSP indices 5 and 3 both come back as 0. The type
// 5 module is dropped, and so is "fed", which nothing else feeds.
TEST_F(EskelTest, WithoutAecModuleTheDummiesStayOut) {
    TopoDocument document;
    ASSERT_TRUE(document.fromString(R"({"contents":{"version":2,"list_topo":[{"list_module":[
        {"id":"src","type":1,"dsp_index":5,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
        {"id":"out","type":16,"dsp_index":3,"rx_num":1,"list_port_rx":[{"id":0}]},
        {"id":"aecsrc","type":5,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"fed"}]}]},
        {"id":"fed","type":8,"rx_num":1,"list_port_rx":[{"id":0}]}]}]}})"));
    topo->AnalyseTopos(document);
    Strings order;
    for (const auto& module : FirstTopo(document).list_module.getVec()) {
        order.push_back(module->id);
        EXPECT_EQ(module->dsp_index, 0) << module->id;
    }
    EXPECT_EQ(order, (Strings{"src", "out"}));
}

// The dummy wiring of one AEC module fed on inputs 0 and 1, with two
// connected outputs.
TEST_F(EskelTest, AecModuleIsCarriedThroughFourDummies) {
    // After the type, Add takes the DSP index, the number of inputs and the number of outputs.
    Graph g;
    g.Add("src", kAnalogInputModule, 0, 0, 2);
    g.Add("aec", kAecModule, 0, 4, 2);
    g.Add("speaker", kAnalogOutputModule, 0, 2, 0);
    g.Connect("src", 0, "aec", 0);
    g.Connect("src", 1, "aec", 1);
    g.Connect("aec", 0, "speaker", 0);
    g.Connect("aec", 1, "speaker", 1);

    EXPECT_EQ(topo->AddDummyModules(g.modules, g.mlist), 0);
    EXPECT_TRUE(recorder.messages.empty());

    // The source's connections are redirected but keep the input number they had at the AEC
    // module, so channel k stays channel k along the whole detour.
    EXPECT_EQ(Targets(g.Out("src", 0)), Strings{"aecPreDummyOutput#0"});
    EXPECT_EQ(Targets(g.Out("src", 1)), Strings{"aecPreDummyOutput#1"});

    const jModule& aec = g["aec"];
    EXPECT_EQ(aec.dsp_index, 1);
    // The module was added with four inputs; the stage adds ids 4 to 7 and must raise rx_num to
    // match.
    EXPECT_EQ(aec.rx_num, 8);
    EXPECT_EQ(PortIds(aec.list_port_rx), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Targets(g.Out("aec", 0)), Strings{"aecPostDummyOutput#0"});
    EXPECT_EQ(Targets(g.Out("aec", 1)), Strings{"aecPostDummyOutput#1"});

    const jModule& preOutput = g["aecPreDummyOutput"];
    EXPECT_EQ(preOutput.type, 21);
    EXPECT_EQ(preOutput.dsp_index, 0);
    EXPECT_EQ(PortIds(preOutput.list_port_rx), (std::vector<int>{0, 1, 2, 3}));
    // This is the hop from DSP index 0 to 1, wired for all four channels although only inputs 0
    // and 1 have a source.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(Targets(g.Out("aecPreDummyOutput", k)), Strings{"aecPreDummyInput#" + std::to_string(k)}) << k;

    const jModule& preInput = g["aecPreDummyInput"];
    EXPECT_EQ(preInput.type, 6);
    EXPECT_EQ(preInput.dsp_index, 1);
    EXPECT_EQ(preInput.rx_num, 8);
    EXPECT_EQ(PortIds(preInput.list_port_rx), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7}));
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(Targets(g.Out("aecPreDummyInput", k)), Strings{"aec#" + std::to_string(k)}) << k;

    const jModule& postOutput = g["aecPostDummyOutput"];
    EXPECT_EQ(postOutput.type, 21);
    EXPECT_EQ(postOutput.dsp_index, 1);
    // The post pair has two ports, matching the AEC module's two outputs, whereas the pre output
    // dummy has four.
    EXPECT_EQ(postOutput.rx_num, 2);
    EXPECT_EQ(postOutput.tx_num, 2);
    EXPECT_EQ(PortIds(postOutput.list_port_rx), (std::vector<int>{0, 1}));
    EXPECT_EQ(Targets(g.Out("aecPostDummyOutput", 0)), Strings{"aecPostDummyInput#0"});
    EXPECT_EQ(Targets(g.Out("aecPostDummyOutput", 1)), Strings{"aecPostDummyInput#1"});

    const jModule& postInput = g["aecPostDummyInput"];
    EXPECT_EQ(postInput.type, 6);
    EXPECT_EQ(postInput.dsp_index, 0);
    EXPECT_EQ(PortIds(postInput.list_port_rx), (std::vector<int>{0, 1}));
    // The last dummy takes over the AEC module's former targets, so the speaker is fed on the same
    // inputs as before.
    EXPECT_EQ(Targets(g.Out("aecPostDummyInput", 0)), Strings{"speaker#0"});
    EXPECT_EQ(Targets(g.Out("aecPostDummyInput", 1)), Strings{"speaker#1"});
}

// Only four AEC inputs travel through the pre-AEC dummy; a connection into a
// higher input stays as it is and is reported.
TEST_F(EskelTest, ConnectionIntoAecInputBeyondFourIsSkipped) {
    Graph g;
    g.Add("src", kAnalogInputModule, 0, 0, 2);
    g.Add("aec", kAecModule, 0, 6, 0);
    // Input 1 is among the carried inputs 0 to 3; input 5 is not, although the module really has
    // six inputs. One source with both kinds shows that skipping one connection does not stop the
    // other from being moved.
    g.Connect("src", 0, "aec", 1);
    g.Connect("src", 1, "aec", 5);
    topo->AddDummyModules(g.modules, g.mlist);
    EXPECT_EQ(Targets(g.Out("src", 0)), Strings{"aecPreDummyOutput#1"});
    EXPECT_EQ(Targets(g.Out("src", 1)), Strings{"aec#5"});
    EXPECT_EQ(Warnings(), Strings{"module src: connection into AEC input 5 beyond the inputs that aecPreDummyOutput "
                                  "carries, skipped by AddDummyModules.\n"});
}

// One lookup: type, DSP index and port go to NextPhyId, and expected is the id it must return.
struct PhyIdCase {
    int type;
    int dsp;
    int port;
    int expected;
};

TEST_F(EskelTest, PhysicalIdsComeFromFixedTables) {
    // Types 6 and 21 follow the link rule: port 2 gives 2 + 41 = 43 on DSP index 0 and 2 + 1 = 3
    // on index 1. For type 1 on index 0, port 8 gets the same id as port 0. Types 5, 18 and 100
    // expect 0.
    const std::vector<PhyIdCase> cases = {
        {1, 0, 0, 3},   {1, 0, 1, 4},   {1, 0, 2, 1},   {1, 0, 3, 2},  {1, 0, 8, 3},   {1, 1, 7, 6},
        {16, 0, 0, 2},  {16, 0, 5, 5},  {16, 1, 15, 7}, {2, 0, 3, 12}, {17, 1, 0, 9},  {4, 0, 1, 58},
        {19, 1, 0, 57}, {6, 0, 2, 43},  {6, 1, 2, 3},   {21, 0, 0, 41}, {21, 1, 0, 1}, {20, 0, 1, 46},
        {5, 0, 0, 0},   {18, 0, 0, 0},  {100, 1, 3, 0},
    };
    // The same two zeroed rows serve every case. They must still be zero at the end, which shows
    // that ids here come from the arguments and not from counts of ports already numbered.
    PhyRow inputs{};
    PhyRow outputs{};
    // Partner DSP 0, tag 3 and 8 channels are the same in every call, so only type, DSP index and
    // port can change the result.
    for (const PhyIdCase& c : cases)
        EXPECT_EQ(topo->NextPhyId(c.dsp, 0, 3, inputs, outputs, c.type, 8, c.port), c.expected)
            << "type " << c.type << " dsp " << c.dsp << " port " << c.port;
    EXPECT_EQ(inputs, PhyRow{});
    EXPECT_EQ(outputs, PhyRow{});
}

// One graph for the ordering walk. The build function must add a module "A", because the test
// starts there, and messages is the complete expected log, so an empty list means silence.
struct EskelOrderCase {
    const char* name;
    std::function<void(Graph&)> build;
    IdList order;
    std::vector<Recorded> messages;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// EskelOrderCase. Failures then print the case name instead of raw bytes.
void PrintTo(const EskelOrderCase& c, std::ostream* out) { *out << c.name; }

// Without loop marks the ordering still ends: a connection back into a
// module upstream of the current one is reported with the loop message and
// not followed, and every reachable module is ordered.
const std::vector<EskelOrderCase> kEskelOrderCases = {
    {"Chain",
     [](Graph& g) {
         g.Add("A", kAnalogInputModule, 0, 0, 1);
         g.Add("B", 8, 0, 1, 1);
         g.Add("C", 8, 0, 1, 0);
         g.Connect("A", 0, "B", 0);
         g.Connect("B", 0, "C", 0);
     },
     {"A", "B", "C"},
     {}},
    {"Cycle",
     [](Graph& g) {
         g.Add("A", kAnalogInputModule, 0, 0, 1);
         // B has a second input so that the connection back from C ends on its own port; the
         // message can then name B#1 and not the regular input B#0.
         g.Add("B", 8, 0, 2, 1);
         g.Add("C", 8, 0, 1, 1);
         g.Connect("A", 0, "B", 0);
         g.Connect("B", 0, "C", 0);
         g.Connect("C", 0, "B", 1);
     },
     {"A", "B", "C"},
     {{0, 0, "Detected a loop in module input B#1.\n"}}},
    {"SelfLoop",
     [](Graph& g) {
         g.Add("A", kAnalogInputModule, 0, 0, 1);
         g.Add("B", 8, 0, 2, 2);
         g.Connect("A", 0, "B", 0);
         // A module counts as upstream of itself, so this connection is reported like a longer
         // loop and B is still ordered once.
         g.Connect("B", 1, "B", 1);
     },
     {"A", "B"},
     {{0, 0, "Detected a loop in module input B#1.\n"}}},
    {"DiamondWithLoopBack",
     [](Graph& g) {
         g.Add("A", kAnalogInputModule, 0, 0, 2);
         g.Add("B", 8, 0, 2, 1);
         g.Add("C", 8, 0, 1, 1);
         // D is reached through both B and C, so it must come after both, and its connection back
         // to B must be reported once, not once per branch.
         g.Add("D", 8, 0, 2, 1);
         g.Connect("A", 0, "B", 0);
         g.Connect("A", 1, "C", 0);
         g.Connect("B", 0, "D", 0);
         g.Connect("C", 0, "D", 1);
         g.Connect("D", 0, "B", 1);
     },
     {"A", "B", "C", "D"},
     {{0, 0, "Detected a loop in module input B#1.\n"}}},
    {"ConnectionToMissingModule",
     [](Graph& g) {
         g.Add("A", kAnalogInputModule, 0, 0, 1);
         // No module "ghost" is added, so the walk meets an id it cannot look up. It reports that
         // and carries on, and the call still returns 0.
         g.Connect("A", 0, "ghost", 0);
     },
     {"A"},
     {{1, 3, "module ghost unfound.\n"}}},
};

using EskelOrderTest = VariantCaseTest<ITopo_Eskel, EskelOrderCase>;

TEST_P(EskelOrderTest, OrdersEveryReachableModuleAndEnds) {
    const EskelOrderCase& c = GetParam();
    Graph g;
    c.build(g);
    // The walk is seeded with one id. ResortModules uses up this list and writes the result to the
    // other, so both are checked afterwards.
    IdList work{"A"};
    IdList order;
    EXPECT_EQ(topo->ResortModules(g.modules, work, order), 0);
    EXPECT_TRUE(work.empty());
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(recorder.messages, c.messages);
    // No input may carry a loop mark after the walk, so cutting a loop must not leave traces in
    // the ports.
    for (const auto& [id, module] : g.modules)
        for (const auto& input : module->list_port_rx.getVec()) EXPECT_EQ(input->loop_checked, 0) << id;
}

INSTANTIATE_TEST_SUITE_P(Eskel, EskelOrderTest, ::testing::ValuesIn(kEskelOrderCases), CaseName());

// A long chain closed into a ring: one loop message, every module ordered,
// and neither the walk's time nor its memory grows with the square of the
// chain.
TEST_F(EskelTest, LongRingIsCutOnceAndOrderedWhole) {
    // If each module kept its own list of upstream modules, 20000 of them would need about 200
    // million entries. No time is measured here, so such growth would show only as a slow or
    // memory-hungry run.
    constexpr int kLength = 20000;
    Graph g;
    for (int i = 0; i < kLength; ++i) g.Add("m" + std::to_string(i), 8, 0, 1, 1, 0, false);
    for (int i = 0; i + 1 < kLength; ++i) g.Connect("m" + std::to_string(i), 0, "m" + std::to_string(i + 1), 0);
    // Closes the ring at the module where the walk starts, which is why the message names m0#0.
    g.Connect("m" + std::to_string(kLength - 1), 0, "m0", 0);
    IdList work{"m0"};
    IdList order;
    topo->ResortModules(g.modules, work, order);
    // Guards front() and back() below, which are undefined on an empty list.
    ASSERT_EQ(order.size(), static_cast<size_t>(kLength));
    EXPECT_EQ(order.front(), "m0");
    EXPECT_EQ(order.back(), "m" + std::to_string(kLength - 1));
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{0, 0, "Detected a loop in module input m0#0.\n"}}));
}

// A source feeding every module of a long chain makes the walk revisit the
// chain over and over: it is stopped with a message instead of running on.
TEST_F(EskelTest, WalkThatRevisitsWithoutEndIsStopped) {
    // The graph has no loop, so loop detection cannot end the walk. Following the chain to its end
    // from each entry point would take 2000 + 1999 + ... + 1 = 2,001,000 visits.
    constexpr int kLength = 2000;
    Graph g;
    g.Add("src", kAnalogInputModule, 0, 0, 1, 0, false);
    for (int i = 0; i < kLength; ++i) {
        const std::string id = "m" + std::to_string(i);
        g.Add(id, 8, 0, 1, 1, 0, false);
        // Each module's input 0 is fed by the source and, from m1 on, also by its predecessor, so
        // every module but the first can be reached by several paths.
        g.Connect("src", 0, id, 0);
        if (i > 0) g.Connect("m" + std::to_string(i - 1), 0, id, 0);
    }
    IdList work{"src"};
    IdList order;
    // A steady clock does not jump when the system time is changed, and building the graph is left
    // out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    topo->ResortModules(g.modules, work, order);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The work list must be emptied even when the walk is cut short.
    EXPECT_TRUE(work.empty());
    ASSERT_EQ(Errors().size(), 1u);
    // Only the start of the message is compared, so the test does not depend on which module the
    // walk had reached when it stopped.
    EXPECT_EQ(Errors().front().rfind("module ordering stopped at module m", 0), 0u) << Errors().front();
    EXPECT_LT(seconds, 20.0);
}

}  // namespace
