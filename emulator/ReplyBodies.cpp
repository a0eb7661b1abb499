/*
 * Encodes the replies of the box and the AMs as byte images: bodies of big-endian tag and length
 * words followed by fixed-width, zero-padded fields, and two whole box frames made of a box header
 * and a payload. Each function builds a fresh Bytes, and its field widths add up to the size
 * constants declared with it.
 */
#include "emulator/ReplyBodies.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "protocol/Envelope.h"

namespace amfield::emulator {

void appendTextField(Bytes& out, const std::string& text, std::size_t width) {
    // Longer text is cut to `width` with no terminating zero, shorter text is padded with zeros,
    // and empty text gives `width` zeros, so the field is always exactly `width` bytes.
    const std::size_t used = std::min(text.size(), width);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    appendZeros(out, width - used);
}

Bytes amInfoBody(const AmProfile& am) {
    const AmSettings& s = am.settings;
    Bytes body;
    body.reserve(kAMInfoBodySize);
    // The 208 bytes of tag 21 are 8 zeros, 64 host, 52 port, 4 IP, 4+4 TPID, 2+2 VLAN and 68
    // zeros. With tag 27 (8+8+8+96 = 120) the body is 4+208+4+120 = 336.
    appendU16BE(body, 21);
    appendU16BE(body, 208);
    appendZeros(body, 8);
    appendTextField(body, s.hostName, 64);
    appendTextField(body, s.portName, 52);
    appendBytes(body, s.ip);
    appendU32BE(body, s.tpid1);
    appendU32BE(body, s.tpid2);
    appendU16BE(body, s.pevlan);
    appendU16BE(body, s.cevlan);
    appendZeros(body, 68);
    appendU16BE(body, 27);
    appendU16BE(body, 120);
    appendTextField(body, am.softwareVersion[0], 8);
    appendTextField(body, am.softwareVersion[1], 8);
    appendTextField(body, am.softwareVersion[2], 8);
    appendTextField(body, am.softwareVersion[3], 96);
    return body;
}

Bytes elabelBody(const AmProfile& am, std::uint32_t labelStatus) {
    const ElectronicLabel& l = am.label;
    Bytes body;
    body.reserve(kElabelBodySize);
    appendU16BE(body, 10);
    // The length word, 276, covers the 4-byte status and the ten text fields,
    // 16+32+32+32+16+32+32+32+32+16 = 272.
    appendU16BE(body, static_cast<std::uint16_t>(kElabelBodySize - 4));
    appendU32BE(body, labelStatus);
    appendTextField(body, l.archivesInfoVersion, 16);
    appendTextField(body, l.boardType, 32);
    appendTextField(body, am.esn, 32);
    appendTextField(body, l.item, 32);
    appendTextField(body, l.manufDate, 16);
    appendTextField(body, l.vendorName, 32);
    appendTextField(body, l.issueNumber, 32);
    appendTextField(body, l.cleiCode, 32);
    appendTextField(body, l.bom, 32);
    appendTextField(body, l.exInfo, 16);
    return body;
}

Bytes portMacBody(const wire::Mac& mac) {
    Bytes body;
    appendU16BE(body, 2);
    appendU16BE(body, 6);
    appendBytes(body, mac);
    return body;
}

Bytes checkNodePageBody(const AmProfile& am, std::uint32_t page) {
    // The clamp keeps the count inside its one byte and gives every page at least one slot. With
    // 10 per page and 25 nodes, page 2 holds nodes 20 to 24, so the count is 5 and the page is
    // flagged last. Page 5 starts at min(50, 25) = 25, so it is empty and flagged last.
    const std::size_t pageSize = std::clamp<std::size_t>(am.checkNodePageSize, 1, 255);
    const std::size_t total = am.checkNodes.size();
    const std::size_t first = std::min<std::size_t>(std::size_t{page} * pageSize, total);
    const std::size_t last = std::min(first + pageSize, total);
    Bytes body;
    body.reserve(kCheckNodeHeadSize + (last - first) * kCheckNodeRecordSize);
    // The head is 8 bytes: the tag, three zeros, the count, the last-page flag and a zero. Each
    // record is 8+32+4+2+2+1+1+2 = 52 bytes.
    appendU16BE(body, 24);
    appendZeros(body, 3);
    appendU8(body, static_cast<std::uint8_t>(last - first));
    appendU8(body, last >= total ? 1 : 0);
    appendU8(body, 0);
    for (std::size_t i = first; i < last; ++i) {
        const CheckNode& node = am.checkNodes[i];
        appendTextField(body, node.devName, 8);
        appendTextField(body, node.checkName, 32);
        appendU32BE(body, node.failTimes);
        appendU16BE(body, node.logSeconds);
        appendU16BE(body, node.logMillis);
        appendU8(body, node.logTimesThreshold);
        appendU8(body, node.alarmTimesThreshold);
        appendZeros(body, 2);
    }
    return body;
}

Bytes resultBody(std::uint32_t resultCode) {
    Bytes body;
    appendU16BE(body, 1);
    appendU16BE(body, 4);
    appendU32BE(body, resultCode);
    return body;
}

Bytes opticalRecord(const OpticalModule& o) {
    Bytes record;
    record.reserve(kOpticalRecordSize);
    for (const std::string* text : {&o.softwareVersion, &o.appVersion, &o.biosVersion,
                                    &o.parameterVersion, &o.serialNumber, &o.productionDate}) {
        appendTextField(record, *text, 16);
    }
    // The binary64 bit pattern is written lowest byte first, so it is little-endian on any host,
    // unlike the big-endian words elsewhere. Six 16-byte texts and these 8 bytes make 104.
    const auto bits = std::bit_cast<std::uint64_t>(o.distanceKm);
    for (int i = 0; i < 8; ++i)
        record.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return record;
}

Bytes amStateReplyFrame(std::uint8_t status, const std::array<std::uint8_t, 3>& portStates) {
    Bytes frame;
    // The announced length covers the header, the status byte and the three port states.
    wire::appendBoxFrameHeader(frame, wire::kBoxHeaderSize + 4, wire::kBoxPort,
                               wire::kSubTypeBoxMessage);
    appendU8(frame, status);
    appendBytes(frame, portStates);
    return frame;
}

Bytes opticalRecordFrame(int port, const OpticalModule& optical) {
    Bytes frame;
    wire::appendBoxFrameHeader(frame, wire::kBoxHeaderSize + kOpticalRecordSize,
                               static_cast<std::uint8_t>(port), wire::kSubTypeOpticalModule);
    appendBytes(frame, opticalRecord(optical));
    return frame;
}

}  // namespace amfield::emulator
