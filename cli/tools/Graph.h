// The analysed topology as a Graphviz graph: one cluster per DSP number, a
// node per module with its input ports on the left and its output
// ports on the right, the dummies and the edges that cross DSPs set apart,
// the edges into inputs that cut a loop dashed, and a legend of every look
// used. The DOT text is written here; svg, png and pdf are rendered by
// Graphviz's dot when it is installed.
#pragma once

#include <string>
#include <vector>

#include "support/Io.h"
#include "tools/TopoView.h"

namespace cli::tools {

// The DSP count of the product that produced an analysed topology: an AEC
// chain runs on DSP number (DSP count + tag of its source module), so a
// placed AEC source (type 5) tells it; without one every number in use is
// taken as a real DSP.
int InferDspCount(const ModuleIndex& index);

// A DSP's load against the budget, as the graph shows it behind the load:
// " of B (P %)", B the budget and P the load's share of it, rounded.
std::string LoadAgainstBudget(float load);

// What the picture shows beside the analysed topology, each optional.
struct GraphInputs {
    // The report of its analysis: each module shows its CPU cost and each
    // DSP box its load against the budget.
    const AnalysisReport* costs = nullptr;
    // The resource file: modules show the name of their type.
    const ExportModules* catalogue = nullptr;
    // The topology that was compiled: its modules that the analysed one
    // lacks are drawn greyed, as left out.
    const jTopo* compiled = nullptr;
};

// DOT text of one topology.
std::string GraphDot(const jTopo& topo, const AnalysisReport* costs = nullptr);
std::string GraphDot(const jTopo& topo, const GraphInputs& inputs);

enum class GraphFormat { kDot, kSvg, kPng, kPdf };

// "dot", "svg", "png" or "pdf".
bool ParseGraphFormat(const std::string& text, GraphFormat& format);
const char* FormatName(GraphFormat format);
// The format an output file's name asks for by its extension (.dot or .gv,
// .svg, .png, .pdf, in any case); false for any other name.
bool FormatOfPath(const std::string& path, GraphFormat& format);

// Full path of Graphviz's dot in PATH, or empty when it is not installed.
std::string FindDot();

// Renders DOT text with the dot program into outputPath, or into `rendered`
// when outputPath is empty. False with a one-line problem when dot fails.
bool RenderDot(const std::string& dotProgram, const std::string& dotText, GraphFormat format,
               const std::string& outputPath, std::string& rendered, std::string& problem);

// The problem printed when svg, png or pdf is asked for without dot.
std::string DotMissingText(GraphFormat format);

// `mervane graph ANALYSED.json [--resource FILE] [-o FILE] [--format dot|svg|png|pdf]`. dotProgram
// is the dot to use, empty for none (the command passes FindDot()).
int RunGraph(const std::vector<std::string>& args, Io& io, const std::string& dotProgram);

}  // namespace cli::tools
