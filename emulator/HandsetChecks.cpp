/*
 * Runs the checks that need the handset's session memory. Each admit or check call compares one
 * inspected frame with a per-port model of what the handset should know by now, and the *Sent and
 * macReported calls feed that model from what the AMs sent. The model lives in ports_, one
 * PortModel per port, so every call needs a port in 1..3, both for core_.slot() and for model(),
 * which indexes port - 1. MAC history lives in the shared AmSlot instead, so MACs reported in one
 * session are known in later ones. Problems go only to the report function, and the model is
 * updated whether or not a frame passes.
 */
#include "emulator/HandsetChecks.h"

#include <algorithm>

namespace amfield::emulator {
namespace {

// Once more than 256 KRs or replies are waiting, the oldest are forgotten. A handset that never
// answers or adopts them then costs bounded memory, and a frame that matches a forgotten entry is
// reported as a mismatch.
constexpr std::size_t kMaxTracked = 256;  // bound on remembered KRs and adoptable replies

std::string macText(const wire::Mac& mac) {
    return hexString(mac);
}

// Writes the identifiers big-endian into 6 bytes and prints the 4 bytes of amId, a slash, then the
// 2 bytes of subId.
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

}  // namespace

HandsetChecks::HandsetChecks(EmulatorCore& core, Report report)
    : core_(core), report_(std::move(report)) {}

bool HandsetChecks::admitManagement(const InboundFrame& f, ByteView raw, bool sendThenIncrement) {
    const AmSlot& slot = *core_.slot(f.port);
    const AmProfile& am = slot.profile;
    const bool ours = f.amId == am.amId && f.subId == am.subId;
    // The handset consumed a sequence number of the port whatever becomes of the packet, so the
    // model follows it even where the AM ignores the packet.
    checkSequence(f, raw, sendThenIncrement, slot.plugged && ours);
    // An unplugged port rejects the packet silently: the sequence check above ran with its report
    // flag off, and nothing else is reported.
    if (!slot.plugged)
        return false;
    // Foreign identifiers get exactly one report, for the identifiers. The sequence model has
    // already moved without a report.
    if (!ours) {
        report_(f.port,
                std::string(frameKindName(f.kind)) + ": identifiers " + idsText(f.amId, f.subId) +
                    " are not those of the AM on port " + std::to_string(f.port) + " (" +
                    idsText(am.amId, am.subId) + "); the AM ignores the packet",
                raw);
        return false;
    }
    checkDestinationMac(f, raw);
    return true;
}

// A missing NS is reported, yet the NA is still admitted: only admitManagement's answer decides
// the return value.
bool HandsetChecks::admitNA(const InboundFrame& f, ByteView raw) {
    if (!admitManagement(f, raw, true))
        return false;
    if (!model(f.port).nsEverSent)
        report_(f.port, "NA, but no NS was ever sent to this handset for this port", raw);
    return true;
}

// A CA passes with a zero MAC, any MAC in the port's history or the current profile MAC. Other
// frames must carry exactly the MAC from this session's accepted MAC reply, if there is one;
// before that, a zero or historical MAC passes. The history is shared across sessions in the
// AmSlot, while macReported belongs to this session only.
void HandsetChecks::checkDestinationMac(const InboundFrame& f, ByteView raw) {
    const AmSlot& slot = *core_.slot(f.port);
    const PortModel& port = model(f.port);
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
    } else if (port.macReported) {
        ok = got == *port.macReported;
        expected = macText(*port.macReported) + " (reported by the MAC reply)";
    } else {
        ok = zero || known;
        expected = "all zero or a MAC reported earlier (no MAC reply reached this handset yet)";
    }
    if (!ok) {
        report_(f.port,
                std::string(frameKindName(f.kind)) + ": Ethernet destination " + macText(got) +
                    ", expected " + expected,
                raw);
    }
}

// Example with 1121 stored: a request must carry 1122 and leaves 1122 stored. An NA must carry
// 1121 and also leaves 1122 stored.
void HandsetChecks::checkSequence(const InboundFrame& f, ByteView raw, bool sendThenIncrement,
                                  bool report) {
    PortModel& port = model(f.port);
    const auto sentFrom = [&](std::uint32_t stored) {
        return sendThenIncrement ? stored : stored + 1;
    };
    const std::uint32_t storedAfter = sendThenIncrement ? f.sequence + 1 : f.sequence;
    if (sentFrom(port.handsetSequence) == f.sequence) {
        port.handsetSequence = storedAfter;
        return;
    }
    // The handset processes the AM's replies in the order sent; having processed a prefix of
    // them, it holds the sequence number of the last one.
    for (std::size_t i = 0; i < port.adoptable.size(); ++i) {
        // Matching the i-th reply means the handset processed replies 0..i, so all of them up to
        // and including i are dropped. Example: with adoptable 1200, 1201, a request carrying 1202
        // matches the second reply, clears both and stores 1202.
        if (sentFrom(port.adoptable[i]) == f.sequence) {
            port.adoptable.erase(port.adoptable.begin(),
                                 port.adoptable.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            port.handsetSequence = storedAfter;
            return;
        }
    }
    // With no match, the frame's own number becomes the stored one and pending replies are
    // forgotten. One wrong number therefore yields one report rather than one for each following
    // frame.
    std::string what = std::string(frameKindName(f.kind)) + ": sequence number " +
                       std::to_string(f.sequence) + ", expected " +
                       std::to_string(sentFrom(port.handsetSequence));
    if (!port.adoptable.empty()) {
        what += " or, after adopting the AM's reply sequence numbers,";
        for (std::uint32_t s : port.adoptable)
            what += " " + std::to_string(sentFrom(s));
    }
    what += sendThenIncrement ? " (the NA sends the stored value, then increments it)"
                              : " (a request increments the stored value, then sends it)";
    if (report)
        report_(f.port, what, raw);
    port.handsetSequence = storedAfter;
    port.adoptable.clear();
}

// Every check runs even after one fails, so one answer can give several reports; clean tells the
// caller whether any fired. The answer must carry an outstanding KR's sequence number plus 1, and
// the matched KR is erased, so a second answer to the same KR fails the last check.
bool HandsetChecks::checkKRAnswer(const InboundFrame& f, ByteView raw) {
    const AmProfile& am = core_.slot(f.port)->profile;
    PortModel& port = model(f.port);
    bool clean = true;
    const auto fail = [&](std::string what) {
        clean = false;
        report_(f.port, std::move(what), raw);
    };
    if (f.destinationMac != am.mac || f.sourceMac != am.krDestinationMac) {
        fail("KR answer: Ethernet destination/source " + macText(f.destinationMac) + " / " +
             macText(f.sourceMac) + ", expected the KR's source/destination swapped: " +
             macText(am.mac) + " / " + macText(am.krDestinationMac));
    }
    if (f.sourceIp != am.krDestinationIp || f.destinationIp != am.krSourceIp) {
        fail("KR answer: IPv4 source/destination " + hexString(f.sourceIp) + " / " +
             hexString(f.destinationIp) + ", expected the KR's destination/source swapped: " +
             hexString(am.krDestinationIp) + " / " + hexString(am.krSourceIp));
    }
    if (f.amId != am.amId || f.subId != am.subId || f.secureBytes14 != am.krEcho) {
        Bytes expected;
        appendU32BE(expected, am.amId);
        appendU16BE(expected, am.subId);
        appendU16BE(expected, am.krEcho);
        // The got text is raw bytes 62..69, clipped if the frame is shorter.
        fail("KR answer: secure bytes 8..15 must echo the KR's " + hexString(expected) + ", got " +
             hexString(sliceClipped(raw, 62, 8)));
    }
    const auto it = std::find(port.krOutstanding.begin(), port.krOutstanding.end(), f.sequence - 1);
    if (it == port.krOutstanding.end()) {
        std::string what = "KR answer: sequence number " + std::to_string(f.sequence) +
                           " is no outstanding KR's sequence number + 1 (outstanding:";
        for (std::uint32_t s : port.krOutstanding)
            what += " " + std::to_string(s);
        fail(what + ")");
    } else {
        port.krOutstanding.erase(it);
    }
    return clean;
}

void HandsetChecks::checkCheckNodePage(const InboundFrame& f, ByteView raw, const AmProfile& am) {
    // The page size is clamped to 1..255, and the page count is rounded up and never falls below
    // 1. Example: 10 check nodes at page size 4 give 3 pages, so pages 0..2 pass and page 3 is
    // reported with page 2 as the last. An empty list still has page 0.
    const std::size_t pageSize = std::clamp<std::size_t>(am.checkNodePageSize, 1, 255);
    const std::size_t pages =
        std::max<std::size_t>(1, (am.checkNodes.size() + pageSize - 1) / pageSize);
    if (f.value >= pages) {
        report_(f.port,
                "check-node page " + std::to_string(f.value) + " requested, but page " +
                    std::to_string(pages - 1) + " is flagged as the last",
                raw);
    }
}

void HandsetChecks::nsSent(int port) {
    model(port).nsEverSent = true;
}

// Kept in send order and bounded by kMaxTracked; checkKRAnswer erases the one an answer matches.
void HandsetChecks::krSent(int port, std::uint32_t sequence) {
    pushBounded(model(port).krOutstanding, sequence);
}

// Each reply's number stays adoptable until a request shows that the handset processed it or a
// mismatch clears the list.
void HandsetChecks::managementReplySent(int port, std::uint32_t sequence) {
    pushBounded(model(port).adoptable, sequence);
}

// The MAC joins the port's shared history once, whether or not it was accepted, so it later passes
// as a held-over value. Only an accepted reply becomes the MAC this session expects.
void HandsetChecks::macReported(int port, const wire::Mac& mac, bool accepted) {
    AmSlot& slot = *core_.slot(port);
    if (std::find(slot.macHistory.begin(), slot.macHistory.end(), mac) == slot.macHistory.end())
        slot.macHistory.push_back(mac);
    if (accepted)
        model(port).macReported = mac;
}

}  // namespace amfield::emulator
