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
#include "topo/OrderingLists.h"
#include "topo/RecordBuilders.h"

namespace {

constexpr int kAecType = 100;
constexpr int kFirstReferencePort = 4;
constexpr int kReferencePorts = 4;
constexpr const char* kStep = "PlaceAecChains";

// The targets of the connections that the ordering walk follows.
template <typename Visit>
void ForEachFollowedTarget(const ModuleMap& modules, const jModule& module, Visit visit) {
    for (const auto& port : module.list_port_tx.getVec()) {
        for (const auto& connection : port->list_next_port.getVec())
            if (IsFollowed(modules, *connection)) visit(connection->m_id);
    }
}

// Whether the walk below start meets a cycle without a marked input, on
// which the ordering walk would never end. Iterative, so that long chains
// from a document cannot exhaust the stack.
bool HasUnmarkedCycle(const ModuleMap& modules, const std::string& start) {
    enum class State { OnPath, Done };
    std::unordered_map<std::string, State> state;
    struct Frame {
        std::string id;
        std::vector<std::string> next;
        size_t cursor = 0;
    };
    std::vector<Frame> path;
    auto enter = [&](const std::string& id) {
        Frame frame{id, {}, 0};
        if (const jModule* module = FindModule(modules, id))
            ForEachFollowedTarget(modules, *module, [&](const std::string& next) { frame.next.push_back(next); });
        state[id] = State::OnPath;
        path.push_back(std::move(frame));
    };
    enter(start);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.cursor == top.next.size()) {
            state[top.id] = State::Done;
            path.pop_back();
            continue;
        }
        const std::string next = top.next[top.cursor++];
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
        if (HasUnmarkedCycle(modules, sourceId)) {
            DetectLoops(modules, IdList{sourceId});
            if (HasUnmarkedCycle(modules, sourceId)) {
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
            if (member->type == kAecType) {
                AddReferenceInputs(*member);
                aecModuleId = member->id;
            }
        }
        AddReferenceOutputs(*source, aecModuleId);
        mlist.insert(mlist.end(), chain.begin(), chain.end());
    }
}
