// FPGA routing pieces shared by the three-DSP products: the register words
// and the card channel numbering that both routings use (the route table is
// shared with the base routing). The variants differ in where the DSP end of
// a route comes from (DspSide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"
#include "topo/RouteTable.h"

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
// The register bits of the module's tag; a tag outside 0 to 15 is reported
// and gives no bit.
uint16_t RegisterBits(ITopo& topo, const jModule& module);

// Input cards (types 1 and 5) route their first four outputs only.
inline constexpr size_t kInputCardPorts = 4;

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
    // three-DSP products share; every other type adds nothing here (the
    // caller routes input cards and link outputs itself).
    void RouteSharedTypes(const jModule& module, int dsp);
    // Adds the three register entries behind the routes; no module sets a
    // bit of word 0x5A07, which is always 0.
    void AddRegisterEntries();

    ITopo& topo;
    DspSide& side;
    // The modules by id: the routing adds and removes none.
    ModuleIndex index;
    RouteTable routes;
    uint16_t word5a05 = 0;
    uint16_t word5a06 = 0;

private:
    ChannelOffsets offPlayer{};
    ChannelOffsets offRecorder{};
};

// Routes one card of a routed DSP: (module, dsp).
using CardRoute = std::function<void(const jModule&, int)>;

// Routes the modules of mlist in order. Input cards (types 1 and 5) and link
// outputs (type 21) are numbered differently by each three-DSP product, so
// the caller routes those; every other type goes through the shared
// numbering.
void RouteModules(CardRouter& router, const IdList& mlist, int dspNum,
                  const CardRoute& inputCard, const CardRoute& linkOutput);

}  // namespace variants
