// CRC-16 of box message headers and the IPv4 header checksum of management packets.
#pragma once

#include <cstdint>

#include "protocol/Bytes.h"

namespace amfield {

// CRC-16/XMODEM: polynomial 0x1021, initial 0, MSB first, no reflection, no final XOR.
std::uint16_t crc16(ByteView bytes);

// RFC 1071 one's-complement checksum (the value as RFC 1071 defines it). The management packet
// stores it least significant byte first; see storeIpv4Checksum().
std::uint16_t internetChecksum(ByteView bytes);

}  // namespace amfield
