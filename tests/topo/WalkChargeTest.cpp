// What the module ordering walk is charged against the work limit. The
// library gets the order in one pass, but charges what the step-by-step walk
// (its literal form, tests/reference) is charged, and where the budget runs
// out it stops at the same step with the same order: so the limit stops
// nothing that it did not stop before, and a document that it stopped before
// stops the same way. Only a walk that revisits its modules far more than a
// drawn topology makes it is charged less.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "entry/ITopo.h"
#include "reference/ReferenceOrdering.h"
#include "support/TestSupport.h"
#include "topo/GraphFixture.h"

using graphfixture::FanIntoChain;
using graphfixture::Graph;
using graphfixture::Ids;
using graphfixture::MakeGraph;
using testsupport::MessageRecorder;
using testsupport::Recorded;
using testsupport::ScopedWorkDir;

namespace {

template <class Base>
class Charged : public Base {
public:
    using Base::Base;
    WalkBudget& Budget() { return this->LoopWalkBudget(); }
};
using LibraryWalk = Charged<ITopo>;
using LiteralWalk = Charged<WithReferenceOrdering<ITopo>>;

constexpr size_t kFresh = std::numeric_limits<size_t>::max();

struct Walked {
    IdList work;
    IdList order;
    std::vector<Recorded> messages;
    size_t charged = 0;
};

// One ordering walk over a graph made afresh, with `left` steps of the
// budget left before it (kFresh: the whole budget).
template <class Analyser>
Walked Walk(const std::function<Graph()>& make, IdList work, IdList order, size_t left) {
    MessageRecorder recorder;
    Analyser topo;
    topo.SetCallback(MessageRecorder::Callback);
    Graph graph = make();
    WalkBudget& budget = topo.Budget();
    budget.Fit(graph.modules);
    if (left != kFresh) budget.Spend(budget.Limit() - left);
    const size_t before = budget.Spent();
    topo.ResortModules(graph.modules, work, order);
    return {work, order, recorder.messages, budget.Spent() - before};
}

void ExpectSame(const Walked& library, const Walked& literal, const std::string& label) {
    EXPECT_EQ(library.order, literal.order) << label;
    EXPECT_EQ(library.work, literal.work) << label;
    EXPECT_EQ(library.messages, literal.messages) << label;
    EXPECT_EQ(library.charged, literal.charged) << label;
}

// A chain whose every other module feeds the head of a long tail: the walk
// walks the tail again for each of those (the walks of two neighbours would
// meet and go on as one).
Graph ChainIntoTail(int chain, int tail) {
    std::string edges;
    for (int i = 0; i < chain; ++i) {
        if (i % 2 == 0) edges += "a" + std::to_string(i) + ">t." + std::to_string(i / 2) + " ";
        if (i + 1 < chain) edges += "a" + std::to_string(i) + ".1>a" + std::to_string(i + 1) + " ";
    }
    edges += "t>u0 ";
    for (int k = 0; k + 1 < tail; ++k) edges += "u" + std::to_string(k) + ">u" + std::to_string(k + 1) + " ";
    return MakeGraph(edges);
}

// Forward connections between random modules, as the random shape has
// them, with a connection to a module the map lacks and a marked input,
// which the walk counts but does not follow.
Graph RandomForward(uint32_t seed) {
    std::mt19937 random(seed);
    constexpr int kModules = 70;
    std::string edges = "s>m0 s.1>m1 m5>ghost ";
    for (int i = 0; i < kModules; ++i) {
        const int feeds = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < feeds; ++k) {
            const int to = i + 1 + static_cast<int>(random() % 12);
            if (to >= kModules) continue;
            edges += "m" + std::to_string(i) + "." + std::to_string(k) + ">m" + std::to_string(to) + "." +
                     std::to_string(random() % 3) + " ";
        }
    }
    Graph graph = MakeGraph(edges);
    for (int i = 9; i < kModules; ++i) {
        const auto& inputs = graph["m" + std::to_string(i)].list_port_rx.getVec();
        if (inputs.empty()) continue;
        inputs.front()->loop_checked = 1;
        break;
    }
    return graph;
}

// A map that holds b's record under b with the id x, beside a module x of
// its own.
Graph RecordUnderAnotherKey() {
    Graph graph = MakeGraph("a>b a.1>x b>c x>c.1 c>d d>e e>f");
    graph["b"].id = "x";
    return graph;
}

struct ChargeCase {
    const char* name;
    std::function<Graph()> make;
    IdList work;
    IdList order;  // the order the walk begins with
};

std::vector<ChargeCase> ChargeCases() {
    return {
        {"fan into a chain of 40", [] { return FanIntoChain(40); }, Ids({"s"}), {}},
        // Entries the walk never reaches keep their place, a start keeps its
        // place until placed, repeats of a module placed leave one entry.
        {"fan into a chain, order given", [] { return FanIntoChain(40); }, Ids({"s"}),
         Ids({"q", "m3", "s", "q", "m3"})},
        {"a chain into a tail", [] { return ChainIntoTail(12, 10); }, Ids({"a0"}), Ids({"u3"})},
        {"diamonds", [] { return MakeGraph("a>b a.1>c b>d c>d.1 d>e d.1>f e>g f>g.1 g>h a.2>h.1"); }, Ids({"a"}),
         Ids({"h", "z"})},
        {"random forward, seed 1", [] { return RandomForward(1); }, Ids({"s"}), Ids({"m40", "s"})},
        {"random forward, seed 2, two starts", [] { return RandomForward(2); }, Ids({"m3", "s"}), Ids({"s", "m60"})},
        // The walk places a record by its own id, also where the map holds it
        // under another key.
        {"a record under another key", [] { return RecordUnderAnotherKey(); }, Ids({"a"}), Ids({"x", "b"})},
    };
}

// Whole walks are charged alike, and with the budget running out at any
// step of the walk both stop there, with the same message, order and
// work list.
TEST(WalkCharge, OrderingIsChargedAndStoppedAsTheStepByStepWalk) {
    ScopedWorkDir dir;
    for (const ChargeCase& c : ChargeCases()) {
        const Walked whole = Walk<LiteralWalk>(c.make, c.work, c.order, kFresh);
        ASSERT_TRUE(whole.messages.empty()) << c.name;
        ASSERT_GT(whole.charged, 8u) << c.name;
        ExpectSame(Walk<LibraryWalk>(c.make, c.work, c.order, kFresh), whole, c.name);

        bool stopped = false;
        for (const size_t left : {size_t{0}, size_t{1}, size_t{7}, whole.charged / 3, whole.charged / 2,
                                  whole.charged - 4, whole.charged - 1, whole.charged}) {
            const std::string label = std::string(c.name) + ", " + std::to_string(left) + " left";
            const Walked literal = Walk<LiteralWalk>(c.make, c.work, c.order, left);
            ExpectSame(Walk<LibraryWalk>(c.make, c.work, c.order, left), literal, label);
            stopped = stopped || !literal.messages.empty();
        }
        EXPECT_TRUE(stopped) << c.name << ": the budget ran out within none of the walks";
        if (HasFailure()) return;
    }
}

// A walk that would revisit far more than any drawn topology makes it is
// charged less than the step-by-step walk, so the budget that stops that
// walk lets this one end, with the same order.
TEST(WalkCharge, HeavilyRevisitingWalkIsChargedLessAndEndsWhereTheStepByStepWalkStops) {
    ScopedWorkDir dir;
    // The ordering walk revisits the modules of FanIntoChain(n) about n / 2
    // times each.
    const auto make = [] { return FanIntoChain(1200); };
    const Walked literal = Walk<LiteralWalk>(make, Ids({"s"}), {}, kFresh);
    const Walked library = Walk<LibraryWalk>(make, Ids({"s"}), {}, kFresh);
    ASSERT_TRUE(literal.messages.empty());
    EXPECT_EQ(library.order, literal.order);
    EXPECT_TRUE(library.messages.empty());
    EXPECT_LT(library.charged, literal.charged / 2);

    const size_t between = (library.charged + literal.charged) / 2;
    const Walked literalStopped = Walk<LiteralWalk>(make, Ids({"s"}), {}, between);
    const Walked libraryEnded = Walk<LibraryWalk>(make, Ids({"s"}), {}, between);
    ASSERT_EQ(literalStopped.messages.size(), 1u);
    EXPECT_EQ(literalStopped.messages[0].code, 13);
    EXPECT_TRUE(libraryEnded.messages.empty());
    EXPECT_EQ(libraryEnded.order, literal.order);
}

// Where the charge stops short, the walk still places every module it
// reaches: one that stood in the order before the walk and lies far below
// the revisited part, not yet met when the charge stopped, is moved to its
// new place, not kept in front as well.
TEST(WalkCharge, WalkChargedShortStillMovesWhatItReachesLate) {
    ScopedWorkDir dir;
    const auto make = [] {
        // FanIntoChain(400) with a chain t0 > ... > t399 below its end.
        std::string edges;
        for (int i = 0; i < 400; ++i) edges += "s." + std::to_string(i) + ">m" + std::to_string(i) + ".1 ";
        for (int i = 0; i + 1 < 400; ++i) edges += "m" + std::to_string(i) + ">m" + std::to_string(i + 1) + " ";
        edges += "m399>t0 ";
        for (int i = 0; i + 1 < 400; ++i) edges += "t" + std::to_string(i) + ">t" + std::to_string(i + 1) + " ";
        return MakeGraph(edges);
    };
    const IdList before = Ids({"t399", "t0"});
    const Walked literal = Walk<LiteralWalk>(make, Ids({"s"}), before, kFresh);
    const Walked library = Walk<LibraryWalk>(make, Ids({"s"}), before, kFresh);
    ASSERT_TRUE(literal.messages.empty());
    EXPECT_TRUE(library.messages.empty());
    EXPECT_LT(library.charged, literal.charged) << "the charge did not stop short: the case shows nothing";
    EXPECT_EQ(library.order, literal.order);
}

}  // namespace
