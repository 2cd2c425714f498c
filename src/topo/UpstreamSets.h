// For each module that the loop detection has reached, the modules upstream
// of it that lie in its own strongly connected component.
//
// A connection x -> d closes a loop only when d is upstream of x, and then a
// way leads from d to x and on to d again: x and d lie in one component. So
// the loop test needs of the set of x only its members in x's component, and
// a module passes on to a module of another component nothing that its
// members could need (what lies upstream of x in d's component would put x
// into that component as well). Modules of the acyclic parts of the graph
// keep no set at all; a module connected to itself is a component of its own
// and keeps one. Within a component the sets are bit rows over the members'
// numbers in the component.
//
// The components are those of the graph that every walk of a pass can
// follow (see SetGraph); they are computed once per pass, and Clear drops
// them with the sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "topo/StrongComponents.h"

class jModule;

class UpstreamSets {
public:
    // Groups `nodes` into the components of `graph` (whose node v is
    // nodes[v]). A module that is no node has no component: it takes part in
    // no loop.
    void SetGraph(const std::vector<const jModule*>& nodes, const Adjacency& graph);
    bool HasGraph() const { return graphSet; }
    // Adds `feeder` and its set to the set of `target`, as far as they lie
    // in target's component.
    void Propagate(const jModule& feeder, const jModule& target) { Propagate(Locate(feeder), Locate(target)); }
    // Whether `member` is upstream of `of` in of's component.
    bool Contains(const jModule& of, const jModule& member) const { return Contains(Locate(of), Locate(member)); }

    // Where a module's place is kept, for a walk that asks about the same
    // modules many times; kNoPlace for a module that is no node. Valid until
    // the next SetGraph or Clear.
    using Handle = uint32_t;
    static constexpr Handle kNoPlace = UINT32_MAX;
    Handle Locate(const jModule& module) const;
    // The component of a located module; kNoPlace for no place. Modules of
    // two components keep nothing of each other: a walk that compares these
    // first asks the sets only within one.
    uint32_t ComponentOf(Handle handle) const { return handle == kNoPlace ? kNoPlace : places[handle].component; }
    void Propagate(Handle feeder, Handle target);
    bool Contains(Handle of, Handle member) const;
    bool empty() const { return words == 0; }
    // Words held by all sets together, a measure of the memory they take.
    size_t Words() const { return words; }
    void Clear();

private:
    using Row = std::vector<uint64_t>;
    struct Place {
        uint32_t component;
        uint32_t member;  // number within the component
        uint32_t row;     // index into rows, kNoRow while it has none
    };
    static constexpr uint32_t kNoRow = UINT32_MAX;

    std::unordered_map<const jModule*, Handle> handles;
    std::vector<Place> places;  // by handle
    std::vector<Row> rows;
    size_t words = 0;
    bool graphSet = false;
};
