// The modules of an analysed or written topology in list order, the first
// record of each id (the one the analysis places and connections reach), and
// its connections resolved against them. Shared by the analysis report, the
// tools that read a topology document and the variant steps that work on
// the module list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "topo/AnalysisTypes.h"
#include "topo/RecordBuilders.h"

namespace topoindex {

class ModuleIndex {
public:
    explicit ModuleIndex(const jTopo& topo) : ModuleIndex(topo.list_module) {}
    // The records of a module list: the steps that read the list before the
    // module map exists (the AEC rewiring of the variants) look up by it.
    explicit ModuleIndex(const JsonReflectList<jModule>& list);

    // Every record in list order. The records belong to the topology, which
    // the index does not own: it must outlive the index, with its ids as they
    // were (the index keys on them, not on copies).
    const std::vector<jModule*>& Modules() const { return modules; }
    jModule* Find(const std::string& id) const;
    bool IsFirst(const jModule* module) const { return Find(module->id) == module; }
    // The same for the record at a position of Modules(), without a lookup.
    bool IsFirstAt(size_t position) const { return firstAt[position] != 0; }
    // Position of the module in Modules(); only for records of this index.
    // The table for it is made on first use (the report and the summary never
    // ask).
    size_t PositionOf(const jModule* module) const;
    // Ids given to more than one record, at each repetition.
    const std::vector<std::string>& RepeatedIds() const { return repeatedIds; }

private:
    std::vector<jModule*> modules;
    std::unordered_map<std::string_view, jModule*> byId;
    mutable std::unordered_map<const jModule*, size_t> positions;
    std::vector<std::string> repeatedIds;
    std::vector<char> firstAt;  // by position: the record is the first of its id
};

// One connection of an output port, resolved against the index.
struct Connection {
    const jModule* source = nullptr;
    size_t outputPosition = 0;  // position of the port in list_port_tx
    const jOutPort* output = nullptr;
    const jNextPorts* next = nullptr;
    const jModule* target = nullptr;  // null: no module of that id
    const jInPort* input = nullptr;   // null: the target has no input at that position
};

// Calls visit(connection) for every connection of every module, in module
// and port order. Of records that repeat an id only the first is followed,
// as the analysis knows only the first.
template <typename Visit>
void ForEachConnection(const ModuleIndex& index, Visit&& visit) {
    for (size_t at = 0; at < index.Modules().size(); ++at) {
        const jModule* module = index.Modules()[at];
        if (!index.IsFirstAt(at)) continue;
        const auto& outputs = module->list_port_tx.getVec();
        for (size_t position = 0; position < outputs.size(); ++position) {
            if (!outputs[position]) continue;
            for (const auto& next : outputs[position]->list_next_port.getVec()) {
                if (!next) continue;
                Connection connection;
                connection.source = module;
                connection.outputPosition = position;
                connection.output = outputs[position].get();
                connection.next = next.get();
                connection.target = index.Find(next->m_id);
                if (connection.target) connection.input = PortAt(connection.target->list_port_rx, next->id);
                visit(static_cast<const Connection&>(connection));
            }
        }
    }
}

}  // namespace topoindex
