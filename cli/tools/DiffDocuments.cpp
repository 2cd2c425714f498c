// Two analysed topology documents compared: the document and its first
// topology, the buffer count of each DSP, the modules by id, the routes.
#include <algorithm>

#include "tools/DiffModules.h"
#include "tools/TopoView.h"

namespace cli::tools {

namespace {

// Sets the physical flag for each port of a document, so ComparePorts shows phy_id and int_type as
// numbers even when they are zero.
PortView InputView(const jInPort& port) { return {port.bid, true, port.phy_id, port.int_type}; }
PortView OutputView(const jOutPort& port) { return {port.bid, true, port.phy_id, port.int_type}; }

// Every field that reaches the image, and the connections.
ModuleView ViewOf(const jModule& module) {
    ModuleView view;
    // No separate name is set here, so NameOf falls back to this id when a change is reported.
    view.key = DiffValue::Text(module.id);
    view.linkDummy = IsLinkDummy(module);
    view.dsp = module.dsp_index;
    // CompareModule pairs these entries by index, not by name, so the order must be the same for
    // both sides of a comparison.
    view.fields = {{"nid", module.nid},
                   {"type", module.type},
                   {"tag", module.tag_id},
                   {"interface_type", module.interface_type},
                   {"rx_num", module.rx_num},
                   {"tx_num", module.tx_num}};
    // A null entry of a list reads as a port of defaults.
    for (const auto& input : module.list_port_rx.getVec()) view.inputs.push_back(input ? InputView(*input) : PortView{0, true});
    // Lets CompareModule go on to the targets; without it the lists filled below would not be
    // compared.
    view.hasConnections = true;
    for (const auto& output : module.list_port_tx.getVec()) {
        view.outputs.push_back(output ? OutputView(*output) : PortView{0, true});
        std::vector<Target> targets;
        if (output)
            for (const auto& next : output->list_next_port.getVec())
                if (next) targets.push_back({next->m_id, next->id});
        // Pushed even when the output is null, so that targets[n] stays the list of outputs[n];
        // CompareConnections puts that index into the connection's name.
        view.targets.push_back(std::move(targets));
    }
    return view;
}

// Null entries are skipped, so a module's position counts only the entries that are present: in a
// list of M, null, N, module N has position 1. A null topology gives no modules, and the other
// side's modules then all show as added or removed.
std::vector<ModuleView> ModulesOf(const jTopo* topo) {
    std::vector<ModuleView> views;
    if (!topo) return views;
    for (const auto& module : topo->list_module.getVec())
        if (module) views.push_back(ViewOf(*module));
    return views;
}

void CompareBufferCounts(const jTopo* a, const jTopo* b, std::vector<Change>& changes) {
    // Stands in for the list of a topology that is absent, so the loop below needs no null checks.
    static const std::vector<int> none;
    const std::vector<int>& before = a ? a->buffer_num.getVec() : none;
    const std::vector<int>& after = b ? b->buffer_num.getVec() : none;
    const size_t first = changes.size();
    // Runs to the longer list; a DSP beyond the end of one side gets no value rather than 0. With
    // counts 4, 6 against 4, 6, 2, the single change is DSP 2, from nothing to 2.
    for (size_t dsp = 0; dsp < std::max(before.size(), after.size()); ++dsp) {
        DiffSubject subject = SubjectOf(DiffSubject::Kind::kDsp);
        subject.dsp = static_cast<int>(dsp);
        CompareValue(subject, "buffers", dsp < before.size() ? DiffValue::Number(before[dsp]) : DiffValue{},
                     dsp < after.size() ? DiffValue::Number(after[dsp]) : DiffValue{}, changes);
    }
    // CompareValue leaves the meaning at kOther, so the entries added since `first` get theirs
    // here, and earlier changes keep their own.
    for (size_t k = first; k < changes.size(); ++k) changes[k].meaning = ChangeClass::kBufferNumber;
}

using Route = std::pair<int64_t, int64_t>;  // dest, source

std::vector<Route> RoutesOf(const jTopo* topo) {
    std::vector<Route> routes;
    if (!topo) return routes;
    for (const auto& route : topo->list_route.getVec())
        if (route) routes.emplace_back(route->dest, route->source);
    return routes;
}

// The pair is the whole identity of a route, so the field and both values stay empty.
void RouteChange(const Route& route, ChangeKind kind, std::vector<Change>& changes) {
    Change change;
    change.subject = SubjectOf(DiffSubject::Kind::kRoute);
    change.subject.dest = route.first;
    change.subject.source = route.second;
    change.kind = kind;
    change.meaning = ChangeClass::kRoute;
    changes.push_back(std::move(change));
}

// Routes are entries of a list, compared as a collection: those only A has,
// in A's order, then those only B has, in B's order.
void CompareRoutes(const jTopo* a, const jTopo* b, std::vector<Change>& changes) {
    const std::vector<Route> before = RoutesOf(a);
    const std::vector<Route> after = RoutesOf(b);
    std::vector<bool> pairedA;
    std::vector<bool> pairedB;
    // A route has no "changed" form: if (1, 2) becomes (1, 3), the list gets a removal of (1, 2)
    // and an addition of (1, 3).
    PairEqual(before, after, pairedA, pairedB);
    for (size_t i = 0; i < before.size(); ++i)
        if (!pairedA[i]) RouteChange(before[i], ChangeKind::kRemoved, changes);
    for (size_t j = 0; j < after.size(); ++j)
        if (!pairedB[j]) RouteChange(after[j], ChangeKind::kAdded, changes);
}

}  // namespace

// The order of the calls below is the order of the changes in every output, so moving one reorders
// the report.
std::vector<Change> DiffDocuments(const TopoDocument& a, const TopoDocument& b) {
    std::vector<Change> changes;
    const DiffSubject document = SubjectOf(DiffSubject::Kind::kDocument);
    CompareValue(document, "version", DiffValue::Number(a.contents.version), DiffValue::Number(b.contents.version),
                 changes);
    // Only the first topology of each document is compared in detail; a further one shows up
    // through this count alone.
    CompareValue(document, "topologies", DiffValue::Number(static_cast<int64_t>(a.contents.list_topo.getVec().size())),
                 DiffValue::Number(static_cast<int64_t>(b.contents.list_topo.getVec().size())), changes);
    const jTopo* topoA = api::FirstTopology(a);
    const jTopo* topoB = api::FirstTopology(b);
    // A document without a topology gives an empty value here, which keeps it apart from a
    // topology whose id is an empty text.
    CompareValue(SubjectOf(DiffSubject::Kind::kTopology), "id", topoA ? DiffValue::Text(topoA->id) : DiffValue{},
                 topoB ? DiffValue::Text(topoB->id) : DiffValue{}, changes);
    CompareBufferCounts(topoA, topoB, changes);
    CompareModules(ModulesOf(topoA), ModulesOf(topoB), changes);
    CompareRoutes(topoA, topoB, changes);
    return changes;
}

}  // namespace cli::tools
