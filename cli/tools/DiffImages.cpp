// Two flowchart images compared: how each holds together, the header, the
// buffer count of each DSP, and the records by module number.
#include "tools/DiffModules.h"

namespace cli::tools {

namespace {

// The ports of one side of a record with their buffers, and their physical
// pairs when the side is the record's physical one.
std::vector<PortView> PortsOf(const std::vector<uint16_t>& buffers, const flowchart::ModuleRecord& record,
                              flowchart::PhysicalSide side) {
    const flowchart::PhysicalPortList physical = flowchart::PhysicalPorts(record);
    std::vector<PortView> ports;
    for (size_t port = 0; port < buffers.size(); ++port) {
        PortView view;
        view.bid = buffers[port];
        if (physical.side == side && port < physical.pairs.size()) {
            view.physical = true;
            view.phyId = physical.pairs[port].phyId;
            view.intType = physical.pairs[port].intType;
        }
        ports.push_back(view);
    }
    return ports;
}

ModuleView ViewOf(const flowchart::ModuleRecord& record) {
    ModuleView view;
    view.key = DiffValue::Number(record.moduleNumber);
    view.dsp = record.dsp;
    view.fields = {{"type", record.type},
                   {"tag", record.tag},
                   {"interface_type", record.interfaceType},
                   {"rx_num", record.rxNum},
                   {"tx_num", record.txNum}};
    view.inputs = PortsOf(record.inputBuffers, record, flowchart::PhysicalSide::kInputs);
    view.outputs = PortsOf(record.outputBuffers, record, flowchart::PhysicalSide::kOutputs);
    return view;
}

std::vector<ModuleView> ModulesOf(const flowchart::DecodedImage& image) {
    std::vector<ModuleView> views;
    for (const flowchart::DecodedRecord& record : image.records) views.push_back(ViewOf(record.record));
    return views;
}

DiffValue CrcVerdict(const flowchart::DecodedImage& image) {
    return DiffValue::Text(image.CrcOk() ? "verified" : "mismatch");
}

DiffValue CutRecord(const flowchart::DecodedImage& image) {
    return image.cut ? DiffValue::Number(static_cast<int64_t>(image.cut->index)) : DiffValue{};
}

// How each image holds together, as far as it differs.
void CompareWholes(const flowchart::DecodedImage& a, const flowchart::DecodedImage& b, std::vector<Change>& changes) {
    const DiffSubject image = SubjectOf(DiffSubject::Kind::kImage);
    CompareValue(image, "length", DiffValue::Number(static_cast<int64_t>(a.length)),
                 DiffValue::Number(static_cast<int64_t>(b.length)), changes);
    CompareValue(image, "crc", CrcVerdict(a), CrcVerdict(b), changes);
    CompareValue(image, "trailing_bytes", DiffValue::Number(static_cast<int64_t>(a.trailingBytes)),
                 DiffValue::Number(static_cast<int64_t>(b.trailingBytes)), changes);
    CompareValue(image, "cut_record", CutRecord(a), CutRecord(b), changes);
}

void CompareHeaders(const flowchart::ImageHeader& a, const flowchart::ImageHeader& b, std::vector<Change>& changes) {
    const DiffSubject header = SubjectOf(DiffSubject::Kind::kHeader);
    CompareValue(header, "crc", DiffValue::Number(a.crc, true), DiffValue::Number(b.crc, true), changes);
    CompareValue(header, "module_count", DiffValue::Number(a.moduleCount), DiffValue::Number(b.moduleCount), changes);
    CompareValue(header, "reserved", DiffValue::Number(a.reserved), DiffValue::Number(b.reserved), changes);
    CompareValue(header, "version", DiffValue::Number(a.version), DiffValue::Number(b.version), changes);
    for (size_t dsp = 0; dsp < a.bufferCounts.size(); ++dsp) {
        DiffSubject subject = SubjectOf(DiffSubject::Kind::kDsp);
        subject.dsp = static_cast<int>(dsp);
        CompareValue(subject, "buffers", DiffValue::Number(a.bufferCounts[dsp]), DiffValue::Number(b.bufferCounts[dsp]),
                     changes);
    }
}

}  // namespace

std::vector<Change> DiffImages(const flowchart::DecodedImage& a, const flowchart::DecodedImage& b) {
    std::vector<Change> changes;
    CompareWholes(a, b, changes);
    CompareHeaders(a.header, b.header, changes);
    CompareModules(ModulesOf(a), ModulesOf(b), changes);
    return changes;
}

}  // namespace cli::tools
