/*
 * Pairs a constructor that blocks SIGXFSZ with a destructor that drains and unblocks it;
 * blockedHere tells the destructor whether to act, and both must run on the same thread because
 * the mask is per thread.
 */
#include "platform/FileSizeSignal.h"

#ifdef _WIN32

FileSizeSignalBlock::FileSizeSignalBlock() { (void)blockedHere; }
FileSizeSignalBlock::~FileSizeSignalBlock() = default;

#else

#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>

namespace {

sigset_t FileSizeSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGXFSZ);
    return signals;
}

}  // namespace

FileSizeSignalBlock::FileSizeSignalBlock() {
    const sigset_t limit = FileSizeSignal();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &limit, &previous) != 0) return;
    // Stays false in a nested block, whose destructor then leaves mask and pending signal to the
    // outer one.
    blockedHere = sigismember(&previous, SIGXFSZ) == 0;
}

FileSizeSignalBlock::~FileSizeSignalBlock() {
    if (!blockedHere) return;
    // The callers read errno of the write that failed after this is gone.
    const int savedErrno = errno;
    const sigset_t limit = FileSizeSignal();
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
        const timespec noWait{0, 0};
        // The zero timeout polls instead of waiting; only an interrupted call is repeated.
        while (sigtimedwait(&limit, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    // Must follow the drain: unblocking delivers a pending signal, whose default action ends the
    // process.
    pthread_sigmask(SIG_UNBLOCK, &limit, nullptr);
    errno = savedErrno;
}

#endif
