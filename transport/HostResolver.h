// Finds the address to connect to for a host and a port. The names "localhost" and "loopback"
// give the loopback addresses and a numeric address is taken as it is, without a lookup; any other
// name is looked up through Asio's resolver (getaddrinfo, stream sockets, TCP, on Asio's own
// resolver thread), so that a slow name server never holds up the caller's io_context. The first
// IPv4 and the first IPv6 address found are kept.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "transport/TcpError.h"

namespace amfield {

struct ResolvedAddresses {
    std::optional<asio::ip::tcp::endpoint> v4;
    std::optional<asio::ip::tcp::endpoint> v6;
};

// The addresses, or the resolver's error (domain kNetDBErrorDomain, a getaddrinfo code).
using Resolution = std::variant<ResolvedAddresses, TcpError>;

// Used only on the thread that runs `context`.
class HostResolver {
public:
    explicit HostResolver(asio::io_context& context);

    // Calls `done` on the context's thread: within this call when no lookup is needed, otherwise
    // once the lookup has ended. Several lookups may run at once.
    void resolve(const std::string& host, std::uint16_t port, std::function<void(Resolution)> done);

private:
    asio::ip::tcp::resolver resolver_;
};

}  // namespace amfield
