// What one emulated AM is and holds: its identity, its electronic label, its burnable settings and
// their factory defaults, its self-check nodes and its optical module. Plain values; the emulator
// copies them in and out of its own thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Envelope.h"

namespace amfield::emulator {

// The seven items the burn requests write. Names are kept as the bytes up to the first zero of
// the received field.
struct AmSettings {
    wire::Ipv4 ip{};  // network order: 192.168.1.20 is {192, 168, 1, 20}
    std::uint32_t tpid1 = 0;
    std::uint32_t tpid2 = 0;
    std::uint16_t pevlan = 0;
    std::uint16_t cevlan = 0;
    std::string hostName;  // at most 64 bytes are reported
    std::string portName;  // at most 52 bytes are reported
    bool operator==(const AmSettings&) const = default;
};

// The electronic label's text fields; the bar code field is always the AM's ESN.
struct ElectronicLabel {
    std::string archivesInfoVersion;  // 16 bytes on the wire
    std::string boardType;            // 32
    std::string item;                 // 32
    std::string manufDate;            // 16
    std::string vendorName;           // 32
    std::string issueNumber;          // 32
    std::string cleiCode;             // 32
    std::string bom;                  // 32
    std::string exInfo;               // 16
};

struct CheckNode {
    std::string devName;    // 8 bytes on the wire
    std::string checkName;  // 32
    std::uint32_t failTimes = 0;
    std::uint16_t logSeconds = 0;
    std::uint16_t logMillis = 0;
    std::uint8_t logTimesThreshold = 0;
    std::uint8_t alarmTimesThreshold = 0;
};

// Six 16-byte text fields and the distance.
struct OpticalModule {
    std::string softwareVersion;
    std::string appVersion;
    std::string biosVersion;
    std::string parameterVersion;
    std::string serialNumber;
    std::string productionDate;
    double distanceKm = 0.0;
};

struct AmProfile {
    std::string esn;  // the label's bar code, at most 32 bytes, NUL-padded on the wire
    wire::Mac mac{};
    std::uint32_t amId = 0;
    std::uint16_t subId = 0;
    // Secure-header bytes 14..15 of every KR; the handset must echo them in its answer.
    std::uint16_t krEcho = 0;
    // The AM's own sequence number for the first packet it sends in a session (NS, KR, replies
    // each take the next one).
    std::uint32_t firstSequenceNumber = 0;
    // Addresses of the KR envelope (the source MAC is `mac`); the answer must swap them.
    wire::Mac krDestinationMac{};
    wire::Ipv4 krSourceIp{};
    wire::Ipv4 krDestinationIp{};

    ElectronicLabel label;
    AmSettings settings;                         // what AM information reports now
    AmSettings factorySettings;                  // what restore factory brings back
    std::array<std::string, 4> softwareVersion;  // 8, 8, 8 and 96 bytes on the wire
    std::vector<CheckNode> checkNodes;
    std::size_t checkNodePageSize = 3;  // 1..255 nodes per check-node page
    OpticalModule optical;
};

// A ready AM for port 1..3 (ESN "ESN-AM<port>-0001", MAC 02:00:00:00:00:0<port>, distinct
// identifiers and sequence numbers), so that a demo works without any set-up.
AmProfile defaultAmProfile(int port);

// The highest number of siteAmProfile(): four digits in the ESN.
inline constexpr int kMaxSiteAms = 9999;

// AM `number` (1..kMaxSiteAms) of a site's delivery, as it comes from the factory: ESN
// "ESN-SITE-<number, four digits>", MAC 02:00:00:01:<number as two bytes>, identifiers and
// sequence numbers of its own (none shared with the default AMs or another site AM), and the
// factory settings every site AM leaves the factory with.
AmProfile siteAmProfile(int number);

// The 32-byte bar-code field of `esn`.
std::array<std::uint8_t, 32> esnField(const std::string& esn);

}  // namespace amfield::emulator
