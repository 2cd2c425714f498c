/*
 * Turns modules into the bytes of a flowchart image and decodes such bytes again. Building takes
 * two passes: the first fits each module's counts to the format and fixes its record length, the
 * second fills a zeroed buffer of exactly that size, and the CRC goes in last because it covers
 * what was written. Decoding reads the header, compares the CRC and walks the records, collecting
 * faults in the result; a short header or a cut record ends the walk. Both directions share the
 * same offset and length helpers, so a layout change affects both.
 */
#include "flowchart/FlowchartImage.h"

#include <algorithm>

#include "cJson/TopoDocument.h"
#include "flowchart/Crc32.h"

namespace flowchart {
namespace {


// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. Bits above the low 16
// are dropped.
void PutLe16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value & 0xFFu);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

void PutLe32(uint8_t* out, uint32_t value) {
    PutLe16(out, value & 0xFFFFu);
    PutLe16(out + 2, value >> 16);
}

// Fields hold the low bytes of the integers they come from.
uint32_t Bits(int value) { return static_cast<uint32_t>(value); }

// The shape of one record as the writer lays it out.
struct RecordShape {
    // The counts as the reader will see them. They fix how many slots the record has, even where
    // fewer entries are written below.
    uint8_t rxNum = 0;
    uint8_t txNum = 0;
    uint8_t interfaceType = 0;
    size_t inputsWritten = 0;   // entries taken from list_port_rx
    size_t outputsWritten = 0;  // entries taken from list_port_tx
    size_t length = 0;          // RecordLength of the counts above
};

// A count outside 0 to kMaxPortCount is clamped to the nearer end and noted as a cut, so -3
// becomes 0. The clamped value, not the module's own, then decides the record length.
uint8_t FitCount(int count, const char* name, const jModule& module, std::vector<RecordCut>& cuts) {
    if (count >= 0 && count <= kMaxPortCount) return static_cast<uint8_t>(count);
    cuts.push_back({module.id, std::string(name) + " " + std::to_string(count) + kCountCutWords});
    return static_cast<uint8_t>(count < 0 ? 0 : kMaxPortCount);
}

// Gives how many list entries to write. Five ports for a count of 3 give 3 and a noted cut; two
// ports for a count of 3 give 2 with no cut, and the third slot stays zero.
size_t FitList(size_t listSize, uint8_t count, const char* listName, const char* countName, const jModule& module,
               std::vector<RecordCut>& cuts) {
    if (listSize <= count) return listSize;
    cuts.push_back({module.id, std::string(listName) + " holds " + std::to_string(listSize) + " ports for " +
                                   countName + " " + std::to_string(count)});
    return count;
}

RecordShape ShapeOf(const jModule& module, std::vector<RecordCut>& cuts) {
    RecordShape shape;
    shape.rxNum = FitCount(module.rx_num, "rx_num", module, cuts);
    shape.txNum = FitCount(module.tx_num, "tx_num", module, cuts);
    // The layout follows the byte that the reader sees.
    shape.interfaceType = static_cast<uint8_t>(Bits(module.interface_type) & 0xFFu);
    // An input-class record keeps its rxNum input slots, but they stay zero and list_port_rx is
    // not consulted, so no cut is noted for it. The output class does the same with list_port_tx.
    if (shape.interfaceType != kInputClass) {
        shape.inputsWritten =
            FitList(module.list_port_rx.getVec().size(), shape.rxNum, "list_port_rx", "rx_num", module, cuts);
    }
    if (shape.interfaceType != kOutputClass) {
        shape.outputsWritten =
            FitList(module.list_port_tx.getVec().size(), shape.txNum, "list_port_tx", "tx_num", module, cuts);
    }
    shape.length = RecordLength(shape.rxNum, shape.txNum, shape.interfaceType);
    return shape;
}

// Writes the header into `image`, which holds zeros: the CRC field, the
// reserved byte and the buffer counts not given stay zero.
void WriteHeader(uint8_t* image, size_t recordCount, const std::vector<int>& bufferNum) {
    PutLe16(image + kModuleCountOffset, static_cast<uint32_t>(recordCount));
    image[kVersionOffset] = kImageVersion;
    // Counts beyond the header's slots are ignored. One that needs more than 16 bits keeps its low
    // bits: 70000 is stored as 4464.
    const size_t counts = std::min(bufferNum.size(), static_cast<size_t>(kHeaderBufferCounts));
    for (size_t i = 0; i < counts; ++i) PutLe16(image + kBufferCountOffset + kBufferCountSize * i, Bits(bufferNum[i]));
}

void WritePhyPort(uint8_t* out, int phyId, int intType) {
    PutLe16(out + kPhyIdOffset, Bits(phyId));
    PutLe16(out + kIntTypeOffset, Bits(intType));
}

// Writes the record at `out`, which has RecordLength bytes of zeros.
void WriteRecord(uint8_t* out, const jModule& module, const RecordShape& shape) {
    PutLe32(out + kRecordNumberOffset, Bits(module.nid));
    PutLe16(out + kRecordTypeOffset, Bits(module.type));
    PutLe16(out + kRecordTagOffset, Bits(module.tag_id));
    out[kRecordRxNumOffset] = shape.rxNum;
    out[kRecordTxNumOffset] = shape.txNum;
    out[kRecordDspOffset] = static_cast<uint8_t>(Bits(module.dsp_index) & 0xFFu);
    out[kRecordInterfaceTypeOffset] = shape.interfaceType;

    uint8_t* inputs = out + kRecordHeadSize;
    // Where each array starts follows from the fitted counts, not from the number of entries
    // written, so a short list does not shift the arrays after it.
    uint8_t* outputs = out + OutputBuffersAt(shape.rxNum);
    uint8_t* phyPorts = out + PhyPortsAt(shape.rxNum, shape.txNum);
    const auto& rx = module.list_port_rx.getVec();
    const auto& tx = module.list_port_tx.getVec();
    for (size_t j = 0; j < shape.outputsWritten; ++j) {
        // A null port keeps its place: its slot stays zero and later ports keep their index.
        if (!tx[j]) continue;
        PutLe16(outputs + kBufferNumberSize * j, Bits(tx[j]->bid));
        // Phy ports come from the side that faces outward in the record: the tx list for the input
        // class, here, and the rx list for the output class, below.
        if (shape.interfaceType == kInputClass) WritePhyPort(phyPorts + kPhyPortSize * j, tx[j]->phy_id, tx[j]->int_type);
    }
    for (size_t k = 0; k < shape.inputsWritten; ++k) {
        if (!rx[k]) continue;
        PutLe16(inputs + kBufferNumberSize * k, Bits(rx[k]->bid));
        if (shape.interfaceType == kOutputClass) WritePhyPort(phyPorts + kPhyPortSize * k, rx[k]->phy_id, rx[k]->int_type);
    }
}

// The head's fields; the arrays are left as they are.
void DecodeRecordHead(const uint8_t* start, ModuleRecord& record) {
    record.moduleNumber = ReadLe32(start + kRecordNumberOffset);
    record.type = ReadLe16(start + kRecordTypeOffset);
    record.tag = ReadLe16(start + kRecordTagOffset);
    record.rxNum = start[kRecordRxNumOffset];
    record.txNum = start[kRecordTxNumOffset];
    record.dsp = start[kRecordDspOffset];
    record.interfaceType = start[kRecordInterfaceTypeOffset];
}

}  // namespace

BuiltImage BuildImage(const std::vector<int>& bufferNum, const std::vector<std::shared_ptr<jModule>>& modules) {
    BuiltImage built;
    std::vector<const jModule*> records;
    for (const auto& module : modules) {
        // Null modules are dropped before counting, so they appear neither in modulesGiven nor in
        // the header's count.
        if (module) records.push_back(module.get());
    }
    built.modulesGiven = records.size();
    if (records.size() > kMaxRecords) records.resize(kMaxRecords);
    built.modulesWritten = records.size();

    // Size the buffer to the exact image before writing anything.
    std::vector<RecordShape> shapes;
    shapes.reserve(records.size());
    size_t length = kHeaderSize;
    for (const jModule* module : records) {
        // ShapeOf runs once per record and its result is kept, since a second call would note the
        // same cuts again. shapes[i] belongs to records[i].
        shapes.push_back(ShapeOf(*module, built.cuts));
        length += shapes.back().length;
    }

    built.bytes.assign(length, 0);
    uint8_t* image = built.bytes.data();
    WriteHeader(image, records.size(), bufferNum);
    size_t offset = kHeaderSize;
    for (size_t i = 0; i < records.size(); ++i) {
        WriteRecord(image + offset, *records[i], shapes[i]);
        offset += shapes[i].length;
    }
    // Must follow all other writes; a byte changed afterwards would make the stored CRC wrong.
    StoreImageCrc(image, length);
    return built;
}

uint16_t ReadLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

uint32_t ReadLe32(const uint8_t* bytes) {
    // The high half is widened to unsigned before the shift; as a promoted int, a value of 0x8000
    // or more would be shifted into the sign bit.
    return static_cast<uint32_t>(ReadLe16(bytes)) | (static_cast<uint32_t>(ReadLe16(bytes + 2)) << 16);
}

// Computes the CRC as if the first four bytes were zero, so the result is the same before and
// after the CRC is stored, and the image need not be copied or changed. The length must be at
// least 4, or the unsigned subtraction wraps; callers check this or pass a whole header.
uint32_t ImageCrc(const uint8_t* image, size_t length) {
    static constexpr uint8_t kZeroCrcField[4] = {0, 0, 0, 0};
    uint32_t crc = Crc32Update(kCrcInitial, kZeroCrcField, sizeof kZeroCrcField);
    return Crc32Final(Crc32Update(crc, image + sizeof kZeroCrcField, length - sizeof kZeroCrcField));
}

void StoreImageCrc(uint8_t* image, size_t length) { PutLe32(image + kCrcOffset, ImageCrc(image, length)); }

bool VerifyImage(const uint8_t* image, size_t length) {
    if (!image || length < kMinCheckedLength) return false;
    return ReadLe32(image + kCrcOffset) == ImageCrc(image, length);
}

bool DecodeHeader(const uint8_t* image, size_t length, ImageHeader& header) {
    if (!image || length < kHeaderSize) return false;
    header.crc = ReadLe32(image + kCrcOffset);
    header.moduleCount = ReadLe16(image + kModuleCountOffset);
    header.reserved = image[kReservedOffset];
    header.version = image[kVersionOffset];
    for (size_t i = 0; i < header.bufferCounts.size(); ++i)
        header.bufferCounts[i] = ReadLe16(image + kBufferCountOffset + kBufferCountSize * i);
    return true;
}

// Reads one record and moves offset past it. On kEnd or kTruncated both offset and record are left
// as they were, so the caller still knows where the failed record starts.
RecordRead DecodeRecord(const uint8_t* image, size_t length, size_t& offset, ModuleRecord& record) {
    if (offset == length) return RecordRead::kEnd;
    // The order matters: offset > length is ruled out before the subtraction, which would
    // otherwise wrap, and the whole head must be present before its counts are read for the length
    // below.
    if (!image || offset > length || length - offset < kRecordHeadSize) return RecordRead::kTruncated;
    const uint8_t* start = image + offset;
    const size_t recordLength = RecordLength(start[kRecordRxNumOffset], start[kRecordTxNumOffset],
                                             start[kRecordInterfaceTypeOffset]);
    if (length - offset < recordLength) return RecordRead::kTruncated;

    DecodeRecordHead(start, record);
    const uint8_t* cursor = start + kRecordHeadSize;
    // The length check above covers all three arrays, so the cursor needs no further bounds tests.
    // Resizing also lets a reused record shed its earlier contents.
    record.inputBuffers.resize(record.rxNum);
    for (auto& buffer : record.inputBuffers) {
        buffer = ReadLe16(cursor);
        cursor += kBufferNumberSize;
    }
    record.outputBuffers.resize(record.txNum);
    for (auto& buffer : record.outputBuffers) {
        buffer = ReadLe16(cursor);
        cursor += kBufferNumberSize;
    }
    record.phyPorts.resize(PhyPortCount(record.rxNum, record.txNum, record.interfaceType));
    for (auto& port : record.phyPorts) {
        port.phyId = ReadLe16(cursor + kPhyIdOffset);
        port.intType = ReadLe16(cursor + kIntTypeOffset);
        cursor += kPhyPortSize;
    }
    offset += recordLength;
    return RecordRead::kRecord;
}

namespace {

// A record of -1 marks a fault that belongs to no single record.
void Fault(DecodedImage& decoded, ImageFaultKind kind, size_t offset, long record = -1) {
    decoded.faults.push_back({kind, offset, record});
}

// A short image still gives the header fields it holds.
void DecodeHeaderPart(const uint8_t* image, DecodedImage& decoded) {
    // Copying into a zeroed full-size header lets DecodeHeader accept a short image; fields past
    // the end read as zero. headerBytes tells how much was really there.
    uint8_t header[kHeaderSize] = {};
    decoded.headerBytes = std::min(decoded.length, kHeaderSize);
    std::copy(image, image + decoded.headerBytes, header);
    DecodeHeader(header, sizeof header, decoded.header);
    if (decoded.length == 0) {
        Fault(decoded, ImageFaultKind::kEmpty, 0);
    } else if (decoded.length < kHeaderSize) {
        Fault(decoded, ImageFaultKind::kHeaderCut, decoded.length);
    }
}

void CheckCrc(const uint8_t* image, DecodedImage& decoded) {
    // Too short to hold a CRC, so none is compared. A mismatch further down is only noted, and
    // decoding goes on.
    if (decoded.length < kCrcSize) return;
    decoded.hasCrc = true;
    decoded.computedCrc = ImageCrc(image, decoded.length);
    if (!decoded.CrcOk()) Fault(decoded, ImageFaultKind::kCrcMismatch, kCrcOffset);
}

void NoteCut(const uint8_t* image, size_t index, size_t start, DecodedImage& decoded) {
    CutRecord cut;
    cut.index = index;
    cut.offset = start;
    cut.bytesLeft = decoded.length - start;
    // Only a whole head gives counts to work out the needed length; otherwise head and needed keep
    // their defaults and the fault is kRecordHeadCut.
    cut.headWhole = cut.bytesLeft >= kRecordHeadSize;
    if (cut.headWhole) {
        DecodeRecordHead(image + start, cut.head);
        cut.needed = RecordLength(cut.head.rxNum, cut.head.txNum, cut.head.interfaceType);
    }
    Fault(decoded, cut.headWhole ? ImageFaultKind::kRecordCut : ImageFaultKind::kRecordHeadCut, start,
          static_cast<long>(index));
    decoded.cut = std::move(cut);
}

// Whatever follows the counted records is one stretch of bytes, never
// decoded: the DSPs would walk it as further records.
void DecodeRecords(const uint8_t* image, DecodedImage& decoded) {
    const size_t counted = decoded.header.moduleCount;
    size_t offset = kHeaderSize;
    // The header's count limits the walk, but the bytes may run out first.
    while (decoded.records.size() < counted) {
        DecodedRecord next;
        next.index = decoded.records.size();
        // Saved before DecodeRecord advances offset; the record's length is the difference
        // afterwards.
        next.offset = offset;
        const RecordRead read = DecodeRecord(image, decoded.length, offset, next.record);
        if (read == RecordRead::kEnd) break;
        if (read == RecordRead::kTruncated) {
            NoteCut(image, next.index, next.offset, decoded);
            return;
        }
        next.length = offset - next.offset;
        decoded.records.push_back(std::move(next));
    }
    // Also true when the bytes end on a record boundary too early: with a count of 5 and bytes for
    // 3 records, endsExactly is set and DecodeImage adds the count mismatch.
    if (offset == decoded.length) {
        decoded.endsExactly = true;
        return;
    }
    decoded.trailingOffset = offset;
    decoded.trailingBytes = decoded.length - offset;
    Fault(decoded, ImageFaultKind::kTrailingBytes, offset);
}

}  // namespace

DecodedImage DecodeImage(const uint8_t* image, size_t length) {
    DecodedImage decoded;
    // A null image is treated as empty whatever length was passed, so it yields the kEmpty fault.
    decoded.length = image ? length : 0;
    DecodeHeaderPart(image, decoded);
    CheckCrc(image, decoded);
    // Without a whole header the module count may be padding, so neither the records nor the count
    // are judged.
    if (decoded.headerBytes < kHeaderSize) return decoded;
    DecodeRecords(image, decoded);
    // A cut record therefore yields two faults, its own and this one, while trailing bytes alone
    // yield no mismatch.
    if (decoded.records.size() != decoded.header.moduleCount)
        Fault(decoded, ImageFaultKind::kCountMismatch, kModuleCountOffset);
    return decoded;
}

}  // namespace flowchart
