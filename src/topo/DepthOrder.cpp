#include "topo/DepthOrder.h"

#include <algorithm>

void DepthOrder::Fit(size_t size) {
    if (++stamp == 0) {  // the stamps went round: no mark may match by chance
        std::fill(reachedMark.begin(), reachedMark.end(), 0);
        std::fill(movedMark.begin(), movedMark.end(), 0);
        stamp = 1;
    }
    Grow(size);
}

void DepthOrder::Grow(size_t size) {
    if (reachedMark.size() >= size) return;
    reachedMark.resize(size, 0);
    movedMark.resize(size, 0);
    depth.resize(size, 0);
    feedersLeft.resize(size, 0);
    state.resize(size, State::Untouched);
    before.resize(size, WalkIds::kNone);
    after.resize(size, WalkIds::kNone);
    lastPlaced.resize(size, 0);
}

// Marks what lies below the starts and counts, for each module reached, its
// followed connections from modules reached.
bool DepthOrder::Reach(WalkIds& ids, const std::vector<uint32_t>& starts, size_t& work) {
    reached.clear();
    auto reach = [&](uint32_t number) {
        reachedMark[number] = stamp;
        depth[number] = 0;
        feedersLeft[number] = 0;
        state[number] = State::Untouched;
        lastPlaced[number] = 0;
        reached.push_back(number);
    };
    for (const uint32_t start : starts) {
        if (!ids.Module(start) || reachedMark[start] == stamp) return false;
        reach(start);
    }
    work = 0;
    for (size_t k = 0; k < reached.size(); ++k) {
        const uint32_t number = reached[k];
        if (ids.Module(number)->id != ids.Id(number)) return false;
        const WalkIds::Span connections = ids.Connections(number);
        Grow(ids.Size());  // resolving may have numbered ids met for the first time
        work += 1 + connections.size();
        for (const WalkIds::Connection& connection : connections) {
            if (!connection.Followed()) continue;
            if (reachedMark[connection.target] != stamp) reach(connection.target);
            ++feedersLeft[connection.target];
        }
    }
    return true;
}

// Depths in topological order; false when a cycle leaves modules unordered.
bool DepthOrder::Deepen(WalkIds& ids) {
    ready.clear();
    for (const uint32_t number : reached)
        if (feedersLeft[number] == 0) ready.push_back(number);
    for (size_t k = 0; k < ready.size(); ++k) {
        const uint32_t number = ready[k];
        for (const WalkIds::Connection& connection : ids.Connections(number)) {
            if (!connection.Followed()) continue;
            depth[connection.target] = std::max(depth[connection.target], depth[number] + 1);
            if (--feedersLeft[connection.target] == 0) ready.push_back(connection.target);
        }
    }
    return ready.size() == reached.size();
}

void DepthOrder::Rounds(WalkIds& ids, const std::vector<uint32_t>& starts, std::vector<uint32_t>& order) {
    round.clear();
    for (const uint32_t start : starts)
        if (depth[start] == 0) round.push_back(start);
    while (!round.empty()) {
        order.insert(order.end(), round.begin(), round.end());
        moves.clear();
        for (const uint32_t number : round) {
            for (const WalkIds::Connection& connection : ids.Connections(number))
                if (connection.Followed() && depth[connection.target] == depth[number] + 1) moves.push_back(connection.target);
        }
        // The last move into a module places it: keep the last of each.
        round.clear();
        for (size_t k = moves.size(); k-- > 0;) {
            if (movedMark[moves[k]] == stamp) continue;
            movedMark[moves[k]] = stamp;
            round.push_back(moves[k]);
        }
        std::reverse(round.begin(), round.end());
    }
}

void DepthOrder::Append(uint32_t number, State why) {
    state[number] = why;
    before[number] = back;
    after[number] = WalkIds::kNone;
    if (back == WalkIds::kNone) front = number;
    else after[back] = number;
    back = number;
}

void DepthOrder::Unlink(uint32_t number) {
    if (before[number] == WalkIds::kNone) front = after[number];
    else after[before[number]] = after[number];
    if (after[number] == WalkIds::kNone) back = before[number];
    else before[after[number]] = before[number];
}

// The budget counts the step-by-step walk's work: 1 + connections for each
// processing, looked at before each. So the walk's moves are made here on
// the work list alone, over numbers and with no order to keep, and charged
// as the walk charges them: the budget runs out at the very step where the
// step-by-step walk's would. A walk that would revisit its modules far more
// often than any drawn topology makes it is charged no more than
// kMostWorkPerReached steps for each module and connection it reaches,
// which it gets in one pass here: the moves stop being made there, and the
// walk stops only if the budget has run out by then (the step-by-step walk
// would have stopped at its next step).
bool DepthOrder::ChargeWalk(WalkIds& ids, const std::vector<uint32_t>& starts, WalkBudget& budget,
                            size_t reachedWork, uint32_t& stoppedAt) {
    front = back = WalkIds::kNone;
    for (const uint32_t start : starts) Append(start, State::Starting);
    const size_t mostWork = kMostWorkPerReached * reachedWork;
    size_t work = 0;
    size_t step = 0;
    while (front != WalkIds::kNone) {
        if (budget.Exhausted() || work >= mostWork) {
            if (!budget.Exhausted()) return true;
            stoppedAt = front;
            return false;
        }
        const uint32_t number = front;
        Unlink(number);
        state[number] = State::Placed;
        lastPlaced[number] = ++step;
        const WalkIds::Span connections = ids.Connections(number);
        for (const WalkIds::Connection& connection : connections) {
            if (!connection.Followed()) continue;
            const State was = state[connection.target];
            if (was == State::Starting || was == State::Moved) Unlink(connection.target);
            Append(connection.target, State::Moved);
        }
        const size_t stepWork = 1 + connections.size();
        work += stepWork;
        budget.Spend(stepWork);
    }
    return true;
}

// The order a stopped walk leaves: what it placed and took out of the order
// again waits in the work list; the rest stands as its last placing put it.
void DepthOrder::PlacedSoFar(std::vector<uint32_t>& order) {
    order.clear();
    for (const uint32_t number : reached)
        if (state[number] == State::Placed) order.push_back(number);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return lastPlaced[a] < lastPlaced[b]; });
}

DepthOrder::Outcome DepthOrder::Order(WalkIds& ids, const std::vector<uint32_t>& starts, WalkBudget& budget,
                                      std::vector<uint32_t>& order, uint32_t& stoppedAt) {
    Fit(ids.Size());
    size_t reachedWork = 0;
    if (!Reach(ids, starts, reachedWork) || !Deepen(ids)) return Outcome::StepByStep;
    if (!ChargeWalk(ids, starts, budget, reachedWork, stoppedAt)) {
        PlacedSoFar(order);
        return Outcome::Stopped;
    }
    order.clear();
    Rounds(ids, starts, order);
    return Outcome::Ended;
}
