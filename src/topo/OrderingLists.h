// The two lists that a module ordering walk rearranges: the work list, whose
// front is the module being placed, and the order (mlist), to whose back each
// placed module moves. The base ordering and the ordering without loop marks
// walk the same way; they differ only in which connections they follow and in
// how they bound the walk.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "topo/AnalysisTypes.h"
#include "topo/ModuleLookup.h"
#include "topo/RecordBuilders.h"

class ITopo;

// The module that the ordering walk follows connection `next` into: one
// whose input exists and is not marked as closing a loop; null for none.
inline const jModule* FollowedTarget(const ModuleMap& modules, const jNextPorts& next) {
    const jModule* target = FindModule(modules, next.m_id);
    const jInPort* input = target ? PortAt(target->list_port_rx, next.id) : nullptr;
    return input && input->loop_checked == 0 ? target : nullptr;
}
inline bool IsFollowed(const ModuleMap& modules, const jNextPorts& next) { return FollowedTarget(modules, next) != nullptr; }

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

class OrderingLists {
public:
    OrderingLists(IdList& work, IdList& mlist, const ModuleMap& modules) : queue(work), order(mlist), lookup(modules) {}
    bool Done() const { return queue.Empty(); }
    const std::string& Front() const { return queue.Front(); }
    // Starts the step of the module at the front of the work list: moves it
    // to the back of the order. Null when no module has that id, which is
    // reported; the id then leaves the work list and the step is over.
    const jModule* PlaceFront(ITopo& topo);
    // Whether the walk follows `next` (see FollowedTarget).
    bool IsFollowed(const jNextPorts& next) { return lookup.Followed(next) != nullptr; }
    // Follows a connection of the placed module: the target leaves the order
    // and goes to the back of the work list, to be placed after the module.
    void Follow(const std::string& target) {
        order.RemoveAll(target);
        queue.MoveToBack(target);
    }
    // Ends the step: drops the front of the work list, whatever stands there
    // now (a followed connection of the module to itself has moved the module
    // to the back already).
    void EndStep() { queue.PopFront(); }

private:
    IndexedIds queue;
    IndexedIds order;
    ModuleLookup lookup;
};
