// The tools read and write files as the library does: no FIFO or device is
// read or written (an open of a FIFO would wait for its other end, a device
// never ends), and a file too large for the library is said to be so. Each
// run goes in a child, which fails a run that would wait instead of hanging.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "cli/tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using tooltest::RunTool;
using tooltest::ToolRun;

// The tool's exit status, and its stderr as the child's one message.
testsupport::ChildOutcome RunToolInChild(const std::vector<std::string>& args) {
    testsupport::ChildSetup setup;
    setup.timeout = std::chrono::seconds(10);
    return testsupport::RunInChild(setup, [&] {
        const ToolRun run = RunTool(args);
        testsupport::ChildCallback(0, 0, run.err.c_str());
        return run.status;
    });
}

TEST(ToolFiles, FifosDevicesAndHugeFilesAreRefusedWithoutWaiting) {
    testsupport::ScopedWorkDir dir;
    const fs::path example = testsupport::SourceDir() / "examples" / "base-two-dsp";
    ASSERT_EQ(RunMervane(14, 0, nullptr, (example / "topology.json").c_str(), (example / "dsp_resource.json").c_str(),
                         "analysed.json"),
              0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    testsupport::WriteFile("huge.json", "");
    fs::resize_file("huge.json", 2200000000u);  // sparse: no room taken
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"inspect", "fifo"}, 1, "mervane inspect: cannot open fifo\n"},
        {{"inspect", "/dev/zero"}, 1, "mervane inspect: cannot open /dev/zero\n"},
        {{"graph", "analysed.json", "-o", "fifo"}, 1, "mervane graph: cannot write fifo\n"},
        {{"graph", "fifo"}, 1, "mervane graph: cannot open fifo\n"},
        {{"diff", "huge.json", "analysed.json"}, 2,
         "mervane diff: huge.json is too large (more than 2147483647 bytes)\n"},
        {{"diff", "/dev/zero", "analysed.json"}, 2, "mervane diff: cannot open /dev/zero\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const testsupport::ChildOutcome outcome = RunToolInChild(c.args);
        ASSERT_TRUE(outcome.finished) << "the tool did not return";
        EXPECT_EQ(outcome.exitStatus, c.status);
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages.front().text, c.err);
    }
    EXPECT_TRUE(fs::is_fifo("fifo"));
}

}  // namespace
