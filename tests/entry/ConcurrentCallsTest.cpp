// Calls from several threads of one host, and calls from inside a callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "entry/Entry.h"
#include "entry/Messages.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Recorded;
using Messages = std::vector<Recorded>;

// Each thread records the messages of its own calls.
thread_local Messages* threadMessages = nullptr;

void ThreadCallback(int level, int code, const char* text) {
    if (threadMessages) threadMessages->push_back({level, code, text ? text : ""});
}

// One call's inputs, by absolute path: the calls share the working folder.
struct Call {
    int product;
    int subtype;
    fs::path example;
    fs::path output;

    int Run(MessageCallback callback) const {
        const std::string topology = (example / "topology.json").string();
        const std::string resource = (example / "dsp_resource.json").string();
        const std::string out = output.string();
        return RunMervane(product, subtype, callback, topology.c_str(), resource.c_str(), out.c_str());
    }
    int Run(Messages& messages) const {
        threadMessages = &messages;
        const int result = Run(ThreadCallback);
        threadMessages = nullptr;
        return result;
    }
};

// What one call leaves behind.
struct Outcome {
    int result = 0;
    Messages messages;
    std::string output;
    std::string log;
    std::string image;
};

class ConcurrentCallsTest : public ::testing::Test {
protected:
    testsupport::ScopedWorkDir dir;
    const fs::path examples = testsupport::SourceDir() / "examples";
    const Call first{14, 0, examples / "base-full", dir.Path() / "first.out.json"};
    const Call second{23, 0, examples / "brask", dir.Path() / "second.out.json"};

    Outcome Alone(const Call& call) {
        Outcome outcome;
        outcome.result = call.Run(outcome.messages);
        outcome.output = ReadFile(call.output);
        outcome.log = ReadFile(dir.Path() / "dsplog.txt");
        outcome.image = ReadFile(dir.Path() / "flowchart.db");
        fs::remove(call.output);
        return outcome;
    }
};

// Two threads call at once, several rounds: every call gets exactly the
// messages and the output document that it gets alone, and the fixed files
// are those of one whole call, never a mix.
TEST_F(ConcurrentCallsTest, TwoThreadsAtOnceEachGetWhatTheyGetAlone) {
    const Outcome firstAlone = Alone(first);
    const Outcome secondAlone = Alone(second);
    ASSERT_EQ(firstAlone.result, 0);
    ASSERT_EQ(secondAlone.result, 0);
    ASSERT_NE(firstAlone.output, secondAlone.output);
    ASSERT_NE(firstAlone.log, secondAlone.log);

    for (int round = 0; round < 16; ++round) {
        Outcome together[2];
        std::atomic<int> ready{0};
        auto run = [&](const Call& call, Outcome& outcome) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            outcome.result = call.Run(outcome.messages);
        };
        std::thread a(run, std::cref(first), std::ref(together[0]));
        std::thread b(run, std::cref(second), std::ref(together[1]));
        a.join();
        b.join();

        EXPECT_EQ(together[0].result, 0) << "round " << round;
        EXPECT_EQ(together[1].result, 0) << "round " << round;
        EXPECT_EQ(together[0].messages, firstAlone.messages) << "round " << round;
        EXPECT_EQ(together[1].messages, secondAlone.messages) << "round " << round;
        EXPECT_EQ(ReadFile(first.output), firstAlone.output) << "round " << round;
        EXPECT_EQ(ReadFile(second.output), secondAlone.output) << "round " << round;
        const std::string log = ReadFile(dir.Path() / "dsplog.txt");
        const std::string image = ReadFile(dir.Path() / "flowchart.db");
        const bool firstLast = log == firstAlone.log && image == firstAlone.image;
        const bool secondLast = log == secondAlone.log && image == secondAlone.image;
        EXPECT_TRUE(firstLast || secondLast) << "round " << round << "\n" << log;
    }
}

// The first call's callback starts a second call on another thread and gives
// it time to run: the second call's first message still comes only after the
// first call's last one.
struct OverlapHost {
    const Call* other = nullptr;
    std::atomic<int> clock{0};
    std::atomic<int> firstLastMessage{0};
    std::atomic<int> otherFirstMessage{0};
    std::atomic<int> otherResult{1};
    std::thread otherThread;

    static inline OverlapHost* current = nullptr;

    static void FirstCallback(int, int, const char*) {
        OverlapHost& host = *current;
        host.firstLastMessage = ++host.clock;
        if (host.otherThread.joinable()) return;
        host.otherThread = std::thread([&host] { host.otherResult = host.other->Run(OtherCallback); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    static void OtherCallback(int, int, const char*) {
        int none = 0;
        current->otherFirstMessage.compare_exchange_strong(none, ++current->clock);
    }
};

TEST_F(ConcurrentCallsTest, ACallWaitsUntilTheRunningOneHasReturned) {
    OverlapHost host;
    host.other = &second;
    OverlapHost::current = &host;
    EXPECT_EQ(first.Run(OverlapHost::FirstCallback), 0);
    ASSERT_TRUE(host.otherThread.joinable());
    host.otherThread.join();
    OverlapHost::current = nullptr;
    EXPECT_EQ(host.otherResult.load(), 0);
    EXPECT_GT(host.otherFirstMessage.load(), host.firstLastMessage.load());
}

// A host whose callback calls the library again, on the first message it
// gets or on every one (the refusal included).
struct ReenteringHost {
    const Call* inner = nullptr;
    bool onEveryMessage = false;
    int depth = 0;  // 0: the message belongs to the outer call
    Messages outer;
    Messages innerMessages;
    std::vector<int> innerResults;

    static inline ReenteringHost* current = nullptr;

    static void Callback(int level, int code, const char* text) { current->Receive({level, code, text}); }

    void Receive(const Recorded& message) {
        (depth == 0 ? outer : innerMessages).push_back(message);
        const bool callAgain = onEveryMessage || (depth == 0 && innerResults.empty());
        if (!callAgain) return;
        ++depth;
        innerResults.push_back(inner->Run(Callback));
        --depth;
    }
};

// The inner call is refused at once through its own callback; it writes
// nothing, and the outer call's messages, output document, dsplog.txt and
// flowchart.db are those of the same call made without it.
TEST_F(ConcurrentCallsTest, CallFromInsideACallbackIsRefusedAndLeavesTheOuterCallAlone) {
    const Outcome alone = Alone(first);
    const Outcome secondAlone = Alone(second);
    ASSERT_EQ(alone.result, 0);
    const Recorded refusal{msg::kReentrantCall.level, msg::kReentrantCall.code, msg::kReentrantCall.format};
    EXPECT_EQ(refusal, (Recorded{1, 16, "mervane called from its own callback, call refused.\n"}));

    for (const bool onEveryMessage : {false, true}) {
        ReenteringHost host;
        host.inner = &second;
        host.onEveryMessage = onEveryMessage;
        ReenteringHost::current = &host;
        const int result = first.Run(ReenteringHost::Callback);
        ReenteringHost::current = nullptr;

        EXPECT_EQ(result, 0) << onEveryMessage;
        EXPECT_EQ(host.outer, alone.messages) << onEveryMessage;
        EXPECT_EQ(ReadFile(first.output), alone.output) << onEveryMessage;
        EXPECT_EQ(ReadFile(dir.Path() / "dsplog.txt"), alone.log) << onEveryMessage;
        EXPECT_EQ(ReadFile(dir.Path() / "flowchart.db"), alone.image) << onEveryMessage;
        EXPECT_FALSE(fs::exists(second.output)) << onEveryMessage;
        // One refusal per outer message that called again; a call made on
        // the refusal itself is refused without another message.
        const size_t refused = onEveryMessage ? host.outer.size() : 1;
        EXPECT_EQ(host.innerMessages, Messages(refused, refusal)) << onEveryMessage;
        EXPECT_EQ(host.innerResults, std::vector<int>(onEveryMessage ? 2 * refused : 1, -1)) << onEveryMessage;
    }
    // The marks of the refused calls ended with them: the next call runs.
    const Outcome after = Alone(second);
    EXPECT_EQ(after.result, 0);
    EXPECT_EQ(after.messages, secondAlone.messages);
}

}  // namespace
