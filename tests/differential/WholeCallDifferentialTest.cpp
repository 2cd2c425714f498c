// The library's analysers against the reference analysers, whole call by
// whole call: every message, dsplog.txt, the output document and
// flowchart.db must be the same. Each test stops at the first difference and
// names the input, the product and the seed.
//
// The generated topologies and the seeded edits run MERVANE_DIFF_COUNT
// times each (a small number by default); the full check is
//     MERVANE_DIFF_COUNT=2000 build/rel/tests/mervane_tests --gtest_filter='*Differential.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/FuzzCall.h"
#include "testkit/TopologyEdits.h"
#include "differential/DifferentialCall.h"
#include "testkit/TopologyGenerator.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using fuzzcall::Inputs;
using fuzzcall::Product;

fs::path SeedDir() { return testsupport::SourceDir() / "fuzz" / "seeds"; }
fs::path RegressionDir() { return testsupport::SourceDir() / "tests" / "data" / "regressions"; }

std::string SeedText(const std::string& relative) { return testsupport::ReadFile(SeedDir() / relative); }

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(dir, missing))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Where(const std::string& input, const Product& product) {
    std::ostringstream out;
    out << input << ", product " << product.type << "/" << product.subtype;
    return out.str();
}

class WholeCallDifferential : public ::testing::Test {
protected:
    // Every product row on one input; stops the test at the first difference.
    void CompareOnEveryProduct(const std::string& input, const Inputs& inputs) {
        for (const Product& product : testkit::AllProducts()) {
            const std::string difference = differential::CompareCalls(folder, product, inputs);
            ASSERT_EQ(difference, "") << Where(input, product);
        }
    }

    fuzzcall::PrivateFolder folder;
};

TEST_F(WholeCallDifferential, BundledExamples) {
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(testsupport::SourceDir() / "examples"))
        if (entry.is_directory()) examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        Inputs inputs;
        inputs.topology = testsupport::ReadFile(example / "topology.json");
        inputs.resource = testsupport::ReadFile(example / "dsp_resource.json");
        CompareOnEveryProduct(example.filename().string(), inputs);
        if (HasFatalFailure()) return;
    }
}

TEST_F(WholeCallDifferential, FuzzSeedsAndRegressions) {
    const std::string catalogue = SeedText("resource/catalogue.json");
    std::vector<std::pair<std::string, Inputs>> cases;
    for (const fs::path& seed : FilesIn(SeedDir() / "topology"))
        cases.push_back({seed.string(), Inputs{testsupport::ReadFile(seed), catalogue, std::nullopt}});
    for (const fs::path& saved : FilesIn(RegressionDir() / "fuzz_topology"))
        cases.push_back({saved.string(), Inputs{testsupport::ReadFile(saved), catalogue, std::nullopt}});
    const std::string base = SeedText("topology/base.json");
    for (const fs::path& dir : {SeedDir() / "resource", RegressionDir() / "fuzz_resource"})
        for (const fs::path& saved : FilesIn(dir))
            cases.push_back({saved.string(), Inputs{base, testsupport::ReadFile(saved), std::nullopt}});
    // Edit scripts over the seed topologies, read as the structured target
    // reads them (seed byte, product byte, edits); every product runs here.
    for (const fs::path& dir : {SeedDir() / "edits", RegressionDir() / "fuzz_structured"}) {
        for (const fs::path& saved : FilesIn(dir)) {
            const std::string bytes = testsupport::ReadFile(saved);
            topoedits::ByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            const std::string seed = SeedText(topoedits::kSeedFiles[reader.Next() % topoedits::kSeedCount]);
            reader.Next();
            cases.push_back({saved.string(), Inputs{topoedits::EditedTopology(seed, reader), catalogue, std::nullopt}});
        }
    }
    ASSERT_GT(cases.size(), 10u);
    for (const auto& [input, inputs] : cases) {
        CompareOnEveryProduct(input, inputs);
        if (HasFatalFailure()) return;
    }
}

int GeneratedCount() {
    const char* count = std::getenv("MERVANE_DIFF_COUNT");
    return count ? std::max(1, std::atoi(count)) : 38;
}

// The shape of generated topology i: sizes mostly small with now and then
// one of a few thousand modules, loops from none to many, AEC chains with
// and without cycles below their sources; every fifth the random shape, with
// from one to ten AEC sources over most of the graph.
topogen::Options GeneratedShape(int i, const Product& product) {
    static const int kSizes[] = {12, 40, 90, 160, 300, 60, 500, 25, 800, 200};
    topogen::Options options;
    options.seed = static_cast<uint64_t>(i) + 1;
    options.productType = product.type;
    options.subtype = product.subtype;
    options.shape = i % 5 == 2 ? topogen::Shape::Random : topogen::Shape::Drawn;
    options.aecSources = 1 + (i * 7) % 10;
    options.modules = (i % 97 == 96) ? 3000 : (i % 23 == 22) ? 1500 : kSizes[(i / 19) % 10];
    options.loops = (i % 3 == 0) ? -1 : (i % 3 == 1) ? 0 : 1 + i % 7;
    options.aecChains = (i % 4 == 3) ? 0 : -1;
    options.aecCycles = (i / 2) % 2 == 1;
    options.crossDspLoad = i % 5 != 4;
    return options;
}

std::string Describe(const topogen::Options& options) {
    std::ostringstream out;
    out << (options.shape == topogen::Shape::Random ? "random" : "drawn") << " generated topology, seed "
        << options.seed << ", " << options.modules << " modules, loops "
        << options.loops << ", AEC chains " << options.aecChains << (options.aecCycles ? " with cycles" : "")
        << (options.crossDspLoad ? "" : ", light load");
    if (options.shape == topogen::Shape::Random) out << ", AEC sources " << options.aecSources;
    return out.str();
}

TEST_F(WholeCallDifferential, GeneratedTopologies) {
    const auto& products = testkit::AllProducts();
    const int count = GeneratedCount();
    for (int i = 0; i < count; ++i) {
        const Product& product = products[static_cast<size_t>(i) % products.size()];
        const topogen::Options options = GeneratedShape(i, product);
        const topogen::Generated generated = topogen::Generate(options);
        const Inputs inputs{generated.topology, generated.resource, std::nullopt};
        const std::string difference = differential::CompareCalls(folder, product, inputs);
        ASSERT_EQ(difference, "") << Where(Describe(options), product);
    }
}

// Random edits of a seed topology.
Inputs EditedSeed(uint32_t seed, const std::string& catalogue) {
    std::mt19937 random(seed);
    const std::string base = SeedText(topoedits::kSeedFiles[random() % topoedits::kSeedCount]);
    std::string edits(5 * (1 + random() % 120), '\0');
    for (char& byte : edits) byte = static_cast<char>(random());
    topoedits::ByteReader reader(reinterpret_cast<const uint8_t*>(edits.data()), edits.size());
    return Inputs{topoedits::EditedTopology(base, reader), catalogue, std::nullopt};
}

TEST_F(WholeCallDifferential, SeededEdits) {
    const std::string catalogue = SeedText("resource/catalogue.json");
    const auto& products = testkit::AllProducts();
    const int count = GeneratedCount();
    for (int i = 0; i < count; ++i) {
        const uint32_t seed = static_cast<uint32_t>(i);
        const Product& product = products[static_cast<size_t>(i) % products.size()];
        const std::string difference = differential::CompareCalls(folder, product, EditedSeed(seed, catalogue));
        ASSERT_EQ(difference, "") << Where("edited seed topology, seed " + std::to_string(seed), product);
    }
}

}  // namespace
