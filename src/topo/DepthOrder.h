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
#include <vector>

#include "topo/ModuleIndex.h"

class DepthOrder {
public:
    // The modules below `starts` (numbers of `ids`) in the order the walk
    // would give them, and the work it took (modules reached and their
    // connections). False, with nothing given, when the walk must run step
    // by step: a start that names no module or stands twice, a module whose
    // record has another id than the one it was found by, or a cycle of
    // followed connections (a connection of a module to itself included).
    bool Order(ModuleIndex& ids, const std::vector<uint32_t>& starts, std::vector<uint32_t>& order, size_t& work);
    // Whether `number` was reached by the last Order that returned true.
    bool Reached(uint32_t number) const { return number < reachedMark.size() && reachedMark[number] == stamp; }

private:
    void Fit(size_t size);
    void Grow(size_t size);
    bool Reach(ModuleIndex& ids, const std::vector<uint32_t>& starts, size_t& work);
    bool Deepen(ModuleIndex& ids);
    void Rounds(ModuleIndex& ids, const std::vector<uint32_t>& starts, std::vector<uint32_t>& order);

    // By number, valid where the mark holds this call's stamp; kept between
    // calls so that a walk below each of many AEC sources allocates nothing.
    uint32_t stamp = 0;
    std::vector<uint32_t> reachedMark;
    std::vector<uint32_t> movedMark;
    std::vector<uint32_t> depth;
    std::vector<uint32_t> feedersLeft;
    std::vector<uint32_t> reached;
    std::vector<uint32_t> ready;
    std::vector<uint32_t> round;
    std::vector<uint32_t> moves;
};
