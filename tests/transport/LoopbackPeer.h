// Blocking loopback sockets for the transport tests and benchmarks: a listener on 127.0.0.1 with
// an ephemeral port, and the accepted peer. Every wait is bounded by a timeout.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "protocol/Bytes.h"

namespace amfield::testing {

inline int pollMillis(std::chrono::milliseconds timeout) {
    return static_cast<int>(timeout.count());
}

class LoopbackPeer {
public:
    LoopbackPeer() = default;
    explicit LoopbackPeer(int fd) : fd_(fd) {}
    LoopbackPeer(LoopbackPeer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LoopbackPeer& operator=(LoopbackPeer&& other) noexcept {
        close();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~LoopbackPeer() { close(); }

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Sends all of `bytes`; false if the connection failed.
    bool send(ByteView bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }

    // Receives exactly `count` bytes, or what arrived before the end of the stream or the timeout.
    Bytes receive(std::size_t count, std::chrono::milliseconds timeout) const {
        Bytes out(count);
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (done < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, pollMillis(left)) <= 0)
                break;
            const ssize_t got = ::recv(fd_, out.data() + done, count - done, 0);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        out.resize(done);
        return out;
    }

    // True when the peer has closed its side within `timeout` (any bytes before that are read).
    bool sawEndOfStream(std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t scratch[4096];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, pollMillis(left)) <= 0)
                return false;
            const ssize_t got = ::recv(fd_, scratch, sizeof scratch, 0);
            if (got <= 0)
                return true;
        }
    }

    void close() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

class LoopbackListener {
public:
    // `receiveBuffer` > 0 sets SO_RCVBUF, which accepted sockets inherit. `family` AF_INET listens
    // on 127.0.0.1, AF_INET6 on ::1; valid() is false when that address is not available.
    explicit LoopbackListener(int backlog = 8, int receiveBuffer = 0, int family = AF_INET) {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_storage address{};
        socklen_t size;
        if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(sockaddr_in);
        }
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, backlog) != 0) {
            return;
        }
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    bool valid() const { return port_ != 0; }
    ~LoopbackListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }

    // The next connection, or an invalid peer when none arrives within `timeout`.
    LoopbackPeer accept(std::chrono::milliseconds timeout = std::chrono::seconds(3)) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, pollMillis(timeout)) <= 0)
            return {};
        return LoopbackPeer(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A blocking client connection to the listener; used to fill its accept queue.
inline LoopbackPeer connectBlocking(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    return LoopbackPeer(fd);
}

// A listener that never answers new connections: its accept queue (backlog 0 holds one
// connection on Linux) is filled by one connection that is never accepted, after which the
// kernel drops every further SYN, so a connect stays pending until the client gives up.
// accept() on it frees the queue: a waiting client then completes at its next SYN retry (~1 s).
class SilentListener {
public:
    SilentListener() : listener_(0), filler_(connectBlocking(listener_.port())) {}
    std::uint16_t port() const { return listener_.port(); }
    LoopbackPeer acceptFiller() const { return listener_.accept(); }
    LoopbackPeer accept(std::chrono::milliseconds timeout) const {
        return listener_.accept(timeout);
    }

private:
    LoopbackListener listener_;
    LoopbackPeer filler_;
};

// A loopback port on which nothing listens (bound, so nobody else takes it meanwhile).
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace amfield::testing
