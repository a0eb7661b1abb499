#include "emulator/BoxSession.h"

#include <algorithm>
#include <chrono>

#include "emulator/AmPackets.h"
#include "emulator/ReplyBodies.h"
#include "protocol/Envelope.h"

namespace amfield::emulator {
namespace {

constexpr std::uint32_t kHandsetInitialSequence = 1121;
constexpr std::size_t kMaxTracked = 256;  // bound on remembered KRs and adoptable replies

std::string macText(const wire::Mac& mac) {
    return hexString(mac);
}

std::string idsText(std::uint32_t amId, std::uint16_t subId) {
    Bytes b;
    appendU32BE(b, amId);
    appendU16BE(b, subId);
    return hexString(ByteView(b).first(4)) + " / " + hexString(ByteView(b).subspan(4));
}

template <typename T>
void pushBounded(std::deque<T>& queue, T value) {
    queue.push_back(value);
    if (queue.size() > kMaxTracked)
        queue.pop_front();
}

asio::steady_timer::duration secondsToDuration(double seconds) {
    return std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.001)));
}

}  // namespace

BoxSession::BoxSession(EmulatorCore& core, int id, asio::ip::tcp::socket socket)
    : core_(core), id_(id), socket_(std::move(socket)) {
    for (std::size_t i = 0; i < links_.size(); ++i) {
        links_[i].amSequence = core_.ams[i].profile.firstSequenceNumber;
        links_[i].handsetSequence = kHandsetInitialSequence;
    }
}

void BoxSession::start() {
    readHeader();
}

void BoxSession::close() {
    if (!open_)
        return;
    auto keep = shared_from_this();
    open_ = false;
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    for (AmLink& link : links_) {
        if (link.krTimer)
            link.krTimer->cancel();
    }
    for (const auto& timer : delayTimers_)
        timer->cancel();
    delayTimers_.clear();
    core_.sessionClosed(id_);
}

// ---- reading ------------------------------------------------------------------------------

void BoxSession::readHeader() {
    asio::async_read(
        socket_, asio::buffer(header_),
        [self = shared_from_this()](asio::error_code ec, std::size_t) {
            if (ec || !self->open_) {
                self->close();
                return;
            }
            const std::uint16_t announced =
                static_cast<std::uint16_t>(self->header_[2] | (self->header_[3] << 8));
            if (announced < wire::kBoxHeaderSize) {
                self->core_.recordFrame(
                    self->id_, ReceivedFrame{FrameKind::Malformed, self->header_[5], kChannelNone,
                                             Bytes(self->header_.begin(), self->header_.end())});
                self->violation(self->header_[5],
                                "box frame header announces " + std::to_string(announced) +
                                    " bytes, less than its own 12-byte header",
                                self->header_);
                self->readHeader();
                return;
            }
            if (announced == wire::kBoxHeaderSize) {
                self->onFrame(self->header_);
                if (self->open_)
                    self->readHeader();
                return;
            }
            self->readBody(announced - wire::kBoxHeaderSize);
        });
}

void BoxSession::readBody(std::size_t size) {
    frame_.assign(header_.begin(), header_.end());
    frame_.resize(wire::kBoxHeaderSize + size);
    asio::async_read(socket_, asio::buffer(frame_.data() + wire::kBoxHeaderSize, size),
                     [self = shared_from_this()](asio::error_code ec, std::size_t) {
                         if (ec || !self->open_) {
                             self->close();
                             return;
                         }
                         const Bytes frame = std::move(self->frame_);
                         self->onFrame(frame);
                         if (self->open_)
                             self->readHeader();
                     });
}

void BoxSession::onFrame(ByteView raw) {
    const InboundFrame f = inspectFrame(raw);
    core_.recordFrame(id_,
                      ReceivedFrame{f.kind, f.port, f.channelType, Bytes(raw.begin(), raw.end())});
    for (const std::string& problem : f.problems)
        violation(f.port, problem, raw);
    // A device discards what it cannot trust; the handset then sees no reply.
    if (!f.problems.empty())
        return;

    switch (f.kind) {
        case FrameKind::AmStateRequest: {
            std::array<std::uint8_t, 3> states{};
            for (int port = 1; port <= 3; ++port) {
                const AmSlot& slot = *core_.slot(port);
                states[port - 1] = slot.stateOverride.value_or(slot.plugged ? 0 : 1);
            }
            send(amStateReplyFrame(core_.boxStatus, states));
            return;
        }
        case FrameKind::OpticalQuery: {
            const AmSlot* slot = core_.slot(f.port);
            if (slot && slot->plugged)
                send(opticalRecordFrame(f.port, slot->profile.optical));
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

// ---- checks that need the session's memory -----------------------------------------------

bool BoxSession::admitManagement(const InboundFrame& f, ByteView raw, bool sendThenIncrement) {
    const AmSlot& slot = *core_.slot(f.port);
    const AmProfile& am = slot.profile;
    const bool ours = f.amId == am.amId && f.subId == am.subId;
    // The handset consumed a sequence number of the port whatever becomes of the packet, so the
    // model follows it even where the AM ignores the packet.
    checkSequence(f, raw, sendThenIncrement, slot.plugged && ours);
    if (!slot.plugged)
        return false;
    if (!ours) {
        violation(f.port,
                  std::string(frameKindName(f.kind)) + ": identifiers " + idsText(f.amId, f.subId) +
                      " are not those of the AM on port " + std::to_string(f.port) + " (" +
                      idsText(am.amId, am.subId) + "); the AM ignores the packet",
                  raw);
        return false;
    }
    checkDestinationMac(f, raw);
    return true;
}

void BoxSession::checkDestinationMac(const InboundFrame& f, ByteView raw) {
    const AmSlot& slot = *core_.slot(f.port);
    const AmLink& link = links_[f.port - 1];
    const wire::Mac& got = f.destinationMac;
    const bool zero = got == wire::Mac{};
    const bool known =
        std::find(slot.macHistory.begin(), slot.macHistory.end(), got) != slot.macHistory.end();
    bool ok;
    std::string expected;
    if (f.kind == FrameKind::CA) {
        // The CA may go out before the MAC reply is processed: it then carries the MAC the
        // handset held before (zero on first use, or one this port reported earlier).
        ok = zero || known || got == slot.profile.mac;
        expected = macText(slot.profile.mac) + ", all zero or a MAC reported earlier";
    } else if (link.macReported) {
        ok = got == *link.macReported;
        expected = macText(*link.macReported) + " (reported by the MAC reply)";
    } else {
        ok = zero || known;
        expected = "all zero or a MAC reported earlier (no MAC reply reached this handset yet)";
    }
    if (!ok) {
        violation(f.port,
                  std::string(frameKindName(f.kind)) + ": Ethernet destination " + macText(got) +
                      ", expected " + expected,
                  raw);
    }
}

void BoxSession::checkSequence(const InboundFrame& f, ByteView raw, bool sendThenIncrement,
                               bool report) {
    AmLink& link = links_[f.port - 1];
    const auto sentFrom = [&](std::uint32_t stored) {
        return sendThenIncrement ? stored : stored + 1;
    };
    const std::uint32_t storedAfter = sendThenIncrement ? f.sequence + 1 : f.sequence;
    if (sentFrom(link.handsetSequence) == f.sequence) {
        link.handsetSequence = storedAfter;
        return;
    }
    // The handset processes the AM's replies in the order sent; having processed a prefix of
    // them, it holds the sequence number of the last one.
    for (std::size_t i = 0; i < link.adoptable.size(); ++i) {
        if (sentFrom(link.adoptable[i]) == f.sequence) {
            link.adoptable.erase(link.adoptable.begin(),
                                 link.adoptable.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            link.handsetSequence = storedAfter;
            return;
        }
    }
    std::string what = std::string(frameKindName(f.kind)) + ": sequence number " +
                       std::to_string(f.sequence) + ", expected " +
                       std::to_string(sentFrom(link.handsetSequence));
    if (!link.adoptable.empty()) {
        what += " or, after adopting the AM's reply sequence numbers,";
        for (std::uint32_t s : link.adoptable)
            what += " " + std::to_string(sentFrom(s));
    }
    what += sendThenIncrement ? " (the NA sends the stored value, then increments it)"
                              : " (a request increments the stored value, then sends it)";
    if (report)
        violation(f.port, what, raw);
    link.handsetSequence = storedAfter;
    link.adoptable.clear();
}

// ---- the AM's side -----------------------------------------------------------------------

void BoxSession::onCA(const InboundFrame& f, ByteView raw) {
    AmSlot* slot = core_.slot(f.port);
    if (!slot || !slot->plugged)
        return;
    checkDestinationMac(f, raw);
    if (f.caEsn != esnField(slot->profile.esn))
        return;  // announced to another AM: not ours to answer
    AmLink& link = links_[f.port - 1];
    link.announced = true;
    link.nsEverSent = true;
    send(buildNSFrame(f.port, slot->profile, link.amSequence++));
}

void BoxSession::onNA(const InboundFrame& f, ByteView raw) {
    if (!core_.slot(f.port) || !admitManagement(f, raw, true))
        return;
    AmLink& link = links_[f.port - 1];
    if (!link.nsEverSent)
        violation(f.port, "NA, but no NS was ever sent to this handset for this port", raw);
    if (link.keepalive)
        return;
    link.keepalive = true;
    sendKr(f.port);
    scheduleKr(f.port);
}

void BoxSession::onKRAnswer(const InboundFrame& f, ByteView raw) {
    AmSlot* slot = core_.slot(f.port);
    if (!slot)
        return;
    const AmProfile& am = slot->profile;
    AmLink& link = links_[f.port - 1];
    const std::size_t before = violationsRecorded_;
    if (f.destinationMac != am.mac || f.sourceMac != am.krDestinationMac) {
        violation(f.port,
                  "KR answer: Ethernet destination/source " + macText(f.destinationMac) + " / " +
                      macText(f.sourceMac) + ", expected the KR's source/destination swapped: " +
                      macText(am.mac) + " / " + macText(am.krDestinationMac),
                  raw);
    }
    if (f.sourceIp != am.krDestinationIp || f.destinationIp != am.krSourceIp) {
        violation(f.port,
                  "KR answer: IPv4 source/destination " + hexString(f.sourceIp) + " / " +
                      hexString(f.destinationIp) +
                      ", expected the KR's destination/source swapped: " +
                      hexString(am.krDestinationIp) + " / " + hexString(am.krSourceIp),
                  raw);
    }
    if (f.amId != am.amId || f.subId != am.subId || f.secureBytes14 != am.krEcho) {
        Bytes expected;
        appendU32BE(expected, am.amId);
        appendU16BE(expected, am.subId);
        appendU16BE(expected, am.krEcho);
        violation(f.port,
                  "KR answer: secure bytes 8..15 must echo the KR's " + hexString(expected) +
                      ", got " + hexString(sliceClipped(raw, 62, 8)),
                  raw);
    }
    const auto it = std::find(link.krOutstanding.begin(), link.krOutstanding.end(), f.sequence - 1);
    if (it == link.krOutstanding.end()) {
        std::string what = "KR answer: sequence number " + std::to_string(f.sequence) +
                           " is no outstanding KR's sequence number + 1 (outstanding:";
        for (std::uint32_t s : link.krOutstanding)
            what += " " + std::to_string(s);
        violation(f.port, what + ")", raw);
    } else {
        link.krOutstanding.erase(it);
    }
    if (violationsRecorded_ == before)
        ++link.krAnswered;
}

void BoxSession::onRequest(const InboundFrame& f, ByteView raw) {
    AmSlot* slot = core_.slot(f.port);
    if (!slot)
        return;
    if (f.channelType == kChannelManagement && !admitManagement(f, raw, false))
        return;
    if (!slot->plugged)
        return;  // nothing behind the port answers
    AmProfile& am = slot->profile;
    AmSettings& s = am.settings;
    const int replyCode = replyCodeOf(f.kind);
    const auto fault = core_.replyFault(replyCode);
    const bool resultFault = fault && fault->kind == ReplyFault::Kind::ResultCode;
    std::uint32_t result = resultFault ? fault->value : 0;
    const auto store = [&](auto apply) {
        if (result == 0)
            apply();
        return resultBody(result);
    };
    const auto narrow = [&](std::uint16_t& field) {
        if (f.value > 0xFFFF && result == 0)
            result = 1;  // does not fit the AM's 16-bit field
        return store([&] { field = static_cast<std::uint16_t>(f.value); });
    };

    Bytes body;
    std::optional<wire::Mac> reportedMac;
    switch (f.kind) {
        case FrameKind::EsnRequest:
        case FrameKind::ElabelQuery:
            body = elabelBody(am, resultFault ? fault->value : 1);
            break;
        case FrameKind::MacQuery:
            body = portMacBody(am.mac);
            reportedMac = am.mac;
            break;
        case FrameKind::AMInfoQuery:
            body = amInfoBody(am);
            break;
        case FrameKind::CheckNodeQuery: {
            const std::size_t pageSize = std::clamp<std::size_t>(am.checkNodePageSize, 1, 255);
            const std::size_t pages =
                std::max<std::size_t>(1, (am.checkNodes.size() + pageSize - 1) / pageSize);
            if (f.value >= pages) {
                violation(f.port,
                          "check-node page " + std::to_string(f.value) + " requested, but page " +
                              std::to_string(pages - 1) + " is flagged as the last",
                          raw);
            }
            body = checkNodePageBody(am, f.value);
            break;
        }
        case FrameKind::BurnIP:
            body = store([&] {
                s.ip = {static_cast<std::uint8_t>(f.value >> 24),
                        static_cast<std::uint8_t>(f.value >> 16),
                        static_cast<std::uint8_t>(f.value >> 8),
                        static_cast<std::uint8_t>(f.value)};
            });
            break;
        case FrameKind::BurnTPID1:
            body = store([&] { s.tpid1 = f.value; });
            break;
        case FrameKind::BurnTPID2:
            body = store([&] { s.tpid2 = f.value; });
            break;
        case FrameKind::BurnPevlan:
            body = narrow(s.pevlan);
            break;
        case FrameKind::BurnCevlan:
            body = narrow(s.cevlan);
            break;
        case FrameKind::BurnDevicename:
            body = store([&] { s.hostName = f.name; });
            break;
        case FrameKind::BurnIfname:
            body = store([&] { s.portName = f.name; });
            break;
        case FrameKind::SetDefaultKey:
            body = resultBody(result);
            break;
        case FrameKind::ClearCfg:
            body = store([&] { s = am.factorySettings; });
            break;
        case FrameKind::SynTime:
            body = store([&] { slot->lastTime = TimeGiven{f.value, f.millSec}; });
            break;
        default:
            return;
    }
    replyFromAm(f, replyCode, std::move(body), reportedMac);
}

void BoxSession::replyFromAm(const InboundFrame& request, int replyCode, Bytes body,
                             std::optional<wire::Mac> reportedMac) {
    const auto fault = core_.replyFault(replyCode);
    if (fault && fault->kind == ReplyFault::Kind::WrongTag && body.size() >= 2) {
        storeU16BE(body, 0, static_cast<std::uint16_t>(*readU16BE(body, 0) + 1));
    }
    if (fault && fault->kind == ReplyFault::Kind::Drop)
        return;
    const int port = request.port;
    const int channel = request.channelType;
    const std::uint8_t messageClass = request.messageClass;
    if (fault && fault->kind == ReplyFault::Kind::Delay) {
        auto timer = std::make_shared<asio::steady_timer>(socket_.get_executor());
        delayTimers_.insert(timer);
        timer->expires_after(secondsToDuration(fault->delaySeconds));
        timer->async_wait([self = shared_from_this(), timer, port, channel, messageClass, replyCode,
                           body = std::move(body), fault, reportedMac](asio::error_code ec) {
            self->delayTimers_.erase(timer);
            if (ec || !self->open_)
                return;
            self->emitAmReply(port, channel, messageClass, replyCode, body, fault, reportedMac);
        });
        return;
    }
    emitAmReply(port, channel, messageClass, replyCode, body, fault, reportedMac);
}

void BoxSession::emitAmReply(int port, int channelType, std::uint8_t messageClass, int replyCode,
                             const Bytes& body, std::optional<ReplyFault> fault,
                             std::optional<wire::Mac> reportedMac) {
    AmSlot& slot = *core_.slot(port);
    AmLink& link = links_[port - 1];
    const auto isFault = [&](ReplyFault::Kind kind) { return fault && fault->kind == kind; };
    Bytes frame;
    if (channelType == kChannelBoxMessage) {
        frame = wire::buildBoxMessageFrame(static_cast<std::uint8_t>(port),
                                           static_cast<std::uint16_t>(replyCode), body);
        if (isFault(ReplyFault::Kind::BadCrc))
            frame[19] ^= 0x5A;
    } else {
        const std::uint32_t sequence = link.amSequence++;
        auto built = buildManagementReply(port, slot.profile, messageClass,
                                          static_cast<std::uint8_t>(replyCode), sequence, body);
        if (!built)
            return;
        frame = std::move(*built);
        pushBounded(link.adoptable, sequence);
    }
    if (reportedMac) {
        if (std::find(slot.macHistory.begin(), slot.macHistory.end(), *reportedMac) ==
            slot.macHistory.end()) {
            slot.macHistory.push_back(*reportedMac);
        }
        const bool crcBroken =
            isFault(ReplyFault::Kind::BadCrc) && channelType == kChannelBoxMessage;
        if (!crcBroken && !isFault(ReplyFault::Kind::WrongTag))
            link.macReported = *reportedMac;
    }
    send(std::move(frame));
}

// ---- keepalive -----------------------------------------------------------------------------

void BoxSession::sendKr(int port) {
    AmLink& link = links_[port - 1];
    const std::uint32_t sequence = link.amSequence++;
    pushBounded(link.krOutstanding, sequence);
    ++link.krSent;
    send(buildKRFrame(port, core_.slot(port)->profile, sequence));
}

void BoxSession::scheduleKr(int port) {
    AmLink& link = links_[port - 1];
    if (!link.krTimer)
        link.krTimer = std::make_unique<asio::steady_timer>(socket_.get_executor());
    link.krTimer->expires_after(secondsToDuration(core_.krIntervalSeconds));
    link.krTimer->async_wait([self = shared_from_this(), port](asio::error_code ec) {
        if (ec || !self->open_)
            return;
        AmLink& l = self->links_[port - 1];
        if (!l.keepalive)
            return;
        const AmSlot& slot = *self->core_.slot(port);
        if (slot.plugged && slot.krEnabled)
            self->sendKr(port);
        self->scheduleKr(port);
    });
}

void BoxSession::amUnplugged(int port) {
    AmLink& link = links_[port - 1];
    link.announced = false;
    link.keepalive = false;
    if (link.krTimer)
        link.krTimer->cancel();
}

AmLinkStatus BoxSession::status(int port) const {
    const AmLink& link = links_[port - 1];
    return AmLinkStatus{link.announced, link.keepalive, link.krSent, link.krAnswered,
                        link.handsetSequence};
}

// ---- writing and stream faults --------------------------------------------------------------

void BoxSession::violation(int port, std::string what, ByteView bytes) {
    ++violationsRecorded_;
    core_.recordViolation(Violation{id_, port, std::move(what), Bytes(bytes.begin(), bytes.end())});
}

void BoxSession::injectStreamFault(StreamFault fault) {
    if (!open_)
        return;
    switch (fault) {
        case StreamFault::CloseNow:
            close();
            return;
        case StreamFault::Garbage: {
            Bytes garbage = {'G',  'A',  'R',  'B',  'A',  'G',  'E',  '!',
                             0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
            enqueue({std::move(garbage), false});
            return;
        }
        case StreamFault::ShortHeader: {
            Bytes header;
            wire::appendBoxFrameHeader(header, 5, 1, wire::kSubTypeBoxMessage);
            enqueue({std::move(header), false});
            return;
        }
        case StreamFault::CloseMidFrame:
            armed_ = Armed::CloseMidFrame;
            return;
        case StreamFault::TruncateThenClose:
            armed_ = Armed::TruncateThenClose;
            return;
        case StreamFault::TruncateThenContinue:
            armed_ = Armed::TruncateThenContinue;
            return;
    }
}

void BoxSession::send(Bytes frame) {
    if (!open_)
        return;
    const Armed armed = std::exchange(armed_, Armed::None);
    switch (armed) {
        case Armed::None:
            enqueue({std::move(frame), false});
            return;
        case Armed::CloseMidFrame:
            frame.resize(std::max<std::size_t>(1, frame.size() / 2));
            enqueue({std::move(frame), true});
            return;
        case Armed::TruncateThenClose:
        case Armed::TruncateThenContinue: {
            const std::size_t announced = std::min<std::size_t>(frame.size() + 16, 0xFFFF);
            frame[2] = static_cast<std::uint8_t>(announced & 0xFF);
            frame[3] = static_cast<std::uint8_t>(announced >> 8);
            enqueue({std::move(frame), armed == Armed::TruncateThenClose});
            return;
        }
    }
}

void BoxSession::enqueue(Outgoing outgoing) {
    writes_.push_back(std::move(outgoing));
    if (!writing_)
        writeNext();
}

void BoxSession::writeNext() {
    if (writes_.empty() || !open_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    asio::async_write(socket_, asio::buffer(writes_.front().bytes),
                      [self = shared_from_this()](asio::error_code ec, std::size_t) {
                          if (ec || !self->open_ || self->writes_.empty()) {
                              self->close();
                              return;
                          }
                          const bool closeAfter = self->writes_.front().closeAfter;
                          self->writes_.pop_front();
                          if (closeAfter) {
                              self->close();
                              return;
                          }
                          self->writeNext();
                      });
}

}  // namespace amfield::emulator
