// AEC dummy modules: every AEC processing module (type 100) is cut out of the
// signal graph on its output side. Its outputs now feed a new sink module
// (aecDummyOutput<tag>), and a new source module (aecDummyInput<tag>) takes
// over the connections the outputs had, so that no ordering walk passes
// through an AEC module's outputs.
#include <memory>
#include <string>

#include "entry/ITopo.h"
#include "topo/AddedModuleIds.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"

namespace {

std::shared_ptr<jModule> MakeAecDummyInput(const jModule& aec) {
    auto dummy = std::make_shared<jModule>();
    dummy->id = added_ids::Numbered(added_ids::kAecDummyInput, aec.tag_id);
    dummy->type = kAnalogInputModule;  // a source type: its connected outputs start a walk
    dummy->tag_id = aec.tag_id;
    dummy->rx_num = 0;
    dummy->tx_num = aec.tx_num;
    // A copy through JSON text shares no port or connection record with the
    // AEC module, whose own connections are rewired right after this.
    if (!aec.list_port_tx.getVec().empty()) dummy->list_port_tx.copyFrom(aec.list_port_tx);
    return dummy;
}

std::shared_ptr<jModule> MakeAecDummyOutput(const jModule& aec) {
    auto dummy = std::make_shared<jModule>();
    dummy->id = added_ids::Numbered(added_ids::kAecDummyOutput, aec.tag_id);
    dummy->type = kLinkOutputModule;
    dummy->tag_id = 0;
    dummy->rx_num = aec.tx_num;
    dummy->tx_num = 0;
    return dummy;
}

// Output k of the AEC module feeds input k of the sink, and nothing else.
void RedirectIntoSink(jModule& aec, jModule& sink) {
    for (const auto& port : aec.list_port_tx.getVec()) {
        AppendInput(sink, port->id);
        port->list_next_port.getVec().clear();
        AppendConnection(*port, sink.id, port->id);
    }
}

}  // namespace

void ITopo::AddAecDummies(JsonReflectList<jModule>& listModule) {
    auto& records = listModule.getVec();
    const size_t originalCount = records.size();  // the records appended here are not visited
    for (size_t i = 0; i < originalCount; ++i) {
        std::shared_ptr<jModule> aec = records[i];  // a copy: appending may move the vector
        if (!aec || aec->type != kAecModule) continue;
        auto source = MakeAecDummyInput(*aec);
        auto sink = MakeAecDummyOutput(*aec);
        RedirectIntoSink(*aec, *sink);
        records.push_back(source);
        records.push_back(sink);
    }
}
