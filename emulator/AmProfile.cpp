/*
 * Builds the profiles of emulated AMs from one small number and packs an ESN into its wire field.
 * defaultAmProfile derives every identifier, address and text of a port's AM from the port number.
 * siteAmProfile starts from the port-1 default, which gives it the check nodes and KR destination,
 * then overwrites the identity with values derived from the site number. Both builders copy
 * `settings` into `factorySettings` only after filling it, so restore factory brings back exactly
 * the values the AM starts with.
 */
#include "emulator/AmProfile.h"

#include <algorithm>

namespace amfield::emulator {

AmProfile defaultAmProfile(int port) {
    // The port is cut to one byte and used in nearly every field; for port 2 the MAC ends in 02,
    // amId is 0x00010102, subId 0x0012, krEcho 0x0102 and the first sequence number 7000.
    const auto p = static_cast<std::uint8_t>(port);
    const std::string n = std::to_string(port);
    AmProfile am;
    am.esn = "ESN-AM" + n + "-0001";
    am.mac = {0x02, 0x00, 0x00, 0x00, 0x00, p};
    am.amId = 0x00010100u + p;
    am.subId = static_cast<std::uint16_t>(0x0010 + p);
    am.krEcho = static_cast<std::uint16_t>(0x0100 + p);
    // Ports start 1000 apart (6000, 7000, 8000 for ports 1..3), so the sequences of different
    // default AMs do not meet within their first 1000 packets.
    am.firstSequenceNumber = 5000u + 1000u * p;
    am.krDestinationMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0xFE};
    am.krSourceIp = {169, 254, 10, p};
    am.krDestinationIp = {169, 254, 10, 254};

    am.label = ElectronicLabel{"V1.0",   "AM-GE4",   "AM" + n + "-ITEM", "2023-05-1" + n, "AMFIELD",
                               "A0" + n, "CLEI" + n, "BOM-" + n,         "port " + n};
    am.settings.ip = {192, 168, 1, static_cast<std::uint8_t>(10 + p)};
    am.settings.tpid1 = 33024;  // 0x8100
    am.settings.tpid2 = 34984;  // 0x88A8
    am.settings.pevlan = static_cast<std::uint16_t>(100 + p);
    am.settings.cevlan = static_cast<std::uint16_t>(200 + p);
    am.settings.hostName = "AM-" + n;
    am.settings.portName = "GE0/0/" + n;
    am.factorySettings = am.settings;
    am.softwareVersion = {"V100", "R002", "C0" + n, "SPC10" + n};
    am.checkNodes = {
        {"CPU", "cpu-usage", 0, 10, 250, '3', '5'},
        {"MEM", "memory", 1, 20, 500, '2', '4'},
        {"FAN", "fan-speed", 0, 30, 0, '1', '2'},
        {"PWR", "power-supply", 2, 40, 125, '3', '3'},
        {"OPT", "optical-power", 0, 50, 999, '4', '6'},
        {"TMP", "temperature", 7, 60, 1, '5', '9'},
        {"CLK", "clock-sync", 0, 70, 42, '1', '1'},
    };
    am.checkNodePageSize = 3;
    am.optical = {"OM-SW-1." + n, "OM-APP-2." + n, "BIOS-3." + n, "PARA-4." + n,
                  "SN0000" + n,   "2023-01-0" + n, 10.0 * port};
    return am;
}

AmProfile siteAmProfile(int number) {
    // Out-of-range numbers are pulled into 1..kMaxSiteAms: 0 or a negative number gives AM 1,
    // 12000 gives AM 9999.
    const int n = std::clamp(number, 1, kMaxSiteAms);
    std::string digits = std::to_string(n);
    // Left-pads with zeros to four digits (7 becomes "0007"); n is at most 9999, so the size is at
    // most 4 and the count never goes negative.
    digits.insert(0, 4 - digits.size(), '0');
    // The number split into two bytes: 300 gives high 1 and low 44, so the MAC is
    // 02:00:00:01:01:2C and the KR source IP 169.254.101.44.
    const auto high = static_cast<std::uint8_t>(n >> 8);
    const auto low = static_cast<std::uint8_t>(n & 0xFF);
    // The default AM's check nodes and KR destination; everything that tells AMs apart is its own.
    AmProfile am = defaultAmProfile(1);
    am.esn = "ESN-SITE-" + digits;
    am.mac = {0x02, 0x00, 0x00, 0x01, high, low};
    am.amId = 0x00020000u + static_cast<std::uint32_t>(n);
    am.subId = static_cast<std::uint16_t>(0x1000 + n);
    am.krEcho = static_cast<std::uint16_t>(0x2000 + n);
    // AM 1 starts at 101000 and each next AM 1000 higher, above the 6000..8000 starts of the
    // default AMs.
    am.firstSequenceNumber = 100000u + 1000u * static_cast<std::uint32_t>(n);
    am.krSourceIp = {169, 254, static_cast<std::uint8_t>(100 + high), low};

    am.label = ElectronicLabel{"V1.0", "AM-GE4",    "AM-SITE-ITEM", "2024-03-01", "AMFIELD",
                               "A01",  "CLEI-SITE", "BOM-SITE",     "site"};
    am.settings.ip = {192, 168, 1, 1};
    am.settings.tpid1 = 33024;  // 0x8100
    am.settings.tpid2 = 34984;  // 0x88A8
    am.settings.pevlan = 1;
    am.settings.cevlan = 1;
    am.settings.hostName = "AM";
    am.settings.portName = "GE0/0/1";
    am.factorySettings = am.settings;
    am.softwareVersion = {"V100", "R002", "C01", "SPC100"};
    am.optical = {"OM-SW-1.0",         "OM-APP-2.0", "BIOS-3.0", "PARA-4.0",
                  "SN-SITE-" + digits, "2024-01-01", 10.0};
    return am;
}

std::array<std::uint8_t, 32> esnField(const std::string& esn) {
    // Value-initialised to zeros, so a shorter ESN is NUL-padded (the 12 bytes of "ESN-AM1-0001"
    // then 20 zeros) and a longer one is cut after 32 bytes.
    std::array<std::uint8_t, 32> field{};
    std::copy_n(esn.begin(), std::min(esn.size(), field.size()), field.begin());
    return field;
}

}  // namespace amfield::emulator
