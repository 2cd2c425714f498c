// Dense numbers for the ids that the walks of a pass meet, and the work
// lists of a walk kept as lists of those numbers; also the module lookup of
// the steps that look modules up by id many times. Modules added to the map
// are found too; none may be removed while a numbering lives.
//
// A walk visits a module once per feeder processed, so the same ids and the
// same connections come up many times. Each id is looked up once, when the
// walk first meets it, and each module's connections are resolved once, on
// its first visit; every later step works on numbers. The walks never add or
// remove a module nor change a connection, so what was resolved stays valid
// while the walk runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "topo/AnalysisTypes.h"
#include "topo/RecordBuilders.h"

class WalkIds {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // A connection of a module as the walk sees it: the module it leads to
    // (kNone when no module has that id) and that module's input at the
    // connection's index (null when it has none). No step removes an input
    // while a numbering lives, but the AEC chain step adds some: a
    // connection that found none looks again when asked.
    struct Connection {
        const jNextPorts* next;
        uint32_t target;
        const jModule* targetModule;
        jInPort* input;
        // A dense number for the input, the same for every connection into
        // it, for a walk that keeps the marks beside the records; kNone for
        // an input added after the target's connections were first met.
        uint32_t inputSlot;

        jInPort* Input() const {
            return input ? input : targetModule ? PortAt(targetModule->list_port_rx, next->id) : nullptr;
        }
        // Whether an ordering walk follows it: into an existing input that
        // no loop mark cuts.
        bool Followed() const {
            const jInPort* input = Input();
            return input && input->loop_checked == 0;
        }
    };

    explicit WalkIds(const ModuleMap& modules) : modules(modules) {}
    const ModuleMap& Map() const { return modules; }
    uint32_t Number(const std::string& id);
    // The module of an id (null for none) for a step that only looks
    // modules up: an id that names none is not numbered.
    jModule* Find(const std::string& id);
    // Numbers every module of the map now (for a pass over all of them).
    void NumberAll() {
        if (!allNumbered) NumberAllModules();
    }
    // The module's output ports have changed: its connections are resolved
    // again when next asked for.
    void Forget(uint32_t number) { poolStart[number] = kNone; }
    // The input slots handed out so far: every Connection's inputSlot is below.
    size_t InputSlots() const { return inputSlots; }
    const std::string& Id(uint32_t number) const { return *names[number]; }
    jModule* Module(uint32_t number) const { return records[number]; }
    size_t Size() const { return names.size(); }
    // The connections of every output port of a module, in order; valid
    // until the next call.
    struct Span {
        const Connection* first;
        size_t count;
        const Connection* begin() const { return first; }
        const Connection* end() const { return first + count; }
        size_t size() const { return count; }
    };
    Span Connections(uint32_t number);

private:
    // The number of an id that names a module; kNone for one that names none.
    uint32_t Known(const std::string& id);
    uint32_t Add(const std::string* id, jModule* record);
    // A walk that has met a fair share of the map's ids numbers all modules
    // at once: one hash per module rather than a search of the ordered map
    // for each id met later.
    void NumberAllModules();

    const ModuleMap& modules;
    size_t searches = 0;
    bool allNumbered = false;
    size_t numberedModules = 0;  // the map's size when all were numbered
    std::unordered_map<std::string_view, uint32_t> numbers;
    std::vector<const std::string*> names;
    std::vector<jModule*> records;
    std::deque<std::string> unknownIds;  // ids that name no module, kept for the views
    // The resolved connections of all modules in one pool; by number, where
    // a module's run starts in it (kNone until resolved) and its length.
    std::vector<Connection> pool;
    std::vector<uint32_t> poolStart;
    std::vector<uint32_t> poolCount;
    // By number: where the module's inputs start among the input slots
    // (kNone until a connection into it is met) and how many it had then.
    std::vector<uint32_t> slotStart;
    std::vector<uint32_t> slotCount;
    size_t inputSlots = 0;
    uint32_t InputSlot(uint32_t target, int position);
};

// Lends a numbering to the walks that a step or a pass calls, for as long
// as it runs: the analyser's slot holds it, and gets back what it held.
class WalkIdsScope {
public:
    WalkIdsScope(WalkIds*& slot, WalkIds& ids) : slot(slot), previous(slot) { slot = &ids; }
    ~WalkIdsScope() { slot = previous; }
    WalkIdsScope(const WalkIdsScope&) = delete;
    WalkIdsScope& operator=(const WalkIdsScope&) = delete;

private:
    WalkIds*& slot;
    WalkIds* previous;
};

// A work list of a walk over numbers, in the order of the IdList it was made
// from: moving an id to the back or dropping it is a lookup of its places,
// and list nodes taken out are reused. WriteTo gives the list back as ids.
class NumberedList {
public:
    NumberedList(WalkIds& ids, const IdList& list);
    bool Empty() const { return length == 0; }
    size_t Size() const { return length; }
    uint32_t Front() const { return nodes[nodes[kHead].next].number; }
    void PopFront();
    void RemoveAll(uint32_t number);
    // Drops every occurrence of `number` but the first and moves that one to
    // the back (appends it when it is not in the list).
    void MoveToBack(uint32_t number);
    void WriteTo(IdList& list) const;

private:
    static constexpr uint32_t kHead = 0;  // sentinel: next is the front, prev the back
    struct Node {
        uint32_t number;
        uint32_t prev;
        uint32_t next;
    };
    // Where a number stands in the list: the first place inline, repeats
    // (only a given list holds any) in a vector, in the order they came.
    struct Places {
        size_t count = 0;
        uint32_t first = 0;
        std::vector<uint32_t> repeats;

        void Add(uint32_t at) {
            if (count++ == 0) first = at;
            else repeats.push_back(at);
        }
        uint32_t& At(size_t k) { return k == 0 ? first : repeats[k - 1]; }
        void Clear() {
            count = 0;
            repeats.clear();
        }
        void Remove(uint32_t at);
    };

    Places& PlacesOf(uint32_t number);
    uint32_t NewNode(uint32_t number);
    void Unlink(uint32_t node);
    void LinkAtBack(uint32_t node);

    WalkIds& ids;
    std::vector<Node> nodes;
    std::vector<uint32_t> spare;  // nodes out of the list, for reuse
    std::vector<Places> places;   // by number
    size_t length = 0;
};

// The work list of the loop detection walk, which only takes from the front
// and moves to the back: the numbers stand in one array in list order, and a
// move leaves its old place empty instead of unlinking a node, so that a step
// touches the array where the walk is, not list nodes spread over memory. The
// emptied front part is dropped as the walk passes it. Makes the same moves
// as NumberedList.
class NumberedQueue {
public:
    NumberedQueue(WalkIds& ids, const IdList& list);
    bool Empty() const { return length == 0; }
    uint32_t Front() const { return entries[front]; }
    void PopFront();
    // Drops every occurrence of `number` and appends it.
    void MoveToBack(uint32_t number);

private:
    static constexpr uint32_t kEmpty = WalkIds::kNone;  // no number is kNone
    static constexpr size_t kNoPlace = SIZE_MAX;
    // Places count from the start of the walk: a place minus `dropped` is
    // its index in the arrays.
    struct Places {
        size_t first = kNoPlace;  // kNoPlace: not in the list
        size_t last = kNoPlace;   // where it stands in the list when it stands there once
    };
    void Append(uint32_t number);
    void SkipEmpty();
    Places& PlacesOf(uint32_t number);

    std::vector<uint32_t> entries;  // by index: the number, kEmpty once taken out
    std::vector<size_t> nextPlace;  // by index: the next place of the same number
    std::vector<Places> places;     // by number
    size_t front = 0;                // the index of the front entry
    size_t dropped = 0;              // places dropped from the front of the arrays
    size_t length = 0;
};
