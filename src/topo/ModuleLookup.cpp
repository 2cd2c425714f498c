/*
 * Index keys view the map's own id strings, copying none.
 */
#include "topo/ModuleLookup.h"

void ModuleLookup::Index() {
    indexed = true;
    index.reserve(modules.size());
    for (const auto& entry : modules) index.emplace(entry.first, entry.second.get());
}
