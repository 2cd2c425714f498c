/*
 * Checks how AddAecDummies splits the graph at each AEC module. The step appends two records to
 * the module list, a source that takes over the connections of the AEC outputs and a sink that
 * receives those outputs instead. The tests build records in a Graph, hand them over as a list and
 * then read the new records by their position at its end. The records that were there before are
 * read through the Graph, since both hold the same objects.
 */
#include <gtest/gtest.h>

#include "support/TopoBuilders.h"
#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using basesteps::PortIds;
using basesteps::Targets;
using Strings = std::vector<std::string>;

namespace {

class AecDummiesTest : public basesteps::StepTest {
protected:
    // The records of the graph in insertion order, as list_module holds them.
    JsonReflectList<jModule> ListOf(Graph& graph, const Strings& ids) {
        // The list shares the graph's records through their pointers, so rewiring done by the step
        // shows up in g["aec"] as well. The order of ids fixes the positions that At reads later.
        JsonReflectList<jModule> list;
        for (const auto& id : ids) list.getVec().push_back(graph.modules.at(id));
        return list;
    }
    std::shared_ptr<jModule> At(JsonReflectList<jModule>& list, size_t i) { return list.getVec().at(i); }
};

TEST_F(AecDummiesTest, OutputsGoIntoTheSinkAndTheSourceTakesOverTheirConnections) {
    Graph g;
    g.Add("src", kAnalogInputModule, 0, 0, 1);
    g.Add("aec", kAecModule, 0, 1, 3, 0);
    g.Add("x", 8, 0, 1, 0);
    g.Add("y", 8, 0, 2, 0);
    g.Connect("src", 0, "aec", 0);
    g.Connect("aec", 0, "x", 0);
    // Outputs 1 and 2 both lead to y but with their inputs crossed, so a copy that renumbered
    // targets by output order would fail.
    g.Connect("aec", 1, "y", 1);
    g.Connect("aec", 2, "y", 0);
    g.Out("aec", 1).bid = 7;  // a field value that the copy must keep
    auto list = ListOf(g, {"src", "aec", "x", "y"});

    topo->AddAecDummies(list);

    // An assertion that ends the test here, because At throws on a position outside the list.
    ASSERT_EQ(list.getVec().size(), 6u);
    auto source = At(list, 4);
    auto sink = At(list, 5);
    EXPECT_EQ(source->id, "aecDummyInput0");
    EXPECT_EQ(sink->id, "aecDummyOutput0");

    const jModule& aec = g["aec"];
    // Each output keeps its port number as the sink input: output 1 went to y#1 and now goes to
    // aecDummyOutput0#1, while output 1 of aecDummyInput0 carries y#1.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(Targets(*aec.list_port_tx.getVec()[k]), Strings{"aecDummyOutput0#" + std::to_string(k)}) << k;
    EXPECT_EQ(Targets(g.Out("src", 0)), Strings{"aec#0"});  // inputs of the AEC module untouched

    EXPECT_EQ(source->type, 1);
    EXPECT_EQ(source->tag_id, 0);
    EXPECT_EQ(source->rx_num, 0);
    EXPECT_EQ(source->tx_num, 3);
    EXPECT_TRUE(source->list_port_rx.getVec().empty());
    const auto& copied = source->list_port_tx.getVec();
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(Targets(*copied[0]), Strings{"x#0"});
    EXPECT_EQ(Targets(*copied[1]), Strings{"y#1"});
    EXPECT_EQ(Targets(*copied[2]), Strings{"y#0"});
    EXPECT_EQ(copied[1]->bid, 7);
    // The ports must be separate objects: if they were shared, pointing the AEC output at the sink
    // would redirect the source's connection too.
    for (size_t k = 0; k < 3; ++k) EXPECT_NE(copied[k].get(), aec.list_port_tx.getVec()[k].get());

    EXPECT_EQ(sink->type, 21);
    EXPECT_EQ(sink->tag_id, 0);
    EXPECT_EQ(sink->rx_num, 3);
    EXPECT_EQ(sink->tx_num, 0);
    EXPECT_EQ(PortIds(sink->list_port_rx), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(sink->list_port_tx.getVec().empty());
}

TEST_F(AecDummiesTest, NamesFollowTheTagAndPortIdsAreKept) {
    Graph g;
    jModule& aec = g.Add("aec", kAecModule, 0, 0, 0, 2);
    // Ids with a gap tell port ids from positions: the sink's inputs must be 5 and 9, not 0 and 1.
    for (int id : {5, 9}) AppendOutput(aec, id);
    auto list = ListOf(g, {"aec"});

    topo->AddAecDummies(list);

    ASSERT_EQ(list.getVec().size(), 3u);
    EXPECT_EQ(At(list, 1)->id, "aecDummyInput2");
    EXPECT_EQ(At(list, 1)->tag_id, 2);
    EXPECT_EQ(At(list, 2)->id, "aecDummyOutput2");
    EXPECT_EQ(PortIds(At(list, 2)->list_port_rx), (std::vector<int>{5, 9}));
    // An output without connections still gets its single connection to the sink.
    EXPECT_EQ(Targets(*aec.list_port_tx.getVec()[1]), Strings{"aecDummyOutput2#9"});
}

TEST_F(AecDummiesTest, WithoutOutputPortsBothRecordsStillComeAndTxNumIsTakenAsStored) {
    Graph g;
    // The count disagrees with the empty port list on purpose; 5 must reappear as the source's
    // tx_num and the sink's rx_num.
    g.Add("aec", kAecModule, 0, 0, 0, 0).tx_num = 5;
    auto list = ListOf(g, {"aec"});

    topo->AddAecDummies(list);

    ASSERT_EQ(list.getVec().size(), 3u);
    EXPECT_TRUE(At(list, 1)->list_port_tx.getVec().empty());
    EXPECT_EQ(At(list, 1)->tx_num, 5);
    EXPECT_TRUE(At(list, 2)->list_port_rx.getVec().empty());
    EXPECT_EQ(At(list, 2)->rx_num, 5);
}

TEST_F(AecDummiesTest, EveryAecModuleGetsItsPairEvenWithARepeatedTag) {
    Graph g;
    g.Add("a1", kAecModule, 0, 0, 1, 3);
    g.Add("mid", 8);
    g.Add("a2", kAecModule, 0, 0, 1, 3);
    auto list = ListOf(g, {"a1", "mid", "a2"});

    topo->AddAecDummies(list);

    Strings ids;
    for (const auto& m : list.getVec()) ids.push_back(m->id);
    // Pairs follow all the original modules, in the order of their AEC modules. Equal tags give
    // equal ids, and the second pair is still appended.
    EXPECT_EQ(ids, (Strings{"a1", "mid", "a2", "aecDummyInput3", "aecDummyOutput3", "aecDummyInput3",
                            "aecDummyOutput3"}));
}

TEST_F(AecDummiesTest, ADocumentWithoutAecModulesIsUnchanged) {
    Graph g;
    g.Add("a", kAnalogInputModule, 0, 0, 1);
    g.Add("b", kAnalogOutputModule, 0, 1, 0);
    g.Connect("a", 0, "b", 0);
    auto list = ListOf(g, {"a", "b"});
    // Comparing the serialized text covers every written field and the module order, not just the
    // list's size.
    const std::string before = list.toString();

    topo->AddAecDummies(list);

    EXPECT_EQ(list.toString(), before);
}

}  // namespace
