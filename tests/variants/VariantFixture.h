// The analyser of a variant test inside a private working folder, with its
// messages recorded, and helpers to read routes back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "topo/BaseStepsFixture.h"
#include "topo/variants/Variants.h"

namespace varianttest {

using basesteps::Graph;
using basesteps::PortIds;
using basesteps::Targets;
using Strings = std::vector<std::string>;
// (dest, source) of each route entry, in list order.
using RouteList = std::vector<std::pair<int, int>>;

inline RouteList RoutesOf(const JsonReflectList<jRoutes>& routes) {
    RouteList pairs;
    for (const auto& route : routes.getVec()) pairs.emplace_back(route->dest, route->source);
    return pairs;
}

// Each test case gets a fresh analyser through Fresh(); the working folder
// outlives every analyser of the test.
template <typename Analyser>
class VariantTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }

    Analyser& Fresh(int dspNum = 3, int standalone = 0) {
        topo.reset();
        recorder.messages.clear();
        topo = std::make_unique<Analyser>();
        topo->SetCallback(testsupport::MessageRecorder::Callback);
        topo->SetDspMode(dspNum, 1, standalone);
        return *topo;
    }

    std::vector<std::string> Messages(int level, int code) const { return recorder.Texts(level, code); }
    std::vector<std::string> Warnings() const { return Messages(0, 2); }
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const auto& m : recorder.messages)
            if (m.level == 1) texts.push_back(m.text);
        return texts;
    }

    // Runs the routing step of the analyser on a graph and returns the routes.
    RouteList Route(Graph& graph) {
        JsonReflectList<jRoutes> routes;
        EXPECT_EQ(topo->BuildFpgaRoutes(graph.modules, graph.mlist, routes), 0);
        return RoutesOf(routes);
    }

    testsupport::ScopedWorkDir workDir;
    testsupport::MessageRecorder recorder;
    std::unique_ptr<Analyser> topo;
};

// A table of cases over a fresh analyser per case. Case needs a `name`.
template <typename Analyser, typename Case>
class VariantCaseTest : public VariantTest<Analyser>, public ::testing::WithParamInterface<Case> {};

// Readable gtest names from the `name` member of a case.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

// The register entries that close every route list of the three-DSP
// products.
inline RouteList WithRegisters(RouteList routes, int word5a05 = 0, int word5a06 = 0) {
    routes.emplace_back(0x5A05, word5a05);
    routes.emplace_back(0x5A06, word5a06);
    routes.emplace_back(0x5A07, 0);
    return routes;
}

}  // namespace varianttest
