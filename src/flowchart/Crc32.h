// The CRC-32 of flowchart.db: the common reflected CRC-32 (polynomial
// 0xEDB88320, preset and final complement all ones), as zlib computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flowchart {

inline constexpr uint32_t kCrcInitial = 0xFFFFFFFFu;

// Feeds bytes into a running register; start with kCrcInitial and finish
// with Crc32Final. Lets a caller skip or substitute bytes without copying.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);
inline uint32_t Crc32Final(uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

uint32_t Crc32(const uint8_t* data, size_t length);

}  // namespace flowchart
