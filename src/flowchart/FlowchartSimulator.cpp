// The third phase of a call: flowchart.db read back, verified, and walked
// once per DSP the way the DSP firmware sets itself up from it.
#include <algorithm>
#include <array>
#include <vector>

#include "entry/FileAccess.h"
#include "entry/ITopo.h"
#include "flowchart/FlowchartImage.h"

namespace {

constexpr const char* kFlowchartFile = "flowchart.db";
constexpr std::array<const char*, kIntTypes> kPhyKindNames = {"TDM", "LP0", "LP1"};

// The highest physical channel per interface kind, inputs and outputs apart.
struct PhyTotals {
    std::array<uint16_t, kIntTypes> input{};
    std::array<uint16_t, kIntTypes> output{};
};

std::vector<uint8_t> ReadImageFile(FileAccess& file) {
    const int size = file.Size();
    std::vector<uint8_t> image(size > 0 ? static_cast<size_t>(size) : 0, 0);
    if (!image.empty()) file.Read(image.data(), static_cast<unsigned>(image.size()));
    return image;
}

int AsInt(uint32_t value) { return static_cast<int>(value); }

// The physical ports of a record are those of its outputs (input class) or
// of its inputs (output class); these are the parts that depend on which.
struct PhySide {
    size_t portCount;
    const std::vector<uint16_t>& buffers;
    std::array<uint16_t, kIntTypes>& highest;
    const Message& portSet;
    const Message& typeError;
};

// Reports every port of the side that has a buffer and keeps the highest
// channel per interface kind.
void ReportPhyPorts(ITopo& topo, const flowchart::ModuleRecord& record, const PhySide& side) {
    for (size_t j = 0; j < side.portCount; ++j) {
        if (side.buffers[j] == 0) continue;
        const flowchart::PhyPort& port = record.phyPorts[j];
        const int portIndex = static_cast<int>(j);
        if (port.intType >= kIntTypes) {
            topo.Report(side.typeError, AsInt(record.moduleNumber), portIndex);
            continue;
        }
        side.highest[port.intType] = std::max(side.highest[port.intType], port.phyId);
        topo.Report(side.portSet, record.dsp, AsInt(record.moduleNumber), portIndex, kPhyKindNames[port.intType],
                    port.phyId);
    }
}

void ReportInputClassPorts(ITopo& topo, const flowchart::ModuleRecord& record, PhyTotals& totals) {
    ReportPhyPorts(topo, record,
                   {record.txNum, record.outputBuffers, totals.input, msg::kSimInputPort, msg::kSimInputTypeError});
}

void ReportOutputClassPorts(ITopo& topo, const flowchart::ModuleRecord& record, PhyTotals& totals) {
    ReportPhyPorts(topo, record,
                   {record.rxNum, record.inputBuffers, totals.output, msg::kSimOutputPort, msg::kSimOutputTypeError});
}

}  // namespace

int ITopo::SimulateFlowchart() {
    FileAccess file;
    if (file.Open(kFlowchartFile, false) != 0) {
        Report(msg::kDspOpenFail);
        return -1;
    }
    const std::vector<uint8_t> image = ReadImageFile(file);
    file.Close();

    if (!flowchart::VerifyImage(image.data(), image.size())) {
        Report(msg::kCrcError);
        return -1;
    }
    const uint8_t version = image[flowchart::kVersionOffset];
    Report(msg::kDataVersion, version);
    if (version != flowchart::kImageVersion) return 0;
    for (int dsp = 0; dsp < dspNum; ++dsp) SimulateDsp(dsp, image.data(), static_cast<uint32_t>(image.size()));
    return 0;
}

int ITopo::SimulateDsp(int dspIndex, const uint8_t* image, uint32_t length) {
    flowchart::ImageHeader header;
    if (length <= flowchart::kHeaderSize || !flowchart::DecodeHeader(image, length, header)) return -1;

    PhyTotals totals;
    int moduleCount = 0;
    const bool endsExactly = flowchart::ForEachRecord(image, length, [&](const flowchart::ModuleRecord& record) {
        if (record.dsp != dspIndex) return;
        Report(msg::kSimModule, AsInt(record.moduleNumber), record.type, record.rxNum, record.txNum, record.dsp);
        if (record.interfaceType == flowchart::kInputClass) ReportInputClassPorts(*this, record, totals);
        if (record.interfaceType == flowchart::kOutputClass) ReportOutputClassPorts(*this, record, totals);
        ++moduleCount;
    });
    if (!endsExactly) Report(msg::kSimCheckError);

    // The header holds twelve counts; a DSP beyond them has none.
    const bool inHeader = dspIndex >= 0 && dspIndex < flowchart::kHeaderBufferCounts;
    const int bufferCount = inHeader ? header.bufferCounts[static_cast<size_t>(dspIndex)] : 0;
    Report(msg::kSimDspSummary, dspIndex, moduleCount, bufferCount);
    for (int kind = 0; kind < kIntTypes; ++kind) {
        Report(msg::kSimPhySummary, dspIndex, kPhyKindNames[kind], totals.input[kind], totals.output[kind]);
    }
    return 0;
}
