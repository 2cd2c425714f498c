// Seeded topology documents of the shape that drawn topologies have:
// sources, chains with fan-out and fan-in, AEC processing modules, sinks,
// enough CPU load to fill several DSPs; and the parts that the loop walks
// must handle: loops, modules connected to themselves, AEC source chains with
// cycles that only the AEC source reaches, connections to missing modules or
// to inputs out of range. The same options and seed give the same text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "topo/ModuleTypes.h"

namespace seededtopo {

struct Options {
    uint32_t seed = 1;
    int modules = 100;
    int loops = 2;        // connections from a module back to one upstream of it
    int selfLoops = 1;    // connections from a module to itself
    int aecChains = 1;    // AEC sources (type 5), each with a chain to an AEC module
    int aecCycles = 1;    // loops inside AEC source chains
    int faults = 0;       // connections to missing modules and to inputs out of range
};

namespace detail {

struct Link {
    int input;
    std::string target;
};

struct Module {
    std::string id;
    int type = 300;
    int tag = 0;
    int inputs = 0;
    std::vector<std::vector<Link>> outputs;
};

class Builder {
public:
    explicit Builder(uint32_t seed) : random(seed) {}

    int Pick(int count) { return static_cast<int>(random() % static_cast<uint32_t>(std::max(count, 1))); }
    bool Chance(int percent) { return Pick(100) < percent; }

    int Add(int type, int tag, int outputs) {
        Module module;
        module.id = "m" + std::to_string(modules.size());
        module.type = type;
        module.tag = tag;
        module.outputs.resize(static_cast<size_t>(outputs));
        modules.push_back(std::move(module));
        return static_cast<int>(modules.size()) - 1;
    }

    // Connects a random output of `from` to a new input of `to`.
    void Connect(int from, int to) {
        Module& target = modules[static_cast<size_t>(to)];
        LinkTo(from, target.id, target.inputs++);
    }
    void LinkTo(int from, const std::string& target, int input) {
        Module& source = modules[static_cast<size_t>(from)];
        if (source.outputs.empty()) source.outputs.resize(1);
        source.outputs[static_cast<size_t>(Pick(static_cast<int>(source.outputs.size())))].push_back({input, target});
    }
    Module& operator[](int index) { return modules[static_cast<size_t>(index)]; }

    std::string Document() {
        std::vector<size_t> order(modules.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::string text = R"({"contents":{"version":2,"list_topo":[{"id":"generated","buffer_num":[0],"list_module":[)";
        for (size_t k = 0; k < order.size(); ++k) {
            if (k) text += ",";
            Write(modules[order[k]], text);
        }
        return text + "]}]}}";
    }

private:
    static void Write(const Module& module, std::string& text) {
        text += R"({"id":")" + module.id + R"(","type":)" + std::to_string(module.type) +
                R"(,"tag_id":)" + std::to_string(module.tag) + R"(,"rx_num":)" + std::to_string(module.inputs) +
                R"(,"tx_num":)" + std::to_string(module.outputs.size()) + R"(,"list_port_rx":[)";
        for (int i = 0; i < module.inputs; ++i) text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
        text += R"(],"list_port_tx":[)";
        for (size_t p = 0; p < module.outputs.size(); ++p) {
            text += (p ? "," : "") + std::string(R"({"id":)") + std::to_string(p) + R"(,"list_next_port":[)";
            const auto& links = module.outputs[p];
            for (size_t l = 0; l < links.size(); ++l) {
                text += (l ? "," : "") + std::string(R"({"id":)") + std::to_string(links[l].input) + R"(,"m_id":")" +
                        links[l].target + R"("})";
            }
            text += "]}";
        }
        text += "]}";
    }

    std::mt19937 random;
    std::vector<Module> modules;
};

}  // namespace detail

inline std::string Generate(const Options& options) {
    static const int kSources[] = {kAnalogInputModule, kNetworkInputModule, kPlayerModule,
                                   kLineInputModule, kAuxInputModule, kGeneratorModule};
    // 300 is a plain processing module: no step tests its type.
    static const int kProcessing[] = {300, 300, 300, kMatrixMixerModule, kPerTagCostModule96, kPerTagCostModule97,
                                      kNhsModule, kPerCrosspointCostModule};
    static const int kSinks[] = {kAnalogOutputModule, kNetworkOutputModule, kLineOutputModule, kAecReferenceModule,
                                 kMonitorOutputModule};
    detail::Builder b(options.seed);
    const int total = std::max(options.modules, 4);

    // Sources first, then processing modules, each fed by the module before
    // it (a chain) or by a random earlier one (fan-out), sometimes by more
    // (fan-in); chains stay short, as drawn ones do, so the walks revisit a
    // module a few times only. Sinks at the end.
    constexpr int kLongestChain = 12;
    std::vector<int> feeders;
    std::vector<int> depth;  // by module index
    std::vector<int> firstFeeder;
    std::vector<int> processing;
    auto add = [&](int type, int tag, int outputs, int moduleDepth, int feeder) {
        const int module = b.Add(type, tag, outputs);
        depth.push_back(moduleDepth);
        firstFeeder.push_back(feeder);
        return module;
    };
    const int sources = std::max(1, total / 20);
    for (int s = 0; s < sources; ++s) feeders.push_back(add(kSources[b.Pick(6)], b.Pick(4), 1 + b.Pick(2), 0, -1));
    auto pickFeeder = [&] {
        const int last = feeders.back();
        if (b.Chance(70) && depth[static_cast<size_t>(last)] < kLongestChain) return last;
        for (;;) {
            const int any = feeders[static_cast<size_t>(b.Pick(static_cast<int>(feeders.size())))];
            if (depth[static_cast<size_t>(any)] < kLongestChain) return any;
        }
    };
    int aecTag = 0;
    const int body = std::max(1, total - sources - total / 10);
    for (int i = 0; i < body; ++i) {
        const bool aec = b.Chance(2) && aecTag < 6;
        const int first = pickFeeder();
        int moduleDepth = depth[static_cast<size_t>(first)] + 1;
        std::vector<int> more;
        const int fanIn = aec ? 3 : (b.Chance(30) ? 1 + b.Pick(2) : 0);
        for (int k = 0; k < fanIn; ++k) {
            more.push_back(pickFeeder());
            moduleDepth = std::max(moduleDepth, depth[static_cast<size_t>(more.back())] + 1);
        }
        const int module = add(aec ? kAecModule : kProcessing[b.Pick(8)], aec ? aecTag++ : b.Pick(4), 1 + b.Pick(2),
                               moduleDepth, first);
        b.Connect(first, module);
        for (const int feeder : more) b.Connect(feeder, module);
        feeders.push_back(module);
        processing.push_back(module);
    }
    for (int s = 0; s < total / 10; ++s)
        b.Connect(processing[static_cast<size_t>(b.Pick(static_cast<int>(processing.size())))], b.Add(kSinks[b.Pick(5)], 0, 0));

    auto any = [&] { return processing[static_cast<size_t>(b.Pick(static_cast<int>(processing.size())))]; };
    // A loop feeds a module back into one a few steps up its chain.
    for (int l = 0; l < options.loops; ++l) {
        const int late = any();
        int early = late;
        for (int up = 1 + b.Pick(6); up > 0 && firstFeeder[static_cast<size_t>(early)] >= 0; --up)
            early = firstFeeder[static_cast<size_t>(early)];
        b.Connect(late, early);
    }
    for (int l = 0; l < options.selfLoops; ++l) {
        const int module = any();
        b.Connect(module, module);
    }

    // AEC sources: each feeds a chain that ends in an AEC processing module
    // (on its inputs 0 to 3) and a sink; a cycle inside the chain is reached
    // from the AEC source only.
    for (int c = 0; c < options.aecChains; ++c) {
        const int source = b.Add(kAecSourceModule, c % 6, 1);
        std::vector<int> chain{source};
        const int length = 2 + b.Pick(6);
        for (int k = 0; k < length; ++k) {
            const int module = b.Add(kProcessing[b.Pick(8)], 0, 1);
            b.Connect(chain[chain.size() - 1 - static_cast<size_t>(b.Pick(std::min(static_cast<int>(chain.size()), 3)))], module);
            chain.push_back(module);
        }
        if (c < options.aecCycles) b.Connect(chain.back(), chain[1 + static_cast<size_t>(b.Pick(length / 2 + 1))]);
        const int aec = b.Add(kAecModule, 6 + c, 1);  // tags of their own: the AEC dummies are named by them
        for (int k = 0; k < 4; ++k) b.Connect(chain[1 + static_cast<size_t>(b.Pick(length))], aec);
        b.Connect(aec, b.Add(kSinks[b.Pick(5)], 0, 0));
        // Sometimes a main-graph module feeds into the chain as well.
        if (b.Chance(30)) b.Connect(any(), chain[1]);
    }

    for (int f = 0; f < options.faults; ++f) {
        const int from = any();
        if (b.Chance(50)) {
            b.LinkTo(from, "missing" + std::to_string(f), 0);
        } else {
            const int to = any();
            b.LinkTo(from, b[to].id, b[to].inputs + 2 + b.Pick(4));  // the AEC reference inputs 4 to 7, among others
        }
    }
    return b.Document();
}

}  // namespace seededtopo
