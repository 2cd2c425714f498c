// The bytes are flowchart.db. The call is given no topology file, so the
// analysis and the image writer fail and leave the image alone, and the
// read-back walks it for each DSP of the product with the most DSPs (the
// read-back is the same in every analyser class). Almost no mutated image
// keeps a valid CRC, so each input is also walked with its CRC repaired. The
// empty catalogue keeps the call cheap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    fuzzcall::Inputs inputs;
    inputs.resource = std::string("{}");
    inputs.flowchart = image;
    fuzztarget::Call(testkit::WidestWalkProduct(), inputs);

    // An image whose CRC already holds was walked above.
    std::string repaired = image;
    if (!fuzzcall::RepairCrc(repaired) || repaired == image) return 0;
    inputs.flowchart = repaired;
    fuzztarget::Call(testkit::WidestWalkProduct(), inputs);
    return 0;
}
