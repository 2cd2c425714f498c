/*
 * Turns the bytes of an image file into a report and an exit code. RunInspect reads the file,
 * InspectImage has it decoded and lets the Inspector append problems to the same Inspection, and
 * one of two renderers, text or JSON, prints the finished result without changing it. The order
 * matters: the checks read what the decoder filled in, and the renderers and HasErrors read the
 * problem list. Header fields are shown only where HeaderHas says that the image reaches that far,
 * so a short image still gives a report of what it holds.
 */
#include "tools/Inspect.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "support/Args.h"
#include "support/CommandOptions.h"
#include "tools/JsonWriter.h"
#include "tools/TopoView.h"

namespace cli::tools {

namespace {

// Interface types 0 to 2 pass without a warning; a record with a higher one is still listed and
// its buffers are still checked.
constexpr uint8_t kHighestInterfaceType = 2;

// The text is always ten characters, zeros included (255 gives 0x000000ff), so with its end mark
// it fits the 16 bytes.
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The kind comes straight from the image and may be any 16-bit number, so it is held against
// kIntTypes before it indexes the name table. A kind past the table is shown by its number.
std::string KindName(uint16_t intType) {
    return intType < kIntTypes ? kIntTypeNames[intType] : "kind " + std::to_string(intType);
}

// The side of a record whose ports are physical, as the output names it.
std::string SideName(const flowchart::PhysicalPortList& ports) {
    // Whatever is not the output side is called input. The callers ask only inside a loop over the
    // port pairs, so a record without physical ports never gets a side printed.
    return ports.side == flowchart::PhysicalSide::kOutputs ? "output" : "input";
}

// The type is a raw byte of the image, so the default case is reachable: 3 to 255 all give
// "unknown" here, and CheckRecord adds a warning for them.
const char* InterfaceName(uint8_t interfaceType) {
    switch (interfaceType) {
        case 0:
            return "processing";
        case flowchart::kInputClass:
            return "input class";
        case flowchart::kOutputClass:
            return "output class";
        default:
            return "unknown";
    }
}

// Run passes only the two kinds that IsHeaderFault accepts, so whatever is not the empty image is
// a cut header. A further header kind would need its own text here, or it would be reported as a
// cut.
std::string HeaderFaultText(const flowchart::ImageFault& fault, const Inspection& inspection) {
    if (fault.kind == flowchart::ImageFaultKind::kEmpty) return "empty image: no header";
    return "header cut: the image ends at byte " + std::to_string(inspection.length) + ", the header needs " +
           std::to_string(flowchart::kHeaderSize);
}

// Nothing is computed here: both CRC values were left in the Inspection by the decoder, and the
// computed one is what the report sets against the stored one.
std::string CrcFaultText(const Inspection& inspection) {
    return "CRC mismatch: stored " + Hex32(inspection.header.crc) + ", computed " + Hex32(inspection.computedCrc) +
           " over the " + std::to_string(inspection.length) + " bytes";
}

// Describes a record that the image end cuts, in as much detail as the bytes left allow. The parts
// in brackets (head, buffer numbers, physical ports) explain where the needed size comes from.
std::string CutText(const flowchart::CutRecord& cut) {
    const std::string where = "record " + std::to_string(cut.index);
    // Without a whole head the module number, type and port counts are not known, so this text may
    // name only the record's index and the sizes. The head is read only after this return.
    if (!cut.headWhole)
        return where + " is cut: its head needs " + std::to_string(flowchart::kRecordHeadSize) + " bytes, " +
               std::to_string(cut.bytesLeft) + " left";
    const flowchart::ModuleRecord& head = cut.head;
    // The count of physical ports is not stored on its own; it follows from both port counts and
    // the interface type, so it is worked out from the head even though the ports themselves may
    // be cut off.
    const size_t phyPorts = flowchart::PhyPortCount(head.rxNum, head.txNum, head.interfaceType);
    return where + " (module " + std::to_string(head.moduleNumber) + ", type " + std::to_string(head.type) +
           ") is cut: it needs " + std::to_string(cut.needed) + " bytes (" +
           std::to_string(flowchart::kRecordHeadSize) + " head, " + std::to_string(head.rxNum) + " input and " +
           std::to_string(head.txNum) + " output buffer numbers, " + std::to_string(phyPorts) + " physical ports), " +
           std::to_string(cut.bytesLeft) + " left";
}

// Covers the faults of the walk over the records. A kind without a case of its own ends in the
// last text, which compares the header's module count with the whole records found, so a new kind
// of fault needs a case here.
std::string WalkFaultText(const flowchart::ImageFault& fault, const Inspection& inspection) {
    switch (fault.kind) {
        case flowchart::ImageFaultKind::kRecordHeadCut:
        case flowchart::ImageFaultKind::kRecordCut:
            // The cut record is read without a check: this relies on the decoder filling it in
            // whenever it reports either of these two kinds.
            return CutText(*inspection.cut);
        case flowchart::ImageFaultKind::kTrailingBytes:
            return std::to_string(inspection.trailingBytes) + " trailing bytes after the " +
                   std::to_string(inspection.header.moduleCount) + " records that the header counts (offset " +
                   std::to_string(inspection.trailingOffset) + " to the end); the DSPs walk them as further records";
        default:
            break;
    }
    return "the header counts " + std::to_string(inspection.header.moduleCount) + " modules, the image holds " +
           std::to_string(inspection.records.size()) + " whole records";
}

// Separates the faults that Run lists before the header fields from those that it lists later.
bool IsHeaderFault(flowchart::ImageFaultKind kind) {
    return kind == flowchart::ImageFaultKind::kEmpty || kind == flowchart::ImageFaultKind::kHeaderCut;
}

// The decoder's faults are errors; the inspector adds what is odd in an image
// that holds together. Both are listed as the image is read: the header, the
// CRC, each record, then how the records end.
class Inspector {
public:
    // Keeps a reference, not a copy: problems are appended to the caller's Inspection, which has
    // to outlive the Inspector.
    explicit Inspector(Inspection& result) : result(result) {}

    void Run() {
        // The fault list is walked three times, with conditions that split it without overlap:
        // header kinds, the CRC mismatch, and all others. Each fault is therefore reported once,
        // and a kind added later lands in the last pass. Changing one condition means changing the
        // others to match.
        for (const flowchart::ImageFault& fault : result.faults)
            if (IsHeaderFault(fault.kind)) Error(fault, HeaderFaultText(fault, result));
        CheckHeaderFields();
        for (const flowchart::ImageFault& fault : result.faults)
            if (fault.kind == flowchart::ImageFaultKind::kCrcMismatch) Error(fault, CrcFaultText(result));
        // Only records that were decoded whole are in this list; a cut one shows up as a fault in
        // the pass below.
        for (const InspectedRecord& record : result.records) CheckRecord(record);
        for (const flowchart::ImageFault& fault : result.faults)
            if (!IsHeaderFault(fault.kind) && fault.kind != flowchart::ImageFaultKind::kCrcMismatch)
                Error(fault, WalkFaultText(fault, result));
    }

private:
    // The single place where problems are added, so their order in the output is the order of the
    // calls. The record is -1 for a problem of the header.
    void Problem(Severity severity, size_t offset, long record, std::string text) {
        result.problems.push_back({severity, offset, record, std::move(text)});
    }

    // Takes place and record number from the fault, so every fault of the decoder becomes an
    // error, whatever its kind.
    void Error(const flowchart::ImageFault& fault, std::string text) {
        Problem(Severity::kError, fault.offset, fault.record, std::move(text));
    }

    // Runs for a cut header too. Each field is judged only when the image holds its byte, so a
    // field that is missing brings no warning of its own beside the header fault.
    void CheckHeaderFields() {
        if (result.HeaderHas(flowchart::kReservedOffset, 1) && result.header.reserved != 0)
            Problem(Severity::kWarning, flowchart::kReservedOffset, -1,
                    "reserved byte is " + std::to_string(result.header.reserved) + ", not 0");
        if (result.HeaderHas(flowchart::kVersionOffset, 1) && result.header.version != flowchart::kImageVersion)
            Problem(Severity::kWarning, flowchart::kVersionOffset, -1,
                    "version " + std::to_string(result.header.version) +
                        ": the DSPs walk only version 1 images; the records are read as version 1");
    }

    // Checks one whole record. Offsets are counted from the image start, the record's offset plus
    // the place of the field inside it, so that each problem points at the very field it is about.
    void CheckRecord(const InspectedRecord& inspected) {
        const flowchart::ModuleRecord& record = inspected.record;
        const long index = static_cast<long>(inspected.index);
        const std::string name = "record " + std::to_string(inspected.index) + " (module " +
                                 std::to_string(record.moduleNumber) + ")";
        if (record.interfaceType > kHighestInterfaceType)
            Problem(Severity::kWarning, inspected.offset + flowchart::kRecordInterfaceTypeOffset, index,
                    name + ": interface type " + std::to_string(record.interfaceType) +
                        " is none of 0, 1, 2; the record carries no physical ports");
        // Guards the index into bufferCounts below. The DSP number is a byte of the image: DSP 12,
        // for instance, lies past the DSP 0 to 11 that the header text names, so it gets the
        // warning and its buffer numbers are not compared with anything.
        const bool inHeader = record.dsp < flowchart::kHeaderBufferCounts;
        if (!inHeader)
            Problem(Severity::kWarning, inspected.offset + flowchart::kRecordDspOffset, index,
                    name + ": DSP " + std::to_string(record.dsp) + " has no buffer count in the header");
        // The three lists follow the head in this order: input buffers, output buffers, physical
        // ports. The start of each depends on the lengths of those before it, which is why the
        // outputs need rxNum and the ports need both counts.
        const size_t inputs = inspected.offset + flowchart::kRecordHeadSize;
        const size_t outputs = inspected.offset + flowchart::OutputBuffersAt(record.rxNum);
        const size_t phyPorts = inspected.offset + flowchart::PhyPortsAt(record.rxNum, record.txNum);
        if (inHeader) {
            const uint16_t count = result.header.bufferCounts[record.dsp];
            CheckBuffers(record.inputBuffers, "input", inputs, count, name, index, record.dsp);
            CheckBuffers(record.outputBuffers, "output", outputs, count, name, index, record.dsp);
        }
        const flowchart::PhysicalPortList ports = flowchart::PhysicalPorts(record);
        for (size_t port = 0; port < ports.pairs.size(); ++port) {
            const uint16_t kind = ports.pairs[port].intType;
            // The pairs and the buffers run in parallel, one entry of each per port. An unknown
            // kind counts as an error only where the port has a buffer number other than 0; with
            // buffer 0 the port is passed over.
            if (kind < kIntTypes || ports.buffers[port] == 0) continue;
            Problem(Severity::kError, phyPorts + flowchart::kPhyPortSize * port + flowchart::kIntTypeOffset, index,
                    name + " physical port of " + SideName(ports) + " " + std::to_string(port) +
                        ": interface kind " + std::to_string(kind) + " is none of " + PhyKindList());
        }
    }

    // Checks one side of a record against the buffer count of its DSP. The list starts at the
    // given offset and its entries are of equal size, so the offset of a port's entry follows from
    // its index.
    void CheckBuffers(const std::vector<uint16_t>& buffers, const char* side, size_t offset, uint16_t count,
                      const std::string& name, long index, uint8_t dsp) {
        for (size_t port = 0; port < buffers.size(); ++port) {
            // A number equal to the count is accepted: with a count of 4, buffers 0 to 4 pass and
            // 5 is the first to bring a warning.
            if (buffers[port] <= count) continue;
            Problem(Severity::kWarning, offset + flowchart::kBufferNumberSize * port, index,
                    name + " " + side + " " + std::to_string(port) + ": buffer " + std::to_string(buffers[port]) +
                        ", but the header counts " + std::to_string(count) + " buffers on DSP " + std::to_string(dsp));
        }
    }

    Inspection& result;
};

// Records per DSP number, in image order.
std::map<int, std::vector<const InspectedRecord*>> ByDsp(const Inspection& inspection) {
    std::map<int, std::vector<const InspectedRecord*>> groups;
    // The groups hold pointers into inspection.records, so they are good only while that vector is
    // alive and unchanged. The map sorts by DSP number: records 0, 1 and 2 on DSPs 1, 0 and 1 give
    // DSP 0 with record 1, then DSP 1 with records 0 and 2.
    for (const InspectedRecord& record : inspection.records) groups[record.record.dsp].push_back(&record);
    return groups;
}

// A space goes before each number but the first, so 3, 0, 7 gives "3 0 7"; an empty list gives an
// empty text.
std::string Numbers(const std::vector<uint16_t>& values) {
    std::string text;
    for (uint16_t value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

// Builds the lines for one whole record, each with its line break. A side without buffers gets no
// line at all rather than an empty list.
std::string RecordText(const InspectedRecord& inspected) {
    const flowchart::ModuleRecord& record = inspected.record;
    std::string text = "  record " + std::to_string(inspected.index) + " at offset " + std::to_string(inspected.offset) +
                       ", " + std::to_string(inspected.length) + " bytes: module " +
                       std::to_string(record.moduleNumber) + ", type " + std::to_string(record.type) + ", tag " +
                       std::to_string(record.tag) + ", " + std::to_string(record.rxNum) + " in, " +
                       std::to_string(record.txNum) + " out, DSP " + std::to_string(record.dsp) +
                       ", interface type " + std::to_string(record.interfaceType) + " (" +
                       InterfaceName(record.interfaceType) + ")\n";
    if (!record.inputBuffers.empty()) text += "    input buffers:  " + Numbers(record.inputBuffers) + "\n";
    if (!record.outputBuffers.empty()) text += "    output buffers: " + Numbers(record.outputBuffers) + "\n";
    const flowchart::PhysicalPortList ports = flowchart::PhysicalPorts(record);
    // Physical ports on the output side bring data in from the hardware, hence "from"; on the
    // input side the data goes out to it, hence "to".
    const bool fromHardware = ports.side == flowchart::PhysicalSide::kOutputs;
    for (size_t port = 0; port < ports.pairs.size(); ++port) {
        const flowchart::PhyPort& pair = ports.pairs[port];
        text += "    " + SideName(ports) + " " + std::to_string(port) +
                (fromHardware ? " from physical " : " to physical ") + KindName(pair.intType) + " " +
                std::to_string(pair.phyId) + "\n";
    }
    return text;
}

// True only if the whole count for this DSP lies within the image. The counts stand one after
// another, so the entry of DSP n starts n entry sizes behind the first.
bool HasBufferCount(const Inspection& inspection, int dsp) {
    return inspection.HeaderHas(flowchart::kBufferCountOffset + flowchart::kBufferCountSize * static_cast<size_t>(dsp),
                                flowchart::kBufferCountSize);
}

// Prints a line for each header field that the image reaches and leaves out the rest, so a cut
// header shortens the text instead of showing values that were never read.
std::string HeaderText(const Inspection& inspection) {
    const flowchart::ImageHeader& header = inspection.header;
    std::string text;
    if (inspection.hasCrc) {
        const std::string verdict =
            inspection.CrcOk() ? " verified" : " does not verify (computed " + Hex32(inspection.computedCrc) + ")";
        text += "CRC " + Hex32(inspection.header.crc) + verdict + "\n";
    }
    if (inspection.HeaderHas(flowchart::kModuleCountOffset, 2))
        text += "module count " + std::to_string(header.moduleCount) + "\n";
    if (inspection.HeaderHas(flowchart::kReservedOffset, 1))
        text += "reserved " + std::to_string(header.reserved) + "\n";
    if (inspection.HeaderHas(flowchart::kVersionOffset, 1)) text += "version " + std::to_string(header.version) + "\n";
    std::string counts;
    for (int dsp = 0; dsp < flowchart::kHeaderBufferCounts; ++dsp) {
        // The counts lie in DSP order, so once one is missing the later ones are too. What was
        // gathered until then still belongs to DSP 0 upwards.
        if (!HasBufferCount(inspection, dsp)) break;
        counts += (counts.empty() ? "" : " ") + std::to_string(header.bufferCounts[static_cast<size_t>(dsp)]);
    }
    if (!counts.empty()) text += "buffer counts (DSP 0 to 11): " + counts + "\n";
    return text;
}

const char* SeverityName(Severity severity) { return severity == Severity::kError ? "error" : "warning"; }

}  // namespace

// Warnings do not count, and neither does an empty list. RunInspect takes its exit code from this.
bool Inspection::HasErrors() const {
    return std::any_of(problems.begin(), problems.end(),
                       [](const ImageProblem& problem) { return problem.severity == Severity::kError; });
}

Inspection InspectImage(const uint8_t* image, size_t length) {
    Inspection inspection;
    // Assigns only the decoded base part and leaves the problem list empty. It has to come before
    // the Inspector, which reads the faults, header and records from it.
    static_cast<flowchart::DecodedImage&>(inspection) = flowchart::DecodeImage(image, length);
    Inspector(inspection).Run();
    return inspection;
}

// The file name goes through PrintableId, since it comes from the command line. Problems follow
// the records in the order in which the Inspector found them.
std::string InspectionText(const Inspection& inspection, const std::string& name) {
    std::string text = PrintableId(name) + ": " + std::to_string(inspection.length) + " bytes\n";
    text += HeaderText(inspection);
    for (const auto& [dsp, records] : ByDsp(inspection)) {
        text += "DSP " + std::to_string(dsp) + ": " + std::to_string(records.size()) + " record(s)\n";
        for (const InspectedRecord* record : records) text += RecordText(*record);
    }
    if (inspection.endsExactly) text += "the records end exactly at the image end\n";
    for (const ImageProblem& problem : inspection.problems) {
        text += std::string(SeverityName(problem.severity)) + " at offset " + std::to_string(problem.offset) + ": " +
                problem.text + "\n";
    }
    // Looks at the whole list, so a single warning is enough to keep this line out, although the
    // exit code then still is 0.
    if (inspection.problems.empty()) text += "no problem found\n";
    return text;
}

// Holds the same facts as the text, for programs to read. The crc key is present in every case,
// but header fields that the image lacks are left out, so a reader must expect them to be absent.
std::string InspectionJson(const Inspection& inspection, const std::string& name) {
    const flowchart::ImageHeader& header = inspection.header;
    JsonWriter json;
    json.BeginObject().Field("file", name).Field("length", inspection.length);
    json.Key("crc");
    if (inspection.hasCrc) {
        json.BeginObject().Field("stored", inspection.header.crc).Field("computed", inspection.computedCrc);
        json.Field("ok", inspection.CrcOk()).EndObject();
    } else {
        // A null says that the image has no CRC to compare, which differs from one whose "ok" is
        // false.
        json.Null();
    }
    json.Key("header").BeginObject().Field("bytes", inspection.headerBytes);
    // The braces allow only widening: if the field's type ever outgrew unsigned, this would stop
    // compiling instead of cutting the number.
    if (inspection.HeaderHas(flowchart::kModuleCountOffset, 2)) json.Field("module_count", unsigned{header.moduleCount});
    if (inspection.HeaderHas(flowchart::kReservedOffset, 1)) json.Field("reserved", unsigned{header.reserved});
    if (inspection.HeaderHas(flowchart::kVersionOffset, 1)) json.Field("version", unsigned{header.version});
    json.Key("buffer_counts").BeginArray();
    for (int dsp = 0; dsp < flowchart::kHeaderBufferCounts; ++dsp) {
        if (!HasBufferCount(inspection, dsp)) break;
        json.Int(header.bufferCounts[static_cast<size_t>(dsp)]);
    }
    json.EndArray().EndObject();

    json.Key("dsps").BeginArray();
    for (const auto& [dsp, records] : ByDsp(inspection)) {
        json.BeginObject().Field("dsp", dsp).Key("records").BeginArray();
        for (const InspectedRecord* inspected : records) {
            const flowchart::ModuleRecord& record = inspected->record;
            json.BeginObject().Field("index", inspected->index).Field("offset", inspected->offset);
            json.Field("length", inspected->length).Field("module_number", record.moduleNumber);
            json.Field("type", unsigned{record.type}).Field("tag", unsigned{record.tag});
            json.Field("rx_num", unsigned{record.rxNum}).Field("tx_num", unsigned{record.txNum});
            json.Field("dsp", unsigned{record.dsp}).Field("interface_type", unsigned{record.interfaceType});
            json.Key("input_buffers").BeginArray();
            for (uint16_t buffer : record.inputBuffers) json.Int(buffer);
            json.EndArray().Key("output_buffers").BeginArray();
            for (uint16_t buffer : record.outputBuffers) json.Int(buffer);
            json.EndArray().Key("physical_ports").BeginArray();
            const flowchart::PhysicalPortList ports = flowchart::PhysicalPorts(record);
            for (size_t port = 0; port < ports.pairs.size(); ++port) {
                const flowchart::PhyPort& pair = ports.pairs[port];
                json.BeginObject().Field("port", port).Field("side", SideName(ports));
                json.Field("phy_id", unsigned{pair.phyId}).Field("int_type", unsigned{pair.intType});
                // The kind is given twice, as number and as name, because the name of an unknown
                // kind is only made up from the number.
                json.Field("kind", KindName(pair.intType)).EndObject();
            }
            json.EndArray().EndObject();
        }
        json.EndArray().EndObject();
    }
    json.EndArray();
    json.Field("ends_exactly", inspection.endsExactly);
    json.Key("problems").BeginArray();
    for (const ImageProblem& problem : inspection.problems) {
        json.BeginObject().Field("severity", SeverityName(problem.severity)).Field("offset", problem.offset);
        json.Key("record");
        // The -1 that stands for "no record" becomes null, so that a reader cannot take it for an
        // index.
        if (problem.record >= 0) {
            json.Int(problem.record);
        } else {
            json.Null();
        }
        json.Field("text", problem.text).EndObject();
    }
    json.EndArray().EndObject();
    return json.Text();
}

// A file that cannot be read gives one line on io.err and nothing on io.out. An image with errors
// still gets its full report on io.out; only the exit code tells it apart.
int RunInspect(const std::vector<std::string>& args, Io& io) {
    const std::string command = "inspect";
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, InspectOptionSpecs(), parsed, problem)) return UsageError(io, command, problem);
    if (parsed.positionals.size() != 1)
        return UsageError(io, command, "expects one image file (mervane inspect flowchart.db [--json])");
    const std::string& path = parsed.positionals.front();
    std::vector<uint8_t> image;
    if (!ReadBinaryFile(path, image, problem)) {
        io.err << "mervane inspect: " << problem << "\n";
        return kExitFailure;
    }
    const Inspection inspection = InspectImage(image.data(), image.size());
    if (parsed.Has("json")) {
        io.out << InspectionJson(inspection, path) << "\n";
    } else {
        io.out << InspectionText(inspection, path);
    }
    return inspection.HasErrors() ? kExitFailure : kExitOk;
}

}  // namespace cli::tools
