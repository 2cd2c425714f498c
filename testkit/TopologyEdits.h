// Turns fuzz bytes into edits of a valid seed topology, so that the inputs
// get past the parser and reach the analysis steps with ids, types, tags,
// port counts, connections, DSP indices, interface types and numbers far
// outside their ranges.
//
// Layout of the bytes: byte 0 picks the seed, byte 1 the product; then one
// edit per five bytes (operation, three selectors, value). A missing byte
// reads as 0, so every input decodes, and the empty input is the seed as it
// is.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "topo/RecordBuilders.h"

namespace topoedits {

// The seed topologies under fuzz/seeds/, in the order that byte 0 picks them
// (append only: saved inputs name their seed by position). The two example
// copies exercise every base step and the Dunmer reference modules.
inline constexpr const char* kSeedFiles[] = {"topology/base.json", "topology/aec.json", "topology/minimal.json",
                                             "topology/example-base-full.json", "topology/example-dunmer.json"};
inline constexpr size_t kSeedCount = sizeof kSeedFiles / sizeof kSeedFiles[0];

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t Next() { return position < size ? data[position++] : 0; }
    bool AtEnd() const { return position >= size; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Numbers at and beyond the edges of every table and field width.
inline int Interesting(uint8_t selector) {
    static const int kValues[] = {
        0,      1,      2,       3,       4,        5,         6,         7,        8,       11,
        12,     13,     15,      16,      31,       32,        33,        63,       64,      65,
        82,     99,     100,     127,     128,      250,       255,       256,      257,     1000,
        4096,   4160,   9216,    16384,   16385,    32767,     32768,     65535,    65536,   1 << 24,
        INT_MAX, INT_MIN, -1,    -2,      -3,       -12,       -128,      -129,     -256,    -32768,
        -32769, -65536, INT_MAX - 1, INT_MIN + 1, 0x5A05, 0x7FFFFF, 1 << 30, -(1 << 30),
    };
    constexpr size_t kCount = sizeof kValues / sizeof kValues[0];
    if (selector < kCount) return kValues[selector];
    return static_cast<int>(selector - kCount) % 24;  // small values, often
}

// Every module type code that some step tells apart, and a few none does.
inline int TypeCode(uint8_t selector) {
    static const int kTypes[] = {1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19,  20,  21, 22,
                                 36, 46, 96, 97, 99, 100, 200, 300, 0, -1, 8, 15, 23, 101};
    return kTypes[selector % (sizeof kTypes / sizeof kTypes[0])];
}

class Editor {
public:
    explicit Editor(TopoDocument& document) : document(document) {}

    void Apply(uint8_t operation, uint8_t a, uint8_t b, uint8_t c, uint8_t value) {
        switch (operation % 20) {
            case 0: SetModuleInt(a, b, Interesting(value)); break;
            case 1: if (auto* m = Module(a)) m->type = TypeCode(value); break;
            case 2: SetInPortInt(a, b, c, Interesting(value)); break;
            case 3: SetOutPortInt(a, b, c, Interesting(value)); break;
            case 4: SetConnectionTarget(a, b, c, value); break;
            case 5: SetConnectionInput(a, b, c, Interesting(value)); break;
            case 6: AddConnection(a, b, c, value); break;
            case 7: RemoveConnections(a, b, c); break;
            case 8: AddPorts(a, b, c % 4 + 1, value); break;
            case 9: RemovePort(a, b, c); break;
            case 10: DuplicateModule(a, value); break;
            case 11: RemoveModule(a); break;
            case 12: Rename(a, b, value); break;
            case 13: if (auto* m = Module(a)) m->match_module_id = IdFor(b, value, m->id); break;
            case 14: SetBufferNum(a, Interesting(value)); break;
            case 15: MatchCounts(a, Interesting(value) % 4); break;
            case 16: AddModule(a, b, c, value); break;
            case 17: if (auto* m = Module(a)) m->standalone = value % 3 == 0 ? Interesting(b) : 1; break;
            case 18: DocumentLevel(a, b, value); break;
            case 19: MoveModule(a, b); break;
        }
    }

private:
    std::vector<std::shared_ptr<jModule>>* Modules() {
        auto& topos = document.contents.list_topo.getVec();
        if (topos.empty() || !topos.front()) return nullptr;
        return &topos.front()->list_module.getVec();
    }

    jModule* Module(uint8_t selector) {
        auto* modules = Modules();
        if (!modules || modules->empty()) return nullptr;
        return (*modules)[selector % modules->size()].get();
    }

    template <typename Port>
    static Port* PortOf(std::vector<std::shared_ptr<Port>>& ports, uint8_t selector) {
        if (ports.empty()) return nullptr;
        return ports[selector % ports.size()].get();
    }

    // Drops the item that `selector` picks; an empty list stays as it is.
    template <typename Item>
    static void EraseAt(std::vector<Item>& items, uint8_t selector) {
        if (!items.empty()) items.erase(items.begin() + static_cast<long>(selector % items.size()));
    }

    jNextPorts* Connection(uint8_t moduleSel, uint8_t portSel, uint8_t connectionSel) {
        jModule* module = Module(moduleSel);
        if (!module) return nullptr;
        jOutPort* port = PortOf(module->list_port_tx.getVec(), portSel);
        if (!port) return nullptr;
        return PortOf(port->list_next_port.getVec(), connectionSel);
    }

    // Another module's id, the module's own, one no module has, or one far
    // longer than any message buffer.
    std::string IdFor(uint8_t kind, uint8_t selector, const std::string& own) {
        switch (kind % 6) {
            case 0:
            case 1:
            case 2: {
                jModule* other = Module(selector);
                return other ? other->id : own;
            }
            case 3: return own;
            case 4: return selector % 2 ? "" : "nowhere" + std::to_string(selector);
            default: return std::string(16u * (selector + 1u), static_cast<char>('a' + selector % 26));
        }
    }

    void SetModuleInt(uint8_t moduleSel, uint8_t field, int value) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        int* fields[] = {&m->standalone, &m->nid,   &m->level_num, &m->type,     &m->tag_id,
                         &m->interface_type, &m->rx_num, &m->tx_num, &m->dsp_index};
        *fields[field % (sizeof fields / sizeof fields[0])] = value;
    }

    void SetInPortInt(uint8_t moduleSel, uint8_t portSel, uint8_t field, int value) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        jInPort* p = PortOf(m->list_port_rx.getVec(), portSel);
        if (!p) return;
        int* fields[] = {&p->id, &p->loop_checked, &p->bid, &p->phy_id, &p->int_type, &p->match_dsp_index};
        *fields[field % (sizeof fields / sizeof fields[0])] = value;
    }

    void SetOutPortInt(uint8_t moduleSel, uint8_t portSel, uint8_t field, int value) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        jOutPort* p = PortOf(m->list_port_tx.getVec(), portSel);
        if (!p) return;
        int* fields[] = {&p->id, &p->bid, &p->phy_id, &p->int_type, &p->match_dsp_index};
        *fields[field % (sizeof fields / sizeof fields[0])] = value;
    }

    void SetConnectionTarget(uint8_t moduleSel, uint8_t portSel, uint8_t connectionSel, uint8_t value) {
        jNextPorts* next = Connection(moduleSel, portSel, connectionSel);
        jModule* module = Module(moduleSel);
        if (next && module) next->m_id = IdFor(value, static_cast<uint8_t>(value / 6), module->id);
    }

    void SetConnectionInput(uint8_t moduleSel, uint8_t portSel, uint8_t connectionSel, int value) {
        if (jNextPorts* next = Connection(moduleSel, portSel, connectionSel)) next->id = value;
    }

    void AddConnection(uint8_t fromSel, uint8_t portSel, uint8_t toSel, uint8_t inputSel) {
        jModule* from = Module(fromSel);
        jModule* to = Module(toSel);
        if (!from || !to) return;
        jOutPort* port = PortOf(from->list_port_tx.getVec(), portSel);
        if (!port) return;
        const size_t inputs = to->list_port_rx.getVec().size();
        AppendConnection(*port, to->id, inputs ? static_cast<int>(inputSel % inputs) : 0);
    }

    void RemoveConnections(uint8_t moduleSel, uint8_t portSel, uint8_t how) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        jOutPort* port = PortOf(m->list_port_tx.getVec(), portSel);
        if (!port) return;
        auto& nexts = port->list_next_port.getVec();
        if (how % 2 || nexts.empty())
            nexts.clear();
        else
            EraseAt(nexts, how);
    }

    // Appends ports with the next ids; the count fields stay as they were.
    void AddPorts(uint8_t moduleSel, uint8_t side, int count, uint8_t repeat) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        const int total = count * (repeat % 8 == 7 ? 16 : 1);
        for (int i = 0; i < total; ++i) {
            if (side % 2)
                AppendInput(*m, static_cast<int>(m->list_port_rx.getVec().size()));
            else
                AppendOutput(*m, static_cast<int>(m->list_port_tx.getVec().size()));
        }
    }

    void RemovePort(uint8_t moduleSel, uint8_t side, uint8_t which) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        if (side % 2)
            EraseAt(m->list_port_rx.getVec(), which);
        else
            EraseAt(m->list_port_tx.getVec(), which);
    }

    // A deep copy under the same id (a duplicate) or a fresh one.
    void DuplicateModule(uint8_t moduleSel, uint8_t value) {
        auto* modules = Modules();
        jModule* m = Module(moduleSel);
        if (!modules || !m) return;
        auto copy = std::make_shared<jModule>();
        copy->fromString(m->toString());
        if (value % 2) copy->id = m->id + "_copy" + std::to_string(value);
        modules->push_back(copy);
    }

    void RemoveModule(uint8_t moduleSel) {
        auto* modules = Modules();
        if (modules) EraseAt(*modules, moduleSel);
    }

    void Rename(uint8_t moduleSel, uint8_t kind, uint8_t value) {
        if (jModule* m = Module(moduleSel)) m->id = IdFor(kind, value, m->id);
    }

    void SetBufferNum(uint8_t how, int value) {
        auto& topos = document.contents.list_topo.getVec();
        if (topos.empty() || !topos.front()) return;
        auto& counts = topos.front()->buffer_num.getVec();
        if (how % 4 == 3) {
            counts.resize(static_cast<size_t>(how) / 4 % 20);
        } else {
            counts.push_back(value);
        }
    }

    // rx_num and tx_num equal to the port lists, give or take `delta`.
    void MatchCounts(uint8_t moduleSel, int delta) {
        jModule* m = Module(moduleSel);
        if (!m) return;
        m->rx_num = static_cast<int>(m->list_port_rx.getVec().size()) + delta;
        m->tx_num = static_cast<int>(m->list_port_tx.getVec().size()) + delta;
    }

    // A new module of some type fed by output 0 of an existing one.
    void AddModule(uint8_t feederSel, uint8_t typeSel, uint8_t ports, uint8_t tag) {
        auto* modules = Modules();
        if (!modules) return;
        auto module = std::make_shared<jModule>();
        module->id = "new" + std::to_string(modules->size());
        module->type = TypeCode(typeSel);
        module->tag_id = Interesting(tag);
        const int rx = ports % 4;
        const int tx = ports / 4 % 4;
        module->rx_num = rx;
        module->tx_num = tx;
        for (int i = 0; i < rx; ++i) AppendInput(*module, i);
        for (int i = 0; i < tx; ++i) AppendOutput(*module, i);
        jModule* feeder = Module(feederSel);
        modules->push_back(module);
        if (feeder && rx > 0 && !feeder->list_port_tx.getVec().empty())
            AppendConnection(*feeder->list_port_tx.getVec().front(), module->id, 0);
    }

    void DocumentLevel(uint8_t what, uint8_t selector, uint8_t value) {
        auto& topos = document.contents.list_topo.getVec();
        switch (what % 4) {
            case 0: document.contents.version = Interesting(value); break;
            case 1:
                if (!topos.empty()) {
                    auto copy = std::make_shared<jTopo>();
                    copy->fromString(topos.front()->toString());
                    topos.insert(topos.begin() + (selector % 2), copy);
                }
                break;
            case 2:
                if (!topos.empty() && topos.front()) {
                    auto route = std::make_shared<jRoutes>();
                    route->source = Interesting(selector);
                    route->dest = Interesting(value);
                    topos.front()->list_route.getVec().push_back(route);
                }
                break;
            default:
                if (!topos.empty() && topos.front()) topos.front()->id = std::to_string(value);
                break;
        }
    }

    // List order decides the start modules' order and the first of two
    // duplicates.
    void MoveModule(uint8_t fromSel, uint8_t toSel) {
        auto* modules = Modules();
        if (!modules || modules->size() < 2) return;
        const size_t from = fromSel % modules->size();
        auto module = (*modules)[from];
        modules->erase(modules->begin() + static_cast<long>(from));
        modules->insert(modules->begin() + static_cast<long>(toSel % (modules->size() + 1)), module);
    }

    TopoDocument& document;
};

// Edits can grow a document a thousandfold (copies of modules with many
// ports); beyond this size a call only measures the JSON conversion, which
// the large-input tests cover, so the fuzz target skips such documents.
inline constexpr size_t kMaxDocumentBytes = size_t{64} << 10;
// Keeps one input's document small however long the input: each edit can
// add at most a few hundred bytes.
inline constexpr size_t kMaxEdits = 400;

// Deep copies of the records, member by member: the lists hold shared
// pointers and the edits change records in place, while reading the seed
// text again for every input would cost more than many a call.
namespace copying {

template <typename Record, typename CopyMembers>
void CopyList(const JsonReflectList<Record>& from, JsonReflectList<Record>& to, CopyMembers copyMembers) {
    for (const auto& item : from.getVec()) {
        auto copy = std::make_shared<Record>();
        if (item) copyMembers(*item, *copy);
        to.getVec().push_back(item ? copy : nullptr);
    }
}

inline void Connection(const jNextPorts& from, jNextPorts& to) {
    to.id = from.id;
    to.m_id = from.m_id;
}

inline void InPort(const jInPort& from, jInPort& to) {
    to.id = from.id;
    to.loop_checked = from.loop_checked;
    to.bid = from.bid;
    to.phy_id = from.phy_id;
    to.int_type = from.int_type;
    to.match_dsp_index = from.match_dsp_index;
}

inline void OutPort(const jOutPort& from, jOutPort& to) {
    to.id = from.id;
    to.bid = from.bid;
    to.phy_id = from.phy_id;
    to.int_type = from.int_type;
    to.match_dsp_index = from.match_dsp_index;
    CopyList(from.list_next_port, to.list_next_port, Connection);
}

inline void ModuleRecord(const jModule& from, jModule& to) {
    to.id = from.id;
    to.token = from.token;
    to.match_module_id = from.match_module_id;
    to.standalone = from.standalone;
    to.nid = from.nid;
    to.level_num = from.level_num;
    to.type = from.type;
    to.tag_id = from.tag_id;
    to.interface_type = from.interface_type;
    to.rx_num = from.rx_num;
    to.tx_num = from.tx_num;
    to.dsp_index = from.dsp_index;
    CopyList(from.list_port_rx, to.list_port_rx, InPort);
    CopyList(from.list_port_tx, to.list_port_tx, OutPort);
}

inline void Route(const jRoutes& from, jRoutes& to) {
    to.source = from.source;
    to.dest = from.dest;
}

inline void Topology(const jTopo& from, jTopo& to) {
    to.id = from.id;
    to.buffer_num.getVec() = from.buffer_num.getVec();
    CopyList(from.list_module, to.list_module, ModuleRecord);
    CopyList(from.list_route, to.list_route, Route);
}

inline void Document(const TopoDocument& from, TopoDocument& to) {
    to.contents.ipaddr = from.contents.ipaddr;
    to.contents.version = from.contents.version;
    CopyList(from.contents.list_topo, to.contents.list_topo, Topology);
}

}  // namespace copying

// A seed topology read once.
struct Seed {
    explicit Seed(const std::string& text) { document.fromString(text); }
    TopoDocument document;
};

// The seed with the edits of `data` applied, as the library writes it.
inline std::string EditedTopology(const Seed& seed, ByteReader& reader) {
    TopoDocument document;
    copying::Document(seed.document, document);
    Editor editor(document);
    for (size_t edits = 0; edits < kMaxEdits && !reader.AtEnd(); ++edits) {
        const uint8_t operation = reader.Next();
        const uint8_t a = reader.Next();
        const uint8_t b = reader.Next();
        const uint8_t c = reader.Next();
        const uint8_t value = reader.Next();
        editor.Apply(operation, a, b, c, value);
    }
    return document.toString();
}

// The same from the seed's text, read for this input alone.
inline std::string EditedTopology(const std::string& seedText, ByteReader& reader) {
    return EditedTopology(Seed(seedText), reader);
}

}  // namespace topoedits
