// The analysis pipeline: the one place that lists the sequence of steps. Each
// step is a virtual operation so that a product variant replaces single steps
// and inherits the order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"

int ITopo::AnalyseTopos(TopoDocument& document) {
    jTopos& root = document.contents;
    Report(msg::kTopoVersion, root.version);

    auto& topos = root.list_topo.getVec();
    if (topos.empty() || !topos.front()) return 0;
    jTopo& topo = *topos.front();
    topo.buffer_num.getVec().resize(kDspTableSize, 0);

    ModuleMap modules;
    IdList mlist;
    IdList startModule;
    IdList startModuleA;
    IdList aecModule;
    JsonReflectList<jModule>& listModule = topo.list_module;

    MarkStandalone(listModule);
    AddAecDummies(listModule);
    CollectModules(listModule, modules, startModule, aecModule);
    startModuleA = startModule;

    // Within a pass the walks change loop marks and lists only, never a
    // module or a connection, and the allocation after the first only DSP
    // numbers: they share one index of the modules. The dummies that follow
    // reuse the connections the walks resolved, and tell the index what they
    // add and rewire.
    {
        ModuleIndex index(modules);
        const ModuleIndexScope scope(sharedIndex, index);
        DetectLoops(modules, startModule);
        Report(msg::kResortModule);
        ResortModules(modules, startModule, mlist);
        Report(msg::kAllocResource);
        AllocResource(modules, mlist);
        Report(msg::kAddDummy);
        AddDummyModules(modules, mlist);
        ResetLoopMarks(modules, mlist);
    }

    // The dummies rewired connections: order again from scratch. From here
    // on no step adds or removes a module, and only PlaceAecChains changes
    // connections (it tells the numbering): the numbering of the second pass
    // serves the steps that number the ordered modules too. The steps after
    // the chains leave the order as it is: it is numbered once for them all.
    {
        ModuleIndex index(modules);
        const ModuleIndexScope scope(sharedIndex, index);
        DetectLoops(modules, startModuleA);
        ResortModules(modules, startModuleA, mlist);
        PlaceAecChains(listModule, aecModule, mlist, modules);
        NumberOrder(index, mlist);
        ClassifyInterfaces(mlist, modules);
        AssignBuffers(mlist, modules, topo.buffer_num);
        BuildFpgaRoutes(modules, mlist, topo.list_route);
        WriteBackModules(mlist, modules, listModule);
        numberedOrder = nullptr;
    }
    return 0;
}

namespace {

void NumberIds(const IdList& mlist, ModuleIndex& lookup, std::vector<uint32_t>& numbers) {
    numbers.clear();
    numbers.reserve(mlist.size());
    for (const auto& id : mlist) numbers.push_back(lookup.Number(id));
}

}  // namespace

void ITopo::NumberOrder(ModuleIndex& index, const IdList& mlist) {
    NumberIds(mlist, index, orderNumbers);
    numberedOrder = &mlist;
}

// The stored numbers serve only the list they were made of, with every id
// as it was: a step of a variant that changed the list in place gets its
// list numbered anew. Comparing the texts costs far less than finding them.
bool ITopo::OrderNumbersFit(const IdList& mlist, const ModuleIndex& lookup) const {
    if (numberedOrder != &mlist || &lookup != sharedIndex || orderNumbers.size() != mlist.size()) return false;
    auto number = orderNumbers.begin();
    for (const auto& id : mlist)
        if (lookup.Id(*number++) != id) return false;
    return true;
}

const std::vector<uint32_t>& ITopo::NumbersOf(const IdList& mlist, ModuleIndex& lookup, std::vector<uint32_t>& own) {
    if (OrderNumbersFit(mlist, lookup)) return orderNumbers;
    NumberIds(mlist, lookup, own);
    return own;
}

// A hook for the variants that set modules apart before anything else runs.
void ITopo::MarkStandalone(JsonReflectList<jModule>&) {}

namespace {

bool HasConnectedOutput(const jModule& module) {
    for (const auto& port : module.list_port_tx.getVec())
        if (HasConnection(*port)) return true;
    return false;
}

}  // namespace

void ITopo::CollectModules(JsonReflectList<jModule>& listModule, ModuleMap& modules, IdList& startModule,
                           IdList& aecModule) {
    for (const auto& record : listModule.getVec()) {
        if (!record) continue;
        // A repeated id keeps the first record in the map: the later record
        // is written back but never placed or numbered, so say so.
        if (!modules.emplace(record->id, record).second)
            WarnSkipped("CollectModules", record->id, "id repeated in the document");
        record->dsp_index = 0;
        if (!IsSourceModule(record->type) || !HasConnectedOutput(*record)) continue;
        (record->type == kAecSourceModule ? aecModule : startModule).push_back(record->id);
    }
}

namespace {

using ModuleRecords = std::vector<std::shared_ptr<jModule>>;

// The write-back works on the numbers of the ids in one index: records and
// mlist entries with the same number have the same id. The numbers of the
// records stand beside them and move with them.
struct NumberedRecords {
    ModuleRecords& records;
    std::vector<uint32_t> numbers;  // ModuleIndex::kNone for a null record
};

NumberedRecords NumberRecords(ModuleRecords& records, ModuleIndex& lookup) {
    NumberedRecords numbered{records, {}};
    numbered.numbers.reserve(records.size());
    for (const auto& record : records)
        numbered.numbers.push_back(record ? lookup.Number(record->id) : ModuleIndex::kNone);
    return numbered;
}

// Step 1 of the write-back: records that only the module map holds (the
// cross-DSP dummies) join the list, in the order of their first place in
// mlist. Gives by number whether mlist holds the id, for step 2.
std::vector<char> AppendMissingRecords(const std::vector<uint32_t>& order, const ModuleIndex& lookup,
                                       const ModuleMap& modules, NumberedRecords& numbered) {
    std::vector<char> present(lookup.Size(), 0);
    for (const uint32_t number : numbered.numbers) {
        if (number != ModuleIndex::kNone) present[number] = 1;
    }
    std::vector<char> ordered(lookup.Size(), 0);
    for (const uint32_t number : order) {
        // A module below AEC sources stands there once per chain: its later
        // places find what the first found.
        if (ordered[number]) continue;
        ordered[number] = 1;
        if (present[number]) continue;
        auto found = modules.find(lookup.Id(number));
        if (found == modules.end() || !found->second) continue;
        numbered.records.push_back(found->second);
        numbered.numbers.push_back(number);
        present[number] = 1;
    }
    return ordered;
}

// Step 2: records that no ordering pass reached leave the list.
void DropUnorderedRecords(const std::vector<char>& ordered, NumberedRecords& numbered) {
    ModuleRecords kept;
    std::vector<uint32_t> keptNumbers;
    kept.reserve(numbered.records.size());
    keptNumbers.reserve(numbered.records.size());
    for (size_t i = 0; i < numbered.records.size(); ++i) {
        const uint32_t number = numbered.numbers[i];
        if (!numbered.records[i] || !ordered[number]) continue;
        kept.push_back(std::move(numbered.records[i]));
        keptNumbers.push_back(number);
    }
    numbered.records.swap(kept);
    numbered.numbers.swap(keptNumbers);
}

// The positions of one id in the record list, ascending. An id mostly
// stands once, so a short sorted vector serves.
class Positions {
public:
    void Add(size_t at) { places.insert(std::lower_bound(places.begin(), places.end(), at), at); }
    void Remove(size_t at) { places.erase(std::lower_bound(places.begin(), places.end(), at)); }
    bool Empty() const { return places.empty(); }
    size_t First() const { return places.front(); }

private:
    std::vector<size_t> places;
};

// Step 3: position k takes the first record, searched from the front, whose
// id is the k-th id of mlist. The positions of each id are kept sorted so the
// search from the front is a lookup of the smallest one.
void ExchangeIntoOrder(const std::vector<uint32_t>& order, size_t numberCount, NumberedRecords& numbered) {
    ModuleRecords& records = numbered.records;
    std::vector<uint32_t>& numbers = numbered.numbers;
    std::vector<Positions> positions(numberCount);
    for (size_t i = 0; i < records.size(); ++i) positions[numbers[i]].Add(i);

    size_t k = 0;
    for (auto number = order.begin(); number != order.end() && k < records.size(); ++number, ++k) {
        Positions& wanted = positions[*number];
        if (wanted.Empty()) continue;
        const size_t first = wanted.First();
        if (first == k) continue;
        const uint32_t displaced = numbers[k];
        if (displaced != *number) {
            wanted.Remove(first);
            wanted.Add(k);
            positions[displaced].Remove(k);
            positions[displaced].Add(first);
        }
        std::swap(records[first], records[k]);
        std::swap(numbers[first], numbers[k]);
    }
}

}  // namespace

void ITopo::WriteBackModules(IdList& mlist, ModuleMap& modules, JsonReflectList<jModule>& listModule) {
    ModuleIndex own(modules);
    ModuleIndex& lookup = IndexFor(modules, own);
    std::vector<uint32_t> ownNumbers;
    const std::vector<uint32_t>& order = NumbersOf(mlist, lookup, ownNumbers);
    NumberedRecords numbered = NumberRecords(listModule.getVec(), lookup);
    const auto ordered = AppendMissingRecords(order, lookup, modules, numbered);
    DropUnorderedRecords(ordered, numbered);
    ExchangeIntoOrder(order, lookup.Size(), numbered);
}
