// FPGA routes of the two-DSP base product and its two register words.
//
// Every connected port of an input-class or output-class module becomes a
// route between its physical channel and the next free channel of its DSP
// (DSP 1 from channel 96, DSP 2 from 192); every link between the DSPs
// becomes a route from one DSP's output channel to the other's input
// channel. Route values are formed as wide integers and cut to the 16 bits
// of an FPGA channel number.
#include <cstdint>
#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RouteTable.h"

namespace {

constexpr const char* kStep = "BuildFpgaRoutes";
constexpr int kRegisterTags = 8;  // tags 0-7 own the 16 bits of a register word
// Finish stores each register word in the route table under this number, in the place where a
// route has its destination channel.
constexpr int kRegisterA = 0x5A05;
constexpr int kRegisterB = 0x5A06;

// Going through an unsigned type makes the cut well defined for negative values too: -1 becomes
// 65535 and 65536 becomes 0.
uint16_t Cut16(int64_t value) { return static_cast<uint16_t>(static_cast<uint64_t>(value)); }

// Bits 2t and 2t+1 of a register word belong to tag t.
uint16_t TagBits(int tag, bool low, bool high) {
    // Zero tells SetBits and ClearBits that the tag owns no bits. The check also keeps the shifts
    // below within 16 bits, since tag 7 reaches bit 15.
    if (tag < 0 || tag >= kRegisterTags) return 0;
    uint16_t bits = 0;
    if (low) bits |= static_cast<uint16_t>(1u << (2 * tag));
    if (high) bits |= static_cast<uint16_t>(1u << (2 * tag + 1));
    return bits;
}

class FpgaRouter {
public:
    // The step adds and removes no module: one index serves it throughout.
    FpgaRouter(ITopo& topo, ModuleMap& modules, ModuleIndex& index) : topo(topo), index(index) {
        topo.SumChannelOffsets(modules, kPlayerModule, offPlayer);
        topo.SumChannelOffsets(modules, kRecorderModule, offRecorder);
    }


    void Route(jModule& module) {
        const int dsp = module.dsp_index;
        if (!IsDspNumber(dsp)) {
            topo.WarnSkipped(kStep, module.id, "DSP number " + std::to_string(dsp));
            return;
        }
        // The counters and channel bases have two entries, so a higher DSP number must not get
        // past this point.
        if (dsp > 1) return;  // the FPGA of the base product serves two DSPs
        currentDsp = dsp;
        switch (module.type) {
            case kAnalogInputModule:
            case kAecSourceModule:
                // PhysicalChannel spaces tags four channels apart, hence the limit of four
                // outputs. Tag 1 with port id 2 gives 2 + 4 + 32 = 38. The register bits are set
                // from inside the callback, so a module without a connected output leaves the word
                // untouched.
                RouteInputs(module, 4, [&](const jOutPort& port) {
                    SetBits(module, registerB, TagBits(module.tag_id, true, true));
                    return PhysicalChannel(module, port.id, 32);
                });
                break;
            case kNetworkInputModule:
                // Here the module's own channel count is the spacing between tags: tag 2 with
                // tx_num 8 and port id 3 gives 16 + 3 + 288 = 307. The product is formed in 64
                // bits because both factors come from the document.
                RouteInputs(module, -1, [&](const jOutPort& port) {
                    return Cut16(static_cast<int64_t>(module.tag_id) * module.tx_num + port.id + 288);
                });
                break;
            case kPlayerModule:
                RouteBuffered(module, [&](const jOutPort& port) {
                    return Cut16(int64_t{ChannelOffsetOf(topo, offPlayer, module)} + port.id + 64);
                });
                break;
            case kLineInputModule:
                // Line inputs use the first two channels of a tag's four and its low bit; line
                // outputs use base 34, the last two, and the high bit. For tag 1 they start at 36
                // and 38.
                RouteInputs(module, 2, [&](const jOutPort& port) {
                    SetBits(module, registerB, TagBits(module.tag_id, true, false));
                    return PhysicalChannel(module, port.id, 32);
                });
                break;
            case kAnalogOutputModule:
                RouteOutputs(module, [&](const jInPort& port) {
                    ClearBits(module, registerB, TagBits(module.tag_id, true, true));
                    return PhysicalChannel(module, port.id, 32);
                });
                break;
            case kNetworkOutputModule:
                RouteOutputs(module, [&](const jInPort& port) {
                    return Cut16(static_cast<int64_t>(module.tag_id) * module.rx_num + port.id + 288);
                });
                break;
            case kRecorderModule:
                RouteOutputs(module, [&](const jInPort& port) {
                    return Cut16(int64_t{ChannelOffsetOf(topo, offRecorder, module)} + port.id + 64);
                });
                break;
            case kLineOutputModule:
                RouteOutputs(module, [&](const jInPort& port) {
                    ClearBits(module, registerB, TagBits(module.tag_id, false, true));
                    return PhysicalChannel(module, port.id, 34);
                });
                break;
            case kAecReferenceModule:
                RouteOutputs(module, [&](const jInPort& port) {
                    ClearBits(module, registerA, TagBits(module.tag_id, true, true));
                    return PhysicalChannel(module, port.id, 0);
                });
                break;
            case kLinkOutputModule:
                RouteLinks(module);
                break;
            // Link input modules need no case: RouteLinks covers both ends of a link from the
            // output side, and a route here would take a second channel for it.
            default:
                break;
        }
    }

    void Finish(JsonReflectList<jRoutes>& listRoute) {
        topo.Report(msg::kDsp1Counts, counts[0].inputs, counts[0].outputs);
        topo.Report(msg::kDsp2Counts, counts[1].inputs, counts[1].outputs);
        routes.AddRegisterWord(kRegisterA, registerA);
        routes.AddRegisterWord(kRegisterB, registerB);
        routes.Emit(topo, listRoute);
    }

private:
    struct DspCounts {
        uint16_t inputs = 0;
        uint16_t outputs = 0;
    };
    // Indexed by dsp_index, so entry 0 belongs to the DSP that the reports call DSP 1.
    static constexpr int kChannelBase[2] = {96, 192};

    // Inputs and outputs count separately from the same base, so the first input and the first
    // output of dsp_index 1 are both channel 192.
    uint16_t NextInput(int dsp) { return Cut16(kChannelBase[dsp] + counts[dsp].inputs++); }
    uint16_t NextOutput(int dsp) { return Cut16(kChannelBase[dsp] + counts[dsp].outputs++); }

    static uint16_t PhysicalChannel(const jModule& module, int port, int base) {
        return Cut16(int64_t{port} + 4 * int64_t{module.tag_id} + base);
    }

    // Tags outside 0-7 have no bit in a register word.
    void SetBits(const jModule& module, uint16_t& reg, uint16_t bits) {
        // The warning does not stop the route: the callback still returns a channel for the port.
        if (!bits) WarnNoRegisterBit(module);
        reg = static_cast<uint16_t>(reg | bits);
    }
    void ClearBits(const jModule& module, uint16_t& reg, uint16_t bits) {
        if (!bits) WarnNoRegisterBit(module);
        reg = static_cast<uint16_t>(reg & ~bits);
    }
    void WarnNoRegisterBit(const jModule& module) {
        topo.WarnSkipped(kStep, module.id, "tag " + std::to_string(module.tag_id) + " has no register bit");
    }

    // Connected outputs of a source module, the first `limit` positions only
    // when limit is not negative; physical channel in, DSP channel out.
    template <typename Channel>
    void RouteInputs(jModule& module, int limit, Channel channel) {
        const auto& ports = module.list_port_tx.getVec();
        for (size_t position = 0; position < ports.size(); ++position) {
            // The limit counts positions, not connected ports, so unconnected outputs before it
            // use it up.
            if (limit >= 0 && position >= static_cast<size_t>(limit)) break;
            if (HasConnection(*ports[position])) AddInputRoute(channel(*ports[position]));
        }
    }
    template <typename Channel>
    void RouteBuffered(jModule& module, Channel channel) {
        for (const auto& port : module.list_port_tx.getVec())
            if (port->bid != 0) AddInputRoute(channel(*port));
    }
    template <typename Channel>
    void RouteOutputs(jModule& module, Channel channel) {
        for (const auto& port : module.list_port_rx.getVec()) {
            // Goes by the buffer number that AssignBuffers hands to fed inputs, so that step has
            // to come first.
            if (port->bid == 0) continue;
            const uint16_t physical = channel(*port);
            // The destination comes first: here the DSP output feeds the physical channel, while
            // in AddInputRoute the physical channel feeds the DSP input.
            routes.Add(physical, NextOutput(currentDsp));
        }
    }
    void AddInputRoute(uint16_t physical) { routes.Add(NextInput(currentDsp), physical); }

    // A dummy_output's link into the other DSP: that DSP's input channel is
    // fed from this DSP's output channel.
    void RouteLinks(jModule& module) {
        const int from = currentDsp;
        const int to = 1 - from;
        for (const auto& port : module.list_port_tx.getVec()) {
            const auto& connections = port->list_next_port.getVec();
            if (connections.empty()) continue;
            const jModule* target = index.Find(connections.front()->m_id);
            if (!target || target->dsp_index != to) continue;
            const uint16_t source = NextOutput(from);
            const uint16_t dest = NextInput(to);
            routes.Add(dest, source);
        }
    }

    ITopo& topo;
    ModuleIndex& index;
    ChannelOffsets offPlayer{};
    ChannelOffsets offRecorder{};
    DspCounts counts[2];
    int currentDsp = 0;
    uint16_t registerA = 0;
    uint16_t registerB = 0;
    RouteTable routes;
};

}  // namespace

// Gives each tag the sum of tx_num over the lower tags, and returns the total. Modules with tx_num
// 2 and 4 at tags 0 and 1 yield offsets 0 and 2 and the total 6.
uint16_t ITopo::SumChannelOffsets(ModuleMap& modules, int moduleType, ChannelOffsets& offsets) {
    offsets.fill(0);
    uint16_t sum = 0;
    for (int tag = 0; tag < kOffsetTags; ++tag) {
        const jModule* found = nullptr;
        // If several modules share the type and tag, the first in id order counts.
        for (const auto& entry : modules) {
            if (entry.second->type == moduleType && entry.second->tag_id == tag) {
                found = entry.second.get();
                break;
            }
        }
        // The first tag without a module ends the run; later tags keep offset 0 from the fill.
        if (!found) break;
        offsets[static_cast<size_t>(tag)] = sum;
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(found->tx_num));
    }
    return sum;
}

int ITopo::BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) {
    ModuleIndex own(modules);
    ModuleIndex& lookup = IndexFor(modules, own);
    FpgaRouter router(*this, modules, lookup);
    std::vector<uint32_t> ownNumbers;
    for (const uint32_t number : NumbersOf(mlist, lookup, ownNumbers))
        if (jModule* module = lookup.Module(number)) router.Route(*module);
    router.Finish(listRoute);
    return 0;
}
