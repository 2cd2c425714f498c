/*
 * Checks ITopo_Corvel in its two modes. Without DSPs, BuildFpgaRoutes stores just two register
 * entries and writes channel numbers into the bid of the ports; with DSPs it must give the same
 * entries and messages as the base class ITopo. The tests choose the mode through Fresh before
 * they route, then read the ports back from the graph. Analog channels come out as 32 + 4 * tag +
 * port id, which gives values such as 38 and 44.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "variants/VariantFixture.h"

namespace {

using namespace varianttest;
using testsupport::Recorded;

using CorvelTest = VariantTest<ITopo_Corvel>;

// The two register entries of the mode without DSPs.
RouteList Registers(int word5a05, int word5a06) { return {{0x5A05, word5a05}, {0x5A06, word5a06}}; }

// An input card's output 2 feeds an output card's input 0 and a meter: the
// output first carries the input card's channel 38 downstream, then the
// output card's channel 44 comes back upstream; the meter keeps 38.
TEST_F(CorvelTest, WithoutDspsChannelsGoIntoBothEndsOfEachConnection) {
    Fresh(0);
    Graph g;
    g.Add("in", kAnalogInputModule, 0, 0, 3, 1);
    g.Add("out", kAnalogOutputModule, 0, 1, 0, 3);
    g.Add("meter", 8, 0, 1, 0);
    g.Connect("in", 2, "out", 0);
    g.Connect("in", 2, "meter", 0);

    // The input card gives 32 + 4 * 1 + 2 = 38, the output card 32 + 4 * 3 + 0 = 44. Only the
    // input card leaves bits set, 3 << (2 * 1) = 0x000C.
    EXPECT_EQ(Route(g), Registers(0x0000, 0x000C));
    EXPECT_EQ(g.Out("in", 2).bid, 44);
    EXPECT_EQ(g.In("out", 0).bid, 44);
    EXPECT_EQ(g.In("meter", 0).bid, 38);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{2, 0, "FPGA write regs 0x5a05:0x0000\n"},
                                                        {2, 0, "FPGA write regs 0x5a06:0x000c\n"}}));
}

// The register words are stored unsigned: the top bits give 49152, not a
// negative number.
TEST_F(CorvelTest, RegisterWordsAreStoredUnsigned) {
    Fresh(0);
    Graph g;
    g.Add("in", kAnalogInputModule, 0, 0, 1, 7);
    g.Add("meter", 8, 0, 1, 0);
    g.Connect("in", 0, "meter", 0);
    // Tag 7 owns the top two bits: 3 << 14 = 0xC000 = 49152, which a signed 16-bit value would
    // show as -16384.
    EXPECT_EQ(Route(g), Registers(0, 49152));
    EXPECT_EQ(recorder.messages.back(), (Recorded{2, 0, "FPGA write regs 0x5a06:0xc000\n"}));
}

struct ChannelCase {
    const char* name;
    std::function<void(Graph&)> build;
    // (module, port position, is input, expected bid)
    struct Expected {
        const char* module;
        // Index into the port list, not the port id; the two differ where a case changes the id.
        size_t position;
        bool input;
        int bid;
    };
    std::vector<Expected> bids;
};

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ChannelCase> kChannelCases = {
    {"NetworkAndPlayerCards",
     [](Graph& g) {
         g.Add("sink", 8, 0, 4, 0);
         g.Add("netin", kNetworkInputModule, 0, 0, 2, 1);
         g.Connect("netin", 1, "sink", 0);
         // The tag does not move player and recorder channels: position 1 gives 65 for this player
         // at tag 5 and for the recorder at tag 4 in the next case.
         g.Add("player", kPlayerModule, 0, 0, 2, 5);
         g.Connect("player", 1, "sink", 1);
     },
     {{"netin", 1, false, 291}, {"sink", 0, true, 291}, {"player", 1, false, 65}, {"sink", 1, true, 65}}},
    {"OutputCardsNumberEveryInput",
     [](Graph& g) {
         g.Add("netout", kNetworkOutputModule, 0, 2, 0, 1);
         g.Add("rec", kRecorderModule, 0, 2, 0, 4);
     },
     {{"netout", 0, true, 290}, {"netout", 1, true, 291}, {"rec", 1, true, 65}}},
    {"ReferenceOnlyWhereBuffered",
     [](Graph& g) {
         g.Add("ref", kAecReferenceModule, 0, 2, 0, 1);
         // Only a port that already has a nonzero bid is renumbered: the 9 becomes 4 * 1 + 0 = 4,
         // while port 1 stays 0.
         g.In("ref", 0).bid = 9;
     },
     {{"ref", 0, true, 4}, {"ref", 1, true, 0}}},
    {"OtherCardsKeepTheirBuffers",
     [](Graph& g) {
         g.Add("sink", 8, 0, 2, 0);
         g.Add("exin", kLineInputModule, 0, 0, 1, 9);
         // The preset values show that the step leaves these ports alone; the sink input fed from
         // here also stays 0.
         g.Out("exin", 0).bid = 7;
         g.Connect("exin", 0, "sink", 0);
         g.Add("exout", kLineOutputModule, 0, 1, 0, 9);
         g.In("exout", 0).bid = 8;
         g.Add("link", kLinkOutputModule, 0, 1, 1);
         g.Out("link", 0).bid = 6;
         g.Connect("link", 0, "sink", 1);
     },
     {{"exin", 0, false, 7}, {"exout", 0, true, 8}, {"link", 0, false, 6}, {"sink", 0, true, 0}}},
    // Ids are compared whole: input id 256 is not input 0 of an 8-bit view.
    {"PortIdsOf256AndMoreAreComparedWhole",
     [](Graph& g) {
         g.Add("a", 8, 0, 0, 1);
         g.Add("b", 8, 0, 0, 1);
         g.Add("out", kAnalogOutputModule, 0, 2, 0, 0);
         // The id, not the position, enters the channel: 32 + 0 + 256 = 288. Cut to eight bits the
         // id would be 0, and the connection from b would land on the first input.
         g.In("out", 1).id = 256;
         g.Connect("a", 0, "out", 0);
         g.Connect("b", 0, "out", 256);
     },
     {{"out", 0, true, 32}, {"out", 1, true, 288}, {"a", 0, false, 32}, {"b", 0, false, 288}}},
    {"ModulesBeyondTheSecondDspAreLeftAlone",
     [](Graph& g) { g.Add("netout", kNetworkOutputModule, 2, 1, 0, 0); },
     {{"netout", 0, true, 0}}},
};

using CorvelChannelTest = VariantCaseTest<ITopo_Corvel, ChannelCase>;

TEST_P(CorvelChannelTest, WritesChannelNumbersIntoBids) {
    Fresh(0);
    const ChannelCase& c = GetParam();
    Graph g;
    c.build(g);
    JsonReflectList<jRoutes> routes;
    EXPECT_EQ(topo->BuildFpgaRoutes(g.modules, g.mlist, routes), 0);
    // Just the two register entries: in this mode the channels live in the ports and no route is
    // listed.
    EXPECT_EQ(routes.getVec().size(), 2u);
    for (const auto& expected : c.bids) {
        const int bid = expected.input ? g.In(expected.module, expected.position).bid
                                       : g.Out(expected.module, expected.position).bid;
        EXPECT_EQ(bid, expected.bid) << expected.module << (expected.input ? " input " : " output ")
                                     << expected.position;
    }
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
}

INSTANTIATE_TEST_SUITE_P(Corvel, CorvelChannelTest, ::testing::ValuesIn(kChannelCases), CaseName());

TEST_F(CorvelTest, WithoutPhysicalModulesOnlyTheTwoRegistersAreStored) {
    Fresh(0);
    Graph g;
    g.Add("gain", 8, 0, 1, 1);
    EXPECT_EQ(Route(g), Registers(0, 0));
}

// A connection to an input position the target does not have reaches no
// port, whatever its low eight bits say; it is reported once.
TEST_F(CorvelTest, ConnectionBeyondTheTargetInputsIsSkipped) {
    Fresh(0);
    Graph g;
    g.Add("in", kAnalogInputModule, 0, 0, 1, 0);
    g.Add("sink", 8, 0, 2, 0);
    g.Connect("in", 0, "sink", 256);
    g.Connect("in", 0, "ghost", 0);
    Route(g);
    EXPECT_EQ(g.In("sink", 0).bid, 0);
    // The missing module ghost adds no second line once the card has been reported.
    EXPECT_EQ(Warnings(), Strings{"module in: connection to sink input 256 does not exist, skipped by BuildFpgaRoutes.\n"});
}

// With DSPs the step is the base routing, entries and messages alike.
TEST_F(CorvelTest, WithDspsTheBaseRoutingRuns) {
    auto build = [](Graph& g) {
        g.Add("in", kAnalogInputModule, 0, 0, 2, 1);
        g.Add("sink", 8, 0, 2, 0);
        g.Connect("in", 0, "sink", 0);
        g.Connect("in", 1, "sink", 1);
        g.Add("out", kAnalogOutputModule, 1, 1, 0, 0).list_port_rx.getVec()[0]->bid = 5;
    };
    Fresh(2);
    Graph g;
    build(g);
    const RouteList corvel = Route(g);
    // This has to be a copy, because the same recorder is cleared and filled again by the base
    // class.
    const auto corvelMessages = recorder.messages;

    recorder.messages.clear();
    ITopo base;
    base.SetCallback(testsupport::MessageRecorder::Callback);
    base.SetDspMode(2, 1, 0);
    // A second graph built the same way, so that nothing the first run wrote into its ports can
    // reach this one.
    Graph h;
    build(h);
    JsonReflectList<jRoutes> routes;
    base.BuildFpgaRoutes(h.modules, h.mlist, routes);

    EXPECT_EQ(corvel, RoutesOf(routes));
    // The comparison with the base class alone would miss a change that alters both alike. Sources
    // 36 and 37 are 32 + 4 * 1 + position.
    EXPECT_EQ(corvel, (RouteList{{96, 36}, {97, 37}, {32, 192}, {0x5A05, 0}, {0x5A06, 12}}));
    EXPECT_EQ(corvelMessages, recorder.messages);
    EXPECT_EQ(g.Out("in", 0).bid, 0);  // no channel written into the ports
}

}  // namespace
