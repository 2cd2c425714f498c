/*
 * Checks how AddDummyModules reroutes a connection whose ends run on different DSPs. The source
 * output is pointed at a link output module named after the source DSP, that one at a link input
 * module named after the target DSP, and this at the original target. The step enters the new
 * modules in g.modules but leaves g.mlist alone, so the tests fetch them by id after the call.
 * Wiring is compared as "module#input" texts, and the recorded messages tell which dummies were
 * made and what was skipped.
 */
#include <gtest/gtest.h>

#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using basesteps::PortIds;
using basesteps::Targets;
using Strings = std::vector<std::string>;

namespace {

class AddDummyModulesTest : public basesteps::StepTest {
protected:
    // One line per dummy module with its port counts, in order of DSP number.
    Strings SummaryLines() const { return Messages(2, 0); }
    // Inputs and outputs are separate port types, hence the two overloads; the values come in port
    // order.
    static std::vector<int> MatchDsps(const JsonReflectList<jInPort>& ports) {
        std::vector<int> dsps;
        for (const auto& port : ports.getVec()) dsps.push_back(port->match_dsp_index);
        return dsps;
    }
    static std::vector<int> MatchDsps(const JsonReflectList<jOutPort>& ports) {
        std::vector<int> dsps;
        for (const auto& port : ports.getVec()) dsps.push_back(port->match_dsp_index);
        return dsps;
    }
};

TEST_F(AddDummyModulesTest, OneOutputToTwoModulesOnTheOtherDspGoesThroughOnePairOfPorts) {
    Graph g;
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 1, 3, 0);
    g.Add("C", 8, 1, 1, 0);
    g.Connect("A", 0, "B", 2);
    g.Connect("A", 0, "C", 0);

    EXPECT_EQ(topo->AddDummyModules(g.modules, g.mlist), 0);

    // A's two connections have become one. The split towards B and C now happens on DSP 1, behind
    // the link, so each dummy needs a single port per side.
    EXPECT_EQ(Targets(g.Out("A", 0)), Strings{"dummy_output0#0"});
    jModule& out = g["dummy_output0"];
    jModule& in = g["dummy_input1"];
    EXPECT_EQ(out.type, 21);
    EXPECT_EQ(out.dsp_index, 0);
    EXPECT_EQ(in.type, 6);
    EXPECT_EQ(in.dsp_index, 1);
    EXPECT_EQ(Targets(g.Out("dummy_output0", 0)), Strings{"dummy_input1#0"});
    EXPECT_EQ(Targets(g.Out("dummy_input1", 0)), (Strings{"B#2", "C#0"}));
    // The ports name the DSP at the other end of the link.
    EXPECT_EQ(MatchDsps(out.list_port_rx), std::vector<int>{1});
    // On this side of dummy_output0 the value is 0, although the port leads to DSP 1.
    EXPECT_EQ(MatchDsps(out.list_port_tx), std::vector<int>{0});
    EXPECT_EQ(MatchDsps(in.list_port_tx), std::vector<int>{0});
    EXPECT_EQ(MatchDsps(in.list_port_rx), std::vector<int>{0});
    // DSP 0 before DSP 1; the mlist is left to the second ordering pass.
    EXPECT_EQ(SummaryLines(), (Strings{"add dummy module dummy_output0 tx rx num 1 1\n",
                                       "add dummy module dummy_input1 tx rx num 1 1\n"}));
    EXPECT_EQ(g.mlist, (IdList{"A", "B", "C"}));
}

// With both ends on DSP 1 nothing crosses, so the map and the wiring stay as they were and no
// message is sent.
TEST_F(AddDummyModulesTest, ModulesOnOneDspGetNoDummy) {
    Graph g;
    g.Add("A", 8, 1, 0, 1);
    g.Add("B", 8, 1, 1, 0);
    g.Connect("A", 0, "B", 0);
    g.Connect("A", 0, "gone", 0);  // names no module: skipped like a same-DSP one

    topo->AddDummyModules(g.modules, g.mlist);

    EXPECT_EQ(g.modules.size(), 2u);
    EXPECT_EQ(Targets(g.Out("A", 0)), (Strings{"B#0", "gone#0"}));
    EXPECT_TRUE(recorder.messages.empty());
}

// Ports are shared per source output, not per pair of DSPs. Both outputs of A lead to B, yet each
// gets its own port on both dummies, numbered 0 and 1 in the order of the outputs.
TEST_F(AddDummyModulesTest, EveryCrossingOutputGetsItsOwnPairOfPorts) {
    Graph g;
    g.Add("A", 8, 0, 0, 2);
    g.Add("B", 8, 1, 2, 0);
    g.Connect("A", 0, "B", 0);
    g.Connect("A", 1, "B", 1);

    topo->AddDummyModules(g.modules, g.mlist);

    EXPECT_EQ(Targets(g.Out("A", 0)), Strings{"dummy_output0#0"});
    EXPECT_EQ(Targets(g.Out("A", 1)), Strings{"dummy_output0#1"});
    for (const char* id : {"dummy_output0", "dummy_input1"}) {
        EXPECT_EQ(PortIds(g[id].list_port_rx), (std::vector<int>{0, 1})) << id;
        EXPECT_EQ(PortIds(g[id].list_port_tx), (std::vector<int>{0, 1})) << id;
    }
    EXPECT_EQ(Targets(g.Out("dummy_output0", 1)), Strings{"dummy_input1#1"});
    EXPECT_EQ(Targets(g.Out("dummy_input1", 1)), Strings{"B#1"});
    EXPECT_EQ(SummaryLines(), (Strings{"add dummy module dummy_output0 tx rx num 2 2\n",
                                       "add dummy module dummy_input1 tx rx num 2 2\n"}));
}

// A's connections are taken in order. B opens port 0 of dummy_output0 for DSP 1, E on DSP 0 is
// passed over, and C opens port 1 for DSP 2. D is on DSP 1 again, so it is added as a second
// target of dummy_input1's port 0 and its own connection is removed from A.
TEST_F(AddDummyModulesTest, AThirdConnectionToADspJoinsThePortOfTheFirst) {
    // The fixture sets up two DSPs; C needs a third.
    topo->SetDspMode(3, 1, 0);
    Graph g;
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 1, 1, 0);
    g.Add("C", 8, 2, 1, 0);
    g.Add("D", 8, 1, 2, 0);
    g.Add("E", 8, 0, 1, 0);
    g.Connect("A", 0, "B", 0);
    g.Connect("A", 0, "E", 0);
    g.Connect("A", 0, "C", 0);
    g.Connect("A", 0, "D", 1);

    topo->AddDummyModules(g.modules, g.mlist);

    // The same-DSP connection to E stays where it was; the one to D is gone.
    EXPECT_EQ(Targets(g.Out("A", 0)), (Strings{"dummy_output0#0", "E#0", "dummy_output0#1"}));
    EXPECT_EQ(Targets(g.Out("dummy_output0", 0)), Strings{"dummy_input1#0"});
    // Port numbers of dummy_output0 run on across the target DSPs, while each dummy input module
    // counts its own ports from 0.
    EXPECT_EQ(Targets(g.Out("dummy_output0", 1)), Strings{"dummy_input2#0"});
    EXPECT_EQ(MatchDsps(g["dummy_output0"].list_port_rx), (std::vector<int>{1, 2}));
    EXPECT_EQ(Targets(g.Out("dummy_input1", 0)), (Strings{"B#0", "D#1"}));
    EXPECT_EQ(Targets(g.Out("dummy_input2", 0)), Strings{"C#0"});
    EXPECT_EQ(SummaryLines(), (Strings{"add dummy module dummy_output0 tx rx num 2 2\n",
                                       "add dummy module dummy_input1 tx rx num 1 1\n",
                                       "add dummy module dummy_input2 tx rx num 1 1\n"}));
}

TEST_F(AddDummyModulesTest, ADocumentModuleWithADummyIdKeepsItsEntry) {
    Graph g;
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 1, 1, 0);
    // It has no ports, so a port that the step added to this record would show up in the check
    // below.
    jModule& existing = g.Add("dummy_input1", 8, 1, 0, 0, 0, false);
    g.Connect("A", 0, "B", 0);

    topo->AddDummyModules(g.modules, g.mlist);

    // The map keeps the document's record, as for repeated ids in the list;
    // the wiring still names the dummy's id.
    EXPECT_EQ(&g["dummy_input1"], &existing);
    EXPECT_TRUE(existing.list_port_tx.getVec().empty());
    EXPECT_EQ(Targets(g.Out("dummy_output0", 0)), Strings{"dummy_input1#0"});
    // The dummy that found its id taken is still counted and reported like the other one.
    EXPECT_EQ(SummaryLines(), (Strings{"add dummy module dummy_output0 tx rx num 1 1\n",
                                       "add dummy module dummy_input1 tx rx num 1 1\n"}));
    EXPECT_EQ(Warnings(), Strings{"module dummy_input1: id already taken by a module of the document, skipped by "
                                  "AddDummyModules.\n"});
}

// The step looks ids up while it enters its dummies: a connection met after
// a dummy was made finds it, also once the lookups of a long list have
// indexed every module of the map at once.
TEST_F(AddDummyModulesTest, ALaterConnectionToADummyIdReachesTheDummy) {
    Graph g;
    // Filler without ports, there to make the list long; it takes no part in the wiring.
    for (int i = 0; i < 100; ++i) g.Add("f" + std::to_string(i), 8, 0);
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 1, 1, 0);
    g.Add("Z", 8, 1, 0, 1);
    g.Connect("A", 0, "B", 0);
    // The id does not exist yet when the graph is built. A stands before Z in the list, so its
    // crossing has already created dummy_output0 when this connection is looked up.
    g.Connect("Z", 0, "dummy_output0", 0);

    topo->AddDummyModules(g.modules, g.mlist);

    // dummy_output0 runs on DSP 0, Z on DSP 1: the connection crosses too.
    EXPECT_EQ(Targets(g.Out("Z", 0)), Strings{"dummy_output1#0"});
    EXPECT_EQ(Targets(g.Out("dummy_output1", 0)), Strings{"dummy_input0#0"});
    // The path from Z ends at input 0 of dummy_output0, the same port that A's output feeds.
    EXPECT_EQ(Targets(g.Out("dummy_input0", 0)), Strings{"dummy_output0#0"});
    // DSP 0 is reported before DSP 1, and within one DSP the input module before the output
    // module.
    EXPECT_EQ(SummaryLines(), (Strings{"add dummy module dummy_input0 tx rx num 1 1\n",
                                       "add dummy module dummy_output0 tx rx num 1 1\n",
                                       "add dummy module dummy_input1 tx rx num 1 1\n",
                                       "add dummy module dummy_output1 tx rx num 1 1\n"}));
}

// Covers an unusable DSP number at either end of a connection: far is a source on DSP 12, neg a
// target on DSP -1. Their connections stay as they are, and far is reported once although two of
// its outputs are affected.
TEST_F(AddDummyModulesTest, DspNumbersBeyondTheTablesAreSkippedWithOneWarningPerModule) {
    Graph g;
    g.Add("far", 8, 12, 0, 2);
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 0, 2, 0);
    g.Add("neg", 8, -1, 1, 0);
    g.Connect("far", 0, "B", 0);
    g.Connect("far", 1, "B", 1);
    g.Connect("A", 0, "neg", 0);
    g.Connect("A", 0, "B", 0);

    topo->AddDummyModules(g.modules, g.mlist);

    EXPECT_EQ(Targets(g.Out("far", 0)), Strings{"B#0"});
    // Both connections stay, for different reasons: neg has a DSP number that is skipped, and B
    // shares DSP 0 with A.
    EXPECT_EQ(Targets(g.Out("A", 0)), (Strings{"neg#0", "B#0"}));
    // Still the four modules added above, so no dummy was entered.
    EXPECT_EQ(g.modules.size(), 4u);
    EXPECT_EQ(Warnings(), (Strings{"module far: DSP number 12, skipped by AddDummyModules.\n",
                                   "module neg: DSP number -1, skipped by AddDummyModules.\n"}));
    EXPECT_TRUE(SummaryLines().empty());
}

}  // namespace
