#include "tools/TopoView.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "support/Platform.h"
#include "flowchart/FlowchartImage.h"

namespace cli::tools {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsAecDummy(const jModule& module) {
    return (module.type == kAnalogInputModule && StartsWith(module.id, added_ids::kAecDummyInput)) ||
           (module.type == kLinkOutputModule && StartsWith(module.id, added_ids::kAecDummyOutput));
}

// An id of the numbered modules that the analysis adds: the prefix and
// digits (the warning before a compile names these; validate uses the exact
// rule, added_ids::IsAddedModuleId).
bool IsAddedModuleId(const std::string& id) {
    for (std::string_view prefix :
         {added_ids::kDummyInput, added_ids::kDummyOutput, added_ids::kAecDummyInput, added_ids::kAecDummyOutput}) {
        if (!StartsWith(id, prefix) || id.size() == prefix.size()) continue;
        if (id.find_first_not_of("0123456789", prefix.size()) == std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    std::error_code error;
    if (std::filesystem::is_directory(FsPath(path), error)) {
        problem = path + " is a folder";
        return false;
    }
    std::ifstream in(FsPath(path), std::ios::binary);
    if (!in) {
        problem = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        problem = "cannot tell the size of " + path;
        return false;
    }
    if (static_cast<unsigned long long>(size) > flowchart::kMaxImageLength) {
        problem = path + " holds " + std::to_string(size) + " bytes, more than any flowchart image (" +
                  std::to_string(flowchart::kMaxImageLength) + ")";
        return false;
    }
    bytes.assign(static_cast<size_t>(size), 0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        problem = "cannot read " + path;
        return false;
    }
    return true;
}

AnalysisTraces FindAnalysisTraces(const jTopo& topo) {
    AnalysisTraces traces;
    std::set<std::string> ids;
    for (const auto& module : topo.list_module.getVec()) {
        if (!module) continue;
        ids.insert(module->id);
        if (IsLinkDummy(*module) || IsAecDummy(*module)) traces.addedModules.push_back(module->id);
        for (const auto& input : module->list_port_rx.getVec())
            if (input && input->loop_checked != 0) ++traces.markedInputs;
    }
    std::set<std::string> missing;
    for (const auto& module : topo.list_module.getVec()) {
        if (!module) continue;
        for (const auto& output : module->list_port_tx.getVec()) {
            if (!output) continue;
            for (const auto& next : output->list_next_port.getVec()) {
                if (!next || ids.count(next->m_id) || !IsAddedModuleId(next->m_id)) continue;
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

}  // namespace cli::tools
