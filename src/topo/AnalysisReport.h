// What one analysis placed where and why, for the tools that show it: each
// module's CPU cost and DSP, the load of each DSP, the links between DSPs
// through the dummy modules that carry them, the loops cut and the modules
// left out. The analyser fills it only when it is given one (the exported
// call never gives one), so it changes nothing of a call's results.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ReportedModule {
    std::string id;
    int type = 0;
    int nid = 0;
    int dsp = 0;
    float cpu = 0.0f;
    // The module has a cost: its type is in the resource file, it is no link
    // dummy, and it is the first record of its id (the analysis sees only
    // that one).
    bool costed = false;
    bool linkDummy = false;  // a dummy module that carries a link between DSPs
};

// The CPU load of one DSP number: the sum of its modules' costs.
struct DspLoad {
    int dsp = 0;
    float cpu = 0.0f;
};

// A connection between modules on two DSPs, followed through the dummy
// modules that carry it.
struct ReportedLink {
    std::string fromModule;
    int fromPort = 0;  // output port id
    int fromDsp = 0;
    std::string toModule;
    int toInput = 0;  // input position
    int toDsp = 0;
    std::vector<std::string> via;  // dummy modules passed, in order
};

// An input that the ordering does not wait for, because a connection into it
// closes a loop.
struct ReportedLoopCut {
    std::string module;  // the module of the input
    int input = 0;       // input position
    // The first module upstream of the input that is no link dummy, its
    // output port id, and the dummies passed from it on.
    std::string source;
    int sourceOutput = 0;
    std::vector<std::string> via;
    // The loop as the detection found it: module, ..., the feeder that closes
    // it back into `module`. Empty for an input the document marked already,
    // and when the report was asked for no paths (LoopPaths::kUntraced).
    std::vector<std::string> path;
};

// An error message of the analysis.
struct ReportedError {
    int code = 0;
    std::string text;
};

// Whether a report traces the path of every loop cut. Each path is a search
// of the graph downstream of the cut input, which adds up on a graph with
// thousands of loops; only the checks that print the paths ask for them.
enum class LoopPaths { kUntraced, kTraced };

struct AnalysisReport {
    bool analysed = false;  // a topology was analysed; false: all else is empty
    int dspCount = 0;       // the product's DSP count
    std::vector<ReportedModule> modules;  // the analysed topology's order
    // Every DSP of the product, then every other number a module was placed
    // on, ascending.
    std::vector<DspLoad> loads;
    std::vector<ReportedLink> links;
    std::vector<ReportedLoopCut> loopsCut;  // in the order of the feeding connections
    // Modules of the document that no ordering pass reached, first record of
    // an id only, in document order.
    std::vector<std::string> leftOut;
    // The error messages (level 1) of the analysis, in order.
    std::vector<ReportedError> errors;
    // First records of a type the resource file does not list (no link dummy).
    std::vector<std::string> uncosted;
    // flowchart.db as the call built it from the analysed topology; empty
    // when it built none.
    std::vector<uint8_t> image;
};
