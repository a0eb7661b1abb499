// Finding the burner box: the default gateway of the Wi-Fi interface, read from the kernel's
// routing table, or an address given on the command line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace amfield {

using Ipv4Address = std::array<std::uint8_t, 4>;  // network order

inline constexpr unsigned kRouteFlagGateway = 0x0002;
inline constexpr int kAddressFamilyInet = 2;

// One routing-table entry, as far as the selection needs it.
struct RouteEntry {
    std::string interfaceName;
    std::optional<int> destinationFamily;  // nothing when the entry has no destination address
    Ipv4Address destination{};
    std::optional<int> gatewayFamily;  // nothing when the entry has no gateway address
    Ipv4Address gateway{};
    unsigned flags = 0;
};

// The selection rules: a default route (destination 0.0.0.0) with the gateway flag, IPv4
// destination and gateway, on `wifiInterface`; the last such entry wins. 0 and the gateway when
// found, -1 when none qualifies.
int selectDefaultGateway(const std::vector<RouteEntry>& table, std::string_view wifiInterface,
                         Ipv4Address* gateway);

// The table as Linux prints it in /proc/net/route (addresses as host-order hexadecimal words).
// Lines that do not parse are skipped.
std::vector<RouteEntry> parseProcNetRoute(std::string_view text);

// "en0" when such an interface exists, otherwise the first interface the kernel reports as
// wireless (/sys/class/net/IFACE/wireless); empty when there is none. `sysClassNet` is for tests.
std::string wifiInterfaceName(const std::string& sysClassNet = "/sys/class/net");

// The whole lookup on this machine: 0 and the gateway, or -1.
int defaultGatewayLookup(Ipv4Address* gateway);

// Where to connect instead of the gateway: "HOST", "HOST:PORT" or "[IPV6]:PORT".
struct BoxAddress {
    std::string host;
    std::uint16_t port = 2222;
};
std::optional<BoxAddress> parseBoxAddress(std::string_view text);

}  // namespace amfield
