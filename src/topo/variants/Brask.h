// Three DSPs behind one FPGA: routes for three DSPs with their own channel
// numbering and three register words.
#pragma once

#include "entry/ITopo.h"

class ITopo_Brask : public ITopo {
public:
    int BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) override;
};
