// Drawn topologies of ten thousand modules compile completely: the loop
// walks' work limit guards against made graphs only, and every module that a
// source reaches is written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../fuzz/FuzzCall.h"
#include "cJson/TopoDocument.h"
#include "generator/TopologyGenerator.h"
#include "support/TestSupport.h"

namespace {

bool IsSource(int type) {
    switch (type) {
        case 1: case 2: case 3: case 4: case 5: case 7: case 46:
            return true;
        default:
            return false;
    }
}

bool HasConnectedOutput(const jModule& module) {
    for (const auto& port : module.list_port_tx.getVec())
        if (!port->list_next_port.getVec().empty()) return true;
    return false;
}

// The ids of the modules reached from the sources with a connected output
// through connections to existing modules.
std::set<std::string> Reachable(const jTopo& topo) {
    std::map<std::string, const jModule*> byId;
    for (const auto& module : topo.list_module.getVec()) byId.emplace(module->id, module.get());
    std::set<std::string> reached;
    std::vector<const jModule*> work;
    for (const auto& module : topo.list_module.getVec()) {
        if (IsSource(module->type) && HasConnectedOutput(*module) && reached.insert(module->id).second) work.push_back(module.get());
    }
    while (!work.empty()) {
        const jModule* module = work.back();
        work.pop_back();
        for (const auto& port : module->list_port_tx.getVec()) {
            for (const auto& next : port->list_next_port.getVec()) {
                auto target = byId.find(next->m_id);
                if (target != byId.end() && reached.insert(next->m_id).second) work.push_back(target->second);
            }
        }
    }
    return reached;
}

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
    const std::set<std::string> reached = Reachable(*input.contents.list_topo.getVec().front());
    EXPECT_EQ(reached.size(), 10000u);
    for (const auto& id : reached) ASSERT_TRUE(written.count(id)) << id << " is reached but not written\n" << fuzzcall::Describe(base, outcome);
}

}  // namespace
