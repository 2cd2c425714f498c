// Working containers shared by the analysis steps.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "cJson/TopoDocument.h"

// Module id to module record, in ascending byte-wise id order.
using ModuleMap = std::map<std::string, std::shared_ptr<jModule>>;
// Module ids in processing order (mlist, work lists, start lists).
using IdList = std::list<std::string>;

// Per-DSP tables have this many entries: the real DSPs and the AEC chain DSPs.
inline constexpr int kDspTableSize = 12;
// Number of interface types, and their names by int_type.
inline constexpr int kIntTypes = 3;
inline constexpr const char* kIntTypeNames[kIntTypes] = {"TDM", "LP0", "LP1"};
// CPU budget of one DSP.
inline constexpr float kDspCpuBudget = 82.0f;
// The budget as the checks and the tools print it: a whole number.
constexpr int PrintedCpuBudget() {
    static_assert(kDspCpuBudget == static_cast<float>(static_cast<int>(kDspCpuBudget)),
                  "the budget is printed as a whole number");
    return static_cast<int>(kDspCpuBudget);
}
// One row of the physical port counters: one counter per DSP number.
using PhyRow = std::array<uint16_t, kDspTableSize>;
// Channel offsets of players / recorders by tag.
inline constexpr int kOffsetTags = 32;
using ChannelOffsets = std::array<uint16_t, kOffsetTags>;
// (first, second) interface types of a link between two DSPs.
using LinkTypes = std::pair<int, int>;

inline bool IsDspNumber(int dsp) { return dsp >= 0 && dsp < kDspTableSize; }

// A result formed in 64 bits and stored in a 32-bit document field wraps as
// two's complement arithmetic would; values that fit are unchanged.
inline int WrapToInt(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The low 16 bits of a value, read as signed (how route fields hold channels).
inline int16_t Low16Signed(int64_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value)));
}

inline bool HasConnection(const jOutPort& port) { return !port.list_next_port.getVec().empty(); }
