/*
 * Checks the two things ClassifyInterfaces writes: an interface class for the modules in the list,
 * and the interface types of ports on links between DSPs. The link tests join a dummy output to a
 * dummy input, run the step with a given link mode and compare all four ports, so that a write to
 * the wrong side shows up. The types depend on the ordered pair of DSP numbers, and
 * GetDspLinkTypes is also tested directly at and beyond the limits of its table.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using Strings = std::vector<std::string>;

namespace {

// Supplies the two-module link graph that the parameterized link cases build on.
class ClassifyInterfacesTest : public basesteps::StepTest {
protected:
    // dummy_output<from> on DSP `from` linked to dummy_input<to> on DSP `to`,
    // one port pair each, every int_type starting at 9 to show what is set.
    Graph Link(int from, int to) {
        Graph g;
        const std::string out = "dummy_output" + std::to_string(from);
        const std::string in = "dummy_input" + std::to_string(to);
        g.Add(out, kLinkOutputModule, from, 1, 1);
        g.Add(in, kLinkInputModule, to, 1, 1);
        g.Connect(out, 0, in, 0);
        // The expected types lie between 0 and 2, so a 9 left after the call proves that the step
        // did not write the port.
        g.In(out, 0).int_type = 9;
        g.Out(out, 0).int_type = 9;
        g.In(in, 0).int_type = 9;
        g.Out(in, 0).int_type = 9;
        return g;
    }
};

TEST_F(ClassifyInterfacesTest, InterfaceClassFollowsTheType) {
    Graph g;
    const int inputs[] = {1, 5, 6, 7};
    // Types next to the listed ones, such as 15 and 23, are among the others, to pin down where
    // each class ends.
    const int outputs[] = {16, 20, 21, 22};
    const int others[] = {0, 8, 15, 23, 36, 100};
    // Starts from 7, which is none of the classes, so that a class of 0 has to be written as well.
    for (int type : inputs) g.Add("in" + std::to_string(type), type).interface_type = 7;
    for (int type : outputs) g.Add("out" + std::to_string(type), type).interface_type = 7;
    for (int type : others) g.Add("other" + std::to_string(type), type).interface_type = 7;
    // Only in the map and not in the mlist: the step goes by the list, so this module keeps its 7
    // although its type is an input.
    g.Add("unlisted", kAnalogInputModule, 0, 0, 0, 0, false).interface_type = 7;

    EXPECT_EQ(topo->ClassifyInterfaces(g.mlist, g.modules), 0);

    for (int type : inputs) EXPECT_EQ(g["in" + std::to_string(type)].interface_type, 1) << type;
    for (int type : outputs) EXPECT_EQ(g["out" + std::to_string(type)].interface_type, 2) << type;
    for (int type : others) EXPECT_EQ(g["other" + std::to_string(type)].interface_type, 0) << type;
    EXPECT_EQ(g["unlisted"].interface_type, 7);
}

// One link with the types expected on the two ports that the step may set; 9 stands for a port
// left as it was.
struct LinkCase {
    const char* name;
    int linkMode;
    int from, to;
    int outputDummyInput;  // int_type of the dummy_output's input afterwards
    int inputDummyOutput;  // int_type of the dummy_input's output afterwards
    Strings warnings;
};

// Lets GoogleTest name the case in failure output instead of dumping the bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkTypesTest : public ClassifyInterfacesTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTypesTest, LinksBetweenDspsGetTheTypesOfTheirHardwareLink) {
    const LinkCase& c = GetParam();
    // Needed for the cases with DSP 2, which a mode with fewer DSPs would not cover.
    topo->SetDspMode(3, 1, 0);
    // The second argument is the link mode that varies between cases; with 0 the ports stay
    // untouched.
    topo->SetChannelBase(96, c.linkMode);
    Graph g = Link(c.from, c.to);
    const std::string out = "dummy_output" + std::to_string(c.from);
    const std::string in = "dummy_input" + std::to_string(c.to);

    topo->ClassifyInterfaces(g.mlist, g.modules);

    EXPECT_EQ(g.In(out, 0).int_type, c.outputDummyInput);
    EXPECT_EQ(g.Out(in, 0).int_type, c.inputDummyOutput);
    // The other two ports of the link are never set.
    EXPECT_EQ(g.Out(out, 0).int_type, 9);
    EXPECT_EQ(g.In(in, 0).int_type, 9);
    EXPECT_EQ(Warnings(), c.warnings);
}

// Direction counts: 0 to 1 gives types 1 and 2, while 1 to 0 gives 0 and 0. Those zeros are
// written, unlike the 9s of skipped links. DSP 4 is skipped silently, whereas 12 and -1 draw a
// warning naming the module at fault.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkTypesTest,
    ::testing::Values(LinkCase{"Dsp0ToDsp1", 256, 0, 1, 1, 2, {}}, LinkCase{"Dsp0ToDsp2", 256, 0, 2, 2, 1, {}},
                      LinkCase{"Dsp1ToDsp2", 256, 1, 2, 1, 2, {}}, LinkCase{"Dsp1ToDsp0", 256, 1, 0, 0, 0, {}},
                      LinkCase{"Dsp2ToDsp1", 256, 2, 1, 0, 0, {}},
                      LinkCase{"LinkMode0ChangesNoPort", 0, 0, 1, 9, 9, {}},
                      // The chain DSP of an AEC source with tag 1 on three DSPs.
                      LinkCase{"TargetOnAChainDspIsSkipped", 256, 0, 4, 9, 9, {}},
                      // Out of the table: the connection is skipped, its ports keep their types.
                      LinkCase{"SourceBeyondTheTableHasNoLink",
                               256,
                               12,
                               1,
                               9,
                               9,
                               {"module dummy_output12: DSP number 12 has no link, skipped by ClassifyInterfaces.\n"}},
                      LinkCase{"NegativeTargetHasNoLink",
                               256,
                               0,
                               -1,
                               9,
                               9,
                               {"module dummy_input-1: DSP number -1 has no link, skipped by ClassifyInterfaces.\n"}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(ClassifyInterfacesTest, PositionsOutsideThePortListsAreLeftAlone) {
    topo->SetChannelBase(96, 256);
    Graph g;
    g.Add("dummy_output0", kLinkOutputModule, 0, 1, 2);
    g.Add("dummy_input1", kLinkInputModule, 1, 1, 1);
    g.Connect("dummy_output0", 1, "dummy_input1", 5);  // output id 1 has no input 1; input 5 is no output
    // The two ends are handled apart: input 0 of the dummy output exists and gets its type,
    // although -3 names no port on the other module.
    g.Connect("dummy_output0", 0, "dummy_input1", -3);

    topo->ClassifyInterfaces(g.mlist, g.modules);

    EXPECT_EQ(g.In("dummy_output0", 0).int_type, 1);
    // DSP 0 to DSP 1 would give this port type 2, so 0 shows that neither 5 nor -3 ended up on it.
    EXPECT_EQ(g.Out("dummy_input1", 0).int_type, 0);
    EXPECT_TRUE(Warnings().empty());
}

TEST(DspLinkTypes, OutsideTheTableEveryPairIsUnlinked) {
    // Declared before the topo object and therefore destroyed after it, so the folder outlives its
    // user.
    testsupport::ScopedWorkDir dir;
    ITopo topo;
    EXPECT_EQ(topo.GetDspLinkTypes(0, 1), (LinkTypes{1, 2}));
    EXPECT_EQ(topo.GetDspLinkTypes(11, 11), (LinkTypes{0, 0}));
    EXPECT_EQ(topo.GetDspLinkTypes(12, 1), (LinkTypes{0, 0}));
    // The value that -1 becomes as an unsigned 32-bit number, so a negative DSP number lands
    // beyond the table too.
    EXPECT_EQ(topo.GetDspLinkTypes(0, 0xFFFFFFFFu), (LinkTypes{0, 0}));
}

}  // namespace
