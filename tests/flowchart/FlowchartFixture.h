// Module records and images for the flowchart tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cJson/TopoDocument.h"
#include "flowchart/FlowchartImage.h"
#include "support/TopoBuilders.h"

namespace flowchartfixture {

struct Port {
    int bid = 0;
    int phyId = 0;
    int intType = 0;
};

// The buffer and physical channel of an input or output record.
template <typename PortRecord>
void SetPort(PortRecord& port, const Port& values) {
    port.bid = values.bid;
    port.phy_id = values.phyId;
    port.int_type = values.intType;
}

// A module with the given ports, numbered from 0; its counts match its lists.
inline std::shared_ptr<jModule> Module(const std::string& id, int nid, int type, int dsp, int interfaceType,
                                       const std::vector<Port>& inputs, const std::vector<Port>& outputs,
                                       int tag = 0) {
    auto module = topobuilders::NewModule(id, type, dsp, tag);
    module->nid = nid;
    module->interface_type = interfaceType;
    for (size_t i = 0; i < inputs.size(); ++i) SetPort(AppendInput(*module, static_cast<int>(i)), inputs[i]);
    for (size_t i = 0; i < outputs.size(); ++i) SetPort(AppendOutput(*module, static_cast<int>(i)), outputs[i]);
    module->rx_num = static_cast<int>(inputs.size());
    module->tx_num = static_cast<int>(outputs.size());
    return module;
}

// The topology of the smallest whole image (50 bytes): one input-class module with
// one output on TDM channel 1, buffer 1 on DSP 0.
inline std::shared_ptr<jModule> ExampleModule() { return Module("in", 1, 2, 0, 1, {}, {{1, 1, 0}}); }
inline std::vector<int> ExampleBufferNum() { return {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

inline std::vector<uint8_t> ExampleImage() {
    std::vector<uint8_t> image = {0xe3, 0x4c, 0xb4, 0x4a, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00};
    image.resize(32, 0);
    const uint8_t record[] = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                              0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
    image.insert(image.end(), std::begin(record), std::end(record));
    return image;
}

// Builds raw images byte by byte, for shapes the writer never produces.
class RawImage {
public:
    explicit RawImage(uint8_t version = 1) : bytes(flowchart::kHeaderSize, 0) { bytes[7] = version; }
    RawImage& BufferCount(int dsp, uint16_t count) {
        bytes[8 + 2 * dsp] = static_cast<uint8_t>(count);
        bytes[9 + 2 * dsp] = static_cast<uint8_t>(count >> 8);
        return *this;
    }
    RawImage& U8(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    RawImage& U16(uint16_t value) { return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8)); }
    RawImage& U32(uint32_t value) { return U16(static_cast<uint16_t>(value)).U16(static_cast<uint16_t>(value >> 16)); }
    // A record head: number, type, tag, R, T, DSP, interface type.
    RawImage& Head(uint32_t number, uint16_t type, uint8_t rx, uint8_t tx, uint8_t dsp, uint8_t interfaceType) {
        return U32(number).U16(type).U16(0).U8(rx).U8(tx).U8(dsp).U8(interfaceType);
    }
    RawImage& Cut(size_t length) {
        bytes.resize(length);
        return *this;
    }
    // The image with its CRC stored, as the writer would store it.
    std::vector<uint8_t> Sealed() const {
        std::vector<uint8_t> image = bytes;
        const uint32_t crc = flowchart::ImageCrc(image.data(), image.size());
        for (int i = 0; i < 4; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        return image;
    }

private:
    std::vector<uint8_t> bytes;
};

inline std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline std::vector<uint8_t> AsBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace flowchartfixture
