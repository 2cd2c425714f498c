// The per-DSP summary that ends a compile: for each DSP the modules placed on
// it, its CPU load against the budget, its buffers, its physical ports per
// interface kind and its links to other DSPs, followed by warnings a person
// can act on (modules left out, loops cut, DSPs over budget, ...).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "api/Session.h"
#include "tools/TopoView.h"

namespace cli::tools {

struct SummaryModule {
    std::string id;
    int type = 0;
    int nid = 0;
    float cpu = 0.0f;
    bool costed = false;     // the resource file has the module's type
    bool linkDummy = false;  // a dummy module that carries a link between DSPs
};

// Physical ports of one interface kind on one DSP: how many are set up and
// the highest channel among them (the count the DSP firmware sizes by).
struct PhyUse {
    int inputs = 0;
    int highestInput = 0;
    int outputs = 0;
    int highestOutput = 0;
};

// A connection between modules on two DSPs, followed through the dummy
// modules that carry it, as the analysis reports it.
using CrossLink = ReportedLink;

struct DspSummary {
    int dsp = 0;
    DspRole role = DspRole::kDsp;
    std::vector<SummaryModule> modules;  // processing order
    float cpuLoad = 0.0f;
    int buffers = 0;
    std::array<PhyUse, kIntTypes> phy{};
    int linksOut = 0;
    int linksIn = 0;
};

struct SummaryWarning {
    std::string kind;  // "left_out", "loop_cut", "cpu_over_budget", ...
    std::string text;  // one line, without line end
    std::vector<std::string> modules;
    int dsp = -1;  // the DSP concerned, or -1
    // What follows from the product's own rules (a product with no DSP,
    // modules its own wiring removes): a note, not counted as a warning.
    bool note = false;
};

struct CompileSummary {
    int dspCount = 0;
    std::vector<DspSummary> dsps;  // ascending DSP number
    std::vector<CrossLink> links;
    std::vector<SummaryWarning> warnings;
};

struct SummaryInput {
    const jTopo* analysed = nullptr;  // first topology of the analysed document
    // What the analysis placed where: modules, costs, links, loops, modules
    // left out, and the image it built. Null or not analysed: there is
    // nothing to summarise.
    const AnalysisReport* report = nullptr;
    // Whether the compile wrote flowchart.db, the report's image.
    bool imageWritten = false;
    int dspCount = 0;  // the product's DSP count
    // Of the report's modules left out, those the product's own rules
    // remove (a note); null: none.
    const std::vector<std::string>* leftOutByOwnRules = nullptr;
};

CompileSummary BuildSummary(const SummaryInput& input);

// The summary of a compile from what the call kept: the analysed topology as
// the call read it back, the report and the image. False with a one-line
// problem when the call read back no analysed topology from `outputPath`, so
// there is nothing to summarise.
bool SummariseCompile(const api::CompileResult& result, const std::string& outputPath, CompileSummary& summary,
                      std::string& problem);

// The table and the warnings and notes, with `detailed` also the module
// lists and the links, each line ending in a line break.
std::string SummaryText(const CompileSummary& summary, bool detailed);
// "warning: TEXT" or "note: TEXT", without line end.
std::string SummaryWarningLine(const SummaryWarning& warning);
// One line of JSON, {"summary":{...}}, without line end.
std::string SummaryJson(const CompileSummary& summary);

}  // namespace cli::tools
