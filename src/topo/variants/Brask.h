// Three DSPs behind one FPGA: routes for three DSPs with their own channel
// numbering and three register words.
#pragma once

#include "entry/ITopo.h"

class ITopo_Brask : public ITopo {
public:
    using ITopo::ITopo;  // also the analyser without a log file

    int BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) override;
};
