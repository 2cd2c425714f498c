/*
 * Condenses what one compile left behind (analysis report, analysed topology and flowchart image)
 * into a CompileSummary, and renders that as a table with warning lines or as one JSON object.
 * SummariseCompile gathers the inputs and calls BuildSummary, which makes one DspSummary per load
 * entry of the report and lets a row of helpers fill them through a map from DSP number to
 * summary. The helpers append their warnings as they go, so the order of their calls is the order
 * in which the warnings are printed. SummaryText and SummaryJson only read the finished summary.
 */
#include "tools/Summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "flowchart/FlowchartImage.h"
#include "tools/JsonWriter.h"

namespace cli::tools {

namespace {

// Callers pass float loads and costs, whose longest form, 39 digits with a sign and two decimals,
// fits the buffer.
std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string JoinIds(const std::vector<std::string>& ids) {
    std::string joined;
    for (const auto& id : ids) {
        if (!joined.empty()) joined += ", ";
        joined += PrintableId(id);
    }
    return joined;
}

void Warn(CompileSummary& summary, std::string kind, std::string text, std::vector<std::string> modules = {},
          int dsp = -1) {
    // The values are matched to the fields of SummaryWarning by position, so a field added or
    // moved there must be followed here and in Note. The last one is the note flag.
    summary.warnings.push_back({std::move(kind), std::move(text), std::move(modules), dsp, false});
}

// Notes share the list with the warnings, so both come out interleaved in the order they were
// raised. A note names no DSP.
void Note(CompileSummary& summary, std::string kind, std::string text, std::vector<std::string> modules = {}) {
    summary.warnings.push_back({std::move(kind), std::move(text), std::move(modules), -1, true});
}

// The modules of each DSP with the costs the analysis gave them, and each
// DSP's load.
void PlaceModules(const AnalysisReport& report, std::map<int, DspSummary*>& byDsp, CompileSummary& summary) {
    // The modules keep the report's order within each DSP. The report must have a load entry for
    // each DSP that a module names, because the map holds just those DSPs and at() throws for
    // another number.
    for (const ReportedModule& module : report.modules) {
        SummaryModule placed{module.id, module.type, module.nid, module.cpu, module.costed, module.linkDummy};
        byDsp.at(module.dsp)->modules.push_back(std::move(placed));
    }
    for (const DspLoad& load : report.loads) byDsp.at(load.dsp)->cpuLoad = load.cpu;
    if (!report.uncosted.empty()) {
        Warn(summary, "not_in_resource_file",
             std::to_string(report.uncosted.size()) +
                 " module(s) of a type the resource file does not list, counted with no CPU cost: " +
                 JoinIds(report.uncosted),
             report.uncosted);
    }
}

// The buffer number of port k of a module's list, null where it has none.
template <typename Ports>
const int* BufferOf(const Ports& ports, size_t port) {
    // A port past the end of the list and an empty slot give the same null, which sends
    // PortBuffered back to the number in the image. The port type is deduced so that one body
    // serves both the tx and the rx list.
    const auto& list = ports.getVec();
    return port < list.size() && list[port] ? &list[port]->bid : nullptr;
}

// Whether a physical port of a record has a buffer, by the number that the
// analysis gave it: the image holds only the low 16 bits, in which 65 536
// reads as 0, no buffer. Without the module, by the image's number.
bool PortBuffered(const jModule* module, const flowchart::PhysicalPortList& ports, size_t port) {
    const int* bid = nullptr;
    if (module)
        bid = ports.side == flowchart::PhysicalSide::kOutputs ? BufferOf(module->list_port_tx, port)
                                                              : BufferOf(module->list_port_rx, port);
    // A number of 0 in the topology is an answer, no buffer, and does not fall back to the image.
    // For a bid of 65 536 the topology says buffered, though the image's 16 bits hold 0.
    return bid ? *bid != 0 : ports.buffers[port] != 0;
}

// Physical ports as the DSP firmware reads them from the image: the ports of
// an input-class module's buffered outputs are physical inputs, those of an
// output-class module's buffered inputs physical outputs.
void CountPhysicalPorts(const std::vector<uint8_t>& image, const ModuleIndex& index,
                        std::map<int, DspSummary*>& byDsp, CompileSummary& summary) {
    const flowchart::DecodedImage decoded = flowchart::DecodeImage(image.data(), image.size());
    // An image too short for a whole header adds no ports, and the physical counts of all DSPs
    // stay 0.
    if (!decoded.HeaderHas(0, flowchart::kHeaderSize)) return;
    for (const flowchart::DecodedRecord& decodedRecord : decoded.records) {
        const flowchart::ModuleRecord& record = decodedRecord.record;
        // Records and modules are paired by position alone, so the image must be the one built
        // from this same topology. A record beyond the last module is still counted, by what the
        // image itself says.
        const size_t recordIndex = decodedRecord.index;
        const jModule* module =
            recordIndex < index.Modules().size() ? index.Modules()[recordIndex] : nullptr;
        // The record holds only the low byte of the DSP number.
        const auto found = byDsp.find(module ? module->dsp_index : record.dsp);
        // Without a module the DSP number is a byte from the image and may name a DSP that has no
        // row, so it is looked up with find and the record is passed over when absent.
        if (found == byDsp.end()) continue;
        PhyUse* kinds = found->second->phy.data();
        const flowchart::PhysicalPortList ports = flowchart::PhysicalPorts(record);
        // An input-class record's physical outputs are the DSP's hardware inputs.
        const bool onOutputs = ports.side == flowchart::PhysicalSide::kOutputs;
        for (size_t port = 0; port < ports.pairs.size(); ++port) {
            // Tested before the interface kind, so that an unused port with an odd kind raises no
            // warning.
            if (!PortBuffered(module, ports, port)) continue;
            const flowchart::PhyPort& pair = ports.pairs[port];
            // Has to come before the kind is used as an index: phy has kIntTypes entries, and a
            // kind at or above that would reach past them.
            if (pair.intType >= kIntTypes) {
                // With no module to name, the warning and its module list carry the record's
                // number instead, as "nid 12".
                const std::string id = module ? module->id : "nid " + std::to_string(record.moduleNumber);
                Warn(summary, "physical_kind",
                     "module " + PrintableId(id) + (onOutputs ? " output " : " input ") + std::to_string(port) +
                         ": physical interface kind " + std::to_string(pair.intType) +
                         " is none of " + PhyKindList() + "; the DSP skips the port",
                     {id}, found->first);
                continue;
            }
            // The count and the highest channel are kept apart because channels may have gaps:
            // inputs on channels 0 and 5 give inputs 2 and highestInput 5. A highest channel of 0
            // means something only when the count is not 0.
            PhyUse& use = kinds[pair.intType];
            if (onOutputs) {
                ++use.inputs;
                use.highestInput = std::max<int>(use.highestInput, pair.phyId);
            } else {
                ++use.outputs;
                use.highestOutput = std::max<int>(use.highestOutput, pair.phyId);
            }
        }
    }
}

// The buffer counts that the analysis gave each DSP of the image header,
// whole: the header holds only their low 16 bits (the image phase warns when
// that cuts one).
void CountDocumentBuffers(const jTopo& analysed, std::map<int, DspSummary*>& byDsp) {
    const std::vector<int>& counts = analysed.buffer_num.getVec();
    for (auto& [number, dsp] : byDsp) {
        // The sign is tested before the cast, which would turn a negative number into a huge
        // index. A DSP beyond the header's counts or beyond the topology's list keeps 0 buffers.
        if (number >= 0 && number < flowchart::kHeaderBufferCounts && static_cast<size_t>(number) < counts.size())
            dsp->buffers = counts[static_cast<size_t>(number)];
    }
}

// The counts come from the image the call built; without the file the DSPs
// would not see that image.
void WarnImageNotWritten(CompileSummary& summary) {
    Warn(summary, "flowchart",
         "flowchart.db not read (the compile did not write it); buffers and physical ports are those of the "
         "image the analysed topology gives");
}

void AddLinks(const AnalysisReport& report, std::map<int, DspSummary*>& byDsp, CompileSummary& summary) {
    for (const ReportedLink& link : report.links) {
        // The link is listed even when one of its ends has no row. Each end is looked up on its
        // own, so a link from DSP 0 to DSP 2 adds one to linksOut of DSP 0 and one to linksIn of
        // DSP 2.
        summary.links.push_back(link);
        if (auto found = byDsp.find(link.fromDsp); found != byDsp.end()) ++found->second->linksOut;
        if (auto found = byDsp.find(link.toDsp); found != byDsp.end()) ++found->second->linksIn;
    }
}

// The modules left out that the product's own rules remove are a note; the
// rest, which no start module reaches, a warning.
void WarnLeftOut(const AnalysisReport& report, const std::vector<std::string>* ownRules, CompileSummary& summary) {
    // A null list becomes an empty one here, so the steps below need no null test.
    const std::vector<std::string> byOwnRules = ownRules ? *ownRules : std::vector<std::string>{};
    const std::set<std::string> explained(byOwnRules.begin(), byOwnRules.end());
    // With a, b and c left out and b explained by the product's rules, the note names b and the
    // warning a and c. The note counts the ids it was given without checking them against the
    // report, so the caller must pass only modules that the report left out.
    std::vector<std::string> unreached;
    for (const std::string& id : report.leftOut)
        if (!explained.count(id)) unreached.push_back(id);
    if (!byOwnRules.empty()) {
        Note(summary, "left_out_by_own_rules",
             std::to_string(byOwnRules.size()) +
                 " module(s) left out of the compiled topology by the product's own AEC wiring (AEC reference and "
                 "source modules and what only they feed): " +
                 JoinIds(byOwnRules),
             byOwnRules);
    }
    if (unreached.empty()) return;
    Warn(summary, "left_out",
         std::to_string(unreached.size()) +
             " module(s) not reached from any start module, left out of the compiled topology: " +
             JoinIds(unreached),
         unreached);
}

void WarnLoopsCut(const AnalysisReport& report, CompileSummary& summary) {
    // Each cut gets its own warning, with text such as "loop cut at input mix#1, fed by eq output
    // 0 via d1", and lists both the module and its source.
    for (const ReportedLoopCut& cut : report.loopsCut) {
        std::string text = "loop cut at input " + PrintableId(cut.module) + "#" + std::to_string(cut.input) +
                           ", fed by " + PrintableId(cut.source) + " output " + std::to_string(cut.sourceOutput);
        if (!cut.via.empty()) text += " via " + JoinIds(cut.via);
        Warn(summary, "loop_cut", text + ": the processing order does not wait for this input",
             {cut.module, cut.source});
    }
}

void WarnOverBudget(CompileSummary& summary) {
    for (const DspSummary& dsp : summary.dsps) {
        // Needs the loads that PlaceModules stored. A load equal to the budget is not over it, and
        // DSPs of another role are not held to the budget. LoadCell and SummaryJson apply the same
        // test, and the three must agree.
        if (dsp.role != DspRole::kDsp || !(dsp.cpuLoad > kDspCpuBudget)) continue;
        Warn(summary, "cpu_over_budget",
             DspTitle(dsp.dsp, dsp.role) + " CPU load " + Fixed2(dsp.cpuLoad) + " is above the budget of " +
                 std::to_string(PrintedCpuBudget()),
             {},
             dsp.dsp);
    }
}

}  // namespace

CompileSummary BuildSummary(const SummaryInput& input) {
    CompileSummary summary;
    summary.dspCount = input.dspCount;
    // The summary then has no DSP rows, just the product's DSP count and this one warning, and its
    // table is the heading line alone.
    if (!input.analysed || !input.report || !input.report->analysed) {
        Warn(summary, "no_topology", "the analysed document holds no topology");
        return summary;
    }
    const jTopo& analysed = *input.analysed;
    const AnalysisReport& report = *input.report;
    const ModuleIndex index(analysed);

    std::map<int, DspSummary*> byDsp;
    const std::set<int> aecChains = AecChainDsps(index, input.dspCount);
    // Rows are made from the loads, so a DSP without modules still gets one, and the order of the
    // report's loads is the order of the rows in the table and the JSON.
    for (const DspLoad& load : report.loads) {
        DspSummary dsp;
        dsp.dsp = load.dsp;
        dsp.role = RoleOf(load.dsp, input.dspCount, aecChains);
        summary.dsps.push_back(dsp);
    }
    // The pointers are taken in a second loop because push_back can move the elements. From here
    // on nothing may be added to or removed from summary.dsps while byDsp is in use.
    for (DspSummary& dsp : summary.dsps) byDsp[dsp.dsp] = &dsp;

    if (input.dspCount <= 0) {
        Note(summary, "no_dsp",
             "the product has no DSP: the allocation places nothing and every module keeps DSP 0");
    }
    if (!index.RepeatedIds().empty()) {
        Warn(summary, "repeated_id",
             "module id(s) given to more than one module; connections reach only the first: " +
                 JoinIds(index.RepeatedIds()),
             index.RepeatedIds());
    }
    PlaceModules(report, byDsp, summary);
    // The image the call built from the analysed topology: the counts are
    // read from it.
    const std::vector<uint8_t>& built = report.image;
    // The two cases exclude each other: with no module there is no image to write, so a missing
    // file is not reported as well.
    if (index.Modules().empty()) {
        Warn(summary, "no_modules", "the analysed topology holds no module; no flowchart image is built from it");
    } else if (!input.imageWritten) {
        WarnImageNotWritten(summary);
    }
    CountDocumentBuffers(analysed, byDsp);
    // The report's image is counted whether or not it was written to the file. When it is empty
    // the physical ports stay at 0, while the buffer counts, taken from the topology, are
    // unaffected.
    if (!built.empty()) CountPhysicalPorts(built, index, byDsp, summary);
    AddLinks(report, byDsp, summary);
    WarnOverBudget(summary);
    WarnLeftOut(report, input.leftOutByOwnRules, summary);
    WarnLoopsCut(report, summary);
    return summary;
}

bool SummariseCompile(const api::CompileResult& result, const std::string& outputPath, CompileSummary& summary,
                      std::string& problem) {
    // On this failure the caller's summary is left as it was.
    if (!result.analysed || result.analysedRead == DocumentRead::kNothing) {
        problem = outputPath + " is not a topology document (no object under \"contents\")";
        return false;
    }
    SummaryInput input;
    // May be null when the document holds no topology. The call still succeeds then, and
    // BuildSummary turns the null into the "no_topology" warning.
    input.analysed = api::FirstTopology(*result.analysed);
    input.report = &result.report;
    input.imageWritten = result.imageWritten;
    input.dspCount = result.report.dspCount;
    input.leftOutByOwnRules = &result.leftOutByOwnRules;
    summary = BuildSummary(input);
    return true;
}

namespace {

std::string PadRight(const std::string& text, size_t width) {
    // The length is compared first because the subtraction is unsigned and would wrap for a text
    // longer than the width. Such a text is returned whole, not cut.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string LoadCell(const DspSummary& dsp) {
    std::string cell = Fixed2(dsp.cpuLoad);
    if (dsp.role == DspRole::kDsp) {
        char percent[32];
        // The percentage is rounded to a whole number but the test below uses the exact load, so a
        // load slightly above the budget can read "(100%) over".
        std::snprintf(percent, sizeof percent, " (%.0f%%)", 100.0 * dsp.cpuLoad / kDspCpuBudget);
        cell += percent;
        if (dsp.cpuLoad > kDspCpuBudget) cell += " over";
    }
    return cell;
}

// The table: one row per DSP, columns padded to their widest cell.
std::string Table(const CompileSummary& summary) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> headings{"", "modules", "CPU load", "buffers"};
    // One column per interface kind, in the order in which the rows below walk dsp.phy. The names
    // and that array must stay parallel, or counts end up under the wrong heading.
    for (const char* kind : kIntTypeNames) headings.push_back(std::string(kind) + " in/out");
    headings.push_back("links out/in");
    rows.push_back(std::move(headings));
    for (const DspSummary& dsp : summary.dsps) {
        std::vector<std::string> row{DspTitle(dsp.dsp, dsp.role), std::to_string(dsp.modules.size()), LoadCell(dsp),
                                     std::to_string(dsp.buffers)};
        for (const PhyUse& use : dsp.phy) row.push_back(std::to_string(use.inputs) + "/" + std::to_string(use.outputs));
        row.push_back(std::to_string(dsp.linksOut) + "/" + std::to_string(dsp.linksIn));
        rows.push_back(std::move(row));
    }
    // Sized by the heading row and indexed by the cells of each row, so no row may have more cells
    // than there are headings.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column) widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto& row : rows) {
        // The DSP title is aligned left and the other columns right, so that the numbers line up.
        std::string line = PadRight(row[0], widths[0]);
        for (size_t column = 1; column < row.size(); ++column) line += "  " + PadLeft(row[column], widths[column]);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += "  " + line + "\n";
    }
    return text;
}

std::string ModuleItem(const SummaryModule& module) {
    std::string item = PrintableId(module.id) + " (type " + std::to_string(module.type) + ", nid " +
                       std::to_string(module.nid);
    // The link mark wins over the cost: a dummy module shows no CPU figure here even if it has
    // one. A module of a type without a cost shows neither.
    if (module.linkDummy) {
        item += ", link";
    } else if (module.costed) {
        item += ", cpu " + Fixed2(module.cpu);
    }
    return item + ")";
}

// Items joined by ", ", wrapped at about 100 columns under an indent.
std::string Wrapped(const std::string& head, const std::vector<std::string>& items) {
    constexpr size_t kWidth = 100;
    const std::string indent(head.size(), ' ');
    std::string text = head;
    size_t lineLength = head.size();
    for (size_t i = 0; i < items.size(); ++i) {
        // The comma belongs to the piece before it, so it counts towards the width and a wrapped
        // line does not begin with one.
        std::string piece = items[i] + (i + 1 < items.size() ? "," : "");
        // A line longer than the head already holds an item, since the indent is as wide as the
        // head. The first item on a line is therefore placed however long it is. On a line of 90
        // characters a piece of 9 makes 100 with its space and stays; one of 10 makes 101 and
        // wraps.
        if (lineLength > head.size() && lineLength + 1 + piece.size() > kWidth) {
            text += "\n" + indent;
            lineLength = indent.size();
        } else if (lineLength > head.size()) {
            text += ' ';
            ++lineLength;
        }
        text += piece;
        lineLength += piece.size();
    }
    return text + "\n";
}

std::string LinkLine(const CrossLink& link) {
    // A colon precedes an output port and "#" an input, as in "a:0 (DSP 0) -> b#1 (DSP 2) via d0".
    std::string line = "  " + PrintableId(link.fromModule) + ":" + std::to_string(link.fromPort) + " (DSP " +
                       std::to_string(link.fromDsp) + ") -> " + PrintableId(link.toModule) + "#" +
                       std::to_string(link.toInput) + " (DSP " + std::to_string(link.toDsp) + ")";
    if (!link.via.empty()) line += " via " + JoinIds(link.via);
    return line + "\n";
}

// These words are values in the JSON, so renaming one changes what its readers see. The return
// after the switch serves kOutside and also a value outside the enumeration.
const char* RoleName(DspRole role) {
    switch (role) {
        case DspRole::kDsp:
            return "dsp";
        case DspRole::kAecChain:
            return "aec_chain";
        case DspRole::kOutside:
            break;
    }
    return "outside";
}

}  // namespace

std::string SummaryWarningLine(const SummaryWarning& warning) {
    return (warning.note ? "note: " : "warning: ") + warning.text;
}

std::string SummaryText(const CompileSummary& summary, bool detailed) {
    std::string text = "Summary: " + std::to_string(summary.dspCount) + " DSP(s), CPU budget " +
                       std::to_string(PrintedCpuBudget()) + " per DSP\n";
    text += Table(summary);
    for (const SummaryWarning& warning : summary.warnings) text += SummaryWarningLine(warning) + "\n";
    // The details come after the warnings, so the short text is exactly the beginning of the
    // detailed one.
    if (!detailed) return text;
    for (const DspSummary& dsp : summary.dsps) {
        if (dsp.modules.empty()) continue;
        std::vector<std::string> items;
        for (const SummaryModule& module : dsp.modules) items.push_back(ModuleItem(module));
        text += Wrapped(DspTitle(dsp.dsp, dsp.role) + ": ", items);
    }
    if (!summary.links.empty()) {
        text += "Cross-DSP links:\n";
        for (const CrossLink& link : summary.links) text += LinkLine(link);
    }
    return text;
}

std::string SummaryJson(const CompileSummary& summary) {
    JsonWriter json;
    // Two objects are opened here, the outer one and the one under "summary". Both are closed
    // together at the end, and each Begin in between needs its matching End.
    json.BeginObject().Key("summary").BeginObject();
    json.Field("dsp_count", summary.dspCount).Field("cpu_budget", PrintedCpuBudget());
    json.Key("dsps").BeginArray();
    for (const DspSummary& dsp : summary.dsps) {
        json.BeginObject().Field("dsp", dsp.dsp).Field("role", RoleName(dsp.role));
        json.Key("cpu_load").Fixed(dsp.cpuLoad, 2);
        json.Field("over_budget", dsp.role == DspRole::kDsp && dsp.cpuLoad > kDspCpuBudget);
        json.Field("buffers", dsp.buffers);
        json.Key("modules").BeginArray();
        for (const SummaryModule& module : dsp.modules) {
            json.BeginObject().Field("id", module.id).Field("type", module.type).Field("nid", module.nid);
            json.Key("cpu");
            // The key is present either way. Null tells a type without a known cost from a module
            // that costs 0.00, and a link dummy's cost is given too, unlike in the text form.
            if (module.costed) {
                json.Fixed(module.cpu, 2);
            } else {
                json.Null();
            }
            json.Field("link_dummy", module.linkDummy).EndObject();
        }
        json.EndArray();
        json.Key("physical").BeginObject();
        // Every kind is written, also with zero counts, so a reader finds the same keys for each
        // DSP.
        for (int kind = 0; kind < kIntTypes; ++kind) {
            const PhyUse& use = dsp.phy[static_cast<size_t>(kind)];
            json.Key(kIntTypeNames[kind]).BeginObject();
            json.Field("inputs", use.inputs).Field("highest_input", use.highestInput);
            json.Field("outputs", use.outputs).Field("highest_output", use.highestOutput).EndObject();
        }
        json.EndObject();
        json.Field("links_out", dsp.linksOut).Field("links_in", dsp.linksIn).EndObject();
    }
    json.EndArray();
    json.Key("links").BeginArray();
    for (const CrossLink& link : summary.links) {
        // Ids are handed to the writer as stored, not through PrintableId as in the text form, so
        // they can be matched with those of the topology.
        json.BeginObject().Field("from", link.fromModule).Field("port", link.fromPort).Field("from_dsp", link.fromDsp);
        json.Field("to", link.toModule).Field("input", link.toInput).Field("to_dsp", link.toDsp);
        json.Key("via").BeginArray();
        for (const auto& id : link.via) json.String(id);
        json.EndArray().EndObject();
    }
    json.EndArray();
    json.Key("warnings").BeginArray();
    for (const SummaryWarning& warning : summary.warnings) {
        json.BeginObject().Field("kind", warning.kind).Field("level", warning.note ? "note" : "warning");
        json.Field("text", warning.text);
        json.Key("modules").BeginArray();
        for (const auto& id : warning.modules) json.String(id);
        json.EndArray();
        // Left out when the warning concerns no particular DSP, so a reader must not expect the
        // key and never meets the -1.
        if (warning.dsp >= 0) json.Field("dsp", warning.dsp);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject().EndObject();
    return json.Text();
}

}  // namespace cli::tools
