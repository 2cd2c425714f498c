// Runs a piece of a test in a forked child process: under a file size limit
// (a full disk), as a user without privileges (folders that take no file),
// or just bounded in time, so that a call that would wait for ever fails the
// test instead of hanging it. POSIX only.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "entry/Entry.h"
#include "support/TestSupport.h"

namespace testsupport {

// The user that the unprivileged children run as when the suite runs as root.
inline constexpr uid_t kNobody = 65534;

struct ChildSetup {
    // Bytes that no file may grow past (RLIMIT_FSIZE); 0 for no limit. The
    // signal that the limit raises is ignored, so writes fail with EFBIG.
    rlim_t fileSizeLimit = 0;
    // Run as kNobody, without groups, when the suite runs as root; otherwise
    // the suite's own user already lacks root's way past permissions.
    bool unprivileged = false;
    std::chrono::seconds timeout{20};
    // Leaves the file size limit's signal at its default, which ends the
    // process, as under a shell's `ulimit -f`: the library must keep its own
    // writes from raising it.
    bool fileSizeSignalKills = false;
};

struct ChildOutcome {
    bool finished = false;  // false: killed at the timeout
    int exitStatus = -1;
    std::vector<Recorded> messages;  // the messages the child sent, in order
};

namespace detail {

inline int& ChildPipe() {
    static int fd = -1;
    return fd;
}

inline void WriteFully(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0) _exit(124);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

// One message as three native ints (level, code, text length) and the text.
inline void SendMessage(int level, int code, const char* text) {
    const std::string body = text ? text : "";
    const int head[3] = {level, code, static_cast<int>(body.size())};
    WriteFully(ChildPipe(), head, sizeof head);
    WriteFully(ChildPipe(), body.data(), body.size());
}

inline std::vector<Recorded> DecodeMessages(const std::string& bytes) {
    std::vector<Recorded> messages;
    size_t at = 0;
    int head[3];
    while (at + sizeof head <= bytes.size()) {
        std::memcpy(head, bytes.data() + at, sizeof head);
        at += sizeof head;
        const size_t length = static_cast<size_t>(head[2]);
        if (at + length > bytes.size()) break;
        messages.push_back({head[0], head[1], bytes.substr(at, length)});
        at += length;
    }
    return messages;
}

inline void DropPrivileges() {
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
}

}  // namespace detail

// A message callback for the body: what it receives reaches the parent.
inline void ChildCallback(int level, int code, const char* text) { detail::SendMessage(level, code, text); }

// Runs body in a child with the setup; its result is the child's exit
// status. The parent collects what ChildCallback sent until the child ends
// or the timeout kills it.
inline ChildOutcome RunInChild(const ChildSetup& setup, const std::function<int()>& body) {
    ChildOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        detail::ChildPipe() = fds[1];
        if (setup.fileSizeLimit > 0) {
            signal(SIGXFSZ, setup.fileSizeSignalKills ? SIG_DFL : SIG_IGN);
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (setup.unprivileged) detail::DropPrivileges();
        const int status = body();
        close(fds[1]);
        _exit(status & 0xff);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return outcome;
    }
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + setup.timeout;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) open = false;
        else received.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        outcome.finished = WIFEXITED(status);
        outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.messages = detail::DecodeMessages(received);
    return outcome;
}

// One call of the library in a child; the exit status is the call's result
// (255 for -1).
inline ChildOutcome CallInChild(const ChildSetup& setup, const std::string& topology, const std::string& resource,
                                const std::string& output, int productType = 14) {
    return RunInChild(setup, [&] {
        return RunMervane(productType, 0, ChildCallback, topology.c_str(), resource.c_str(), output.c_str());
    });
}

inline constexpr int kCallFailed = 255;  // exit status of a call that returned -1

// Lets the unprivileged child into a folder of the suite and makes it
// writable for it, or (writable false) takes the write permission away from
// every user but root, whose way past it the child does not have.
inline void OpenFolderToChild(const std::filesystem::path& folder, bool writable) {
    std::filesystem::permissions(folder, writable ? std::filesystem::perms::all
                                                  : std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
}

}  // namespace testsupport
