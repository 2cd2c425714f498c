// Small helpers of the device variants: document arithmetic that cannot
// overflow, and lookups in the module list.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "topo/AnalysisTypes.h"

namespace variants {

using ::HasConnection;
using ::Low16Signed;
using ::WrapToInt;

// Port counters of a module grow by one per added port; a document may start
// them at the int limit, where they stay.
inline int CountUp(int value) { return value == INT_MAX ? value : value + 1; }

// First record of the list whose id is the given one; null when none.
inline jModule* FindRecord(JsonReflectList<jModule>& listModule, const std::string& id) {
    for (auto& record : listModule.getVec())
        if (record && record->id == id) return record.get();
    return nullptr;
}

}  // namespace variants
