// Loop detection and module ordering over the signal graph that the output
// ports' connections span. Both walks are plain loops over the work list, so
// a long chain costs no stack.
#include <vector>

#include "entry/ITopo.h"

namespace {

// The input port that connection `next` feeds, or null when the target
// module is missing or the index lies outside its input list.
struct ConnectionTarget {
    jModule* module = nullptr;
    jInPort* input = nullptr;
    bool inRange = false;
};

ConnectionTarget ResolveTarget(const ModuleMap& modules, const jNextPorts& next) {
    ConnectionTarget target;
    target.module = FindModule(modules, next.m_id);
    if (!target.module) return target;
    const auto& inputs = target.module->list_port_rx.getVec();
    if (next.id < 0 || static_cast<size_t>(next.id) >= inputs.size()) return target;
    target.inRange = true;
    target.input = inputs[static_cast<size_t>(next.id)].get();
    return target;
}

// Calls visit(next) for every connection of every output port, in order. The
// port vector is copied first so that a visit that rewires ports cannot pull
// the list from under the walk.
template <typename Visit>
void ForEachConnection(const jModule& module, Visit&& visit) {
    const std::vector<std::shared_ptr<jOutPort>> outputs = module.list_port_tx.getVec();
    for (const auto& port : outputs) {
        if (!port) continue;
        for (const auto& next : port->list_next_port.getVec()) {
            if (next) visit(*next);
        }
    }
}

// Moves id to the back of the list, dropping every earlier occurrence.
void MoveToBack(IdList& ids, const std::string& id) {
    ids.remove(id);
    ids.push_back(id);
}

// Adds `feeder` and everything upstream of it to the upstream set of `target`.
void PropagateUpstream(UpstreamMap& upstream, const std::string& feeder, const std::string& target) {
    auto& targetSet = upstream[target];
    targetSet[feeder] = 1;
    if (feeder == target) return;  // the feeder's set is the target's own
    auto found = upstream.find(feeder);
    if (found == upstream.end()) return;
    for (const auto& entry : found->second) targetSet[entry.first] = 1;
}

bool Contains(const UpstreamMap& upstream, const std::string& of, const std::string& id) {
    auto found = upstream.find(of);
    return found != upstream.end() && found->second.count(id) != 0;
}

}  // namespace

// Terminates: a connection is followed only while its target is not yet
// upstream of the current module, and following it makes the current module
// upstream of the target. Going once round an unmarked cycle therefore brings
// the cycle's entry into the upstream set of its last module, which marks the
// closing input; once every reachable cycle is marked the walk is a
// breadth-first walk over an acyclic graph.
void ITopo::DetectLoops(ModuleMap& modules, IdList work) {
    while (!work.empty()) {
        const std::string current = work.front();
        work.pop_front();
        const jModule* module = FindModule(modules, current);
        if (!module) {
            Report(msg::kModuleUnfound, current.c_str());
            continue;
        }
        ForEachConnection(*module, [&](const jNextPorts& next) {
            ConnectionTarget target = ResolveTarget(modules, next);
            if (!target.module) return;
            if (!target.inRange) {
                Report(msg::kInputOverflow, next.m_id.c_str(), next.id);
                return;
            }
            if (!target.input || target.input->loop_checked != 0) return;
            if (Contains(upstreamIds, current, next.m_id)) {
                Report(msg::kLoopDetected, next.m_id.c_str(), next.id);
                target.input->loop_checked = 1;
                return;
            }
            MoveToBack(work, next.m_id);
            PropagateUpstream(upstreamIds, current, next.m_id);
        });
    }
}

namespace {

// One round of the ordering walk: as many steps as the work list held on
// entry (fewer when it runs dry). Each step is one pass of the ordering loop,
// so splitting the walk into rounds does not change the order.
void ResortRound(ITopo& topo, ModuleMap& modules, IdList& work, IdList& mlist) {
    for (size_t steps = work.size(); steps > 0 && !work.empty(); --steps) {
        const std::string current = work.front();
        const jModule* module = FindModule(modules, current);
        if (!module) {
            topo.Report(msg::kModuleUnfound, current.c_str());
            work.pop_front();
            continue;
        }
        MoveToBack(mlist, module->id);
        ForEachConnection(*module, [&](const jNextPorts& next) {
            ConnectionTarget target = ResolveTarget(modules, next);
            if (!target.input || target.input->loop_checked != 0) return;
            mlist.remove(next.m_id);
            MoveToBack(work, next.m_id);
        });
        // The front, whatever stands there now: an unmarked connection of the
        // module to itself has moved the module to the back already.
        work.pop_front();
    }
}

}  // namespace

// The walk continues through the virtual table, so that a variant's
// ResortModules serves every continuation. The outermost call drives the
// rounds in a loop; a continuation on the list it drives does a single round
// and returns, which keeps the stack flat however long the chain.
//
// Over an acyclic graph every round moves the walk one connection deeper, so
// more rounds than there are modules means a loop without a marked input that
// would keep the list from ever emptying: the walk is stopped and reported.
int ITopo::ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) {
    ResortRound(*this, modules, work, mlist);
    if (work.empty() || resortDrivenWork == &work) return 0;

    const IdList* outerWork = resortDrivenWork;
    resortDrivenWork = &work;
    const size_t roundLimit = modules.size() + 1;
    for (size_t rounds = 1; !work.empty(); ++rounds) {
        if (rounds > roundLimit) {
            Report(msg::kResortEndless, work.front().c_str());
            work.clear();
            break;
        }
        this->ResortModules(modules, work, mlist);
    }
    resortDrivenWork = outerWork;
    return 0;
}

int ITopo::ResetLoopMarks(ModuleMap& modules, IdList& mlist) {
    for (const auto& id : mlist) {
        jModule* module = FindModule(modules, id);
        if (!module) continue;
        for (const auto& input : module->list_port_rx.getVec()) {
            if (input) input->loop_checked = 0;
        }
    }
    upstreamIds.clear();
    mlist.clear();
    return 0;
}
