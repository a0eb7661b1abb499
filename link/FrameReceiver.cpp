/*
 * Reads the box stream in two alternating steps, a fixed-size header read and then a read of
 * exactly the payload length that header gives, each told apart by its read tag. The header is
 * parsed by the shared Singleton, which keeps the port and sub-type bytes, and dispatchBody routes
 * the payload by those stored bytes, so a body must be dispatched before the next header read
 * overwrites them.
 */
#include "link/FrameReceiver.h"

#include "link/Singleton.h"
#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"

namespace amfield {

void FrameReceiver::queueHeaderRead(AsyncTcpClient& sock) {
    sock.readDataToLength(wire::kBoxHeaderSize, -1, kHeaderTag);
}

void FrameReceiver::socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) {
    if (!sock)
        return;
    Singleton& s = Singleton::sharedInstance();
    if (tag == kHeaderTag) {
        // parseHeader returns the frame length minus the 12-byte header, or -1 when the header is
        // short or announces no payload; a frame length of 40 gives a 28-byte body read.
        const std::int32_t bodyLength = s.parseHeader(data);
        if (bodyLength < 0) {
            // A frame without payload: keep reading rather than stall the connection.
            queueHeaderRead(*sock);
            return;
        }
        sock->readDataToLength(static_cast<std::size_t>(bodyLength), -1, kBodyTag);
    } else if (tag == kBodyTag) {
        dispatchBody(data);
        queueHeaderRead(*sock);
    }
}

void FrameReceiver::dispatchBody(ByteView payload) {
    Singleton& s = Singleton::sharedInstance();
    const std::uint8_t port = s.ucPortType;
    const std::uint8_t subType = s.ucSubType;

    // The AM state report comes from the box's own port; retrieveAMStateInfo runs only when the
    // report is accepted, meaning at least 4 bytes with a leading 0.
    if (port == wire::kBoxPort && subType == wire::kSubTypeBoxMessage) {
        if (s.handleAMStateReport(payload))
            retrieveAMStateInfo();
        return;
    }
    if (subType == wire::kSubTypeOpticalModule && handlesOpticalModuleReports()) {
        handleResponseBodyLightVersion(payload);
        return;
    }
    // Too short a payload for the class or code byte is dropped without reaching any handler.
    if (subType == wire::kSubTypeInboundManagement) {
        const auto messageClass = readU8(payload, wire::kPayloadClassOffset);
        const auto code = readU8(payload, wire::kPayloadCodeOffset);
        if (!messageClass || !code)
            return;
        if (*messageClass == msgclass::kKeepalive && *code == msgclass::kKRCode) {
            s.handleIcmpKR(payload);
        } else if (*messageClass == msgclass::kDiscovery && *code == msgclass::kNSCode) {
            s.handleIcmpNS(payload);
        } else if (auto body = s.parseGEHeader(payload)) {
            // A management packet carries no CRC of its own; a stale result of the last box
            // message must not fail it.
            s.isCheckCrc = true;
            handleReply(Reply{*code, *body, false, port});
        }
        return;
    }
    if (port != wire::kBoxPort && subType == wire::kSubTypeBoxMessage) {
        const auto header = wire::readBoxMessageHeader(payload);
        if (!header)
            return;
        // msg_code is set before handleReply runs, so the handler already sees the new code.
        msg_code = header->code;
        s.isCheckCrc = header->crcValid;
        // The handler gets only what follows the box message header.
        handleReply(Reply{header->code, payload.subspan(wire::kBoxMessageHeaderSize), true, port});
    }
}

}  // namespace amfield
