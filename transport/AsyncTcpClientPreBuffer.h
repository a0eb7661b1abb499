// Bytes taken from the socket but not yet delivered to a read, in arrival order.
// Owned by the client's core and used only under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace amfield {

class AsyncTcpClientPreBuffer {
public:
    static constexpr std::size_t kInitialCapacity = 4096;

    AsyncTcpClientPreBuffer();

    std::size_t availableBytes() const { return writeOffset_ - readOffset_; }
    bool empty() const { return writeOffset_ == readOffset_; }

    // Moves up to out.size() of the oldest bytes into `out`; returns how many were moved.
    std::size_t read(std::span<std::uint8_t> out);

    // Room to receive into directly. When the end is reached the held bytes move to the front
    // once at least as many have been consumed, otherwise the buffer grows, up to `limit` bytes in
    // all. Empty while no room can be made: input then waits until reads drain the buffer.
    std::span<std::uint8_t> prepareSpace(std::size_t limit);
    // Marks `count` bytes of the span from prepareSpace() as received.
    void commit(std::size_t count) { writeOffset_ += count; }

    // Drops every byte and returns to the initial capacity.
    void reset();

private:
    std::vector<std::uint8_t> storage_;
    std::size_t readOffset_ = 0;
    std::size_t writeOffset_ = 0;
};

}  // namespace amfield
