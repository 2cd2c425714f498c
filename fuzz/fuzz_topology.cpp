// The bytes are the topology document of one call, for the analyser class that
// the input's hash picks.
#include <cstddef>
#include <cstdint>

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzcall::Inputs inputs;
    inputs.topology = std::string(reinterpret_cast<const char*>(data), size);
    inputs.resource = fuzztarget::Catalogue();
    fuzztarget::Call(fuzztarget::ClassFor(data, size), inputs);
    return 0;
}
