/*
 * Turns file paths and parsed topologies into plain facts for the tools to print, changing neither
 * files nor topology. The readers respell the path for the library and hand it both spellings, and
 * they stop before the read when the path cannot be respelled. The search for traces needs one
 * pass over the modules, and an index only when there are targets to resolve. For DSP numbers, the
 * set from AecChainDsps goes into RoleOf, whose answer picks the wording in DspTitle.
 */
#include "tools/TopoView.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/Platform.h"
#include "flowchart/FlowchartImage.h"

namespace cli::tools {

std::string PhyKindList() {
    std::string list;
    for (const char* name : kIntTypeNames) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

namespace {

// The path in the library's code page; false, with the problem, when the
// code page cannot spell it.
bool NarrowPath(const std::string& path, std::string& narrow, std::string& problem) {
    if (LibraryPath(path, narrow)) return true;
    problem = "cannot open " + path;
    return false;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem) {
    std::string narrow;
    // The && keeps the library from being called with an unset path; problem then already holds
    // NarrowPath's text.
    return NarrowPath(path, narrow, problem) && api::ReadWholeFile(narrow, text, problem, path);
}

bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial) {
    std::string narrow;
    return NarrowPath(path, narrow, problem) && api::LoadTopologyFile(narrow, document, problem, partial, path);
}

bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined counts as no folder
    // and goes on to the read below.
    if (std::filesystem::is_directory(FsPath(path), error)) {
        problem = path + " is a folder";
        return false;
    }
    std::string narrow;
    if (!NarrowPath(path, narrow, problem)) return false;
    std::string text;
    problem = api::ReadInputFile(narrow, path, flowchart::kMaxImageLength, text, false);
    if (problem.empty()) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    // The read has failed by now. Its message is replaced only for a regular file over the limit,
    // where the size can be named; other failures keep the library's text.
    uint64_t size = 0;
    if (api::KindOfFile(narrow, &size) == api::FileKind::kRegular && size > flowchart::kMaxImageLength)
        problem = path + " holds " + std::to_string(size) + " bytes, more than any flowchart image (" +
                  std::to_string(flowchart::kMaxImageLength) + ")";
    return false;
}

AnalysisTraces FindAnalysisTraces(const jTopo& topo) {
    AnalysisTraces traces;
    // Targets of connections that are ids of added modules, first use first;
    // most documents have none, so the ids of the document are looked at
    // only for these.
    std::vector<std::string> targets;
    std::set<std::string> targetIds;
    for (const auto& module : topo.list_module.getVec()) {
        if (!module) continue;
        if (IsLinkDummy(*module) || added_ids::IsAecDummy(*module)) traces.addedModules.push_back(module->id);
        for (const auto& input : module->list_port_rx.getVec())
            if (input && input->loop_checked != 0) ++traces.markedInputs;
        for (const auto& output : module->list_port_tx.getVec()) {
            if (!output) continue;
            for (const auto& next : output->list_next_port.getVec()) {
                // The set only filters repeats, while the vector keeps the order: targets A, B, A
                // are stored as A, B.
                if (next && added_ids::IsAddedModuleId(next->m_id) && targetIds.insert(next->m_id).second)
                    targets.push_back(next->m_id);
            }
        }
    }
    const auto& buffers = topo.buffer_num.getVec();
    // The position in buffer_num is the DSP number, so 0, 5, 0, 2 gives (1, 5) and (3, 2).
    for (size_t dsp = 0; dsp < buffers.size(); ++dsp)
        if (buffers[dsp] != 0) traces.bufferStarts.emplace_back(dsp, buffers[dsp]);
    if (targets.empty()) return traces;
    const ModuleIndex index(topo);
    for (const std::string& target : targets)
        if (!index.Find(target)) traces.missingTargets.push_back(target);
    return traces;
}

std::set<int> AecChainDsps(const ModuleIndex& index, int dspCount) {
    std::set<int> chains;
    for (const jModule* module : index.Modules()) {
        if (module->type != kAecSourceModule || module->dsp_index < dspCount) continue;
        // The sum is made in 64 bits, so a large tag cannot overflow int. With 3 DSPs, a source
        // with tag 1 counts only on DSP 4.
        if (static_cast<int64_t>(module->dsp_index) == static_cast<int64_t>(dspCount) + module->tag_id)
            chains.insert(module->dsp_index);
    }
    return chains;
}

DspRole RoleOf(int dsp, int dspCount, const std::set<int>& aecChainDsps) {
    // The product's own range is tested first. With 3 DSPs and the set {4}, 2 is kDsp, 4 is
    // kAecChain, and 3 and -1 are kOutside.
    if (dsp >= 0 && dsp < dspCount) return DspRole::kDsp;
    return aecChainDsps.count(dsp) ? DspRole::kAecChain : DspRole::kOutside;
}

std::string DspTitle(int dsp, DspRole role) {
    const std::string number = std::to_string(dsp);
    switch (role) {
        case DspRole::kDsp:
            return "DSP " + number;
        case DspRole::kAecChain:
            return "AEC chain DSP " + number;
        case DspRole::kOutside:
            break;
    }
    return "DSP " + number + " (not a DSP of the product)";
}

std::string CpuText(double cpu) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", cpu);
    return text;
}

}  // namespace cli::tools
