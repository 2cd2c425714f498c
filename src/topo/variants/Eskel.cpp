#include "topo/variants/Eskel.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "topo/AddedModuleIds.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/OrderingStep.h"
#include "topo/RecordBuilders.h"
#include "topo/variants/VariantSupport.h"

namespace {

using variants::CountUp;
using variants::HasConnection;
using variants::WrapToInt;

using added_ids::kPostAecInput;
using added_ids::kPostAecOutput;
using added_ids::kPreAecInput;
using added_ids::kPreAecOutput;

// Card sockets are wired in pairs, so the physical ids of a card's ports
// follow the board layout rather than the port order.
constexpr int kInputCardIds[8] = {3, 4, 1, 2, 7, 8, 5, 6};
constexpr int kOutputCardIds[8] = {2, 1, 4, 3, 6, 5, 8, 7};

// A dummy module whose `ports` inputs and outputs are numbered by position.
std::shared_ptr<jModule> NewDummy(const char* id, int type, int dsp, int ports) {
    auto module = std::make_shared<jModule>();
    module->id = id;
    module->type = type;
    module->dsp_index = dsp;
    module->rx_num = ports;
    module->tx_num = ports;
    for (int i = 0; i < ports; ++i) {
        AppendOutput(*module, i);
        AppendInput(*module, i);
    }
    return module;
}

using LoopClosers = std::unordered_set<const jNextPorts*>;

// What the depth-first pass found below the work list.
struct ReachedGraph {
    LoopClosers closers;
    size_t modules = 0;
    size_t connections = 0;
};

// Without loop marks a cycle would keep the work list filled for ever. A
// depth-first pass over the modules that the work list reaches finds the
// connections that lead back into a module still on the current path; those
// close the loops, are reported as the base analysis reports a loop, and are
// not followed. Every reachable module stays reachable without them. The pass
// keeps its own stack, so a long chain costs no call depth.
ReachedGraph FindLoopClosers(ITopo& topo, ModuleIndex& modules, const IdList& roots) {
    enum class State { OnPath, Done };
    struct Frame {
        const jModule* module;
        size_t port;
        size_t connection;
    };
    ReachedGraph reached;
    std::unordered_map<std::string, State> states;
    std::vector<Frame> path;
    for (const std::string& root : roots) {
        const jModule* start = modules.Find(root);
        if (!start || states.count(start->id)) continue;
        states[start->id] = State::OnPath;
        path.push_back({start, 0, 0});
        while (!path.empty()) {
            Frame& frame = path.back();
            const auto& ports = frame.module->list_port_tx.getVec();
            if (frame.port >= ports.size()) {
                states[frame.module->id] = State::Done;
                path.pop_back();
                continue;
            }
            const auto& connections = ports[frame.port]->list_next_port.getVec();
            if (frame.connection >= connections.size()) {
                ++frame.port;
                frame.connection = 0;
                continue;
            }
            const jNextPorts& connection = *connections[frame.connection++];
            ++reached.connections;
            const jModule* target = modules.Find(connection.m_id);
            if (!target) continue;
            auto state = states.find(target->id);
            if (state == states.end()) {
                states[target->id] = State::OnPath;
                path.push_back({target, 0, 0});
            } else if (state->second == State::OnPath) {
                reached.closers.insert(&connection);
                topo.Report(msg::kLoopDetected, connection.m_id.c_str(), connection.id);
            }
        }
    }
    reached.modules = states.size();
    return reached;
}

// Over an acyclic graph the walk ends, but a graph made for it (a source
// feeding every module of a long chain) revisits its modules so often that
// the walk would run for hours. A module is processed again each time a
// feeder at another depth moves it back, so a real topology needs a few
// dozen steps per module and connection at most; the walk counts its steps
// and stops, with a message, well beyond that.
size_t OrderingStepLimit(const ReachedGraph& reached) {
    constexpr size_t kFloor = size_t{1} << 20;
    constexpr size_t kStepsPerItem = 64;
    return kFloor + kStepsPerItem * (reached.modules + reached.connections);
}

}  // namespace

int ITopo_Eskel::NextPhyId(int dspIndex, int, int, PhyRow&, PhyRow&, int moduleType, int, int portId) {
    const int64_t p = portId;
    const unsigned socket = static_cast<unsigned>(portId) & 7u;
    switch (moduleType) {
        case kAnalogInputModule:
            return kInputCardIds[socket];
        case kAnalogOutputModule:
            return kOutputCardIds[socket];
        case kNetworkInputModule:
        case kNetworkOutputModule:
            return WrapToInt(p + 9);
        case kLineInputModule:
        case kLineOutputModule:
            return WrapToInt(p + 57);
        case kLinkInputModule:
        case kLinkOutputModule:
            return WrapToInt(dspIndex != 0 ? p + 1 : p + 41);
        case kAecReferenceModule:
            return WrapToInt(p + 45);
        default:
            return 0;
    }
}

int ITopo_Eskel::AnalyseTopos(TopoDocument& document) {
    jTopos& root = document.contents;
    Report(msg::kTopoVersion, root.version);
    if (root.version == 1) return -1;
    auto& topos = root.list_topo.getVec();
    if (topos.empty()) return 0;
    jTopo& topo = *topos.front();
    topo.buffer_num.getVec().resize(kDspTableSize);

    ModuleMap modules;
    IdList mlist;
    IdList startModule;
    IdList startModuleA;
    IdList aecModule;
    CollectModules(topo.list_module, modules, startModule, aecModule);
    startModuleA = startModule;
    Report(msg::kResortModule);
    ResortModules(modules, startModule, mlist);
    Report(msg::kAddDummy);
    AddDummyModules(modules, mlist);
    mlist.clear();
    ResortModules(modules, startModuleA, mlist);
    AssignBuffers(mlist, modules, topo.buffer_num);
    WriteBackModules(mlist, modules, topo.list_module);
    return 0;
}

// The base ordering without loop marks or port-range test: every connection
// moves its target behind the current module, whatever input it names, and
// a target that names no module is reported when its turn comes.
int ITopo_Eskel::ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) {
    ModuleIndex ids(modules);
    const ReachedGraph reached = FindLoopClosers(*this, ids, work);
    const LoopClosers& closers = reached.closers;
    const size_t stepLimit = OrderingStepLimit(reached);
    NumberedList queue(ids, work);
    NumberedList order(ids, mlist);
    size_t steps = 0;
    bool stopped = false;
    while (!queue.Empty()) {
        if (++steps > stepLimit) {
            Report(msg::kWalkTooLong, "module ordering", ids.Id(queue.Front()).c_str());
            stopped = true;
            break;
        }
        const uint32_t front = queue.Front();
        if (!PlaceFront(*this, ids, queue, order)) continue;
        for (const ModuleIndex::Connection& connection : ids.Connections(front)) {
            if (closers.count(connection.next)) continue;
            ++steps;
            const uint32_t target =
                connection.target != ModuleIndex::kNone ? connection.target : ids.Number(connection.next->m_id);
            order.RemoveAll(target);
            queue.MoveToBack(target);
        }
        queue.PopFront();
    }
    if (stopped) work.clear();
    else queue.WriteTo(work);
    order.WriteTo(mlist);
    return 0;
}

int ITopo_Eskel::AddDummyModules(ModuleMap& modules, IdList& mlist) {
    auto preInput = NewDummy(kPreAecInput, kLinkInputModule, 1, 8);
    auto preOutput = NewDummy(kPreAecOutput, kLinkOutputModule, 0, 4);
    AddCreatedModule("AddDummyModules", modules, preInput);
    AddCreatedModule("AddDummyModules", modules, preOutput);
    ModuleIndex index(modules);

    // The inputs of preOutput are numbered by position, so a connection keeps
    // its input number when it moves onto preOutput.
    const size_t preOutputInputs = preOutput->list_port_rx.getVec().size();
    for (const std::string& id : mlist) {
        jModule* module = index.Find(id);
        if (!module) continue;
        if (module->type == kAecModule) {
            for (int input = 4; input < 8; ++input) {
                AppendInput(*module, input);
                module->rx_num = CountUp(module->rx_num);
            }
            for (int i = 0; i < preInput->tx_num; ++i)
                AppendConnection(*preInput->list_port_tx.getVec()[static_cast<size_t>(i)], module->id, i);
        }
        for (const auto& port : module->list_port_tx.getVec()) {
            for (const auto& connection : port->list_next_port.getVec()) {
                const jModule* target = index.Find(connection->m_id);
                if (!target || target->type != kAecModule) continue;
                if (connection->id < 0 || static_cast<size_t>(connection->id) >= preOutputInputs) {
                    WarnSkipped("AddDummyModules", module->id,
                                "connection into AEC input " + std::to_string(connection->id) +
                                    " beyond the inputs that " + kPreAecOutput + " carries");
                    continue;
                }
                connection->m_id = kPreAecOutput;
            }
        }
    }
    for (int i = 0; i < preOutput->tx_num; ++i)
        AppendConnection(*preOutput->list_port_tx.getVec()[static_cast<size_t>(i)], kPreAecInput, i);
    for (int i = preOutput->tx_num; i < preInput->rx_num; ++i) AppendInput(*preInput, i);

    auto postInput = NewDummy(kPostAecInput, kLinkInputModule, 0, 0);
    auto postOutput = NewDummy(kPostAecOutput, kLinkOutputModule, 1, 0);
    AddCreatedModule("AddDummyModules", modules, postInput);
    AddCreatedModule("AddDummyModules", modules, postOutput);
    index.Entered(kPostAecInput);
    index.Entered(kPostAecOutput);
    for (const std::string& id : mlist) {
        jModule* module = index.Find(id);
        if (!module || module->type != kAecModule) continue;
        module->dsp_index = 1;
        // Ports are added to the two dummies only, never to this module.
        for (const auto& port : module->list_port_tx.getVec()) {
            if (!HasConnection(*port)) continue;
            jOutPort& carried = AppendOutput(*postInput, postInput->tx_num++);
            carried.list_next_port.copyFrom(port->list_next_port);
            port->list_next_port.getVec().clear();
            const int link = postOutput->rx_num++;
            AppendConnection(*port, kPostAecOutput, link);
            AppendInput(*postOutput, link);
            jOutPort& back = AppendOutput(*postOutput, postOutput->tx_num++);
            const int arrival = postInput->rx_num++;
            AppendConnection(back, kPostAecInput, arrival);
            AppendInput(*postInput, arrival);
        }
    }
    return 0;
}
