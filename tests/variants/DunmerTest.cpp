/*
 * Covers ITopo_Dunmer from single steps up to a whole analysis. The table cases build a graph,
 * route it and compare the route entries, the 0x5A05 word and the link-port lines; here the
 * channels depend on the physical ids of ports and on the number in an input module's id. Further
 * tests call AddAecDummies and PlaceAecChains directly on hand-built lists, and the last one runs
 * AnalyseTopos on a JSON document. Links that do not pair up must be skipped with a warning while
 * the others still route.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "variants/VariantFixture.h"

namespace {

using namespace varianttest;
using testsupport::Recorded;

struct DunmerRouteCase {
    const char* name;
    std::function<void(Graph&)> build;
    RouteList routes;  // before the three register entries
    int word5a05;
    Strings linkLines;  // the link-port lines, in order
};

void PrintTo(const DunmerRouteCase& c, std::ostream* out) { *out << c.name; }

// An input card with one connected output of the given physical id.
void AddInputCard(Graph& g, const std::string& id, int phyId) {
    // The tag stays at its default for each card made here, so differing sources come from the id
    // and phyId. The connection goes to a module named "sink", which the case adds itself.
    g.Add(id, kAnalogInputModule, 0, 0, 1);
    g.Out(id, 0).phy_id = phyId;
    g.Connect(id, 0, "sink", 0);
}

// A link output on DSP 0 whose input 0 and output 0 carry one signal into
// input 3 of the module "far" on DSP 1; far's output 3 is the link's far end.
void AddLink(Graph& g, int nearType, int farType) {
    g.Add("link", kLinkOutputModule, 0, 1, 1);
    // The types decide what becomes of the link. With 0 on both ends it is routed, from 228 + 2 -
    // 1 = 229 to 420 + 5 - 1 = 424; with 1 and 2 it only gives a log line naming LP0 and LP1.
    g.In("link", 0).int_type = nearType;
    g.In("link", 0).phy_id = 2;
    g.Add("far", kLinkInputModule, 1, 4, 4);
    g.Out("far", 3).int_type = farType;
    g.Out("far", 3).phy_id = 5;
    g.Connect("link", 0, "far", 3);
}

const std::vector<DunmerRouteCase> kDunmerRouteCases = {
    {"NumberedInputCards",
     [](Graph& g) {
         g.Add("sink", 8, 0, 1, 0);
         // in1 comes from source 0 and sets 0x003F, in2 comes from source 20 and sets 0x1800,
         // together 0x183F. The destinations run on from 228.
         AddInputCard(g, "in1", 1);
         AddInputCard(g, "in2", 2);
     },
     {{228, 0}, {229, 20}},
     0x183F,
     {}},
    {"InputCardWithoutNumber",
     [](Graph& g) {
         g.Add("sink", 8, 0, 1, 0);
         // An id without digits has number 0. The card has physical id 1 like in1 above, yet it
         // gets source 20 and the word 0x1800, so the number in the id decides.
         AddInputCard(g, "mic", 1);
     },
     {{228, 20}},
     0x1800,
     {}},
    {"LinkPortIsLoggedNotRouted", [](Graph& g) { AddLink(g, 1, 2); }, {}, 0, {"DSP0 output LP0_2 to DSP1 LP1_5.\n"}},
    {"TdmLinkIsRouted", [](Graph& g) { AddLink(g, 0, 0); }, {{424, 229}}, 0, {}},
    {"OutputCardOnThirdDspClearsItsBits",
     [](Graph& g) {
         g.Add("sink", 8, 0, 1, 0);
         AddInputCard(g, "in1", 1);
         // Tag 1 clears 3 << (2 * 1) = 0x000C from the 0x003F of in1, which leaves 0x0033.
         // Position 1 gives destination 1 * 4 + 1 = 5; position 0 has no bid set and gets no
         // route.
         jModule& out = g.Add("out", kAnalogOutputModule, 2, 2, 0, 1);
         out.list_port_rx.getVec()[1]->bid = 3;
         out.list_port_rx.getVec()[1]->phy_id = 4;
     },
     {{228, 0}, {5, 615}},
     0x0033,
     {}},
    {"NothingToRoute", [](Graph&) {}, {}, 0, {}},
};

using DunmerRouteTest = VariantCaseTest<ITopo_Dunmer, DunmerRouteCase>;

TEST_P(DunmerRouteTest, RoutesFromPhysicalIds) {
    const DunmerRouteCase& c = GetParam();
    Graph g;
    c.build(g);
    EXPECT_EQ(Route(g), WithRegisters(c.routes, c.word5a05));
    Strings linkLines;
    for (const std::string& text : Messages(2, 0)) {
        // The comparison is case-sensitive: "dsp" would start a count line, "DSP" starts a
        // link-port line.
        EXPECT_NE(text.rfind("dsp", 0), 0u) << "no count lines in this variant: " << text;
        if (text.rfind("DSP", 0) == 0) linkLines.push_back(text);
    }
    EXPECT_EQ(linkLines, c.linkLines);
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

INSTANTIATE_TEST_SUITE_P(Dunmer, DunmerRouteTest, ::testing::ValuesIn(kDunmerRouteCases), CaseName());

struct IdSplitCase {
    const char* name;
    std::string id;
    int number;
};

void PrintTo(const IdSplitCase& c, std::ostream* out) { *out << c.name << " \"" << c.id << "\""; }

class InputModuleNumberTest : public ::testing::TestWithParam<IdSplitCase> {};

TEST_P(InputModuleNumberTest, LeadingDigitsAfterTheFirstNonDigits) {
    // Leading non-digits are passed over, then digits are read up to the next non-digit: "in12b3"
    // gives 12. Without a prefix or without digits the result is 0. A minus sign belongs to the
    // prefix, so "in-1" gives 1, and a number too large for int stops at INT_MAX.
    EXPECT_EQ(variants::InputModuleNumber(GetParam().id), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Dunmer, InputModuleNumberTest,
    ::testing::Values(IdSplitCase{"One", "in1", 1}, IdSplitCase{"Two", "in2", 2},
                      IdSplitCase{"NoDigit", "mic", 0}, IdSplitCase{"StartsWithDigit", "1in", 0},
                      IdSplitCase{"Empty", "", 0}, IdSplitCase{"DigitsThenLetters", "in12b3", 12},
                      IdSplitCase{"LeadingZero", "in01", 1}, IdSplitCase{"SpaceInPrefix", "in 1", 1},
                      IdSplitCase{"SignInPrefix", "in-1", 1},
                      IdSplitCase{"LongPrefix", std::string(100, 'x') + "1", 1},
                      IdSplitCase{"LongRemainder", "in1" + std::string(100, 'y'), 1},
                      IdSplitCase{"SaturatesHigh", "in99999999999999999999", INT_MAX}),
    CaseName());

using DunmerTest = VariantTest<ITopo_Dunmer>;

// Link ports whose module pairing does not hold are skipped and reported;
// the links that do hold still route.
TEST_F(DunmerTest, LinkOutputsThatDoNotPairUpAreSkipped) {
    struct Case {
        const char* name;
        std::function<void(Graph&)> build;
        Strings warnings;
        RouteList routes;  // before the register entries
    };
    const std::vector<Case> cases = {
        {"MissingPartner",
         [](Graph& g) {
             g.Add("link", kLinkOutputModule, 0, 1, 1);
             g.Connect("link", 0, "ghost", 0);
         },
         {"module link: link to ghost port 0 does not exist, skipped by BuildFpgaRoutes.\n"},
         {}},
        {"PortBeyondPartnerOutputs",
         [](Graph& g) {
             g.Add("link", kLinkOutputModule, 0, 1, 1);
             // Input 3 exists here but output 3 does not, and the far end of a link is read from
             // the partner's output.
             g.Add("far", kLinkInputModule, 1, 4, 2);
             g.Connect("link", 0, "far", 3);
         },
         {"module link: link to far port 3 does not exist, skipped by BuildFpgaRoutes.\n"},
         {}},
        {"FewerOutputsThanInputs",
         [](Graph& g) {
             // Inputs and outputs of a link pair up by position. Input 0 has its output and routes
             // from 228 to 420, physical id 1 being the first channel on both ends; input 1 has no
             // output.
             g.Add("link", kLinkOutputModule, 0, 2, 1);
             g.Add("far", kLinkInputModule, 1, 1, 1);
             g.Out("far", 0).phy_id = 1;
             g.In("link", 0).phy_id = 1;
             g.Connect("link", 0, "far", 0);
         },
         {"module link: link input 1 has no output at its position, skipped by BuildFpgaRoutes.\n"},
         {{420, 228}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The warnings are compared as a whole list, so each case must start without those of the
        // one before.
        Fresh();
        Graph g;
        c.build(g);
        EXPECT_EQ(Route(g), WithRegisters(c.routes));
        EXPECT_EQ(Warnings(), c.warnings);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(DunmerTest, LinkTypeOutsideTheNameTableIsPrintedAsInvalid) {
    Graph g;
    AddLink(g, 7, 1);
    Route(g);
    EXPECT_EQ(recorder.messages.front(), (Recorded{2, 0, "DSP0 output INVALID_2 to DSP1 LP0_5.\n"}));
}

// The AEC module gets one input per input of its reference module, each fed
// by a new reference output.
TEST_F(DunmerTest, AecModuleGetsAnInputPerReferenceInput) {
    Graph g;
    g.Add("ref", kAecReferenceModule, 0, 4, 2);
    jModule& aec = g.Add("aec", kAecModule, 0, 0, 1);
    aec.match_module_id = "ref";
    JsonReflectList<jModule> list;
    // The list shares its modules with the graph, so the changes show through `aec` and g["ref"].
    list.getVec() = {g.modules.at("ref"), g.modules.at("aec")};

    topo->AddAecDummies(list);

    EXPECT_EQ(list.getVec().size(), 2u);
    EXPECT_EQ(PortIds(aec.list_port_rx), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(aec.rx_num, 4);
    const jModule& ref = g["ref"];
    EXPECT_EQ(PortIds(ref.list_port_tx), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ref.tx_num, 6);
    // The new outputs follow the two that the reference already had: output 2 feeds input 0 of
    // aec, and output 5 feeds input 3.
    for (size_t k = 2; k < 6; ++k)
        EXPECT_EQ(Targets(*ref.list_port_tx.getVec()[k]), Strings{"aec#" + std::to_string(k - 2)}) << k;
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(DunmerTest, AecModuleWithoutUsableReferenceIsRefused) {
    struct Case {
        const char* name;
        std::string reference;
        Recorded message;
    };
    const std::vector<Case> cases = {
        {"Unfound", "nothing", {1, 9, "Topo_Dunmer aec unfound ref module nothing.\n"}},
        {"Itself", "aec", {1, 9, "Topo_Dunmer aec refers to itself as ref module aec.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Graph g;
        jModule& aec = g.Add("aec", kAecModule, 0, 2, 1);
        aec.match_module_id = c.reference;
        JsonReflectList<jModule> list;
        list.getVec() = {g.modules.at("aec")};
        topo->AddAecDummies(list);
        EXPECT_EQ(recorder.messages, std::vector<Recorded>{c.message});
        // A refused module keeps its input count and both port lists as they were built.
        EXPECT_EQ(aec.rx_num, 2);
        EXPECT_EQ(aec.list_port_rx.getVec().size(), 2u);
        EXPECT_EQ(aec.list_port_tx.getVec().size(), 1u);
    }
}

// A reference input count that is no port count (more than any card has)
// would add ports until memory runs out: the AEC module is left alone.
TEST_F(DunmerTest, ImplausibleReferenceInputCountIsSkipped) {
    Graph g;
    // The count is judged by rx_num, not by the port list, which is empty here.
    g.Add("ref", kAecReferenceModule, 0, 0, 0).rx_num = 5000;
    jModule& aec = g.Add("aec", kAecModule, 0, 1, 1);
    aec.match_module_id = "ref";
    JsonReflectList<jModule> list;
    list.getVec() = {g.modules.at("ref"), g.modules.at("aec")};
    topo->AddAecDummies(list);
    EXPECT_EQ(aec.list_port_rx.getVec().size(), 1u);
    EXPECT_TRUE(g["ref"].list_port_tx.getVec().empty());
    EXPECT_EQ(Warnings(), Strings{"module aec: reference module rx_num 5000 out of range, skipped by AddAecDummies.\n"});
}

// Unreached link inputs go before the first module of their DSP, link
// outputs after the last; a link module with no company on its DSP stays out.
TEST_F(DunmerTest, UnreachedLinkModulesJoinTheirDsp) {
    Graph g;
    g.Add("a", 8, 0);
    g.Add("b", 8, 0);
    g.Add("c", 8, 1);
    // Passing false leaves a module in g.modules but out of g.mlist, which is what makes it
    // unreached.
    g.Add("li0", kLinkInputModule, 0, 0, 0, 0, false);
    g.Add("li1", kLinkInputModule, 0, 0, 0, 0, false);
    g.Add("lo0", kLinkOutputModule, 0, 0, 0, 0, false);
    g.Add("lo5", kLinkOutputModule, 5, 0, 0, 0, false);
    g.Add("x", 8, 0, 0, 0, 0, false);
    JsonReflectList<jModule> list;
    IdList aecModule;
    topo->PlaceAecChains(list, aecModule, g.mlist, g.modules);
    // Each link input goes before whatever is first on its DSP at that moment, so li1 lands ahead
    // of li0. lo0 goes behind b, the last module of DSP 0, and so ahead of c. lo5 finds no module
    // on DSP 5 and x is no link module, so both stay out.
    EXPECT_EQ(g.mlist, (IdList{"li1", "li0", "a", "b", "lo0", "c"}));
}

// Through the whole analysis: a type-5 module is no start module and this
// variant places no AEC chain, so it and what only it feeds are dropped.
TEST_F(DunmerTest, AecSourceAndWhatOnlyItFeedsAreDropped) {
    TopoDocument document;
    ASSERT_TRUE(document.fromString(R"({"contents":{"version":2,"list_topo":[{"list_module":[
        {"id":"in1","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
        {"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]},
        {"id":"aecsrc","type":5,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"fed"}]}]},
        {"id":"fed","type":8,"rx_num":1,"list_port_rx":[{"id":0}]}]}]}})"));
    topo->AnalyseTopos(document);
    Strings ids;
    // The analysis changes list_module in the document itself, so the modules that remain are read
    // from there, in order.
    for (const auto& module : document.contents.list_topo.getVec().front()->list_module.getVec())
        ids.push_back(module->id);
    EXPECT_EQ(ids, (Strings{"in1", "out"}));
}

}  // namespace
