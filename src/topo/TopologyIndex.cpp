/*
 * Indexes a module list in one pass, skipping null entries, so a position counts real records and
 * may be lower than the place in the list.
 */
#include "topo/TopologyIndex.h"

namespace topoindex {

ModuleIndex::ModuleIndex(const JsonReflectList<jModule>& list) {
    const size_t count = list.getVec().size();
    modules.reserve(count);
    byId.reserve(count);
    firstAt.reserve(count);
    for (const auto& module : list.getVec()) {
        if (!module) continue;
        modules.push_back(module.get());
        // emplace leaves an existing key alone: ids A, B, A give firstAt 1, 1, 0 and one repeated
        // id, A.
        const bool first = byId.emplace(std::string_view(module->id), module.get()).second;
        firstAt.push_back(first ? 1 : 0);
        if (!first) repeatedIds.push_back(module->id);
    }
}

jModule* ModuleIndex::Find(const std::string& id) const {
    const auto found = byId.find(std::string_view(id));
    return found == byId.end() ? nullptr : found->second;
}

size_t ModuleIndex::PositionOf(const jModule* module) const {
    if (positions.empty()) {
        positions.reserve(modules.size());
        for (size_t at = 0; at < modules.size(); ++at) positions.emplace(modules[at], at);
    }
    const auto found = positions.find(module);
    // 0 is also the position of the first module, so the result does not tell whether the module
    // is known.
    return found == positions.end() ? 0 : found->second;
}

}  // namespace topoindex
