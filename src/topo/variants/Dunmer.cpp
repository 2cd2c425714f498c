#include "topo/variants/Dunmer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "cJson/reflect/TextNumbers.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"
#include "topo/variants/FpgaRouting.h"
#include "topo/variants/VariantSupport.h"

namespace variants {

int InputModuleNumber(const std::string& id) {
    const char* text = id.c_str();
    const size_t prefix = std::strcspn(text, "0123456789");
    if (prefix == 0 || text[prefix] == '\0') return 0;
    return TextToInt(text + prefix);
}

}  // namespace variants

namespace {

using namespace variants;

// A port's DSP channel is its own physical number counted from the DSP's
// first channel.
int64_t PhyChannel(int dsp, int phyId) { return int64_t{phyId} + kDspChannelBase[dsp] - 1; }

class PhyChannels : public DspSide {
public:
    int64_t InputChannel(int dsp, const jOutPort& port) override { return PhyChannel(dsp, port.phy_id); }
    int64_t OutputChannel(int dsp, const jInPort& port) override { return PhyChannel(dsp, port.phy_id); }
};

const char* InterfaceName(int intType) {
    return intType >= 0 && intType < kIntTypes ? kIntTypeNames[intType] : "INVALID";
}

// Input cards of module number 1 take the first channels and their own
// register bits; every other input card sits 20 channels on.
void RouteInputCard(CardRouter& router, const jModule& module, int dsp) {
    const bool firstCard = InputModuleNumber(module.id) == 1;
    for (const auto& port : module.list_port_tx.getVec()) {
        if (!HasConnection(*port)) continue;
        router.word5a05 |= firstCard ? 0x003F : 0x1800;
        router.routes.Add(router.side.InputChannel(dsp, *port), firstCard ? port->id : int64_t{port->id} + 20);
    }
}

// Input i and output i of a link output carry the same signal; the partner
// output at the connection's position is the far end of the link.
void RouteLinkOutput(CardRouter& router, const jModule& module, int dsp) {
    const auto& inputs = module.list_port_rx.getVec();
    const auto& outputs = module.list_port_tx.getVec();
    for (size_t position = 0; position < inputs.size(); ++position) {
        if (position >= outputs.size()) {
            router.topo.WarnSkipped(kRoutingStep, module.id,
                                    "link input " + std::to_string(position) + " has no output at its position");
            break;
        }
        const jInPort& input = *inputs[position];
        for (const auto& connection : outputs[position]->list_next_port.getVec()) {
            const jModule* partner = router.index.Find(connection->m_id);
            const auto* partnerOutputs = partner ? &partner->list_port_tx.getVec() : nullptr;
            if (!partnerOutputs || connection->id < 0 || static_cast<size_t>(connection->id) >= partnerOutputs->size()) {
                router.topo.WarnSkipped(kRoutingStep, module.id,
                                        "link to " + connection->m_id + " port " + std::to_string(connection->id) +
                                            " does not exist");
                continue;
            }
            const jOutPort& far = *(*partnerOutputs)[static_cast<size_t>(connection->id)];
            const int farDsp = partner->dsp_index;
            if (input.int_type != 0) {
                router.topo.Report(msg::kLinkPort, dsp, InterfaceName(input.int_type), input.phy_id, farDsp,
                                   InterfaceName(far.int_type), far.phy_id);
            } else if (farDsp != dsp && farDsp >= 0 && farDsp < kRoutedDsps) {
                router.routes.Add(PhyChannel(farDsp, far.phy_id), PhyChannel(dsp, input.phy_id));
            }
        }
    }
}

constexpr const char* kAecStep = "AddAecDummies";
// More reference inputs than any card carries: such a count is not a port
// count, and adding that many ports would exhaust memory.
constexpr int kMaxReferenceInputs = 4096;

bool ReferenceCountFits(const jModule& aec, const jModule& reference) {
    const int64_t count = reference.rx_num;
    return count <= kMaxReferenceInputs && int64_t{aec.rx_num} + count <= INT_MAX &&
           int64_t{reference.tx_num} + count <= INT_MAX;
}

// Each reference input becomes a new reference output wired into a new AEC
// input.
void AddReferenceInputs(jModule& aec, jModule& reference) {
    for (int repetition = 0; repetition < reference.rx_num; ++repetition) {
        jOutPort& output = AppendOutput(reference, reference.tx_num++);
        const jInPort& input = AppendInput(aec, aec.rx_num++);
        AppendConnection(output, aec.id, input.id);
    }
}

}  // namespace

int ITopo_Dunmer::BuildFpgaRoutes(ModuleMap& modules, IdList& mlist, JsonReflectList<jRoutes>& listRoute) {
    PhyChannels channels;
    CardRouter router(*this, modules, channels);
    auto inputCard = [&](const jModule& module, int dsp) { RouteInputCard(router, module, dsp); };
    auto linkOutput = [&](const jModule& module, int dsp) { RouteLinkOutput(router, module, dsp); };
    RouteModules(router, mlist, dspNum, inputCard, linkOutput);
    router.AddRegisterEntries();
    router.routes.Emit(*this, listRoute);
    return 0;
}

void ITopo_Dunmer::AddAecDummies(JsonReflectList<jModule>& listModule) {
    const size_t count = listModule.getVec().size();
    // Only ports and connections are added below, never records.
    const ModuleIndex records(listModule);
    for (size_t position = 0; position < count; ++position) {
        jModule& aec = *listModule.getVec()[position];
        if (aec.type != kAecModule) continue;
        const std::string referenceId = aec.match_module_id;
        if (referenceId == aec.id) {
            Report(msg::kDunmerRefSelf, aec.id.c_str(), referenceId.c_str());
            continue;
        }
        jModule* reference = records.Find(referenceId);
        if (!reference) {
            Report(msg::kDunmerRefUnfound, aec.id.c_str(), referenceId.c_str());
            continue;
        }
        if (!ReferenceCountFits(aec, *reference)) {
            WarnSkipped(kAecStep, aec.id, "reference module rx_num " + std::to_string(reference->rx_num) + " out of range");
            continue;
        }
        AddReferenceInputs(aec, *reference);
    }
}

// A link module that no ordering pass reached runs beside the modules of its
// DSP: a link input before the first of them, a link output after the last.
void ITopo_Dunmer::PlaceAecChains(JsonReflectList<jModule>&, IdList&, IdList& mlist, ModuleMap& modules) {
    // The loop inserts only the id it visits, and it visits each id once: an
    // id it inserts never comes up again, so the ids of mlist before the loop
    // answer every check.
    const std::unordered_set<std::string> placed(mlist.begin(), mlist.end());
    ModuleIndex own(modules);
    ModuleIndex& index = IndexFor(modules, own);
    for (const auto& [id, record] : modules) {
        if (!record || placed.count(id) != 0) continue;
        const int dsp = record->dsp_index;
        auto onDsp = [&](const std::string& other) {
            const jModule* module = index.Find(other);
            return module && module->dsp_index == dsp;
        };
        if (record->type == kLinkInputModule) {
            auto first = std::find_if(mlist.begin(), mlist.end(), onDsp);
            if (first != mlist.end()) mlist.insert(first, id);
        } else if (record->type == kLinkOutputModule) {
            auto last = std::find_if(mlist.rbegin(), mlist.rend(), onDsp);
            if (last != mlist.rend()) mlist.insert(last.base(), id);
        }
    }
}
