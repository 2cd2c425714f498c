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

// Walks 2 and 3: physical port numbers of the connected ports, counted per
// DSP and interface type by NextPhyId, then the module numbers and levels
// with one "dispatched" line per place.
//
// Like walk 1, these walks meet a module below AEC sources once per chain,
// and its record and ports lie far apart in memory. What they read of a
// module (its ports to number, the numbers NextPhyId is given, its level)
// does not change while they run, so it is read at the first place; each
// place still counts, warns and logs as it comes. What they write (a port's
// physical number, the module's number and level) is what the last place
// gave, written once at the end.
class PlaceNumbering {
public:
    PlaceNumbering(ITopo& topo, ModuleIndex& modules) : topo(topo), modules(modules) {}

    void Number(const std::vector<uint32_t>& order) {
        for (const uint32_t number : order) NumberPorts(number);
        topo.ForgetNumberedModule();
        int moduleNumber = 1;
        for (const uint32_t number : order) Dispatch(number, moduleNumber++);
        WriteBack();
    }

private:
    struct Port {
        int* phyId;
        int intType;
        int matchDsp;
        int id;
        int lastPhyId = 0;
        bool numbered = false;
    };
    struct Facts {
        jModule* module = nullptr;
        int dsp = 0;
        int tag = 0;
        int type = 0;
        int channels = 0;
        bool inCatalogue = false;
        int level = 0;
        uint32_t firstPort = 0;
        uint32_t portCount = 0;
        size_t idStart = 0;  // in idTexts
        int nid = 0;
    };

    template <typename PortRecord>
    void KeepPort(PortRecord& port) {
        ports.push_back({&port.phy_id, port.int_type, port.match_dsp_index, port.id});
    }

    Facts& FactsOf(uint32_t number) {
        if (factsAt.size() <= number) factsAt.resize(modules.Size(), kUnmet);
        if (factsAt[number] != kUnmet) return facts[factsAt[number]];
        factsAt[number] = static_cast<uint32_t>(facts.size());
        facts.emplace_back();
        Facts& known = facts.back();
        jModule& module = *modules.Module(number);
        known.module = &module;
        known.dsp = module.dsp_index;
        known.tag = module.tag_id;
        known.type = module.type;
        known.channels = ChannelCount(module);
        known.firstPort = static_cast<uint32_t>(ports.size());
        if (module.type != kLinkOutputModule) {
            for (const auto& port : module.list_port_tx.getVec())
                if (HasConnection(*port)) KeepPort(*port);
        }
        if (module.type != kLinkInputModule) {
            for (const auto& port : module.list_port_rx.getVec())
                if (port->bid > 0) KeepPort(*port);
        }
        known.portCount = static_cast<uint32_t>(ports.size()) - known.firstPort;
        known.idStart = idTexts.size();
        idTexts.append(module.id.c_str(), module.id.size() + 1);  // with its zero byte
        const ModuleEntry* entry = FindModuleEntry(topo.Catalogue(), module.type);
        known.inCatalogue = entry != nullptr;
        if (entry) known.level = LevelOf(*entry, known.channels);
        return known;
    }

    static int LevelOf(const ModuleEntry& entry, int channels) {
        if (entry.multiChannel == 0) return entry.level_num;
        // Both factors come from files; the product wraps like the 32-bit one.
        return WrapToInt(static_cast<int64_t>(entry.level_num) * channels);
    }

    void NumberPorts(uint32_t number) {
        const Facts& module = FactsOf(number);
        topo.SetNumberedModule(module.module->id);
        for (uint32_t k = 0; k < module.portCount; ++k) {
            Port& port = ports[module.firstPort + k];
            if (!IsIntType(port.intType)) {
                topo.WarnSkipped(kStep, module.module->id, "interface type " + std::to_string(port.intType));
                continue;
            }
            const auto row = static_cast<size_t>(port.intType);
            port.lastPhyId = topo.NextPhyId(module.dsp, port.matchDsp, module.tag, inputs[row], outputs[row],
                                            module.type, module.channels, port.id);
            port.numbered = true;
        }
    }

    void Dispatch(uint32_t number, int moduleNumber) {
        Facts& module = FactsOf(number);
        const char* id = idTexts.data() + module.idStart;
        if (!module.inCatalogue) topo.Report(msg::kNotInResource, id);
        module.nid = moduleNumber;
        topo.Report(msg::kDispatched, id, module.nid, module.dsp, module.inCatalogue ? module.level : 0);
    }

    void WriteBack() {
        for (const Facts& module : facts) {
            module.module->nid = module.nid;
            module.module->level_num = module.inCatalogue ? module.level : 0;
            for (uint32_t k = 0; k < module.portCount; ++k) {
                const Port& port = ports[module.firstPort + k];
                if (port.numbered) *port.phyId = port.lastPhyId;
            }
        }
    }

    ITopo& topo;
    ModuleIndex& modules;
    static constexpr uint32_t kUnmet = UINT32_MAX;
    // In the order of the modules' first places, which the later places of
    // the chains mostly keep: the walks read them near each other.
    std::vector<Facts> facts;
    std::vector<uint32_t> factsAt;  // by number: where in facts, kUnmet before the first place
    std::vector<Port> ports;   // the ports to number of each module met, in order
    // The ids of the modules met, each with its zero byte, side by side: the
    // log line of each place names the module without reading its record.
    std::string idTexts;
    PhyTable inputs{};  // every counter starts at 0
    PhyTable outputs{};
};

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
    std::vector<uint32_t> ownNumbers;
    std::vector<uint32_t> orderedNumbers;
    for (const uint32_t number : NumbersOf(mlist, lookup, ownNumbers)) {
        if (lookup.Module(number)) orderedNumbers.push_back(number);
    }

    BufferNumbering(*this, lookup, counts).Number(orderedNumbers);
    PlaceNumbering(*this, lookup).Number(orderedNumbers);

    Report(msg::kBufferText, BufferText(counts, dspNum).c_str());
    return 0;
}
