/*
 * Handles one handset connection. SessionStream delivers whole frames to streamFrame, which
 * records each frame, reports its problems as violations and dispatches it by kind. Discovery (CA,
 * then NS), keepalive (NA, then periodic KRs) and KR answers are handled per port in `links_`.
 * Requests are answered through answerAsAm, either inline or through the slot's request queue when
 * an AM latency is set. The answer then passes through replyFromAm and emitAmReply, which apply
 * the reply faults configured for its reply code.
 */
#include "emulator/BoxSession.h"

#include <algorithm>
#include <chrono>

#include "emulator/AmBehaviour.h"
#include "emulator/AmPackets.h"
#include "emulator/ReplyBodies.h"
#include "emulator/SettingsHistory.h"
#include "protocol/Envelope.h"

namespace amfield::emulator {
namespace {

// Waits are never shorter than 1 ms: zero or a negative interval becomes 0.001 s, and 0.25 s
// becomes 250 ms in the timer's own tick.
asio::steady_timer::duration secondsToDuration(double seconds) {
    return std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.001)));
}

}  // namespace

BoxSession::BoxSession(EmulatorCore& core, int id, asio::ip::tcp::socket socket)
    : core_(core),
      id_(id),
      stream_(std::make_shared<SessionStream>(std::move(socket))),
      checks_(core, [this](int port, std::string what, ByteView bytes) {
          violation(port, std::move(what), bytes);
      }) {
    // Link i serves port i + 1 and starts at the sequence number of the AM currently in that slot.
    for (std::size_t i = 0; i < links_.size(); ++i)
        links_[i].amSequence = core_.ams[i].profile.firstSequenceNumber;
}

void BoxSession::start() {
    stream_->start(weak_from_this());
}

void BoxSession::close() {
    if (!open_)
        return;
    // Holds a reference until the end, because core_.sessionClosed may drop the emulator's own
    // reference to this session while close() is still running.
    auto keep = shared_from_this();
    open_ = false;
    stream_->close();
    for (AmLink& link : links_) {
        if (link.krTimer)
            link.krTimer->cancel();
    }
    // Cancelled delay handlers still run with an error code; they erase their timer from the
    // already cleared set and send nothing.
    for (const auto& timer : delayTimers_)
        timer->cancel();
    delayTimers_.clear();
    core_.sessionClosed(id_);
}

// ---- the stream -----------------------------------------------------------------------------

void BoxSession::streamShortHeader(ByteView header) {
    // The stream delivers a header announcing less than its own 12 bytes; it is recorded as a
    // Malformed frame and reported as a violation, and no reply is sent.
    const std::uint16_t announced = *readU16LE(header, wire::kBoxHeaderLengthOffset);
    const std::uint8_t port = header[wire::kBoxHeaderPortOffset];
    core_.recordFrame(id_, ReceivedFrame{FrameKind::Malformed, port, kChannelNone,
                                         Bytes(header.begin(), header.end())});
    violation(port,
              "box frame header announces " + std::to_string(announced) +
                  " bytes, less than its own 12-byte header",
              header);
}

void BoxSession::streamClosed() {
    close();
}

void BoxSession::streamFrame(ByteView raw) {
    const InboundFrame f = inspectFrame(raw);
    core_.recordFrame(id_,
                      ReceivedFrame{f.kind, f.port, f.channelType, Bytes(raw.begin(), raw.end())});
    for (const std::string& problem : f.problems)
        violation(f.port, problem, raw);
    // A device discards what it cannot trust; the handset then sees no reply.
    if (!f.problems.empty())
        return;

    switch (f.kind) {
        // The AM state request is answered by the box itself, at once and without the AM latency,
        // with the core notified before and after the reply is sent.
        case FrameKind::AmStateRequest:
            core_.portStatesRequested(id_);
            stream_->send(amStateReply(core_));
            core_.portStatesSent(id_);
            return;
        case FrameKind::OpticalQuery: {
            const AmSlot* slot = core_.slot(f.port);
            // An unknown or unplugged port gets no optical record, and the handset sees no reply.
            if (slot && slot->plugged)
                stream_->send(opticalRecordFrame(f.port, slot->profile.optical));
            return;
        }
        case FrameKind::CA:
            onCA(f, raw);
            return;
        case FrameKind::NA:
            onNA(f, raw);
            return;
        case FrameKind::KRAnswer:
            onKRAnswer(f, raw);
            return;
        case FrameKind::Malformed:
            return;
        default:
            onRequest(f, raw);
            return;
    }
}

// ---- the AMs' side --------------------------------------------------------------------------

void BoxSession::onCA(const InboundFrame& f, ByteView raw) {
    AmSlot* slot = core_.slot(f.port);
    if (!slot || !slot->plugged)
        return;
    checks_.checkDestinationMac(f, raw);
    // Compares all 32 bytes of the CA's ESN field with the slot's ESN, padded the same way
    // esnField pads it.
    if (f.caEsn != esnField(slot->profile.esn))
        return;  // announced to another AM: not ours to answer
    AmLink& link = links_[f.port - 1];
    link.announced = true;
    checks_.nsSent(f.port);
    // Post-increment: the NS takes the link's current sequence number, and the next packet from
    // this AM takes the one after it.
    stream_->send(buildNSFrame(f.port, slot->profile, link.amSequence++));
}

void BoxSession::onNA(const InboundFrame& f, ByteView raw) {
    if (!core_.slot(f.port) || !checks_.admitNA(f, raw))
        return;
    AmLink& link = links_[f.port - 1];
    // A repeated NA while keepalive runs starts no second KR chain; after an unplug, keepalive is
    // false again and the next admitted NA restarts it.
    if (link.keepalive)
        return;
    link.keepalive = true;
    sendKr(f.port);
    scheduleKr(f.port);
}

void BoxSession::onKRAnswer(const InboundFrame& f, ByteView raw) {
    if (!core_.slot(f.port))
        return;
    // Only answers that pass the checks count towards krAnswered, which status() reports against
    // krSent.
    if (checks_.checkKRAnswer(f, raw))
        ++links_[f.port - 1].krAnswered;
}

void BoxSession::onRequest(const InboundFrame& f, ByteView raw) {
    AmSlot* slot = core_.slot(f.port);
    if (!slot)
        return;
    // The management checks run before the plugged test, so violations in a request to an
    // unplugged port are still recorded.
    if (f.channelType == kChannelManagement && !checks_.admitManagement(f, raw, false))
        return;
    if (!slot->plugged)
        return;  // nothing behind the port answers
    if (f.kind == FrameKind::CheckNodeQuery)
        checks_.checkCheckNodePage(f, raw, slot->profile);
    const auto arrived = std::chrono::steady_clock::now();
    // A latency of zero or less answers inline; otherwise the request waits in the slot's queue
    // behind earlier requests to the same AM.
    if (core_.amLatency.count() <= 0) {
        answerAsAm(f, arrived);
        return;
    }
    // The AM serves the request even if this handset has gone by then; only the reply is lost.
    slot->requests.push(*core_.io, core_.amLatency,
                        [self = shared_from_this(), f, arrived] { self->answerAsAm(f, arrived); });
}

void BoxSession::answerAsAm(const InboundFrame& f, std::chrono::steady_clock::time_point arrived) {
    // The slot exists because onRequest checked the same port before answering or queueing.
    AmSlot& slot = *core_.slot(f.port);
    auto answer = answerRequest(slot, f, core_.replyFault(replyCodeOf(f.kind)));
    // No answer means no reply, no settings event and no answered-request record.
    if (!answer)
        return;
    if (changesSettings(f.kind)) {
        SettingsEvent event;
        // Every settings-changing request leaves an event, whether the AM stored the value or
        // refused it, with the settings as they are after the answer.
        event.kind = answer->stored ? SettingsEvent::Kind::Stored : SettingsEvent::Kind::Refused;
        event.port = f.port;
        event.request = f.kind;
        event.settings = slot.profile.settings;
        event.esn = slot.profile.esn;
        core_.recordSettingsEvent(std::move(event));
    }
    replyFromAm(f, slot.profile, std::move(*answer));
    core_.recordAnswered(AnsweredRequest{id_, f.port, slot.profile.esn, f.kind, arrived,
                                         std::chrono::steady_clock::now()});
}

void BoxSession::replyFromAm(const InboundFrame& request, const AmProfile& am, AmAnswer answer) {
    const auto fault = core_.replyFault(answer.replyCode);
    // WrongTag adds 1 to the first big-endian 16-bit value of the body (0x0018 becomes 0x0019, and
    // 0xFFFF wraps to 0); bodies shorter than 2 bytes are left as they are.
    if (fault && fault->kind == ReplyFault::Kind::WrongTag && answer.body.size() >= 2) {
        storeU16BE(answer.body, 0, static_cast<std::uint16_t>(*readU16BE(answer.body, 0) + 1));
    }
    // A dropped reply ends here: no sequence number is taken, and no MAC or settings report is
    // recorded.
    if (fault && fault->kind == ReplyFault::Kind::Drop)
        return;
    const int port = request.port;
    const int channel = request.channelType;
    const std::uint8_t messageClass = request.messageClass;
    if (fault && fault->kind == ReplyFault::Kind::Delay) {
        // The timer is kept in delayTimers_ so close() can cancel it; the handler also holds it,
        // so it stays alive until the handler runs.
        auto timer = std::make_shared<asio::steady_timer>(stream_->executor());
        delayTimers_.insert(timer);
        timer->expires_after(secondsToDuration(fault->delaySeconds));
        // The reply is the answering AM's, even if a swap has put another on the port by then.
        timer->async_wait([self = shared_from_this(), timer, port, channel, messageClass, am,
                           answer = std::move(answer), fault](asio::error_code ec) {
            self->delayTimers_.erase(timer);
            // On a cancelled wait or a closed session nothing is sent.
            if (ec || !self->open_)
                return;
            self->emitAmReply(port, channel, messageClass, am, answer, fault);
        });
        return;
    }
    emitAmReply(port, channel, messageClass, am, answer, fault);
}

void BoxSession::emitAmReply(int port, int channelType, std::uint8_t messageClass,
                             const AmProfile& am, const AmAnswer& answer,
                             std::optional<ReplyFault> fault) {
    AmLink& link = links_[port - 1];
    const auto isFault = [&](ReplyFault::Kind kind) { return fault && fault->kind == kind; };
    const int replyCode = answer.replyCode;
    Bytes frame;
    if (channelType == kChannelBoxMessage) {
        frame = wire::buildBoxMessageFrame(static_cast<std::uint8_t>(port),
                                           static_cast<std::uint16_t>(replyCode), answer.body);
        if (isFault(ReplyFault::Kind::BadCrc))
            frame[19] ^= 0x5A;
    } else {
        // Only management replies use the AM's sequence; the number is taken before the build, so
        // it is used up even when buildManagementReply fails.
        const std::uint32_t sequence = link.amSequence++;
        auto built = buildManagementReply(
            port, am, messageClass, static_cast<std::uint8_t>(replyCode), sequence, answer.body);
        if (!built)
            return;
        frame = std::move(*built);
        // Tells the checks which sequence number this reply carried.
        checks_.managementReplySent(port, sequence);
    }
    // Management packets carry no CRC: only a box message's is broken by the fault.
    const bool damaged = isFault(ReplyFault::Kind::WrongTag) ||
                         (isFault(ReplyFault::Kind::BadCrc) && channelType == kChannelBoxMessage);
    // `damaged` tells the checks and the history whether the handset received the reported values
    // intact, or received them under a wrong tag or a broken CRC.
    if (answer.reportedMac)
        checks_.macReported(port, *answer.reportedMac, !damaged);
    if (answer.reportedSettings) {
        SettingsEvent event;
        event.kind = SettingsEvent::Kind::Answered;
        event.port = port;
        event.settings = *answer.reportedSettings;
        event.intact = !damaged;
        event.esn = am.esn;
        core_.recordSettingsEvent(std::move(event));
    }
    stream_->send(std::move(frame));
}

// ---- keepalive ------------------------------------------------------------------------------

void BoxSession::sendKr(int port) {
    AmLink& link = links_[port - 1];
    // KRs share the link's sequence with NS and management replies; each KR takes the next number,
    // and its number is registered with the checks before the frame is sent.
    const std::uint32_t sequence = link.amSequence++;
    checks_.krSent(port, sequence);
    ++link.krSent;
    stream_->send(buildKRFrame(port, core_.slot(port)->profile, sequence));
}

void BoxSession::scheduleKr(int port) {
    AmLink& link = links_[port - 1];
    // A link creates one timer and reuses it for every later interval.
    if (!link.krTimer)
        link.krTimer = std::make_unique<asio::steady_timer>(stream_->executor());
    link.krTimer->expires_after(secondsToDuration(core_.krIntervalSeconds));
    link.krTimer->async_wait([self = shared_from_this(), port](asio::error_code ec) {
        if (ec || !self->open_)
            return;
        AmLink& l = self->links_[port - 1];
        // After an unplug, keepalive is false, so this chain stops until a new NA starts one.
        if (!l.keepalive)
            return;
        const AmSlot& slot = *self->core_.slot(port);
        // While the AM is unplugged or its KRs are stopped, no KR is sent but the chain keeps
        // rescheduling, so plugging the AM back in or resuming its KRs needs no new NA.
        if (slot.plugged && slot.krEnabled)
            self->sendKr(port);
        self->scheduleKr(port);
    });
}

void BoxSession::amUnplugged(int port) {
    AmLink& link = links_[port - 1];
    // The AM must be discovered again (CA, then NA) before it answers the handset's discovery or
    // sends KRs again.
    link.announced = false;
    link.keepalive = false;
    if (link.krTimer)
        link.krTimer->cancel();
}

void BoxSession::amReplaced(int port) {
    amUnplugged(port);
    // Runs after amUnplugged, with the slot already holding the new AM's profile.
    links_[port - 1].amSequence = core_.slot(port)->profile.firstSequenceNumber;
}

AmLinkStatus BoxSession::status(int port) const {
    const AmLink& link = links_[port - 1];
    return AmLinkStatus{link.announced, link.keepalive, link.krSent, link.krAnswered,
                        checks_.handsetSequence(port)};
}

// ---- violations and stream faults -----------------------------------------------------------

void BoxSession::violation(int port, std::string what, ByteView bytes) {
    // Every violation carries this session's id and a copy of the offending bytes.
    core_.recordViolation(Violation{id_, port, std::move(what), Bytes(bytes.begin(), bytes.end())});
}

void BoxSession::injectStreamFault(StreamFault fault) {
    // After close() a stream fault is ignored.
    if (open_)
        stream_->injectFault(fault);
}

}  // namespace amfield::emulator
