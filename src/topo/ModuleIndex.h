// The one lookup of modules by id: over the module map of an analysis, or
// over a module list (a topology's list_module, read by the report, the
// tools and the steps that run before the map exists). Every id it meets
// gets a dense number; the walks keep their marks and work lists by number
// (NumberedList below).
//
// A walk visits a module once per feeder processed, so the same ids and the
// same connections come up many times. Each id is looked up once, when the
// walk first meets it, and each module's connections are resolved once, on
// its first visit; every later step works on numbers. The walks never add or
// remove a module nor change a connection, so what was resolved stays valid
// while the walk runs. A step that enters a module into the map while it
// looks up tells the index (Entered).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "topo/AnalysisTypes.h"
#include "topo/RecordBuilders.h"

// The numbers of the ids, by the ids' own texts (which outlive the table):
// open addressing over a table of a power of two slots, each holding the
// id's view, a part of its hash and the id's first bytes, so that a lookup
// reads one slot, the id's text only where the hash agrees and the id is
// longer than those bytes, and an entry allocates nothing.
class IdNumbers {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    void reserve(size_t count);
    // The number of id; kNone for none.
    uint32_t Find(std::string_view id) const;
    // Enters id with number unless it has one: whether it was entered.
    bool Emplace(std::string_view id, uint32_t number);

private:
    static constexpr size_t kHeadBytes = 8;
    struct Slot {
        std::string_view id;
        uint32_t hash = 0;
        uint32_t number = kNone;  // kNone: free
        // The id's first bytes, zero beyond its end: most ids are this short,
        // and a lookup then confirms its id without reading the text.
        char head[kHeadBytes] = {};

        bool Holds(std::string_view other, uint32_t otherHash) const;
    };
    // The slot of id, or the free slot where it would go.
    size_t SlotOf(std::string_view id, size_t hash) const;
    void Rehash(size_t slotCount);

    std::vector<Slot> slots;
    size_t used = 0;
};

class ModuleIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr size_t kNoPosition = SIZE_MAX;

    // Over the module map of an analysis: ids are numbered as they are met.
    explicit ModuleIndex(const ModuleMap& modules) : map(&modules) {}
    // Over the records of a module list, numbered in list order. A repeated
    // id names its first record (the one the analysis places and
    // connections reach). The records belong to the list, which must
    // outlive the index with its ids as they were (the index keys on them).
    explicit ModuleIndex(const std::vector<std::shared_ptr<jModule>>& list);
    explicit ModuleIndex(const JsonReflectList<jModule>& list) : ModuleIndex(list.getVec()) {}
    explicit ModuleIndex(const jTopo& topo) : ModuleIndex(topo.list_module) {}
    ModuleIndex(const ModuleIndex&) = delete;
    ModuleIndex& operator=(const ModuleIndex&) = delete;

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

    // The map it was made over; null for a list.
    const ModuleMap* Map() const { return map; }
    // Whether the number names a module whose record has the very id it was
    // found by (a map may hold a record under another key). Every ordering
    // walk asks it of each module it reaches, and the records lie far apart
    // in memory: each record is compared once.
    bool HoldsOwnId(uint32_t number);
    uint32_t Number(const std::string& id);
    // The module of an id (null for none) for a step that only looks
    // modules up: an id that names none is not numbered.
    jModule* Find(const std::string& id);
    // The same without numbering anything, for a reader that holds the
    // index const or must not grow the numbering a walk has sized its
    // tables by.
    jModule* Find(const std::string& id) const;
    // A step entered the module of `id` into the map after the index was
    // made: later lookups find it. Connections resolved before keep what
    // they found.
    void Entered(const std::string& id);
    // Numbers every module now (for a pass over all of them).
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
    // Numbers every module and resolves the connections of all, as
    // Connections would one module after another (the same numbers, slots
    // and pool), for a pass over every connection.
    void ResolveAll();

    // Over a list: every record in list order (none over a map).
    const std::vector<jModule*>& Modules() const { return listed; }
    bool IsFirst(const jModule* module) const { return Find(module->id) == module; }
    // The same for the record at a position of Modules(), without a lookup.
    bool IsFirstAt(size_t position) const { return firstAt[position] != 0; }
    // Position in Modules() of the first record of an id; kNoPosition for
    // an id that names none.
    size_t FirstPosition(const std::string& id) const;
    // Position of the module in Modules(); only for records of this index.
    // The table for it is made on first use (the report and the summary never
    // ask).
    size_t PositionOf(const jModule* module) const;
    // Ids given to more than one record of the list, at each repetition.
    const std::vector<std::string>& RepeatedIds() const { return repeatedIds; }

private:
    // The number of an id that names a module; kNone for one that names none.
    uint32_t Known(const std::string& id);
    uint32_t Add(const std::string* id, jModule* record);
    // The tables by number of a new number, without its hash entry.
    uint32_t Push(const std::string* id, jModule* record);
    // Room in those tables for `count` numbers.
    void ReserveNumbers(size_t count);
    // A walk that has met a fair share of the map's ids numbers all modules
    // at once: one hash per module rather than a search of the ordered map
    // for each id met later.
    void NumberAllModules();

    const ModuleMap* map = nullptr;
    size_t searches = 0;
    bool allNumbered = false;
    IdNumbers numbers;
    std::vector<const std::string*> names;
    std::vector<jModule*> records;
    std::deque<std::string> unknownIds;  // ids that name no module, kept for the views
    // The resolved connections of all modules in one pool; by number, where
    // a module's run starts in it (kNone until resolved) and its length.
    std::vector<Connection> pool;
    std::vector<uint32_t> poolStart;
    std::vector<uint32_t> poolCount;
    std::vector<const jNextPorts*> moduleNexts;  // the module's connections that Connections resolves, reused
    // By number: where the module's inputs start among the input slots
    // (kNone until a connection into it is met) and how many it had then.
    std::vector<uint32_t> slotStart;
    std::vector<uint32_t> slotCount;
    size_t inputSlots = 0;
    // By number: whether HoldsOwnId, once compared.
    enum class OwnId : uint8_t { Unchecked, Holds, Differs };
    std::vector<OwnId> ownIds;
    uint32_t InputSlot(uint32_t target, int position);
    // A connection to `target` (a number) with its input looked up.
    Connection Resolved(const jNextPorts& next, uint32_t target);
    // Over a list: the records in list order, whether each is the first of
    // its id, the repeated ids, and (made when first asked) the positions.
    std::vector<jModule*> listed;
    std::vector<size_t> firstPositions;  // by number
    std::vector<char> firstAt;
    std::vector<std::string> repeatedIds;
    mutable std::unordered_map<const jModule*, size_t> positions;
};

// Lends an index to the steps and walks that a pass calls, for as long as
// it runs: the analyser's slot holds it, and gets back what it held.
class ModuleIndexScope {
public:
    ModuleIndexScope(ModuleIndex*& slot, ModuleIndex& ids) : slot(slot), previous(slot) { slot = &ids; }
    ~ModuleIndexScope() { slot = previous; }
    ModuleIndexScope(const ModuleIndexScope&) = delete;
    ModuleIndexScope& operator=(const ModuleIndexScope&) = delete;

private:
    ModuleIndex*& slot;
    ModuleIndex* previous;
};

// A work list of a walk over numbers, in the order of the IdList it was made
// from: moving an id to the back or dropping it is a lookup of its places,
// and list nodes taken out are reused. WriteTo gives the list back as ids.
class NumberedList {
public:
    NumberedList(ModuleIndex& ids, const IdList& list);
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

    ModuleIndex& ids;
    std::vector<Node> nodes;
    std::vector<uint32_t> spare;  // nodes out of the list, for reuse
    std::vector<Places> places;   // by number
    size_t length = 0;
};

// One connection of an output port of a listed module, resolved against the
// index.
struct PortConnection {
    const jModule* source = nullptr;
    size_t outputPosition = 0;  // position of the port in list_port_tx
    const jOutPort* output = nullptr;
    const jNextPorts* next = nullptr;
    const jModule* target = nullptr;  // null: no module of that id
    const jInPort* input = nullptr;   // null: the target has no input at that position
};

// Calls visit(connection) for every connection of every module of a list
// index, in module and port order. Of records that repeat an id only the
// first is followed, as the analysis knows only the first.
template <typename Visit>
void ForEachConnection(const ModuleIndex& index, Visit&& visit) {
    for (size_t at = 0; at < index.Modules().size(); ++at) {
        const jModule* module = index.Modules()[at];
        if (!index.IsFirstAt(at)) continue;
        const auto& outputs = module->list_port_tx.getVec();
        for (size_t position = 0; position < outputs.size(); ++position) {
            if (!outputs[position]) continue;
            for (const auto& next : outputs[position]->list_next_port.getVec()) {
                if (!next) continue;
                PortConnection connection;
                connection.source = module;
                connection.outputPosition = position;
                connection.output = outputs[position].get();
                connection.next = next.get();
                connection.target = index.Find(next->m_id);
                if (connection.target) connection.input = PortAt(connection.target->list_port_rx, next->id);
                visit(static_cast<const PortConnection&>(connection));
            }
        }
    }
}
