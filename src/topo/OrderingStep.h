// The start of a step of a module ordering walk over numbered lists, the
// same for the base ordering and Eskel's ordering without loop marks.
#pragma once

#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"

// Moves the module at the front of the work list to the back of the order
// and returns it. Null when no module has that id, which is reported; the id
// then leaves the work list and the step is over.
inline const jModule* PlaceFront(ITopo& topo, ModuleIndex& ids, NumberedList& queue, NumberedList& order) {
    const uint32_t front = queue.Front();
    const jModule* module = ids.Module(front);
    if (!module) {
        topo.Report(msg::kModuleUnfound, ids.Id(front).c_str());
        queue.PopFront();
        return nullptr;
    }
    order.MoveToBack(ids.HoldsOwnId(front) ? front : ids.Number(module->id));
    return module;
}
