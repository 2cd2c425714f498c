/*
 * Keeps an id list in step with a map from each id to its places in that list, so dropping or
 * moving an id needs no scan. Nodes travel between the list and the spare list by splice, which
 * keeps the stored iterators valid.
 */
#include "topo/OrderingLists.h"

#include <algorithm>

#include "entry/ITopo.h"

IndexedIds::IndexedIds(IdList& list) : ids(list) {
    for (auto at = ids.begin(); at != ids.end(); ++at) places[*at].push_back(at);
}

void IndexedIds::PopFront() {
    auto& positions = places[ids.front()];
    // Runs before the splice, while ids.begin() is still the node leaving; a place left behind
    // would later point into the spare list.
    positions.erase(std::find(positions.begin(), positions.end(), ids.begin()));
    spare.splice(spare.end(), ids, ids.begin());
}

void IndexedIds::RemoveAll(const std::string& id) {
    auto found = places.find(id);
    if (found == places.end()) return;
    for (const auto& at : found->second) spare.splice(spare.end(), ids, at);
    found->second.clear();
}

void IndexedIds::MoveToBack(const std::string& id) {
    auto& positions = places[id];
    if (positions.empty()) {
        positions.push_back(NewNode(id));
    } else {
        // With places a, b, c, nodes b and c become spare and a alone moves to the back.
        for (size_t k = 1; k < positions.size(); ++k) spare.splice(spare.end(), ids, positions[k]);
        positions.resize(1);
    }
    ids.splice(ids.end(), ids, positions.front());
}

IdList::iterator IndexedIds::NewNode(const std::string& id) {
    if (spare.empty()) return ids.insert(ids.end(), id);
    const auto node = spare.begin();
    *node = id;
    ids.splice(ids.end(), spare, node);
    return node;
}

const jModule* OrderingLists::PlaceFront(ITopo& topo, const ModuleMap& modules) {
    const jModule* module = FindModule(modules, queue.Front());
    if (!module) {
        topo.Report(msg::kModuleUnfound, queue.Front().c_str());
        queue.PopFront();
        return nullptr;
    }
    order.MoveToBack(module->id);
    return module;
}
