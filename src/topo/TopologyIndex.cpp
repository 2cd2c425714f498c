#include "topo/TopologyIndex.h"

namespace topoindex {

ModuleIndex::ModuleIndex(const JsonReflectList<jModule>& list) {
    for (const auto& module : list.getVec()) {
        if (!module) continue;
        positions.emplace(module.get(), modules.size());
        modules.push_back(module.get());
        if (!byId.emplace(module->id, module.get()).second) repeatedIds.push_back(module->id);
    }
}

jModule* ModuleIndex::Find(const std::string& id) const {
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

size_t ModuleIndex::PositionOf(const jModule* module) const {
    const auto found = positions.find(module);
    return found == positions.end() ? 0 : found->second;
}

}  // namespace topoindex
