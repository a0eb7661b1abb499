// One queued exact-length read. The buffer is allocated once, at exactly `readLength` bytes, and
// handed to the delegate as it stands when the read completes.
#pragma once

#include <cstddef>
#include <span>

#include "protocol/Bytes.h"

namespace amfield {

struct AsyncReadRequest {
    AsyncReadRequest(std::size_t length, double timeoutSeconds, long readTag)
        : buffer(length), readLength(length), timeout(timeoutSeconds), tag(readTag) {}

    std::span<std::uint8_t> unfilled() {
        return {buffer.data() + bytesDone, readLength - bytesDone};
    }
    bool complete() const { return bytesDone == readLength; }

    Bytes buffer;
    std::size_t bytesDone = 0;
    std::size_t readLength;  // at least 1
    double timeout;          // seconds from becoming current; negative: none
    long tag;
};

}  // namespace amfield
