// One whole call on the two-DSP example: the analysed topology in processing
// order, a valid flowchart.db that matches it, and the simulation of both
// DSPs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "flowchart/FlowchartImage.h"
#include "entry/Entry.h"
#include "support/TestSupport.h"

using testsupport::MessageRecorder;
using testsupport::ReadFile;
using testsupport::ScopedWorkDir;

namespace {

std::filesystem::path ExampleDir() { return testsupport::SourceDir() / "examples" / "base-two-dsp"; }

// The texts from the first occurrence of `first` on.
std::vector<std::string> From(const std::vector<std::string>& texts, const std::string& first) {
    // If the text never occurs the result is empty, and the caller's comparison then fails with
    // the full expected list in view.
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == first) return std::vector<std::string>(texts.begin() + static_cast<long>(i), texts.end());
    }
    return {};
}

// Rebuilds the simulator's text from the analysed module, so the test does not depend on fixed
// numbers from the example. The blank before the newline belongs to the format.
std::string ModuleLine(const jModule& module) {
    return "Module ID " + std::to_string(module.nid) + " type " + std::to_string(module.type) + " rxnum " +
           std::to_string(module.rx_num) + " txnum " + std::to_string(module.tx_num) + " in DSP " +
           std::to_string(module.dsp_index) + ". \n";
}

// The port lines that the simulation gives a module, from the analysed record.
std::vector<std::string> PortLines(const jModule& module) {
    static const char* const kKinds[] = {"TDM", "LP0", "LP1"};
    std::vector<std::string> lines;
    const std::string prefix = "DSP" + std::to_string(module.dsp_index) + " Set Module " + std::to_string(module.nid);
    // The argument side starts with a blank, so side[1] is its first letter and decides between
    // "from" and "to". With DSP 0, module 1, port 0, physical port 1 and kind 0 the line is "DSP0
    // Set Module 1 input port0 from TDM 1." Ports with buffer 0 or an unknown kind add nothing, as
    // the simulation has no "Set Module" line for them.
    auto add = [&](const char* side, size_t index, int bid, int phyId, int kind) {
        if (bid == 0 || kind < 0 || kind > 2) return;
        lines.push_back(prefix + side + std::to_string(index) + (side[1] == 'i' ? " from " : " to ") + kKinds[kind] +
                        " " + std::to_string(phyId) + ".\n");
    };
    const auto& tx = module.list_port_tx.getVec();
    const auto& rx = module.list_port_rx.getVec();
    // The physical ports of an input-class module sit on its output list and those of an
    // output-class module on its input list. Any other interface type gives no line.
    if (module.interface_type == 1)
        for (size_t j = 0; j < tx.size(); ++j) add(" input port", j, tx[j]->bid, tx[j]->phy_id, tx[j]->int_type);
    if (module.interface_type == 2)
        for (size_t k = 0; k < rx.size(); ++k) add(" output port", k, rx[k]->bid, rx[k]->phy_id, rx[k]->int_type);
    return lines;
}

TEST(WholeCompile, TwoDspExample) {
    if (!std::filesystem::exists(ExampleDir() / "topology.json")) GTEST_SKIP() << "example not present";
    int productType = 0;
    int subtype = 0;
    // Both values stay 0 if the file can't be opened, because a failed stream leaves its targets
    // untouched.
    std::ifstream(ExampleDir() / "product") >> productType >> subtype;

    ScopedWorkDir dir;
    std::filesystem::copy_file(ExampleDir() / "topology.json", "topology.json");
    std::filesystem::copy_file(ExampleDir() / "dsp_resource.json", "dsp_resource.json");
    MessageRecorder recorder;
    ASSERT_EQ(RunMervane(productType, subtype, MessageRecorder::Callback, "topology.json", "dsp_resource.json",
                      "analysed.json"),
              0);
    // RunMervane can return 0 and still have reported errors, since the simulation goes on after
    // some of them. Each message is therefore checked for level 1.
    for (const auto& m : recorder.messages) EXPECT_NE(m.level, 1) << m.text;

    // The written module list is in processing order: numbered from 1 in list
    // order, and every connection leads forward unless it closes a loop.
    TopoDocument analysed;
    ASSERT_TRUE(analysed.fromString(ReadFile("analysed.json")));
    ASSERT_FALSE(analysed.contents.list_topo.getVec().empty());
    // A reference into analysed, which has to outlive every use of topo and modules below.
    jTopo& topo = *analysed.contents.list_topo.getVec().front();
    const auto& modules = topo.list_module.getVec();
    ASSERT_GE(modules.size(), 16u) << "every module of the example is reached";
    std::map<std::string, size_t> position;
    for (size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(modules[i]->nid, static_cast<int>(i + 1)) << modules[i]->id;
        // A repeated id would make the position lookup below ambiguous; emplace keeps the first
        // entry and returns false for the second.
        EXPECT_TRUE(position.emplace(modules[i]->id, i).second) << "twice: " << modules[i]->id;
    }
    for (const auto& module : modules) {
        for (const auto& port : module->list_port_tx.getVec()) {
            for (const auto& next : port->list_next_port.getVec()) {
                // The check has to come before the lookup, because operator[] would insert a
                // missing id with position 0 and the test would go on with the wrong module.
                ASSERT_TRUE(position.count(next->m_id)) << module->id << " -> " << next->m_id;
                const auto& inputs = modules[position[next->m_id]]->list_port_rx.getVec();
                // A negative input index turns into a huge unsigned value, so this one comparison
                // rejects both ends of the range.
                ASSERT_LT(static_cast<size_t>(next->id), inputs.size()) << module->id << " -> " << next->m_id;
                // An input marked as closing a loop may be fed by a module later in the list, so
                // the order is not required there.
                if (inputs[static_cast<size_t>(next->id)]->loop_checked) continue;
                EXPECT_LT(position[module->id], position[next->m_id]) << module->id << " -> " << next->m_id;
            }
        }
    }
    EXPECT_EQ(modules.front()->id, "mic_in");
    EXPECT_EQ(topo.buffer_num.getVec().size(), 12u);

    // flowchart.db holds one record per module, in the same order.
    const std::string db = ReadFile("flowchart.db");
    const std::vector<uint8_t> image(db.begin(), db.end());
    ASSERT_TRUE(flowchart::VerifyImage(image.data(), image.size()));
    std::vector<uint32_t> numbers;
    EXPECT_TRUE(flowchart::ForEachRecord(image.data(), image.size(),
                                         [&](const flowchart::ModuleRecord& r) { numbers.push_back(r.moduleNumber); }));
    ASSERT_EQ(numbers.size(), modules.size());
    // Position by position, since comparing only the set of numbers would miss a changed order.
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<uint32_t>(modules[i]->nid));

    // The simulation lists each DSP's modules in image order with the
    // physical ports the analysis gave them, then the DSP's summary.
    const std::vector<std::string> simulation = From(recorder.Texts(), "Simulate the behavior of DSP.\n");
    std::vector<std::string> expected = {"Simulate the behavior of DSP.\n", "DSP data version 1.\n"};
    size_t portLines = 0;
    // The simulation finishes one DSP before it starts the next, so the module list is gone
    // through once for each DSP and keeps its order within it.
    for (int dsp = 0; dsp < 2; ++dsp) {
        int count = 0;
        for (const auto& module : modules) {
            if (module->dsp_index != dsp) continue;
            expected.push_back(ModuleLine(*module));
            for (const auto& line : PortLines(*module)) expected.push_back(line);
            ++count;
        }
        expected.push_back("DSP" + std::to_string(dsp) + " modules num " + std::to_string(count) + ", buffer num " +
                           std::to_string(topo.buffer_num.getVec()[static_cast<size_t>(dsp)]) + ".\n");
    }
    // Adds 1 for each matching line. Without this lower bound the comparison could succeed with no
    // port lines on either side.
    for (const auto& line : expected) portLines += line.find(" Set Module ") != std::string::npos;
    EXPECT_GE(portLines, 6u) << "the example has six physical inputs and four physical outputs";
    std::vector<std::string> listed;  // the simulation without its Phy summary lines
    for (const auto& text : simulation) {
        // The expected list has no Phy lines, so they are taken out here instead of being computed
        // again.
        if (text.find(" Phy[") == std::string::npos) listed.push_back(text);
    }
    EXPECT_EQ(listed, expected);

    // Every message also went to the log file, in order.
    std::string all;
    for (const auto& text : recorder.Texts()) all += text;
    const std::string log = ReadFile("dsplog.txt");
    // All texts joined must appear as one unbroken piece of the log. Other content may stand
    // before or after it, but nothing in between, so a missing or reordered message fails the
    // test.
    EXPECT_NE(log.find(all), std::string::npos);
}

}  // namespace
