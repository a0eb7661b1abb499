/*
 * Holds the lazily created shared link state and the handset side of the per-port management
 * exchange. NS packets bind an AM's ids to the port whose stored ESN they carry and get an NA
 * reply. KR packets from a known AM mark its GE link up and get an answer. The box's state reports
 * drive a per-port countdown that sends a CA or an ESN request when it runs out. Every outgoing
 * frame goes through write, which drops it when it is missing or empty or when there is no
 * transport.
 */
#include "link/Singleton.h"

#include <algorithm>

#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"
#include "protocol/MessageFormat.h"

namespace amfield {
namespace {

// NS payload: the AM's ESN at secure offsets 20..51.
constexpr std::size_t kNSEsnOffset = wire::kPayloadSecureOffset + 20;

// The function-local static is created empty; sharedInstance fills it on first use.
std::unique_ptr<Singleton>& storage() {
    static std::unique_ptr<Singleton> instance;
    return instance;
}

}  // namespace

Singleton& Singleton::sharedInstance() {
    auto& instance = storage();
    if (!instance)
        instance = std::make_unique<Singleton>();
    return *instance;
}

void Singleton::resetSharedInstance() {
    Singleton& s = sharedInstance();
    if (s.connectTimer)
        s.connectTimer->invalidate();
    if (s.synchronizeTimer)
        s.synchronizeTimer->invalidate();
    // The old transport is released only after every field has been reset, so it is destroyed
    // while the state is already fresh.
    auto old = std::move(s.socket);
    s = Singleton{};  // reset in place: references taken earlier stay valid
    old.reset();
}

void Singleton::cutOffSocket() {
    SocketOfflineByWho = 1;
    // Both timers are invalidated before disconnecting, so neither can fire afterwards.
    if (connectTimer)
        connectTimer->invalidate();
    if (synchronizeTimer)
        synchronizeTimer->invalidate();
    if (socket)
        socket->disconnect();
}

std::int32_t Singleton::parseHeader(ByteView header) {
    if (header.size() < wire::kBoxHeaderSize)
        return -1;
    const auto fields = wire::readBoxFrameHeader(header.first<wire::kBoxHeaderSize>());
    ucPortType = fields.port;
    ucSubType = fields.subType;
    // The port and sub-type bytes are stored even when no body follows. A frame length of 12
    // returns -1, while a length of 20 returns 8.
    if (fields.frameLength < wire::kBoxHeaderSize + 1)
        return -1;
    return fields.frameLength - static_cast<std::int32_t>(wire::kBoxHeaderSize);
}

std::optional<Bytes> Singleton::parseGEHeader(ByteView payload) {
    if (payload.size() < wire::kMinManagementReplyPayload)
        return std::nullopt;
    const auto ids = wire::readManagementIds(payload);
    if (!ids)
        return std::nullopt;
    auto& g = GlobalVariable::sharedInstance();
    int matched = 0;
    // Every port is checked, so when several ports match, the highest one wins. Its stored
    // sequence number is taken from the packet before decryption.
    for (int port = 1; port <= 3; ++port) {
        if (*g.isAMID(port) && *g.amId(port) == ids->amId && *g.sAmId(port) == ids->subId)
            matched = port;
    }
    if (matched == 0)
        return std::nullopt;
    *g.caSeqNum(matched) = *wire::readManagementSequence(payload);
    return wire::decryptManagementPayload(payload);
}

void Singleton::handleResponseBodySynTime(ByteView) {
    // The AM's acknowledgement carries nothing the handset needs.
}

void Singleton::handleIcmpNS(ByteView payload) {
    if (payload.size() < kNSPayloadSize)
        return;
    const auto ids = wire::readManagementIds(payload);
    const ByteView esn = payload.subspan(kNSEsnOffset, EsnBytes{}.size());
    auto& g = GlobalVariable::sharedInstance();
    int matched = 0;
    for (int port = 1; port <= 3; ++port) {
        const EsnBytes& stored = *g.esn(port);
        // Each port whose stored ESN equals the payload's 32 ESN bytes receives the packet's ids,
        // but NA is sent only to the highest matching port.
        if (std::equal(stored.begin(), stored.end(), esn.begin())) {
            *g.isAMID(port) = true;
            *g.amId(port) = ids->amId;
            *g.sAmId(port) = ids->subId;
            matched = port;
        }
    }
    if (matched != 0)
        sendNA(matched);
}

void Singleton::handleIcmpKR(ByteView payload) {
    if (payload.size() < kKRPayloadSize)
        return;
    const auto ids = wire::readManagementIds(payload);
    auto& g = GlobalVariable::sharedInstance();
    for (int port = 1; port <= 3; ++port) {
        // Only the first port that matches is refreshed and answered; its countdown restarts at 6.
        if (*g.isAMID(port) && *g.amId(port) == ids->amId && *g.sAmId(port) == ids->subId) {
            *isGE(port) = true;
            *keepAliveThreshold(port) = kKRCountdown;
            write(MessageFormat::encodeKRAnswerPacket(port, payload), -1, 1);
            return;
        }
    }
}

void Singleton::sendCA(int port) {
    auto& g = GlobalVariable::sharedInstance();
    // The request is dropped when the store has no ESN for the port.
    if (!g.esn(port))
        return;
    *keepAliveThreshold(port) = port == 1 ? kCACountdownPort1 : kCACountdownPorts2And3;
    write(MessageFormat::encodeCAPacket(port, *g.esn(port), *g.mac(port)), -1, 1);
}

void Singleton::sendNA(int port) {
    auto& g = GlobalVariable::sharedInstance();
    if (!g.mac(port))
        return;
    write(MessageFormat::encodeNAPacket(port, *g.mac(port), *g.amId(port), *g.sAmId(port)), -1, 1);
}

void Singleton::keepaliveOver(int port) {
    *isGE(port) = false;
    sendCA(port);
}

void Singleton::retrieveAMEsn(int port) {
    write(MessageFormat::encodeESNRequestPacket(port), -1, 1);
}

bool Singleton::handleAMStateReport(ByteView body) {
    // Byte 0 is a status that must be 0, and bytes 1 to 3 hold the states of ports 1 to 3.
    if (body.size() < 4 || body[0] != 0)
        return false;
    for (int port = 1; port <= 3; ++port)
        updatePortState(port, body[port]);
    return true;
}

void Singleton::updatePortState(int port, std::uint8_t state) {
    if (!AM(port))
        return;
    auto& g = GlobalVariable::sharedInstance();
    // Going offline clears the ESN and the AM ids, so the next time the port comes online it is
    // discovered again from the start.
    if (state == kPortOffline) {
        *AM(port) = kPortOffline;
        *keepAliveThreshold(port) = 0;
        *isGE(port) = false;
        if (*isAMEsn(port)) {
            *isAMEsn(port) = false;
            g.esn(port)->fill(0);
        }
        if (*g.isAMID(port)) {
            *g.isAMID(port) = false;
            *g.amId(port) = 0;
            *g.sAmId(port) = 0;
        }
    } else if (state == kPortOnline) {
        *AM(port) = kPortOnline;
        // An offline port's countdown was left at 0, so the first online report after it drops to
        // -1 and acts at once: a CA when the ESN is known, otherwise an ESN request.
        if (--*keepAliveThreshold(port) < 0) {
            *isGE(port) = false;
            if (*isAMEsn(port)) {
                sendCA(port);
            } else {
                retrieveAMEsn(port);
            }
        }
    }
}

// Every port starts offline, with its sequence number back at the initial value, before a new
// attempt.
void Singleton::resetForConnectionAttempt() {
    auto& g = GlobalVariable::sharedInstance();
    for (int port = 1; port <= 3; ++port) {
        *AM(port) = kPortOffline;
        *isGE(port) = false;
        *keepAliveThreshold(port) = 0;
        *isAMEsn(port) = false;
        *g.caSeqNum(port) = kInitialSequenceNumber;
        *g.isAMID(port) = false;
    }
    isNetworkOffFromInfoOrBurn = false;
}

void Singleton::write(const std::optional<Bytes>& frame, double timeout, long tag) {
    // A frame the encoder could not build (nothing or empty) is dropped, and so is every write
    // while no transport exists.
    if (!frame || frame->empty() || !socket)
        return;
    socket->writeData(*frame, timeout, tag);
}

}  // namespace amfield
