/*
 * Turns an analysed topology into Graphviz DOT text, with a box per DSP, nodes for modules and
 * edges between port cells, and has dot render it as SVG, PNG or PDF. RunGraph checks the
 * arguments, loads the files, gathers costs, gets the text from GraphDot and writes it or passes
 * it to RenderDot. GraphDot uses a DotBuilder, whose drawing methods return text and also record
 * the looks used and the absent modules that connections name. The legend reads those records, so
 * it must be made after clusters and edges. RenderDot works in a temporary folder and copies the
 * picture out once dot has succeeded.
 */
#include "tools/Graph.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "support/Args.h"
#include "support/CommandOptions.h"
#include "support/OutputCheck.h"
#include "support/Platform.h"
#include "tools/RunProgram.h"

namespace cli::tools {

namespace {

// Some of these colours are written out again as literals in ClusterStyle and BoxLegendOf, so a
// change here has to be repeated there to keep boxes, edges and legend alike.
const char* const kCrossColor = "#c62828";
const char* const kLoopColor = "#555555";
const char* const kAecLinkColor = "#7b4fa0";
const char* const kLeftOutColor = "#9e9e9e";

// Text inside a DOT string: quotes and backslashes escaped, control
// characters shown as '?'.
std::string DotText(const std::string& text) {
    std::string escaped;
    for (char c : PrintableId(text)) {
        // The backslash goes in front of the character, so a"b becomes a\"b and the DOT string
        // does not end early. Line breaks meant for Graphviz must be added after this call, or
        // their backslash would be doubled.
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Text inside an HTML-like label.
std::string HtmlText(const std::string& text) {
    std::string escaped;
    // One pass over the source text keeps the '&' of an added entity from being escaped again:
    // a<b&c becomes a&lt;b&amp;c.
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

// The range test guards the name table. An intType outside it is shown by number, so PhyText(3,
// -1) gives "kind -1 3".
std::string PhyText(int phyId, int intType) {
    const std::string kind = intType >= 0 && intType < kIntTypes ? kIntTypeNames[intType] : "kind " + std::to_string(intType);
    return kind + " " + std::to_string(phyId);
}

// What a module is drawn as; each look has one line in the legend.
enum class Look { kInputClass, kOutputClass, kProcessing, kDummy, kLeftOut, kMissing };

// The dummy test comes first, so a dummy is drawn as one whatever its interface_type says.
// kLeftOut and kMissing do not come from here: the builder picks them, since they depend on the
// topology and not on the module.
Look LookOf(const jModule& module) {
    if (IsLinkDummy(module) || added_ids::IsAecDummy(module)) return Look::kDummy;
    if (module.interface_type == kInputInterfaceClass) return Look::kInputClass;
    if (module.interface_type == kOutputInterfaceClass) return Look::kOutputClass;
    return Look::kProcessing;
}

// The border must be "" and not null when there is none, because NodeLabel and Legend read its
// first character to decide whether to write a style attribute.
struct LookStyle {
    const char* fill;
    const char* line;
    const char* border;  // HTML table style: "" solid, "dashed", "dotted"
    const char* legend;
};

LookStyle StyleOf(Look look) {
    // There is no default label, so a compiler can warn when a new Look is left unhandled.
    // kMissing breaks out to the return at the end, which also gives the function a value on every
    // path.
    switch (look) {
        case Look::kInputClass:
            return {"#e3f2e1", "black", "", "input-class module (signals in from the hardware)"};
        case Look::kOutputClass:
            return {"#fdebd3", "black", "", "output-class module (signals out to the hardware)"};
        case Look::kProcessing:
            return {"white", "black", "", "processing module"};
        case Look::kDummy:
            return {"#e0e0e0", "#757575", "dashed", "dummy module the analysis adds (link or AEC)"};
        case Look::kLeftOut:
            return {"#f5f5f5", kLeftOutColor, "dotted", "left out by the analysis"};
        case Look::kMissing:
            break;
    }
    return {"white", kCrossColor, "dashed", "named by a connection, not in the topology"};
}

// The DSP a link dummy's ports lead to or come from, when all say the same;
// -1 when they differ or there are none.
template <typename Ports>
int CommonMatchDsp(const Ports& ports) {
    // Here -1 stands for "no port seen yet" as well as for "no common DSP". Ports that match DSP 1
    // and 1 give 1, ports that match 1 and 2 give -1.
    int dsp = -1;
    for (const auto& port : ports) {
        // A single null port rules out a common answer, and the remaining ports then name their
        // DSPs one by one.
        if (!port) return -1;
        if (dsp != -1 && port->match_dsp_index != dsp) return -1;
        dsp = port->match_dsp_index;
    }
    return dsp;
}

// "DSP 1, 2": the DSPs that a link dummy's ports lead to or come from.
template <typename Ports>
std::string MatchDsps(const Ports& ports) {
    // The set sorts the numbers and drops repeats: ports that match 2, 1 and 2 give "DSPs 1, 2".
    std::set<int> dsps;
    for (const auto& port : ports)
        if (port) dsps.insert(port->match_dsp_index);
    if (dsps.empty()) return "no DSP";
    std::string text = dsps.size() == 1 ? "DSP " : "DSPs ";
    // The text ends in a space just before the first number and in a digit after that, so the
    // comma is put between numbers and not in front of them.
    for (int dsp : dsps) text += (text.back() == ' ' ? "" : ", ") + std::to_string(dsp);
    return text;
}

// "link to DSP 1" for a dummy_output whose ports go to DSP 1, "AEC
// output, received" for an AEC dummy: said once beside the id, so that
// the ports need not repeat it.
std::string DummyRole(const jModule& module) {
    if (added_ids::IsAecDummy(module)) return module.type == kLinkOutputModule ? "AEC output, sent" : "AEC output, received";
    // An output dummy states the far DSP on its rx ports, an input dummy on its tx ports.
    // InputText and OutputText read the same lists when the ports differ.
    if (module.type == kLinkOutputModule) return "link to " + MatchDsps(module.list_port_rx.getVec());
    return "link from " + MatchDsps(module.list_port_tx.getVec());
}

// Text of one cell in the left column. The position must be below the size of list_port_rx, which
// NodeLabel ensures by counting that same list.
std::string InputText(const jModule& module, size_t position) {
    const auto& port = module.list_port_rx.getVec()[position];
    if (!port) return "?";
    std::string text = std::to_string(port->id);
    // The DSP is added to a port just when the ports have no common one, as DummyRole then lists
    // several. Ports 0 and 1 bound for DSPs 1 and 2 read "0 to DSP 1" and "1 to DSP 2"; if both
    // went to DSP 1, they would read "0" and "1".
    if (IsLinkDummy(module) && module.type == kLinkOutputModule && CommonMatchDsp(module.list_port_rx.getVec()) < 0)
        text += " to DSP " + std::to_string(port->match_dsp_index);
    // On an output-class module the inputs carry the hardware side, so the physical port is shown
    // here; OutputText does the same for input-class modules. A bid of 0 leaves it out.
    if (module.interface_type == kOutputInterfaceClass && port->bid != 0)
        text += ": " + PhyText(port->phy_id, port->int_type);
    return text;
}

// The mirror of InputText for the right column: tx ports, link input dummies and input-class
// modules. A change to the wording of one usually belongs in the other too.
std::string OutputText(const jModule& module, size_t position) {
    const auto& port = module.list_port_tx.getVec()[position];
    if (!port) return "?";
    std::string text = std::to_string(port->id);
    if (IsLinkDummy(module) && module.type == kLinkInputModule && CommonMatchDsp(module.list_port_tx.getVec()) < 0)
        text += " from DSP " + std::to_string(port->match_dsp_index);
    if (module.interface_type == kInputInterfaceClass && port->bid != 0)
        text += ": " + PhyText(port->phy_id, port->int_type);
    return text;
}

// A column of port cells, each a port of the node named prefix + position.
template <typename Text>
std::string PortColumn(const char* prefix, size_t count, Text text) {
    // Cells are named by position and not by port id: prefix "i" and a count of 2 give i0 and i1,
    // and edges address them as node:i0. The callback must return plain text, because the escaping
    // is done here.
    std::string column = "<td><table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"1\">";
    for (size_t k = 0; k < count; ++k)
        column += "<tr><td port=\"" + std::string(prefix) + std::to_string(k) + "\">" + HtmlText(text(k)) + "</td></tr>";
    return column + "</table></td>";
}

// "DSP 0: 29.00" and the load against the budget; numbers beyond the
// product's DSPs have no budget and show their load alone.
std::string LoadTitle(int dsp, DspRole role, float load) {
    std::string title = DspTitle(dsp, role) + ": " + CpuText(load);
    // Any role but kDsp stops here, so the budget and the "over budget" note appear for the
    // product's own DSPs alone.
    if (role != DspRole::kDsp) return title;
    title += LoadAgainstBudget(load);
    return OverBudget(role, load) ? title + ", over budget" : title;
}

// "peq (30)" when the resource file names the type, else "type 30".
std::string TypeText(int type, const ExportModules* catalogue) {
    // A null catalogue, a type it does not list and an entry with an empty name all end in the
    // bare number.
    const ModuleEntry* entry = catalogue ? FindModuleEntry(catalogue, type) : nullptr;
    if (!entry || entry->module_name.empty()) return "type " + std::to_string(type);
    return entry->module_name + " (" + std::to_string(type) + ")";
}

// What a node shows beside its ports.
struct NodeText {
    std::string id;
    std::string type;
    std::vector<std::string> lines;  // below the type, each on a line of its own
};

// An HTML-like table rather than a record: Graphviz cannot route an edge
// between two record nodes of one rank, which loops and AEC chains make.
// Inputs on the left, id, type and nid in the middle, outputs on the right.
std::string NodeLabel(const jModule& module, Look look, const NodeText& text) {
    const LookStyle style = StyleOf(look);
    // The first '<' opens an HTML-like label in DOT and the second one opens the table; the ">>"
    // at the end closes both. The result must therefore be written after label= without quotes.
    std::string label = "<<table border=\"1\" cellborder=\"0\" cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"" +
                        std::string(style.fill) + "\" color=\"" + style.line + "\"" +
                        (*style.border ? std::string(" style=\"") + style.border + "\"" : "") + "><tr>";
    const size_t inputs = module.list_port_rx.getVec().size();
    const size_t outputs = module.list_port_tx.getVec().size();
    // A module without inputs gets no column at all, since an HTML-like table in Graphviz must
    // have at least one row. The same holds for the outputs below.
    if (inputs > 0) label += PortColumn("i", inputs, [&](size_t k) { return InputText(module, k); });
    label += "<td cellpadding=\"3\">";
    // The table's colour attribute affects its border and not its text, so the text of a module
    // left out needs a font tag of its own to turn grey.
    if (look == Look::kLeftOut) label += "<font color=\"" + std::string(kLeftOutColor) + "\">";
    label += HtmlText(text.id) + "<br/>" + HtmlText(text.type);
    for (const std::string& line : text.lines) label += "<br/>" + HtmlText(line);
    if (look == Look::kLeftOut) label += "</font>";
    label += "</td>";
    if (outputs > 0) label += PortColumn("o", outputs, [&](size_t j) { return OutputText(module, j); });
    return label + "</tr></table>>";
}

// What a DSP box is drawn as; each has one line in the legend.
enum class BoxLook { kDsp, kOverBudget, kAecChain, kOutside, kLeftOut };

// The text has no closing semicolon, and both callers add "; margin=4;" after it. Fill and line
// colours are repeated in BoxLegendOf and have to be changed in both places.
std::string ClusterStyle(BoxLook look) {
    switch (look) {
        case BoxLook::kDsp:
            return "style=\"rounded,filled\"; fillcolor=\"#eef3fb\"; color=\"#3f6fb0\"; penwidth=1.5";
        case BoxLook::kOverBudget:
            return "style=\"rounded,filled\"; fillcolor=\"#fde0dc\"; color=\"#c62828\"; fontcolor=\"#c62828\"; "
                   "penwidth=3";
        case BoxLook::kAecChain:
            return "style=\"rounded,filled\"; fillcolor=\"#f6effa\"; color=\"#7b4fa0\"; penwidth=1.5";
        case BoxLook::kOutside:
            return "style=\"rounded,filled,dashed\"; fillcolor=\"#fbeaea\"; color=\"#c62828\"; penwidth=1.5";
        case BoxLook::kLeftOut:
            break;
    }
    return "style=\"rounded,dashed\"; color=\"#9e9e9e\"; fontcolor=\"#757575\"; penwidth=1.5";
}

// The fields point to string literals, yet the text pointer itself can be changed: Legend replaces
// it in its own copy when there are no costs.
struct BoxLegend {
    const char* fill;
    const char* line;
    const char* text;
};

BoxLegend BoxLegendOf(BoxLook look) {
    switch (look) {
        case BoxLook::kDsp:
            return {"#eef3fb", "#3f6fb0", "DSP, its load against the budget"};
        case BoxLook::kOverBudget:
            return {"#fde0dc", "#c62828", "DSP over its budget"};
        case BoxLook::kAecChain:
            return {"#f6effa", "#7b4fa0", "AEC chain DSP"};
        case BoxLook::kOutside:
            return {"#fbeaea", "#c62828", "number that is no DSP of the product"};
        case BoxLook::kLeftOut:
            break;
    }
    return {"white", "#9e9e9e", "modules the analysis left out"};
}

// Each edge look has one line in the legend, drawn with line characters.
enum class EdgeLook { kPlain, kCross, kLoopCut, kAecLink, kBroken, kLeftOut };

// The sample is text placed in a table cell, because a label cannot hold a real edge. Graphviz
// reads its input as UTF-8 by default, so these literals must be compiled to UTF-8.
struct EdgeLegend {
    const char* color;
    const char* sample;
    const char* text;
};

EdgeLegend EdgeLegendOf(EdgeLook look) {
    switch (look) {
        case EdgeLook::kPlain:
            return {"black", "\u2500\u2500\u2500\u25b6", "connection"};
        case EdgeLook::kCross:
            return {kCrossColor, "\u2501\u2501\u2501\u25b6", "link between DSPs"};
        case EdgeLook::kLoopCut:
            return {kLoopColor, "\u254c\u254c\u254c\u25b6", "into an input that cuts a loop"};
        case EdgeLook::kAecLink:
            return {kAecLinkColor, "\u2505\u2505\u2505\u25b6", "AEC chain output to the DSP it feeds"};
        case EdgeLook::kBroken:
            return {kCrossColor, "\u2500\u2500\u2500\u25b6", "to a module or input that is not there (thin)"};
        case EdgeLook::kLeftOut:
            break;
    }
    return {kLeftOutColor, "\u2508\u2508\u2508\u25b6", "connection of a module left out"};
}

// Naming nodes by position avoids quoting module ids and keeps the names short. The prefixes
// separate three kinds of node: m for analysed modules, l for those left out and x for those that
// are named but absent.
std::string NodeName(const ModuleIndex& index, const jModule* module) {
    return "m" + std::to_string(index.PositionOf(module));
}

// An empty list gives no brackets. Two entries a=1 and b=2 give " [a=1, b=2]", with the leading
// space that Edge relies on.
std::string AttributeList(const std::vector<std::string>& attributes) {
    if (attributes.empty()) return "";
    std::string text = " [";
    for (size_t i = 0; i < attributes.size(); ++i) text += (i ? ", " : "") + attributes[i];
    return text + "]";
}

std::string Colored(const char* color) { return "color=\"" + std::string(color) + "\""; }

// The DOT text, built in parts: the legend, clusters with their nodes, the
// modules the analysis left out, nodes for modules that connections name
// but the topology lacks, and the edges. Every look used is noted for the
// legend, which comes last in the text and first in the picture.
class DotBuilder {
public:
    // The costs are looked up by module position, so a report with a different number of modules
    // is ignored as a whole; using it would read past its end or give costs to the wrong modules.
    // The loads then stay empty too, and the boxes show titles without a load.
    DotBuilder(const jTopo& topo, const GraphInputs& inputs) : topo(topo), index(topo), inputs(inputs) {
        // The report lists the records in the same order as the index.
        costs = inputs.costs && inputs.costs->modules.size() == index.Modules().size() ? inputs.costs : nullptr;
        if (costs)
            for (const DspLoad& load : costs->loads) loads[load.dsp] = load.cpu;
        // FindLeftOut looks ids up in index, which is ready here because members are initialised
        // before the constructor body runs.
        if (inputs.compiled) FindLeftOut(*inputs.compiled);
    }

    // The order of the steps matters. The clusters and edges fill lookUsed, boxUsed, edgeUsed and
    // missing; absent modules are known once the edges are done, and Legend runs last because it
    // reads all three sets of looks.
    std::string Build() {
        std::string body = Clusters();
        body += LeftOutCluster();
        std::string edges = Edges();
        if (!missing.empty()) lookUsed.insert(Look::kMissing);
        // Absent modules stand outside the DSP boxes, as their DSP is unknown. The "\\n" is added
        // outside DotText, so it reaches Graphviz as a line break instead of as an escaped
        // backslash.
        for (const auto& [id, name] : missing)
            body += "  " + name + " [shape=box, style=\"dashed\", color=\"" + kCrossColor + "\", label=\"" +
                    DotText(id) + "\\n(no such module)\"];\n";
        // newrank makes Graphviz rank the whole graph together instead of cluster by cluster, so
        // columns line up across DSP boxes. The node shape "none" with no margin leaves the
        // HTML-like table as the visible node.
        std::ostringstream dot;
        // Close ranks: twenty modules in a row fit a screen's width.
        dot << "digraph mervane {\n"
            << "  graph [rankdir=LR, newrank=true, nodesep=0.12, ranksep=0.2, fontname=\"Helvetica\", fontsize=12,"
               " labelloc=t, label="
            << Legend() << "];\n"
            << "  node [shape=none, margin=0, fontname=\"Helvetica\", fontsize=9];\n"
            << "  edge [fontname=\"Helvetica\", fontsize=9, arrowsize=0.7];\n"
            << body << edges << "}\n";
        return dot.str();
    }

private:
    // Modules of the compiled topology, first of an id, that the analysed
    // one lacks: no ordering pass reached them.
    void FindLeftOut(const jTopo& compiled) {
        // This index is kept as a member because LeftOutEdges walks it again and compares module
        // pointers with those in leftOut, which come from the same index.
        compiledIndex = std::make_unique<ModuleIndex>(compiled);
        // With ids a, b, b compiled and only a analysed, leftOut holds the first b. A module's
        // place in leftOut becomes its node number, l0, l1 and so on.
        for (const jModule* module : compiledIndex->Modules())
            if (compiledIndex->IsFirst(module) && !index.Find(module->id)) leftOut.push_back(module);
    }

    // id, then what it is ("peq (30)", or a dummy's role), then its number
    // and cost: short lines keep the nodes, and so the picture, narrow.
    NodeText TextOf(const jModule& module, const ReportedModule* costed) const {
        // A dummy is described by its role, as the catalogue name would not say which DSP it
        // connects to.
        const bool dummy = IsLinkDummy(module) || added_ids::IsAecDummy(module);
        NodeText text{module.id, dummy ? DummyRole(module) + " (" + std::to_string(module.type) + ")"
                                       : TypeText(module.type, inputs.catalogue),
                      {}};
        std::string numbers = "nid " + std::to_string(module.nid);
        // Two tests are needed: the pointer is null when no report is in use, and a module in a
        // report may still have no cost. Either way the line shows the nid alone.
        if (costed && costed->costed) numbers += ", cpu " + CpuText(costed->cpu);
        text.lines.push_back(numbers);
        return text;
    }

    // Writes the node and records its look, so a look enters the legend just when something is
    // drawn with it.
    std::string Node(const std::string& name, const jModule& module, Look look, const NodeText& text) {
        lookUsed.insert(look);
        return "    " + name + " [label=" + NodeLabel(module, look, text) + "];\n";
    }

    std::string Clusters() {
        // The map keeps the DSPs in ascending order, so the same topology gives the same text on
        // every run.
        std::map<int, std::vector<const jModule*>> byDsp;
        for (const jModule* module : index.Modules()) {
            // A repeated id is drawn once, as connections reach only the first.
            if (index.Find(module->id) == module) byDsp[module->dsp_index].push_back(module);
        }
        // RunGraph infers the count in the same way for the cost report, so roles and loads rest
        // on the same number of DSPs.
        const int dspCount = InferDspCount(index);
        const std::set<int> aecChains = AecChainDsps(index, dspCount);
        std::string text;
        for (const auto& [dsp, modules] : byDsp) {
            const DspRole role = RoleOf(dsp, dspCount, aecChains);
            const auto load = loads.find(dsp);
            const bool costed = load != loads.end();
            const std::string title = costed ? LoadTitle(dsp, role, load->second) : DspTitle(dsp, role);
            // The role outranks the load: an AEC chain DSP or a number outside the product keeps
            // its own look however high its load. This agrees with LoadTitle, which compares only
            // kDsp with the budget.
            const BoxLook box = role == DspRole::kAecChain ? BoxLook::kAecChain
                                : role == DspRole::kOutside ? BoxLook::kOutside
                                : costed && OverBudget(role, load->second) ? BoxLook::kOverBudget
                                                                           : BoxLook::kDsp;
            boxUsed.insert(box);
            // Graphviz draws a box around a subgraph only if its name begins with "cluster". The
            // quotes are needed because a negative DSP number puts a '-' in the name, which a bare
            // DOT name cannot hold.
            text += "  subgraph \"cluster_dsp" + std::to_string(dsp) + "\" {\n" + "    label=\"" + DotText(title) +
                    "\"; " + ClusterStyle(box) + "; margin=4;\n";
            for (const jModule* module : modules) {
                // The position is a valid index into the report because the constructor accepted
                // it only with an equal module count.
                const ReportedModule* reported = costs ? &costs->modules[index.PositionOf(module)] : nullptr;
                text += Node(NodeName(index, module), *module, LookOf(*module), TextOf(*module, reported));
            }
            text += "  }\n";
        }
        return text;
    }

    std::string LeftOutCluster() {
        // Returning early also keeps the look out of boxUsed. An empty cluster would add nothing
        // to the picture.
        if (leftOut.empty()) return "";
        boxUsed.insert(BoxLook::kLeftOut);
        std::string text = "  subgraph \"cluster_left_out\" {\n    label=\"left out by the analysis\"; " +
                           ClusterStyle(BoxLook::kLeftOut) + "; margin=4;\n";
        for (size_t k = 0; k < leftOut.size(); ++k) {
            // TextOf is not used here: the report covers analysed modules only, so the reason for
            // leaving the module out takes the place of nid and cost.
            NodeText node{leftOut[k]->id, TypeText(leftOut[k]->type, inputs.catalogue),
                          {"not reached from", "any start module"}};
            text += Node(LeftOutName(k), *leftOut[k], Look::kLeftOut, node);
        }
        return text + "  }\n";
    }

    static std::string LeftOutName(size_t k) { return "l" + std::to_string(k); }

    // Returns one node name per id, so several connections to the same absent module meet in one
    // node. The size is read before the insertion, which makes the first name x0 and the next x1.
    std::string MissingNode(const std::string& id) {
        auto found = missing.find(id);
        if (found == missing.end()) found = missing.emplace(id, "x" + std::to_string(missing.size())).first;
        return found->second;
    }

    // Writes the edge and records its look for the legend, as Node does for modules.
    std::string Edge(const std::string& from, const std::string& to, EdgeLook look,
                     const std::vector<std::string>& attributes) {
        edgeUsed.insert(look);
        return "  " + from + " -> " + to + AttributeList(attributes) + ";\n";
    }

    std::string ConnectionEdge(const PortConnection& connection) {
        // Output 0 of module 2 to input 1 of module 5 gives "m2:o0:e -> m5:i1:w": the edge leaves
        // the output cell on its east side and enters the input cell from the west.
        const std::string from =
            NodeName(index, connection.source) + ":o" + std::to_string(connection.outputPosition) + ":e";
        if (!connection.target)
            return Edge(from, MissingNode(connection.next->m_id), EdgeLook::kBroken, {Colored(kCrossColor)});
        // The module exists but lacks the input. The edge ends at the node as a whole and its
        // label names the input, since there is no cell to point to.
        if (!connection.input)
            return Edge(from, NodeName(index, connection.target), EdgeLook::kBroken,
                        {Colored(kCrossColor), "label=\"no input " + std::to_string(connection.next->id) + "\""});
        // PortColumn names cells by position, so next->id serves as the input's position here.
        const std::string to = NodeName(index, connection.target) + ":i" + std::to_string(connection.next->id) + ":w";
        std::vector<std::string> attributes;
        EdgeLook look = EdgeLook::kPlain;
        const bool crosses = connection.target->dsp_index != connection.source->dsp_index;
        if (crosses) {
            look = EdgeLook::kCross;
            attributes = {Colored(kCrossColor), "penwidth=2.4"};
        }
        if (connection.input->loop_checked != 0) {
            // Kept out of the ranking: the order does not follow it either.
            attributes.push_back("style=dashed");
            // Within one DSP, a loop cut gets its own look and constraint=false, which keeps the
            // edge from affecting the ranks.
            if (!crosses) {
                look = EdgeLook::kLoopCut;
                attributes.push_back("constraint=false");
                attributes.push_back(Colored(kLoopColor));
            } else {
                // A link between DSPs that also cuts a loop stays thick and red and gains just the
                // dashes. The loop look is recorded as well, so the legend explains what the
                // dashes mean.
                edgeUsed.insert(EdgeLook::kLoopCut);
            }
        }
        return Edge(from, to, look, attributes);
    }

    // aecDummyOutput<tag> in the chain hands the AEC module's output to
    // aecDummyInput<tag> on the DSP that uses it.
    std::string AecEdges() {
        std::string edges;
        for (const jModule* sink : index.Modules()) {
            // Starts from the sending side alone, so each pair is drawn once. A repeated id is
            // skipped because Clusters gives it no node.
            if (!added_ids::IsAecDummy(*sink) || sink->type != kLinkOutputModule || !index.IsFirst(sink)) continue;
            // The tag is whatever follows the fixed prefix. substr throws if the id is shorter
            // than the prefix, so this line relies on the IsAecDummy test above.
            const std::string tag = sink->id.substr(std::char_traits<char>::length(added_ids::kAecDummyOutput));
            const jModule* source = index.Find(added_ids::kAecDummyInput + tag);
            // A sink without a matching receiver gets no edge, and neither does one whose match is
            // an ordinary module that merely has such an id.
            if (!source || !added_ids::IsAecDummy(*source)) continue;
            edges += Edge(NodeName(index, sink), NodeName(index, source), EdgeLook::kAecLink,
                          {Colored(kAecLinkColor), "style=\"bold,dashed\"", "constraint=false"});
        }
        return edges;
    }

    // The connections of the modules left out, as the compiled topology has
    // them: to another module left out, or to one the analysed topology has.
    std::string LeftOutEdges() {
        // Keyed by pointer and not by id, so a lookup works just for modules taken from
        // compiledIndex, as the connections below are.
        std::map<const jModule*, size_t> leftOutNumbers;
        for (size_t k = 0; k < leftOut.size(); ++k) leftOutNumbers[leftOut[k]] = k;
        std::string edges;
        if (!compiledIndex) return edges;
        ForEachConnection(*compiledIndex, [&](const PortConnection& connection) {
            const auto source = leftOutNumbers.find(connection.source);
            const auto target = leftOutNumbers.find(connection.target);
            // Connections between two modules that were both kept are skipped, because
            // ConnectionEdge already draws them from the analysed topology.
            if (source == leftOutNumbers.end() && target == leftOutNumbers.end()) return;
            // For a module that was kept, the pointer belongs to the compiled topology and is
            // unknown to index, so DrawnName looks it up by id instead.
            const std::string from =
                (source != leftOutNumbers.end() ? LeftOutName(source->second) : DrawnName(connection.source->id)) +
                ":o" + std::to_string(connection.outputPosition) + ":e";
            std::string to =
                target != leftOutNumbers.end() ? LeftOutName(target->second) : DrawnName(connection.next->m_id);
            // The input cell is added just for nodes that have cells: a module left out or one
            // found in the analysed topology. A node for an absent module is a plain box.
            if (connection.input && (target != leftOutNumbers.end() || index.Find(connection.next->m_id)))
                to += ":i" + std::to_string(connection.next->id) + ":w";
            edges += Edge(from, to, EdgeLook::kLeftOut, {Colored(kLeftOutColor), "style=dotted", "constraint=false"});
        });
        return edges;
    }

    // The node of a module of the analysed topology, or of one it lacks.
    std::string DrawnName(const std::string& id) {
        const jModule* module = index.Find(id);
        return module ? NodeName(index, module) : MissingNode(id);
    }

    // Edges can add to missing, both through ConnectionEdge and through DrawnName, so Build must
    // call this before it writes the absent modules.
    std::string Edges() {
        std::string edges;
        ForEachConnection(index, [&](const PortConnection& connection) { edges += ConnectionEdge(connection); });
        return edges + AecEdges() + LeftOutEdges();
    }

    // The title and a legend of every look the picture uses, two to a row.
    std::string Legend() const {
        std::vector<std::string> entries;
        // An entry is two cells, a sample and its text. The text goes in unescaped, so legend
        // texts must not contain '<' or '&'.
        const auto entry = [&](const std::string& sample, const std::string& text) {
            entries.push_back(sample + "<td align=\"left\">" + text + "</td>");
        };
        for (Look look : lookUsed) {
            const LookStyle style = StyleOf(look);
            entry("<td><table border=\"1\" cellborder=\"0\" cellspacing=\"0\" bgcolor=\"" + std::string(style.fill) +
                      "\" color=\"" + style.line + "\"" +
                      (*style.border ? std::string(" style=\"") + style.border + "\"" : "") +
                      "><tr><td width=\"30\"> </td></tr></table></td>",
                  style.legend);
        }
        for (BoxLook box : boxUsed) {
            if (box == BoxLook::kLeftOut) continue;  // its box is labelled, its modules have their entry
            BoxLegend legend = BoxLegendOf(box);
            // Without costs the box titles show no load, so the legend does not mention one. The
            // change affects this local copy only.
            if (box == BoxLook::kDsp && !costs) legend.text = "DSP";
            entry("<td><table border=\"2\" cellborder=\"0\" cellspacing=\"0\" style=\"rounded\" bgcolor=\"" +
                      std::string(legend.fill) + "\" color=\"" + legend.line +
                      "\"><tr><td width=\"30\"> </td></tr></table></td>",
                  legend.text);
        }
        for (EdgeLook look : edgeUsed) {
            const EdgeLegend legend = EdgeLegendOf(look);
            entry("<td><font color=\"" + std::string(legend.color) + "\">" + legend.sample + "</font></td>",
                  legend.text);
        }
        std::string rows;
        // Two entries fill a row of four cells, which is why the title spans four columns. With
        // five entries there are three rows, the last one holding a single entry.
        for (size_t k = 0; k < entries.size(); k += 2)
            rows += "<tr>" + entries[k] + (k + 1 < entries.size() ? entries[k + 1] : "") + "</tr>";
        return "<<table border=\"0\" cellborder=\"0\" cellspacing=\"1\" cellpadding=\"1\"><tr><td colspan=\"4\">"
               "<font point-size=\"14\">topology " +
               HtmlText(topo.id) + "</font></td></tr>" + rows + "</table>>";
    }

    // topo and inputs are references, and the module pointers lead into the topologies, so all of
    // them must outlive the builder.
    const jTopo& topo;
    ModuleIndex index;
    const GraphInputs& inputs;
    const AnalysisReport* costs = nullptr;  // null: no costs shown
    std::map<int, float> loads;             // DSP number to load
    std::unique_ptr<ModuleIndex> compiledIndex;
    std::vector<const jModule*> leftOut;          // of the compiled topology
    std::map<std::string, std::string> missing;  // id to node name
    // These sets are ordered by enumerator, so the legend follows the order in which the enum
    // values are declared, not the order of drawing.
    std::set<Look> lookUsed;
    std::set<BoxLook> boxUsed;
    std::set<EdgeLook> edgeUsed;
};

// Leaves text unchanged when the file cannot be opened, and gives an empty string for an empty
// file. Binary mode passes PNG and PDF bytes through without line end conversion.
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
    // Without a newline, find returns npos and substr takes the whole text. "bad input\r\nmore"
    // gives "bad input".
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
            // create_directory returns false for a folder that already exists, so path is set only
            // to one made by this call, and the destructor removes nothing else. After 100 failed
            // tries path stays empty, which callers must check.
            if (std::filesystem::create_directory(candidate, error)) path = candidate;
        }
    }
    ~ScratchFolder() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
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
    // With a budget of 50, a load of 29 would print as " (58 %)"; the doubled sign in the format
    // prints one. The constant 100.0 makes the sum a double, and snprintf cuts text that would not
    // fit the buffer.
    std::snprintf(percent, sizeof percent, " (%.0f %%)", 100.0 * load / kDspCpuBudget);
    return " of " + std::to_string(PrintedCpuBudget()) + percent;
}

int InferDspCount(const ModuleIndex& index) {
    int highest = -1;
    for (const jModule* module : index.Modules()) {
        // An AEC source's DSP number is taken as the DSP count plus its tag, so DSP 5 with tag 1
        // means 4 DSPs. The first such module decides. The two conditions keep the result at 1 or
        // more and the subtraction from overflowing.
        if (module->type == kAecSourceModule && module->dsp_index > module->tag_id && module->tag_id >= 0)
            return module->dsp_index - module->tag_id;
        highest = std::max(highest, module->dsp_index);
    }
    // A DSP number as high as an int goes counts as the last one.
    return highest < std::numeric_limits<int>::max() ? highest + 1 : highest;
}

// A short form for callers that have costs at most; the other inputs keep their default values.
std::string GraphDot(const jTopo& topo, const AnalysisReport* costs) {
    GraphInputs inputs;
    inputs.costs = costs;
    return GraphDot(topo, inputs);
}

// The builder lives for this expression only, which is as long as its references to topo and
// inputs need to hold.
std::string GraphDot(const jTopo& topo, const GraphInputs& inputs) { return DotBuilder(topo, inputs).Build(); }

namespace {

// Read in both directions, by ParseGraphFormat and FormatName. The names also serve as file
// extensions and as dot's -T values, so a new entry must be a format that dot knows.
const struct {
    GraphFormat format;
    const char* name;
} kFormats[] = {{GraphFormat::kDot, "dot"}, {GraphFormat::kSvg, "svg"}, {GraphFormat::kPng, "png"},
                {GraphFormat::kPdf, "pdf"}};

}  // namespace

// The match is exact, including case. When it fails, format keeps its value, which RunGraph relies
// on for its default.
bool ParseGraphFormat(const std::string& text, GraphFormat& format) {
    for (const auto& known : kFormats) {
        if (text != known.name) continue;
        format = known.format;
        return true;
    }
    return false;
}

const char* FormatName(GraphFormat format) {
    for (const auto& known : kFormats)
        if (known.format == format) return known.name;
    return "dot";
}

bool FormatOfPath(const std::string& path, GraphFormat& format) {
    // Searching for separators as well tells a dot in a folder name from an extension:
    // "out.d/graph" stops at the slash and has none, while "out.d/graph.PNG" gives "png".
    const size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string extension = path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "gv") extension = "dot";
    return ParseGraphFormat(extension, format);
}

// Returns the first match in PATH order, or an empty string when PATH is not set or no folder
// holds dot. RunGraph takes an empty program to mean that dot is missing.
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
        // An empty PATH entry, as in "a::b", is skipped and not taken as the current folder.
        if (folder.empty()) continue;
        for (const char* name : names) {
            const std::filesystem::path candidate = FsPath(folder) / name;
            // With an error code, a folder that is gone or cannot be read counts as no match
            // instead of throwing.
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

// With an empty outputPath the picture is returned in rendered; otherwise it goes to that file and
// rendered is left alone. Each return of false sets problem first.
bool RenderDot(const std::string& dotProgram, const std::string& dotText, GraphFormat format,
               const std::string& outputPath, std::string& rendered, std::string& problem) {
    // Declared before everything that uses the folder, so it is destroyed last and the files are
    // removed on each return below.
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
        // The inner block ends the stream's life, which flushes and closes the file before dot
        // opens it.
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
    // The program can still turn out to be missing here, as its path was found earlier by someone
    // else, so the user gets the same advice as RunGraph gives up front.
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
        // The result is not checked: if the messages cannot be read, text stays empty and the
        // problem is just "dot failed".
        ReadWhole(messages, text);
        problem = "dot failed" + (text.empty() ? std::string() : ": " + FirstLine(text));
        return false;
    }
    if (outputPath.empty()) {
        // An exit code of 0 does not prove that a file was written, so a failed read is reported
        // as a problem of its own.
        if (ReadWhole(output, rendered)) return true;
        problem = "dot wrote no output";
        return false;
    }
    std::error_code error;
    // A copy also works when the temporary folder is on another file system, where a rename can
    // fail.
    std::filesystem::copy_file(output, FsPath(outputPath), std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        problem = "cannot write " + outputPath + ": " + error.message();
        return false;
    }
    return true;
}

// Checks run from cheap to costly: arguments, output clashes and the presence of dot come before
// any file is loaded. Wrong arguments end in UsageError, later failures in kExitFailure with a
// message on io.err.
int RunGraph(const std::vector<std::string>& args, Io& io, const std::string& dotProgram) {
    const std::string command = "graph";
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, GraphOptionSpecs(), parsed, problem)) return UsageError(io, command, problem);
    if (parsed.positionals.size() != 1)
        return UsageError(io, command, "expects one analysed topology file (mervane graph ANALYSED.json "
                                       "[--resource FILE] [--topology FILE] [-o FILE] [--format dot|svg|png|pdf])");
    const std::string outputPath = parsed.Value("output");
    // The -o file's extension says the format unless --format does.
    GraphFormat format = GraphFormat::kDot;
    // An explicit --format wins, so "-o plan.svg --format png" writes PNG data to plan.svg.
    if (parsed.Has("format")) {
        if (!ParseGraphFormat(parsed.Value("format"), format))
            return UsageError(io, command, "unknown format '" + parsed.Value("format") + "' (dot, svg, png or pdf)");
    } else if (!outputPath.empty()) {
        // The result is ignored on purpose of the default: an unknown extension, as in "-o
        // graph.txt", leaves format at kDot.
        FormatOfPath(outputPath, format);
    }
    const std::string& path = parsed.positionals.front();
    if (!outputPath.empty()) {
        // The output is compared with each input named on the command line, so that a run cannot
        // overwrite a file it reads.
        std::vector<GuardedFile> inputs{{"the analysed topology", path}};
        if (parsed.Has("resource")) inputs.push_back({"the resource file", parsed.Value("resource")});
        if (parsed.Has("topology")) inputs.push_back({"the compiled topology", parsed.Value("topology")});
        const std::string clash = OutputClash(outputPath, inputs);
        if (!clash.empty()) return UsageError(io, command, clash);
    }

    if (format != GraphFormat::kDot && dotProgram.empty()) {
        io.err << "mervane graph: " << DotMissingText(format) << "\n";
        return kExitFailure;
    }
    // Costs and type names only with the resource file: the analysed
    // document holds neither.
    ExportModules catalogue;
    const bool withCosts = parsed.Has("resource");
    // LoadCatalogue returning 0 is treated as failure, which stops the run instead of drawing a
    // graph without the costs asked for.
    if (withCosts && api::LoadCatalogue(parsed.Value("resource"), catalogue) == 0) {
        io.err << "mervane graph: cannot read the resource file " << parsed.Value("resource") << "\n";
        return kExitFailure;
    }
    TopoDocument document;
    bool partial = false;
    if (!LoadTopologyFile(path, document, problem, &partial)) {
        io.err << "mervane graph: " << problem << "\n";
        return kExitFailure;
    }
    const jTopo* topo = api::FirstTopology(document);
    // A partial read can also end with no topology at all, and the message then adds why one may
    // have been dropped.
    if (!topo) {
        io.err << "mervane graph: " << path << " holds no topology"
               << (partial ? " that reads whole (a list that is not an array drops its topology)" : "") << "\n";
        return kExitFailure;
    }
    if (partial) io.err << "mervane graph: warning: " << path << " reads only in part; the graph shows what was read\n";
    // Declared outside the if so that the document still exists when GraphDot uses the compiled
    // pointer.
    TopoDocument compiledDocument;
    const jTopo* compiled = nullptr;
    if (parsed.Has("topology")) {
        if (!LoadTopologyFile(parsed.Value("topology"), compiledDocument, problem)) {
            io.err << "mervane graph: " << problem << "\n";
            return kExitFailure;
        }
        // If the document holds no topology, compiled is null and the graph is drawn without a
        // group of modules left out.
        compiled = api::FirstTopology(compiledDocument);
    }
    AnalysisReport costs;
    if (withCosts) costs = ReportOfAnalysed(*topo, &catalogue, InferDspCount(ModuleIndex(*topo)));
    GraphInputs inputs;
    // Null pointers, and not empty objects, tell the builder that there are no costs or type names
    // to show.
    inputs.costs = withCosts ? &costs : nullptr;
    inputs.catalogue = withCosts ? &catalogue : nullptr;
    inputs.compiled = compiled;
    const std::string dot = GraphDot(*topo, inputs);

    if (format == GraphFormat::kDot) {
        if (outputPath.empty()) {
            io.out << dot;
            return kExitOk;
        }
        // The library's replacement: only a regular file is written (a FIFO
        // would wait for a reader), and a failure leaves the old file whole.
        std::string narrow;
        // A path that cannot be converted and a replacement that fails share one message; the
        // second call is skipped when the first fails.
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
    // With -o, rendered is still empty and nothing is printed; without it, the picture's bytes go
    // to standard output.
    io.out << rendered;
    return kExitOk;
}

}  // namespace cli::tools
