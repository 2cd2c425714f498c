// What the loop detection walk keeps while it runs, laid out for its steps.
//
// The walk visits a module once per feeder processed, and each visit looks
// at every connection of the module. So the modules get places in the order
// the walk first reaches them (the starts first), and each place keeps its
// connections as small steps in one array, made on its first visit: where
// each leads (by place), the mark of the input it leads into, whether it
// stays within the module's component, and the target's handle in the
// upstream sets. A visit then reads its place, one run of steps and the
// marks, all near each other in the order the walk goes, instead of records
// and tables by number spread over memory.
//
// The marks of the inputs are read from the records once, when a connection
// into them is first made a step; only this walk changes marks while it
// runs, and it changes both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "topo/AnalysisTypes.h"
#include "topo/ModuleIndex.h"
#include "topo/PlaceQueue.h"
#include "topo/UpstreamSets.h"

class LoopWalk {
public:
    static constexpr uint32_t kNoPlace = UINT32_MAX;
    static constexpr uint32_t kNoMark = (uint32_t{1} << 31) - 1;

    // A place's visit: its run of steps. stepCount is kNoModule for an id
    // that names no module.
    struct Visit {
        static constexpr uint32_t kUnmade = UINT32_MAX;
        static constexpr uint32_t kNoModule = UINT32_MAX;
        uint32_t firstStep = kUnmade;
        uint32_t stepCount = 0;
        UpstreamSets::Handle handle = UpstreamSets::kNoPlace;
        bool Module() const { return stepCount != kNoModule; }
    };
    // A connection as the walk takes it. target is kNoPlace for one to a
    // missing module; mark is kNoMark where the connection found no input
    // with a slot when it was resolved (one added since, or none): that one
    // is looked at as the connection says, each time.
    struct Step {
        uint32_t target;
        uint32_t mark : 31;
        uint32_t within : 1;  // only a connection within one component can close a loop
        UpstreamSets::Handle targetHandle;
    };

    LoopWalk(ModuleIndex& ids, UpstreamSets& sets, const IdList& work);

    // The place at the front of the work list; false when it is empty.
    bool Front(uint32_t& place) { return queue.Front(place); }
    void PopFront() { queue.PopFront(); }
    uint32_t Number(uint32_t place) const { return numbers[place]; }
    // The visit of a place, its steps made on the first.
    Visit VisitOf(uint32_t place) {
        if (visits[place].firstStep == Visit::kUnmade) Make(place);
        return visits[place];
    }
    const Step& StepAt(const Visit& visit, size_t k) const { return steps[visit.firstStep + k]; }

    bool Marked(const Step& step) const { return (marks[step.mark] & kMarked) != 0; }
    // Marks the step's input as closing a loop: whether a step followed
    // before had led into it.
    bool Mark(const Step& step) {
        marks[step.mark] |= kMarked;
        return (marks[step.mark] & kLedInto) != 0;
    }
    // Whether following the step would close a loop: its target is already
    // upstream of the feeder.
    bool ClosesLoop(const Visit& feeder, const Step& step) const {
        return step.within && sets.Contains(feeder.handle, step.targetHandle);
    }
    // Moves the target to the back of the work list and the feeder with its
    // upstream set into the target's set.
    void Follow(const Visit& feeder, const Step& step) {
        queue.MoveToBack(step.target);
        if (step.within) sets.Propagate(feeder.handle, step.targetHandle);
        if (step.mark != kNoMark) marks[step.mark] |= kLedInto;
    }

    // The numbers of the work list it started with.
    const std::vector<uint32_t>& Starts() const { return starts; }
    // 1 + connections of each module visited.
    size_t ReachedWork() const { return reachedWork; }

private:
    static constexpr uint8_t kMarked = 1;
    static constexpr uint8_t kLedInto = 2;
    static constexpr uint8_t kUnread = 4;

    uint32_t PlaceOf(uint32_t number);
    void Make(uint32_t place);
    uint32_t MarkOf(uint32_t target, const ModuleIndex::Connection& connection);

    ModuleIndex& ids;
    UpstreamSets& sets;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> placeOf;  // by number, kNoPlace until reached
    // By place.
    std::vector<uint32_t> numbers;
    std::vector<Visit> visits;
    std::vector<uint32_t> firstMark;  // where its inputs' marks begin; one more, the end
    std::vector<Step> steps;
    // By input, its module's inputs together: kMarked, kLedInto, kUnread.
    std::vector<uint8_t> marks;
    PlaceQueue queue;
    size_t reachedWork = 0;
};
