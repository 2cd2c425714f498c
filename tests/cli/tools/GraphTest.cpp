// The Graphviz graph of an analysed topology: clusters per DSP, one node per
// module, the edges and how they are drawn, names that need escaping, the
// rendering through dot and the message without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Commands.h"
#include "cli/tools/ToolTestSupport.h"
#include "tools/Graph.h"

using testsupport::ReadFile;
using testsupport::WriteFile;
using tooltest::CompiledTopology;

namespace {

// Checks the graph tool through the DOT text that GraphDot returns, through the command as run by
// RunTool or RunGraph, and through files rendered by dot. ParseDot turns the DOT text into a
// ParsedDot, and the tests find a module in it by its m<k> name, which NodesById derives from the
// module's place in the topology. ParseDot matches exact indentation and prefixes, so a change to
// GraphDot's layout has to be followed there. LoopGraph compiles a topology and loads the
// resulting out.json, while OddGraph feeds GraphDot a handwritten document that was never
// compiled. Tests that render with an installed dot skip themselves when FindDot returns an empty
// path.
struct DotEdge {
    std::string from;  // node:port as written, without compass point
    std::string to;
    std::string attributes;
};

// The parts of the DOT text the tests look at, read line by line from the
// layout GraphDot writes.
struct ParsedDot {
    // Filled from lines that start with exactly four spaces and label=", under the cluster being
    // read at that moment.
    std::map<std::string, std::string> clusterLabels;  // cluster name to label
    std::map<std::string, std::string> nodeCluster;    // node to cluster name ("" outside)
    // The rest of the node's line after " [", closing bracket included; an edge's attributes are
    // stored without the bracket. The checks on nodes are substring searches, so the tail does no
    // harm.
    std::map<std::string, std::string> nodeAttributes;
    // In the order the lines are written, which EveryConnectionIsOneEdgeBetweenPorts and
    // BrokenConnectionsAreDrawnNotDropped depend on.
    std::vector<DotEdge> edges;
};

// Looks only at the part after the last colon: "m0:o0:e" becomes "m0:o0", while "m0:o0" stays
// whole because "o0" is no compass point. A bare node such as "x0" has no colon and comes back
// unchanged.
std::string StripCompass(const std::string& endpoint) {
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos) return endpoint;
    const std::string last = endpoint.substr(colon + 1);
    return (last == "e" || last == "w") ? endpoint.substr(0, colon) : endpoint;
}

// Goes through the text once, with the current cluster name as the only state carried from line to
// line. The order of the branches matters: cluster and edge lines can also contain " [" or quoted
// text, so the loosest test, the one for nodes, comes last.
ParsedDot ParseDot(const std::string& dot) {
    ParsedDot parsed;
    std::string cluster;
    for (const std::string& line : tooltest::Lines(dot)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The prefix is 12 characters long, which is why the name is cut from
        // position 12 up to the next quote.
        if (line.rfind("  subgraph \"", 0) == 0) {
            cluster = line.substr(12, line.find('"', 12) - 12);
        } else if (line == "  }") {
            // Nodes after the closing brace belong to no cluster. Without this reset they would be
            // filed under the last one, and the node for a missing module could not be seen to
            // stand outside.
            cluster.clear();
        } else if (line.rfind("    label=\"", 0) == 0) {
            // The prefix is 11 characters; the label runs from there to the next quote.
            parsed.clusterLabels[cluster] = line.substr(11, line.find('"', 11) - 11);
        } else if (const size_t arrow = line.find(" -> "); arrow != std::string::npos) {
            DotEdge edge;
            // Edge lines are indented by two spaces. In a line such as "  m0:o0:e -> m1:i0:w
            // [color=red];" the arrow is at 9, so 7 characters from position 2 give "m0:o0:e", and
            // StripCompass leaves "m0:o0".
            edge.from = StripCompass(line.substr(2, arrow - 2));
            // The target ends at the space before the attributes or, on an edge without any, at
            // the semicolon. In the same example it starts at 13 and ends at 20, so 20 - 9 - 4
            // gives the 7 characters of "m1:i0:w".
            const size_t end = line.find_first_of(" ;", arrow + 4);
            edge.to = StripCompass(line.substr(arrow + 4, end - arrow - 4));
            // The search starts at the arrow and ends at the last closing bracket, so brackets
            // inside a value are kept. An edge without attributes keeps the empty string.
            if (const size_t open = line.find(" [", arrow); open != std::string::npos)
                edge.attributes = line.substr(open + 2, line.rfind(']') - open - 2);
            parsed.edges.push_back(edge);
        } else if (const size_t open = line.find(" ["); open != std::string::npos && line[open - 1] != ' ' &&
                                                        line.find("graph [") == std::string::npos &&
                                                        line.find("node [") == std::string::npos &&
                                                        line.find("edge [") == std::string::npos) {
            // Only node statements get here: the condition has turned away the graph, node and
            // edge defaults. Skipping the indentation by search instead of a fixed width reads
            // nodes inside and outside clusters alike.
            const size_t start = line.find_first_not_of(' ');
            const std::string node = line.substr(start, open - start);
            parsed.nodeCluster[node] = cluster;
            parsed.nodeAttributes[node] = line.substr(open + 2);
        }
    }
    return parsed;
}

// Node names by module id: m<k> is the k-th module of the topology.
std::map<std::string, std::string> NodesById(const jTopo& topo) {
    std::map<std::string, std::string> nodes;
    size_t position = 0;
    // The position advances for each module, even when emplace finds the id already present and
    // keeps the first entry, so the numbers of later modules stay in step with their places in the
    // list.
    for (const auto& module : topo.list_module.getVec()) nodes.emplace(module->id, "m" + std::to_string(position++));
    return nodes;
}

// A plain substring test, so callers put the neighbouring markup into the text they look for. "nid
// 1" alone would also be found in "nid 12", whereas "nid 1<" is not.
bool Has(const std::string& attributes, const std::string& attribute) {
    return attributes.find(attribute) != std::string::npos;
}

// Runs each test on a freshly compiled two-DSP topology with a loop. The tests read out.json and
// resource.json by bare name, so they need the compile held in this fixture to have succeeded
// first.
class LoopGraph : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use topo without checking it for null.
        ASSERT_EQ(compiled.Result(), 0);
        std::string problem;
        ASSERT_TRUE(api::LoadTopologyFile("out.json", document, problem)) << problem;
        topo = api::FirstTopology(document);
        ASSERT_NE(topo, nullptr);
        dot = cli::tools::GraphDot(*topo);
        parsed = ParseDot(dot);
        nodes = NodesById(*topo);
    }

    CompiledTopology compiled{tooltest::kLoopTopology, tooltest::kLoopResource};
    // Kept as a member next to topo, which is a plain pointer obtained from it and owns nothing.
    TopoDocument document;
    const jTopo* topo = nullptr;
    // Kept whole beside the parsed form: the legend is searched for in it, and the command tests
    // compare their output with it byte for byte.
    std::string dot;
    ParsedDot parsed;
    std::map<std::string, std::string> nodes;
};

TEST_F(LoopGraph, OneClusterPerDspHoldingItsModules) {
    const std::map<std::string, std::string> labels = {{"cluster_dsp0", "DSP 0"}, {"cluster_dsp1", "DSP 1"}};
    EXPECT_EQ(parsed.clusterLabels, labels);
    // Equal sizes rule out nodes that stand for no module, for instance from the legend; the loop
    // then shows that each module has its node in the right cluster.
    ASSERT_EQ(parsed.nodeCluster.size(), topo->list_module.getVec().size());
    for (const auto& module : topo->list_module.getVec()) {
        const std::string& node = nodes.at(module->id);
        EXPECT_EQ(parsed.nodeCluster.at(node), "cluster_dsp" + std::to_string(module->dsp_index)) << module->id;
        // Without the resource file a type has no name; a dummy says what it carries.
        const std::string what = cli::tools::IsLinkDummy(*module)
                                     ? (module->type == 21 ? "link to DSP " : "link from DSP ")
                                     : "type " + std::to_string(module->type) + "<br/>";
        // For module a this is ">a<br/>type 30<br/>". For a link dummy the text stops after "link
        // to DSP " or "link from DSP ", so the number behind it is not checked here.
        const std::string wanted = ">" + module->id + "<br/>" + what;
        // The "<" after the number makes it match to its last digit.
        EXPECT_TRUE(Has(parsed.nodeAttributes.at(node), "<br/>nid " + std::to_string(module->nid) + "<"))
            << parsed.nodeAttributes.at(node);
        EXPECT_TRUE(Has(parsed.nodeAttributes.at(node), wanted)) << parsed.nodeAttributes.at(node);
    }
}

// The loads of the compile (51 and 91, as its summary says) on the DSP boxes,
// each costed module's cost in its node, none for the link dummies and the
// module of a type the resource file lacks.
TEST_F(LoopGraph, CostsWithTheResourceFile) {
    const tooltest::ToolRun run = tooltest::RunTool({"graph", "out.json", "--resource", "resource.json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const ParsedDot costed = ParseDot(run.out);
    // The percentages are rounded: 51 / 82 is 62.2 % and 91 / 82 is 110.98 %, shown as 111. The
    // loads agree with the module costs listed further down: 50 + 1 and 45 + 45 + 1.
    const std::map<std::string, std::string> labels = {{"cluster_dsp0", "DSP 0: 51.00 of 82 (62 %)"},
                                                       {"cluster_dsp1", "DSP 1: 91.00 of 82 (111 %), over budget"}};
    EXPECT_EQ(costed.clusterLabels, labels);
    // The DSP over its budget in the warning colour, the other not; both in the legend.
    const auto clusterLine = [&](const std::string& name) {
        // Despite its name this returns more than one line when the label stands below the
        // subgraph line: the slice runs from the subgraph keyword to the end of the line holding
        // the cluster's first label. The colours must therefore be written before the label, or on
        // its line, to be found.
        const size_t at = run.out.find("subgraph \"" + name + "\"");
        return run.out.substr(at, run.out.find('\n', run.out.find("label=", at)) - at);
    };
    EXPECT_TRUE(Has(clusterLine("cluster_dsp1"), "fillcolor=\"#fde0dc\"; color=\"#c62828\"")) << run.out;
    // The same red also marks the edges between DSPs, so searching the whole output would find it
    // even with no DSP over budget. Only the cluster's own slice tells.
    EXPECT_FALSE(Has(clusterLine("cluster_dsp0"), "#c62828")) << run.out;
    EXPECT_TRUE(Has(run.out, ">DSP over its budget<"));
    EXPECT_TRUE(Has(run.out, ">DSP, its load against the budget<"));
    // The resource file names no type: the number alone.
    EXPECT_TRUE(Has(costed.nodeAttributes.at(nodes.at("a")), ">a<br/>type 30<br/>")) << run.out;
    // Modules missing from this map are the ones expected to show no cost; the loop below takes
    // the other branch for them.
    const std::map<std::string, std::string> costs = {
        {"in", "cpu 1.00"}, {"a", "cpu 50.00"}, {"b", "cpu 45.00"}, {"c", "cpu 45.00"}, {"out", "cpu 1.00"}};
    for (const auto& [id, node] : nodes) {
        const auto cost = costs.find(id);
        const std::string& attributes = costed.nodeAttributes.at(node);
        if (cost != costs.end()) {
            // The comma in front and the "<" behind pin the cost as the last item of its line, so
            // "cpu 1.00" cannot match as part of a longer number.
            EXPECT_TRUE(Has(attributes, ", " + cost->second + "<")) << id << ": " << attributes;
        } else {
            EXPECT_FALSE(Has(attributes, "cpu ")) << id << ": " << attributes;
        }
    }
    // Without the resource file the picture has no costs.
    EXPECT_FALSE(Has(dot, "cpu "));
    EXPECT_FALSE(Has(dot, " of 82"));
}

// Types by the resource file's module_name, the number beside; a type it
// does not name, or lacks, by its number.
TEST_F(LoopGraph, TypeNamesFromTheResourceFile) {
    WriteFile("named.json", R"({"modules":[{"module_type":1,"module_name":"mic_input","cpu_ulitity":1},
{"module_type":30,"module_name":"peq","cpu_ulitity":50},{"module_type":31,"module_name":"","cpu_ulitity":45}]})");
    const tooltest::ToolRun run = tooltest::RunTool({"graph", "out.json", "--resource", "named.json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const ParsedDot named = ParseDot(run.out);
    // out has type 16, for which named.json has no entry, so it must fall back to the bare number.
    // The names carry the number in brackets, as in "peq (30)".
    const std::map<std::string, std::string> wanted = {
        {"in", ">in<br/>mic_input (1)<br/>"}, {"a", ">a<br/>peq (30)<br/>"}, {"b", ">b<br/>type 31<br/>"},
        {"out", ">out<br/>type 16<br/>"}};
    for (const auto& [id, text] : wanted)
        EXPECT_TRUE(Has(named.nodeAttributes.at(nodes.at(id)), text)) << id << ": " << named.nodeAttributes.at(nodes.at(id));
}

// A legend entry for each look the picture uses, and none for the others.
TEST_F(LoopGraph, LegendNamesEveryLookUsed) {
    // The angle brackets make each entry match a whole cell: ">DSP<" is not found in ">AEC chain
    // DSP<" or ">DSP over its budget<".
    for (const char* entry : {">input-class module (signals in from the hardware)<", ">processing module<",
                              ">dummy module the analysis adds (link or AEC)<", ">link between DSPs<",
                              ">into an input that cuts a loop<", ">connection<", ">DSP<"})
        EXPECT_TRUE(Has(dot, entry)) << entry;
    // The budget entry is absent because SetUp calls GraphDot without a resource file; with one,
    // the same topology does have it, as CostsWithTheResourceFile checks.
    for (const char* entry : {">AEC chain DSP<", ">left out by the analysis<", ">DSP over its budget<",
                              ">AEC chain output to the DSP it feeds<"})
        EXPECT_FALSE(Has(dot, entry)) << entry;
}

TEST_F(LoopGraph, PortsAreTableCells) {
    // a: two inputs, one output; in: an input-class module showing its
    // physical port.
    const std::string& a = parsed.nodeAttributes.at(nodes.at("a"));
    // The match runs across the end of the input table into the next cell, so it fixes the order
    // as well: i1 is the last input, and the cell with the module's name follows the inputs.
    EXPECT_TRUE(Has(a, "<tr><td port=\"i0\">0</td></tr><tr><td port=\"i1\">1</td></tr></table></td>"
                       "<td cellpadding=\"3\">a<br/>type 30<br/>nid 2</td>"))
        << a;
    // The table closes straight after o0, so there is no further output cell.
    EXPECT_TRUE(Has(a, "<tr><td port=\"o0\">0</td></tr></table>")) << a;
    EXPECT_TRUE(Has(parsed.nodeAttributes.at(nodes.at("in")), "<td port=\"o0\">0: TDM 1</td>"));
}

TEST_F(LoopGraph, EveryConnectionIsOneEdgeBetweenPorts) {
    // Built in the order module, output, connection. The vectors are compared as a whole, so a
    // missing, doubled or reordered edge fails the test.
    std::vector<std::string> expected;
    for (const auto& module : topo->list_module.getVec()) {
        const auto& outputs = module->list_port_tx.getVec();
        // An output is named by its position in the list, an input by the id that the connection
        // gives.
        for (size_t j = 0; j < outputs.size(); ++j)
            for (const auto& next : outputs[j]->list_next_port.getVec())
                expected.push_back(nodes.at(module->id) + ":o" + std::to_string(j) + " -> " + nodes.at(next->m_id) +
                                   ":i" + std::to_string(next->id));
    }
    std::vector<std::string> drawn;
    for (const DotEdge& edge : parsed.edges) drawn.push_back(edge.from + " -> " + edge.to);
    EXPECT_EQ(drawn, expected);
}

TEST_F(LoopGraph, CrossDspEdgesAndLinkDummiesStandOut) {
    std::map<std::string, int> dspOfNode;
    for (const auto& module : topo->list_module.getVec()) dspOfNode[nodes.at(module->id)] = module->dsp_index;
    // Cuts the port off, "m3:o0" to "m3", because the DSP is looked up by node name.
    auto node = [](const std::string& endpoint) { return endpoint.substr(0, endpoint.find(':')); };
    int crossing = 0;
    for (const DotEdge& edge : parsed.edges) {
        const bool crosses = dspOfNode.at(node(edge.from)) != dspOfNode.at(node(edge.to));
        // Comparing for equality checks both directions: an edge between DSPs must have the
        // colour, and an edge within one DSP must not.
        EXPECT_EQ(Has(edge.attributes, "color=\"#c62828\""), crosses) << edge.from << " -> " << edge.to;
        EXPECT_EQ(Has(edge.attributes, "penwidth=2.4"), crosses) << edge.from << " -> " << edge.to;
        crossing += crosses;
    }
    // dummy_output0 -> dummy_input1 once, dummy_output1 -> dummy_input0 twice.
    EXPECT_EQ(crossing, 3);
    for (const char* dummy : {"dummy_output0", "dummy_input1", "dummy_output1", "dummy_input0"})
        EXPECT_TRUE(Has(parsed.nodeAttributes.at(nodes.at(dummy)), "bgcolor=\"#e0e0e0\" color=\"#757575\" style=\"dashed\""))
            << dummy;
    EXPECT_FALSE(Has(parsed.nodeAttributes.at(nodes.at("b")), "dashed"));
}

TEST_F(LoopGraph, OnlyTheEdgeIntoTheLoopInputIsDashed) {
    std::vector<std::string> dashed;
    for (const DotEdge& edge : parsed.edges) {
        if (Has(edge.attributes, "style=dashed")) {
            dashed.push_back(edge.to);
            // Graphviz leaves an edge with constraint=false out of its ranking, so the edge that
            // closes the loop does not influence which rank its modules land in.
            EXPECT_TRUE(Has(edge.attributes, "constraint=false"));
        }
    }
    // Exactly one dashed edge is allowed, and it must end at the second input of a.
    EXPECT_EQ(dashed, std::vector<std::string>{nodes.at("a") + ":i1"});
}

// A topology put together by hand: an AEC chain on DSP 3 of a two-DSP
// product, a module id full of characters DOT and records treat specially,
// a connection to a module that is not there and one to an input position
// its target lacks.
const char kOddTopology[] = R"({"contents":{"list_topo":[{"id":"odd \"one\"","list_module":[
{"id":"src","type":1,"tx_num":1,"dsp_index":0,"list_port_tx":[{"id":0,"list_next_port":[
  {"id":0,"m_id":"we\"ird{id}|<x>\\"},{"id":0,"m_id":"ghost"},{"id":5,"m_id":"eq"}]}]},
{"id":"we\"ird{id}|<x>\\","type":30,"rx_num":1,"dsp_index":1,"list_port_rx":[{"id":0}]},
{"id":"eq","type":30,"rx_num":1,"dsp_index":1,"list_port_rx":[{"id":0}]},
{"id":"far","type":5,"tag_id":1,"tx_num":1,"dsp_index":3,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"aec"}]}]},
{"id":"aec","type":100,"rx_num":1,"dsp_index":3,"list_port_rx":[{"id":0}]}]}]}})";

// Loads kOddTopology directly, because its broken connections have to reach GraphDot as they are.
// The node names follow the order in the text: src is m0, the module with the special characters
// m1, eq m2, far m3 and aec m4.
class OddGraph : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document.fromString(kOddTopology));
        topo = api::FirstTopology(document);
        ASSERT_NE(topo, nullptr);
        dot = cli::tools::GraphDot(*topo);
        parsed = ParseDot(dot);
    }
    TopoDocument document;
    const jTopo* topo = nullptr;
    std::string dot;
    ParsedDot parsed;
};

TEST_F(OddGraph, AecChainClusterFromTheSourcesTag) {
    // Only DSPs 0 and 1 count. DSP 3 has a higher index, but its source module far carries a
    // tag_id, the only one in this topology, which makes it the AEC chain's DSP and not one of the
    // product's.
    EXPECT_EQ(cli::tools::InferDspCount(cli::tools::ModuleIndex(*topo)), 2);
    EXPECT_EQ(parsed.clusterLabels.at("cluster_dsp3"), "AEC chain DSP 3");
    EXPECT_EQ(parsed.nodeCluster.at("m3"), "cluster_dsp3");
}

TEST_F(OddGraph, NamesAreEscaped) {
    // Quotes and angle brackets become entities, since the label is HTML-like; braces, the bar and
    // the single backslash pass through unchanged.
    EXPECT_TRUE(Has(parsed.nodeAttributes.at("m1"), ">we&quot;ird{id}|&lt;x&gt;\\<br/>type 30")) << dot;
    EXPECT_TRUE(Has(dot, ">topology odd &quot;one&quot;</font>")) << dot;
}

TEST_F(OddGraph, BrokenConnectionsAreDrawnNotDropped) {
    // The node made for the missing module stands outside the clusters. at() throws if there is no
    // such node, which fails the test as well.
    EXPECT_EQ(parsed.nodeCluster.at("x0"), "");
    for (const char* entry : {">named by a connection, not in the topology<",
                              ">to a module or input that is not there (thin)<", ">AEC chain DSP<"})
        EXPECT_TRUE(Has(dot, entry)) << entry;
    // The \n is DOT's own escape inside a quoted label, written as two characters and not as a
    // line break in the file.
    EXPECT_TRUE(Has(parsed.nodeAttributes.at("x0"), "label=\"ghost\\n(no such module)\""));
    std::vector<std::string> targets;
    for (const DotEdge& edge : parsed.edges)
        if (edge.from == "m0:o0") targets.push_back(edge.to + " " + edge.attributes);
    // Three kinds of edge from one output. The first crosses from DSP 0 to DSP 1 and is thick; the
    // second leads to the missing module and has no penwidth. The third reaches eq, which exists
    // but has no input 5, so the edge ends at the node without a port and names the input in its
    // label.
    const std::vector<std::string> expected = {
        "m1:i0 color=\"#c62828\", penwidth=2.4",
        "x0 color=\"#c62828\"",
        "m2 color=\"#c62828\", label=\"no input 5\"",
    };
    EXPECT_EQ(targets, expected);
}

TEST_F(OddGraph, RendersAsSvgWhenDotIsInstalled) {
    const std::string dotProgram = cli::tools::FindDot();
    if (dotProgram.empty()) GTEST_SKIP() << "Graphviz's dot is not installed";
    std::string svg, problem;
    ASSERT_TRUE(cli::tools::RenderDot(dotProgram, dot, cli::tools::GraphFormat::kSvg, "", svg, problem)) << problem;
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("AEC chain DSP 3"), std::string::npos);
    // SVG is XML, so the special characters appear as entities there too and the escaped form is
    // the one to look for.
    EXPECT_NE(svg.find("we&quot;ird{id}|&lt;x&gt;\\"), std::string::npos) << svg;
}

// Two modules fed by one source stand in one rank; a loop edge from one to
// the other is then a flat edge, which Graphviz cannot route between record
// nodes with ports and fails on.
TEST(Graph, FlatLoopEdgeRendersWhenDotIsInstalled) {
    const std::string dotProgram = cli::tools::FindDot();
    if (dotProgram.empty()) GTEST_SKIP() << "Graphviz's dot is not installed";
    TopoDocument document;
    // s feeds input 0 of both a and b, which puts them side by side in the rank after it. Input 1
    // of a carries loop_checked and is fed by b, which gives the loop edge between the two.
    ASSERT_TRUE(document.fromString(R"({"contents":{"list_topo":[{"list_module":[
{"id":"s","type":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"a"}]},
  {"id":1,"list_next_port":[{"id":0,"m_id":"b"}]}]},
{"id":"a","type":30,"list_port_rx":[{"id":0},{"id":1,"loop_checked":1}],"list_port_tx":[{"id":0}]},
{"id":"b","type":30,"list_port_rx":[{"id":0}],"list_port_tx":[{"id":0,"list_next_port":[{"id":1,"m_id":"a"}]}]}
]}]}})"));
    std::string svg, problem;
    EXPECT_TRUE(cli::tools::RenderDot(dotProgram, cli::tools::GraphDot(*api::FirstTopology(document)),
                                      cli::tools::GraphFormat::kSvg, "", svg, problem))
        << problem;
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// A DSP number at the top of the int range counts without overflowing, and
// its module is still drawn.
TEST(Graph, HighestDspNumberCountsWithoutOverflow) {
    TopoDocument document;
    ASSERT_TRUE(document.fromString(R"({"contents":{"list_topo":[{"list_module":[
{"id":"s","type":1,"dsp_index":0},{"id":"far","type":30,"dsp_index":2147483647}]}]}})"));
    const jTopo* topo = api::FirstTopology(document);
    ASSERT_NE(topo, nullptr);
    // The count would be the highest index plus one, 2147483648, which no 32-bit int holds, so the
    // result stays at 2147483647. Unlike in kOddTopology, far has no tag_id here and its DSP does
    // count.
    EXPECT_EQ(cli::tools::InferDspCount(cli::tools::ModuleIndex(*topo)), 2147483647);
    // The cluster is named after the module's own index, so holding the count at the limit must
    // not lose or rename it.
    EXPECT_NE(cli::tools::GraphDot(*topo).find("cluster_dsp2147483647"), std::string::npos);
}

TEST_F(LoopGraph, CommandRendersSvgWhenDotIsInstalled) {
    if (cli::tools::FindDot().empty()) GTEST_SKIP() << "Graphviz's dot is not installed";
    const tooltest::ToolRun run = tooltest::RunTool({"graph", "out.json", "--format", "svg", "-o", "loop.svg"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const std::string svg = ReadFile("loop.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // dot writes a cluster's name into the SVG as the title of its group, so the name can be found
    // as well as the label.
    EXPECT_NE(svg.find("cluster_dsp1"), std::string::npos);
}

TEST_F(LoopGraph, CommandWritesDotToAFileOrTheOutput) {
    const tooltest::ToolRun toFile = tooltest::RunTool({"graph", "out.json", "-o", "loop.dot"});
    ASSERT_EQ(toFile.status, cli::kExitOk) << toFile.err;
    // Equality with the fixture's text requires GraphDot to give the same result on each call and
    // the command to add nothing of its own.
    EXPECT_EQ(ReadFile("loop.dot"), dot);
    // Also covers the form with an equals sign; the other tests pass the format as a separate
    // argument.
    const tooltest::ToolRun toOutput = tooltest::RunTool({"graph", "out.json", "--format=dot"});
    EXPECT_EQ(toOutput.out, dot);
}

TEST(Graph, WithoutDotSvgAndPngSayWhatIsMissing) {
    testsupport::ScopedWorkDir dir;
    WriteFile("a.json", kOddTopology);
    for (const auto format : {cli::tools::GraphFormat::kSvg, cli::tools::GraphFormat::kPng, cli::tools::GraphFormat::kPdf}) {
        std::ostringstream out, err;
        cli::Io io{out, err, cli::Environment{}};
        // RunGraph is called directly, not through RunTool, because its last argument is the dot
        // program to use. The test thereby decides that there is none, even on a machine where
        // Graphviz is installed.
        const int status =
            cli::tools::RunGraph({"a.json", "--format", cli::tools::FormatName(format), "-o", "a.out"}, io, "");
        EXPECT_EQ(status, cli::kExitFailure);
        EXPECT_EQ(err.str(), "mervane graph: --format " + std::string(cli::tools::FormatName(format)) +
                                 " needs Graphviz's dot, which is not installed (on Debian: apt-get install "
                                 "graphviz); --format dot writes the graph without it\n");
        // The refusal has to come before the output file is opened, so that a failed run leaves
        // nothing behind.
        EXPECT_FALSE(std::filesystem::exists("a.out"));
    }
}

// One failing call: args is what follows the word graph on the command line, and only the first
// line of the error output is compared.
struct GraphUsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string firstErrorLine;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in
// messages, so it has to stay in the same namespace as GraphUsageCase.
void PrintTo(const GraphUsageCase& c, std::ostream* out) { *out << c.name; }

class GraphCommand : public ::testing::TestWithParam<GraphUsageCase> {};

TEST_P(GraphCommand, Fails) {
    const GraphUsageCase& c = GetParam();
    testsupport::ScopedWorkDir dir;
    // The files are written for each case, whether it uses them or not. missing.json and a.json
    // are deliberately not among them: the first must fail to open, and the case that names the
    // second must fail before any file is read.
    WriteFile("empty.json", R"({"contents":{}})");
    WriteFile("junk.json", "not json");
    // Holds a topology, though one without modules, so loading it succeeds and the case that uses
    // it gets as far as the compiled topology it cannot open.
    WriteFile("one.json", R"({"contents":{"list_topo":[{"id":"t","list_module":[]}]}})");
    std::vector<std::string> args = {"graph"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tooltest::ToolRun run = tooltest::RunTool(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(tooltest::Lines(run.err).at(0), c.firstErrorLine);
}

// The command list of --help and the help of graph name every format that
// --format takes.
TEST(Graph, HelpNamesEveryFormat) {
    // Relies on CommandTable returning the same container on each call, since the iterators come
    // from separate calls.
    const auto command = std::find_if(cli::CommandTable().begin(), cli::CommandTable().end(),
                                      [](const cli::Command& c) { return std::string(c.name) == "graph"; });
    ASSERT_NE(command, cli::CommandTable().end());
    const std::string help = command->help();
    // The list is written out by hand, so a new format has to be added here to be covered.
    for (const auto format : {cli::tools::GraphFormat::kDot, cli::tools::GraphFormat::kSvg,
                              cli::tools::GraphFormat::kPng, cli::tools::GraphFormat::kPdf}) {
        const std::string name = cli::tools::FormatName(format);
        cli::tools::GraphFormat parsed;
        // A round trip: the name of a format must parse back to it. parsed has no initial value
        // and is read only when ParseGraphFormat has succeeded, which the order of the && ensures.
        ASSERT_TRUE(cli::tools::ParseGraphFormat(name, parsed) && parsed == format) << name;
        EXPECT_NE(std::string(command->summary).find(name), std::string::npos) << name << ": " << command->summary;
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

// The cases also fix the order of the checks. empty.json holds no topology, yet with an unreadable
// resource file, or with an output equal to the compiled topology, that other error must be the
// one reported, so both are checked before the topology is looked for.
INSTANTIATE_TEST_SUITE_P(
    Graph, GraphCommand,
    ::testing::Values(
        GraphUsageCase{"NoFile", {}, cli::kExitUsage,
                       "mervane graph: expects one analysed topology file (mervane graph ANALYSED.json "
                       "[--resource FILE] [--topology FILE] [-o FILE] [--format dot|svg|png|pdf])"},
        GraphUsageCase{"UnreadableResource", {"empty.json", "--resource", "missing.json"}, cli::kExitFailure,
                       "mervane graph: cannot read the resource file missing.json"},
        GraphUsageCase{"UnknownFormat", {"a.json", "--format", "gif"}, cli::kExitUsage,
                       "mervane graph: unknown format 'gif' (dot, svg, png or pdf)"},
        GraphUsageCase{"OutputIsTheCompiledTopology", {"empty.json", "--topology", "junk.json", "-o", "junk.json"},
                       cli::kExitUsage,
                       "mervane graph: output 'junk.json' is the same file as the compiled topology 'junk.json'"},
        GraphUsageCase{"UnreadableCompiledTopology", {"one.json", "--topology", "missing.json"}, cli::kExitFailure,
                       "mervane graph: cannot open missing.json"},
        GraphUsageCase{"MissingFile", {"missing.json"}, cli::kExitFailure, "mervane graph: cannot open missing.json"},
        GraphUsageCase{"NotADocument", {"junk.json"}, cli::kExitFailure,
                       "mervane graph: junk.json is not a topology document (no object under \"contents\")"},
        GraphUsageCase{"NoTopology", {"empty.json"}, cli::kExitFailure, "mervane graph: empty.json holds no topology"}),
    [](const ::testing::TestParamInfo<GraphUsageCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::filesystem::path ExampleFile(const char* example, const char* file) {
    return testsupport::SourceDir() / "examples" / example / file;
}

}  // namespace

// The format follows the -o file's extension unless --format says
// otherwise: a PDF for x.pdf, an SVG for x.svg.
TEST_F(LoopGraph, FormatFromTheOutputFilesExtension) {
    cli::tools::GraphFormat format = cli::tools::GraphFormat::kDot;
    // The extension is that of the last path component, so "a.svg/x" has none, and upper case
    // counts the same. For an unknown one, known is false and format is the value that must be
    // left in place.
    const struct {
        const char* path;
        bool known;
        cli::tools::GraphFormat format;
    } names[] = {{"x.pdf", true, cli::tools::GraphFormat::kPdf}, {"d/x.SVG", true, cli::tools::GraphFormat::kSvg},
                 {"x.png", true, cli::tools::GraphFormat::kPng}, {"x.gv", true, cli::tools::GraphFormat::kDot},
                 {"x.dot", true, cli::tools::GraphFormat::kDot}, {"x.txt", false, cli::tools::GraphFormat::kDot},
                 {"x", false, cli::tools::GraphFormat::kDot},    {"a.svg/x", false, cli::tools::GraphFormat::kDot}};
    for (const auto& name : names) {
        // Set back for each path, so that a format found in an earlier round cannot stand in for
        // the result of this one.
        format = cli::tools::GraphFormat::kDot;
        EXPECT_EQ(cli::tools::FormatOfPath(name.path, format), name.known) << name.path;
        EXPECT_EQ(format, name.format) << name.path;
    }
    // Without dot the extension's format is refused like --format's.
    std::ostringstream out, err;
    cli::Io io{out, err, cli::Environment{}};
    EXPECT_EQ(cli::tools::RunGraph({"out.json", "-o", "x.svg"}, io, ""), cli::kExitFailure);
    EXPECT_NE(err.str().find("--format svg needs Graphviz's dot"), std::string::npos) << err.str();
    // An unknown extension is no error: the command writes DOT, which works without the dot
    // program.
    EXPECT_EQ(cli::tools::RunGraph({"out.json", "-o", "x.txt"}, io, ""), cli::kExitOk);
    EXPECT_EQ(ReadFile("x.txt"), dot);

    // The checks above have already run at this point; only those that need Graphviz are skipped.
    if (cli::tools::FindDot().empty()) GTEST_SKIP() << "Graphviz's dot is not installed";
    // start holds the first bytes expected in the file, which identify its real format whatever
    // its name says. The last run asks for DOT in a file named y.svg, so the option must win over
    // the extension.
    const struct {
        std::vector<std::string> args;
        const char* file;
        std::string start;
    } runs[] = {{{"-o", "x.pdf"}, "x.pdf", "%PDF-"},
                {{"-o", "x.svg"}, "x.svg", "<?xml"},
                {{"-o", "x.png"}, "x.png", "\x89PNG"},
                {{"-o", "y.svg", "--format", "dot"}, "y.svg", "digraph mervane {"}};
    for (const auto& run : runs) {
        std::vector<std::string> args = {"graph", "out.json"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        const tooltest::ToolRun result = tooltest::RunTool(args);
        ASSERT_EQ(result.status, cli::kExitOk) << run.file << ": " << result.err;
        EXPECT_EQ(ReadFile(run.file).substr(0, run.start.size()), run.start) << run.file;
    }
    EXPECT_NE(ReadFile("x.svg").find("<svg"), std::string::npos);
}

// The modules that the analysis left out, from the compiled topology:
// greyed in a box of their own, with the reason and their connections.
TEST(Graph, ModulesLeftOutAreGreyedWithTheReason) {
    // orphan feeds out, but nothing feeds orphan, so it cannot be reached from in. The analysed
    // topology then has in as m0 and out as m1, while the module that was left out is drawn under
    // a name of its own, l0.
    const std::string topology = R"({"contents":{"version":3,"list_topo":[{"id":"t","list_module":[
{"id":"in","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]},
{"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]},
{"id":"orphan","type":30,"rx_num":1,"tx_num":1,"list_port_rx":[{"id":0}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"out"}]}]}]}]}})";
    CompiledTopology compiled{topology, tooltest::kLoopResource};
    ASSERT_EQ(compiled.Result(), 0);
    const tooltest::ToolRun run = tooltest::RunTool({"graph", "out.json", "--topology", "topology.json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const ParsedDot parsed = ParseDot(run.out);
    EXPECT_EQ(parsed.clusterLabels.at("cluster_left_out"), "left out by the analysis");
    ASSERT_EQ(parsed.nodeCluster.count("l0"), 1u) << run.out;
    EXPECT_EQ(parsed.nodeCluster.at("l0"), "cluster_left_out");
    const std::string& orphan = parsed.nodeAttributes.at("l0");
    EXPECT_TRUE(Has(orphan, "style=\"dotted\"")) << orphan;
    EXPECT_TRUE(Has(orphan, "orphan<br/>type 30<br/>not reached from<br/>any start module")) << orphan;
    bool edge = false;
    // One matching edge is enough. It must lead from the module left out to the input of out, a
    // node of the analysed topology, and be dotted like its source.
    for (const DotEdge& drawn : parsed.edges)
        edge |= drawn.from == "l0:o0" && drawn.to == "m1:i0" && Has(drawn.attributes, "style=dotted");
    EXPECT_TRUE(edge) << run.out;
    EXPECT_TRUE(Has(run.out, ">left out by the analysis<")) << run.out;
    // Without the compiled topology there is nothing to tell.
    EXPECT_FALSE(Has(tooltest::RunTool({"graph", "out.json"}).out, "left out"));
}

// The AEC chain's DSP linked to the DSP it feeds; the AEC dummies drawn as
// dummies.
TEST(Graph, AecChainLinkedToTheDspItFeeds) {
    CompiledTopology compiled{ReadFile(ExampleFile("base-full", "topology.json")),
                              ReadFile(ExampleFile("base-full", "dsp_resource.json"))};
    ASSERT_EQ(compiled.Result(), 0);
    TopoDocument document;
    std::string problem;
    ASSERT_TRUE(cli::tools::LoadTopologyFile("out.json", document, problem)) << problem;
    const jTopo* topo = api::FirstTopology(document);
    ASSERT_NE(topo, nullptr);
    const std::map<std::string, std::string> nodes = NodesById(*topo);
    const std::string dot = cli::tools::GraphDot(*topo);
    const ParsedDot parsed = ParseDot(dot);
    // Collects edges by the colour used for the AEC link alone. The expected edge names no ports,
    // so it joins the two nodes as a whole, and there must be exactly one.
    std::vector<std::string> aecEdges;
    for (const DotEdge& edge : parsed.edges)
        if (Has(edge.attributes, "color=\"#7b4fa0\"")) aecEdges.push_back(edge.from + " -> " + edge.to);
    EXPECT_EQ(aecEdges, std::vector<std::string>{nodes.at("aecDummyOutput0") + " -> " + nodes.at("aecDummyInput0")});
    EXPECT_NE(parsed.nodeCluster.at(nodes.at("aecDummyOutput0")), parsed.nodeCluster.at(nodes.at("aecDummyInput0")));
    for (const char* dummy : {"aecDummyOutput0", "aecDummyInput0"})
        EXPECT_TRUE(Has(parsed.nodeAttributes.at(nodes.at(dummy)), "bgcolor=\"#e0e0e0\" color=\"#757575\" style=\"dashed\""))
            << dummy;
    EXPECT_TRUE(Has(dot, ">AEC chain output to the DSP it feeds<"));
    EXPECT_TRUE(Has(dot, ">AEC chain DSP<"));
}

// A link dummy's ports that all lead to one DSP say it once, beside its id;
// ports of one dummy that lead to several DSPs each say theirs.
TEST(Graph, LinkDummyLabelsDoNotRepeat) {
    TopoDocument document;
    // Both ports of dummy_output0 lead to DSP 1, so its label names that DSP and the port cells
    // show only their number. The ports of dummy_output1 lead to DSPs 0 and 2, so the label lists
    // both and each cell names its own. The number in brackets is the module type.
    ASSERT_TRUE(document.fromString(R"({"contents":{"list_topo":[{"id":"t","list_module":[
{"id":"dummy_output0","type":21,"dsp_index":0,"list_port_rx":[{"id":0,"match_dsp_index":1},{"id":1,"match_dsp_index":1}]},
{"id":"dummy_output1","type":21,"dsp_index":1,"list_port_rx":[{"id":0,"match_dsp_index":0},{"id":1,"match_dsp_index":2}]},
{"id":"dummy_input2","type":6,"dsp_index":2,"list_port_tx":[{"id":0,"match_dsp_index":1}]}]}]}})"));
    const ParsedDot parsed = ParseDot(cli::tools::GraphDot(*api::FirstTopology(document)));
    const std::string& same = parsed.nodeAttributes.at("m0");
    EXPECT_TRUE(Has(same, ">dummy_output0<br/>link to DSP 1 (21)<")) << same;
    EXPECT_TRUE(Has(same, "<td port=\"i0\">0</td>")) << same;
    EXPECT_FALSE(Has(same, " to DSP 1</td>")) << same;
    const std::string& several = parsed.nodeAttributes.at("m1");
    EXPECT_TRUE(Has(several, ">dummy_output1<br/>link to DSPs 0, 2 (21)<")) << several;
    EXPECT_TRUE(Has(several, "<td port=\"i0\">0 to DSP 0</td>")) << several;
    EXPECT_TRUE(Has(several, "<td port=\"i1\">1 to DSP 2</td>")) << several;
    EXPECT_TRUE(Has(parsed.nodeAttributes.at("m2"), ">dummy_input2<br/>link from DSP 1 (6)<"));
}

// The two-DSP example, 18 modules and 2 link dummies, drawn no wider than a
// screen of 1920 pixels (dot's PNG is 96 pixels to the inch).
TEST(Graph, TwentyModulesFitAScreensWidth) {
    if (cli::tools::FindDot().empty()) GTEST_SKIP() << "Graphviz's dot is not installed";
    CompiledTopology compiled{ReadFile(ExampleFile("base-two-dsp", "topology.json")),
                              ReadFile(ExampleFile("base-two-dsp", "dsp_resource.json"))};
    ASSERT_EQ(compiled.Result(), 0);
    const tooltest::ToolRun run = tooltest::RunTool(
        {"graph", "out.json", "--resource", "resource.json", "--topology", "topology.json", "-o", "x.png"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const std::string png = ReadFile("x.png");
    // A PNG starts with an 8-byte signature, followed by the chunk's length and type of 4 bytes
    // each, then width and height of 4 bytes each: 24 bytes in all, enough for the reads below.
    ASSERT_GE(png.size(), 24u);
    // The IHDR chunk: the width, big-endian, at byte 16.
    const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(png[k])); };
    // For example, the bytes 0, 0, 6, 64 give 6 * 256 + 64 = 1600.
    const uint32_t width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
    EXPECT_LE(width, 1920u);
    // The lower bound keeps a width read as 0, or a nearly empty picture, from passing as one that
    // fits.
    EXPECT_GT(width, 800u);
}
