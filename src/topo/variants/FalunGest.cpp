#include "topo/variants/FalunGest.h"

#include "topo/variants/VariantSupport.h"

// Link modules (6, 21) have no physical socket on this single-DSP product.
int ITopo_Falun_Gest::NextPhyId(int, int, int tagId, PhyRow&, PhyRow&, int moduleType, int, int portId) {
    const int64_t slot = int64_t{tagId} * 8;
    const int64_t p = portId;
    switch (moduleType) {
        case 1:
        case 16:
            return variants::WrapToInt(slot + p + 1);
        case 2:
        case 17:
            return variants::WrapToInt(slot + p + 11);
        case 4:
        case 19:
            return variants::WrapToInt(p + 9);
        case 18:
            return variants::WrapToInt(p + 43);
        default:
            return 0;
    }
}
