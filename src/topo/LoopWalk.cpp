#include "topo/LoopWalk.h"

LoopWalk::LoopWalk(ModuleIndex& walkIds, UpstreamSets& upstreamSets, const IdList& work)
    : ids(walkIds), sets(upstreamSets) {
    firstMark.push_back(0);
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
    // Room for the marks of the inputs it has now: every input that a
    // connection resolved with a slot was there when it was resolved.
    const size_t inputs = module ? module->list_port_rx.getVec().size() : 0;
    marks.resize(marks.size() + inputs, kUnread);
    firstMark.push_back(static_cast<uint32_t>(marks.size()));
    queue.Fit(numbers.size());
    return place;
}

uint32_t LoopWalk::MarkOf(uint32_t target, const ModuleIndex::Connection& connection) {
    if (connection.inputSlot == ModuleIndex::kNone || connection.next->id < 0) return kNoMark;
    const size_t mark = firstMark[target] + static_cast<size_t>(connection.next->id);
    if (mark >= firstMark[target + 1] || mark >= kNoMark) return kNoMark;
    if (marks[mark] == kUnread) marks[mark] = connection.input->loop_checked != 0 ? kMarked : 0;
    return static_cast<uint32_t>(mark);
}

void LoopWalk::Make(uint32_t place) {
    if (!visits[place].Module()) {
        visits[place].firstStep = 0;
        return;
    }
    const uint32_t first = static_cast<uint32_t>(steps.size());
    const ModuleIndex::Span connections = ids.Connections(numbers[place]);
    const uint32_t component = sets.ComponentOf(visits[place].handle);
    for (const ModuleIndex::Connection& connection : connections) {
        Step step{kNoPlace, kNoMark, 0, UpstreamSets::kNoPlace};
        if (connection.target != ModuleIndex::kNone) {
            step.target = PlaceOf(connection.target);
            step.targetHandle = visits[step.target].handle;
            step.within = component != UpstreamSets::kNoPlace && sets.ComponentOf(step.targetHandle) == component;
            step.mark = MarkOf(step.target, connection);
        }
        steps.push_back(step);
    }
    // Stored after the steps: reaching their targets may have moved the visits.
    visits[place].firstStep = first;
    visits[place].stepCount = static_cast<uint32_t>(connections.size());
    reachedWork += 1 + connections.size();
}
