// AEC chains: each AEC source module (type 5) and everything below it run on
// a DSP number of their own beyond the real DSPs (dspNum + tag_id). The
// source gets four extra outputs wired straight into four extra reference
// inputs (4 to 7) of the chain's AEC processing module (type 100).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"
#include "topo/StrongComponents.h"

namespace {

constexpr int kFirstReferencePort = 4;
constexpr int kReferencePorts = 4;
constexpr const char* kStep = "PlaceAecChains";

// Which modules have a cycle of followed connections below them, on which
// the ordering walk would never end: one pass of strongly connected
// components over every module, so that each source is answered at once. A
// module has one below it exactly when it reaches a component with a cycle
// (more than one member, or a member connected to itself). The answers hold
// until the followed graph changes: a loop cut, or connections that an added
// input now takes.
class CyclesBelow {
public:
    bool Below(ModuleIndex& ids, uint32_t number) {
        if (stale) Compute(ids);
        return number < component.size() && reachesCycle[component[number]] != 0;
    }
    void Invalidate() { stale = true; }
    // Whether a connection names an input of the module at `position` or
    // beyond: those come to an input when the module gains inputs.
    bool NamesInputFrom(uint32_t number, int position) const {
        return stale || number >= highestInput.size() || highestInput[number] >= position;
    }

private:
    void Compute(ModuleIndex& ids);
    void MarkReaching(const Adjacency& graph);

    bool stale = true;
    std::vector<uint32_t> component;  // by number
    std::vector<char> reachesCycle;   // by component
    std::vector<int> highestInput;    // by number: the highest input a connection names, -1 for none
};

void CyclesBelow::Compute(ModuleIndex& ids) {
    stale = false;
    ids.NumberAll();
    Adjacency graph;
    highestInput.clear();
    // Resolving connections numbers the ids that name no module: the size grows.
    for (uint32_t number = 0; number < ids.Size(); ++number) {
        for (const ModuleIndex::Connection& connection : ids.Connections(number)) {
            if (connection.target == ModuleIndex::kNone) continue;
            if (highestInput.size() <= connection.target) highestInput.resize(ids.Size(), -1);
            highestInput[connection.target] = std::max(highestInput[connection.target], connection.next->id);
            if (connection.Followed()) graph.targets.push_back(connection.target);
        }
        graph.offsets.push_back(static_cast<uint32_t>(graph.targets.size()));
    }
    highestInput.resize(ids.Size(), -1);
    component = StrongComponents(graph);
    MarkReaching(graph);
}

// Components come numbered in the order they were closed, each after every
// component it reaches: so in rising order each one's successors are known.
void CyclesBelow::MarkReaching(const Adjacency& graph) {
    const uint32_t nodes = graph.Nodes();
    uint32_t components = 0;
    for (const uint32_t c : component) components = std::max(components, c + 1);
    std::vector<uint32_t> firstMember(components + 1, 0);
    for (const uint32_t c : component) ++firstMember[c + 1];
    for (uint32_t c = 0; c < components; ++c) firstMember[c + 1] += firstMember[c];
    std::vector<uint32_t> members(nodes);
    std::vector<uint32_t> placed(firstMember.begin(), firstMember.end() - 1);
    for (uint32_t v = 0; v < nodes; ++v) members[placed[component[v]]++] = v;

    reachesCycle.assign(components, 0);
    for (uint32_t c = 0; c < components; ++c) {
        char reaches = firstMember[c + 1] - firstMember[c] > 1;
        for (uint32_t k = firstMember[c]; k < firstMember[c + 1] && !reaches; ++k) {
            const uint32_t v = members[k];
            for (uint32_t e = graph.offsets[v]; e < graph.offsets[v + 1] && !reaches; ++e) {
                const uint32_t w = graph.targets[e];
                reaches = w == v || reachesCycle[component[w]] != 0;
            }
        }
        reachesCycle[c] = reaches;
    }
}

// Each module below the sources runs on the DSP of the last chain it stands
// in. The chains are long and their members' records lie far apart, so the
// step notes each member's DSP by number and writes the records once at the
// end; a member's record is read at its first chain only, for its type.
class ChainDsps {
public:
    enum class Member : uint8_t { Unmet, NoModule, Plain, AecModule };

    Member Place(ModuleIndex& ids, uint32_t number, int dsp) {
        if (kinds.size() <= number) {
            kinds.resize(ids.Size(), Member::Unmet);
            dsps.resize(ids.Size(), 0);
        }
        if (kinds[number] == Member::Unmet) kinds[number] = KindOf(ids.Module(number), number);
        dsps[number] = dsp;
        return kinds[number];
    }

    void WriteTo(const ModuleIndex& ids) const {
        for (const uint32_t number : met) ids.Module(number)->dsp_index = dsps[number];
    }

private:
    Member KindOf(const jModule* member, uint32_t number) {
        if (!member) return Member::NoModule;
        met.push_back(number);
        return member->type == kAecModule ? Member::AecModule : Member::Plain;
    }

    std::vector<Member> kinds;    // by number
    std::vector<int> dsps;        // by number: the DSP of the last chain
    std::vector<uint32_t> met;    // the numbers of the members with a record
};

void AddReferenceInputs(jModule& aec) {
    aec.rx_num = WrapToInt(int64_t{aec.rx_num} + kReferencePorts);  // document counts wrap, never overflow
    for (int k = kFirstReferencePort; k < kFirstReferencePort + kReferencePorts; ++k) AppendInput(aec, k);
}

void AddReferenceOutputs(jModule& source, const std::string& aecModuleId) {
    source.tx_num = WrapToInt(int64_t{source.tx_num} + kReferencePorts);
    for (int k = kFirstReferencePort; k < kFirstReferencePort + kReferencePorts; ++k)
        AppendConnection(AppendOutput(source, k), aecModuleId, k);
}

}  // namespace

void ITopo::PlaceAecChains(JsonReflectList<jModule>&, IdList& aecModule, IdList& mlist, ModuleMap& modules) {
    // The walks below the sources look no id up again, and the step tells
    // the index of its own changes (the reference ports).
    ModuleIndex own(modules);
    ModuleIndex& ids = IndexFor(modules, own);
    const ModuleIndexScope scope(sharedIndex, ids);
    CyclesBelow cycles;
    ChainDsps chainDsps;
    for (const auto& sourceId : aecModule) {
        const uint32_t sourceNumber = ids.Number(sourceId);
        jModule* source = ids.Module(sourceNumber);
        if (!source) continue;
        // The marks of the second ordering pass come from the start modules
        // only; a cycle that only this chain reaches is cut here first, the
        // same way as every other loop.
        if (cycles.Below(ids, sourceNumber)) {
            DetectLoops(modules, IdList{sourceId});
            cycles.Invalidate();
            if (cycles.Below(ids, sourceNumber)) {
                WarnSkipped(kStep, sourceId, "uncut loop below the AEC source");
                continue;
            }
        }
        IdList work{sourceId};
        IdList chain;
        ResortModules(modules, work, chain);
        if (chain.empty()) continue;

        const jModule* head = ids.Module(ids.Number(chain.front()));
        const int64_t dsp = static_cast<int64_t>(dspNum) + (head ? head->tag_id : 0);
        if (dsp < std::numeric_limits<int>::min() || dsp > std::numeric_limits<int>::max()) {
            WarnSkipped(kStep, sourceId, "DSP number " + std::to_string(dsp));
            continue;
        }
        std::string aecModuleId;
        const jModule* aecMember = nullptr;
        for (const auto& id : chain) {
            const uint32_t number = ids.Number(id);
            if (chainDsps.Place(ids, number, static_cast<int>(dsp)) != ChainDsps::Member::AecModule) continue;
            jModule* member = ids.Module(number);
            // Connections that named an input beyond the module's last now
            // reach one of the added inputs.
            const int inputs = static_cast<int>(member->list_port_rx.getVec().size());
            AddReferenceInputs(*member);
            if (cycles.NamesInputFrom(number, inputs)) cycles.Invalidate();
            aecModuleId = member->id;
            aecMember = member;
        }
        AddReferenceOutputs(*source, aecModuleId);
        ids.Forget(sourceNumber);
        // Links to a module already below the source change no module's
        // reach; links to another (the module of the empty id, or one of an
        // id repeated in the document) may.
        const jModule* linked = ids.Module(ids.Number(aecModuleId));
        if (linked && (linked != aecMember || linked == source)) cycles.Invalidate();
        mlist.splice(mlist.end(), chain);
    }
    chainDsps.WriteTo(ids);
}
