/*
 * Holds received bytes in one vector, with a read offset and a write offset into it. The socket
 * side receives into the span that prepareSpace hands out, then counts the bytes in with commit.
 * read copies the oldest bytes out. When a read empties the buffer, both offsets drop back to
 * zero, so the front is reused without moving anything.
 */
#include "transport/AsyncTcpClientPreBuffer.h"

#include <algorithm>
#include <cstring>

namespace amfield {

AsyncTcpClientPreBuffer::AsyncTcpClientPreBuffer() : storage_(kInitialCapacity) {}

std::size_t AsyncTcpClientPreBuffer::read(std::span<std::uint8_t> out) {
    const std::size_t count = std::min(out.size(), availableBytes());
    if (count == 0)
        return 0;
    std::memcpy(out.data(), storage_.data() + readOffset_, count);
    readOffset_ += count;
    if (readOffset_ == writeOffset_)
        readOffset_ = writeOffset_ = 0;
    return count;
}

std::span<std::uint8_t> AsyncTcpClientPreBuffer::prepareSpace(std::size_t limit) {
    const std::size_t held = availableBytes();
    if (held >= limit)
        return {};
    if (writeOffset_ == storage_.size()) {
        // Example: 4096 bytes of storage, 3000 read and 1096 held: the 1096 move to the front,
        // leaving 3000 bytes of room. With 1000 read and 3096 held, the buffer grows instead, or
        // if it is already at `limit`, the room computed below is zero and the span is empty.
        if (readOffset_ >= held) {
            // Moves no more bytes than were consumed since the last move: linear overall.
            std::memmove(storage_.data(), storage_.data() + readOffset_, held);
            readOffset_ = 0;
            writeOffset_ = held;
        } else if (storage_.size() < limit) {
            storage_.resize(std::min(storage_.size() * 2, limit));
        }
    }
    const std::size_t room = std::min(storage_.size() - writeOffset_, limit - held);
    return {storage_.data() + writeOffset_, room};
}

void AsyncTcpClientPreBuffer::reset() {
    readOffset_ = writeOffset_ = 0;
    if (storage_.size() != kInitialCapacity) {
        storage_.assign(kInitialCapacity, 0);
        storage_.shrink_to_fit();
    }
}

}  // namespace amfield
