// FPGA routing pieces shared by the three-DSP products: the route table, the
// register words and the card channel numbering that both routings use. The
// variants differ in where the DSP end of a route comes from (DspSide).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "entry/ITopo.h"

namespace variants {

inline constexpr int kRoutedDsps = 3;
// First FPGA channel of each DSP.
inline constexpr int kDspChannelBase[kRoutedDsps] = {228, 420, 612};

inline constexpr int kRegister5a05 = 0x5A05;
inline constexpr int kRegister5a06 = 0x5A06;
inline constexpr int kRegister5a07 = 0x5A07;

inline constexpr const char* kRoutingStep = "BuildFpgaRoutes";

// Bits 2t and 2t+1 of a 16-bit register word. Only tags 0 to 7 address bits
// of the word; any other tag leaves it unchanged.
uint16_t TagBits(int64_t tag);
// Tags 8 to 15 are the cards without a register bit; other tags name no card.
inline constexpr int kRegisterTags = 16;

// Routes in the order found: (FPGA output channel, FPGA input channel), each
// cut to 16 bits.
class RouteTable {
public:
    void Add(int64_t output, int64_t input);
    // Appends every pair to list_route (dest = output, source = input, both
    // widened from signed 16 bits) and logs each one.
    void Emit(ITopo& topo, JsonReflectList<jRoutes>& listRoute) const;
    const std::vector<std::pair<int16_t, int16_t>>& Pairs() const { return pairs; }

private:
    std::vector<std::pair<int16_t, int16_t>> pairs;
};

// Where the DSP end of a route comes from.
class DspSide {
public:
    virtual ~DspSide() = default;
    // Channel of a DSP input: the FPGA output that feeds the DSP.
    virtual int64_t InputChannel(int dsp, const jOutPort& port) = 0;
    // Channel of a DSP output: the FPGA input that the DSP drives.
    virtual int64_t OutputChannel(int dsp, const jInPort& port) = 0;
};

// The working state of one routing call of a three-DSP product.
class CardRouter {
public:
    CardRouter(ITopo& topo, ModuleMap& modules, DspSide& side);

    // Routes a module of type 2, 3, 4 or 16 to 20, whose card numbering the
    // three-DSP products share. False for every other type, which the
    // caller handles.
    bool RouteSharedTypes(const jModule& module, int dsp);
    // Adds the three register entries behind the routes.
    void AddRegisterEntries();
    // The register bits of the module's tag; a tag outside 0 to 15 is
    // reported and gives no bit.
    uint16_t RegisterBits(const jModule& module);

    ITopo& topo;
    DspSide& side;
    RouteTable routes;
    uint16_t word5a05 = 0;
    uint16_t word5a06 = 0;
    uint16_t word5a07 = 0;

private:
    // Player / recorder offset of the module's tag.
    int64_t OffsetOf(const ChannelOffsets& offsets, const jModule& module);

    ChannelOffsets offPlayer{};
    ChannelOffsets offRecorder{};
};

// Whether the routing looks at a module: modules beyond dspNum - 1 (AEC
// chains, unused DSPs) are passed over, and a dsp_index that the routing has
// no channels for is reported.
bool IsRoutedDsp(ITopo& topo, const jModule& module, int dspNum);

// Routes one card of a routed DSP: (module, dsp).
using CardRoute = std::function<void(const jModule&, int)>;

// Routes the modules of mlist in order. Input cards (types 1 and 5) and link
// outputs (type 21) are numbered differently by each three-DSP product, so
// the caller routes those; every other type goes through the shared
// numbering.
void RouteModules(CardRouter& router, const ModuleMap& modules, const IdList& mlist, int dspNum,
                  const CardRoute& inputCard, const CardRoute& linkOutput);

}  // namespace variants
