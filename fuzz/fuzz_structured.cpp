// Edits of a valid seed topology (see TopologyEdits.h), so that the
// analysis steps, not only the parser, meet bad values. One call per input,
// for the product that byte 1 picks.
#include <cstddef>
#include <cstdint>

#include "FuzzTarget.h"
#include "testkit/TopologyEdits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<topoedits::Seed> seeds = [] {
        std::vector<topoedits::Seed> read;
        for (const char* file : topoedits::kSeedFiles) read.emplace_back(fuzztarget::SeedFile(file));
        return read;
    }();
    topoedits::ByteReader reader(data, size);
    const topoedits::Seed& seed = seeds[reader.Next() % seeds.size()];
    const auto& products = testkit::AllProducts();
    const fuzzcall::Product& product = products[reader.Next() % products.size()];

    fuzzcall::Inputs inputs;
    inputs.topology = topoedits::EditedTopology(seed, reader);
    if (inputs.topology->size() > topoedits::kMaxDocumentBytes) return 0;
    inputs.resource = fuzztarget::Catalogue();
    fuzztarget::Call(product, inputs);
    return 0;
}
