#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "variants/VariantFixture.h"

namespace {

using namespace varianttest;

JsonReflectList<jModule> ListOf(Graph& g, const Strings& ids) {
    JsonReflectList<jModule> list;
    for (const auto& id : ids) list.getVec().push_back(g.modules.at(id));
    return list;
}

using FalunTest = VariantTest<ITopo_Falun>;

struct StandaloneCase {
    const char* name;
    int standaloneDsp;
    std::vector<int> aecInputs;  // rx_num of the type-100 modules, in list order
    std::vector<int> marked;     // expected standalone flags
};

void PrintTo(const StandaloneCase& c, std::ostream* out) { *out << c.name; }

using FalunStandaloneTest = VariantCaseTest<ITopo_Falun, StandaloneCase>;

TEST_P(FalunStandaloneTest, MarksTheAecModuleWithTheMostInputs) {
    const StandaloneCase& c = GetParam();
    Fresh(2, c.standaloneDsp);
    Graph g;
    Strings ids;
    g.Add("gain", 8, 0, 9, 9);  // not an AEC module, however many inputs
    ids.push_back("gain");
    for (size_t k = 0; k < c.aecInputs.size(); ++k) {
        ids.push_back("aec" + std::to_string(k));
        g.Add(ids.back(), 100, 0, c.aecInputs[k], 1);
    }
    auto list = ListOf(g, ids);
    topo->MarkStandalone(list);
    std::vector<int> marked;
    for (size_t k = 0; k < c.aecInputs.size(); ++k) marked.push_back(g["aec" + std::to_string(k)].standalone);
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(g["gain"].standalone, 0);
}

INSTANTIATE_TEST_SUITE_P(Falun, FalunStandaloneTest,
                         ::testing::Values(StandaloneCase{"FirstOfTheLargest", 1, {4, 6, 6}, {0, 1, 0}},
                                           StandaloneCase{"SettingOff", 0, {4, 6, 6}, {0, 0, 0}},
                                           StandaloneCase{"NoInputsNeverMarked", 1, {0, 0}, {0, 0}}),
                         CaseName());

// A connection into input 1 of a reference module now ends at input 5 of
// the AEC module that the reference names, which gets inputs 4 and 5.
TEST_F(FalunTest, ReferenceConnectionsMoveOntoNewAecInputs) {
    Graph g;
    g.Add("x", kAnalogInputModule, 0, 0, 1);
    g.Add("y", kAnalogInputModule, 0, 0, 1);
    g.Add("ref", kAecReferenceModule, 0, 2, 0).match_module_id = "aec";
    g.Add("ref2", kAecReferenceModule, 0, 2, 0).match_module_id = "aec2";
    g.Add("aec", kAecModule, 0, 4, 1);
    g.Add("aec2", kAecModule, 0, 1, 1);
    g.Connect("x", 0, "ref", 1);
    g.Connect("y", 0, "ref2", 0);
    auto list = ListOf(g, {"x", "y", "ref", "ref2", "aec", "aec2"});

    topo->AddAecDummies(list);

    EXPECT_EQ(Targets(g.Out("x", 0)), Strings{"aec#5"});
    const jModule& aec = g["aec"];
    EXPECT_EQ(PortIds(aec.list_port_rx), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(aec.rx_num, 6);
    EXPECT_EQ(g["ref"].list_port_rx.getVec().size(), 2u);
    // The first extension's offset serves every later reference; the second
    // AEC module gets no ports of its own.
    EXPECT_EQ(Targets(g.Out("y", 0)), Strings{"aec2#4"});
    EXPECT_EQ(g["aec2"].list_port_rx.getVec().size(), 1u);
    EXPECT_EQ(list.getVec().size(), 6u);
    EXPECT_TRUE(recorder.messages.empty());
}

// A reference that names no module leaves the connection as it is.
TEST_F(FalunTest, ReferenceToMissingAecModuleLeavesTheConnection) {
    Graph g;
    g.Add("x", kAnalogInputModule, 0, 0, 1);
    g.Add("ref", kAecReferenceModule, 0, 2, 0).match_module_id = "nothing";
    g.Connect("x", 0, "ref", 1);
    auto list = ListOf(g, {"x", "ref"});
    topo->AddAecDummies(list);
    EXPECT_EQ(Targets(g.Out("x", 0)), Strings{"ref#1"});
    EXPECT_EQ(Warnings(), Strings{"module ref: AEC module nothing does not exist, skipped by AddAecDummies.\n"});
}

struct PhyStep {
    int dsp;
    int type;
    int tag;
    int channels;
    int port;
    int expected;
};

// Strides start at the settings and become the channel count of the tag-0
// card once one of its ports is numbered.
TEST_F(FalunTest, PhysicalIdsByCardSlotWithLearnedStrides) {
    topo->SetPhyStrides(8, 8);
    const std::vector<PhyStep> steps = {
        {0, 1, 1, 6, 0, 9},     // before the tag-0 input card: the setting, 8
        {0, 1, 0, 6, 2, 3},     // tag 0: stride becomes 6
        {0, 1, 1, 6, 0, 7},     // 6 + 0 + 1
        {0, 1, 2, 6, 3, 16},    // 12 + 3 + 1
        {0, 16, 1, 2, 1, 10},   // output stride still 8
        {0, 16, 0, 2, 0, 1},    // output stride becomes 2
        {0, 16, 3, 2, 1, 8},    // 6 + 1 + 1
        {0, 2, 2, 4, 1, 36},    // 2 * 4 + 1 + 27
        {0, 17, 0, 4, 0, 27},
        {0, 4, 5, 4, 3, 28},
        {0, 19, 5, 4, 0, 25},
        {0, 6, 0, 2, 1, 92},
        {0, 21, 0, 2, 0, 91},
        {1, 6, 0, 2, 1, 2},
        {1, 21, 0, 2, 4, 5},
        {1, 1, 0, 2, 0, 0},
        {0, 8, 0, 2, 0, 0},
        {2, 6, 0, 2, 0, 0},
    };
    PhyRow inputs{};
    PhyRow outputs{};
    for (const PhyStep& s : steps)
        EXPECT_EQ(topo->NextPhyId(s.dsp, 0, s.tag, inputs, outputs, s.type, s.channels, s.port), s.expected)
            << "dsp " << s.dsp << " type " << s.type << " tag " << s.tag << " port " << s.port;
    EXPECT_EQ(topo->InputPhyStride(), 6);
    EXPECT_EQ(topo->OutputPhyStride(), 2);
    EXPECT_EQ(inputs, PhyRow{});
    EXPECT_EQ(outputs, PhyRow{});
}

// No route table and no AEC chain placement in this family: the route list
// keeps what the document had and the module list is not touched.
TEST_F(FalunTest, FamilyHasNoRoutingAndNoChainPlacement) {
    std::vector<std::unique_ptr<ITopo>> family;
    family.push_back(std::make_unique<ITopo_Falun>());
    family.push_back(std::make_unique<ITopo_Falun_Gest>());
    family.push_back(std::make_unique<ITopoHalvern>());
    for (auto& analyser : family) {
        Graph g;
        g.Add("in", kAnalogInputModule, 0, 0, 1);
        g.Add("src5", kAecSourceModule, 0, 0, 1);
        g.Add("out", kAnalogOutputModule, 0, 1, 0);
        g.Connect("in", 0, "out", 0);
        g.Connect("src5", 0, "out", 0);
        g.In("out", 0).bid = 1;
        JsonReflectList<jRoutes> routes;
        auto earlier = std::make_shared<jRoutes>();
        earlier->dest = 7;
        routes.getVec().push_back(earlier);
        EXPECT_EQ(analyser->BuildFpgaRoutes(g.modules, g.mlist, routes), 0);
        EXPECT_EQ(RoutesOf(routes), (RouteList{{7, 0}}));
        IdList aecModule{"src5"};
        IdList before = g.mlist;
        auto list = ListOf(g, {"in", "src5", "out"});
        analyser->PlaceAecChains(list, aecModule, g.mlist, g.modules);
        EXPECT_EQ(g.mlist, before);
        EXPECT_EQ(g["src5"].tx_num, 1);
    }
    EXPECT_TRUE(recorder.messages.empty());
}

// The children keep the family's standalone marking and reference rewiring.
TEST_F(FalunTest, ChildrenInheritMarkingAndReferenceRewiring) {
    std::vector<std::unique_ptr<ITopo>> children;
    children.push_back(std::make_unique<ITopo_Falun_Gest>());
    children.push_back(std::make_unique<ITopoHalvern>());
    for (auto& analyser : children) {
        analyser->SetDspMode(2, 1, 1);
        Graph g;
        g.Add("x", kAnalogInputModule, 0, 0, 1);
        g.Add("ref", kAecReferenceModule, 0, 1, 0).match_module_id = "aec";
        g.Add("aec", kAecModule, 0, 2, 1);
        g.Connect("x", 0, "ref", 0);
        auto list = ListOf(g, {"x", "ref", "aec"});
        analyser->MarkStandalone(list);
        analyser->AddAecDummies(list);
        EXPECT_EQ(g["aec"].standalone, 1);
        EXPECT_EQ(Targets(g.Out("x", 0)), Strings{"aec#2"});
        EXPECT_EQ(list.getVec().size(), 3u);  // no AEC dummy modules
    }
}

// Through the whole analysis: the type-5 module and what only it feeds leave
// the document.
TEST_F(FalunTest, AecSourceAndWhatOnlyItFeedsAreDropped) {
    Fresh(1, 0);
    TopoDocument document;
    ASSERT_TRUE(document.fromString(R"({"contents":{"version":2,"list_topo":[{"list_module":[
        {"id":"in1","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
        {"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]},
        {"id":"aecsrc","type":5,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"fed"}]}]},
        {"id":"fed","type":8,"rx_num":1,"list_port_rx":[{"id":0}]}],"list_route":[{"dest":1,"source":2}]}]}})"));
    topo->AnalyseTopos(document);
    jTopo& result = *document.contents.list_topo.getVec().front();
    Strings ids;
    for (const auto& module : result.list_module.getVec()) ids.push_back(module->id);
    EXPECT_EQ(ids, (Strings{"in1", "out"}));
    EXPECT_EQ(RoutesOf(result.list_route), (RouteList{{1, 2}}));
}

struct GestCase {
    int type;
    int tag;
    int port;
    int expected;
};

TEST(FalunGestTest, FixedStrideOfEightPerSlotOnAnyDsp) {
    testsupport::ScopedWorkDir dir;
    ITopo_Falun_Gest topo;
    const std::vector<GestCase> cases = {
        {2, 1, 0, 19}, {18, 0, 3, 46}, {18, 5, 0, 43}, {1, 0, 0, 1}, {1, 2, 1, 18}, {16, 1, 7, 16},
        {17, 1, 1, 20}, {4, 3, 0, 9}, {19, 0, 2, 11}, {6, 0, 0, 0}, {21, 0, 3, 0}, {5, 0, 0, 0}, {100, 0, 0, 0},
    };
    PhyRow inputs{};
    PhyRow outputs{};
    for (int dsp : {0, 1, 5})
        for (const GestCase& c : cases)
            EXPECT_EQ(topo.NextPhyId(dsp, 0, c.tag, inputs, outputs, c.type, 6, c.port), c.expected)
                << "dsp " << dsp << " type " << c.type << " tag " << c.tag << " port " << c.port;
    EXPECT_EQ(inputs, PhyRow{});
    EXPECT_EQ(outputs, PhyRow{});
    EXPECT_EQ(topo.InputPhyStride(), 4);  // the strides are not this variant's
}

using HalvernTest = VariantTest<ITopoHalvern>;

struct HalvernStep {
    int dsp;
    int partner;
    int type;
    int tag;
    int port;
    int expected;
};

TEST_F(HalvernTest, PhysicalIdsForThreeDspsWithLinkCounters) {
    const std::vector<HalvernStep> steps = {
        // link inputs of DSP index 2 from DSP index 1: 16 + count
        {2, 1, 6, 0, 0, 17},
        {2, 1, 6, 0, 5, 18},
        {2, 1, 6, 0, 1, 19},
        // link outputs of DSP index 2: towards 0 from 1, towards 1 from 8 + 1
        {2, 0, 21, 0, 0, 1},
        {2, 1, 21, 0, 0, 9},
        {2, 0, 6, 0, 0, 1},
        {2, 0, 21, 0, 3, 2},
        // DSP index 0 and 1: fixed slots, link counters in the rows by partner
        {0, 0, 1, 1, 2, 11},
        {0, 0, 2, 1, 0, 43},
        {0, 0, 4, 0, 1, 34},
        {0, 0, 6, 0, 1, 26},
        {0, 0, 7, 0, 0, 17},
        {0, 2, 21, 0, 0, 1},
        {0, 2, 21, 0, 0, 2},
        {0, 1, 21, 0, 0, 1},
        {1, 0, 6, 0, 0, 1},
        {1, 0, 6, 0, 0, 2},
        {1, 0, 16, 0, 3, 4},
        {1, 0, 17, 1, 0, 43},
        {1, 0, 19, 0, 1, 34},
        {1, 0, 21, 0, 1, 18},
        {1, 0, 22, 0, 2, 11},
        {1, 0, 1, 0, 0, 0},
        {0, 0, 16, 0, 0, 0},
        {3, 0, 6, 0, 0, 0},
    };
    PhyRow inputs{};
    PhyRow outputs{};
    for (const HalvernStep& s : steps)
        EXPECT_EQ(topo->NextPhyId(s.dsp, s.partner, s.tag, inputs, outputs, s.type, 2, s.port), s.expected)
            << "dsp " << s.dsp << " partner " << s.partner << " type " << s.type << " port " << s.port;
    EXPECT_EQ(outputs[2], 2);  // indexed by the partner DSP, not the port's own
    EXPECT_EQ(outputs[1], 1);
    EXPECT_EQ(inputs[0], 2);
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

// Partner DSPs without a counter give no physical id and are reported; the
// counters of the valid partners go on where they were.
TEST_F(HalvernTest, PartnerWithoutACounterIsSkipped) {
    PhyRow inputs{};
    PhyRow outputs{};
    // The warnings name the module whose ports are being numbered, once per module.
    const std::string linkIn = "link_in", linkOut = "link_out", firstOut = "first_out", secondIn = "second_in";
    topo->SetNumberedModule(linkIn);
    EXPECT_EQ(topo->NextPhyId(2, 1, 0, inputs, outputs, 6, 2, 0), 17);
    EXPECT_EQ(topo->NextPhyId(2, 2, 0, inputs, outputs, 6, 2, 0), 0);
    EXPECT_EQ(topo->NextPhyId(2, 2, 0, inputs, outputs, 6, 2, 1), 0);
    topo->SetNumberedModule(linkOut);
    EXPECT_EQ(topo->NextPhyId(2, -1, 0, inputs, outputs, 21, 2, 0), 0);
    topo->SetNumberedModule(firstOut);
    EXPECT_EQ(topo->NextPhyId(0, 12, 0, inputs, outputs, 21, 2, 0), 0);
    topo->SetNumberedModule(secondIn);
    EXPECT_EQ(topo->NextPhyId(1, -3, 0, inputs, outputs, 6, 2, 0), 0);
    EXPECT_EQ(topo->NextPhyId(2, 1, 0, inputs, outputs, 6, 2, 0), 18);
    EXPECT_EQ(inputs, PhyRow{});
    EXPECT_EQ(outputs, PhyRow{});
    EXPECT_EQ(Warnings(),
              (Strings{
                  "module link_in: port 0 of type 6 on DSP 2: partner DSP 2 has no link counter, skipped by NextPhyId.\n",
                  "module link_out: port 0 of type 21 on DSP 2: partner DSP -1 has no link counter, skipped by "
                  "NextPhyId.\n",
                  "module first_out: port 0 of type 21 on DSP 0: partner DSP 12 has no link counter, skipped by "
                  "NextPhyId.\n",
                  "module second_in: port 0 of type 6 on DSP 1: partner DSP -3 has no link counter, skipped by "
                  "NextPhyId.\n",
              }));
}

// Numbering the ports of a whole graph tells NextPhyId whose ports they are.
TEST_F(HalvernTest, NumberingNamesTheModuleOfAPartnerWithoutACounter) {
    Graph g;
    g.Add("link_in", kLinkInputModule, 2, 0, 1);
    g.Add("eq", 8, 2, 1, 0);
    g.Connect("link_in", 0, "eq", 0);
    g.Out("link_in", 0).match_dsp_index = 7;
    JsonReflectList<int> bufferNum;
    bufferNum.getVec().assign(12, 0);

    topo->AssignBuffers(g.mlist, g.modules, bufferNum);

    EXPECT_EQ(g.Out("link_in", 0).phy_id, 0);
    EXPECT_EQ(Warnings(), Strings{"module link_in: port 0 of type 6 on DSP 2: partner DSP 7 has no link counter, "
                                  "skipped by NextPhyId.\n"});
}

struct LinkTypeCase {
    unsigned source;
    unsigned target;
    LinkTypes halvern;
    LinkTypes base;
};

TEST_F(HalvernTest, OnlyTheFirstToSecondDspLinkUsesLinkPorts) {
    ITopo base;
    const std::vector<LinkTypeCase> cases = {
        {0, 1, {1, 2}, {1, 2}}, {0, 2, {0, 0}, {2, 1}}, {1, 2, {0, 0}, {1, 2}},
        {1, 0, {0, 0}, {0, 0}}, {2, 1, {0, 0}, {0, 0}}, {11, 11, {0, 0}, {0, 0}},
    };
    for (const LinkTypeCase& c : cases) {
        EXPECT_EQ(topo->GetDspLinkTypes(c.source, c.target), c.halvern) << c.source << " to " << c.target;
        EXPECT_EQ(base.GetDspLinkTypes(c.source, c.target), c.base) << c.source << " to " << c.target;
    }
}

}  // namespace
