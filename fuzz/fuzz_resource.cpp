// The bytes are the DSP resource file of one call, for the analyser class
// that the input's hash picks, over a topology that uses every module type
// the analysis tells apart.
#include <cstddef>
#include <cstdint>

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string topology = fuzztarget::SeedFile("topology/base.json");
    fuzzcall::Inputs inputs;
    inputs.topology = topology;
    inputs.resource = std::string(reinterpret_cast<const char*>(data), size);
    fuzztarget::Call(fuzztarget::ClassFor(data, size), inputs);
    return 0;
}
