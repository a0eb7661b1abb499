/*
 * Checks HostResolver's two paths: hosts it answers synchronously inside resolve(), and names that
 * need a lookup driven by the io_context, whose failure comes back as a TcpError. The helper
 * text() turns each optional endpoint into a string that can be compared directly.
 */
#include "transport/HostResolver.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>

namespace amfield {
namespace {

using namespace std::chrono_literals;

std::string text(const std::optional<asio::ip::tcp::endpoint>& endpoint) {
    if (!endpoint)
        return "none";
    return endpoint->address().to_string() + " port " + std::to_string(endpoint->port());
}

TEST(HostResolver, LoopbackNamesAndNumericAddressesNeedNoLookup) {
    struct Row {
        const char* host;
        const char* v4;
        const char* v6;
    };
    // A numeric address fills only its own family, while both loopback names fill v4 and v6.
    const Row rows[] = {
        {"192.0.2.7", "192.0.2.7 port 2222", "none"},
        {"2001:db8::1", "none", "2001:db8::1 port 2222"},
        {"localhost", "127.0.0.1 port 2222", "::1 port 2222"},
        {"loopback", "127.0.0.1 port 2222", "::1 port 2222"},
    };
    asio::io_context context;
    HostResolver resolver(context);
    for (const Row& row : rows) {
        std::optional<Resolution> result;
        resolver.resolve(row.host, 2222, [&](Resolution r) { result = std::move(r); });
        ASSERT_TRUE(result) << row.host << ": answered within the call, the context never ran";
        const auto* addresses = std::get_if<ResolvedAddresses>(&*result);
        ASSERT_NE(addresses, nullptr) << row.host;
        EXPECT_EQ(text(addresses->v4), row.v4) << row.host;
        EXPECT_EQ(text(addresses->v6), row.v6) << row.host;
    }
}

TEST(HostResolver, ANameIsLookedUpAndItsFailureCarriesTheResolversCode) {
    asio::io_context context;
    HostResolver resolver(context);
    std::optional<Resolution> result;
    resolver.resolve("no such host!", 2222, [&](Resolution r) { result = std::move(r); });
    EXPECT_FALSE(result) << "a name waits for its lookup";
    // Runs one handler at a time, waiting at most 100 ms each, and stops once the callback has
    // stored a result or 20 s have passed.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!result && std::chrono::steady_clock::now() < deadline)
        context.run_one_for(100ms);
    ASSERT_TRUE(result) << "the lookup never ended";
    const auto* error = std::get_if<TcpError>(&*result);
    ASSERT_NE(error, nullptr);
    // The description must equal gai_strerror's text for the same nonzero code.
    EXPECT_EQ(error->domain, kNetDBErrorDomain);
    EXPECT_NE(error->code, 0);
    EXPECT_EQ(error->description, gai_strerror(error->code));
}

}  // namespace
}  // namespace amfield
