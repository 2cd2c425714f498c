// Read-only views of an analysed topology that the summary and the graph
// share: loading a document file, recognising the dummy modules that carry a
// connection between two DSPs, resolving connections, and naming the DSP
// numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/Documents.h"

namespace cli::tools {

// The physical interface kinds (kIntTypeNames), as the tools list them:
// "TDM, LP0, LP1".
std::string PhyKindList();

// Reads a whole regular file with the library's own read (no FIFO or device
// is read, no open waits). False with a one-line problem when it cannot be
// opened, is too large for the library, or is empty or unreadable. The path
// is the tool's (UTF-8), handed to the library in its code page.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem);

// Reads and parses a topology document, as api::LoadTopologyFile, from a
// path of the tool's.
bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial = nullptr);

// The dummy modules that carry a connection from one DSP to another:
// dummy_output<s> (type 21) collects what leaves DSP s, dummy_input<d>
// (type 6) delivers it on DSP d. Input k of either is passed on by output k.
// The analysis report tells them apart the same way.
using added_ids::IsLinkDummy;

// What a document carries from an analysis that already ran on it: the
// modules the analysis adds (the AEC dummies aecDummyInput<tag> and
// aecDummyOutput<tag>, the link dummies), connections still routed to such a
// module where the document no longer has it, and the inputs marked as
// closing a loop (loop_checked).
struct AnalysisTraces {
    std::vector<std::string> addedModules;    // ids in list order
    std::vector<std::string> missingTargets;  // ids of added modules that connections name, first use first
    size_t markedInputs = 0;
    // The non-zero entries of buffer_num, (DSP, value): the buffer numbering
    // of a DSP starts from its entry.
    std::vector<std::pair<size_t, int>> bufferStarts;
    bool Any() const {
        return !addedModules.empty() || !missingTargets.empty() || markedInputs > 0 || !bufferStarts.empty();
    }
};

AnalysisTraces FindAnalysisTraces(const jTopo& topo);

// The modules of a topology and their connections, as the analysis report
// reads them.
using ::ForEachConnection;
using ::ModuleIndex;
using ::PortConnection;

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
// A CPU cost or load as the tools print it, "29.00".
std::string CpuText(double cpu);
// Only a DSP of the product has a budget to be over.
inline bool OverBudget(DspRole role, float load) { return role == DspRole::kDsp && load > kDspCpuBudget; }

// Reads a whole regular file with the library's own read. False with a
// one-line problem when it cannot be opened or read, or is longer than any
// flowchart image (flowchart::kMaxImageLength).
bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);

// A module's id as a person reads it (the library's rule).
using api::PrintableId;

}  // namespace cli::tools
