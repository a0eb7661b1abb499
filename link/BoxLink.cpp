#include "link/BoxLink.h"

#include "protocol/Envelope.h"

namespace amfield {

// The transport holds its delegate weakly; this small object is that delegate and forwards to the
// link, which owns it, so a callback still queued when the link goes is dropped.
class BoxLink::TransportDelegate : public AsyncTcpClientDelegate {
public:
    explicit TransportDelegate(BoxLink& link) : link_(link) {}
    void socketDidConnectToHost(AsyncTcpClient* sock, const std::string&, std::uint16_t) override {
        link_.socketDidConnectToHost(sock);
    }
    void socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) override {
        link_.socketDidReadData(sock, data, tag);
    }
    void socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) override {
        link_.socketDidDisconnect(sock, error);
    }

private:
    BoxLink& link_;
};

BoxLink::BoxLink(const LinkSettings& settings, Singleton& singleton, GlobalVariable& globalVariable)
    : settings_(settings),
      singleton_(singleton),
      globalVariable_(globalVariable),
      format_(globalVariable),
      delegate_(std::make_shared<TransportDelegate>(*this)) {}

BoxLink::~BoxLink() {
    stopTimers();
    singleton_.connectTimer.reset();
    singleton_.synchronizeTimer.reset();
    // The transport closes before its delegate goes: what it still posts finds no delegate.
    singleton_.socket.reset();
}

bool BoxLink::socketConnectHost() {
    resetForConnectionAttempt();
    std::uint16_t port = kBoxPort;
    if (settings_.boxOverride) {
        singleton_.socketHost = settings_.boxOverride->host;
        port = settings_.boxOverride->port;
    } else {
        singleton_.socketHost = settings_.gatewayLookup ? settings_.gatewayLookup() : std::nullopt;
    }
    singleton_.socketPort = port;
    // The previous transport closes before the new one exists.
    singleton_.socket.reset();
    singleton_.socket = std::make_shared<AsyncTcpClient>(delegate_, settings_.mainQueue);
    TcpError error;
    return singleton_.socket->connectToHost(singleton_.socketHost.value_or(""),
                                            singleton_.socketPort, settings_.connectTimeoutSeconds,
                                            &error);
}

void BoxLink::stopTimers() {
    if (singleton_.connectTimer)
        singleton_.connectTimer->invalidate();
    if (singleton_.synchronizeTimer)
        singleton_.synchronizeTimer->invalidate();
}

void BoxLink::cutOffSocket() {
    stopTimers();
    if (singleton_.socket)
        singleton_.socket->disconnect();
}

void BoxLink::resetForConnectionAttempt() {
    for (auto& generation : amGenerations_)
        ++generation;
    for (int port = 1; port <= 3; ++port) {
        *singleton_.AM(port) = kPortOffline;
        *singleton_.isGE(port) = false;
        *singleton_.keepAliveThreshold(port) = 0;
        *singleton_.isAMEsn(port) = false;
        *globalVariable_.caSeqNum(port) = kInitialSequenceNumber;
        *globalVariable_.isAMID(port) = false;
    }
    singleton_.isNetworkOffFromInfoOrBurn = false;
}

void BoxLink::write(const std::optional<Bytes>& frame, double timeout, long tag) {
    if (!frame || frame->empty() || !singleton_.socket)
        return;
    if (onFrame)
        onFrame(FrameDirection::Sent, *frame);
    singleton_.socket->writeData(*frame, timeout, tag);
}

void BoxLink::socketDidConnectToHost(AsyncTcpClient* sock) {
    if (!isCurrentSocket(sock))
        return;
    MainQueue& queue = *settings_.mainQueue;
    singleton_.connectTimer =
        queue.scheduleRepeating(settings_.pollIntervalSeconds, [this] { longConnectToSocket(); });
    singleton_.connectTimer->fire();
    singleton_.synchronizeTimer = queue.scheduleRepeating(settings_.synchronizeIntervalSeconds,
                                                          [this] { synchronizeTime(); });
    singleton_.synchronizeTimer->fire();
    queueHeaderRead();
}

void BoxLink::socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) {
    if (!isCurrentSocket(sock))
        return;
    if (auto handler = replyHandler())
        handler->linkDidFail(error);
}

void BoxLink::longConnectToSocket() {
    write(MessageFormat::encodeAMStatePacket(), settings_.pollWriteTimeoutSeconds, 0);
}

void BoxLink::synchronizeTime() {
    const auto milliseconds =
        static_cast<std::int64_t>(settings_.clock->secondsSince1970() * 1000.0);
    const std::int64_t seconds = milliseconds / 1000;
    const auto millSec = static_cast<std::uint32_t>(milliseconds - seconds * 1000);
    for (int port = 1; port <= 3; ++port) {
        if (!singleton_.isOnline(port))
            continue;
        write(format_.encodeSynTimePacket(static_cast<std::uint32_t>(seconds), millSec, port,
                                          singleton_.channelType(port)),
              -1, 0);
    }
}

// ---- The read loop ----

void BoxLink::queueHeaderRead() {
    singleton_.socket->readDataToLength(wire::kBoxHeaderSize, -1, kHeaderTag);
}

void BoxLink::socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) {
    if (!isCurrentSocket(sock))
        return;
    if (tag == kHeaderTag) {
        const std::int32_t bodyLength = parseHeader(data);
        if (bodyLength < 0) {
            if (onFrame)
                onFrame(FrameDirection::Received, data);
            // A frame without payload: keep reading rather than stall the connection.
            queueHeaderRead();
            return;
        }
        if (onFrame)
            pendingHeader_ = data;
        sock->readDataToLength(static_cast<std::size_t>(bodyLength), -1, kBodyTag);
    } else if (tag == kBodyTag) {
        if (onFrame) {
            Bytes frame = std::move(pendingHeader_);
            frame.insert(frame.end(), data.begin(), data.end());
            onFrame(FrameDirection::Received, frame);
        }
        dispatchBody(data);
        // The dispatch may have replaced or dropped the transport.
        if (isCurrentSocket(sock))
            queueHeaderRead();
    }
}

std::int32_t BoxLink::parseHeader(ByteView header) {
    if (header.size() < wire::kBoxHeaderSize)
        return -1;
    const auto fields = wire::readBoxFrameHeader(header.first<wire::kBoxHeaderSize>());
    singleton_.ucPortType = fields.port;
    singleton_.ucSubType = fields.subType;
    if (fields.frameLength < wire::kBoxHeaderSize + 1)
        return -1;
    return fields.frameLength - static_cast<std::int32_t>(wire::kBoxHeaderSize);
}

std::optional<BoxLink::ManagementReply> BoxLink::parseGEHeader(ByteView payload) {
    if (payload.size() < wire::kMinManagementReplyPayload)
        return std::nullopt;
    const auto ids = wire::readManagementIds(payload);
    if (!ids)
        return std::nullopt;
    int matched = 0;
    for (int port = 1; port <= 3; ++port) {
        if (*globalVariable_.isAMID(port) && *globalVariable_.amId(port) == ids->amId &&
            *globalVariable_.sAmId(port) == ids->subId)
            matched = port;
    }
    if (matched == 0)
        return std::nullopt;
    *globalVariable_.caSeqNum(matched) = *wire::readManagementSequence(payload);
    auto body = wire::decryptManagementPayload(payload);
    if (!body)
        return std::nullopt;
    return ManagementReply{matched, std::move(*body)};
}

void BoxLink::dispatchBody(ByteView payload) {
    const std::uint8_t port = singleton_.ucPortType;
    const std::uint8_t subType = singleton_.ucSubType;
    const auto handler = replyHandler();

    if (port == wire::kBoxPort && subType == wire::kSubTypeBoxMessage) {
        if (handleAMStateReport(payload) && handler)
            handler->retrieveAMStateInfo();
        return;
    }
    if (subType == wire::kSubTypeOpticalModule && handler && handler->takesOpticalModuleReports()) {
        handler->handleResponseBodyLightVersion(payload);
        return;
    }
    if (subType == wire::kSubTypeInboundManagement) {
        const auto messageClass = readU8(payload, wire::kPayloadClassOffset);
        const auto code = readU8(payload, wire::kPayloadCodeOffset);
        if (!messageClass || !code)
            return;
        if (*messageClass == msgclass::kKeepalive && *code == msgclass::kKRCode) {
            handleIcmpKR(payload);
        } else if (*messageClass == msgclass::kDiscovery && *code == msgclass::kNSCode) {
            handleIcmpNS(payload);
        } else if (auto reply = parseGEHeader(payload)) {
            // A management packet carries no CRC of its own; a stale result of the last box
            // message must not fail it.
            singleton_.isCheckCrc = true;
            deliver(Reply{*code, reply->body, false, true, reply->port});
        }
        return;
    }
    if (port != wire::kBoxPort && subType == wire::kSubTypeBoxMessage) {
        const auto header = wire::readBoxMessageHeader(payload);
        if (!header)
            return;
        singleton_.isCheckCrc = header->crcValid;
        deliver(Reply{header->code, payload.subspan(wire::kBoxMessageHeaderSize), true,
                      header->crcValid, port});
    }
}

void BoxLink::deliver(const Reply& reply) {
    if (reply.code == code::kSynTimeReply)
        return;  // the AM's acknowledgement of its new time carries nothing the handset needs
    const auto handler = replyHandler();
    if (!handler)
        return;
    if (reply.viaBoxMessage && handler->takesDiscoveryReplies()) {
        std::optional<Failure> failure;
        if (reply.code == code::kElabelReply) {
            failure = handleResponseBodyRetrieveAMEsn(reply.body, reply.port, reply.checked);
        } else if (reply.code == code::kGetAMMacReply) {
            failure = handleResponseBodyGetAMMac(reply.body, reply.port, reply.checked);
        } else {
            handler->handleReply(reply);
            return;
        }
        if (failure)
            handler->discoveryReplyFailed(*failure);
        return;
    }
    handler->handleReply(reply);
}

}  // namespace amfield
