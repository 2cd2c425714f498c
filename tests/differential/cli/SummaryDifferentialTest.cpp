// The compile summary that the analysis report gives against the summary
// worked out again from the compile's files (the way the tool did it before
// the report): the text and the JSON forms must be the same, on the bundled
// examples on every product row, on generated topologies of every product
// row and on seeded edits (repeated ids, marked inputs, odd wiring).
// MERVANE_DIFF_COUNT sets how many generated and edited inputs run.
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
#include "entry/Entry.h"
#include "entry/ProductTable.h"
#include "testkit/TopologyGenerator.h"
#include "reference/cli/ReferenceSummary.h"
#include "support/TestSupport.h"
#include "tools/Summary.h"

namespace {

namespace fs = std::filesystem;
using cli::tools::CompileFiles;
using cli::tools::CompileSummary;
using fuzzcall::Product;

// The topology and resource members hold file contents, not paths: Compare writes them out under
// fixed names. The name is used just in the failure message.
struct Case {
    std::string name;
    std::string topology;
    std::string resource;
};

// Both summaries' forms, or why there is none.
std::string Forms(bool made, const CompileSummary& summary, const std::string& problem) {
    // A failed summary becomes text too, so two failures match only when they give the same
    // problem, and a failure never matches a summary.
    if (!made) return "no summary: " + problem;
    return cli::tools::SummaryText(summary) + cli::tools::SummaryJson(summary);
}

class SummaryDifferential : public ::testing::Test {
protected:
    // Compiles the case in a fresh folder and compares the two summaries;
    // false when the call gave nothing to summarise.
    bool Compare(const Case& given, const Product& product) {
        // Declared before the first write, as every path below is relative: a flowchart.db left by
        // another case would otherwise be taken for this one's.
        testsupport::ScopedWorkDir dir;
        testsupport::WriteFile("topology.json", given.topology);
        testsupport::WriteFile("resource.json", given.resource);
        AnalysisReport report;
        const int result = RunMervaneReporting(product.type, product.subtype, nullptr, "topology.json",
                                               "resource.json", "out.json", report);
        // A call can return 0 without having written its output, so the file is looked for as
        // well. Such a case is skipped, not failed.
        if (result != 0 || !fs::exists("out.json")) return false;
        CompileFiles files;
        files.topology = "topology.json";
        files.analysed = "out.json";
        files.resource = "resource.json";
        files.image = "flowchart.db";
        files.imageWritten = fs::exists("flowchart.db");
        // The DSP count comes from the product table, because the traced side is given these files
        // and no report.
        files.dspCount = SelectProduct(product.type, product.subtype).settings.dspNum;

        CompileSummary reported, traced;
        std::string reportedProblem, tracedProblem;
        const bool madeReported = cli::tools::SummariseCompile(files, report, reported, reportedProblem);
        const bool madeTraced = reference::SummariseCompileByTracing(files, traced, tracedProblem);
        // A mismatch does not end the function: the case still counts as compared and true is
        // returned, so callers ask HasFailure() rather than use the result.
        EXPECT_EQ(Forms(madeReported, reported, reportedProblem), Forms(madeTraced, traced, tracedProblem))
            << given.name << ", product " << product.type << "/" << product.subtype;
        ++compared;
        return true;
    }

    // GoogleTest builds a new fixture for each test, so this starts at 0 every time. The tests
    // check it at their end, since a run whose cases were all skipped would otherwise pass.
    int compared = 0;
};

int Count() {
    const char* count = std::getenv("MERVANE_DIFF_COUNT");
    // Unset gives 38. Text that is no number reads as 0 and, like a negative number, is raised to
    // 1, so the loops run at least once.
    return count ? std::max(1, std::atoi(count)) : 38;
}

TEST_F(SummaryDifferential, BundledExamplesOnEveryProduct) {
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(testsupport::SourceDir() / "examples"))
        if (entry.is_directory()) examples.push_back(entry.path());
    // Directory iteration has no set order; sorting makes the first failure the same on every
    // machine.
    std::sort(examples.begin(), examples.end());
    for (const fs::path& example : examples) {
        const Case given{example.filename().string(), testsupport::ReadFile(example / "topology.json"),
                         testsupport::ReadFile(example / "dsp_resource.json")};
        for (const Product& product : testkit::AllProducts()) {
            Compare(given, product);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(SummaryDifferential, GeneratedTopologiesOfEveryProduct) {
    const auto& products = testkit::AllProducts();
    static const int kSizes[] = {12, 40, 90, 160, 300, 60, 25, 200};
    for (int i = 0; i < Count(); ++i) {
        for (const Product& product : products) {
            topogen::Options options;
            options.seed = static_cast<uint64_t>(i) + 1;
            options.productType = product.type;
            options.subtype = product.subtype;
            // The divisor must stay equal to the number of entries in kSizes.
            options.modules = kSizes[i % 8];
            // Rounds take turns between -1, 0 and a count from 1 to 7: round 0 gives -1, round 1
            // gives 0, round 2 gives 3 and round 8 gives 2.
            options.loops = (i % 3 == 0) ? -1 : (i % 3 == 1) ? 0 : 1 + i % 7;
            options.aecChains = (i % 4 == 3) ? 0 : -1;
            // This changes every two rounds, aecChains every fourth: rounds 0 and 1 have it off, 2
            // and 3 on, and only round 3 of each four sets aecChains to 0.
            options.aecCycles = (i / 2) % 2 == 1;
            options.crossDspLoad = i % 5 != 4;
            const topogen::Generated generated = topogen::Generate(options);
            Compare({"generated topology, seed " + std::to_string(options.seed) + ", " +
                         std::to_string(options.modules) + " modules",
                     generated.topology, generated.resource},
                    product);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(SummaryDifferential, SeededEdits) {
    const fs::path seeds = testsupport::SourceDir() / "fuzz" / "seeds";
    const std::string catalogue = testsupport::ReadFile(seeds / "resource" / "catalogue.json");
    const auto& products = testkit::AllProducts();
    for (int i = 0; i < Count(); ++i) {
        // A new generator for each round lets the number in the case name rebuild that input
        // alone. The draws must keep their order: seed file, length, then bytes.
        std::mt19937 random(static_cast<uint32_t>(i));
        const std::string base = testsupport::ReadFile(seeds / topoedits::kSeedFiles[random() % topoedits::kSeedCount]);
        // The length is a multiple of five from 5 to 600: a draw of 125 leaves 5, plus 1 is 6,
        // which gives 30 bytes.
        std::string edits(5 * (1 + random() % 120), '\0');
        for (char& byte : edits) byte = static_cast<char>(random());
        topoedits::ByteReader reader(reinterpret_cast<const uint8_t*>(edits.data()), edits.size());
        const Case given{"edited seed topology, seed " + std::to_string(i), topoedits::EditedTopology(base, reader),
                         catalogue};
        // Each edited input runs on one product, in turn, so a count below the number of products
        // leaves some untried.
        Compare(given, products[static_cast<size_t>(i) % products.size()]);
        if (HasFailure()) return;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
