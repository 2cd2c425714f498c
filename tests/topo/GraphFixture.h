// Small signal graphs written as text, for the ordering and pipeline tests.
//
// "A>B B.1>C.2" connects output 0 of A to input 0 of B and output 1 of B to
// input 2 of C. Modules appear in the order they are first named; each gets
// as many ports as its connections use (at least one input for a target).
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "support/TopoBuilders.h"
#include "topo/AnalysisTypes.h"

namespace graphfixture {

struct Graph {
    std::vector<std::shared_ptr<jModule>> records;  // in order of first mention
    ModuleMap modules;

    jModule& operator[](const std::string& id) { return *modules.at(id); }
    jInPort& Input(const std::string& id, int index) {
        return *modules.at(id)->list_port_rx.getVec().at(static_cast<size_t>(index));
    }
};

inline std::shared_ptr<jModule> MakeModule(const std::string& id, int type = 0) {
    return topobuilders::NewModule(id, type);
}

inline void EnsurePorts(jModule& module, int inputs, int outputs) {
    const auto& rx = module.list_port_rx.getVec();
    while (static_cast<int>(rx.size()) < inputs) AppendInput(module, static_cast<int>(rx.size()));
    const auto& tx = module.list_port_tx.getVec();
    while (static_cast<int>(tx.size()) < outputs) AppendOutput(module, static_cast<int>(tx.size()));
    module.rx_num = static_cast<int>(rx.size());
    module.tx_num = static_cast<int>(tx.size());
}

inline void Connect(jModule& from, int output, const std::string& to, int input) {
    EnsurePorts(from, 0, output + 1);
    AppendConnection(*from.list_port_tx.getVec()[static_cast<size_t>(output)], to, input);
}

// "B.1" -> ("B", 1); "B" -> ("B", 0).
inline std::pair<std::string, int> SplitEnd(const std::string& end) {
    const size_t dot = end.find('.');
    if (dot == std::string::npos) return {end, 0};
    return {end.substr(0, dot), std::stoi(end.substr(dot + 1))};
}

inline Graph MakeGraph(const std::string& edges) {
    Graph graph;
    auto module = [&](const std::string& id) -> jModule& {
        auto found = graph.modules.find(id);
        if (found != graph.modules.end()) return *found->second;
        graph.records.push_back(MakeModule(id));
        graph.modules[id] = graph.records.back();
        return *graph.records.back();
    };
    std::istringstream words(edges);
    std::string edge;
    while (words >> edge) {
        const size_t arrow = edge.find('>');
        const auto from = SplitEnd(edge.substr(0, arrow));
        const auto to = SplitEnd(edge.substr(arrow + 1));
        jModule& source = module(from.first);
        jModule& target = module(to.first);
        EnsurePorts(target, to.second + 1, 0);
        Connect(source, from.second, to.first, to.second);
    }
    return graph;
}

// A source "s" into every module of a chain m0 > m1 > ... : the walks
// revisit the chain's modules many times each.
inline Graph FanIntoChain(int length) {
    std::string edges;
    for (int i = 0; i + 1 < length; ++i) edges += "m" + std::to_string(i) + ">m" + std::to_string(i + 1) + " ";
    for (int i = 0; i < length; ++i) edges += "s." + std::to_string(i) + ">m" + std::to_string(i) + ".1 ";
    return MakeGraph(edges);
}

inline IdList Ids(std::initializer_list<const char*> ids) { return IdList(ids.begin(), ids.end()); }

}  // namespace graphfixture
