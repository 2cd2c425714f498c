// The work list of the literal walks: an id list that a walk moves ids to
// the back of, each id found by a lookup of its places rather than a scan.
// The library's walks number the ids and keep NumberedList (topo/ModuleIndex.h),
// which makes the same moves.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "topo/AnalysisTypes.h"

// The literal walks look ids up in the ordered map itself, as the steps are
// described, not through the library's module index that they check.
inline jModule* FindInMap(const ModuleMap& modules, const std::string& id) {
    auto found = modules.find(id);
    return found == modules.end() ? nullptr : found->second.get();
}

// An id list that a walk moves ids to the back of, in a list that grows with
// the topology. Finding an id is a lookup rather than a scan, and list nodes
// taken out are kept for reuse, so a step of the walk allocates nothing once
// the lists have their size. Every change of the list during a walk goes
// through it.
class IndexedIds {
public:
    explicit IndexedIds(IdList& list);
    bool Empty() const { return ids.empty(); }
    const std::string& Front() const { return ids.front(); }
    void PopFront();
    void RemoveAll(const std::string& id);
    // Drops every occurrence of `id` and appends it.
    void MoveToBack(const std::string& id);

private:
    // Where an id stands in the list. An id stands there once at most, but
    // for repeats in the list a walk is given, so the first place is kept
    // inline and only repeats take an allocation.
    struct Places {
        size_t count = 0;
        IdList::iterator first;
        std::vector<IdList::iterator> repeats;

        void Add(IdList::iterator at) {
            if (count++ == 0) first = at;
            else repeats.push_back(at);
        }
        IdList::iterator& At(size_t k) { return k == 0 ? first : repeats[k - 1]; }
        void Clear() {
            count = 0;
            repeats.clear();
        }
        void Remove(IdList::iterator at);
    };

    IdList::iterator NewNode(const std::string& id);

    IdList& ids;
    IdList spare;  // nodes taken out of ids, kept for reuse
    std::unordered_map<std::string, Places> places;
};
