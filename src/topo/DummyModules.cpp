// Cross-DSP connections run through a pair of dummy modules: dummy_output<s>
// collects what leaves DSP s, dummy_input<d> delivers what arrives on DSP d.
// The link between the two is then the only connection that crosses DSPs.
#include <array>
#include <memory>
#include <string>

#include "entry/ITopo.h"
#include "topo/AddedModuleIds.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"

namespace {

constexpr const char* kStep = "AddDummyModules";

using DummyTable = std::array<std::shared_ptr<jModule>, kDspTableSize>;


// Creates the dummy of one DSP on first use. When the document already holds
// a module of that id, the map keeps the document's module, as CollectModules
// does for repeated ids; the index finds what the map holds.
jModule& DummyOf(ITopo& topo, DummyTable& table, int dsp, const char* prefix, int type, ModuleMap& modules,
                 ModuleIndex& index) {
    auto& dummy = table[dsp];
    if (!dummy) {
        dummy = std::make_shared<jModule>();
        dummy->id = added_ids::Numbered(prefix, dsp);
        dummy->type = type;
        dummy->dsp_index = dsp;
        topo.AddCreatedModule(kStep, modules, dummy);
        index.Entered(dummy->id);
    }
    return *dummy;
}

jInPort& AddInput(jModule& dummy, int matchDsp) {
    jInPort& port = AppendInput(dummy, dummy.rx_num++);
    port.match_dsp_index = matchDsp;
    return port;
}

jOutPort& AddOutput(jModule& dummy, int matchDsp) {
    jOutPort& port = AppendOutput(dummy, dummy.tx_num++);
    port.match_dsp_index = matchDsp;
    return port;
}

// The connections of one module as the index resolved them, in port order,
// taken one by one as the routing meets them. The routing erases and
// rewrites connections as it goes: an entry serves only the very connection
// it was resolved from, still naming the module it found; any other is
// looked up by its text.
class ResolvedTargets {
public:
    ResolvedTargets(ModuleIndex& index, uint32_t number) : index(index), span(index.Connections(number)) {}

    // The module that `connection`, the next the routing meets, leads to;
    // null for none. A connection resolved before a dummy of its id was
    // entered found none: it looks again.
    const jModule* Next(const jNextPorts& connection) {
        const ModuleIndex::Connection* resolved = taken < span.size() ? &span.first[taken] : nullptr;
        ++taken;
        if (resolved && resolved->next == &connection && resolved->targetModule &&
            resolved->targetModule->id == connection.m_id)
            return resolved->targetModule;
        return index.Find(connection.m_id);
    }

private:
    ModuleIndex& index;
    const ModuleIndex::Span span;
    size_t taken = 0;
};

// The dummies and the per-port state of one call. The targets of a module's
// connections come from the index, which the ordering walks before this step
// filled; routing changes the module's connections, so the index forgets
// them after.
class CrossDspRouter {
public:
    CrossDspRouter(ITopo& topo, ModuleMap& modules, ModuleIndex& index) : topo(topo), modules(modules), index(index) {}

    void RouteModule(const std::string& id) {
        const uint32_t number = index.Number(id);
        jModule* module = index.Module(number);
        if (!module) return;
        ResolvedTargets resolved(index, number);
        const int source = module->dsp_index;
        if (!IsDspNumber(source)) {
            // No dummy table entry for the source: its crossing connections stay as they are.
            if (HasCrossingConnection(*module, resolved))
                topo.WarnSkipped(kStep, module->id, "DSP number " + std::to_string(source));
            return;
        }
        for (const auto& port : module->list_port_tx.getVec()) {
            if (!port->list_next_port.getVec().empty()) RoutePort(*port, source, resolved);
        }
        index.Forget(number);
    }

    void ReportDummies() {
        for (int dsp = 0; dsp < kDspTableSize; ++dsp) {
            for (const DummyTable* table : {&inputs, &outputs}) {
                if (const auto& dummy = (*table)[dsp])
                    topo.Report(msg::kDummyModule, dummy->id.c_str(), dummy->tx_num, dummy->rx_num);
            }
        }
    }

private:
    bool HasCrossingConnection(const jModule& module, ResolvedTargets& resolved) {
        for (const auto& port : module.list_port_tx.getVec()) {
            for (const auto& connection : port->list_next_port.getVec()) {
                const jModule* target = resolved.Next(*connection);
                if (target && target->dsp_index != module.dsp_index) return true;
            }
        }
        return false;
    }

    void RoutePort(jOutPort& port, int source, ResolvedTargets& resolved) {
        std::array<jOutPort*, kDspTableSize> arrivalPort{};  // dummy_input output per target DSP
        auto& connections = port.list_next_port.getVec();
        size_t cursor = 0;
        while (cursor < connections.size()) {
            jNextPorts& connection = *connections[cursor];
            const jModule* target = resolved.Next(connection);
            if (!target || target->dsp_index == source) {
                ++cursor;
                continue;
            }
            const int dsp = target->dsp_index;
            if (!IsDspNumber(dsp)) {
                topo.WarnSkipped(kStep, target->id, "DSP number " + std::to_string(dsp));
                ++cursor;
                continue;
            }
            if (jOutPort* arrivalOutput = arrivalPort[dsp]) {
                // The port already reaches this DSP through its dummy pair.
                AppendConnection(*arrivalOutput, connection.m_id, connection.id);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(cursor));
                continue;
            }
            jModule& arrival = DummyOf(topo, inputs, dsp, added_ids::kDummyInput, kLinkInputModule, modules, index);
            jModule& departure =
                DummyOf(topo, outputs, source, added_ids::kDummyOutput, kLinkOutputModule, modules, index);
            arrivalPort[dsp] = &AddOutput(arrival, source);
            AddInput(arrival, 0);
            AppendConnection(*arrivalPort[dsp], connection.m_id, connection.id);
            const jInPort& departureInput = AddInput(departure, dsp);
            connection.m_id = departure.id;
            connection.id = departureInput.id;
            jOutPort& departureOutput = AddOutput(departure, 0);
            AppendConnection(departureOutput, arrival.id, arrival.rx_num - 1);
            ++cursor;
        }
    }

    ITopo& topo;
    ModuleMap& modules;  // the dummies enter it
    ModuleIndex& index;
    DummyTable inputs;
    DummyTable outputs;
};

}  // namespace

int ITopo::AddDummyModules(ModuleMap& modules, IdList& mlist) {
    ModuleIndex own(modules);
    CrossDspRouter router(*this, modules, IndexFor(modules, own));
    for (const auto& id : mlist) router.RouteModule(id);
    router.ReportDummies();
    return 0;
}
