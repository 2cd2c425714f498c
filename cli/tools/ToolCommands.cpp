// The tools' subcommands, the warning on an analysed topology given to
// `mervane compile` and the summary that ends it.
#include <string>
#include <vector>

#include "support/Args.h"
#include "tools/Graph.h"
#include "tools/Summary.h"
#include "tools/ToolCommands.h"

namespace cli::tools {

int GraphCommand(const std::vector<std::string>& args, Io& io) {
    return RunGraph(args, io, FindDot());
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
// the loss permanent. Said as soon as the call has read it, before the
// analysis, while the user can still stop it.
bool WarnIfAnalysed(const std::string& topologyPath, const TopoDocument& document, std::ostream& err) {
    const jTopo* topo = api::FirstTopology(document);
    if (!topo) return false;
    const AnalysisTraces traces = FindAnalysisTraces(*topo);
    if (!traces.Any()) return false;
    err << "mervane compile: warning: " << topologyPath << " already holds the results of an analysis ("
        << TracesText(traces)
        << "): compiling it again can drop modules for good, since the walks do not follow inputs marked "
           "as closing a loop and skip what lies behind them. Compile the original topology instead, and "
           "write the result to another file than the topology (-o) so that the original stays.\n";
    return true;
}

bool WarnIfAnalysedFile(const std::string& topologyPath, std::ostream& err) {
    // Anything but a regular file is the call's to report: the load refuses
    // it without waiting on it.
    TopoDocument document;
    std::string problem;
    return LoadTopologyFile(topologyPath, document, problem) && WarnIfAnalysed(topologyPath, document, err);
}

}  // namespace cli::tools
