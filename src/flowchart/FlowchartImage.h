// The layout of flowchart.db, in one place for the writer, the DSP
// simulation and the tools that inspect an image.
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
#include <string>
#include <vector>

#include "topo/ModuleTypes.h"

class jModule;

namespace flowchart {

// The image file, written in and read back from the working directory.
inline constexpr const char* kImageFileName = "flowchart.db";

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kRecordHeadSize = 12;
inline constexpr size_t kCrcOffset = 0;
inline constexpr size_t kModuleCountOffset = 4;
inline constexpr size_t kVersionOffset = 7;
inline constexpr size_t kBufferCountOffset = 8;
inline constexpr int kHeaderBufferCounts = 12;
inline constexpr uint8_t kImageVersion = 1;
// The CRC and the version byte: the least an image must hold to be checked.
inline constexpr size_t kMinCheckedLength = kVersionOffset + 1;
// The module count is 16 bits wide.
inline constexpr size_t kMaxRecords = 0xFFFF;
// Interface types whose records carry physical ports.
inline constexpr uint8_t kInputClass = kInputInterfaceClass;    // a pair per output port
inline constexpr uint8_t kOutputClass = kOutputInterfaceClass;  // a pair per input port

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

// Number of physical port pairs of a record.
size_t PhyPortCount(uint8_t rxNum, uint8_t txNum, uint8_t interfaceType);
size_t RecordLength(uint8_t rxNum, uint8_t txNum, uint8_t interfaceType);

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

}  // namespace flowchart
