// A hand-driven, blocking handset for emulator tests: a loopback TCP socket with bounded reads,
// and the handset's reading of what the box sends (box frames, box messages, management packets).
// Test thread only: it reads and updates an identity store as the handset's link layer would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

#include "protocol/Bytes.h"
#include "protocol/Envelope.h"
#include "protocol/GlobalVariable.h"

namespace amfield::emulator::testing {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

struct BoxFrame {
    Bytes raw;
    std::uint8_t port = 0;
    std::uint8_t subType = 0;
    ByteView payload() const { return ByteView(raw).subspan(wire::kBoxHeaderSize); }
    bool isManagement(std::uint8_t messageClass, std::uint8_t code) const {
        return subType == wire::kSubTypeInboundManagement && raw.size() > 60 &&
               raw[59] == messageClass && raw[60] == code;
    }
    bool isKR() const { return isManagement(0x02, 0x00); }
    bool isNS() const { return isManagement(0x07, 0x02); }
};

class HandsetClient {
public:
    explicit HandsetClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        int one = 1;
        if (connected_)
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~HandsetClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HandsetClient(const HandsetClient&) = delete;
    HandsetClient& operator=(const HandsetClient&) = delete;

    bool connected() const { return connected_; }

    bool send(ByteView bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool send(const Bytes& bytes) { return send(ByteView(bytes)); }
    bool send(const std::optional<Bytes>& frame) { return frame && send(ByteView(*frame)); }

    // Exactly `count` bytes, or nothing when the time runs out or the stream ends first.
    std::optional<Bytes> read(std::size_t count, Millis timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (buffer_.size() < count) {
            if (!fill(deadline))
                return std::nullopt;
        }
        Bytes out(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
        return out;
    }

    // Everything that arrives until the stream ends (true) or the time runs out (false).
    bool readToEnd(Millis timeout, Bytes* received = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (fill(deadline)) {
        }
        if (received)
            *received = buffer_;
        buffer_.clear();
        return ended_;
    }

    // One frame: its 12-byte header, then the payload it announces (none below 13 bytes).
    std::optional<BoxFrame> readFrame(Millis timeout) {
        auto header = read(wire::kBoxHeaderSize, timeout);
        if (!header)
            return std::nullopt;
        BoxFrame frame;
        frame.raw = *header;
        frame.port = frame.raw[5];
        frame.subType = frame.raw[7];
        const std::size_t length = frame.raw[2] | (frame.raw[3] << 8);
        if (length > wire::kBoxHeaderSize) {
            auto payload = read(length - wire::kBoxHeaderSize, timeout);
            if (!payload)
                return std::nullopt;
            appendBytes(frame.raw, *payload);
        }
        return frame;
    }

    // The first frame that satisfies `wanted`; others (KRs, state replies) are passed over.
    std::optional<BoxFrame> readFrameWhere(const std::function<bool(const BoxFrame&)>& wanted,
                                           Millis timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
            auto frame = readFrame(std::max(left, Millis(1)));
            if (!frame)
                return std::nullopt;
            if (wanted(*frame))
                return frame;
        }
        return std::nullopt;
    }

private:
    // Reads what is available before `deadline`; false on time-out or end of stream.
    bool fill(std::chrono::steady_clock::time_point deadline) {
        if (ended_ || fd_ < 0)
            return false;
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        std::uint8_t chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + n);
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    Bytes buffer_;
};

// What a reply from an AM carries once its envelope is removed, read as the handset reads it.
struct AmReply {
    int port = 0;
    int channelType = -1;
    std::uint16_t code = 0;
    bool crcValid = true;  // box messages only
    Bytes body;
    std::uint32_t sequence = 0;  // management packets only
};

// Box message (sub-type 1, port 1..3): header checked as the handset checks it. Management packet
// (sub-type 11): the port whose known identifiers match (highest wins) adopts the packet's
// sequence number, and the body is decrypted; nothing for an unknown AM.
inline std::optional<AmReply> asAmReply(const BoxFrame& frame, GlobalVariable& store) {
    AmReply reply;
    reply.port = frame.port;
    if (frame.subType == wire::kSubTypeBoxMessage && frame.port != 0) {
        const auto header = wire::readBoxMessageHeader(frame.payload());
        if (!header)
            return std::nullopt;
        reply.channelType = 1;
        reply.code = header->code;
        reply.crcValid = header->crcValid;
        reply.body.assign(frame.payload().begin() + wire::kBoxMessageHeaderSize,
                          frame.payload().end());
        return reply;
    }
    if (frame.subType != wire::kSubTypeInboundManagement)
        return std::nullopt;
    const auto ids = wire::readManagementIds(frame.payload());
    const auto sequence = wire::readManagementSequence(frame.payload());
    if (!ids || !sequence)
        return std::nullopt;
    int match = 0;
    for (int port = 1; port <= 3; ++port) {
        if (*store.isAMID(port) && *store.amId(port) == ids->amId &&
            *store.sAmId(port) == ids->subId)
            match = port;
    }
    if (match == 0)
        return std::nullopt;
    auto body = wire::decryptManagementPayload(frame.payload());
    if (!body)
        return std::nullopt;
    *store.caSeqNum(match) = *sequence;
    reply.channelType = 0;
    reply.code = frame.raw[60];
    reply.sequence = *sequence;
    reply.body = std::move(*body);
    return reply;
}

}  // namespace amfield::emulator::testing
