#include "protocol/Envelope.h"

#include <algorithm>

#include "protocol/Checksums.h"

namespace amfield::wire {

void appendBoxFrameHeader(Bytes& out, std::uint16_t frameLength, std::uint8_t port,
                          std::uint8_t subType) {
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
    appendU16BE(frame, crc16(ByteView(frame).subspan(kBoxHeaderSize, 6)));
    appendBytes(frame, body);
    return frame;
}

std::optional<BoxMessageHeader> readBoxMessageHeader(ByteView payload) {
    if (payload.size() < kBoxMessageHeaderSize)
        return std::nullopt;
    BoxMessageHeader h;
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
    frame[kIpv4ChecksumOffset] = 0;
    frame[kIpv4ChecksumOffset + 1] = 0;
    const std::uint16_t sum =
        internetChecksum(ByteView(frame).subspan(kIpv4Offset, kIpv4HeaderSize));
    // The AMs expect the checksum with its bytes swapped relative to network order.
    frame[kIpv4ChecksumOffset] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[kIpv4ChecksumOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
}

namespace {

// Box header, Ethernet, IPv4 (checksum field zero) and ICMP for a secure block of `secureBlockSize`
// bytes; the caller appends the secure block and then stores the checksum.
void appendManagementPrefix(Bytes& frame, const ManagementEnvelope& e,
                            std::size_t secureBlockSize) {
    const std::size_t frameLength = kSecureOffset + secureBlockSize;
    frame.reserve(frameLength);
    appendBoxFrameHeader(frame, static_cast<std::uint16_t>(frameLength), e.port, e.subType);
    appendBytes(frame, e.destinationMac);
    appendBytes(frame, e.sourceMac);
    appendU16BE(frame, 0x0800);
    appendU8(frame, 0x45);
    appendU8(frame, 0x00);
    appendU16BE(frame, static_cast<std::uint16_t>(frameLength - kIpv4Offset));
    appendU16BE(frame, e.identification);
    appendU16BE(frame, 0x0000);
    appendU8(frame, e.ttl);
    appendU8(frame, 0x01);
    appendU16BE(frame, 0x0000);
    appendBytes(frame, e.sourceIp);
    appendBytes(frame, e.destinationIp);
    const std::uint8_t icmp[8] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE};
    frame.insert(frame.end(), std::begin(icmp), std::end(icmp));
}

}  // namespace

Bytes buildManagementFrame(const ManagementEnvelope& e, ByteView secureBlock) {
    Bytes frame;
    appendManagementPrefix(frame, e, secureBlock.size());
    appendBytes(frame, secureBlock);
    if (e.computeChecksum)
        storeIpv4Checksum(frame);
    return frame;
}

std::optional<Bytes> buildEncryptedFrame(
    const ManagementEnvelope& envelope,
    const std::array<std::uint8_t, kSecureHeaderSize>& secureHeader, ByteView body) {
    // One allocation: the frame is laid out whole and its tail encrypted in place.
    Bytes frame;
    appendManagementPrefix(frame, envelope, kSecureHeaderSize + kSecureMarker.size() + body.size());
    appendBytes(frame, secureHeader);
    appendBytes(frame, kSecureMarker);
    appendBytes(frame, body);
    const auto counter =
        counterBlockFor(std::span<const std::uint8_t, 8>(secureHeader.data() + 20, 8));
    if (aes128CtrApply(counter, std::span(frame).subspan(kEncryptedOffset)))
        return std::nullopt;
    if (envelope.computeChecksum)
        storeIpv4Checksum(frame);
    return frame;
}

std::optional<ManagementIds> readManagementIds(ByteView payload) {
    auto amId = readU32BE(payload, kPayloadAmIdOffset);
    auto subId = readU16BE(payload, kPayloadSubIdOffset);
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
    decrypted.erase(decrypted.begin(), decrypted.begin() + kSecureMarker.size());
    return decrypted;
}

}  // namespace amfield::wire
