// The layout of flowchart.db, in one place for the writer, the DSP
// simulation and the tools that inspect and compare images.
//
// Little-endian, no padding. A 32-byte header (CRC, module count, reserved,
// version, twelve 16-bit buffer counts) is followed by one record per module:
// a 12-byte head (number, type, tag, R, T, DSP, interface type), R input
// buffer numbers, T output buffer numbers, then a (phy_id, int_type) pair per
// output for an input-class module or per input for an output-class module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "topo/ModuleTypes.h"

class jModule;

namespace flowchart {

// The image file, written in and read back from the working directory.
inline constexpr const char* kImageFileName = "flowchart.db";

// The header.
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kCrcOffset = 0;  // 32 bits
inline constexpr size_t kCrcSize = 4;
inline constexpr size_t kModuleCountOffset = 4;  // 16 bits
inline constexpr size_t kReservedOffset = 6;     // 8 bits, written 0
inline constexpr size_t kVersionOffset = 7;      // 8 bits
inline constexpr size_t kBufferCountOffset = 8;  // kHeaderBufferCounts of 16 bits, DSP 0 first
inline constexpr size_t kBufferCountSize = 2;
inline constexpr int kHeaderBufferCounts = 12;
inline constexpr uint8_t kImageVersion = 1;
// The CRC and the version byte: the least an image must hold to be checked.
inline constexpr size_t kMinCheckedLength = kVersionOffset + 1;
// The module count is 16 bits wide.
inline constexpr size_t kMaxRecords = 0xFFFF;

// The head of a record, by offset from the record's start.
inline constexpr size_t kRecordHeadSize = 12;
inline constexpr size_t kRecordNumberOffset = 0;         // 32 bits, the module's nid
inline constexpr size_t kRecordTypeOffset = 4;           // 16 bits
inline constexpr size_t kRecordTagOffset = 6;            // 16 bits
inline constexpr size_t kRecordRxNumOffset = 8;          // 8 bits, R
inline constexpr size_t kRecordTxNumOffset = 9;          // 8 bits, T
inline constexpr size_t kRecordDspOffset = 10;           // 8 bits
inline constexpr size_t kRecordInterfaceTypeOffset = 11; // 8 bits
// Behind the head: R input buffer numbers, T output buffer numbers, then the
// physical port pairs (phy_id, then int_type).
inline constexpr size_t kBufferNumberSize = 2;
inline constexpr size_t kPhyPortSize = 4;
inline constexpr size_t kPhyIdOffset = 0;    // 16 bits, inside a pair
inline constexpr size_t kIntTypeOffset = 2;  // 16 bits, inside a pair
// R and T are a byte each.
inline constexpr int kMaxPortCount = 0xFF;

// Interface types whose records carry physical ports.
inline constexpr uint8_t kInputClass = kInputInterfaceClass;    // a pair per output port
inline constexpr uint8_t kOutputClass = kOutputInterfaceClass;  // a pair per input port

// Number of physical port pairs of a record.
constexpr size_t PhyPortCount(uint8_t rxNum, uint8_t txNum, uint8_t interfaceType) {
    return interfaceType == kInputClass ? txNum : interfaceType == kOutputClass ? rxNum : 0;
}
// Where the arrays of a record start, from the record's start.
constexpr size_t OutputBuffersAt(uint8_t rxNum) { return kRecordHeadSize + kBufferNumberSize * rxNum; }
constexpr size_t PhyPortsAt(uint8_t rxNum, uint8_t txNum) { return OutputBuffersAt(rxNum) + kBufferNumberSize * txNum; }
constexpr size_t RecordLength(uint8_t rxNum, uint8_t txNum, uint8_t interfaceType) {
    return PhyPortsAt(rxNum, txNum) + kPhyPortSize * PhyPortCount(rxNum, txNum, interfaceType);
}
// The longest record and image the format can hold.
inline constexpr size_t kMaxRecordLength = RecordLength(kMaxPortCount, kMaxPortCount, kInputClass);
inline constexpr size_t kMaxImageLength = kHeaderSize + kMaxRecords * kMaxRecordLength;

// How a cut names a count that does not fit its byte ("rx_num 300" and
// these words); a cut of a port list longer than its count says instead
// "list_port_rx holds 12 ports for rx_num 8".
inline constexpr char kCountCutWords[] = " does not fit a byte";

// Something the writer had to leave out to keep a record self-consistent.
struct RecordCut {
    std::string moduleId;
    std::string what;
};

struct BuiltImage {
    std::vector<uint8_t> bytes;  // the whole image, CRC stored
    std::vector<RecordCut> cuts;
    size_t modulesGiven = 0;    // module records offered
    size_t modulesWritten = 0;  // records in the image
};

// Builds the image of one topology. Counts that do not fit their byte are
// clamped to 0..255, port lists longer than their count are cut; each cut is
// listed for the caller to report. At most kMaxRecords records are written.
BuiltImage BuildImage(const std::vector<int>& bufferNum, const std::vector<std::shared_ptr<jModule>>& modules);

uint16_t ReadLe16(const uint8_t* bytes);
uint32_t ReadLe32(const uint8_t* bytes);

// CRC-32 of the image with its CRC field taken as zero; length >= 4.
uint32_t ImageCrc(const uint8_t* image, size_t length);
// Stores ImageCrc(image, length) in the CRC field; length >= 4.
void StoreImageCrc(uint8_t* image, size_t length);
// Whether the image holds the CRC and version and its stored CRC matches.
bool VerifyImage(const uint8_t* image, size_t length);

struct ImageHeader {
    uint32_t crc = 0;
    uint16_t moduleCount = 0;
    uint8_t reserved = 0;
    uint8_t version = 0;
    std::array<uint16_t, kHeaderBufferCounts> bufferCounts{};
};

// False when the image is shorter than the header.
bool DecodeHeader(const uint8_t* image, size_t length, ImageHeader& header);

struct PhyPort {
    uint16_t phyId = 0;
    uint16_t intType = 0;
};

struct ModuleRecord {
    uint32_t moduleNumber = 0;
    uint16_t type = 0;
    uint16_t tag = 0;
    uint8_t rxNum = 0;
    uint8_t txNum = 0;
    uint8_t dsp = 0;
    uint8_t interfaceType = 0;
    std::vector<uint16_t> inputBuffers;   // rxNum entries
    std::vector<uint16_t> outputBuffers;  // txNum entries
    std::vector<PhyPort> phyPorts;        // txNum, rxNum or no entries by interface type
};

// Which ports of a record are physical: the outputs of an input-class
// record (the signal comes from the hardware), the inputs of an
// output-class one (it goes to the hardware); other records have none.
enum class PhysicalSide { kNone, kInputs, kOutputs };

// The physical ports of a record: port k of its physical side has buffer
// buffers[k] and the pair pairs[k] (pairs is empty for kNone).
struct PhysicalPortList {
    PhysicalSide side;
    const std::vector<uint16_t>& buffers;
    const std::vector<PhyPort>& pairs;
};

inline PhysicalPortList PhysicalPorts(const ModuleRecord& record) {
    const bool inputClass = record.interfaceType == kInputClass;
    const PhysicalSide side = inputClass                                ? PhysicalSide::kOutputs
                              : record.interfaceType == kOutputClass ? PhysicalSide::kInputs
                                                                      : PhysicalSide::kNone;
    return {side, inputClass ? record.outputBuffers : record.inputBuffers, record.phyPorts};
}
// The list refers into the record.
PhysicalPortList PhysicalPorts(ModuleRecord&&) = delete;

enum class RecordRead {
    kRecord,     // decoded; the offset moved past it
    kEnd,        // the offset is at the image end
    kTruncated,  // the record runs past the image end; nothing decoded
};

RecordRead DecodeRecord(const uint8_t* image, size_t length, size_t& offset, ModuleRecord& record);

// Calls visit(record) for each record from the header on, in image order, and
// stops at one that runs past the end. True when the records end exactly at
// the image end.
template <typename Visit>
bool ForEachRecord(const uint8_t* image, size_t length, Visit&& visit) {
    size_t offset = kHeaderSize;
    ModuleRecord record;
    for (;;) {
        switch (DecodeRecord(image, length, offset, record)) {
            case RecordRead::kRecord:
                visit(static_cast<const ModuleRecord&>(record));
                break;
            case RecordRead::kEnd:
                return true;
            case RecordRead::kTruncated:
                return false;
        }
    }
}

// A decoding of an image for the tools that show or compare one: bounded by
// the header's module count and by the bytes the image has, so that neither
// a huge tail nor a lying count costs more than the image's length. (The DSP
// simulation walks to the end of the file instead, as the firmware does.)

// Why an image does not hold together, in the order the decoding finds it:
// the header, the CRC, the records, the count.
enum class ImageFaultKind {
    kEmpty,           // no byte at all
    kHeaderCut,       // shorter than the header; no record is decoded
    kCrcMismatch,     // the stored CRC is not the computed one
    kRecordHeadCut,   // a record's head runs past the end
    kRecordCut,       // a record's arrays run past the end
    kTrailingBytes,   // bytes follow the records the header counts
    kCountMismatch,   // the header counts more records than the image holds whole
};

struct ImageFault {
    ImageFaultKind kind = ImageFaultKind::kEmpty;
    size_t offset = 0;  // byte offset in the image
    long record = -1;   // record number (0 = first after the header), or -1
};

struct DecodedRecord {
    size_t index = 0;   // position in the image, 0 = first after the header
    size_t offset = 0;  // where it starts
    size_t length = 0;
    ModuleRecord record;
};

// The record that runs past the image end.
struct CutRecord {
    size_t index = 0;
    size_t offset = 0;
    size_t bytesLeft = 0;    // from its start to the image end
    bool headWhole = false;  // the head is in the image: `head` holds its fields, its arrays are empty
    ModuleRecord head;
    size_t needed = 0;  // the record's length by its head; 0 without a whole head
};

struct DecodedImage {
    size_t length = 0;
    // Header bytes present (up to kHeaderSize); the fields beyond them read 0.
    size_t headerBytes = 0;
    ImageHeader header;       // header.crc is the stored CRC
    bool hasCrc = false;      // the image holds the CRC field
    uint32_t computedCrc = 0; // over the whole image with the CRC field as zero
    std::vector<DecodedRecord> records;  // no more than the header counts
    bool endsExactly = false;            // the records read end at the image end
    std::optional<CutRecord> cut;
    size_t trailingOffset = 0;  // bytes after the counted records: where they start
    size_t trailingBytes = 0;   // and how many
    std::vector<ImageFault> faults;

    bool CrcOk() const { return hasCrc && header.crc == computedCrc; }
    // Whether the header field at [offset, offset + width) is in the image.
    bool HeaderHas(size_t offset, size_t width) const { return offset + width <= headerBytes; }
};

// Reads no byte outside [image, image + length); a null image reads as empty.
DecodedImage DecodeImage(const uint8_t* image, size_t length);

}  // namespace flowchart
