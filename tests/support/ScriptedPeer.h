// A scripted burner box on loopback for link tests: accepts connections, records every byte the
// handset sends (split into box frames), and sends whatever the test scripts. Bounded in time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/Bytes.h"

namespace amfield::testing {

// One background thread owns accept and recv, while the test thread calls send, frames and
// closeConnection; mutex_ guards client_ and received_ between them.
class ScriptedPeer {
public:
    ScriptedPeer() {
        // Binding to port 0 on loopback lets the system pick a free port, which getsockname reads
        // back below.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The thread starts last, after listener_ and port_ are set, because serve() uses
        // listener_ at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        // stop_ is checked once per 20 ms poll round, so join returns within about one round.
        stop_ = true;
        thread_.join();
        closeConnection();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }

    // Sends to the current connection; false if there is none.
    bool send(const Bytes& bytes) {
        std::lock_guard lock(mutex_);
        if (client_ < 0)
            return false;
        // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE. Returns true only if every
        // byte went out in this one call.
        return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    void closeConnection() {
        std::lock_guard lock(mutex_);
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }
    // Every complete box frame received on the current connection, in order.
    std::vector<Bytes> frames() const {
        std::lock_guard lock(mutex_);
        std::vector<Bytes> out;
        std::size_t at = 0;
        // Each frame carries its total length, header included, in bytes 2 and 3, low byte first:
        // 0x64 then 0x01 gives 356. A length under 12, or longer than what has arrived, stops the
        // scan, so a partly received last frame is left out until the rest arrives.
        while (received_.size() - at >= 12) {
            const std::size_t length = received_[at + 2] | (received_[at + 3] << 8);
            if (length < 12 || received_.size() - at < length)
                break;
            out.emplace_back(received_.begin() + at, received_.begin() + at + length);
            at += length;
        }
        return out;
    }
    void clearReceived() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

private:
    void serve() {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            int client;
            {
                std::lock_guard lock(mutex_);
                client = client_;
            }
            if (client >= 0)
                fds.push_back({client, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            // A new connection replaces the old one and clears the record, so frames() covers only
            // the latest connection. Reading is skipped for this round.
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept(listener_, nullptr, nullptr);
                std::lock_guard lock(mutex_);
                if (client_ >= 0)
                    ::close(client_);
                client_ = accepted;
                received_.clear();
                ++connections_;
                continue;
            }
            if (fds.size() > 1 && fds[1].revents) {
                std::uint8_t buffer[4096];
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                std::lock_guard lock(mutex_);
                // If closeConnection or a new accept replaced client_ while recv ran, the bytes
                // came from an old socket and are dropped.
                if (client != client_)
                    continue;
                // End of stream or a receive error closes the connection, and send returns false
                // until the handset connects again.
                if (n <= 0) {
                    ::close(client_);
                    client_ = -1;
                } else {
                    received_.insert(received_.end(), buffer, buffer + n);
                }
            }
        }
    }

    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    // Atomic because the test thread reads it while serve() increments it on each accept.
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    Bytes received_;
    std::thread thread_;
};

}  // namespace amfield::testing
