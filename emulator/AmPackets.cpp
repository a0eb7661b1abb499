#include "emulator/AmPackets.h"

#include "protocol/AesCtr.h"
#include "protocol/Envelope.h"

namespace amfield::emulator {
namespace {

wire::ManagementEnvelope amEnvelope(int port, const AmProfile& am) {
    wire::ManagementEnvelope e;
    e.port = static_cast<std::uint8_t>(port);
    e.sourceMac = am.mac;
    e.destinationMac = am.krDestinationMac;
    e.sourceIp = am.krSourceIp;
    e.destinationIp = am.krDestinationIp;
    e.subType = wire::kSubTypeInboundManagement;
    return e;
}

}  // namespace

Bytes buildNSFrame(int port, const AmProfile& am, std::uint32_t sequence) {
    // Secure offsets 0..19 follow the standard header; 20..51 hold the ESN instead of the
    // counter source and sequence number.
    const auto standard = wire::makeSecureHeader(0x07, 0x02, am.amId, am.subId, sequence);
    Bytes block(standard.begin(), standard.begin() + 20);
    appendBytes(block, esnField(am.esn));
    // Second part: 00 00 00 00, the sequence number, then an encrypted marker and two TLVs.
    appendZeros(block, 4);
    appendU32BE(block, sequence);
    Bytes inner(wire::kSecureMarker.begin(), wire::kSecureMarker.end());
    for (std::uint8_t b : {0x00, 0x08, 0x00, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x04,
                           0xA1, 0xB2, 0xC3, 0xD4}) {
        inner.push_back(b);
    }
    const auto counter = counterBlockFor(std::span<const std::uint8_t, 8>(block.data() + 52, 8));
    aes128CtrApply(counter, inner);  // content unused by the handset; a failure leaves it clear
    appendBytes(block, inner);
    return wire::buildManagementFrame(amEnvelope(port, am), block);
}

Bytes buildKRFrame(int port, const AmProfile& am, std::uint32_t sequence) {
    const auto header = wire::makeSecureHeader(0x02, 0x00, am.amId, am.subId, sequence, am.krEcho);
    if (auto frame = wire::buildEncryptedFrame(amEnvelope(port, am), header, {}))
        return *frame;
    // Without a cipher the marker goes in clear; the handset does not read it.
    Bytes block(header.begin(), header.end());
    appendBytes(block, wire::kSecureMarker);
    return wire::buildManagementFrame(amEnvelope(port, am), block);
}

std::optional<Bytes> buildManagementReply(int port, const AmProfile& am, std::uint8_t messageClass,
                                          std::uint8_t replyCode, std::uint32_t sequence,
                                          ByteView body) {
    auto envelope = amEnvelope(port, am);
    envelope.destinationMac = {};
    envelope.destinationIp = {};
    const auto header =
        wire::makeSecureHeader(messageClass, replyCode, am.amId, am.subId, sequence);
    return wire::buildEncryptedFrame(envelope, header, body);
}

}  // namespace amfield::emulator
