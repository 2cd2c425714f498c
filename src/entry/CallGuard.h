// Calls of the library in one process share the working folder's fixed files
// (dsplog.txt, flowchart.db), so they run one at a time. A callback runs on
// the calling thread while its call holds the lock; a call made from inside it
// would wait for itself, so such a call is recognised and refused instead.
#pragma once

#include <functional>

#include "entry/Messages.h"

// Held for the whole of one call: waits until no other call of this process
// runs, and marks the calling thread as inside a call until destroyed.
class CallGuard {
public:
    CallGuard();
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    // True while this thread runs a call, that is from inside its callbacks.
    static bool ThisThreadInCall();
};

// Refuses a call made from inside a callback of this thread's running call:
// the refusal goes to the new call's own callback, and the result is -1. A
// callback that calls again on the refusal itself is refused without another
// message, so that a host calling back on every message cannot recurse
// without end.
// `send` delivers the refusal to the new call's receiver; `anyReceiver` says
// whether it has one (none: the refusal is silent).
int RefuseNestedCall(const std::function<void(const Message&)>& send, bool anyReceiver);
