/*
 * Drives whole library calls through RunMervane in a scratch working folder and checks the return
 * value, the messages the callback received, and the files dsplog.txt and out.json. The fixture
 * writes a small valid topology and resource file before a test, so a test replaces just the input
 * it wants broken. Two kinds of failure are told apart: an unsupported type or a resource without
 * text ends the call with -1, while a bad topology or output path is reported and the call still
 * returns 0. Messages pile up in the recorder, so a test that makes several calls clears it
 * between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "entry/Entry.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Recorded;
using testsupport::WriteFile;

const char kDocument[] = R"({"contents":{"ipaddr":"","version":1,"list_topo":[]}})";
// One module entry is enough for the resource to load as a non-empty catalogue; the topology above
// lists nothing, so no test relies on the two matching.
const char kResource[] = R"({"modules":[{"module_name":"mic","module_type":1,"cpu_ulitity":1,"level_num":1}]})";

// "DLL Build Date:Dec  2 2026,Time 17:05:09.\n": the forms of the
// compiler's date and time macros.
bool IsBuildLine(const std::string& line) {
    // ^ upper-case letter, ~ lower-case letter, ? digit or space, # digit;
    // everything else stands for itself.
    static const std::string kShape = "DLL Build Date:^~~ ?# ####,Time ##:##:##.\n";
    // Equal lengths keep line[i] in range below, and also rule out extra text after the final line
    // end.
    if (line.size() != kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        // The character functions of cctype are undefined for negative values, which a plain char
        // above 127 may have.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        bool fits = false;
        switch (kShape[i]) {
            case '^': fits = std::isupper(c) != 0; break;
            case '~': fits = std::islower(c) != 0; break;
            // The date macro pads a one-digit day with a space, so "Dec  2" fits as well as "Dec
            // 12".
            case '?': fits = c == ' ' || std::isdigit(c) != 0; break;
            case '#': fits = std::isdigit(c) != 0; break;
            default: fits = line[i] == kShape[i]; break;
        }
        if (!fits) return false;
    }
    return true;
}

class EntryTest : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;

    // Runs before each test body; the names are relative, so they land in the scratch folder and
    // match the defaults of Run.
    void SetUp() override {
        WriteFile("topology.json", kDocument);
        WriteFile("resource.json", kResource);
    }

    int Run(int type, int subtype, const char* topology = "topology.json", const char* resource = "resource.json",
            const char* output = "out.json") {
        // The callback is a plain function without a context argument, yet its messages end up in
        // this fixture's recorder.
        return RunMervane(type, subtype, testsupport::MessageRecorder::Callback, topology, resource, output);
    }

    std::string LogFile() const { return ReadFile(dir.Path() / "dsplog.txt"); }

    // Level, code and text must all be equal for a message to count, so a changed line end or file
    // name gives 0.
    int Count(const Recorded& message) const {
        return static_cast<int>(std::count(recorder.messages.begin(), recorder.messages.end(), message));
    }

    // Everything after the product and build lines.
    std::string LogAfterHeader(const std::string& productLine) const {
        const std::string log = LogFile();
        // EXPECT is used in this helper because the ASSERT macros return without a value, which a
        // function returning a string cannot do.
        EXPECT_EQ(log.compare(0, productLine.size(), productLine), 0) << log;
        // The search starts behind the product line. With "product type 21 subtype 3.\n" that is
        // offset 27; the 42 characters of the build line end at offset 68, and the returned rest
        // starts at 69.
        const size_t buildEnd = log.find('\n', productLine.size());
        EXPECT_NE(buildEnd, std::string::npos) << log;
        const std::string buildLine = log.substr(productLine.size(), buildEnd + 1 - productLine.size());
        EXPECT_TRUE(IsBuildLine(buildLine)) << buildLine;
        return buildEnd == std::string::npos ? "" : log.substr(buildEnd + 1);
    }

    // Joins the texts with nothing between them, as the log does, so the two can be compared as
    // whole strings.
    std::string CallbackTexts() const {
        std::string all;
        for (const std::string& text : recorder.Texts()) all += text;
        return all;
    }
};

TEST_F(EntryTest, UnsupportedTypeGoesStraightToTheCallback) {
    for (int type : {0, 13, 15, 18, 25, 28, 49, 55, -1}) {
        recorder.messages.clear();
        EXPECT_EQ(Run(type, 0), -1) << type;
        EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 1, "device type error."}})) << type;
        // An analyser creates dsplog.txt when it is constructed, so a missing log shows that the
        // type was refused before there was one.
        EXPECT_FALSE(std::filesystem::exists("dsplog.txt")) << type;
        EXPECT_FALSE(std::filesystem::exists("out.json")) << type;
    }
}

TEST_F(EntryTest, UnsupportedTypeLeavesAnEarlierLogAlone) {
    WriteFile("dsplog.txt", "earlier call\n");
    EXPECT_EQ(Run(15, 0), -1);
    EXPECT_EQ(LogFile(), "earlier call\n");
    // With a null callback the refusal has nowhere to go; the return value is then the sole sign
    // of it.
    EXPECT_EQ(RunMervane(16, 0, nullptr, "topology.json", "resource.json", "out.json"), -1);
    EXPECT_EQ(LogFile(), "earlier call\n");
}

// The product and build lines open the log and never reach the callback;
// everything after them is what the callback received, in order.
TEST_F(EntryTest, LogHoldsHeaderLinesThenEveryMessage) {
    EXPECT_EQ(Run(21, 3), 0);
    const std::string rest = LogAfterHeader("product type 21 subtype 3.\n");
    EXPECT_EQ(rest, CallbackTexts());
    for (const std::string& text : recorder.Texts()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("product type", 0), std::string::npos) << text;
        EXPECT_EQ(text.rfind("DLL Build Date", 0), std::string::npos) << text;
    }
    EXPECT_EQ(Count({2, 0, "Simulate the behavior of DSP.\n"}), 1);
    EXPECT_TRUE(std::filesystem::exists("out.json"));
}

TEST_F(EntryTest, ResourceThatYieldsNoTextEndsTheCall) {
    WriteFile("empty.json", "");
    // The cast gives the list a single element type; a bare nullptr next to string literals would
    // not compile.
    for (const char* resource : {"empty.json", "missing.json", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(resource ? resource : "null");
        recorder.messages.clear();
        EXPECT_EQ(Run(14, 0, "topology.json", resource), -1);
        EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 10, "dsp resource file unfound."}}));
        // The message carries no line end, and none is added.
        EXPECT_EQ(LogAfterHeader("product type 14 subtype 0.\n"), "dsp resource file unfound.");
        EXPECT_FALSE(std::filesystem::exists("out.json"));
    }
}

// Unlike an empty resource, this one has text, so the call is not ended: the parse failure is
// reported and the simulation line still appears.
TEST_F(EntryTest, ResourceThatIsNoJsonObjectIsReportedAndTheCallGoesOn) {
    for (const char* text : {"no json here", "[1,2]"}) {
        SCOPED_TRACE(text);
        WriteFile("bad-resource.json", text);
        recorder.messages.clear();
        EXPECT_EQ(Run(14, 0, "topology.json", "bad-resource.json"), 0);
        EXPECT_EQ(Count({1, 7, "parse file bad-resource.json fail.\n"}), 1);
        EXPECT_EQ(Count({2, 0, "Simulate the behavior of DSP.\n"}), 1);
    }
}

TEST_F(EntryTest, MissingTopologyStillRunsTheLaterPhases) {
    // The old content shows that a topology that cannot be opened never leads to the output being
    // opened for writing, which would empty it.
    WriteFile("out.json", "earlier result");
    EXPECT_EQ(Run(14, 0, "missing.json"), 0);
    EXPECT_EQ(Count({1, 5, "open file missing.json fail.\n"}), 1);
    EXPECT_EQ(Count({2, 0, "Simulate the behavior of DSP.\n"}), 1);
    EXPECT_EQ(ReadFile("out.json"), "earlier result");
}

// Text that yields no document is handled as an empty file: the output is
// left as it was and the image is built from what it holds.
TEST_F(EntryTest, UnparseableTopologyIsReportedAndLeavesTheOutputAlone) {
    WriteFile("broken.json", "{\"contents\": [");
    EXPECT_EQ(Run(14, 0, "broken.json"), 0);
    EXPECT_EQ(Count({1, 7, "parse file broken.json fail.\n"}), 1);
    // Nothing was compiled, so out.json does not exist when the image step tries to read it.
    EXPECT_EQ(Count({1, 5, "open file out.json fail.\n"}), 1);
    EXPECT_FALSE(std::filesystem::exists("out.json"));
}

// A stray comma in a topology compiled in place: the file stays byte for
// byte, and the image step finds no topology in it.
TEST_F(EntryTest, InPlaceCompileOfABrokenTopologyKeepsTheFile) {
    const std::filesystem::path example = testsupport::SourceDir() / "examples" / "base-two-dsp";
    std::string text = ReadFile(example / "topology.json");
    const size_t firstKey = text.find("\"list_topo\"");
    // Without the key the insert below would throw instead of giving a clear failure.
    ASSERT_NE(firstKey, std::string::npos);
    text.insert(firstKey, ",");
    WriteFile("topology.json", text);
    const std::string resource = (example / "dsp_resource.json").string();
    // Topology and output are the same path here, so opening the output before the parse has
    // succeeded would destroy the input.
    EXPECT_EQ(Run(14, 0, "topology.json", resource.c_str(), "topology.json"), 0);
    EXPECT_EQ(Count({1, 7, "parse file topology.json fail.\n"}), 1);
    EXPECT_EQ(Count({1, 8, "no topology in topology.json, flowchart not built.\n"}), 1);
    EXPECT_EQ(ReadFile("topology.json"), text);
}

// Type 19 with subtype 0 has no DSP: the call still runs every phase and
// returns 0, and the simulation walks no DSP, where type 14 walks two.
TEST_F(EntryTest, ProductWithoutDspsWalksNoDsp) {
    const std::filesystem::path example = testsupport::SourceDir() / "examples" / "base-two-dsp";
    const std::string topology = (example / "topology.json").string();
    const std::string resource = (example / "dsp_resource.json").string();
    const auto dspWalks = [this] {
        int walks = 0;
        // The comparison adds 1 for a text that contains the phrase and 0 otherwise.
        for (const std::string& text : recorder.Texts()) walks += text.find(" modules num ") != std::string::npos;
        return walks;
    };
    EXPECT_EQ(Run(14, 0, topology.c_str(), resource.c_str()), 0);
    EXPECT_EQ(dspWalks(), 2);
    // Without this the two walks of type 14 would still be counted for type 19.
    recorder.messages.clear();
    EXPECT_EQ(Run(19, 0, topology.c_str(), resource.c_str()), 0);
    EXPECT_EQ(Count({2, 0, "Simulate the behavior of DSP.\n"}), 1);
    EXPECT_EQ(dspWalks(), 0);
}

// A null path names no file, not even one called "(null)".
TEST_F(EntryTest, NullTopologyPathOpensNothing) {
    // A decoy: if the null path were turned into the text "(null)" and then opened, this document
    // would compile and out.json would appear.
    WriteFile("(null)", kDocument);
    EXPECT_EQ(Run(14, 0, nullptr), 0);
    EXPECT_EQ(Count({1, 5, "open file (null) fail.\n"}), 1);
    EXPECT_FALSE(std::filesystem::exists("out.json"));
    EXPECT_EQ(ReadFile("(null)"), kDocument);
}

TEST_F(EntryTest, NullOutputPathIsReportedByBothPhasesThatUseIt) {
    EXPECT_EQ(Run(14, 0, "topology.json", "resource.json", nullptr), 0);
    // One report comes from writing the output and one from reading it back for the image.
    EXPECT_EQ(Count({1, 5, "open file (null) fail.\n"}), 2);
    EXPECT_FALSE(std::filesystem::exists("(null)"));
}

// The resource is checked before the topology and output are touched, so its message is the only
// one and the call ends there.
TEST_F(EntryTest, AllPathsNullReportsTheResource) {
    EXPECT_EQ(RunMervane(14, 0, testsupport::MessageRecorder::Callback, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 10, "dsp resource file unfound."}}));
}

}  // namespace
