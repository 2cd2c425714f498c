/*
 * Drops ids or moves them to the back through recorded list positions, which stay valid because
 * splicing relinks nodes between the list and the spare list instead of copying them.
 */
#include "reference/IndexedIds.h"

IndexedIds::IndexedIds(IdList& list) : ids(list) {
    places.reserve(ids.size());
    for (auto at = ids.begin(); at != ids.end(); ++at) places[*at].Add(at);
}

void IndexedIds::Places::Remove(IdList::iterator at) {
    // The position must be a recorded one, as the search has no bound. Removing the first of A, B,
    // C leaves B inline and C in repeats.
    size_t k = 0;
    while (At(k) != at) ++k;
    for (; k + 1 < count; ++k) At(k) = At(k + 1);
    --count;
    if (!repeats.empty()) repeats.pop_back();
}

void IndexedIds::PopFront() {
    places[ids.front()].Remove(ids.begin());
    spare.splice(spare.end(), ids, ids.begin());
}

void IndexedIds::RemoveAll(const std::string& id) {
    auto found = places.find(id);
    if (found == places.end()) return;
    for (size_t k = 0; k < found->second.count; ++k) spare.splice(spare.end(), ids, found->second.At(k));
    found->second.Clear();
}

void IndexedIds::MoveToBack(const std::string& id) {
    Places& at = places[id];
    if (at.count == 0) {
        at.Add(NewNode(id));
    } else {
        // The first node stays for the move below; only the repeats go to the spare list.
        for (size_t k = 1; k < at.count; ++k) spare.splice(spare.end(), ids, at.At(k));
        at.count = 1;
        at.repeats.clear();
    }
    ids.splice(ids.end(), ids, at.first);
}

IdList::iterator IndexedIds::NewNode(const std::string& id) {
    if (spare.empty()) return ids.insert(ids.end(), id);
    const auto node = spare.begin();
    *node = id;
    ids.splice(ids.end(), spare, node);
    return node;
}
