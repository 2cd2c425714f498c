// Seeded generator of topology documents shaped like the ones hosts write:
// sections of sources, processing strips with fan-out and fan-in, a mixer and
// output chains, a few loops, AEC chains wired the way each product family
// wires them, and a catalogue whose costs fill every DSP so that connections
// cross DSPs. The same options give the same texts on every platform.
//
// The random shape is the other kind: every module fed by random modules
// before it, a few connections back, and AEC sources early in the list, so
// that what lies below each AEC source is a large part of the graph.
#pragma once

#include <cstdint>
#include <string>

namespace topogen {

enum class Shape {
    Drawn,   // sections, strips, mixers and sinks, as a tool draws them
    Random,  // random forward connections, a few back, AEC sources early
};

struct Options {
    uint64_t seed = 1;
    Shape shape = Shape::Drawn;
    int modules = 100;          // modules of the topology (before the analysis adds any)
    int productType = 14;
    int subtype = 0;
    int loops = -1;             // -1: a few, scaled with size
    int aecChains = -1;         // -1: a few, scaled with size; 0: none
    bool aecCycles = false;     // cycles below AEC sources
    bool crossDspLoad = true;   // enough load to use every DSP, so cross-DSP links appear
    int aecSources = 8;         // random shape: AEC sources (type 5), each with an AEC module below it
};

struct Generated {
    std::string topology;  // JSON texts
    std::string resource;
    // The shape that the product's family allows: loops (none for a family
    // that detects none, where a loop would stop the ordering) and cycles
    // below AEC sources (only where AEC chains start at a source module).
    int loops = 0;
    bool aecCycles = false;
};

Generated Generate(const Options& options);

}  // namespace topogen
