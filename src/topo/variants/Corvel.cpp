/*
 * Without DSPs, numbers the physical channels of the card, network, player and recorder ports and
 * writes each number to both ends of the connections. ChannelWriter first collects the feeders of
 * every input; Handle then picks a module's channels by its type, and SetOutput and SetInput store
 * them and pass them on. The ports are changed in place in module list order, so where two modules
 * write the same port the later one stands. Finish comes last, as it stores the register words
 * that Handle has gathered.
 */
#include "topo/variants/Corvel.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "topo/ModuleTypes.h"
#include "topo/variants/FpgaRouting.h"
#include "topo/variants/VariantSupport.h"

namespace {

using namespace variants;

// Channel numbers of this FPGA are 16-bit: the port keeps the number it was
// given, and the far end of each connection receives its 16-bit form.
int ChannelNumber(int bid) { return static_cast<uint16_t>(static_cast<uint32_t>(bid)); }

class ChannelWriter {
public:
    ChannelWriter(ITopo& owner, ModuleMap& moduleMap);

    jModule* Find(const std::string& id) { return index.Find(id); }
    void Handle(jModule& module);
    void Finish(JsonReflectList<jRoutes>& listRoute);

private:
    void SetOutput(const jModule& module, jOutPort& port, int64_t channel);
    void SetInput(const jModule& module, jInPort& port, int64_t channel);
    void PassDownstream(const jModule& module, const jOutPort& port);
    void PassUpstream(const jModule& module, const jInPort& port);

    ITopo& topo;
    // The index leads from a connection to its target, for passing a channel downstream; feeders
    // leads from an input back to its outputs, for passing one upstream.
    ModuleIndex index;
    // (target module id, input id) to the outputs connected to that input,
    // each output once, in module and port order.
    std::map<std::pair<std::string, int>, std::vector<jOutPort*>> feeders;
    uint16_t word5a05 = 0;
    uint16_t word5a06 = 0;
};

// The pass writes channel numbers only; no connection list changes, so the
// feeders of every input are collected once.
ChannelWriter::ChannelWriter(ITopo& owner, ModuleMap& modules) : topo(owner), index(modules) {
    for (auto& [id, feeder] : modules) {
        if (!feeder) continue;
        for (auto& output : feeder->list_port_tx.getVec()) {
            for (const auto& connection : output->list_next_port.getVec()) {
                auto& outputs = feeders[{connection->m_id, connection->id}];
                // Comparing with the last entry is enough: the connections of one output are
                // visited back to back, so if it is already listed for this input it stands at the
                // end.
                if (outputs.empty() || outputs.back() != output.get()) outputs.push_back(output.get());
            }
        }
    }
}

// The tag is widened to 64 bits so that the products below are formed without int overflow; the
// result is narrowed only when it is stored in bid.
void ChannelWriter::Handle(jModule& module) {
    const int64_t t = module.tag_id;
    auto& outputs = module.list_port_tx.getVec();
    auto& inputs = module.list_port_rx.getVec();
    switch (module.type) {
        case kAnalogInputModule:
        case kAecSourceModule:
            // The limit counts places in the port list, unconnected ports included. Port 1 of tag
            // 2 gets channel 1 + 4 * 2 + 32 = 41.
            for (size_t position = 0; position < outputs.size() && position < kInputCardPorts; ++position) {
                if (!HasConnection(*outputs[position])) continue;
                word5a06 |= RegisterBits(topo, module);
                SetOutput(module, *outputs[position], outputs[position]->id + 4 * t + 32);
            }
            break;
        case kNetworkInputModule:
            // Each module takes a block of tx_num channels from 288 on: with tag 1 and tx_num 8,
            // port 3 gets 8 + 3 + 288 = 299.
            for (auto& port : outputs)
                if (HasConnection(*port)) SetOutput(module, *port, t * module.tx_num + port->id + 288);
            break;
        case kPlayerModule:
            for (auto& port : outputs)
                if (HasConnection(*port)) SetOutput(module, *port, int64_t{port->id} + 64);
            break;
        case kAnalogOutputModule:
            for (auto& port : inputs) {
                // Input cards set bits in this word and output cards clear them, so for a shared
                // bit the module handled last decides: 0x3 set and then 0x1 cleared leaves 0x2,
                // the other order leaves 0x3.
                word5a06 &= static_cast<uint16_t>(~RegisterBits(topo, module));
                SetInput(module, *port, port->id + 4 * t + 32);
            }
            break;
        case kNetworkOutputModule:
            for (auto& port : inputs) SetInput(module, *port, t * module.rx_num + port->id + 288);
            break;
        case kRecorderModule:
            for (auto& port : inputs) SetInput(module, *port, int64_t{port->id} + 64);
            break;
        case kAecReferenceModule:
            for (auto& port : inputs) {
                // The bid tested here may have been written earlier in this pass by PassDownstream
                // from a module that feeds the input, so the result depends on the module order.
                if (port->bid == 0) continue;
                word5a05 &= static_cast<uint16_t>(~RegisterBits(topo, module));
                SetInput(module, *port, port->id + 4 * t);
            }
            break;
        default:
            break;
    }
}

void ChannelWriter::SetOutput(const jModule& module, jOutPort& port, int64_t channel) {
    // Stored before it is passed on, because PassDownstream reads the number from the port. A
    // channel of 65577 stays whole here and arrives as 65577 - 65536 = 41 at the far end.
    port.bid = WrapToInt(channel);
    PassDownstream(module, port);
}

void ChannelWriter::SetInput(const jModule& module, jInPort& port, int64_t channel) {
    port.bid = WrapToInt(channel);
    PassUpstream(module, port);
}

// A connection names its target input by position; ids outside the target's
// inputs reach no port.
void ChannelWriter::PassDownstream(const jModule& module, const jOutPort& port) {
    const auto& connections = port.list_next_port.getVec();
    for (const auto& connection : connections) {
        jModule* target = index.Find(connection->m_id);
        auto* targetInputs = target ? &target->list_port_rx.getVec() : nullptr;
        if (!targetInputs || connection->id < 0 || static_cast<size_t>(connection->id) >= targetInputs->size()) {
            topo.WarnSkipped(kRoutingStep, module.id,
                             "connection to " + connection->m_id + " input " + std::to_string(connection->id) +
                                 " does not exist");
            // Only this connection is dropped; the remaining ones of the port still receive the
            // channel.
            continue;
        }
        (*targetInputs)[static_cast<size_t>(connection->id)]->bid = ChannelNumber(port.bid);
    }
}

// Every output in the topology that feeds the input takes its channel. Port
// ids are compared whole, so an input of id 256 or more is not mistaken for a
// low one.
void ChannelWriter::PassUpstream(const jModule& module, const jInPort& port) {
    const auto found = feeders.find({module.id, port.id});
    // An input that nothing feeds is no error, so it is left without a warning.
    if (found == feeders.end()) return;
    for (jOutPort* output : found->second) output->bid = ChannelNumber(port.bid);
}

void ChannelWriter::Finish(JsonReflectList<jRoutes>& listRoute) {
    topo.Report(msg::kFpgaReg5a05, static_cast<unsigned>(word5a05));
    topo.Report(msg::kFpgaReg5a06, static_cast<unsigned>(word5a06));
    // Each register becomes a route entry with the address as destination and the word as source,
    // even when the word is 0. The entries are appended, so a second call would store them twice.
    for (const auto& [address, word] : {std::pair<int, uint16_t>{kRegister5a05, word5a05}, {kRegister5a06, word5a06}}) {
        auto route = std::make_shared<jRoutes>();
        route->dest = address;
        route->source = word;
        listRoute.getVec().push_back(route);
    }
}

}  // namespace

int ITopo_Corvel::BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) {
    if (dspNum > 0) return ITopo::BuildFpgaRoutes(modules, mlist, listRoute);
    ChannelWriter writer(*this, modules);
    for (const std::string& id : mlist) {
        jModule* module = writer.Find(id);
        // Ids without a module are passed over. A module on a higher DSP index gets no channels of
        // its own, but its ports can still receive one from a connected module.
        if (module && module->dsp_index <= 1) writer.Handle(*module);
    }
    writer.Finish(listRoute);
    return 0;
}
