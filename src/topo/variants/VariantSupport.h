// Small helpers of the device variants: document arithmetic that cannot
// overflow, and lookups in the module list.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "topo/AnalysisTypes.h"

namespace variants {

using ::HasConnection;
using ::Low16Signed;
using ::WrapToInt;

// Port counters of a module grow by one per added port; a document may start
// them at the int limit, where they stay.
inline int CountUp(int value) { return value == INT_MAX ? value : value + 1; }

// The first record of each id in a module list. Built once for a pass that
// neither adds records nor changes their ids.
class RecordIndex {
public:
    explicit RecordIndex(JsonReflectList<jModule>& listModule) {
        for (auto& record : listModule.getVec())
            if (record) records.emplace(record->id, record.get());  // a later repeat leaves the first
    }
    // First record of the list whose id is the given one; null when none.
    jModule* Find(const std::string& id) const {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string, jModule*> records;
};

}  // namespace variants
