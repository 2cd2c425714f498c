// AEC chains: each AEC source module (type 5) and everything below it run on
// a DSP number of their own beyond the real DSPs (dspNum + tag_id). The
// source gets four extra outputs wired straight into four extra reference
// inputs (4 to 7) of the chain's AEC processing module (type 100).
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entry/ITopo.h"
#include "topo/ModuleTypes.h"
#include "topo/OrderingLists.h"
#include "topo/RecordBuilders.h"

namespace {

constexpr int kFirstReferencePort = 4;
constexpr int kReferencePorts = 4;
constexpr const char* kStep = "PlaceAecChains";

// Whether the walk below start meets a cycle without a marked input, on
// which the ordering walk would never end. A depth-first walk over the
// followed connections that reads the port lists in place; iterative, so
// that long chains from a document cannot exhaust the stack.
bool HasUnmarkedCycle(const ModuleMap& modules, const jModule& start) {
    enum class State { OnPath, Done };
    std::unordered_map<const jModule*, State> state;
    struct Frame {
        const jModule* module;
        size_t port;
        size_t connection;
    };
    std::vector<Frame> path;
    auto enter = [&](const jModule* module) {
        state[module] = State::OnPath;
        path.push_back({module, 0, 0});
    };
    enter(&start);
    while (!path.empty()) {
        Frame& top = path.back();
        const auto& ports = top.module->list_port_tx.getVec();
        if (top.port == ports.size()) {
            state[top.module] = State::Done;
            path.pop_back();
            continue;
        }
        const auto& connections = ports[top.port]->list_next_port.getVec();
        if (top.connection == connections.size()) {
            ++top.port;
            top.connection = 0;
            continue;
        }
        const jModule* next = FollowedTarget(modules, *connections[top.connection++]);
        if (!next) continue;
        auto seen = state.find(next);
        if (seen == state.end()) {
            enter(next);
        } else if (seen->second == State::OnPath) {
            return true;
        }
    }
    return false;
}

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
    for (const auto& sourceId : aecModule) {
        jModule* source = FindModule(modules, sourceId);
        if (!source) continue;
        // The marks of the second ordering pass come from the start modules
        // only; a cycle that only this chain reaches is cut here first, the
        // same way as every other loop.
        if (HasUnmarkedCycle(modules, *source)) {
            DetectLoops(modules, IdList{sourceId});
            if (HasUnmarkedCycle(modules, *source)) {
                WarnSkipped(kStep, sourceId, "uncut loop below the AEC source");
                continue;
            }
        }
        IdList work{sourceId};
        IdList chain;
        ResortModules(modules, work, chain);
        if (chain.empty()) continue;

        const jModule* head = FindModule(modules, chain.front());
        const int64_t dsp = static_cast<int64_t>(dspNum) + (head ? head->tag_id : 0);
        if (dsp < std::numeric_limits<int>::min() || dsp > std::numeric_limits<int>::max()) {
            WarnSkipped(kStep, sourceId, "DSP number " + std::to_string(dsp));
            continue;
        }
        std::string aecModuleId;
        for (const auto& id : chain) {
            jModule* member = FindModule(modules, id);
            if (!member) continue;
            member->dsp_index = static_cast<int>(dsp);
            if (member->type == kAecModule) {
                AddReferenceInputs(*member);
                aecModuleId = member->id;
            }
        }
        AddReferenceOutputs(*source, aecModuleId);
        mlist.insert(mlist.end(), chain.begin(), chain.end());
    }
}
