/*
 * Checks how the analyser object reports and stores its settings. Constructing one truncates
 * dsplog.txt in the working folder; Log and Report then format a message, append it to that file
 * and hand it to the callback once SetCallback has supplied one. Most log tests keep the analyser
 * in an inner block, so that it is destroyed before the file is compared. The last test covers the
 * integer settings, whose members are narrower than the setter arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "entry/ITopo.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Recorded;

class AnalyserLog : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
    testsupport::MessageRecorder recorder;

    std::string LogFile() const { return ReadFile(dir.Path() / "dsplog.txt"); }
};

TEST_F(AnalyserLog, UnusedAnalyserLeavesEmptyLogAndConstructorValues) {
    // Old text in the file makes the truncation visible; with no file, an empty log would prove
    // less.
    testsupport::WriteFile("dsplog.txt", "text of an earlier call\n");
    {
        ITopo analyser;
        EXPECT_EQ(analyser.DspNum(), 0);
        EXPECT_EQ(analyser.ChannelBase(), 96);
        EXPECT_EQ(analyser.LinkMode(), 0);
        EXPECT_EQ(analyser.ModeFlag(), 1);
        EXPECT_EQ(analyser.StandaloneDsp(), 0);
        EXPECT_EQ(analyser.InputPhyStride(), 4);
        EXPECT_EQ(analyser.OutputPhyStride(), 4);
        // Truncated as soon as the analyser exists, not when it first logs.
        EXPECT_EQ(LogFile(), "");
    }
    ASSERT_TRUE(std::filesystem::exists("dsplog.txt"));
    EXPECT_EQ(LogFile(), "");
}

TEST_F(AnalyserLog, EachAnalyserTruncatesTheLog) {
    {
        ITopo first;
        first.Log(2, 0, "first call\n");
    }
    {
        ITopo second;
        second.Log(2, 0, "second call\n");
    }
    // Only the second text remains, so analysers that follow each other in one folder do not add
    // up their logs.
    EXPECT_EQ(LogFile(), "second call\n");
}

TEST_F(AnalyserLog, MessagesBeforeSetCallbackReachTheFileOnly) {
    {
        ITopo analyser;
        // This message is not replayed when the callback is set later, which is how header lines
        // can be in the log without reaching the host.
        analyser.Log(2, 0, "product type %d subtype %d.\n", 14, 0);
        analyser.SetCallback(testsupport::MessageRecorder::Callback);
        analyser.Log(1, 5, "open file %s fail.\n", "a.json");
    }
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 5, "open file a.json fail.\n"}}));
    EXPECT_EQ(LogFile(), "product type 14 subtype 0.\nopen file a.json fail.\n");
}

TEST_F(AnalyserLog, TextWithoutLineEndIsContinuedByTheNextMessage) {
    {
        ITopo analyser;
        analyser.SetCallback(testsupport::MessageRecorder::Callback);
        // Report takes level, code and format from one message constant, where Log takes them
        // separately.
        analyser.Report(msg::kResourceUnfound);
        analyser.Report(msg::kSimulateLine);
    }
    EXPECT_EQ(LogFile(), "dsp resource file unfound.Simulate the behavior of DSP.\n");
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"dsp resource file unfound.", "Simulate the behavior of DSP.\n"}));
}

TEST_F(AnalyserLog, LongMessagesAreNeverCut) {
    // The fixed text adds 17 characters, so the messages run from 257 to 70017 characters; a
    // fixed-size buffer would show up as a cut text or a wrong length.
    for (size_t idLength : {240u, 241u, 242u, 243u, 1000u, 70000u}) {
        const std::string id(idLength, 'm');
        const std::string expected = "module " + id + " unfound.\n";
        int length = 0;
        {
            ITopo analyser;
            analyser.SetCallback(testsupport::MessageRecorder::Callback);
            length = analyser.Report(msg::kModuleUnfound, id.c_str());
        }
        EXPECT_EQ(length, static_cast<int>(expected.size()));
        ASSERT_FALSE(recorder.messages.empty());
        // The recorder keeps the messages of earlier lengths, so only the last is compared; the
        // log needs no such care because each new analyser empties it.
        EXPECT_EQ(recorder.messages.back().text, expected) << idLength;
        EXPECT_EQ(LogFile(), expected) << idLength;
    }
}

TEST_F(AnalyserLog, ReturnsFormattedLengthAndFormatsLikePrintf) {
    ITopo analyser;
    analyser.SetCallback(testsupport::MessageRecorder::Callback);
    // The double is printed with six decimals, as %f does, which makes 26 characters with the line
    // end; that count is the return value.
    const std::string expected = "DSP 1 resource 41.500000.\n";
    EXPECT_EQ(analyser.Report(msg::kDspResource, 1, 41.5), static_cast<int>(expected.size()));
    EXPECT_EQ(recorder.messages.back(), (Recorded{2, 0, expected}));
}

// dsplog.txt as a folder: the log cannot be opened, which the callback hears
// once, as soon as it is set; messages still reach it and nothing fails.
TEST_F(AnalyserLog, UnopenableLogFileLeavesTheCallback) {
    std::filesystem::create_directory("dsplog.txt");
    {
        ITopo analyser;
        // Neither the file nor a callback can take this one, so it is lost and missing from the
        // expected list.
        analyser.Log(2, 0, "product type %d subtype %d.\n", 14, 0);
        analyser.SetCallback(testsupport::MessageRecorder::Callback);
        analyser.Log(0, 3, "module id %s is not int the dsp resource file.\n", "m1");
        // Setting the callback again must not repeat the report about the log file.
        analyser.SetCallback(testsupport::MessageRecorder::Callback);
    }
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 5, "open file dsplog.txt fail.\n"},
                                                        {0, 3, "module id m1 is not int the dsp resource file.\n"}}));
    EXPECT_TRUE(std::filesystem::is_directory("dsplog.txt"));
}

TEST_F(AnalyserLog, NoCallbackWritesTheFileOnly) {
    {
        ITopo analyser;
        // A null callback is a valid setting and must not be called.
        analyser.SetCallback(nullptr);
        analyser.Log(1, 6, "read file %s empty.\n", "t.json");
    }
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(LogFile(), "read file t.json empty.\n");
}

TEST_F(AnalyserLog, WarnsSkippedItemOncePerStepAndModule) {
    {
        ITopo analyser;
        analyser.SetCallback(testsupport::MessageRecorder::Callback);
        analyser.WarnSkipped("AssignBuffers", "m1", "input port 9");
        // Dropped: step and module are those of the call before, and the item text is not part of
        // what is compared.
        analyser.WarnSkipped("AssignBuffers", "m1", "input port 10");
        analyser.WarnSkipped("AssignBuffers", "m2", "input port 9");
        // The module was already warned about, but under another step, so this one is reported.
        analyser.WarnSkipped("BuildFpgaRoutes", "m1", "tag 40");
        // A null step is accepted, printed as empty text and treated as a step of its own.
        analyser.WarnSkipped(nullptr, "m1", "tag 40");
    }
    const std::vector<Recorded> expected = {
        {0, 2, "module m1: input port 9, skipped by AssignBuffers.\n"},
        {0, 2, "module m2: input port 9, skipped by AssignBuffers.\n"},
        {0, 2, "module m1: tag 40, skipped by BuildFpgaRoutes.\n"},
        {0, 2, "module m1: tag 40, skipped by .\n"},
    };
    EXPECT_EQ(recorder.messages, expected);
}

TEST(AnalyserSettings, SettersCutToTheWidthOfEachMember) {
    // The analyser creates its log on construction, and this test has no fixture to supply a
    // folder.
    testsupport::ScopedWorkDir dir;
    ITopo analyser;
    // High bits are dropped, not clamped: 0x10002 becomes 2, 0x101 becomes 1 and 0x200 becomes 0,
    // so a non-zero argument can end up as an unset flag.
    analyser.SetDspMode(0x10002, 0x101, 0x200);
    EXPECT_EQ(analyser.DspNum(), 2);
    EXPECT_EQ(analyser.ModeFlag(), 1);
    EXPECT_EQ(analyser.StandaloneDsp(), 0);
    // The DSP count is signed and keeps -1, while the mode flag is unsigned and keeps 255.
    analyser.SetDspMode(-1, 255, 1);
    EXPECT_EQ(analyser.DspNum(), -1);
    EXPECT_EQ(analyser.ModeFlag(), 255);
    EXPECT_EQ(analyser.StandaloneDsp(), 1);
    // Both values lose bit 16. The channel base is unsigned, so 0x60 remains; the link mode is
    // signed, so the remaining 0x8000 reads as -32768.
    analyser.SetChannelBase(0x10060, 0x18000);
    EXPECT_EQ(analyser.ChannelBase(), 0x60);
    EXPECT_EQ(analyser.LinkMode(), -0x8000);
    // The same signedness seen from the other side: -1 turns into 65535 as a channel base, and 256
    // fits the link mode unchanged.
    analyser.SetChannelBase(-1, 256);
    EXPECT_EQ(analyser.ChannelBase(), 0xFFFF);
    EXPECT_EQ(analyser.LinkMode(), 256);
    // 65535 comes back positive, so the output stride is not held in a signed 16-bit member.
    analyser.SetPhyStrides(4, 65535);
    EXPECT_EQ(analyser.InputPhyStride(), 4);
    EXPECT_EQ(analyser.OutputPhyStride(), 65535);
}

}  // namespace
