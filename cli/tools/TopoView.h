// Read-only views of an analysed topology that the summary and the graph
// share: loading a document file, recognising the dummy modules that carry a
// connection between two DSPs, resolving connections, and naming the DSP
// numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "api/Documents.h"

namespace cli::tools {

inline constexpr float kCpuBudget = kDspCpuBudget;
// Names of the physical interface kinds by int_type.
inline constexpr const auto& kPhyKindNames = kIntTypeNames;
inline constexpr int kPhyKinds = kIntTypes;

// The dummy modules that carry a connection from one DSP to another:
// dummy_output<s> (type 21) collects what leaves DSP s, dummy_input<d>
// (type 6) delivers it on DSP d. Input k of either is passed on by output k.
// The analysis report tells them apart the same way.
using ::IsLinkDummy;

// What a document carries from an analysis that already ran on it: the
// modules the analysis adds (the AEC dummies aecDummyInput<tag> and
// aecDummyOutput<tag>, the link dummies), connections still routed to such a
// module where the document no longer has it, and the inputs marked as
// closing a loop (loop_checked).
struct AnalysisTraces {
    std::vector<std::string> addedModules;    // ids in list order
    std::vector<std::string> missingTargets;  // ids of added modules that connections name, first use first
    size_t markedInputs = 0;
    bool Any() const { return !addedModules.empty() || !missingTargets.empty() || markedInputs > 0; }
};

AnalysisTraces FindAnalysisTraces(const jTopo& topo);

// The modules of a topology and their connections, as the analysis report
// reads them.
using topoindex::Connection;
using topoindex::ForEachConnection;
using topoindex::ModuleIndex;

// How a DSP number of an analysed topology is used.
enum class DspRole {
    kDsp,       // one of the product's DSPs
    kAecChain,  // the number of an AEC chain, beyond the real DSPs
    kOutside,   // no DSP of the product and no AEC chain
};

// The numbers beyond the product's DSPs that an AEC chain runs on: a chain
// gets DSP count + the tag of its AEC source module (type 5), which it holds.
std::set<int> AecChainDsps(const ModuleIndex& index, int dspCount);
DspRole RoleOf(int dsp, int dspCount, const std::set<int>& aecChainDsps);
// "DSP 1", "AEC chain DSP 3", "DSP 4 (not a DSP of the product)".
std::string DspTitle(int dsp, DspRole role);

// Reads a whole binary file. False with a one-line problem when it cannot be
// opened or read, or is longer than any flowchart image
// (flowchart::kMaxImageLength).
bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);

// A module's id as a person reads it (the library's rule).
using api::PrintableId;

}  // namespace cli::tools
