#include "entry/CallGuard.h"

#include <mutex>

#include "entry/Messages.h"

namespace {

// Built on first use, so that no order of static initialisation can reach it
// unbuilt (std::mutex has a constant constructor besides).
std::mutex& CallLock() {
    static std::mutex lock;
    return lock;
}

thread_local bool inCall = false;
thread_local bool refusing = false;

// Marks this thread as delivering a refusal, on every way out of it.
class Refusing {
public:
    Refusing() { refusing = true; }
    ~Refusing() { refusing = false; }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
};

}  // namespace

CallGuard::CallGuard() {
    CallLock().lock();
    inCall = true;
}

CallGuard::~CallGuard() {
    inCall = false;
    CallLock().unlock();
}

bool CallGuard::ThisThreadInCall() { return inCall; }

int RefuseNestedCall(const std::function<void(const Message&)>& send, bool anyReceiver) {
    if (refusing || !anyReceiver) return -1;
    const Refusing mark;
    send(msg::kReentrantCall);
    return -1;
}
