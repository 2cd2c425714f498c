// Completes the analysis report at the end of the analysis: what the steps
// noted (the allocation's costs, the loops the detection found), joined with
// the analysed topology they left (where each module runs, which inputs stay
// marked, the dummies that carry the links).
#include <algorithm>
#include <deque>
#include <set>
#include <tuple>
#include <unordered_map>

#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "topo/AddedModuleIds.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/ReportNotes.h"

using added_ids::IsLinkDummy;

namespace {

// The analysis routes a link through one dummy_output and one dummy_input;
// a document that chains more is followed this far and no further.
constexpr size_t kMaxDummyHops = 8;

// Follows one connection through the link dummies to the modules it
// reaches, and lists those on another DSP. Each dummy port is passed once
// per connection, so that dummies wired into each other cannot make the walk
// explode.
class LinkTracer {
public:
    LinkTracer(const ModuleIndex& index, std::vector<ReportedLink>& links) : index(index), links(links) {}

    void Trace(const PortConnection& link) {
        passed.clear();
        via.clear();
        Follow(*link.source, *link.output, link.target, link.next->id);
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
    std::vector<ReportedLink>& links;
    std::set<std::pair<const jModule*, int>> passed;
    std::vector<std::string> via;
};

// Who feeds each input of a link dummy (the first feeder only), so that a
// loop cut behind a link dummy names the module on the other DSP rather than
// the dummy. Only the dummies' inputs are walked back, so only theirs are
// kept.
class Feeders {
public:
    explicit Feeders(const ModuleIndex& index) : index(index) {}

    void Note(const PortConnection& link) {
        if (!link.target || !IsLinkDummy(*link.target)) return;
        feeders.emplace(std::make_pair(link.target, link.next->id),
                        std::make_pair(link.source, static_cast<int>(link.outputPosition)));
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

void AddLoads(int dspCount, AnalysisReport& report) {
    std::set<int> numbers;
    for (int dsp = 0; dsp < dspCount; ++dsp) numbers.insert(dsp);
    for (const ReportedModule& module : report.modules) numbers.insert(module.dsp);
    std::map<int, float> sums;
    for (int number : numbers) sums[number] = 0.0f;
    // Summed in module order, as a person adding the costs up would.
    for (const ReportedModule& module : report.modules) sums[module.dsp] += module.cpu;
    for (const auto& [dsp, cpu] : sums) report.loads.push_back({dsp, cpu});
}

ReportedLoopCut LoopCutAt(const PortConnection& link, const Feeders& feeders, const ReportNotes& notes) {
    ReportedLoopCut cut;
    cut.module = link.target->id;
    cut.input = link.next->id;
    const auto [source, position] = feeders.RealSource(link.source, static_cast<int>(link.outputPosition), cut.via);
    const auto& outputs = source->list_port_tx.getVec();
    cut.source = source->id;
    cut.sourceOutput = position >= 0 && static_cast<size_t>(position) < outputs.size() && outputs[position]
                           ? outputs[static_cast<size_t>(position)]->id
                           : position;
    const auto path = notes.loopPaths.find({cut.module, cut.input});
    if (path != notes.loopPaths.end()) cut.path = path->second;
    return cut;
}

// The links between DSPs and the loops cut, from one walk over the
// connections (each resolves its target once): the feeders of the link
// dummies are known only at its end, so the cut inputs are followed back
// after it, in the order of their connections.
void AddLinksAndLoopCuts(const ModuleIndex& index, const ReportNotes& notes, AnalysisReport& report) {
    LinkTracer tracer(index, report.links);
    Feeders feeders(index);
    std::vector<PortConnection> cutInputs;
    ForEachConnection(index, [&](const PortConnection& link) {
        if (!IsLinkDummy(*link.source)) tracer.Trace(link);
        feeders.Note(link);
        if (link.input && link.input->loop_checked != 0) cutInputs.push_back(link);
    });
    for (const PortConnection& link : cutInputs) report.loopsCut.push_back(LoopCutAt(link, feeders, notes));
}

void AddLeftOut(const ModuleIndex& index, const std::vector<std::string>& documentIds, AnalysisReport& report) {
    std::set<std::string> seen;
    for (const std::string& id : documentIds) {
        if (index.Find(id) || !seen.insert(id).second) continue;
        report.leftOut.push_back(id);
    }
}

}  // namespace

std::vector<std::string> LoopPath(const ModuleIndex& index, const std::string& target, const std::string& feeder) {
    // Breadth first from the target, so the path is a shortest one.
    std::unordered_map<std::string, std::string> cameFrom{{target, std::string()}};
    std::deque<std::string> work{target};
    while (!work.empty() && !cameFrom.count(feeder)) {
        const jModule* module = index.Find(work.front());
        const std::string current = work.front();
        work.pop_front();
        if (!module) continue;
        for (const auto& output : module->list_port_tx.getVec()) {
            if (!output) continue;
            for (const auto& next : output->list_next_port.getVec()) {
                if (!next || cameFrom.count(next->m_id)) continue;
                const jModule* reached = index.Find(next->m_id);
                if (!reached) continue;
                const auto& inputs = reached->list_port_rx.getVec();
                if (next->id < 0 || static_cast<size_t>(next->id) >= inputs.size()) continue;
                const auto& input = inputs[static_cast<size_t>(next->id)];
                if (!input || input->loop_checked != 0) continue;
                cameFrom.emplace(next->m_id, current);
                work.push_back(next->m_id);
            }
        }
    }
    if (!cameFrom.count(feeder)) return {};
    std::vector<std::string> path;
    for (std::string at = feeder; !at.empty(); at = cameFrom.at(at)) path.push_back(at);
    std::reverse(path.begin(), path.end());
    return path;
}

void ITopo::NoteLoopCut(const ModuleIndex& index, const std::string& target, int input, const std::string& feeder) {
    if (!analysisReport || !traceLoopPaths) return;
    reportNotes.loopPaths[{target, input}] = LoopPath(index, target, feeder);
}

void ITopo::FinishReport(const jTopo* analysed, const std::vector<std::string>& documentIds) {
    if (!analysisReport) return;
    AnalysisReport& report = *analysisReport;
    report = AnalysisReport{};
    report.dspCount = dspNum;
    report.errors = std::move(reportNotes.errors);
    if (!analysed) return;
    report.analysed = true;
    const ModuleIndex index(*analysed);
    report.modules.reserve(index.Modules().size());
    for (size_t position = 0; position < index.Modules().size(); ++position) {
        jModule* record = index.Modules()[position];
        ReportedModule module{record->id, record->type, record->nid, record->dsp_index};
        module.linkDummy = IsLinkDummy(*record);
        if (!module.linkDummy && index.IsFirstAt(position)) {
            const auto allocated = reportNotes.allocatedCosts.find(record);
            const ModuleEntry* entry = FindModuleEntry(catalogue, record->type);
            if (allocated != reportNotes.allocatedCosts.end()) {
                module.cpu = allocated->second;
                module.costed = true;
            } else if (entry) {
                // A module that no allocation costed (an AEC chain, a
                // pipeline that allocates nothing) costs what this
                // analyser's rule says; its messages were given by a step,
                // or belong to none.
                const MutedLog muted(*this);
                module.cpu = CalcModuleCpu(*record, entry->cpu_ulitity, entry->multiChannel != 0);
                module.costed = true;
            } else {
                report.uncosted.push_back(record->id);
            }
        }
        report.modules.push_back(std::move(module));
    }
    AddLoads(dspNum, report);
    AddLinksAndLoopCuts(index, reportNotes, report);
    AddLeftOut(index, documentIds, report);
}

namespace {

// An analyser that only completes reports: no callback and no log file.
class ReportOnly : public ITopo {
public:
    ReportOnly() : ITopo(WithoutLogFile{}) {}
};

}  // namespace

AnalysisReport ReportOfAnalysed(const jTopo& analysed, const ExportModules* catalogue, int dspCount) {
    ReportOnly analyser;
    analyser.SetDspMode(dspCount, 0, 0);
    analyser.SetCatalogue(catalogue);
    AnalysisReport report;
    analyser.SetAnalysisReport(&report);
    analyser.FinishReport(&analysed, {});
    return report;
}
