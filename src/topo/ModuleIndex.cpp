/*
 * Gives the ids of modules dense numbers and answers the walks from tables indexed by those
 * numbers. An id goes through the hash table first and, over a map, through the ordered map on a
 * miss; what is found gets the next number, and the tables by number grow together. A module's
 * connections are resolved on first request into one shared pool, which also numbers the targets
 * and hands out their input slots. The linked work list at the end stores the same numbers and
 * turns them back into ids when written out. The tables hold pointers and views, so the map or the
 * listed records must outlive them.
 */
#include "topo/ModuleIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "topo/RecordBuilders.h"

void IdNumbers::reserve(size_t count) {
    // The size stays a power of two because SlotOf masks the hash instead of dividing. For 100 ids
    // the loop stops at 256, the first power not below 200. The table never shrinks here.
    size_t wanted = 16;
    while (wanted < 2 * count) wanted *= 2;  // at most half full
    if (wanted > slots.size()) Rehash(wanted);
}

bool IdNumbers::Slot::Holds(std::string_view other, uint32_t otherHash) const {
    if (hash != otherHash || id.size() != other.size()) return false;
    // An empty view may carry a null pointer, which memcmp must not be given even for zero bytes.
    if (other.empty()) return true;
    if (std::memcmp(head, other.data(), std::min(other.size(), kHeadBytes)) != 0) return false;
    // The head has settled the first 8 bytes, so an 11-byte id compares only its last 3 in the
    // text.
    return other.size() <= kHeadBytes ||
           std::memcmp(id.data() + kHeadBytes, other.data() + kHeadBytes, other.size() - kHeadBytes) == 0;
}

// Linear probing from the hash's low bits, wrapping at the end. The loop has no bound of its own:
// it ends because Emplace keeps at least half the slots free, and callers make sure that the table
// is not empty. Entries are never removed, so the first free slot proves that the id is absent.
size_t IdNumbers::SlotOf(std::string_view id, size_t hash) const {
    const size_t mask = slots.size() - 1;
    const uint32_t part = static_cast<uint32_t>(hash);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (slot.number == kNone || slot.Holds(id, part)) return at;
    }
}

uint32_t IdNumbers::Find(std::string_view id) const {
    if (slots.empty()) return kNone;
    return slots[SlotOf(id, std::hash<std::string_view>{}(id))].number;
}

bool IdNumbers::Emplace(std::string_view id, uint32_t number) {
    // Growth comes before the slot is chosen, since Rehash moves all entries and would leave the
    // reference dangling. With 16 slots the eighth id still fits (2 * 8 = 16) and the ninth
    // doubles the table to 32.
    if (2 * (used + 1) > slots.size()) Rehash(std::max<size_t>(16, 2 * slots.size()));
    const size_t hash = std::hash<std::string_view>{}(id);
    Slot& slot = slots[SlotOf(id, hash)];
    // The first number given to an id stays; the list constructor relies on this to detect
    // repeated ids.
    if (slot.number != kNone) return false;
    slot.id = id;
    slot.hash = static_cast<uint32_t>(hash);
    slot.number = number;
    if (!id.empty()) std::memcpy(slot.head, id.data(), std::min(id.size(), kHeadBytes));
    ++used;
    return true;
}

void IdNumbers::Rehash(size_t slotCount) {
    std::vector<Slot> old(slotCount);
    // After the swap the member is the empty new table and the former entries are in old. The
    // count of used slots stays as it is, because the same entries go back in.
    old.swap(slots);
    for (const Slot& entry : old) {
        if (entry.number == kNone) continue;
        // The slot keeps only 32 bits of the hash, so the full one is computed from the id's text
        // again, which must still be alive.
        slots[SlotOf(entry.id, std::hash<std::string_view>{}(entry.id))] = entry;
    }
}

// Starting with allNumbered set keeps every lookup away from the map, which is null here. For
// records a, null, b, a the listed positions are 0, 1, 2 for a, b, a; the numbers are a = 0 and b
// = 1, and the last a only goes into the repeated ids.
ModuleIndex::ModuleIndex(const std::vector<std::shared_ptr<jModule>>& list) : allNumbered(true) {
    const size_t count = list.size();
    listed.reserve(count);
    firstAt.reserve(count);
    firstPositions.reserve(count);
    numbers.reserve(count);
    ReserveNumbers(count);
    for (const auto& module : list) {
        if (!module) continue;
        // The number offered is the one Push assigns next, so the hash entry and the tables agree.
        // Push is used rather than Add because the entry is already made.
        const bool first = numbers.Emplace(module->id, static_cast<uint32_t>(names.size()));
        firstAt.push_back(first ? 1 : 0);
        if (first) {
            Push(&module->id, module.get());
            // Taken before the record is appended below, so the size is this record's own
            // position.
            firstPositions.push_back(listed.size());
        } else {
            repeatedIds.push_back(module->id);
        }
        listed.push_back(module.get());
    }
}

// The ordered map costs a comparison per level of the tree for each search:
// once the searches reach a fair share of the map's size, every module is
// numbered at once and the rest are hash lookups.
uint32_t ModuleIndex::Known(const std::string& id) {
    const uint32_t known = numbers.Find(id);
    if (known != kNone || allNumbered) return known;
    // Only searches that missed the hash table count. For a map of 1000 modules the limit is 314,
    // so the 314th such search numbers everything.
    if (++searches >= map->size() / 4 + 64) {
        NumberAllModules();
        return numbers.Find(id);
    }
    auto entry = map->find(id);
    return entry != map->end() ? Add(&entry->first, entry->second.get()) : kNone;
}

uint32_t ModuleIndex::Number(const std::string& id) {
    const uint32_t known = Known(id);
    if (known != kNone) return known;
    // The caller's string may be gone later, so the index keeps its own copy. A deque does not
    // move its elements when it grows at the back, which the pointer in names and the view in the
    // hash table depend on.
    unknownIds.push_back(id);
    return Add(&unknownIds.back(), nullptr);
}

jModule* ModuleIndex::Find(const std::string& id) {
    const uint32_t known = Known(id);
    // A known number can still have a null record, when Number met the id before any module had
    // it.
    return known == kNone ? nullptr : records[known];
}

jModule* ModuleIndex::Find(const std::string& id) const {
    const uint32_t known = numbers.Find(id);
    if (known != kNone) return records[known];
    // Also what keeps an index over a list from using its null map.
    if (allNumbered) return nullptr;
    const auto entry = map->find(id);
    return entry == map->end() ? nullptr : entry->second.get();
}

void ModuleIndex::Entered(const std::string& id) {
    if (!map) return;
    const auto entry = map->find(id);
    if (entry == map->end()) return;
    const uint32_t known = numbers.Find(id);
    if (known == kNone) {
        // Before all are numbered a search of the map finds it anyway.
        if (allNumbered) Add(&entry->first, entry->second.get());
    } else if (!records[known]) {
        // Numbered while it named no module: the number now names it.
        records[known] = entry->second.get();
        // If connections were asked for while the record was null, an empty run was stored;
        // dropping it makes the next request read the new module's ports.
        Forget(known);
        // The earlier comparison against a null record gave Differs, so it has to be made again. A
        // number beyond the table was never compared.
        if (known < ownIds.size()) ownIds[known] = OwnId::Unchecked;
    }
}

bool ModuleIndex::HoldsOwnId(uint32_t number) {
    if (ownIds.size() <= number) ownIds.resize(names.size(), OwnId::Unchecked);
    OwnId& own = ownIds[number];
    if (own == OwnId::Unchecked)
        own = records[number] && records[number]->id == *names[number] ? OwnId::Holds : OwnId::Differs;
    return own == OwnId::Holds;
}

// The id must not have a number yet, or Emplace would keep the old one and the new number could
// not be found by id. The string has to outlive the index, as both tables refer to it.
uint32_t ModuleIndex::Add(const std::string* id, jModule* record) {
    const uint32_t number = Push(id, record);
    numbers.Emplace(*id, number);
    return number;
}

void ModuleIndex::ReserveNumbers(size_t count) {
    names.reserve(count);
    records.reserve(count);
    poolStart.reserve(count);
    poolCount.reserve(count);
    slotStart.reserve(count);
    slotCount.reserve(count);
}

// Extends the parallel tables in step, so that one number is a valid index into each of them.
uint32_t ModuleIndex::Push(const std::string* id, jModule* record) {
    const uint32_t number = static_cast<uint32_t>(names.size());
    names.push_back(id);
    records.push_back(record);
    poolStart.push_back(kNone);
    poolCount.push_back(0);
    slotStart.push_back(kNone);
    slotCount.push_back(0);
    return number;
}

void ModuleIndex::NumberAllModules() {
    allNumbered = true;
    // An upper bound, since ids already met may be in the map too. Those keep their numbers; the
    // others follow in map order.
    numbers.reserve(map->size() + names.size());
    for (const auto& entry : *map) {
        if (numbers.Find(entry.first) == kNone) Add(&entry.first, entry.second.get());
    }
}

namespace {
// A module's connections in the order the walks take them: its output
// ports in order, and each port's connections in order.
void AppendConnectionsOf(const jModule& module, std::vector<const jNextPorts*>& nexts) {
    for (const auto& port : module.list_port_tx.getVec()) {
        if (!port) continue;
        for (const auto& next : port->list_next_port.getVec())
            if (next) nexts.push_back(next.get());
    }
}
}  // namespace

ModuleIndex::Span ModuleIndex::Connections(uint32_t number) {
    if (poolStart[number] == kNone) {
        // A run is appended at the end of the pool, also after Forget, so runs handed out for
        // other modules keep their places. A number without a record gets a run of length 0 and is
        // not examined again.
        const uint32_t start = static_cast<uint32_t>(pool.size());
        if (const jModule* module = records[number]) {
            moduleNexts.clear();
            AppendConnectionsOf(*module, moduleNexts);
            for (const jNextPorts* next : moduleNexts) pool.push_back(Resolved(*next, Number(next->m_id)));
        }
        // Number() may have grown the tables: store by index afterwards.
        poolStart[number] = start;
        poolCount[number] = static_cast<uint32_t>(pool.size() - start);
    }
    // The pointer is formed only now because the pool may have been reallocated while the run was
    // added.
    return Span{pool.data() + poolStart[number], poolCount[number]};
}

ModuleIndex::Connection ModuleIndex::Resolved(const jNextPorts& next, uint32_t target) {
    const jModule* targetModule = records[target];
    jInPort* input = targetModule ? PortAt(targetModule->list_port_rx, next.id) : nullptr;
    // The slot is requested only for an input that exists, so InputSlot can rely on a non-null
    // record.
    const uint32_t slot = input ? InputSlot(target, next.id) : kNone;
    return Connection{&next, targetModule ? target : kNone, targetModule, input, slot};
}

// The lookups of one connection (its target's id, then the target's record
// and inputs) lie far apart in memory and wait for each other. Made in
// passes, each over all connections, the lookups of many connections are
// under way at once.
void ModuleIndex::ResolveAll() {
    // Numbering comes first so that the loop below reaches modules no walk has met yet.
    NumberAll();
    std::vector<const jNextPorts*> nexts;
    struct Source {
        uint32_t number;
        uint32_t connections;
    };
    std::vector<Source> sources;  // the modules whose connections come now, in order
    for (uint32_t number = 0; number < Size(); ++number) {
        const jModule* module = records[number];
        if (poolStart[number] != kNone || !module) continue;
        const size_t before = nexts.size();
        AppendConnectionsOf(*module, nexts);
        sources.push_back(Source{number, static_cast<uint32_t>(nexts.size() - before)});
    }
    std::vector<uint32_t> targets;
    targets.reserve(nexts.size());
    // Ids that name no module get their numbers here, in the same order as one-by-one resolution
    // would give them.
    for (const jNextPorts* next : nexts) targets.push_back(Number(next->m_id));
    pool.reserve(pool.size() + nexts.size());
    size_t at = 0;
    // Sources and connections were collected in the same order, so one running index serves both.
    // With a pool of 10 and sources of 2, 0 and 3 connections, the runs start at 10, 12 and 12.
    for (const Source& source : sources) {
        poolStart[source.number] = static_cast<uint32_t>(pool.size());
        poolCount[source.number] = source.connections;
        for (const size_t end = at + source.connections; at < end; ++at) pool.push_back(Resolved(*nexts[at], targets[at]));
    }
}

uint32_t ModuleIndex::InputSlot(uint32_t target, int position) {
    // The first connection into a module reserves a block for the inputs it has then. If the first
    // target has 4 inputs and the next has 2, they get slots 0 to 3 and 4 to 5, and position 1 of
    // the second is slot 5.
    if (slotStart[target] == kNone) {
        slotStart[target] = static_cast<uint32_t>(inputSlots);
        slotCount[target] = static_cast<uint32_t>(records[target]->list_port_rx.getVec().size());
        inputSlots += slotCount[target];
    }
    // An input added later gets no slot, because the number after the block may belong to another
    // module.
    if (position < 0 || static_cast<uint32_t>(position) >= slotCount[target]) return kNone;
    return slotStart[target] + static_cast<uint32_t>(position);
}

NumberedList::NumberedList(ModuleIndex& walkIds, const IdList& list) : ids(walkIds) {
    nodes.reserve(list.size() + 1);
    // The sentinel links to itself, which makes the list circular and spares linking and unlinking
    // a special case at either end.
    nodes.push_back(Node{ModuleIndex::kNone, kHead, kHead});
    for (const auto& id : list) {
        const uint32_t number = ids.Number(id);
        const uint32_t node = NewNode(number);
        PlacesOf(number).Add(node);
    }
}

// The place must be present, as the search has no other end. Later places move down by one: with
// first 3 and repeats 7, 9, removing 3 leaves first 7 and repeats 9.
void NumberedList::Places::Remove(uint32_t at) {
    size_t k = 0;
    while (At(k) != at) ++k;
    for (; k + 1 < count; ++k) At(k) = At(k + 1);
    --count;
    if (!repeats.empty()) repeats.pop_back();
}

NumberedList::Places& NumberedList::PlacesOf(uint32_t number) {
    // Numbers may have been added to the index since the last call, so the table grows to its
    // present size. This can move the entries and invalidate references returned earlier.
    if (places.size() <= number) places.resize(ids.Size());
    return places[number];
}

void NumberedList::Unlink(uint32_t node) {
    Node& n = nodes[node];
    nodes[n.prev].next = n.next;
    nodes[n.next].prev = n.prev;
    --length;
}

void NumberedList::LinkAtBack(uint32_t node) {
    const uint32_t back = nodes[kHead].prev;
    nodes[node].prev = back;
    nodes[node].next = kHead;
    nodes[back].next = node;
    nodes[kHead].prev = node;
    ++length;
}

uint32_t NumberedList::NewNode(uint32_t number) {
    uint32_t node;
    if (spare.empty()) {
        node = static_cast<uint32_t>(nodes.size());
        nodes.push_back(Node{number, kHead, kHead});
    } else {
        node = spare.back();
        spare.pop_back();
        // The old links of a reused node need no reset, since LinkAtBack overwrites both.
        nodes[node].number = number;
    }
    LinkAtBack(node);
    return node;
}

// The list must not be empty: the front would then be the sentinel, whose number kNone has no
// places.
void NumberedList::PopFront() {
    const uint32_t front = nodes[kHead].next;
    PlacesOf(nodes[front].number).Remove(front);
    Unlink(front);
    spare.push_back(front);
}

void NumberedList::RemoveAll(uint32_t number) {
    Places& at = PlacesOf(number);
    for (size_t k = 0; k < at.count; ++k) {
        Unlink(at.At(k));
        spare.push_back(at.At(k));
    }
    at.Clear();
}

// Moving 5 in the list 5, 3, 5, 8 first drops the second 5 and then relinks the first one, giving
// 3, 8, 5. The reference to the places stays valid because NewNode does not touch that table.
void NumberedList::MoveToBack(uint32_t number) {
    Places& at = PlacesOf(number);
    if (at.count == 0) {
        at.Add(NewNode(number));
        return;
    }
    for (size_t k = 1; k < at.count; ++k) {
        Unlink(at.At(k));
        spare.push_back(at.At(k));
    }
    at.count = 1;
    at.repeats.clear();
    Unlink(at.first);
    LinkAtBack(at.first);
}

void NumberedList::WriteTo(IdList& list) const {
    // The ids are read from the index and not from this list, so it may be the very list the
    // constructor was given.
    list.clear();
    for (uint32_t node = nodes[kHead].next; node != kHead; node = nodes[node].next) list.push_back(ids.Id(nodes[node].number));
}

size_t ModuleIndex::FirstPosition(const std::string& id) const {
    const uint32_t known = numbers.Find(id);
    // The constructor numbered the first records from 0 up, so a number past this table belongs to
    // an id met later that names no record. Over a map the table is empty and the answer is
    // kNoPosition.
    return known == kNone || known >= firstPositions.size() ? kNoPosition : firstPositions[known];
}

size_t ModuleIndex::PositionOf(const jModule* module) const {
    // The first call fills a mutable table, so this const method does write to the index. If the
    // same record is listed twice, emplace keeps its first position.
    if (positions.empty()) {
        positions.reserve(listed.size());
        for (size_t at = 0; at < listed.size(); ++at) positions.emplace(listed[at], at);
    }
    const auto found = positions.find(module);
    // A record that is not listed also yields 0, the position of the first one, so the result
    // cannot be used to test membership.
    return found == positions.end() ? 0 : found->second;
}
