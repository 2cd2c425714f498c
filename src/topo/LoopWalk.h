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
// The mark of an input is read from its record once, when a connection into
// it is first made a step, and kept in every step into it: the walk reads a
// step's mark with the step, not from a table by input at random. Only this
// walk changes marks while it runs; it marks seldom (once per loop cut), and
// then every step into the input, which are linked for it.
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
    static constexpr uint32_t kNoInput = (uint32_t{1} << 29) - 1;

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
    // missing module; input is kNoInput where the connection found no input
    // with a slot when it was resolved (one added since, or none): that one
    // is looked at as the connection says, each time.
    struct Step {
        uint32_t target;
        uint32_t input : 29;  // the input's place among the inputs of the places
        uint32_t within : 1;  // only a connection within one component can close a loop
        uint32_t marked : 1;
        uint32_t followed : 1;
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
    Step& StepAt(const Visit& visit, size_t k) { return steps[visit.firstStep + k]; }

    // Marks the step's input as closing a loop: whether a step into it had
    // been followed before.
    bool Mark(const Step& step);
    // Whether following the step would close a loop: its target is already
    // upstream of the feeder.
    bool ClosesLoop(const Visit& feeder, const Step& step) const {
        return step.within && sets.Contains(feeder.handle, step.targetHandle);
    }
    // Moves the target to the back of the work list and the feeder with its
    // upstream set into the target's set.
    void Follow(const Visit& feeder, Step& step) {
        queue.MoveToBack(step.target);
        if (step.within) sets.Propagate(feeder.handle, step.targetHandle);
        step.followed = 1;
    }

    // The numbers of the work list it started with.
    const std::vector<uint32_t>& Starts() const { return starts; }
    // 1 + connections of each module visited.
    size_t ReachedWork() const { return reachedWork; }

private:
    static constexpr uint32_t kNoStep = UINT32_MAX;

    uint32_t PlaceOf(uint32_t number);
    void Make(uint32_t place);
    // Gives the step at `at` its input (where the connection resolved one
    // with a slot), the input's mark, and its link to the steps made before
    // into the same input.
    void LinkInput(Step& step, uint32_t at, const ModuleIndex::Connection& connection);

    ModuleIndex& ids;
    UpstreamSets& sets;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> placeOf;  // by number, kNoPlace until reached
    // By place.
    std::vector<uint32_t> numbers;
    std::vector<Visit> visits;
    std::vector<uint32_t> firstInput;  // where its inputs begin; one more, the end
    std::vector<Step> steps;
    // By input, its module's inputs together: the last step made into it,
    // kNoStep before the first. By step: the step made before into the same
    // input, kNoStep for none.
    std::vector<uint32_t> lastStepInto;
    std::vector<uint32_t> previousInto;
    PlaceQueue queue;
    size_t reachedWork = 0;
};
