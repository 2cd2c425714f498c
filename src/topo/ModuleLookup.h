#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "topo/AnalysisTypes.h"
#include "topo/RecordBuilders.h"

// The module lookups of one step that adds and removes no module (an
// ordering walk, the numbering). The module map is ordered by id, and a
// lookup in it costs a comparison per level of the tree; a step over a large
// graph makes one or more per module. Once a step has made a fair share of
// the map's size in lookups, it builds a hash index of the map, valid while
// the step runs.
class ModuleLookup {
public:
    explicit ModuleLookup(const ModuleMap& modules) : modules(modules) {}
    jModule* Find(const std::string& id) {
        if (!indexed) {
            if (++lookups < modules.size() / 4 + 64) return FindModule(modules, id);
            Index();
        }
        auto found = index.find(id);
        return found == index.end() ? nullptr : found->second;
    }

private:
    void Index();

    const ModuleMap& modules;
    size_t lookups = 0;
    bool indexed = false;
    std::unordered_map<std::string_view, jModule*> index;
};

