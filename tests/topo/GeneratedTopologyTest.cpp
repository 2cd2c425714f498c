// Drawn topologies of ten thousand modules compile completely: the loop
// walks' work limit guards against made graphs only, and every module that a
// source reaches is written.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testkit/FuzzCall.h"
#include "cJson/TopoDocument.h"
#include "testkit/TopologyGenerator.h"
#include "support/TestSupport.h"

namespace {

TEST(GeneratedTopology, TenThousandModulesCompileCompletely) {
    topogen::Options options;
    options.seed = 10000;
    options.modules = 10000;
    options.aecCycles = true;
    const topogen::Generated generated = topogen::Generate(options);
    fuzzcall::Inputs inputs;
    inputs.topology = generated.topology;
    inputs.resource = generated.resource;

    fuzzcall::PrivateFolder folder;
    const fuzzcall::Product base{14, 0};
    const fuzzcall::Outcome outcome = fuzzcall::RunCall(folder, base, inputs);
    EXPECT_TRUE(outcome.faults.empty()) << fuzzcall::Describe(base, outcome);
    EXPECT_FALSE(outcome.Has(1, 13)) << "a drawn topology never reaches the work limit";

    TopoDocument input;
    ASSERT_TRUE(input.fromString(*inputs.topology));
    TopoDocument output;
    ASSERT_TRUE(outcome.output && output.fromString(*outcome.output));
    std::set<std::string> written;
    for (const auto& module : output.contents.list_topo.getVec().front()->list_module.getVec()) written.insert(module->id);
    // The generator draws every module on a path from a source, so every one
    // of them is reached and must be written.
    const auto& drawn = input.contents.list_topo.getVec().front()->list_module.getVec();
    ASSERT_EQ(drawn.size(), 10000u);
    for (const auto& module : drawn)
        ASSERT_TRUE(written.count(module->id)) << module->id << " is not written\n" << fuzzcall::Describe(base, outcome);
}

}  // namespace
