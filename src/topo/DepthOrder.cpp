#include "topo/DepthOrder.h"

#include <algorithm>
#include <cstddef>

void DepthOrder::Fit(size_t size) {
    if (++stamp == 0) {  // the stamps went round: no mark may match by chance
        std::fill(reachedMark.begin(), reachedMark.end(), 0);
        stamp = 1;
    }
    Grow(size);
}

void DepthOrder::Grow(size_t size) {
    if (reachedMark.size() >= size) return;
    reachedMark.resize(size, 0);
    localOf.resize(size, 0);
}

// Marks what lies below the starts, gathers the followed connections among
// the modules reached, and counts what was looked at: each module reached
// and each of its connections.
bool DepthOrder::Reach(ModuleIndex& ids, const std::vector<uint32_t>& starts, size_t& work) {
    reached.clear();
    targets.clear();
    firstTarget.clear();
    auto reach = [&](uint32_t number) {
        reachedMark[number] = stamp;
        localOf[number] = static_cast<uint32_t>(reached.size());
        reached.push_back(number);
    };
    for (const uint32_t start : starts) {
        if (!ids.Module(start) || reachedMark[start] == stamp) return false;
        reach(start);
    }
    work = 0;
    for (size_t k = 0; k < reached.size(); ++k) {
        const uint32_t number = reached[k];
        if (!ids.HoldsOwnId(number)) return false;
        const ModuleIndex::Span connections = ids.Connections(number);
        Grow(ids.Size());  // resolving may have numbered ids met for the first time
        work += 1 + connections.size();
        firstTarget.push_back({static_cast<uint32_t>(targets.size()), static_cast<uint32_t>(1 + connections.size())});
        for (const ModuleIndex::Connection& connection : connections) {
            if (!connection.Followed()) continue;
            if (reachedMark[connection.target] != stamp) reach(connection.target);
            targets.push_back(localOf[connection.target]);
        }
    }
    firstTarget.push_back({static_cast<uint32_t>(targets.size()), 0});
    const size_t count = reached.size();
    depth.assign(count, 0);
    feedersLeft.assign(count, 0);
    workList.Fit(count);
    for (const uint32_t target : targets) ++feedersLeft[target];
    return true;
}

// Depths in topological order; false when a cycle leaves modules unordered.
bool DepthOrder::Deepen() {
    ready.clear();
    for (uint32_t local = 0; local < reached.size(); ++local)
        if (feedersLeft[local] == 0) ready.push_back(local);
    for (size_t k = 0; k < ready.size(); ++k) {
        const uint32_t local = ready[k];
        for (uint32_t e = firstTarget[local].first; e < firstTarget[local + 1].first; ++e) {
            const uint32_t target = targets[e];
            depth[target] = std::max(depth[target], depth[local] + 1);
            if (--feedersLeft[target] == 0) ready.push_back(target);
        }
    }
    return ready.size() == reached.size();
}

void DepthOrder::Rounds(const std::vector<uint32_t>& starts, std::vector<uint32_t>& order) {
    moved.assign(reached.size(), 0);
    round.clear();
    for (size_t k = 0; k < starts.size(); ++k)  // the starts stand first in `reached`
        if (depth[k] == 0) round.push_back(static_cast<uint32_t>(k));
    while (!round.empty()) {
        for (const uint32_t local : round) order.push_back(reached[local]);
        moves.clear();
        for (const uint32_t local : round) {
            for (uint32_t e = firstTarget[local].first; e < firstTarget[local + 1].first; ++e)
                if (depth[targets[e]] == depth[local] + 1) moves.push_back(targets[e]);
        }
        // The last move into a module places it: keep the last of each.
        round.clear();
        for (size_t k = moves.size(); k-- > 0;) {
            if (moved[moves[k]]) continue;
            moved[moves[k]] = 1;
            round.push_back(moves[k]);
        }
        std::reverse(round.begin(), round.end());
    }
}

// One replay of the walk's moves: the work it is charged, and whether the
// budget, which allows `room` more steps (none once `exhausted`), runs out
// within it, with the front of the work list then left in place. Where each
// module stands is kept only when asked (kKeepPlaces): a stopped walk needs
// it for the order it leaves, an ended one does not.
template <bool kKeepPlaces>
bool DepthOrder::Replay(size_t starts, bool exhausted, size_t room, size_t mostWork, size_t& work) {
    workList.StartWithFirst(static_cast<uint32_t>(starts));
    if (kKeepPlaces)
        for (size_t k = 0; k < starts; ++k) state[k] = State::Starting;
    size_t step = 0;
    uint32_t local = 0;
    work = 0;
    while (workList.Front(local)) {
        if (exhausted || work > room) return false;  // the front stays in the work list
        if (work >= mostWork) return true;
        workList.PopFront();
        if (kKeepPlaces) {
            state[local] = State::Placed;
            lastPlaced[local] = ++step;
        }
        for (uint32_t e = firstTarget[local].first; e < firstTarget[local + 1].first; ++e) {
            if (kKeepPlaces) state[targets[e]] = State::Moved;
            workList.MoveToBack(targets[e]);
        }
        work += firstTarget[local].stepWork;
    }
    return true;
}

// The budget counts the step-by-step walk's work: 1 + connections for each
// processing, looked at before each. So the walk's moves are made here on
// the work list alone, over the compact lists and with no order to keep,
// and charged as the walk charges them: the budget runs out at the very step
// where the step-by-step walk's would. A walk that would revisit its modules
// far more often than any drawn topology makes it is charged no more than
// kMostWorkPerReached steps for each module and connection it reaches,
// which it gets in one pass here: the moves stop being made there, and the
// walk stops only if the budget has run out by then (the step-by-step walk
// would have stopped at its next step).
bool DepthOrder::ChargeWalk(const std::vector<uint32_t>& starts, WalkBudget& budget, size_t reachedWork,
                            uint32_t& stoppedAt) {
    const size_t mostWork = kMostWorkPerReached * reachedWork;
    // The budget runs out once the spent work passes its limit.
    const bool exhausted = budget.Exhausted();
    const size_t room = exhausted ? 0 : budget.Limit() - budget.Spent();
    size_t work = 0;
    if (Replay<false>(starts.size(), exhausted, room, mostWork, work)) {
        budget.Spend(work);
        return true;
    }
    // The budget runs out within this walk: the walk again, keeping where
    // each module stands.
    state.assign(reached.size(), State::Untouched);
    lastPlaced.assign(reached.size(), 0);
    Replay<true>(starts.size(), exhausted, room, mostWork, work);
    budget.Spend(work);
    uint32_t front = 0;
    workList.Front(front);
    stoppedAt = reached[front];
    return false;
}

// The walk as the loop detection walk told it, where that was this very walk
// and it ends within the budget and below the cap: charged without its moves.
// What was told serves one walk only.
bool DepthOrder::ChargeTold(const ModuleIndex& ids, const std::vector<uint32_t>& starts, WalkBudget& budget,
                            size_t reachedWork) {
    const LoopWalkCharge told = std::move(loopWalkCharge);
    ForgetLoopWalk();
    if (told.ids != &ids || told.starts != starts || told.reachedWork != reachedWork) return false;
    // Charged in full, the walk never passes the room the budget leaves, so
    // it cannot stop within; nor does it reach the cap.
    if (budget.Exhausted() || told.work > budget.Limit() - budget.Spent()) return false;
    if (told.work >= kMostWorkPerReached * reachedWork) return false;
    budget.Spend(told.work);
    return true;
}

// The order a stopped walk leaves: what it placed and took out of the order
// again waits in the work list; the rest stands as its last placing put it.
void DepthOrder::PlacedSoFar(std::vector<uint32_t>& order) {
    std::vector<uint32_t> placed;
    for (uint32_t local = 0; local < reached.size(); ++local)
        if (state[local] == State::Placed) placed.push_back(local);
    std::sort(placed.begin(), placed.end(),
              [&](uint32_t a, uint32_t b) { return lastPlaced[a] < lastPlaced[b]; });
    order.clear();
    for (const uint32_t local : placed) order.push_back(reached[local]);
}

DepthOrder::Outcome DepthOrder::Order(ModuleIndex& ids, const std::vector<uint32_t>& starts, WalkBudget& budget,
                                      std::vector<uint32_t>& order, uint32_t& stoppedAt) {
    Fit(ids.Size());
    size_t reachedWork = 0;
    if (!Reach(ids, starts, reachedWork) || !Deepen()) {
        ForgetLoopWalk();
        return Outcome::StepByStep;
    }
    ended = false;
    if (!ChargeTold(ids, starts, budget, reachedWork) && !ChargeWalk(starts, budget, reachedWork, stoppedAt)) {
        PlacedSoFar(order);
        return Outcome::Stopped;
    }
    ended = true;
    order.clear();
    Rounds(starts, order);
    return Outcome::Ended;
}
