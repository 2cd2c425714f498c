#include "tools/TopoView.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cJson/json/JsonText.h"
#include "Platform.h"
#include "entry/FileAccess.h"
#include "platform/PlatformFiles.h"
#include "platform/RegularFile.h"
#include "flowchart/FlowchartImage.h"
#include "topo/AddedModuleIds.h"
#include "topo/ModuleTypes.h"

namespace cli::tools {

std::string PhyKindList() {
    std::string list;
    for (const char* name : kIntTypeNames) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

namespace {

// The library's own read: a regular file only, opened without waiting, of
// at most limit bytes. The problem for each way it fails, else empty.
std::string ReadLikeTheLibrary(const std::string& path, uint64_t limit, std::string& bytes, bool emptyIsProblem) {
    std::string narrow;
    if (!LibraryPath(path, narrow)) return "cannot open " + path;
    switch (ReadRegularFile(narrow, limit, bytes)) {
        case FileRead::kRead: return "";
        case FileRead::kNotOpened: return "cannot open " + path;
        case FileRead::kTooLarge: return path + " is too large (more than " + std::to_string(limit) + " bytes)";
        case FileRead::kEmpty: return emptyIsProblem ? path + " is empty or cannot be read" : "";
        case FileRead::kNotRead: break;
    }
    return path + " is empty or cannot be read";
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem) {
    problem = ReadLikeTheLibrary(path, static_cast<uint64_t>(FileAccess::kSizeLimit), text, true);
    return problem.empty();
}

bool LoadTopologyFile(const std::string& path, TopoDocument& document, std::string& problem, bool* partial) {
    std::string text;
    if (!ReadWholeFile(path, text, problem)) return false;
    const DocumentRead read = ReadTopoDocumentTree(document, jsontext::Parse(text).get());
    if (read == DocumentRead::kNothing) {
        problem = path + " is not a topology document (no object under \"contents\")";
        return false;
    }
    if (partial) *partial = read == DocumentRead::kPart;
    return true;
}

bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    std::error_code error;
    if (std::filesystem::is_directory(FsPath(path), error)) {
        problem = path + " is a folder";
        return false;
    }
    std::string text;
    problem = ReadLikeTheLibrary(path, flowchart::kMaxImageLength, text, false);
    if (problem.empty()) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    std::string narrow;
    uint64_t size = 0;
    if (LibraryPath(path, narrow) && KindOfFile(narrow, &size) == FileKind::kRegular &&
        size > flowchart::kMaxImageLength)
        problem = path + " holds " + std::to_string(size) + " bytes, more than any flowchart image (" +
                  std::to_string(flowchart::kMaxImageLength) + ")";
    return false;
}

const jTopo* FirstTopology(const TopoDocument& document) {
    const auto& topologies = document.contents.list_topo.getVec();
    return topologies.empty() ? nullptr : topologies.front().get();
}


AnalysisTraces FindAnalysisTraces(const jTopo& topo) {
    AnalysisTraces traces;
    std::set<std::string> ids;
    for (const auto& module : topo.list_module.getVec()) {
        if (!module) continue;
        ids.insert(module->id);
        if (IsLinkDummy(*module) || added_ids::IsAecDummy(*module)) traces.addedModules.push_back(module->id);
        for (const auto& input : module->list_port_rx.getVec())
            if (input && input->loop_checked != 0) ++traces.markedInputs;
    }
    const auto& buffers = topo.buffer_num.getVec();
    for (size_t dsp = 0; dsp < buffers.size(); ++dsp)
        if (buffers[dsp] != 0) traces.bufferStarts.emplace_back(dsp, buffers[dsp]);
    std::set<std::string> missing;
    for (const auto& module : topo.list_module.getVec()) {
        if (!module) continue;
        for (const auto& output : module->list_port_tx.getVec()) {
            if (!output) continue;
            for (const auto& next : output->list_next_port.getVec()) {
                if (!next || ids.count(next->m_id) || !added_ids::IsAddedModuleId(next->m_id)) continue;
                if (missing.insert(next->m_id).second) traces.missingTargets.push_back(next->m_id);
            }
        }
    }
    return traces;
}

std::set<int> AecChainDsps(const ModuleIndex& index, int dspCount) {
    std::set<int> chains;
    for (const jModule* module : index.Modules()) {
        if (module->type != kAecSourceModule || module->dsp_index < dspCount) continue;
        if (static_cast<int64_t>(module->dsp_index) == static_cast<int64_t>(dspCount) + module->tag_id)
            chains.insert(module->dsp_index);
    }
    return chains;
}

DspRole RoleOf(int dsp, int dspCount, const std::set<int>& aecChainDsps) {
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
