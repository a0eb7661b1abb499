/*
 * Owns the link to the box from connection to shutdown. socketConnectHost() resets every port,
 * picks the host and replaces the transport. Once connected, two repeating timers (the poll and
 * the time sync) start, and the read loop alternates a header read with a read of the body that
 * header announces. parseHeader() leaves the frame's port and sub-type in the Singleton, and
 * dispatchBody() routes on them. deliver() gives a reply first to the taker the RequestLedger owes
 * it to, then to discovery, then to the current reply handler. Callbacks from any transport other
 * than singleton_.socket_ are ignored, so a replaced connection cannot reach the handlers.
 */
#include "link/BoxLink.h"

#include "protocol/Envelope.h"

namespace amfield {

// The transport holds its delegate weakly; this small object is that delegate and forwards to the
// link, which owns it, so a callback still queued when the link goes is dropped.
class BoxLink::TransportDelegate : public AsyncTcpClientDelegate {
public:
    explicit TransportDelegate(BoxLink& link) : link_(link) {}
    // Host and port are dropped here; the link keeps its own copies in the Singleton.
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

// Discovery's own requests (ESN, MAC) are answered here, whatever screen is in front.
class BoxLink::DiscoveryTaker : public LinkReplyHandler {
public:
    explicit DiscoveryTaker(BoxLink& link) : link_(link) {}
    // Used as the taker for the ESN and MAC requests, so their owed replies reach discoveryReply()
    // whichever handler is registered.
    void handleReply(const Reply& reply) override { link_.discoveryReply(reply); }

private:
    BoxLink& link_;
};

// settings_ is held by reference, so fields filled in after construction are seen. format_ is
// built over the same GlobalVariable the link updates.
BoxLink::BoxLink(const LinkSettings& settings, Singleton& singleton, GlobalVariable& globalVariable)
    : settings_(settings),
      singleton_(singleton),
      globalVariable_(globalVariable),
      format_(globalVariable),
      delegate_(std::make_shared<TransportDelegate>(*this)),
      discovery_(std::make_shared<DiscoveryTaker>(*this)) {}

// The timer callbacks capture this, so both timers are invalidated and released before the link's
// members are destroyed.
BoxLink::~BoxLink() {
    stopTimers();
    singleton_.connectTimer_.reset();
    singleton_.synchronizeTimer_.reset();
    // The transport closes before its delegate goes: what it still posts finds no delegate.
    singleton_.socket_.reset();
}

bool BoxLink::socketConnectHost() {
    // Runs first so that the generation bump turns every reply still owed under the previous
    // connection into an unmatched one.
    resetForConnectionAttempt();
    std::uint16_t port = kBoxPort;
    // The override wins over the gateway. With neither an override nor a lookup set, the host
    // stays empty and connectToHost() is handed "".
    if (settings_.boxOverride) {
        singleton_.socketHost_ = settings_.boxOverride->host;
        port = settings_.boxOverride->port;
    } else {
        singleton_.socketHost_ = settings_.gatewayLookup ? settings_.gatewayLookup() : std::nullopt;
    }
    singleton_.socketPort_ = port;
    // The previous transport closes before the new one exists.
    singleton_.socket_.reset();
    // The old transport's pointer no longer equals socket_, so isCurrentSocket() rejects whatever
    // it still delivers.
    singleton_.socket_ = std::make_shared<AsyncTcpClient>(delegate_, settings_.mainQueue);
    TcpError error;
    const bool started = singleton_.socket_->connectToHost(singleton_.socketHost_.value_or(""),
                                                           singleton_.socketPort_,
                                                           settings_.connectTimeoutSeconds, &error);
    // Only the observers hear of a refusal; the reply handler is told of failures only through
    // socketDidDisconnect().
    if (!started)
        tellObservers([](LinkObserver& o) { o.linkFailed(); });
    return started;
}

void BoxLink::stopTimers() {
    // The timers are invalidated but kept; only the destructor releases them.
    if (singleton_.connectTimer_)
        singleton_.connectTimer_->invalidate();
    if (singleton_.synchronizeTimer_)
        singleton_.synchronizeTimer_->invalidate();
}

void BoxLink::cutOffSocket() {
    // Timers stop first so a poll cannot write into the closing transport. The transport object
    // itself stays in socket_.
    stopTimers();
    if (singleton_.socket_)
        singleton_.socket_->disconnect();
}

bool BoxLink::reconnect() {
    cutOffSocket();
    return socketConnectHost();
}

void BoxLink::closeTransport() {
    cutOffSocket();
    // With socket_ null, write() and sendRequest() do nothing and every later transport callback
    // fails isCurrentSocket().
    singleton_.socket_.reset();
}

void BoxLink::dropGELink(int port) {
    // A port number that mutablePort() does not resolve is ignored.
    if (PortState* p = singleton_.mutablePort(port))
        p->isGE = false;
}

void BoxLink::resetForConnectionAttempt() {
    // Each generation steps by one (for example 1 to 2), so ledger entries recorded under 1 no
    // longer match. Each of ports 1 to 3 then gets a fresh offline PortState, the initial sequence
    // number and no learned AM identifiers.
    for (auto& generation : amGenerations_)
        ++generation;
    for (int port = 1; port <= 3; ++port) {
        *singleton_.mutablePort(port) = PortState{kPortOffline};
        *globalVariable_.caSeqNum(port) = kInitialSequenceNumber;
        *globalVariable_.isAMID(port) = false;
    }
}

void BoxLink::write(const std::optional<Bytes>& frame, double timeout, long tag) {
    if (!frame || frame->empty() || !singleton_.socket_)
        return;
    // The trace sees the frame before it is handed to the transport, whatever the write then does.
    if (onFrame)
        onFrame(FrameDirection::Sent, *frame);
    singleton_.socket_->writeData(*frame, timeout, tag);
}

void BoxLink::addObserver(std::weak_ptr<LinkObserver> observer) {
    // No duplicate check: an observer added twice is told each event twice.
    observers_.push_back(std::move(observer));
}

void BoxLink::tellObservers(const std::function<void(LinkObserver&)>& event) {
    // An observer may add another while it is told: walk a copy.
    const auto observers = observers_;
    for (const auto& weak : observers) {
        if (auto observer = weak.lock())
            event(*observer);
    }
    // Pruning runs on the live list, so observers added during the walk are kept, but they are not
    // told this event.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
}

std::uint64_t BoxLink::sendRequest(const std::optional<Bytes>& frame, int port,
                                   std::span<const std::uint8_t> replyCodes,
                                   std::weak_ptr<LinkReplyHandler> taker) {
    if (!frame || frame->empty() || !singleton_.socket_)
        return 0;
    // The ledger entry records the port's current generation and the time, so a reply from a later
    // AM on the port or over a later link does not match it.
    const std::uint64_t request =
        ledger_.sent(port, replyCodes, amGeneration(port), settings_.clock->secondsSince1970(),
                     std::move(taker));
    write(frame, -1, kBodyTag);
    return request;
}

std::size_t BoxLink::owedReplies(int port, std::uint8_t replyCode) {
    // Counted under the port's current generation and the clock's present time, as arrived()
    // matches them.
    return ledger_.owed(port, replyCode, amGeneration(port), settings_.clock->secondsSince1970());
}

void BoxLink::socketDidConnectToHost(AsyncTcpClient* sock) {
    if (!isCurrentSocket(sock))
        return;
    MainQueue& queue = *settings_.mainQueue;
    singleton_.connectTimer_ =
        queue.scheduleRepeating(settings_.pollIntervalSeconds, [this] { longConnectToSocket(); });
    singleton_.connectTimer_->fire();
    singleton_.synchronizeTimer_ = queue.scheduleRepeating(settings_.synchronizeIntervalSeconds,
                                                           [this] { synchronizeTime(); });
    singleton_.synchronizeTimer_->fire();
    // The read loop starts before the observers are told, so nothing an observer does can race the
    // first header read.
    queueHeaderRead();
    tellObservers([](LinkObserver& o) { o.linkConnected(); });
}

void BoxLink::socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error) {
    if (!isCurrentSocket(sock))
        return;
    // Observers first, then the handler current at this moment with the transport's error.
    tellObservers([](LinkObserver& o) { o.linkFailed(); });
    if (auto handler = replyHandler())
        handler->linkDidFail(error);
}

void BoxLink::longConnectToSocket() {
    // The box answers on its own port with a box message, which dispatchBody() passes to
    // handleAMStateReport().
    write(MessageFormat::encodeAMStatePacket(), settings_.pollWriteTimeoutSeconds, 0);
}

void BoxLink::synchronizeTime() {
    // Worked example: 12.3456 s gives 12345 ms, seconds 12 and millSec 345. The casts truncate,
    // and one value is used for all ports.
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
    // Reached only while socket_ is the current transport: after a connect, or after a read from
    // it.
    singleton_.socket_->readDataToLength(wire::kBoxHeaderSize, -1, kHeaderTag);
}

void BoxLink::socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag) {
    if (!isCurrentSocket(sock))
        return;
    // Header reads carry kHeaderTag and body reads kBodyTag. A read with any other tag is dropped
    // and queues nothing further.
    if (tag == kHeaderTag) {
        const std::int32_t bodyLength = parseHeader(data);
        if (bodyLength < 0) {
            if (onFrame)
                onFrame(FrameDirection::Received, data);
            // A frame without payload: keep reading rather than stall the connection.
            queueHeaderRead();
            return;
        }
        // The header is kept only while tracing, and moved out when the body arrives to rebuild
        // the whole frame.
        if (onFrame)
            pendingHeader_ = data;
        sock->readDataToLength(static_cast<std::size_t>(bodyLength), -1, kBodyTag);
    } else if (tag == kBodyTag) {
        if (onFrame) {
            Bytes frame = std::move(pendingHeader_);
            frame.insert(frame.end(), data.begin(), data.end());
            onFrame(FrameDirection::Received, frame);
        }
        // Routed by the port and sub-type parseHeader() stored for this same frame.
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
    // Stored before the length check, so the Singleton always holds the last header seen, even
    // when its frame is rejected.
    singleton_.ucPortType_ = fields.port;
    singleton_.ucSubType_ = fields.subType;
    if (fields.frameLength < wire::kBoxHeaderSize + 1)
        return -1;
    // Worked example with the 12-byte header: a frame length of 20 yields 8 payload bytes to read;
    // a length of 12 yields -1.
    return fields.frameLength - static_cast<std::int32_t>(wire::kBoxHeaderSize);
}

std::optional<BoxLink::ManagementReply> BoxLink::parseGEHeader(ByteView payload) {
    if (payload.size() < wire::kMinManagementReplyPayload)
        return std::nullopt;
    const auto ids = wire::readManagementIds(payload);
    if (!ids)
        return std::nullopt;
    // The loop does not stop at a match, so when several ports hold the same identifiers the
    // highest one wins.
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
    const std::uint8_t port = singleton_.ucPortType_;
    const std::uint8_t subType = singleton_.ucSubType_;
    // Taken once for the routing checks; the state-report path looks the handler up again after
    // the observers, who may have changed it.
    const auto handler = replyHandler();

    if (port == wire::kBoxPort && subType == wire::kSubTypeBoxMessage) {
        if (handleAMStateReport(payload)) {
            tellObservers([](LinkObserver& o) { o.linkPortsReported(); });
            if (auto current = replyHandler())
                current->retrieveAMStateInfo();
        }
        return;
    }
    // Optical-module records are routed on sub-type alone, and only while the current handler asks
    // for them.
    if (subType == wire::kSubTypeOpticalModule && handler && handler->takesOpticalModuleReports()) {
        handler->handleResponseBodyLightVersion(payload);
        return;
    }
    if (subType == wire::kSubTypeInboundManagement) {
        const auto messageClass = readU8(payload, wire::kPayloadClassOffset);
        const auto code = readU8(payload, wire::kPayloadCodeOffset);
        if (!messageClass || !code)
            return;
        // KR and NS are answered here and never reach a handler; any other inbound management
        // packet must match a known AM.
        if (*messageClass == msgclass::kKeepalive && *code == msgclass::kKRCode) {
            handleIcmpKR(payload);
        } else if (*messageClass == msgclass::kDiscovery && *code == msgclass::kNSCode) {
            handleIcmpNS(payload);
        } else if (auto reply = parseGEHeader(payload)) {
            // A management packet carries no CRC of its own; a stale result of the last box
            // message must not fail it.
            singleton_.isCheckCrc_ = true;
            deliver(Reply{*code, reply->body, false, true, reply->port});
        }
        return;
    }
    // A box message from an AM port: its header's CRC result is both stored and carried, and the
    // body starts after that header.
    if (port != wire::kBoxPort && subType == wire::kSubTypeBoxMessage) {
        const auto header = wire::readBoxMessageHeader(payload);
        if (!header)
            return;
        singleton_.isCheckCrc_ = header->crcValid;
        deliver(Reply{header->code, payload.subspan(wire::kBoxMessageHeaderSize), true,
                      header->crcValid, port});
    }
}

void BoxLink::deliver(Reply reply) {
    if (reply.code == code::kSynTimeReply)
        return;  // the AM's acknowledgement of its new time carries nothing the handset needs
    // An owed reply goes only to its taker. If that taker has gone, the reply is still consumed
    // and never falls through to the handler. Replies from an earlier generation do not match and
    // take the paths below.
    if (auto owed = ledger_.arrived(reply.port, reply.code, amGeneration(reply.port),
                                    settings_.clock->secondsSince1970())) {
        reply.request = owed->request;
        if (auto taker = owed->taker.lock())
            taker->handleReply(reply);
        return;  // an answer to one who has gone is nobody else's
    }
    const auto handler = replyHandler();
    if (!handler)
        return;
    // ESN and MAC replies that nobody requested through the ledger are still treated as discovery
    // replies while the handler takes them.
    if (reply.viaBoxMessage && handler->takesDiscoveryReplies() &&
        (reply.code == code::kElabelReply || reply.code == code::kGetAMMacReply)) {
        discoveryReply(reply);
        return;
    }
    handler->handleReply(reply);
}

void BoxLink::discoveryReply(const Reply& reply) {
    std::optional<Failure> failure;
    if (reply.code == code::kElabelReply)
        failure = handleResponseBodyRetrieveAMEsn(reply.body, reply.port, reply.checked);
    else if (reply.code == code::kGetAMMacReply)
        failure = handleResponseBodyGetAMMac(reply.body, reply.port, reply.checked);
    if (!failure)
        return;
    // Told where the ports are shown; discovery asks again at the next poll.
    if (auto handler = replyHandler(); handler && handler->takesDiscoveryReplies())
        handler->discoveryReplyFailed(*failure);
}

}  // namespace amfield
