/*
 * Turns a host and a port into at most one IPv4 and one IPv6 endpoint, or into a resolver error.
 * resolve tries three routes in turn: the fixed loopback names, then a synchronous parse that
 * accepts only numeric addresses, then an asynchronous name lookup. gaiCodeOf maps every Asio
 * error back to a getaddrinfo code, so each failure carries one.
 */
#include "transport/HostResolver.h"

#include <netdb.h>

#include "protocol/NumberText.h"

namespace amfield {
namespace {

// The getaddrinfo code behind an error of Asio's resolver, which translates them.
int gaiCodeOf(const asio::error_code& error) {
    if (error == asio::error::host_not_found)
        return EAI_NONAME;
    if (error == asio::error::host_not_found_try_again)
        return EAI_AGAIN;
    if (error == asio::error::no_recovery)
        return EAI_FAIL;
    if (error == asio::error::service_not_found)
        return EAI_SERVICE;
    if (error == asio::error::socket_type_not_supported)
        return EAI_SOCKTYPE;
    if (error == asio::error::address_family_not_supported)
        return EAI_FAMILY;
    if (error == asio::error::no_memory)
        return EAI_MEMORY;
    if (error == asio::error::invalid_argument)
        return EAI_BADFLAGS;
    return EAI_SYSTEM;
}

// Keeps the first endpoint of each family in result order and ignores the rest. Empty results give
// a ResolvedAddresses with neither family set.
Resolution firstOfEachFamily(const asio::ip::tcp::resolver::results_type& results) {
    ResolvedAddresses found;
    for (const auto& entry : results) {
        const asio::ip::tcp::endpoint endpoint = entry.endpoint();
        if (endpoint.address().is_v4() && !found.v4)
            found.v4 = endpoint;
        else if (endpoint.address().is_v6() && !found.v6)
            found.v6 = endpoint;
    }
    return found;
}

}  // namespace

HostResolver::HostResolver(asio::io_context& context) : resolver_(context) {}

void HostResolver::resolve(const std::string& host, std::uint16_t port,
                           std::function<void(Resolution)> done) {
    if (host == "localhost" || host == "loopback") {
        done(ResolvedAddresses{asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port),
                               asio::ip::tcp::endpoint(asio::ip::address_v6::loopback(), port)});
        return;
    }
    // The port is passed as a decimal service string, which numeric_service lets the resolver take
    // without a service lookup.
    const std::string service = text::decimal(port);
    // A numeric address resolves at once; only a name gets as far as a lookup.
    asio::error_code error;
    const auto numeric = resolver_.resolve(
        host, service,
        asio::ip::tcp::resolver::numeric_host | asio::ip::tcp::resolver::numeric_service, error);
    if (!error) {
        done(firstOfEachFamily(numeric));
        return;
    }
    // host_not_found from the numeric-only parse means the host is not a numeric address. Only
    // that error goes on to a name lookup; any other error is reported at once.
    if (error != asio::error::host_not_found) {
        done(resolverError(gaiCodeOf(error)));
        return;
    }
    resolver_.async_resolve(
        host, service, asio::ip::tcp::resolver::numeric_service,
        [done = std::move(done)](const asio::error_code& lookupError,
                                 const asio::ip::tcp::resolver::results_type& results) {
            if (lookupError == asio::error::operation_aborted)
                return;  // the resolver is going away with its client
            done(lookupError ? Resolution(resolverError(gaiCodeOf(lookupError)))
                             : firstOfEachFamily(results));
        });
}

}  // namespace amfield
