// Tarjan's algorithm, with the depth-first path kept in a vector of frames
// instead of on the call stack.
#include "topo/StrongComponents.h"

#include <algorithm>
#include <limits>

namespace {
constexpr uint32_t kUnvisited = std::numeric_limits<uint32_t>::max();

struct Frame {
    uint32_t node;
    uint32_t nextEdge;
};
}  // namespace

std::vector<uint32_t> StrongComponents(const Adjacency& graph) {
    const uint32_t n = graph.Nodes();
    std::vector<uint32_t> component(n, kUnvisited);
    std::vector<uint32_t> index(n, kUnvisited);
    std::vector<uint32_t> lowLink(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<uint32_t> stack;
    std::vector<Frame> path;
    uint32_t nextIndex = 0;
    uint32_t components = 0;

    auto enter = [&](uint32_t v) {
        index[v] = lowLink[v] = nextIndex++;
        stack.push_back(v);
        onStack[v] = true;
        path.push_back({v, graph.offsets[v]});
    };
    for (uint32_t root = 0; root < n; ++root) {
        if (index[root] != kUnvisited) continue;
        enter(root);
        while (!path.empty()) {
            Frame& frame = path.back();
            const uint32_t v = frame.node;
            if (frame.nextEdge < graph.offsets[v + 1]) {
                const uint32_t w = graph.targets[frame.nextEdge++];
                if (index[w] == kUnvisited) {
                    enter(w);  // invalidates frame
                } else if (onStack[w]) {
                    lowLink[v] = std::min(lowLink[v], index[w]);
                }
                continue;
            }
            // All edges of v done: close its component if v is its root,
            // then hand its low link to the node below it on the path.
            if (lowLink[v] == index[v]) {
                uint32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = components;
                } while (w != v);
                ++components;
            }
            path.pop_back();
            if (!path.empty()) {
                const uint32_t parent = path.back().node;
                lowLink[parent] = std::min(lowLink[parent], lowLink[v]);
            }
        }
    }
    return component;
}
