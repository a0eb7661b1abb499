/*
 * Turns raw bytes into text for a technician. describeStream cuts a stream into frames by each
 * header's length and stops at the first frame it cannot delimit. describeFrame checks the marker
 * and length, then dispatches on sub-type to the AM state, box message, optical-module or
 * management description. Box-message bodies and decrypted management bodies both end in
 * appendMessage, which names the code and, for known replies, runs the decoders a screen uses to
 * show the resulting text or alert. run parses the hex, prints good reports to out and failed ones
 * to err, and turns that into an exit status.
 */
#include "tools/decode/FrameDescriber.h"

#include <algorithm>
#include <ostream>

#include "protocol/Checksums.h"
#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"
#include "protocol/MessageNames.h"
#include "protocol/NumberText.h"
#include "protocol/ReplyDecoders.h"

namespace amfield::decode {
namespace {

// Keeps only the low byte, so 0x1A3 prints as "A3".
std::string hex2(unsigned value) {
    return text::hexDigits(value & 0xFF, 2);
}

std::string hexNumber(std::uint32_t value, int digits) {
    return "0x" + text::hexDigits(value, digits);
}

// Multi-line screen text, each line marked so that leading and trailing spaces stay visible.
void appendShown(std::string& out, const std::string& text) {
    // "a\nb" gives the lines "  | a" and "  | b"; text with no newline gives one marked line, and
    // a trailing newline gives a last marked line that is empty.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out += "  | " +
               text.substr(start, end == std::string::npos ? std::string::npos : end - start) +
               "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void appendAlert(std::string& out, const Failure& alert) {
    out += "  alert: " + alert.title + " / " + alert.message + "\n";
}

// What a screen makes of a message body with this code; requests are only named.
void appendMessage(std::string& out, unsigned messageCode, ByteView body, bool isCheckCrc) {
    // Request codes are looked up first, so a code found as a request is only named and never
    // decoded as a reply.
    if (const MessageName* request = messageNameOfRequest(messageCode)) {
        out += std::string("  message: ") + request->request + "\n";
        return;
    }
    const MessageName* reply = messageNameOfReply(messageCode);
    if (!reply) {
        out += "  message: code " + text::decimal(messageCode) + " (not known)\n";
        return;
    }
    // The sync-time reply is named but its body is left alone; its case below returns without
    // printing more.
    out += std::string("  reply: ") + reply->reply +
           (messageCode == code::kSynTimeReply ? " (body not interpreted)\n" : "\n");
    // Burn replies are all handled by one check and never reach the switch: a failure prints its
    // alert, anything else counts as stored.
    if (auto item = burnItemForReplyCode(static_cast<int>(messageCode))) {
        if (auto failure = checkBurnResult(*item, body, isCheckCrc)) {
            appendAlert(out, *failure);
        } else {
            out += "  result: stored\n";
        }
        return;
    }
    // isCheckCrc is passed unchanged to each decoder, so every case sees the same reply-check flag
    // the caller had.
    switch (messageCode) {
        case code::kAMInfoReply: {
            const auto info = decodeAMInfo(body, isCheckCrc);
            if (!info)
                return appendAlert(out, info.failure());
            return appendShown(out, info->resultAMInfo);
        }
        case code::kSynTimeReply:
            return;
        case code::kElabelReply: {
            const auto label = decodeElabel(body, isCheckCrc);
            if (!label)
                return appendAlert(out, label.failure());
            // A label reply can decode yet carry no record; then its status is printed instead of
            // label text.
            if (!label->record) {
                out += "  label status " + std::to_string(label->status) +
                       ": no label taken (a screen shows the label it stored before)\n";
                return;
            }
            return appendShown(out, elabelText(*label->record));
        }
        case code::kGetAMMacReply: {
            const auto mac = decodePortMac(body, isCheckCrc);
            // A reply that does not decode is reported as ignored, not as an alert; a decoded one
            // may still carry a failure, which is shown as its alert.
            if (!mac) {
                out += "  ignored: reply check failed, tag not 2 or body short\n";
            } else if (!mac->ok()) {
                appendAlert(out, mac->failure());
            } else {
                out += "  MAC: " + text::mac(mac->value()) + "\n";
            }
            return;
        }
        case code::kCheckNodeReply: {
            const auto page = decodeCheckNodePage(body, isCheckCrc);
            if (!page)
                return appendAlert(out, page.failure());
            appendShown(out, page->text);
            // Flag 1 prints "yes"; any other value prints "no" together with the raw flag.
            out += "  last page: " + std::string(page->lastPageFlag == 1 ? "yes" : "no") +
                   " (flag " + std::to_string(page->lastPageFlag) + ")\n";
            return;
        }
        // For these two replies the result's alert field is printed with no further check.
        case code::kSetDefaultKeyReply:
            return appendAlert(out, decodeSetDefaultKeyResult(body, isCheckCrc).alert);
        case code::kClearCfgReply:
            return appendAlert(out, decodeClearCfgResult(body, isCheckCrc).alert);
        // Any other known reply code prints only its name.
        default:
            return;
    }
}

// 0 and 1 are named; any other value, e.g. 7, prints "unchanged (7)".
std::string portStateText(std::uint8_t state) {
    if (state == 0)
        return "online";
    if (state == 1)
        return "offline";
    return "unchanged (" + std::to_string(state) + ")";
}

// The reason becomes one "error: ..." line with ok false; run and runTrace send such reports to
// err.
FrameReport fail(std::string reason) {
    return FrameReport{false, "error: " + reason + "\n"};
}

// An empty payload is the request; a report needs the status byte and one byte for each of three
// ports, so 3 bytes fail, while bytes past the fourth are not read.
FrameReport describeAMState(ByteView payload, std::string out) {
    if (payload.empty()) {
        out += "  AM state request\n";
        return {true, out};
    }
    if (payload.size() < 4)
        return fail("AM state report of " + std::to_string(payload.size()) + " bytes, needs 4");
    out += "  AM state report: status " + std::to_string(payload[0]) +
           (payload[0] == 0 ? " (valid)" : " (ignored: not 0)") + "\n";
    // payload[1] to payload[3] hold PORT1 to PORT3.
    for (int port = 1; port <= 3; ++port) {
        out += "  PORT" + std::to_string(port) + ": " + portStateText(payload[port]) + "\n";
    }
    return {true, out};
}

FrameReport describeBoxMessage(ByteView payload, std::string out) {
    const auto header = wire::readBoxMessageHeader(payload);
    if (!header)
        return fail("box message of " + std::to_string(payload.size()) +
                    " bytes, needs an 8-byte header");
    // The body is everything after the 8-byte header, whatever length the header claims.
    const ByteView body = payload.subspan(wire::kBoxMessageHeaderSize);
    out += "  box message: marker " + hexNumber(header->marker, 4) + ", code " +
           std::to_string(header->code) + " (" + hexNumber(header->code, 4) + "), length " +
           std::to_string(header->length) + ", CRC " + hexNumber(header->crc, 4) +
           (header->crcValid ? " valid" : " NOT valid") + "\n";
    // A mismatch is only noted: the body as held is still printed and decoded.
    if (header->length != body.size()) {
        out += "  note: header length " + std::to_string(header->length) + " but the body holds " +
               std::to_string(body.size()) + " bytes\n";
    }
    out += "  body (" + std::to_string(body.size()) + " bytes): " + hexString(body) + "\n";
    // The header's CRC result is what the decoders receive as the reply-check flag.
    appendMessage(out, header->code, body, header->crcValid);
    return {true, out};
}

// The IPv4 header checksum as stored (least significant byte first) against the one computed.
std::string ipv4ChecksumText(ByteView payload, bool isCA) {
    using namespace wire;
    // The IPv4 offset counts from the start of the frame; subtracting the box header size makes it
    // an offset into the payload.
    constexpr std::size_t kIpv4 = kIpv4Offset - kBoxHeaderSize;
    // A copy, because the checksum field has to be zeroed before summing.
    Bytes ipHeader(payload.begin() + kIpv4, payload.begin() + kIpv4 + kIpv4HeaderSize);
    // Bytes 10 and 11 of an IPv4 header hold its checksum.
    const std::uint8_t stored[2] = {ipHeader[10], ipHeader[11]};
    if (isCA) {
        // The CA leaves the field 00 00: there is no checksum to verify.
        if (stored[0] == 0 && stored[1] == 0)
            return "IPv4 checksum not used (00 00)";
        return "IPv4 checksum not used, but " + hex2(stored[0]) + " " + hex2(stored[1]) +
               " instead of 00 00";
    }
    // The checksum is computed over the header with its own field zeroed.
    ipHeader[10] = ipHeader[11] = 0;
    const std::uint16_t sum = internetChecksum(ipHeader);
    // The stored bytes are compared low byte first: stored[0] with the low byte of the sum,
    // stored[1] with the high byte.
    if (stored[0] == (sum & 0xFF) && stored[1] == (sum >> 8))
        return "IPv4 checksum right";
    return "IPv4 checksum wrong (expected " + hex2(sum & 0xFF) + " " + hex2(sum >> 8) + ")";
}

FrameReport describeManagement(ByteView payload, std::string out) {
    using namespace wire;
    // This minimum lets class, code and ids be read; NS is checked separately because it needs
    // more.
    if (payload.size() < kMinManagementReplyPayload) {
        return fail("management packet of " + std::to_string(payload.size()) +
                    " bytes, needs at least " + std::to_string(kMinManagementReplyPayload));
    }
    const std::uint8_t messageClass = payload[kPayloadClassOffset];
    const std::uint8_t messageCode = payload[kPayloadCodeOffset];
    // NS is known by class and code together, CA by class alone.
    const bool isNS = messageClass == msgclass::kDiscovery && messageCode == msgclass::kNSCode;
    const bool isCA = messageClass == msgclass::kCA;
    if (isNS && payload.size() < kNSPayloadSize) {
        return fail("NS of " + std::to_string(payload.size()) + " bytes, needs " +
                    std::to_string(kNSPayloadSize));
    }
    const auto ids = readManagementIds(payload);
    // The sequence is read for every packet, though for NS and CA those bytes hold the ESN and it
    // is not printed.
    const std::uint32_t sequence = *readManagementSequence(payload);

    // NS and CA carry the ESN in clear at secure offsets 20..51, where other packets have the
    // counter block's source and the sequence number.
    constexpr std::size_t kPayloadEsnOffset = kPayloadCounterSourceOffset;
    // For NS and CA the 32 bytes at the ESN offset are shown as text; for other packets the
    // sequence number is shown.
    const std::string numbering =
        isNS || isCA ? "ESN \"" + text::field(sliceClipped(payload, kPayloadEsnOffset, 32)) + "\""
                     : "sequence " + std::to_string(sequence);
    out += "  management packet: class " + hex2(messageClass) + ", code " + hex2(messageCode) +
           " (" + std::to_string(messageCode) + "), AM id " + hexNumber(ids->amId, 8) +
           ", sub-id " + hexNumber(ids->subId, 4) + ", " + numbering + ", " +
           ipv4ChecksumText(payload, isCA) + "\n";

    // NS, CA and KR are described without decryption and end here.
    if (isNS) {
        out += "  NS: the AM announces itself\n";
        return {true, out};
    }
    if (isCA) {
        out += "  CA: the handset announces the AM (sent in clear)\n";
        return {true, out};
    }
    if (messageClass == msgclass::kKeepalive && messageCode == msgclass::kKRCode) {
        // The answer's sequence is one more than the request's, e.g. 41 is answered with 42.
        out += "  KR: keepalive request, to be answered with sequence " +
               std::to_string(sequence + 1) + "\n";
        return {true, out};
    }

    // Only packets past NS, CA and KR are decrypted; if that fails the whole report becomes an
    // error.
    const auto body = decryptManagementPayload(payload);
    if (!body)
        return fail("the encrypted part could not be decrypted");
    // The first four encrypted bytes are decrypted again on their own, with the counter block
    // built from the 8 counter-source bytes, so the marker can be checked and shown apart from the
    // body.
    const ByteView marker = payload.subspan(kPayloadEncryptedOffset, 4);
    Bytes decryptedMarker(marker.begin(), marker.end());
    aes128CtrApply(counterBlockFor(payload.subspan<kPayloadCounterSourceOffset, 8>()),
                   decryptedMarker);
    const bool markerRight =
        std::equal(decryptedMarker.begin(), decryptedMarker.end(), kSecureMarker.begin());
    out += "  decrypted marker " +
           std::string(markerRight ? "A5 A5 5A 5A" : "WRONG: " + hexString(decryptedMarker)) + "\n";
    out += "  body (" + std::to_string(body->size()) + " bytes): " + hexString(*body) + "\n";
    // KR answers and NA are named here; every other code goes to appendMessage as a reply body.
    if (messageClass == msgclass::kKeepalive && messageCode == msgclass::kKRAnswerCode) {
        out += "  KR answer\n";
    } else if (messageClass == msgclass::kDiscovery && messageCode == msgclass::kNACode) {
        out += "  NA: answer to the AM's NS\n";
    } else {
        // A management packet has no reply-check flag of its own; the screens act on it as passed.
        appendMessage(out, messageCode, *body, true);
    }
    return {true, out};
}

// On the box port the box-message sub-type is the AM state exchange; for it and the optical module
// an empty payload marks the request or query.
std::string subTypeName(std::uint8_t port, std::uint8_t subType, bool hasPayload) {
    switch (subType) {
        case wire::kSubTypeManagement:
            return "management packet, handset to box";
        case wire::kSubTypeBoxMessage:
            if (port == wire::kBoxPort)
                return hasPayload ? "AM state report" : "AM state request";
            return "box message";
        case wire::kSubTypeOpticalModule:
            return hasPayload ? "optical-module record" : "optical-module query";
        case wire::kSubTypeInboundManagement:
            return "management packet, box to handset";
        default:
            return "unknown";
    }
}

}  // namespace

FrameReport describeFrame(ByteView frame) {
    // The size is checked first so that the marker and header bytes can be read.
    if (frame.size() < wire::kBoxHeaderSize) {
        return fail("frame of " + std::to_string(frame.size()) +
                    " bytes is shorter than the 12-byte header");
    }
    if (frame[0] != 0xEE || frame[1] != 0xEE) {
        return fail("not a box frame: marker " + hexString(frame.first(2)) + " instead of EE EE");
    }
    const auto header = wire::readBoxFrameHeader(frame.first<wire::kBoxHeaderSize>());
    // The frame must hold exactly the announced length; describeStream cuts frames to that length,
    // but a direct caller must do the same.
    if (header.frameLength != frame.size()) {
        return fail("header announces " + std::to_string(header.frameLength) +
                    " bytes but the frame holds " + std::to_string(frame.size()));
    }
    const ByteView payload = frame.subspan(wire::kBoxHeaderSize);
    std::string out = "frame: " + std::to_string(frame.size()) + " bytes\n";
    out += "  header: length " + std::to_string(header.frameLength) + ", port " +
           std::to_string(header.port) + ", sub-type " + std::to_string(header.subType) + " (" +
           subTypeName(header.port, header.subType, !payload.empty()) + ")\n";

    // The box port splits the box-message sub-type into AM state and box message; both management
    // directions share one description.
    switch (header.subType) {
        case wire::kSubTypeBoxMessage:
            if (header.port == wire::kBoxPort)
                return describeAMState(payload, out);
            return describeBoxMessage(payload, out);
        case wire::kSubTypeOpticalModule:
            // An optical-module query has no payload and prints only the header line.
            if (!payload.empty())
                appendShown(out, lightVersionText(payload));
            return {true, out};
        case wire::kSubTypeManagement:
        case wire::kSubTypeInboundManagement:
            return describeManagement(payload, out);
        default:
            // An unknown sub-type gets its payload as raw hex.
            out += "  payload (" + std::to_string(payload.size()) +
                   " bytes): " + hexString(payload) + "\n";
            return {true, out};
    }
}

std::vector<FrameReport> describeStream(ByteView stream) {
    std::vector<FrameReport> reports;
    // at is the offset of the next frame; with frames of 20 and 30 bytes it goes 0, 20, 50 and the
    // loop ends.
    std::size_t at = 0;
    while (at < stream.size()) {
        const ByteView rest = stream.subspan(at);
        if (rest.size() < wire::kBoxHeaderSize) {
            reports.push_back(fail("at byte " + std::to_string(at) + ": " +
                                   std::to_string(rest.size()) +
                                   " bytes left, a frame header needs 12"));
            break;
        }
        if (rest[0] != 0xEE || rest[1] != 0xEE) {
            reports.push_back(fail("at byte " + std::to_string(at) + ": not a box frame (marker " +
                                   hexString(rest.first(2)) + " instead of EE EE)"));
            break;
        }
        // Only the little-endian length is read here; the rest of the header is read in
        // describeFrame.
        const std::size_t length = *readU16LE(rest, wire::kBoxHeaderLengthOffset);
        // A length below 12, and 0 in particular, would not move at past the header, so the stream
        // stops here.
        if (length < wire::kBoxHeaderSize) {
            reports.push_back(fail("at byte " + std::to_string(at) + ": frame length " +
                                   std::to_string(length) + " is below the 12-byte header"));
            break;
        }
        if (rest.size() < length) {
            reports.push_back(fail("at byte " + std::to_string(at) +
                                   ": truncated frame, header announces " + std::to_string(length) +
                                   " bytes, only " + std::to_string(rest.size()) + " given"));
            break;
        }
        // Cutting to exactly the announced length meets describeFrame's length check.
        reports.push_back(describeFrame(rest.first(length)));
        at += length;
    }
    return reports;
}

int run(std::string_view hexText, std::ostream& out, std::ostream& err) {
    const auto bytes = bytesFromHex(hexText);
    if (!bytes) {
        err << "error: input is not hexadecimal (digits 0-9, A-F in pairs, white space ignored)\n";
        return 2;
    }
    // Empty input gets status 2 like bad hex, not 0 for zero frames.
    if (bytes->empty()) {
        err << "error: no bytes given\n";
        return 2;
    }
    int status = 0;
    for (const FrameReport& report : describeStream(*bytes)) {
        if (report.ok) {
            out << report.text;
        } else {
            // Flushing out before writing to err keeps the two streams in order when they share a
            // terminal.
            out.flush();
            err << report.text;
            // A failed report sets status 1, but the reports after it are still printed.
            status = 1;
        }
    }
    return status;
}

}  // namespace amfield::decode
