/*
 * Gives ports on DSP 0 and link ports on DSP 1 their physical ids, and feeds AEC reference signals
 * straight into AEC inputs. AddAecDummies passes every connection in the list through one
 * ReferenceRewiring, which redirects those that name a reference module. NextPhyId keeps a stride
 * for each direction between calls, so its results depend on the order of the calls. The FPGA
 * route and AEC chain steps are overridden to do nothing.
 */
#include "topo/variants/Falun.h"

#include <climits>
#include <string>

#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"
#include "topo/variants/VariantSupport.h"

namespace {

using variants::WrapToInt;

constexpr const char* kAecStep = "AddAecDummies";

// Appends the reference module's inputs to the AEC module once; the first
// extension's port offset serves every later reference connection.
class ReferenceRewiring {
public:
    // Rewiring changes connections and adds AEC inputs only, never records
    // or their ids, so the index stays valid for the whole pass.
    ReferenceRewiring(ITopo& owner, JsonReflectList<jModule>& list) : topo(owner), records(list) {}

    void Rewire(jNextPorts& connection);

private:
    void ExtendAec(jModule& aec, const jModule& reference);

    ITopo& topo;
    ModuleIndex records;
    bool extensionPending = true;
    int64_t aecNum = 0;
};

// Connections that don't name a reference module stay as they are. If the AEC module has 4 inputs
// and the reference has 2, the first hit adds inputs 4 and 5, and a connection to reference input
// 1 ends at AEC input 5.
void ReferenceRewiring::Rewire(jNextPorts& connection) {
    const jModule* reference = records.Find(connection.m_id);
    if (!reference || reference->type != kAecReferenceModule) return;
    const std::string aecId = reference->match_module_id;
    jModule* aec = records.Find(aecId);
    if (!aec) {
        topo.WarnSkipped(kAecStep, reference->id, "AEC module " + aecId + " does not exist");
        return;
    }
    if (extensionPending) ExtendAec(*aec, *reference);
    // The sum is 64 bits wide, and aecNum is never negative, so only the upper limit needs a test
    // before narrowing.
    const int64_t input = connection.id + aecNum;
    if (input > INT_MAX) {
        topo.WarnSkipped(kAecStep, reference->id, "input " + std::to_string(connection.id) + " out of range");
        return;
    }
    connection.m_id = aecId;
    connection.id = static_cast<int>(input);
}

void ReferenceRewiring::ExtendAec(jModule& aec, const jModule& reference) {
    // Taken before the loop, because AppendInput makes this list grow.
    aecNum = static_cast<int64_t>(aec.list_port_rx.getVec().size());
    const size_t count = reference.list_port_rx.getVec().size();
    for (size_t k = 0; k < count; ++k) AppendInput(aec, WrapToInt(aecNum + static_cast<int64_t>(k)));
    aec.rx_num = WrapToInt(aec.rx_num + static_cast<int64_t>(count));
    extensionPending = false;
}

}  // namespace

int ITopo_Falun::NextPhyId(int dspIndex, int, int tagId, PhyRow&, PhyRow&, int moduleType, int channelCount,
                           int portId) {
    const int64_t t = tagId;
    const int64_t p = portId;
    if (dspIndex == 0) {
        switch (moduleType) {
            case kAnalogInputModule:
                // The card with tag 0 sets the stride for the later tags, so it has to be numbered
                // first. With 8 channels on tag 0, port 3 of tag 2 gets 2 * 8 + 3 + 1 = 20.
                if (tagId == 0) inputPhyStride = static_cast<uint16_t>(channelCount);
                return WrapToInt(t * inputPhyStride + p + 1);
            case kAnalogOutputModule:
                if (tagId == 0) outputPhyStride = static_cast<uint16_t>(channelCount);
                return WrapToInt(t * outputPhyStride + p + 1);
            case kNetworkInputModule:
            case kNetworkOutputModule:
                return WrapToInt(t * channelCount + p + 27);
            case kLineInputModule:
            case kLineOutputModule:
                return WrapToInt(p + 25);
            case kLinkInputModule:
            case kLinkOutputModule:
                return WrapToInt(p + 91);
            default:
                return 0;
        }
    }
    if (dspIndex == 1 && IsLinkModule(moduleType)) return WrapToInt(p + 1);
    return 0;
}

int ITopo_Falun::BuildFpgaRoutes(ModuleMap&, IdList&, JsonReflectList<jRoutes>&) { return 0; }

void ITopo_Falun::MarkStandalone(JsonReflectList<jModule>& listModule) {
    if (standaloneDsp == 0) return;
    jModule* largest = nullptr;
    int largestInputs = 0;
    for (auto& record : listModule.getVec()) {
        // The strict comparison keeps the first of several equally large modules and passes over
        // those without inputs. AddAecDummies raises rx_num, so running it earlier can change the
        // choice.
        if (record->type == kAecModule && record->rx_num > largestInputs) {
            largest = record.get();
            largestInputs = record->rx_num;
        }
    }
    if (largest) largest->standalone = 1;
}

void ITopo_Falun::AddAecDummies(JsonReflectList<jModule>& listModule) {
    ReferenceRewiring rewiring(*this, listModule);
    for (auto& record : listModule.getVec())
        for (auto& port : record->list_port_tx.getVec())
            for (auto& connection : port->list_next_port.getVec()) rewiring.Rewire(*connection);
}

void ITopo_Falun::PlaceAecChains(JsonReflectList<jModule>&, IdList&, IdList&, ModuleMap&) {}
