// What every fuzz target shares: the seed files, and a call whose broken
// promise stops the run so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/FuzzCall.h"

namespace fuzztarget {

inline std::string SeedFile(const char* relativePath) {
    const auto bytes = fuzzcall::ReadBytes(std::filesystem::path(MERVANE_FUZZ_SEED_DIR) / relativePath);
    if (!bytes) {
        std::fprintf(stderr, "fuzz seed %s/%s is missing\n", MERVANE_FUZZ_SEED_DIR, relativePath);
        std::abort();
    }
    return *bytes;
}

// The catalogue that covers every module type of the seed topologies.
inline const std::string& Catalogue() {
    static const std::string text = SeedFile("resource/catalogue.json");
    return text;
}

// The folder lives as long as the process; it is emptied before each call.
inline const fuzzcall::PrivateFolder& Folder() {
    static const fuzzcall::PrivateFolder folder;
    return folder;
}

inline void Call(const fuzzcall::Product& product, const fuzzcall::Inputs& inputs) {
    const fuzzcall::Outcome outcome = fuzzcall::RunCall(Folder(), product, inputs);
    if (outcome.faults.empty()) return;
    std::fputs(fuzzcall::Describe(product, outcome).c_str(), stderr);
    std::abort();
}

// One analyser class per input, picked by a hash of the whole input: a call
// is slow next to a mutation (the catalogue alone is parsed member by
// member), so the classes take turns over the inputs instead of each input
// paying for all of them. The pick is deterministic, so a saved input
// reproduces; the replay test runs every saved input for every product.
inline const fuzzcall::Product& ClassFor(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    const auto& products = testkit::ClassProducts();
    return products[hash % products.size()];
}

}  // namespace fuzztarget
