// flowchart.db read back: the CRC check and the walk of each DSP, with every
// line in its order, also on images that the writer never produces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "flowchart/FlowchartFixture.h"
#include "support/TestSupport.h"

using flowchartfixture::AsText;
using flowchartfixture::Module;
using flowchartfixture::RawImage;
using testsupport::MessageRecorder;
using testsupport::Recorded;
using testsupport::ScopedWorkDir;
using testsupport::WriteFile;

namespace {

// The tests expect ordinary output as {2, 0, text}, while the error cases below spell out their
// own two leading numbers with a 1 in front. The text includes its newline, so a comparison also
// pins the line ends.
Recorded Line(const std::string& text) { return {2, 0, text}; }

// The three summary lines of a DSP with no physical port.
std::vector<Recorded> QuietPhy(int dsp) {
    const std::string d = std::to_string(dsp);
    // All three kinds are expected even when their numbers are 0, and in this fixed order, because
    // the tests compare whole message vectors.
    return {Line("DSP" + d + " Phy[TDM] InputNum 0, Output Num 0\n"),
            Line("DSP" + d + " Phy[LP0] InputNum 0, Output Num 0\n"),
            Line("DSP" + d + " Phy[LP1] InputNum 0, Output Num 0\n")};
}

// Joins groups of expected messages in argument order, so a test can put its own lines in front of
// the shared QuietPhy block. The parts are copied, since the elements of an initializer_list are
// const.
std::vector<Recorded> Concat(std::initializer_list<std::vector<Recorded>> parts) {
    std::vector<Recorded> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each test starts from an image held in memory. Members are destroyed in reverse order, so topo
// goes first, while the recorder that collects its messages and the work directory still exist.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { topo.SetCallback(MessageRecorder::Callback); }

    // Puts the image on disk under the name SimulateFlowchart reads, then sets how many DSPs are
    // walked: dspNum 2 walks DSP 0 and DSP 1, and 0 walks none. The mode has to be set before the
    // call. Messages are not cleared here, so a test that calls this twice must do that itself.
    int Simulate(const std::vector<uint8_t>& image, int dspNum) {
        WriteFile("flowchart.db", AsText(image));
        topo.SetDspMode(dspNum, 1, 0);
        return topo.SimulateFlowchart();
    }

    ScopedWorkDir dir;
    MessageRecorder recorder;
    ITopo topo;
};

// The full output for one input-class module: version, module, its port, the DSP's totals, then
// the three port summaries. The same image is compared byte for byte in the writer tests, which
// ties reader and writer to one layout.
TEST_F(SimulatorTest, SmallestImageLinesInOrder) {
    EXPECT_EQ(Simulate(flowchartfixture::ExampleImage(), 1), 0);
    EXPECT_EQ(recorder.messages,
              (std::vector<Recorded>{Line("DSP data version 1.\n"),
                                     Line("Module ID 1 type 2 rxnum 0 txnum 1 in DSP 0. \n"),
                                     Line("DSP0 Set Module 1 input port0 from TDM 1.\n"),
                                     Line("DSP0 modules num 1, buffer num 1.\n"),
                                     Line("DSP0 Phy[TDM] InputNum 1, Output Num 0\n"),
                                     Line("DSP0 Phy[LP0] InputNum 0, Output Num 0\n"),
                                     Line("DSP0 Phy[LP1] InputNum 0, Output Num 0\n")}));
}

TEST_F(SimulatorTest, MissingFile) {
    // Simulate is not used here because it would create the file whose absence is being tested.
    topo.SetDspMode(1, 1, 0);
    EXPECT_EQ(topo.SimulateFlowchart(), -1);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 5, "DSP open file 'flowchart.dat' fail.\n"}}));
}

// Any changed byte, and any file too short to hold the CRC and the version.
struct CorruptCase {
    const char* name;
    std::vector<uint8_t> image;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CorruptCase. Without it a failing case would be shown as a raw byte dump. The size is printed
// because several cases differ mainly in length.
void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name << " (" << c.image.size() << " bytes)"; }

// Changes one byte and leaves the stored CRC as it was, so the two no longer agree. The example
// image is 50 bytes long (32 header, 12 record head, 2 for one buffer, 4 for one physical port),
// so offset 49 is its last byte.
std::vector<uint8_t> ExampleWithByte(size_t offset, uint8_t value) {
    std::vector<uint8_t> image = flowchartfixture::ExampleImage();
    image[offset] = value;
    return image;
}

class CorruptImageTest : public SimulatorTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptImageTest, FailsTheCrcCheck) {
    // With two DSPs configured, the CRC message is still expected just once and without a version
    // line: the check comes before anything is read from the image or walked.
    EXPECT_EQ(Simulate(GetParam().image, 2), -1);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 11, "CRC verify error.\n"}}));
}

// Offset 0 lies in the stored CRC, 7 is the version and 20 is the low byte of the buffer count of
// DSP 6, since the counts start at 8 with two bytes each: 8 + 2 * 6 = 20. SevenBytes stops one
// byte short of the version.
INSTANTIATE_TEST_SUITE_P(Simulator, CorruptImageTest,
                         ::testing::Values(CorruptCase{"CrcByte", ExampleWithByte(0, 0xe2)},
                                           CorruptCase{"VersionByte", ExampleWithByte(7, 2)},
                                           CorruptCase{"BufferCount", ExampleWithByte(20, 1)},
                                           CorruptCase{"LastByte", ExampleWithByte(49, 1)},
                                           CorruptCase{"Appended", [] {
                                                           auto image = flowchartfixture::ExampleImage();
                                                           // The CRC covers the file's whole length, so even an
                                                           // extra zero byte behind a complete record has to be
                                                           // noticed.
                                                           image.push_back(0);
                                                           return image;
                                                       }()},
                                           CorruptCase{"Empty", {}},
                                           CorruptCase{"ThreeBytes", {0xe3, 0x4c, 0xb4}},
                                           CorruptCase{"SevenBytes", {0, 0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, HeaderOnlyImageGivesTheVersionLineAndNoWalk) {
    // 8 bytes is the shortest image that still holds the version, 20 ends after six of the twelve
    // buffer counts, and 32 is the full header without a record. Sealed comes after Cut so that
    // the CRC matches the shortened image; in the other order the CRC check would fail first.
    for (size_t length : {8u, 20u, 32u}) {
        // The recorder gathers messages across calls, so without this the second length would also
        // see the first one's version line.
        recorder.messages.clear();
        EXPECT_EQ(Simulate(RawImage().Cut(length).Sealed(), 2), 0) << length;
        EXPECT_EQ(recorder.messages, (std::vector<Recorded>{Line("DSP data version 1.\n")})) << length;
    }
}

TEST_F(SimulatorTest, OtherVersionIsNotWalked) {
    // The image carries a record and a matching CRC, so only the version number can keep the walk
    // from starting. The result is still 0: an unknown version is reported by its line, not as a
    // failure.
    EXPECT_EQ(Simulate(RawImage(2).Head(1, 1, 0, 0, 0, 0).Sealed(), 1), 0);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{Line("DSP data version 2.\n")}));
}

TEST_F(SimulatorTest, NoDspNoWalk) {
    EXPECT_EQ(Simulate(flowchartfixture::ExampleImage(), 0), 0);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{Line("DSP data version 1.\n")}));
}

// A record running past the end of the image stops the walk: it is neither
// listed nor counted, and the summary follows.
struct TruncatedCase {
    const char* name;
    std::vector<uint8_t> image;
};

void PrintTo(const TruncatedCase& c, std::ostream* out) { *out << c.name; }

class TruncatedImageTest : public SimulatorTest, public ::testing::WithParamInterface<TruncatedCase> {};

// The cut record leaves no module line of its own, the error line stands where the walk stopped,
// and the count stays at 1. The result is 0 in spite of the error line, so callers can't tell a
// truncated image by the return value.
TEST_P(TruncatedImageTest, IsWalkedSafely) {
    EXPECT_EQ(Simulate(GetParam().image, 1), 0);
    EXPECT_EQ(recorder.messages, Concat({{Line("DSP data version 1.\n"),
                                          Line("Module ID 1 type 36 rxnum 1 txnum 0 in DSP 0. \n"),
                                          Line("check flowchart some error!\n"),
                                          Line("DSP0 modules num 1, buffer num 4.\n")},
                                         QuietPhy(0)}));
}

// A complete module with one input buffer, to which each case appends a damaged second record. The
// returned object is built before the temporary of the call chain ends, so no reference to it is
// left behind.
RawImage FirstRecord() { return std::move(RawImage().BufferCount(0, 4).Head(1, 36, 1, 0, 0, 0).U16(1)); }

// The cases stop at different depths of a record. PhysicalPortsPastTheEnd needs 2 bytes for its
// buffer and 4 for its port and kind but has 4 in all, so only the last part is missing.
// HeadPastTheEnd has 6 of the 12 head bytes.
INSTANTIATE_TEST_SUITE_P(
    Simulator, TruncatedImageTest,
    ::testing::Values(
        // R = 255 and T = 255 claim 1032 bytes of arrays; 3 are there.
        TruncatedCase{"ArraysPastTheEnd", FirstRecord().Head(2, 16, 255, 255, 0, 2).U16(1).U8(0).Sealed()},
        TruncatedCase{"PhysicalPortsPastTheEnd", FirstRecord().Head(2, 1, 0, 1, 0, 1).U16(1).U16(1).Sealed()},
        TruncatedCase{"HeadPastTheEnd", FirstRecord().U32(2).U16(1).Sealed()},
        TruncatedCase{"SingleTrailingByte", FirstRecord().U8(9).Sealed()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, EachDspListsItsOwnModulesAndPorts) {
    // DSP 0: two input-class modules on TDM 3 and 7 (a port without buffer
    // and one on LP1), an output-class module on LP0. DSP 1: a plain module.
    // DSP 2 (an AEC chain of a two-DSP product) is never walked.
    const auto image = RawImage()
                           .BufferCount(0, 11)
                           .BufferCount(1, 2)
                           .BufferCount(2, 9)
                           .Head(1, 1, 0, 2, 0, 1).U16(4).U16(0).U16(3).U16(0).U16(99).U16(0)
                           .Head(2, 2, 0, 2, 0, 1).U16(5).U16(6).U16(7).U16(0).U16(2).U16(2)
                           .Head(3, 36, 1, 1, 1, 0).U16(4).U16(8)
                           .Head(4, 16, 2, 0, 0, 2).U16(9).U16(10).U16(5).U16(1).U16(2).U16(1)
                           .Head(5, 36, 0, 0, 2, 0)
                           .Sealed();
    // Each DSP gets a pass over all records and picks out its own. Module 3 lies between modules 2
    // and 4 in the image, yet its line follows DSP 0's summary.
    EXPECT_EQ(Simulate(image, 2), 0);
    // The Phy numbers are the highest port number seen, not a count: TDM ports 3 and 7 give
    // InputNum 7, and LP0 ports 5 and 2 give Output Num 5, although 5 comes first.
    EXPECT_EQ(recorder.messages,
              Concat({{Line("DSP data version 1.\n"),
                       Line("Module ID 1 type 1 rxnum 0 txnum 2 in DSP 0. \n"),
                       Line("DSP0 Set Module 1 input port0 from TDM 3.\n"),
                       Line("Module ID 2 type 2 rxnum 0 txnum 2 in DSP 0. \n"),
                       Line("DSP0 Set Module 2 input port0 from TDM 7.\n"),
                       Line("DSP0 Set Module 2 input port1 from LP1 2.\n"),
                       Line("Module ID 4 type 16 rxnum 2 txnum 0 in DSP 0. \n"),
                       Line("DSP0 Set Module 4 output port0 to LP0 5.\n"),
                       Line("DSP0 Set Module 4 output port1 to LP0 2.\n"),
                       Line("DSP0 modules num 3, buffer num 11.\n"),
                       Line("DSP0 Phy[TDM] InputNum 7, Output Num 0\n"),
                       Line("DSP0 Phy[LP0] InputNum 0, Output Num 5\n"),
                       Line("DSP0 Phy[LP1] InputNum 2, Output Num 0\n"),
                       Line("Module ID 3 type 36 rxnum 1 txnum 1 in DSP 1. \n"),
                       Line("DSP1 modules num 1, buffer num 2.\n")},
                      QuietPhy(1)}));
}

TEST_F(SimulatorTest, UnknownPortKindIsReportedAndSkipped) {
    // Kinds 0, 1 and 2 are known. Kind 3 is the first value beyond them and 0xFFFF the largest
    // that the field can hold, tried once on the input side and once on the output side.
    const auto image = RawImage()
                           .Head(1, 1, 0, 2, 0, 1).U16(1).U16(2).U16(4).U16(3).U16(5).U16(0)
                           .Head(2, 16, 1, 0, 0, 2).U16(1).U16(6).U16(0xFFFF)
                           .Sealed();
    EXPECT_EQ(Simulate(image, 1), 0);
    // A bad kind costs only its own port: port 1 of the same module is still listed, and the
    // module still counts. Port numbers 4 and 6 are missing from the summary, and the call still
    // returns 0.
    EXPECT_EQ(recorder.messages,
              Concat({{Line("DSP data version 1.\n"),
                       Line("Module ID 1 type 1 rxnum 0 txnum 2 in DSP 0. \n"),
                       {1, 12, "Module 1 input port0 data type error.\n"},
                       Line("DSP0 Set Module 1 input port1 from TDM 5.\n"),
                       Line("Module ID 2 type 16 rxnum 1 txnum 0 in DSP 0. \n"),
                       {1, 12, "Module 2 output port0 data type error.\n"},
                       Line("DSP0 modules num 2, buffer num 0.\n"),
                       Line("DSP0 Phy[TDM] InputNum 5, Output Num 0\n"),
                       Line("DSP0 Phy[LP0] InputNum 0, Output Num 0\n"),
                       Line("DSP0 Phy[LP1] InputNum 0, Output Num 0\n")}}));
}

TEST_F(SimulatorTest, WalkNeedsMoreThanTheHeader) {
    const auto image = RawImage().Sealed();
    // Called directly, a walk over a bare header fails with -1 and says nothing, whereas
    // SimulateFlowchart returns 0 for the same image. The length of 7 checks that a size below the
    // header is refused as well.
    EXPECT_EQ(topo.SimulateDsp(0, image.data(), static_cast<uint32_t>(image.size())), -1);
    EXPECT_EQ(topo.SimulateDsp(0, image.data(), 7), -1);
    EXPECT_TRUE(recorder.messages.empty());
}

// What the writer produces, the reader walks to its exact end.
TEST_F(SimulatorTest, WrittenImageEndsExactly) {
    JsonReflectList<int> counts;
    counts.getVec() = {3, 5};
    JsonReflectList<jModule> list;
    // Each port is given as buffer, physical port and kind, so {1, 2, 1} is buffer 1 on LP0 port
    // 2. The modules cover the input, plain and output classes, whose records differ in size.
    list.getVec() = {Module("in", 1, 1, 0, 1, {}, {{1, 2, 1}}), Module("p", 2, 36, 1, 0, {{1}}, {{2}}),
                     Module("out", 3, 16, 1, 2, {{2, 4, 2}}, {})};
    ASSERT_EQ(topo.WriteFlowchart(counts, list), 0);
    topo.SetDspMode(2, 1, 0);
    EXPECT_EQ(topo.SimulateFlowchart(), 0);
    // A wrong record length in either the writer or the reader would show up here as the line
    // "check flowchart some error!" or as a garbled module.
    EXPECT_EQ(recorder.messages,
              (std::vector<Recorded>{Line("DSP data version 1.\n"),
                                     Line("Module ID 1 type 1 rxnum 0 txnum 1 in DSP 0. \n"),
                                     Line("DSP0 Set Module 1 input port0 from LP0 2.\n"),
                                     Line("DSP0 modules num 1, buffer num 3.\n"),
                                     Line("DSP0 Phy[TDM] InputNum 0, Output Num 0\n"),
                                     Line("DSP0 Phy[LP0] InputNum 2, Output Num 0\n"),
                                     Line("DSP0 Phy[LP1] InputNum 0, Output Num 0\n"),
                                     Line("Module ID 2 type 36 rxnum 1 txnum 1 in DSP 1. \n"),
                                     Line("Module ID 3 type 16 rxnum 1 txnum 0 in DSP 1. \n"),
                                     Line("DSP1 Set Module 3 output port0 to LP1 4.\n"),
                                     Line("DSP1 modules num 2, buffer num 5.\n"),
                                     Line("DSP1 Phy[TDM] InputNum 0, Output Num 0\n"),
                                     Line("DSP1 Phy[LP0] InputNum 0, Output Num 0\n"),
                                     Line("DSP1 Phy[LP1] InputNum 0, Output Num 4\n")}));
}

}  // namespace
