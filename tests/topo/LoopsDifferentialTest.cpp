// The library's loop detection, ordering walk and AEC chain step against their
// literal forms (full upstream sets, step-by-step walks,
// tests/reference): whole analyses must write the same document and give the
// same messages, for every product row, on the project's generated
// topologies (with and without cycles below the AEC sources) and on seeded
// graphs with the awkward parts (loops, modules connected to themselves,
// cycles that only an AEC source reaches, connections to missing modules and
// to inputs out of range).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "entry/AnalyserClasses.h"
#include "entry/ExportModules.h"
#include "reference/ReferenceLoops.h"
#include "reference/ReferenceOrdering.h"
#include "support/SeededTopology.h"
#include "support/TestSupport.h"
#include "testkit/FuzzCall.h"
#include "testkit/TopologyGenerator.h"
#include "topo/BaseStepsFixture.h"

using testsupport::MessageRecorder;
using testsupport::Recorded;

namespace {

// The work that an analyser's walks were charged over its call.
class ChargedWork {
public:
    virtual ~ChargedWork() = default;
    virtual size_t Charged() = 0;
};

template <class Base>
class WithChargedWork : public Base, public ChargedWork {
public:
    using Base::Base;
    size_t Charged() override { return this->LoopWalkBudget().Spent(); }
};

// The library's walks, and the literal walks: loop detection, ordering and
// the AEC chain step.
template <class Base>
using LibraryWalks = WithChargedWork<Base>;
template <class Base>
using LiteralWalks = WithChargedWork<WithReferenceOrdering<WithReferenceLoops<Base>>>;

struct Analysed {
    std::vector<Recorded> messages;
    std::string document;
    size_t charged = 0;  // the work the walks were charged
};

Analysed Analyse(ITopo& analyser, const ProductSettings& settings, const ExportModules& catalogue,
                 const std::string& topology) {
    MessageRecorder recorder;
    analyser.SetCallback(MessageRecorder::Callback);
    analyser.SetCatalogue(&catalogue);
    ApplySettings(analyser, settings);
    TopoDocument document;
    document.fromString(topology);
    analyser.AnalyseTopos(document);
    return {recorder.messages, document.toString(), dynamic_cast<ChargedWork&>(analyser).Charged()};
}

// Where two results first differ, for the failure message.
std::string FirstDifference(const Analysed& library, const Analysed& reference) {
    std::ostringstream out;
    const auto& a = library.messages;
    const auto& b = reference.messages;
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (mismatch.first != a.end() || mismatch.second != b.end()) {
        out << "message " << (mismatch.first - a.begin()) << ": library "
            << (mismatch.first != a.end() ? mismatch.first->text : "<none>") << " / reference "
            << (mismatch.second != b.end() ? mismatch.second->text : "<none>");
        return out.str();
    }
    const auto& x = library.document;
    const auto& y = reference.document;
    size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
    const size_t from = at < 80 ? 0 : at - 80;
    out << "document at byte " << at << ":\n  library   ..." << x.substr(from, 160) << "\n  reference ..."
        << y.substr(from, 160);
    return out.str();
}

// A catalogue in which every module type of the seeded graphs has a CPU
// cost, so the load spreads over the DSPs and the second pass meets the
// cross-DSP dummies.
void FillCatalogue(basesteps::Catalogue& catalogue) {
    const std::pair<int, float> costs[] = {{1, 0.5f},  {2, 0.5f},  {3, 2},    {4, 1},     {5, 1},   {6, 0},
                                           {7, 1},     {16, 0.5f}, {17, 0.5f}, {18, 2},   {19, 1},  {20, 1},
                                           {21, 0},    {22, 0.2f}, {36, 0.01f}, {46, 0.3f}, {96, 1.5f}, {97, 2},
                                           {99, 1},    {100, 10},  {200, 0.5f}, {300, 3}};
    for (const auto& cost : costs) catalogue.Add(cost.first, cost.second, 0, 1);
}

seededtopo::Options Shape(uint32_t seed) {
    seededtopo::Options options;
    options.seed = seed;
    options.modules = 6 + static_cast<int>((seed * 37) % 240);
    options.loops = static_cast<int>(seed % 6);
    options.selfLoops = static_cast<int>(seed % 3);
    options.aecChains = static_cast<int>(seed % 4);
    options.aecCycles = static_cast<int>(seed % 3);
    options.faults = static_cast<int>(seed % 4 == 3 ? 2 : 0);
    return options;
}

// The catalogue that comes with a generated topology.
ExportModules CatalogueOf(const topogen::Generated& generated) {
    ExportModules catalogue;
    catalogue.fromString(generated.resource);
    return catalogue;
}

// Both forms on one topology; returns the library's result. Both must give
// the same messages and document and charge the work limit alike, so that
// the limit stops the library's walks exactly where it stops the literal
// ones.
Analysed CompareForms(const fuzzcall::Product& product, const ExportModules& catalogue, const std::string& topology,
                      const std::string& label) {
    const ProductChoice choice = SelectProduct(product.type, product.subtype);
    Analysed library;
    Analysed reference;
    {
        auto analyser = CreateAnalyserAs<LibraryWalks>(choice.analyser);
        library = Analyse(*analyser, choice.settings, catalogue, topology);
    }
    {
        auto analyser = CreateAnalyserAs<LiteralWalks>(choice.analyser);
        reference = Analyse(*analyser, choice.settings, catalogue, topology);
    }
    const bool same = library.messages == reference.messages && library.document == reference.document;
    EXPECT_TRUE(same) << label << ": " << FirstDifference(library, reference);
    EXPECT_EQ(library.charged, reference.charged) << label << ": the work charged";
    return library;
}

class LoopsDifferential : public ::testing::TestWithParam<fuzzcall::Product> {
protected:
    testsupport::ScopedWorkDir dir;

    topogen::Generated Generated(uint64_t seed, int modules, bool aecCycles) const {
        topogen::Options options;
        options.seed = seed;
        options.modules = modules;
        options.productType = GetParam().type;
        options.subtype = GetParam().subtype;
        options.aecCycles = aecCycles;
        return topogen::Generate(options);
    }

    Analysed Compare(const ExportModules& catalogue, const std::string& topology, const std::string& label) {
        return CompareForms(GetParam(), catalogue, topology, label);
    }
};

bool Has(const Analysed& result, const std::string& prefix) {
    return std::any_of(result.messages.begin(), result.messages.end(),
                       [&](const Recorded& m) { return m.text.rfind(prefix, 0) == 0; });
}

TEST_P(LoopsDifferential, GeneratedTopologiesGiveTheSameDocumentAndMessages) {
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        const topogen::Generated generated = Generated(seed, 20 + static_cast<int>((seed * 53) % 400), seed % 2 == 0);
        Compare(CatalogueOf(generated), generated.topology, "generated, seed " + std::to_string(seed));
        if (HasFailure()) {
            return;
        }
    }
}

TEST_P(LoopsDifferential, AwkwardGraphsGiveTheSameDocumentAndMessages) {
    basesteps::Catalogue catalogue;
    FillCatalogue(catalogue);
    bool loopsMet = false;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        const Analysed result =
            Compare(catalogue.Entries(), seededtopo::Generate(Shape(seed)), "awkward, seed " + std::to_string(seed));
        if (HasFailure()) {
            return;
        }
        loopsMet = loopsMet || Has(result, "Detected a loop");
    }
    // The one class without loop detection orders without marks.
    if (SelectProduct(GetParam().type, GetParam().subtype).analyser != AnalyserClass::Eskel) {
        EXPECT_TRUE(loopsMet);
    }
}

// The random shape: AEC sources early, with most of the graph below each,
// from one source to ten.
TEST_P(LoopsDifferential, RandomShapesGiveTheSameDocumentAndMessages) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        topogen::Options options;
        options.seed = seed;
        options.shape = topogen::Shape::Random;
        options.modules = 30 + static_cast<int>((seed * 389) % 1200);
        options.aecSources = static_cast<int>(1 + (seed * 5) % 10);
        options.productType = GetParam().type;
        options.subtype = GetParam().subtype;
        const topogen::Generated generated = topogen::Generate(options);
        Compare(CatalogueOf(generated), generated.topology,
                "random, seed " + std::to_string(seed) + ", " + std::to_string(options.modules) + " modules, " +
                    std::to_string(options.aecSources) + " AEC sources");
        if (HasFailure()) {
            return;
        }
    }
}

// A few thousand modules: long chains, large components, many AEC chains.
TEST_P(LoopsDifferential, LargerTopologiesGiveTheSameDocumentAndMessages) {
    {
        const topogen::Generated generated = Generated(77, 3000, true);
        const Analysed result = Compare(CatalogueOf(generated), generated.topology, "generated, 3000 modules");
        EXPECT_FALSE(Has(result, "loop detection stopped")) << "a drawn topology is no made graph";
    }
    basesteps::Catalogue catalogue;
    FillCatalogue(catalogue);
    seededtopo::Options options = Shape(1);
    options.modules = 2500;
    options.loops = 40;
    options.selfLoops = 5;
    options.aecChains = 6;
    options.aecCycles = 4;
    const Analysed result = Compare(catalogue.Entries(), seededtopo::Generate(options), "awkward, 2500 modules");
    EXPECT_FALSE(Has(result, "loop detection stopped")) << "a drawn topology is no made graph";
}

// The random shape with many AEC sources, each with most of the graph below
// it: every chain joins the module list once more, and the work limit stops
// the chain step after some chains, at the same step of the same walk as
// the literal walks, with the same document.
topogen::Generated ManySources(int modules, int sources) {
    topogen::Options options;
    options.seed = 1;
    options.shape = topogen::Shape::Random;
    options.modules = modules;
    options.aecSources = sources;
    options.productType = 14;
    return topogen::Generate(options);
}

// The first message of the limit: the walk it stopped.
std::string LimitStop(const Analysed& result) {
    for (const Recorded& message : result.messages)
        if (message.level == 1 && message.code == 13) return message.text;
    return std::string();
}

TEST(WorkLimit, ManyAecSourcesStopWhereTheLiteralWalksStop) {
    testsupport::ScopedWorkDir dir;
    const topogen::Generated generated = ManySources(4000, 100);
    const Analysed result = CompareForms({14, 0}, CatalogueOf(generated), generated.topology, "4 000 modules, 100 AEC sources");
    EXPECT_EQ(LimitStop(result).rfind("module ordering stopped at module ", 0), 0u) << LimitStop(result);
}

// A document like the largest a test ever met (thousands of AEC sources over
// a large graph, which would make a module list of tens of millions of
// entries) stops with the limit's message, in a short time.
TEST(WorkLimit, ThousandsOfAecSourcesStopSoon) {
    testsupport::ScopedWorkDir dir;
    const topogen::Generated generated = ManySources(20000, 2000);
    const ProductChoice choice = SelectProduct(14, 0);
    auto analyser = CreateAnalyserAs<LibraryWalks>(choice.analyser);
    const auto begin = std::chrono::steady_clock::now();
    const Analysed result = Analyse(*analyser, choice.settings, CatalogueOf(generated), generated.topology);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(LimitStop(result).rfind("module ordering stopped at module ", 0), 0u) << LimitStop(result);
    EXPECT_LT(seconds, 60.0) << "the stop comes after too much work";
}

INSTANTIATE_TEST_SUITE_P(EveryProductRow, LoopsDifferential, ::testing::ValuesIn(testkit::AllProducts()),
                         [](const ::testing::TestParamInfo<fuzzcall::Product>& info) {
                             return std::to_string(info.param.type) + "_" + std::to_string(info.param.subtype);
                         });

}  // namespace
