// What whole calls do with the files they are given when the file system
// gets in the way: a full disk, FIFOs and devices, folders that take no
// file, links, and an output that names the resource file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "entry/Entry.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOutcome;
using testsupport::ReadFile;
using testsupport::Recorded;
using testsupport::WriteFile;

const char kEarlierOutput[] = "output of an earlier call";
const char kEarlierImage[] = "image of an earlier call";

std::string Shown(const Recorded& m) {
    std::ostringstream text;
    ::operator<<(text, m);
    return text.str();
}

std::string Listed(const std::vector<Recorded>& messages) {
    std::string text;
    for (const Recorded& m : messages) text += "  " + Shown(m) + "\n";
    return text;
}

class CallFiles : public ::testing::Test {
protected:
    testsupport::ExampleWorkDir dir;
};

// A full disk (a file size limit) fails the writes: the files keep what they
// held, each failure is reported once, and the call goes on to its end.
TEST_F(CallFiles, FullDiskLeavesEveryFileWhole) {
    struct Case {
        const char* name;
        const char* output;
        rlim_t limit;
        std::vector<Recorded> reported;
        bool imageFails;
    };
    const Case cases[] = {
        // The analysed topology (9 540 bytes) does not fit, the log (3 785)
        // and the image (424) do; in place, the topology file is kept.
        {"Output", "out.json", 6000, {{1, 15, "write file out.json fail.\n"}}, false},
        {"InPlace", "topology.json", 6000, {{1, 15, "write file topology.json fail.\n"}}, false},
        // In place again, the image is built from the topology file as it
        // was, and does not fit either.
        {"Everything",
         "topology.json",
         300,
         {{1, 15, "write file topology.json fail.\n"},
          {1, 15, "write file flowchart.db fail.\n"},
          {1, 15, "write file dsplog.txt fail.\n"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("out.json", kEarlierOutput);
        WriteFile("flowchart.db", kEarlierImage);
        const std::string topology = ReadFile("topology.json");
        const ChildOutcome outcome =
            testsupport::CallInChild({c.limit, false}, "topology.json", "resource.json", c.output);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitStatus, 0);
        for (const Recorded& failure : c.reported) {
            EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), failure), 1)
                << Shown(failure) << " among\n" << Listed(outcome.messages);
        }
        EXPECT_TRUE(testsupport::HasMessage(outcome.messages, {2, 0, "Simulate the behavior of DSP.\n"}));
        EXPECT_EQ(ReadFile("topology.json"), topology);
        EXPECT_EQ(ReadFile("out.json"), kEarlierOutput);
        if (c.imageFails) {
            EXPECT_EQ(ReadFile("flowchart.db"), kEarlierImage);
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"dsplog.txt", "flowchart.db", "out.json", "resource.json",
                                                   "topology.json"}));
    }
}

// A FIFO is never opened (the open would wait for its other end), and a
// device or folder is no file: each is reported as a file that cannot be
// opened. The child fails the case that would hang.
TEST_F(CallFiles, OnlyRegularFilesAreReadOrReplaced) {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_directory("folder");
    // A file past the size limit is never read either; sparse, it takes no room.
    for (const auto& [name, size] : {std::pair{"two-gib.json", uintmax_t{1} << 31}, {"three-gb.json", 3000000000u}}) {
        WriteFile(name, "");
        fs::resize_file(name, size);
    }
    const Recorded resourceUnfound{1, 10, "dsp resource file unfound."};
    struct Case {
        const char* name;
        std::string topology, resource, output;
        int result;
        std::vector<Recorded> reported;
    };
    const std::vector<Case> cases = {
        {"TopologyFifo", "fifo", "resource.json", "out.json", 0, {{1, 5, "open file fifo fail.\n"}}},
        {"TopologyOf2GiB", "two-gib.json", "resource.json", "out.json", 0,
         {{1, 6, "read file two-gib.json too large.\n"}}},
        {"TopologyDevice", "/dev/zero", "resource.json", "out.json", 0, {{1, 5, "open file /dev/zero fail.\n"}}},
        {"OutputFifo", "topology.json", "resource.json", "fifo", 0, {{1, 5, "open file fifo fail.\n"}}},
        {"OutputDevice", "topology.json", "resource.json", "/dev/full", 0, {{1, 5, "open file /dev/full fail.\n"}}},
        {"OutputFolder", "topology.json", "resource.json", "folder", 0, {{1, 5, "open file folder fail.\n"}}},
        {"ResourceFifo", "topology.json", "fifo", "out.json", testsupport::kCallFailed, {resourceUnfound}},
        {"ResourceDevice", "topology.json", "/dev/zero", "out.json", testsupport::kCallFailed, {resourceUnfound}},
        {"ResourceFolder", "topology.json", "folder", "out.json", testsupport::kCallFailed, {resourceUnfound}},
        {"ResourceOf2GiB", "topology.json", "two-gib.json", "out.json", testsupport::kCallFailed, {resourceUnfound}},
        {"ResourceOf3GB", "topology.json", "three-gb.json", "out.json", testsupport::kCallFailed, {resourceUnfound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome = testsupport::CallInChild({}, c.topology, c.resource, c.output);
        ASSERT_TRUE(outcome.finished) << "the call did not return";
        EXPECT_EQ(outcome.exitStatus, c.result);
        for (const Recorded& message : c.reported)
            EXPECT_TRUE(testsupport::HasMessage(outcome.messages, message)) << Shown(message) << " among\n" << Listed(outcome.messages);
        EXPECT_TRUE(fs::is_fifo("fifo"));
        EXPECT_TRUE(fs::is_empty("folder"));
    }
}

// flowchart.db as a FIFO: neither its write nor its read-back opens it.
TEST_F(CallFiles, FlowchartFifoIsNeitherWrittenNorRead) {
    ASSERT_EQ(mkfifo("flowchart.db", 0600), 0);
    const ChildOutcome outcome = testsupport::CallInChild({}, "topology.json", "resource.json", "out.json");
    ASSERT_TRUE(outcome.finished) << "the call did not return";
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(testsupport::HasMessage(outcome.messages, {1, 5, "open file flowchart.db fail.\n"})) << Listed(outcome.messages);
    EXPECT_TRUE(testsupport::HasMessage(outcome.messages, {1, 5, "DSP open file 'flowchart.dat' fail.\n"}));
    EXPECT_TRUE(fs::is_fifo("flowchart.db"));
}

// A working folder that takes no file: dsplog.txt cannot be opened, which the
// callback hears first, and an earlier log stays; the output, in a folder
// that may be written, is still written, and a file of the closed folder that
// may be written is written in place.
TEST_F(CallFiles, ClosedWorkingFolderIsReported) {
    WriteFile("dsplog.txt", "log of an earlier call\n");
    ASSERT_EQ(chmod("dsplog.txt", 0444), 0);
    fs::create_directory("open");
    WriteFile("in-place.json", kEarlierOutput);
    ASSERT_EQ(chmod("in-place.json", 0666), 0);
    testsupport::OpenFolderToChild("open", true);
    testsupport::OpenFolderToChild(dir.Path(), false);
    const ChildOutcome toOpenFolder =
        testsupport::CallInChild({0, true}, "topology.json", "resource.json", "open/out.json");
    const ChildOutcome inPlace = testsupport::CallInChild({0, true}, "topology.json", "resource.json", "in-place.json");
    testsupport::OpenFolderToChild(dir.Path(), true);

    for (const ChildOutcome* outcome : {&toOpenFolder, &inPlace}) {
        ASSERT_TRUE(outcome->finished);
        EXPECT_EQ(outcome->exitStatus, 0);
        ASSERT_FALSE(outcome->messages.empty());
        EXPECT_EQ(outcome->messages.front(), (Recorded{1, 5, "open file dsplog.txt fail.\n"}));
        EXPECT_EQ(std::count(outcome->messages.begin(), outcome->messages.end(),
                             Recorded{1, 5, "open file dsplog.txt fail.\n"}),
                  1);
        EXPECT_TRUE(testsupport::HasMessage(outcome->messages, {1, 5, "open file flowchart.db fail.\n"})) << Listed(outcome->messages);
    }
    EXPECT_EQ(ReadFile("dsplog.txt"), "log of an earlier call\n");
    const std::string analysed = ReadFile("open/out.json");
    EXPECT_EQ(analysed.rfind("{\"contents\":", 0), 0u) << analysed;
    EXPECT_EQ(ReadFile("in-place.json"), analysed);
}

// The output as a link: the file it names gets the text and keeps its
// permission bits, and the link stays.
TEST_F(CallFiles, OutputLinkIsFollowed) {
    fs::create_directory("results");
    WriteFile("results/analysed.json", kEarlierOutput);
    ASSERT_EQ(chmod("results/analysed.json", 0640), 0);
    fs::create_symlink("results/analysed.json", "out.json");
    EXPECT_EQ(RunMervane(14, 0, nullptr, "topology.json", "resource.json", "out.json"), 0);
    EXPECT_TRUE(fs::is_symlink("out.json"));
    const std::string analysed = ReadFile("results/analysed.json");
    EXPECT_EQ(analysed.rfind("{\"contents\":", 0), 0u) << analysed;
    struct stat info {};
    ASSERT_EQ(stat("results/analysed.json", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// An output that names the resource file, however spelled, is refused before
// anything is read or written.
TEST_F(CallFiles, OutputNamingTheResourceIsRefused) {
    fs::create_symlink("resource.json", "resource-link.json");
    const std::string resource = ReadFile("resource.json");
    for (const char* output : {"resource.json", "./resource.json", "resource-link.json"}) {
        SCOPED_TRACE(output);
        testsupport::MessageRecorder recorder;
        EXPECT_EQ(RunMervane(14, 0, testsupport::MessageRecorder::Callback, "topology.json", "resource.json", output),
                  -1);
        const std::string refusal = std::string("output file ") + output + " is the resource file, nothing written.\n";
        EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 16, refusal}}));
        EXPECT_EQ(ReadFile("resource.json"), resource);
        EXPECT_FALSE(fs::exists("flowchart.db"));
        const std::string log = ReadFile("dsplog.txt");
        EXPECT_EQ(log.substr(log.size() - refusal.size()), refusal);
    }
}

// A topology, resource or output path that names the call's log or image,
// however spelled, would have that file truncated or replaced under the
// call: the call is refused before the log is opened, and no file changes.
TEST_F(CallFiles, PathsNamingTheCallsOwnFilesAreRefused) {
    const std::string earlierLog = "log of an earlier call\n";
    fs::create_symlink("dsplog.txt", "log-link.json");
    fs::create_symlink("flowchart.db", "image-link.json");
    const std::string absoluteLog = (dir.Path() / "dsplog.txt").string();
    struct Case {
        std::string topology, resource, output;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"dsplog.txt", "resource.json", "out.json", "topology file dsplog.txt is the call's dsplog.txt"},
        {"./dsplog.txt", "resource.json", "out.json", "topology file ./dsplog.txt is the call's dsplog.txt"},
        {"topology.json", "log-link.json", "out.json", "resource file log-link.json is the call's dsplog.txt"},
        {"topology.json", "flowchart.db", "out.json", "resource file flowchart.db is the call's flowchart.db"},
        {"topology.json", "resource.json", absoluteLog, "output file " + absoluteLog + " is the call's dsplog.txt"},
        {"topology.json", "resource.json", "flowchart.db", "output file flowchart.db is the call's flowchart.db"},
        {"topology.json", "resource.json", "image-link.json", "output file image-link.json is the call's flowchart.db"},
    };
    for (const bool filesExist : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.refusal + (filesExist ? "" : " (neither file there yet)"));
            fs::remove("dsplog.txt");
            fs::remove("flowchart.db");
            if (filesExist) {
                WriteFile("dsplog.txt", earlierLog);
                WriteFile("flowchart.db", kEarlierImage);
            }
            testsupport::MessageRecorder recorder;
            EXPECT_EQ(RunMervane(14, 0, testsupport::MessageRecorder::Callback, c.topology.c_str(),
                                 c.resource.c_str(), c.output.c_str()),
                      -1);
            EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 16, c.refusal + ", nothing written.\n"}}));
            EXPECT_EQ(fs::exists("dsplog.txt"), filesExist);
            EXPECT_EQ(fs::exists("flowchart.db"), filesExist);
            if (filesExist) {
                EXPECT_EQ(ReadFile("dsplog.txt"), earlierLog);
                EXPECT_EQ(ReadFile("flowchart.db"), kEarlierImage);
            }
            EXPECT_FALSE(fs::exists("out.json"));
        }
    }
    // An unknown product is told first, as ever.
    testsupport::MessageRecorder recorder;
    EXPECT_EQ(RunMervane(999, 0, testsupport::MessageRecorder::Callback, "dsplog.txt", "resource.json", "out.json"), -1);
    EXPECT_EQ(recorder.messages, (std::vector<Recorded>{{1, 1, "device type error."}}));
}

}  // namespace
