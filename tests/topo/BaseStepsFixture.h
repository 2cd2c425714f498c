// Small graphs built in code for the tests of single analysis steps: modules
// with numbered ports, connections, a catalogue, and an analyser that records
// its messages inside a private working folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "support/TestSupport.h"
#include "support/TopoBuilders.h"

namespace basesteps {

struct Graph {
    ModuleMap modules;
    IdList mlist;

    // A module with inputs 0..inputs-1 and outputs 0..outputs-1, entered into
    // modules and (unless told otherwise) appended to mlist.
    jModule& Add(const std::string& id, int type, int dsp = 0, int inputs = 0, int outputs = 0, int tag = 0,
                 bool listed = true) {
        auto module = topobuilders::NewModule(id, type, dsp, tag);
        module->rx_num = inputs;
        module->tx_num = outputs;
        for (int i = 0; i < inputs; ++i) AppendInput(*module, i);
        for (int i = 0; i < outputs; ++i) AppendOutput(*module, i);
        modules[id] = module;
        if (listed) mlist.push_back(id);
        return *module;
    }

    void Connect(const std::string& from, int output, const std::string& to, int input) {
        AppendConnection(Out(from, output), to, input);
    }

    jModule& operator[](const std::string& id) { return *modules.at(id); }
    jOutPort& Out(const std::string& id, size_t position) { return *modules.at(id)->list_port_tx.getVec().at(position); }
    jInPort& In(const std::string& id, size_t position) { return *modules.at(id)->list_port_rx.getVec().at(position); }
};

// The connections of one output, as "module#input" texts in order.
inline std::vector<std::string> Targets(const jOutPort& port) {
    std::vector<std::string> targets;
    for (const auto& connection : port.list_next_port.getVec())
        targets.push_back(connection->m_id + "#" + std::to_string(connection->id));
    return targets;
}

inline std::vector<int> PortIds(const JsonReflectList<jInPort>& ports) {
    std::vector<int> ids;
    for (const auto& port : ports.getVec()) ids.push_back(port->id);
    return ids;
}
inline std::vector<int> PortIds(const JsonReflectList<jOutPort>& ports) {
    std::vector<int> ids;
    for (const auto& port : ports.getVec()) ids.push_back(port->id);
    return ids;
}

// A module catalogue built in code, as the resource file would give it.
class Catalogue {
public:
    const ExportModules& Entries() const { return entries; }
    Catalogue& Add(int type, float cpu, int multiChannel = 0, int levelNum = 0) {
        auto entry = std::make_shared<ModuleEntry>();
        entry->module_type = type;
        entry->cpu_ulitity = cpu;
        entry->multiChannel = multiChannel;
        entry->level_num = levelNum;
        entries.modules.getVec().push_back(entry);
        return *this;
    }

private:
    ExportModules entries;
};

// The analyser of a test. The working folder outlives it: the analyser
// writes dsplog.txt into the current directory until it is destroyed.
class StepTest : public ::testing::Test {
protected:
    void SetUp() override {
        topo = std::make_unique<ITopo>();
        topo->SetCatalogue(&catalogue.Entries());
        topo->SetCallback(testsupport::MessageRecorder::Callback);
        topo->SetDspMode(2, 1, 0);
    }

    // The texts of the messages with this level and code, in order.
    std::vector<std::string> Messages(int level, int code) const { return recorder.Texts(level, code); }
    std::vector<std::string> Warnings() const { return Messages(0, 2); }

    testsupport::ScopedWorkDir workDir;
    testsupport::MessageRecorder recorder;
    Catalogue catalogue;  // empty unless a test adds entries
    std::unique_ptr<ITopo> topo;
};

}  // namespace basesteps
