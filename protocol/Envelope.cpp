/*
 * Builds and reads the frames exchanged with the box and the AMs. A box message frame is a 12-byte
 * box header, an 8-byte message header carrying its own CRC, and then the body. A management frame
 * starts from a fixed byte template with the box, Ethernet, IPv4 and ICMP fields patched in. Next
 * come the 28-byte secure header, the marker and the body, which are AES-CTR encrypted from offset
 * 82 under a counter taken from header bytes 20..27. Only then is the IPv4 checksum stored,
 * byte-swapped. Received payloads are read with the same offsets shifted down by the 12-byte box
 * header.
 */
#include "protocol/Envelope.h"

#include <algorithm>
#include <cstring>

#include "protocol/Checksums.h"

namespace amfield::wire {

void appendBoxFrameHeader(Bytes& out, std::uint16_t frameLength, std::uint8_t port,
                          std::uint8_t subType) {
    // The frame length is stored least significant byte first, so a length of 0x0123 becomes 23
    // 01.
    const std::uint8_t header[kBoxHeaderSize] = {0xEE,
                                                 0xEE,
                                                 static_cast<std::uint8_t>(frameLength & 0xFF),
                                                 static_cast<std::uint8_t>(frameLength >> 8),
                                                 0x01,
                                                 port,
                                                 0x01,
                                                 subType,
                                                 0,
                                                 0,
                                                 0,
                                                 0};
    out.insert(out.end(), std::begin(header), std::end(header));
}

BoxFrameHeader readBoxFrameHeader(std::span<const std::uint8_t, kBoxHeaderSize> header) {
    BoxFrameHeader h;
    h.frameLength = static_cast<std::uint16_t>(header[2] | (header[3] << 8));
    h.port = header[kBoxHeaderPortOffset];
    h.subType = header[kBoxHeaderSubTypeOffset];
    return h;
}

Bytes buildBoxMessageFrame(std::uint8_t port, std::uint16_t code, ByteView body) {
    Bytes frame;
    frame.reserve(kBoxHeaderSize + kBoxMessageHeaderSize + body.size());
    appendBoxFrameHeader(
        frame, static_cast<std::uint16_t>(kBoxHeaderSize + kBoxMessageHeaderSize + body.size()),
        port, kSubTypeBoxMessage);
    appendU16BE(frame, kBoxMessageMarker);
    appendU16BE(frame, code);
    appendU16BE(frame, static_cast<std::uint16_t>(body.size()));
    // The CRC covers the six bytes after the box header (marker, code, length), and the CRC field
    // itself is not included.
    appendU16BE(frame, crc16(ByteView(frame).subspan(kBoxHeaderSize, 6)));
    appendBytes(frame, body);
    return frame;
}

std::optional<BoxMessageHeader> readBoxMessageHeader(ByteView payload) {
    if (payload.size() < kBoxMessageHeaderSize)
        return std::nullopt;
    BoxMessageHeader h;
    // Because of the size check, all four reads fit. crcValid is only recorded here, and the
    // caller decides what to do with a mismatch.
    h.marker = *readU16BE(payload, 0);
    h.code = *readU16BE(payload, 2);
    h.length = *readU16BE(payload, 4);
    h.crc = *readU16BE(payload, 6);
    h.crcValid = crc16(payload.first(6)) == h.crc;
    return h;
}

std::array<std::uint8_t, kSecureHeaderSize> makeSecureHeader(std::uint8_t messageClass,
                                                             std::uint8_t code, std::uint32_t amId,
                                                             std::uint16_t subId,
                                                             std::uint32_t sequence,
                                                             std::uint16_t secureBytes14) {
    // Zero-initialized, so bytes 20..23 stay zero. The counter taken from bytes 20..27 then varies
    // only with the sequence number.
    std::array<std::uint8_t, kSecureHeaderSize> h{};
    std::copy(kSecureMarker.begin(), kSecureMarker.end(), h.begin());
    h[4] = 0x10;
    h[5] = messageClass;
    h[6] = code;
    h[7] = 0x09;
    storeU32BE(h, 8, amId);
    storeU16BE(h, 12, subId);
    storeU16BE(h, 14, secureBytes14);
    storeU32BE(h, 16, 1);
    storeU32BE(h, 20, 0);
    storeU32BE(h, 24, sequence);
    return h;
}

void storeIpv4Checksum(std::span<std::uint8_t> frame) {
    // The field is cleared before summing so that a previous checksum does not enter the sum.
    frame[kIpv4ChecksumOffset] = 0;
    frame[kIpv4ChecksumOffset + 1] = 0;
    const std::uint16_t sum =
        internetChecksum(ByteView(frame).subspan(kIpv4Offset, kIpv4HeaderSize));
    // The AMs expect the checksum with its bytes swapped relative to network order.
    frame[kIpv4ChecksumOffset] = static_cast<std::uint8_t>(sum & 0xFF);
    // A sum of 0x1234 is stored as 34 12.
    frame[kIpv4ChecksumOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
}

namespace {

// A frame of its full length for a secure block of `secureBlockSize` bytes: box header, Ethernet,
// IPv4 (checksum field zero) and ICMP filled in, the secure block left zero for the caller. The
// fixed bytes come from one template so that a frame costs one allocation and a few stores.
Bytes newManagementFrame(const ManagementEnvelope& e, std::size_t secureBlockSize) {
    // The IPv4 row sets version and header length (0x45) and protocol 1 (ICMP). The length, port,
    // sub-type, addresses, identification and TTL are patched in below.
    static constexpr std::uint8_t kPrefix[kSecureOffset] = {
        0xEE, 0xEE, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // box frame header
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // MACs
        0x08, 0x00,                                                              // EtherType IPv4
        0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  // IPv4
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // IPv4 addresses
        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE,                          // ICMP
    };
    const std::size_t frameLength = kSecureOffset + secureBlockSize;
    Bytes frame(frameLength);
    std::uint8_t* f = frame.data();
    std::memcpy(f, kPrefix, sizeof kPrefix);
    f[2] = static_cast<std::uint8_t>(frameLength);
    f[3] = static_cast<std::uint8_t>(frameLength >> 8);
    f[kBoxHeaderPortOffset] = e.port;
    f[kBoxHeaderSubTypeOffset] = e.subType;
    std::memcpy(f + kEthernetOffset, e.destinationMac.data(), 6);
    std::memcpy(f + kEthernetOffset + 6, e.sourceMac.data(), 6);
    // The IPv4 total length counts from the IPv4 header to the end of the frame. A 28-byte secure
    // block gives an 82-byte frame and a total length of 56.
    storeU16BE(frame, kIpv4Offset + 2, static_cast<std::uint16_t>(frameLength - kIpv4Offset));
    storeU16BE(frame, kIpv4Offset + 4, e.identification);
    f[kIpv4Offset + 8] = e.ttl;
    std::memcpy(f + kIpv4Offset + 12, e.sourceIp.data(), 4);
    std::memcpy(f + kIpv4Offset + 16, e.destinationIp.data(), 4);
    return frame;
}

}  // namespace

Bytes buildManagementFrame(const ManagementEnvelope& e, ByteView secureBlock) {
    Bytes frame = newManagementFrame(e, secureBlock.size());
    std::copy(secureBlock.begin(), secureBlock.end(), frame.begin() + kSecureOffset);
    // The checksum is computed last, after every IPv4 field has been written.
    if (e.computeChecksum)
        storeIpv4Checksum(frame);
    return frame;
}

std::optional<Bytes> buildEncryptedFrame(
    const ManagementEnvelope& envelope,
    const std::array<std::uint8_t, kSecureHeaderSize>& secureHeader, ByteView body) {
    // One allocation: the frame is laid out whole and its tail encrypted in place.
    Bytes frame =
        newManagementFrame(envelope, kSecureHeaderSize + kSecureMarker.size() + body.size());
    std::uint8_t* f = frame.data();
    std::memcpy(f + kSecureOffset, secureHeader.data(), kSecureHeaderSize);
    std::memcpy(f + kEncryptedOffset, kSecureMarker.data(), kSecureMarker.size());
    if (!body.empty())
        std::memcpy(f + kEncryptedOffset + kSecureMarker.size(), body.data(), body.size());
    // The counter comes from the unencrypted header bytes 20..27. Encryption starts at offset 82,
    // after the whole 28-byte header, so the receiver can read those same bytes in the clear.
    const auto counter =
        counterBlockFor(std::span<const std::uint8_t, 8>(secureHeader.data() + 20, 8));
    // A returned description means OpenSSL failed. The frame is then discarded and the description
    // is not passed on.
    if (aes128CtrApply(counter, std::span(frame).subspan(kEncryptedOffset)))
        return std::nullopt;
    if (envelope.computeChecksum)
        storeIpv4Checksum(frame);
    return frame;
}

std::optional<ManagementIds> readManagementIds(ByteView payload) {
    auto amId = readU32BE(payload, kPayloadAmIdOffset);
    auto subId = readU16BE(payload, kPayloadSubIdOffset);
    // Both the AM id at payload offset 50 and the sub-id at 54 must fit, or neither is returned.
    if (!amId || !subId)
        return std::nullopt;
    return ManagementIds{*amId, *subId};
}

std::optional<std::uint32_t> readManagementSequence(ByteView payload) {
    return readU32BE(payload, kPayloadSeqOffset);
}

std::optional<Bytes> decryptManagementPayload(ByteView payload) {
    if (payload.size() < kMinManagementReplyPayload)
        return std::nullopt;
    // The keystream starts at the marker, so it is decrypted with the body and then dropped.
    const auto counter = counterBlockFor(payload.subspan<kPayloadCounterSourceOffset, 8>());
    Bytes decrypted(payload.begin() + kPayloadEncryptedOffset, payload.end());
    if (aes128CtrApply(counter, decrypted))
        return std::nullopt;
    // The marker is removed without being checked, so a wrong key or counter still yields bytes
    // here.
    decrypted.erase(decrypted.begin(), decrypted.begin() + kSecureMarker.size());
    return decrypted;
}

}  // namespace amfield::wire
