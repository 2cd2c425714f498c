#include "tools/Graph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Args.h"
#include "OutputCheck.h"
#include "platform/PlatformFiles.h"
#include "Platform.h"
#include "tools/RunProgram.h"
#include "entry/ExportModules.h"
#include "topo/ReportNotes.h"
#include "topo/ModuleTypes.h"

namespace cli::tools {

namespace {

const char* const kCrossColor = "#c62828";
const char* const kLoopColor = "#555555";

// Text inside a DOT string: quotes and backslashes escaped, control
// characters shown as '?'.
std::string DotText(const std::string& text) {
    std::string escaped;
    for (char c : PrintableId(text)) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Text inside an HTML-like label.
std::string HtmlText(const std::string& text) {
    std::string escaped;
    for (char c : PrintableId(text)) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string PhyText(int phyId, int intType) {
    const std::string kind = intType >= 0 && intType < kIntTypes ? kIntTypeNames[intType] : "kind " + std::to_string(intType);
    return kind + " " + std::to_string(phyId);
}

std::string InputText(const jModule& module, size_t position) {
    const auto& port = module.list_port_rx.getVec()[position];
    if (!port) return "?";
    std::string text = std::to_string(port->id);
    if (IsLinkDummy(module) && module.type == kLinkOutputModule)
        text += " to DSP " + std::to_string(port->match_dsp_index);
    if (module.interface_type == kOutputInterfaceClass && port->bid != 0)
        text += ": " + PhyText(port->phy_id, port->int_type);
    return text;
}

std::string OutputText(const jModule& module, size_t position) {
    const auto& port = module.list_port_tx.getVec()[position];
    if (!port) return "?";
    std::string text = std::to_string(port->id);
    if (IsLinkDummy(module) && module.type == kLinkInputModule)
        text += " from DSP " + std::to_string(port->match_dsp_index);
    if (module.interface_type == kInputInterfaceClass && port->bid != 0)
        text += ": " + PhyText(port->phy_id, port->int_type);
    return text;
}

// A column of port cells, each a port of the node named prefix + position.
template <typename Text>
std::string PortColumn(const char* prefix, size_t count, Text text) {
    std::string column = "<td><table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"2\">";
    for (size_t k = 0; k < count; ++k)
        column += "<tr><td port=\"" + std::string(prefix) + std::to_string(k) + "\">" + HtmlText(text(k)) + "</td></tr>";
    return column + "</table></td>";
}

struct NodeLook {
    const char* fill;
    const char* line;
    bool dashed;
};

NodeLook LookOf(const jModule& module) {
    if (IsLinkDummy(module)) return {"#e0e0e0", "#757575", true};
    if (module.interface_type == kInputInterfaceClass) return {"#e3f2e1", "black", false};
    if (module.interface_type == kOutputInterfaceClass) return {"#fdebd3", "black", false};
    return {"white", "black", false};
}

std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// "DSP 0: 29.00" and the load against the budget; numbers beyond the
// product's DSPs have no budget and show their load alone.
std::string LoadTitle(int dsp, DspRole role, float load) {
    std::string title = DspTitle(dsp, role) + ": " + Fixed2(load);
    if (role != DspRole::kDsp) return title;
    return title + LoadAgainstBudget(load);
}

// An HTML-like table rather than a record: Graphviz cannot route an edge
// between two record nodes of one rank, which loops and AEC chains make.
// Inputs on the left, id, type and nid in the middle, outputs on the right.
std::string NodeLabel(const jModule& module, const ReportedModule* costed) {
    const NodeLook look = LookOf(module);
    std::string label = "<<table border=\"1\" cellborder=\"0\" cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"" +
                        std::string(look.fill) + "\" color=\"" + look.line + "\"" +
                        (look.dashed ? " style=\"dashed\"" : "") + "><tr>";
    const size_t inputs = module.list_port_rx.getVec().size();
    const size_t outputs = module.list_port_tx.getVec().size();
    if (inputs > 0) label += PortColumn("i", inputs, [&](size_t k) { return InputText(module, k); });
    label += "<td cellpadding=\"4\">" + HtmlText(module.id) + "<br/>type " + std::to_string(module.type) + ", nid " +
             std::to_string(module.nid);
    if (costed && costed->costed) label += "<br/>cpu " + Fixed2(costed->cpu);
    label += "</td>";
    if (outputs > 0) label += PortColumn("o", outputs, [&](size_t j) { return OutputText(module, j); });
    return label + "</tr></table>>";
}

std::string ClusterStyle(DspRole role) {
    switch (role) {
        case DspRole::kDsp:
            return "style=\"rounded,filled\"; fillcolor=\"#eef3fb\"; color=\"#3f6fb0\"";
        case DspRole::kAecChain:
            return "style=\"rounded,filled\"; fillcolor=\"#f6effa\"; color=\"#7b4fa0\"";
        case DspRole::kOutside:
            break;
    }
    return "style=\"rounded,filled,dashed\"; fillcolor=\"#fbeaea\"; color=\"#c62828\"";
}

std::string NodeName(const ModuleIndex& index, const jModule* module) {
    return "m" + std::to_string(index.PositionOf(module));
}

// The DOT text, built in three parts: clusters with their nodes, nodes for
// modules that connections name but the topology lacks, and the edges.
class DotBuilder {
public:
    DotBuilder(const jTopo& topo, const AnalysisReport* costs) : topo(topo), index(topo), costs(costs) {
        // The report lists the records in the same order as the index.
        if (costs && costs->modules.size() != index.Modules().size()) this->costs = nullptr;
        if (!this->costs) return;
        for (const DspLoad& load : this->costs->loads) loads[load.dsp] = load.cpu;
    }

    std::string Build() {
        std::ostringstream dot;
        dot << "digraph mervane {\n"
            << "  graph [rankdir=LR, newrank=true, nodesep=0.3, ranksep=0.7, fontname=\"Helvetica\", fontsize=12,"
               " labelloc=t, label=\""
            << Title() << "\"];\n"
            << "  node [shape=none, margin=0, fontname=\"Helvetica\", fontsize=10];\n"
            << "  edge [fontname=\"Helvetica\", fontsize=9, arrowsize=0.7];\n";
        WriteClusters(dot);
        std::string edges = Edges();
        for (const auto& [id, name] : missing)
            dot << "  " << name << " [shape=box, style=\"dashed\", color=\"" << kCrossColor << "\", label=\""
                << DotText(id) << "\\n(no such module)\"];\n";
        dot << edges << "}\n";
        return dot.str();
    }

private:
    std::string Title() const {
        return "topology " + DotText(topo.id) +
               "\\nred edge: link between DSPs   grey dashed node: dummy link module   dashed edge: input that "
               "cuts a loop";
    }

    void WriteClusters(std::ostringstream& dot) const {
        std::map<int, std::vector<const jModule*>> byDsp;
        for (const jModule* module : index.Modules()) {
            // A repeated id is drawn once, as connections reach only the first.
            if (index.Find(module->id) == module) byDsp[module->dsp_index].push_back(module);
        }
        const int dspCount = InferDspCount(index);
        const std::set<int> aecChains = AecChainDsps(index, dspCount);
        for (const auto& [dsp, modules] : byDsp) {
            const DspRole role = RoleOf(dsp, dspCount, aecChains);
            const auto load = loads.find(dsp);
            const std::string title = load == loads.end() ? DspTitle(dsp, role) : LoadTitle(dsp, role, load->second);
            dot << "  subgraph \"cluster_dsp" << dsp << "\" {\n"
                << "    label=\"" << title << "\"; " << ClusterStyle(role) << "; penwidth=1.5;\n";
            for (const jModule* module : modules) {
                const ReportedModule* costed = costs ? &costs->modules[index.PositionOf(module)] : nullptr;
                dot << "    " << NodeName(index, module) << " [label=" << NodeLabel(*module, costed) << "];\n";
            }
            dot << "  }\n";
        }
    }

    std::string MissingNode(const std::string& id) {
        auto found = missing.find(id);
        if (found == missing.end()) found = missing.emplace(id, "x" + std::to_string(missing.size())).first;
        return found->second;
    }

    std::string Edges() {
        std::string edges;
        ForEachConnection(index, [&](const Connection& connection) {
            const std::string from = NodeName(index, connection.source) + ":o" +
                                     std::to_string(connection.outputPosition) + ":e";
            std::vector<std::string> attributes;
            std::string to;
            if (!connection.target) {
                to = MissingNode(connection.next->m_id);
                attributes.push_back("color=\"" + std::string(kCrossColor) + "\"");
            } else if (!connection.input) {
                to = NodeName(index, connection.target);
                attributes.push_back("color=\"" + std::string(kCrossColor) + "\"");
                attributes.push_back("label=\"no input " + std::to_string(connection.next->id) + "\"");
            } else {
                to = NodeName(index, connection.target) + ":i" + std::to_string(connection.next->id) + ":w";
                if (connection.target->dsp_index != connection.source->dsp_index) {
                    attributes.push_back("color=\"" + std::string(kCrossColor) + "\"");
                    attributes.push_back("fontcolor=\"" + std::string(kCrossColor) + "\"");
                    attributes.push_back("penwidth=2.4");
                    attributes.push_back("label=\"DSP " + std::to_string(connection.source->dsp_index) + " to " +
                                         std::to_string(connection.target->dsp_index) + "\"");
                }
                if (connection.input->loop_checked != 0) {
                    // Kept out of the ranking: the order does not follow it either.
                    attributes.push_back("style=dashed");
                    attributes.push_back("constraint=false");
                    if (connection.target->dsp_index == connection.source->dsp_index)
                        attributes.push_back("color=\"" + std::string(kLoopColor) + "\"");
                }
            }
            edges += "  " + from + " -> " + to;
            if (!attributes.empty()) {
                edges += " [";
                for (size_t i = 0; i < attributes.size(); ++i) edges += (i ? ", " : "") + attributes[i];
                edges += "]";
            }
            edges += ";\n";
        });
        return edges;
    }

    const jTopo& topo;
    ModuleIndex index;
    const AnalysisReport* costs;    // null: no costs shown
    std::map<int, float> loads;     // DSP number to load
    std::map<std::string, std::string> missing;  // id to node name
};

bool ReadWhole(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// Without its line end: dot on Windows ends its lines in CR LF.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return PrintableId(line);
}

// A folder of its own for the files handed to dot, removed on every path.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            auto candidate = base / ("mervane-graph-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate, error)) path = candidate;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

}  // namespace

std::string LoadAgainstBudget(float load) {
    char percent[48];
    std::snprintf(percent, sizeof percent, " (%.0f %%)", 100.0 * load / kDspCpuBudget);
    return " of " + std::to_string(PrintedCpuBudget()) + percent;
}

int InferDspCount(const ModuleIndex& index) {
    int highest = -1;
    for (const jModule* module : index.Modules()) {
        if (module->type == kAecSourceModule && module->dsp_index > module->tag_id && module->tag_id >= 0)
            return module->dsp_index - module->tag_id;
        highest = std::max(highest, module->dsp_index);
    }
    // A DSP number as high as an int goes counts as the last one.
    return highest < std::numeric_limits<int>::max() ? highest + 1 : highest;
}

std::string GraphDot(const jTopo& topo, const AnalysisReport* costs) { return DotBuilder(topo, costs).Build(); }

bool ParseGraphFormat(const std::string& text, GraphFormat& format) {
    if (text == "dot") {
        format = GraphFormat::kDot;
    } else if (text == "svg") {
        format = GraphFormat::kSvg;
    } else if (text == "png") {
        format = GraphFormat::kPng;
    } else {
        return false;
    }
    return true;
}

const char* FormatName(GraphFormat format) {
    switch (format) {
        case GraphFormat::kDot:
            return "dot";
        case GraphFormat::kSvg:
            return "svg";
        case GraphFormat::kPng:
            break;
    }
    return "png";
}

std::string FindDot() {
    std::string pathVariable;
    if (!EnvironmentVariable("PATH", pathVariable)) return "";
#ifdef _WIN32
    const char separator = ';';
    const char* const names[] = {"dot.exe"};
#else
    const char separator = ':';
    const char* const names[] = {"dot"};
#endif
    std::stringstream folders(pathVariable);
    std::string folder;
    while (std::getline(folders, folder, separator)) {
        if (folder.empty()) continue;
        for (const char* name : names) {
            const std::filesystem::path candidate = FsPath(folder) / name;
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) return PathText(candidate);
        }
    }
    return "";
}

std::string DotMissingText(GraphFormat format) {
    return std::string("--format ") + FormatName(format) +
           " needs Graphviz's dot, which is not installed (on Debian: apt-get install graphviz); "
           "--format dot writes the graph without it";
}

bool RenderDot(const std::string& dotProgram, const std::string& dotText, GraphFormat format,
               const std::string& outputPath, std::string& rendered, std::string& problem) {
    const ScratchFolder scratch;
    if (scratch.Path().empty()) {
        problem = "cannot make a temporary folder for dot";
        return false;
    }
    const auto input = scratch.Path() / "graph.dot";
    // dot writes into the scratch folder: a failed run leaves the user's
    // file as it was.
    const auto output = scratch.Path() / ("graph." + std::string(FormatName(format)));
    const auto messages = scratch.Path() / "dot.err";
    {
        std::ofstream file(input, std::ios::binary);
        file << dotText;
        if (!file) {
            problem = "cannot write " + PathText(input);
            return false;
        }
    }
    const std::vector<std::string> arguments{std::string("-T") + FormatName(format), "-o", PathText(output),
                                             PathText(input)};
    const ProgramRun run = RunProgram(dotProgram, arguments, PathText(messages));
    if (run.outcome == ProgramRun::Outcome::kMissing) {
        problem = DotMissingText(format);
        return false;
    }
    if (run.outcome != ProgramRun::Outcome::kExited) {
        problem = "dot failed: " + run.problem;
        return false;
    }
    if (run.exitCode != 0) {
        std::string text;
        ReadWhole(messages, text);
        problem = "dot failed" + (text.empty() ? std::string() : ": " + FirstLine(text));
        return false;
    }
    if (outputPath.empty()) {
        if (ReadWhole(output, rendered)) return true;
        problem = "dot wrote no output";
        return false;
    }
    std::error_code error;
    std::filesystem::copy_file(output, FsPath(outputPath), std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        problem = "cannot write " + outputPath + ": " + error.message();
        return false;
    }
    return true;
}

int RunGraph(const std::vector<std::string>& args, Io& io, const std::string& dotProgram) {
    const std::string command = "graph";
    ParsedArgs parsed;
    std::string problem;
    const std::vector<OptionSpec> known = {{"output", 'o', true}, {"format", 0, true}, {"resource", 0, true}};
    if (!ParseArgs(args, known, parsed, problem)) return UsageError(io, command, problem);
    if (parsed.positionals.size() != 1)
        return UsageError(io, command, "expects one analysed topology file (mervane graph ANALYSED.json "
                                       "[--resource FILE] [-o FILE] [--format dot|svg|png])");
    GraphFormat format = GraphFormat::kDot;
    if (parsed.Has("format") && !ParseGraphFormat(parsed.Value("format"), format))
        return UsageError(io, command, "unknown format '" + parsed.Value("format") + "' (dot, svg or png)");
    const std::string outputPath = parsed.Value("output");
    const std::string& path = parsed.positionals.front();
    if (!outputPath.empty()) {
        std::vector<GuardedFile> inputs{{"the analysed topology", path}};
        if (parsed.Has("resource")) inputs.push_back({"the resource file", parsed.Value("resource")});
        const std::string clash = OutputClash(outputPath, inputs);
        if (!clash.empty()) return UsageError(io, command, clash);
    }

    if (format != GraphFormat::kDot && dotProgram.empty()) {
        io.err << "mervane graph: " << DotMissingText(format) << "\n";
        return kExitFailure;
    }
    // Costs only with the resource file: the analysed document does not hold them.
    ExportModules catalogue;
    const bool withCosts = parsed.Has("resource");
    if (withCosts && catalogue.LoadFile(parsed.Value("resource")) == 0) {
        io.err << "mervane graph: cannot read the resource file " << parsed.Value("resource") << "\n";
        return kExitFailure;
    }
    TopoDocument document;
    bool partial = false;
    if (!LoadTopologyFile(path, document, problem, &partial)) {
        io.err << "mervane graph: " << problem << "\n";
        return kExitFailure;
    }
    const jTopo* topo = FirstTopology(document);
    if (!topo) {
        io.err << "mervane graph: " << path << " holds no topology"
               << (partial ? " that reads whole (a list that is not an array drops its topology)" : "") << "\n";
        return kExitFailure;
    }
    if (partial) io.err << "mervane graph: warning: " << path << " reads only in part; the graph shows what was read\n";
    AnalysisReport costs;
    if (withCosts) costs = ReportOfAnalysed(*topo, &catalogue, InferDspCount(ModuleIndex(*topo)));
    const std::string dot = GraphDot(*topo, withCosts ? &costs : nullptr);

    if (format == GraphFormat::kDot) {
        if (outputPath.empty()) {
            io.out << dot;
            return kExitOk;
        }
        // The library's replacement: only a regular file is written (a FIFO
        // would wait for a reader), and a failure leaves the old file whole.
        std::string narrow;
        if (!LibraryPath(outputPath, narrow) ||
            ReplaceFileContent(narrow, dot.data(), dot.size()) != ReplaceResult::kReplaced) {
            io.err << "mervane graph: cannot write " << outputPath << "\n";
            return kExitFailure;
        }
        return kExitOk;
    }
    std::string rendered;
    if (!RenderDot(dotProgram, dot, format, outputPath, rendered, problem)) {
        io.err << "mervane graph: " << problem << "\n";
        return kExitFailure;
    }
    io.out << rendered;
    return kExitOk;
}

}  // namespace cli::tools
