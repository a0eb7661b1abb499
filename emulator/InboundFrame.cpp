/*
 * Turns one received box frame into an InboundFrame. inspectFrame checks the box header, then by
 * port and sub-type hands the frame to the box-message or management-packet inspector. Both
 * inspectors end in checkRequestBody, which names the request by its message code and checks its
 * body. Departures from the format are collected as text in problems, and inspection mostly
 * carries on past them, so one frame can yield several. It stops only where later fixed offsets
 * would lie past the frame's end, or where a body could not be decrypted. The code-to-kind table
 * also serves frameKindName and replyCodeOf.
 */
#include "emulator/InboundFrame.h"

#include <algorithm>
#include <string_view>

#include "protocol/Checksums.h"
#include "protocol/MessageFormat.h"
#include "protocol/MessageNames.h"
#include "protocol/NumberText.h"

namespace amfield::emulator {
namespace {

using wire::kBoxHeaderSize;

// Two hex digits of the low byte only; callers pass single bytes or shift a 16-bit value down
// first.
std::string hex2(unsigned value) {
    return text::hexDigits(value & 0xFFu, 2);
}

// Empty input prints as the word nothing, so a problem text never ends blank.
std::string hexOrNothing(ByteView bytes) {
    return bytes.empty() ? std::string("nothing") : hexString(bytes);
}

// Records a problem when frame[offset, offset + expected.size()) differs from `expected`. The
// text is only made for a problem: a sound frame costs no allocation here.
void expectBytes(InboundFrame& f, ByteView frame, std::size_t offset, ByteView expected,
                 std::string_view what) {
    // sliceClipped stops a short frame from being read past its end. got is then shorter than
    // expected, compares unequal and is reported with the bytes there are, or nothing. The reserve
    // allows about three characters per hex byte plus the fixed text.
    const ByteView got = sliceClipped(frame, offset, expected.size());
    if (std::equal(got.begin(), got.end(), expected.begin(), expected.end()))
        return;
    std::string problem;
    problem.reserve(what.size() + 48 + 3 * (expected.size() + got.size()));
    problem += what;
    problem += " at frame offset ";
    problem += std::to_string(offset);
    problem += ": expected ";
    appendHexString(problem, expected);
    problem += ", got ";
    if (got.empty())
        problem += "nothing";
    else
        appendHexString(problem, got);
    f.problems.push_back(std::move(problem));
}

void expectByte(InboundFrame& f, ByteView frame, std::size_t offset, std::uint8_t expected,
                std::string_view what) {
    // Wraps the byte as a one-byte span so the same comparison and message format apply.
    const std::uint8_t one[1] = {expected};
    expectBytes(f, frame, offset, one, what);
}

// 64 zero bytes back every zeros(n), so n must stay within 64; the largest use here is 8.
const Bytes kZeros(64, 0);
ByteView zeros(std::size_t n) {
    return ByteView(kZeros).first(n);
}

// The request kinds by message code; their names and reply codes come from the protocol's table.
struct CodedKind {
    std::uint8_t code;
    FrameKind kind;
};
// Searched linearly both ways: by code in kindForCode and by kind in messageOf. A code absent from
// the table yields Malformed.
constexpr CodedKind kCodedKinds[] = {
    {code::kAMInfo, FrameKind::AMInfoQuery},
    {code::kSynTime, FrameKind::SynTime},
    {code::kElabel, FrameKind::ElabelQuery},
    {code::kDevicename, FrameKind::BurnDevicename},
    {code::kIfname, FrameKind::BurnIfname},
    {code::kIP, FrameKind::BurnIP},
    {code::kPevlan, FrameKind::BurnPevlan},
    {code::kCevlan, FrameKind::BurnCevlan},
    {code::kVlanType1, FrameKind::BurnTPID1},
    {code::kVlanType2, FrameKind::BurnTPID2},
    {code::kGetAMMac, FrameKind::MacQuery},
    {code::kCheckNode, FrameKind::CheckNodeQuery},
    {code::kSetDefaultKey, FrameKind::SetDefaultKey},
    {code::kClearCfg, FrameKind::ClearCfg},
};

FrameKind kindForCode(std::uint8_t code) {
    for (const CodedKind& c : kCodedKinds) {
        if (c.code == code)
            return c.kind;
    }
    return FrameKind::Malformed;
}

// The request's message entry; nullptr for the kinds that carry no message code.
const MessageName* messageOf(FrameKind kind) {
    // The ESN request shares code 23 with the electronic-label query and differs only by body, so
    // it borrows that entry. Kinds outside the table, such as CA, NA or the KR answer, give
    // nullptr.
    if (kind == FrameKind::EsnRequest)
        kind = FrameKind::ElabelQuery;  // an electronic-label request with value 1
    for (const CodedKind& c : kCodedKinds) {
        if (c.kind == kind)
            return messageNameOfRequest(c.code);
    }
    return nullptr;
}

// "burn IP (code 88)": how the problems of a request name it.
std::string requestName(const InboundFrame& f) {
    return std::string(frameKindName(f.kind)) + " (code " + std::to_string(f.code) + ")";
}

// True only for exactly four bytes, all zero; any other length fails.
bool isZeroBody(const Bytes& body) {
    return body.size() == 4 && std::all_of(body.begin(), body.end(), [](auto b) { return b == 0; });
}

// The body of a request with a tag/length prefix and a value of `valueSize` bytes.
bool expectTlvBody(InboundFrame& f, std::uint16_t tag, std::uint16_t length,
                   std::size_t valueSize) {
    // The prefix is the tag, then the length, each big-endian; a burn-IP body, for example, must
    // be 8 bytes starting 00 01 00 04. The size is checked first, so a true return guarantees 4 +
    // valueSize bytes, and after a false one the caller must not read the value.
    const std::array<std::uint8_t, 4> prefix = {
        static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag),
        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    if (f.body.size() != 4 + valueSize) {
        f.problems.push_back(requestName(f) + ": body must be " + std::to_string(4 + valueSize) +
                             " bytes (TLV " + hexString(prefix) + " and a " +
                             std::to_string(valueSize) + "-byte value), got " +
                             std::to_string(f.body.size()) + ": " + hexOrNothing(f.body));
        return false;
    }
    if (!std::equal(prefix.begin(), prefix.end(), f.body.begin())) {
        f.problems.push_back(requestName(f) + ": TLV tag and length must be " + hexString(prefix) +
                             ", got " + hexString(ByteView(f.body).first(4)));
        return false;
    }
    return true;
}

void checkRequestBody(InboundFrame& f) {
    // The kind comes from the code first, so an unknown code leaves Malformed and every other
    // problem text here can name the request.
    f.kind = kindForCode(f.code);
    const ByteView body(f.body);
    switch (f.kind) {
        case FrameKind::Malformed:
            f.problems.push_back("unknown message code " + std::to_string(f.code));
            return;
        case FrameKind::AMInfoQuery:
        case FrameKind::MacQuery:
        case FrameKind::SetDefaultKey:
        case FrameKind::ClearCfg:
            // These requests need a body of exactly 00 00 00 00. The MAC query is also refused in
            // management-packet form, though its kind stays MacQuery.
            if (!isZeroBody(f.body)) {
                f.problems.push_back(requestName(f) + ": body must be 00 00 00 00, got " +
                                     hexOrNothing(body));
            }
            if (f.kind == FrameKind::MacQuery && f.channelType == kChannelManagement) {
                f.problems.push_back("the port MAC query (code 126) has no management-packet form");
            }
            return;
        case FrameKind::ElabelQuery: {
            // Code 23 is told apart only by its body. The 8-byte form turns the kind into
            // EsnRequest and the 4-byte form stays an electronic-label query. Anything else is
            // reported and keeps ElabelQuery.
            static const Bytes kElabel = {0, 1, 0, 4};
            static const Bytes kEsn = {0, 1, 0, 4, 0, 0, 0, 1};
            if (f.body == kEsn) {
                f.kind = FrameKind::EsnRequest;
                if (f.channelType == kChannelManagement) {
                    f.problems.push_back(
                        "the ESN request (code 23, value 1) is sent only as a box message");
                }
            } else if (f.body != kElabel) {
                f.problems.push_back(
                    "code 23: body must be 00 01 00 04 (electronic label) or "
                    "00 01 00 04 00 00 00 01 (ESN request), got " +
                    hexOrNothing(body));
            }
            return;
        }
        case FrameKind::CheckNodeQuery:
        case FrameKind::BurnIP:
        case FrameKind::BurnTPID1:
        case FrameKind::BurnTPID2:
        case FrameKind::BurnPevlan:
        case FrameKind::BurnCevlan:
            // These six requests share one layout: a 4-byte value after tag 1, length 4. The value
            // is read big-endian into value only when the body passed.
            if (expectTlvBody(f, 1, 4, 4))
                f.value = *readU32BE(body, 4);
            return;
        case FrameKind::BurnDevicename:
        case FrameKind::BurnIfname: {
            // The name field has a fixed width, 64 or 32 bytes, and the name is cut at its first
            // NUL; a field with no NUL gives the full width.
            const std::size_t width = f.kind == FrameKind::BurnDevicename ? 64 : 32;
            if (expectTlvBody(f, 2, static_cast<std::uint16_t>(width), width)) {
                const auto field = body.subspan(4);
                const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
                f.name.assign(field.begin(), end);
            }
            return;
        }
        case FrameKind::SynTime:
            // Tag 8, length 8, carrying two big-endian 32-bit values: seconds at body offset 4 go
            // into value, milliseconds at offset 8 into millSec. A millisecond count above 999 is
            // reported but kept.
            if (expectTlvBody(f, 8, 8, 8)) {
                f.value = *readU32BE(body, 4);
                f.millSec = *readU32BE(body, 8);
                if (f.millSec > 999) {
                    f.problems.push_back("time synchronisation: milliseconds " +
                                         std::to_string(f.millSec) + " outside 0..999");
                }
            }
            return;
        default:
            return;
    }
}

void inspectBoxMessage(InboundFrame& f, ByteView frame) {
    f.channelType = kChannelBoxMessage;
    // The box message follows the box header. readBoxMessageHeader gives nothing when the payload
    // is shorter than its 8-byte header, and then there is no code or body to check.
    const ByteView payload = frame.subspan(kBoxHeaderSize);
    const auto header = wire::readBoxMessageHeader(payload);
    if (!header) {
        f.problems.push_back("box message of " + std::to_string(payload.size()) +
                             " bytes is shorter than its 8-byte header");
        return;
    }
    if (header->marker != wire::kBoxMessageMarker) {
        f.problems.push_back("box message marker must be AB CD, got " +
                             hexString(payload.first(2)));
    }
    // The code field is 16 bits wide, but codes fit in a byte; a non-zero high byte is reported
    // and then dropped by the cast below.
    if (header->code > 0xFF) {
        f.problems.push_back("box message code " + hexString(payload.subspan(2, 2)) +
                             " has a non-zero high byte");
    }
    // A length mismatch is reported, yet the body taken is whatever the frame carries after the
    // header, so the body check still runs.
    const std::size_t bodySize = payload.size() - wire::kBoxMessageHeaderSize;
    if (header->length != bodySize) {
        f.problems.push_back("box message header announces " + std::to_string(header->length) +
                             " body bytes, the frame carries " + std::to_string(bodySize));
    }
    if (!header->crcValid) {
        // The expected CRC-16 covers the first 6 payload bytes and is shown high byte first.
        const std::uint16_t computed = crc16(payload.first(6));
        f.problems.push_back("box message header CRC-16 is " + hexString(payload.subspan(6, 2)) +
                             ", expected " + hex2(computed >> 8) + " " + hex2(computed) + " over " +
                             hexString(payload.first(6)));
    }
    f.code = static_cast<std::uint8_t>(header->code);
    f.body.assign(payload.begin() + wire::kBoxMessageHeaderSize, payload.end());
    checkRequestBody(f);
}

void checkIpv4Checksum(InboundFrame& f, ByteView frame, bool expectZero) {
    const std::uint8_t lo = frame[wire::kIpv4ChecksumOffset];
    const std::uint8_t hi = frame[wire::kIpv4ChecksumOffset + 1];
    // A CA is the one packet whose IPv4 checksum must be left as 00 00.
    if (expectZero) {
        if (lo != 0 || hi != 0) {
            f.problems.push_back("CA: IPv4 header checksum must be left 00 00, got " + hex2(lo) +
                                 " " + hex2(hi));
        }
        return;
    }
    // For other packets, the internet checksum is taken over a copy of the IPv4 header with its
    // own checksum bytes (header offsets 10 and 11) zeroed, and is expected stored least
    // significant byte first.
    std::array<std::uint8_t, wire::kIpv4HeaderSize> header;
    std::copy_n(frame.begin() + wire::kIpv4Offset, header.size(), header.begin());
    header[10] = header[11] = 0;
    const std::uint16_t sum = internetChecksum(header);
    const std::uint8_t wantFirst = static_cast<std::uint8_t>(sum & 0xFF);
    const std::uint8_t wantSecond = static_cast<std::uint8_t>(sum >> 8);
    if (lo == wantFirst && hi == wantSecond)
        return;
    std::string what = "IPv4 header checksum at frame offsets 36..37 is " + hex2(lo) + " " +
                       hex2(hi) + ", expected " + hex2(wantFirst) + " " + hex2(wantSecond) +
                       " (least significant byte first)";
    // If the two bytes are exactly swapped, the problem text says so.
    if (lo == wantSecond && hi == wantFirst)
        what += ": it was written in network byte order";
    f.problems.push_back(what);
}

void inspectManagementPacket(InboundFrame& f, ByteView frame) {
    f.channelType = kChannelManagement;
    // Below kEncryptedOffset bytes, the fixed offsets read below would lie past the end, so only
    // this problem is recorded.
    if (frame.size() < wire::kEncryptedOffset) {
        f.problems.push_back("management packet frame of " + std::to_string(frame.size()) +
                             " bytes is shorter than its 82-byte envelope and secure header");
        return;
    }
    // Addresses, class and code are copied before any check, so they are set on every frame past
    // the length test, even one with problems.
    std::copy_n(frame.begin() + 12, 6, f.destinationMac.begin());
    std::copy_n(frame.begin() + 18, 6, f.sourceMac.begin());
    std::copy_n(frame.begin() + 38, 4, f.sourceIp.begin());
    std::copy_n(frame.begin() + 42, 4, f.destinationIp.begin());
    f.messageClass = frame[59];
    f.code = frame[60];
    const bool isCA = f.messageClass == 0x01;
    // A KR answer is class 02 with code FF. It differs from the handset's own packets in Ethernet
    // source, IPv4 identification, TTL, IPv4 addresses and secure bytes 14..15, which the branches
    // below exempt or check differently.
    const bool isKRAnswer = f.messageClass == 0x02 && f.code == 0xFF;

    // Ethernet, IPv4 and ICMP headers.
    if (!isKRAnswer)
        expectBytes(f, frame, 18, zeros(6), "Ethernet source address");
    expectBytes(f, frame, 24, std::array<std::uint8_t, 2>{0x08, 0x00}, "EtherType");
    expectBytes(f, frame, 26, std::array<std::uint8_t, 2>{0x45, 0x00},
                "IPv4 version/header length and TOS");
    // The total length must equal the bytes from the IPv4 header to the end of the frame; the
    // frame passed the length test above, so the read stays inside it.
    const std::uint16_t totalLength = *readU16BE(frame, 28);
    if (totalLength != frame.size() - wire::kIpv4Offset) {
        f.problems.push_back(
            "IPv4 total length is " + std::to_string(totalLength) + ", the frame carries " +
            std::to_string(frame.size() - wire::kIpv4Offset) + " bytes from the IPv4 header on");
    }
    if (isKRAnswer) {
        expectBytes(f, frame, 30, std::array<std::uint8_t, 2>{0x00, 0x00},
                    "KR answer: IPv4 identification");
        expectByte(f, frame, 34, 0xFF, "KR answer: IPv4 time to live");
    } else {
        expectBytes(f, frame, 30, std::array<std::uint8_t, 2>{0xA9, 0xED}, "IPv4 identification");
        expectByte(f, frame, 34, 0x80, "IPv4 time to live");
        expectBytes(f, frame, 38, zeros(8), "IPv4 source and destination addresses");
    }
    expectBytes(f, frame, 32, zeros(2), "IPv4 flags and fragment offset");
    expectByte(f, frame, 35, 0x01, "IPv4 protocol");
    checkIpv4Checksum(f, frame, isCA);
    expectBytes(f, frame, 46, std::array<std::uint8_t, 8>{0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFE},
                "ICMP header");

    // Secure header.
    expectBytes(f, frame, 54, wire::kSecureMarker, "secure header marker");
    expectByte(f, frame, 58, 0x10, "secure header byte 4");
    // The identifiers and secure bytes 14..15 are read for every packet, CAs included; for a CA
    // the checks below require them to be zero.
    f.amId = *readU32BE(frame, 62);
    f.subId = *readU16BE(frame, 66);
    f.secureBytes14 = *readU16BE(frame, 68);

    if (isCA) {
        f.kind = FrameKind::CA;
        // A CA of any other size stops here, before the fixed-offset reads that run up to byte
        // 142.
        if (frame.size() != 142) {
            f.problems.push_back("CA frame must be 142 bytes, got " + std::to_string(frame.size()));
            return;
        }
        expectByte(f, frame, 60, 0x00, "CA: message code");
        expectByte(f, frame, 61, 0x40, "CA: secure header byte 7");
        expectBytes(f, frame, 62, zeros(8), "CA: identifier bytes");
        expectBytes(f, frame, 70, std::array<std::uint8_t, 4>{0, 0, 0, 1},
                    "CA: secure bytes 16..19");
        // The 32-byte ESN is copied as it stands, with no check of its content.
        std::copy_n(frame.begin() + 74, 32, f.caEsn.begin());
        expectBytes(f, frame, 106, zeros(4), "CA: secure bytes 52..55");
        expectBytes(f, frame, 110, std::array<std::uint8_t, 4>{0, 0, 0, 1},
                    "CA: secure bytes 56..59");
        expectBytes(f, frame, 114, wire::kSecureMarker, "CA: inner marker");
        expectBytes(f, frame, 118,
                    std::array<std::uint8_t, 24>{0, 1, 0, 4, 2, 0,    0, 0, 0,    7,    0,    4,
                                                 0, 0, 0, 1, 0, 0x0D, 0, 4, 0xA1, 0xB2, 0xC3, 0xD4},
                    "CA: TLVs");
        return;
    }

    expectByte(f, frame, 61, 0x09, "secure header byte 7");
    if (!isKRAnswer)
        expectBytes(f, frame, 68, zeros(2), "secure header bytes 14..15");
    expectBytes(f, frame, 70, std::array<std::uint8_t, 4>{0, 0, 0, 1},
                "secure header bytes 16..19");
    expectBytes(f, frame, 74, zeros(4), "secure header bytes 20..23");
    // The big-endian sequence number is taken before decryption, so it is set even when decryption
    // fails below.
    f.sequence = *readU32BE(frame, 78);

    const ByteView payload = frame.subspan(kBoxHeaderSize);
    // At least the 4-byte marker must follow the envelope before decryption is tried.
    if (frame.size() < wire::kEncryptedOffset + 4) {
        f.problems.push_back("management packet has " +
                             std::to_string(frame.size() - wire::kEncryptedOffset) +
                             " encrypted bytes, fewer than the 4-byte marker");
        return;
    }
    // Decrypted in place in the body, then the marker in front is dropped.
    Bytes& decrypted = f.body;
    decrypted.assign(payload.begin() + wire::kPayloadEncryptedOffset, payload.end());
    // The counter block comes from 8 payload bytes at kPayloadCounterSourceOffset. A decryption
    // error clears the body, so ciphertext is never taken for a body.
    const auto counter = counterBlockFor(payload.subspan<wire::kPayloadCounterSourceOffset, 8>());
    if (auto error = aes128CtrApply(counter, decrypted)) {
        decrypted.clear();
        f.problems.push_back("cannot decrypt: " + *error);
        return;
    }
    // A wrong marker also clears the body. Otherwise the marker is stripped, so the body holds
    // only the decrypted TLVs that the later checks read.
    if (!std::equal(wire::kSecureMarker.begin(), wire::kSecureMarker.end(), decrypted.begin())) {
        f.problems.push_back(
            "decrypted part starts " + hexString(ByteView(decrypted).first(4)) +
            ", not the marker A5 A5 5A 5A (wrong key, counter block or sequence number)");
        decrypted.clear();
        return;
    }
    decrypted.erase(decrypted.begin(), decrypted.begin() + 4);

    if (isKRAnswer) {
        f.kind = FrameKind::KRAnswer;
        // A size other than 86 only adds a problem; the kind stays KRAnswer.
        if (frame.size() != 86)
            f.problems.push_back("KR answer must be 86 bytes, got " + std::to_string(frame.size()));
        return;
    }
    // The NA is class 07, code 03, and its decrypted body must equal this fixed TLV sequence.
    if (f.messageClass == 0x07 && f.code == 0x03) {
        f.kind = FrameKind::NA;
        static const Bytes kNABody = {0, 8,    0, 4, 4,    0,    0,    0,
                                      0, 0x0D, 0, 4, 0xA1, 0xB2, 0xC3, 0xD4};
        if (f.body != kNABody) {
            f.problems.push_back("NA: decrypted TLVs must be " + hexString(kNABody) + ", got " +
                                 hexOrNothing(f.body));
        }
        return;
    }
    // Any other class except 03 is unrecognised here, so no request body check runs.
    if (f.messageClass != 0x03) {
        f.problems.push_back(
            "management packet of class " + hex2(f.messageClass) + " code " + hex2(f.code) +
            ": a handset sends class 01 (CA), 02/FF (KR answer), 03 (requests) or 07/03 (NA)");
        return;
    }
    // Class 03 carries a request whose code is frame byte 60; it is decoded by the same body check
    // as a box message.
    checkRequestBody(f);
}

}  // namespace

// Kinds without a message code are named here. The rest take their request name from the protocol
// table, and a kind found in neither gives a question mark.
const char* frameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::AmStateRequest:
            return "AM state request";
        case FrameKind::OpticalQuery:
            return "optical-module query";
        case FrameKind::EsnRequest:
            return "ESN request";
        case FrameKind::CA:
            return "CA";
        case FrameKind::NA:
            return "NA";
        case FrameKind::KRAnswer:
            return "KR answer";
        case FrameKind::Malformed:
            return "malformed frame";
        default:
            break;
    }
    const MessageName* message = messageOf(kind);
    return message ? message->request : "?";
}

// 0 for kinds with no message entry, such as CA, NA or the AM state request.
int replyCodeOf(FrameKind kind) {
    const MessageName* message = messageOf(kind);
    return message ? message->replyCode() : 0;
}

InboundFrame inspectFrame(ByteView frame) {
    InboundFrame f;
    // Below the header size only this problem is recorded and nothing else is read.
    if (frame.size() < kBoxHeaderSize) {
        f.problems.push_back("frame of " + std::to_string(frame.size()) +
                             " bytes is shorter than a box frame header");
        return f;
    }
    expectBytes(f, frame, 0, std::array<std::uint8_t, 2>{0xEE, 0xEE}, "box frame marker");
    expectByte(f, frame, 4, 0x01, "box frame header byte 4");
    expectByte(f, frame, 6, 0x01, "box frame header byte 6");
    expectBytes(f, frame, 8, zeros(4), "box frame reserved bytes");
    // The announced length is little-endian, and a mismatch is reported while inspection goes on
    // with the bytes at hand.
    const std::uint16_t announced = *readU16LE(frame, wire::kBoxHeaderLengthOffset);
    if (announced != frame.size()) {
        f.problems.push_back("box frame header announces " + std::to_string(announced) +
                             " bytes, the frame has " + std::to_string(frame.size()));
    }
    f.port = frame[wire::kBoxHeaderPortOffset];
    const std::uint8_t subType = frame[wire::kBoxHeaderSubTypeOffset];

    // Port 0 addresses the box itself: the only frame accepted there is a bare header with the
    // box-message sub-type, read as the AM state request.
    if (f.port == wire::kBoxPort) {
        if (subType == wire::kSubTypeBoxMessage && frame.size() == kBoxHeaderSize) {
            f.kind = FrameKind::AmStateRequest;
        } else {
            f.problems.push_back(
                "a frame for the box itself (port 0) must be the bare 12-byte AM state request "
                "(sub-type 1); got sub-type " +
                std::to_string(subType) + ", " + std::to_string(frame.size()) + " bytes");
        }
        return f;
    }
    // Port bytes 1..3 name the AMs; anything higher is rejected before the sub-type is read.
    if (f.port > 3) {
        f.problems.push_back("port byte " + std::to_string(f.port) + " is outside 0..3");
        return f;
    }
    // The sub-type picks the inspector. An optical-module query must be a bare header too, but a
    // longer one still gets its kind, along with a problem.
    switch (subType) {
        case wire::kSubTypeOpticalModule:
            f.kind = FrameKind::OpticalQuery;
            if (frame.size() != kBoxHeaderSize) {
                f.problems.push_back("optical-module query must be a bare 12-byte frame, got " +
                                     std::to_string(frame.size()) + " bytes");
            }
            return f;
        case wire::kSubTypeBoxMessage:
            inspectBoxMessage(f, frame);
            return f;
        case wire::kSubTypeManagement:
            inspectManagementPacket(f, frame);
            return f;
        default:
            f.problems.push_back("sub-type " + std::to_string(subType) +
                                 " is not one a handset sends (0 management packet, 1 box message, "
                                 "3 optical query)");
            return f;
    }
}

}  // namespace amfield::emulator
