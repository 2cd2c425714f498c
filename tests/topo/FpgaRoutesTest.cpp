/*
 * Checks the (dest, source) records that BuildFpgaRoutes appends for a small module graph. Each
 * table case builds a graph, and the parameterised test compares the routes, the two register
 * records that close the list and the warnings exactly. Separate tests cover the log lines, a
 * graph without routed modules and the channel offsets by tag. Modules are handled in the order a
 * case adds them, so that order decides both the sequence of routes and which module has the last
 * word on a register bit.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using Strings = std::vector<std::string>;
using Route = std::pair<int, int>;  // (dest, source): FPGA output, FPGA input
using Routes = std::vector<Route>;

namespace {

// A connected output: the route rules only look at whether one exists.
void Feed(Graph& g, const std::string& id, int output) { g.Connect(id, output, "elsewhere", 0); }

// build is a plain function pointer, so a case's lambda cannot capture anything. routes holds just
// what the modules yield; the test itself appends the records for 0x5A05 and 0x5A06.
struct RouteCase {
    const char* name;
    void (*build)(Graph&);
    Routes routes;      // before the two register records
    int registerB;      // as the record holds it: sign-extended from 16 bits
    Strings warnings;
};

// gtest finds this through the namespace of RouteCase, so the two must stay together; without it a
// failing case would be printed as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class FpgaRoutesTest : public basesteps::StepTest {
protected:
    // Starts from an empty list, so the result holds only what this one call appended.
    JsonReflectList<jRoutes> Build(Graph& g) {
        JsonReflectList<jRoutes> list;
        EXPECT_EQ(topo->BuildFpgaRoutes(g.modules, g.mlist, list), 0);
        return list;
    }
    // Keeps the list order, so a comparison with a Routes value checks the sequence as well as the
    // content.
    static Routes RoutesOf(const JsonReflectList<jRoutes>& list) {
        Routes routes;
        for (const auto& route : list.getVec()) routes.emplace_back(route->dest, route->source);
        return routes;
    }
};

class FpgaRouteCaseTest : public FpgaRoutesTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FpgaRouteCaseTest, RoutesAndRegisterWords) {
    const RouteCase& c = GetParam();
    Graph g;
    c.build(g);
    Routes expected = c.routes;
    expected.emplace_back(0x5A05, 0);
    expected.emplace_back(0x5A06, c.registerB);

    EXPECT_EQ(RoutesOf(Build(g)), expected);
    // An empty warnings list also fails on an unexpected warning. The count and route lines that
    // the call logs as well must not turn up here.
    EXPECT_EQ(Warnings(), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FpgaRouteCaseTest,
    ::testing::Values(
        RouteCase{"Type1TagOneSetsBits2And3",
                  [](Graph& g) {
                      // Sources are 32 + 4 * tag + position, so tag 1 gives 36 and 37, while
                      // destinations count up from 96. The register gets bits 2 * tag and 2 * tag
                      // + 1, here 4 + 8 = 12.
                      g.Add("in", kAnalogInputModule, 0, 0, 2, 1);
                      Feed(g, "in", 0);
                      Feed(g, "in", 1);
                  },
                  {{96, 36}, {97, 37}}, 12, {}},
        RouteCase{"Type1RoutesTheFirstFourPositionsOnly",
                  [](Graph& g) {
                      // All six outputs are connected, yet positions 4 and 5 give no route: source
                      // 36 is already where tag 1 begins.
                      g.Add("in", kAnalogInputModule, 0, 0, 6, 0);
                      for (int k = 0; k < 6; ++k) Feed(g, "in", k);
                  },
                  {{96, 32}, {97, 33}, {98, 34}, {99, 35}}, 3, {}},
        RouteCase{"Type5OnDsp2CountsFrom192",
                  [](Graph& g) {
                      // DSP index 1 moves the destinations to 192. Tag 2 gives source 32 + 4 * 2 =
                      // 40 and register bits 4 and 5, 16 + 32 = 48.
                      g.Add("aec", kAecSourceModule, 1, 0, 1, 2);
                      Feed(g, "aec", 0);
                  },
                  {{192, 40}}, 48, {}},
        RouteCase{"Type2ByTagAndTxNum",
                  [](Graph& g) {
                      // The source is 288 + tag * outputs + position, so the first is 288 + 1 * 3
                      // = 291. The register word stays 0.
                      g.Add("in", kNetworkInputModule, 0, 0, 3, 1);
                      for (int k = 0; k < 3; ++k) Feed(g, "in", k);
                  },
                  {{96, 291}, {97, 292}, {98, 293}}, 0, {}},
        RouteCase{"Type4SetsOneBitForTwoPositions",
                  [](Graph& g) {
                      // The third output gives no route although it is connected, and only bit 2 *
                      // tag is set, 1 << 2 = 4.
                      g.Add("in", kLineInputModule, 0, 0, 3, 1);
                      for (int k = 0; k < 3; ++k) Feed(g, "in", k);
                  },
                  {{96, 36}, {97, 37}}, 4, {}},
        RouteCase{"Type16ClearsTheBitsOfItsTag",
                  [](Graph& g) {
                      // The input comes first and sets bits 0 and 1, so that there is something
                      // for the output with the same tag to clear.
                      g.Add("in", kAnalogInputModule, 0, 0, 1, 0);
                      Feed(g, "in", 0);
                      g.Add("out", kAnalogOutputModule, 1, 2, 0, 0);
                      g.In("out", 0).bid = 5;  // input 1 has no buffer: no route
                  },
                  {{96, 32}, {32, 192}}, 0, {}},
        RouteCase{"Type17ByTagAndRxNum",
                  [](Graph& g) {
                      // The destination is 288 + tag * inputs + position, 288 + 2 * 2 + 1 = 293.
                      // The source is 96 although input 1 is the one routed: sources are handed
                      // out per route, not per position.
                      g.Add("out", kNetworkOutputModule, 0, 2, 0, 2);
                      g.In("out", 1).bid = 1;
                  },
                  {{293, 96}}, 0, {}},
        RouteCase{"Type19ClearsTheHighBit",
                  [](Graph& g) {
                      // The analog input sets bits 0 and 1, and the line output clears bit 1
                      // alone, which leaves 1.
                      g.Add("in", kAnalogInputModule, 0, 0, 1, 0);
                      Feed(g, "in", 0);
                      g.Add("out", kLineOutputModule, 0, 1, 0, 0);
                      g.In("out", 0).bid = 2;
                  },
                  {{96, 32}, {34, 96}}, 1, {}},
        RouteCase{"Type20RoutesFromChannel0",
                  [](Graph& g) {
                      g.Add("out", kAecReferenceModule, 0, 2, 0, 1);
                      g.In("out", 1).bid = 3;
                  },
                  {{5, 96}}, 0, {}},
        RouteCase{"LaterModulesWinTheRegisterBits",
                  [](Graph& g) {
                      // The output clears its bits before the input sets them, so 3 remains; in
                      // the opposite order the result would be 0.
                      g.Add("out", kAnalogOutputModule, 0, 1, 0, 0);
                      g.In("out", 0).bid = 1;
                      g.Add("in", kAnalogInputModule, 0, 0, 1, 0);
                      Feed(g, "in", 0);
                  },
                  {{32, 96}, {96, 32}}, 3, {}},
        RouteCase{"PlayersRouteFromTheirChannelOffset",
                  [](Graph& g) {
                      // p0 gives no route, but its two outputs put the offset of tag 1 at 2.
                      // Output 1 of p1 therefore reads from 64 + 2 + 1 = 67.
                      g.Add("p0", kPlayerModule, 0, 0, 2, 0, false);
                      g.Add("p1", kPlayerModule, 0, 0, 4, 1);
                      g.Out("p1", 1).bid = 7;
                      Feed(g, "p1", 0);  // connected but without a buffer: no route
                  },
                  {{96, 67}}, 0, {}},
        RouteCase{"RecordersRouteToTheirChannelOffset",
                  [](Graph& g) {
                      // Recorder offsets are summed over outputs, although inputs are what is
                      // routed: r0 has three outputs and no input, so input 1 of r1 goes to 64 + 3
                      // + 1 = 68.
                      g.Add("r0", kRecorderModule, 0, 0, 3, 0, false);
                      g.Add("r1", kRecorderModule, 1, 2, 1, 1);
                      g.In("r1", 1).bid = 4;
                  },
                  {{68, 192}}, 0, {}},
        RouteCase{"DummyOutputsLinkTheTwoDsps",
                  [](Graph& g) {
                      g.Add("dummy_input0", kLinkInputModule, 0, 1, 1, 0, false);
                      g.Add("dummy_input1", kLinkInputModule, 1, 2, 1, 0, false);
                      g.Add("local", 8, 0, 1, 0, 0, false);
                      // Destinations count per receiving DSP and sources per sending DSP. Output 1
                      // uses up neither number, so output 2 gets 193 and 97.
                      g.Add("dummy_output0", kLinkOutputModule, 0, 3, 3);
                      g.Connect("dummy_output0", 0, "dummy_input1", 0);
                      g.Connect("dummy_output0", 1, "local", 0);  // same DSP: no route
                      g.Connect("dummy_output0", 2, "dummy_input1", 1);
                      g.Connect("dummy_output0", 2, "dummy_input0", 0);  // only the first counts
                      g.Add("dummy_output1", kLinkOutputModule, 1, 1, 1);
                      g.Connect("dummy_output1", 0, "dummy_input0", 0);
                  },
                  {{192, 96}, {193, 97}, {96, 192}}, 0, {}},
        RouteCase{"ModulesOnChainDspsGiveNoRoutes",
                  [](Graph& g) {
                      g.Add("in", kAnalogInputModule, 2, 0, 1, 0);
                      Feed(g, "in", 0);
                      g.Add("out", kAnalogOutputModule, 3, 1, 0, 0);
                      g.In("out", 0).bid = 1;
                  },
                  {}, 0, {}},
        RouteCase{"Tag7ReachesTheTopBits",
                  [](Graph& g) {
                      // Tag 7 sets bits 14 and 15, 0xC000 = 49152, which a signed 16-bit value
                      // holds as 49152 - 65536 = -16384.
                      g.Add("in", kAnalogInputModule, 0, 0, 1, 7);
                      Feed(g, "in", 0);
                  },
                  {{96, 60}}, -16384, {}},
        RouteCase{"RouteValuesAreCutTo16Bits",
                  [](Graph& g) {
                      // 288 + 20000 * 2 = 40288 does not fit and is stored as 40288 - 65536 =
                      // -25248. The route is still written.
                      g.Add("in", kNetworkInputModule, 0, 0, 2, 20000);
                      Feed(g, "in", 0);
                  },
                  {{96, -25248}}, 0,
                  {"FPGA route output 96 from input 40288 does not fit 16 bits, written as output 96 from input "
                   "-25248.\n"}},
        RouteCase{"RouteDestinationsAreCutTo16BitsWithAWarning",
                  [](Graph& g) {
                      g.Add("out", kNetworkOutputModule, 0, 2, 0, 20000);
                      g.In("out", 1).bid = 1;
                  },
                  {{-25247, 96}}, 0,
                  {"FPGA route output 40289 from input 96 does not fit 16 bits, written as output -25247 from input "
                   "96.\n"}},
        RouteCase{"TagsWithoutARegisterBitChangeNoBit",
                  [](Graph& g) {
                      // Two bits per tag fill the 16 bits with tags 0 to 7, so only tag 0 leaves
                      // its bits, 3. The other routes are written all the same, from 32 + 4 * 8 =
                      // 64 and to 32 - 4 = 28. For tag 1 << 30 the product 4 * tag is 2^32, which
                      // wraps to 0 in 32 bits and leaves 32.
                      g.Add("in", kAnalogInputModule, 0, 0, 1, 0);
                      Feed(g, "in", 0);
                      g.Add("in8", kAnalogInputModule, 0, 0, 1, 8);
                      Feed(g, "in8", 0);
                      g.Add("out", kAnalogOutputModule, 0, 1, 0, -1);
                      g.In("out", 0).bid = 1;
                      g.Add("big", kLineInputModule, 0, 0, 1, 1 << 30);
                      Feed(g, "big", 0);
                  },
                  {{96, 32}, {97, 64}, {28, 96}, {98, 32}},
                  3,
                  {"module in8: tag 8 has no register bit, skipped by BuildFpgaRoutes.\n",
                   "module out: tag -1 has no register bit, skipped by BuildFpgaRoutes.\n",
                   "module big: tag 1073741824 has no register bit, skipped by BuildFpgaRoutes.\n"}},
        RouteCase{"PlayerTagsWithoutAnOffsetReadZero",
                  [](Graph& g) {
                      // Tag 5 reads offset 0 without a warning, while tag 40 gives one; both
                      // routes then read from 64.
                      g.Add("p0", kPlayerModule, 0, 0, 2, 0, false);
                      g.Add("p5", kPlayerModule, 0, 0, 1, 5);  // beyond the gap after tag 0
                      g.Out("p5", 0).bid = 1;
                      g.Add("p40", kPlayerModule, 0, 0, 1, 40);  // beyond the table
                      g.Out("p40", 0).bid = 2;
                  },
                  {{96, 64}, {97, 64}},
                  0,
                  {"module p40: tag 40 has no channel offset, skipped by BuildFpgaRoutes.\n"}},
        RouteCase{"NegativeDspNumbersAreSkipped",
                  [](Graph& g) {
                      g.Add("in", kAnalogInputModule, -1, 0, 1, 0);
                      Feed(g, "in", 0);
                  },
                  {}, 0, {"module in: DSP number -1, skipped by BuildFpgaRoutes.\n"}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(FpgaRoutesTest, CountLinesAndRouteLinesFollowTheRoutes) {
    Graph g;
    g.Add("in", kAnalogInputModule, 0, 0, 2, 1);
    Feed(g, "in", 0);
    Feed(g, "in", 1);
    g.Add("out", kAnalogOutputModule, 1, 1, 0, 0);
    g.In("out", 0).bid = 5;
    JsonReflectList<jRoutes> list;
    auto old = std::make_shared<jRoutes>();
    old->dest = 1;
    old->source = 2;
    // An entry already in the list must stay in front: the call appends, and logs only what it
    // adds.
    list.getVec().push_back(old);

    topo->BuildFpgaRoutes(g.modules, g.mlist, list);

    EXPECT_EQ(RoutesOf(list), (Routes{{1, 2}, {96, 36}, {97, 37}, {32, 192}, {0x5A05, 0}, {0x5A06, 12}}));
    // The counts of both DSPs come before the route lines. 23045 and 23046 are 0x5A05 and 0x5A06
    // in decimal.
    EXPECT_EQ(recorder.Texts(), (Strings{"dsp1 input num=2, output num=0.\n", "dsp2 input num=0, output num=1.\n",
                                         "FPGA route output 96 from input 36.\n",
                                         "FPGA route output 97 from input 37.\n",
                                         "FPGA route output 32 from input 192.\n",
                                         "FPGA route output 23045 from input 0.\n",
                                         "FPGA route output 23046 from input 12.\n"}));
}

TEST_F(FpgaRoutesTest, WithoutRoutedModulesOnlyTheRegistersAreWritten) {
    Graph g;
    // A connected output is not enough for a route: type 8 gives none, and the register records
    // are written and logged regardless.
    g.Add("plain", 8, 0, 0, 1);
    Feed(g, "plain", 0);
    EXPECT_EQ(RoutesOf(Build(g)), (Routes{{0x5A05, 0}, {0x5A06, 0}}));
    EXPECT_EQ(recorder.Texts(), (Strings{"dsp1 input num=0, output num=0.\n", "dsp2 input num=0, output num=0.\n",
                                         "FPGA route output 23045 from input 0.\n",
                                         "FPGA route output 23046 from input 0.\n"}));
}

TEST_F(FpgaRoutesTest, ChannelOffsetsCoverTheTagsUpToTheFirstGap) {
    Graph g;
    g.Add("b", kPlayerModule, 0, 0, 4, 1);
    g.Add("a", kPlayerModule, 0, 0, 2, 0);
    g.Add("a2", kPlayerModule, 0, 0, 9, 0);  // a later id with a tag already taken is not counted
    g.Add("c", kPlayerModule, 0, 0, 3, 3);   // after the gap at tag 2
    g.Add("r", kRecorderModule, 0, 5, 0, 0);
    ChannelOffsets offsets;
    // Filled with a value no offset here takes, so a slot that the sum leaves unwritten shows up.
    offsets.fill(99);

    // Tag 0 has the 2 outputs of a and tag 1 the 4 of b, so tag 1 starts at 2 and the total is 6,
    // although b was added first. The missing tag 2 ends the sum before c.
    EXPECT_EQ(topo->SumChannelOffsets(g.modules, 3, offsets), 6);

    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 2);
    EXPECT_EQ(offsets[2], 0);
    EXPECT_EQ(offsets[3], 0);
}

}  // namespace
