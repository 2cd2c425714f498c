// The analysis pipeline: the one place that lists the sequence of steps. Each
// step is a virtual operation so that a product variant replaces single steps
// and inherits the order.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    // numbers: they share one index of the modules.
    {
        ModuleIndex index(modules);
        const ModuleIndexScope scope(sharedIndex, index);
        DetectLoops(modules, startModule);
        Report(msg::kResortModule);
        ResortModules(modules, startModule, mlist);
        Report(msg::kAllocResource);
        AllocResource(modules, mlist);
    }
    Report(msg::kAddDummy);
    AddDummyModules(modules, mlist);

    // The dummies rewired connections: order again from scratch. From here
    // on no step adds or removes a module, and only PlaceAecChains changes
    // connections (it tells the numbering): the numbering of the second pass
    // serves the steps that number the ordered modules too.
    ResetLoopMarks(modules, mlist);
    {
        ModuleIndex index(modules);
        const ModuleIndexScope scope(sharedIndex, index);
        DetectLoops(modules, startModuleA);
        ResortModules(modules, startModuleA, mlist);
        PlaceAecChains(listModule, aecModule, mlist, modules);
        ClassifyInterfaces(mlist, modules);
        AssignBuffers(mlist, modules, topo.buffer_num);
        BuildFpgaRoutes(modules, mlist, topo.list_route);
    }
    WriteBackModules(mlist, modules, listModule);
    return 0;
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

// The sets and maps below hold views of the ids of records and of mlist:
// neither changes while the write-back runs (records move between
// positions, their ids stay where they are).

// Step 1 of the write-back: records that only the module map holds (the
// cross-DSP dummies) join the list, in the order of their first place in
// mlist. Gives the ids that mlist holds, for step 2.
std::unordered_set<std::string_view> AppendMissingRecords(const IdList& mlist, const ModuleMap& modules,
                                                          ModuleRecords& records) {
    std::unordered_set<std::string_view> present;
    present.reserve(records.size());
    for (const auto& record : records) {
        if (record) present.insert(record->id);
    }
    std::unordered_set<std::string_view> ordered;
    ordered.reserve(records.size());
    for (const auto& id : mlist) {
        // A module below AEC sources stands there once per chain: its later
        // places find what the first found.
        if (!ordered.insert(id).second || present.count(id)) continue;
        auto found = modules.find(id);
        if (found == modules.end() || !found->second) continue;
        records.push_back(found->second);
        present.insert(id);
    }
    return ordered;
}

// Step 2: records that no ordering pass reached leave the list.
void DropUnorderedRecords(const std::unordered_set<std::string_view>& ordered, ModuleRecords& records) {
    ModuleRecords kept;
    kept.reserve(records.size());
    for (auto& record : records) {
        if (record && ordered.count(record->id)) kept.push_back(std::move(record));
    }
    records.swap(kept);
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
void ExchangeIntoOrder(const IdList& mlist, ModuleRecords& records) {
    std::unordered_map<std::string_view, Positions> positions;
    positions.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) positions[records[i]->id].Add(i);

    size_t k = 0;
    for (auto id = mlist.begin(); id != mlist.end() && k < records.size(); ++id, ++k) {
        auto found = positions.find(*id);
        if (found == positions.end() || found->second.Empty()) continue;
        const size_t first = found->second.First();
        if (first == k) continue;
        const std::string& displaced = records[k]->id;
        if (displaced != *id) {
            found->second.Remove(first);
            found->second.Add(k);
            Positions& displacedPositions = positions.find(displaced)->second;
            displacedPositions.Remove(k);
            displacedPositions.Add(first);
        }
        std::swap(records[first], records[k]);
    }
}

}  // namespace

void ITopo::WriteBackModules(IdList& mlist, ModuleMap& modules, JsonReflectList<jModule>& listModule) {
    ModuleRecords& records = listModule.getVec();
    const auto ordered = AppendMissingRecords(mlist, modules, records);
    DropUnorderedRecords(ordered, records);
    ExchangeIntoOrder(mlist, records);
}
