// Two flowchart images compared: how each holds together, the header, the
// buffer count of each DSP, and the records by module number.
#include <map>

#include "tools/DiffModules.h"
#include "tools/TopoView.h"
#include "api/Documents.h"

namespace cli::tools {

namespace {

// Marks everything from `from` to the end of the list, so a caller must note the size before its
// comparisons and call this before adding changes of another meaning.
void Mean(std::vector<Change>& changes, size_t from, ChangeClass meaning) {
    for (size_t k = from; k < changes.size(); ++k) changes[k].meaning = meaning;
}

// The ports of one side of a record with their buffers, and their physical
// pairs when the side is the record's physical one.
std::vector<PortView> PortsOf(const std::vector<uint16_t>& buffers, const flowchart::ModuleRecord& record,
                              flowchart::PhysicalSide side) {
    // A record has physical pairs for one side at most, so the ports of the other side keep
    // `physical` unset, as do buffers beyond the last pair. With three buffers and two pairs on
    // this side, port 2 has a bid but no physical values.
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

// What a record is when no document names it: every field but its number,
// its buffers and its physical ports, which the analysis hands out again
// when anything moves.
DiffValue ContentOf(const flowchart::ModuleRecord& record) {
    // The DSP is left out of the text as well, so a record that only went to another DSP still
    // matches and is reported as a change of its dsp. The commas keep neighbouring numbers apart:
    // type 1 with tag 23 begins "1,23", type 12 with tag 3 begins "12,3".
    return DiffValue::Text(std::to_string(record.type) + "," + std::to_string(record.tag) + "," +
                           std::to_string(record.rxNum) + "," + std::to_string(record.txNum) + "," +
                           std::to_string(record.interfaceType));
}

// Module ids by module number (nid), the first module of a number.
class ModuleNames {
public:
    // Keeps plain pointers into the document, which must therefore outlive this object. emplace
    // does not replace an existing entry, which is what makes the first module of a number win.
    explicit ModuleNames(const jTopo* document) {
        if (!document) return;
        for (const auto& module : document->list_module.getVec())
            if (module) names.emplace(static_cast<uint32_t>(module->nid), module.get());
    }
    // Null means that the document has no module of this number; ViewOf then falls back to the
    // number itself.
    const jModule* Find(uint32_t number) const {
        const auto found = names.find(number);
        return found == names.end() ? nullptr : found->second;
    }

private:
    std::map<uint32_t, const jModule*> names;
};

ModuleView ViewOf(const flowchart::ModuleRecord& record, const ModuleNames* names) {
    ModuleView view;
    // The key decides what a record is matched by: the module id if the document names its number,
    // the bare number if a document is given but lacks it, and the content if there is no
    // document.
    const jModule* module = names ? names->Find(record.moduleNumber) : nullptr;
    if (module) {
        view.key = DiffValue::Text(module->id);
        view.linkDummy = IsLinkDummy(*module);
    } else {
        view.key = names ? DiffValue::Number(record.moduleNumber) : ContentOf(record);
        // Content keys would mean little to a reader, so changes are reported under the record's
        // number while matching still uses the key.
        view.name = DiffValue::Number(record.moduleNumber);
        // With no module to ask, the record's type tells whether it is a link dummy.
        view.linkDummy = record.type == kLinkInputModule || record.type == kLinkOutputModule;
    }
    view.dsp = record.dsp;
    // Called "number" here and "nid" in documents; MeaningOf gives both the same meaning.
    view.fields = {{"number", record.moduleNumber},
                   {"type", record.type},
                   {"tag", record.tag},
                   {"interface_type", record.interfaceType},
                   {"rx_num", record.rxNum},
                   {"tx_num", record.txNum}};
    view.inputs = PortsOf(record.inputBuffers, record, flowchart::PhysicalSide::kInputs);
    view.outputs = PortsOf(record.outputBuffers, record, flowchart::PhysicalSide::kOutputs);
    return view;
}

std::vector<ModuleView> ModulesOf(const flowchart::DecodedImage& image, const ModuleNames* names) {
    std::vector<ModuleView> views;
    for (const flowchart::DecodedRecord& record : image.records) views.push_back(ViewOf(record.record, names));
    return views;
}

// Compares the verdicts, not the checksums: two intact images with different CRCs agree here and
// differ only in the header's "crc".
DiffValue CrcVerdict(const flowchart::DecodedImage& image) {
    return DiffValue::Text(image.CrcOk() ? "verified" : "mismatch");
}

// An image without a cut record gives nothing, which stays distinct from a cut at index 0.
DiffValue CutRecord(const flowchart::DecodedImage& image) {
    return image.cut ? DiffValue::Number(static_cast<int64_t>(image.cut->index)) : DiffValue{};
}

// How each image holds together, as far as it differs.
void CompareWholes(const flowchart::DecodedImage& a, const flowchart::DecodedImage& b, std::vector<Change>& changes) {
    const DiffSubject image = SubjectOf(DiffSubject::Kind::kImage);
    const size_t first = changes.size();
    CompareValue(image, "length", DiffValue::Number(static_cast<int64_t>(a.length)),
                 DiffValue::Number(static_cast<int64_t>(b.length)), changes);
    // Must come before the next comparisons: only the length counts as following from other
    // changes, while crc, trailing_bytes and cut_record keep kOther.
    Mean(changes, first, ChangeClass::kImageWhole);
    CompareValue(image, "crc", CrcVerdict(a), CrcVerdict(b), changes);
    CompareValue(image, "trailing_bytes", DiffValue::Number(static_cast<int64_t>(a.trailingBytes)),
                 DiffValue::Number(static_cast<int64_t>(b.trailingBytes)), changes);
    CompareValue(image, "cut_record", CutRecord(a), CutRecord(b), changes);
}

void CompareHeaders(const flowchart::ImageHeader& a, const flowchart::ImageHeader& b, std::vector<Change>& changes) {
    const DiffSubject header = SubjectOf(DiffSubject::Kind::kHeader);
    size_t first = changes.size();
    CompareValue(header, "crc", DiffValue::Number(a.crc, true), DiffValue::Number(b.crc, true), changes);
    CompareValue(header, "module_count", DiffValue::Number(a.moduleCount), DiffValue::Number(b.moduleCount), changes);
    // Placed between the fields on purpose: crc and module_count become kImageWhole, reserved and
    // version below stay kOther.
    Mean(changes, first, ChangeClass::kImageWhole);
    CompareValue(header, "reserved", DiffValue::Number(a.reserved), DiffValue::Number(b.reserved), changes);
    CompareValue(header, "version", DiffValue::Number(a.version), DiffValue::Number(b.version), changes);
    // Taken again so that the last Mean call covers the buffer counts only and leaves reserved and
    // version alone.
    first = changes.size();
    for (size_t dsp = 0; dsp < a.bufferCounts.size(); ++dsp) {
        DiffSubject subject = SubjectOf(DiffSubject::Kind::kDsp);
        subject.dsp = static_cast<int>(dsp);
        CompareValue(subject, "buffers", DiffValue::Number(a.bufferCounts[dsp]), DiffValue::Number(b.bufferCounts[dsp]),
                     changes);
    }
    Mean(changes, first, ChangeClass::kBufferNumber);
}

}  // namespace

std::vector<Change> DiffImages(const flowchart::DecodedImage& a, const flowchart::DecodedImage& b,
                               const jTopo* documentA, const jTopo* documentB) {
    std::vector<Change> changes;
    CompareWholes(a, b, changes);
    CompareHeaders(a.header, b.header, changes);
    // One document alone is ignored, since ids on one side and contents on the other would never
    // match.
    if (documentA && documentB) {
        const ModuleNames namesA(documentA);
        const ModuleNames namesB(documentB);
        CompareModules(ModulesOf(a, &namesA), ModulesOf(b, &namesB), changes);
    } else {
        // A content key changes with any field in it, so a new tag alone would look like one
        // record removed and another added. Pairing what is left by its place turns that into a
        // change of the tag.
        CompareModules(ModulesOf(a, nullptr), ModulesOf(b, nullptr), changes, Unmatched::kPairedInPlace);
    }
    return changes;
}

}  // namespace cli::tools
