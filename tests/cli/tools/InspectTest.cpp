// The image inspector: every field of a known image, cut and inconsistent
// images reported with their record and offset, the grouping per DSP, and
// the command's exit status.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "cli/tools/ToolTestSupport.h"
#include "flowchart/FlowchartImage.h"
#include "tools/Inspect.h"

using cli::tools::ImageProblem;
using cli::tools::Inspection;
using cli::tools::InspectImage;
using cli::tools::Severity;
using tooltest::HexBytes;

namespace {

// One module of interface type 1 (nid 1, type 2, DSP 0) whose only output
// has buffer 1 and physical port TDM 1; buffer count 1 on DSP 0.
std::vector<uint8_t> FiftyByteImage() {
    // A header of 32 bytes and one record of 18. Other tests change or cut this image at fixed
    // offsets, so a change here moves or breaks their expected values.
    return HexBytes(
        "e3 4c b4 4a 01 00 00 01 01 00"
        " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        " 01 00 00 00 02 00 00 00 00 01 00 01 01 00 01 00 00 00");
}

// Writes the CRC into the first four bytes, lowest byte first: 0x4ab44ce3 becomes e3 4c b4 4a.
// Call it after every other change to the image, its length included, and only on an image of at
// least four bytes.
void StoreCrc(std::vector<uint8_t>& image) {
    const uint32_t crc = flowchart::ImageCrc(image.data(), image.size());
    for (int i = 0; i < 4; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

// Severity, offset and text must all match in one and the same problem. Further problems do not
// matter here, so tests that allow just one also check the size of the list.
bool HasProblem(const Inspection& inspection, Severity severity, size_t offset, const std::string& text) {
    return std::any_of(inspection.problems.begin(), inspection.problems.end(), [&](const ImageProblem& problem) {
        return problem.severity == severity && problem.offset == offset && problem.text == text;
    });
}

// Lists the problems with their offsets for the failure messages, as a bare false from HasProblem
// would not tell what was found instead.
std::string Problems(const Inspection& inspection) {
    std::string text;
    for (const ImageProblem& problem : inspection.problems)
        text += "  [" + std::to_string(problem.offset) + "] " + problem.text + "\n";
    return text;
}

TEST(Inspect, FiftyByteImageFieldByField) {
    const std::vector<uint8_t> image = FiftyByteImage();
    ASSERT_EQ(image.size(), 50u);
    const Inspection inspection = InspectImage(image.data(), image.size());

    EXPECT_EQ(inspection.length, 50u);
    // Stored and computed CRC are checked apart from CrcOk, so a failure shows which of the two is
    // off.
    EXPECT_TRUE(inspection.hasCrc);
    EXPECT_EQ(inspection.header.crc, 0x4ab44ce3u);
    EXPECT_EQ(inspection.computedCrc, 0x4ab44ce3u);
    EXPECT_TRUE(inspection.CrcOk());
    EXPECT_EQ(inspection.headerBytes, 32u);
    EXPECT_EQ(inspection.header.moduleCount, 1);
    EXPECT_EQ(inspection.header.reserved, 0);
    EXPECT_EQ(inspection.header.version, 1);
    // The header has room for 12 DSPs; all counts but the first are expected to be 0.
    std::array<uint16_t, 12> counts{};
    counts[0] = 1;
    EXPECT_EQ(inspection.header.bufferCounts, counts);

    ASSERT_EQ(inspection.records.size(), 1u);
    const auto& inspected = inspection.records[0];
    EXPECT_EQ(inspected.index, 0u);
    // The first record starts right behind the header, and 32 + 18 = 50 is the image length, which
    // is why endsExactly holds below.
    EXPECT_EQ(inspected.offset, 32u);
    EXPECT_EQ(inspected.length, 18u);
    const flowchart::ModuleRecord& record = inspected.record;
    EXPECT_EQ(record.moduleNumber, 1u);
    EXPECT_EQ(record.type, 2);
    EXPECT_EQ(record.tag, 0);
    EXPECT_EQ(record.rxNum, 0);
    EXPECT_EQ(record.txNum, 1);
    EXPECT_EQ(record.dsp, 0);
    EXPECT_EQ(record.interfaceType, 1);
    // With no inputs the record has no input buffer numbers at all, and the output's number
    // follows the head directly.
    EXPECT_TRUE(record.inputBuffers.empty());
    EXPECT_EQ(record.outputBuffers, std::vector<uint16_t>{1});
    // The module is of the input class, so its physical port belongs to its output.
    ASSERT_EQ(record.phyPorts.size(), 1u);
    EXPECT_EQ(record.phyPorts[0].phyId, 1);
    EXPECT_EQ(record.phyPorts[0].intType, 0);

    EXPECT_TRUE(inspection.endsExactly);
    EXPECT_TRUE(inspection.problems.empty()) << Problems(inspection);
}

TEST(Inspect, FiftyByteImageAsText) {
    const std::vector<uint8_t> image = FiftyByteImage();
    const std::string text = cli::tools::InspectionText(InspectImage(image.data(), image.size()), "flowchart.db");
    // The whole text is compared line by line, so order and wording are fixed too, as is the
    // absence of an input buffer line for a module without inputs.
    const std::vector<std::string> expected = {
        "flowchart.db: 50 bytes",
        "CRC 0x4ab44ce3 verified",
        "module count 1",
        "reserved 0",
        "version 1",
        "buffer counts (DSP 0 to 11): 1 0 0 0 0 0 0 0 0 0 0 0",
        "DSP 0: 1 record(s)",
        "  record 0 at offset 32, 18 bytes: module 1, type 2, tag 0, 0 in, 1 out, DSP 0, interface type 1 (input class)",
        "    output buffers: 1",
        "    output 0 from physical TDM 1",
        "the records end exactly at the image end",
        "no problem found",
    };
    EXPECT_EQ(tooltest::Lines(text), expected);
}

TEST(Inspect, FiftyByteImageAsJson) {
    const std::vector<uint8_t> image = FiftyByteImage();
    const std::string text = cli::tools::InspectionJson(InspectImage(image.data(), image.size()), "flowchart.db");
    // The root owns the whole tree, and the pointers taken from it below are only borrowed. The
    // deleter frees it even when an assertion leaves the test early.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    ASSERT_TRUE(root) << text;
    const cJSON* crc = cJSON_GetObjectItem(root.get(), "crc");
    // Read as a double because a CRC takes all 32 bits: values above 2147483647 do not fit cJSON's
    // int field, while a double holds each of them exactly.
    EXPECT_EQ(cJSON_GetObjectItem(crc, "stored")->valuedouble, 0x4ab44ce3);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(crc, "ok")));
    const cJSON* header = cJSON_GetObjectItem(root.get(), "header");
    EXPECT_EQ(cJSON_GetObjectItem(header, "module_count")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(header, "version")->valueint, 1);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(header, "buffer_counts")), 12);
    // Records are nested in the entry of their DSP, so the path goes from dsps to its first entry
    // and from there to records.
    const cJSON* dsp = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "dsps"), 0);
    EXPECT_EQ(cJSON_GetObjectItem(dsp, "dsp")->valueint, 0);
    const cJSON* record = cJSON_GetArrayItem(cJSON_GetObjectItem(dsp, "records"), 0);
    EXPECT_EQ(cJSON_GetObjectItem(record, "offset")->valueint, 32);
    EXPECT_EQ(cJSON_GetObjectItem(record, "interface_type")->valueint, 1);
    const cJSON* port = cJSON_GetArrayItem(cJSON_GetObjectItem(record, "physical_ports"), 0);
    // Side and kind are given as words, while the decoded record holds the kind as the number 0.
    EXPECT_STREQ(cJSON_GetObjectItem(port, "side")->valuestring, "output");
    EXPECT_STREQ(cJSON_GetObjectItem(port, "kind")->valuestring, "TDM");
    EXPECT_EQ(cJSON_GetObjectItem(port, "phy_id")->valueint, 1);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(root.get(), "ends_exactly")));
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root.get(), "problems")), 0);
}

// Every prefix of the image is reported as cut; none is read past its end
// (the prefixes are copied into buffers of their exact length, so the
// sanitizer build catches any read beyond them).
TEST(Inspect, EveryCutOfTheImageIsAnError) {
    const std::vector<uint8_t> image = FiftyByteImage();
    // Runs from the empty image to 49 bytes. For the empty vector data() may be null, so
    // InspectImage has to cope with a null pointer and length 0.
    for (size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        const Inspection inspection = InspectImage(cut.data(), cut.size());
        EXPECT_TRUE(inspection.HasErrors());
        // A record counts only when it is whole: even with 49 bytes, where a single one is
        // missing, none may be listed.
        EXPECT_TRUE(inspection.records.empty());
        // Writing the text must work on a header or record that was never filled from the image.
        EXPECT_FALSE(cli::tools::InspectionText(inspection, "cut.db").empty());
    }
}

struct CutCase {
    const char* name;
    size_t length;
    // Where the problem is reported, which is not always where the image was cut.
    size_t offset;
    std::string error;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class InspectCut : public ::testing::TestWithParam<CutCase> {};

// Looks for one problem among possibly several. A cut image can have more than one at a time, as
// the two cases with 49 bytes show: one expects the cut record, the other the CRC mismatch.
TEST_P(InspectCut, NamesWhereTheImageEnds) {
    const CutCase& c = GetParam();
    const std::vector<uint8_t> image = FiftyByteImage();
    const std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.length));
    const Inspection inspection = InspectImage(cut.data(), cut.size());
    EXPECT_TRUE(HasProblem(inspection, Severity::kError, c.offset, c.error)) << Problems(inspection);
}

// A cut header is reported at the byte where the image ends, a cut record at the record's start,
// 32, and a wrong count at the count itself, 4. The bytes left follow from the length: 40 - 32 = 8
// of the 12 that a head needs, and 49 - 32 = 17 of the 18 that the record needs.
INSTANTIATE_TEST_SUITE_P(
    Inspect, InspectCut,
    ::testing::Values(
        CutCase{"Empty", 0, 0, "empty image: no header"},
        CutCase{"InsideTheCrc", 3, 3, "header cut: the image ends at byte 3, the header needs 32"},
        CutCase{"InsideTheBufferCounts", 31, 31, "header cut: the image ends at byte 31, the header needs 32"},
        CutCase{"HeaderOnly", 32, 4, "the header counts 1 modules, the image holds 0 whole records"},
        CutCase{"InsideTheRecordHead", 40, 32, "record 0 is cut: its head needs 12 bytes, 8 left"},
        CutCase{"InsideThePhysicalPort", 49, 32,
                "record 0 (module 1, type 2) is cut: it needs 18 bytes (12 head, 0 input and 1 output "
                "buffer numbers, 1 physical ports), 17 left"},
        CutCase{"CrcOfTheCutImage", 49, 0, "CRC mismatch: stored 0x4ab44ce3, computed 0x6483d242 over the 49 bytes"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(Inspect, ChangedByteFailsTheCrcButStillDecodes) {
    std::vector<uint8_t> image = FiftyByteImage();
    // The CRC is left as it was on purpose: StoreCrc is not called here.
    image[46] = 9;  // phy_id of the physical port
    const Inspection inspection = InspectImage(image.data(), image.size());
    // The expected sum is worked out from the changed image and written with eight hex digits, the
    // form the message uses.
    const std::string computed = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", flowchart::ImageCrc(image.data(), image.size()));
        return std::string(text);
    }();
    EXPECT_TRUE(HasProblem(inspection, Severity::kError, 0,
                           "CRC mismatch: stored 0x4ab44ce3, computed " + computed + " over the 50 bytes"))
        << Problems(inspection);
    // A wrong CRC does not stop the decoding: the record is there and shows the changed value.
    ASSERT_EQ(inspection.records.size(), 1u);
    EXPECT_EQ(inspection.records[0].record.phyPorts[0].phyId, 9);
}

// Images whose CRC is right but whose content does not hold together.
struct InconsistentCase {
    const char* name;
    // The byte at this offset is overwritten with `value` before the CRC is stored again.
    size_t byte;
    uint8_t value;
    Severity severity;
    // In each of the cases below this equals `byte`: the problem is reported at the very field
    // that was changed.
    size_t offset;
    std::string text;
};

void PrintTo(const InconsistentCase& c, std::ostream* out) { *out << c.name; }

class InspectInconsistent : public ::testing::TestWithParam<InconsistentCase> {};

TEST_P(InspectInconsistent, IsReportedAtItsOffset) {
    const InconsistentCase& c = GetParam();
    std::vector<uint8_t> image = FiftyByteImage();
    image[c.byte] = c.value;
    // Has to come after the change, or a CRC mismatch would be reported as a second problem.
    StoreCrc(image);
    const Inspection inspection = InspectImage(image.data(), image.size());
    EXPECT_TRUE(inspection.CrcOk());
    EXPECT_TRUE(HasProblem(inspection, c.severity, c.offset, c.text)) << Problems(inspection);
    // One changed byte must give one problem, with no others following from it.
    EXPECT_EQ(inspection.problems.size(), 1u) << Problems(inspection);
    // Warnings alone leave HasErrors false.
    EXPECT_EQ(inspection.HasErrors(), c.severity == Severity::kError);
}

// The values sit just outside what the image allows: 2 modules against 1 record, buffer 5 where
// DSP 0 has 1, and DSP 12 where the header's counts stop at DSP 11. What contradicts the image's
// own structure is an error, and what can still be read is a warning.
INSTANTIATE_TEST_SUITE_P(
    Inspect, InspectInconsistent,
    ::testing::Values(
        InconsistentCase{"ModuleCount", 4, 2, Severity::kError, 4,
                         "the header counts 2 modules, the image holds 1 whole records"},
        InconsistentCase{"PhysicalKind", 48, 7, Severity::kError, 48,
                         "record 0 (module 1) physical port of output 0: interface kind 7 is none of TDM, LP0, LP1"},
        InconsistentCase{"BufferBeyondTheCount", 44, 5, Severity::kWarning, 44,
                         "record 0 (module 1) output 0: buffer 5, but the header counts 1 buffers on DSP 0"},
        InconsistentCase{"DspBeyondTheHeader", 42, 12, Severity::kWarning, 42,
                         "record 0 (module 1): DSP 12 has no buffer count in the header"},
        InconsistentCase{"Version", 7, 2, Severity::kWarning, 7,
                         "version 2: the DSPs walk only version 1 images; the records are read as version 1"},
        InconsistentCase{"Reserved", 6, 1, Severity::kWarning, 6, "reserved byte is 1, not 0"}),
    [](const ::testing::TestParamInfo<InconsistentCase>& info) { return std::string(info.param.name); });

// A module without ports, so that records built from it are all of the same length. The id is made
// from nid and differs as long as the nids do.
std::shared_ptr<jModule> ModuleOn(int nid, int dsp) {
    auto module = std::make_shared<jModule>();
    module->id = "m" + std::to_string(nid);
    module->nid = nid;
    module->type = 30;
    module->dsp_index = dsp;
    return module;
}

TEST(Inspect, RecordsAreGroupedPerDspInImageOrder) {
    // The DSPs alternate 1, 0, 1, so image order and DSP order differ: record 1 has to come first,
    // alone under DSP 0, then records 0 and 2 under DSP 1.
    const auto built = flowchart::BuildImage({0, 0}, {ModuleOn(1, 1), ModuleOn(2, 0), ModuleOn(3, 1)});
    const Inspection inspection = InspectImage(built.bytes.data(), built.bytes.size());
    EXPECT_TRUE(inspection.problems.empty()) << Problems(inspection);
    std::vector<std::string> groups;
    for (const std::string& line : tooltest::Lines(cli::tools::InspectionText(inspection, "x.db"))) {
        // 20 characters are just enough for "  record 1 at offset", so the offsets and the rest of
        // the line stay out of the comparison.
        if (line.rfind("DSP ", 0) == 0 || line.rfind("  record ", 0) == 0) groups.push_back(line.substr(0, 20));
    }
    const std::vector<std::string> expected = {"DSP 0: 1 record(s)", "  record 1 at offset", "DSP 1: 2 record(s)",
                                               "  record 0 at offset", "  record 2 at offset"};
    EXPECT_EQ(groups, expected);
}

// Bytes behind the records that the header counts are one problem with their
// offset and length; they are never decoded, so a long tail of zeros (which
// would read as records of 12 bytes each) costs no records at all.
TEST(Inspect, BytesAfterTheCountedRecordsAreReportedNotDecoded) {
    const auto built = flowchart::BuildImage({0, 0}, {ModuleOn(1, 0), ModuleOn(2, 1), ModuleOn(3, 1)});
    const size_t imageEnd = built.bytes.size();
    // The three records are equally long, so a third of the bytes behind the header is one record.
    // With heads of 12 bytes and no ports the image is 32 + 36 = 68 bytes long and the second
    // record ends at 56.
    const size_t secondRecordEnd = imageEnd - (imageEnd - flowchart::kHeaderSize) / 3;
    // The first case adds a mebibyte of zeros behind a correct count; read as records of 12 bytes
    // it would be over 87000 of them. The second adds nothing and lowers the count to 2, so the
    // third record itself becomes the trailing part.
    const struct {
        const char* name;
        size_t tail;           // zero bytes appended
        uint8_t moduleCount;   // header count written
        size_t records;        // records decoded
        size_t trailingStart;  // where the reported bytes start
    } cases[] = {
        {"ZeroTail", size_t{1} << 20, 3, 3, imageEnd},
        {"CountBelowTheRecords", 0, 2, 2, secondRecordEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = built.bytes;
        image[flowchart::kModuleCountOffset] = c.moduleCount;
        // New bytes are zero; a tail of 0 leaves the image as it is.
        image.resize(image.size() + c.tail, 0);
        // Stored last, as the CRC covers the tail and the changed count.
        StoreCrc(image);
        const Inspection inspection = InspectImage(image.data(), image.size());
        EXPECT_EQ(inspection.records.size(), c.records);
        EXPECT_FALSE(inspection.endsExactly);
        // In the second case this is the length of one record.
        const size_t trailing = image.size() - c.trailingStart;
        EXPECT_TRUE(HasProblem(inspection, Severity::kError, c.trailingStart,
                               std::to_string(trailing) + " trailing bytes after the " +
                                   std::to_string(c.moduleCount) + " records that the header counts (offset " +
                                   std::to_string(c.trailingStart) +
                                   " to the end); the DSPs walk them as further records"))
            << Problems(inspection);
        // The whole tail is a single problem, however long it is, and the CRC adds none.
        EXPECT_EQ(inspection.problems.size(), 1u) << Problems(inspection);
    }
}

struct CommandCase {
    const char* name;
    std::string file;  // written into the folder as image.db; empty: none
    // The arguments behind the command word inspect.
    std::vector<std::string> args;
    int status;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class InspectCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(InspectCommand, ExitStatus) {
    const CommandCase& c = GetParam();
    testsupport::ScopedWorkDir dir;
    // The file is written under a fixed name into the test's own folder; the cases without content
    // rely on image.db not being there.
    if (!c.file.empty()) testsupport::WriteFile(dir.Path() / "image.db", c.file);
    std::vector<std::string> args = {"inspect"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tooltest::ToolRun run = tooltest::RunTool(args);
    // Only the status is compared; the output is there to explain a failure.
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
}

// Copies by range, so zero bytes in the image are kept; a conversion through a C string would stop
// at the first one.
std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A sound image ends with kExitOk as text and as JSON. An image with errors gives the same
// kExitFailure as a file that is missing, while no file or two files are a usage error. The cut
// one keeps its header whole but only 45 - 32 = 13 of the record's 18 bytes.
INSTANTIATE_TEST_SUITE_P(
    Inspect, InspectCommand,
    ::testing::Values(CommandCase{"Sound", AsText(FiftyByteImage()), {"image.db"}, cli::kExitOk},
                      CommandCase{"SoundAsJson", AsText(FiftyByteImage()), {"image.db", "--json"}, cli::kExitOk},
                      CommandCase{"Cut", AsText(FiftyByteImage()).substr(0, 45), {"image.db"}, cli::kExitFailure},
                      CommandCase{"Missing", "", {"image.db"}, cli::kExitFailure},
                      CommandCase{"NoFile", "", {}, cli::kExitUsage},
                      CommandCase{"TwoFiles", "", {"a.db", "b.db"}, cli::kExitUsage}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST(Inspect, CommandPrintsOneJsonLine) {
    testsupport::ScopedWorkDir dir;
    testsupport::WriteFile(dir.Path() / "image.db", AsText(FiftyByteImage()).substr(0, 45));
    const tooltest::ToolRun run = tooltest::RunTool({"inspect", "image.db", "--json"});
    // One line also for an image with errors, so a caller can read the output line by line.
    ASSERT_EQ(tooltest::Lines(run.out).size(), 1u) << run.out;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(run.out.c_str()), cJSON_Delete);
    ASSERT_TRUE(root);
    // The cut record is expected as the second problem, so the order of the list matters here. It
    // names record 0 and that record's start at 32, not the byte 45 where the image ends.
    const cJSON* problem = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "problems"), 1);
    EXPECT_STREQ(cJSON_GetObjectItem(problem, "severity")->valuestring, "error");
    EXPECT_EQ(cJSON_GetObjectItem(problem, "record")->valueint, 0);
    EXPECT_EQ(cJSON_GetObjectItem(problem, "offset")->valueint, 32);
}

}  // namespace
