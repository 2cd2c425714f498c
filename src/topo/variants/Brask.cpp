/*
 * Gives each connected input card port and each link between two DSPs a route over the next free
 * DSP channels. Both callbacks handed to RouteModules draw on one CountedChannels, directly or as
 * the router's side, so the order in which modules reach them decides the channel numbers. The
 * counts, register bits and routes are complete only once RouteModules has returned.
 */
#include "topo/variants/Brask.h"

#include <string>

#include "topo/variants/FpgaRouting.h"
#include "topo/variants/VariantSupport.h"

namespace {

using namespace variants;

// The DSP end of a route is the next free channel of the DSP: one running
// counter per DSP for its inputs and one for its outputs.
class CountedChannels : public DspSide {
public:
    int64_t InputChannel(int dsp, const jOutPort&) override { return NextInput(dsp); }
    int64_t OutputChannel(int dsp, const jInPort&) override { return NextOutput(dsp); }
    // The first call for a DSP gives its base, the second base + 1. The index is not checked here,
    // so dsp must lie in 0 .. kRoutedDsps - 1.
    int64_t NextInput(int dsp) { return kDspChannelBase[dsp] + inputs[dsp]++; }
    int64_t NextOutput(int dsp) { return kDspChannelBase[dsp] + outputs[dsp]++; }

    uint16_t inputs[kRoutedDsps] = {};
    uint16_t outputs[kRoutedDsps] = {};
};

void RouteInputCard(CardRouter& router, const jModule& module, int dsp) {
    const auto& outputs = module.list_port_tx.getVec();
    for (size_t position = 0; position < outputs.size() && position < kInputCardPorts; ++position) {
        const jOutPort& port = *outputs[position];
        if (!HasConnection(port)) continue;
        router.word5a05 |= RegisterBits(router.topo, module);
        // Each tag spans four source numbers: port 1 of tag 2 is 1 + 4 * 2 = 9. A port without a
        // connection has been passed over by now and uses up no channel.
        router.routes.Add(router.side.InputChannel(dsp, port), port.id + 4 * int64_t{module.tag_id});
    }
}

// A link output carries its signals to the DSP of the module that the first
// connection of each port names; links within one DSP need no route.
void RouteLinkOutput(CardRouter& router, CountedChannels& channels, const jModule& module, int dsp) {
    for (const auto& port : module.list_port_tx.getVec()) {
        const auto& connections = port->list_next_port.getVec();
        if (connections.empty()) {
            router.topo.WarnSkipped(kRoutingStep, module.id, "link output " + std::to_string(port->id) + " has no connection");
            continue;
        }
        const jModule* target = router.index.Find(connections.front()->m_id);
        if (!target) {
            router.topo.WarnSkipped(kRoutingStep, module.id, "link target " + connections.front()->m_id + " does not exist");
            continue;
        }
        const int targetDsp = target->dsp_index;
        // Tested before any channel is taken, so a link that gets no route leaves no gap in either
        // DSP's numbering; the range test also guards the counter arrays.
        if (targetDsp == dsp || targetDsp < 0 || targetDsp >= kRoutedDsps) continue;
        const int64_t input = channels.NextInput(targetDsp);
        router.routes.Add(input, channels.NextOutput(dsp));
    }
}

}  // namespace

int ITopo_Brask::BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) {
    CountedChannels channels;
    CardRouter router(*this, modules, channels);
    auto inputCard = [&](const jModule& module, int dsp) { RouteInputCard(router, module, dsp); };
    auto linkOutput = [&](const jModule& module, int dsp) { RouteLinkOutput(router, channels, module, dsp); };
    RouteModules(router, mlist, dspNum, inputCard, linkOutput);
    Report(msg::kDsp1Counts, channels.inputs[0], channels.outputs[0]);
    Report(msg::kDsp2Counts, channels.inputs[1], channels.outputs[1]);
    Report(msg::kDsp3Counts, channels.inputs[2], channels.outputs[2]);
    router.AddRegisterEntries();
    router.routes.Emit(*this, listRoute);
    return 0;
}
