// CPU cost of a module and the fill of the DSPs against the budget of 82.
//
// Costs are single-precision throughout, constants included, with the
// products formed left to right: the DSP tool chain that sizes the budget
// computes the same way, and a double or a reordered product moves sums that
// sit right at the limit across it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "topo/ModuleTypes.h"

namespace {

constexpr float kCpuLimit = kDspCpuBudget;
constexpr unsigned kNhsLimit = 64;  // NHS modules per DSP

float ChannelProductCost(const jModule& module, float cpu, ITopo& topo) {
    // 64-bit: rx_num and tx_num come from the document and may be anything.
    const int64_t channels = static_cast<int64_t>(module.rx_num) * module.tx_num;
    const float product = static_cast<float>(channels) * cpu;
    if (channels <= 4096) return product * 1.0f;
    if (channels <= 9216) return product * 0.5f;
    if (channels <= 16384) return product * 0.3f;
    topo.Report(msg::kModuleUpperLimit, module.id.c_str(), static_cast<double>(product));
    return 0.0f;
}

float AecCost(const jModule& module, float cpu) {
    // tag_id / 100 truncates toward zero; |tag_id / 100| * 4 stays far below INT_MAX.
    const int tagStep = (module.tag_id / 100) * 4 - 4;
    return static_cast<float>(module.tx_num) * (cpu + static_cast<float>(tagStep)) * 0.84f;
}

// Per-DSP tables grow on demand: a standalone module can push the fill past
// the entries the supported DSP counts need; entries beyond read as 0.
template <typename T>
T& Slot(std::vector<T>& table, size_t index) {
    if (index >= table.size()) table.resize(index + 1, T{});
    return table[index];
}

}  // namespace

float ITopo::CalcModuleCpu(jModule& module, float cpu, bool multiChannel) {
    float cost = cpu;
    switch (module.type) {
        case kMatrixMixerModule:
            cost = ChannelProductCost(module, cpu, *this);
            break;
        case kPerTagCostModule96:
        case kPerTagCostModule97:
        case kNhsModule:
            cost = static_cast<float>(module.tag_id) * cpu;
            break;
        case kAecModule:
            cost = AecCost(module, cpu);
            multiChannel = false;
            break;
        case kPerCrosspointCostModule:
            cost = static_cast<float>(static_cast<int64_t>(module.rx_num) * module.tx_num) * cpu;
            break;
        default:
            break;
    }
    if (multiChannel) cost = cost * static_cast<float>(std::max(module.rx_num, module.tx_num));
    return cost;
}

uint16_t ITopo::AllocResource(ModuleMap& modules, IdList& mlist) {
    if (dspNum <= 0) return 0;
    // Per-DSP sums; Slot grows them to whatever DSP number the fill reaches.
    std::vector<float> totalCpu;
    std::vector<uint8_t> nhsNum;
    uint16_t current = 0;
    const int usable = standaloneDsp ? dspNum - 1 : dspNum;
    // With standaloneDsp and a single DSP no DSP is left for the fill: the
    // fill then shares DSP 0 with the standalone modules.
    const uint16_t lastUsable = static_cast<uint16_t>(std::max(usable - 1, 0));
    const uint16_t standaloneTarget = static_cast<uint16_t>(dspNum - 1);

    ModuleIndex own(modules);
    ModuleIndex& index = IndexFor(modules, own);
    for (const auto& id : mlist) {
        jModule* module = index.Find(id);
        if (!module) continue;
        const ModuleEntry* entry = FindModuleEntry(Catalogue(), module->type);
        if (!entry) continue;
        const float cost = CalcModuleCpu(*module, entry->cpu_ulitity, entry->multiChannel != 0);
        if (analysisReport) reportNotes.allocatedCosts[module] = cost;

        bool advanced = false;
        if (Slot(totalCpu, current) + cost > kCpuLimit) {
            ++current;
            advanced = true;
        }
        if (module->type == kNhsModule) {
            const unsigned placed = Slot(nhsNum, current)++;
            if (placed >= kNhsLimit) {
                Report(msg::kNhsUpperLimit, static_cast<int>(current), static_cast<double>(Slot(totalCpu, current)));
                ++current;
            }
        } else if (module->type == kAecModule && standaloneDsp && module->standalone != 0) {
            module->dsp_index = standaloneTarget;
            Slot(totalCpu, standaloneTarget) += cost;
            continue;  // the fill keeps any advance made above
        } else if (FollowsLinksToLastDsp(module->type) && linkMode > 0) {
            module->dsp_index = lastUsable;
            Slot(totalCpu, lastUsable) += cost;
            if (advanced) --current;
            continue;
        }
        if (current > lastUsable) current = lastUsable;
        module->dsp_index = current;
        Slot(totalCpu, current) += cost;
    }

    for (int i = 0; i < dspNum; ++i) Report(msg::kDspResource, i, static_cast<double>(Slot(totalCpu, i)));
    return current;
}
