// The tools' subcommands, the check before `mervane compile` and the
// summary that ends it.
#include <optional>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "api/Products.h"
#include "tools/Graph.h"
#include "tools/Inspect.h"
#include "tools/Summary.h"
#include "tools/ToolCommands.h"

namespace cli::tools {

namespace {

std::string GraphHelp() {
    const std::string budget = std::to_string(PrintedCpuBudget());
    return
    "Usage: mervane graph ANALYSED.json [--resource FILE] [--topology FILE] [-o FILE]\n"
    "                     [--format dot|svg|png|pdf]\n"
    "\n"
    "Draws the first topology of an analysed topology file (the output of\n"
    "'mervane compile') as a Graphviz graph: one box per DSP (AEC chain DSPs\n"
    "too), one node per module with its id, type and nid, its input ports on\n"
    "the left and its output ports on the right. Links between DSPs are red,\n"
    "the dummy modules the analysis adds (link and AEC dummies) grey and\n"
    "dashed, the edges into inputs that cut a loop dashed, and a dashed purple\n"
    "edge leads from an AEC chain to the DSP it feeds. A legend at the top\n"
    "names every colour and line style the picture uses.\n"
    "\n"
    "Options:\n"
    "  --resource FILE      the DSP resource file of the compile: each module shows\n"
    "                       its type's name (\"peq (30)\") and CPU cost, each DSP\n"
    "                       box its load against the budget of " + budget + " (\"DSP 0:\n"
    "                       29.00" + LoadAgainstBudget(29.0f) + "\"), a DSP over it in red\n"
    "  --topology FILE      the topology that was compiled: its modules that the\n"
    "                       analysis left out are drawn greyed, with the reason\n"
    "  -o, --output FILE    write to FILE, which may not be an input (default:\n"
    "                       standard output); its extension (.dot or .gv, .svg,\n"
    "                       .png, .pdf) gives the format\n"
    "  --format FORMAT      dot (the default), or svg, png or pdf rendered with\n"
    "                       Graphviz's dot, which must be installed (on Debian:\n"
    "                       apt-get install graphviz); overrides the extension\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 success, 1 a file cannot be read or rendered, 2 usage error.\n";
}

const char kInspectHelp[] =
    "Usage: mervane inspect FLOWCHART.db [--json]\n"
    "\n"
    "Verifies the CRC of a flowchart image and decodes it: the header (module\n"
    "count, version, the 12 buffer counts) and every record (module number,\n"
    "type, tag, port counts, DSP, interface type, buffer numbers, physical\n"
    "ports), grouped per DSP. A cut or inconsistent image is reported with the\n"
    "record and the byte offset concerned; nothing past the end is read, and\n"
    "no more records are decoded than the header counts: bytes after them are\n"
    "reported with their offset and length.\n"
    "\n"
    "Options:\n"
    "  --json               print the result as one JSON object\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 the image holds together (warnings allowed), 1 it is cut,\n"
    "damaged or cannot be read, 2 usage error.\n";

}  // namespace

int GraphCommand(const std::vector<std::string>& args, Io& io) {
    if (AsksForHelp(args)) {
        io.out << GraphHelp();
        return kExitOk;
    }
    return RunGraph(args, io, FindDot());
}

int InspectCommand(const std::vector<std::string>& args, Io& io) {
    if (AsksForHelp(args)) {
        io.out << kInspectHelp;
        return kExitOk;
    }
    return RunInspect(args, io);
}

namespace {

// "a, b, c, ..." of at most three ids.
std::string SomeIds(const std::vector<std::string>& ids) {
    constexpr size_t kIdsShown = 3;
    std::string text;
    for (size_t i = 0; i < ids.size() && i < kIdsShown; ++i) text += (i ? ", " : "") + PrintableId(ids[i]);
    return ids.size() > kIdsShown ? text + ", ..." : text;
}

std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 added modules (dummy_output0, dummy_input1); 3 inputs marked loop_checked;
// buffer_num not 0 (DSP 0: 7), where the buffer numbering starts"
std::string TracesText(const AnalysisTraces& traces) {
    std::vector<std::string> parts;
    if (!traces.addedModules.empty())
        parts.push_back(Counted(traces.addedModules.size(), "added module", "added modules") + " (" +
                        SomeIds(traces.addedModules) + ")");
    if (!traces.missingTargets.empty())
        parts.push_back("connections to " + SomeIds(traces.missingTargets) + ", which the document lacks");
    if (traces.markedInputs > 0)
        parts.push_back(Counted(traces.markedInputs, "input", "inputs") + " marked loop_checked");
    if (!traces.bufferStarts.empty()) {
        constexpr size_t kShown = 3;
        std::string starts;
        for (size_t i = 0; i < traces.bufferStarts.size() && i < kShown; ++i)
            starts += (i ? ", " : "") + std::string("DSP ") + std::to_string(traces.bufferStarts[i].first) + ": " +
                      std::to_string(traces.bufferStarts[i].second);
        if (traces.bufferStarts.size() > kShown) starts += ", ...";
        parts.push_back("buffer_num not 0 (" + starts + "), where the buffer numbering starts");
    }
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

// A document that an analysis already wrote does not compile to the same
// result again: the walks do not follow inputs marked as closing a loop, so
// whatever only those inputs reach is dropped, and an in-place compile makes
// the loss permanent. Said before the call, while the user can still stop it.
void WarnIfAnalysed(const CompileOutcome& outcome, Io& io) {
    // Anything but a regular file is the call's to report: the load refuses it
    // without waiting on it.
    TopoDocument document;
    std::string problem;
    if (!LoadTopologyFile(outcome.topologyPath, document, problem)) return;
    const jTopo* topo = FirstTopology(document);
    if (!topo) return;
    const AnalysisTraces traces = FindAnalysisTraces(*topo);
    if (!traces.Any()) return;
    io.err << "mervane compile: warning: " << outcome.topologyPath << " already holds the results of an analysis ("
           << TracesText(traces)
           << "): compiling it again can drop modules for good, since the walks do not follow inputs marked "
              "as closing a loop and skip what lies behind them. Compile the original topology instead, and "
              "write the result to another file than the topology (-o) so that the original stays.\n";
}

// The summary of what the call placed where. It only reports: the compile's
// own status stands.
int PrintDspSummary(const CompileOutcome& outcome, Io& io) {
    const std::optional<ProductSettings> product = api::ProductSettingsOf(outcome.productType, outcome.subtype);
    if (!product || outcome.callResult != 0) return 0;
    if (!outcome.outputWritten) {
        // What is there is left from an earlier compile, if anything.
        if (!outcome.json) io.out << "no summary: the call wrote no analysed topology\n";
        return 0;
    }
    CompileFiles files;
    files.topology = outcome.topologyPath;
    files.analysed = outcome.outputPath;
    files.resource = outcome.resourcePath;
    files.image = outcome.flowchartPath;
    files.imageWritten = outcome.imageWritten;
    files.dspCount = product->dspNum;
    CompileSummary summary;
    std::string problem;
    if (!SummariseCompile(files, outcome.report, summary, problem)) {
        if (!outcome.json) io.out << "no summary: " << problem << "\n";
        return 0;
    }
    if (outcome.json) {
        io.out << SummaryJson(summary) << "\n";
    } else if (outcome.quiet) {
        for (const SummaryWarning& warning : summary.warnings) io.out << "warning: " << warning.text << "\n";
    } else {
        io.out << SummaryText(summary);
    }
    return 0;
}

}  // namespace cli::tools
