// FPGA routing pieces that the base routing and the three-DSP routings
// share: the route table and the player / recorder channel offset lookup.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "entry/ITopo.h"

// Routes in the order found: (FPGA output channel, FPGA input channel), each
// cut to 16 bits.
class RouteTable {
public:
    void Add(int64_t output, int64_t input);
    // A register write: the word is 16 bits by design, held sign-extended as
    // every route value is, and warned of by nothing.
    void AddRegisterWord(int address, uint16_t word);
    // Appends every pair to list_route (dest = output, source = input, both
    // widened from signed 16 bits) and logs each one, after a warning for a
    // route whose channel the 16 bits do not hold (a channel past 32 767
    // reads as negative).
    void Emit(ITopo& topo, JsonReflectList<jRoutes>& listRoute) const;

private:
    struct Route {
        int64_t output;
        int64_t input;
        bool registerWord;
    };
    std::vector<Route> routes;
};

// Player / recorder channel offset of the module's tag. Tags past the first
// gap of the table read the 0 that the table holds there; tags outside the
// table read 0 and are reported.
uint16_t ChannelOffsetOf(ITopo& topo, const ChannelOffsets& offsets, const jModule& module);
