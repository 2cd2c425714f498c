// Small helpers of the device variants: document arithmetic that cannot
// overflow.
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

}  // namespace variants
