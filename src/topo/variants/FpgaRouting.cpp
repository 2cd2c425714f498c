/*
 * Turns placed modules into FPGA routes and register words. RouteModules walks mlist, drops
 * modules on DSPs that aren't routed, and hands input cards and link outputs to the caller's
 * functions and the rest to RouteSharedTypes. The CardRouter gathers routes and register bits
 * across all these calls, while its DspSide supplies the DSP end of each route. AddRegisterEntries
 * belongs after the last module, since routing can still change the words.
 */
#include "topo/variants/FpgaRouting.h"

#include <string>

#include "topo/ModuleTypes.h"
#include "topo/variants/VariantSupport.h"

namespace variants {

uint16_t TagBits(int64_t tag) {
    // Tested before the shift, which is undefined for a negative count. Tag 1 gives 0x000C and tag
    // 7 gives 0xC000.
    if (tag < 0 || tag > 7) return 0;
    return static_cast<uint16_t>(3u << (2 * tag));
}

uint16_t RegisterBits(ITopo& topo, const jModule& module) {
    if (module.tag_id < 0 || module.tag_id >= kRegisterTags)
        topo.WarnSkipped(kRoutingStep, module.id, "tag " + std::to_string(module.tag_id) + " has no register bit");
    return TagBits(module.tag_id);
}

CardRouter::CardRouter(ITopo& owner, ModuleMap& modules, DspSide& dspSide)
    : topo(owner), side(dspSide), index(modules) {
    // Players and recorders are numbered from these offsets instead of tag times channel count, so
    // both tables are filled before any module is routed.
    topo.SumChannelOffsets(modules, kPlayerModule, offPlayer);
    topo.SumChannelOffsets(modules, kRecorderModule, offRecorder);
}

// Each route names the receiving channel first and the driving channel second, so the DSP end
// comes first for inputs and second for outputs. A network input with tag 1, 8 outputs and port 3
// is driven from 1 * 8 + 3 + 100 = 111.
void CardRouter::RouteSharedTypes(const jModule& module, int dsp) {
    const int64_t t = module.tag_id;
    const int64_t txNum = module.tx_num;
    const int64_t rxNum = module.rx_num;
    const auto& outputs = module.list_port_tx.getVec();
    const auto& inputs = module.list_port_rx.getVec();
    switch (module.type) {
        case kNetworkInputModule:
            for (const auto& port : outputs)
                if (HasConnection(*port)) routes.Add(side.InputChannel(dsp, *port), t * txNum + port->id + 100);
            break;
        case kPlayerModule: {
            const int64_t offset = ChannelOffsetOf(topo, offPlayer, module);
            for (const auto& port : outputs)
                if (port->bid != 0) routes.Add(side.InputChannel(dsp, *port), offset + port->id + 68);
            break;
        }
        case kLineInputModule:
            // Lower tags add no route. Tag 9 with 2 outputs and port 1 gives (9 - 8) * 2 + 1 + 64
            // = 67.
            if (t < 8) return;
            for (const auto& port : outputs)
                if (HasConnection(*port)) routes.Add(side.InputChannel(dsp, *port), (t - 8) * txNum + port->id + 64);
            break;
        case kAnalogOutputModule:
            for (const auto& port : inputs) {
                if (port->bid == 0) continue;
                // This only clears bits, and the word starts at 0, so it matters just for bits set
                // earlier in the same routing call; the order of mlist counts. It runs for each
                // port in use, so a tag out of range is reported once per such port, and the route
                // is still added.
                word5a05 &= static_cast<uint16_t>(~RegisterBits(topo, module));
                routes.Add(port->id + 4 * t, side.OutputChannel(dsp, *port));
            }
            break;
        case kNetworkOutputModule:
            for (const auto& port : inputs)
                if (port->bid != 0) routes.Add(t * rxNum + port->id + 100, side.OutputChannel(dsp, *port));
            break;
        case kRecorderModule: {
            const int64_t offset = ChannelOffsetOf(topo, offRecorder, module);
            for (const auto& port : inputs)
                if (port->bid != 0) routes.Add(offset + port->id + 68, side.OutputChannel(dsp, *port));
            break;
        }
        case kLineOutputModule:
            if (t < 8) return;
            for (const auto& port : inputs)
                if (port->bid != 0) routes.Add((t - 8) * rxNum + port->id + 64, side.OutputChannel(dsp, *port));
            break;
        case kAecReferenceModule:
            for (const auto& port : inputs) {
                if (port->bid == 0) continue;
                word5a06 &= static_cast<uint16_t>(~RegisterBits(topo, module));
                // With tags 0 to 7 and ports 0 to 3, references take channels 32 to 63, between
                // the analog outputs at 0 to 31 and the lines from 64.
                routes.Add(port->id + 4 * t + 32, side.OutputChannel(dsp, *port));
            }
            break;
        default:
            break;
    }
}

void CardRouter::AddRegisterEntries() {
    routes.AddRegisterWord(kRegister5a05, word5a05);
    routes.AddRegisterWord(kRegister5a06, word5a06);
    routes.AddRegisterWord(kRegister5a07, 0);
}

namespace {

// Whether the routing looks at a module: modules beyond dspNum - 1 (AEC
// chains, unused DSPs) are passed over, and a dsp_index that the routing has
// no channels for is reported.
bool IsRoutedDsp(ITopo& topo, const jModule& module, int dspNum) {
    // This test comes first so that modules beyond the routed DSPs pass without a message. With
    // dspNum 3, index 3 is dropped silently; with dspNum 5 it is reported, as kDspChannelBase ends
    // at index 2.
    if (module.dsp_index > dspNum - 1) return false;
    if (module.dsp_index < 0 || module.dsp_index >= kRoutedDsps) {
        topo.WarnSkipped(kRoutingStep, module.id,
                         "dsp_index " + std::to_string(module.dsp_index) + " has no FPGA channels");
        return false;
    }
    return true;
}

}  // namespace

// Both functions must be set, since calling an empty std::function throws. Ids without a module
// are skipped, and an id listed twice is routed twice.
void RouteModules(CardRouter& router, const IdList& mlist, int dspNum, const CardRoute& inputCard,
                  const CardRoute& linkOutput) {
    for (const std::string& id : mlist) {
        const jModule* module = router.index.Find(id);
        if (!module || !IsRoutedDsp(router.topo, *module, dspNum)) continue;
        const int dsp = module->dsp_index;
        if (module->type == kAnalogInputModule || module->type == kAecSourceModule)
            inputCard(*module, dsp);
        else if (module->type == kLinkOutputModule)
            linkOutput(*module, dsp);
        else
            router.RouteSharedTypes(*module, dsp);
    }
}

}  // namespace variants
