// Loop detection and module ordering over the signal graph that the output
// ports' connections span. Both walks are plain loops over the work list, so
// a long chain costs no stack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entry/ITopo.h"
#include "topo/LoopWalk.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/OrderingStep.h"

namespace {

// The graph over which the upstream sets of a pass keep their components:
// every connection that a walk of the pass can follow, and more. The sets of
// the second pass serve the loop walks below the AEC sources too, after
// PlaceAecChains has given AEC modules the inputs 4 to 7 (so every
// connection to an existing module counts, whatever its input and its mark)
// and AEC sources the links to the AEC module of their chain. Such a module
// lies below its source already, so that link closes no new cycle; a chain
// without one links to the empty id, which may name a module.
void SetPassGraph(ModuleIndex& ids, UpstreamSets& sets) {
    // Resolving connections numbers the ids that name no module: the size grows.
    ids.ResolveAll();
    const uint32_t emptyNumber = ids.Number(std::string());
    std::vector<const jModule*> nodes;
    std::vector<uint32_t> nodeOf(ids.Size(), ModuleIndex::kNone);  // by number
    for (uint32_t number = 0; number < ids.Size(); ++number) {
        if (!ids.Module(number)) continue;
        nodeOf[number] = static_cast<uint32_t>(nodes.size());
        nodes.push_back(ids.Module(number));
    }
    const uint32_t emptyId = nodeOf[emptyNumber];
    Adjacency graph;
    graph.offsets.reserve(nodes.size() + 1);
    for (uint32_t number = 0; number < nodeOf.size(); ++number) {
        if (nodeOf[number] == ModuleIndex::kNone) continue;
        for (const ModuleIndex::Connection& connection : ids.Connections(number))
            if (connection.target != ModuleIndex::kNone) graph.targets.push_back(nodeOf[connection.target]);
        if (ids.Module(number)->type == kAecSourceModule && emptyId != ModuleIndex::kNone) graph.targets.push_back(emptyId);
        graph.offsets.push_back(static_cast<uint32_t>(graph.targets.size()));
    }
    sets.SetGraph(nodes, graph);
}

// The walk's result as DepthOrder gives it, where it applies; false when
// the walk must run step by step. The budget is charged as the step-by-step
// walk is charged (see DepthOrder), and runs out at the same step: the walk
// then leaves the order as that walk leaves it.
bool OrderByDepth(ITopo& topo, WalkBudget& budget, DepthOrder& depthOrder, ModuleIndex& ids, IdList& work, IdList& mlist) {
    std::vector<uint32_t> starts;
    starts.reserve(work.size());
    for (const auto& id : work) starts.push_back(ids.Number(id));
    std::vector<uint32_t> order;
    uint32_t stoppedAt = ModuleIndex::kNone;
    const DepthOrder::Outcome outcome = depthOrder.Order(ids, starts, budget, order, stoppedAt);
    if (outcome == DepthOrder::Outcome::StepByStep) return false;
    if (outcome == DepthOrder::Outcome::Stopped && budget.FirstStop())
        topo.Report(msg::kWalkTooLong, "module ordering", ids.Id(stoppedAt).c_str());
    // What the walk never reached keeps its place in front.
    IdList ordered;
    for (const auto& id : mlist)
        if (depthOrder.Kept(ids.Number(id))) ordered.push_back(id);
    for (const uint32_t number : order) ordered.push_back(ids.Id(number));
    mlist.swap(ordered);
    work.clear();
    return true;
}

// A step whose input had no slot when its connection was resolved (one added
// since, or beyond the inputs its module had then, or none), looked at as the
// connection says now: false where it closes a loop.
bool FollowUnslotted(ITopo& topo, LoopWalk& walk, const LoopWalk::Visit& visit, LoopWalk::Step& step,
                     const ModuleIndex::Connection& connection) {
    const jInPort* input = connection.Input();
    if (!input) {
        topo.Report(msg::kInputOverflow, connection.next->m_id.c_str(), connection.next->id);
        return true;
    }
    if (input->loop_checked != 0) return true;
    if (walk.ClosesLoop(visit, step)) return false;
    walk.Follow(visit, step);
    return true;
}

}  // namespace

// Terminates: a connection is followed only while its target is not yet
// upstream of the current module, and following it makes the current module
// upstream of the target. Going once round an unmarked cycle therefore brings
// the cycle's entry into the upstream set of its last module, which marks the
// closing input; once every reachable cycle is marked the walk is a
// breadth-first walk over an acyclic graph.
void ITopo::DetectLoops(ModuleMap& modules, IdList work) {
    WalkBudget& budget = walkBudget;
    budget.Fit(modules);
    // Stopped before its first step, as the walk below would be: without
    // building its lists (a walk per AEC source comes after a stop).
    if (budget.Exhausted()) {
        if (!work.empty() && budget.FirstStop()) Report(msg::kWalkTooLong, "loop detection", work.front().c_str());
        return;
    }
    depthOrder.ForgetLoopWalk();
    ModuleIndex own(modules);
    ModuleIndex& ids = IndexFor(modules, own);
    if (!upstreamIds.HasGraph()) SetPassGraph(ids, upstreamIds);
    LoopWalk walk(ids, upstreamIds, work);
    // Whether this walk makes the ordering walk's moves, for the ordering
    // walk that follows over the shared index (see DepthOrder::LoopWalkCharge):
    // it does unless an input that it led into is marked after, or an input
    // without a slot comes up, whose marks are not followed here.
    bool ordersAlike = &ids == sharedIndex;
    const size_t spentBefore = budget.Spent();
    // Reports the connection from `feeder` as closing a loop and marks its input.
    auto cut = [&](uint32_t feeder, const ModuleIndex::Connection& connection) {
        const jNextPorts& next = *connection.next;
        Report(msg::kLoopDetected, next.m_id.c_str(), next.id);
        connection.Input()->loop_checked = 1;
        NoteLoopCut(ids, next.m_id, next.id, ids.Id(feeder));
    };
    uint32_t place = 0;
    while (walk.Front(place)) {
        const uint32_t current = walk.Number(place);
        if (budget.Exhausted()) {
            if (budget.FirstStop()) Report(msg::kWalkTooLong, "loop detection", ids.Id(current).c_str());
            return;
        }
        walk.PopFront();
        const LoopWalk::Visit visit = walk.VisitOf(place);
        if (!visit.Module()) {
            Report(msg::kModuleUnfound, ids.Id(current).c_str());
            continue;
        }
        budget.Spend(1);
        for (size_t k = 0; k < visit.stepCount; ++k) {
            if (budget.Exhausted()) break;
            budget.Spend(1);
            LoopWalk::Step& step = walk.StepAt(visit, k);
            if (step.target == LoopWalk::kNoPlace) continue;
            if (step.input != LoopWalk::kNoInput) {
                if (step.marked) continue;
                if (!walk.ClosesLoop(visit, step)) {
                    walk.Follow(visit, step);
                    continue;
                }
                if (walk.Mark(step)) ordersAlike = false;
                cut(current, ids.Connections(current).begin()[k]);
                continue;
            }
            ordersAlike = false;
            const ModuleIndex::Connection& connection = ids.Connections(current).begin()[k];
            if (!FollowUnslotted(*this, walk, visit, step, connection)) cut(current, connection);
        }
        if (budget.Exhausted()) {
            if (budget.FirstStop()) Report(msg::kWalkTooLong, "loop detection", ids.Id(current).c_str());
            return;
        }
    }
    if (!ordersAlike) return;
    DepthOrder::LoopWalkCharge told;
    told.ids = &ids;
    told.starts = walk.Starts();
    told.reachedWork = walk.ReachedWork();
    told.work = budget.Spent() - spentBefore;
    depthOrder.TellLoopWalk(std::move(told));
}

// The walk runs as one loop to its end over numbered lists, which give the
// work list and the order back as ids when it ends; splitting it into
// continuation calls would not change the order.
//
// Over an acyclic graph of unmarked connections the walk ends within as many
// rounds (a round: as many steps as the work list held when it began) as
// there are modules, since every round follows the walk one connection
// deeper. More rounds mean a loop without a marked input that would keep the
// list from ever emptying: the walk is stopped and reported.
//
// A step moves the module at the front of the work list to the back of the
// order; each connection that the walk follows (one into an existing input
// not marked as closing a loop) takes its target out of the order and to the
// back of the work list, to be placed after the module. The step ends by
// dropping the front of the work list, whatever stands there now (a followed
// connection of the module to itself has moved the module to the back).
int ITopo::ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) {
    WalkBudget& budget = walkBudget;
    budget.Fit(modules);
    // Stopped before its first step, as the walk below would be: without
    // building its lists (a walk per AEC source comes after a stop).
    if (budget.Exhausted()) {
        if (!work.empty() && budget.FirstStop()) Report(msg::kWalkTooLong, "module ordering", work.front().c_str());
        work.clear();
        return 0;
    }
    ModuleIndex own(modules);
    ModuleIndex& ids = IndexFor(modules, own);
    if (OrderByDepth(*this, budget, depthOrder, ids, work, mlist)) return 0;
    NumberedList queue(ids, work);
    NumberedList order(ids, mlist);
    const size_t lastRound = modules.size() + 2;
    size_t round = 1;
    size_t stepsLeftInRound = queue.Size();
    bool stopped = false;
    while (!queue.Empty()) {
        if (stepsLeftInRound == 0) {
            if (++round > lastRound) {
                Report(msg::kResortEndless, ids.Id(queue.Front()).c_str());
                stopped = true;
                break;
            }
            stepsLeftInRound = queue.Size();
        }
        --stepsLeftInRound;

        if (budget.Exhausted()) {
            if (budget.FirstStop()) Report(msg::kWalkTooLong, "module ordering", ids.Id(queue.Front()).c_str());
            stopped = true;
            break;
        }
        const uint32_t front = queue.Front();
        if (!PlaceFront(*this, ids, queue, order)) continue;
        const ModuleIndex::Span connections = ids.Connections(front);
        for (const ModuleIndex::Connection& connection : connections) {
            if (!connection.Followed()) continue;
            order.RemoveAll(connection.target);
            queue.MoveToBack(connection.target);
        }
        queue.PopFront();
        budget.Spend(1 + connections.size());
    }
    if (stopped) work.clear();
    else queue.WriteTo(work);
    order.WriteTo(mlist);
    return 0;
}

int ITopo::ResetLoopMarks(ModuleMap& modules, IdList& mlist) {
    ModuleIndex own(modules);
    ModuleIndex& lookup = IndexFor(modules, own);
    for (const auto& id : mlist) {
        jModule* module = lookup.Find(id);
        if (!module) continue;
        for (const auto& input : module->list_port_rx.getVec()) {
            if (input) input->loop_checked = 0;
        }
    }
    upstreamIds.Clear();
    depthOrder.ForgetLoopWalk();
    ++loopPass;
    mlist.clear();
    return 0;
}
