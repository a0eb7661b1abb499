// Box-side frames that the link and screen tests send, and a short name for each frame the
// handset sends ("state", "box:CODE@PORT", "mgmt:CLASS/CODE@PORT", "optical@PORT").
#pragma once

#include <string>

#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"
#include "protocol/ReplyDecoders.h"

namespace amfield::testing {

inline Bytes amStateReply(std::uint8_t status, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
    Bytes frame;
    wire::appendBoxFrameHeader(frame, 16, 0, wire::kSubTypeBoxMessage);
    frame.insert(frame.end(), {status, p1, p2, p3});
    return frame;
}

inline EsnBytes esnOf(const std::string& text) {
    EsnBytes esn{};
    for (std::size_t i = 0; i < text.size() && i < esn.size(); ++i)
        esn[i] = static_cast<std::uint8_t>(text[i]);
    return esn;
}

// The electronic-label reply (code 24) that carries `esn` as the bar code.
inline Bytes esnReply(std::uint8_t port, const std::string& esn, std::uint32_t status = 1) {
    Bytes body = {0x00, 0x0A, 0x01, 0x14};
    appendU32BE(body, status);
    Bytes record(kElabelRecordSize, 0);
    const EsnBytes bytes = esnOf(esn);
    std::copy(bytes.begin(), bytes.end(), record.begin() + kElabelBarCodeOffset);
    appendBytes(body, record);
    return wire::buildBoxMessageFrame(port, code::kElabelReply, body);
}

inline Bytes macReply(std::uint8_t port, const MacBytes& mac) {
    Bytes body = {0x00, 0x02, 0x00, 0x06};
    appendBytes(body, mac);
    return wire::buildBoxMessageFrame(port, code::kGetAMMacReply, body);
}

inline Bytes nsFrame(std::uint8_t port, std::uint32_t amId, std::uint16_t subId,
                     const std::string& esn) {
    const auto header =
        wire::makeSecureHeader(msgclass::kDiscovery, msgclass::kNSCode, amId, subId, 0);
    Bytes secure(header.begin(), header.begin() + 20);
    appendBytes(secure, esnOf(esn));
    appendZeros(secure, 28);
    wire::ManagementEnvelope envelope;
    envelope.port = port;
    envelope.subType = wire::kSubTypeInboundManagement;
    return wire::buildManagementFrame(envelope, secure);
}

inline Bytes krFrame(std::uint8_t port, std::uint32_t amId, std::uint16_t subId,
                     std::uint32_t sequence) {
    const auto header =
        wire::makeSecureHeader(msgclass::kKeepalive, msgclass::kKRCode, amId, subId, sequence);
    Bytes secure(header.begin(), header.end());
    appendBytes(secure, wire::kSecureMarker);
    wire::ManagementEnvelope envelope;
    envelope.port = port;
    envelope.subType = wire::kSubTypeInboundManagement;
    envelope.sourceMac = {0x02, 0, 0, 0, 0, port};
    envelope.destinationMac = {0x0A, 0, 0, 0, 0, 0x01};
    envelope.sourceIp = {10, 0, 0, port};
    envelope.destinationIp = {10, 0, 0, 100};
    return wire::buildManagementFrame(envelope, secure);
}

// An encrypted reply from an AM, as it arrives (sub-type 11).
inline Bytes managementReply(std::uint8_t port, std::uint8_t replyCode, std::uint32_t amId,
                             std::uint16_t subId, std::uint32_t sequence, const Bytes& body) {
    wire::ManagementEnvelope envelope;
    envelope.port = port;
    envelope.subType = wire::kSubTypeInboundManagement;
    return *wire::buildEncryptedFrame(
        envelope, wire::makeSecureHeader(msgclass::kRequest, replyCode, amId, subId, sequence),
        body);
}

// A one-byte optical-module record with port byte `id` (10 and above): no screen takes one with
// such a port, but the link keeps the header's port byte, so a test that sends it behind a frame
// under test knows that frame was handled once Singleton::ucPortType reads `id`.
inline Bytes markerFrame(std::uint8_t id) {
    Bytes frame;
    wire::appendBoxFrameHeader(frame, 13, id, wire::kSubTypeOpticalModule);
    frame.push_back(0);
    return frame;
}

// "state", "box:CODE@PORT", "mgmt:CLASS/CODE@PORT", "optical@PORT" or "other".
inline std::string describe(const Bytes& frame) {
    if (frame.size() < 12)
        return "other";
    const int port = frame[5];
    const int subType = frame[7];
    if (frame.size() == 12 && port == 0 && subType == 1)
        return "state";
    if (frame.size() == 12 && subType == 3)
        return "optical@" + std::to_string(port);
    if (subType == 1 && frame.size() >= 20)
        return "box:" + std::to_string(frame[15]) + "@" + std::to_string(port);
    if (subType == 0 && frame.size() >= 61) {
        return "mgmt:" + std::to_string(frame[59]) + "/" + std::to_string(frame[60]) + "@" +
               std::to_string(port);
    }
    return "other";
}

}  // namespace amfield::testing
