#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ostream>

#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using Strings = std::vector<std::string>;

namespace {

std::string Printed(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

class CalcModuleCpuTest : public basesteps::StepTest {
protected:
    float Cost(int type, int rx, int tx, int tag, float cpu, bool multi) {
        jModule module;
        module.id = "m";
        module.type = type;
        module.rx_num = rx;
        module.tx_num = tx;
        module.tag_id = tag;
        return topo->CalcModuleCpu(module, cpu, multi);
    }
};

struct CostCase {
    const char* name;
    int type, rx, tx, tag;
    float cpu;
    bool multi;
    float expected;
};

TEST_F(CalcModuleCpuTest, CostsByTypeAndChannelCount) {
    const CostCase cases[] = {
        {"36 at 4096 counts in full", 36, 64, 64, 0, 0.5f, false, 2048.0f},
        {"36 at 4160 counts half", 36, 64, 65, 0, 1.0f, false, 2080.0f},
        {"36 at 9216 counts half", 36, 96, 96, 0, 1.0f, false, 4608.0f},
        {"36 above 9216 counts 0.3", 36, 97, 96, 0, 1.0f, false, 9312.0f * 0.3f},
        {"36 at 16384 counts 0.3", 36, 128, 128, 0, 1.0f, false, 16384.0f * 0.3f},
        {"96 by tag", 96, 1, 1, 3, 2.0f, false, 6.0f},
        {"97 by tag", 97, 1, 1, 4, 0.25f, false, 1.0f},
        {"99 by tag", 99, 1, 1, 5, 1.5f, false, 7.5f},
        {"100 below tag 100", 100, 1, 2, 50, 10.0f, false, 2.0f * 6.0f * 0.84f},
        {"100 ignores multi", 100, 8, 2, 250, 10.0f, true, 2.0f * 14.0f * 0.84f},
        {"200 by rx times tx", 200, 3, 4, 0, 0.5f, false, 6.0f},
        {"other types cost the base", 8, 3, 4, 9, 1.25f, false, 1.25f},
        {"multi takes the larger of rx and tx", 8, 3, 5, 0, 2.0f, true, 10.0f},
        {"multi with rx larger", 8, 6, 2, 0, 2.0f, true, 12.0f},
        {"multi on top of the type cost", 200, 2, 3, 0, 1.0f, true, 18.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cost(c.type, c.rx, c.tx, c.tag, c.cpu, c.multi), c.expected) << c.name;
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(CalcModuleCpuTest, AecCostIsSinglePrecisionThroughout) {
    // 2 x (10 + 4) x 0.84 in floats; a double anywhere would print 23.520000.
    EXPECT_EQ(Printed(Cost(100, 0, 2, 250, 10.0f, false)), "23.519999");
}

TEST_F(CalcModuleCpuTest, ChannelProductsBeyondTheTableCostNothingAndAreReported) {
    EXPECT_EQ(Cost(36, 128, 129, 0, 1.0f, false), 0.0f);
    // The 64-bit product of the document's counts cannot overflow.
    EXPECT_EQ(Cost(36, INT_MAX, INT_MAX, 0, 1.0f, false), 0.0f);
    EXPECT_EQ(Cost(36, INT_MIN, -1, 0, 1.0f, false), 0.0f);
    auto lines = Messages(2, 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DSP module m is upperlimit 16512.000000.\n") << "the uncapped cost of 128 x 129 channels";
    // Type 200 and huge tags stay defined too.
    EXPECT_GT(Cost(200, INT_MAX, INT_MAX, 0, 1.0f, false), 4.0e18f);
    EXPECT_GT(Cost(100, 0, 1, INT_MAX, 0.0f, false), 7.0e7f);
    EXPECT_LT(Cost(100, 0, 1, INT_MIN, 0.0f, false), -7.0e7f);
}

class AllocResourceTest : public basesteps::StepTest {
protected:
    // One module per cost, each of its own type whose catalogue entry costs
    // exactly that, all starting on DSP 7 to show which ones are placed.
    void Costs(Graph& g, const std::vector<float>& costs) {
        const size_t first = g.mlist.size();
        for (size_t i = 0; i < costs.size(); ++i) {
            const int type = 1000 + static_cast<int>(first + i);
            catalogue.Add(type, costs[i]);
            g.Add("m" + std::to_string(first + i), type, 7);
        }
    }
    std::vector<int> Dsps(Graph& g) {
        std::vector<int> dsps;
        for (const auto& id : g.mlist) dsps.push_back(g[id].dsp_index);
        return dsps;
    }
    Strings ResourceLines() const {
        Strings lines;
        for (const auto& text : Messages(2, 0))
            if (text.rfind("DSP ", 0) == 0 && text.find(" resource ") != std::string::npos) lines.push_back(text);
        return lines;
    }
};

TEST_F(AllocResourceTest, ModulesMissingFromTheCatalogueKeepTheirDspAndCostNothing) {
    Graph g;
    Costs(g, {50});
    g.Add("unknown", 4242, 5);
    Costs(g, {});
    catalogue.Add(1001, 40);
    g.Add("next", 1001, 7);
    topo->AllocResource(g.modules, g.mlist);
    EXPECT_EQ(Dsps(g), (std::vector<int>{0, 5, 1}));
}

TEST_F(AllocResourceTest, OutputClassGoesToTheLastDspOnlyWithALinkMode) {
    catalogue.Add(16, 60).Add(8, 30);
    for (int link : {256, 0}) {
        topo->SetChannelBase(96, link);
        Graph g;
        g.Add("a", 8);
        g.Add("b", 8);
        g.Add("out", kAnalogOutputModule);  // 60 + 60 would advance the fill
        g.Add("c", 8);
        topo->AllocResource(g.modules, g.mlist);
        // With a link mode the output module goes to the last DSP and the
        // fill takes its advance back, yet c (60 + 30 > 82) moves on by
        // itself; without one the output module moves the fill on.
        EXPECT_EQ(Dsps(g), (std::vector<int>{0, 0, 1, 1})) << link;
        EXPECT_EQ(ResourceLines(), (Strings{"DSP 0 resource 60.000000.\n", "DSP 1 resource 90.000000.\n"})) << link;
        recorder.messages.clear();
    }
}

TEST_F(AllocResourceTest, OutputClassWithALinkModeDoesNotMoveTheFill) {
    catalogue.Add(18, 60).Add(8, 20);
    topo->SetChannelBase(96, 256);
    Graph g;
    g.Add("a", 8);
    g.Add("b", 8);
    g.Add("rec", kRecorderModule);
    g.Add("c", 8);
    topo->AllocResource(g.modules, g.mlist);
    EXPECT_EQ(Dsps(g), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(ResourceLines(), (Strings{"DSP 0 resource 60.000000.\n", "DSP 1 resource 60.000000.\n"}));
}

TEST_F(AllocResourceTest, The65thType99ModuleOfADspMovesTheFillOn) {
    catalogue.Add(99, 1.0f);
    Graph g;
    for (int i = 0; i < 66; ++i) g.Add("n" + std::to_string(100 + i), 99, 0, 0, 0, 0);  // cost 0 each
    topo->AllocResource(g.modules, g.mlist);
    const auto dsps = Dsps(g);
    EXPECT_EQ(std::count(dsps.begin(), dsps.end(), 0), 64);
    EXPECT_EQ(dsps[64], 1);
    EXPECT_EQ(dsps[65], 1);
    EXPECT_TRUE(recorder.Contains("DSP 0 NHS is upperlimit 0.000000.\n"));
}

TEST_F(AllocResourceTest, StandaloneAecModulesGoToTheReservedLastDsp) {
    topo->SetDspMode(2, 1, 1);
    catalogue.Add(100, 10.0f).Add(8, 50);
    Graph g;
    g.Add("a", 8);
    g.Add("aec", kAecModule, 0, 0, 1, 0).standalone = 1;
    g.Add("b", 8);
    g.Add("free aec", kAecModule, 0, 0, 1, 0);
    topo->AllocResource(g.modules, g.mlist);
    // Only DSP 0 is usable for the fill; b overflows it and stays there.
    EXPECT_EQ(Dsps(g), (std::vector<int>{0, 1, 0, 0}));
    const float aec = 1.0f * (10.0f - 4.0f) * 0.84f;
    EXPECT_EQ(ResourceLines(), (Strings{"DSP 0 resource " + Printed(100.0f + aec) + ".\n",
                                        "DSP 1 resource " + Printed(aec) + ".\n"}));
}

TEST_F(AllocResourceTest, StandaloneWithOneDspSharesDspZero) {
    topo->SetDspMode(1, 1, 1);
    catalogue.Add(100, 10.0f).Add(8, 50);
    Graph g;
    g.Add("a", 8, 3);
    g.Add("b", 8, 3);
    g.Add("aec", kAecModule, 3, 0, 1, 0).standalone = 1;
    topo->AllocResource(g.modules, g.mlist);
    EXPECT_EQ(Dsps(g), (std::vector<int>{0, 0, 0}));
}

TEST_F(AllocResourceTest, StandaloneModulesThatPushTheFillPastTheTablesAreHeld) {
    // Each standalone module costs (110 - 4) x 0.84 = 89.04, more than a DSP
    // holds, and moves the fill on without the clamp, past the four entries
    // the supported counts need: c reaches 6 before "after" is clamped to 1.
    topo->SetDspMode(3, 1, 1);
    catalogue.Add(100, 110.0f).Add(8, 1);
    Graph g;
    for (int i = 0; i < 6; ++i) g.Add("aec" + std::to_string(i), 100, 0, 0, 1, 0).standalone = 1;
    g.Add("after", 8);
    EXPECT_EQ(topo->AllocResource(g.modules, g.mlist), 1);
    EXPECT_EQ(Dsps(g), (std::vector<int>{2, 2, 2, 2, 2, 2, 1}));
    const float aec = 1.0f * (110.0f - 4.0f) * 0.84f;
    float six = 0.0f;
    for (int i = 0; i < 6; ++i) six += aec;
    EXPECT_EQ(ResourceLines(), (Strings{"DSP 0 resource 0.000000.\n", "DSP 1 resource 1.000000.\n",
                                        "DSP 2 resource " + Printed(six) + ".\n"}));
}

struct FillCase {
    const char* name;
    int dspNum;
    std::vector<float> costs;
    int last;  // the result: the DSP the fill ended on
    std::vector<int> dsps;
    Strings resourceLines;
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }

class AllocFillTest : public AllocResourceTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(AllocFillTest, FillsTheDspsOneAfterTheOther) {
    const FillCase& c = GetParam();
    topo->SetDspMode(c.dspNum, 1, 0);
    Graph g;
    Costs(g, c.costs);
    EXPECT_EQ(topo->AllocResource(g.modules, g.mlist), c.last);
    EXPECT_EQ(Dsps(g), c.dsps);
    EXPECT_EQ(ResourceLines(), c.resourceLines);
    if (c.dspNum == 0) {
        EXPECT_TRUE(recorder.messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fill, AllocFillTest,
    ::testing::Values(
        FillCase{"ThirtyThirtyThirty", 2, {30, 30, 30}, 1, {0, 0, 1},
                 {"DSP 0 resource 60.000000.\n", "DSP 1 resource 30.000000.\n"}},
        // A sum of exactly 82 does not advance; once moved on, the fill
        // never goes back for a small module.
        FillCase{"Exactly82StaysAndTheFillNeverGoesBack", 2, {41, 41, 1, 82, 1}, 1, {0, 0, 1, 1, 1},
                 {"DSP 0 resource 82.000000.\n", "DSP 1 resource 84.000000.\n"}},
        // DSP 0 keeps only the first module; DSP 1 takes the rest past 82.
        FillCase{"AllDspsFullEverythingLandsOnTheLast", 2, {80, 80, 80, 80, 5}, 1, {0, 1, 1, 1, 1},
                 {"DSP 0 resource 80.000000.\n", "DSP 1 resource 245.000000.\n"}},
        FillCase{"OneDspTakesEverything", 1, {50, 50}, 0, {0, 0}, {"DSP 0 resource 100.000000.\n"}},
        FillCase{"NoDspLeavesEverythingAndLogsNothing", 0, {30, 90}, 0, {7, 7}, {}},
        // More than three DSPs are served by tables grown to their number.
        FillCase{"SixDspsWithGrownTables", 6, {80, 80, 80, 80, 80, 80, 80}, 5, {0, 1, 2, 3, 4, 5, 5},
                 {"DSP 0 resource 80.000000.\n", "DSP 1 resource 80.000000.\n", "DSP 2 resource 80.000000.\n",
                  "DSP 3 resource 80.000000.\n", "DSP 4 resource 80.000000.\n",
                  "DSP 5 resource 160.000000.\n"}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

}  // namespace
