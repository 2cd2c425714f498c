/*
 * Pins down the FPGA routes, register words and log lines that ITopo_Brask produces for small
 * hand-built graphs. Each table case builds a graph, routes it through the shared fixture and
 * compares the route list, the word for register 0x5A05 and the count lines per DSP. Channels are
 * handed out in order on each DSP, starting at 228, 420 and 612 for DSP index 0, 1 and 2, which is
 * where the recurring numbers come from. Separate tests cover the log order, a route list that
 * already has entries, and input that must be skipped or reported.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "variants/VariantFixture.h"

namespace {

using namespace varianttest;

// (inputs, outputs) routed per DSP, as the three count lines report them.
using DspCounts = std::array<std::pair<int, int>, 3>;

struct BraskCase {
    const char* name;
    std::function<void(Graph&)> build;
    RouteList routes;  // before the three register entries
    int word5a05;
    DspCounts counts;
};

void PrintTo(const BraskCase& c, std::ostream* out) { *out << c.name; }

// A card that the routing does not look at, to give ports something to feed.
void AddSink(Graph& g, const std::string& id, int dsp, int inputs = 8) { g.Add(id, 8, dsp, inputs, 0); }

// The lines number the DSPs from 1 while the array is indexed from 0. The text is compared whole,
// down to the full stop and the newline.
std::vector<std::string> CountLines(const DspCounts& counts) {
    std::vector<std::string> lines;
    for (int dsp = 0; dsp < 3; ++dsp)
        lines.push_back("dsp" + std::to_string(dsp + 1) + " input num=" + std::to_string(counts[dsp].first) +
                        ", output num=" + std::to_string(counts[dsp].second) + ".\n");
    return lines;
}

const std::vector<BraskCase> kBraskCases = {
    {"InputCardOnSecondDsp",
     [](Graph& g) {
         // Tag 2 with port position 1 gives source 2 * 4 + 1 = 9, and DSP index 1 hands out its
         // first channel, 420. The card sets two bits chosen by its tag: 3 << (2 * 2) = 0x0030.
         // Position 0 is unconnected and takes no channel.
         g.Add("in", kAnalogInputModule, 1, 0, 2, 2);
         AddSink(g, "sink", 1);
         g.Connect("in", 1, "sink", 0);
     },
     {{420, 9}},
     0x0030,
     {{{0, 0}, {1, 0}, {0, 0}}}},
    {"OutputCardLaterClearsTheTagBits",
     [](Graph& g) {
         g.Add("in", kAnalogInputModule, 1, 0, 2, 2);
         AddSink(g, "sink", 1);
         g.Connect("in", 1, "sink", 0);
         // A nonzero bid marks the input as used, but its value does not reach the route:
         // destination 2 * 4 + 0 = 8 takes the DSP's first output channel, 420. The card has the
         // same tag as the input card, so clearing its two bits turns 0x0030 back into 0.
         g.Add("out", kAnalogOutputModule, 1, 1, 0, 2).list_port_rx.getVec()[0]->bid = 5;
     },
     {{420, 9}, {8, 420}},
     0x0000,
     {{{0, 0}, {1, 1}, {0, 0}}}},
    {"InputCardRoutesItsFirstFourPositionsOnly",
     [](Graph& g) {
         g.Add("in", kAnalogInputModule, 0, 0, 6, 0);
         AddSink(g, "sink", 0);
         for (int k = 0; k < 6; ++k) g.Connect("in", static_cast<size_t>(k), "sink", k);
     },
     {{228, 0}, {229, 1}, {230, 2}, {231, 3}},
     0x0003,
     {{{4, 0}, {0, 0}, {0, 0}}}},
    {"UnconnectedPositionStillCountsTowardFour",
     [](Graph& g) {
         g.Add("in", kAecSourceModule, 0, 0, 5, 1);
         AddSink(g, "sink", 0);
         g.Connect("in", 1, "sink", 0);
         g.Connect("in", 4, "sink", 1);  // fifth position: ignored
     },
     {{228, 5}},
     0x000C,
     {{{1, 0}, {0, 0}, {0, 0}}}},
    {"ExpanderCardsBelowTagEightAreNotRouted",
     [](Graph& g) {
         g.Add("exin", kLineInputModule, 0, 0, 1, 7);
         AddSink(g, "sink", 0);
         g.Connect("exin", 0, "sink", 0);
         g.Add("exout", kLineOutputModule, 0, 1, 0, 7).list_port_rx.getVec()[0]->bid = 1;
     },
     {},
     0,
     {{{0, 0}, {0, 0}, {0, 0}}}},
    {"ExpanderCardsFromTagEight",
     [](Graph& g) {
         // Channels start at 64 for tag 8 and go up by two per tag: tag 9 gives 64 + (9 - 8) * 2 =
         // 66 and 67. On the output side, tag 8 at position 1 gives 65.
         g.Add("exin", kLineInputModule, 0, 0, 2, 9);
         AddSink(g, "sink", 0);
         g.Connect("exin", 0, "sink", 0);
         g.Connect("exin", 1, "sink", 1);
         g.Add("exout", kLineOutputModule, 2, 2, 0, 8).list_port_rx.getVec()[1]->bid = 3;
     },
     {{228, 66}, {229, 67}, {65, 612}},
     0,
     {{{2, 0}, {0, 0}, {0, 1}}}},
    {"NetworkCards",
     [](Graph& g) {
         g.Add("netin", kNetworkInputModule, 0, 0, 2, 1);
         AddSink(g, "sink", 0);
         g.Connect("netin", 0, "sink", 0);
         g.Connect("netin", 1, "sink", 1);
         g.Add("netout", kNetworkOutputModule, 0, 2, 0, 1).list_port_rx.getVec()[0]->bid = 1;
     },
     {{228, 102}, {229, 103}, {102, 228}},
     0,
     {{{2, 1}, {0, 0}, {0, 0}}}},
    {"PlayersAndRecordersUseTheirTagOffsets",
     [](Graph& g) {
         g.Add("player0", kPlayerModule, 0, 0, 2, 0);
         // Only the port with a bid is routed, so player0 adds nothing. Tag 1 at position 1 gives
         // source 68 + 2 + 1 = 71, where 2 is the offset for tag 1.
         g.Add("player1", kPlayerModule, 0, 0, 4, 1).list_port_tx.getVec()[1]->bid = 4;
         g.Add("rec0", kRecorderModule, 2, 1, 0, 0).list_port_rx.getVec()[0]->bid = 1;
     },
     {{228, 71}, {68, 612}},
     0,
     {{{1, 0}, {0, 0}, {0, 1}}}},
    {"ReferenceOutputClearsTheSecondWordOnly",
     [](Graph& g) { g.Add("ref", kAecReferenceModule, 0, 1, 0, 1).list_port_rx.getVec()[0]->bid = 2; },
     {{36, 228}},
     0,
     {{{0, 1}, {0, 0}, {0, 0}}}},
    {"ModuleBeyondTheThirdDspIsSkipped",
     [](Graph& g) {
         // DSP index 3 is passed over without a warning, since the shared test body expects none;
         // a negative index, tested further down, is reported.
         g.Add("in", kAnalogInputModule, 3, 0, 1, 0);
         AddSink(g, "sink", 3);
         g.Connect("in", 0, "sink", 0);
     },
     {},
     0,
     {{{0, 0}, {0, 0}, {0, 0}}}},
    {"LinkFromThirdToSecondDsp",
     [](Graph& g) {
         g.Add("in", kAnalogInputModule, 1, 0, 1, 0);
         AddSink(g, "sink", 1);
         g.Connect("in", 0, "sink", 0);  // takes DSP index 1 input channel 420
         g.Add("link", kLinkOutputModule, 2, 2, 2);
         g.Add("far", kLinkInputModule, 1, 2, 2);
         g.Add("near", kLinkInputModule, 2, 2, 2);
         // This route crosses from DSP index 2 to index 1: source 612 is the first output channel
         // of the one, and destination 421 the second input channel of the other, because the card
         // above took 420.
         g.Connect("link", 0, "far", 0);
         g.Connect("link", 1, "near", 1);  // same DSP: no route
     },
     {{420, 0}, {421, 612}},
     0x0003,
     {{{0, 0}, {2, 0}, {0, 1}}}},
    {"NothingToRoute", [](Graph&) {}, {}, 0, {{{0, 0}, {0, 0}, {0, 0}}}},
};

using BraskRouteTest = VariantCaseTest<ITopo_Brask, BraskCase>;

TEST_P(BraskRouteTest, RoutesRegisterWordsAndCounts) {
    const BraskCase& c = GetParam();
    Graph g;
    c.build(g);
    EXPECT_EQ(Route(g), WithRegisters(c.routes, c.word5a05));
    std::vector<std::string> countLines;
    // Route entries are logged with the same level and code, so only the prefix picks out the
    // count lines.
    for (const std::string& text : Messages(2, 0))
        if (text.rfind("dsp", 0) == 0) countLines.push_back(text);
    EXPECT_EQ(countLines, CountLines(c.counts));
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

INSTANTIATE_TEST_SUITE_P(Brask, BraskRouteTest, ::testing::ValuesIn(kBraskCases), CaseName());

using BraskTest = VariantTest<ITopo_Brask>;

// The count lines come first, then one line per route entry in list order.
TEST_F(BraskTest, LogsCountsThenEveryRouteEntry) {
    Graph g;
    g.Add("in", kAnalogInputModule, 1, 0, 2, 2);
    AddSink(g, "sink", 1);
    g.Connect("in", 1, "sink", 0);
    Route(g);
    // 23045 to 23047 are the registers 0x5A05 to 0x5A07 in decimal, and 48 is the word 0x0030:
    // register entries are logged like routes.
    EXPECT_EQ(Messages(2, 0), (Strings{"dsp1 input num=0, output num=0.\n", "dsp2 input num=1, output num=0.\n",
                                       "dsp3 input num=0, output num=0.\n", "FPGA route output 420 from input 9.\n",
                                       "FPGA route output 23045 from input 48.\n",
                                       "FPGA route output 23046 from input 0.\n",
                                       "FPGA route output 23047 from input 0.\n"}));
}

// Existing entries of the route list stay in front of the new ones.
TEST_F(BraskTest, AppendsAfterExistingRouteEntries) {
    Graph g;
    JsonReflectList<jRoutes> routes;
    auto earlier = std::make_shared<jRoutes>();
    earlier->dest = 1;
    earlier->source = 2;
    routes.getVec().push_back(earlier);
    topo->BuildFpgaRoutes(g.modules, g.mlist, routes);
    EXPECT_EQ(RoutesOf(routes), WithRegisters({{1, 2}}));
}

// A link output whose port leads nowhere, or to a module that does not
// exist, is skipped and reported once; its other ports still route.
TEST_F(BraskTest, LinkPortsWithoutTargetAreSkippedAndReported) {
    Graph g;
    g.Add("link", kLinkOutputModule, 0, 3, 3);
    g.Add("far", kLinkInputModule, 1, 3, 3);
    g.Connect("link", 1, "ghost", 0);
    g.Connect("link", 2, "far", 2);
    // Skipped ports use up no channel: output 2 still gets the first pair, 420 from 228. The one
    // warning names output 0, so the missing module behind output 1 adds no second line for the
    // same link.
    EXPECT_EQ(Route(g), WithRegisters({{420, 228}}));
    EXPECT_EQ(Warnings(), Strings{"module link: link output 0 has no connection, skipped by BuildFpgaRoutes.\n"});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BraskTest, LinkToMissingModuleIsReported) {
    Graph g;
    g.Add("link", kLinkOutputModule, 0, 1, 1);
    g.Connect("link", 0, "ghost", 0);
    EXPECT_EQ(Route(g), WithRegisters({}));
    EXPECT_EQ(Warnings(), Strings{"module link: link target ghost does not exist, skipped by BuildFpgaRoutes.\n"});
}

// Values outside the tables: a player tag beyond the offset table reads
// offset 0, a card tag of 16 or more has no register bit, a negative DSP
// index has no channels. Each is reported with the module.
TEST_F(BraskTest, ValuesOutsideTheTablesAreReported) {
    Graph g;
    g.Add("player", kPlayerModule, 0, 0, 1, 40).list_port_tx.getVec()[0]->bid = 1;
    g.Add("in", kAnalogInputModule, 0, 0, 1, 16);
    AddSink(g, "sink", 0);
    g.Connect("in", 0, "sink", 0);
    g.Add("lost", kAnalogInputModule, -1, 0, 1, 0);
    g.Connect("lost", 0, "sink", 1);
    // The player falls back to 68 + 0 + 0, and the card still routes from 16 * 4 + 0 = 64 although
    // it sets no bit. Only the module on DSP index -1 gets no entry.
    EXPECT_EQ(Route(g), WithRegisters({{228, 68}, {229, 64}}));
    EXPECT_EQ(Warnings(), (Strings{"module player: tag 40 has no channel offset, skipped by BuildFpgaRoutes.\n",
                                   "module in: tag 16 has no register bit, skipped by BuildFpgaRoutes.\n",
                                   "module lost: dsp_index -1 has no FPGA channels, skipped by BuildFpgaRoutes.\n"}));
}

}  // namespace
