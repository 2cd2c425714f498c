// Interface classes of the modules and the interface types of the hardware
// links between DSPs.
#include <array>
#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"

namespace {

constexpr const char* kStep = "ClassifyInterfaces";

using LinkTable = std::array<std::array<LinkTypes, kDspTableSize>, kDspTableSize>;

// Only these links have a hardware interface; every other pair of DSPs,
// including the reverse directions, has none.
LinkTable MakeLinkTable() {
    LinkTable table{};  // (0, 0) everywhere
    table[0][1] = {1, 2};
    table[0][2] = {2, 1};
    table[1][2] = {1, 2};
    return table;
}


// False, with a warning, for a DSP number beyond the link table.
bool HasDspNumber(ITopo& topo, const jModule& module) {
    if (IsDspNumber(module.dsp_index)) return true;
    topo.WarnSkipped(kStep, module.id, "DSP number " + std::to_string(module.dsp_index) + " has no link");
    return false;
}

}  // namespace

LinkTypes ITopo::GetDspLinkTypes(unsigned sourceDsp, unsigned targetDsp) {
    static const LinkTable table = MakeLinkTable();
    if (sourceDsp >= static_cast<unsigned>(kDspTableSize) || targetDsp >= static_cast<unsigned>(kDspTableSize))
        return {0, 0};
    return table[sourceDsp][targetDsp];
}

int ITopo::ClassifyInterfaces(IdList& mlist, ModuleMap& modules) {
    ModuleIndex own(modules);
    ModuleIndex& lookup = IndexFor(modules, own);
    std::vector<uint32_t> ownNumbers;
    for (const uint32_t number : NumbersOf(mlist, lookup, ownNumbers)) {
        jModule* module = lookup.Module(number);
        if (!module) continue;
        // The class covers 7 and 22 too, which the port numbering does not
        // count: their records still carry port pairs (see ModuleTypes.h).
        module->interface_type = InterfaceClassOf(module->type);
        if (linkMode <= 0 || module->type != kLinkOutputModule) continue;
        // Input j and output j of a dummy_output carry the same signal, as do
        // input i and output i of a dummy_input.
        for (const auto& port : module->list_port_tx.getVec()) {
            for (const auto& connection : port->list_next_port.getVec()) {
                jModule* target = lookup.Find(connection->m_id);
                if (!target || target->dsp_index >= dspNum) continue;
                // A DSP number beyond the link table (an AEC chain DSP from a
                // large or negative tag) has no hardware link: the connection
                // is skipped and both ports keep their interface types.
                const bool sourceKnown = HasDspNumber(*this, *module);
                const bool targetKnown = HasDspNumber(*this, *target);
                if (!sourceKnown || !targetKnown) continue;
                const LinkTypes types = GetDspLinkTypes(static_cast<unsigned>(module->dsp_index),
                                                        static_cast<unsigned>(target->dsp_index));
                if (jInPort* input = PortAt(module->list_port_rx, port->id)) input->int_type = types.first;
                if (jOutPort* output = PortAt(target->list_port_tx, connection->id)) output->int_type = types.second;
            }
        }
    }
    return 0;
}
