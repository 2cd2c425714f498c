// Three DSPs; the link ports of the third DSP are counted per partner DSP,
// and only the link from the first to the second DSP uses link ports.
#pragma once

#include <array>
#include <cstdint>

#include "topo/variants/Falun.h"

class ITopoHalvern : public ITopo_Falun {
public:
    using ITopo_Falun::ITopo_Falun;  // also the analyser without a log file

    int NextPhyId(int dspIndex, int matchDspIndex, int tagId, PhyRow& inputRow, PhyRow& outputRow, int moduleType,
                  int channelCount, int portId) override;
    LinkTypes GetDspLinkTypes(unsigned sourceDsp, unsigned targetDsp) override;

protected:
    // Link inputs of the third DSP from DSP 0 and 1, then its link outputs
    // towards DSP 0 and 1. Never reset: they number every link port that
    // this analyser sees.
    std::array<int32_t, 4> linkPortNum{};

private:
    int NextCounted(PhyRow& row, int dsp, int partnerDsp, int moduleType, int portId);
    int NextThirdDspLink(int partnerDsp, int moduleType, int portId);
};
