/*
 * Numbers the ports of modules on three DSPs and tells how two DSPs are linked. NextPhyId picks a
 * rule by DSP and module type: an id either follows from the port, in some cases with the tag, or
 * is counted per partner DSP. NextCounted counts in a row that the caller passes, NextThirdDspLink
 * in linkPortNum, so the order of calls decides those ids. A case without a rule yields 0.
 */
#include "topo/variants/Halvern.h"

#include <string>

#include "topo/ModuleTypes.h"
#include "topo/variants/VariantSupport.h"

namespace {

using variants::WrapToInt;

constexpr const char* kPhyStep = "NextPhyId";

std::string PartnerText(int dsp, int moduleType, int portId, int partnerDsp) {
    return "port " + std::to_string(portId) + " of type " + std::to_string(moduleType) + " on DSP " +
           std::to_string(dsp) + ": partner DSP " + std::to_string(partnerDsp) + " has no link counter";
}

}  // namespace

// A counter at 0 gives 1 first, and its 16 bits wrap from 65535 to 0. A partner outside the table
// leaves the row untouched and yields 0 with a warning; the check must precede the cast, which
// would turn a negative index into a huge one.
int ITopoHalvern::NextCounted(PhyRow& row, int dsp, int partnerDsp, int moduleType, int portId) {
    if (partnerDsp < 0 || partnerDsp >= kDspTableSize) {
        WarnSkipped(kPhyStep, NumberedModule(), PartnerText(dsp, moduleType, portId, partnerDsp));
        return 0;
    }
    uint16_t& counter = row[static_cast<size_t>(partnerDsp)];
    return ++counter;
}

int ITopoHalvern::NextThirdDspLink(int partnerDsp, int moduleType, int portId) {
    if (partnerDsp != 0 && partnerDsp != 1) {
        WarnSkipped(kPhyStep, NumberedModule(), PartnerText(2, moduleType, portId, partnerDsp));
        return 0;
    }
    const bool output = moduleType == kLinkOutputModule;
    int32_t& counter = linkPortNum[static_cast<size_t>((output ? 2 : 0) + partnerDsp)];
    // Added in 64 bits, since one more than INT32_MAX would overflow a 32-bit int.
    counter = WrapToInt(int64_t{counter} + 1);
    // The first output towards DSP 1 uses slot 2 + 1 = 3 and returns 1 + 8 = 9; the first input
    // from DSP 1 returns 1 + 16 = 17.
    const int64_t shift = partnerDsp == 1 ? (output ? 8 : 16) : 0;
    return WrapToInt(counter + shift);
}

int ITopoHalvern::NextPhyId(int dspIndex, int matchDspIndex, int tagId, PhyRow& inputRow, PhyRow& outputRow,
                            int moduleType, int, int portId) {
    // Widened before the multiplication, so that a huge tag cannot overflow. Tag 2 and port 3 of
    // an analog input give 16 + 3 + 1 = 20.
    const int64_t slot = int64_t{tagId} * 8;
    const int64_t p = portId;
    if (dspIndex == 0) {
        switch (moduleType) {
            case kAnalogInputModule:
                return WrapToInt(slot + p + 1);
            case kNetworkInputModule:
                return WrapToInt(slot + p + 35);
            case kLineInputModule:
                return WrapToInt(p + 33);
            case kLinkInputModule:
                return WrapToInt(p + 25);
            case kAuxInputModule:
                return WrapToInt(p + 17);
            case kLinkOutputModule:
                return NextCounted(outputRow, 0, matchDspIndex, moduleType, portId);
            default:
                return 0;
        }
    }
    if (dspIndex == 1) {
        switch (moduleType) {
            case kLinkInputModule:
                return NextCounted(inputRow, 1, matchDspIndex, moduleType, portId);
            case kAnalogOutputModule:
                return WrapToInt(p + 1);
            case kNetworkOutputModule:
                return WrapToInt(slot + p + 35);
            case kLineOutputModule:
                return WrapToInt(p + 33);
            case kLinkOutputModule:
                return WrapToInt(p + 17);
            case kMonitorOutputModule:
                return WrapToInt(p + 9);
            default:
                return 0;
        }
    }
    if (dspIndex == 2 && IsLinkModule(moduleType)) return NextThirdDspLink(matchDspIndex, moduleType, portId);
    return 0;
}

// Only the link from DSP 0 to DSP 1 runs over link ports; every other pair,
// the third DSP's links included, goes through the FPGA.
LinkTypes ITopoHalvern::GetDspLinkTypes(unsigned sourceDsp, unsigned targetDsp) {
    if (sourceDsp == 0 && targetDsp == 1) return {1, 2};
    return {0, 0};
}
