/*
 * Puts modules in processing order by repeated moves between two lists, and builds AEC chains on
 * such an order. Both the ordering and the cycle search follow a connection only if its input
 * exists and carries no loop mark, so the marks set by loop detection must be in place before
 * ordering. The chain step checks for a remaining cycle, asks the analyser for detection and
 * ordering through its virtual methods, then writes DSP numbers and ports into the modules of the
 * map.
 */
#include "reference/ReferenceOrdering.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "topo/ModuleTypes.h"
#include "reference/IndexedIds.h"
#include "topo/RecordBuilders.h"

namespace reference {

namespace {

// The module that the walk follows `next` into: an existing input without a
// loop mark; null for none.
const jModule* Followed(const ModuleMap& modules, const jNextPorts& next) {
    const jModule* target = FindInMap(modules, next.m_id);
    const jInPort* input = target ? PortAt(target->list_port_rx, next.id) : nullptr;
    return input && input->loop_checked == 0 ? target : nullptr;
}

// A depth-first walk below start over the followed connections: whether it
// meets a module still on its path.
bool HasUnmarkedCycle(const ModuleMap& modules, const jModule& start) {
    // A module missing from the map has not been visited yet.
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
            // Done keeps shared targets from counting as cycles: if A feeds B and C and both feed
            // D, the second arrival at D finds it Done, not OnPath, and does not enter it again.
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
        // The position advances before enter() is called, because push_back may move the frames
        // and leave `top` dangling.
        const jModule* next = Followed(modules, *connections[top.connection++]);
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

}  // namespace

// Rounds of as many steps as the work list held when each began; more
// rounds than modules mean an uncut loop. A step moves the front module to
// the back of the order and each followed target out of the order and to
// the back of the work list, then drops the front, whatever stands there.
int ResortModulesLiterally(ITopo& topo, WalkBudget& budget, ModuleMap& modules, IdList& work, IdList& mlist) {
    budget.Fit(modules);
    IndexedIds queue(work);
    IndexedIds order(mlist);
    // With 3 modules the limit is 5, so rounds 1 to 5 run and the start of a sixth is reported as
    // endless.
    const size_t lastRound = modules.size() + 2;
    size_t round = 1;
    size_t stepsLeftInRound = work.size();
    bool stopped = false;
    while (!queue.Empty()) {
        if (stepsLeftInRound == 0) {
            if (++round > lastRound) {
                topo.Report(msg::kResortEndless, queue.Front().c_str());
                stopped = true;
                break;
            }
            stepsLeftInRound = work.size();
        }
        --stepsLeftInRound;
        // The budget is tested only between steps, so a module once begun has all its connections
        // handled before its cost is charged below.
        if (budget.Exhausted()) {
            if (budget.FirstStop()) topo.Report(msg::kWalkTooLong, "module ordering", queue.Front().c_str());
            stopped = true;
            break;
        }
        const jModule* module = FindInMap(modules, queue.Front());
        if (!module) {
            topo.Report(msg::kModuleUnfound, queue.Front().c_str());
            queue.PopFront();
            continue;
        }
        order.MoveToBack(module->id);
        size_t connections = 0;
        for (const auto& port : module->list_port_tx.getVec()) {
            if (!port) continue;
            for (const auto& next : port->list_next_port.getVec()) {
                if (!next) continue;
                ++connections;
                if (!Followed(modules, *next)) continue;
                // A target placed too early is taken out and placed again after this feeder. If A
                // feeds C then B, and B feeds C, the order grows to A, C; B's step turns it into
                // A, B; C's second step gives A, B, C.
                order.RemoveAll(next->m_id);
                queue.MoveToBack(next->m_id);
            }
        }
        queue.PopFront();
        budget.Spend(1 + connections);
    }
    // A stopped walk keeps the partial order in mlist and also returns 0; only the report tells it
    // apart.
    if (stopped) work.clear();
    return 0;
}

void PlaceAecChainsLiterally(ITopo& topo, int16_t dspNum, IdList& aecModule, IdList& mlist,
                             ModuleMap& modules) {
    constexpr int kFirstReferencePort = 4;
    constexpr int kReferencePorts = 4;
    constexpr const char* kStep = "PlaceAecChains";
    for (const auto& sourceId : aecModule) {
        jModule* source = FindInMap(modules, sourceId);
        if (!source) continue;
        if (HasUnmarkedCycle(modules, *source)) {
            topo.DetectLoops(modules, IdList{sourceId});
            // Detection can end early on its work budget and leave the cycle unmarked, so the
            // search is repeated before ordering.
            if (HasUnmarkedCycle(modules, *source)) {
                topo.WarnSkipped(kStep, sourceId, "uncut loop below the AEC source");
                continue;
            }
        }
        IdList work{sourceId};
        IdList chain;
        topo.ResortModules(modules, work, chain);
        if (chain.empty()) continue;

        const jModule* head = FindInMap(modules, chain.front());
        // The first module of the chain sets the offset: dspNum 2 with tag_id 3 puts the whole
        // chain on DSP 5. The 64-bit sum lets the range check come before the narrowing to int.
        const int64_t dsp = static_cast<int64_t>(dspNum) + (head ? head->tag_id : 0);
        if (dsp < std::numeric_limits<int>::min() || dsp > std::numeric_limits<int>::max()) {
            topo.WarnSkipped(kStep, sourceId, "DSP number " + std::to_string(dsp));
            continue;
        }
        std::string aecModuleId;
        for (const auto& id : chain) {
            jModule* member = FindInMap(modules, id);
            if (!member) continue;
            member->dsp_index = static_cast<int>(dsp);
            if (member->type != kAecModule) continue;
            member->rx_num = WrapToInt(int64_t{member->rx_num} + kReferencePorts);
            for (int k = kFirstReferencePort; k < kFirstReferencePort + kReferencePorts; ++k) AppendInput(*member, k);
            // With several AEC modules in a chain, each gains inputs 4 to 7, but the last one in
            // order receives the source's new outputs.
            aecModuleId = member->id;
        }
        source->tx_num = WrapToInt(int64_t{source->tx_num} + kReferencePorts);
        for (int k = kFirstReferencePort; k < kFirstReferencePort + kReferencePorts; ++k)
            AppendConnection(AppendOutput(*source, k), aecModuleId, k);
        // Chains are appended without removing repeats: a module below two sources is listed twice
        // and keeps the DSP number of the later chain.
        mlist.insert(mlist.end(), chain.begin(), chain.end());
    }
}

}  // namespace reference
