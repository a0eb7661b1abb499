// Telling boxes apart: the box's MAC from synthetic neighbour tables and the Wi-Fi network's name
// from iw's output.
#include <gtest/gtest.h>

#include "link/BoxIdentity.h"

namespace amfield {
namespace {

constexpr const char* kArp =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "192.168.4.1      0x1         0x2         A0:B1:C2:D3:E4:F5     *        wlan0\n"
    "192.168.4.7      0x1         0x0         00:00:00:00:00:00     *        wlan0\n"
    "192.168.4.9      0x1         0x6         02:00:00:00:00:09     *        wlan0\n"
    "192.168.4.10     0x1         0x2         00:00:00:00:00:00     *        wlan0\n"
    "192.168.4.11     0x1         zz          02:00:00:00:00:11     *        wlan0\n"
    "192.168.4.12     0x1         0x2\n";

TEST(BoxIdentity, TheMacOfACompleteNeighbourEntry) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.4.1", "a0:b1:c2:d3:e4:f5"},  // complete, lower-cased
        {"192.168.4.7", ""},                   // incomplete: no answer to ARP yet
        {"192.168.4.9", "02:00:00:00:00:09"},  // complete and permanent
        {"192.168.4.10", ""},                  // all zeros
        {"192.168.4.11", ""},                  // unreadable flags
        {"192.168.4.12", ""},                  // a cut line
        {"192.168.4.2", ""},                   // not in the table
        {"192.168.4.", ""},                    // a prefix is not a match
    };
    for (const auto& [address, mac] : cases)
        EXPECT_EQ(neighbourMacIn(kArp, address), mac) << address;
    EXPECT_EQ(neighbourMacIn("", "192.168.4.1"), "");
}

TEST(BoxIdentity, TheWifiNameInIwsOutput) {
    const std::pair<const char*, const char*> cases[] = {
        {"Connected to a0:b1:c2:d3:e4:f5 (on wlan0)\n\tSSID: BurnerBox-17\n\tfreq: 2412\n",
         "BurnerBox-17"},
        {"Connected to a0:b1:c2:d3:e4:f5 (on wlan0)\n\tSSID: Site North 2\n", "Site North 2"},
        {"Not connected.\n", ""},
        {"", ""},
        {"\tSSID:", ""},
    };
    for (const auto& [output, name] : cases)
        EXPECT_EQ(wifiNameInIwLink(output), name) << output;
}

}  // namespace
}  // namespace amfield
