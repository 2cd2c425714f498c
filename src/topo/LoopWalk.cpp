/*
 * Turns the connections of each module the walk reaches into a compact run of steps. The
 * constructor gives the starting modules their places and fills the queue; the first visit to a
 * place runs Make, which gives places to the targets and links steps that enter the same input.
 * Mark later follows those links, so steps, previousInto and lastStepInto must grow in step with
 * each other.
 */
#include "topo/LoopWalk.h"

LoopWalk::LoopWalk(ModuleIndex& walkIds, UpstreamSets& upstreamSets, const IdList& work)
    : ids(walkIds), sets(upstreamSets) {
    // The leading 0 lets place p own the inputs from firstInput[p] up to firstInput[p + 1]:
    // modules with 2 and 3 inputs give 0, 2, 5.
    firstInput.push_back(0);
    starts.reserve(work.size());
    std::vector<uint32_t> given;
    given.reserve(work.size());
    for (const auto& id : work) {
        const uint32_t number = ids.Number(id);
        starts.push_back(number);
        given.push_back(PlaceOf(number));
    }
    queue.Start(given);
}

// The place of a module, given when the walk first reaches it.
uint32_t LoopWalk::PlaceOf(uint32_t number) {
    // Resolving connections numbers the ids met for the first time.
    if (placeOf.size() <= number) placeOf.resize(ids.Size(), kNoPlace);
    if (placeOf[number] != kNoPlace) return placeOf[number];
    const uint32_t place = static_cast<uint32_t>(numbers.size());
    placeOf[number] = place;
    numbers.push_back(number);
    Visit visit;
    const jModule* module = ids.Module(number);
    if (module) visit.handle = sets.Locate(*module);
    else visit.stepCount = Visit::kNoModule;
    visits.push_back(visit);
    // Room for the inputs it has now: every input that a connection
    // resolved with a slot was there when it was resolved.
    const size_t inputs = module ? module->list_port_rx.getVec().size() : 0;
    lastStepInto.resize(lastStepInto.size() + inputs, kNoStep);
    firstInput.push_back(static_cast<uint32_t>(lastStepInto.size()));
    queue.Fit(numbers.size());
    return place;
}

void LoopWalk::LinkInput(Step& step, uint32_t at, const ModuleIndex::Connection& connection) {
    previousInto.push_back(kNoStep);
    // Leaving here keeps input at kNoInput, so the step joins no chain and must not be passed to
    // Mark.
    if (connection.inputSlot == ModuleIndex::kNone || connection.next->id < 0) return;
    const size_t input = firstInput[step.target] + static_cast<size_t>(connection.next->id);
    if (input >= firstInput[step.target + 1] || input >= kNoInput) return;
    step.input = static_cast<uint32_t>(input);
    uint32_t& last = lastStepInto[input];
    // The previous step's mark is current because Mark updates the whole chain; only the first
    // step reads the record.
    step.marked = last == kNoStep ? connection.input->loop_checked != 0 : steps[last].marked;
    previousInto.back() = last;
    last = at;
}

bool LoopWalk::Mark(const Step& step) {
    bool followed = false;
    // With steps 2, 5 and 9 into one input, the chain runs 9, 5, 2 and ends at kNoStep.
    for (uint32_t at = lastStepInto[step.input]; at != kNoStep; at = previousInto[at]) {
        steps[at].marked = 1;
        followed = followed || steps[at].followed;
    }
    return followed;
}

void LoopWalk::Make(uint32_t place) {
    if (!visits[place].Module()) {
        // Any value but kUnmade stops VisitOf from calling Make again; stepCount stays kNoModule.
        visits[place].firstStep = 0;
        return;
    }
    const uint32_t first = static_cast<uint32_t>(steps.size());
    const ModuleIndex::Span connections = ids.Connections(numbers[place]);
    const uint32_t component = sets.ComponentOf(visits[place].handle);
    for (const ModuleIndex::Connection& connection : connections) {
        Step step{kNoPlace, kNoInput, 0, 0, 0, UpstreamSets::kNoPlace};
        const uint32_t at = static_cast<uint32_t>(steps.size());
        if (connection.target != ModuleIndex::kNone) {
            step.target = PlaceOf(connection.target);
            step.targetHandle = visits[step.target].handle;
            step.within = component != UpstreamSets::kNoPlace && sets.ComponentOf(step.targetHandle) == component;
            LinkInput(step, at, connection);
        } else {
            previousInto.push_back(kNoStep);
        }
        steps.push_back(step);
    }
    // Stored after the steps: reaching their targets may have moved the visits.
    visits[place].firstStep = first;
    visits[place].stepCount = static_cast<uint32_t>(connections.size());
    reachedWork += 1 + connections.size();
}
