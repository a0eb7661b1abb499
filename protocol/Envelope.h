// The box frame and the two envelopes that carry a message to or from an AM:
// the box message (channel type 1) and the encrypted management packet (channel type 0).
// Pure functions: no shared state; MessageFormat adds the per-port state on top.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/AesCtr.h"
#include "protocol/Bytes.h"

namespace amfield::wire {

// Box frame header (12 bytes): EE EE, frame length LE (header included), 01, port, 01, sub-type,
// four reserved zero bytes.
inline constexpr std::size_t kBoxHeaderSize = 12;
inline constexpr std::size_t kBoxHeaderLengthOffset = 2;
inline constexpr std::size_t kBoxHeaderPortOffset = 5;
inline constexpr std::size_t kBoxHeaderSubTypeOffset = 7;

enum SubType : std::uint8_t {
    kSubTypeManagement = 0,          // handset to box: management packet
    kSubTypeBoxMessage = 1,          // box message, or the AM state request/reply with port 0
    kSubTypeOpticalModule = 3,       // optical-module query and record
    kSubTypeInboundManagement = 11,  // box to handset: management packet from an AM
};

inline constexpr std::uint8_t kBoxPort = 0;  // port byte of the box's own frames

struct BoxFrameHeader {
    std::uint16_t frameLength = 0;
    std::uint8_t port = 0;
    std::uint8_t subType = 0;
};

void appendBoxFrameHeader(Bytes& out, std::uint16_t frameLength, std::uint8_t port, std::uint8_t subType);
// Reads the fields of a 12-byte header; marker and fixed bytes are not examined.
BoxFrameHeader readBoxFrameHeader(std::span<const std::uint8_t, kBoxHeaderSize> header);

// Box message header (8 bytes after the box frame header): AB CD, code BE, body length BE,
// CRC-16 of the first six bytes BE.
inline constexpr std::size_t kBoxMessageHeaderSize = 8;
inline constexpr std::uint16_t kBoxMessageMarker = 0xABCD;

struct BoxMessageHeader {
    std::uint16_t marker = 0;
    std::uint16_t code = 0;
    std::uint16_t length = 0;
    std::uint16_t crc = 0;
    bool crcValid = false;  // CRC-16 of header bytes 0..5 equals `crc`
};

// Complete channel-type-1 frame: box frame header (sub-type 1), box message header, body.
Bytes buildBoxMessageFrame(std::uint8_t port, std::uint16_t code, ByteView body);
// Reads the 8-byte header at the start of a sub-type 1 payload; nothing if fewer than 8 bytes.
std::optional<BoxMessageHeader> readBoxMessageHeader(ByteView payload);

// Management packet layout (frame offsets).
inline constexpr std::size_t kEthernetOffset = 12;
inline constexpr std::size_t kIpv4Offset = 26;
inline constexpr std::size_t kIpv4HeaderSize = 20;
inline constexpr std::size_t kIpv4ChecksumOffset = 36;
inline constexpr std::size_t kIcmpOffset = 46;
inline constexpr std::size_t kSecureOffset = 54;
inline constexpr std::size_t kSecureHeaderSize = 28;
inline constexpr std::size_t kEncryptedOffset = kSecureOffset + kSecureHeaderSize;  // 82
inline constexpr std::array<std::uint8_t, 4> kSecureMarker = {0xA5, 0xA5, 0x5A, 0x5A};

// Offsets inside a received payload (frame offset - 12).
inline constexpr std::size_t kPayloadSecureOffset = kSecureOffset - kBoxHeaderSize;        // 42
inline constexpr std::size_t kPayloadClassOffset = kPayloadSecureOffset + 5;                // 47
inline constexpr std::size_t kPayloadCodeOffset = kPayloadSecureOffset + 6;                 // 48
inline constexpr std::size_t kPayloadAmIdOffset = kPayloadSecureOffset + 8;                 // 50
inline constexpr std::size_t kPayloadSubIdOffset = kPayloadSecureOffset + 12;               // 54
inline constexpr std::size_t kPayloadCounterSourceOffset = kPayloadSecureOffset + 20;       // 62
inline constexpr std::size_t kPayloadSeqOffset = kPayloadSecureOffset + 24;                 // 66
inline constexpr std::size_t kPayloadEncryptedOffset = kEncryptedOffset - kBoxHeaderSize;  // 70
inline constexpr std::size_t kMinManagementReplyPayload = kPayloadEncryptedOffset + 4;      // 74

static_assert(kBoxHeaderSize == 12 && kBoxMessageHeaderSize == 8 && kEncryptedOffset == 82);

using Mac = std::array<std::uint8_t, 6>;
using Ipv4 = std::array<std::uint8_t, 4>;

// Everything of a management frame around the secure block; defaults are those of a request.
struct ManagementEnvelope {
    std::uint8_t port = 1;
    Mac destinationMac{};
    Mac sourceMac{};
    std::uint16_t identification = 0xA9ED;
    std::uint8_t ttl = 0x80;
    Ipv4 sourceIp{};
    Ipv4 destinationIp{};
    bool computeChecksum = true;  // the CA leaves the checksum field zero
    std::uint8_t subType = kSubTypeManagement;
};

// Standard 28-byte secure header: A5 A5 5A 5A, 10, class, code, 09, AM id BE, sub-id BE,
// two bytes (zero in requests), 00 00 00 01, 00 00 00 00, sequence number BE.
std::array<std::uint8_t, kSecureHeaderSize> makeSecureHeader(std::uint8_t messageClass, std::uint8_t code,
                                                             std::uint32_t amId, std::uint16_t subId,
                                                             std::uint32_t sequence,
                                                             std::uint16_t secureBytes14 = 0);

// Frame = box header + Ethernet + IPv4 + ICMP (00 00 00 00 FF FE FF FE) + `secureBlock` as given
// (secure header and whatever follows, already encrypted where it must be).
Bytes buildManagementFrame(const ManagementEnvelope& envelope, ByteView secureBlock);

// Standard encrypted message: `secureHeader`, then A5 A5 5A 5A + `body` encrypted with the counter
// block of the header's offsets 20..27. Nothing if OpenSSL fails.
std::optional<Bytes> buildEncryptedFrame(const ManagementEnvelope& envelope,
                                         const std::array<std::uint8_t, kSecureHeaderSize>& secureHeader,
                                         ByteView body);

// Writes the RFC 1071 checksum of frame offsets 26..45 into 36..37, least significant byte first.
void storeIpv4Checksum(std::span<std::uint8_t> frame);

// Fields of a received management payload (body offsets), read only where present.
struct ManagementIds {
    std::uint32_t amId = 0;
    std::uint16_t subId = 0;
};
std::optional<ManagementIds> readManagementIds(ByteView payload);
std::optional<std::uint32_t> readManagementSequence(ByteView payload);

// Decrypts payload offsets 70.. with the counter derived from offsets 62..69 and drops the 4-byte
// marker (not compared). Nothing if the payload is shorter than 74 bytes or OpenSSL fails.
std::optional<Bytes> decryptManagementPayload(ByteView payload);

}  // namespace amfield::wire
