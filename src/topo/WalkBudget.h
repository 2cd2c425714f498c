// The work that the loop detection and ordering walks of one call may do.
//
// Both walks revisit a module each time a feeder of it is processed. For any
// topology a tool draws that costs a small multiple of its size, but a graph
// made for it (a source feeding every module of a long chain, say) makes the
// walks revisit each module once per module before it: about n*n/2 steps.
// So the walks count what they do over the whole call (both passes and the
// walks below the AEC sources), one for each module processed and one for
// each connection looked at, and stop with a message once the count passes
// kWorkPerElement steps per module and connection of the graph, plus a floor.
// A drawn topology needs some five to ten steps per module and connection
// over the whole call, at any size, so the limit lies far beyond it, while a
// made graph of a few thousand modules reaches it within seconds.
#pragma once

#include <cstddef>

#include "topo/AnalysisTypes.h"

// The ordering walk over an acyclic graph gets its order in one pass (see
// DepthOrder), but it is charged what the step-by-step walk does, so that
// the limit falls where it always fell: a walk revisits each module below an
// AEC source some five to twenty times, each chain joins the module list
// once more, and a document with thousands of AEC sources over a large graph
// (which would make a list, and a log, of tens of millions of entries) is
// stopped after some dozen chains, while one with as many chains as a
// product can number compiles. No walk is charged more than the step-by-step
// walk, so the limit stops nothing that it did not stop before; a walk that
// would revisit far more than any drawn topology makes it is charged less
// (at most DepthOrder::kMostWorkPerReached per module and connection it
// reaches), as its order costs no more than another's.
class WalkBudget {
public:
    static constexpr size_t kWorkPerElement = 256;
    static constexpr size_t kFloor = size_t{1} << 20;

    // Called by every walk before it starts: a graph that has grown (the
    // dummy modules of the second pass) raises the limit. The connections are
    // counted again only when the number of modules has changed.
    void Fit(const ModuleMap& modules);
    bool Exhausted() const { return stopped || spent > limit; }
    void Spend(size_t work) { spent += work; }
    size_t Spent() const { return spent; }
    size_t Limit() const { return limit; }
    // True for the first walk of the call that stops: only it reports; the
    // walks after it stop at once, covered by that message.
    bool FirstStop();

private:
    size_t spent = 0;
    size_t limit = kFloor;
    size_t measuredModules = 0;
    bool measured = false;
    bool stopped = false;
};
