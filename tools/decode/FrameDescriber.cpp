#include "tools/decode/FrameDescriber.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "protocol/Checksums.h"
#include "protocol/Envelope.h"
#include "protocol/MessageFormat.h"
#include "protocol/ReplyDecoders.h"

namespace amfield::decode {
namespace {

std::string hex2(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

std::string hexNumber(std::uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// Multi-line screen text, each line marked so that leading and trailing spaces stay visible.
void appendShown(std::string& out, const std::string& text) {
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

const char* requestName(unsigned code) {
    switch (code) {
        case code::kAMInfo:
            return "AM information request";
        case code::kSynTime:
            return "time synchronisation request";
        case code::kElabel:
            return "electronic label (ESN) request";
        case code::kDevicename:
            return "device name burn request";
        case code::kIfname:
            return "port name burn request";
        case code::kIP:
            return "IP burn request";
        case code::kPevlan:
            return "Pevlan burn request";
        case code::kCevlan:
            return "Cevlan burn request";
        case code::kVlanType1:
            return "TPID1 burn request";
        case code::kVlanType2:
            return "TPID2 burn request";
        case code::kGetAMMac:
            return "port MAC request";
        case code::kCheckNode:
            return "check-node page request";
        case code::kSetDefaultKey:
            return "set-default-key request";
        case code::kClearCfg:
            return "restore-factory request";
        default:
            return nullptr;
    }
}

const char* burnItemName(BurnItem item) {
    switch (item) {
        case BurnItem::IP:
            return "IP";
        case BurnItem::TPID1:
            return "TPID1";
        case BurnItem::TPID2:
            return "TPID2";
        case BurnItem::Pevlan:
            return "Pevlan";
        case BurnItem::Cevlan:
            return "Cevlan";
        case BurnItem::Devicename:
            return "device name";
        case BurnItem::Ifname:
            return "port name";
    }
    return "?";
}

// What a screen makes of a message body with this code; requests are only named.
void appendMessage(std::string& out, unsigned messageCode, ByteView body, bool isCheckCrc) {
    if (const char* request = requestName(messageCode)) {
        out += std::string("  message: ") + request + "\n";
        return;
    }
    if (auto item = burnItemForReplyCode(static_cast<int>(messageCode))) {
        out += std::string("  reply: ") + burnItemName(*item) + " burn result\n";
        if (auto failure = checkBurnResult(*item, body, isCheckCrc)) {
            appendAlert(out, *failure);
        } else {
            out += "  result: stored\n";
        }
        return;
    }
    switch (messageCode) {
        case code::kAMInfoReply: {
            out += "  reply: AM basic information\n";
            const auto info = decodeAMInfo(body, isCheckCrc);
            if (!info)
                return appendAlert(out, info.failure());
            return appendShown(out, info->resultAMInfo);
        }
        case code::kSynTimeReply:
            out += "  reply: time synchronisation (body not interpreted)\n";
            return;
        case code::kElabelReply: {
            out += "  reply: electronic label\n";
            const auto label = decodeElabel(body, isCheckCrc);
            if (!label)
                return appendAlert(out, label.failure());
            if (!label->record) {
                out += "  label status " + std::to_string(label->status) +
                       ": no label taken (a screen shows the label it stored before)\n";
                return;
            }
            return appendShown(out, elabelText(*label->record));
        }
        case code::kGetAMMacReply: {
            out += "  reply: port MAC\n";
            const auto mac = decodePortMac(body, isCheckCrc);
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
            out += "  reply: check-node page\n";
            const auto page = decodeCheckNodePage(body, isCheckCrc);
            if (!page)
                return appendAlert(out, page.failure());
            appendShown(out, page->text);
            out += "  last page: " + std::string(page->lastPageFlag == 1 ? "yes" : "no") +
                   " (flag " + std::to_string(page->lastPageFlag) + ")\n";
            return;
        }
        case code::kSetDefaultKeyReply:
            out += "  reply: set default key result\n";
            return appendAlert(out, decodeSetDefaultKeyResult(body, isCheckCrc).alert);
        case code::kClearCfgReply:
            out += "  reply: restore factory result\n";
            return appendAlert(out, decodeClearCfgResult(body, isCheckCrc).alert);
        default:
            out += "  message: code " + std::to_string(messageCode) + " (not known)\n";
    }
}

std::string portStateText(std::uint8_t state) {
    if (state == 0)
        return "online";
    if (state == 1)
        return "offline";
    return "unchanged (" + std::to_string(state) + ")";
}

FrameReport fail(std::string reason) {
    return FrameReport{false, "error: " + reason + "\n"};
}

FrameReport describeAMState(ByteView payload, std::string out) {
    if (payload.empty()) {
        out += "  AM state request\n";
        return {true, out};
    }
    if (payload.size() < 4)
        return fail("AM state report of " + std::to_string(payload.size()) + " bytes, needs 4");
    out += "  AM state report: status " + std::to_string(payload[0]) +
           (payload[0] == 0 ? " (valid)" : " (ignored: not 0)") + "\n";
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
    const ByteView body = payload.subspan(wire::kBoxMessageHeaderSize);
    out += "  box message: marker " + hexNumber(header->marker, 4) + ", code " +
           std::to_string(header->code) + " (" + hexNumber(header->code, 4) + "), length " +
           std::to_string(header->length) + ", CRC " + hexNumber(header->crc, 4) +
           (header->crcValid ? " valid" : " NOT valid") + "\n";
    if (header->length != body.size()) {
        out += "  note: header length " + std::to_string(header->length) + " but the body holds " +
               std::to_string(body.size()) + " bytes\n";
    }
    out += "  body (" + std::to_string(body.size()) + " bytes): " + hexString(body) + "\n";
    appendMessage(out, header->code, body, header->crcValid);
    return {true, out};
}

FrameReport describeManagement(ByteView payload, std::string out) {
    using namespace wire;
    if (payload.size() < kMinManagementReplyPayload) {
        return fail("management packet of " + std::to_string(payload.size()) +
                    " bytes, needs at least " + std::to_string(kMinManagementReplyPayload));
    }
    const std::uint8_t messageClass = payload[kPayloadClassOffset];
    const std::uint8_t messageCode = payload[kPayloadCodeOffset];
    const auto ids = readManagementIds(payload);
    const std::uint32_t sequence = *readManagementSequence(payload);

    constexpr std::size_t kIpv4 = kIpv4Offset - kBoxHeaderSize;
    Bytes ipHeader(payload.begin() + kIpv4, payload.begin() + kIpv4 + kIpv4HeaderSize);
    const std::uint8_t stored[2] = {ipHeader[10], ipHeader[11]};
    ipHeader[10] = ipHeader[11] = 0;
    const std::uint16_t sum = internetChecksum(ipHeader);
    const bool checksumRight = stored[0] == (sum & 0xFF) && stored[1] == (sum >> 8);

    out += "  management packet: class " + hex2(messageClass) + ", code " + hex2(messageCode) +
           " (" + std::to_string(messageCode) + "), AM id " + hexNumber(ids->amId, 8) +
           ", sub-id " + hexNumber(ids->subId, 4) + ", sequence " + std::to_string(sequence) +
           ", IPv4 checksum " +
           (checksumRight ? "right"
                          : "wrong (expected " + hex2(sum & 0xFF) + " " + hex2(sum >> 8) + ")") +
           "\n";

    // NS and CA carry their fields in clear after the standard secure header.
    if (messageClass == msgclass::kDiscovery && messageCode == msgclass::kNSCode) {
        if (payload.size() < kNSPayloadSize) {
            return fail("NS of " + std::to_string(payload.size()) + " bytes, needs " +
                        std::to_string(kNSPayloadSize));
        }
        out += "  NS: the AM announces itself, ESN \"" +
               text::field(payload.subspan(kPayloadCounterSourceOffset, 32)) + "\"\n";
        return {true, out};
    }
    if (messageClass == msgclass::kCA) {
        out += "  CA: ESN \"" +
               text::field(sliceClipped(payload, kPayloadCounterSourceOffset, 32)) +
               "\" (sent in clear)\n";
        return {true, out};
    }
    if (messageClass == msgclass::kKeepalive && messageCode == msgclass::kKRCode) {
        out += "  KR: keepalive request, to be answered with sequence " +
               std::to_string(sequence + 1) + "\n";
        return {true, out};
    }

    const auto body = decryptManagementPayload(payload);
    if (!body)
        return fail("the encrypted part could not be decrypted");
    const ByteView marker = payload.subspan(kPayloadEncryptedOffset, 4);
    Bytes decryptedMarker(marker.begin(), marker.end());
    aes128CtrApply(counterBlockFor(payload.subspan<kPayloadCounterSourceOffset, 8>()),
                   decryptedMarker);
    const bool markerRight =
        std::equal(decryptedMarker.begin(), decryptedMarker.end(), kSecureMarker.begin());
    out += "  decrypted marker " +
           std::string(markerRight ? "A5 A5 5A 5A" : "WRONG: " + hexString(decryptedMarker)) + "\n";
    out += "  body (" + std::to_string(body->size()) + " bytes): " + hexString(*body) + "\n";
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
    if (frame.size() < wire::kBoxHeaderSize) {
        return fail("frame of " + std::to_string(frame.size()) +
                    " bytes is shorter than the 12-byte header");
    }
    if (frame[0] != 0xEE || frame[1] != 0xEE) {
        return fail("not a box frame: marker " + hexString(frame.first(2)) + " instead of EE EE");
    }
    const auto header = wire::readBoxFrameHeader(frame.first<wire::kBoxHeaderSize>());
    if (header.frameLength != frame.size()) {
        return fail("header announces " + std::to_string(header.frameLength) +
                    " bytes but the frame holds " + std::to_string(frame.size()));
    }
    const ByteView payload = frame.subspan(wire::kBoxHeaderSize);
    std::string out = "frame: " + std::to_string(frame.size()) + " bytes\n";
    out += "  header: length " + std::to_string(header.frameLength) + ", port " +
           std::to_string(header.port) + ", sub-type " + std::to_string(header.subType) + " (" +
           subTypeName(header.port, header.subType, !payload.empty()) + ")\n";

    switch (header.subType) {
        case wire::kSubTypeBoxMessage:
            if (header.port == wire::kBoxPort)
                return describeAMState(payload, out);
            return describeBoxMessage(payload, out);
        case wire::kSubTypeOpticalModule:
            if (!payload.empty())
                appendShown(out, lightVersionText(payload));
            return {true, out};
        case wire::kSubTypeManagement:
        case wire::kSubTypeInboundManagement:
            return describeManagement(payload, out);
        default:
            out += "  payload (" + std::to_string(payload.size()) +
                   " bytes): " + hexString(payload) + "\n";
            return {true, out};
    }
}

std::vector<FrameReport> describeStream(ByteView stream) {
    std::vector<FrameReport> reports;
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
        const std::size_t length = *readU16LE(rest, wire::kBoxHeaderLengthOffset);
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
    if (bytes->empty()) {
        err << "error: no bytes given\n";
        return 2;
    }
    int status = 0;
    for (const FrameReport& report : describeStream(*bytes)) {
        if (report.ok) {
            out << report.text;
        } else {
            out.flush();
            err << report.text;
            status = 1;
        }
    }
    return status;
}

}  // namespace amfield::decode
