// The compile summary as the tool worked it out before the analysis kept a
// report: the modules costed again through a subclass of the analyser without
// a log file, the image built again from the analysed topology and compared
// with the file, and the links and cut loops traced again from the analysed
// topology. Kept as it was, to compare the report's summary with.
#include "reference/cli/ReferenceSummary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "flowchart/FlowchartImage.h"

namespace reference {

using namespace cli::tools;

namespace {

// The analyser's own cost rule, evaluated without a call: no log file is
// opened, so the dsplog.txt of the compile stays as the call left it.
class CostRule : public ITopo {
public:
    CostRule() : ITopo(WithoutLogFile{}) {}

    // False when the resource file has no entry for the module's type: the
    // allocation does not cost such a module either.
    bool Cost(jModule& module, ExportModules* catalogue, float& cost) {
        const ModuleEntry* entry = catalogue ? FindModuleEntry(catalogue, module.type) : nullptr;
        if (!entry) return false;
        cost = CalcModuleCpu(module, entry->cpu_ulitity, entry->multiChannel != 0);
        return true;
    }
};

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
    summary.warnings.push_back({std::move(kind), std::move(text), std::move(modules), dsp});
}

// Every DSP of the product, and every other number a module was placed on.
std::set<int> DspNumbers(const ModuleIndex& index, int dspCount) {
    std::set<int> numbers;
    for (int dsp = 0; dsp < dspCount; ++dsp) numbers.insert(dsp);
    for (const jModule* module : index.Modules()) numbers.insert(module->dsp_index);
    return numbers;
}

// Modules and CPU load per DSP. A repeated id is costed once, as the
// allocation sees only the first record of an id; link dummies are added
// after the allocation and cost nothing.
void PlaceModules(const jTopo& analysed, const ModuleIndex& index, ExportModules* catalogue,
                  std::map<int, DspSummary*>& byDsp, CompileSummary& summary) {
    CostRule rule;
    std::vector<std::string> uncosted;
    for (const auto& record : analysed.list_module.getVec()) {
        if (!record) continue;
        jModule& module = *record;
        SummaryModule placed;
        placed.id = module.id;
        placed.type = module.type;
        placed.nid = module.nid;
        placed.linkDummy = IsLinkDummy(module);
        const bool firstOfId = index.Find(module.id) == &module;
        if (!placed.linkDummy && firstOfId) {
            placed.costed = rule.Cost(module, catalogue, placed.cpu);
            if (!placed.costed && catalogue) uncosted.push_back(module.id);
        }
        DspSummary& dsp = *byDsp.at(module.dsp_index);
        dsp.cpuLoad += placed.cpu;
        dsp.modules.push_back(std::move(placed));
    }
    if (!uncosted.empty()) {
        Warn(summary, "not_in_resource_file",
             std::to_string(uncosted.size()) +
                 " module(s) of a type the resource file does not list, counted with no CPU cost: " + JoinIds(uncosted),
             uncosted);
    }
}

// The bid that the analysis gave the port behind a record's physical port
// pair; the image's own 16-bit number without the module.
long BufferOfPort(const jModule* module, bool inputClass, size_t port, const flowchart::ModuleRecord& record) {
    if (module && inputClass && port < module->list_port_tx.getVec().size() && module->list_port_tx.getVec()[port])
        return module->list_port_tx.getVec()[port]->bid;
    if (module && !inputClass && port < module->list_port_rx.getVec().size() && module->list_port_rx.getVec()[port])
        return module->list_port_rx.getVec()[port]->bid;
    return inputClass ? record.outputBuffers[port] : record.inputBuffers[port];
}

// Physical ports as the DSP firmware reads them from the image, with the
// buffer counts and numbers that the analysis gave (the image holds their low
// 16 bits): the ports of an input-class module's buffered outputs are
// physical inputs, those of an output-class module's buffered inputs physical
// outputs.
void CountPhysicalPorts(const std::vector<uint8_t>& image, const jTopo& analysed, const ModuleIndex& index,
                        std::map<int, DspSummary*>& byDsp, CompileSummary& summary) {
    const std::vector<int>& counts = analysed.buffer_num.getVec();
    for (size_t number = 0; number < counts.size() && number < flowchart::kHeaderBufferCounts; ++number) {
        const auto found = byDsp.find(static_cast<int>(number));
        if (found != byDsp.end()) found->second->buffers = counts[number];
    }
    flowchart::ImageHeader header;
    if (!flowchart::DecodeHeader(image.data(), image.size(), header)) return;
    size_t recordIndex = 0;
    flowchart::ForEachRecord(image.data(), image.size(), [&](const flowchart::ModuleRecord& record) {
        const jModule* module =
            recordIndex < index.Modules().size() ? index.Modules()[recordIndex] : nullptr;
        ++recordIndex;
        // The record holds only the low byte of the DSP number.
        const auto found = byDsp.find(module ? module->dsp_index : record.dsp);
        if (found == byDsp.end()) return;
        PhyUse* kinds = found->second->phy.data();
        const bool inputClass = record.interfaceType == flowchart::kInputClass;
        for (size_t port = 0; port < record.phyPorts.size(); ++port) {
            if (BufferOfPort(module, inputClass, port, record) == 0) continue;
            const flowchart::PhyPort& pair = record.phyPorts[port];
            if (pair.intType >= kIntTypes) {
                const std::string id = module ? module->id : "nid " + std::to_string(record.moduleNumber);
                Warn(summary, "physical_kind",
                     "module " + PrintableId(id) + (inputClass ? " output " : " input ") + std::to_string(port) +
                         ": physical interface kind " + std::to_string(pair.intType) +
                         " is none of TDM, LP0, LP1; the DSP skips the port",
                     {id}, found->first);
                continue;
            }
            PhyUse& use = kinds[pair.intType];
            if (inputClass) {
                ++use.inputs;
                use.highestInput = std::max<int>(use.highestInput, pair.phyId);
            } else {
                ++use.outputs;
                use.highestOutput = std::max<int>(use.highestOutput, pair.phyId);
            }
        }
    });
}

// The summary counts from the image that the analysed topology makes; the
// file written by the compile must be that image, or it is stale or damaged.
void CheckImageFile(const TracedSummaryInput& input, const std::vector<uint8_t>& built, CompileSummary& summary) {
    if (!input.image) {
        Warn(summary, "flowchart",
             "flowchart.db not read (" + input.imageProblem + "); buffers and physical ports are those of the "
             "image the analysed topology gives");
        return;
    }
    const std::vector<uint8_t>& file = *input.image;
    if (file == built) return;
    std::string why;
    if (!flowchart::VerifyImage(file.data(), file.size())) {
        why = "its CRC does not verify";
    } else {
        why = "it is not the image of the analysed topology (left from an earlier compile?)";
    }
    Warn(summary, "flowchart",
         "flowchart.db: " + why + "; buffers and physical ports are those of the image the analysed topology gives");
}

// The analysis routes a link through one dummy_output and one dummy_input;
// a document that chains more is followed this far and no further.
constexpr size_t kMaxDummyHops = 8;

// Follows one connection of a module through the link dummies to the
// modules it reaches, and lists those on another DSP. Each dummy port is
// passed once per connection, so that a document that wires dummies into
// each other cannot make the walk explode.
class LinkTracer {
public:
    LinkTracer(const ModuleIndex& index, std::vector<CrossLink>& links) : index(index), links(links) {}

    void Trace(const Connection& connection) {
        passed.clear();
        via.clear();
        Follow(*connection.source, *connection.output, connection.target, connection.next->id);
    }

private:
    void Follow(const jModule& from, const jOutPort& fromPort, const jModule* target, int position) {
        if (!target) return;
        const auto& outputs = target->list_port_tx.getVec();
        const bool passesOn = IsLinkDummy(*target) && position >= 0 && static_cast<size_t>(position) < outputs.size() &&
                              outputs[static_cast<size_t>(position)] && via.size() < kMaxDummyHops;
        if (!passesOn) {
            if (target->dsp_index != from.dsp_index)
                links.push_back({from.id, fromPort.id, from.dsp_index, target->id, position, target->dsp_index, via});
            return;
        }
        if (!passed.insert({target, position}).second) return;
        via.push_back(target->id);
        for (const auto& next : outputs[static_cast<size_t>(position)]->list_next_port.getVec()) {
            if (next) Follow(from, fromPort, index.Find(next->m_id), next->id);
        }
        via.pop_back();
    }

    const ModuleIndex& index;
    std::vector<CrossLink>& links;
    std::set<std::pair<const jModule*, int>> passed;
    std::vector<std::string> via;
};

void FindLinks(const ModuleIndex& index, std::map<int, DspSummary*>& byDsp, CompileSummary& summary) {
    LinkTracer tracer(index, summary.links);
    ForEachConnection(index, [&](const Connection& connection) {
        if (!IsLinkDummy(*connection.source)) tracer.Trace(connection);
    });
    for (const CrossLink& link : summary.links) {
        if (auto found = byDsp.find(link.fromDsp); found != byDsp.end()) ++found->second->linksOut;
        if (auto found = byDsp.find(link.toDsp); found != byDsp.end()) ++found->second->linksIn;
    }
}

void WarnLeftOut(const TracedSummaryInput& input, const ModuleIndex& index, CompileSummary& summary) {
    if (!input.compiled) return;
    std::vector<std::string> leftOut;
    std::set<std::string> seen;
    for (const auto& module : input.compiled->list_module.getVec()) {
        if (!module || index.Find(module->id) || !seen.insert(module->id).second) continue;
        leftOut.push_back(module->id);
    }
    if (leftOut.empty()) return;
    Warn(summary, "left_out",
         std::to_string(leftOut.size()) +
             " module(s) not reached from any start module, left out of the compiled topology: " + JoinIds(leftOut),
         leftOut);
}

// Who feeds each input, so that a loop cut behind a link dummy names the
// module on the other DSP rather than the dummy.
class Feeders {
public:
    explicit Feeders(const ModuleIndex& index) : index(index) {
        ForEachConnection(index, [&](const Connection& connection) {
            if (!connection.target) return;
            // Only the first feeder of an input is followed.
            feeders.emplace(std::make_pair(connection.target, connection.next->id),
                            std::make_pair(connection.source, static_cast<int>(connection.outputPosition)));
        });
    }

    // The first module that is no link dummy upstream of output `position`
    // of `module`, with the dummies passed from the source side on.
    std::pair<const jModule*, int> RealSource(const jModule* module, int position, std::vector<std::string>& via) const {
        for (size_t depth = 0; module && IsLinkDummy(*module) && depth < index.Modules().size(); ++depth) {
            const auto found = feeders.find({module, position});
            if (found == feeders.end()) break;
            via.insert(via.begin(), module->id);
            std::tie(module, position) = found->second;
        }
        return {module, position};
    }

private:
    const ModuleIndex& index;
    std::map<std::pair<const jModule*, int>, std::pair<const jModule*, int>> feeders;
};

void WarnLoopsCut(const ModuleIndex& index, CompileSummary& summary) {
    const Feeders feeders(index);
    ForEachConnection(index, [&](const Connection& connection) {
        if (!connection.input || connection.input->loop_checked == 0) return;
        std::vector<std::string> via;
        const auto [source, position] =
            feeders.RealSource(connection.source, static_cast<int>(connection.outputPosition), via);
        const auto& outputs = source->list_port_tx.getVec();
        const int outputId = position >= 0 && static_cast<size_t>(position) < outputs.size() && outputs[position]
                                 ? outputs[static_cast<size_t>(position)]->id
                                 : position;
        const std::string& target = connection.target->id;
        std::string text = "loop cut at input " + PrintableId(target) + "#" + std::to_string(connection.next->id) +
                           ", fed by " + PrintableId(source->id) + " output " + std::to_string(outputId);
        if (!via.empty()) text += " via " + JoinIds(via);
        Warn(summary, "loop_cut", text + ": the processing order does not wait for this input", {target, source->id});
    });
}

void WarnOverBudget(CompileSummary& summary) {
    for (const DspSummary& dsp : summary.dsps) {
        if (dsp.role != DspRole::kDsp || !(dsp.cpuLoad > kDspCpuBudget)) continue;
        Warn(summary, "cpu_over_budget",
             DspTitle(dsp.dsp, dsp.role) + " CPU load " + Fixed2(dsp.cpuLoad) + " is above the budget of 82", {},
             dsp.dsp);
    }
}

}  // namespace

CompileSummary BuildSummaryByTracing(const TracedSummaryInput& input) {
    CompileSummary summary;
    summary.dspCount = input.dspCount;
    if (!input.analysed) {
        Warn(summary, "no_topology", "the analysed document holds no topology");
        return summary;
    }
    const jTopo& analysed = *input.analysed;
    const ModuleIndex index(analysed);

    std::map<int, DspSummary*> byDsp;
    const std::set<int> aecChains = AecChainDsps(index, input.dspCount);
    for (int number : DspNumbers(index, input.dspCount)) {
        DspSummary dsp;
        dsp.dsp = number;
        dsp.role = RoleOf(number, input.dspCount, aecChains);
        summary.dsps.push_back(dsp);
    }
    for (DspSummary& dsp : summary.dsps) byDsp[dsp.dsp] = &dsp;

    if (input.dspCount <= 0) {
        Warn(summary, "no_dsp",
             "the product has no DSP: the allocation places nothing and every module keeps DSP 0");
    }
    if (!index.RepeatedIds().empty()) {
        Warn(summary, "repeated_id",
             "module id(s) given to more than one module; connections reach only the first: " +
                 JoinIds(index.RepeatedIds()),
             index.RepeatedIds());
    }
    PlaceModules(analysed, index, input.catalogue, byDsp, summary);
    const flowchart::BuiltImage built = flowchart::BuildImage(analysed.buffer_num.getVec(), analysed.list_module.getVec());
    if (index.Modules().empty()) {
        Warn(summary, "no_modules", "the analysed topology holds no module; no flowchart image is built from it");
    } else {
        CheckImageFile(input, built.bytes, summary);
    }
    CountPhysicalPorts(built.bytes, analysed, index, byDsp, summary);
    FindLinks(index, byDsp, summary);
    WarnOverBudget(summary);
    WarnLeftOut(input, index, summary);
    WarnLoopsCut(index, summary);
    return summary;
}

bool SummariseCompileByTracing(const CompileFiles& files, CompileSummary& summary, std::string& problem) {
    TopoDocument analysed;
    if (!LoadTopologyFile(files.analysed, analysed, problem)) return false;

    TracedSummaryInput input;
    input.analysed = FirstTopology(analysed);
    input.dspCount = files.dspCount;

    TopoDocument compiled;
    std::string compiledProblem;
    const bool haveCompiled = LoadTopologyFile(files.topology, compiled, compiledProblem);
    if (haveCompiled) input.compiled = FirstTopology(compiled);

    ExportModules catalogue;
    const bool haveCatalogue = catalogue.LoadFile(files.resource) > 0;
    if (haveCatalogue) input.catalogue = &catalogue;

    std::vector<uint8_t> image;
    if (!files.imageWritten) {
        input.imageProblem = "the compile did not write it";
    } else if (ReadBinaryFile(files.image, image, input.imageProblem)) {
        input.image = &image;
    }

    summary = BuildSummaryByTracing(input);
    if (!haveCompiled)
        Warn(summary, "left_out", "modules left out unknown: " + compiledProblem);
    if (!haveCatalogue)
        Warn(summary, "not_in_resource_file", "no CPU load: the resource file " + files.resource + " yields no text");
    return true;
}

}  // namespace reference
