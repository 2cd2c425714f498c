/*
 * Sizes the step limit of the walks by modules and connections, and lets only the first stop
 * report.
 */
#include "topo/WalkBudget.h"

#include <algorithm>

void WalkBudget::Fit(const ModuleMap& modules) {
    if (measured && modules.size() == measuredModules) return;
    measured = true;
    measuredModules = modules.size();
    size_t elements = modules.size();
    for (const auto& entry : modules) {
        if (!entry.second) continue;
        for (const auto& port : entry.second->list_port_tx.getVec())
            if (port) elements += port->list_next_port.getVec().size();
    }
    // The limit never falls; 1000 elements give 256 * 1000 + 1048576 = 1304576 steps.
    limit = std::max(limit, kWorkPerElement * elements + kFloor);
}

bool WalkBudget::FirstStop() {
    const bool first = !stopped;
    stopped = true;
    return first;
}
