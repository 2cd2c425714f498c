// Three DSPs joined through the FPGA (TDM) and by direct link ports (LP0,
// LP1): routes from the ports' phy_id, AEC reference inputs instead of AEC
// dummy modules, and unreached link modules placed beside their DSP.
#pragma once

#include <string>

#include "topo/variants/Brask.h"

class ITopo_Dunmer : public ITopo_Brask {
public:
    using ITopo_Brask::ITopo_Brask;  // also the analyser without a log file

    int BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) override;
    void AddAecDummies(JsonReflectList<jModule>& listModule) override;
    void PlaceAecChains(JsonReflectList<jModule>& listModule, IdList& aecModule, IdList& mlist,
                        ModuleMap& modules) override;
};

namespace variants {
// The number in an input module's id: the leading digits after the first run
// of characters that are not digits; 0 when the id starts with a digit or
// has none.
int InputModuleNumber(const std::string& id);
}  // namespace variants
