/*
 * Computes the two checksums the wire formats use. crc16 is a table-driven CRC whose 256-entry
 * table is built at compile time. internetChecksum is a folded one's-complement sum of big-endian
 * 16-bit words.
 */
#include "protocol/Checksums.h"

#include <array>

namespace amfield {
namespace {

constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t reg = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // Each entry is the register after byte i has been shifted through eight rounds of
            // polynomial 0x1021.
            reg = (reg & 0x8000) ? static_cast<std::uint16_t>((reg << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(reg << 1);
        }
        table[i] = reg;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

}  // namespace

std::uint16_t crc16(ByteView bytes) {
    std::uint16_t reg = 0;
    for (std::uint8_t b : bytes) {
        // The register's top byte XOR the input byte selects the entry, and the register's low
        // byte moves up to the top.
        reg = static_cast<std::uint16_t>((reg << 8) ^ kCrcTable[((reg >> 8) ^ b) & 0xFF]);
    }
    return reg;
}

std::uint16_t internetChecksum(ByteView bytes) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum += (std::uint32_t{bytes[i]} << 8) | bytes[i + 1];
    // An odd final byte counts as the high half of a word whose low half is zero, so bytes 01 02
    // 03 sum to 0x0102 + 0x0300 = 0x0402, and the complement is 0xFBFD.
    if (i < bytes.size()) sum += std::uint32_t{bytes[i]} << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

}  // namespace amfield
