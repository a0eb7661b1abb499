// A relay on loopback between the handset and the burner-box emulator that damages the box's side
// of the stream on request: it cuts what the box sends into box frames, lets a test rewrite each
// frame (truncate, drop, replace), injects raw bytes between frames, closes or resets the handset's
// connection, and can stop taking the handset's bytes. One handset connection at a time; a new one
// replaces the old. Runs its own thread; every member may be called from the test thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "protocol/Bytes.h"

namespace amfield::testing {

class FaultRelay {
public:
    // The bytes to pass on instead of one complete frame from the box (empty: drop it).
    using Rewrite = std::function<Bytes(const Bytes& frame)>;

    explicit FaultRelay(std::uint16_t upstreamPort) : upstreamPort_(upstreamPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FaultRelay() {
        stop_ = true;
        thread_.join();
        std::lock_guard lock(mutex_);
        closePair(false);
        ::close(listener_);
    }
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    bool connected() const {
        std::lock_guard lock(mutex_);
        return handset_ >= 0;
    }

    void setRewrite(Rewrite rewrite) {
        std::lock_guard lock(mutex_);
        rewrite_ = std::move(rewrite);
    }
    // Queues `bytes` for the handset after the frames already passed on; with `closeAfter` the
    // connection is closed (FIN) once they are out. False when no handset is connected.
    bool inject(const Bytes& bytes, bool closeAfter = false) {
        std::lock_guard lock(mutex_);
        if (handset_ < 0)
            return false;
        appendBytes(toHandset_, bytes);
        closeAfterFlush_ = closeAfterFlush_ || closeAfter;
        return true;
    }
    // Aborts the handset's connection with a reset (RST), dropping whatever is queued.
    void reset() {
        std::lock_guard lock(mutex_);
        closePair(true);
    }
    // While false the relay takes nothing from the handset, so its writes back up.
    void setReadingFromHandset(bool reading) { readingHandset_ = reading; }
    // Bytes the handset has sent through the relay on the current connection.
    std::size_t bytesFromHandset() const { return fromHandsetCount_; }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        return addr;
    }
    static void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

    // mutex_ held.
    void closePair(bool withReset) {
        if (handset_ >= 0) {
            if (withReset) {
                linger hard{1, 0};
                ::setsockopt(handset_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            ::close(handset_);
        }
        if (box_ >= 0)
            ::close(box_);
        handset_ = box_ = -1;
        fromBox_.clear();
        toHandset_.clear();
        toBox_.clear();
        closeAfterFlush_ = false;
    }

    // mutex_ held. Cuts complete frames off fromBox_ and passes them (rewritten) on.
    void frameFromBox() {
        std::size_t at = 0;
        while (fromBox_.size() - at >= 12) {
            const std::size_t length = fromBox_[at + 2] | (fromBox_[at + 3] << 8);
            const std::size_t take = length < 12 ? 12 : length;
            if (fromBox_.size() - at < take)
                break;
            const Bytes frame(fromBox_.begin() + at, fromBox_.begin() + at + take);
            appendBytes(toHandset_, rewrite_ ? rewrite_(frame) : frame);
            at += take;
        }
        fromBox_.erase(fromBox_.begin(), fromBox_.begin() + at);
    }

    void acceptHandset() {
        const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            return;
        const int box = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = loopback(upstreamPort_);
        if (::connect(box, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(box);
            ::close(accepted);
            return;
        }
        nonBlocking(accepted);
        nonBlocking(box);
        std::lock_guard lock(mutex_);
        closePair(false);
        handset_ = accepted;
        box_ = box;
        fromHandsetCount_ = 0;
        ++connections_;
    }

    void serve() {
        while (!stop_) {
            pollfd fds[3] = {{listener_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
            {
                std::lock_guard lock(mutex_);
                if (handset_ >= 0) {
                    fds[1] = {handset_,
                              static_cast<short>((readingHandset_ ? POLLIN : 0) |
                                                 (toHandset_.empty() ? 0 : POLLOUT)),
                              0};
                    fds[2] = {box_, static_cast<short>(POLLIN | (toBox_.empty() ? 0 : POLLOUT)), 0};
                }
            }
            if (::poll(fds, 3, 5) < 0)
                continue;
            if (fds[0].revents & POLLIN)
                acceptHandset();
            std::lock_guard lock(mutex_);
            if (handset_ < 0 || fds[1].fd != handset_)
                continue;
            std::uint8_t buffer[65536];
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(box_, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN)) {
                    closePair(false);  // the emulator closed: so does the box
                    continue;
                }
                if (n > 0) {
                    fromBox_.insert(fromBox_.end(), buffer, buffer + n);
                    frameFromBox();
                }
            }
            if (readingHandset_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(handset_, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN)) {
                    closePair(false);
                    continue;
                }
                if (n > 0) {
                    toBox_.insert(toBox_.end(), buffer, buffer + n);
                    fromHandsetCount_ += static_cast<std::size_t>(n);
                }
            }
            flush(handset_, toHandset_);
            flush(box_, toBox_);
            if (closeAfterFlush_ && toHandset_.empty())
                closePair(false);
        }
    }

    static void flush(int fd, Bytes& pending) {
        while (!pending.empty()) {
            const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            pending.erase(pending.begin(), pending.begin() + n);
        }
    }

    const std::uint16_t upstreamPort_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readingHandset_{true};
    std::atomic<int> connections_{0};
    std::atomic<std::size_t> fromHandsetCount_{0};
    mutable std::mutex mutex_;
    int handset_ = -1;
    int box_ = -1;
    Bytes fromBox_, toHandset_, toBox_;
    bool closeAfterFlush_ = false;
    Rewrite rewrite_;
    std::thread thread_;
};

}  // namespace amfield::testing
