// The compile summary worked out again from the files a compile wrote, for
// the comparison with the summary that the analysis report gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/Summary.h"

class ExportModules;

namespace reference {

// Paths of what a compile read and wrote.
struct CompileFiles {
    std::string topology;  // the document compiled
    std::string analysed;  // the output file
    std::string resource;
    std::string image = "flowchart.db";
    // False when the compile did not write the image: a file there is left
    // from an earlier compile and is not looked at.
    bool imageWritten = true;
    int dspCount = 0;
};

struct TracedSummaryInput {
    const jTopo* analysed = nullptr;  // first topology of the analysed document
    const jTopo* compiled = nullptr;  // first topology of the document that was compiled; null: unknown
    // flowchart.db as read; null when it could not be read, with the reason.
    const std::vector<uint8_t>* image = nullptr;
    std::string imageProblem;
    ExportModules* catalogue = nullptr;  // the resource file; null: no costs
    int dspCount = 0;                    // the product's DSP count
};

cli::tools::CompileSummary BuildSummaryByTracing(const TracedSummaryInput& input);
bool SummariseCompileByTracing(const CompileFiles& files, cli::tools::CompileSummary& summary,
                               std::string& problem);

}  // namespace reference
