// The tools' subcommands and the summary that ends `mervane compile`.
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "entry/ProductTable.h"
#include "tools/Graph.h"
#include "tools/Inspect.h"
#include "tools/Summary.h"

namespace cli::tools {

namespace {

const char kGraphHelp[] =
    "Usage: mervane graph ANALYSED.json [-o FILE] [--format dot|svg|png]\n"
    "\n"
    "Draws the first topology of an analysed topology file (the output of\n"
    "'mervane compile') as a Graphviz graph: one box per DSP (AEC chain DSPs\n"
    "too), one node per module with its id, type and nid, its input ports on\n"
    "the left and its output ports on the right. Links between DSPs are red,\n"
    "the dummy modules that carry them grey and dashed, and the edges into\n"
    "inputs that cut a loop dashed.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE    write to FILE (default: standard output)\n"
    "  --format FORMAT      dot (default): the DOT text; svg or png: rendered\n"
    "                       with Graphviz's dot, which must be installed\n"
    "                       (on Debian: apt-get install graphviz)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 success, 1 the file cannot be read or rendered, 2 usage error.\n";

const char kInspectHelp[] =
    "Usage: mervane inspect FLOWCHART.db [--json]\n"
    "\n"
    "Verifies the CRC of a flowchart image and decodes it: the header (module\n"
    "count, version, the 12 buffer counts) and every record (module number,\n"
    "type, tag, port counts, DSP, interface type, buffer numbers, physical\n"
    "ports), grouped per DSP. A cut or inconsistent image is reported with the\n"
    "record and the byte offset concerned; nothing past the end is read.\n"
    "\n"
    "Options:\n"
    "  --json               print the result as one JSON object\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 the image holds together (warnings allowed), 1 it is cut,\n"
    "damaged or cannot be read, 2 usage error.\n";

int GraphCommand(const std::vector<std::string>& args, Io& io) {
    if (AsksForHelp(args)) {
        io.out << kGraphHelp;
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

// The summary of what the call placed where. It only reports: the compile's
// own status stands.
int PrintDspSummary(const CompileOutcome& outcome, Io& io) {
    const ProductChoice product = SelectProduct(outcome.productType, outcome.subtype);
    if (product.analyser == AnalyserClass::None || outcome.callResult != 0) return 0;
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
    files.dspCount = product.settings.dspNum;
    CompileSummary summary;
    std::string problem;
    if (!SummariseCompile(files, summary, problem)) {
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

const CommandRegistrar graphCommand{{"graph", GraphCommand, "draw an analysed topology as a Graphviz graph (dot, svg, png)"}};
const CommandRegistrar inspectCommand{
    {"inspect", InspectCommand, "verify and decode a flowchart.db image, record by record, per DSP"}};
const CompileStepRegistrar summaryStep{PrintDspSummary};

}  // namespace

}  // namespace cli::tools
