/*
 * Checks how AssignBuffers numbers a graph: buffer ids (bid) on connected ports, physical ids
 * (phy_id) on the outer ports of interface and link modules, and running numbers (nid) and level
 * counts on the modules. Each test wires a small Graph, runs the step over g.mlist and g.modules,
 * then reads the ports, the counts or the recorded messages. The counts in bufferNum go in as
 * starting values and come back advanced, so they carry over between calls until they are reset.
 * The order of g.mlist decides which module takes which number.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "topo/BaseStepsFixture.h"

using basesteps::Graph;
using Strings = std::vector<std::string>;

namespace {

class AssignBuffersTest : public basesteps::StepTest {
protected:
    int Assign(Graph& g) { return topo->AssignBuffers(g.mlist, g.modules, bufferNum); }
    std::vector<int>& Counts() { return bufferNum.getVec(); }
    void SetUp() override {
        // The base SetUp creates topo, which Assign needs.
        StepTest::SetUp();
        // Twelve zeroed counts, indexed 0 to 11 by DSP number, so 12 is the first number past the
        // end.
        Counts().assign(12, 0);
    }
    // Level 2, code 0 carries the dispatch lines and the buffer text alike; the prefix test at
    // position 0 picks out the former.
    Strings Dispatched() const {
        Strings lines;
        for (const auto& text : Messages(2, 0))
            if (text.rfind("module ", 0) == 0) lines.push_back(text);
        return lines;
    }
    // The buffer text comes after the dispatch lines, so it is the last message of its kind. Call
    // this after Assign, since back() needs at least one message.
    std::string BufferText() const { return Messages(2, 0).back(); }

    JsonReflectList<int> bufferNum;
};

// In list order A's output 0 takes 1, its output 2 takes 2 and B's output takes 3. The number is
// passed on to the inputs an output feeds, so B's input 0 and C's input 1 share buffer 1. The
// unconnected output uses up no number, which is why the count ends at 3.
TEST_F(AssignBuffersTest, EachConnectedOutputTakesTheNextNumberOfItsDsp) {
    Graph g;
    g.Add("A", 8, 0, 0, 3);
    g.Add("B", 8, 0, 2, 1);
    g.Add("C", 8, 0, 2, 0);
    g.Connect("A", 0, "B", 0);
    g.Connect("A", 0, "C", 1);
    g.Connect("A", 2, "B", 1);  // output 1 stays unconnected
    g.Connect("B", 0, "C", 0);
    g.Connect("B", 0, "C", 7);   // no input 7: skipped
    g.Connect("B", 0, "gone", 0);

    EXPECT_EQ(Assign(g), 0);

    EXPECT_EQ(g.Out("A", 0).bid, 1);
    EXPECT_EQ(g.Out("A", 1).bid, 0);
    EXPECT_EQ(g.Out("A", 2).bid, 2);
    EXPECT_EQ(g.Out("B", 0).bid, 3);
    EXPECT_EQ(g.In("B", 0).bid, 1);
    EXPECT_EQ(g.In("C", 1).bid, 1);
    EXPECT_EQ(g.In("B", 1).bid, 2);
    EXPECT_EQ(g.In("C", 0).bid, 3);
    EXPECT_EQ(Counts()[0], 3);
    EXPECT_EQ(g.Out("A", 1).phy_id, 0);
}

// A module that stands in the order more than once (below several AEC
// sources) takes new numbers at each place; its ports keep those of its last
// place, and an input that two outputs feed keeps the number of the feeder
// placed last.
TEST_F(AssignBuffersTest, RepeatedModulesKeepTheNumbersOfTheirLastPlace) {
    // Expected bid of A's output, B's output and C's input, then the final count of DSP 0. In the
    // first order A takes 1, B 2, A 3 and B 4, and C's input ends at 4 because B wrote to it last.
    // In the third order B is not listed and stays at 0.
    struct Case {
        Strings order;
        int aOut, bOut, cIn, count;
    };
    const Case cases[] = {
        {{"A", "B", "A", "C", "B"}, 3, 4, 4, 4},
        {{"B", "A", "B", "A"}, 4, 3, 4, 4},
        {{"A", "A", "A"}, 3, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.order));
        // bufferNum outlives the loop pass; without the reset the second case would start at 5.
        Counts().assign(12, 0);
        Graph g;
        g.Add("A", 8, 0, 0, 1, 0, false);
        g.Add("B", 8, 0, 0, 1, 0, false);
        g.Add("C", 8, 0, 1, 0, 0, false);
        g.Connect("A", 0, "C", 0);
        g.Connect("B", 0, "C", 0);
        g.mlist.assign(c.order.begin(), c.order.end());

        Assign(g);

        EXPECT_EQ(g.Out("A", 0).bid, c.aOut);
        EXPECT_EQ(g.Out("B", 0).bid, c.bOut);
        EXPECT_EQ(g.In("C", 0).bid, c.cIn);
        EXPECT_EQ(Counts()[0], c.count);
    }
}

// A count holds the last number handed out, so DSP 0 goes on with 5 and 6. The sender's DSP picks
// the counter: B runs on DSP 1 and takes 11 although it feeds C on DSP 0.
TEST_F(AssignBuffersTest, NumbersContinueFromTheCountsOfEachDsp) {
    Counts()[0] = 4;
    Counts()[1] = 10;
    Graph g;
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 1, 1, 1);
    g.Add("C", 8, 0, 1, 1);
    g.Add("D", 8, 1, 1, 0);
    g.Connect("A", 0, "B", 0);
    g.Connect("B", 0, "C", 0);
    g.Connect("C", 0, "D", 0);

    Assign(g);

    EXPECT_EQ(g.Out("A", 0).bid, 5);
    EXPECT_EQ(g.Out("B", 0).bid, 11);
    EXPECT_EQ(g.Out("C", 0).bid, 6);
    EXPECT_EQ(Counts()[0], 6);
    EXPECT_EQ(Counts()[1], 11);
    EXPECT_EQ(BufferText(), "DSP 0 buffer number is 6.\nDSP 1 buffer number is 11.\n");
}

TEST_F(AssignBuffersTest, PhysicalPortsCountPerDspAndInterfaceType) {
    Graph g;
    g.Add("in1", kAnalogInputModule, 0, 0, 1);
    g.Add("in2", kAnalogInputModule, 0, 0, 2);
    g.Add("in3", kAnalogInputModule, 1, 0, 1);
    g.Add("out", kAnalogOutputModule, 0, 3, 0);
    g.Add("outB", kAnalogOutputModule, 1, 1, 0);
    g.Connect("in1", 0, "out", 0);
    g.Connect("in2", 0, "out", 1);
    g.Connect("in2", 1, "out", 2);
    g.Connect("in3", 0, "outB", 0);
    // Without these two lines both ports would be the third of their row and get 3; a different
    // int_type makes each the first of another row.
    g.Out("in2", 1).int_type = 1;
    g.In("out", 2).int_type = 2;

    Assign(g);

    EXPECT_EQ(g.Out("in1", 0).phy_id, 1);
    EXPECT_EQ(g.Out("in2", 0).phy_id, 2);
    EXPECT_EQ(g.Out("in2", 1).phy_id, 1);  // its own counter row
    EXPECT_EQ(g.Out("in3", 0).phy_id, 1);  // DSP 1 counts from 1 again
    EXPECT_EQ(g.In("out", 0).phy_id, 1);
    EXPECT_EQ(g.In("out", 1).phy_id, 2);
    EXPECT_EQ(g.In("out", 2).phy_id, 1);
    EXPECT_EQ(g.In("outB", 0).phy_id, 1);
}

// A link output module gets no buffer for its output even when that is connected, so the input of
// dummy_input1 receives none. Numbering starts again behind the link, where the output of
// dummy_input1 takes buffer 1 of DSP 1.
TEST_F(AssignBuffersTest, DummyOutputsTakeNoBufferSoDummyInputsGetNone) {
    Graph g;
    g.Add("src", 8, 0, 0, 1);
    g.Add("dummy_output0", kLinkOutputModule, 0, 1, 1);
    g.Add("dummy_input1", kLinkInputModule, 1, 1, 1);
    g.Add("sink", kAnalogOutputModule, 1, 1, 0);
    g.Connect("src", 0, "dummy_output0", 0);
    g.Connect("dummy_output0", 0, "dummy_input1", 0);
    g.Connect("dummy_input1", 0, "sink", 0);
    g.In("dummy_input1", 0).bid = 0;

    Assign(g);

    EXPECT_EQ(g.In("dummy_output0", 0).bid, 1);
    EXPECT_EQ(g.In("dummy_output0", 0).phy_id, 1);  // the link's output counter
    EXPECT_EQ(g.Out("dummy_output0", 0).bid, 0);
    EXPECT_EQ(g.Out("dummy_output0", 0).phy_id, 0);
    EXPECT_EQ(g.In("dummy_input1", 0).bid, 0);
    EXPECT_EQ(g.In("dummy_input1", 0).phy_id, 0);
    EXPECT_EQ(g.Out("dummy_input1", 0).bid, 1);
    EXPECT_EQ(g.Out("dummy_input1", 0).phy_id, 1);
    EXPECT_EQ(g.In("sink", 0).phy_id, 1);
}

// The level count is looked up by module type. Type 9 is marked multi-channel, so its 2 levels
// become 10 for a module with 2 inputs and 5 outputs, while type 8 keeps its 3 despite four
// inputs.
TEST_F(AssignBuffersTest, ModulesAreNumberedInOrderWithTheirLevels) {
    catalogue.Add(8, 0, 0, 3).Add(9, 0, 1, 2);
    Graph g;
    g.Add("plain", 8, 0, 4, 1);
    g.Add("multi", 9, 1, 2, 5);
    g.Add("unknown", 77, 0);
    g.mlist.push_back("plain");  // a repeated id is numbered at both places

    Assign(g);

    EXPECT_EQ(g["plain"].nid, 4);
    EXPECT_EQ(g["plain"].level_num, 3);
    EXPECT_EQ(g["multi"].level_num, 10);
    EXPECT_EQ(g["unknown"].level_num, 0);
    EXPECT_EQ(Dispatched(), (Strings{"module plain[1] dispatched to DSP 0,level num 3.\n",
                                     "module multi[2] dispatched to DSP 1,level num 10.\n",
                                     "module unknown[3] dispatched to DSP 0,level num 0.\n",
                                     "module plain[4] dispatched to DSP 0,level num 3.\n"}));
    // The warning comes right before the module's dispatch line.
    const auto texts = recorder.Texts();
    const auto warning = std::find(texts.begin(), texts.end(), "module id unknown is not int the dsp resource file.\n");
    // Stops the test when the text is missing, because the next line reads the entry after it.
    ASSERT_NE(warning, texts.end());
    EXPECT_EQ(*(warning + 1), "module unknown[3] dispatched to DSP 0,level num 0.\n");
    EXPECT_EQ(Messages(0, 3).size(), 1u);
}

// The number of lines follows SetDspMode, not the length of the counts: with two DSPs the 9 of DSP
// 2 is left out. With no DSPs the message is still sent, without lines.
TEST_F(AssignBuffersTest, BufferTextHasOneLinePerDsp) {
    Counts()[0] = 3;
    Counts()[1] = 5;
    Counts()[2] = 9;
    Graph g;
    Assign(g);
    EXPECT_EQ(BufferText(), "DSP 0 buffer number is 3.\nDSP 1 buffer number is 5.\n");

    recorder.messages.clear();
    topo->SetDspMode(0, 1, 0);
    Assign(g);
    EXPECT_EQ(recorder.messages, (std::vector<testsupport::Recorded>{{2, 0, ""}}));
}

// Modules on DSP 12 or -1 get no buffers for their outputs but keep their place in the order, so
// chain still has nid 2. Inputs are filled from the feeding side, so chain's input does get buffer
// 1 from A.
TEST_F(AssignBuffersTest, DspNumbersOutsideTheTablesLeaveTheModuleUnnumbered) {
    Graph g;
    g.Add("A", kAnalogInputModule, 0, 0, 1);
    g.Add("chain", kAnalogInputModule, 12, 1, 1);
    g.Add("neg", kAnalogInputModule, -1, 0, 1);
    g.Add("B", kAnalogOutputModule, 0, 2, 0);
    g.Connect("A", 0, "chain", 0);
    g.Connect("chain", 0, "B", 0);
    g.Connect("neg", 0, "B", 1);
    // A start value other than 0 shows that the step writes 0 here instead of leaving the port
    // alone.
    g.Out("chain", 0).phy_id = 33;

    Assign(g);

    EXPECT_EQ(g.Out("A", 0).bid, 1);
    EXPECT_EQ(g.In("chain", 0).bid, 1);
    EXPECT_EQ(g.Out("chain", 0).bid, 0);
    EXPECT_EQ(g.Out("neg", 0).bid, 0);
    EXPECT_EQ(g.In("B", 0).bid, 0);
    // NextPhyId counts nothing for them and answers 0.
    EXPECT_EQ(g.Out("chain", 0).phy_id, 0);
    EXPECT_EQ(g.In("chain", 0).phy_id, 0);
    EXPECT_EQ(g.Out("A", 0).phy_id, 1);
    EXPECT_EQ(Counts()[0], 1);
    EXPECT_EQ(g["chain"].nid, 2);
    EXPECT_EQ(Warnings(), (Strings{"module chain: DSP number 12, skipped by AssignBuffers.\n",
                                   "module neg: DSP number -1, skipped by AssignBuffers.\n"}));
}

// Type 3 is the first past the counter rows: the port keeps its 44 and a warning is sent. Skipped
// ports advance no counter, so A's third output gets 1.
TEST_F(AssignBuffersTest, InterfaceTypesOutsideTheCounterRowsKeepTheirPhyId) {
    Graph g;
    g.Add("A", kAnalogInputModule, 0, 0, 3);
    g.Add("B", kAnalogOutputModule, 0, 3, 0);
    for (int k = 0; k < 3; ++k) g.Connect("A", k, "B", k);
    g.Out("A", 0).int_type = 3;
    g.Out("A", 0).phy_id = 44;
    // A type of -1 also gets no number, but unlike 3 and 70000 it adds no warning.
    g.Out("A", 1).int_type = -1;
    g.In("B", 2).int_type = 70000;

    Assign(g);

    EXPECT_EQ(g.Out("A", 0).phy_id, 44);
    EXPECT_EQ(g.Out("A", 1).phy_id, 0);
    EXPECT_EQ(g.Out("A", 2).phy_id, 1);
    EXPECT_EQ(g.In("B", 0).phy_id, 1);
    EXPECT_EQ(g.In("B", 2).phy_id, 0);
    EXPECT_EQ(Warnings(), (Strings{"module A: interface type 3, skipped by AssignBuffers.\n",
                                   "module B: interface type 70000, skipped by AssignBuffers.\n"}));
}

TEST_F(AssignBuffersTest, BufferNumbersFromTheDocumentWrapInsteadOfOverflowing) {
    Counts()[0] = 2147483647;
    Graph g;
    g.Add("A", 8, 0, 0, 1);
    g.Add("B", 8, 0, 1, 0);
    g.Connect("A", 0, "B", 0);

    Assign(g);

    // The smallest int is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(g.Out("A", 0).bid, -2147483647 - 1);
    EXPECT_EQ(Counts()[0], -2147483647 - 1);
}

}  // namespace
