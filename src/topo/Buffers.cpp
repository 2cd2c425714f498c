// Buffer, physical port and module numbering.
//
// Buffer numbers are counted as the DSP firmware's 32-bit counters count
// them: buffer_num comes from the document and may hold any int, so the
// running number wraps modulo 2^32 instead of overflowing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "topo/ModuleIndex.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"

namespace {

constexpr const char* kStep = "AssignBuffers";

using PhyTable = std::array<PhyRow, kIntTypes>;

bool IsIntType(int intType) { return intType >= 0 && intType < kIntTypes; }
int AsInt(uint32_t value) { return static_cast<int>(value); }
int ChannelCount(const jModule& module) { return std::max(module.rx_num, module.tx_num); }

// Walk 1: one buffer per connected output, numbered per DSP from
// buffer_num + 1, handed on to every input the output feeds.
//
// A module below AEC sources stands in the order once for each chain, and
// each time it takes the next numbers for its outputs and hands them on
// again: what stays is what its last place gave, and an input that several
// connections feed keeps what the feeder placed last gave it. So the walk
// counts the numbers at every place from what it looked up once per module,
// and writes them into the ports at the last place of each module only, in
// order: the same numbers in the same ports as writing at every place.
class BufferNumbering {
public:
    BufferNumbering(ITopo& topo, ModuleIndex& modules, std::vector<int>& bufferNum)
        : topo(topo), modules(modules), bufferNum(bufferNum), next(static_cast<uint32_t>(bufferNum[0]) + 1u) {}

    void Number(const std::vector<uint32_t>& order) {
        std::vector<uint32_t> firstNumber(order.size());  // by place
        for (size_t place = 0; place < order.size(); ++place) firstNumber[place] = Count(order[place], place);
        for (size_t place = 0; place < order.size(); ++place) {
            const uint32_t number = order[place];
            if (facts[number].lastPlace == place && facts[number].takesBuffers) Write(number, firstNumber[place]);
        }
        bufferNum[static_cast<size_t>(current)] = AsInt(next - 1u);  // the DSP that the walk ended on
    }

private:
    // What the count needs of a module, looked up at its first place.
    struct Facts {
        bool known = false;
        bool takesBuffers = false;  // a DSP in the tables and not a dummy_output
        int dsp = 0;
        uint32_t outputs = 0;  // connected outputs: the buffers it takes at each place
        size_t lastPlace = 0;
    };

    const Facts& FactsOf(uint32_t number) {
        if (facts.size() <= number) facts.resize(modules.Size());
        Facts& known = facts[number];
        if (known.known) return known;
        const jModule& module = *modules.Module(number);
        known.known = true;
        known.dsp = module.dsp_index;
        // A dummy_output's outputs leave the DSP: no buffer here.
        known.takesBuffers = IsDspNumber(module.dsp_index) && module.type != kLinkOutputModule;
        for (const auto& port : module.list_port_tx.getVec())
            if (port && !port->list_next_port.getVec().empty()) ++known.outputs;
        return known;
    }

    // The first number that the module takes at this place.
    uint32_t Count(uint32_t number, size_t place) {
        const Facts& module = FactsOf(number);
        facts[number].lastPlace = place;
        if (!IsDspNumber(module.dsp)) {
            topo.WarnSkipped(kStep, modules.Module(number)->id, "DSP number " + std::to_string(module.dsp));
            return next;
        }
        if (module.dsp != current) {
            bufferNum[static_cast<size_t>(current)] = AsInt(next - 1u);
            next = static_cast<uint32_t>(bufferNum[static_cast<size_t>(module.dsp)]) + 1u;
            current = module.dsp;
        }
        const uint32_t first = next;
        if (module.takesBuffers) next += module.outputs;
        return first;
    }

    // The resolved connections come in the order of the ports and theirs.
    void Write(uint32_t number, uint32_t first) {
        const ModuleIndex::Connection* resolved = modules.Connections(number).begin();
        uint32_t buffer = first;
        for (const auto& port : modules.Module(number)->list_port_tx.getVec()) {
            if (!port) continue;
            const auto& connections = port->list_next_port.getVec();
            if (connections.empty()) continue;
            const int bid = AsInt(buffer++);
            port->bid = bid;
            for (const auto& connection : connections) {
                if (!connection) continue;
                if (jInPort* input = (resolved++)->Input()) input->bid = bid;
            }
        }
    }

    ITopo& topo;
    ModuleIndex& modules;
    std::vector<int>& bufferNum;
    std::vector<Facts> facts;  // by number
    int current = 0;
    uint32_t next;
};

// Walk 2: physical port numbers of the connected ports, counted per DSP and
// interface type by NextPhyId.
class PhyNumbering {
public:
    explicit PhyNumbering(ITopo& topo) : topo(topo) {}

    void Number(jModule& module) {
        topo.SetNumberedModule(module.id);
        if (module.type != kLinkOutputModule) {
            for (const auto& port : module.list_port_tx.getVec())
                if (HasConnection(*port)) NumberPort(module, *port);
        }
        if (module.type != kLinkInputModule) {
            for (const auto& port : module.list_port_rx.getVec())
                if (port->bid > 0) NumberPort(module, *port);
        }
    }

private:
    template <typename Port>
    void NumberPort(jModule& module, Port& port) {
        if (!IsIntType(port.int_type)) {
            topo.WarnSkipped(kStep, module.id, "interface type " + std::to_string(port.int_type));
            return;
        }
        const auto row = static_cast<size_t>(port.int_type);
        port.phy_id = topo.NextPhyId(module.dsp_index, port.match_dsp_index, module.tag_id, inputs[row],
                                     outputs[row], module.type, ChannelCount(module), port.id);
    }

    ITopo& topo;
    PhyTable inputs{};  // every counter starts at 0
    PhyTable outputs{};
};

int LevelOf(ITopo& topo, const jModule& module) {
    const ModuleEntry* entry = FindModuleEntry(topo.Catalogue(), module.type);
    if (!entry) {
        topo.Report(msg::kNotInResource, module.id.c_str());
        return 0;
    }
    if (entry->multiChannel == 0) return entry->level_num;
    // Both factors come from files; the product wraps like the 32-bit one.
    const int64_t level = static_cast<int64_t>(entry->level_num) * ChannelCount(module);
    return WrapToInt(level);
}

std::string BufferText(const std::vector<int>& bufferNum, int dspCount) {
    std::string text;
    for (int i = 0; i < dspCount; ++i) {
        const int count = static_cast<size_t>(i) < bufferNum.size() ? bufferNum[static_cast<size_t>(i)] : 0;
        text += "DSP " + std::to_string(i) + " buffer number is " + std::to_string(count) + ".\n";
    }
    return text;
}

}  // namespace

int ITopo::NextPhyId(int dspIndex, int, int, PhyRow& inputRow, PhyRow& outputRow, int moduleType, int, int) {
    if (!IsDspNumber(dspIndex)) return 0;
    const auto dsp = static_cast<size_t>(dspIndex);
    // Only the modules with a socket on this product count, which leaves out
    // the interface modules 7 and 22 (see ModuleTypes.h).
    if (IsCountedInputModule(moduleType)) return inputRow[dsp] = static_cast<uint16_t>(inputRow[dsp] + 1);
    if (IsCountedOutputModule(moduleType)) return outputRow[dsp] = static_cast<uint16_t>(outputRow[dsp] + 1);
    return 0;
}

int ITopo::AssignBuffers(IdList& mlist, ModuleMap& modules, JsonReflectList<int>& bufferNum) {
    auto& counts = bufferNum.getVec();
    // The analysis hands over 12 entries; a shorter list reads as 0 beyond its end.
    if (counts.size() < static_cast<size_t>(kDspTableSize)) counts.resize(kDspTableSize, 0);

    // The numbering adds and removes no module: the ordered modules are
    // looked up once for the three walks.
    ModuleIndex own(modules);
    ModuleIndex& lookup = IndexFor(modules, own);
    std::vector<jModule*> ordered;
    std::vector<uint32_t> orderedNumbers;
    for (const auto& id : mlist) {
        const uint32_t number = lookup.Number(id);
        if (jModule* module = lookup.Module(number)) {
            ordered.push_back(module);
            orderedNumbers.push_back(number);
        }
    }

    BufferNumbering(*this, lookup, counts).Number(orderedNumbers);

    PhyNumbering phys(*this);
    for (jModule* module : ordered) phys.Number(*module);

    int moduleNumber = 1;
    for (jModule* module : ordered) {
        const int level = LevelOf(*this, *module);
        module->nid = moduleNumber++;
        module->level_num = level;
        Report(msg::kDispatched, module->id.c_str(), module->nid, module->dsp_index, module->level_num);
    }

    Report(msg::kBufferText, BufferText(counts, dspNum).c_str());
    return 0;
}
