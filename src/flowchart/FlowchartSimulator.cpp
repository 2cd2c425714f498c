// The third phase of a call: flowchart.db read back, verified, and walked
// once per DSP the way the DSP firmware sets itself up from it.
#include <algorithm>
#include <array>
#include <vector>

#include "entry/FileAccess.h"
#include "entry/ITopo.h"
#include "flowchart/FlowchartImage.h"

namespace {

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

// Reports every physical port that has a buffer and keeps the highest channel
// per interface kind, for the hardware inputs (the physical outputs of an
// input-class record) and outputs apart.
void ReportPhyPorts(ITopo& topo, const flowchart::ModuleRecord& record, PhyTotals& totals) {
    const flowchart::PhysicalPortList ports = flowchart::PhysicalPorts(record);
    if (ports.side == flowchart::PhysicalSide::kNone) return;
    const bool fromHardware = ports.side == flowchart::PhysicalSide::kOutputs;
    std::array<uint16_t, kIntTypes>& highest = fromHardware ? totals.input : totals.output;
    const Message& portSet = fromHardware ? msg::kSimInputPort : msg::kSimOutputPort;
    const Message& typeError = fromHardware ? msg::kSimInputTypeError : msg::kSimOutputTypeError;
    for (size_t j = 0; j < ports.pairs.size(); ++j) {
        if (ports.buffers[j] == 0) continue;
        const flowchart::PhyPort& port = ports.pairs[j];
        const int portIndex = static_cast<int>(j);
        if (port.intType >= kIntTypes) {
            topo.Report(typeError, AsInt(record.moduleNumber), portIndex);
            continue;
        }
        highest[port.intType] = std::max(highest[port.intType], port.phyId);
        topo.Report(portSet, record.dsp, AsInt(record.moduleNumber), portIndex, kIntTypeNames[port.intType],
                    port.phyId);
    }
}

}  // namespace

int ITopo::SimulateFlowchart() {
    FileAccess file;
    if (file.Open(InCallFolder(flowchart::kImageFileName), false) != 0) {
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
        ReportPhyPorts(*this, record, totals);
        ++moduleCount;
    });
    if (!endsExactly) Report(msg::kSimCheckError);

    // The header holds twelve counts; a DSP beyond them has none.
    const bool inHeader = dspIndex >= 0 && dspIndex < flowchart::kHeaderBufferCounts;
    const int bufferCount = inHeader ? header.bufferCounts[static_cast<size_t>(dspIndex)] : 0;
    Report(msg::kSimDspSummary, dspIndex, moduleCount, bufferCount);
    for (int kind = 0; kind < kIntTypes; ++kind) {
        Report(msg::kSimPhySummary, dspIndex, kIntTypeNames[kind], totals.input[kind], totals.output[kind]);
    }
    return 0;
}
