/*
 * Computes a CRC-32 one byte at a time from a table built at compile time.
 */
#include "flowchart/Crc32.h"

#include <array>

namespace flowchart {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? kPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
    // The register's low byte, xored with the data byte, picks the table entry; an empty input
    // returns the register unchanged.
    for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32(const uint8_t* data, size_t length) { return Crc32Final(Crc32Update(kCrcInitial, data, length)); }

}  // namespace flowchart
