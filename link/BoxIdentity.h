// Telling one burner box from another: every box is the same gateway address on its own Wi-Fi, so
// the records also keep the box's MAC address, from the kernel's neighbour table (the ARP cache
// that the link to the box fills), and the name of the Wi-Fi network, as the system tells it
// (`iw dev IFACE link`, where iw is installed and the interface is associated). Both are empty when
// the system does not know them (a box on loopback, no Wi-Fi, no iw).
#pragma once

#include <string>
#include <string_view>

namespace amfield {

// The MAC of `address` (dotted IPv4) in a table as Linux prints it in /proc/net/arp, lower case;
// empty when the address has no complete entry (flag 0x2) with a MAC other than all zeros.
std::string neighbourMacIn(std::string_view procNetArp, std::string_view address);
// The same on this machine.
std::string neighbourMac(std::string_view address);

// The network's name in the output of `iw dev IFACE link` ("\tSSID: NAME"); empty when it is not
// connected.
std::string wifiNameInIwLink(std::string_view iwOutput);
// The name of the network the Wi-Fi interface (wifiInterfaceName()) is on; empty when there is no
// such interface, iw is missing or the interface is not connected.
std::string wifiNetworkName();

}  // namespace amfield
