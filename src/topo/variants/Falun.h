// No FPGA route table; AEC reference signals arrive as extra AEC inputs, the
// largest AEC module can be set apart on the last DSP, and physical ids are
// numbered by card slot.
#pragma once

#include "entry/ITopo.h"

class ITopo_Falun : public ITopo {
public:
    using ITopo::ITopo;  // also the analyser without a log file

    int NextPhyId(int dspIndex, int matchDspIndex, int tagId, PhyRow& inputRow, PhyRow& outputRow, int moduleType,
                  int channelCount, int portId) override;
    int BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) override;
    void MarkStandalone(JsonReflectList<jModule>& listModule) override;
    void AddAecDummies(JsonReflectList<jModule>& listModule) override;
    void PlaceAecChains(JsonReflectList<jModule>& listModule, IdList& aecModule, IdList& mlist,
                        ModuleMap& modules) override;
};
