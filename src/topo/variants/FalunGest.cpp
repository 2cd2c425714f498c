/*
 * Numbers analog, network, line and recorder ports from the tag and the port alone, without
 * looking at the DSP index or keeping state between calls.
 */
#include "topo/variants/FalunGest.h"

#include "topo/ModuleTypes.h"
#include "topo/variants/VariantSupport.h"

// Link modules have no physical socket on this single-DSP product.
int ITopo_Falun_Gest::NextPhyId(int, int, int tagId, PhyRow&, PhyRow&, int moduleType, int, int portId) {
    // Widened before the multiplication so that a large tag cannot overflow: analog port 3 of tag
    // 2 gives 16 + 3 + 1 = 20.
    const int64_t slot = int64_t{tagId} * 8;
    const int64_t p = portId;
    switch (moduleType) {
        case kAnalogInputModule:
        case kAnalogOutputModule:
            return variants::WrapToInt(slot + p + 1);
        case kNetworkInputModule:
        case kNetworkOutputModule:
            return variants::WrapToInt(slot + p + 11);
        case kLineInputModule:
        case kLineOutputModule:
            return variants::WrapToInt(p + 9);
        case kRecorderModule:
            return variants::WrapToInt(p + 43);
        default:
            return 0;
    }
}
