// Small helpers of the device variants: document arithmetic that cannot
// overflow, and lookups in the module list.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "cJson/TopoDocument.h"

namespace variants {

// A result formed in 64 bits and stored in a 32-bit document field wraps as
// two's complement arithmetic would; values that fit are unchanged.
inline int WrapToInt(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The low 16 bits of a value, read as signed (how route fields hold channels).
inline int16_t Low16Signed(int64_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value)));
}

// Port counters of a module grow by one per added port; a document may start
// them at the int limit, where they stay.
inline int CountUp(int value) { return value == INT_MAX ? value : value + 1; }

inline bool HasConnection(const jOutPort& port) { return !port.list_next_port.getVec().empty(); }

// First record of the list whose id is the given one; null when none.
inline jModule* FindRecord(JsonReflectList<jModule>& listModule, const std::string& id) {
    for (auto& record : listModule.getVec())
        if (record && record->id == id) return record.get();
    return nullptr;
}

}  // namespace variants
