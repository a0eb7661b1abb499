// Builders of well-formed reply bodies for the decoder tests.
#pragma once

#include <array>
#include <cstring>
#include <string>

#include "protocol/Bytes.h"

namespace amfield::testing {

// Writes the text without a terminator. The builders start from zero-filled bodies, so a text
// shorter than its field reads as zero-terminated, while a text that fills its field has no zero
// after it.
inline void putText(Bytes& body, std::size_t offset, std::string_view text) {
    std::memcpy(body.data() + offset, text.data(), text.size());
}

// The defaults are tag and length values that decodeAMInfo accepts; each test changes one of them
// to cause a single error.
struct AMInfoFields {
    std::uint16_t basicTag = 21, basicLength = 208, versionTag = 27, versionLength = 120;
    std::string host, port;
    std::array<std::uint8_t, 4> ip{};
    std::uint32_t tpid1 = 0, tpid2 = 0;
    std::uint16_t pevlan = 0, cevlan = 0;
    std::array<std::string, 4> version;
};

inline Bytes amInfoBody(const AMInfoFields& f) {
    // 336 bytes: a basic record from offset 0 and a version record whose tag sits at 212 and whose
    // four texts start at 216, 224, 232 and 240, the last running to the end of the body.
    Bytes body(336, 0);
    storeU16BE(body, 0, f.basicTag);
    storeU16BE(body, 2, f.basicLength);
    putText(body, 12, f.host);
    putText(body, 76, f.port);
    // The IP is stored as four raw bytes in display order, not as a big-endian number.
    std::memcpy(body.data() + 128, f.ip.data(), 4);
    storeU32BE(body, 132, f.tpid1);
    storeU32BE(body, 136, f.tpid2);
    storeU16BE(body, 140, f.pevlan);
    storeU16BE(body, 142, f.cevlan);
    storeU16BE(body, 212, f.versionTag);
    storeU16BE(body, 214, f.versionLength);
    const std::size_t offsets[4] = {216, 224, 232, 240};
    for (int i = 0; i < 4; ++i)
        putText(body, offsets[i], f.version[i]);
    return body;
}

// Electronic label: tag 10, status, then a record whose ten fields hold `fields` in order.
inline Bytes elabelBody(std::uint32_t status, const std::array<std::string, 10>& fields,
                        std::uint16_t tag = 10) {
    Bytes body(280, 0);
    storeU16BE(body, 0, tag);
    storeU32BE(body, 4, status);
    // Field offsets inside the record, which starts after the 8-byte tag and status header; the
    // last field ends at byte 280.
    const std::size_t offsets[10] = {0, 16, 48, 80, 112, 128, 160, 192, 224, 256};
    for (int i = 0; i < 10; ++i)
        putText(body, 8 + offsets[i], fields[i]);
    return body;
}

struct CheckNodeRecord {
    std::string devName, checkName;
    std::uint32_t failTimes = 0;
    std::uint16_t seconds = 0, millis = 0;
    std::uint8_t logThreshold = 0, alarmThreshold = 0;
};

inline Bytes checkNodeBody(const std::vector<CheckNodeRecord>& records, std::uint8_t lastPage,
                           std::uint16_t tag = 24) {
    // An 8-byte header, with the record count at byte 5 and the last-page flag at byte 6, followed
    // by 52 bytes per record; the count is cast to one byte.
    Bytes body(8 + 52 * records.size(), 0);
    storeU16BE(body, 0, tag);
    body[5] = static_cast<std::uint8_t>(records.size());
    body[6] = lastPage;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t at = 8 + 52 * i;
        putText(body, at, records[i].devName);
        putText(body, at + 8, records[i].checkName);
        storeU32BE(body, at + 40, records[i].failTimes);
        storeU16BE(body, at + 44, records[i].seconds);
        storeU16BE(body, at + 46, records[i].millis);
        body[at + 48] = records[i].logThreshold;
        body[at + 49] = records[i].alarmThreshold;
    }
    return body;
}

// Burn, set-default-key and restore-factory results: tag, two bytes, result code.
inline Bytes resultBody(std::uint16_t tag, std::uint32_t result) {
    // The tag is at offset 0 and the 4-byte result at offset 4; bytes 2 and 3 stay zero.
    Bytes body(8, 0);
    storeU16BE(body, 0, tag);
    storeU32BE(body, 4, result);
    return body;
}

inline Bytes opticalRecord(const std::array<std::string, 6>& fields, double distanceKm) {
    Bytes record(104, 0);
    for (int i = 0; i < 6; ++i)
        putText(record, 16 * i, fields[i]);
    std::uint64_t bits;
    std::memcpy(&bits, &distanceKm, 8);
    // The bit pattern of the distance is written least significant byte first, whatever the byte
    // order of the host.
    for (int i = 0; i < 8; ++i)
        record[96 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return record;
}

}  // namespace amfield::testing
