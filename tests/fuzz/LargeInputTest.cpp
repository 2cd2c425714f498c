// Topologies of about 1 MiB shaped to make the analysis work hard: long
// chains (upstream sets that grow with the chain), wide fan-outs, a source
// feeding every module of a chain (each module revisited once per module
// before it), a long ring, and many AEC sources over such a graph (a walk per
// source). Each call must end within a few seconds, keep its promises and
// stay within a bounded amount of memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "support/TestSupport.h"
#include "testkit/FuzzCall.h"
#include "testkit/TopologyGenerator.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#if defined(NDEBUG)
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

constexpr size_t kTargetBytes = size_t{1} << 20;

// Writes modules as JSON text, one connection list per output port.
class TopologyText {
public:
    void Module(const std::string& id, int type, int inputs, const std::vector<std::pair<int, std::string>>& nexts) {
        text += text.empty() ? "" : ",";
        text += R"({"id":")" + id + R"(","type":)" + std::to_string(type);
        if (inputs > 0) {
            text += R"(,"list_port_rx":[)";
            for (int i = 0; i < inputs; ++i) text += i ? ",{}" : "{}";
            text += "]";
        }
        if (!nexts.empty()) {
            text += R"(,"list_port_tx":[{"list_next_port":[)";
            for (size_t i = 0; i < nexts.size(); ++i) {
                text += i ? "," : "";
                text += R"({"id":)" + std::to_string(nexts[i].first) + R"(,"m_id":")" + nexts[i].second + R"("})";
            }
            text += "]}]";
        }
        text += "}";
    }
    size_t Size() const { return text.size(); }
    std::string Document() const {
        return R"({"contents":{"version":1,"list_topo":[{"id":"large","list_module":[)" + text + "]}]}}";
    }

private:
    std::string text;
};

std::string Id(size_t i) { return "m" + std::to_string(i); }

// The modules m1, m2, ... after the head until the text reaches the target.
template <typename AddModule>
std::string Grow(TopologyText& topology, AddModule&& add) {
    for (size_t i = 1; topology.Size() < kTargetBytes; ++i) add(topology, i);
    return topology.Document();
}

std::string Chain() {
    TopologyText t;
    t.Module("m0", 1, 0, {{0, "m1"}});
    return Grow(t, [](TopologyText& t, size_t i) { t.Module(Id(i), 300, 1, {{0, Id(i + 1)}}); });
}

std::string FanOut() {
    TopologyText t;
    std::vector<std::pair<int, std::string>> all;
    for (size_t i = 1; i <= 14000; ++i) all.push_back({0, Id(i)});
    t.Module("m0", 1, 0, all);
    for (size_t i = 1; i <= 14000; ++i) t.Module(Id(i), 16, 1, {});
    return t.Document();
}

// Source s0 feeds every module of the chain m1 -> m2 -> ...; each further
// source, of `sourceType`, feeds every `stride`-th one.
std::string SourceIntoEveryChainModule(size_t sources, int sourceType, size_t stride) {
    const size_t length = 6000;
    TopologyText t;
    std::vector<std::pair<int, std::string>> all;
    std::vector<std::pair<int, std::string>> some;
    for (size_t i = 1; i <= length; ++i) all.push_back({0, Id(i)});
    for (size_t i = 1; i <= length; i += stride) some.push_back({0, Id(i)});
    t.Module("s0", 1, 0, all);
    for (size_t s = 1; s < sources; ++s) t.Module("s" + std::to_string(s), sourceType, 0, some);
    for (size_t i = 1; i <= length; ++i) t.Module(Id(i), 300, 2, {{1, Id(i + 1)}});
    return t.Document();
}

// A chain whose last module feeds the second one again.
std::string Ring() {
    TopologyText t;
    t.Module("m0", 1, 0, {{0, "m1"}});
    size_t i = 1;
    for (; t.Size() < kTargetBytes; ++i) t.Module(Id(i), 300, 2, {{0, Id(i + 1)}});
    t.Module(Id(i), 300, 2, {{1, "m1"}});
    return t.Document();
}

struct LargeCase {
    const char* name;
    std::function<std::string()> make;
    bool madeToRevisit;  // the walks need about n*n/2 steps: stopped with (1, 13)
};

void PrintTo(const LargeCase& c, std::ostream* out) { *out << c.name; }

const LargeCase kLargeCases[] = {
    {"LongChain", Chain, false},
    {"WideFanOut", FanOut, false},
    {"SourceIntoEveryChainModule", [] { return SourceIntoEveryChainModule(1, 1, 1); }, true},
    {"ManyAecSourcesOverIt", [] { return SourceIntoEveryChainModule(200, 5, 80); }, true},
    {"LongRing", Ring, false},
};

long PeakRssKb() {
#if defined(_WIN32)
    return 0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

class LargeInput : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeInput, EndsSoonWithinBoundedMemory) {
    fuzzcall::Inputs inputs;
    inputs.topology = GetParam().make();
    inputs.resource = fuzzcall::ReadBytes(testsupport::SourceDir() / "fuzz/seeds/resource/catalogue.json").value_or("");
    ASSERT_FALSE(inputs.resource->empty());
    ASSERT_LE(inputs.topology->size(), kTargetBytes + 200000);

    fuzzcall::PrivateFolder folder;
    const fuzzcall::Product base{14, 0};
    const auto start = std::chrono::steady_clock::now();
    const fuzzcall::Outcome outcome = fuzzcall::RunCall(folder, base, inputs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_TRUE(outcome.faults.empty()) << fuzzcall::Describe(base, outcome);
    EXPECT_EQ(outcome.Has(1, 13), GetParam().madeToRevisit)
        << "the work limit stops the made graphs only, and no long chain, fan-out or ring";
    // Two or three seconds for an optimised build, mostly the JSON text
    // route; the limit leaves room for a loaded machine. Sanitizers and -O0
    // are many times slower.
    const double limit = kOptimised && !kSanitized ? 10.0 : 90.0;
    EXPECT_LT(seconds, limit) << inputs.topology->size() << " bytes";
    // One parse tree at a time while the document is read, the records, and
    // the written document (several times the input: every field is
    // written): under 100 MiB for these shapes. A tree per nesting level held
    // at once took more than twice that.
    if (!kSanitized) {
        EXPECT_LT(PeakRssKb(), 160L * 1024) << inputs.topology->size() << " bytes";
    }
}

// AEC sources early in a random graph, with most of it below each: a few
// of them compile completely, thousands (a chain of tens of thousands of
// modules each, all joining the module list) are stopped soon.
TEST(LargeInputAecSources, AFewCompleteThousandsAreStoppedSoon) {
    const struct {
        int sources;
        bool stopped;
    } cases[] = {{8, false}, {600, true}};
    for (const auto& c : cases) {
        topogen::Options options;
        options.shape = topogen::Shape::Random;
        options.modules = 20000;
        options.aecSources = c.sources;
        const topogen::Generated generated = topogen::Generate(options);
        const fuzzcall::Inputs inputs{generated.topology, generated.resource, std::nullopt};
        fuzzcall::PrivateFolder folder;
        const fuzzcall::Product base{14, 0};
        const auto start = std::chrono::steady_clock::now();
        const fuzzcall::Outcome outcome = fuzzcall::RunCall(folder, base, inputs);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(outcome.faults.empty()) << c.sources << " sources: " << fuzzcall::Describe(base, outcome);
        EXPECT_EQ(outcome.Has(1, 13), c.stopped) << c.sources << " sources";
        EXPECT_LT(seconds, kOptimised && !kSanitized ? 10.0 : 90.0) << c.sources << " sources";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeInput, ::testing::ValuesIn(kLargeCases),
                         [](const ::testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

}  // namespace
