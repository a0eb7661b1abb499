/*
 * Builds every request frame the handset sends. Most requests pass their body to encodeRequest.
 * For channel type 1 it wraps the body as a box message. For channel type 0 it frames the body as
 * an encrypted class-03 management packet, using the port's MAC, AM identifiers and next sequence
 * number from the GlobalVariable given to the constructor. The link-maintenance frames (AM state,
 * ESN, CA, NA, KR answer, optical module) and the port MAC query build their own headers or secure
 * blocks instead. Of the frames built outside encodeRequest, only the NA reads and advances a
 * stored sequence number.
 */
#include "protocol/MessageFormat.h"

#include <algorithm>
#include <array>

#include "protocol/Envelope.h"

namespace amfield {
namespace {

// The identity store's accessors return nullptr outside 1..3, so every builder that reads the
// store or casts the port to a byte checks this first.
bool isPort(int port) {
    return port >= 1 && port <= 3;
}

// Body of a numeric configuration item: TLV tag 1, length 4, the value BE.
std::array<std::uint8_t, 8> numericItemBody(std::uint32_t value) {
    // Example: value 1121 (0x461) gives 00 01 00 04 00 00 04 61.
    std::array<std::uint8_t, 8> body{0x00, 0x01, 0x00, 0x04};
    storeU32BE(body, 4, value);
    return body;
}

// Body of a name item: TLV tag 2, length `Width`, then the name's code units (low 8 bits each) in
// a zero-filled field of `Width` bytes; a longer name is cut at the width with no terminator.
template <std::size_t Width>
std::array<std::uint8_t, 4 + Width> nameItemBody(std::u16string_view name) {
    // Example with Width 32 and name u"AB": 36 bytes, namely 00 02 00 20 41 42 followed by 30
    // zeros. A code unit above 0xFF loses its high byte, so 0x4E2D goes out as 0x2D.
    std::array<std::uint8_t, 4 + Width> body{};
    storeU16BE(body, 0, 2);
    storeU16BE(body, 2, Width);
    const std::size_t used = std::min(name.size(), Width);
    for (std::size_t i = 0; i < used; ++i)
        body[4 + i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    return body;
}

// Sets only the port and the destination MAC; every other envelope field keeps its default, unlike
// the KR answer, which fills addresses, identification and TTL itself.
wire::ManagementEnvelope requestEnvelope(int port, const MacBytes& destination) {
    wire::ManagementEnvelope envelope;
    envelope.port = static_cast<std::uint8_t>(port);
    envelope.destinationMac = destination;
    return envelope;
}

constexpr std::uint8_t kFourZeros[4] = {0, 0, 0, 0};

}  // namespace

std::optional<Bytes> MessageFormat::encodeRequest(std::uint8_t messageCode, ByteView body, int port,
                                                  int channelType) {
    // Checked before the store is read, because caSeqNum, amId, sAmId and mac are dereferenced
    // below without a null test.
    if (!isPort(port))
        return std::nullopt;
    // A box message carries no sequence number, so channel type 1 leaves the store unchanged.
    if (channelType == 1)
        return wire::buildBoxMessageFrame(static_cast<std::uint8_t>(port), messageCode, body);
    if (channelType != 0)
        return std::nullopt;

    GlobalVariable& store = store_;
    std::uint32_t& stored = *store.caSeqNum(port);
    // Increment first, send the new value: a stored 1121 sends 1122, and 1122 is kept only if the
    // frame is built.
    const std::uint32_t sequence = stored + 1;  // unsigned: FFFFFFFF wraps to 0
    const auto secureHeader = wire::makeSecureHeader(
        msgclass::kRequest, messageCode, *store.amId(port), *store.sAmId(port), sequence);
    auto frame =
        wire::buildEncryptedFrame(requestEnvelope(port, *store.mac(port)), secureHeader, body);
    // A frame that could not be built consumes no sequence number.
    if (frame)
        stored = sequence;
    return frame;
}

// Only the box frame header, with the header size as its length and the fixed box port; there is
// no body.
Bytes MessageFormat::encodeAMStatePacket() {
    Bytes frame;
    wire::appendBoxFrameHeader(frame, wire::kBoxHeaderSize, wire::kBoxPort,
                               wire::kSubTypeBoxMessage);
    return frame;
}

std::optional<Bytes> MessageFormat::encodeESNRequestPacket(int port) {
    // Same code as the electronic-label query but with the value 1 after tag and length.
    static constexpr std::uint8_t kBody[8] = {0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
    if (!isPort(port))
        return std::nullopt;
    // Always a box message, whatever channel the other requests use, so nothing is read from or
    // written to the store.
    return wire::buildBoxMessageFrame(static_cast<std::uint8_t>(port), code::kElabel, kBody);
}

// Static and independent of the store: the ESN and MAC come from the caller, and the secure block
// is written byte for byte here rather than by makeSecureHeader, so no sequence number is
// consumed.
std::optional<Bytes> MessageFormat::encodeCAPacket(int port, const EsnBytes& amEsn,
                                                   const MacBytes& amMac) {
    if (!isPort(port))
        return std::nullopt;
    // The CA's 88-byte secure block has its own layout and is sent in clear.
    Bytes secure;
    secure.reserve(88);
    // Besides the two markers the fields add up to 80 bytes: 4 + 8 + 4 + 32 (the ESN) + 4 + 4,
    // then three 8-byte TLV items.
    appendBytes(secure, wire::kSecureMarker);
    appendU32BE(secure, 0x10010040);  // 10, class 01, code 00, 40
    appendZeros(secure, 8);           // no AM identifiers yet
    appendU32BE(secure, 1);
    appendBytes(secure, amEsn);
    appendU32BE(secure, 0);
    appendU32BE(secure, 1);
    appendBytes(secure, wire::kSecureMarker);
    appendU32BE(secure, 0x00010004);  // TLV tag 1, length 4, value 02 00 00 00
    appendU32BE(secure, 0x02000000);
    appendU32BE(secure, 0x00070004);  // TLV tag 7, length 4, value 00 00 00 01
    appendU32BE(secure, 0x00000001);
    appendU32BE(secure, 0x000D0004);  // TLV tag 13, length 4, value A1 B2 C3 D4
    appendU32BE(secure, 0xA1B2C3D4);
    // Fails to compile if wire::kSecureOffset moves from 54.
    static_assert(wire::kSecureOffset + 88 == 142);

    auto envelope = requestEnvelope(port, amMac);
    // Cleared for this frame only; requestEnvelope leaves computeChecksum at its default for every
    // other request.
    envelope.computeChecksum = false;
    return wire::buildManagementFrame(envelope, secure);
}

std::optional<Bytes> MessageFormat::encodeNAPacket(int port, const MacBytes& amMac,
                                                   std::uint32_t amId, std::uint16_t sAmId) {
    if (!isPort(port))
        return std::nullopt;
    static constexpr std::uint8_t kBody[16] = {0x00, 0x08, 0x00, 0x04, 0x04, 0x00, 0x00, 0x00,
                                               0x00, 0x0D, 0x00, 0x04, 0xA1, 0xB2, 0xC3, 0xD4};
    // Dereferenced only after the port check. Example: a stored 1121 sends 1121 and leaves 1122,
    // so the next encodeRequest on that port sends 1123.
    std::uint32_t& stored = *store_.caSeqNum(port);
    // Unlike every other request, the NA sends the stored value and then increments it.
    const auto secureHeader =
        wire::makeSecureHeader(msgclass::kDiscovery, msgclass::kNACode, amId, sAmId, stored);
    // The AM identifiers come from the arguments, not the store, while the sequence number is the
    // store's.
    auto frame = wire::buildEncryptedFrame(requestEnvelope(port, amMac), secureHeader, kBody);
    if (frame)
        ++stored;
    return frame;
}

std::optional<Bytes> MessageFormat::encodeKRAnswerPacket(int port, ByteView krPayload) {
    // A payload under 74 bytes gives nothing. The store is neither read nor changed by this
    // answer.
    if (!isPort(port) || krPayload.size() < kKRPayloadSize)
        return std::nullopt;
    // KR payload offsets: MACs at 0 and 6, IPv4 addresses at 26 and 30, secure header at 42.
    wire::ManagementEnvelope envelope;
    envelope.port = static_cast<std::uint8_t>(port);
    // The two MACs and the two IPv4 addresses are exchanged: the KR's bytes 6..11 become the
    // destination MAC and 0..5 the source, bytes 30..33 the source address and 26..29 the
    // destination.
    std::copy_n(krPayload.begin() + 6, 6, envelope.destinationMac.begin());
    std::copy_n(krPayload.begin() + 0, 6, envelope.sourceMac.begin());
    envelope.identification = 0x0000;
    envelope.ttl = 0xFF;
    std::copy_n(krPayload.begin() + 30, 4, envelope.sourceIp.begin());
    std::copy_n(krPayload.begin() + 26, 4, envelope.destinationIp.begin());

    const std::uint32_t amId = *readU32BE(krPayload, wire::kPayloadAmIdOffset);
    const std::uint16_t subId = *readU16BE(krPayload, wire::kPayloadSubIdOffset);
    const std::uint16_t echoed = *readU16BE(krPayload, wire::kPayloadSecureOffset + 14);
    // Answers with the KR's own sequence number plus one and echoes its AM identifier, sub
    // identifier and the 16-bit value at secure offset 14, independent of the stored counter.
    const std::uint32_t sequence = *readU32BE(krPayload, wire::kPayloadSeqOffset) + 1;
    const auto secureHeader = wire::makeSecureHeader(msgclass::kKeepalive, msgclass::kKRAnswerCode,
                                                     amId, subId, sequence, echoed);
    // The encrypted part is the marker alone.
    return wire::buildEncryptedFrame(envelope, secureHeader, ByteView{});
}

std::optional<Bytes> MessageFormat::encodeSynTimePacket(std::uint32_t seconds,
                                                        std::uint32_t millSec, int AMNum,
                                                        int channelType) {
    std::array<std::uint8_t, 12> body{0x00, 0x08, 0x00, 0x08};  // TLV tag 8, length 8
    storeU32BE(body, 4, seconds);
    storeU32BE(body, 8, millSec);
    // AMNum is the port; with channel type 0 this consumes one of the port's sequence numbers.
    return encodeRequest(code::kSynTime, body, AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeAMInfoPacket(int port, int channelType) {
    return encodeRequest(code::kAMInfo, kFourZeros, port, channelType);
}

std::optional<Bytes> MessageFormat::encodeGetAMMacPacket(int port, int channelType) {
    if (!isPort(port))
        return std::nullopt;
    // Built without encodeRequest, so no sequence number is consumed whatever channelType says;
    // only its low 8 bits reach the sub-type byte, replacing the box message's own.
    Bytes frame =
        wire::buildBoxMessageFrame(static_cast<std::uint8_t>(port), code::kGetAMMac, kFourZeros);
    frame[wire::kBoxHeaderSubTypeOffset] = static_cast<std::uint8_t>(channelType);
    return frame;
}

std::optional<Bytes> MessageFormat::encodeGetElabelPacket(int port, int channelType) {
    // Tag 1 and length 4 with no value after them.
    static constexpr std::uint8_t kBody[4] = {0x00, 0x01, 0x00, 0x04};
    // Four bytes, where the ESN request sends eight; the trailing value 1 is what sets that one
    // apart.
    return encodeRequest(code::kElabel, kBody, port, channelType);
}

std::optional<Bytes> MessageFormat::encodeGetCheckNodePacket(std::uint32_t page, int AMNum,
                                                             int channelType) {
    return encodeRequest(code::kCheckNode, numericItemBody(page), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeLightVersionPacket(int port) {
    if (!isPort(port))
        return std::nullopt;
    Bytes frame;
    // Header only, like the AM state packet, but with the caller's port and the optical-module
    // sub-type.
    wire::appendBoxFrameHeader(frame, wire::kBoxHeaderSize, static_cast<std::uint8_t>(port),
                               wire::kSubTypeOpticalModule);
    return frame;
}

std::optional<Bytes> MessageFormat::encodeIPPacket(std::uint32_t ipAdd, int AMNum,
                                                   int channelType) {
    return encodeRequest(code::kIP, numericItemBody(ipAdd), AMNum, channelType);
}

// The four VLAN builders differ only in message code; each value, however small, travels as a full
// 4-byte item.
std::optional<Bytes> MessageFormat::encodeVLANTYPE1Packet(std::uint32_t tpid1, int AMNum,
                                                          int channelType) {
    return encodeRequest(code::kVlanType1, numericItemBody(tpid1), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeVLANTYPE2Packet(std::uint32_t tpid2, int AMNum,
                                                          int channelType) {
    return encodeRequest(code::kVlanType2, numericItemBody(tpid2), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodePevlanPacket(std::uint32_t pevlan, int AMNum,
                                                       int channelType) {
    return encodeRequest(code::kPevlan, numericItemBody(pevlan), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeCevlanPacket(std::uint32_t cevlan, int AMNum,
                                                       int channelType) {
    return encodeRequest(code::kCevlan, numericItemBody(cevlan), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeDevicenamePacket(std::u16string_view name, int AMNum,
                                                           int channelType) {
    // Device names use a 64-byte field (68-byte body) and port names a 32-byte one; longer names
    // are cut without a terminator.
    return encodeRequest(code::kDevicename, nameItemBody<64>(name), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeIfnamePacket(std::u16string_view name, int AMNum,
                                                       int channelType) {
    return encodeRequest(code::kIfname, nameItemBody<32>(name), AMNum, channelType);
}

std::optional<Bytes> MessageFormat::encodeSetDefaultEncriptkeyPacket(int port, int channelType) {
    // Body is four zero bytes, as for the AM information and clear-configuration requests.
    return encodeRequest(code::kSetDefaultKey, kFourZeros, port, channelType);
}

std::optional<Bytes> MessageFormat::encodeClearCfgPacket(int port, int channelType) {
    return encodeRequest(code::kClearCfg, kFourZeros, port, channelType);
}

}  // namespace amfield
