// One queued write. The request owns its bytes, so the caller may reuse its own buffer as soon
// as writeData() returns.
#pragma once

#include <cstddef>
#include <utility>

#include "protocol/Bytes.h"

namespace amfield {

struct AsyncWriteRequest {
    AsyncWriteRequest(Bytes data, double timeoutSeconds, long writeTag)
        : buffer(std::move(data)), timeout(timeoutSeconds), tag(writeTag) {}

    const std::uint8_t* remainingData() const { return buffer.data() + bytesDone; }
    std::size_t remainingLength() const { return buffer.size() - bytesDone; }
    bool complete() const { return bytesDone == buffer.size(); }

    Bytes buffer;  // at least 1 byte
    std::size_t bytesDone = 0;
    double timeout;  // seconds from becoming current; negative: none
    long tag;
};

}  // namespace amfield
