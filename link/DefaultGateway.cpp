/*
 * Finds the box's address. The kernel's IPv4 route table text is parsed into RouteEntry rows, and
 * the default route through the Wi-Fi interface is chosen from them. defaultGatewayLookup() chains
 * reading /proc/net/route, parsing it, naming the Wi-Fi interface and selecting the route.
 * parseBoxAddress() reads a HOST[:PORT] override instead.
 */
#include "link/DefaultGateway.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace amfield {

// A row qualifies only with the gateway flag, IPv4 on both sides, an all-zero destination and the
// Wi-Fi interface's name. It returns 0 with *gateway set from the last qualifying row, or -1 with
// *gateway untouched. A null gateway pointer only tests for one.
int selectDefaultGateway(const std::vector<RouteEntry>& table, std::string_view wifiInterface,
                         Ipv4Address* gateway) {
    int result = -1;
    for (const RouteEntry& e : table) {
        if (!(e.flags & kRouteFlagGateway))
            continue;
        if (e.destinationFamily != kAddressFamilyInet || e.gatewayFamily != kAddressFamilyInet)
            continue;
        if (e.destination != Ipv4Address{})
            continue;
        if (wifiInterface.empty() || e.interfaceName != wifiInterface)
            continue;
        if (gateway)
            *gateway = e.gateway;
        result = 0;  // keep walking: the last qualifying entry wins
    }
    return result;
}

namespace {

std::optional<std::uint32_t> parseHexWord(std::string_view text) {
    std::uint32_t value = 0;
    // The whole field must be hexadecimal. Trailing text, an empty field or a value beyond 32 bits
    // gives nothing.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The kernel prints the network-order word as a host integer: its memory bytes are the address.
Ipv4Address addressFromWord(std::uint32_t word) {
    Ipv4Address a;
    // On a little-endian host, the word 0x04030201 gives the bytes 01 02 03 04 in that order.
    std::memcpy(a.data(), &word, 4);
    return a;
}

}  // namespace

std::vector<RouteEntry> parseProcNetRoute(std::string_view text) {
    std::vector<RouteEntry> table;
    std::istringstream lines{std::string(text)};
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {
            header = false;
            // Only a first line starting with "Iface" is skipped; any other first line is parsed
            // as a row.
            if (line.rfind("Iface", 0) == 0)
                continue;
        }
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        // Rows with fewer than four fields, or with a non-hex destination, gateway or flags, are
        // skipped; extra columns are ignored.
        if (!(fields >> iface >> destination >> gateway >> flags))
            continue;
        auto d = parseHexWord(destination);
        auto g = parseHexWord(gateway);
        auto f = parseHexWord(flags);
        if (!d || !g || !f)
            continue;
        RouteEntry e;
        e.interfaceName = iface;
        e.destinationFamily = kAddressFamilyInet;
        e.destination = addressFromWord(*d);
        e.gatewayFamily = kAddressFamilyInet;
        e.gateway = addressFromWord(*g);
        e.flags = *f;
        table.push_back(e);
    }
    return table;
}

std::string wifiInterfaceName(const std::string& sysClassNet) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // "en0" is taken as soon as it exists, without the wireless check.
    if (fs::exists(fs::path(sysClassNet) / "en0", ec))
        return "en0";
    std::vector<std::string> wireless;
    // With an error code, an unreadable directory yields no entries, so the result is empty rather
    // than an exception.
    for (const auto& entry : fs::directory_iterator(sysClassNet, ec)) {
        if (fs::exists(entry.path() / "wireless", ec))
            wireless.push_back(entry.path().filename().string());
    }
    if (wireless.empty())
        return {};
    // Sorted, so among several wireless interfaces the name first in byte order is chosen,
    // whatever order the directory lists them in.
    std::sort(wireless.begin(), wireless.end());
    return wireless.front();
}

int defaultGatewayLookup(Ipv4Address* gateway) {
    std::ifstream in("/proc/net/route");
    // -1 when the route table cannot be opened, the same result as no qualifying route.
    if (!in)
        return -1;
    std::stringstream text;
    text << in.rdbuf();
    return selectDefaultGateway(parseProcNetRoute(text.str()), wifiInterfaceName(), gateway);
}

// Accepts "[v6]:PORT", "[v6]", "host:PORT", "host" and a bare IPv6 address. Example: "box:6000"
// gives host "box" and port 6000. "box:", "box:0", "[v6]:" and "[]" are refused. Without a port,
// the BoxAddress default port is left as it is.
std::optional<BoxAddress> parseBoxAddress(std::string_view text) {
    BoxAddress address;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        address.host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty())
                return std::nullopt;
        }
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos &&
            text.find(':', colon + 1) == std::string_view::npos) {
            address.host = std::string(text.substr(0, colon));
            portText = text.substr(colon + 1);
            if (portText.empty())
                return std::nullopt;
        } else {
            address.host = std::string(text);  // a bare IPv6 address has several colons
        }
    }
    if (address.host.empty())
        return std::nullopt;
    if (!portText.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 ||
            value > 65535) {
            return std::nullopt;
        }
        address.port = static_cast<std::uint16_t>(value);
    }
    return address;
}

}  // namespace amfield
