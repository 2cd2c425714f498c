// The device variants: each class replaces single analysis steps of ITopo
// for one product family and inherits the rest.
#pragma once

#include <array>

#include "entry/ITopo.h"

// Three DSPs behind one FPGA.
class ITopo_Brask : public ITopo {
public:
};

// Three DSPs joined through the FPGA and by direct link ports.
class ITopo_Dunmer : public ITopo_Brask {
public:
};

// With or without DSPs.
class ITopo_Corvel : public ITopo {
public:
};

// Two DSPs, the AEC module moved to the second through fixed dummy modules.
class ITopo_Eskel : public ITopo {
public:
};

// No FPGA routes; AEC reference signals as extra AEC inputs.
class ITopo_Falun : public ITopo {
public:
};

// Single DSP, fixed card strides.
class ITopo_Falun_Gest : public ITopo_Falun {
public:
};

// Three DSPs with link ports on the third.
class ITopoHalvern : public ITopo_Falun {
public:
    ITopoHalvern() { linkPortNum.fill(0); }

protected:
    std::array<int32_t, 4> linkPortNum{};
};
