// The one owner of the connection to the burner box. It is the transport's only delegate: it
// finds the box and connects, cuts the connection off, runs the 2 s poll and the 30 min time
// synchronisation, reads the stream frame by frame (12-byte header, then the payload it
// announces), routes every frame, keeps the AMs discovered and their keepalives answered, and
// hands the AMs' replies, the port-state reports and the loss of the connection to the screen
// that holds the reply-handler role. Main queue only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "i18n/Translator.h"
#include "link/Clock.h"
#include "link/DefaultGateway.h"
#include "link/LinkObserver.h"
#include "link/LinkReplyHandler.h"
#include "link/RequestLedger.h"
#include "link/Singleton.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"
#include "queue/MainQueue.h"
#include "transport/AsyncTcpClient.h"

namespace amfield {

inline constexpr long kHeaderTag = 0;
inline constexpr long kBodyTag = 1;

// Where the box is and the link's timing. Read when they are used, so a front end or a test may
// fill them in after the link is made.
struct LinkSettings {
    MainQueue* mainQueue = nullptr;
    const Clock* clock = nullptr;
    // The Wi-Fi default gateway as a dotted quad, or nothing.
    std::function<std::optional<std::string>()> gatewayLookup;
    // `--box HOST[:PORT]`: connect there instead of the gateway.
    std::optional<BoxAddress> boxOverride;

    double connectTimeoutSeconds = 3.0;
    double pollIntervalSeconds = 2.0;
    double synchronizeIntervalSeconds = 1800.0;
    double pollWriteTimeoutSeconds = 1.0;
    // The operator's language for the failures that discovery reports; nullptr: the original
    // texts. Outlives the link.
    const Translator* translator = nullptr;
};

// The direction of a frame as the trace records it.
enum class FrameDirection { Sent, Received };

class BoxLink {
public:
    // All three outlive the link.
    BoxLink(const LinkSettings& settings, Singleton& singleton, GlobalVariable& globalVariable);
    // Stops the timers and drops the transport; no callback reaches a handler afterwards.
    ~BoxLink();
    BoxLink(const BoxLink&) = delete;
    BoxLink& operator=(const BoxLink&) = delete;

    // The screen in front registers itself; held weakly. Frames keep flowing while none is set.
    void setReplyHandler(std::weak_ptr<LinkReplyHandler> handler) { handler_ = std::move(handler); }
    std::shared_ptr<LinkReplyHandler> replyHandler() const { return handler_.lock(); }
    // The services below the screens; held weakly, told of each event before the handler.
    void addObserver(std::weak_ptr<LinkObserver> observer);

    // Resets the link state of every port, finds the box and starts connecting with a fresh
    // transport. False when the attempt is refused at once (no host); the outcome otherwise
    // arrives later: the timers and the read loop start, or the handler hears linkDidFail.
    bool socketConnectHost();
    // Stops both timers and closes the transport (a requested close: no failure is reported).
    void cutOffSocket();
    // A new connection in place of the old: cutOffSocket(), then socketConnectHost(). There is no
    // automatic reconnection: the AM state screen asks for this when the operator does.
    bool reconnect();
    // Lets the transport go, for good (the application's shutdown).
    void closeTransport();
    // The electronic label a screen read last (what the label screen shows for a status other than
    // 1), and the end of a port's GE link after a key or factory change (requests go as box
    // messages until the AM's next keepalive): the only link state the screens change, through
    // the link.
    void rememberElabel(const ElabelRecord& record) { singleton_.elabel_ = record; }
    void dropGELink(int port);

    // Writes a frame (or several back to back); nothing for an empty frame or without transport.
    void write(const std::optional<Bytes>& frame, double timeout, long tag);
    // Writes a request to the AM on `port` (one frame, or several back to back) that is answered
    // by one reply of each of `replyCodes`, and sends those replies to `taker` (held weakly: the
    // replies of a taker that has gone are dropped). The request's id, which the replies carry;
    // 0 when nothing was written.
    std::uint64_t sendRequest(const std::optional<Bytes>& frame, int port,
                              std::span<const std::uint8_t> replyCodes,
                              std::weak_ptr<LinkReplyHandler> taker);
    std::uint64_t sendRequest(const std::optional<Bytes>& frame, int port, std::uint8_t replyCode,
                              std::weak_ptr<LinkReplyHandler> taker) {
        return sendRequest(frame, port, std::span<const std::uint8_t>(&replyCode, 1),
                           std::move(taker));
    }
    // The asker of `request` stopped waiting for it (see RequestLedger::abandon).
    void abandonRequest(std::uint64_t request) { ledger_.abandon(request); }
    // Replies still owed on `port` for `replyCode` (the tests look into it).
    std::size_t owedReplies(int port, std::uint8_t replyCode);
    // The request builders over this link's identity store.
    MessageFormat& format() { return format_; }

    // The poll: one AM state request.
    void longConnectToSocket();
    // Sets the clock of every online AM, in port order, all with the same time value.
    void synchronizeTime();

    // Stores the port and sub-type of a 12-byte box frame header and returns the payload length
    // still to read, or -1 when the frame length is below 13.
    std::int32_t parseHeader(ByteView header);
    // The port whose stored identifiers match a management packet from an AM and the decrypted
    // reply body (the port's sequence number takes the packet's); nothing for an unknown AM or a
    // payload under 74 bytes.
    struct ManagementReply {
        int port = 0;
        Bytes body;
    };
    std::optional<ManagementReply> parseGEHeader(ByteView payload);
    // Routes one payload by the header fields that parseHeader() stored last: the box's AM state
    // report, an optical-module record, KR and NS, a management reply from a known AM, or a box
    // message; what has no taker is dropped.
    void dispatchBody(ByteView payload);

    // Discovery and keepalive.
    // The box's AM state reply (status, then the three port states). False when it is ignored
    // (status not 0, or shorter than 4 bytes); otherwise the ports are updated in order 1, 2, 3.
    bool handleAMStateReport(ByteView body);
    void updatePortState(int port, std::uint8_t state);
    void retrieveAMEsn(int port);
    void sendCA(int port);
    void sendNA(int port);
    // The AM announcing itself: learns its identifiers by ESN and answers with one NA.
    void handleIcmpNS(ByteView payload);
    // A keepalive request: puts the first matching port on its GE link and answers.
    void handleIcmpKR(ByteView payload);
    // The ESN (electronic label) and MAC replies of discovery; the failure the operator is shown,
    // if any.
    std::optional<Failure> handleResponseBodyRetrieveAMEsn(ByteView body, int AMNumber,
                                                           bool isCheckCrc);
    std::optional<Failure> handleResponseBodyGetAMMac(ByteView body, int AMNumber, bool isCheckCrc);

    // Names the AM on `port` as this link knows it: changes whenever the port is reported offline
    // or a new connection is attempted, so that what was asked of an earlier AM (or over an
    // earlier link) can be told from what is asked now.
    std::uint64_t amGeneration(int port) const {
        return port >= 1 && port <= 3 ? amGenerations_[static_cast<std::size_t>(port - 1)] : 0;
    }

    // Every frame written and every frame read, for the trace; optional.
    std::function<void(FrameDirection direction, ByteView frame)> onFrame;

private:
    const Translator& language() const {
        return settings_.translator ? *settings_.translator : Translator::original();
    }
    class TransportDelegate;
    friend class TransportDelegate;

    void socketDidConnectToHost(AsyncTcpClient* sock);
    void socketDidReadData(AsyncTcpClient* sock, const Bytes& data, long tag);
    void socketDidDisconnect(AsyncTcpClient* sock, const std::optional<TcpError>& error);
    bool isCurrentSocket(const AsyncTcpClient* sock) const {
        return sock != nullptr && sock == singleton_.socket_.get();
    }
    void queueHeaderRead();
    void deliver(Reply reply);
    // Discovery's ESN and MAC replies.
    void discoveryReply(const Reply& reply);
    class DiscoveryTaker;
    void resetForConnectionAttempt();
    void keepaliveOver(int port);
    void stopTimers();

    const LinkSettings& settings_;
    Singleton& singleton_;
    GlobalVariable& globalVariable_;
    MessageFormat format_;
    void tellObservers(const std::function<void(LinkObserver&)>& event);

    std::weak_ptr<LinkReplyHandler> handler_;
    std::vector<std::weak_ptr<LinkObserver>> observers_;
    std::shared_ptr<TransportDelegate> delegate_;
    std::shared_ptr<LinkReplyHandler> discovery_;
    RequestLedger ledger_;
    Bytes pendingHeader_;  // the header of the frame whose payload is being read (for the trace)
    std::array<std::uint64_t, 3> amGenerations_{1, 1, 1};
};

}  // namespace amfield
