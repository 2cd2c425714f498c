#include <gtest/gtest.h>

#include <climits>

#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using basesteps::PortIds;
using basesteps::Targets;
using Strings = std::vector<std::string>;

namespace {

class PlaceAecChainsTest : public basesteps::StepTest {
protected:
    // The detection walk of the second pass, in a part of the graph of its
    // own: it forms the upstream sets that the walks below the AEC sources
    // then go on with.
    void WalkElsewhereFirst(Graph& g) {
        g.Add("start", kAnalogInputModule, 0, 0, 1, 0, false);
        g.Add("sink", 8, 0, 1, 0, 0, false);
        g.Connect("start", 0, "sink", 0);
        topo->DetectLoops(g.modules, IdList{"start"});
    }
    void Place(Graph& g, IdList aecModule) {
        JsonReflectList<jModule> unused;
        topo->PlaceAecChains(unused, aecModule, g.mlist, g.modules);
    }
    // source (type 5) > F > G (type 100) > aecDummyOutput<tag>, none of them in mlist.
    void AddChain(Graph& g, const std::string& suffix, int sourceTag, int aecTag) {
        const std::string source = "S" + suffix, f = "F" + suffix, aec = "G" + suffix;
        const std::string sink = "aecDummyOutput" + std::to_string(aecTag);
        g.Add(source, kAecSourceModule, 0, 0, 1, sourceTag, false);
        g.Add(f, 8, 0, 1, 1, 0, false);
        g.Add(aec, kAecModule, 0, 2, 1, aecTag, false);
        g.Add(sink, kLinkOutputModule, 0, 1, 0, 0, false);
        g.Connect(source, 0, f, 0);
        g.Connect(f, 0, aec, 1);
        g.Connect(aec, 0, sink, 0);
    }
    // The last four outputs, as "id>module#input".
    static Strings ReferenceTargets(jModule& source) {
        Strings targets;
        const auto& ports = source.list_port_tx.getVec();
        for (size_t k = ports.size() - 4; k < ports.size(); ++k) {
            const auto& port = *ports.at(k);
            targets.push_back(std::to_string(port.id) + ">" + Targets(port).at(0));
        }
        return targets;
    }
};

TEST_F(PlaceAecChainsTest, EachChainRunsOnItsOwnDspNumberWithFourReferenceLinks) {
    Graph g;
    g.Add("X", kAnalogInputModule, 0, 0, 0);
    AddChain(g, "a", 0, 0);
    AddChain(g, "b", 1, 1);

    Place(g, {"Sa", "Sb"});

    for (const char* id : {"Sa", "Fa", "Ga", "aecDummyOutput0"}) EXPECT_EQ(g[id].dsp_index, 2) << id;
    for (const char* id : {"Sb", "Fb", "Gb", "aecDummyOutput1"}) EXPECT_EQ(g[id].dsp_index, 3) << id;
    EXPECT_EQ(g["X"].dsp_index, 0);
    EXPECT_EQ(g.mlist, (IdList{"X", "Sa", "Fa", "Ga", "aecDummyOutput0", "Sb", "Fb", "Gb", "aecDummyOutput1"}));

    jModule& aec = g["Ga"];
    EXPECT_EQ(aec.rx_num, 6);
    EXPECT_EQ(PortIds(aec.list_port_rx), (std::vector<int>{0, 1, 4, 5, 6, 7}));
    jModule& source = g["Sa"];
    EXPECT_EQ(source.tx_num, 5);
    EXPECT_EQ(PortIds(source.list_port_tx), (std::vector<int>{0, 4, 5, 6, 7}));
    EXPECT_EQ(ReferenceTargets(source), (Strings{"4>Ga#4", "5>Ga#5", "6>Ga#6", "7>Ga#7"}));
    EXPECT_EQ(ReferenceTargets(g["Sb"]), (Strings{"4>Gb#4", "5>Gb#5", "6>Gb#6", "7>Gb#7"}));
    EXPECT_TRUE(recorder.messages.empty());
}

// Sb also feeds Fa: Fa, Ga and the sink stand in both chains and run on the
// DSP of the later one, and Ga, the AEC module of both, takes four reference
// inputs for each.
TEST_F(PlaceAecChainsTest, MembersOfSeveralChainsRunOnTheDspOfTheLast) {
    Graph g;
    AddChain(g, "a", 0, 0);
    AddChain(g, "b", 1, 1);
    g.Connect("Sb", 0, "Fa", 0);

    Place(g, {"Sa", "Sb"});

    EXPECT_EQ(g.mlist, (IdList{"Sa", "Fa", "Ga", "aecDummyOutput0", "Sb", "Fb", "Fa", "Gb", "Ga", "aecDummyOutput1",
                               "aecDummyOutput0"}));
    EXPECT_EQ(g["Sa"].dsp_index, 2);
    for (const char* id : {"Sb", "Fb", "Fa", "Gb", "Ga", "aecDummyOutput1", "aecDummyOutput0"})
        EXPECT_EQ(g[id].dsp_index, 3) << id;
    EXPECT_EQ(g["Ga"].rx_num, 10);
    EXPECT_EQ(PortIds(g["Ga"].list_port_rx), (std::vector<int>{0, 1, 4, 5, 6, 7, 4, 5, 6, 7}));
}

TEST_F(PlaceAecChainsTest, AChainWithoutAnAecModuleLinksToNoModule) {
    Graph g;
    g.Add("S", kAecSourceModule, 0, 0, 1, 0, false);
    g.Add("F", 8, 0, 1, 0, 0, false);
    g.Connect("S", 0, "F", 0);

    Place(g, {"S"});

    EXPECT_EQ(ReferenceTargets(g["S"]), (Strings{"4>#4", "5>#5", "6>#6", "7>#7"}));
    EXPECT_EQ(g.mlist, (IdList{"S", "F"}));
}

TEST_F(PlaceAecChainsTest, ACycleThatOnlyTheChainReachesIsCutAndTheWalkEnds) {
    Graph g;
    g.Add("S", kAecSourceModule, 0, 0, 1, 0, false);
    g.Add("F", 8, 0, 2, 1, 0, false);
    g.Add("H", kAecModule, 0, 1, 1, 0, false);
    g.Connect("S", 0, "F", 0);
    g.Connect("F", 0, "H", 0);
    g.Connect("H", 0, "F", 1);

    Place(g, {"S"});

    // Cut the way every other loop is, at the input that closes it.
    EXPECT_EQ(g.In("F", 1).loop_checked, 1);
    EXPECT_EQ(Messages(0, 0), Strings{"Detected a loop in module input F#1.\n"});
    EXPECT_EQ(g.mlist, (IdList{"S", "F", "H"}));
    EXPECT_EQ(ReferenceTargets(g["S"]), (Strings{"4>H#4", "5>H#5", "6>H#6", "7>H#7"}));
}

// The first chain gives H its reference inputs, and K's connection into
// H's input 4, out of range until then, closes the loop H -> K -> H that the
// second source's walk then meets. The upstream sets of the pass, formed
// before, must still see H and K on one loop: the walk cuts it at once.
TEST_F(PlaceAecChainsTest, ALoopClosedThroughAddedReferenceInputsIsCut) {
    Graph g;
    g.Add("S1", kAecSourceModule, 0, 0, 1, 0, false);
    g.Add("F", 8, 0, 1, 1, 0, false);
    g.Add("H", kAecModule, 0, 1, 1, 0, false);
    g.Add("K", 8, 0, 2, 1, 0, false);
    g.Add("S2", kAecSourceModule, 0, 0, 1, 1, false);
    g.Connect("S1", 0, "F", 0);
    g.Connect("F", 0, "H", 0);
    g.Connect("H", 0, "K", 0);
    g.Connect("K", 0, "H", 4);
    g.Connect("S2", 0, "K", 1);
    WalkElsewhereFirst(g);

    Place(g, {"S1", "S2"});

    EXPECT_EQ(Messages(0, 0), Strings{"Detected a loop in module input K#0.\n"});
    EXPECT_TRUE(Messages(1, 13).empty());
    EXPECT_EQ(g.In("K", 0).loop_checked, 1);
}

// A chain without an AEC module links its source to the empty id, and here
// a module has that id and feeds the source: the link closes a loop that the
// second source's walk meets, and the upstream sets formed before must see it.
TEST_F(PlaceAecChainsTest, ALoopClosedThroughALinkToTheEmptyIdIsCut) {
    Graph g;
    g.Add("S1", kAecSourceModule, 0, 1, 1, 0, false);
    g.Add("F", 8, 0, 1, 0, 0, false);
    g.Add("", 8, 0, 8, 1, 0, false);
    g.Add("S2", kAecSourceModule, 0, 0, 1, 1, false);
    g.Connect("S1", 0, "F", 0);
    g.Connect("", 0, "S1", 0);
    g.Connect("S2", 0, "", 0);
    WalkElsewhereFirst(g);

    Place(g, {"S1", "S2"});

    EXPECT_EQ(Messages(0, 0),
              (Strings{"Detected a loop in module input #4.\n", "Detected a loop in module input #5.\n",
                       "Detected a loop in module input #6.\n", "Detected a loop in module input #7.\n"}));
    EXPECT_TRUE(Messages(1, 13).empty());
}

// Counts the loop detection walks.
class CountingDetection : public ITopo {
public:
    int walks = 0;
    void DetectLoops(ModuleMap& modules, IdList work) override {
        ++walks;
        ITopo::DetectLoops(modules, work);
    }
};

TEST_F(PlaceAecChainsTest, AChainAlreadyMarkedIsNotWalkedForLoopsAgain) {
    auto counting = std::make_unique<CountingDetection>();
    CountingDetection& detection = *counting;
    topo = std::move(counting);
    topo->SetCallback(testsupport::MessageRecorder::Callback);
    topo->SetDspMode(2, 1, 0);
    Graph g;
    g.Add("S", kAecSourceModule, 0, 0, 1, 0, false);
    g.Add("F", 8, 0, 2, 1, 0, false);
    g.Connect("S", 0, "F", 0);
    g.Connect("F", 0, "F", 1);
    g.In("F", 1).loop_checked = 1;

    Place(g, {"S"});

    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(detection.walks, 0);
    EXPECT_EQ(g.mlist, (IdList{"S", "F"}));
}

TEST_F(PlaceAecChainsTest, DspNumbersFromLargeTagsArePlacedOrSkippedWhenNoIntHoldsThem) {
    Graph g;
    g.Add("far", kAecSourceModule, 0, 0, 1, 10, false);
    g.Add("F", 8, 0, 1, 0, 0, false);
    g.Connect("far", 0, "F", 0);
    g.Add("huge", kAecSourceModule, 0, 0, 1, INT_MAX, false);
    g.Add("K", 8, 0, 1, 0, 0, false);
    g.Connect("huge", 0, "K", 0);

    Place(g, {"far", "huge"});

    // DSP 12 is beyond the per-DSP tables; the later steps skip the chain.
    EXPECT_EQ(g["far"].dsp_index, 12);
    EXPECT_EQ(g["F"].dsp_index, 12);
    EXPECT_EQ(g["K"].dsp_index, 0);
    EXPECT_EQ(g["huge"].tx_num, 1);
    EXPECT_EQ(g.mlist, (IdList{"far", "F"}));
    EXPECT_EQ(Warnings(), Strings{"module huge: DSP number 2147483649, skipped by PlaceAecChains.\n"});
}

}  // namespace
