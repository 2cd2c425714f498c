// The order that the module ordering walk ends with, computed without its
// repeated moves, where the connections it follows below its work list form
// no cycle.
//
// The walk takes rounds: a round processes the modules that stood in the
// work list when it began, and each module processed moves the targets of
// its followed connections to the back, into the next round. Over an acyclic
// graph a module is processed for the last time in the round of its depth,
// the longest way to it from the modules of the work list that nothing of
// the walk feeds (depth 0): its feeders' last rounds come before, and the
// last of them moves it into the round after its own. Each module stands in
// the order where its last processing put it, so the order is the rounds
// one after another, and within round d + 1 the modules of depth d + 1 stand
// as the last moves into them were made by the modules of depth d, processed
// in their own round's order. That costs one pass over what lies below the
// work list, while the walk itself processes a module again each time one of
// its feeders is processed: on a deep graph many times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "topo/WalkBudget.h"
#include "topo/ModuleIndex.h"
#include "topo/PlaceQueue.h"

class DepthOrder {
public:
    enum class Outcome {
        StepByStep,  // nothing given: the walk must run step by step
        Ended,       // the order the walk ends with
        Stopped,     // the budget ran out: what the walk had placed by then
    };
    // The modules below `starts` (numbers of `ids`) in the order the walk
    // would give them, and the walk's work charged to `budget` (see
    // ChargeWalk). StepByStep when the walk must run step by step: a start
    // that names no module or stands twice, a module whose record has
    // another id than the one it was found by, or a cycle of followed
    // connections (a connection of a module to itself included). Stopped,
    // with the module at the front of the work list in `stoppedAt`, where
    // the budget runs out within the walk.
    Outcome Order(ModuleIndex& ids, const std::vector<uint32_t>& starts, WalkBudget& budget, std::vector<uint32_t>& order,
                  uint32_t& stoppedAt);

    // The loop detection walk makes the ordering walk's very moves where
    // every connection it followed is still followed when it ends: no input
    // it led into was marked after. It then tells what it was charged, and
    // the ordering walk that comes next, from the same work list over the
    // same index, is charged that instead of making the moves again. Any
    // other walk, and ResetLoopMarks, drops what was told.
    struct LoopWalkCharge {
        const ModuleIndex* ids = nullptr;
        std::vector<uint32_t> starts;
        size_t work = 0;         // what the walk was charged
        size_t reachedWork = 0;  // 1 + connections of each module it reached
    };
    void TellLoopWalk(LoopWalkCharge charge) { loopWalkCharge = std::move(charge); }
    void ForgetLoopWalk() { loopWalkCharge.ids = nullptr; }

    // Whether the entry of `number` in the order that the last Order began
    // with keeps its place: true for a module the walk never reached, false
    // for one it placed again or took out to place it later.
    bool Kept(uint32_t number) const {
        if (number >= reachedMark.size() || reachedMark[number] != stamp) return true;
        // An ended walk has placed every module it reached, also where its
        // charge stopped short at kMostWorkPerReached.
        if (ended) return false;
        const State where = state[localOf[number]];
        return where == State::Untouched || where == State::Starting;
    }

    // A walk is charged at most this many steps for each module it reaches
    // and each connection of those (see ChargeWalk).
    static constexpr size_t kMostWorkPerReached = 64;

private:
    // Where the step-by-step walk has a module reached: nowhere yet, in the
    // work list from the start (its entry in the order untouched), in the
    // work list taken out of the order, or placed in the order.
    enum class State : uint8_t { Untouched, Starting, Moved, Placed };

    void Fit(size_t size);
    void Grow(size_t size);
    bool Reach(ModuleIndex& ids, const std::vector<uint32_t>& starts, size_t& work);
    bool Deepen();
    void Rounds(const std::vector<uint32_t>& starts, std::vector<uint32_t>& order);
    template <bool kKeepPlaces>
    bool Replay(size_t starts, bool exhausted, size_t room, size_t mostWork, size_t& work);
    bool ChargeWalk(const std::vector<uint32_t>& starts, WalkBudget& budget, size_t reachedWork,
                    uint32_t& stoppedAt);
    bool ChargeTold(const ModuleIndex& ids, const std::vector<uint32_t>& starts, WalkBudget& budget,
                    size_t reachedWork);
    void PlacedSoFar(std::vector<uint32_t>& order);

    // By number, valid where the mark holds this call's stamp; kept between
    // calls so that a walk below each of many AEC sources allocates little.
    uint32_t stamp = 0;
    std::vector<uint32_t> reachedMark;
    std::vector<uint32_t> localOf;  // the module's place in `reached`
    // The modules reached, in the order first reached (the starts first),
    // and the followed connections among them by place in `reached`: the
    // walks below go over these compact lists instead of the records.
    std::vector<uint32_t> reached;
    // By place, one more: where its targets begin, and what one processing
    // of it is charged, side by side as the walk reads them together.
    struct Targets {
        uint32_t first;
        uint32_t stepWork;
    };
    std::vector<Targets> firstTarget;
    std::vector<uint32_t> targets;
    // By place.
    std::vector<uint32_t> depth;
    std::vector<uint32_t> feedersLeft;
    std::vector<char> moved;
    std::vector<uint32_t> ready;
    std::vector<uint32_t> round;
    std::vector<uint32_t> moves;
    // The step-by-step walk's work list as ChargeWalk moves it, over the
    // places. Where each module stands (`state`, `lastPlaced`) is kept only
    // in the walk in which the budget runs out, the one walk that needs it.
    PlaceQueue workList;
    std::vector<State> state;
    std::vector<size_t> lastPlaced;  // the walk's step that placed the module last
    bool ended = false;  // the last Order gave the order the walk ends with
    LoopWalkCharge loopWalkCharge;  // what the last loop detection walk told, if anything
};
