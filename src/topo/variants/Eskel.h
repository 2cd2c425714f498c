// Two DSPs: a shorter pipeline, ordering without loop marks, the AEC module
// moved to the second DSP through four fixed dummy modules, and physical ids
// from fixed tables.
#pragma once

#include "entry/ITopo.h"

class ITopo_Eskel : public ITopo {
public:
    using ITopo::ITopo;  // also the analyser without a log file

    int NextPhyId(int dspIndex, int matchDspIndex, int tagId, PhyRow& inputRow, PhyRow& outputRow, int moduleType,
                  int channelCount, int portId) override;
    int AnalyseTopos(TopoDocument& document) override;
    int ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) override;
    int AddDummyModules(ModuleMap& modules, IdList& mlist) override;
};
