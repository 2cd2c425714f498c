// The log stream: the text reaches the file whole and in order however it is
// cut into lines, and a log that outgrows the file size limit fails its
// write instead of ending the process.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/LogStream.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class LogStreamTest : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
};

// Lines of every length around the stream's pieces: many short ones, one
// longer than a piece, the empty line; what was in the file before is gone.
TEST_F(LogStreamTest, TextReachesTheFileWholeAndInOrder) {
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) lines.push_back("module m" + std::to_string(i) + " dispatched.\n");
    lines.push_back(std::string(200000, 'x') + "\n");
    lines.push_back("");
    lines.push_back("last line without an end");
    WriteFile("dsplog.txt", std::string(300000, 'o'));
    std::string expected;
    {
        LogStream log;
        ASSERT_TRUE(log.Open("dsplog.txt"));
        for (const std::string& line : lines) {
            ASSERT_TRUE(log.Write(line.c_str()));
            expected += line;
        }
        EXPECT_TRUE(log.Close());
        EXPECT_FALSE(log.IsOpen());
        EXPECT_TRUE(log.Close()) << "a second close has nothing to write";
    }
    EXPECT_EQ(ReadFile("dsplog.txt"), expected);
}

// Bits of the child's answer.
constexpr int kNoWriteFailed = 1;
constexpr int kLeftBlocked = 2;
constexpr int kLeftPending = 4;
constexpr int kFailedEarly = 8;

// Under `ulimit -f 4`, where the limit's signal ends a process by default:
// the log of many lines passes the limit in the middle, not at its close. A
// write fails (once the text passed the limit, never before), and the
// thread's signal state is as it was.
TEST_F(LogStreamTest, LogPastTheFileSizeLimitFailsItsWrite) {
    constexpr size_t kLimit = 4096;
    const std::string line = "module m123 dispatched to DSP 1, level num 2.\n";
    testsupport::ChildSetup setup;
    setup.fileSizeLimit = kLimit;
    setup.fileSizeSignalKills = true;
    const testsupport::ChildOutcome outcome = testsupport::RunInChild(setup, [&] {
        LogStream log;
        if (!log.Open("dsplog.txt")) return 64;
        size_t taken = 0;
        bool failed = false;
        for (int i = 0; i < 10000 && !failed; ++i) {
            failed = !log.Write(line.c_str());
            taken += line.size();
        }
        log.Close();
        sigset_t mask, pending;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        sigpending(&pending);
        return (failed ? 0 : kNoWriteFailed) | (sigismember(&mask, SIGXFSZ) ? kLeftBlocked : 0) |
               (sigismember(&pending, SIGXFSZ) ? kLeftPending : 0) | (failed && taken <= kLimit ? kFailedEarly : 0);
    });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, 0) << "a signal ended the child, or the bits of its answer";
    const std::string written = ReadFile("dsplog.txt");
    EXPECT_EQ(written.size(), kLimit);
    std::string expected;
    while (expected.size() < kLimit) expected += line;
    EXPECT_EQ(written, expected.substr(0, kLimit));
}

}  // namespace
