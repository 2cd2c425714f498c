// Whole calls on file systems and files that get in the way: a file system
// that reserves no room, a file size limit whose signal would end the
// process, a log that is no file, names swapped between a file and a FIFO
// while calls run, and links that the system itself would not follow.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry/Entry.h"
#include "support/ChildProcess.h"
#include "support/RamfsMount.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOutcome;
using testsupport::ReadFile;
using testsupport::Recorded;
using testsupport::WriteFile;

const char kEarlierOutput[] = "output of an earlier call";

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsAnalysed(const std::string& text) { return text.rfind("{\"contents\":", 0) == 0; }

class FileSystemFaults : public ::testing::Test {
protected:
    testsupport::ExampleWorkDir dir;
};

// A ramfs has no fallocate: the C library's way around it reads every block,
// which a write-only file does not allow, and grows the file a block at a
// time, which a file size limit (a full disk) stops half way. Where the folder
// takes no new file, the text goes in place only once the room for all of it
// is confirmed; otherwise the old text stays whole and error 15 says so.
TEST_F(FileSystemFaults, InPlaceWriteWaitsForAConfirmedReservation) {
    testsupport::RamfsMount ramfs(dir.Path() / "ramfs");
    if (!ramfs.Mounted()) GTEST_SKIP() << ramfs.Why();
    fs::create_directory("ramfs/closed");  // root's, 0755: the child may not add a file
    struct Case {
        const char* name;
        mode_t mode;
        rlim_t limit;
        bool replaced;
    };
    const Case cases[] = {
        {"WriteOnlyFile", 0222, 0, false},
        {"FileSizeLimit", 0666, 6000, false},
        {"RoomConfirmed", 0666, 0, true},
    };
    // Shorter than the new text and the limit, longer than the offset of the
    // way around's first block: that block is read, the later ones written.
    std::string earlier;
    while (earlier.size() < 4000) earlier += std::string(kEarlierOutput) + "\n";
    const Recorded failure{1, 15, "write file ramfs/closed/out.json fail.\n"};
    testsupport::OpenFolderToChild(dir.Path(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("ramfs/closed/out.json", earlier);
        ASSERT_EQ(chmod("ramfs/closed/out.json", c.mode), 0);
        const ChildOutcome outcome =
            testsupport::CallInChild({c.limit, true}, "topology.json", "resource.json", "ramfs/closed/out.json");
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitStatus, 0);
        const std::string written = ReadFile("ramfs/closed/out.json");
        if (c.replaced) {
            EXPECT_TRUE(IsAnalysed(written)) << written.substr(0, 80);
            EXPECT_FALSE(testsupport::HasMessage(outcome.messages, failure));
        } else {
            EXPECT_TRUE(written == earlier) << "neither the old nor the new text: " << written.substr(0, 80);
            EXPECT_TRUE(testsupport::HasMessage(outcome.messages, failure));
        }
        EXPECT_EQ(Names("ramfs/closed"), std::vector<std::string>{"out.json"});
    }
}

// Bits of the child's answer: what the call left of the thread's signal
// state after the limit's signal was raised by its writes.
constexpr int kDispositionChanged = 1;
constexpr int kLeftBlocked = 2;
constexpr int kLeftPending = 4;
constexpr int kCallFailed = 8;

int SignalStateAfterCall() {
    const int result = RunMervane(14, 0, testsupport::ChildCallback, "topology.json", "resource.json", "topology.json");
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    sigset_t mask, pending;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    sigpending(&pending);
    return (now.sa_handler != SIG_DFL ? kDispositionChanged : 0) | (sigismember(&mask, SIGXFSZ) ? kLeftBlocked : 0) |
           (sigismember(&pending, SIGXFSZ) ? kLeftPending : 0) | (result != 0 ? kCallFailed : 0);
}

// Under `ulimit -f 4` the signal of a write past the limit ends a process by
// default: the call must fail the write (error 15), take its temporary file
// away and return, with the caller's signal state as it was.
TEST_F(FileSystemFaults, FileSizeLimitNeverEndsTheCaller) {
    const std::string topology = ReadFile("topology.json");
    testsupport::ChildSetup setup;
    setup.fileSizeLimit = 4096;
    setup.fileSizeSignalKills = true;
    const ChildOutcome outcome = testsupport::RunInChild(setup, SignalStateAfterCall);
    ASSERT_TRUE(outcome.finished) << "the call's process did not end by itself";
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(testsupport::HasMessage(outcome.messages, {1, 15, "write file topology.json fail.\n"}));
    EXPECT_EQ(ReadFile("topology.json"), topology);
    EXPECT_EQ(Names("."), (std::vector<std::string>{"dsplog.txt", "flowchart.db", "resource.json", "topology.json"}));
}

// A pipe of one page that an earlier writer has filled: a log written into
// it would wait for a reader for ever.
int FullFifo(const char* name) {
    if (mkfifo(name, 0600) != 0) return -1;
    const int fd = open(name, O_RDWR | O_NONBLOCK);
    if (fd < 0) return -1;
    fcntl(fd, F_SETPIPE_SZ, 4096);
    const std::string page(4096, 'x');
    while (write(fd, page.data(), page.size()) > 0) {
    }
    return fd;
}

// The log is used only when it is a regular file or a character device;
// anything else takes no text and the callback alone hears the messages,
// with the log's failure first.
TEST_F(FileSystemFaults, LogThatIsNoFileHoldsNothingUp) {
    const Recorded logFailure{1, 5, "open file dsplog.txt fail.\n"};
    struct Case {
        const char* name;
        bool logUsed;
    };
    for (const Case& c : {Case{"FullFifo", false}, Case{"Folder", false}, Case{"NullDevice", true}}) {
        SCOPED_TRACE(c.name);
        int held = -1;
        const std::string name = c.name;
        if (name == "FullFifo") held = FullFifo("dsplog.txt");
        if (name == "Folder") fs::create_directory("dsplog.txt");
        if (name == "NullDevice") fs::create_symlink("/dev/null", "dsplog.txt");
        if (name == "FullFifo") {
            ASSERT_GE(held, 0);
        }
        const ChildOutcome outcome = testsupport::CallInChild({}, "topology.json", "resource.json", "out.json");
        if (held >= 0) close(held);
        ASSERT_TRUE(outcome.finished) << "the call did not return";
        EXPECT_EQ(outcome.exitStatus, 0);
        ASSERT_FALSE(outcome.messages.empty());
        EXPECT_EQ(outcome.messages.front() == logFailure, !c.logUsed);
        EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), logFailure), c.logUsed ? 0 : 1);
        EXPECT_TRUE(testsupport::HasMessage(outcome.messages, {2, 0, "Simulate the behavior of DSP.\n"}));
        EXPECT_TRUE(IsAnalysed(ReadFile("out.json")));
        fs::remove_all("dsplog.txt");
    }
}

// Swaps two names for as long as it lives, in a process of its own.
class NameSwapper {
public:
    NameSwapper(std::vector<std::pair<std::string, std::string>> pairs) {
        process = fork();
        if (process != 0) return;
        for (;;)
            for (const auto& [first, second] : pairs) renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
    }
    ~NameSwapper() {
        if (process <= 0) return;
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;
    bool Running() const { return process > 0; }

private:
    pid_t process = -1;
};

// The kind of an input is checked on the file that the open gave, not on the
// name before it: with a FIFO swapped in and out under the names of the
// topology and the resource file, no call waits for a writer.
TEST_F(FileSystemFaults, FifoSwappedUnderAnInputNeverHoldsACallUp) {
    ASSERT_EQ(mkfifo("topology.fifo", 0600), 0);
    ASSERT_EQ(mkfifo("resource.fifo", 0600), 0);
    for (int swap = 0; swap < 2; ++swap) {
        if (renameat2(AT_FDCWD, "topology.json", AT_FDCWD, "topology.fifo", RENAME_EXCHANGE) != 0)
            GTEST_SKIP() << "this file system cannot swap two names (renameat2 RENAME_EXCHANGE)";
    }
    constexpr int kCalls = 75;
    testsupport::ChildSetup setup;
    setup.timeout = std::chrono::seconds(60);
    ChildOutcome outcome;
    {
        const NameSwapper swapper({{"topology.json", "topology.fifo"}, {"resource.json", "resource.fifo"}});
        ASSERT_TRUE(swapper.Running());
        outcome = testsupport::RunInChild(setup, [] {
            for (int call = 0; call < kCalls; ++call)
                RunMervane(14, 0, nullptr, "topology.json", "resource.json", "out.json");
            return 0;
        });
    }
    EXPECT_TRUE(outcome.finished) << "a call waited on a FIFO";
    EXPECT_EQ(outcome.exitStatus, 0);
}

bool SystemProtectsLinks() {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int value = 0;
    return setting >> value && value == 1;
}

// In a shared sticky folder the system follows no link of another user (the
// kernel's link protection). The call's flowchart.db as such a link, made by
// user 65534 to a file of root's: the call, run by root, must not replace
// that file by following the link itself.
TEST_F(FileSystemFaults, LinkTheSystemWouldNotFollowIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the link as another user";
    if (!SystemProtectsLinks())
        GTEST_SKIP() << "this system follows every link (fs.protected_symlinks is not 1), so there is no protection "
                        "to keep";
    const fs::path victim = dir.Path() / "victim";
    WriteFile(victim, kEarlierOutput);
    fs::create_directory("shared");
    ASSERT_EQ(chmod("shared", 01777), 0);
    testsupport::OpenFolderToChild(dir.Path(), true);
    const std::string link = (dir.Path() / "shared" / "flowchart.db").string();
    const ChildOutcome made = testsupport::RunInChild({0, true}, [&] { return symlink(victim.c_str(), link.c_str()); });
    ASSERT_TRUE(made.finished);
    ASSERT_EQ(made.exitStatus, 0);
    const std::string topology = (dir.Path() / "topology.json").string();
    const std::string resource = (dir.Path() / "resource.json").string();
    const ChildOutcome outcome = testsupport::RunInChild({}, [&] {
        if (chdir("shared") != 0) return 100;
        return RunMervane(14, 0, testsupport::ChildCallback, topology.c_str(), resource.c_str(), "out.json");
    });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(testsupport::HasMessage(outcome.messages, {1, 5, "open file flowchart.db fail.\n"}));
    EXPECT_EQ(ReadFile(victim), kEarlierOutput);
    EXPECT_TRUE(fs::is_symlink("shared/flowchart.db"));
}

}  // namespace
