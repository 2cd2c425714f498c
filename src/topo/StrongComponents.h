// Strongly connected components of a directed graph over the nodes 0 .. n-1.
#pragma once

#include <cstdint>
#include <vector>

// The edges of node v are targets[offsets[v] .. offsets[v + 1]).
struct Adjacency {
    std::vector<uint32_t> offsets{0};
    std::vector<uint32_t> targets;

    uint32_t Nodes() const { return static_cast<uint32_t>(offsets.size() - 1); }
};

// The component of each node, numbered from 0. Iterative, so that a long
// chain costs no stack.
std::vector<uint32_t> StrongComponents(const Adjacency& graph);
