// Discovery and keepalive: each port the box reports online is asked for its ESN, then its MAC,
// then announced with a CA; an NS with a known ESN teaches the AM's identifiers and is answered
// with an NA; a KR from a known AM is answered and keeps the port on its GE link until the
// countdown, driven by the poll, runs out.
#include <algorithm>

#include "link/BoxLink.h"
#include "protocol/Envelope.h"

namespace amfield {
namespace {

// NS payload: the AM's ESN at secure offsets 20..51.
constexpr std::size_t kNSEsnOffset = wire::kPayloadSecureOffset + 20;

}  // namespace

bool BoxLink::handleAMStateReport(ByteView body) {
    // body[0] is the status and body[1..3] are the states of ports 1 to 3.
    if (body.size() < 4 || body[0] != 0)
        return false;
    for (int port = 1; port <= 3; ++port)
        updatePortState(port, body[port]);
    return true;
}

void BoxLink::updatePortState(int port, std::uint8_t state) {
    PortState* const p = singleton_.mutablePort(port);
    GlobalVariable& g = globalVariable_;
    if (!p)
        return;
    // The generation steps only on a change to offline, so repeated offline reports leave owed
    // requests matching. The learned ESN and AM identifiers are cleared with it.
    if (state == kPortOffline) {
        if (p->AM != kPortOffline)
            ++amGenerations_[static_cast<std::size_t>(port - 1)];
        p->AM = kPortOffline;
        p->keepAliveThreshold = 0;
        p->isGE = false;
        if (p->isAMEsn) {
            p->isAMEsn = false;
            g.esn(port)->fill(0);
        }
        if (*g.isAMID(port)) {
            *g.isAMID(port) = false;
            *g.amId(port) = 0;
            *g.sAmId(port) = 0;
        }
    } else if (state == kPortOnline) {
        p->AM = kPortOnline;
        // The countdown drops by one each poll. With 2 left, two polls pass quietly and the third
        // acts: it leaves the GE link and sends a CA when the ESN is known, an ESN request
        // otherwise.
        if (--p->keepAliveThreshold < 0) {
            p->isGE = false;
            if (p->isAMEsn) {
                sendCA(port);
            } else {
                retrieveAMEsn(port);
            }
        }
    }
}

void BoxLink::retrieveAMEsn(int port) {
    // The reply is owed to discovery_, so it reaches discoveryReply() whatever screen is in front.
    sendRequest(MessageFormat::encodeESNRequestPacket(port), port, code::kElabelReply, discovery_);
}

void BoxLink::sendCA(int port) {
    if (!globalVariable_.esn(port))
        return;
    // Restarts the countdown, so the next CA or ESN request waits that many polls. Port 1 has its
    // own countdown value.
    singleton_.mutablePort(port)->keepAliveThreshold =
        port == 1 ? kCACountdownPort1 : kCACountdownPorts2And3;
    write(
        MessageFormat::encodeCAPacket(port, *globalVariable_.esn(port), *globalVariable_.mac(port)),
        -1, 1);
}

void BoxLink::sendNA(int port) {
    GlobalVariable& g = globalVariable_;
    if (!g.mac(port))
        return;
    // Uses format_ rather than a static builder, so the packet is built over this link's identity
    // store.
    write(format_.encodeNAPacket(port, *g.mac(port), *g.amId(port), *g.sAmId(port)), -1, 1);
}

void BoxLink::keepaliveOver(int port) {
    singleton_.mutablePort(port)->isGE = false;
    sendCA(port);
}

void BoxLink::handleIcmpNS(ByteView payload) {
    if (payload.size() < kNSPayloadSize)
        return;
    const auto ids = wire::readManagementIds(payload);
    const ByteView esn = payload.subspan(kNSEsnOffset, EsnBytes{}.size());
    GlobalVariable& g = globalVariable_;
    int matched = 0;
    for (int port = 1; port <= 3; ++port) {
        const EsnBytes& stored = *g.esn(port);
        // Every port holding this ESN learns the identifiers, but only the highest matching port
        // is answered with an NA.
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

void BoxLink::handleIcmpKR(ByteView payload) {
    if (payload.size() < kKRPayloadSize)
        return;
    const auto ids = wire::readManagementIds(payload);
    GlobalVariable& g = globalVariable_;
    for (int port = 1; port <= 3; ++port) {
        // Only the first matching port is put on its GE link. Its countdown is set to
        // kKRCountdown, which holds off CAs for that many polls.
        if (*g.isAMID(port) && *g.amId(port) == ids->amId && *g.sAmId(port) == ids->subId) {
            singleton_.mutablePort(port)->isGE = true;
            singleton_.mutablePort(port)->keepAliveThreshold = kKRCountdown;
            // The answer is built from the KR's own payload.
            write(MessageFormat::encodeKRAnswerPacket(port, payload), -1, 1);
            return;
        }
    }
}

std::optional<Failure> BoxLink::handleResponseBodyRetrieveAMEsn(ByteView body, int AMNumber,
                                                                bool isCheckCrc) {
    // A decoding failure goes back to discoveryReply() for the operator to see.
    auto decoded = decodeElabel(body, isCheckCrc, language());
    if (!decoded)
        return decoded.failure();
    if (!decoded->record)
        return std::nullopt;  // label status other than 1
    // Stored as the link's last electronic label, the same record rememberElabel() sets for the
    // label screen.
    singleton_.elabel_ = *decoded->record;
    if (EsnBytes* esn = globalVariable_.esn(AMNumber)) {
        *esn = barCodeOf(singleton_.elabel_);
        singleton_.mutablePort(AMNumber)->isAMEsn = true;
    }
    // ESN known, so discovery chains straight to the MAC request.
    sendRequest(MessageFormat::encodeGetAMMacPacket(AMNumber, 1), AMNumber, code::kGetAMMacReply,
                discovery_);
    return std::nullopt;
}

std::optional<Failure> BoxLink::handleResponseBodyGetAMMac(ByteView body, int AMNumber,
                                                           bool isCheckCrc) {
    auto decoded = decodePortMac(body, isCheckCrc, language());
    if (!decoded)
        return std::nullopt;  // a clear reply check or another tag: nothing on this screen
    if (!*decoded)
        return decoded->failure();
    MacBytes* mac = globalVariable_.mac(AMNumber);
    if (!mac)
        return std::nullopt;
    *mac = decoded->value();
    sendCA(AMNumber);
    tellObservers([AMNumber](LinkObserver& o) { o.linkAMIdentified(AMNumber); });
    return std::nullopt;
}

}  // namespace amfield
