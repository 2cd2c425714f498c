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
}

// Marks what lies below the starts and counts, for each module reached, its
// followed connections from modules reached.
bool DepthOrder::Reach(ModuleIndex& ids, const std::vector<uint32_t>& starts, size_t& work) {
    reached.clear();
    auto reach = [&](uint32_t number) {
        reachedMark[number] = stamp;
        depth[number] = 0;
        feedersLeft[number] = 0;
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
        const ModuleIndex::Span connections = ids.Connections(number);
        Grow(ids.Size());  // resolving may have numbered ids met for the first time
        work += 1 + connections.size();
        for (const ModuleIndex::Connection& connection : connections) {
            if (!connection.Followed()) continue;
            if (reachedMark[connection.target] != stamp) reach(connection.target);
            ++feedersLeft[connection.target];
        }
    }
    return true;
}

// Depths in topological order; false when a cycle leaves modules unordered.
bool DepthOrder::Deepen(ModuleIndex& ids) {
    ready.clear();
    for (const uint32_t number : reached)
        if (feedersLeft[number] == 0) ready.push_back(number);
    for (size_t k = 0; k < ready.size(); ++k) {
        const uint32_t number = ready[k];
        for (const ModuleIndex::Connection& connection : ids.Connections(number)) {
            if (!connection.Followed()) continue;
            depth[connection.target] = std::max(depth[connection.target], depth[number] + 1);
            if (--feedersLeft[connection.target] == 0) ready.push_back(connection.target);
        }
    }
    return ready.size() == reached.size();
}

void DepthOrder::Rounds(ModuleIndex& ids, const std::vector<uint32_t>& starts, std::vector<uint32_t>& order) {
    round.clear();
    for (const uint32_t start : starts)
        if (depth[start] == 0) round.push_back(start);
    while (!round.empty()) {
        order.insert(order.end(), round.begin(), round.end());
        moves.clear();
        for (const uint32_t number : round) {
            for (const ModuleIndex::Connection& connection : ids.Connections(number))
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

bool DepthOrder::Order(ModuleIndex& ids, const std::vector<uint32_t>& starts, std::vector<uint32_t>& order,
                       size_t& work) {
    Fit(ids.Size());
    if (!Reach(ids, starts, work) || !Deepen(ids)) return false;
    order.clear();
    Rounds(ids, starts, order);
    return true;
}
