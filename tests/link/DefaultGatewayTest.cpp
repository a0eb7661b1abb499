/*
 * Covers how the box's address is found: parseProcNetRoute turns /proc/net/route text into
 * RouteEntry rows, and selectDefaultGateway picks the default gateway for one interface from those
 * rows. wifiInterfaceName picks that interface from a directory laid out like /sys/class/net, and
 * parseBoxAddress reads an explicit host with an optional port. Route rows are built in memory or
 * parsed from fixed text, and the interface test uses a throwaway directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/DefaultGateway.h"
#include "protocol/NumberText.h"

namespace amfield {
namespace {

// Builds a route with the same address family for its destination and its gateway, IPv4 unless one
// is given.
RouteEntry route(std::string iface, Ipv4Address destination, Ipv4Address gateway, unsigned flags,
                 int family = kAddressFamilyInet) {
    RouteEntry e;
    e.interfaceName = std::move(iface);
    e.destinationFamily = family;
    e.destination = destination;
    e.gatewayFamily = family;
    e.gateway = gateway;
    e.flags = flags;
    return e;
}

// The Linux route flags for up (0x1) and gateway (0x2). The "no gateway flag" row keeps only up.
constexpr unsigned kUpGateway = 0x0003;
const Ipv4Address kDefault{0, 0, 0, 0};

TEST(DefaultGateway, SelectionRules) {
    struct Row {
        const char* name;
        std::vector<RouteEntry> table;
        int status;
        Ipv4Address gateway;
    };
    // An entry whose gateway has no address family at all.
    RouteEntry noGatewaySlot = route("en0", kDefault, {10, 0, 0, 1}, kUpGateway);
    noGatewaySlot.gatewayFamily.reset();
    // A route qualifies only if it is the IPv4 default route on the named interface with the
    // gateway flag and a gateway family. When several qualify the last one wins. Success is 0 with
    // the gateway written out, and failure is -1.
    const Row rows[] = {
        {"one default route",
         {route("en0", kDefault, {192, 168, 4, 1}, kUpGateway)},
         0,
         {192, 168, 4, 1}},
        {"the last of two wins",
         {route("en0", kDefault, {192, 168, 4, 1}, kUpGateway),
          route("en0", kDefault, {192, 168, 9, 1}, kUpGateway)},
         0,
         {192, 168, 9, 1}},
        {"another interface is ignored",
         {route("wwan0", kDefault, {10, 1, 1, 1}, kUpGateway)},
         -1,
         {}},
        {"no gateway flag", {route("en0", kDefault, {192, 168, 4, 1}, 0x0001)}, -1, {}},
        {"not the default route",
         {route("en0", {192, 168, 4, 0}, {192, 168, 4, 1}, kUpGateway)},
         -1,
         {}},
        {"not IPv4", {route("en0", kDefault, {192, 168, 4, 1}, kUpGateway, 10)}, -1, {}},
        {"gateway slot missing", {noGatewaySlot}, -1, {}},
        {"qualifying entry before others",
         {route("en0", kDefault, {192, 168, 4, 1}, kUpGateway),
          route("wwan0", kDefault, {10, 1, 1, 1}, kUpGateway)},
         0,
         {192, 168, 4, 1}},
        {"empty table", {}, -1, {}},
    };
    for (const Row& row : rows) {
        Ipv4Address gateway{};
        EXPECT_EQ(selectDefaultGateway(row.table, "en0", &gateway), row.status) << row.name;
        // The gateway is only checked on success, since a failed row leaves it unspecified.
        if (row.status == 0)
            EXPECT_EQ(gateway, row.gateway) << row.name;
    }
    // An empty interface name fails even for a qualifying route. The null output pointer shows
    // that failure writes no gateway.
    EXPECT_EQ(selectDefaultGateway({route("en0", kDefault, {1, 2, 3, 4}, kUpGateway)}, "", nullptr),
              -1)
        << "no Wi-Fi interface at all";
}

// 0104A8C0 read as a little-endian host integer gives the bytes C0 A8 04 01 in memory, which is
// 192.168.4.1.
TEST(DefaultGateway, ParsesProcNetRoute) {
    // Addresses are the kernel's network-order words printed as host integers (little-endian here).
    const char* text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0104A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlan0\t0004A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
        "garbage line\n"
        "eth0\t00000000\tZZZZ\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    // The garbage line and the eth0 line with an unreadable gateway are dropped, which leaves the
    // two wlan0 rows. Only the first of them is a default route.
    const auto table = parseProcNetRoute(text);
    ASSERT_EQ(table.size(), 2u);
    Ipv4Address gateway{};
    ASSERT_EQ(selectDefaultGateway(table, "wlan0", &gateway), 0);
    EXPECT_EQ(text::dottedQuad(gateway), "192.168.4.1");
}

TEST(DefaultGateway, WifiInterfacePrefersEn0ThenWireless) {
    // The process id in the directory name keeps concurrent runs apart.
    const auto root =
        std::filesystem::temp_directory_path() / ("amfield-net-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "eth0");
    // An interface without a wireless subdirectory is not Wi-Fi. en0 is preferred once it exists,
    // even without one.
    EXPECT_EQ(wifiInterfaceName(root.string()), "");
    std::filesystem::create_directories(root / "wlp2s0" / "wireless");
    EXPECT_EQ(wifiInterfaceName(root.string()), "wlp2s0");
    std::filesystem::create_directories(root / "en0");
    EXPECT_EQ(wifiInterfaceName(root.string()), "en0");
    std::filesystem::remove_all(root);
}

TEST(BoxAddress, Parsing) {
    struct Row {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    // Without a port the default is 2222. An IPv6 host may be bracketed, and a bare "::1" is taken
    // whole as the host. The port must be digits from 1 to 65535, and the host must not be empty.
    const Row rows[] = {
        {"127.0.0.1", true, "127.0.0.1", 2222},
        {"127.0.0.1:3000", true, "127.0.0.1", 3000},
        {"localhost:1", true, "localhost", 1},
        {"[::1]:2223", true, "::1", 2223},
        {"[::1]", true, "::1", 2222},
        {"::1", true, "::1", 2222},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12x", false, "", 0},
        {"", false, "", 0},
        {"[::1", false, "", 0},
        {":2222", false, "", 0},
    };
    for (const Row& row : rows) {
        const auto parsed = parseBoxAddress(row.text);
        ASSERT_EQ(parsed.has_value(), row.ok) << row.text;
        if (!row.ok)
            continue;
        EXPECT_EQ(parsed->host, row.host) << row.text;
        EXPECT_EQ(parsed->port, row.port) << row.text;
    }
}

}  // namespace
}  // namespace amfield
