// Single DSP, a fixed stride of eight per card slot.
#pragma once

#include "topo/variants/Falun.h"

class ITopo_Falun_Gest : public ITopo_Falun {
public:
    using ITopo_Falun::ITopo_Falun;  // also the analyser without a log file

    int NextPhyId(int dspIndex, int matchDspIndex, int tagId, PhyRow& inputRow, PhyRow& outputRow, int moduleType,
                  int channelCount, int portId) override;
};
