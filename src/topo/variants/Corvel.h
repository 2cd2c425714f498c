// A product with or without DSPs: with DSPs the base routing; without, the
// physical channel numbers go into the ports' bid at both ends of each
// connection and two register words are stored.
#pragma once

#include "entry/ITopo.h"

class ITopo_Corvel : public ITopo {
public:
    using ITopo::ITopo;  // also the analyser without a log file

    int BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) override;
};
