// flowchart.db from an analysed topology: layout, CRC, the records the
// writer keeps self-consistent, and the phase's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "flowchart/Crc32.h"
#include "flowchart/FlowchartImage.h"
#include "flowchart/FlowchartFixture.h"
#include "support/TestSupport.h"

using flowchartfixture::AsBytes;
using flowchartfixture::Module;
using flowchartfixture::Port;
using testsupport::MessageRecorder;
using testsupport::ReadFile;
using testsupport::Recorded;
using testsupport::ScopedWorkDir;
using testsupport::WriteFile;

namespace {

// 0xCBF43926 is the well-known check value of CRC-32 for the nine digits, so a change of
// polynomial, bit order or final inversion in Crc32 shows up here. A length of zero gives 0 and
// goes with a null pointer.
TEST(Crc32, CheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(flowchart::Crc32(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xCBF43926u);
    EXPECT_EQ(flowchart::Crc32(nullptr, 0), 0u);
}

// Members are built in the order they are declared and destroyed in reverse, so dir and recorder
// exist before topo and outlive it. Keep topo last: SetUp hands it the recorder's callback, and
// its calls read and write files by relative name.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override { topo.SetCallback(MessageRecorder::Callback); }

    // Writes the image of one topology and reads flowchart.db back.
    std::vector<uint8_t> Write(std::vector<int> bufferNum, std::vector<std::shared_ptr<jModule>> modules) {
        // WriteFlowchart takes the reflected list types, so the plain vectors are moved into the
        // vector behind each list.
        JsonReflectList<int> counts;
        counts.getVec() = std::move(bufferNum);
        JsonReflectList<jModule> list;
        list.getVec() = std::move(modules);
        // EXPECT is needed here, since ASSERT macros only compile in functions that return void. A
        // result of 0 does not prove that an image was written, because an image file that cannot
        // be opened gives 0 as well; the callers therefore compare the bytes read back.
        EXPECT_EQ(topo.WriteFlowchart(counts, list), 0);
        return AsBytes(ReadFile("flowchart.db"));
    }

    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
};

// The 50 bytes are a 32-byte header and one 18-byte record: a head of 12, one output buffer of 2
// and one physical pair of 4. Comparing the whole file also pins the stored CRC and the zero bytes
// of the unused buffer counts.
TEST_F(WriterTest, SmallestImageByteForByte) {
    EXPECT_EQ(Write(flowchartfixture::ExampleBufferNum(), {flowchartfixture::ExampleModule()}),
              flowchartfixture::ExampleImage());
    EXPECT_TRUE(recorder.messages.empty());
}

// The wider numbers are built from differing bytes, so a swapped byte order or a swapped field
// cannot go unnoticed: 0x01020304 must appear as 04 03 02 01.
TEST_F(WriterTest, PlainModuleRecord) {
    // Interface type 0, two inputs, one output: 32 + 12 + 4 + 2 bytes.
    const auto image = Write({3, 4}, {Module("m", 0x01020304, 0x0506, 1, 0, {{7}, {0x0809}}, {{0x0a0b}}, 0x0c0d)});
    // A wrong size ends the test here, before the fixed offsets below could index past the end of
    // the image.
    ASSERT_EQ(image.size(), 50u);
    EXPECT_EQ(flowchart::ReadLe16(&image[4]), 1u) << "module count";
    EXPECT_EQ(image[6], 0);
    EXPECT_EQ(image[7], 1) << "version";
    EXPECT_EQ(flowchart::ReadLe16(&image[8]), 3u);
    EXPECT_EQ(flowchart::ReadLe16(&image[10]), 4u);
    for (size_t i = 12; i < 32; ++i) EXPECT_EQ(image[i], 0) << "buffer counts beyond the list stay 0, byte " << i;
    // The header takes 32 bytes, so what follows is the single record.
    const std::vector<uint8_t> record(image.begin() + 32, image.end());
    // The head holds number, type, tag, then one byte each for R = 2, T = 1, DSP 1 and interface
    // type 0. After it come the two input buffers 7 and 0x0809 and the output buffer 0x0a0b;
    // interface type 0 adds no physical pairs.
    EXPECT_EQ(record, (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x0d, 0x0c, 2, 1, 1, 0,
                                            0x07, 0x00, 0x09, 0x08, 0x0b, 0x0a}));
}

// The input port carries 9, 9 and 2, and no 9 may turn up in the image. The 14 bytes after the
// head are one zero input buffer, the output buffers 5 and 6, then the pairs (3, 1) and (4, 2),
// one for each output.
TEST_F(WriterTest, InputClassRecordLeavesInputBuffersZero) {
    // R = 1 from the count, but the input list of an input-class module is not read.
    auto module = Module("in", 2, 1, 0, 1, {{9, 9, 2}}, {{5, 3, 1}, {6, 4, 2}});
    const auto image = Write({}, {module});
    ASSERT_EQ(image.size(), 32u + 12 + 2 + 4 + 8);
    const std::vector<uint8_t> arrays(image.begin() + 44, image.end());
    EXPECT_EQ(arrays, (std::vector<uint8_t>{0, 0, 5, 0, 6, 0, 3, 0, 1, 0, 4, 0, 2, 0}));
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(WriterTest, OutputClassRecordCarriesThePhysicalSideOfItsInputs) {
    // The mirror case: buffers 5 and 6 come from the inputs, the single output buffer stays 0
    // although its port says 9, and the pairs (3, 1) and (4, 0) belong to the inputs. The arrays
    // start at byte 44, after the 32-byte header and the 12-byte head.
    auto module = Module("out", 3, 16, 1, 2, {{5, 3, 1}, {6, 4, 0}}, {{9, 9, 2}});
    const auto image = Write({}, {module});
    ASSERT_EQ(image.size(), 32u + 12 + 4 + 2 + 8);
    const std::vector<uint8_t> arrays(image.begin() + 44, image.end());
    EXPECT_EQ(arrays, (std::vector<uint8_t>{5, 0, 6, 0, 0, 0, 3, 0, 1, 0, 4, 0, 0, 0}));
}

// The physical side of a record, with its buffers and pairs, read back from
// records of each interface type: the outputs of an input-class record, the
// inputs of an output-class one, none of any other.
TEST(PhysicalPorts, SideByInterfaceType) {
    // With 2 inputs and 3 outputs the two sides differ in length, so taking the wrong side shows
    // in the number of pairs as well as in the buffers.
    const struct {
        uint8_t interfaceType;
        flowchart::PhysicalSide side;
        std::vector<uint16_t> buffers;
    } cases[] = {
        {0, flowchart::PhysicalSide::kNone, {}},
        {flowchart::kInputClass, flowchart::PhysicalSide::kOutputs, {7, 8, 9}},
        {flowchart::kOutputClass, flowchart::PhysicalSide::kInputs, {4, 5}},
        {3, flowchart::PhysicalSide::kNone, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.interfaceType});
        flowchart::ModuleRecord record;
        record.rxNum = 2;
        record.txNum = 3;
        record.interfaceType = c.interfaceType;
        record.inputBuffers = {4, 5};
        record.outputBuffers = {7, 8, 9};
        // The pair list is sized by PhyPortCount, the same rule that fixes how many pairs a record
        // of this interface type has: 3 for the input class, 2 for the output class and 0 for the
        // others.
        record.phyPorts.resize(flowchart::PhyPortCount(record.rxNum, record.txNum, record.interfaceType));
        for (size_t k = 0; k < record.phyPorts.size(); ++k) record.phyPorts[k] = {static_cast<uint16_t>(k + 1), 0};
        const flowchart::PhysicalPortList ports = flowchart::PhysicalPorts(record);
        EXPECT_EQ(ports.side, c.side);
        EXPECT_EQ(ports.pairs.size(), c.buffers.size());
        // For a record without a physical side just the empty pair list is checked; the contents
        // of its buffer list are left open.
        if (c.side != flowchart::PhysicalSide::kNone) {
            EXPECT_EQ(ports.buffers, c.buffers);
        }
    }
}

// Values too wide for their field lose the high bytes without any message being expected here:
// type 0x12345 is stored as 0x2345, DSP 0x101 as 0x01 and buffer 0x10002 as 2. Negative values
// keep their two's complement bytes, so tag -2 reads back as 0xFFFE. The port counts are treated
// differently, see RecordCutTest.
TEST_F(WriterTest, FieldsAreTheLowBytesOfTheirIntegers) {
    auto module = Module("m", -1, 0x12345, 0x101, 0, {{0x10002}}, {});
    module->tag_id = -2;
    const auto image = Write({0x10003, -1}, {module});
    ASSERT_EQ(image.size(), 32u + 12 + 2);
    EXPECT_EQ(flowchart::ReadLe16(&image[8]), 3u);
    EXPECT_EQ(flowchart::ReadLe16(&image[10]), 0xFFFFu);
    EXPECT_EQ(flowchart::ReadLe32(&image[32]), 0xFFFFFFFFu);
    EXPECT_EQ(flowchart::ReadLe16(&image[36]), 0x2345u);
    EXPECT_EQ(flowchart::ReadLe16(&image[38]), 0xFFFEu);
    EXPECT_EQ(image[42], 0x01) << "DSP byte";
    EXPECT_EQ(flowchart::ReadLe16(&image[44]), 2u);
}

TEST_F(WriterTest, RecordsFollowTheListOrderAndTheCrcCoversTheWholeImage) {
    // Number 2 stands before number 1, so a writer that sorted by number would fail. The first
    // record takes 16 bytes, which puts the second at 32 + 16 = 48.
    std::vector<std::shared_ptr<jModule>> modules = {Module("b", 2, 36, 0, 0, {{1}}, {{2}}),
                                                     Module("a", 1, 1, 0, 1, {}, {{1, 4, 0}})};
    const auto image = Write({2}, modules);
    ASSERT_EQ(image.size(), 32u + 16 + 18);
    EXPECT_EQ(flowchart::ReadLe32(&image[32]), 2u);
    EXPECT_EQ(flowchart::ReadLe32(&image[48]), 1u);
    // The stored CRC is computed with its own four bytes taken as zero, so they are cleared before
    // the sum is repeated.
    std::vector<uint8_t> zeroed = image;
    std::fill(zeroed.begin(), zeroed.begin() + 4, 0);
    EXPECT_EQ(flowchart::Crc32(zeroed.data(), zeroed.size()), flowchart::ReadLe32(image.data()));
    // The second call writes over an existing flowchart.db. Equal bytes mean that the file is
    // replaced and not appended to, and that nothing is carried over from the first call.
    EXPECT_EQ(Write({2}, modules), image) << "the same topology gives the same bytes";
}

// 255 is the largest count a byte can hold, and interface type 2 adds a 4-byte pair for each
// input. The wide record takes 12 + 510 + 510 + 1020 = 2052 bytes, so the next one must start at
// byte 2084 and the image end at 2096.
TEST_F(WriterTest, ManyPortsDoNotOverrunTheImage) {
    std::vector<Port> ports(255, Port{0xABCD, 0x1234, 2});
    const auto image = Write({}, {Module("wide", 1, 16, 0, 2, ports, ports), Module("next", 2, 0, 0, 0, {}, {})});
    const size_t wide = 12 + 2 * 255 + 2 * 255 + 4 * 255;
    ASSERT_EQ(image.size(), 32 + wide + 12);
    EXPECT_EQ(flowchart::ReadLe16(&image[32 + 12 + 2 * 254]), 0xABCDu) << "last input buffer";
    EXPECT_EQ(flowchart::ReadLe16(&image[32 + 12 + 2 * 255]), 0u) << "outputs of an output-class module stay 0";
    EXPECT_EQ(flowchart::ReadLe16(&image[32 + wide - 4]), 0x1234u) << "last physical port";
    EXPECT_EQ(flowchart::ReadLe32(&image[32 + wide]), 2u) << "the next record follows directly";
    EXPECT_TRUE(flowchart::VerifyImage(image.data(), image.size()));
}

// A record never holds more entries than its count bytes say; each cut is
// reported with the module's id and the record reads back exactly.
struct CutCase {
    const char* name;
    int interfaceType;
    // Lengths of the port lists that are built. They are independent of rxNum and txNum, the
    // counts the module claims, and the disagreement between the two is what the cases are about.
    int inputs;
    int outputs;
    int rxNum;
    int txNum;
    // The count bytes expected in the record, after limiting to 0..255.
    uint8_t expectedRx;
    uint8_t expectedTx;
    std::vector<std::string> expectedWarnings;
};

// Googletest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

// WriterTest already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class RecordCutTest : public WriterTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(RecordCutTest, KeepsTheRecordSelfConsistent) {
    const CutCase& c = GetParam();
    auto module = Module("m7", 7, 0, 0, c.interfaceType, std::vector<Port>(static_cast<size_t>(c.inputs), Port{1, 1}),
                         std::vector<Port>(static_cast<size_t>(c.outputs), Port{2, 2}));
    // Module has set the counts to the list lengths, so the claimed counts must be stored after it
    // returns.
    module->rx_num = c.rxNum;
    module->tx_num = c.txNum;
    // The second module is a marker: its number 8 and buffer 3 can be read back only if the first
    // record is exactly as long as its count bytes say.
    const auto image = Write({}, {module, Module("after", 8, 0, 0, 0, {}, {{3}})});

    std::vector<flowchart::ModuleRecord> records;
    ASSERT_TRUE(flowchart::ForEachRecord(image.data(), image.size(),
                                         [&](const flowchart::ModuleRecord& r) { records.push_back(r); }));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].rxNum, c.expectedRx);
    EXPECT_EQ(records[0].txNum, c.expectedTx);
    EXPECT_EQ(records[1].moduleNumber, 8u);
    EXPECT_EQ(records[1].outputBuffers, std::vector<uint16_t>{3});

    // The whole message list is compared, so an extra, missing or reordered warning fails too.
    // Each warning has level 0 and code 2.
    std::vector<Recorded> expected;
    for (const auto& text : c.expectedWarnings) expected.push_back({0, 2, text});
    EXPECT_EQ(recorder.messages, expected);
}

// The count is limited first and the list is then measured against the limited count, which is why
// one bad count can give two messages. An rx_num of 300 becomes 255, and the list of 300 ports is
// then too long for 255; a tx_num of -1 becomes 0, and a list of one port is too long for that. A
// list shorter than its count gives no message.
INSTANTIATE_TEST_SUITE_P(
    Writer, RecordCutTest,
    ::testing::Values(
        CutCase{"CountsMatch", 0, 2, 3, 2, 3, 2, 3, {}},
        CutCase{"ShorterListsLeaveZeros", 0, 1, 0, 2, 3, 2, 3, {}},
        CutCase{"InputListLonger", 0, 3, 1, 1, 1, 1, 1,
                {"module m7: list_port_rx holds 3 ports for rx_num 1, flowchart record cut to fit.\n"}},
        CutCase{"OutputListLonger", 1, 0, 4, 0, 2, 0, 2,
                {"module m7: list_port_tx holds 4 ports for tx_num 2, flowchart record cut to fit.\n"}},
        // The input list of an input-class module is not read, so it cuts nothing.
        CutCase{"UnreadListLongerIsNoCut", 1, 3, 1, 0, 1, 0, 1, {}},
        CutCase{"CountAboveAByte", 2, 300, 0, 300, 0, 255, 0,
                {"module m7: rx_num 300 does not fit a byte, flowchart record cut to fit.\n",
                 "module m7: list_port_rx holds 300 ports for rx_num 255, flowchart record cut to fit.\n"}},
        CutCase{"NegativeCount", 0, 0, 1, 0, -1, 0, 0,
                {"module m7: tx_num -1 does not fit a byte, flowchart record cut to fit.\n",
                 "module m7: list_port_tx holds 1 ports for tx_num 0, flowchart record cut to fit.\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The module count has 16 bits: the image holds the first 65535 modules
// and says so, rather than a count that disagrees with its records.
TEST_F(WriterTest, ModulesBeyondTheCountAreLeftOutAndReported) {
    // One module more than 16 bits can count; 65536 would be stored as 0. Numbers start at 1, so
    // the last record kept has number 65535, and each record without ports is 12 bytes long.
    std::vector<std::shared_ptr<jModule>> modules;
    for (int i = 0; i < 65536; ++i) modules.push_back(Module("m" + std::to_string(i), i + 1, 36, 0, 0, {}, {}));
    const auto image = Write({}, modules);
    ASSERT_EQ(image.size(), 32u + 12u * 65535);
    EXPECT_EQ(flowchart::ReadLe16(&image[4]), 0xFFFFu);
    EXPECT_EQ(flowchart::ReadLe32(&image[image.size() - 12]), 65535u);
    EXPECT_EQ(recorder.messages,
              (std::vector<Recorded>{{0, 2, "flowchart holds the first 65535 of 65536 modules, the rest left out.\n"}}));
}

// An empty list is refused with -1 before the image file is touched, which the old contents show.
// This differs from a file that cannot be opened, where the result is 0 and a message is sent.
TEST_F(WriterTest, EmptyModuleListWritesNothing) {
    WriteFile("flowchart.db", "old");
    JsonReflectList<int> counts;
    JsonReflectList<jModule> list;
    EXPECT_EQ(topo.WriteFlowchart(counts, list), -1);
    EXPECT_EQ(ReadFile("flowchart.db"), "old");
}

// BuildFlowchart reads the analysed topology file back.
struct BuildCase {
    const char* name;
    const char* fileText;  // null: no file
    // What BuildFlowchart returns; the messages below must match as a complete list, in order.
    int expectedResult;
    std::vector<Recorded> expectedMessages;
};

void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

class BuildTest : public WriterTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildTest, ReportsWhyNoImageWasBuilt) {
    const BuildCase& c = GetParam();
    if (c.fileText) WriteFile("out.json", c.fileText);
    // An older image is put in place so that the last check can tell a failed build from one that
    // emptied or replaced the file.
    WriteFile("flowchart.db", "old");
    EXPECT_EQ(topo.BuildFlowchart("out.json"), c.expectedResult);
    EXPECT_EQ(recorder.messages, c.expectedMessages);
    EXPECT_EQ(ReadFile("flowchart.db"), "old");
}

// Code 5 stands for a file that cannot be opened, 6 for an empty one and 8 for text without a
// usable topology. Text that is no JSON at all gives the same message as a null list_topo, so the
// two cannot be told apart by the message.
INSTANTIATE_TEST_SUITE_P(
    Writer, BuildTest,
    ::testing::Values(
        BuildCase{"NoFile", nullptr, -1, {{1, 5, "open file out.json fail.\n"}}},
        BuildCase{"EmptyFile", "", -1, {{1, 6, "read file out.json empty.\n"}}},
        BuildCase{"NoTopology", R"({"contents":{"version":1,"list_topo":null}})", -1,
                  {{1, 8, "no topology in out.json, flowchart not built.\n"}}},
        BuildCase{"NotJson", "not json", -1, {{1, 8, "no topology in out.json, flowchart not built.\n"}}},
        BuildCase{"NoModules", R"({"contents":{"list_topo":[{"id":"t","list_module":null}]}})", -1,
                  {{1, 8, "no module in out.json, flowchart not built.\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The second topology has a buffer count of 9 and no modules; if it were used or merged in, the
// image would differ from the example. The adjacent raw strings are joined into one JSON text.
TEST_F(WriterTest, BuildsTheSmallestImageFromTheFirstTopology) {
    WriteFile("out.json",
              R"({"contents":{"version":1,"list_topo":[{"id":"t","buffer_num":[1,0,0,0,0,0,0,0,0,0,0,0],)"
              R"("list_module":[{"id":"in","nid":1,"type":2,"tag_id":0,"interface_type":1,"rx_num":0,)"
              R"("tx_num":1,"dsp_index":0,"list_port_rx":null,"list_port_tx":[{"id":0,"bid":1,"phy_id":1,)"
              R"("int_type":0,"list_next_port":null}]}]},{"id":"second","buffer_num":[9],"list_module":[]}]}})");
    EXPECT_EQ(topo.BuildFlowchart("out.json"), 0);
    EXPECT_EQ(AsBytes(ReadFile("flowchart.db")), flowchartfixture::ExampleImage());
    EXPECT_TRUE(recorder.messages.empty());
}

// A failure to open the image file is told through the callback alone: the result stays 0, and the
// message has level 1 and code 5.
TEST_F(WriterTest, UncreatableImageFileIsReported) {
    std::filesystem::create_directory("flowchart.db");  // a folder cannot be opened as a file
    JsonReflectList<int> counts;
    JsonReflectList<jModule> list;
    list.getVec().push_back(flowchartfixture::ExampleModule());
    EXPECT_EQ(topo.WriteFlowchart(counts, list), 0);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 5, "open file flowchart.db fail.\n"}}));
    EXPECT_TRUE(std::filesystem::is_directory("flowchart.db"));
}

}  // namespace
